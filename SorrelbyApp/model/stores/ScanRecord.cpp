/*
 * Reads a scan's time back out of its file name, and hashes records and their sizes for unordered
 * containers.
 */
#include "SorrelbyApp/model/stores/ScanRecord.h"

#include <string>
#include <vector>

namespace Sorrelby {

namespace {

// The UTF-8 text split into its characters.
std::vector<std::string> characters(const std::string& text)
{
    std::vector<std::string> result;
    for (const char c : text) {
        // Bytes of the form 10xxxxxx continue a character: C3 A9 ("é") becomes one element, not
        // two. A stray one at the start stands alone.
        const bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
        if (continuation && !result.empty())
            result.back().push_back(c);
        else
            result.emplace_back(1, c);
    }
    return result;
}

// The shifts of the seed make the order of the fields count.
std::size_t combine(std::size_t seed, std::size_t value) { return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }

} // namespace

std::optional<ScanRecord> ScanRecord::fromFileURL(const std::filesystem::path& url)
{
    const auto name = characters(url.filename().stem().string());
    // 10 characters of date, 1 separator and 8 of time.
    if (name.size() < 19)
        return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i < 10; ++i)
        text += name[i];
    text += 'T';
    // Skips index 10, the separator, and turns the time's dashes into colons: "2024-05-01
    // 09-30-00" becomes "2024-05-01T09:30:00". Characters past the 19th are passed on too, and the
    // parser decides.
    for (std::size_t i = 11; i < name.size(); ++i)
        text += name[i] == "-" ? ":" : name[i];
    // The stamp carries no zone letter; it is UTC.
    const auto date = DeviceCore::Date::parseISO8601(text + "Z");
    if (!date)
        return std::nullopt;
    return ScanRecord{url, *date};
}

} // namespace Sorrelby

std::size_t std::hash<Sorrelby::ScanRecord>::operator()(const Sorrelby::ScanRecord& record) const noexcept
{
    return Sorrelby::combine(std::hash<std::string>()(record.url.string()),
                             std::hash<double>()(record.date.secondsSince2001));
}

std::size_t std::hash<Sorrelby::ScanInfo>::operator()(const Sorrelby::ScanInfo& info) const noexcept
{
    return Sorrelby::combine(std::hash<Sorrelby::ScanRecord>()(info.record), std::hash<std::int64_t>()(info.bytes));
}
