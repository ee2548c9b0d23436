#pragma once
#include <QObject>
#include <QPointer>

class QWidget;

namespace Sorrelby {

class AppModel;
class TipsOverlay;

// The main window's place for the tips: a tour over `host` while the model shows the tips and not the
// setup guide, nothing otherwise, so that the tips never cover the guide.
class TipsPlace final : public QObject {
    Q_OBJECT

public:
    TipsPlace(AppModel& model, QWidget* host);

    // The tour on show, none while it is away or fading out.
    TipsOverlay* overlay() const;

private:
    void refresh();

    AppModel& m_model;
    QWidget* m_host;
    QPointer<TipsOverlay> m_overlay;
};

} // namespace Sorrelby
