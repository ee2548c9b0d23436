/*
 * Sorts apps into four lists of findings. compute() asks signals() for each row's findings, splits
 * them by kind and adds a copy of the row to the list of each kind it has. Only when the lists are
 * full are they sorted: two by name, one by release date and one by data size. Both functions take
 * the present time as an argument, so the same rows and time give the same result.
 */
#include "SorrelbyApp/model/scan/InsightsData.h"

#include "SorrelbyApp/model/text/VersionText.h"

#include <algorithm>
#include <memory>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace Sorrelby {

namespace {

// 548 days times 86400 is 47,347,200 seconds, the unit in which signals() compares dates.
constexpr double unmaintainedSeconds = InsightsData::unmaintainedAfterDays * 86400.0;

// Name keys compare by their scalar values after canonical composition: UTF-8 bytes keep that order.
std::string canonical(const std::string& text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // Without a normalizer the raw bytes serve as the key, so sorting still works, but a composed
    // and a decomposed "é" then count as different.
    if (U_FAILURE(status) || !nfc)
        return text;
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(text);
    if (nfc->isNormalized(source, status) && U_SUCCESS(status))
        return text;
    // ICU calls do nothing when handed a failed status, so an error from isNormalized must be
    // cleared before normalize can run.
    status = U_ZERO_ERROR;
    const icu::UnicodeString composed = nfc->normalize(source, status);
    if (U_FAILURE(status))
        return text;
    std::string result;
    composed.toUTF8String(result);
    return result;
}

// Sorts stably by a key worked out once per entry.
template <typename Key, typename Before>
void sortByKey(std::vector<AppInsight>& list, Key key, Before before)
{
    using K = decltype(key(list.front()));
    std::vector<std::pair<K, AppInsight>> keyed;
    keyed.reserve(list.size());
    // std::move is only a cast here: key(entry) has read the entry before the pair takes its
    // contents, whichever argument is evaluated first.
    for (auto& entry : list)
        keyed.emplace_back(key(entry), std::move(entry));
    std::stable_sort(keyed.begin(), keyed.end(), [&before](const auto& a, const auto& b) { return before(a.first, b.first); });
    list.clear();
    for (auto& entry : keyed)
        list.push_back(std::move(entry.second));
}

void sortByName(std::vector<AppInsight>& list)
{
    // With fewer than two entries there is nothing to order, so no name is normalized.
    if (list.size() < 2)
        return;
    sortByKey(
        list, [](const AppInsight& entry) { return canonical(entry.row.nameKey()); },
        [](const std::string& a, const std::string& b) { return a < b; });
}

} // namespace

bool InsightsData::isEmpty() const
{
    return updates.empty() && unmaintained.empty() && dataHeavy.empty() && notListed.empty();
}

std::vector<InsightSignal> InsightsData::signals(const AppRow& row, DeviceCore::Date now)
{
    std::vector<InsightSignal> result;
    const DeviceCore::InstalledApp& app = row.app();
    const AppStoreMetadata::StoreLookupResult* store = row.store();
    // The listing is null both without a store result and when the result holds no listing; the
    // version and age checks need one, the data size check below does not.
    if (const AppStoreMetadata::StoreListing* listing = store ? store->listingIfListed() : nullptr) {
        if (app.shortVersion && listing->version &&
            VersionText::compare(*app.shortVersion, *listing->version) == VersionText::Order::ascending)
            result.push_back(InsightSignal::updateAvailable(*app.shortVersion, *listing->version,
                                                            listing->currentVersionReleaseDate));
        // The limit itself doesn't count: a release exactly 548 days old gives no signal, one a
        // second older does.
        if (const auto released = listing->currentVersionReleaseDate)
            if (now.secondsSince2001 - released->secondsSince2001 > unmaintainedSeconds)
                result.push_back(InsightSignal::longUnmaintained(*released));
    }
    if (app.dataSize && *app.dataSize >= dataHeavyBytes)
        result.push_back(InsightSignal::dataHeavy(*app.dataSize, app.appSize));
    // A row with no store result gets no signal here; only a result that says notListed does.
    if (store && store->kind() == AppStoreMetadata::StoreLookupResult::Kind::notListed)
        result.push_back(InsightSignal::noStoreListing());
    return result;
}

InsightsData InsightsData::compute(const std::vector<AppRow>& rows, DeviceCore::Date now)
{
    using Kind = InsightSignal::Kind;
    InsightsData data;
    // The explicit return type makes this hand out the list itself; without it the lambda would
    // return a copy and the entries would be lost.
    auto listOf = [&data](Kind kind) -> std::vector<AppInsight>& {
        switch (kind) {
        case Kind::updateAvailable:
            return data.updates;
        case Kind::longUnmaintained:
            return data.unmaintained;
        case Kind::dataHeavy:
            return data.dataHeavy;
        case Kind::noStoreListing:
            break;
        }
        return data.notListed;
    };
    for (const AppRow& row : rows) {
        const std::vector<InsightSignal> all = signals(row, now);
        // A row with both an update and heavy data gives two entries, one in each list, each
        // holding only its own signal.
        for (Kind kind : {Kind::updateAvailable, Kind::longUnmaintained, Kind::dataHeavy, Kind::noStoreListing}) {
            std::vector<InsightSignal> ofKind;
            for (const auto& signal : all)
                if (signal.kind() == kind)
                    ofKind.push_back(signal);
            if (!ofKind.empty())
                listOf(kind).push_back({row, std::move(ofKind)});
        }
    }

    sortByName(data.updates);
    sortByName(data.notListed);
    if (data.unmaintained.size() > 1) {
        // By the first signal's release date; an entry whose first signal has none goes by name.
        struct Key {
            std::optional<DeviceCore::Date> released;
            std::string name;
        };
        sortByKey(
            data.unmaintained,
            [](const AppInsight& entry) {
                // The loop above adds entries only with a signal of the list's kind, so the first
                // one has a date. Dates therefore decide the order, and entries with equal dates
                // keep the order of the rows.
                const auto* first = entry.signals.empty() ? nullptr : entry.signals.front().as<InsightSignal::LongUnmaintained>();
                return Key{first ? std::optional(first->lastRelease) : std::nullopt, canonical(entry.row.nameKey())};
            },
            [](const Key& a, const Key& b) {
                if (a.released && b.released)
                    return *a.released < *b.released;
                return a.name < b.name;
            });
    }
    // The greater size goes first, and equal sizes keep the order of the rows.
    std::stable_sort(data.dataHeavy.begin(), data.dataHeavy.end(), [](const AppInsight& a, const AppInsight& b) {
        return a.row.dataSizeSort() > b.row.dataSizeSort();
    });
    return data;
}

} // namespace Sorrelby
