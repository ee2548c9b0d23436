/*
 * Lets coroutines sleep against a clock that is either the system's or one moved by hand.
 * ModelClock::sleep() suspends in a SleepAwaiter, which asks the clock's schedule() for a wake
 * call and also listens for cancellation; both paths meet in Sleeper::wake(), which resumes the
 * coroutine once. The real clock uses a QTimer for each sleep, while the virtual one keeps wake
 * calls in a map sorted by end time, which advance() works through, running the event loop between
 * them.
 */
#include "SorrelbyApp/model/core/ModelClock.h"

#include "SorrelbyApp/model/core/Tasks.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <coroutine>

namespace Sorrelby {

namespace {

// One sleeping coroutine; whichever comes first of its end and its handle's cancellation wakes it.
struct Sleeper {
    std::coroutine_handle<> coroutine;
    std::function<void()> cancelTimer;
    bool woken = false;

    static void wake(const std::shared_ptr<Sleeper>& sleeper)
    {
        if (sleeper->woken)
            return;
        // Set before anything else runs: the timer and a posted cancellation can both arrive, and
        // a coroutine must not be resumed twice.
        sleeper->woken = true;
        if (auto cancel = std::move(sleeper->cancelTimer))
            cancel();
        sleeper->coroutine.resume();
    }
};

class SleepAwaiter {
public:
    SleepAwaiter(std::function<std::function<void()>(std::function<void()>)> schedule, TaskHandle handle)
        : m_schedule(std::move(schedule)), m_handle(std::move(handle))
    {
    }

    bool await_ready() const noexcept { return m_handle.isCancelled(); }
    void await_suspend(std::coroutine_handle<> coroutine)
    {
        m_sleeper->coroutine = coroutine;
        // Weak, so a timer that fires after the awaiter is gone finds no sleeper and does nothing.
        std::weak_ptr<Sleeper> weak = m_sleeper;
        m_sleeper->cancelTimer = m_schedule([weak] {
            if (auto sleeper = weak.lock())
                Sleeper::wake(sleeper);
        });
        // The cancellation comes inside TaskHandle::cancel(); the task resumes from the event loop.
        m_onCancel = std::make_unique<std::stop_callback<std::function<void()>>>(
            m_handle.stopToken(), [sleeper = m_sleeper] { postToMainThread([sleeper] { Sleeper::wake(sleeper); }); });
    }
    void await_resume() const noexcept {}

private:
    std::function<std::function<void()>(std::function<void()>)> m_schedule;
    TaskHandle m_handle;
    std::shared_ptr<Sleeper> m_sleeper = std::make_shared<Sleeper>();
    std::unique_ptr<std::stop_callback<std::function<void()>>> m_onCancel; // heap: awaiters move
};

class RealClock final : public ModelClock {
public:
    DeviceCore::Date now() const override { return DeviceCore::Date::now(); }

protected:
    std::function<void()> schedule(double seconds, std::function<void()> wake) override
    {
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, [timer, wake = std::move(wake)] {
            timer->deleteLater();
            wake();
        });
        // Rounding up keeps part of a millisecond from being cut off: 0.0015 s becomes 2 ms.
        // Negative seconds count as 0, and the cap of 2.0e9 ms, about 23 days, fits a 32-bit
        // interval.
        const double milliseconds = std::ceil(std::max(0.0, seconds) * 1000);
        timer->start(std::chrono::milliseconds(static_cast<std::int64_t>(std::min(milliseconds, 2.0e9))));
        return [guard = QPointer<QTimer>(timer)] {
            if (guard) {
                guard->stop();
                guard->deleteLater();
            }
        };
    }
};

} // namespace

QCoro::Task<> ModelClock::sleep(double seconds, TaskHandle handle)
{
    std::function<std::function<void()>(std::function<void()>)> scheduler = [this, seconds](std::function<void()> wake) {
        return schedule(seconds, std::move(wake));
    };
    SleepAwaiter awaiter(std::move(scheduler), std::move(handle));
    co_await std::move(awaiter);
}

std::shared_ptr<ModelClock> ModelClock::real() { return std::make_shared<RealClock>(); }

VirtualClock::VirtualClock(DeviceCore::Date start) : m_now(start) {}

VirtualClock::~VirtualClock()
{
    *m_alive = false;
    // m_alive is already false, so the cancel functions these wakes call leave the map alone.
    for (auto& [key, wake] : m_sleepers)
        postToMainThread(std::move(wake));
}

std::function<void()> VirtualClock::schedule(double seconds, std::function<void()> wake)
{
    const Key key{m_now.secondsSince2001 + std::max(0.0, seconds), m_next++};
    m_sleepers.emplace(key, std::move(wake));
    return [this, alive = std::weak_ptr<bool>(m_alive), key] {
        if (auto living = alive.lock(); living && *living)
            m_sleepers.erase(key);
    };
}

void VirtualClock::advance(double seconds)
{
    const double end = m_now.secondsSince2001 + std::max(0.0, seconds);
    drainEvents();
    // The first entry is looked up anew each round because a woken task may sleep again inside the
    // span: from 0, a loop of 10 s sleeps under advance(25) wakes at 10 and 20 and leaves one for
    // 30.
    while (!m_sleepers.empty() && m_sleepers.begin()->first.first <= end) {
        auto first = m_sleepers.begin();
        m_now = DeviceCore::Date{std::max(m_now.secondsSince2001, first->first.first)};
        // Taken out of the map before the call, since waking may add or erase entries.
        std::function<void()> wake = std::move(first->second);
        m_sleepers.erase(first);
        wake();
        drainEvents();
    }
    m_now = DeviceCore::Date{end};
    drainEvents();
}

void drainEvents()
{
    // Work run in one pass may post more, hence the repeats; the fixed count ends it even when
    // work keeps posting itself.
    for (int pass = 0; pass < 20; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace Sorrelby
