#include "AppStoreMetadata/StoreCache.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace AppStoreMetadata;
namespace fs = std::filesystem;

namespace {

StoreCache& cache()
{
    static StoreCache instance = [] {
        char pattern[] = "/tmp/sorrelby-fuzz-cache-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        return StoreCache(pattern);
    }();
    return instance;
}

// The key the file names, so that the loader reads the whole file instead of stopping at a name mismatch.
std::pair<std::string, std::string> keyOf(const std::string& text)
{
    std::pair<std::string, std::string> key{"com.example.app", "us"};
    try {
        const auto json = nlohmann::json::parse(text);
        if (json.is_object()) {
            if (auto it = json.find("bundleID"); it != json.end() && it->is_string())
                key.first = it->get<std::string>();
            if (auto it = json.find("storefront"); it != json.end() && it->is_string())
                key.second = it->get<std::string>();
        }
    } catch (const std::exception&) {
    }
    return key;
}

} // namespace

// A cache file as the input, loaded by the cache. An entry it loads is stored again and loads as the same.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto [bundleID, storefront] = keyOf(text);
    const fs::path file = cache().fileURL(bundleID, storefront);
    std::error_code ignored;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (!out)
            return 0; // a name the file system refuses
        out << text;
    }
    const auto entry = cache().entry(bundleID, storefront);
    if (entry) {
        Fuzz::check(entry->bundleID == bundleID);
        cache().store(*entry);
        Fuzz::check(cache().entry(bundleID, storefront) == entry);
    }
    fs::remove(file, ignored);
    return 0;
}
