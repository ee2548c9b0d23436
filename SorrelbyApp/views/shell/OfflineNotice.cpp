/*
 * Tells the user that a page shows a saved scan, and offers to connect when the device is away. A
 * model signal calls refresh(), inputs() takes a snapshot of the model, and content() turns it
 * into a plain description without touching the model or any widget. refresh() then applies that
 * description to the bar and button, and paintEvent() reads the stored copy to decide on the
 * background.
 */
#include "SorrelbyApp/views/shell/OfflineNotice.h"

#include "SorrelbyApp/views/widgets/DateLabels.h"
#include "SorrelbyApp/views/widgets/NoticeBar.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace Sorrelby {

using ViewStyle::fromUtf8;

// The offline date wins: with both dates set the offline bar appears, and the cached date isn't
// looked at. With neither, the kind stays none and refresh() hides the widget.
OfflineNotice::Content OfflineNotice::content(const Inputs& in)
{
    Content content;
    if (in.offlineScanDate) {
        content.kind = Content::Kind::offline;
        content.symbol = "clock.arrow.circlepath";
        // With no selected device the search result is end(), as when the device has no message,
        // and both lead to the general text.
        const auto reach = in.selectedUDID ? in.reachMessage.find(*in.selectedUDID) : in.reachMessage.end();
        content.text = reach != in.reachMessage.end()
                           ? fromUtf8(reach->second)
                           : fromUtf8(in.deviceWord) + " not connected. Showing its scan from " +
                                 DateLabels::abbreviatedDateTime(*in.offlineScanDate) +
                                 "; Sorrelby keeps looking for it over USB and Wi-Fi.";
        if (in.selectedUDID) {
            // While the attempt runs the button stays in place but is disabled and reads
            // "Connecting…".
            const bool connecting = in.connectingNow.count(*in.selectedUDID) > 0;
            content.showsButton = true;
            content.buttonTitle = connecting ? "Connecting…" : "Connect Now";
            content.buttonEnabled = !connecting;
        }
    } else if (in.cachedScanDate) {
        content.kind = Content::Kind::rescan;
        content.symbol = "arrow.triangle.2.circlepath";
        content.text = "Showing the scan from " + DateLabels::abbreviatedDateTime(*in.cachedScanDate) +
                       " while Sorrelby reads the " + fromUtf8(in.deviceWord) +
                       " again. What changed appears as it's found.";
    }
    return content;
}

OfflineNotice::Inputs OfflineNotice::inputs(const AppModel& model)
{
    Inputs in;
    in.cachedScanDate = model.cachedScanDate();
    in.offlineScanDate = model.offlineScanDate();
    in.selectedUDID = model.selectedUDID();
    in.connectingNow = model.connectingNow();
    in.reachMessage = model.reachMessage();
    in.deviceWord = model.deviceWord();
    return in;
}

OfflineNotice::OfflineNotice(AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_bar(new NoticeBar({}, {}, this)), m_button(new QPushButton(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 12, 0);
    row->setSpacing(10);
    row->addWidget(m_bar, 1, Qt::AlignVCenter);
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    m_button->setAutoDefault(false);
    // Maximum keeps the row from growing taller than its size hint, so spare height goes to the
    // page.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (const auto& udid = m_model.selectedUDID()) {
            const std::string chosen = *udid;
            m_model.connectNow(chosen);
        }
    });
    for (auto signal : {&AppModel::cachedScanDateChanged, &AppModel::offlineScanDateChanged,
                        &AppModel::selectedUDIDChanged, &AppModel::connectingNowChanged,
                        &AppModel::reachMessageChanged, &AppModel::deviceInfoChanged, &AppModel::identitiesChanged})
        connect(&model, signal, this, &OfflineNotice::refresh);
    refresh();
}

void OfflineNotice::refresh()
{
    m_content = content(inputs(m_model));
    const bool offline = m_content.kind == Content::Kind::offline;
    setVisible(m_content.kind != Content::Kind::none);
    m_bar->setText(m_content.text);
    // Kind none has no symbol; the bar then keeps its last one, unseen because the whole widget is
    // hidden.
    if (!m_content.symbol.empty())
        m_bar->setSymbol(m_content.symbol);
    // In the offline row the row carries the tint, once, under the bar and the button alike.
    m_bar->setTinted(!offline);
    // The right margin of 12 is there to set the button off from the edge; without a button the
    // bar reaches the edge.
    layout()->setContentsMargins(0, 0, offline && m_content.showsButton ? 12 : 0, 0);
    m_button->setVisible(m_content.showsButton);
    m_button->setText(m_content.buttonTitle);
    m_button->setEnabled(m_content.buttonEnabled);
    // paintEvent() depends on the kind, so a repaint is requested even if no child widget changed.
    update();
}

void OfflineNotice::paintEvent(QPaintEvent*)
{
    if (m_content.kind != Content::Kind::offline)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), noticeTint());
}

} // namespace Sorrelby
