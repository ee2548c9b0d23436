/*
 * Turns the app model's state into TileContent values for the dashboard: lines of text, rings,
 * bars and actions, with no widget made here. DashboardView::content picks the builder for a tile;
 * several builders read a DashboardData taken from the model, others ask the model itself, and
 * they return their content by value. Builders that word an age take the time as an argument and
 * never read a clock. Line actions receive the model when they run, so the content holds no
 * reference to it. TileContent::looksLike compares two such values, and texts flattens one to its
 * strings.
 */
#include "SorrelbyApp/views/dashboard/DashboardView.h"

#include "DeviceCore/models/PlistReading.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/apps/AppFilter.h"
#include "SorrelbyApp/model/dashboard/DashboardData.h"
#include "SorrelbyApp/model/health/BackupAge.h"
#include "SorrelbyApp/model/text/ByteText.h"
#include "SorrelbyApp/views/dashboard/DashboardDataScope.h"
#include "SorrelbyApp/views/dashboard/TileCard.h"
#include "SorrelbyApp/views/widgets/BatteryLabel.h"
#include "SorrelbyApp/views/widgets/DateLabels.h"
#include "SorrelbyApp/views/widgets/StorageSegmentColor.h"

#include <QApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace Sorrelby {

namespace {

using Style = TileLine::Style;
using Level = TileLine::Level;
using ViewStyle::Tint;

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// A missing count is passed on as missing, so an unmeasured size is worded by ByteText and never
// shown as a measured zero by mistake.
QString bytes(std::optional<std::int64_t> count)
{
    return text(ByteText::string(count));
}

// Prose wraps, unlike the name and value rows below, which leave wraps at its default.
TileLine sentence(const QString& words, Level level = Level::secondary, Style style = Style::callout)
{
    TileLine line;
    line.text = words;
    line.level = level;
    line.style = style;
    line.wraps = true;
    return line;
}

// The empty state of a tile is ordinary content with one sentence, so callers handle it as they
// handle a filled tile.
TileContent only(const QString& words)
{
    TileContent content;
    content.lines.push_back(sentence(words));
    return content;
}

DashboardData dashboardData(const AppModel& model)
{
    return DashboardDataScope::of(model);
}

std::optional<std::string> listingIcon(const AppRow& row)
{
    return row.iconURL();
}

// Shows one app in the app list, keeping its filter and search.
std::function<void(AppModel&)> selecting(const std::string& bundleID)
{
    // The ID is copied into the closure, as the action may run long after the row or DashboardData
    // it came from is gone.
    return [bundleID](AppModel& model) {
        model.setPage(Page::apps);
        model.setSelection({bundleID});
    };
}

QString count(std::int64_t value)
{
    return QString::number(static_cast<qlonglong>(value));
}

// Callers pass the colour of the matching ring slice, which makes the dot the key to the ring.
TileLine legendRow(const QString& name, const QColor& color, const QString& trailing)
{
    TileLine line;
    line.text = name;
    line.dot = color;
    line.trailing = trailing;
    return line;
}

// The enabled flag has three states: false marks the backup as off, true adds nothing, and no
// value means there is no setting to tell of.
TileLine backupRow(const BackupAge& age, const QString& label, std::optional<bool> enabled)
{
    TileLine line;
    line.text = label;
    // Recent and stale share the check mark and differ by tint alone; never changes the symbol's
    // shape too.
    switch (age.kind) {
    case BackupAge::Kind::recent:
        line.symbol = "checkmark.circle.fill";
        line.symbolTint = Tint::green;
        break;
    case BackupAge::Kind::stale:
        line.symbol = "checkmark.circle.fill";
        line.symbolTint = Tint::orange;
        break;
    case BackupAge::Kind::never:
        line.symbol = "xmark.circle.fill";
        line.symbolTint = Tint::red;
        break;
    }
    line.trailing = text(age.text());
    if (enabled && !*enabled)
        line.trailing += " (off)";
    // Built last so that it takes in the " (off)" suffix: a screen reader hears what the row
    // shows.
    line.accessibleName = label + ": " + line.trailing;
    return line;
}

QString kindLabel(SensitiveKind kind)
{
    switch (kind.value()) {
    case SensitiveKind::authenticator:
        return "Authenticator app";
    case SensitiveKind::passwordManager:
        return "Password manager";
    case SensitiveKind::wallet:
        return "Wallet or crypto app";
    case SensitiveKind::carrier:
        return "Carrier app";
    case SensitiveKind::messaging:
        return "Messaging app with local history";
    case SensitiveKind::finance:
        return "Banking or finance app";
    }
    // A value outside the cases gives an empty string, which leaves the flagged row with an empty
    // trailing text.
    return {};
}

// The phone outline's height at 96 points wide, from the screen's proportions.
double outlineHeight(const DeviceCore::HomeScreenMetrics& metrics)
{
    // A missing or sub-1 measure would divide by zero or flatten the outline, so a 440 by 956
    // screen stands in, about 208.6 high. A real 375 by 667 screen gives 96 * 667 / 375 = 170.75.
    if (!metrics.widthPoints || !metrics.heightPoints || *metrics.widthPoints < 1 || *metrics.heightPoints < 1)
        return 96.0 * 956.0 / 440.0;
    return 96.0 * static_cast<double>(*metrics.heightPoints) / static_cast<double>(*metrics.widthPoints);
}

// The builders are given no widget to ask, so segment colours come from the application's palette.
QPalette shownPalette()
{
    return QApplication::palette();
}

} // namespace

namespace {

// Compares what a line shows, field by field; a field added to TileLine has to be added here too,
// or looksLike misses a change in it. Two std::function values can't be compared, so only the
// presence of an action counts. What it acts on shows up through fields such as iconBundleID.
bool sameLine(const TileLine& a, const TileLine& b)
{
    return a.text == b.text && a.style == b.style && a.level == b.level && a.tint == b.tint
           && a.semibold == b.semibold && a.wraps == b.wraps && a.symbol == b.symbol && a.symbolTint == b.symbolTint
           && a.dot == b.dot && a.iconBundleID == b.iconBundleID && a.iconFallback == b.iconFallback
           && a.iconSize == b.iconSize && a.nameWidth == b.nameWidth && a.bar == b.bar && a.trailing == b.trailing
           && a.trailingTint == b.trailingTint && a.trailingStyle == b.trailingStyle
           && a.trailingSymbol == b.trailingSymbol && a.tooltip == b.tooltip && a.accessibleName == b.accessibleName
           && static_cast<bool>(a.action) == static_cast<bool>(b.action) && a.enabled == b.enabled
           && a.link == b.link && a.live == b.live && a.centred == b.centred && a.dragPayload == b.dragPayload;
}

// With both ends given, std::equal returns false for lists of different lengths instead of reading
// past the shorter one.
bool sameLines(const std::vector<TileLine>& a, const std::vector<TileLine>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameLine);
}

bool sameRing(const std::optional<TileRing>& a, const std::optional<TileRing>& b)
{
    // A missing ring equals only another missing ring. Past this test both are set, which the
    // dereferences below rely on.
    if (!a || !b)
        return !a && !b;
    const auto sameSlice = [](const TileRing::Slice& x, const TileRing::Slice& y) {
        return x.name == y.name && x.value == y.value && x.color == y.color && x.valueText == y.valueText;
    };
    return a->side == b->side && a->centre == b->centre && a->centreCaption == b->centreCaption
           && std::equal(a->slices.begin(), a->slices.end(), b->slices.begin(), b->slices.end(), sameSlice);
}

bool sameBars(const std::optional<TileBars>& a, const std::optional<TileBars>& b)
{
    // The same rule as for rings: one missing side settles the answer before anything is
    // dereferenced.
    if (!a || !b)
        return !a && !b;
    const auto sameBar = [](const TileBars::Bar& x, const TileBars::Bar& y) {
        return x.name == y.name && x.value == y.value && x.label == y.label;
    };
    return std::equal(a->bars.begin(), a->bars.end(), b->bars.begin(), b->bars.end(), sameBar);
}

} // namespace

// Doubles are compared exactly, which works because unchanged input goes through the same
// arithmetic and gives the same value. Lines marked live are compared by their text like the
// others, so content built for a later time can differ though the model did not change.
bool TileContent::looksLike(const TileContent& other) const
{
    return homeScreen == other.homeScreen && outline == other.outline && sameRing(ring, other.ring)
           && sameBars(bars, other.bars) && sameLines(beside, other.beside) && sameLines(lines, other.lines)
           && spacing == other.spacing && besideSpacing == other.besideSpacing;
}

// The order is beside, lines, ring, bars. A line's text goes in even when empty, while an empty
// trailing text or ring caption is left out. Ring slices are not listed themselves: their names
// and values arrive through the legend rows that the ring builders put in beside.
QStringList TileContent::texts() const
{
    QStringList all;
    for (const auto* list : {&beside, &lines})
        for (const TileLine& line : *list) {
            all << line.text;
            if (!line.trailing.isEmpty())
                all << line.trailing;
        }
    if (ring) {
        all << ring->centre;
        if (!ring->centreCaption.isEmpty())
            all << ring->centreCaption;
    }
    if (bars)
        for (const TileBars::Bar& bar : bars->bars)
            all << bar.name << bar.label;
    return all;
}

// Each block hangs on its own optional, so the tile fills up as the model learns more. With
// nothing known it holds the outline, the name "iPhone" and a system line without words; the
// battery, capacity and backup lines need the overview.
TileContent DashboardView::deviceTile(const AppModel& model, DeviceCore::Date now)
{
    TileContent content;
    const auto& home = model.homeScreen();
    // A home screen without pages counts as none. The screen metrics are read only for the
    // outline.
    if (home && !home->pages.empty())
        content.homeScreen = true;
    else
        content.outline = QSizeF(96, outlineHeight(model.activeMetrics()));

    const auto& info = model.deviceInfo();
    const auto& overview = model.overview();
    TileLine name;
    name.text = info ? text(info->name) : QString("iPhone");
    name.style = Style::title3;
    name.semibold = true;
    content.beside.push_back(name);

    QStringList parts;
    // The marketing name wins, and an overview without one still falls back to the raw product
    // type. With the name "iPhone 15", the system name "iOS" and version "17.5", the joined line
    // reads "iPhone 15 · iOS 17.5".
    if (overview && overview->identity.marketingName)
        parts << text(*overview->identity.marketingName);
    else if (info && !info->productType.empty())
        parts << text(info->productType);
    if (info)
        parts << text(model.osName()) + " " + text(info->productVersion);
    TileLine system;
    system.text = parts.join(QString::fromUtf8(" \u00B7 "));
    system.level = Level::secondary;
    system.wraps = true;
    content.beside.push_back(system);

    if (overview) {
        // The overview's charge, worded as the battery label words it.
        DeviceCore::BatteryHealth charge;
        // Only these four fields are filled; the others keep their defaults, so the label is
        // worded from the charge and charger state alone.
        charge.chargePercent = overview->battery.percent;
        charge.isCharging = overview->battery.isCharging;
        charge.externalConnected = overview->battery.isPluggedIn;
        charge.fullyCharged = overview->battery.fullyCharged;
        const BatteryLabel::Description described = BatteryLabel::describe(charge);
        TileLine battery;
        // No symbol becomes an empty name, since the line's symbol is a plain string and not an
        // optional.
        battery.symbol = described.symbol.value_or("");
        battery.text = described.percentText;
        // The state follows a comma within the same line, hence the lower case.
        if (!described.state.isEmpty())
            battery.text += ", " + described.state.toLower();
        if (!described.reported)
            battery.level = Level::secondary;
        battery.accessibleName = described.accessibleName;
        content.beside.push_back(battery);
        if (overview->storage.totalDiskCapacity) {
            TileLine capacity;
            capacity.text = bytes(overview->storage.totalDiskCapacity) + " capacity";
            capacity.level = Level::secondary;
            content.beside.push_back(capacity);
        }
        // backupsTile passes the same 7 for its dates; change them together, or the two tiles may
        // class one backup differently.
        const BackupAge age = BackupAge::of(overview->backups.lastCloud, now, 7);
        TileLine backup;
        backup.text = "iCloud backup: " + text(age.text()).toLower();
        // Here stale and never tint the words as well as the symbol, whereas backupRow tints its
        // symbol alone. A recent backup stays muted.
        switch (age.kind) {
        case BackupAge::Kind::recent:
            backup.symbol = "checkmark.icloud";
            backup.level = Level::secondary;
            break;
        case BackupAge::Kind::stale:
            backup.symbol = "checkmark.icloud";
            backup.tint = Tint::orange;
            backup.symbolTint = Tint::orange;
            break;
        case BackupAge::Kind::never:
            backup.symbol = "xmark.icloud";
            backup.tint = Tint::red;
            backup.symbolTint = Tint::red;
            break;
        }
        backup.wraps = true;
        content.beside.push_back(backup);
    }
    // Outside the overview block, so the scan's age shows even when no overview is there.
    if (model.lastScan()) {
        TileLine scanned;
        scanned.text = "Scanned " + DateLabels::elapsed(*model.lastScan(), now) + " ago";
        scanned.style = Style::caption;
        scanned.level = Level::tertiary;
        // The elapsed time goes out of date by itself, with no change in the model, so the line is
        // marked live.
        scanned.live = true;
        content.beside.push_back(scanned);
    }
    return content;
}

// One pass over the shown segments makes a ring slice and a legend row for each, in the same order
// and colour. Up to three caption lines follow, each on its own condition: purgeable space, a
// reading in progress, and apps that share files.
TileContent DashboardView::storageTile(const AppModel& model)
{
    const std::optional<StorageUsage> usage = model.storageUsage();
    if (!usage)
        return only("Storage appears after the first scan.");
    TileContent content;
    content.spacing = 10;
    TileRing ring;
    ring.side = 112;
    const QPalette palette = shownPalette();
    for (StorageUsage::Segment segment : usage->shownSegments()) {
        // A segment with no entry stays unknown and is not turned into 0: its legend words a
        // missing size, while its slice takes no room in the ring.
        const auto found = usage->bytes.find(segment);
        const std::optional<std::int64_t> value =
            found == usage->bytes.end() ? std::nullopt : std::optional<std::int64_t>(found->second);
        const QColor color = storageSegmentColor(segment, palette);
        ring.slices.push_back({text(StorageSegments::title(segment)), value ? static_cast<double>(*value) : 0.0,
                               color, bytes(value)});
        TileLine row = legendRow(text(StorageSegments::title(segment)), color, bytes(value));
        row.tooltip = text(StorageSegments::detail(segment));
        content.beside.push_back(row);
    }
    // Looked up on its own and not picked up in the loop, so the centre does not depend on the
    // segments chosen for display.
    const auto available = usage->bytes.find(StorageUsage::Segment::available);
    ring.centre = bytes(available == usage->bytes.end() ? std::nullopt
                                                        : std::optional<std::int64_t>(available->second));
    ring.centreCaption = "free now";
    content.ring = ring;

    // With nothing purgeable the second figure would tell the reader nothing new, so the sentence
    // is left out.
    if (usage->reportedPurgeable >= 1) {
        QString words = "Up to " + bytes(usage->reportedAvailableWithPurgeable)
                        + " once iOS clears purgeable space. Settings on the " + text(model.deviceWord())
                        + " shows a figure in between.";
        if (usage->scaled)
            words += " Measured parts scaled to fit; scan again for exact figures.";
        content.lines.push_back(sentence(words, Level::secondary, Style::caption));
    }
    // Shown only until there are categories: a later reading, with earlier figures still on show,
    // adds no notice.
    if (model.isReadingStorageDetails() && !model.details().storageCategories) {
        TileLine reading = sentence(QString::fromUtf8("Reading photo and Apple-app sizes\u2026"), Level::secondary,
                                    Style::caption);
        reading.symbol = "hourglass";
        content.lines.push_back(reading);
    }
    // The same filter is handed to showApps below, so the number in the link and the list it opens
    // follow one rule.
    const std::vector<AppRow> sharing = AppFilters::apply(AppFilter::sharesFiles, model.allRows());
    if (!sharing.empty()) {
        std::int64_t documents = 0;
        // The sizes come from the phone: the sum stops at the largest figure rather than overflowing.
        for (const AppRow& row : sharing)
            documents = DeviceCore::PlistReading::addSizes(documents, DeviceCore::PlistReading::countedSize(row.documentsSize()));
        TileLine link;
        link.text = count(static_cast<std::int64_t>(sharing.size())) + " app" + (sharing.size() == 1 ? "" : "s")
                    + " let you manage their files (" + bytes(documents) + ")";
        link.style = Style::caption;
        link.symbol = "folder.badge.gearshape";
        link.link = true;
        link.action = [](AppModel& shown) { shown.showApps(AppFilter::sharesFiles); };
        content.lines.push_back(link);
    }
    return content;
}

// The caller chooses the rows and their order; content passes every app under the sharesFiles
// filter. An empty list has two meanings, told apart by model.apps(): no scan yet, or no app that
// shares files.
TileContent DashboardView::sharedFilesTile(const AppModel& model, const std::vector<AppRow>& rows)
{
    if (rows.empty())
        return only(model.apps().empty() ? QString("Appears after the first scan.")
                                         : QString("None of these apps share their files with a computer."));
    TileContent content;
    content.lines.push_back(sentence(
        "These apps let you open their Documents folder here and delete files without deleting the app.",
        Level::secondary, Style::caption));
    // At most 8 apps are listed. Eleven rows give 8 lines and "and 3 more"; exactly 8 give no
    // closing line.
    const std::size_t shown = std::min<std::size_t>(rows.size(), 8);
    for (std::size_t i = 0; i < shown; ++i) {
        const AppRow& row = rows[i];
        TileLine line;
        line.text = text(row.name());
        line.iconBundleID = row.bundleID();
        line.iconFallback = listingIcon(row);
        line.iconSize = 22;
        // The rows come from the caller, so sharing is tested again here; an app that doesn't
        // share, or has no size to show, reads "n/a".
        line.trailing = row.supportsFileSharing() && row.documentsSize() ? bytes(row.documentsSize())
                                                                          : QString("n/a");
        line.trailingSymbol = "folder";
        line.trailingStyle = Style::caption;
        line.tooltip = "Show " + line.text + "'s documents and files";
        line.accessibleName = line.text + ", " + line.trailing;
        // Captures a copy of the whole row, since the caller's vector may be gone by the time of
        // the click.
        line.action = [row](AppModel& shown) { shown.showDocuments(row); };
        line.dragPayload = text(row.bundleID());
        content.lines.push_back(line);
    }
    if (rows.size() > 8) {
        TileLine more = sentence("and " + count(static_cast<std::int64_t>(rows.size() - 8)) + " more",
                                 Level::tertiary, Style::caption);
        content.lines.push_back(more);
    }
    return content;
}

TileContent DashboardView::categoriesTile(const AppModel& model)
{
    const DashboardData data = dashboardData(model);
    // Categories alone are not enough: with measuredCount at 0 no measured size stands behind the
    // bars, so the sentence is shown instead.
    if (data.categories.empty() || data.measuredCount == 0)
        return only("Sizes appear once the scan has measured them.");
    TileContent content;
    TileBars bars;
    for (const DashboardData::Slice& slice : data.categories)
        bars.bars.push_back({text(slice.name), static_cast<double>(slice.value), bytes(slice.value)});
    content.bars = bars;
    return content;
}

TileContent DashboardView::largestTile(const AppModel& model)
{
    const DashboardData data = dashboardData(model);
    if (data.largest.empty())
        return only("Apps appear after the first scan.");
    TileContent content;
    const std::optional<std::int64_t> first = data.largest.front().totalSize();
    // An unmeasured front row leaves a scale of 1, by which the zeros of other unmeasured rows can
    // be divided.
    const double scale = first ? static_cast<double>(*first) : 1.0;
    for (const AppRow& row : data.largest) {
        TileLine line;
        line.text = text(row.name());
        line.iconBundleID = row.bundleID();
        line.iconFallback = listingIcon(row);
        line.nameWidth = 110;
        // An unmeasured app gets an empty bar, while its trailing text still tells a missing size
        // from a real one.
        line.bar = static_cast<double>(row.totalSize().value_or(0)) / scale;
        line.trailing = bytes(row.totalSize());
        line.accessibleName = line.text + ", " + line.trailing;
        line.action = selecting(row.bundleID());
        line.dragPayload = text(row.bundleID());
        content.lines.push_back(line);
    }
    return content;
}

namespace {

// One slice of a count ring together with its legend row. Without a filter there is no app list to
// open, and ringTile disables the row.
struct SliceRow {
    QString name;
    std::int64_t value;
    QColor color;
    std::optional<AppFilter> filter;
};

// Slices and legend rows are made in the order given. A count of zero is kept, so the legend has
// the same rows whatever the numbers are.
TileContent ringTile(const std::vector<SliceRow>& slices, const QString& centre)
{
    TileContent content;
    content.besideSpacing = 5;
    TileRing ring;
    ring.side = 120;
    ring.centre = centre;
    for (const SliceRow& slice : slices) {
        ring.slices.push_back({slice.name, static_cast<double>(slice.value), slice.color,
                               count(slice.value)});
        TileLine row = legendRow(slice.name, slice.color, count(slice.value));
        row.accessibleName = slice.name + ": " + count(slice.value);
        if (slice.filter) {
            // Copied out of the slice because callers pass a temporary list, which is gone before
            // any click.
            const AppFilter filter = *slice.filter;
            row.action = [filter](AppModel& model) { model.showApps(filter); };
        } else {
            // The row keeps an action, one that does nothing, so the rows of a ring all carry one
            // and differ in enabled alone.
            row.action = [](AppModel&) {};
            row.enabled = false;
        }
        content.beside.push_back(row);
    }
    content.ring = ring;
    return content;
}

} // namespace

// With 40 free, 5 paid and 2 unknown apps the centre reads "5 paid" and the legend has three rows,
// of which Unknown can't be clicked.
TileContent DashboardView::priceTile(const AppModel& model)
{
    const DashboardData data = dashboardData(model);
    return ringTile({{"Free", data.freeCount, ViewStyle::color(Tint::green), AppFilter::free},
                     {"Paid", data.paidCount, ViewStyle::color(Tint::blue), AppFilter::paid},
                     {"Unknown", data.unknownPriceCount, ViewStyle::color(Tint::gray), std::nullopt}},
                    count(data.paidCount) + " paid");
}

// The centre counts only apps known to have no listing; unavailable ones have their own slice and
// are not called gone. Only the "No store listing" row opens a list.
TileContent DashboardView::listingTile(const AppModel& model)
{
    const DashboardData data = dashboardData(model);
    return ringTile({{"Listed", data.listedCount, QColor::fromRgbF(0.19f, 0.69f, 0.78f), std::nullopt},
                     {"No store listing", data.notListedCount, ViewStyle::color(Tint::red), AppFilter::noStoreListing},
                     {"Unavailable", data.unavailableCount, ViewStyle::color(Tint::gray), std::nullopt}},
                    count(data.notListedCount) + " gone");
}

TileContent DashboardView::flagsTile(const AppModel& model)
{
    const DashboardData data = dashboardData(model);
    if (data.flagged.empty())
        return only("No authenticators, password managers, wallets or similar apps were flagged.");
    TileContent content;
    // The same limit as in sharedFilesTile: ten flagged apps give 8 rows and "and 2 more".
    const std::size_t shown = std::min<std::size_t>(data.flagged.size(), 8);
    for (std::size_t i = 0; i < shown; ++i) {
        const DashboardData::Flagged& flagged = data.flagged[i];
        TileLine line;
        line.text = text(flagged.name);
        line.iconBundleID = flagged.bundleID;
        line.trailing = kindLabel(flagged.kind);
        // Finance apps keep the default tint; every other kind of flagged app is marked orange.
        if (flagged.kind.value() != SensitiveKind::finance)
            line.trailingTint = Tint::orange;
        line.trailingStyle = Style::caption;
        line.accessibleName = line.text + ", " + line.trailing;
        line.action = selecting(flagged.bundleID);
        line.dragPayload = text(flagged.bundleID);
        content.lines.push_back(line);
    }
    if (data.flagged.size() > 8) {
        TileLine more = sentence("and " + count(static_cast<std::int64_t>(data.flagged.size() - 8)) + " more",
                                 Level::secondary, Style::caption);
        more.centred = true;
        content.lines.push_back(more);
    }
    return content;
}

// Both dates are in the overview, so without one the tile can't tell "never backed up" from "not
// known yet" and says only that the dates will come.
TileContent DashboardView::backupsTile(const AppModel& model, DeviceCore::Date now)
{
    const auto& overview = model.overview();
    if (!overview)
        return only("Backup dates appear after connecting.");
    const auto& backups = overview->backups;
    TileContent content;
    content.spacing = 8;
    content.lines.push_back(backupRow(BackupAge::of(backups.lastCloud, now, 7), "iCloud", backups.cloudEnabled));
    // No on or off setting is passed for local backups, so this row never ends in " (off)".
    content.lines.push_back(backupRow(BackupAge::of(backups.lastLocal, now, 7), "This computer", std::nullopt));
    // One backup of either kind, however old, is enough for the milder wording; only when both
    // dates are missing is the user told to make a first one.
    content.lines.push_back(sentence(!backups.lastCloud && !backups.lastLocal
                                         ? QString("Back up before deleting apps.")
                                         : QString("Back up again if you're about to delete apps that keep data "
                                                   "on the phone."),
                                     Level::secondary, Style::caption));
    return content;
}

TileContent DashboardView::recentDeletionsTile(const AppModel& model, DeviceCore::Date now)
{
    // A copy, so sorting and cutting leave the model's own records as they are.
    std::vector<DeletionRecord> records = model.deletionRecords();
    if (records.empty())
        return only("Nothing removed with Sorrelby yet.");
    // Newest first; the stable sort keeps records of the same moment in the model's order, so they
    // don't swap places between builds.
    std::stable_sort(records.begin(), records.end(), [](const DeletionRecord& a, const DeletionRecord& b) {
        return a.date.secondsSince2001 > b.date.secondsSince2001;
    });
    // Cut only after the sort: done earlier, it would keep the first five as stored, not the
    // latest five.
    if (records.size() > 5)
        records.resize(5);
    TileContent content;
    for (const DeletionRecord& record : records) {
        TileLine line;
        line.text = text(record.name);
        line.iconBundleID = record.bundleID;
        line.trailing = DateLabels::relative(record.date, now) + QString::fromUtf8(" \u00B7 ") + bytes(record.totalSize());
        // The relative date ages by itself, as the scan line in deviceTile does.
        line.live = true;
        line.trailingStyle = Style::caption;
        line.accessibleName = line.text + ", " + line.trailing;
        content.lines.push_back(line);
    }
    return content;
}

// Only the device, backups and recent deletions builders need the time. Because of the default
// label, a DashboardTile added without a case here compiles quietly and yields no content, so a
// caller must test the result.
std::optional<TileContent> DashboardView::content(const AppModel& model, DashboardTile tile, DeviceCore::Date now)
{
    using T = DashboardTile;
    switch (tile) {
    case T::device:
        return deviceTile(model, now);
    case T::storage:
        return storageTile(model);
    case T::sharedFiles:
        return sharedFilesTile(model, AppFilters::apply(AppFilter::sharesFiles, model.allRows()));
    case T::categories:
        return categoriesTile(model);
    case T::largest:
        return largestTile(model);
    case T::price:
        return priceTile(model);
    case T::listing:
        return listingTile(model);
    case T::flags:
        return flagsTile(model);
    case T::backups:
        return backupsTile(model, now);
    case T::recentDeletions:
        return recentDeletionsTile(model, now);
    default:
        return std::nullopt;
    }
}

} // namespace Sorrelby
