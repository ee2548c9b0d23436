#pragma once
#include <QString>
#include <QWidget>

class QAction;
class QMenu;
class QToolButton;

namespace Sorrelby {

// The reinstall list's group in the window's toolbar: Share, QR Code, Include Removed, Clear Ticks and the
// Export menu. It only shows what its page tells it and reports what was pressed; the page acts.
class ReinstallToolbar final : public QWidget {
    Q_OBJECT

public:
    // What the group shows, worked out from the model and the page.
    struct State {
        bool hasEntries = false;
        bool hasTicks = false;
        bool includesRemoved = true;
        bool copied = false;
        bool operator==(const State&) const = default;
    };
    static QString copyTitle(bool copied);

    explicit ReinstallToolbar(QWidget* parent = nullptr);

    void setState(const State& state);

    QToolButton* shareButton() const { return m_share; }
    QToolButton* qrButton() const { return m_qr; }
    QToolButton* includeRemovedButton() const { return m_includeRemoved; }
    QToolButton* clearTicksButton() const { return m_clearTicks; }
    QToolButton* exportButton() const { return m_export; }
    QMenu* exportMenu() const { return m_menu; }
    QAction* openAction() const { return m_open; }
    QAction* printAction() const { return m_print; }
    QAction* copyAction() const { return m_copy; }
    QAction* saveHTMLAction() const { return m_saveHTML; }
    QAction* saveMarkdownAction() const { return m_saveMarkdown; }
    QAction* saveCSVAction() const { return m_saveCSV; }

signals:
    void shareRequested();
    void qrRequested();
    void includeRemovedToggled(bool include);
    void clearTicksRequested();

private:
    QToolButton* m_share;
    QToolButton* m_qr;
    QToolButton* m_includeRemoved;
    QToolButton* m_clearTicks;
    QToolButton* m_export;
    QMenu* m_menu;
    QAction* m_open;
    QAction* m_print;
    QAction* m_copy;
    QAction* m_saveHTML;
    QAction* m_saveMarkdown;
    QAction* m_saveCSV;
};

} // namespace Sorrelby
