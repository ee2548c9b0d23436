#pragma once
#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <limits>

namespace Sorrelby {

// Writes `value` as compact JSON to `file`, creating the folders on the way, atomically. Every failure
// (folders, encoding, writing) is swallowed: an old file stays as it was, and the result is false. A text
// longer than `maximumBytes` is not written either, so that a store never writes what it refuses to read.
// Takes no lock; callers that share a file hold their store's lock.
bool writeJSONFile(const nlohmann::json& value, const std::filesystem::path& file,
                   std::size_t maximumBytes = std::numeric_limits<std::size_t>::max()) noexcept;

template <typename T>
bool writeJSONFile(const T& value, const std::filesystem::path& file,
                   std::size_t maximumBytes = std::numeric_limits<std::size_t>::max()) noexcept
{
    nlohmann::json json;
    try {
        json = value;
    } catch (const std::exception&) {
        return false;
    }
    return writeJSONFile(json, file, maximumBytes);
}

} // namespace Sorrelby
