/*
 * Turns a JSON value into a single line of text and hands it to the atomic file writer, with the
 * result as the one sign of failure.
 */
#include "SorrelbyApp/model/stores/JSONFile.h"

#include "DeviceCore/files/AtomicFile.h"

#include <system_error>

namespace Sorrelby {

bool writeJSONFile(const nlohmann::json& value, const std::filesystem::path& file, std::size_t maximumBytes) noexcept
{
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    std::string bytes;
    try {
        // Invalid UTF-8 in a string becomes U+FFFD instead of making dump throw.
        bytes = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const std::exception&) {
        return false;
    }
    if (bytes.size() > maximumBytes)
        return false;
    return DeviceCore::writeFileAtomically(file, bytes);
}

} // namespace Sorrelby
