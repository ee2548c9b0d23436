/*
 * Runs the setup guide's dialog: a step list, one scrolled page and a bar of buttons. Clicks
 * change m_step through setStep() and model signals arrive directly, but both end in refresh(),
 * which updates the list and header each time and replaces the page only when pageKey() has
 * changed. The close button, the last forward click, a chosen card and reject() all lead to
 * finish(), which ends the guide in the model before closing the dialog. sheet() describes the
 * guide to a presenter, with the model's showSetupGuide() deciding whether it is up.
 */
#include "SorrelbyApp/views/onboarding/SetupGuideView.h"

#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/core/UserDefaults.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace Sorrelby {

namespace {

constexpr const char* insightsTabKey = "insights.tab";

// One row of the step list: the step's symbol (the green check once done) and its title; a click opens it.
class StepRow final : public QAbstractButton {
public:
    StepRow(SetupGuideView::Step step, QWidget* parent)
        : QAbstractButton(parent), m_step(step), m_icon(new QLabel(this)),
          m_title(new QLabel(SetupGuideView::title(step), this))
    {
        setCursor(Qt::PointingHandCursor);
        // Focus comes by keyboard only, so a mouse click doesn't leave the focus outline of
        // paintEvent() on the row.
        setFocusPolicy(Qt::TabFocus);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 5, 8, 5);
        row->setSpacing(8);
        m_icon->setFixedWidth(18);
        m_icon->setAlignment(Qt::AlignCenter);
        ViewStyle::makePlain(*m_title);
        row->addWidget(m_icon, 0, Qt::AlignVCenter);
        row->addWidget(m_title, 1, Qt::AlignVCenter);
        setAccessibleName(SetupGuideView::title(step));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // Hides QWidget::show(), so a plain show() on a StepRow doesn't compile. Being done wins over
    // being current for the icon: a finished current step has a green check, while its title and
    // background still mark it as current.
    void show(bool done, bool current)
    {
        m_current = current;
        const QColor accent = palette().color(QPalette::Highlight);
        const QColor secondary = ViewStyle::secondaryText(palette());
        const std::string symbol = done ? "checkmark.circle.fill" : SetupGuideView::symbol(m_step);
        const QColor color = done ? ViewStyle::color(ViewStyle::Tint::green) : current ? accent : secondary;
        const int side = QFontMetrics(font()).height();
        m_icon->setPixmap(Symbols::icon(symbol, color).pixmap(QSize(side, side), devicePixelRatioF()));
        // stepSymbol() reads the name back from this property, since a pixmap can't tell which
        // symbol it was drawn from.
        m_icon->setProperty("symbol", ViewStyle::fromUtf8(symbol));
        ViewStyle::setTextColor(*m_title, current ? palette().color(QPalette::WindowText) : secondary);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Other rows need no background; their icon and title are child labels that paint
        // themselves.
        if (!m_current && !hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(hasFocus() ? QPen(palette().color(QPalette::Highlight), 1) : Qt::NoPen);
        painter.setBrush(m_current ? GuideParts::faded(palette().color(QPalette::Highlight), 0.12) : QColor(Qt::transparent));
        // The half-point inset keeps the 1-point outline inside the widget: a row 40 wide is
        // outlined from 0.5 to 39.5. Without it, half the line would be cut off at the edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }

private:
    SetupGuideView::Step m_step;
    QLabel* m_icon;
    QLabel* m_title;
    bool m_current = false;
};

// The scrolled page column: as tall as its wrapping texts are at its width, not at their narrowest, so that a
// page that fits does not scroll.
class PageContent final : public QWidget {
public:
    QSize minimumSizeHint() const override
    {
        QSize hint = QWidget::minimumSizeHint();
        // Before the first layout there is no width to wrap the texts at, so the ordinary hint is
        // used.
        if (layout() && width() > 0)
            hint.setHeight(layout()->totalHeightForWidth(width()));
        return hint;
    }
};

QPushButton* barButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// Each step has to stand at the index equal to its enum value. The constructor and stepSymbol()
// cast a step to its index, while stepAt() and refreshSteps() go from index to step through this
// list.
const std::vector<SetupGuideView::Step>& SetupGuideView::allSteps()
{
    static const std::vector<Step> steps{Step::welcome, Step::connect, Step::wifi,  Step::backup,
                                         Step::settings, Step::scan,   Step::start};
    return steps;
}

QString SetupGuideView::title(Step step)
{
    switch (step) {
    case Step::welcome:
        return "Welcome";
    case Step::connect:
        return "Connect";
    case Step::wifi:
        return "Wi-Fi";
    case Step::backup:
        return "Back up first";
    case Step::settings:
        return "Settings on the device";
    case Step::scan:
        return "First scan";
    case Step::start:
        return "Where to start";
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler that
    // warns about unhandled enum values points here when a step is added.
    return "Welcome";
}

std::string SetupGuideView::symbol(Step step)
{
    switch (step) {
    case Step::welcome:
        return "leaf.fill";
    case Step::connect:
        return "cable.connector";
    case Step::wifi:
        return "wifi";
    case Step::backup:
        return "externaldrive.badge.timemachine";
    case Step::settings:
        return "gearshape.fill";
    case Step::scan:
        return "magnifyingglass";
    case Step::start:
        return "flag.checkered";
    }
    return "leaf.fill";
}

// An index outside the list gives the first step. With seven steps, 0 to 6 are valid, and -1 or 7
// gives welcome. The test for negative values comes before the cast, which would turn them into
// huge unsigned numbers.
SetupGuideView::Step SetupGuideView::stepAt(int index)
{
    const auto& steps = allSteps();
    if (index < 0 || index >= static_cast<int>(steps.size()))
        return Step::welcome;
    return steps[static_cast<std::size_t>(index)];
}

// The steps that the guide can do without say so on the button. The others can be passed as well,
// but their button doesn't mention it.
QString SetupGuideView::forwardTitle(Step step)
{
    if (step == Step::start)
        return "Done";
    if (step == Step::wifi || step == Step::backup || step == Step::settings)
        return "Next (or skip)";
    return "Next";
}

bool SetupGuideView::backupIsRecent(const std::optional<DeviceCore::DeviceOverview>& overview, DeviceCore::Date now)
{
    if (!overview)
        return false;
    // Seven days in seconds: 7 × 24 × 3600. A backup six days old (518400) is recent; one exactly
    // seven days old is not, as the comparison is strict.
    constexpr double week = 604800;
    const DeviceCore::DeviceOverview::Backups& backups = overview->backups;
    if (backups.lastLocal && now.secondsSince2001 - backups.lastLocal->secondsSince2001 < week)
        return true;
    return backups.lastCloud && now.secondsSince2001 - backups.lastCloud->secondsSince2001 < week;
}

// Judges a step by the state of the model, not by whether the user has visited it, so a check can
// disappear again, for example when the device disconnects. Steps with nothing to measure are
// never done.
bool SetupGuideView::isDone(Step step, const AppModel& model, DeviceCore::Date now)
{
    switch (step) {
    case Step::connect:
        return model.connectionState().isReady();
    case Step::wifi:
        return model.wifiSyncEnabled() == std::optional<bool>(true);
    case Step::backup:
        return backupIsRecent(model.overview(), now);
    case Step::scan:
        return model.lastScan().has_value();
    case Step::welcome:
    case Step::settings:
    case Step::start:
        return false;
    }
    return false;
}

bool SetupGuideView::isDone(Step step) const
{
    return isDone(step, m_model, m_model.clock()->now());
}

SetupGuideView::SetupGuideView(AppModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_headerIcon(new QLabel), m_header(new QLabel), m_scroll(new QScrollArea),
      m_pageColumn(new QVBoxLayout), m_close(barButton("Close", this)), m_back(barButton("Back", this)),
      m_forward(barButton(QString(), this))
{
    setWindowTitle("Setup Guide");
    setFixedSize(sheetWidth, sheetHeight);

    auto* list = new QWidget(this);
    list->setFixedWidth(210);
    list->setAutoFillBackground(true);
    list->setBackgroundRole(QPalette::Base);
    auto* steps = new QVBoxLayout(list);
    steps->setContentsMargins(16, 16, 16, 16);
    steps->setSpacing(4);
    auto* name = new QLabel("Setup Guide", list);
    ViewStyle::makePlain(*name);
    name->setFont(ViewStyle::headlineFont(font()));
    name->setContentsMargins(0, 0, 0, 8);
    steps->addWidget(name);
    for (Step step : allSteps()) {
        auto* row = new StepRow(step, list);
        // Captured by value, so each row keeps its own index after the loop has moved on.
        const int index = static_cast<int>(step);
        connect(row, &QAbstractButton::clicked, this, [this, index] { setStep(index); });
        steps->addWidget(row);
        m_stepButtons.push_back(row);
    }
    steps->addStretch(1);
    auto* note = new QLabel("Everything stays on this computer.", list);
    ViewStyle::makePlain(*note);
    note->setWordWrap(true);
    note->setFont(ViewStyle::captionFont(font()));
    ViewStyle::setTextColor(*note, ViewStyle::tertiaryText(palette()));
    steps->addWidget(note);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);

    auto* content = new PageContent;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    QFont title2 = ViewStyle::titleFont(font());
    title2.setWeight(QFont::DemiBold);
    ViewStyle::makePlain(*m_header);
    m_header->setFont(title2);
    header->addWidget(m_headerIcon, 0, Qt::AlignVCenter);
    header->addWidget(m_header, 1, Qt::AlignVCenter);
    column->addLayout(header);
    m_pageColumn->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_pageColumn);
    column->addStretch(1);
    m_scroll->setWidget(content);
    // Lets the content take the width of the view and grow to the height PageContent asks for.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Shown at all times so that the content's width stays the same. A bar that came and went
    // would rewrap the texts and change the very height that decides whether it is needed.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(14, 14, 14, 14);
    bar->setSpacing(8);
    bar->addWidget(m_close);
    bar->addStretch(1);
    bar->addWidget(m_back);
    bar->addWidget(m_forward);
    // Return moves on; every step can be skipped.
    m_forward->setDefault(true);
    connect(m_close, &QPushButton::clicked, this, [this] { finish(std::nullopt); });
    // Can't go below the first step, because refresh() hides this button at step 0.
    connect(m_back, &QPushButton::clicked, this, [this] { setStep(m_step - 1); });
    connect(m_forward, &QPushButton::clicked, this, [this] {
        if (shownStep() == Step::start)
            finish(std::nullopt);
        else
            setStep(m_step + 1);
    });

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(m_scroll, 1);
    right->addWidget(line);
    right->addLayout(bar);

    auto* across = new QHBoxLayout(this);
    across->setContentsMargins(0, 0, 0, 0);
    across->setSpacing(0);
    across->addWidget(list);
    across->addWidget(divider);
    across->addLayout(right, 1);

    // The braces work with `auto` only while these signals all have the same type, so one with
    // other parameters needs its own connect(). Several may fire for one change; the key
    // comparison in refresh() then spares the page needless rebuilding.
    for (auto signal : {&AppModel::connectionStateChanged, &AppModel::devicesChanged, &AppModel::deviceInfoChanged,
                        &AppModel::wifiSyncEnabledChanged, &AppModel::overviewChanged, &AppModel::identitiesChanged,
                        &AppModel::selectedUDIDChanged, &AppModel::homeScreenLargeIconsChanged,
                        &AppModel::scanPhaseChanged, &AppModel::scanProgressChanged, &AppModel::lastScanChanged,
                        &AppModel::appsChanged})
        connect(&model, signal, this, &SetupGuideView::refresh);
    // Fills in the header, the forward button's title and the first page, so it has to come after
    // the rows and m_pageColumn are in place.
    refresh();
}

void SetupGuideView::setStep(int step)
{
    m_step = step;
    refresh();
}

// Ending the guide in the model can make the presenter close and destroy this dialog during the
// call. Hence the guarded pointer, and the local reference to the model: after finishSetupGuide()
// no member may be touched unless `self` is still set.
void SetupGuideView::finish(std::optional<Page> goTo)
{
    QPointer<SetupGuideView> self(this);
    AppModel& model = m_model;
    model.finishSetupGuide();
    if (goTo) {
        // The insights page opens on the tab written here.
        if (*goTo == Page::insights)
            model.defaults()->set(insightsTabKey, "Privacy");
        model.setPage(*goTo);
    }
    // The presenter has closed the sheet already when it shows it; one shown on its own closes itself.
    if (self && self->isVisible())
        self->QDialog::accept();
}

// Escape and closing the window arrive here through QDialog. finish() then closes with accept(),
// which doesn't come back to reject().
void SetupGuideView::reject()
{
    finish(std::nullopt);
}

QString SetupGuideView::stepSymbol(Step step) const
{
    const auto index = static_cast<std::size_t>(step);
    if (index >= m_stepButtons.size())
        return {};
    // A row has two labels, and only the icon carries the property. The result is empty for an
    // index without a row.
    for (const QLabel* label : m_stepButtons[index]->findChildren<QLabel*>())
        if (label->property("symbol").isValid())
            return label->property("symbol").toString();
    return {};
}

void SetupGuideView::refreshSteps()
{
    const Step shown = shownStep();
    // Read once, so all rows are judged against the same moment.
    const DeviceCore::Date now = m_model.clock()->now();
    for (std::size_t i = 0; i < m_stepButtons.size(); ++i) {
        const Step step = allSteps()[i];
        // The cast holds because the constructor puts nothing but StepRow objects into
        // m_stepButtons.
        static_cast<StepRow*>(m_stepButtons[i])->show(isDone(step, m_model, now), step == shown);
    }
}

void SetupGuideView::refresh()
{
    refreshSteps();
    const Step shown = shownStep();
    const std::string symbolName = symbol(shown);
    const int side = QFontMetrics(m_header->font()).height();
    m_headerIcon->setPixmap(Symbols::icon(symbolName, palette().color(QPalette::WindowText))
                                .pixmap(QSize(side, side), devicePixelRatioF()));
    m_header->setText(title(shown));
    m_back->setVisible(m_step > 0);
    m_forward->setText(forwardTitle(shown));

    const QString key = pageKey();
    // The list, header and buttons above are already up to date here; returning keeps the page's
    // widgets, with their focus and scroll position.
    if (m_page && key == m_pageKey)
        return;
    m_pageKey = key;
    // Read before the old page leaves the column, since a shorter column can pull the value down.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    const bool samePage = m_page && m_page->property("step").toInt() == static_cast<int>(shown);
    if (m_page) {
        m_pageColumn->removeWidget(m_page);
        // The page may be in the middle of handling a click that led here.
        ViewStyle::retire(m_page, &m_model);
    }
    // These point into the page just retired. They are cleared before makePage(), which sets only
    // those the new page has; on the welcome page all of them stay empty.
    m_status = nullptr;
    m_lookForDevices = nullptr;
    m_scanNow = nullptr;
    m_largeIcons = nullptr;
    m_choices.clear();
    m_page = makePage(shown);
    m_page->setProperty("step", static_cast<int>(shown));
    m_pageColumn->addWidget(m_page);
    // A page drawn again for a change of what it shows keeps its place; another page starts at its top.
    m_scroll->verticalScrollBar()->setValue(samePage ? scrolled : 0);
}

// The functions hold a reference to the model, so it has to outlive the sheet. An empty identity
// means that the guide isn't to be shown, and watch() reports when that answer may have changed.
SheetPresenter::Sheet SetupGuideView::sheet(AppModel& model)
{
    SheetPresenter::Sheet sheet;
    sheet.identity = [&model]() -> std::optional<std::string> {
        if (model.showSetupGuide())
            return std::string("setupGuide");
        return std::nullopt;
    };
    sheet.make = [&model](QWidget* parent) { return new SetupGuideView(model, parent); };
    // A close from the window finishes the guide, unless the guide finished it already.
    sheet.closed = [&model] {
        // finish() has already cleared this when the guide closed itself, so the test keeps the
        // guide from being finished twice.
        if (model.showSetupGuide())
            model.finishSetupGuide();
    };
    sheet.watch = [&model](QObject* context, std::function<void()> changed) {
        // Tied to `context`, so the connection ends when that object is destroyed.
        QObject::connect(&model, &AppModel::showSetupGuideChanged, context, changed);
    };
    return sheet;
}

} // namespace Sorrelby
