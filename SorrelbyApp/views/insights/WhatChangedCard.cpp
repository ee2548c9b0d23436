/*
 * Shows how the latest scan differs from an earlier one that the user picks. The constructor reads
 * the model once and stops at the first state that applies: no earlier scan, no comparison chosen,
 * no changes, or a summary followed by sections. sections() splits the difference by kind and
 * drops the empty ones, makeSection() draws one kind, and detail() looks up the figure for each
 * row. Picking a scan only asks the model to load it; nothing here redraws the card, so it has to
 * be built again to show the result.
 */
#include "SorrelbyApp/views/insights/WhatChangedCard.h"

#include "SorrelbyApp/views/insights/InsightsRow.h"
#include "SorrelbyApp/views/widgets/AdaptiveColumnGrid.h"
#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/DateLabels.h"
#include "SorrelbyApp/views/widgets/ElidedLabel.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <limits>

namespace Sorrelby {

using DeviceCore::InstalledApp;
using ViewStyle::fromUtf8;

namespace {

// The real minus sign, U+2212, not a hyphen. QString reads the literal as UTF-8.
constexpr const char* minusSign = "\u2212";

// The size of the step from `before` to `after`, held at the 64-bit limit.
std::int64_t distance(std::int64_t before, std::int64_t after)
{
    // Only the size of the step: from 300 to 120 the difference is -180 and the result 180.
    // signedBytes() puts the sign in front.
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(after, before, &difference))
        return std::numeric_limits<std::int64_t>::max();
    // The lowest 64-bit value has no positive counterpart, so negating it would overflow. From 0
    // to that value the subtraction itself still fits, which is why the test above doesn't catch
    // it.
    if (difference == std::numeric_limits<std::int64_t>::min())
        return std::numeric_limits<std::int64_t>::max();
    return difference < 0 ? -difference : difference;
}

// Keeps the order but drops the sizes before and after; detail() finds them again by bundle
// identifier.
std::vector<InstalledApp> appsOf(const std::vector<ScanDiff::SizeChange>& changes)
{
    std::vector<InstalledApp> apps;
    for (const auto& change : changes)
        apps.push_back(change.app);
    return apps;
}

// The result points into `changes`, so it is valid only while that list is alive and unchanged.
// Null means that the app is not in it.
const ScanDiff::SizeChange* firstChange(const std::vector<ScanDiff::SizeChange>& changes, const std::string& bundleID)
{
    for (const auto& change : changes)
        if (change.app.bundleID == bundleID)
            return &change;
    return nullptr;
}

// The parent's palette sets the colour, so the parent must not be null.
QLabel* secondaryLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    ViewStyle::makePlain(*label);
    label->setWordWrap(true);
    ViewStyle::setTextColor(*label, ViewStyle::secondaryText(parent->palette()));
    return label;
}

} // namespace

// Shown when there is neither an earlier scan nor a last one.
QString WhatChangedCard::waitingText()
{
    return "The scan now running is compared with the previous one when it finishes.";
}

// Shown when there is a last scan but nothing earlier to hold against it.
QString WhatChangedCard::firstScanText(const std::string& deviceWord)
{
    return "This is the first saved scan of this " + fromUtf8(deviceWord) +
           ". Scan again later and the differences appear here.";
}

QString WhatChangedCard::chooseText()
{
    return "Choose a saved scan to compare with.";
}

// The size comes from the same constant that ScanDiff offers as its default threshold, so the
// sentence follows when that value changes.
QString WhatChangedCard::noChangesText()
{
    return "No apps were added, removed, updated or changed in size by more than " +
           fromUtf8(ByteText::string(ScanDiff::defaultSizeThreshold)) + ".";
}

// Only 1 takes the singular; 0 gives "0 saved scans".
QString WhatChangedCard::savedScansText(std::size_t count)
{
    if (count == 1)
        return "1 saved scan";
    return QString::number(count) + " saved scans";
}

// Both totals are needed, since a change can't be worked out from one side. The test is whether a
// total is there, so a total of zero still counts.
std::optional<QString> WhatChangedCard::summaryLine(const ScanDiff& diff)
{
    if (!diff.previousBytes || !diff.currentBytes)
        return std::nullopt;
    return "Apps and their data: " + fromUtf8(ByteText::string(diff.previousBytes)) + " then, " +
           fromUtf8(ByteText::string(diff.currentBytes)) + " now (" +
           signedBytes(*diff.previousBytes, *diff.currentBytes) + ").";
}

// The sign is chosen apart from the size, so the byte text only ever formats a value that is not
// negative. From 500 to 200 it is a minus sign and the text for 300; equal values give a plus sign
// and the text for zero.
QString WhatChangedCard::signedBytes(std::int64_t before, std::int64_t after)
{
    const QString sign = after >= before ? QString("+") : QString(minusSign);
    return sign + fromUtf8(ByteText::string(distance(before, after)));
}

// With 12 apps and 10 shown this is "and 2 more". An empty string tells makeSection() to leave the
// line out.
QString WhatChangedCard::moreText(std::size_t count, std::size_t shown)
{
    if (count <= shown)
        return {};
    return "and " + QString::number(count - shown) + " more";
}

// The list below sets the order on screen. Every kind is put in first and the empty ones are then
// skipped, so a difference with only removals gives a single section.
std::vector<WhatChangedCard::Section> WhatChangedCard::sections(const ScanDiff& diff)
{
    std::vector<InstalledApp> updated;
    for (const auto& change : diff.updated)
        updated.push_back(change.app);
    std::vector<Section> all{{Kind::added, diff.added},
                             {Kind::removed, diff.removed},
                             {Kind::updated, std::move(updated)},
                             {Kind::grew, appsOf(diff.grown)},
                             {Kind::shrank, appsOf(diff.shrunk)}};
    std::vector<Section> shown;
    for (Section& section : all)
        if (!section.apps.empty())
            shown.push_back(std::move(section));
    return shown;
}

// The kind's number is the index, so the titles must stand in the order in which Kind declares its
// values. The count covers all apps of the section, also those without a row.
QString WhatChangedCard::sectionTitle(const Section& section)
{
    static const char* const titles[] = {"Added", "Removed", "Updated", "Grew", "Shrank"};
    return QString(titles[static_cast<int>(section.kind)]) + " (" + QString::number(section.apps.size()) + ")";
}

// Indexed by kind like the titles: a new or moved kind has to be changed in both arrays.
std::string WhatChangedCard::symbol(Kind kind)
{
    static const char* const symbols[] = {"plus.circle", "minus.circle", "arrow.up.circle", "arrow.up.right.circle",
                                          "arrow.down.right.circle"};
    return symbols[static_cast<int>(kind)];
}

// Tints both the icon and the title of a section.
QColor WhatChangedCard::colour(Kind kind)
{
    switch (kind) {
    case Kind::added:
        return ViewStyle::color(ViewStyle::Tint::green);
    case Kind::removed:
        return ViewStyle::color(ViewStyle::Tint::red);
    case Kind::updated:
        return ViewStyle::color(ViewStyle::Tint::blue);
    case Kind::grew:
        return ViewStyle::color(ViewStyle::Tint::orange);
    case Kind::shrank:
        break;
    }
    // Teal, which the shared tints don't have.
    return QColor(48, 176, 199);
}

// What stands at the end of a row: the total size for added and removed apps, the versions for
// updated ones, the signed change in size for the rest. No value means that the row shows just the
// icon and the name.
std::optional<QString> WhatChangedCard::detail(Kind kind, const InstalledApp& app, const ScanDiff& diff)
{
    switch (kind) {
    case Kind::added:
    case Kind::removed:
        return fromUtf8(ByteText::string(app.totalSize()));
    case Kind::updated:
        // The section holds only the apps, so the two versions are looked up in the difference
        // again. From 1.2 to 1.3 the text is "1.2 → 1.3".
        for (const auto& change : diff.updated)
            if (change.app.bundleID == app.bundleID)
                return fromUtf8(change.from) + " \u2192 " + fromUtf8(change.to);
        return std::nullopt;
    case Kind::grew:
    case Kind::shrank:
        // The kind picks the list to search.
        if (const auto* change = firstChange(kind == Kind::grew ? diff.grown : diff.shrunk, app.bundleID))
            return signedBytes(change->before, change->after);
        return std::nullopt;
    }
    return std::nullopt;
}

// Each early return leaves the later parts unmade: without an earlier scan there is no picker, and
// without a difference there are no sections.
WhatChangedCard::WhatChangedCard(AppModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    const std::vector<ScanRecord> earlier = model.earlierScans();
    if (earlier.empty()) {
        // A last scan with nothing before it is the first one; with no last scan either, the text
        // says that the comparison comes when the running scan finishes.
        m_sentence = secondaryLabel(model.lastScan() ? firstScanText(model.deviceWord()) : waitingText(), this);
        stack->addWidget(m_sentence);
        return;
    }

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* compared = new QLabel("Compared with the scan from", this);
    ViewStyle::makePlain(*compared);
    header->addWidget(compared, 0, Qt::AlignVCenter);
    m_picker = new QComboBox(this);
    m_picker->setAccessibleName("Compared with");
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const ScanRecord& record : earlier)
        m_picker->addItem(DateLabels::abbreviatedDateTime(record.date), QString::fromStdString(record.url.string()));
    // -1 leaves the picker without a selection, which is right when no comparison is loaded or
    // when its scan is not among the earlier ones. Scans are matched by their file location, not
    // by date.
    int chosen = -1;
    if (const auto& comparison = model.comparisonScan())
        for (std::size_t i = 0; i < earlier.size(); ++i)
            if (earlier[i].url == comparison->url)
                chosen = static_cast<int>(i);
    m_picker->setCurrentIndex(chosen);
    // The handler holds its own copy of the list, so an index always means the scan that was put
    // in the picker at that place, even if the model's list has changed since. activated comes
    // only from the user's choice, so setting the index in code loads nothing.
    connect(m_picker, &QComboBox::activated, this, [this, earlier](int index) {
        if (index >= 0 && static_cast<std::size_t>(index) < earlier.size())
            m_model.loadComparisonInventory(earlier[static_cast<std::size_t>(index)]);
    });
    header->addWidget(m_picker, 0, Qt::AlignVCenter);
    header->addStretch(1);
    // Counts all saved scans, not just the earlier ones that the picker offers, so the two numbers
    // may differ.
    m_savedScans = new QLabel(savedScansText(model.scanRecords().size()), this);
    ViewStyle::makePlain(*m_savedScans);
    m_savedScans->setFont(ViewStyle::captionFont(font()));
    ViewStyle::setTextColor(*m_savedScans, ViewStyle::tertiaryText(palette()));
    header->addWidget(m_savedScans, 0, Qt::AlignVCenter);
    stack->addLayout(header);

    const std::optional<ScanDiff> diff = model.scanDiff();
    // Without a difference there is nothing to show but the request to choose a scan; the picker
    // above stays usable for that.
    if (!diff) {
        m_sentence = secondaryLabel(chooseText(), this);
        stack->addWidget(m_sentence);
        return;
    }
    // A comparison was made and found nothing. It gets a check mark and its own sentence, so it
    // can't be mistaken for a missing comparison.
    if (diff->isEmpty()) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        auto* icon = new QLabel(this);
        const QColor secondary = ViewStyle::secondaryText(palette());
        const int side = QFontMetrics(font()).height();
        icon->setPixmap(Symbols::pixmap("checkmark.circle", secondary, side, devicePixelRatioF()));
        line->addWidget(icon, 0, Qt::AlignTop);
        m_sentence = secondaryLabel(noChangesText(), this);
        line->addWidget(m_sentence, 1);
        stack->addLayout(line);
        return;
    }
    // Left out when either total is unknown; the sections are still shown.
    if (const std::optional<QString> summary = summaryLine(*diff)) {
        m_summary = secondaryLabel(*summary, this);
        m_summary->setFont(ViewStyle::calloutFont(font()));
        stack->addWidget(m_summary);
    }
    addSections(*stack, *diff);
}

void WhatChangedCard::addSections(QVBoxLayout& stack, const ScanDiff& diff)
{
    // Made without a parent: adding it to the stack below hands over its ownership.
    auto* grid = new AdaptiveColumnGrid(AdaptiveColumnGrid::Metrics{320, 560, 16, 16, false});
    for (const Section& section : sections(diff))
        grid->addWidget(makeSection(section, diff));
    stack.addLayout(grid);
}

// Builds the title row, up to shownRows app rows and the line for the rest. The titles and rows
// are also recorded in the card's lists, in the order in which they are made.
QWidget* WhatChangedCard::makeSection(const Section& section, const ScanDiff& diff)
{
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const QColor tint = colour(section.kind);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    QFont titleFont = ViewStyle::subheadlineFont(font());
    titleFont.setWeight(QFont::DemiBold);
    auto* icon = new QLabel(box);
    icon->setPixmap(Symbols::pixmap(symbol(section.kind), tint, QFontMetrics(titleFont).height(), devicePixelRatioF()));
    titleRow->addWidget(icon, 0, Qt::AlignVCenter);
    auto* title = new QLabel(sectionTitle(section), box);
    ViewStyle::makePlain(*title);
    title->setObjectName("sectionTitle");
    title->setFont(titleFont);
    ViewStyle::setTextColor(*title, tint);
    titleRow->addWidget(title, 1, Qt::AlignVCenter);
    column->addLayout(titleRow);
    m_sectionTitles.push_back(title);

    const QFont caption = ViewStyle::captionFont(font());
    // The same question decides the tool tip here and the click below: an app that is not on the
    // device has no place in the Apps list to show.
    const QString help = onDevice(section.kind) ? QString("Show in the Apps list")
                                                : "No longer on the " + fromUtf8(m_model.deviceWord());
    for (std::size_t i = 0; i < section.apps.size() && i < shownRows; ++i) {
        const InstalledApp& app = section.apps[i];
        auto* row = new InsightsRow(box);
        row->rowLayout()->setSpacing(8);
        auto* appIcon = new AppIconView(m_model.iconStore().get(), ImageLoader::shared(), row);
        // Only the identifier is given for the icon, with no address to load one from.
        appIcon->setIcon({app.bundleID, std::nullopt}, 20);
        row->rowLayout()->addWidget(appIcon, 0, Qt::AlignVCenter);
        auto* name = new ElidedLabel(row);
        name->setFullText(fromUtf8(app.name()));
        row->rowLayout()->addWidget(name, 1, Qt::AlignVCenter);
        if (const std::optional<QString> text = detail(section.kind, app, diff)) {
            auto* value = new QLabel(*text, row);
            ViewStyle::makePlain(*value);
            value->setObjectName("detail");
            // Versions come from the device and may be any length: the detail gives way instead of the row
            // growing past its section.
            value->setMinimumWidth(1);
            value->setFont(caption);
            ViewStyle::setTextColor(*value, ViewStyle::secondaryText(palette()));
            row->rowLayout()->addWidget(value, 0, Qt::AlignVCenter);
        }
        row->setToolTip(help);
        row->setAccessibleName(fromUtf8(app.name()));
        const bool clickable = onDevice(section.kind);
        row->setClickable(clickable);
        // The identifier is copied because `section` is one of the temporary values from
        // sections() and is gone when addSections() returns.
        if (clickable)
            connect(row, &QAbstractButton::clicked, this, [this, id = app.bundleID] { m_model.showInApps(id); });
        column->addWidget(row);
        m_rows.push_back(row);
    }
    const QString more = moreText(section.apps.size(), shownRows);
    if (!more.isEmpty()) {
        auto* line = new QLabel(more, box);
        ViewStyle::makePlain(*line);
        line->setObjectName("more");
        line->setFont(caption);
        ViewStyle::setTextColor(*line, ViewStyle::tertiaryText(palette()));
        column->addWidget(line);
    }
    // Takes up the spare height, so the rows stay at the top when the box is taller than its
    // content.
    column->addStretch(1);
    return box;
}

} // namespace Sorrelby
