/*
 * Shows what is stored, device by device for the scans, and runs each deletion behind a
 * confirmation. refresh reads everything from the model again and redraws; ask opens the dialog,
 * and carryOut passes the confirmed action to the model and refreshes. The static functions build
 * texts and figures from their arguments alone. The methods share the device shown (m_udid), the
 * paths of the selected scans (m_selection) and the action awaiting an answer (m_pending). While
 * the window is hidden, refresh only marks the view stale, and showEvent catches up.
 */
#include "SorrelbyApp/views/settings/StoredDataView.h"

#include "SorrelbyApp/views/widgets/DateLabels.h"
#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"
#include "SorrelbyApp/views/widgets/WarningDialog.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace Sorrelby {

namespace {

constexpr int margin = 24;
constexpr int partSpacing = 22;
// The least width of the Clear column; buildItems widens it when the button's own size hint asks
// for more.
constexpr int clearColumn = 62;

QString bytes(std::int64_t count)
{
    return QString::fromStdString(ByteText::string(count));
}

// Wrapping is on by default here; callers turn it off for short texts that must stay on one line,
// such as sizes and dates.
QLabel* label(const QString& text, QWidget* parent)
{
    auto* shown = new QLabel(text, parent);
    ViewStyle::makePlain(*shown);
    shown->setWordWrap(true);
    return shown;
}

QLabel* sectionHeading(const QString& text, QWidget* parent)
{
    auto* shown = label(text, parent);
    QFont font = ViewStyle::headlineFont(parent->font());
    font.setWeight(QFont::DemiBold);
    shown->setFont(font);
    return shown;
}

const char* const sameMessage = "They can't be brought back. What changed on the Insights page can then only compare "
                                "with the scans that are left. Nothing on the device changes.";

// A kind without a case gets an empty message, and the confirmation then has only its title and
// buttons to explain itself. A new clearable kind needs its own case.
QString clearMessage(StoredDataItem::Kind kind)
{
    switch (kind) {
    case StoredDataItem::Kind::layouts:
        return QString::fromUtf8("Home Screen \u203A Restore then has no earlier layouts to put back, until the next "
                                 "change Sorrelby makes saves one.");
    case StoredDataItem::Kind::exports:
        return "Removes the lists and pages Sorrelby wrote to share. Make them again from the Reinstall List or "
               "Check-Up.";
    case StoredDataItem::Kind::iconCache:
        return "Icons and wallpapers are copied from the device again on the next scan.";
    case StoredDataItem::Kind::storeCache:
        return "Store details are looked up again on the next scan.";
    default:
        return {};
    }
}

std::int64_t sumOf(const std::vector<ScanInfo>& scans)
{
    std::int64_t sum = 0;
    for (const auto& scan : scans)
        sum += scan.bytes;
    return sum;
}

} // namespace

// One label serves two places: {90, "three months"} gives the menu entry "Three months" and the
// question "Delete scans older than three months?". A new label has to read well in both and can't
// be empty, since the menu code capitalises its first character.
const std::vector<StoredDataView::Period>& StoredDataView::periods()
{
    static const std::vector<Period> table = {{7, "a week"},       {14, "two weeks"}, {30, "a month"},
                                              {90, "three months"}, {182, "six months"}, {365, "a year"}};
    return table;
}

// OlderThan with 30 days gives "older30". The count of DeleteSelected and the label of OlderThan
// don't take part, so two actions that differ only there share an id. Whatever isn't tested for
// ends as "thin", so a new alternative needs its own branch above that line.
std::string StoredDataView::PendingAction::id() const
{
    if (std::holds_alternative<DeleteSelected>(value))
        return "selected";
    if (const auto* older = std::get_if<OlderThan>(&value))
        return "older" + std::to_string(older->days);
    if (const auto* clear = std::get_if<Clear>(&value))
        return "clear-" + StoredDataItem::rawValue(clear->kind);
    if (std::holds_alternative<DeleteAll>(value))
        return "all";
    return "thin";
}

// Thin has no test of its own and takes the last return, as in id(); an alternative added without
// a branch would be announced as thinning out. The plural follows the count: 1 gives "Delete 1
// saved scan?", 3 gives "Delete 3 saved scans?".
StoredDataView::Confirmation StoredDataView::confirmation(const PendingAction& pending)
{
    if (const auto* selected = std::get_if<PendingAction::DeleteSelected>(&pending.value))
        return {"Delete " + QString::number(selected->count) + " saved scan" + (selected->count == 1 ? "" : "s") + "?",
                "Delete", sameMessage};
    if (const auto* older = std::get_if<PendingAction::OlderThan>(&pending.value))
        return {"Delete scans older than " + QString::fromStdString(older->label) + "?", "Delete", sameMessage};
    if (const auto* clear = std::get_if<PendingAction::Clear>(&pending.value)) {
        // The item exists only to be asked for its title, so its zero size and file count don't
        // matter.
        const StoredDataItem item{clear->kind, 0, 0};
        // The C locale keeps the lower-casing of the English title independent of the user's
        // language; Turkish rules, for example, would turn "I" into a dotless letter.
        return {"Clear " + QLocale::c().toLower(QString::fromStdString(item.title())) + "?", "Clear",
                clearMessage(clear->kind)};
    }
    if (std::holds_alternative<PendingAction::DeleteAll>(pending.value))
        return {"Delete every saved scan of this device?", "Delete", sameMessage};
    return {"Thin out the saved scans now?", "Thin Out",
            "Deletes the scans the setting above no longer keeps. They can't be brought back."};
}

// Works out every number the texts need. The scans of all devices are pooled for the average size,
// while the estimates made from it are worded as being for one device.
StoredDataView::Figures StoredDataView::figures(const std::vector<StoredDataItem>& items,
                                                const std::vector<std::vector<ScanInfo>>& scansOfEachDevice,
                                                double scansPerDay, ScanRetention::Preset preset)
{
    Figures result;
    // Each item counts once: a cache adds to the copies that can be fetched again, anything else
    // to what was saved.
    for (const auto& item : items)
        (item.isCache() ? result.copyBytes : result.savedBytes) += item.bytes;
    // Rounded for display only. The estimates below use the exact rate, so 0.4 scans a day is
    // shown as 0 but still counts as 0.4.
    result.roundedRate = std::llround(scansPerDay);
    result.estimatedCount = preset.retention().estimatedCount(scansPerDay);
    std::int64_t total = 0;
    std::size_t count = 0;
    for (const auto& scans : scansOfEachDevice) {
        total += sumOf(scans);
        count += scans.size();
    }
    // The average is taken per scan, not per device: one device with 2 scans and another with 1,
    // 9,000,000 bytes together, give 3,000,000. The divisor is at least 1, so having no scans
    // gives 0 and not a division by zero.
    const std::int64_t average = total / static_cast<std::int64_t>(std::max<std::size_t>(count, 1));
    result.averageScanBytes = std::max(average, averageScanFloor);
    // With no scans, or only tiny ones, the floor takes the place of the average, so the estimates
    // don't rest on a figure below it.
    result.fullBytes = static_cast<std::int64_t>(static_cast<double>(result.estimatedCount) *
                                                 static_cast<double>(result.averageScanBytes));
    // At 2.5 scans a day and an averageScanBytes of 4,000,000 this is 10,000,000 bytes; the
    // rounded rate of 3 would have made it 12,000,000.
    result.dailyGrowthBytes = static_cast<std::int64_t>(scansPerDay * static_cast<double>(result.averageScanBytes));
    return result;
}

QString StoredDataView::heading(const Figures& figures)
{
    return "Sorrelby keeps " + bytes(figures.savedBytes) + " of what it saved and " + bytes(figures.copyBytes) +
           " of copies it can fetch again. It doesn't grow with use the way a library would: scans are thinned out "
           "as they age, and the caches are tied to the apps on your devices, not to how often you scan.";
}

QString StoredDataView::rateText(const Figures& figures)
{
    return "Sorrelby saves a scan every time it reads a device, about " + QString::number(figures.roundedRate) +
           " a day lately. Keeping them all would make the history long and the folder big; this keeps the recent "
           "ones in full and thins out the older ones, the way Time Machine does.";
}

// Keeping everything has no final size to quote, so that preset gets the growth per day, and the
// others get the size at which the thinning levels off.
QString StoredDataView::retentionLine(const Figures& figures, ScanRetention::Preset preset)
{
    if (preset == ScanRetention::Preset::everything)
        return "With no cleanup it grows by roughly " + bytes(figures.dailyGrowthBytes) +
               " a day for each device you scan this often.";
    return "Full, that is about " + QString::number(figures.estimatedCount) + " scans and " + bytes(figures.fullBytes) +
           " for each device, however long you use Sorrelby.";
}

QString StoredDataView::filesText(int count)
{
    return QString::number(count) + " file" + (count == 1 ? "" : "s");
}

QString StoredDataView::scansText(int count, std::int64_t size)
{
    return QString::number(count) + " scans, " + bytes(size) +
           QString::fromUtf8(". Each is a snapshot of the device's apps that Insights \u203A What changed can compare "
                             "with. Click to select; Ctrl-click or Shift-click for several; Ctrl+A for all.");
}

QString StoredDataView::selectedText(int count, std::int64_t size)
{
    return QString::number(count) + " selected, " + bytes(size) + ".";
}

// The flag is about all devices, not the one shown: the shown device can run out of scans while
// another still has some.
QString StoredDataView::emptyText(bool anyDeviceHasScans)
{
    return anyDeviceHasScans ? "This device has no saved scans." : "No scans are saved yet.";
}

// With the home "/home/u/", the path "/home/u/data" becomes "~/data" and "/home/u" itself becomes
// "~". Only the text of the path is tidied; the disk isn't consulted, so links aren't followed.
QString StoredDataView::shortened(const std::filesystem::path& path, const QString& home)
{
    const QString full = QString::fromStdString(path.lexically_normal().string());
    QString root = QDir::cleanPath(home);
    // An unknown home, or one that is the root of the file system, leaves nothing worth
    // shortening, and the path is shown whole.
    if (root.isEmpty() || root == "/")
        return full;
    if (full == root)
        return "~";
    // The slash belongs to the test: without it, "/home/u2/data" would pass as lying inside
    // "/home/u" and come out as "~2/data".
    if (full.startsWith(root + "/"))
        return "~" + full.mid(root.size());
    return full;
}

QString StoredDataView::footnote(const std::filesystem::path& support, const std::filesystem::path& caches,
                                 const QString& home)
{
    return "Everything is in " + shortened(support, home) + " and " + shortened(caches, home) +
           ". Nothing is stored anywhere else, and nothing is sent anywhere.";
}

// Builds the parts that stay for the life of the window. Labels that depend on stored data start
// empty, and the connections are made last, when the widgets refresh touches exist.
StoredDataView::StoredDataView(AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_scroll(new QScrollArea(this))
{
    setWindowTitle("Stored Data");
    setObjectName("StoredDataView");
    setMinimumSize(minimumWidth, minimumHeight);
    resize(defaultWidth, defaultHeight);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the width for the wrapped texts constant, so they don't
    // reflow when the content grows or shrinks past the window's height.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(m_scroll);
    m_scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(partSpacing);

    const QColor secondary = ViewStyle::secondaryText(palette());
    const QColor tertiary = ViewStyle::tertiaryText(palette());

    // 1. The heading.
    {
        auto* part = new QVBoxLayout;
        part->setSpacing(6);
        auto* title = label("Stored Data", content);
        QFont large = ViewStyle::titleFont(font());
        large.setPointSizeF(large.pointSizeF() * 1.25);
        large.setWeight(QFont::DemiBold);
        title->setFont(large);
        m_heading = label({}, content);
        ViewStyle::setTextColor(*m_heading, secondary);
        part->addWidget(title);
        part->addWidget(m_heading);
        column->addLayout(part);
    }

    // 2. Where the space goes: rebuilt with every measurement.
    {
        auto* part = new QVBoxLayout;
        part->setSpacing(8);
        part->addWidget(sectionHeading("Where the space goes", content));
        // Kept so that refresh can put the rows from buildItems under this heading and swap them
        // at each later measurement.
        m_itemsColumn = part;
        column->addLayout(part);
    }

    // 3. Automatic cleanup.
    {
        auto* part = new QVBoxLayout;
        part->setSpacing(8);
        part->addWidget(sectionHeading("Automatic cleanup of old scans", content));
        m_rate = label({}, content);
        m_rate->setFont(ViewStyle::calloutFont(font()));
        ViewStyle::setTextColor(*m_rate, secondary);
        part->addWidget(m_rate);
        auto* segments = new QHBoxLayout;
        segments->setSpacing(0);
        auto* group = new QButtonGroup(content);
        group->setExclusive(true);
        for (const ScanRetention::Preset& preset : ScanRetention::Preset::allCases()) {
            auto* segment = new QToolButton(content);
            segment->setText(QString::fromStdString(preset.title()));
            segment->setCheckable(true);
            segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
            segment->setAccessibleDescription("Keep");
            group->addButton(segment);
            segments->addWidget(segment);
            // The pairs let refresh and presetButton find the segment of a preset.
            m_presets.emplace_back(preset, segment);
            // The handler only tells the model; the colours and texts follow when
            // scanRetentionPresetChanged leads to refresh. It listens to clicked because the
            // setChecked calls in refresh don't emit that, so a redraw can't write a preset back.
            connect(segment, &QToolButton::clicked, this, [this, preset] { m_model.setScanRetentionPreset(preset); });
        }
        segments->addStretch(1);
        part->addLayout(segments);
        m_summary = label({}, content);
        m_summary->setFont(ViewStyle::calloutFont(font()));
        part->addWidget(m_summary);
        m_retentionLine = label({}, content);
        m_retentionLine->setFont(ViewStyle::calloutFont(font()));
        part->addWidget(m_retentionLine);
        auto* thinRow = new QHBoxLayout;
        m_thin = new QPushButton("Thin Out Now\u2026", content);
        m_thin->setAutoDefault(false);
        m_thin->setToolTip("Apply this setting to the scans already saved, instead of waiting for the next scan");
        auto* hint = label("Applies at each scan; this does it now.", content);
        hint->setWordWrap(false);
        hint->setFont(ViewStyle::captionFont(font()));
        ViewStyle::setTextColor(*hint, tertiary);
        thinRow->addWidget(m_thin);
        thinRow->addWidget(hint);
        thinRow->addStretch(1);
        part->addLayout(thinRow);
        column->addLayout(part);
        connect(m_thin, &QPushButton::clicked, this, [this] { ask({PendingAction::Thin{}}); });
    }

    // 4. Saved scans.
    {
        auto* part = new QVBoxLayout;
        part->setSpacing(10);
        auto* header = new QHBoxLayout;
        header->addWidget(sectionHeading("Saved scans", content));
        header->addStretch(1);
        m_picker = new QComboBox(content);
        m_picker->setAccessibleName("Device");
        m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        header->addWidget(m_picker);
        part->addLayout(header);

        // Everything that makes sense only with scans sits in this one widget, so refresh can swap
        // it for the m_empty line with a single call for each.
        m_scansPart = new QWidget(content);
        auto* scans = new QVBoxLayout(m_scansPart);
        scans->setContentsMargins(0, 0, 0, 0);
        scans->setSpacing(10);
        m_scansText = label({}, m_scansPart);
        m_scansText->setFont(ViewStyle::calloutFont(font()));
        ViewStyle::setTextColor(*m_scansText, secondary);
        scans->addWidget(m_scansText);
        m_list = new QListWidget(m_scansPart);
        m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        m_list->setFixedHeight(240);
        m_list->setAccessibleName("Saved scans");
        m_list->setFrameShape(QFrame::Box);
        QPalette framed = m_list->palette();
        QColor line = secondary;
        line.setAlphaF(0.25f);
        framed.setColor(QPalette::WindowText, line);
        m_list->setPalette(framed);
        scans->addWidget(m_list);
        auto* controls = new QHBoxLayout;
        controls->setSpacing(10);
        m_deleteSelected = new QPushButton(m_scansPart);
        m_deleteSelected->setAutoDefault(false);
        m_olderThan = new QPushButton("Delete Older Than", m_scansPart);
        m_olderThan->setAutoDefault(false);
        auto* menu = new QMenu(m_olderThan);
        for (const Period& period : periods()) {
            QString shown = QString::fromUtf8(period.label);
            shown[0] = shown[0].toUpper();
            QAction* item = menu->addAction(shown);
            // Days and word are copied into the action. The days decide what carryOut deletes, the
            // word appears only in the question.
            const int days = period.days;
            const std::string word = period.label;
            connect(item, &QAction::triggered, this, [this, days, word] { ask({PendingAction::OlderThan{days, word}}); });
        }
        m_olderThan->setMenu(menu);
        m_deleteAll = DetailParts::destructiveButton("Delete All for This Device\u2026", m_scansPart);
        controls->addWidget(m_deleteSelected);
        controls->addWidget(m_olderThan);
        controls->addStretch(1);
        controls->addWidget(m_deleteAll);
        scans->addLayout(controls);
        m_selectedText = label({}, m_scansPart);
        m_selectedText->setFont(ViewStyle::captionFont(font()));
        ViewStyle::setTextColor(*m_selectedText, secondary);
        scans->addWidget(m_selectedText);
        part->addWidget(m_scansPart);

        m_empty = label({}, content);
        ViewStyle::setTextColor(*m_empty, secondary);
        part->addWidget(m_empty);
        column->addLayout(part);

        // activated is emitted for the user's choice alone. Filling the picker again in refresh
        // changes its current index too, and with currentIndexChanged that would be taken for a
        // new device.
        connect(m_picker, &QComboBox::activated, this, [this](int index) {
            const QString chosen = m_picker->itemData(index).toString();
            // Picking the device already shown keeps the selection and saves a measurement.
            if (chosen.isEmpty() || chosen.toStdString() == m_udid)
                return;
            m_udid = chosen.toStdString();
            // The paths belong to the device being left.
            m_selection.clear();
            refresh();
        });
        connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
            // refresh removes, inserts and selects rows, and the list signals that as well.
            // Listening then would overwrite m_selection from a half-built list before refresh has
            // restored the rows from it.
            if (m_refreshing)
                return;
            m_selection.clear();
            for (QListWidgetItem* item : m_list->selectedItems())
                m_selection.insert(std::filesystem::path(item->data(Qt::UserRole).toString().toStdString()));
            refreshSelection();
        });
        // The count is only for the question. What gets deleted is read from m_selection when the
        // user confirms.
        connect(m_deleteSelected, &QPushButton::clicked, this, [this] {
            if (!m_selection.empty())
                ask({PendingAction::DeleteSelected{static_cast<int>(m_selection.size())}});
        });
        connect(m_deleteAll, &QPushButton::clicked, this, [this] { ask({PendingAction::DeleteAll{}}); });
    }

    // 5. The footnote.
    m_footnote = label(footnote(AppModel::supportRoot(), AppModel::cachesRoot(), QDir::homePath()), content);
    m_footnote->setFont(ViewStyle::captionFont(font()));
    ViewStyle::setTextColor(*m_footnote, tertiary);
    m_footnote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_footnote);
    column->addStretch(1);

    // Every stored-data operation, here or elsewhere, bumps the tick; the preset is read while drawing.
    connect(&model, &AppModel::storedDataTickChanged, this, &StoredDataView::refresh);
    connect(&model, &AppModel::scanRetentionPresetChanged, this, &StoredDataView::refresh);
    connect(&model, &AppModel::scanRecordsChanged, this, &StoredDataView::refresh);
    connect(&model, &AppModel::identitiesChanged, this, &StoredDataView::refresh);
    // The window isn't visible yet, so this call measures nothing and only sets m_stale; the first
    // showEvent does the real work.
    refresh();
}

StoredDataView::~StoredDataView() = default;

QToolButton* StoredDataView::presetButton(ScanRetention::Preset preset) const
{
    for (const auto& [shown, button] : m_presets)
        if (shown == preset)
            return button;
    return nullptr;
}

// Null for a kind that can't be cleared, as buildItems makes no button for it. The pointer is good
// only until the next refresh, which replaces all the rows.
QPushButton* StoredDataView::clearButton(StoredDataItem::Kind kind) const
{
    for (const auto& [shown, button] : m_clearButtons)
        if (shown == kind)
            return button;
    return nullptr;
}

// Empty for a kind without a row, which covers every kind until the first refresh of a visible
// window.
QString StoredDataView::sizeText(StoredDataItem::Kind kind) const
{
    const QLabel* size = sizeLabel(kind);
    return size ? size->text() : QString();
}

QLabel* StoredDataView::sizeLabel(StoredDataItem::Kind kind) const
{
    for (const auto& [shown, size] : m_sizeLabels)
        if (shown == kind)
            return size;
    return nullptr;
}

void StoredDataView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Read before chooseDevice, which may set m_udid. As long as no device has been found it stays
    // true, so each showing looks again; otherwise only a stale view is measured anew.
    const bool chosen = !m_udid;
    chooseDevice();
    if (chosen || m_stale)
        refresh();
}

// Prefers the device selected in the app, provided it has scans, and falls back on the first that
// does. A choice once made is kept, even if that device later has no scans left.
void StoredDataView::chooseDevice()
{
    if (m_udid)
        return;
    const auto devices = m_model.devicesWithScans();
    if (const auto& selected = m_model.selectedUDID())
        for (const auto& device : devices)
            if (device.udid == *selected) {
                m_udid = device.udid;
                return;
            }
    if (!devices.empty())
        m_udid = devices.front().udid;
}

// Asks the model each time and keeps no copy, so carryOut and refreshSelection work with the
// inventory of the moment. No chosen device means no scans.
std::vector<ScanInfo> StoredDataView::shownScans() const
{
    return m_udid ? m_model.scanInventory(*m_udid) : std::vector<ScanInfo>{};
}

// Returns a box without a parent; the caller has to place it in the window, which then owns it.
QWidget* StoredDataView::buildItems(const std::vector<StoredDataItem>& items)
{
    auto* box = new QWidget;
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    // These pointers lead into the previous box, which refresh is about to discard.
    m_clearButtons.clear();
    m_sizeLabels.clear();
    const QColor secondary = ViewStyle::secondaryText(palette());
    const QColor tertiary = ViewStyle::tertiaryText(palette());
    // The button and the room left for it are one width, so that the sizes line up.
    const int clearWidth = std::max(clearColumn, QPushButton("Clear\u2026").sizeHint().width());
    for (const StoredDataItem& item : items) {
        rows->addWidget(DetailParts::divider(box));
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* words = new QVBoxLayout;
        words->setSpacing(2);
        auto* title = label(QString::fromStdString(item.title()), box);
        title->setFont(ViewStyle::headlineFont(font()));
        auto* detail = label(QString::fromStdString(item.detail()), box);
        detail->setFont(ViewStyle::captionFont(font()));
        ViewStyle::setTextColor(*detail, secondary);
        words->addWidget(title);
        words->addWidget(detail);
        row->addLayout(words, 1);
        row->addSpacing(12);
        auto* figures = new QVBoxLayout;
        figures->setSpacing(2);
        auto* size = label(bytes(item.bytes), box);
        size->setWordWrap(false);
        size->setAlignment(Qt::AlignRight);
        auto* files = label(filesText(item.files), box);
        files->setWordWrap(false);
        files->setFont(ViewStyle::captionFont(font()));
        files->setAlignment(Qt::AlignRight);
        ViewStyle::setTextColor(*files, tertiary);
        figures->addWidget(size);
        figures->addWidget(files);
        row->addLayout(figures);
        m_sizeLabels.emplace_back(item.kind, size);
        if (item.canClear()) {
            auto* clear = new QPushButton("Clear\u2026", box);
            clear->setAutoDefault(false);
            clear->setFixedWidth(clearWidth);
            clear->setEnabled(item.bytes > 0);
            // Copied because item belongs to a list that is local to refresh and gone by the time
            // of a click.
            const StoredDataItem::Kind kind = item.kind;
            connect(clear, &QPushButton::clicked, this, [this, kind] { ask({PendingAction::Clear{kind}}); });
            row->addWidget(clear, 0, Qt::AlignTop);
            m_clearButtons.emplace_back(item.kind, clear);
        } else {
            // A spacer takes no spacing beside it, the button does.
            row->addSpacing(clearWidth + row->spacing());
        }
        rows->addLayout(row);
    }
    rows->addWidget(DetailParts::divider(box));
    return box;
}

// Redraws everything from the model. Past the visibility check there must be no early return:
// m_refreshing has to be reset at the end, or the list would ignore the user's selection from then
// on.
void StoredDataView::refresh()
{
    // A closed window stays made; measuring every folder at each scan is for an open one only.
    if (!isVisible()) {
        // showEvent looks at this and makes up for the missed refresh.
        m_stale = true;
        return;
    }
    m_stale = false;
    m_refreshing = true;
    const std::vector<StoredDataItem> items = m_model.measureStoredData();
    const auto devices = m_model.devicesWithScans();
    std::vector<std::vector<ScanInfo>> everyDevice;
    for (const auto& device : devices)
        everyDevice.push_back(m_model.scanInventory(device.udid));
    const ScanRetention::Preset preset = m_model.scanRetentionPreset();
    // The estimates take in the scans of every device, while the list further down shows only one
    // device's.
    const Figures shown = figures(items, everyDevice, m_model.recentScansPerDay(), preset);

    m_heading->setText(heading(shown));

    QWidget* rebuilt = buildItems(items);
    if (m_items) {
        // replaceWidget hands back the old layout item, which is ours to delete, but leaves the
        // old widget alive. That one goes separately, through deleteLater, once control is back in
        // the event loop.
        delete m_itemsColumn->replaceWidget(m_items, rebuilt);
        m_items->deleteLater();
    } else {
        m_itemsColumn->addWidget(rebuilt);
    }
    rebuilt->setParent(m_scroll->widget());
    // A widget that joins a parent already on screen stays hidden until it is shown explicitly.
    rebuilt->show();
    m_items = rebuilt;

    m_rate->setText(rateText(shown));
    // Each button starts from the view's own palette, so the segment chosen before loses its
    // accent colour without being tracked.
    for (const auto& [segment, button] : m_presets) {
        button->setChecked(segment == preset);
        // The chosen segment in the accent colour, which both palettes show clearly.
        QPalette colors = palette();
        if (segment == preset) {
            colors.setColor(QPalette::Button, colors.color(QPalette::Highlight));
            colors.setColor(QPalette::ButtonText, colors.color(QPalette::HighlightedText));
        }
        button->setPalette(colors);
    }
    m_summary->setText(QString::fromStdString(preset.summary()));
    m_retentionLine->setText(retentionLine(shown, preset));
    ViewStyle::setTextColor(*m_retentionLine, preset == ScanRetention::Preset::everything
                                                  ? ViewStyle::color(ViewStyle::Tint::orange)
                                                  : ViewStyle::secondaryText(palette()));

    // The picker only chooses among two or more devices; it shows the chosen device even once it has none.
    m_picker->clear();
    for (const auto& device : devices)
        m_picker->addItem(QString::fromStdString(device.name), QString::fromStdString(device.udid));
    m_picker->setCurrentIndex(m_udid ? m_picker->findData(QString::fromStdString(*m_udid)) : -1);
    m_picker->setVisible(devices.size() >= 2);

    const std::vector<ScanInfo> scans = shownScans();
    m_scansPart->setVisible(!scans.empty());
    m_empty->setVisible(scans.empty());
    m_empty->setText(emptyText(!devices.empty()));
    m_scansText->setText(scansText(static_cast<int>(scans.size()), sumOf(scans)));
    // The rows are matched to the scans rather than made afresh: a row that stays keeps its place in the
    // selection, the current row and the anchor of a Shift-click.
    std::set<std::filesystem::path> showing;
    for (const ScanInfo& scan : scans)
        showing.insert(scan.record.url);
    const auto urlOf = [](const QListWidgetItem* item) {
        return std::filesystem::path(item->data(Qt::UserRole).toString().toStdString());
    };
    // Runs backwards because taking a row shifts those after it. takeItem gives up ownership,
    // hence the delete.
    for (int index = m_list->count() - 1; index >= 0; --index)
        if (!showing.count(urlOf(m_list->item(index))))
            delete m_list->takeItem(index);
    // Gathers the selected scans that still exist; it replaces m_selection after the loop.
    std::set<std::filesystem::path> kept;
    // After each step, rows 0 to index stand for the same scans in the same order. Rows without a
    // scan are already gone, so the list ends with one row for each scan.
    for (std::size_t index = 0; index < scans.size(); ++index) {
        const ScanInfo& scan = scans[index];
        const int at = static_cast<int>(index);
        QListWidgetItem* item = at < m_list->count() ? m_list->item(at) : nullptr;
        // Say the rows are A, B and the scans N, A, B. At 0, A isn't N and no later row is, so a
        // new row goes in and the rest move down; at 1 and 2, A and B then match and stay
        // untouched.
        if (!item || urlOf(item) != scan.record.url) {
            // A row further down moves up; a new scan gets a new row.
            QListWidgetItem* moved = nullptr;
            // Starts after the current place, since the rows before it are settled. Taking a row
            // drops it from the list's selection; the check against m_selection below selects it
            // again.
            for (int later = at + 1; later < m_list->count() && !moved; ++later)
                if (urlOf(m_list->item(later)) == scan.record.url)
                    moved = m_list->takeItem(later);
            item = moved ? moved : new QListWidgetItem;
            item->setData(Qt::UserRole, QString::fromStdString(scan.record.url.string()));
            m_list->insertItem(at, item);
        }
        // The contents are made anew even for a row that stays, because the "newest" tag depends
        // on its place. setItemWidget deletes the widget it replaces.
        auto* row = new QWidget(m_list);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 3, 8, 3);
        auto* date = label(DateLabels::abbreviatedDateTime(scan.date()), row);
        date->setWordWrap(false);
        line->addWidget(date);
        // The tag goes by position, not by comparing dates, so it relies on scanInventory putting
        // the latest scan first.
        if (index == 0) {
            auto* newest = label("newest", row);
            newest->setWordWrap(false);
            newest->setFont(ViewStyle::captionFont(font()));
            ViewStyle::setTextColor(*newest, ViewStyle::secondaryText(palette()));
            line->addWidget(newest);
        }
        line->addStretch(1);
        auto* size = label(bytes(scan.bytes), row);
        size->setWordWrap(false);
        ViewStyle::setTextColor(*size, ViewStyle::secondaryText(palette()));
        line->addWidget(size);
        // Clicks pass through to the list beneath; otherwise this widget would take them and the
        // row couldn't be selected.
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The list doesn't measure item widgets by itself, so the row's height has to be given to
        // the item.
        item->setSizeHint(row->sizeHint());
        // The item has no text of its own, so a screen reader is given the date.
        item->setData(Qt::AccessibleTextRole, date->text());
        m_list->setItemWidget(item, row);
        // Touched only where it differs: selecting anew would fix the range a Shift-click is still shaping.
        const bool selected = m_selection.count(scan.record.url) > 0;
        if (item->isSelected() != selected)
            item->setSelected(selected);
        if (selected)
            kept.insert(scan.record.url);
    }
    // A scan that is gone can't stay selected.
    m_selection = std::move(kept);
    // Lifted only after the last change to the rows. The list's signals were ignored until now, so
    // the selection's texts are updated by a direct call.
    m_refreshing = false;
    refreshSelection();
}

// Two selected scans of 3,000,000 and 5,000,000 bytes are shown as 2 with 8,000,000 bytes
// together. With none selected, the button stays in place but disabled, and the line below it is
// hidden.
void StoredDataView::refreshSelection()
{
    std::int64_t size = 0;
    for (const ScanInfo& scan : shownScans())
        if (m_selection.count(scan.record.url))
            size += scan.bytes;
    const int count = static_cast<int>(m_selection.size());
    m_deleteSelected->setText("Delete " + QString::number(count) + " Selected\u2026");
    m_deleteSelected->setEnabled(count > 0);
    m_selectedText->setVisible(count > 0);
    m_selectedText->setText(selectedText(count, size));
}

void StoredDataView::ask(const PendingAction& action)
{
    // One question at a time: a request made while a dialog is up is dropped, not queued, so it
    // can't replace the action the user is reading about.
    if (m_dialog)
        return;
    m_pending = action;
    const Confirmation words = confirmation(action);
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle("Stored Data");
    dialog->setObjectName("StoredDataConfirmation");
    auto* title = new QLabel(words.title, dialog);
    auto* message = new QLabel(words.message, dialog);
    m_confirm = new QPushButton(words.button, dialog);
    m_cancel = new QPushButton("Cancel", dialog);
    layOutWarningDialog(*dialog, *title, *message, *m_confirm, *m_cancel, 360);
    // The action is taken out of m_pending before it runs, so a second press finds nothing to do.
    // It runs before accept, while m_dialog is still set, so ask turns away any new request until
    // it has finished.
    connect(m_confirm, &QPushButton::clicked, dialog, [this, dialog] {
        // Once only: the dialog goes with the first press.
        if (const std::optional<PendingAction> confirmed = std::exchange(m_pending, std::nullopt))
            carryOut(*confirmed);
        dialog->accept();
    });
    // Cancel and the Escape key both reject the dialog, which reaches finished without carrying
    // anything out.
    connect(m_cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Comes after either answer and clears the pointers to the dialog's buttons, which are deleted
    // along with it.
    connect(dialog, &QDialog::finished, this, [this] {
        // It is deleted later; the next action may ask at once.
        m_dialog = nullptr;
        m_pending.reset();
        m_confirm = nullptr;
        m_cancel = nullptr;
    });
    m_dialog = dialog;
    // open returns at once, unlike exec. The answer arrives later through the connections above,
    // so code after a call to ask can't count on it.
    dialog->open();
}

// Runs only for a confirmed action. Each branch that deletes scans empties m_selection before
// calling the model, so a refresh set off during that call doesn't find paths that are being
// deleted.
void StoredDataView::carryOut(const PendingAction& action)
{
    if (std::holds_alternative<PendingAction::DeleteSelected>(action.value)) {
        std::vector<ScanInfo> chosen;
        // The paths are matched against the present inventory, so a scan that vanished while the
        // dialog was open isn't passed on. This has to come before the selection is emptied.
        for (const ScanInfo& scan : shownScans())
            if (m_selection.count(scan.record.url))
                chosen.push_back(scan);
        m_selection.clear();
        m_model.deleteScans(chosen);
    } else if (const auto* older = std::get_if<PendingAction::OlderThan>(&action.value)) {
        // The whole selection goes, including scans too recent to be deleted.
        m_selection.clear();
        if (m_udid)
            m_model.deleteScans(*m_udid, older->days);
    } else if (const auto* clear = std::get_if<PendingAction::Clear>(&action.value)) {
        // The one branch that leaves the selection as it is.
        m_model.clearStoredData(clear->kind);
    } else if (std::holds_alternative<PendingAction::DeleteAll>(action.value)) {
        m_selection.clear();
        if (m_udid)
            m_model.deleteAllScans(*m_udid);
    } else {
        m_selection.clear();
        // Takes no device, unlike the deletions above: thinning isn't limited here to the one
        // shown.
        m_model.thinScansNow();
    }
    // The model's tick redraws; an operation that found nothing to do bumps nothing, so the emptied
    // selection is shown here too.
    refresh();
}

} // namespace Sorrelby
