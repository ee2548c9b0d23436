/*
 * Builds a page with two modes and runs the comparison behind the first one. Signals from the
 * model and changes of state lead to refreshNow(), which throws the content widget away and fills
 * a new one with either the setup part or the hand-on checklist. compare() starts a coroutine that
 * looks up missing apps in the store and reports back through comparisonEnded(), where a request
 * number decides whether the answer still counts. A redraw that falls due while the device list or
 * the share menu is open is noted and made up for when that popup closes.
 */
#include "SorrelbyApp/views/phonechange/PhoneChangeView.h"

#include "SorrelbyApp/views/checkup/CheckUpCard.h"
#include "SorrelbyApp/views/sharing/HTMLQRSheet.h"
#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/DateLabels.h"
#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/FittingLabel.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/LinkOpener.h"
#include "SorrelbyApp/views/widgets/PageColumn.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/core/Tasks.h"
#include "SorrelbyApp/model/sharing/ExportFiles.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>
#include <set>

namespace Sorrelby {

using ViewStyle::fromUtf8;

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    ViewStyle::makePlain(*label);
    return label;
}

QLabel* wrapping(const QString& text, const QFont& font, std::optional<QColor> color, QWidget* parent)
{
    return DetailParts::wrappingText(text, font, color, parent);
}

// Texts with a name in them: the name, which a device reports, may be one long word.
QLabel* fitting(const QString& text, const QFont& font, std::optional<QColor> color, QWidget* parent)
{
    return DetailParts::fittingText(text, font, color, parent);
}

// The pixmap is rendered for the parent's pixel ratio, so a side of 20 at ratio 2 gives 40 real
// pixels and stays sharp, while the label itself keeps the logical size. The symbol's name is kept
// as a property because it can't be read back from the pixmap.
QLabel* symbolLabel(const char* symbol, const QColor& color, int side, QWidget* parent)
{
    auto* icon = new QLabel(parent);
    icon->setPixmap(Symbols::icon(symbol, color).pixmap(QSize(side, side), parent->devicePixelRatioF()));
    icon->setFixedSize(side, side);
    icon->setProperty("symbol", QString(symbol));
    return icon;
}

// The "Compare with" list, which says when its popup closes.
class DeviceChooser final : public QComboBox {
public:
    // The callback may be empty, which is the state forget() leaves behind, so hidePopup() tests
    // it before calling.
    DeviceChooser(std::function<void()> closed, QWidget* parent) : QComboBox(parent), m_closed(std::move(closed)) {}

    void hidePopup() override
    {
        // The base closes the list first, so the callback runs after the popup has been told to
        // go. The page uses that moment to ask for a redraw it put off.
        QComboBox::hidePopup();
        if (m_closed)
            m_closed();
    }

    // The page going tells its lists first: they close as they go, with no page left to tell.
    void forget() { m_closed = {}; }

protected:
    // The style draws the shown entry clipped at the box's edge; a long device name ends in "…" instead.
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        // This fills the option with the current entry, icon and state. Only this copy of the text
        // is shortened below, so the entry in the list keeps its full name.
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        // The room for the text is what the style leaves beside the arrow and frame, so it is
        // asked of the style rather than taken from the widget's width.
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        option.currentText = option.fontMetrics.elidedText(option.currentText, Qt::ElideRight, field.width());
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }

private:
    std::function<void()> m_closed;
};

// The accounts box: the orange tint at low opacity behind the card.
class TintedCard final : public CheckUpCard {
public:
    TintedCard(QColor fill, int spacing, QWidget* parent) : CheckUpCard(spacing, parent), m_fill(fill) {}

protected:
    // The base's paintEvent is not called: this rounded fill takes the place of what the base
    // would paint there.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    }

private:
    QColor m_fill;
};

} // namespace

// The comparison's task: it outlives the page and finds out afterwards whether the page and its request
// are still there.
struct PhoneChangeComparison {
    // The arguments are taken by value, so they live in the coroutine's own frame and stay valid
    // across the wait. The page and the model come as QPointers, which turn null when the object
    // is destroyed, and are tested again after the wait.
    static QCoro::Task<> run(QPointer<PhoneChangeView> page, QPointer<AppModel> model, DeviceCore::AppInventory previous,
                             std::string name, std::uint64_t request, TaskHandle)
    {
        // Without a model there is nothing to compare, but the page must still hear that its
        // request ended, or its button would stay at "Comparing…".
        if (!model) {
            if (page)
                page->comparisonEnded(request, std::nullopt);
            co_return;
        }
        // Only these apps are looked up in the store. If the old device had user apps A and B and
        // a system app C, and B is installed here, the list holds just A.
        std::vector<DeviceCore::InstalledApp> missing;
        {
            // The set lives in its own block so that it is freed before the wait instead of being
            // kept in the coroutine's frame until the store has answered.
            std::set<std::string> here;
            for (const AppRow& row : model->allRows())
                here.insert(row.bundleID());
            for (const DeviceCore::InstalledApp& app : previous.apps)
                if (app.applicationType == "User" && !here.contains(app.bundleID))
                    missing.push_back(app);
        }
        // The coroutine is suspended here while the store is asked. The page may close, the model
        // may go or another device may be selected meanwhile, so nothing tested above this line
        // can be relied on below it.
        auto lookups = co_await model->storeResults(std::move(missing));
        // The check stays empty if the model went during the wait; the page then drops its result
        // and stops showing a running comparison. The rows are read from the model afresh, since
        // they may have changed since the missing apps were collected.
        std::optional<NewPhoneCheck> check;
        if (model)
            check = NewPhoneCheck::make(model->allRows(), previous, name, lookups);
        if (page)
            page->comparisonEnded(request, std::move(check));
    }
};

// Mode 0 is setting up; any other value gets the handing-on title. The same numbers are the button
// ids in the group.
QString PhoneChangeView::modeTitle(int mode, const QString& deviceWord)
{
    return mode == 0 ? "Setting up this " + deviceWord : "Handing this " + deviceWord + " on";
}

// Only the exact word "iPad" changes the text to "old device"; any other word gives "old phone".
QString PhoneChangeView::connectHint(const QString& deviceWord)
{
    const QString kind = deviceWord == "iPad" ? "device" : "phone";
    return "Connect your old " + kind +
           " to this computer once and let Sorrelby scan it; then this page lists what didn't come over, what can't, "
           "and which sign-in apps need moving by hand.";
}

// A running comparison wins over an existing result, because the old result stays on the page
// while "Compare Again" is working.
QString PhoneChangeView::compareTitle(bool comparing, bool hasResult)
{
    if (comparing)
        return "Comparing\u2026";
    return hasResult ? "Compare Again" : "Compare";
}

bool PhoneChangeView::compareEnabled(bool comparing, bool hasApps)
{
    return !comparing && hasApps;
}

QString PhoneChangeView::scanFirst(const QString& deviceWord)
{
    return "Scan this " + deviceWord + " first.";
}

// Gives nothing when there is no setup information or it has no restore text, and fillSetup() then
// leaves the line out. The finishing date is added only when it is known.
std::optional<QString> PhoneChangeView::restoreLine(const std::optional<DeviceCore::SetupInfo>& setup,
                                                    const std::string& locale, const std::string& timeZone)
{
    if (!setup)
        return std::nullopt;
    const std::optional<std::string> text = setup->restoreText();
    if (!text)
        return std::nullopt;
    QString line = fromUtf8(*text);
    if (setup->setupFinished)
        line += ", finished " + DateLabels::abbreviatedDate(*setup->setupFinished, locale, timeZone);
    return line;
}

QString PhoneChangeView::deviceEntry(const std::string& name, DeviceCore::Date scanned, const std::string& locale,
                                     const std::string& timeZone)
{
    return fromUtf8(name) + ", scanned " + DateLabels::abbreviatedDate(scanned, locale, timeZone);
}

QString PhoneChangeView::headline(int missing, const std::string& oldName, const QString& deviceWord)
{
    return QString::number(missing) + (missing == 1 ? " app" : " apps") + " from " + fromUtf8(oldName) +
           " aren't on this " + deviceWord;
}

QString PhoneChangeView::sendTitle(const QString& deviceWord)
{
    return "Send List to " + deviceWord;
}

QString PhoneChangeView::sendHelp(const QString& deviceWord)
{
    return "A page with each missing app's App Store link, to tap through on the " + deviceWord;
}

QString PhoneChangeView::scannedCaption(const std::string& oldName, DeviceCore::Date scanned, const std::string& locale,
                                        const std::string& timeZone)
{
    return "From " + fromUtf8(oldName) + "'s scan on " + DateLabels::abbreviatedDateTime(scanned, locale, timeZone) +
           ". Apps still downloading after a restore may show here until they finish.";
}

QString PhoneChangeView::allHere(const std::string& oldName)
{
    return "Everything from " + fromUtf8(oldName) + " is here.";
}

QString PhoneChangeView::sheetTitle(const QString& deviceWord)
{
    return "Open the list on the " + deviceWord;
}

std::string PhoneChangeView::shareFileName(const std::string& oldName)
{
    // A long name is cut so that the file keeps its ending and opens as a page.
    const std::string before = "Apps from ", after = ".html";
    // The fixed parts take 10 and 5 bytes, so the old name may use the longest file name less 15.
    // The shortening comes before the ending is added, and the finished name then goes through
    // safeFileName() as a whole.
    return ExportFiles::safeFileName(
        before + ExportFiles::shortened(oldName, ExportFiles::longestFileName - before.size() - after.size()) + after);
}

// The count sets both the verb and the second half: 1 gives "1 app is on this iPad but wasn't on
// …", and 3 gives "3 apps are on this iPad but weren't on …".
QString PhoneChangeView::onlyHereCaption(int count, const QString& deviceWord, const std::string& oldName)
{
    return QString::number(count) + (count == 1 ? " app is" : " apps are") + " on this " + deviceWord +
           (count == 1 ? " but wasn't on " : " but weren't on ") + fromUtf8(oldName) + ".";
}

QString PhoneChangeView::handOnIntro(const QString& deviceWord)
{
    return "Before you sell, trade in or pass on this " + deviceWord + ". Sorrelby checks what it can; the last steps "
           "are on the " + deviceWord + " and a computer can't see them.";
}

// Fourteen names give the first twelve and ", and 2 more"; exactly twelve give no tail. An empty
// list gives an empty text, which fillHandOn() avoids by testing the list first.
QString PhoneChangeView::appNames(const std::vector<std::string>& names)
{
    QStringList shown;
    for (std::size_t i = 0; i < names.size() && i < static_cast<std::size_t>(shownAppNames); ++i)
        shown << fromUtf8(names[i]);
    QString text = shown.join(", ");
    if (names.size() > static_cast<std::size_t>(shownAppNames))
        text += ", and " + QString::number(names.size() - shownAppNames) + " more";
    return text;
}

const char* PhoneChangeView::statusSymbol(HandOnItem::Status status)
{
    // There is no default, so a compiler that warns about unhandled enumerators can point here
    // when a status is added. The cannotCheck case leaves the switch and shares the final return,
    // which also covers a value outside the enumerators.
    switch (status) {
    case HandOnItem::Status::done:
        return "checkmark.circle.fill";
    case HandOnItem::Status::todo:
        return "circle";
    case HandOnItem::Status::cannotCheck:
        break;
    }
    return "questionmark.circle";
}

// A chosen UDID is returned even when it is not among the offered ones, so a choice is not
// silently swapped for another device. Without a choice the first offered device stands in, and
// with none offered the result is empty. Both fillSetup() and compare() ask here, so the entry
// shown is the device compared.
std::optional<std::string> PhoneChangeView::effectiveUDID(const std::optional<std::string>& chosen,
                                                          const std::vector<std::string>& offered)
{
    if (chosen)
        return chosen;
    if (offered.empty())
        return std::nullopt;
    return offered.front();
}

// The class from the device's detailed information is preferred; the one from its identity stands
// in when that information is absent or names no class.
std::optional<std::string> PhoneChangeView::deviceClass(const AppModel& model)
{
    if (const auto& info = model.deviceInfo(); info && info->deviceClass)
        return info->deviceClass;
    return model.identityClass();
}

// The title is made without a parent and is adopted when it is added to the column's layout.
PhoneChangeView::PhoneChangeView(AppModel& model, QWidget* parent)
    : QScrollArea(parent), m_model(model), m_title(plainLabel("Phone Change", nullptr)), m_modes(new QButtonGroup(this))
{
    // The layout comes from the scroll area's column widget, which is fetched back from it as the
    // parent for the mode row. Later redraws add and remove the content in this same layout.
    m_stack = fillPageColumn(*this, contentWidth, 18);
    QWidget* column = m_stack->parentWidget();

    QFont large = ViewStyle::largeTitleFont(font());
    m_title->setFont(large);
    m_stack->addWidget(m_title);

    m_modeRow = new QWidget(column);
    m_modeRow->setMaximumWidth(520);
    auto* segments = new QHBoxLayout(m_modeRow);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_modes->setExclusive(true);
    // The ids given to the group are the mode numbers themselves, so idClicked can be connected
    // straight to setMode() and modeButton() can look a button up by mode.
    for (int mode : {0, 1}) {
        auto* segment = new QPushButton(m_modeRow);
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        m_modes->addButton(segment, mode);
        segments->addWidget(segment, 1);
    }
    m_modes->button(0)->setChecked(true);
    // idClicked comes from a user's click and not from setChecked(), so refreshNow() can set the
    // checked state without calling setMode() again.
    connect(m_modes, &QButtonGroup::idClicked, this, &PhoneChangeView::setMode);
    m_stack->addWidget(m_modeRow);

    // A change of the selected device has its own handler because it must also throw away the
    // result; the signals below only ask for a redraw.
    connect(&model, &AppModel::selectedUDIDChanged, this, &PhoneChangeView::selectionChanged);
    // The list is deduced from its elements, so a signal added here must be of the same member
    // pointer type as the others.
    for (auto signal : {&AppModel::identitiesChanged, &AppModel::deviceInfoChanged, &AppModel::detailsChanged,
                        &AppModel::appsChanged, &AppModel::allRowsChanged, &AppModel::overviewChanged,
                        &AppModel::scanRecordsChanged, &AppModel::lastScanChanged})
        connect(&model, signal, this, &PhoneChangeView::scheduleRefresh);
    // The first drawing comes last, since it needs the layout and both mode buttons to exist.
    refreshNow();
}

PhoneChangeView::~PhoneChangeView()
{
    // DeviceChooser has no Q_OBJECT macro, so findChildren() can't search for it by its own type.
    // The search goes through QComboBox and dynamic_cast picks out the choosers, which may include
    // one from earlier content that is still a child.
    for (QComboBox* list : findChildren<QComboBox*>())
        if (auto* chooser = dynamic_cast<DeviceChooser*>(list))
            chooser->forget();
    // The sheet belongs to the window; the list of a page gone is not served on.
    delete m_qr.data();
}

// fillResults() hands both values to the share button as it builds it, so they should be set
// before a result is drawn.
void PhoneChangeView::setShareTargets(ShareMenu::FileOpener opener, std::optional<std::filesystem::path> exportsFolder)
{
    m_opener = std::move(opener);
    m_exportsFolder = std::move(exportsFolder);
}

// Gives null for a mode other than 0 and 1, as the group has no button with that id.
QPushButton* PhoneChangeView::modeButton(int mode) const
{
    return qobject_cast<QPushButton*>(m_modes->button(mode));
}

// The comparison and its result are left alone, so going to the checklist and back still shows
// them.
void PhoneChangeView::setMode(int mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    refreshNow();
}

void PhoneChangeView::selectionChanged()
{
    // Another device: the comparison that may still be running answers for a pair nobody asked about now.
    m_otherUDID.reset();
    // The result has to go together with the choice: it describes the device selected before, and
    // fillSetup() would otherwise draw it under the new one.
    m_check.reset();
    // Raising the number makes the running task's answer stale; the task itself is not stopped. If
    // it was started as request 4, the number is now 5 and comparisonEnded() ignores it. That is
    // also why m_comparing has to be cleared here, as the ignored answer won't do it.
    ++m_request;
    m_comparing = false;
    scheduleRefresh();
}

// Works like selectionChanged() but stores the new choice. Choosing the device already stored does
// nothing, which keeps its result and any comparison under way.
void PhoneChangeView::chooseDevice(const std::string& udid)
{
    if (m_otherUDID == udid)
        return;
    m_otherUDID = udid;
    m_check.reset();
    ++m_request;
    m_comparing = false;
    scheduleRefresh();
}

void PhoneChangeView::compare()
{
    // One comparison at a time for the same pair. A change of device clears the flag, so a new one
    // can start while the overtaken task is still waiting for its answer.
    if (m_comparing)
        return;
    // The offered devices are read afresh, not taken from the picker, since the model may have
    // changed after the last drawing.
    const auto offered = m_model.otherDevicesWithScans();
    std::vector<std::string> udids;
    for (const auto& device : offered)
        udids.push_back(device.identity.udid);
    const std::optional<std::string> udid = effectiveUDID(m_otherUDID, udids);
    if (!udid)
        return;
    // The returns up to here leave the state untouched. The flag is set only once there is an
    // inventory to compare; set earlier, a return would leave the button disabled with no task to
    // enable it again.
    std::optional<DeviceCore::AppInventory> previous = m_model.latestInventory(*udid);
    if (!previous)
        return;
    // The general name remains when the chosen device has a saved inventory but is no longer among
    // the offered ones.
    std::string name = otherDevice;
    for (const auto& device : offered)
        if (device.identity.udid == *udid)
            name = device.identity.name;
    m_comparing = true;
    // The flag and the number must be in place before the task is spawned, because the task
    // reports back with this number and comparisonEnded() compares the two.
    const std::uint64_t request = ++m_request;
    QPointer<PhoneChangeView> self(this);
    QPointer<AppModel> model(&m_model);
    // The lambda only calls the coroutine and returns its task. It is not a coroutine itself, so
    // its captures need not outlive the call: run() has its own copies.
    spawn([self, model, inventory = std::move(*previous), name, request](TaskHandle handle) {
        return PhoneChangeComparison::run(self, model, inventory, name, request, handle);
    });
    // Drawn at once so that the button changes to "Comparing…" and is disabled. An earlier result
    // stays below it until the new one arrives.
    refreshNow();
}

void PhoneChangeView::comparisonEnded(std::uint64_t request, std::optional<NewPhoneCheck> check)
{
    // A comparison overtaken by a device change or a newer one has nothing to say here.
    if (request != m_request)
        return;
    m_comparing = false;
    // An empty check also replaces the old result, so a comparison that ended without an answer
    // leaves the page with none.
    m_check = std::move(check);
    scheduleRefresh();
}

void PhoneChangeView::sendList()
{
    // One sheet at a time: while it is open m_qr is set and a second request does nothing. There
    // is also nothing to send without a result.
    if (!m_check || m_qr)
        return;
    const QString word = fromUtf8(m_model.deviceWord());
    // The sheet's parent is the window and not the content, so a redraw behind it does not take it
    // away. Its page is made now, from the result shown at this moment.
    auto* sheet = new HTMLQRSheet(sheetTitle(word), m_check->page(m_model.deviceWord()), "Missing apps.html", word,
                                  window(), m_address);
    // Closing deletes the sheet, which turns the QPointer m_qr null again and lets sendList() open
    // a new one.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_qr = sheet;
    sheet->open();
}

void PhoneChangeView::scheduleRefresh()
{
    m_redraw.schedule();
}

void PhoneChangeView::refreshNow()
{
    // This function is also called directly, by the constructor, setMode() and compare(), so the
    // coalescing helper is told on each run, even one that is put off below.
    m_redraw.ran();
    // An open "Compare with" list or Share menu would close with the content it lives in: the redraw
    // waits for it.
    if ((m_picker && m_picker->view()->isVisible()) || (m_shareMenu && m_shareMenu->isVisible())) {
        // The chooser's close callback and the share menu's aboutToHide handler read this flag and
        // schedule the redraw. Without it the change that asked for this redraw would stay unseen
        // until another one came.
        m_missedRedraw = true;
        return;
    }
    m_missedRedraw = false;
    const QString word = fromUtf8(m_model.deviceWord());
    for (int mode : {0, 1}) {
        QAbstractButton* segment = m_modes->button(mode);
        segment->setText(ViewStyle::escapedForButton(modeTitle(mode, word)));
        // In an exclusive group Qt ignores unchecking the checked button; checking the other one
        // is what releases it. Going from mode 0 to 1, the first pass has no effect and the second
        // moves the mark.
        segment->setChecked(mode == m_mode);
        // The chosen segment reads in bold: the checked look alone is faint in the dark palette.
        QFont font = this->font();
        font.setBold(mode == m_mode);
        segment->setFont(font);
    }
    // The old content is taken out of the layout before it is retired, so it holds no room beside
    // the new one. On the first drawing there is none.
    if (m_content) {
        m_stack->removeWidget(m_content);
        ViewStyle::retire(m_content, &m_model);
    }
    // m_content must be set before a fill function runs, because they use it as the parent of what
    // they build. The QPointers to the picker, the share menu and the compare button then turn
    // null as the old content is deleted.
    m_content = new QWidget(widget());
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    if (m_mode == 0)
        fillSetup(*column);
    else
        fillHandOn(*column);
    m_stack->addWidget(m_content);
}

// Draws from the top: the restore line if there is one, the device row, a note when this device
// has no apps yet, and the last result. With no other device to offer, the page ends at the hint
// and no picker or button is made.
void PhoneChangeView::fillSetup(QVBoxLayout& column)
{
    QWidget* parent = m_content;
    const QString word = fromUtf8(m_model.deviceWord());
    const QColor secondary = ViewStyle::secondaryText(palette());
    if (const std::optional<QString> restore = restoreLine(m_model.details().setup))
        column.addWidget(DetailParts::symbolText("arrow.down.circle", secondary, *restore, font(), secondary, parent));
    const auto offered = m_model.otherDevicesWithScans();
    if (offered.empty()) {
        column.addWidget(wrapping(connectHint(word), font(), secondary, parent));
        return;
    }
    std::vector<std::string> udids;
    for (const auto& device : offered)
        udids.push_back(device.identity.udid);
    const std::optional<std::string> effective = effectiveUDID(m_otherUDID, udids);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(plainLabel("Compare with", parent));
    // The redraw is scheduled, not run here, because it would retire the very list whose
    // hidePopup() is still on the stack.
    m_picker = new DeviceChooser([self = QPointer<PhoneChangeView>(this)] {
        if (self && self->m_missedRedraw)
            self->scheduleRefresh();
    }, parent);
    m_picker->setAccessibleName("Compare with");
    m_picker->setMaximumWidth(360);
    // Sized by a few characters rather than by the longest entry, which a long device name would make wide.
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_picker->setMinimumContentsLength(24);
    for (const auto& device : offered) {
        const QString entry = deviceEntry(device.identity.name, device.scanned);
        // The UDID goes along as the item's data, so the choice is read from there and not from
        // the text, which two devices could share.
        m_picker->addItem(entry, fromUtf8(device.identity.udid));
        m_picker->setItemData(m_picker->count() - 1, ViewStyle::plainToolTip(entry), Qt::ToolTipRole);
        // QComboBox makes the first entry added to an empty list current by itself. The matching
        // entry has to be set explicitly, and no match has to be set to -1 below.
        if (effective == device.identity.udid)
            m_picker->setCurrentIndex(m_picker->count() - 1);
    }
    // A chosen device that is no longer offered shows no entry.
    if (effective && std::find(udids.begin(), udids.end(), *effective) == udids.end())
        m_picker->setCurrentIndex(-1);
    // activated comes only from the user's choice, so setting the index above does not reach
    // chooseDevice() and clear the result. The plain picker pointer is good here because the
    // connection ends when the picker, its sender, is destroyed.
    connect(m_picker, &QComboBox::activated, this, [this, picker = m_picker.data()](int index) {
        if (index >= 0)
            chooseDevice(picker->itemData(index).toString().toStdString());
    });
    row->addWidget(m_picker, 1);
    m_compare = new QPushButton(compareTitle(m_comparing, m_check.has_value()), parent);
    m_compare->setAutoDefault(false);
    // With no apps read from this device, the other one's apps would all count as missing, so the
    // button waits for a scan.
    m_compare->setEnabled(compareEnabled(m_comparing, !m_model.apps().empty()));
    connect(m_compare, &QPushButton::clicked, this, &PhoneChangeView::compare);
    row->addWidget(m_compare);
    row->addStretch(0);
    column.addLayout(row);

    if (m_model.apps().empty())
        column.addWidget(wrapping(scanFirst(word), font(), secondary, parent));
    if (m_check)
        fillResults(column, *m_check);
}

// Lays out one result: the count with its send and share buttons, or a green line when nothing is
// missing, then a card for each group that has apps, the accounts to check, and last the count of
// apps found only here. The check is the page's own m_check, so handlers that run later must not
// hold on to this reference.
void PhoneChangeView::fillResults(QVBoxLayout& column, const NewPhoneCheck& check)
{
    QWidget* parent = m_content;
    const QString word = fromUtf8(m_model.deviceWord());
    const std::string deviceWord = m_model.deviceWord();
    const QColor secondary = ViewStyle::secondaryText(palette());
    const QColor orange = ViewStyle::color(ViewStyle::Tint::orange);
    QFont title3 = ViewStyle::title3Font(font());
    const int missing = check.missingCount();
    if (missing > 0) {
        auto* header = new QVBoxLayout;
        header->setSpacing(4);
        auto* row = new QHBoxLayout;
        QFont semibold = title3;
        semibold.setWeight(QFont::DemiBold);
        QLabel* line = fitting(headline(missing, check.previousName, word), semibold, std::nullopt, parent);
        line->setObjectName("headline");
        row->addWidget(line, 1);
        auto* send = new QPushButton(Symbols::icon("qrcode"), ViewStyle::escapedForButton(sendTitle(word)), parent);
        send->setAutoDefault(false);
        send->setToolTip(ViewStyle::plainToolTip(sendHelp(word)));
        send->setObjectName("send");
        connect(send, &QPushButton::clicked, this, &PhoneChangeView::sendList);
        row->addWidget(send);
        // The share menu asks for the page when an action runs; the result it shares is the one shown then.
        QPointer<PhoneChangeView> self(this);
        // The lambda holds a guarded pointer and a copy of the device word, since it runs long
        // after this function has returned. With the page or the result gone it gives an empty
        // file.
        QPushButton* share = ShareMenu::button(
            [self, deviceWord]() -> PhonePageFile {
                if (!self || !self->m_check)
                    return {};
                return {self->m_check->page(deviceWord), shareFileName(self->m_check->previousName)};
            },
            parent, m_opener, m_exportsFolder);
        share->setObjectName("share");
        // Remembered so that refreshNow() can see whether the menu is open and hold back.
        m_shareMenu = share->menu();
        // aboutToHide is sent while the menu is still on screen, so a redraw run right here would
        // find it visible and be put off again. It is scheduled instead.
        connect(m_shareMenu, &QMenu::aboutToHide, this, [this] {
            if (m_missedRedraw)
                scheduleRefresh();
        });
        row->addWidget(share);
        header->addLayout(row);
        header->addWidget(fitting(scannedCaption(check.previousName, check.previousScanned),
                                   ViewStyle::captionFont(font()), secondary, parent));
        column.addLayout(header);
    } else {
        // The device's name may have no break: the line is cut to its room rather than widening the page.
        const QColor green = ViewStyle::color(ViewStyle::Tint::green);
        auto* done = new QWidget(parent);
        auto* line = new QHBoxLayout(done);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        // The symbol is as tall as a line of the title font and sits at the top, level with the
        // text beside it.
        line->addWidget(symbolLabel("checkmark.circle.fill", green, QFontMetrics(title3).height(), done), 0, Qt::AlignTop);
        line->addWidget(fitting(allHere(check.previousName), title3, green, done), 1);
        // The whole sentence is given to assistive tools here, since the visible line may be cut
        // short.
        done->setAccessibleName(allHere(check.previousName));
        done->setObjectName("allHere");
        column.addWidget(done);
    }

    struct Box {
        const std::vector<NewPhoneCheck::Item>* items;
        const char* heading;
        const char* symbol;
        bool secondaryHeading;
    };
    // The boxes point into the check's own lists and are used only within this call. Their order
    // here is their order on the page, and an empty list gets no card.
    const Box boxes[] = {{&check.reinstallable, "Download again", "icloud.and.arrow.down", false},
                         {&check.gone, "Not in the App Store anymore: can't come back", "icloud.slash", false},
                         {&check.unknown, "Couldn't check the App Store for these", "questionmark.circle", true}};
    for (const Box& box : boxes) {
        if (box.items->empty())
            continue;
        auto* card = new CheckUpCard(6, parent);
        card->setObjectName(box.symbol);
        // An empty colour leaves the heading's symbol and text in the usual one; only the group
        // that couldn't be checked is toned down.
        const std::optional<QColor> headingColor = box.secondaryHeading ? std::optional(secondary) : std::nullopt;
        card->stack()->addWidget(DetailParts::symbolText(
            box.symbol, headingColor, QString(box.heading) + " (" + QString::number(box.items->size()) + ")",
            ViewStyle::headlineFont(font()), headingColor, card));
        for (const NewPhoneCheck::Item& item : *box.items) {
            auto* line = new QHBoxLayout;
            line->setSpacing(8);
            // The listing is null when there was no store answer or the app is not listed. The
            // icon is then asked for by bundle ID alone.
            const auto* listing = item.store ? item.store->listingIfListed() : nullptr;
            auto* icon = new AppIconView(m_model.iconStore().get(), ImageLoader::shared(), card);
            icon->setIcon({item.app.bundleID, listing ? listing->iconURL : std::nullopt}, 22);
            line->addWidget(icon, 0, Qt::AlignVCenter);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(1);
            texts->addWidget(fitting(fromUtf8(item.name()), font(), std::nullopt, card));
            if (item.sensitive)
                texts->addWidget(wrapping(fromUtf8(item.sensitive->kind.reminder()), ViewStyle::captionFont(font()),
                                          orange, card));
            line->addLayout(texts, 1);
            const std::optional<std::string> url = item.storeURL();
            // Only an https address gets a button. An app with no address, or one with another
            // scheme, is still listed by name.
            if (url && QUrl(fromUtf8(*url)).scheme() == "https") {
                QPushButton* link = DetailParts::linkButton("App Store", ViewStyle::calloutFont(font()), card);
                // The address is copied into the handler, because m_check can be reset by a change
                // of device before this button is gone.
                connect(link, &QPushButton::clicked, this,
                        [target = QUrl(fromUtf8(*url))] { browserLinkOpener()(target); });
                line->addWidget(link, 0, Qt::AlignVCenter);
            }
            card->stack()->addLayout(line);
        }
        column.addWidget(card);
    }

    if (!check.checkAccounts.empty()) {
        auto* card = new TintedCard(DetailParts::tinted(orange, 0.07), 6, parent);
        card->setObjectName("accounts");
        card->stack()->addWidget(DetailParts::symbolText("key", std::nullopt, "Open these and check your accounts moved",
                                                         ViewStyle::headlineFont(font()), std::nullopt, card));
        card->stack()->addWidget(wrapping("They're installed, but authenticators, password managers, wallets and "
                                          "banking apps often don't bring their codes or sign-ins with them.",
                                          ViewStyle::calloutFont(font()), secondary, card));
        // These apps are installed here, so they come as the model's rows with their own listing,
        // unlike the missing ones above, which carry a store answer.
        for (const AppRow& row : check.checkAccounts) {
            auto* line = new QHBoxLayout;
            line->setSpacing(8);
            auto* icon = new AppIconView(m_model.iconStore().get(), ImageLoader::shared(), card);
            const auto* listing = row.listing();
            icon->setIcon({row.bundleID(), listing ? listing->iconURL : std::nullopt}, 22);
            line->addWidget(icon, 0, Qt::AlignVCenter);
            auto* name = new FittingLabel(card, false);
            name->setFullText(fromUtf8(row.app().name()));
            line->addWidget(name, 1);
            // A row without a sensitive kind gets an empty label, so the pointer is not followed
            // when there is none.
            QLabel* kind = plainLabel(row.sensitive() ? fromUtf8(row.sensitive()->kind.title()) : QString(), card);
            kind->setFont(ViewStyle::captionFont(font()));
            ViewStyle::setTextColor(*kind, orange);
            line->addWidget(kind);
            card->stack()->addLayout(line);
        }
        column.addWidget(card);
    }

    if (check.onlyHere >= 1) {
        QLabel* caption = fitting(onlyHereCaption(check.onlyHere, word, check.previousName),
                                   ViewStyle::captionFont(font()), ViewStyle::tertiaryText(palette()), parent);
        caption->setObjectName("onlyHere");
        column.addWidget(caption);
    }
}

void PhoneChangeView::fillHandOn(QVBoxLayout& column)
{
    QWidget* parent = m_content;
    const QString word = fromUtf8(m_model.deviceWord());
    const QColor secondary = ViewStyle::secondaryText(palette());
    column.addWidget(wrapping(handOnIntro(word), font(), secondary, parent));
    // The list is made anew from the model on each drawing and kept, so checklist() returns just
    // what the rows below show. The time comes from the model's clock and not straight from the
    // system.
    m_checklist = HandOnChecklist::make(m_model.overview(), m_model.details(), m_model.allRows(), deviceClass(m_model),
                                        m_model.deviceWord(), m_model.clock()->now());
    auto* card = new CheckUpCard(12, parent);
    card->setObjectName("checklist");
    QFont title3 = ViewStyle::title3Font(font());
    // The status symbols are sized from the title font's line height, so they follow the page's
    // font.
    const int side = QFontMetrics(title3).height();
    for (const HandOnItem& item : m_checklist) {
        auto* row = new QWidget(card);
        row->setObjectName(fromUtf8(item.id));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        // The colours go with statusSymbol(): green for the filled check mark, orange for the open
        // circle, and the secondary text colour for the question mark.
        const QColor tint = item.status == HandOnItem::Status::done   ? ViewStyle::color(ViewStyle::Tint::green)
                            : item.status == HandOnItem::Status::todo ? ViewStyle::color(ViewStyle::Tint::orange)
                                                                      : secondary;
        line->addWidget(symbolLabel(statusSymbol(item.status), tint, side, row), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(wrapping(fromUtf8(item.title), ViewStyle::headlineFont(font()), std::nullopt, row));
        texts->addWidget(wrapping(fromUtf8(item.detail), ViewStyle::calloutFont(font()), secondary, row));
        if (!item.apps.empty())
            texts->addWidget(wrapping(appNames(item.apps), ViewStyle::captionFont(font()), std::nullopt, row));
        // The note tells a step that can't be seen from here apart from one still to be done,
        // which has no note.
        if (item.status == HandOnItem::Status::cannotCheck)
            texts->addWidget(wrapping(cannotCheckNote, ViewStyle::caption2Font(font()), ViewStyle::tertiaryText(palette()),
                                      row));
        line->addLayout(texts, 1);
        card->stack()->addWidget(row);
    }
    column.addWidget(card);
    // Backups to a computer can't be started from here, so there is no backup button.
    auto* buttons = new QHBoxLayout;
    auto* reinstall = DetailParts::plainButton("Make a Reinstall List for the new device", "checklist", parent);
    // The button only sets the model's page; this view does not switch pages itself.
    connect(reinstall, &QPushButton::clicked, this, [this] { m_model.setPage(Page::reinstall); });
    auto* overview = DetailParts::plainButton("Backups and details", "iphone", parent);
    connect(overview, &QPushButton::clicked, this, [this] { m_model.setPage(Page::overview); });
    buttons->addWidget(reinstall);
    buttons->addWidget(overview);
    buttons->addStretch(1);
    column.addLayout(buttons);
}

} // namespace Sorrelby
