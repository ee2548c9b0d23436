#pragma once
#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

class QGraphicsDropShadowEffect;
class QPainter;

namespace Sorrelby {

class AnimatedValue;

// The Recycle Bin's colours. The bin's own blue and purple, and the two tile colours, are the same in
// both appearances; the body, the lid, the outlines and the ground shadow are darker in the dark one.
struct RecycleBinColors {
    QColor blue;       // the mark's start, the first tile's top
    QColor purple;     // the mark's end, the badge, and what marks apps in the bin elsewhere
    QColor midBlue;    // tiles only
    QColor deepViolet; // tiles only
    QColor groundShadow;
    QColor bodyTop;
    QColor bodyBottom;
    QColor outline;
    QColor lid;

    static const RecycleBinColors& of(bool dark);
};

QColor recycleBinPurple();
QColor recycleBinBlue();

// The bin's body: sharp rim corners, narrowing to rounded bottom corners.
struct BinBody {
    static QPainterPath path(const QRectF& rect);
};

// Three 78° arcs of the largest circle in the rectangle, joined by straight lines, left open at the end.
// Angles run clockwise on screen, y down.
struct RecycleArrows {
    static QPainterPath path(const QRectF& rect);
};

// The three triangles at the arcs' ends, pointing on along the circle.
struct RecycleArrowHeads {
    static QPainterPath path(const QRectF& rect);
};

// The drawn Recycle Bin: the bin and its lid, a recycling mark, a ground shadow, up to three app tiles
// sticking out of the top and a badge with the count. Hidden from accessibility: the panel names it.
class TrashBinIcon final : public QWidget {
    Q_OBJECT

public:
    struct Tile {
        QPointF centre;
        double side = 0;
        double cornerRadius = 0;
        double rotation = 0; // degrees, clockwise on screen
        QColor top;
        QColor bottom;
        QColor outline;
        double outlineWidth = 0;
        double opacity = 0;
    };
    struct Badge {
        QString text;
        double fontSize = 0; // points
        double horizontalPadding = 0;
        double verticalPadding = 0;
        QPointF centre;
        QColor fill;
        QColor textColor;
    };
    // Everything the icon draws in a rectangle of `size` at its origin.
    struct Layout {
        QRectF groundShadow;
        QColor groundShadowColor;
        std::vector<Tile> tiles; // in drawing order
        QRectF body;             // `BinBody` in it
        QColor bodyTop;
        QColor bodyBottom;
        QColor bodyOutline;
        double bodyOutlineWidth = 0;
        QRectF mark; // the recycling mark's square
        double markStroke = 0;
        QColor markStart; // at the square's top left
        QColor markEnd;   // at its bottom right
        double markOpacity = 0;
        QRectF lid; // a capsule
        QColor lidFill;
        QColor lidOutline;   // when not targeted
        bool lidAccent = false; // outlined in the accent colour instead
        double lidOutlineWidth = 0;
        bool hasBadge = false;
        Badge badge;
        double lift = 0;        // upward offset of the whole icon
        double glowOpacity = 0; // of the accent glow around it
        double glowRadius = 0;
    };

    // The badge's text: the count below 100, else "99+".
    static QString badgeText(std::int64_t count);
    static Layout layout(std::int64_t count, bool targeted, bool dark, QSizeF size);
    // The tile table's entry (0, 1, 2), wherever its tile comes in.
    static Tile tile(std::size_t index, QSizeF size);

    // `frame` is the icon's own size; the widget adds room around it for the glow and the bounce.
    explicit TrashBinIcon(QSizeF frame = QSizeF(40, 46), QWidget* parent = nullptr);

    std::int64_t count() const { return m_count; }
    bool targeted() const { return m_targeted; }
    // Without animation for the first count shown.
    void setCount(std::int64_t count, bool animated = true);
    void setTargeted(bool targeted);
    // Scaled about the frame's bottom centre (the panel's bounce).
    void setScale(double scale);
    double scale() const { return m_scale; }

    QSizeF frame() const { return m_frame; }
    // The room on each side of the frame.
    static constexpr int margin = 9;
    // Where the frame lies in the widget.
    QRectF frameRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool isDark() const;
    void draw(QPainter& painter, const Layout& layout, double targetedShare) const;

    QSizeF m_frame;
    std::int64_t m_count = 0;
    bool m_targeted = false;
    double m_scale = 1;
    QString m_lastBadge;
    AnimatedValue* m_targetedShare; // 0 resting, 1 targeted
    std::array<AnimatedValue*, 3> m_tileShares; // 0 out of view, 1 in place
    AnimatedValue* m_badgeShare;
    QGraphicsDropShadowEffect* m_glow;
};

} // namespace Sorrelby
