/*
 * Builds a dialog of fixed width with a heading, a scrolling text and a Done button. The
 * constructor fills the text once, first from paragraphs() and then with one block per entry of
 * ThirdPartyLicenses::all(), and nothing is updated later. Whether the dialog is shown rests with
 * a flag in the model: Done clears it, and the callbacks from sheet() read, clear and watch the
 * same flag.
 */
#include "SorrelbyApp/views/updates/AcknowledgementsView.h"

#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/updates/ThirdPartyLicenses.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Sorrelby {

namespace {

// Leading alignment follows the reading direction, so the text moves to the right in a
// right-to-left layout.
QLabel* textLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    ViewStyle::makePlain(*label);
    label->setWordWrap(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    return label;
}

} // namespace

// Neighbouring string literals join into one, and only the commas separate paragraphs, which makes
// three here. A lost comma would silently merge two of them, and a lost space at the end of a
// literal would join two words.
std::vector<QString> AcknowledgementsView::paragraphs()
{
    return {
        "Sorrelby is written in C++ against Qt 6, with its widgets, SVG, charts and printing, and uses the free "
        "components listed below. The USB and Wi-Fi connection to your device uses the system's usbmuxd service and "
        "the lockdown, installation, SpringBoard and file-sharing services on iOS and iPadOS, spoken by code written "
        "for Sorrelby.",
        "App Store names, categories, descriptions, icons and current prices come from Apple's public iTunes Search "
        "API and are shown as Apple publishes them. Sorrelby never knows what you paid.",
        "The \u201CGet AI Help\u201D feature opens a public AI service in your browser with a question Sorrelby "
        "composed; nothing about your device is sent anywhere else.",
    };
}

AcknowledgementsView::AcknowledgementsView(AppModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_heading(new QLabel("Acknowledgements", this)),
      m_scroll(new QScrollArea(this)), m_done(new QPushButton("Done", this))
{
    setWindowTitle("Acknowledgements");
    // With margins of 20 on both sides, the scroll area gets 520 of these 560.
    setFixedWidth(560);

    QFont heading = ViewStyle::titleFont(font());
    heading.setWeight(QFont::DemiBold);
    m_heading->setFont(heading);
    ViewStyle::makePlain(*m_heading);

    // Created without a parent; setWidget() below hands it to the scroll area, which then owns it
    // and the labels inside.
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    // The 12 on the right keeps the text clear of the vertical scroll bar.
    stack->setContentsMargins(0, 0, 12, 0);
    stack->setSpacing(12);
    const QFont callout = ViewStyle::calloutFont(font());
    for (const QString& paragraph : paragraphs()) {
        QLabel* label = textLabel(paragraph, callout, content);
        m_paragraphs.push_back(label);
        stack->addWidget(label);
    }

    QFont headline = callout;
    headline.setBold(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Scales the notices to 11/13 of the dialog's font size: 13 points give 11, and 26 give 22.
    mono.setPointSizeF(11 * font().pointSizeF() / 13);
    const QColor secondary = ViewStyle::secondaryText(palette());
    // Each entry adds a divider, its name with version, its purpose with address, and its notice,
    // in the order of the list.
    for (const ThirdPartyLicenses::Entry& entry : ThirdPartyLicenses::all()) {
        auto* divider = new QFrame(content);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Sunken);
        stack->addWidget(divider);
        stack->addWidget(textLabel(ViewStyle::fromUtf8(entry.name) + " " + ViewStyle::fromUtf8(entry.version),
                                   headline, content));
        QLabel* purpose =
            textLabel(ViewStyle::fromUtf8(entry.purpose) + " " + ViewStyle::fromUtf8(entry.url), callout, content);
        ViewStyle::setTextColor(*purpose, secondary);
        stack->addWidget(purpose);
        QLabel* notice = textLabel(ViewStyle::fromUtf8(entry.text), mono, content);
        ViewStyle::setTextColor(*notice, secondary);
        // The notice can be selected and copied; nothing else here can.
        notice->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_notices.push_back(notice);
        stack->addWidget(notice);
    }
    stack->addStretch(1);

    m_scroll->setWidget(content);
    // Lets the content follow the width of the viewport so that the labels wrap. Otherwise wide
    // text could be cut off with no way to reach it, since the horizontal bar is off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFixedHeight(360);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so the width left for the text, and with it the wrapping, doesn't depend on
    // the length of the content.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setFrameShape(QFrame::NoFrame);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    footer->addWidget(m_done);
    m_done->setDefault(true);
    m_done->setToolTip("Closes the acknowledgements (Return).");
    // Changes the model's flag only and doesn't close the dialog here. Escape still goes through
    // QDialog's own reject(), which UninstallProgressSheet overrides.
    connect(m_done, &QPushButton::clicked, this, [this] { m_model.setShowAcknowledgements(false); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(m_heading);
    column->addWidget(m_scroll);
    column->addLayout(footer);
}

// The callbacks refer to the model, which must outlive them. The identity is a constant because
// the content is the same at each showing, and keepsOpen is left unset, as there is no work to
// wait for.
SheetPresenter::Sheet AcknowledgementsView::sheet(AppModel& model)
{
    SheetPresenter::Sheet sheet;
    sheet.identity = [&model]() -> std::optional<std::string> {
        if (model.showAcknowledgements())
            return std::string("acknowledgements");
        return std::nullopt;
    };
    sheet.make = [&model](QWidget* parent) { return new AcknowledgementsView(model, parent); };
    sheet.closed = [&model] { model.setShowAcknowledgements(false); };
    sheet.watch = [&model](QObject* context, std::function<void()> changed) {
        QObject::connect(&model, &AppModel::showAcknowledgementsChanged, context, changed);
    };
    return sheet;
}

} // namespace Sorrelby
