/*
 * Shows the battery tile: a ring gauge with texts beside it and, with enough readings, a small
 * chart of health over time. The static content function asks BatteryHealthCard what to show and
 * packs the answer into card lines. makeLine then turns the gauge and chart lines into widgets and
 * leaves other kinds to DeviceCardView. The health figure travels in the gauge line's bar, the
 * chart's scale in the line's range, and the readings in its points.
 */
#include "SorrelbyApp/views/dashboard/BatteryHealthCardView.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/views/dashboard/BatteryHealthCard.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace Sorrelby {

namespace {

using C = CardLine::Colour;
using S = CardLine::Style;

// A ring filled in proportion to the health, its figure inside.
class Gauge final : public QWidget {
public:
    Gauge(double value, QString label, QColor tint, QWidget* parent)
        : QWidget(parent), m_value(value), m_label(std::move(label)), m_tint(tint)
    {
        setFixedSize(72, 72);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double thickness = 7;
        // A pen stroke is centred on its outline, so half of the 7 pixels falls outside the ring.
        // The inset of 7 on each side leaves a ring 58 wide in the 72 pixel widget and keeps the
        // stroke from being cut off.
        const QRectF ring = QRectF(rect()).adjusted(thickness, thickness, -thickness, -thickness);
        QColor track = m_tint;
        track.setAlphaF(0.2f);
        painter.setPen(QPen(track, thickness, Qt::SolidLine, Qt::RoundCap));
        painter.drawEllipse(ring);
        painter.setPen(QPen(m_tint, thickness, Qt::SolidLine, Qt::RoundCap));
        const double sweep = BatteryHealthCardView::gaugeSweep(m_value);
        // Qt counts arc angles in sixteenths of a degree from three o'clock, with positive values
        // anticlockwise. The arc thus starts at twelve and the minus sign runs it clockwise. For
        // 79.5 the sweep is 286.2 degrees, passed as -4579.
        painter.drawArc(ring, 90 * 16, -static_cast<int>(std::lround(sweep * 16)));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(ViewStyle::headlineFont(font()));
        painter.drawText(rect(), Qt::AlignCenter, m_label);
    }

private:
    double m_value;
    QString m_label;
    QColor m_tint;
};

QWidget* makeChart(const CardLine& line, QWidget* parent)
{
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    const QColor accent = parent->palette().color(QPalette::Highlight);
    auto* curve = new QLineSeries(chart);
    auto* points = new QScatterSeries(chart);
    curve->setName("Health");
    curve->setPen(QPen(accent, 2));
    points->setMarkerSize(6);
    points->setColor(accent);
    points->setBorderColor(accent);
    // The line and the dots share the same points. Seconds become milliseconds because
    // QDateTimeAxis counts in milliseconds since the epoch.
    for (const auto& [seconds, health] : line.points) {
        curve->append(seconds * 1000.0, health);
        points->append(seconds * 1000.0, health);
    }
    chart->addSeries(curve);
    chart->addSeries(points);
    const QColor text = ViewStyle::secondaryText(parent->palette());
    const QFont small = ViewStyle::caption2Font(parent->font());
    auto* dates = new QDateTimeAxis(chart);
    dates->setTitleText({});
    dates->setFormat("MMM d");
    dates->setTickCount(3);
    dates->setLabelsFont(small);
    dates->setLabelsColor(text);
    dates->setGridLineVisible(false);
    auto* health = new QValueAxis(chart);
    // The range was worked out by BatteryHealthCard::chartRangeOf, so small changes near the top
    // stay visible instead of being flattened on a scale from 0.
    health->setRange(line.range.first, line.range.second);
    health->setTickCount(3);
    health->setLabelFormat("%.0f");
    health->setLabelsFont(small);
    health->setLabelsColor(text);
    health->setGridLineColor(ViewStyle::quaternaryFill(parent->palette()));
    chart->addAxis(dates, Qt::AlignBottom);
    chart->addAxis(health, Qt::AlignLeft);
    // The series and both axes must already belong to the chart before they can be attached to
    // each other, so this comes after addSeries and addAxis.
    for (QAbstractSeries* series : chart->series()) {
        series->attachAxis(dates);
        series->attachAxis(health);
    }
    // The view takes ownership of the chart, which was created without a parent; the series and
    // axes go with the chart.
    auto* view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    view->setBackgroundBrush(Qt::NoBrush);
    view->setStyleSheet("background: transparent");
    view->setFixedHeight(70);
    return view;
}

} // namespace

double BatteryHealthCardView::gaugeSweep(double value)
{
    // A value that is not finite draws no arc, as clamp would let NaN through. Otherwise 100
    // percent spans 360 degrees, 3.6 for each percent.
    if (!std::isfinite(value))
        return 0;
    return std::clamp(value, 0.0, 100.0) * 3.6;
}

CardContent BatteryHealthCardView::content(const AppModel& model, DeviceCore::Date)
{
    CardContent content{"Battery", "Details", [](AppModel& m) { m.setPage(Page::overview); }, {}};
    const BatteryHealthCard card = BatteryHealthCard::of(model.battery(), model.batteryReadings(), model.deviceWord());
    // The last reading and the placeholder both need only their sentence, so neither gets a gauge
    // or a chart.
    if (card.kind != BatteryHealthCard::Kind::health) {
        content.lines.push_back(CardLine::sentence(card.sentence));
        return content;
    }
    content.spacing = 10;
    CardLine gauge;
    gauge.kind = CardLine::Kind::gauge;
    gauge.text = card.gaugeLabel;
    gauge.colour = card.worn ? C::orange : C::green;
    // Only the bar's value is used for the ring. The tint comes from the line's colour, where
    // makeLine treats orange as worn and anything else as green.
    gauge.bar = CardLine::Bar{card.health, 100, {}};
    gauge.lines.push_back(CardLine::sentence(card.headline, C::primary, S::calloutMedium));
    if (card.cycles)
        gauge.lines.push_back(CardLine::sentence(*card.cycles, C::secondary, S::callout));
    if (card.capacities)
        gauge.lines.push_back(CardLine::sentence(*card.capacities, C::secondary, S::caption));
    // Added even when the text is empty, unlike the optional lines above.
    gauge.lines.push_back(CardLine::sentence(card.chargeLine, C::secondary, S::caption));
    content.lines.push_back(gauge);
    if (card.chartRange) {
        CardLine chart;
        chart.kind = CardLine::Kind::chart;
        chart.range = *card.chartRange;
        // Non-finite readings are left out here just as chartRangeOf skips them, so the points and
        // the range rest on the same values.
        for (const BatteryReading& reading : model.batteryReadings())
            if (std::isfinite(reading.healthPercent))
                chart.points.emplace_back(reading.date.unixSeconds(), reading.healthPercent);
        content.lines.push_back(chart);
        content.lines.push_back(CardLine::footnote("Health over time, one reading a day when connected."));
    }
    return content;
}

BatteryHealthCardView::BatteryHealthCardView(AppModel& model, QWidget* parent)
    : DeviceCardView(model, &BatteryHealthCardView::content, parent)
{
    // Content reads the battery, its readings and the device word, and each is followed here. A
    // further model value read there needs its own signal.
    follow(&AppModel::batteryChanged);
    follow(&AppModel::batteryReadingsChanged);
    followDeviceWord();
    rebuild();
}

QWidget* BatteryHealthCardView::makeLine(const CardLine& line, QWidget* parent)
{
    if (line.kind == CardLine::Kind::chart)
        return makeChart(line, parent);
    if (line.kind != CardLine::Kind::gauge)
        return DeviceCardView::makeLine(line, parent);
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    const QColor tint = ViewStyle::color(line.colour == C::orange ? ViewStyle::Tint::orange : ViewStyle::Tint::green);
    // A gauge line without a bar draws an empty ring instead of reading a missing value.
    layout->addWidget(new Gauge(line.bar ? line.bar->value : 0, line.text, tint, row), 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    // The texts beside the ring are ordinary lines, so the base class builds them directly. It may
    // return no widget for a line, which is then skipped.
    for (const CardLine& beside : line.lines)
        if (QWidget* widget = DeviceCardView::makeLine(beside, row))
            column->addWidget(widget);
    layout->addLayout(column, 1);
    return row;
}

} // namespace Sorrelby
