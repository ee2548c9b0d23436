#pragma once
#include <QAbstractButton>
#include <QFrame>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QLabel;

namespace Sorrelby {

class AnimatedValue;
class AppModel;
class ImageLoader;
class RecycleBinContents;
class RecycleBinPanel;
class TrashBinIcon;

// The Recycle Bin's popover: a popup frame beside the sidebar holding the bin's contents. Return
// empties the bin while that is allowed; a click elsewhere or Escape closes it.
class RecycleBinPopover final : public QFrame {
    Q_OBJECT

public:
    explicit RecycleBinPopover(RecycleBinPanel& panel);

    RecycleBinContents* contents() const;
    void setContents(RecycleBinContents* contents);

signals:
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    RecycleBinPanel& m_panel;
    QPointer<RecycleBinContents> m_contents;
};

// The Recycle Bin at the foot of the sidebar: the drawn bin with its count, a title and a caption. Apps
// dropped on it go into the bin; a click shows or hides the popover with its contents, which follows the
// model's `showTray`. The bin grows for a moment each time the bin gains apps.
class RecycleBinPanel final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr double bounceScale = 1.12;
    static constexpr int bounceMs = 220;

    // The caption: "Drop to add" while a drag hovers, "Empty · drag apps here", or "<n> app(s) · <size>".
    static QString caption(std::int64_t count, std::int64_t bytes, bool targeted);
    static QString toolTipText(std::int64_t count, std::int64_t bytes);
    static QString accessibleText(std::int64_t count);
    // The strings of a text drop, one per line.
    static std::vector<std::string> droppedStrings(const QString& text);

    explicit RecycleBinPanel(AppModel& model, QWidget* parent = nullptr);
    RecycleBinPanel(AppModel& model, ImageLoader& loader, QWidget* parent = nullptr);
    ~RecycleBinPanel() override;

    bool isTargeted() const { return m_targeted; }
    bool bounce() const { return m_bounce; }
    TrashBinIcon* icon() const { return m_icon; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* captionLabel() const { return m_caption; }
    // The popover while it is open.
    RecycleBinPopover* popover() const;
    // Where the popover opens, in global coordinates, for one of `size`.
    QPoint popoverPosition(QSize size) const;

signals:
    // The bin gained apps and the icon grows for a moment.
    void bounced();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void refreshTexts();
    void countChanged();
    void setTargeted(bool targeted);
    void setBounce(bool bounce);
    void followShowTray();
    void openPopover();
    void closePopover();
    void placeIcon();
    bool presentsPopover() const;

    AppModel& m_model;
    ImageLoader& m_loader;
    QWidget* m_iconFrame;
    TrashBinIcon* m_icon;
    QLabel* m_title;
    QLabel* m_caption;
    bool m_targeted = false;
    bool m_bounce = false;
    AnimatedValue* m_scale;
    std::int64_t m_seenCount;
    std::int64_t m_latestCount;
    bool m_countCheckPending = false;
    RecycleBinPopover* m_popover;
    bool m_closingPopover = false;
};

} // namespace Sorrelby
