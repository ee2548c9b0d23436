/*
 * Moves apps into a named folder on the phone's Home Screen, takes that folder apart again, and
 * keeps one trial record per device for the apps set aside that way. The public calls check the
 * model's state, show a working toast, take a write token from beginHomeScreenWrite and spawn a
 * task. Both tasks hand a plan to writeFolderPlan, which reads the phone's layout, lets the plan
 * change it, saves a snapshot, writes and reads back. The trial record is changed after the phone
 * has taken a layout, when the folder turns out to be gone, or when the trial is ended by hand.
 */
#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/core/DeviceAwait.h"
#include "SorrelbyApp/model/core/Tasks.h"
#include "SorrelbyApp/model/homescreen/FolderLookup.h"
#include "SorrelbyApp/model/privacy/PrivacyReviewFolder.h"

#include <algorithm>

namespace Sorrelby {

using DeviceCore::DeviceError;
using DeviceCore::DeviceSession;
using DeviceCore::HomeScreenLayout;
using DeviceCore::HomeScreenState;
using DeviceCore::Result;

namespace {

// The device's UDID is appended, so each phone has its own trial record. Reading, saving and
// removing must build the key the same way.
const std::string trialKeyPrefix = "trial.maybeDelete.";

// 1 gives "1 app"; 0 and 2 give "0 apps" and "2 apps".
std::string appCount(std::size_t count) { return std::to_string(count) + (count == 1 ? " app" : " apps"); }

std::string curlyQuoted(const std::string& name) { return "\u201C" + name + "\u201D"; }

// The given apps that have a place in the layout (on a page, in the Dock or in a folder), in their order.
std::vector<std::string> onHomeScreen(const std::set<std::string>& bundleIDs, const HomeScreenLayout& layout)
{
    // The input is a set, so the result is sorted by bundle ID and has no duplicates. The plan in
    // deviceFolderRun counts on that when it subtracts the two sizes.
    std::vector<std::string> found;
    for (const std::string& id : bundleIDs)
        if (layout.location(id))
            found.push_back(id);
    return found;
}

// The folders of that name standing in the Dock or on a page.
std::size_t foldersNamed(const std::string& name, const HomeScreenState& state)
{
    // A count rather than a yes or no, because names may repeat: takeOutRun compares the number
    // before and after its write.
    const HomeScreenLayout layout = state.layout();
    std::size_t count = 0;
    const auto add = [&](const std::vector<HomeScreenLayout::Item>& items) {
        for (const auto& item : items)
            if (const auto* folder = item.asFolder(); folder && folder->name == name)
                ++count;
    };
    add(layout.dock);
    for (const auto& page : layout.pages)
        add(page);
    return count;
}

// Used twice: for the layout the model holds, before a task starts, and for the layout just read
// from the phone, inside the plan.
const std::string onlyInAppLibrary =
    "Those apps are only in the App Library, not on the Home Screen, so there's nothing to move.";
// For apps that do have a place on the Home Screen but no row in m_allRows.
const std::string notInScan = "Those apps aren't in the current scan, so there's nothing to move.";

// Reads the phone's layout once more after a read-back failed, into the model while it still shows that
// phone with the layout written and nothing writes: a later write or scan brings its own. A failure says
// nothing.
QCoro::Task<> readLayoutAgain(QPointer<AppModel> model, std::shared_ptr<DeviceSession> session, HomeScreenState written)
{
    // The coroutine shares ownership of the session, so that outlives the wait. The model is held
    // weakly and may be gone afterwards, which is why it is tested before its state is looked at.
    auto read = [session](auto done) { session->homeScreenState(std::move(done)); };
    Result<HomeScreenState> state = co_await awaitCompletion<HomeScreenState>(read);
    if (state.ok() && model && model->session() == session && !model->isWritingHomeScreen() &&
        model->homeScreenState() == written)
        model->setHomeScreenState(*state);
}

} // namespace

std::optional<MaybeDeleteTrial> AppModel::maybeDeleteTrial() const
{
    // No device selected reads the same as no trial stored.
    if (!m_selectedUDID)
        return std::nullopt;
    return maybeDeleteTrialOf(*m_selectedUDID);
}

// Takes the UDID instead of using the selection, so a task can look up the trial of the phone it
// was started for.
std::optional<MaybeDeleteTrial> AppModel::maybeDeleteTrialOf(const std::string& udid) const
{
    const std::optional<DeviceCore::Bytes> data = m_defaults->data(trialKeyPrefix + udid);
    if (!data)
        return std::nullopt;
    // The stored bytes are the encoded text unchanged, the reverse of what saveMaybeDeleteTrial
    // writes.
    return MaybeDeleteTrial::decode(std::string(data->begin(), data->end()));
}

std::set<std::string> AppModel::trialOpened() const
{
    // An empty result can mean no device, no trial, or a trial with nothing opened yet.
    const std::optional<MaybeDeleteTrial> trial = maybeDeleteTrial();
    if (!trial)
        return {};
    // maybeDeleteTrial returns a trial only with a device selected, so the UDID has a value here.
    return trial->opened(m_healthStore->usageEvents(*m_selectedUDID));
}

bool AppModel::trialHasReports() const
{
    const std::optional<MaybeDeleteTrial> trial = maybeDeleteTrial();
    if (!trial)
        return false;
    // The UDID has a value here for the same reason as in trialOpened.
    return trial->hasReports(m_healthStore->usageEvents(*m_selectedUDID));
}

void AppModel::saveMaybeDeleteTrial(const std::optional<MaybeDeleteTrial>& trial, const std::string& udid)
{
    // Stays empty when no trial is given and also when encoding throws. Both cases remove the
    // stored entry below, so a failed encoding does not leave the earlier trial standing.
    std::optional<std::string> text;
    if (trial) {
        try {
            text = trial->encoded();
        } catch (const std::exception&) {
            // A name that is not UTF-8 can't be stored; no trial is better than a broken one.
        }
    }
    if (text)
        m_defaults->set(trialKeyPrefix + udid, DeviceCore::Bytes(text->begin(), text->end()));
    else
        m_defaults->remove(trialKeyPrefix + udid);
    // The tick grows on each call, also when there was nothing to remove.
    setTrialTick(m_trialTick + 1);
}

void AppModel::startMaybeDeleteTrial(const std::set<std::string>& bundleIDs)
{
    // Nothing is stored yet. The true makes deviceFolderRun save the trial once the phone has
    // taken the layout, so a failed move starts none.
    moveAppsToDeviceFolder(bundleIDs, MaybeDeleteTrial::folderName, true,
                           "In two weeks Sorrelby shows which you opened.");
}

void AppModel::moveToPrivacyReviewFolder(const std::set<std::string>& bundleIDs)
{
    // With false the same move runs without a trial record, and its messages go to the toast
    // alone.
    moveAppsToDeviceFolder(bundleIDs, PrivacyReviewFolder::name, false,
                           "Open each one's Settings on the " + deviceWord() +
                               " to check what it can use; the Privacy Checklist lists where.");
}

void AppModel::moveAppsToDeviceFolder(const std::set<std::string>& bundleIDs, const std::string& named,
                                      bool startTrial, const std::string& afterNote)
{
    // Returns without a message: there is no device to write to, no layout to judge by, or nothing
    // to move.
    if (!m_session || !m_deviceInfo || !m_homeScreenState || bundleIDs.empty())
        return;
    // One write of the Home Screen at a time: two writes from different bases would undo each other.
    if (m_isWritingHomeScreen || m_isDeletingPlaceholders)
        return;
    // Counted on the layout the model last read, to turn down a pointless move early and to word
    // the toast. The plan counts again on a fresh layout, so the final number can differ.
    const std::size_t found = onHomeScreen(bundleIDs, m_homeScreenState->layout()).size();
    if (found == 0) {
        showToast(onlyInAppLibrary, Toast::Style::problem, std::nullopt, std::nullopt, 9);
        if (startTrial)
            setTrialMessage(onlyInAppLibrary);
        return;
    }
    showToast("Moving " + appCount(found) + " into the " + curlyQuoted(named) + " folder on the " + deviceWord() + "\u2026",
              Toast::Style::working, std::nullopt, std::nullopt, 0);
    // The token goes with the task. writeFolderPlan gives it back through endHomeScreenWrite when
    // it stops or finishes, as long as the model still exists.
    const std::uint64_t write = beginHomeScreenWrite();
    QPointer<AppModel> self(this);
    // Session and UDID are captured now, so choosing another device later can't redirect the
    // write. deviceFolderRun takes its parameters by value because, as a coroutine, it can outlive
    // this lambda and its captures.
    spawn([self, session = m_session, udid = m_deviceInfo->udid, bundleIDs, named, startTrial, afterNote,
           write](TaskHandle) { return deviceFolderRun(self, session, udid, bundleIDs, named, startTrial, afterNote, write); });
}

// Returns the layout to judge the result by, with `unchecked` set when the phone took the write
// but couldn't be read back. An empty result means there is nothing more to do: `fail` or the plan
// has told the user, or the model is gone. The model comes by reference, so the caller must await
// this call and keep its own pointer alive meanwhile.
QCoro::Task<std::optional<AppModel::FolderWrite>>
AppModel::writeFolderPlan(const QPointer<AppModel>& model, std::shared_ptr<DeviceSession> session, std::string udid,
                          std::uint64_t write, FolderPlan plan, FolderFailure fail)
{
    // Ends the write before reporting. The true says that the phone is still the one shown. The
    // return type is spelled out so that the result can be passed straight to co_return.
    const auto stop = [&model, write, &fail](const std::string& reason) {
        model->endHomeScreenWrite(write);
        fail(reason, true);
        return std::optional<FolderWrite>();
    };
    // After each wait the task goes on only while the model still shows this session's device; a layout
    // or a trial of one phone never reaches another.
    const auto stale = [&model, &session, write, &fail] {
        // With the model gone there is no write to end and nowhere to show a message.
        if (!model)
            return true;
        // Sessions are compared, not UDIDs, so the same phone under a new session counts as stale
        // too.
        if (model->m_session == session)
            return false;
        // The model lives on with another session or none, so its write still has to be ended, or
        // the token would stay open.
        model->endHomeScreenWrite(write);
        fail(DeviceError::disconnected().guidance(), false);
        return true;
    };
    if (stale())
        co_return std::nullopt;

    // The phone's layout as it is now: what the owner changed on it since the last read is kept, and the
    // snapshot holds what the phone really had.
    auto readNow = [session](auto done) { session->homeScreenState(std::move(done)); };
    Result<HomeScreenState> current = co_await awaitCompletion<HomeScreenState>(readNow);
    if (stale())
        co_return std::nullopt;
    if (!current.ok())
        co_return stop(current.error().guidance());

    std::optional<HomeScreenState> planned;
    try {
        // A plan has three outcomes: a layout to write, an empty result after it has told the user
        // itself, or an exception whose text becomes the failure message.
        planned = plan(*current);
    } catch (const std::exception& error) {
        co_return stop(error.what());
    }
    if (!planned) {
        // No `fail` here, since it would cover the message the plan has just shown.
        model->endHomeScreenWrite(write);
        co_return std::nullopt;
    }
    try {
        // Comes before the write, and a failed save stops the run, so the phone isn't changed
        // without its earlier layout being kept. If the write then fails, the snapshot stays.
        model->m_snapshots->save(*current, udid, model->m_clock->now());
    } catch (const std::exception& error) {
        co_return stop(error.what());
    }
    model->setHomeScreenSnapshots(model->m_snapshots->list(udid));

    auto writePlanned = [session, state = *planned](auto done) { session->setHomeScreenState(state, std::move(done)); };
    Result<void> written = co_await awaitCompletion<void>(writePlanned);
    if (stale())
        co_return std::nullopt;
    if (!written.ok())
        co_return stop(written.error().guidance());
    // A successful write doesn't prove that the phone kept the layout, so it is read again and the
    // callers compare.
    auto readBack = [session](auto done) { session->homeScreenState(std::move(done)); };
    Result<HomeScreenState> back = co_await awaitCompletion<HomeScreenState>(readBack);
    if (stale())
        co_return std::nullopt;
    // Has to come before readLayoutAgain is spawned below, because that gives up while the model
    // is still writing.
    model->endHomeScreenWrite(write);
    if (!back.ok()) {
        // The phone has the layout written: the model shows that one until it can read the phone's own.
        model->setHomeScreenState(*planned);
        // Spawned after the model was given the planned layout: readLayoutAgain replaces the state
        // only if it still equals the one passed here.
        spawn([model, session, written = *planned](TaskHandle) { return readLayoutAgain(model, session, written); });
        co_return FolderWrite{*planned, back.error().guidance()};
    }
    // This is the phone's own layout, which may differ from the plan. The caller decides whether
    // that counts as success.
    model->setHomeScreenState(*back);
    co_return FolderWrite{*back, std::nullopt};
}

QCoro::Task<> AppModel::deviceFolderRun(QPointer<AppModel> model, std::shared_ptr<DeviceSession> session,
                                        std::string udid, std::set<std::string> bundleIDs, std::string named,
                                        bool startTrial, std::string afterNote, std::uint64_t write)
{
    // For a trial the text goes to the trial message as well as the toast.
    const auto say = [&model, startTrial](const std::string& message, double seconds) {
        if (startTrial)
            model->setTrialMessage(message);
        model->showToast(message, Toast::Style::problem, std::nullopt, std::nullopt, seconds);
    };
    // A failure makes or changes no trial; a device no longer shown gets no trial message either.
    const auto fail = [&model, &say](const std::string& reason, bool shown) {
        const std::string message = "Couldn't move them: " + reason;
        if (shown)
            say(message, 14);
        else
            model->showToast(message, Toast::Style::problem, std::nullopt, std::nullopt, 14);
    };
    // The plan fills these two through references while this coroutine waits in writeFolderPlan.
    // They live in its frame, so they can be read after the co_await.
    std::vector<std::string> moved;
    std::size_t leftOut = 0;
    const auto plan = [&](const HomeScreenState& current) -> std::optional<HomeScreenState> {
        const std::vector<std::string> placed = onHomeScreen(bundleIDs, current.layout());
        if (placed.empty()) {
            say(onlyInAppLibrary, 9);
            return std::nullopt;
        }
        // With 5 apps asked for and 3 placed, leftOut is 2. Apps that are placed but have no row
        // are not counted in it.
        leftOut = bundleIDs.size() - placed.size();
        // The apps with a row, largest first; the others drop out.
        std::vector<AppRow> rows;
        // Rows can repeat a bundle ID. The first one is kept, so that no app is moved or counted
        // twice.
        for (const AppRow& row : model->m_allRows)
            if (std::find(placed.begin(), placed.end(), row.bundleID()) != placed.end() &&
                std::none_of(rows.begin(), rows.end(),
                             [&](const AppRow& kept) { return kept.bundleID() == row.bundleID(); }))
                rows.push_back(row);
        // Stable, so apps of equal size keep their order from m_allRows.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const AppRow& a, const AppRow& b) { return a.totalSizeSort() > b.totalSizeSort(); });
        // This order is also the order of moving, and the first entry, the largest app, later
        // gives the page number and the toast's button.
        for (const AppRow& row : rows)
            moved.push_back(row.bundleID());
        if (moved.empty()) {
            say(notInScan, 9);
            return std::nullopt;
        }
        const auto inFolder = current.appsInFolder(named);
        // Without a folder of that name one is created holding the apps in `moved`. Otherwise they
        // are added to the existing folder one by one.
        if (!inFolder)
            return current.creatingFolder(named, moved, std::nullopt, model->activeMetrics());
        HomeScreenState state = current;
        for (const std::string& id : moved) {
            // An app already inside is not moved again but stays in `moved`, so the read-back
            // check and the trial cover it too.
            if (std::find(inFolder->begin(), inFolder->end(), id) != inFolder->end())
                continue;
            // Looked up again each time: a move may shift the folder's place.
            const auto destination = folderDestination(named, state);
            // The throw leaves the plan, so the moves made so far are dropped with it and nothing
            // is written.
            if (!destination)
                throw HomeScreenState::EditError::invalidDestination();
            // Each move starts from the result of the one before. Starting from `current` would
            // keep just the last app's move.
            state = state.movingReportingDisplaced(id, *destination, model->activeMetrics(),
                                                   HomeScreenState::PageFullPolicy::refuse)
                        .state;
        }
        return state;
    };
    const std::optional<FolderWrite> written = co_await writeFolderPlan(model, session, udid, write, plan, fail);
    if (!written || !model)
        co_return;
    const HomeScreenState& back = written->state;
    const std::optional<std::string>& unchecked = written->unchecked;
    const auto keepTrial = [&] {
        if (!startTrial)
            return;
        // A running trial is extended and not restarted: one holding A and B, after moving B and
        // C, holds A, B and C and keeps its first date. A new one begins at the present time.
        MaybeDeleteTrial trial = model->maybeDeleteTrialOf(udid).value_or(MaybeDeleteTrial{model->m_clock->now(), {}});
        for (const std::string& id : moved)
            if (std::find(trial.apps.begin(), trial.apps.end(), id) == trial.apps.end())
                trial.apps.push_back(id);
        model->saveMaybeDeleteTrial(trial, udid);
    };
    // The phone took the write; only what it holds now is unknown. The trial follows what was written.
    if (unchecked) {
        // Saved although the check failed, because the phone accepted the write.
        keepTrial();
        const std::string message = "The " + model->deviceWord() + " took the new layout with " +
                                    appCount(moved.size()) + " in the " + curlyQuoted(named) +
                                    " folder, but its Home Screen couldn't be read back to check: " +
                                    *unchecked + " " + afterNote;
        say(message, 14);
        co_return;
    }
    // A phone may take the write and keep its old layout: no success, and no trial, without the folder.
    const std::vector<std::string> inFolder = back.appsInFolder(named).value_or(std::vector<std::string>{});
    // One missing app fails the whole move. A missing folder reads as an empty list and fails as
    // well, since the plan never lets an empty `moved` through. Other apps in the folder don't
    // matter.
    if (std::any_of(moved.begin(), moved.end(), [&](const std::string& id) {
            return std::find(inFolder.begin(), inFolder.end(), id) == inFolder.end();
        })) {
        fail("the " + model->deviceWord() + "'s Home Screen read back without them in the " + curlyQuoted(named) +
                 " folder.",
             true);
        co_return;
    }

    // Reached only after the apps were seen in the folder, so a layout the phone didn't keep
    // starts no trial.
    keepTrial();

    const std::string word = model->deviceWord();
    std::string place = " on the " + word;
    // Pages count from 0 inside and from 1 in the message, so page 0 reads "page 1". A location
    // without a page keeps the general wording.
    if (const auto location = back.layout().location(moved.front()); location && location->container().page)
        place = " on page " + std::to_string(*location->container().page + 1) + " of the " + word + "'s Home Screen";
    std::string message = "Moved " + appCount(moved.size()) + " into the " + curlyQuoted(named) + " folder" + place + ". " +
                          afterNote;
    // 1 gives "1 other was only in the App Library, so it was left out"; 2 gives "2 others were",
    // with "they were".
    if (leftOut > 0)
        message += " " + std::to_string(leftOut) + " other" + (leftOut == 1 ? " was" : "s were") +
                   " only in the App Library, so " + (leftOut == 1 ? "it was" : "they were") + " left out.";
    if (startTrial)
        model->setTrialMessage(message);
    model->showToast(message, Toast::Style::success, "Show on Home Screen", Toast::Action::showOnHomeScreen(moved.front()),
                     14);
}

void AppModel::takeAppsOutOfMaybeDeleteFolder()
{
    if (!m_session || !m_deviceInfo || !m_homeScreenState)
        return;
    if (m_isWritingHomeScreen || m_isDeletingPlaceholders)
        return;
    // If the model's layout already lacks the folder, the trial ends here without a task or a
    // write.
    if (!folderPosition(MaybeDeleteTrial::folderName, *m_homeScreenState)) {
        folderGone(m_deviceInfo->udid);
        return;
    }
    showToast(std::string("Taking the apps out of ") + curlyQuoted(MaybeDeleteTrial::folderName) + "\u2026",
              Toast::Style::working, std::nullopt, std::nullopt, 0);
    // Taken after the checks above, so that the early returns leave no write open.
    const std::uint64_t write = beginHomeScreenWrite();
    QPointer<AppModel> self(this);
    spawn([self, session = m_session, udid = m_deviceInfo->udid, write](TaskHandle) {
        return takeOutRun(self, session, udid, write);
    });
}

QCoro::Task<> AppModel::takeOutRun(QPointer<AppModel> model, std::shared_ptr<DeviceSession> session, std::string udid,
                                   std::uint64_t write)
{
    // A failed take-out leaves the trial and its message as they were.
    const auto fail = [&model](const std::string& reason, bool) {
        // The second argument, whether the phone is still shown, makes no difference here: either
        // way there is just a toast.
        model->showToast("Couldn't take them out: " + reason, Toast::Style::problem, std::nullopt, std::nullopt, 14);
    };
    std::size_t folders = 0;
    const auto plan = [&](const HomeScreenState& current) -> std::optional<HomeScreenState> {
        // Counted on the fresh layout before the folder is taken apart. With 2 of that name
        // before, reading back 1 is success and 2 is a failure.
        folders = foldersNamed(MaybeDeleteTrial::folderName, current);
        // The folder is found in the layout the phone has now, so that the right icon is taken apart.
        const std::optional<FolderPosition> position = folderPosition(MaybeDeleteTrial::folderName, current);
        if (!position) {
            // A folder the owner removed since the last read ends the trial as well.
            // writeFolderPlan sees the empty plan and ends the write.
            model->folderGone(udid);
            return std::nullopt;
        }
        return current.dissolvingFolder(position->page, position->folderIndex, model->activeMetrics());
    };
    const std::optional<FolderWrite> written = co_await writeFolderPlan(model, session, udid, write, plan, fail);
    if (!written || !model)
        co_return;
    const HomeScreenState& back = written->state;
    const std::optional<std::string>& unchecked = written->unchecked;
    // Another folder of that name may stay; the one taken apart must be gone.
    if (!unchecked && foldersNamed(MaybeDeleteTrial::folderName, back) >= folders) {
        fail("the " + model->deviceWord() + "'s Home Screen read back with the " +
                 curlyQuoted(MaybeDeleteTrial::folderName) + " folder still on it.",
             true);
        co_return;
    }
    // Edits made on the layout from before would put the folder back.
    model->setEditedHomeScreen(std::nullopt);
    if (model->m_homeScreenMoveCount != 0)
        model->setHomeScreenMoveCount(0);
    // Uses the UDID the task began with, so the record removed is that of the phone written to.
    model->saveMaybeDeleteTrial(std::nullopt, udid);
    model->setTrialMessage(std::nullopt);
    // The phone took the layout without the folder; only what it holds now is unknown.
    if (unchecked) {
        model->showToast("The " + model->deviceWord() + " took the new layout without " +
                             curlyQuoted(MaybeDeleteTrial::folderName) +
                             ", so the trial is over, but its Home Screen couldn't be read back to check: " +
                             *unchecked,
                         Toast::Style::problem, std::nullopt, std::nullopt, 14);
        co_return;
    }
    model->showToast(std::string("The apps are out of ") + curlyQuoted(MaybeDeleteTrial::folderName) + " and back on the " +
                         model->deviceWord() +
                         "'s Home Screen, and the trial is over. Home Screen \u203A Restore puts the layout from "
                         "before back.",
                     Toast::Style::success, std::nullopt, std::nullopt, 14);
}

void AppModel::folderGone(const std::string& udid)
{
    // Clears the record and its message but writes nothing to the phone. Called before a task
    // starts and from within a plan, so it must not begin or end a Home Screen write itself.
    saveMaybeDeleteTrial(std::nullopt, udid);
    setTrialMessage(std::nullopt);
    showToast(std::string("There's no ") + curlyQuoted(MaybeDeleteTrial::folderName) + " folder on the " + deviceWord() +
                  " any more, so the trial is over.",
              Toast::Style::success, std::nullopt, std::nullopt, 9);
}

void AppModel::endMaybeDeleteTrial()
{
    if (!m_selectedUDID)
        return;
    // Forgets the trial but leaves the folder and its apps on the phone as they are.
    saveMaybeDeleteTrial(std::nullopt, *m_selectedUDID);
    setTrialMessage(std::nullopt);
}

} // namespace Sorrelby
