#include "SorrelbyApp/views/widgets/CoalescedRefresh.h"

#include <QObject>
#include <QTimer>

namespace Sorrelby {

CoalescedRefresh::CoalescedRefresh(QObject* owner, std::function<void()> refresh)
    : m_owner(owner), m_refresh(std::move(refresh))
{
}

void CoalescedRefresh::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    // Kept by the owner, so the owner's end cancels the call together with this.
    QTimer::singleShot(0, m_owner, [this] {
        if (!m_scheduled)
            return;
        m_scheduled = false;
        m_refresh();
    });
}

} // namespace Sorrelby
