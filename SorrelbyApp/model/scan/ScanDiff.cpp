/*
 * Compares a saved scan with the current apps. compute() indexes both lists by bundle identifier,
 * finds added and removed apps by looking each one up in the other index, then compares version
 * and size for apps in both. The results are gathered in list order and sorted afterwards, by name
 * through NameCollation or by size change through delta(). The byte totals come from the full
 * lists, not from the changes found.
 */
#include "SorrelbyApp/model/scan/ScanDiff.h"

#include "DeviceCore/models/PlistReading.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace Sorrelby {

namespace {

constexpr std::int64_t maximum = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t minimum = std::numeric_limits<std::int64_t>::min();

std::int64_t saturatingSubtract(std::int64_t a, std::int64_t b)
{
    std::int64_t difference = 0;
    // An overflow with a negative b means the true result is too large, otherwise too small:
    // maximum - (-1) stays maximum, minimum - 1 stays minimum.
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? maximum : minimum;
    return difference;
}

// The sum of the apps' sizes; none when no app has one. The sizes come from the device: the sum saturates,
// and a negative size counts as 0 rather than taking from the others.
std::optional<std::int64_t> byteSum(const std::vector<DeviceCore::InstalledApp>& apps)
{
    using DeviceCore::PlistReading::countedSize;
    // Stays empty until an app has a size, so "no sizes known" remains distinct from a total of 0.
    std::optional<std::int64_t> sum;
    for (const auto& app : apps)
        if (app.appSize || app.dataSize)
            sum = DeviceCore::PlistReading::addSizes(
                sum.value_or(0), DeviceCore::PlistReading::addSizes(countedSize(app.appSize), countedSize(app.dataSize)));
    return sum;
}

// |after - before| >= threshold without overflowing.
bool changedBy(std::int64_t before, std::int64_t after, std::int64_t threshold)
{
    // The difference of two 64-bit values, and its negation, fit in 128 bits. With sizes of 100 MB
    // and then 40 MB, the change is -60 MB and its magnitude passes a 50 MB threshold.
    const __int128 change = static_cast<__int128>(after) - static_cast<__int128>(before);
    const __int128 magnitude = change < 0 ? -change : change;
    return magnitude >= static_cast<__int128>(threshold);
}

} // namespace

struct NameCollation::Impl {
    std::unique_ptr<icu::Collator> collator;
};

NameCollation::NameCollation(const std::string& localeName) : m_impl(std::make_unique<Impl>())
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = localeName.empty() ? icu::Locale::getDefault() : icu::Locale(localeName.c_str());
    // If ICU can't make a collator the pointer ends up null, and before() then compares bytes
    // instead.
    m_impl->collator.reset(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status))
        m_impl->collator.reset();
    if (m_impl->collator)
        m_impl->collator->setStrength(icu::Collator::SECONDARY); // case is a tertiary difference
}

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
NameCollation::~NameCollation() = default;

bool NameCollation::before(const std::string& a, const std::string& b) const
{
    if (!m_impl->collator)
        return a < b;
    UErrorCode status = U_ZERO_ERROR;
    const auto order = m_impl->collator->compareUTF8(a, b, status);
    if (U_FAILURE(status))
        return a < b;
    return order == UCOL_LESS;
}

std::int64_t ScanDiff::SizeChange::delta() const { return saturatingSubtract(after, before); }

bool ScanDiff::isEmpty() const
{
    return added.empty() && removed.empty() && updated.empty() && grown.empty() && shrunk.empty();
}

std::size_t ScanDiff::changeCount() const
{
    // Counts changes, not apps: an app that was updated and also grew adds 2.
    return added.size() + removed.size() + updated.size() + grown.size() + shrunk.size();
}

std::map<std::string, const DeviceCore::InstalledApp*> ScanDiff::firstByBundleID(
    const std::vector<DeviceCore::InstalledApp>& apps)
{
    // The pointers lead into the caller's vector, so the index is valid only while that vector
    // lives and isn't changed.
    std::map<std::string, const DeviceCore::InstalledApp*> index;
    for (const auto& app : apps)
        index.emplace(app.bundleID, &app); // keeps the first of a repeated identifier
    return index;
}

ScanDiff ScanDiff::compute(const DeviceCore::AppInventory& previous, const std::vector<DeviceCore::InstalledApp>& current,
                           std::int64_t sizeThreshold)
{
    // The empty name selects the user's locale in NameCollation.
    return compute(previous, current, sizeThreshold, {});
}

ScanDiff ScanDiff::compute(const DeviceCore::AppInventory& previous, const std::vector<DeviceCore::InstalledApp>& current,
                           std::int64_t sizeThreshold, const std::string& localeName)
{
    const auto earlier = firstByBundleID(previous.apps);
    const auto now = firstByBundleID(current);

    ScanDiff diff;
    diff.previousDate = previous.scannedAt;
    // Walks the list rather than the index, which keeps the scan's order for names that compare
    // equal in the stable sort below.
    for (const auto& app : current)
        if (!earlier.count(app.bundleID))
            diff.added.push_back(app);
    for (const auto& app : previous.apps)
        if (!now.count(app.bundleID))
            diff.removed.push_back(app);
    for (const auto& app : current) {
        const auto found = earlier.find(app.bundleID);
        if (found == earlier.end())
            continue;
        const DeviceCore::InstalledApp& old = *found->second;
        // Any difference in the text counts, so going back from 2.0 to 1.9 is listed too; an app
        // lacking either version is passed over.
        if (old.shortVersion && app.shortVersion && *old.shortVersion != *app.shortVersion)
            diff.updated.push_back({app, *old.shortVersion, *app.shortVersion});
        const auto before = old.totalSize();
        const auto after = app.totalSize();
        // Both totals must be known: an app whose size was missing in one scan counts as neither
        // grown nor shrunk.
        if (before && after && changedBy(*before, *after, sizeThreshold)) {
            SizeChange change{app, *before, *after};
            (*before < *after ? diff.grown : diff.shrunk).push_back(std::move(change));
        }
    }

    // Made once and shared by the three name sorts, so the collator isn't created again for each
    // comparison.
    const NameCollation names(localeName);
    auto byName = [&names](const DeviceCore::InstalledApp& a, const DeviceCore::InstalledApp& b) {
        return names.before(a.name(), b.name());
    };
    std::stable_sort(diff.added.begin(), diff.added.end(), byName);
    std::stable_sort(diff.removed.begin(), diff.removed.end(), byName);
    std::stable_sort(diff.updated.begin(), diff.updated.end(),
                     [&byName](const VersionChange& a, const VersionChange& b) { return byName(a.app, b.app); });
    std::stable_sort(diff.grown.begin(), diff.grown.end(),
                     [](const SizeChange& a, const SizeChange& b) { return a.delta() > b.delta(); });
    // These deltas are negative, so the smallest comes first: -900 MB stands before -60 MB.
    std::stable_sort(diff.shrunk.begin(), diff.shrunk.end(),
                     [](const SizeChange& a, const SizeChange& b) { return a.delta() < b.delta(); });

    // Includes apps whose change stayed under the threshold, so the totals can differ even when
    // isEmpty() is true.
    diff.previousBytes = byteSum(previous.apps);
    diff.currentBytes = byteSum(current);
    return diff;
}

} // namespace Sorrelby
