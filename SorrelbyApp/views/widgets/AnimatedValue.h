#pragma once
#include <QEasingCurve>
#include <QObject>
#include <QVariantAnimation>

#include <functional>

namespace Sorrelby {

// A damped spring: the step response of a spring whose undamped period is `response` seconds, at
// `dampingFraction` of critical damping, run until it has settled to within 0.2 % of its target.
struct Spring {
    double response = 0.3;
    double dampingFraction = 0.65;

    // The spring's position `seconds` after it starts from 0 towards 1 (an underdamped one passes 1).
    double value(double seconds) const;
    // How long it takes to settle.
    int durationMs() const;
};

// A number that moves to its targets with a spring or an easing curve, from wherever it is; every step
// calls `changed`.
class AnimatedValue final : public QObject {
    Q_OBJECT

public:
    AnimatedValue(double value, std::function<void()> changed, QObject* parent);

    double value() const { return m_value; }
    double target() const { return m_target; }
    bool isMoving() const;

    void setValue(double value);
    void springTo(double target, Spring spring);
    void easeTo(double target, int durationMs, QEasingCurve curve);

private:
    void start(double target, int durationMs, std::function<double(double)> shape);

    double m_value;
    double m_target;
    double m_from = 0;
    std::function<double(double)> m_shape; // progress 0…1 to the share of the way
    std::function<void()> m_changed;
    QVariantAnimation m_animation;
};

} // namespace Sorrelby
