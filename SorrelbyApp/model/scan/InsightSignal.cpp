/*
 * Builds findings about an app and words them in English. Each factory fills one alternative of
 * the variant, and kind() casts that alternative's index to a Kind, so the variant and the enum
 * must keep the same order. title() switches on the kind, while detail() asks for the alternative
 * itself to reach its values and has ageText() word the age of a release.
 */
#include "SorrelbyApp/model/scan/InsightSignal.h"

#include "SorrelbyApp/model/text/ByteText.h"

#include <cmath>

namespace Sorrelby {

InsightSignal InsightSignal::updateAvailable(std::string installed, std::string store, std::optional<DeviceCore::Date> since)
{
    return InsightSignal(std::in_place_type<UpdateAvailable>, std::move(installed), std::move(store), since);
}

InsightSignal InsightSignal::longUnmaintained(DeviceCore::Date lastRelease)
{
    return InsightSignal(std::in_place_type<LongUnmaintained>, lastRelease);
}

InsightSignal InsightSignal::dataHeavy(std::int64_t dataBytes, std::optional<std::int64_t> appBytes)
{
    return InsightSignal(std::in_place_type<DataHeavy>, dataBytes, appBytes);
}

InsightSignal InsightSignal::noStoreListing() { return InsightSignal(std::in_place_type<NoStoreListing>); }

std::string InsightSignal::title() const
{
    switch (kind()) {
    case Kind::updateAvailable:
        return "Update available";
    case Kind::longUnmaintained:
        return "Not updated by its developer in a long time";
    case Kind::dataHeavy:
        return "Stores a lot of data";
    case Kind::noStoreListing:
        return "No longer in the App Store";
    }
    // Reached only when kind() is none of the four cases, as for a variant left without a value.
    return {};
}

std::string InsightSignal::detail(DeviceCore::Date now, const DateText& dates) const
{
    if (const auto* update = as<UpdateAvailable>()) {
        std::string text = "Installed: " + update->installed + "; the App Store has " + update->store;
        if (update->since)
            text += ", released " + dates.mediumDate(*update->since);
        return text + ".";
    }
    if (const auto* old = as<LongUnmaintained>())
        return "The store's current version was released " + dates.mediumDate(old->lastRelease) + ", " +
               ageText(old->lastRelease, now) + " ago.";
    if (const auto* heavy = as<DataHeavy>()) {
        std::string text = ByteText::string(heavy->dataBytes) + " of documents and data";
        if (heavy->appBytes)
            text += " next to a " + ByteText::string(*heavy->appBytes) + " app";
        return text + ". Deleting the app deletes that data too, unless the app keeps it in iCloud or on its own servers.";
    }
    // A signal that matched none of the three alternatives above is a NoStoreListing, which
    // carries no values.
    return "Once removed it can't be downloaded again.";
}

std::string InsightSignal::ageText(DeviceCore::Date lastRelease, DeviceCore::Date now)
{
    const double seconds = now.secondsSince2001 - lastRelease.secondsSince2001;
    // Cuts the part day off towards zero, so 59.9 days counts as 59 and still reads "a month".
    const double wholeDays = std::trunc(seconds / 86400);
    // A date so far off that the days do not fit counts as the nearest end.
    const std::int64_t days = !std::isfinite(wholeDays) || wholeDays >= 9.0e18 ? std::int64_t{9'000'000'000'000'000'000}
                              : wholeDays <= -9.0e18                           ? -std::int64_t{9'000'000'000'000'000'000}
                                                                                : static_cast<std::int64_t>(wholeDays);
    if (days < 60)
        return "a month";
    // 60 days gives 60 / 30 = "2 months"; 364 days gives "12 months", just before "a year" takes
    // over.
    if (days < 365)
        return std::to_string(days / 30) + " months";
    if (days < 730)
        return "a year";
    // Days start at 730 here, so the division gives at least 2 and the plural fits; 1094 days is
    // still "2 years".
    return std::to_string(days / 365) + " years";
}

} // namespace Sorrelby
