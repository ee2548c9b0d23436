#pragma once
#include "DeviceCore/plist/Date.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace Sorrelby {

// One saved scan file and the scan time read back from its name. Never stored: made afresh from the
// folder each time it is listed.
struct ScanRecord {
    std::filesystem::path url;
    DeviceCore::Date date;

    const std::filesystem::path& id() const { return url; }

    // The record of a file whose name (before its last ".") carries a scan time: "2024-05-01T09-30-00",
    // the 11th character not looked at; none otherwise.
    static std::optional<ScanRecord> fromFileURL(const std::filesystem::path& url);

    bool operator==(const ScanRecord&) const = default;
};

// A saved scan with the size of its file.
struct ScanInfo {
    ScanRecord record;
    std::int64_t bytes = 0;

    const std::filesystem::path& id() const { return record.url; }
    DeviceCore::Date date() const { return record.date; }

    bool operator==(const ScanInfo&) const = default;
};

} // namespace Sorrelby

template <> struct std::hash<Sorrelby::ScanRecord> {
    std::size_t operator()(const Sorrelby::ScanRecord& record) const noexcept;
};
template <> struct std::hash<Sorrelby::ScanInfo> {
    std::size_t operator()(const Sorrelby::ScanInfo& info) const noexcept;
};
