#pragma once
#include "SorrelbyApp/views/tips/Tip.h"

#include "SorrelbyApp/model/core/Page.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QSequentialAnimationGroup;
class QToolButton;

namespace Sorrelby {

class AppModel;

// The tour of tips in a speech bubble at the bottom trailing corner of the main window, beside a rocking
// leaf. Which tip shows and whether the tour shows live in the model; the box "Don't show this again"
// and the leaf's rocking are the overlay's own and start afresh each time it is made.
class TipsOverlay final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal bounce READ bounce WRITE setBounce)
    Q_PROPERTY(qreal appearance READ appearance WRITE setAppearance)

public:
    // Lays itself over `host`, which it follows as it resizes, and opens the shown tip's page.
    TipsOverlay(AppModel& model, QWidget* host);
    ~TipsOverlay() override;

    // The tip shown for the model's index, with the device word of the moment.
    Tip shownTip() const;
    int shownIndex() const;

    // Shows tip `index`, and its page when it has one.
    void goTo(int index);
    // Switches the main window to `page`; the Insights page opens on its privacy tab.
    void openPage(Page page);
    // Ends the tour, keeping it away from the next launches when the box is ticked.
    void close();
    // Fades out and goes; the model no longer shows the tour.
    void dismiss();
    bool isDismissed() const { return m_dismissed; }

    QWidget* bubble() const { return m_bubble; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* textLabel() const { return m_text; }
    QWidget* dotsView() const { return m_dots; }
    QCheckBox* dontShowAgainBox() const { return m_dontShowAgain; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* forwardButton() const { return m_forward; }
    QToolButton* closeButton() const { return m_close; }
    // The endless rocking of the leaf, and the fade and scale of a new tip.
    QSequentialAnimationGroup* rocking() const { return m_rocking; }
    QPropertyAnimation* entrance() const { return m_entrance; }

    qreal bounce() const { return m_bounce; }
    void setBounce(qreal value);
    qreal appearance() const { return m_appearance; }
    void setAppearance(qreal value);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void place();
    void enter();
    void leaveBehind();
    QRect mascotRect() const;
    // Return and Enter anywhere in the overlay's window press the forward button.
    bool takesReturn(QObject* watched, QEvent* event) const;

    AppModel& m_model;
    QPointer<QWidget> m_host;
    QWidget* m_bubble;
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_text;
    QToolButton* m_close;
    QWidget* m_dots;
    QCheckBox* m_dontShowAgain;
    QPushButton* m_back;
    QPushButton* m_forward;
    QSequentialAnimationGroup* m_rocking;
    QPropertyAnimation* m_entrance;
    QPropertyAnimation* m_exit = nullptr;
    qreal m_bounce = 0;
    qreal m_appearance = 1;
    bool m_dismissed = false;
    int m_shownID = -1;
};

} // namespace Sorrelby
