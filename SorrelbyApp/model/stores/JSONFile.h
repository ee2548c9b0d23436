#pragma once
#include <nlohmann/json.hpp>

#include <filesystem>

namespace Sorrelby {

// Writes `value` as compact JSON to `file`, creating the folders on the way, atomically. Every failure
// (folders, encoding, writing) is swallowed: an old file stays as it was. Takes no lock; callers that
// share a file hold their store's lock.
void writeJSONFile(const nlohmann::json& value, const std::filesystem::path& file) noexcept;

template <typename T> void writeJSONFile(const T& value, const std::filesystem::path& file) noexcept
{
    nlohmann::json json;
    try {
        json = value;
    } catch (const std::exception&) {
        return;
    }
    writeJSONFile(json, file);
}

} // namespace Sorrelby
