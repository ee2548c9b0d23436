#pragma once
#include "DeviceCore/homescreen/HomeScreenMetrics.h"

#include <QAbstractButton>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

namespace Sorrelby {

class AnimatedValue;
class AppModel;

// A phone outline of one panel (folded) or two (unfolded), drawn in the text colour of its segment.
namespace FoldGlyph {

constexpr QSizeF frame{22, 16};
constexpr double cornerRadius = 2.5;
constexpr double lineWidth = 1.4;

// The panels' outer edges, centred in the frame.
std::vector<QRectF> panels(bool open);
// The stroke's centre line: each panel inset by half the line, so the line lies inside its edge.
QPainterPath path(bool open);
void paint(QPainter& painter, const QPointF& topLeft, bool open, const QColor& color);

} // namespace FoldGlyph

// Chooses which posture of a foldable the editor draws: two capsule segments, "Closed" and "Open", on a
// pill. It only writes the posture it is bound to; the device is never told.
class FoldPoseSwitch final : public QWidget {
    Q_OBJECT

public:
    using Posture = DeviceCore::HomeScreenMetrics::FoldablePosture;
    struct Binding {
        std::function<Posture()> get;
        std::function<void(Posture)> set;
    };
    // The editor's binding: the model's chosen posture, else the device's own; choosing the device's own
    // stores none, so that the editor follows the device again.
    static Binding modelBinding(AppModel& model);

    explicit FoldPoseSwitch(Binding binding, QWidget* parent = nullptr);

    QAbstractButton* segment(Posture posture) const;
    Posture selection() const { return m_binding.get(); }
    // Where the highlight stands: 0 under "Closed", 1 under "Open"; it slides there after a click.
    double highlight() const;
    // Reads the binding again, after the model changed it.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr double inset = 3;
    static constexpr double spacing = 4;
    QRectF segmentRect(int index) const;
    void choose(Posture posture);

    Binding m_binding;
    std::array<QAbstractButton*, 2> m_segments{};
    AnimatedValue* m_highlight;
};

} // namespace Sorrelby
