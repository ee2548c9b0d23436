/*
 * Shows the scan status on the left, and on the right the selection followed by the last error or
 * the age of the scan. Model signals run refresh, while a timer runs only refreshTrailing, because
 * the age grows without any signal. refresh ends in refreshTrailing, so the accessible name is
 * joined after the labels are up to date. The timer runs only while the bar is shown.
 */
#include "SorrelbyApp/views/apps/StatusBar.h"

#include "SorrelbyApp/views/apps/ScanStatus.h"
#include "SorrelbyApp/views/widgets/DateLabels.h"
#include "SorrelbyApp/views/widgets/Spinner.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include "DeviceCore/models/PlistReading.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace Sorrelby {

QString StatusBar::selectionSummary(const AppModel& model)
{
    // The sizes come from the device: the sum saturates, and a negative one counts as 0.
    using DeviceCore::PlistReading::addSizes;
    using DeviceCore::PlistReading::countedSize;
    // Two rows of 300 and -5 bytes and of 200 and 100 bytes add up to 600.
    std::int64_t bytes = 0;
    for (const AppRow& row : model.selectedRows())
        bytes = addSizes(bytes, addSizes(countedSize(row.appSize()), countedSize(row.dataSize())));
    return QString::number(static_cast<qlonglong>(model.selection().size())) + " selected \u00B7 " +
           ViewStyle::fromUtf8(ByteText::formatter().string(bytes));
}

// The current time is passed in, so the wording depends on the arguments alone.
QString StatusBar::scannedText(DeviceCore::Date lastScan, DeviceCore::Date now, const std::string& locale)
{
    return "Scanned " + DateLabels::elapsed(lastScan, now, locale) + " ago";
}

StatusBar::StatusBar(AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_spinner(new Spinner(Spinner::Size::small, this)), m_status(new QLabel(this)),
      m_selection(new QLabel(this)), m_errorBox(new QWidget(this)), m_errorIcon(new QLabel(m_errorBox)),
      m_error(new QLabel(m_errorBox)), m_scanned(new QLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(12);
    const QFont callout = ViewStyle::calloutFont(font());
    for (QLabel* label : {m_status, m_selection, m_error, m_scanned}) {
        ViewStyle::makePlain(*label);
        label->setFont(callout);
    }
    ViewStyle::setTextColor(*m_status, ViewStyle::secondaryText(palette()));
    ViewStyle::setTextColor(*m_selection, ViewStyle::secondaryText(palette()));
    ViewStyle::setTextColor(*m_scanned, ViewStyle::tertiaryText(palette()));
    ViewStyle::setTextColor(*m_error, ViewStyle::color(ViewStyle::Tint::orange));
    // The icon and the error text share a box, so hiding the box hides both and leaves no gap in
    // the row.
    auto* error = new QHBoxLayout(m_errorBox);
    error->setContentsMargins(0, 0, 0, 0);
    error->setSpacing(4);
    const int side = QFontMetrics(callout).height();
    m_errorIcon->setPixmap(Symbols::icon("exclamationmark.triangle.fill").pixmap(QSize(side, side), devicePixelRatioF()));
    error->addWidget(m_errorIcon);
    error->addWidget(m_error);
    row->addWidget(m_spinner);
    row->addWidget(m_status);
    // The stretch pushes everything added after it to the right edge.
    row->addStretch(1);
    row->addWidget(m_selection);
    row->addWidget(m_errorBox);
    row->addWidget(m_scanned);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    m_ticker.setInterval(refreshMilliseconds);
    connect(&m_ticker, &QTimer::timeout, this, &StatusBar::refreshTrailing);
    // refreshTrailing reads the model, so the timer must not fire once the model is gone.
    connect(&model, &QObject::destroyed, &m_ticker, &QTimer::stop);
    for (auto signal : {&AppModel::scanPhaseChanged, &AppModel::selectionChanged, &AppModel::allRowsChanged,
                        &AppModel::lastErrorChanged, &AppModel::lastScanChanged})
        connect(&model, signal, this, &StatusBar::refresh);
    // Adds the signals behind the status line, such as the progress ones, to those above.
    ScanStatus::follow(model, this, [this] { refresh(); });
    refresh();
}

void StatusBar::refresh()
{
    m_spinner->setVisible(m_model.scanPhase() != AppModel::ScanPhase::idle);
    m_status->setText(ScanStatus::line(m_model));
    const bool selected = !m_model.selection().empty();
    m_selection->setVisible(selected);
    m_selection->setText(selected ? selectionSummary(m_model) : QString());
    refreshTrailing();
}

void StatusBar::refreshTrailing()
{
    const auto& error = m_model.lastError();
    m_errorBox->setVisible(error.has_value());
    m_error->setText(error ? ViewStyle::fromUtf8(error->guidance()) : QString());
    const auto& lastScan = m_model.lastScan();
    // An error takes the place of the scan age, and a running scan hides it too. lastScan is part
    // of the test, so it is dereferenced below only when it holds a date.
    const bool scanned = !error && lastScan && m_model.scanPhase() == AppModel::ScanPhase::idle;
    m_scanned->setVisible(scanned);
    m_scanned->setText(scanned ? scannedText(*lastScan, m_model.clock()->now()) : QString());
    QStringList parts;
    // isHidden reports a label's own state, not its parent's. m_error isn't hidden itself when
    // m_errorBox is, which is why it gets a separate test.
    for (QLabel* label : {m_status, m_selection, m_error, m_scanned})
        if (!label->isHidden() && !label->text().isEmpty() && (label != m_error || error))
            parts << label->text();
    setAccessibleName(parts.join(", "));
}

void StatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.12f);
    // A line one pixel high along the top edge, at 12% opacity, separates the bar from the list.
    painter.fillRect(QRect(0, 0, width(), 1), line);
}

void StatusBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Time may have passed while the bar was hidden, so the age is renewed now rather than at the
    // first tick.
    refreshTrailing();
    m_ticker.start();
}

void StatusBar::hideEvent(QHideEvent* event)
{
    // A hidden bar needs no ticks; showEvent catches up.
    m_ticker.stop();
    QWidget::hideEvent(event);
}

} // namespace Sorrelby
