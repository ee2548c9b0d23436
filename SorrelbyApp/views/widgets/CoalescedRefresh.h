#pragma once
#include <functional>

class QObject;

namespace Sorrelby {

// One redraw for a burst of model signals: the first asks for it on the next turn of the event loop, the
// others join it. A redraw run directly in between takes the pending one's place.
class CoalescedRefresh {
public:
    // `owner` ends the pending redraw when it goes; the refresh runs in its thread.
    CoalescedRefresh(QObject* owner, std::function<void()> refresh);

    void schedule();
    // The redraw ran directly: nothing is pending any more.
    void ran() { m_scheduled = false; }
    bool isScheduled() const { return m_scheduled; }

private:
    QObject* m_owner;
    std::function<void()> m_refresh;
    bool m_scheduled = false;
};

} // namespace Sorrelby
