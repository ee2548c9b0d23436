/*
 * Shows a device's facts beside a drawing of its Home Screen, or a reading notice or an error in
 * their place. Model signals queue one refreshNow on the event loop. It replaces the frame when
 * the state changes, the drawing when that is marked dirty, and the facts column on each draw of
 * the facts. OverviewRows supplies the rows as m_sections, which makeFacts, makeSection and
 * makeStorageColumn turn into widgets. After such a draw followBackupAges arranges the next
 * refresh for when a backup's age will read differently.
 */
#include "SorrelbyApp/views/overview/DeviceOverviewView.h"

#include "SorrelbyApp/views/homescreen/PhoneScreenView.h"
#include "SorrelbyApp/views/overview/StorageLegend.h"
#include "SorrelbyApp/views/overview/StorageReconciliation.h"
#include "SorrelbyApp/views/overview/UsageBar.h"
#include "SorrelbyApp/views/widgets/BatteryLabel.h"
#include "SorrelbyApp/views/widgets/ContentUnavailableView.h"
#include "SorrelbyApp/views/widgets/FittingLabel.h"
#include "SorrelbyApp/views/widgets/Spinner.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/core/ModelClock.h"
#include "SorrelbyApp/model/core/Tasks.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Sorrelby {

namespace {

// The phone is centred in its column, so a drawn width of 190 leaves 10 on either side.
constexpr int phoneColumnWidth = 210;
constexpr double phoneWidth = 190;
// The page's text sizes are given against a 13-point body text.
constexpr double bodyPoints = 13;

// Scales the base font instead of setting a fixed size, so the page follows the reader's own text
// size: 26 against 13 doubles it, turning a 10-point font into 20. A font set in pixels reports no
// point size, so its pixel size is scaled instead, and never below 1, since Qt refuses a size of
// zero.
QFont sized(const QFont& base, double points, QFont::Weight weight)
{
    QFont font = base;
    const double factor = points / bodyPoints;
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * factor);
    else
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(base.pixelSize() * factor))));
    font.setWeight(weight);
    return font;
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    ViewStyle::makePlain(*label);
    return label;
}

// What the battery label reads of the overview's charge facts.
DeviceCore::BatteryHealth chargeOf(const DeviceCore::DeviceOverview::Battery& battery)
{
    DeviceCore::BatteryHealth health;
    health.chargePercent = battery.percent;
    health.isCharging = battery.isCharging;
    health.externalConnected = battery.isPluggedIn;
    return health;
}

// Sleeps on the model's clock, then calls `wake` unless the view went or the wait was cancelled.
QCoro::Task<> wakeAfter(QPointer<QWidget> view, std::shared_ptr<ModelClock> clock, double seconds,
                        std::function<void()> wake, TaskHandle handle)
{
    // The view may be destroyed and the wait cancelled during the sleep, so both are tested after
    // it. The parameters are taken by value because the coroutine lives on after its caller
    // returns; references to the caller's variables would dangle.
    co_await clock->sleep(seconds, handle);
    if (view && !handle.isCancelled())
        wake();
}

// Stands in column 0 of the grid rows that have no label. At one pixel a side it adds next to
// nothing to the label column.
QWidget* spacerCell(QWidget* parent)
{
    auto* spacer = new QWidget(parent);
    spacer->setFixedSize(1, 1);
    return spacer;
}

} // namespace

// m_size is set before the body runs, so sizeHint already gives the final size. The spinner is
// placed by hand, which works because the outline's size is fixed first and never changes: in an
// outline of 190 by 400 a spinner of 16 by 16 goes to 87, 192.
PhoneOutline::PhoneOutline(QSizeF size, QWidget* parent) : QWidget(parent), m_size(size)
{
    setFixedSize(sizeHint());
    setAccessibleName("Home Screen not read yet");
    auto* spinner = new Spinner(Spinner::Size::small, this);
    spinner->adjustSize();
    spinner->move((width() - spinner->width()) / 2, (height() - spinner->height()) / 2);
}

QSize PhoneOutline::sizeHint() const
{
    // A device may report any screen shape; a widget can be no taller than the toolkit allows.
    const auto side = [](double points) {
        // Rounds up so that no part of the outline is cut: 190.2 becomes 191. The limits are
        // applied before the cast, since converting a double beyond the range of int is undefined;
        // zero or a negative size becomes 1.
        return static_cast<int>(std::clamp(std::ceil(points), 1.0, static_cast<double>(QWIDGETSIZE_MAX)));
    };
    return {side(m_size.width()), side(m_size.height())};
}

// Draws within the smaller of the asked and the actual size. They part when sizeHint has cut down
// a huge shape, whose right and bottom edges would otherwise fall outside the widget.
void PhoneOutline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor stroke(Qt::black);
    stroke.setAlphaF(0.85);
    QPen pen(stroke);
    pen.setWidthF(6);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The stroke is centred on the outline, so the shape stands half a line inside the widget.
    painter.drawRoundedRect(QRectF(QPointF(0, 0), m_size.boundedTo(QSizeF(size()))).adjusted(3, 3, -3, -3), 30, 30);
}

// The text and symbol name what a click will do, not the present state: while identifiers are
// revealed it offers to hide them.
DeviceOverviewView::IdentifiersToggle DeviceOverviewView::identifiersToggle(bool revealed)
{
    IdentifiersToggle toggle;
    toggle.text = revealed ? "Hide Identifiers" : "Show Identifiers";
    toggle.symbol = revealed ? "eye.slash" : "eye";
    toggle.toolTip = "Hide serial number, IMEI, phone number and other identifiers while sharing your screen";
    return toggle;
}

// The signals fall into two lists: the first asks for new facts, the second for a new drawing as
// well. homeScreenMetricsChanged and deviceInfoChanged stand in both, which still costs one
// redraw, because scheduleRefresh merges the requests.
DeviceOverviewView::DeviceOverviewView(AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_alive(&model), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    for (auto signal : {&AppModel::overviewChanged, &AppModel::overviewErrorChanged, &AppModel::batteryChanged,
                        &AppModel::osFeedChanged, &AppModel::deviceInfoChanged, &AppModel::revealIdentifiersChanged,
                        &AppModel::homeScreenMetricsChanged, &AppModel::detailsChanged,
                        &AppModel::wifiSyncEnabledChanged, &AppModel::isReadingStorageDetailsChanged,
                        &AppModel::allRowsChanged, &AppModel::selectedUDIDChanged, &AppModel::identitiesChanged,
                        &AppModel::devicesChanged})
        connect(&model, signal, this, [this] { scheduleRefresh(false); });
    // The drawing is made again only when what it shows may have changed.
    for (auto signal : {&AppModel::homeScreenStateChanged, &AppModel::editedHomeScreenChanged,
                        &AppModel::homeScreenMetricsChanged, &AppModel::homeScreenLargeIconsChanged,
                        &AppModel::homeScreenPoseChanged, &AppModel::deviceInfoChanged})
        connect(&model, signal, this, [this] { scheduleRefresh(true); });
    // Draws at once, so the page has its content before the constructor returns instead of after a
    // turn of the event loop.
    refreshNow();
}

// The wait runs as a task of its own, outside the widget tree, so it has to be cancelled here.
DeviceOverviewView::~DeviceOverviewView()
{
    if (m_agesWait)
        m_agesWait->cancel();
}

// Keeps at most one wait. The former one is cancelled before anything else, so it cannot survive
// when the new overview calls for none. The wake asks for a refresh, and that draw comes back here
// to set the next wait, which is how the ages stay right while the page is left open.
void DeviceOverviewView::followBackupAges()
{
    if (m_agesWait) {
        m_agesWait->cancel();
        m_agesWait.reset();
    }
    const std::shared_ptr<ModelClock> clock = m_model.clock();
    if (!m_model.overview() || !clock)
        return;
    // No value means that no age is due to change, so nothing is waited for.
    const std::optional<double> wait = OverviewRows::secondsUntilBackupAgesChange(m_model.overview()->backups, clock->now());
    if (!wait)
        return;
    // The task may outlast the view, so the callback holds a pointer that turns null when the view
    // is destroyed.
    QPointer<DeviceOverviewView> self(this);
    std::function<void()> wake = [self] {
        if (self)
            self->scheduleRefresh(false);
    };
    // A moment past the change, so that the new day has begun when the page is drawn.
    const double seconds = *wait + 1;
    // With a change 3,600 seconds off, the sleep lasts 3,601. The result is kept in m_agesWait,
    // through which the next call or the destructor can cancel it.
    m_agesWait = spawn([self, clock, seconds, wake](TaskHandle handle) {
        return wakeAfter(QPointer<QWidget>(self.data()), clock, seconds, wake, handle);
    });
}

// Gives the titles of the last refresh; refreshNow replaces m_sections whatever the state.
QStringList DeviceOverviewView::sectionTitles() const
{
    QStringList titles;
    for (const OverviewSection& section : m_sections)
        titles << section.title;
    return titles;
}

// Finds cells by the object names given when they were built: "section." and the title for the
// box, then "value." and the label inside it. Without a section the whole facts column is
// searched, so a label used in two sections needs its section named. The result is null outside
// the facts state or when nothing matches. Don't keep the pointer: the next draw of the facts
// replaces the cells.
QWidget* DeviceOverviewView::valueCell(const QString& label, const QString& section) const
{
    if (!m_factsColumn)
        return nullptr;
    QWidget* within = m_factsColumn;
    if (!section.isEmpty())
        within = m_factsColumn->findChild<QWidget*>("section." + section);
    return within ? within->findChild<QWidget*>("value." + label) : nullptr;
}

void DeviceOverviewView::scheduleRefresh(bool phone)
{
    // A request for the drawing holds until refreshNow has met it; a later call with false does
    // not take it back.
    m_phoneDirty = m_phoneDirty || phone;
    if (m_scheduled)
        return;
    m_scheduled = true;
    // A delay of zero runs this once control is back in the event loop, so a burst of signals ends
    // in one redraw. The view as context drops the call if the view goes first, and m_scheduled is
    // tested again because a refreshNow in between has already done the work.
    QTimer::singleShot(0, this, [this] {
        if (m_scheduled && m_alive)
            refreshNow();
    });
}

void DeviceOverviewView::refreshNow()
{
    m_scheduled = false;
    ++m_draws;
    // Facts win over an error: if the model holds both an overview and an error, the facts are
    // shown.
    const State state = m_model.overview() ? State::facts : m_model.overviewError() ? State::error : State::reading;
    const QString device = QString::fromStdString(m_model.deviceWord());
    // Built before the state is looked at, so that sectionTitles and the drawn sections come from
    // the same reading.
    m_sections = OverviewRows::sections(m_model, m_model.clock()->now());
    // m_built forces the first build, when m_state does not yet describe anything on screen. While
    // the state stays the same the frame is kept and just its contents are renewed below.
    if (!m_built || state != m_state) {
        if (m_content) {
            m_layout->removeWidget(m_content);
            ViewStyle::retire(m_content, &m_model);
        }
        m_built = true;
        m_state = state;
        // All of these point into the content just retired. With the two column pointers null, the
        // code below inserts new columns instead of trying to replace old ones.
        m_scroll = nullptr;
        m_phoneColumn = nullptr;
        m_factsColumn = nullptr;
        m_title = nullptr;
        m_footer = nullptr;
        m_readingLabel = nullptr;
        m_unavailable = nullptr;
        m_phone = nullptr;
        m_outline = nullptr;
        // A new frame has no drawing yet. Without this, coming back to the facts with no pending
        // request for one would leave the phone's place empty.
        m_phoneDirty = true;
        switch (state) {
        case State::error: {
            auto* box = new QWidget(this);
            auto* column = new QVBoxLayout(box);
            column->setContentsMargins(40, 40, 40, 40);
            m_unavailable = new ContentUnavailableView(box);
            column->addWidget(m_unavailable);
            m_content = box;
            break;
        }
        case State::reading: {
            auto* box = new QWidget(this);
            auto* column = new QVBoxLayout(box);
            column->setContentsMargins(40, 40, 40, 40);
            column->setSpacing(8);
            column->addStretch(1);
            column->addWidget(new Spinner(Spinner::Size::large, box), 0, Qt::AlignHCenter);
            m_readingLabel = plainLabel({}, box);
            column->addWidget(m_readingLabel, 0, Qt::AlignHCenter);
            column->addStretch(1);
            m_content = box;
            break;
        }
        case State::facts: {
            m_scroll = new QScrollArea(this);
            m_scroll->setFrameShape(QFrame::NoFrame);
            m_scroll->setWidgetResizable(true);
            m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            // A bar that is always there keeps the page's width the same however tall the facts
            // are, so wrapped text does not reflow when they change.
            m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            auto* page = new QWidget(m_scroll);
            page->setObjectName("overviewPage");
            auto* row = new QHBoxLayout(page);
            row->setContentsMargins(32, 32, 32, 32);
            row->setSpacing(40);
            row->setAlignment(Qt::AlignTop | Qt::AlignLeft);
            // The page gets its layout before it is handed over; Qt does not show a scroll area's
            // widget whose layout is added later.
            m_scroll->setWidget(page);
            m_content = m_scroll;
            break;
        }
        }
        m_layout->addWidget(m_content);
    }
    // The texts are set on every refresh and not just when the frame is built, so a new error
    // message or device word appears without a change of state. The error and reading states end
    // here, before the columns are touched.
    switch (state) {
    case State::error:
        m_unavailable->set("exclamationmark.triangle", "Couldn't read the " + device + "'s details",
                           QString::fromStdString(*m_model.overviewError()));
        return;
    case State::reading:
        m_readingLabel->setText("Reading " + device + QString::fromUtf8(" details\u2026"));
        return;
    case State::facts:
        break;
    }
    // The cast relies on the facts case above giving the page a QHBoxLayout; change the two
    // together.
    auto* row = static_cast<QHBoxLayout*>(m_scroll->widget()->layout());
    if (m_phoneDirty) {
        m_phoneDirty = false;
        QWidget* next = makePhone(m_scroll->widget());
        if (m_phoneColumn) {
            // replaceWidget puts the new column in the old one's place, with its stretch and
            // alignment, and returns the old layout item, which the caller must delete. Deleting
            // the item leaves the widget alive, so that is retired separately.
            delete row->replaceWidget(m_phoneColumn, next);
            ViewStyle::retire(m_phoneColumn, &m_model);
        } else {
            // Index 0 keeps the phone to the left of the facts. It gets no stretch, while the
            // facts column takes the spare width.
            row->insertWidget(0, next, 0, Qt::AlignTop);
        }
        m_phoneColumn = next;
    }
    QWidget* facts = makeFacts(m_scroll->widget());
    if (m_factsColumn) {
        delete row->replaceWidget(m_factsColumn, facts);
        ViewStyle::retire(m_factsColumn, &m_model);
    } else {
        row->addWidget(facts, 1, Qt::AlignTop);
    }
    m_factsColumn = facts;
    // Comes after each draw of the facts, as the backups may have changed and a wait set for the
    // old ones would be wrong.
    followBackupAges();
}

// Sets exactly one of m_phone and m_outline. Both are cleared first because they still point into
// the former column, which refreshNow retires once this returns.
QWidget* DeviceOverviewView::makePhone(QWidget* parent)
{
    auto* column = new QWidget(parent);
    column->setFixedWidth(phoneColumnWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_phone = nullptr;
    m_outline = nullptr;
    const std::optional<DeviceCore::HomeScreenLayout> screen = m_model.homeScreen();
    // A layout without pages counts as not read: front() on an empty list is undefined. Otherwise
    // the first page is drawn with the dock, and the page count covers them all, so a layout of
    // three pages shows page index 0 of 3.
    if (screen && !screen->pages.empty()) {
        m_phone = new PhoneScreenView(m_model, m_model.iconStore().get(), column);
        m_phone->setItems(screen->pages.front());
        m_phone->setDock(screen->dock);
        m_phone->setPageIndex(0);
        m_phone->setPageCount(static_cast<std::int64_t>(screen->pages.size()));
        m_phone->setDrawnWidth(phoneWidth);
        m_phone->setInteractive(false);
        layout->addWidget(m_phone, 0, Qt::AlignHCenter);
    } else {
        m_outline = new PhoneOutline(OverviewRows::placeholderSize(m_model.activeMetrics()), column);
        layout->addWidget(m_outline, 0, Qt::AlignHCenter);
    }
    return column;
}

// Call this only while the model has an overview, because the footer dereferences it; refreshNow
// gets here in the facts state alone. m_sections must be filled beforehand.
QWidget* DeviceOverviewView::makeFacts(QWidget* parent)
{
    auto* column = new QWidget(parent);
    column->setObjectName("overviewFacts");
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The device's own name: a word wider than the column is shortened, not let widen the page.
    auto* title = new FittingLabel(column);
    title->setObjectName("overviewTitle");
    // 40 against a body of 13 is a factor of about 3.08, so a 13-point base font gives a 40-point
    // title.
    title->setFont(sized(font(), 40, QFont::DemiBold));
    title->setFullText(OverviewRows::title(m_model));
    m_title = title;
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_title);
    layout->addSpacing(28);
    for (const OverviewSection& section : m_sections)
        layout->addWidget(makeSection(section, column));
    layout->addSpacing(24);
    m_footer = plainLabel(OverviewRows::footer(*m_model.overview(), m_model.deviceWord()), column);
    m_footer->setObjectName("overviewFooter");
    m_footer->setFont(ViewStyle::captionFont(font()));
    m_footer->setWordWrap(true);
    ViewStyle::setTextColor(*m_footer, ViewStyle::tertiaryText(m_footer->palette()));
    layout->addWidget(m_footer);
    return column;
}

// Labels go in column 0 and values in column 1, with `at` as the next free grid row. Storage rows
// are not placed as they come: they are gathered and set as one block below the others, wherever
// they stand in the section.
QWidget* DeviceOverviewView::makeSection(const OverviewSection& section, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName("section." + section.title);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* divider = new QFrame(box);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);
    QLabel* title = plainLabel(section.title, box);
    title->setObjectName("sectionTitle");
    title->setFont(sized(font(), 26, QFont::Normal));
    title->setContentsMargins(0, 6, 0, 0);
    column->addWidget(title);
    auto* gridBox = new QWidget(box);
    auto* grid = new QGridLayout(gridBox);
    grid->setContentsMargins(40, 0, 0, 20);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(5);
    grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Column 1 takes the spare width, so the labels stay close to their values in a wide window.
    grid->setColumnStretch(1, 1);
    int at = 0;
    std::vector<OverviewRow> storage;
    for (const OverviewRow& row : section.rows) {
        switch (row.kind) {
        case OverviewRow::Kind::fact:
            FactRow::place(*grid, at++, row.fact, gridBox);
            break;
        case OverviewRow::Kind::battery: {
            QLabel* label = FactRow::labelCell(row.label(), gridBox);
            label->setObjectName("label." + row.label());
            auto* value = new BatteryLabel(chargeOf(row.battery), gridBox);
            value->setObjectName("value." + row.label());
            // Label and value share a grid row, so `at` moves on with the second of them and not
            // before.
            grid->addWidget(label, at, 0, Qt::AlignRight | Qt::AlignVCenter);
            grid->addWidget(value, at++, 1, Qt::AlignLeft | Qt::AlignVCenter);
            break;
        }
        case OverviewRow::Kind::backup:
            BackupRow::place(*grid, at++, row.backup, gridBox);
            break;
        case OverviewRow::Kind::warning: {
            auto* warning = new QWidget(gridBox);
            warning->setObjectName("backupWarning");
            auto* line = new QHBoxLayout(warning);
            line->setContentsMargins(0, 4, 0, 0);
            line->setSpacing(6);
            const QFont callout = ViewStyle::calloutFont(font());
            // The icon is as tall as a line of the text and aligned to the top, so it stays beside
            // the first line when the warning wraps.
            const int side = QFontMetrics(callout).height();
            QLabel* icon = plainLabel({}, warning);
            icon->setPixmap(Symbols::icon(row.symbol).pixmap(QSize(side, side), devicePixelRatioF()));
            QLabel* text = plainLabel(row.text(), warning);
            text->setObjectName("warningText");
            text->setFont(callout);
            text->setWordWrap(true);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            line->addWidget(icon, 0, Qt::AlignTop);
            line->addWidget(text, 1);
            grid->addWidget(spacerCell(gridBox), at, 0);
            grid->addWidget(warning, at++, 1);
            break;
        }
        // Storage kinds end up here, and so does any kind added later without a case of its own;
        // makeStorageColumn then decides whether it is drawn.
        default:
            storage.push_back(row);
            break;
        }
    }
    if (!storage.empty()) {
        grid->addWidget(spacerCell(gridBox), at, 0);
        grid->addWidget(makeStorageColumn(storage, gridBox), at++, 1);
    }
    column->addWidget(gridBox);
    return box;
}

// Stacks the storage rows in the order given. Bar, legend and reconciliation rows must carry a
// usage, since it is dereferenced without a test; links and notes can do without one.
QWidget* DeviceOverviewView::makeStorageColumn(const std::vector<OverviewRow>& rows, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName("storageColumn");
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(10);
    const QFont callout = ViewStyle::calloutFont(font());
    for (const OverviewRow& row : rows) {
        switch (row.kind) {
        case OverviewRow::Kind::usageBar: {
            auto* bar = new UsageBar(*row.usage, true, box);
            bar->setFixedHeight(44);
            column->addWidget(bar);
            break;
        }
        case OverviewRow::Kind::legend:
            column->addWidget(new StorageLegend(*row.usage, 4, box));
            break;
        case OverviewRow::Kind::reconciliation: {
            auto* note = new StorageReconciliation(*row.usage, m_model.deviceWord(), row.reading, box);
            // With nothing to say the note is hidden, and a hidden widget takes neither room nor
            // spacing in the layout. It already has its parent, so making it visible does not open
            // a window of its own.
            note->setVisible(!note->shownNotes().empty());
            column->addWidget(note);
            break;
        }
        case OverviewRow::Kind::link: {
            auto* link = new QToolButton(box);
            // Any link other than freeUpSpace is treated as the shared-files one, here and in the
            // click handler below. A third kind of link has to be added in both places.
            link->setObjectName(row.link == OverviewRow::Link::freeUpSpace ? "freeUpSpaceLink" : "sharedFilesLink");
            link->setText(ViewStyle::escapedForButton(row.text()));
            link->setIcon(Symbols::icon(row.symbol, palette().color(QPalette::Link)));
            link->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            link->setAutoRaise(true);
            link->setFont(callout);
            link->setCursor(Qt::PointingHandCursor);
            ViewStyle::setTextColor(*link, palette().color(QPalette::Link));
            // Copied for the handler, because `row` refers into a list that is gone long before
            // the click.
            const OverviewRow::Link action = row.link;
            connect(link, &QToolButton::clicked, this, [this, action] {
                if (action == OverviewRow::Link::freeUpSpace)
                    m_model.setPage(Page::freeUpSpace);
                else
                    m_model.showApps(AppFilter::sharesFiles);
            });
            column->addWidget(link, 0, Qt::AlignLeft);
            break;
        }
        case OverviewRow::Kind::note: {
            QLabel* note = plainLabel(row.text(), box);
            note->setObjectName("storageNote");
            note->setWordWrap(true);
            // Without storage figures the sentence stands in the section's own text size.
            if (row.usage || rows.size() > 1)
                note->setFont(ViewStyle::captionFont(font()));
            ViewStyle::setTextColor(*note, ViewStyle::secondaryText(note->palette()));
            column->addWidget(note);
            break;
        }
        // Facts, batteries, backups and warnings have been placed by makeSection and don't get
        // this far; a kind that neither method names leaves no trace on the page.
        default:
            break;
        }
    }
    return box;
}

} // namespace Sorrelby
