/*
 * Builds the pages of the setup guide and works out the status lines shown on them. The status
 * functions turn device facts into a sentence and a mark without touching a widget, and both
 * pageKey() and the page builders call them. A builder that starts to show something else that can
 * change needs the same fact added to pageKey(), or the open page goes stale. makePage() has to
 * run before a builder, because it sets m_page, the parent of the widgets they create. Some
 * widgets are also recorded in members, which refresh() clears before it asks for a new page.
 */
#include "SorrelbyApp/views/onboarding/SetupGuideView.h"

#include "SorrelbyApp/views/widgets/DateLabels.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include "DeviceCore/lockdown/DeviceError.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Sorrelby {

using GuideParts::Mark;
using ViewStyle::fromUtf8;

namespace {

// The text stands inside a longer sentence, so a missing date reads "Last iCloud backup: none
// seen." and leaves no gap.
QString dateOrNone(const std::optional<DeviceCore::Date>& date, DeviceCore::Date now)
{
    return date ? DateLabels::relative(*date, now) : QString("none seen");
}

} // namespace

// The first matching check wins, and what is left at the end counts as disconnected. Only a ready
// device is marked complete and only a failure gets neither; the other states spin, locked and
// untrusted included, because the guide is waiting for the user there. A device named Kitchen of
// family "iPad" with osName "iPadOS" and version 17.5 gives "Connected to Kitchen (iPad, iPadOS
// 17.5)."
SetupGuideView::Status SetupGuideView::connectStatus(const DeviceCore::ConnectionState& state, bool devicesListed,
                                                     const std::string& osName)
{
    if (const DeviceCore::DeviceInfo* info = state.readyInfo())
        return {fromUtf8("Connected to " + info->name + " (" + info->family() + ", " + osName + " " +
                         info->productVersion + ")."),
                Mark::complete};
    if (state.isConnecting())
        return {"Connecting\u2026", Mark::working};
    if (state.isLocked())
        return {fromUtf8(DeviceCore::DeviceError::locked().guidance()), Mark::working};
    if (const auto reason = state.untrustedReason())
        return {fromUtf8(DeviceCore::DeviceError::untrusted(*reason).guidance()), Mark::working};
    if (const DeviceCore::DeviceError* error = state.failure())
        return {fromUtf8(error->guidance()), Mark::neither};
    // Disconnected.
    if (devicesListed)
        return {"Found a device; connecting\u2026", Mark::working};
    // Reached with no connection and an empty device list. The row still spins because the guide
    // goes on waiting: devicesChanged leads to refresh(), which then replaces it.
    return {"No iPhone or iPad found yet. Plug one in.", Mark::working};
}

// `enabled` has three states, and an empty one means the setting isn't known. A bare `if
// (enabled)` would only test that a value is present, so a known false would pass for on; hence
// the comparisons with a filled optional. A known value wins over `ready`, which only chooses
// between checking and asking for a connection.
SetupGuideView::Status SetupGuideView::wifiStatus(std::optional<bool> enabled, bool ready, const std::string& deviceWord)
{
    const QString word = fromUtf8(deviceWord);
    if (enabled == std::optional<bool>(true))
        return {"This " + word + " is set to be seen over Wi-Fi.", Mark::complete};
    if (enabled == std::optional<bool>(false))
        return {"This " + word + " isn't set to be seen over Wi-Fi yet.", Mark::neither};
    if (ready)
        return {"Checking\u2026", Mark::working};
    return {"Connect the device first to see this.", Mark::neither};
}

// The mark comes from backupIsRecent(), which the step list uses too, so the row and the list
// agree. One recent backup of either kind is enough: a local one from three days ago is marked
// complete even if the iCloud date is "none seen".
SetupGuideView::Status SetupGuideView::backupStatus(const std::optional<DeviceCore::DeviceOverview>& overview,
                                                    DeviceCore::Date now)
{
    // This also guards the dereference below.
    if (!overview)
        return {"Connect the device to see its last backups.", Mark::neither};
    const DeviceCore::DeviceOverview::Backups& backups = overview->backups;
    return {"Last backup to a computer: " + dateOrNone(backups.lastLocal, now) + ". Last iCloud backup: " +
                dateOrNone(backups.lastCloud, now) + ".",
            backupIsRecent(overview, now) ? Mark::complete : Mark::neither};
}

// The order decides what is shown when several facts hold. A running scan comes first, so a second
// scan shows its progress although an earlier result exists. A finished scan comes before the
// connection test, so a result the model still holds is shown with no device ready.
SetupGuideView::Status SetupGuideView::scanStatus(const ScanFacts& facts)
{
    if (facts.scanning) {
        // With 12 completed and a total of 80 this gives "12 of 80", and with no total just "12".
        // It stays empty until there is progress to report.
        QString progress;
        if (facts.progress) {
            progress = QString::number(facts.progress->completed);
            if (facts.progress->total)
                progress += " of " + QString::number(*facts.progress->total);
        }
        return {"Scanning\u2026 " + progress, Mark::working};
    }
    // Only a count of exactly 1 takes the singular; none at all reads "0 apps on". The device's
    // name can be missing, and "the device" then takes its place.
    if (facts.scanned)
        return {"Done: " + QString::number(facts.apps) + (facts.apps == 1 ? " app on " : " apps on ") + fromUtf8(facts.name.value_or("the device")) + ".",
                Mark::complete};
    if (!facts.ready)
        return {"Connect the device first (step 2).", Mark::neither};
    return {"Ready to scan.", Mark::neither};
}

// Gathers what scanStatus() needs into one value, so that function never sees the model. The
// values are matched by position, so their order has to follow that of ScanFacts. A phase other
// than idle counts as scanning.
SetupGuideView::ScanFacts SetupGuideView::scanFacts(const AppModel& model)
{
    return {model.scanPhase() != AppModel::ScanPhase::idle,
            model.scanProgress(),
            model.lastScan().has_value(),
            model.apps().size(),
            model.selectedDeviceName(),
            model.connectionState().isReady()};
}

// True for a selected iPad, but also when an iPad is merely in the sidebar while another device is
// selected. In that second case addSettings() shows the check box disabled, with a hint.
bool SetupGuideView::showsPadSection(const AppModel& model)
{
    if (model.deviceWord() == "iPad")
        return true;
    // Kept in a local so that begin() and end() below belong to the same list.
    const auto devices = model.sidebarDevices();
    return std::any_of(devices.begin(), devices.end(),
                       [](const AppModel::SidebarDevice& device) { return device.family == "iPad"; });
}

// refresh() compares this string with the one from the last page it built. Equal keys leave the
// page and its widgets alone; a different key replaces the page. When a scan moves from 12 to 13
// apps, for instance, the sentence changes, so the key does too.
QString SetupGuideView::pageKey() const
{
    // Everything a page shows that can change while it is open.
    const DeviceCore::Date now = m_model.clock()->now();
    const Step shown = shownStep();
    QStringList parts{QString::number(static_cast<int>(shown)), fromUtf8(m_model.deviceWord())};
    Status status;
    switch (shown) {
    case Step::connect:
        status = connectStatus(m_model.connectionState(), !m_model.devices().empty(), m_model.osName());
        break;
    case Step::wifi:
        status = wifiStatus(m_model.wifiSyncEnabled(), m_model.connectionState().isReady(), m_model.deviceWord());
        break;
    case Step::backup:
        status = backupStatus(m_model.overview(), now);
        break;
    case Step::scan:
        status = scanStatus(scanFacts(m_model));
        break;
    case Step::settings:
        // These two facts are in no status sentence, so they are added by themselves. Whether the
        // check box is enabled depends on the device word, which is in the key already.
        parts << QString::number(showsPadSection(m_model)) << QString::number(m_model.homeScreenLargeIcons());
        break;
    case Step::welcome:
    case Step::start:
        break;
    }
    // Readiness is added separately because it decides whether "Look for Devices" exists, whatever
    // the sentence says.
    parts << status.sentence << QString::number(static_cast<int>(status.mark))
          << QString::number(m_model.connectionState().isReady());
    return parts.join('\n');
}

// Needs m_page to be set. m_status remembers one row, so a second call for the same page would
// replace the pointer while both rows stay visible.
StatusRow* SetupGuideView::addStatus(QVBoxLayout& page, const Status& status)
{
    m_status = new StatusRow(status.sentence, status.mark, m_page);
    page.addWidget(m_status);
    return m_status;
}

QPushButton* SetupGuideView::addButton(QVBoxLayout& page, const QString& title)
{
    // Made without a parent: adding it to the layout hands it to the widget the layout sits on,
    // which then owns it.
    auto* button = new QPushButton(title);
    // In a dialog, a focused auto-default button takes over the Return key. Switching that off
    // leaves Return with the forward button.
    button->setAutoDefault(false);
    page.addWidget(button, 0, Qt::AlignLeft);
    return button;
}

// The layout sits on m_page, so what a builder adds to it belongs to m_page and goes away with it.
// m_page is overwritten without deleting the old page, so the caller must have dealt with that one
// first.
QWidget* SetupGuideView::makePage(Step step)
{
    m_page = new QWidget;
    auto* page = new QVBoxLayout(m_page);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(step == Step::settings ? 14 : 12);
    switch (step) {
    case Step::welcome:
        addWelcome(*page);
        break;
    case Step::connect:
        addConnect(*page);
        break;
    case Step::wifi:
        addWifi(*page);
        break;
    case Step::backup:
        addBackup(*page);
        break;
    case Step::settings:
        addSettings(*page);
        break;
    case Step::scan:
        addScan(*page);
        break;
    case Step::start:
        addStart(*page);
        break;
    }
    return m_page;
}

// Shows fixed text only and adds no status row, so m_status stays null on this page.
void SetupGuideView::addWelcome(QVBoxLayout& page)
{
    page.addWidget(GuideParts::text(
        "Sorrelby shows every app on your iPhone or iPad: how big it is, what it keeps, when you last used it and what "
        "it can ask for. Then it helps you remove what you don't need, tidy the Home Screen and free up space.",
        font(), m_page));
    page.addWidget(GuideParts::guidePoint(
        "lock.shield",
        "Nothing about your device leaves this computer. There's no account; Sorrelby only fetches public "
        "information: App Store details, Apple's list of software updates, and its own updates.",
        m_page));
    page.addWidget(GuideParts::guidePoint(
        "hand.raised", "Nothing changes on the device unless you say so. Every removal and Home Screen change asks first.",
        m_page));
    page.addWidget(GuideParts::guidePoint(
        "clock", "This takes about five minutes. You can skip any step and come back from Help \u203A Setup Guide.",
        m_page));
}

void SetupGuideView::addConnect(QVBoxLayout& page)
{
    const DeviceCore::ConnectionState& state = m_model.connectionState();
    // Takes the same arguments as the call in pageKey(), so the sentence in the key is the one on
    // the page.
    addStatus(page, connectStatus(state, !m_model.devices().empty(), m_model.osName()));
    page.addWidget(GuideParts::numberedSteps(
        {"Plug the iPhone or iPad into this computer with a cable that carries data (some charging-only cables don't).",
         "Unlock it with its passcode.",
         "When it asks \"Trust This Computer?\", tap Trust and enter the passcode."},
        m_page));
    QLabel* once = GuideParts::text("You only do this once per computer. After that, Sorrelby can also reach it over "
                                    "Wi-Fi, if the device is set to be seen there (next step).",
                                    ViewStyle::calloutFont(font()), m_page);
    ViewStyle::setTextColor(*once, ViewStyle::secondaryText(palette()));
    page.addWidget(once);
    // The button exists only while no device is ready, so m_lookForDevices can be null. A device
    // becoming ready changes the key, and the page is then rebuilt without the button.
    if (!state.isReady()) {
        m_lookForDevices = addButton(page, "Look for Devices");
        // The lambda holds the model and nothing of the page, so it doesn't matter to it if the
        // call leads to this page being replaced.
        connect(m_lookForDevices, &QPushButton::clicked, &m_model, [model = &m_model] { model->lookForDevices(); });
    }
}

void SetupGuideView::addWifi(QVBoxLayout& page)
{
    // The device word is part of the key, so these sentences follow a change from an iPhone to an
    // iPad.
    const QString word = fromUtf8(m_model.deviceWord());
    addStatus(page, wifiStatus(m_model.wifiSyncEnabled(), m_model.connectionState().isReady(), m_model.deviceWord()));
    page.addWidget(GuideParts::text("Optional: lets Sorrelby reach the " + word +
                                        " without the cable, when both are on the same Wi-Fi network.",
                                    font(), m_page));
    // Only the device's own computer tools can switch this on; nothing here can.
    QLabel* cannot = GuideParts::text("Sorrelby can't turn this on from this computer; the cable always works.",
                                      ViewStyle::calloutFont(font()), m_page);
    ViewStyle::setTextColor(*cannot, ViewStyle::secondaryText(palette()));
    page.addWidget(cannot);
    page.addWidget(GuideParts::numberedSteps({"Keep the " + word +
                                              " and this computer on the same network. It answers best when it's "
                                              "charging or recently unlocked."},
                                             m_page));
}

void SetupGuideView::addBackup(QVBoxLayout& page)
{
    const QString word = fromUtf8(m_model.deviceWord());
    // The wording of the dates is fixed when the row is made. pageKey() works it out again at each
    // refresh(), so the row is replaced at the first refresh after the wording has changed.
    addStatus(page, backupStatus(m_model.overview(), m_model.clock()->now()));
    page.addWidget(GuideParts::text("Deleting an app deletes what it kept on the " + word +
                                        ". A recent backup means you can get it back.",
                                    font(), m_page));
    // No backup to this computer can be started from here, so only the device's own step is given.
    page.addWidget(GuideParts::numberedSteps(
        {"On the " + word + ": Settings \u203A your name \u203A iCloud \u203A iCloud Backup \u203A Back Up Now."},
        m_page));
}

// The cards only describe what to change on the device. The large icons check box is the one
// control here, and it passes its value to the model.
void SetupGuideView::addSettings(QVBoxLayout& page)
{
    const std::string deviceWord = m_model.deviceWord();
    const QString word = fromUtf8(deviceWord);
    const QColor secondary = ViewStyle::secondaryText(palette());
    QLabel* intro = GuideParts::text("None of these are required. Each one makes part of Sorrelby more useful; change "
                                     "them on the " + word + " itself.",
                                     font(), m_page);
    ViewStyle::setTextColor(*intro, secondary);
    page.addWidget(intro);
    page.addWidget(GuideParts::settingCard(
        "Turn on App Privacy Report", "hand.raised.fill",
        "Settings \u203A Privacy & Security \u203A App Privacy Report \u203A Turn On App Privacy Report",
        "The " + word + " then records which apps use your location, camera, microphone and contacts. After a few "
        "days, save the report (Share button) and import it in Insights \u203A Privacy.",
        m_page));
    page.addWidget(GuideParts::settingCard(
        "Decide about Offload Unused Apps", "icloud.and.arrow.down", "Settings \u203A Apps \u203A App Store \u203A Offload Unused Apps",
        "On: the " + word + " removes apps you don't use when space runs low, keeping their data (they show with a "
        "cloud). Off: nothing is removed unless you do it, here or on the " + word + ". Sorrelby shows offloaded apps "
        "either way.",
        m_page));
    if (showsPadSection(m_model)) {
        // The card, the check box and the hint share a widget of their own, so they sit 6 apart
        // while the page's cards are 14 apart.
        auto* pad = new QWidget(m_page);
        auto* column = new QVBoxLayout(pad);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        QWidget* card = GuideParts::settingCard(
            "iPad: Larger App Icons", "square.grid.2x2", "Settings \u203A Home Screen & App Library \u203A Use Larger App Icons",
            "iPadOS doesn't tell a computer which it uses, so tell Sorrelby to match, for drawing and rearranging the "
            "Home Screen:",
            pad);
        column->addWidget(card);
        // The section can be visible with an iPhone selected, so this is tested separately from
        // showsPadSection().
        const bool isPad = deviceWord == "iPad";
        m_largeIcons = new QCheckBox("This iPad uses Larger App Icons (4 columns)", pad);
        ViewStyle::keepTickBoxVisible(*m_largeIcons);
        // Set before the connection below is made; otherwise filling in the model's value would
        // fire toggled and write it straight back.
        m_largeIcons->setChecked(m_model.homeScreenLargeIcons());
        m_largeIcons->setEnabled(isPad);
        connect(m_largeIcons, &QCheckBox::toggled, &m_model,
                [model = &m_model](bool ticked) { model->setHomeScreenLargeIcons(ticked); });
        column->addWidget(m_largeIcons);
        if (!isPad) {
            QLabel* select = GuideParts::text("Select the iPad to change this.", ViewStyle::captionFont(font()), pad);
            select->setObjectName("selectPad");
            ViewStyle::setTextColor(*select, ViewStyle::tertiaryText(palette()));
            column->addWidget(select);
        }
        page.addWidget(pad);
    }
    page.addWidget(GuideParts::settingCard(
        "Keep it unlocked while you work", "lock.open", "Settings \u203A Display & Brightness \u203A Auto-Lock",
        "Reading works while it's locked, but the " + word + " has to be unlocked to trust this computer, and a longer "
        "Auto-Lock helps over Wi-Fi.",
        m_page));
}

void SetupGuideView::addScan(QVBoxLayout& page)
{
    const QString word = fromUtf8(m_model.deviceWord());
    // Read once, so that the status row and the button judge the same state.
    const ScanFacts facts = scanFacts(m_model);
    const Status status = scanStatus(facts);
    addStatus(page, status);
    // These are the conditions under which scanStatus() says "Ready to scan."; in other states
    // m_scanNow stays null. Starting a scan changes the sentence and so the key, and the rebuilt
    // page has no button.
    if (!facts.scanning && !facts.scanned && facts.ready) {
        m_scanNow = addButton(page, "Scan Now");
        connect(m_scanNow, &QPushButton::clicked, &m_model, [model = &m_model] { model->scan(); });
    }
    page.addWidget(GuideParts::text("The first scan reads every app and asks the " + word +
                                        " to measure each one, which can take a minute or two. Sorrelby then looks up "
                                        "each app's public App Store details.",
                                    font(), m_page));
    QLabel* later = GuideParts::text("Some things build up over time: app use comes from reports the " + word +
                                         " writes each day, and Sorrelby collects them from now on, so \"Not Opened "
                                         "Lately\" gets more useful each week.",
                                     ViewStyle::calloutFont(font()), m_page);
    ViewStyle::setTextColor(*later, ViewStyle::secondaryText(palette()));
    page.addWidget(later);
}

void SetupGuideView::addStart(QVBoxLayout& page)
{
    page.addWidget(GuideParts::text("Pick where to begin. Everything else is in the sidebar.", font(), m_page));
    struct Choice {
        const char* symbol;
        const char* title;
        const char* detail;
        Page page;
    };
    // The order here is the order on the page, filled row by row from the left.
    const Choice choices[] = {
        {"externaldrive.fill.badge.minus", "Free up space", "Say how much you need; get safe suggestions.",
         Page::freeUpSpace},
        {"square.stack.3d.up.fill", "See every app", "Biggest first, with what each keeps.", Page::apps},
        {"square.grid.3x3.fill", "Tidy the Home Screen", "Drag apps and widgets, then Apply.", Page::homeScreen},
        {"hand.raised.fill", "Review privacy", "Who can ask for location, camera and more.", Page::insights},
        {"stethoscope", "Check-Up", "Battery, storage and backups in plain English.", Page::checkUp},
        {"square.grid.2x2.fill", "Dashboard", "Everything at a glance.", Page::dashboard},
    };
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    int index = 0;
    for (const Choice& choice : choices) {
        auto* card = new ChoiceCard(choice.symbol, choice.title, choice.detail, choice.page, m_page);
        // Copied because `choice` refers into a local array that is gone by the time a card is
        // clicked.
        const Page target = choice.page;
        // Goes through finish() instead of setting the page directly, so the guide is ended first
        // and the insights page gets its tab.
        connect(card, &QAbstractButton::clicked, this, [this, target] { finish(target); });
        // Integer division gives the row and the remainder the column: index 3 lands in row 1,
        // column 1, and the six choices fill three rows.
        grid->addWidget(card, index / 2, index % 2);
        m_choices.push_back(card);
        ++index;
    }
    // Equal stretch shares the width evenly, so longer text on one card doesn't claim a wider
    // column.
    for (int column = 0; column < 2; ++column) {
        grid->setColumnStretch(column, 1);
        grid->setColumnMinimumWidth(column, 10);
    }
    page.addLayout(grid);
}

} // namespace Sorrelby
