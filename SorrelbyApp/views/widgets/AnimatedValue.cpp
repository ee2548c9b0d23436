/*
 * Moves a number towards a target over time and reports each step through a callback. springTo and
 * easeTo both reduce to start, which runs one linear 0 to 1 animation; a shape function bends that
 * progress into the share of the way covered.
 */
#include "SorrelbyApp/views/widgets/AnimatedValue.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Sorrelby {

namespace {

// The share of the distance still allowed when a spring counts as settled.
constexpr double settled = 0.002;

} // namespace

// Critical damping has its own formula, because the general one would divide by a damped frequency
// of 0. Higher fractions are clamped to 1.
double Spring::value(double seconds) const
{
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = std::clamp(dampingFraction, 0.01, 1.0);
    const double decay = std::exp(-zeta * omega * seconds);
    if (zeta >= 1.0)
        return 1 - decay * (1 + omega * seconds);
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    return 1 - decay * (std::cos(damped * seconds) + zeta * omega / damped * std::sin(damped * seconds));
}

// Solves for when the decaying envelope reaches the settled share. The defaults give ln(500) /
// (0.65 × 20.94), about 0.4565 s, rounded up to 457 ms.
int Spring::durationMs() const
{
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = std::clamp(dampingFraction, 0.01, 1.0);
    return static_cast<int>(std::ceil(std::log(1 / settled) / (zeta * omega) * 1000));
}

AnimatedValue::AnimatedValue(double value, std::function<void()> changed, QObject* parent)
    : QObject(parent), m_value(value), m_target(value), m_changed(std::move(changed))
{
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& progress) {
        const double p = progress.toDouble();
        // A spring ends near its target, not on it, so the last step takes the target exactly.
        m_value = p >= 1.0 ? m_target : m_from + (m_target - m_from) * m_shape(p);
        if (m_changed)
            m_changed();
    });
}

bool AnimatedValue::isMoving() const
{
    return m_animation.state() == QAbstractAnimation::Running;
}

// Jumps without animating. The callback runs only if the value really changes.
void AnimatedValue::setValue(double value)
{
    m_animation.stop();
    m_target = value;
    if (m_value == value)
        return;
    m_value = value;
    if (m_changed)
        m_changed();
}

void AnimatedValue::springTo(double target, Spring spring)
{
    const int duration = spring.durationMs();
    start(target, duration, [spring, duration](double p) { return spring.value(p * duration / 1000.0); });
}

void AnimatedValue::easeTo(double target, int durationMs, QEasingCurve curve)
{
    start(target, durationMs, [curve](double p) { return curve.valueForProgress(p); });
}

// Asking again for the current target leaves a running animation alone. A new target starts from
// the present value, so there is no jump. The fields are set before start() because the first step
// reads them.
void AnimatedValue::start(double target, int durationMs, std::function<double(double)> shape)
{
    if (target == m_target && (isMoving() || m_value == target))
        return;
    m_animation.stop();
    m_from = m_value;
    m_target = target;
    m_shape = std::move(shape);
    m_animation.setDuration(std::max(1, durationMs));
    m_animation.start();
}

} // namespace Sorrelby
