#pragma once
#include <nlohmann/json.hpp>

#include <filesystem>

namespace Sorrelby {

// Writes `value` as compact JSON to `file`, creating the folders on the way, atomically. Every failure
// (folders, encoding, writing) is swallowed: an old file stays as it was, and the result is false. Takes no
// lock; callers that share a file hold their store's lock.
bool writeJSONFile(const nlohmann::json& value, const std::filesystem::path& file) noexcept;

template <typename T> bool writeJSONFile(const T& value, const std::filesystem::path& file) noexcept
{
    nlohmann::json json;
    try {
        json = value;
    } catch (const std::exception&) {
        return false;
    }
    return writeJSONFile(json, file);
}

} // namespace Sorrelby
