/*
 * Splits a disk into the segments of a bar, so that the segments add up to exactly the disk's
 * total. compute() fits the device's own capacity figures into each other, fits the measured parts
 * into the space in use, and books what is left as purgeable or other. shownSegments() and
 * fraction() read the resulting map for drawing. The names, texts and order of the segments come
 * from one constant table that the StorageSegments functions share.
 */
#include "SorrelbyApp/model/health/StorageUsage.h"

#include <algorithm>
#include <array>
#include <limits>

namespace Sorrelby {

namespace {

using Segment = StorageUsage::Segment;

constexpr std::int64_t maximum = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t minimum = std::numeric_limits<std::int64_t>::min();

using Wide = __int128;

// Saturating subtraction: it can only overflow when the signs differ, so a negative `b` means the
// result was too large and any other `b` that it was too small.
std::int64_t subtract(std::int64_t a, std::int64_t b)
{
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? maximum : minimum;
    return difference;
}

std::optional<std::int64_t> reported(std::optional<std::int64_t> figure)
{
    if (figure && *figure < 0)
        return std::nullopt;
    return figure;
}

struct SegmentEntry {
    Segment segment;
    const char* rawValue;
    const char* title;
    const char* detail;
};

// The entries must stand in the order of the enum, because rawValue(), title() and detail() use
// the enum's number as the index. The same order is what allCases() returns and so the order of
// the bar.
constexpr std::array<SegmentEntry, 8> segmentEntries{{
    {Segment::system, "system", "System", "The operating system and its partitions"},
    {Segment::apps, "apps", "Apps", "Apps you installed, from this scan"},
    {Segment::data, "data", "App Data", "What those apps store, from this scan"},
    {Segment::builtIn, "builtIn", "Apple Apps", "Apple's built-in apps and their data (Safari, News, Podcasts\u2026)"},
    {Segment::photos, "photos", "Photos", "The photo library, as iOS counts it"},
    {Segment::other, "other", "Other",
     "Messages, media, caches iOS keeps and system data: everything not measured separately"},
    {Segment::purgeable, "purgeable", "Purgeable",
     "Space iOS clears by itself when it needs room: caches, downloaded iCloud files, offloaded copies"},
    {Segment::available, "available", "Free", "Free right now, without clearing anything"},
}};

} // namespace

// For example, a total of 128, a data capacity of 100, 20 available, 30 available in total, 40 of
// apps and 20 of app data give: system 28, apps 40, data 20, purgeable 10, other 10 and available
// 20, which is 128 again.
std::optional<StorageUsage> StorageUsage::compute(const DeviceCore::DeviceOverview::Storage& storage,
                                                  std::optional<std::int64_t> appBytes,
                                                  std::optional<std::int64_t> dataBytes,
                                                  std::optional<std::int64_t> builtInBytes,
                                                  std::optional<std::int64_t> photoBytes)
{
    // A negative figure is no size at all: it counts as not reported.
    const std::optional<std::int64_t> T = reported(storage.totalDiskCapacity);
    const std::optional<std::int64_t> D = reported(storage.totalDataCapacity);
    const std::optional<std::int64_t> amountAvailable = reported(storage.amountDataAvailable);
    const std::optional<std::int64_t> totalAvailable = reported(storage.totalDataAvailable);
    if (!T || *T <= 0 || !D || (!amountAvailable && !totalAvailable))
        return std::nullopt;
    // The segments must add up to the disk: the data volume lies within it, and the free space within that.
    const std::int64_t dataCapacity = std::min(*D, *T);
    // The plain available figure goes first, and the total one stands in only when it is missing.
    // The cut to the data capacity keeps `used` from going below 0.
    const std::int64_t available = std::min(amountAvailable ? *amountAvailable : *totalAvailable, dataCapacity);
    const std::int64_t used = dataCapacity - available;

    // Each figure may be anything up to the largest 64-bit value: their sum and the products of the
    // scaling are worked out in 128 bits, exactly.
    std::array<std::int64_t, 4> parts{reported(appBytes).value_or(0), reported(dataBytes).value_or(0),
                                      reported(builtInBytes).value_or(0), reported(photoBytes).value_or(0)};
    Wide measured = 0;
    for (const std::int64_t part : parts)
        measured += part;
    // `used` is at least 0, so this is true only when `measured` is above 0, and the division
    // below never divides by 0.
    const bool scaled = used < measured;
    std::int64_t explained = 0;
    // With 100 in use and parts of 60, 50 and 40, the sum is 150 and the parts become 40, 33 and
    // 26. The 1 lost to rounding isn't shared out again; it ends up in `rest`.
    for (std::int64_t& part : parts) {
        // Rounded down, so that the scaled parts never exceed the space in use.
        if (scaled)
            part = static_cast<std::int64_t>(static_cast<Wide>(part) * used / measured);
        explained += part;
    }
    const auto [apps, data, builtIn, photos] = parts;

    // Worked out from the figures as reported, before the cut to the data capacity. A total below
    // the plain figure gives 0.
    std::int64_t purgeableReported = 0;
    if (totalAvailable && amountAvailable)
        purgeableReported = std::max<std::int64_t>(0, subtract(*totalAvailable, *amountAvailable));

    // Never below 0, as the parts were fitted into `used`. Purgeable space takes its share first
    // and other gets the remainder: a rest of 10 with 15 reported gives purgeable 10 and other 0,
    // while `reportedPurgeable` keeps the 15.
    const std::int64_t rest = used - explained;
    const std::int64_t purgeable = std::min(rest, purgeableReported);

    StorageUsage usage;
    usage.total = *T;
    usage.bytes = {{Segment::system, *T - dataCapacity},
                   {Segment::apps, apps},
                   {Segment::data, data},
                   {Segment::builtIn, builtIn},
                   {Segment::photos, photos},
                   {Segment::other, rest - purgeable},
                   {Segment::purgeable, purgeable},
                   {Segment::available, available}};
    usage.appsMeasured = appBytes.has_value() || dataBytes.has_value();
    usage.reportedPurgeable = purgeableReported;
    // Kept as reported, not cut to the data capacity, so it can differ from the sum of the
    // available and purgeable segments.
    usage.reportedAvailableWithPurgeable = totalAvailable ? *totalAvailable : *amountAvailable;
    usage.scaled = scaled;
    return usage;
}

std::vector<Segment> StorageUsage::shownSegments() const
{
    std::vector<Segment> shown;
    for (Segment segment : StorageSegments::allCases()) {
        auto found = bytes.find(segment);
        if (segment == Segment::available || (found != bytes.end() && found->second > 0))
            shown.push_back(segment);
    }
    return shown;
}

// Needs a total above 0, which compute() ensures; a segment missing from the map counts 0.
double StorageUsage::fraction(Segment segment) const
{
    auto found = bytes.find(segment);
    const std::int64_t value = found == bytes.end() ? 0 : found->second;
    return static_cast<double>(value) / static_cast<double>(total);
}

namespace StorageSegments {

const std::vector<Segment>& allCases()
{
    // Built on the first call and shared from then on, so the returned reference stays valid.
    static const std::vector<Segment> segments = [] {
        std::vector<Segment> all;
        for (const auto& entry : segmentEntries)
            all.push_back(entry.segment);
        return all;
    }();
    return segments;
}

std::string rawValue(Segment segment) { return segmentEntries[static_cast<std::size_t>(segment)].rawValue; }

// The match is exact, case included: "builtIn" is found, "builtin" gives none.
std::optional<Segment> fromRawValue(std::string_view rawValue)
{
    for (const auto& entry : segmentEntries)
        if (rawValue == entry.rawValue)
            return entry.segment;
    return std::nullopt;
}

std::string title(Segment segment) { return segmentEntries[static_cast<std::size_t>(segment)].title; }
std::string detail(Segment segment) { return segmentEntries[static_cast<std::size_t>(segment)].detail; }

} // namespace StorageSegments
} // namespace Sorrelby
