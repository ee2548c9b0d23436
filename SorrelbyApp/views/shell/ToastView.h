#pragma once
#include <QPointer>
#include <QRect>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QParallelAnimationGroup;
class QPropertyAnimation;
class QPushButton;
class QToolButton;

namespace Sorrelby {

class AppModel;
class Spinner;

// The application's one transient message, floating over the bottom of the main window: a status icon,
// the message, the toast's action and a close button. It only reflects the model's toast.
class ToastView final : public QWidget {
    Q_OBJECT

public:
    // The slide and fade that show, change and remove the panel.
    static constexpr int animationMilliseconds = 200;
    // The room the drawn shadow takes around the panel.
    static constexpr int shadowMargin = 12;

    // Where the widget goes in a host of `hostSize` for a panel of `panelSize` (shadow included): centred,
    // 44 points above the bottom edge and at least 20 from the sides.
    static QRect placement(QSize hostSize, QSize panelSize);

    // Lays itself over `host`, which it follows as it resizes.
    ToastView(AppModel& model, QWidget* host);

    // What the panel shows now (for tests and the accessibility name).
    QString message() const;
    bool showsSpinner() const;
    bool showsCheck() const;
    bool showsWarning() const;
    QPushButton* actionButton() const { return m_action; }
    QToolButton* closeButton() const { return m_close; }
    QParallelAnimationGroup* animation() const { return m_animation; }
    bool isShowing() const { return m_showing; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void place(bool animated);
    void animateTo(QPoint position, double opacity, bool hideAtEnd);

    AppModel& m_model;
    QPointer<QWidget> m_host;
    Spinner* m_spinner;
    QLabel* m_icon;
    QLabel* m_message;
    QPushButton* m_action;
    QToolButton* m_close;
    QGraphicsOpacityEffect* m_opacity;
    QParallelAnimationGroup* m_animation;
    QPropertyAnimation* m_slide;
    QPropertyAnimation* m_fade;
    bool m_showing = false;
    std::string m_styleSymbol;
};

} // namespace Sorrelby
