#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/core/DeviceAwait.h"
#include "SorrelbyApp/model/core/Tasks.h"
#include "SorrelbyApp/model/homescreen/HomeScreenReports.h"
#include "SorrelbyApp/model/text/DateText.h"

#include <algorithm>

namespace Sorrelby {

using DeviceCore::DeviceSession;
using DeviceCore::HomeScreenState;
using DeviceCore::Result;

void AppModel::discardHomeScreenEdits()
{
    setEditedHomeScreen(std::nullopt);
    setHomeScreenMoveCount(0);
    setHomeScreenApplyMessage(std::nullopt);
}

std::uint64_t AppModel::beginHomeScreenWrite()
{
    setIsWritingHomeScreen(true);
    return ++m_homeScreenWrite;
}

void AppModel::endHomeScreenWrite(std::uint64_t write)
{
    // A connect or a detach cleared the mark of this write, and a later write may have set it again.
    if (m_isWritingHomeScreen && m_homeScreenWrite == write)
        setIsWritingHomeScreen(false);
}

void AppModel::applyHomeScreenEdits()
{
    setShowHomeScreenApply(false);
    if (m_isWritingHomeScreen || m_isDeletingPlaceholders)
        return;
    if (!m_session || !m_editedHomeScreen || !m_homeScreenState)
        return;
    const std::uint64_t write = beginHomeScreenWrite();
    QPointer<AppModel> self(this);
    spawn([self, session = m_session, udid = m_session->device().udid, edited = *m_editedHomeScreen,
           write](TaskHandle) { return applyRun(self, session, udid, edited, write); });
}

QCoro::Task<> AppModel::applyRun(QPointer<AppModel> model, std::shared_ptr<DeviceSession> session, std::string udid,
                                 HomeScreenState edited, std::uint64_t write)
{
    // After each wait the task goes on only while the model shows the device of this very session: a
    // layout read from one phone never becomes another's.
    const auto stale = [&model, &session, write] {
        if (!model)
            return true;
        if (model->m_session == session)
            return false;
        model->endHomeScreenWrite(write);
        return true;
    };
    if (stale())
        co_return;

    // The copy is of the layout the phone has now, which may have changed on the phone since it was read.
    auto readNow = [session](auto done) { session->homeScreenState(std::move(done)); };
    Result<HomeScreenState> current = co_await awaitCompletion<HomeScreenState>(readNow);
    if (stale())
        co_return;
    if (!current.ok()) {
        model->endHomeScreenWrite(write);
        model->setHomeScreenApplyMessage("Couldn't apply: " + current.error().guidance());
        co_return;
    }
    // Nothing is written without a copy of what it replaces.
    try {
        model->m_snapshots->save(*current, udid, model->m_clock->now());
    } catch (const std::exception& error) {
        model->endHomeScreenWrite(write);
        model->setHomeScreenApplyMessage(std::string("Couldn't apply: ") + error.what());
        co_return;
    }
    model->setHomeScreenSnapshots(model->m_snapshots->list(udid));
    const std::int64_t expected = edited.widgetCount();

    auto writeEdited = [session, edited](auto done) { session->setHomeScreenState(edited, std::move(done)); };
    Result<void> written = co_await awaitCompletion<void>(writeEdited);
    if (stale())
        co_return;
    if (!written.ok()) {
        model->endHomeScreenWrite(write);
        model->setHomeScreenApplyMessage("Couldn't apply: " + written.error().guidance());
        co_return;
    }

    auto readBack = [session](auto done) { session->homeScreenState(std::move(done)); };
    Result<HomeScreenState> back = co_await awaitCompletion<HomeScreenState>(readBack);
    if (stale())
        co_return;
    model->endHomeScreenWrite(write);
    if (!back.ok()) {
        // The phone has the new layout; the edits stay so that nothing looks undone.
        model->setHomeScreenApplyMessage("The " + model->deviceWord() +
                                         " took the new layout, but its Home Screen couldn't be read back to check: " +
                                         back.error().guidance());
        co_return;
    }
    model->setHomeScreenState(*back);
    model->setEditedHomeScreen(std::nullopt);
    model->setHomeScreenMoveCount(0);
    // The selection runs its step in every case: kept when the phone still has the widget, else cleared.
    std::optional<std::string> kept;
    if (model->m_selectedWidgetID)
        if (const auto widget = back->widget(*model->m_selectedWidgetID))
            kept = widget->id;
    model->setSelectedWidgetID(std::move(kept));
    model->setHomeScreenApplyMessage(applyReport(model->deviceWord(), expected, *current, edited, *back));
}

void AppModel::restoreHomeScreen(const HomeScreenSnapshots::Snapshot& snapshot)
{
    if (!m_session || m_isWritingHomeScreen || m_isDeletingPlaceholders)
        return;
    // Only a layout saved for the device shown goes back to it: a menu entry still open from another
    // device would put that device's layout on this one.
    if (std::none_of(m_homeScreenSnapshots.begin(), m_homeScreenSnapshots.end(),
                     [&](const HomeScreenSnapshots::Snapshot& saved) { return saved.url == snapshot.url; }))
        return;
    const std::uint64_t write = beginHomeScreenWrite();
    QPointer<AppModel> self(this);
    spawn([self, session = m_session, snapshot, write](TaskHandle) { return restoreRun(self, session, snapshot, write); });
}

QCoro::Task<> AppModel::restoreRun(QPointer<AppModel> model, std::shared_ptr<DeviceSession> session,
                                   HomeScreenSnapshots::Snapshot snapshot, std::uint64_t write)
{
    const auto stale = [&model, &session, write] {
        if (!model)
            return true;
        if (model->m_session == session)
            return false;
        model->endHomeScreenWrite(write);
        return true;
    };
    if (stale())
        co_return;

    std::optional<HomeScreenState> saved;
    try {
        saved = model->m_snapshots->load(snapshot);
    } catch (const std::exception& error) {
        model->endHomeScreenWrite(write);
        model->setHomeScreenApplyMessage(std::string("Couldn't restore: ") + error.what());
        co_return;
    }

    auto writeSaved = [session, state = *saved](auto done) { session->setHomeScreenState(state, std::move(done)); };
    Result<void> written = co_await awaitCompletion<void>(writeSaved);
    if (stale())
        co_return;
    if (!written.ok()) {
        model->endHomeScreenWrite(write);
        model->setHomeScreenApplyMessage("Couldn't restore: " + written.error().guidance());
        co_return;
    }

    auto readBack = [session](auto done) { session->homeScreenState(std::move(done)); };
    Result<HomeScreenState> back = co_await awaitCompletion<HomeScreenState>(readBack);
    if (stale())
        co_return;
    model->endHomeScreenWrite(write);
    if (!back.ok()) {
        model->setHomeScreenApplyMessage("The " + model->deviceWord() +
                                         " took the saved layout, but its Home Screen couldn't be read back to check: " +
                                         back.error().guidance());
        co_return;
    }
    model->setHomeScreenState(*back);
    model->setEditedHomeScreen(std::nullopt);
    model->setHomeScreenMoveCount(0);
    model->setHomeScreenApplyMessage("Restored the layout from " + DateText::current().numericDateShortTime(snapshot.date) +
                                     ".");
}

} // namespace Sorrelby
