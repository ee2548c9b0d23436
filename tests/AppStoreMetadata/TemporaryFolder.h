/*
 * Makes a uniquely named directory for one test with mkdtemp and deletes it when the object goes
 * out of scope.
 */
#pragma once
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <cstdlib>

namespace AppStoreMetadata::Testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "storetest.XXXXXX").string();
        // mkdtemp replaces the six X's in place, so it needs a writable buffer that ends in a zero
        // byte.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!mkdtemp(name.data()))
            throw std::runtime_error("no temporary folder");
        m_path = name.data();
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        // Gives back the owner's rights first, since a folder a test made read-only could not be
        // emptied. Errors are dropped because a destructor must not throw.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace AppStoreMetadata::Testing
