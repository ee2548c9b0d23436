/*
 * Turns what the user does to Home Screen apps, folders and widgets into an edited copy of the
 * layout; nothing here writes to the device, which waits for applyHomeScreenEdits(). Most actions
 * go through editHomeScreen(), which takes the current state, lets a transform return a changed
 * one, and stores it or shows why it failed. Moving an app or a folder follows the same steps by
 * itself. Folder making and renaming take two stages: a pending request is set for a sheet, and
 * the answer counts only while that same request is still pending. Drops enter through
 * dropOnHomeScreen(), which tells the kinds apart by the payload's prefix.
 */
#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/homescreen/FolderNaming.h"
#include "SorrelbyApp/model/homescreen/HomeScreenReports.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <set>

namespace Sorrelby {

using DeviceCore::HomeScreenLayout;
using DeviceCore::HomeScreenState;
using DeviceCore::WidgetSpec;
using Destination = HomeScreenState::Destination;

namespace {

constexpr const char* newFolderName = "New Folder";

// White space and line breaks off both ends.
std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// A whole signed 64-bit decimal number: digits after at most one sign, nothing else.
std::optional<std::int64_t> wholeNumber(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A second sign fails here as well, since only digits may remain: "+-5" gives none, and so
    // does a lone "-".
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // The digits are read with their sign, so that the most negative number fits too.
    std::string signedDigits = negative ? "-" : "";
    signedDigits.append(text);
    std::int64_t value = 0;
    // std::from_chars reads a leading minus but refuses a plus, which is why the sign is taken off
    // above and only a minus put back. A number beyond 64 bits comes back as an error and gives
    // none.
    const auto [end, error] = std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    if (error != std::errc() || end != signedDigits.data() + signedDigits.size())
        return std::nullopt;
    return value;
}

} // namespace

// What can be edited.

bool AppModel::isEditingHomeScreen() const
{
    // There must be a layout, it must not belong to an offline scan, and its form must be one that
    // was recognised.
    const auto layout = homeScreen();
    return layout && !m_offlineScanDate && !layout->isUnrecognised();
}

std::vector<std::string> AppModel::homeScreenNotes() const
{
    const auto layout = homeScreen();
    if (!layout || !layout->isUnrecognised())
        return {};
    return {"The " + deviceWord() +
            " sent its Home Screen in a form this version of Sorrelby doesn't recognise, so it can't be shown or "
            "rearranged here. Nothing was changed. Scanning, the app list and everything else still work."};
}

// Editing.

void AppModel::storeHomeScreenEdit(HomeScreenState state)
{
    // Every stored edit adds one to the count, whether it concerns an app, a folder or a widget.
    // Discarding the edits, or an apply or restore that is read back, sets it to 0 again.
    setEditedHomeScreen(std::move(state));
    setHomeScreenMoveCount(m_homeScreenMoveCount + 1);
}

// An app without a name in the layout is called by its bundle identifier, so messages always have
// something to show.
std::string AppModel::homeScreenName(const HomeScreenLayout& layout, const std::string& bundleID) const
{
    return layout.name(bundleID).value_or(bundleID);
}

// `action` completes the sentence "Couldn't …", so it has to start with a verb. When the transform
// throws, the earlier edits and the count stay as they were and the result is false. False also
// comes back, without a message, when there is no state to edit.
bool AppModel::editHomeScreen(const std::string& action, const HomeScreenTransform& transform)
{
    const std::optional<HomeScreenState> base = currentHomeScreenState();
    if (!base)
        return false;
    std::optional<HomeScreenState> edited;
    try {
        edited = transform(*base);
    } catch (const std::exception& error) {
        // An edit error's text is its description; any other error gives its own text.
        setHomeScreenApplyMessage("Couldn't " + action + ": " + error.what() + ".");
        return false;
    }
    storeHomeScreenEdit(std::move(*edited));
    // Success clears the message, so a caller with a sentence of its own must set it after this
    // call returns.
    setHomeScreenApplyMessage(std::nullopt);
    return true;
}

// Doesn't use editHomeScreen(), because the move returns more than a state: the message is made
// from the whole MoveResult, displaced apps included.
void AppModel::moveHomeScreenApp(const std::string& bundleID, const Destination& to)
{
    const std::optional<HomeScreenState> base = currentHomeScreenState();
    if (!base)
        return;
    std::optional<HomeScreenState::MoveResult> result;
    try {
        result = base->movingReportingDisplaced(bundleID, to, activeMetrics(), m_homeScreenFullPolicy);
    } catch (const std::exception& error) {
        setHomeScreenApplyMessage("Couldn't move " + homeScreenName(base->layout(), bundleID) + ": " + error.what() + ".");
        return;
    }
    // The message gets the layout after the move, while the failure text above takes the app's
    // name from the layout before it.
    const HomeScreenLayout layout = result->state.layout();
    storeHomeScreenEdit(result->state);
    setHomeScreenApplyMessage(relocationMessage(*result, bundleID, layout));
}

// Folders.

std::string AppModel::suggestedFolderName(const std::vector<std::string>& bundleIDs) const
{
    std::vector<std::optional<std::string>> genres;
    genres.reserve(bundleIDs.size());
    // Each identifier adds one entry, in the order given; an app without a row adds an empty one,
    // so the list is as long as the input.
    for (const std::string& bundleID : bundleIDs) {
        const auto row = m_rowsByID.find(bundleID);
        if (row == m_rowsByID.end()) {
            genres.emplace_back();
            continue;
        }
        // A listing's primary genre wins even when it is empty; only a listing without one falls back.
        const AppStoreMetadata::StoreListing* listing = row->second.listing();
        if (listing && listing->primaryGenre) {
            genres.push_back(listing->primaryGenre);
            continue;
        }
        const auto& store = row->second.app().store;
        genres.push_back(store ? store->genre : std::nullopt);
    }
    return FolderNaming::suggestedName(genres);
}

// Dropping one app on another only prepares the request; the layout changes when createFolder()
// gets the answer. An app dropped on itself is ignored without a message.
void AppModel::requestFolder(const std::string& dropping, const std::string& onto)
{
    const std::optional<HomeScreenLayout> layout = homeScreen();
    if (!layout || dropping == onto)
        return;
    const auto target = layout->location(onto);
    if (!target) {
        setHomeScreenApplyMessage(homeScreenName(*layout, onto) + " isn't on the Home Screen.");
        return;
    }
    // A target that has a folder name already lies in a folder, and a new folder there would be
    // nested.
    if (target->folderName()) {
        setHomeScreenApplyMessage("A folder can't go inside another folder. Drop " + homeScreenName(*layout, dropping) +
                                  " on the folder itself to put it in.");
        return;
    }
    // The page is 0 only to fill the field: createFolder() makes a dropped folder from the two
    // apps and doesn't read the page.
    setPendingNewFolder(NewFolderRequest(NewFolderRequest::Dropped{dropping, onto}, suggestedFolderName({onto, dropping}),
                                         {dropping, onto}, 0));
}

// The variant for a folder whose apps are picked in the sheet; `starting` holds the apps already
// picked and may be empty.
void AppModel::requestFolder(const std::set<std::string>& starting)
{
    const std::optional<HomeScreenLayout> layout = homeScreen();
    if (!layout)
        return;
    const std::string name =
        starting.empty() ? newFolderName : suggestedFolderName(std::vector<std::string>(starting.begin(), starting.end()));
    // The new folder is proposed for the last page: three pages give 2. Without pages it is 0,
    // where the plain subtraction would give -1.
    const std::int64_t lastPage = layout->pages.empty() ? 0 : static_cast<std::int64_t>(layout->pages.size()) - 1;
    setPendingNewFolder(NewFolderRequest(NewFolderRequest::Chosen{}, name, starting, lastPage));
}

void AppModel::createFolder(const NewFolderRequest& answered)
{
    // The caller may hand in the pending request itself, which the next lines clear.
    const NewFolderRequest request = answered;
    // A request of a sheet closed meanwhile (another device connected, say) makes nothing.
    const bool shown = m_pendingNewFolder && m_pendingNewFolder->id == request.id;
    // `shown` has to be worked out before this line, which clears what it is compared with. The
    // request is gone from here on, even if the folder can't be made.
    setPendingNewFolder(std::nullopt);
    if (!shown)
        return;
    // A name of nothing but white space becomes the default name here, whereas renameFolder()
    // refuses it.
    std::string name = trimmed(request.name);
    if (name.empty())
        name = newFolderName;
    const std::optional<HomeScreenState> base = currentHomeScreenState();
    if (!base)
        return;
    // The names for the message are looked up in the layout before the edit.
    const HomeScreenLayout layout = base->layout();

    std::string made;
    bool done = false;
    if (const NewFolderRequest::Dropped* dropped = request.dropped()) {
        done = editHomeScreen("make the folder", [&](const HomeScreenState& state) {
            return state.makingFolder(name, dropped->dragged, dropped->target);
        });
        // The sentence is put together whether or not the edit worked; it is shown only when
        // `done` is true.
        made = "Made the folder \u201C" + name + "\u201D with " + homeScreenName(layout, dropped->target) + " and " +
               homeScreenName(layout, dropped->dragged) + ".";
    } else {
        // In the layout's order, each once, whatever order the sheet kept them in.
        std::vector<std::string> apps;
        std::set<std::string> taken;
        for (const std::string& id : layout.allBundleIDs())
            if (request.apps.count(id) && taken.insert(id).second)
                apps.push_back(id);
        // Picked apps that the layout no longer has were left out above, so this can be empty even
        // when the request wasn't. A single app is enough for a folder.
        if (apps.empty()) {
            setHomeScreenApplyMessage("Pick at least one app for the folder.");
            return;
        }
        done = editHomeScreen("make the folder", [&](const HomeScreenState& state) {
            return state.creatingFolder(name, apps, request.page, activeMetrics());
        });
        made = "Made the folder \u201C" + name + "\u201D with " + std::to_string(apps.size()) + " app" +
               (apps.size() == 1 ? "" : "s") + ".";
    }
    // Set after editHomeScreen(), which cleared the message. On failure its error text stays on
    // show.
    if (done)
        setHomeScreenApplyMessage(made + " It isn't on the " + deviceWord() + " until you click Apply.");
}

void AppModel::renameFolder(const FolderRenameRequest& answered)
{
    // The same order as in createFolder(): copy the request, compare the identifiers, and only
    // then clear the pending one.
    const FolderRenameRequest request = answered;
    const bool shown = m_pendingFolderRename && m_pendingFolderRename->id == request.id;
    setPendingFolderRename(std::nullopt);
    if (!shown)
        return;
    const std::string name = trimmed(request.name);
    if (name.empty()) {
        setHomeScreenApplyMessage("A folder needs a name.");
        return;
    }
    const bool done = editHomeScreen("rename the folder", [&](const HomeScreenState& state) {
        return state.renamingFolder(request.page, request.index, name);
    });
    if (done)
        setHomeScreenApplyMessage("Renamed the folder to \u201C" + name + "\u201D. It isn't renamed on the " +
                                  deviceWord() + " until you click Apply.");
}

// `name` serves only the message; the folder itself is found by `page` and `index`, so these must
// fit the current layout.
void AppModel::dissolveFolder(std::optional<std::int64_t> page, std::int64_t index, const std::string& name)
{
    const bool done = editHomeScreen("take the folder apart", [&](const HomeScreenState& state) {
        return state.dissolvingFolder(page, index, activeMetrics());
    });
    if (!done)
        return;
    // The open folder is closed only once the edit has worked; after a failure the folder still
    // exists and stays open.
    setOpenFolder(std::nullopt);
    setHomeScreenApplyMessage("Took the \u201C" + name + "\u201D folder apart; its apps are back on the page. Click "
                              "Apply to do the same on the " + deviceWord() + ".");
}

// Handles errors as editHomeScreen() does: a move that throws leaves the stored edits alone and
// shows the reason.
void AppModel::moveHomeScreenFolder(std::int64_t page, std::int64_t index, std::int64_t toPage,
                                    std::optional<std::int64_t> at)
{
    const std::optional<HomeScreenState> base = currentHomeScreenState();
    if (!base)
        return;
    std::optional<HomeScreenState> moved;
    try {
        moved = base->movingFolder(page, index, toPage, at, activeMetrics(), m_homeScreenFullPolicy);
    } catch (const std::exception& error) {
        setHomeScreenApplyMessage(std::string("Couldn't move the folder: ") + error.what() + ".");
        return;
    }
    // No sentence about where it went, even when the policy put it on another page.
    storeHomeScreenEdit(std::move(*moved));
    setHomeScreenApplyMessage(std::nullopt);
    setOpenFolder(std::nullopt);
}

// `index` counts every item of the page, not just the folders: a page with an app followed by a
// folder lists that folder with index 1. Only the pages are walked.
std::vector<AppModel::HomeScreenFolder> AppModel::homeScreenFolders() const
{
    const std::optional<HomeScreenLayout> layout = homeScreen();
    if (!layout)
        return {};
    std::vector<HomeScreenFolder> folders;
    for (std::size_t page = 0; page < layout->pages.size(); ++page)
        for (std::size_t index = 0; index < layout->pages[page].size(); ++index)
            if (const auto* folder = layout->pages[page][index].asFolder())
                folders.push_back({static_cast<std::int64_t>(page), static_cast<std::int64_t>(index), folder->name});
    return folders;
}

// Page 2, index 5 gives the prefix followed by "2:5". This is a position and not an identity, so
// it means the right folder only while the layout stays as it was when the drag began.
std::string AppModel::folderPayload(std::int64_t page, std::int64_t index)
{
    return std::string(folderDragPrefix) + std::to_string(page) + ":" + std::to_string(index);
}

std::optional<AppModel::FolderPayload> AppModel::parseFolderPayload(std::string_view payload)
{
    if (!payload.starts_with(folderDragPrefix))
        return std::nullopt;
    payload.remove_prefix(folderDragPrefix.size());
    std::vector<std::string_view> fields;
    // Empty fields are skipped, so "2::5" reads like "2:5", while "2" and "2:5:1" are refused
    // below for their number of fields.
    while (!payload.empty()) {
        const std::size_t colon = payload.find(':');
        const std::string_view field = payload.substr(0, colon);
        if (!field.empty())
            fields.push_back(field);
        if (colon == std::string_view::npos)
            break;
        payload.remove_prefix(colon + 1);
    }
    if (fields.size() != 2)
        return std::nullopt;
    const auto page = wholeNumber(fields[0]);
    const auto index = wholeNumber(fields[1]);
    // wholeNumber() accepts a sign, so negative positions have to be refused here.
    if (!page || !index || *page < 0 || *index < 0)
        return std::nullopt;
    return FolderPayload{*page, *index};
}

// Widgets.

std::optional<DeviceCore::HomeScreenWidget> AppModel::widgetAt(std::int64_t page, std::int64_t index) const
{
    const std::optional<HomeScreenState> state = currentHomeScreenState();
    if (!state)
        return std::nullopt;
    // A widget is matched by the page and index it carries itself; when none stands exactly there,
    // the result is empty.
    for (auto& widget : state->widgets())
        if (widget.page == page && widget.index == index)
            return widget;
    return std::nullopt;
}

std::vector<WidgetSpec> AppModel::widgetCatalogForDevice() const
{
    std::set<std::string> installed;
    for (const auto& app : m_apps)
        installed.insert(app.bundleID);
    std::set<std::string> builtIn;
    if (m_details.builtInApps)
        for (const auto& app : *m_details.builtInApps)
            builtIn.insert(app.bundleID);
    std::vector<WidgetSpec> offered;
    for (const WidgetSpec& spec : m_widgetCatalog) {
        // A widget is offered when its app is in the scan or among the built-in apps. Without a
        // list of built-in apps, or with an empty one, the "com.apple." prefix decides instead:
        // com.apple.news is then offered, but with a list that lacks it, it is not.
        const bool fits = installed.count(spec.container) ||
                          (builtIn.empty() ? spec.container.starts_with("com.apple.") : builtIn.count(spec.container) > 0);
        if (fits)
            offered.push_back(spec);
    }
    return offered;
}

// One spec makes a single widget and several make a stack, which here changes only the wording of
// a failure. No index is passed, so the place on the page is left to addingWidget().
bool AppModel::addWidget(const std::vector<WidgetSpec>& specs, std::int64_t toPage)
{
    return editHomeScreen(specs.size() < 2 ? "add the widget" : "add the stack", [&](const HomeScreenState& state) {
        return state.addingWidget(specs, toPage, std::nullopt, activeMetrics());
    });
}

void AppModel::moveWidget(const std::string& id, std::int64_t toPage, std::optional<std::int64_t> index)
{
    // The result can be ignored: on failure editHomeScreen() has already set the message, and
    // nothing else depends on the outcome.
    editHomeScreen("move the widget",
                   [&](const HomeScreenState& state) { return state.movingWidget(id, toPage, index, activeMetrics()); });
}

void AppModel::removeWidget(const std::string& id)
{
    // The selection is cleared only after a removal that worked, whichever widget was selected;
    // after a failure it stays.
    if (editHomeScreen("remove the widget", [&](const HomeScreenState& state) { return state.removingWidget(id); }))
        setSelectedWidgetID(std::nullopt);
}

void AppModel::removeWidgetElement(const std::string& id, std::int64_t at)
{
    // `at` is a position within the stack, not on the page. The selection is left alone, unlike in
    // removeWidget().
    editHomeScreen("remove that widget from the stack",
                   [&](const HomeScreenState& state) { return state.removingWidgetElement(id, at); });
}

void AppModel::reorderWidgetStack(const std::string& id, const std::vector<std::int64_t>& order)
{
    editHomeScreen("reorder the stack", [&](const HomeScreenState& state) { return state.reorderingWidgetStack(id, order); });
}

void AppModel::setTopWidget(const std::string& id, std::int64_t elementIndex)
{
    editHomeScreen("change the top widget",
                   [&](const HomeScreenState& state) { return state.settingTopWidget(id, elementIndex); });
}

void AppModel::setStackOptions(const std::string& id, std::optional<bool> smartRotate, std::optional<bool> suggestions)
{
    // An option that isn't set is handed on unset, not turned into false.
    editHomeScreen("change the stack's options", [&](const HomeScreenState& state) {
        return state.settingStackOptions(id, smartRotate, suggestions);
    });
}

void AppModel::stackWidget(const std::string& id, const std::string& onto)
{
    // The target may be the selected widget's identifier itself; the selection below takes a copy.
    const std::string target = onto;
    // The text in brackets is part of the failure message, so the user reads the rules for
    // stacking along with the reason. After success the target is selected, since the dragged
    // widget is now in its stack.
    if (editHomeScreen("stack those widgets (they must be the same size; a stack holds up to 10)",
                       [&](const HomeScreenState& state) { return state.stackingWidget(id, target); }))
        setSelectedWidgetID(target);
}

void AppModel::unstackWidgetElement(const std::string& id, std::int64_t at)
{
    // Unlike removeWidgetElement(), this hands over the metrics, as the widget taken out needs a
    // place on the page.
    editHomeScreen("take that widget out of the stack", [&](const HomeScreenState& state) {
        return state.unstackingWidgetElement(id, at, activeMetrics());
    });
}

void AppModel::dropOnHomeScreen(const std::string& payload, const Destination& at)
{
    // Null when the drop is on something other than a page. Folders and widgets are then turned
    // down with a message, while apps may go to any destination.
    const auto* onPage = std::get_if<Destination::Page>(&at.value);
    if (const auto folder = parseFolderPayload(payload)) {
        if (onPage)
            moveHomeScreenFolder(folder->page, folder->index, onPage->page, onPage->index);
        else
            setHomeScreenApplyMessage("A folder can only go on a page, not in the Dock or inside another folder.");
        return;
    }
    if (payload.starts_with(widgetDragPrefix)) {
        // Everything after the prefix is the identifier, colons included.
        const std::string id = payload.substr(widgetDragPrefix.size());
        if (onPage)
            moveWidget(id, onPage->page, onPage->index);
        else
            setHomeScreenApplyMessage("Widgets can only go on a page, not in the Dock or a folder.");
        return;
    }
    // A payload that matched neither kind above is taken as an app's bundle identifier, which
    // carries no prefix.
    moveHomeScreenApp(payload, at);
}

} // namespace Sorrelby
