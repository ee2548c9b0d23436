/*
 * Draws the check-up report as a scrolling page and hands that same report to the printer, the
 * file exporter and the sheet that serves it. Model signals don't redraw directly: they go through
 * scheduleRefresh, which folds a burst of them into one refreshNow on the next turn of the event
 * loop. refreshNow makes a new report and rebuilds the section cards only when the sections
 * differ. The family card follows the model by itself and is left out of that cycle.
 */
#include "SorrelbyApp/views/checkup/CheckUpView.h"

#include "SorrelbyApp/views/checkup/CheckUpSectionCard.h"
#include "SorrelbyApp/views/checkup/FamilyReviewCard.h"
#include "SorrelbyApp/views/sharing/Exporters.h"
#include "SorrelbyApp/views/sharing/HTMLQRSheet.h"
#include "SorrelbyApp/views/widgets/HTMLPrinter.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <initializer_list>
#include <string_view>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace Sorrelby {

using ViewStyle::fromUtf8;

namespace {

QPushButton* headerButton(const QString& title, std::string_view symbol, QWidget* parent)
{
    auto* button = new QPushButton(Symbols::icon(symbol), title, parent);
    button->setAutoDefault(false);
    return button;
}

} // namespace

std::string CheckUpView::reportName(const AppModel& model)
{
    if (std::optional<std::string> remembered = model.selectedDeviceName())
        return *remembered;
    if (const auto& info = model.deviceInfo())
        return info->name;
    return model.deviceWord();
}

// The time comes in as an argument and nothing is read from a view, so a report can be made
// without the page.
CheckUpReport CheckUpView::makeReport(const AppModel& model, bool includeIdentifiers, DeviceCore::Date now)
{
    return CheckUpReport::make(reportName(model), model.overview(), model.battery(), model.batteryReadings(),
                               model.details(), model.allRows(), model.usageSummary(), model.storageUsage(),
                               model.osName(), includeIdentifiers, now);
}

// The widgets made here without a parent get one when their layouts are joined to the column's
// layout, and setWidget then makes the scroll area own the whole page.
CheckUpView::CheckUpView(AppModel& model, QWidget* parent)
    : QScrollArea(parent), m_model(model), m_title(new QLabel("Check-Up")),
      m_identifiers(new QCheckBox("Include serial number and IMEI")), m_print(headerButton("Print\u2026", "printer", nullptr)),
      m_save(headerButton("Save\u2026", "square.and.arrow.down", nullptr)), m_send(headerButton(QString(), "qrcode", nullptr)),
      m_intro(new QLabel), m_cardsLayout(new QVBoxLayout), m_family(new FamilyReviewCard(model)),
      m_footnote(new QLabel(footnoteText))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    auto* page = new QWidget;
    auto* across = new QHBoxLayout(page);
    across->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(page);
    column->setMaximumWidth(contentWidth);
    across->addWidget(column, 1);
    // The column has the only stretch factor, so it grows first up to its maximum and this spacer
    // takes the rest: a 1000-wide page gives 820 and 180, a 600-wide page gives the column all
    // 600.
    across->addStretch(0);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(16);
    stack->setAlignment(Qt::AlignTop);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    QFont large = ViewStyle::largeTitleFont(font());
    ViewStyle::makePlain(*m_title);
    m_title->setFont(large);
    header->addWidget(m_title, 0, Qt::AlignBottom);
    header->addStretch(1);
    ViewStyle::keepTickBoxVisible(*m_identifiers);
    connect(m_identifiers, &QCheckBox::toggled, this, [this](bool ticked) {
        m_includeIdentifiers = ticked;
        // Drawn at once rather than scheduled, so the report the buttons hand on already matches
        // the tick.
        refreshNow();
    });
    connect(m_print, &QPushButton::clicked, this, &CheckUpView::print);
    connect(m_save, &QPushButton::clicked, this, &CheckUpView::save);
    connect(m_send, &QPushButton::clicked, this, &CheckUpView::send);
    for (QWidget* control : std::initializer_list<QWidget*>{m_identifiers, m_print, m_save, m_send})
        header->addWidget(control, 0, Qt::AlignBottom);
    stack->addLayout(header);

    ViewStyle::makePlain(*m_intro);
    m_intro->setWordWrap(true);
    ViewStyle::setTextColor(*m_intro, ViewStyle::secondaryText(palette()));
    stack->addWidget(m_intro);
    m_cardsLayout->setSpacing(16);
    stack->addLayout(m_cardsLayout);
    stack->addWidget(m_family);
    ViewStyle::makePlain(*m_footnote);
    m_footnote->setWordWrap(true);
    m_footnote->setFont(ViewStyle::captionFont(font()));
    ViewStyle::setTextColor(*m_footnote, ViewStyle::tertiaryText(palette()));
    stack->addWidget(m_footnote);
    setWidget(page);

    for (auto signal : {&AppModel::selectedUDIDChanged, &AppModel::identitiesChanged, &AppModel::deviceInfoChanged,
                        &AppModel::overviewChanged, &AppModel::batteryChanged, &AppModel::batteryReadingsChanged,
                        &AppModel::detailsChanged, &AppModel::usageSummaryChanged, &AppModel::appsChanged,
                        &AppModel::allRowsChanged})
        connect(&model, signal, this, &CheckUpView::scheduleRefresh);
    // The first draw is direct, so there is a report before a button can be pressed.
    refreshNow();
}

// The zero timer fires once control is back in the event loop, so several signals emitted in a row
// cost one report. With this as its context, the timer is dropped if the view is destroyed first.
void CheckUpView::scheduleRefresh()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        // A direct refreshNow in the meantime has cleared the flag and already drawn the newest
        // state, so the timer then does nothing.
        if (m_scheduled)
            refreshNow();
    });
}

void CheckUpView::refreshNow()
{
    m_scheduled = false;
    const QString word = fromUtf8(m_model.deviceWord());
    m_send->setText(ViewStyle::escapedForButton("Send to " + word));
    m_intro->setText("What the " + word + " reported, in plain words. Orange means worth a look.");
    CheckUpReport next = makeReport(m_model, m_includeIdentifiers, m_model.clock()->now());
    // Must be compared before next is moved into m_report. m_drawn is false on the first call, so
    // the empty starting report never counts as drawn. When only something outside the sections
    // changed, the cards stay but m_report is still replaced, and so the buttons hand on the new
    // one.
    const bool sameSections = m_drawn && next.sections == m_report.sections;
    m_report = std::move(next);
    m_drawn = true;
    if (sameSections)
        return;
    for (CheckUpSectionCard* card : m_cards) {
        m_cardsLayout->removeWidget(card);
        ViewStyle::retire(card, &m_model);
    }
    m_cards.clear();
    for (const CheckUpReport::Section& section : m_report.sections) {
        // The card takes its own copy of the section, so replacing m_report later leaves the cards
        // valid.
        auto* card = new CheckUpSectionCard(section, widget());
        m_cardsLayout->addWidget(card);
        m_cards.push_back(card);
    }
}

void CheckUpView::print()
{
    HTMLPrinter::shared().print(fromUtf8(m_report.html()), fromUtf8(m_report.title));
}

void CheckUpView::save()
{
    Exporters::saveHTMLPage(m_report.html(), m_report.title + ".html", window());
}

HTMLQRSheet* CheckUpView::sendSheet() const { return m_sheet; }

void CheckUpView::send()
{
    // m_sheet is a QPointer and the sheet deletes itself on closing, so it turns null by itself: a
    // second press does nothing while the sheet exists, and a press after that makes a new one.
    if (m_sheet)
        return;
    const QString word = fromUtf8(m_model.deviceWord());
    // The report as drawn now is the page served; the sheet's server lives exactly as long as the sheet.
    m_sheet = new HTMLQRSheet("Open the check-up on the " + word, m_report.html(), servedName, word, window(), m_address);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once instead of waiting for the sheet to close, so the page goes on following the
    // model behind it.
    m_sheet->open();
}

} // namespace Sorrelby
