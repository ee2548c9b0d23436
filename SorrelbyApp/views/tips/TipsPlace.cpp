/*
 * Puts a tips overlay on the host, or dismisses it, when the model's tips or setup-guide flag
 * changes. An overlay already fading out counts as absent, so showing the tips again at that
 * moment makes a new one.
 */
#include "SorrelbyApp/views/tips/TipsPlace.h"

#include "SorrelbyApp/views/tips/TipsOverlay.h"

#include "SorrelbyApp/model/AppModel.h"

namespace Sorrelby {

TipsPlace::TipsPlace(AppModel& model, QWidget* host) : QObject(host), m_model(model), m_host(host)
{
    connect(&model, &AppModel::showTipsChanged, this, &TipsPlace::refresh);
    connect(&model, &AppModel::showSetupGuideChanged, this, &TipsPlace::refresh);
    refresh();
}

TipsOverlay* TipsPlace::overlay() const
{
    return m_overlay && !m_overlay->isDismissed() ? m_overlay.data() : nullptr;
}

void TipsPlace::refresh()
{
    const bool wanted = m_model.showTips() && !m_model.showSetupGuide();
    if (wanted && !overlay())
        m_overlay = new TipsOverlay(m_model, m_host);
    else if (!wanted && overlay())
        m_overlay->dismiss();
}

} // namespace Sorrelby
