/*
 * Shows one app's privacy steps in a dialog and keeps them current while it is open. The
 * constructor builds the widgets once and connects the model's signals; refresh() then fills them
 * from the held row and the model, and runs again on each change. The model's privacy steps row
 * drives the sheet's life: sheet() turns it into the presenter's callbacks, and Done and closing
 * both clear it. send() opens a second sheet on top with the page made by page().
 */
#include "SorrelbyApp/views/insights/PrivacyStepsSheet.h"

#include "SorrelbyApp/views/insights/PrivacyViewParts.h"
#include "SorrelbyApp/views/sharing/HTMLQRSheet.h"
#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/FittingLabel.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/SheetColumn.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/privacy/PrivacySteps.h"
#include "SorrelbyApp/model/privacy/PrivacyTexts.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Sorrelby {

using ViewStyle::fromUtf8;

namespace {

// Empties a column so that refresh() can fill it again. It looks only at widgets, which is enough
// because refresh() adds nothing else to the two columns it passes.
void clear(QVBoxLayout& column)
{
    // takeAt gives null once the layout is empty, which ends the loop. It also hands the item
    // over, so the item has to be deleted here.
    while (QLayoutItem* item = column.takeAt(0)) {
        // A layout item doesn't own its widget. The widget goes from the event loop, so a line
        // that is still handling an event is not destroyed under it.
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

} // namespace

// Fills in the shared image loader and the default share address; the other constructor takes both
// from the caller and does the work.
PrivacyStepsSheet::PrivacyStepsSheet(AppRow row, AppModel& model, QWidget* parent)
    : PrivacyStepsSheet(std::move(row), model, ImageLoader::shared(), LocalShareServer::defaultAddress(), parent)
{
}

// Members are set in the order the header declares them, so each column layout finds its holder
// widget already made. The row is moved away in the list, which is why the body reads m_row and
// not the parameter.
PrivacyStepsSheet::PrivacyStepsSheet(AppRow row, AppModel& model, ImageLoader& loader,
                                     LocalShareServer::AddressProvider address, QWidget* parent)
    : QDialog(parent), m_row(std::move(row)), m_model(model), m_address(std::move(address)), m_name(new FittingLabel(this)),
      m_summary(new QLabel(this)), m_report(new QWidget(this)), m_reportColumn(new QVBoxLayout(m_report)),
      m_steps(new QWidget(this)), m_stepsColumn(new QVBoxLayout(m_steps)), m_note(new QLabel(this)),
      m_nothing(new QLabel(this)), m_add(DetailParts::plainButton("Add to Privacy Checklist", {}, this)),
      m_onChecklist(nullptr), m_send(DetailParts::plainButton(QString(), "qrcode", this)),
      m_done(new QPushButton("Done", this))
{
    setWindowTitle("Settings to Check");
    SheetColumn* body = SheetColumn::fill(*this, sheetWidth, 14);
    QVBoxLayout* column = body->column();
    // With a sheet width of 540 this is 500. The report, the steps and both wrapping labels are
    // fixed to it, so their line breaks don't depend on what else is shown.
    const int inner = sheetWidth - 40;

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* icon = new AppIconView(model.iconStore().get(), loader, this);
    icon->setIcon({m_row.bundleID(), m_row.iconURL()}, 48);
    header->addWidget(icon, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    ViewStyle::makePlain(*m_name);
    QFont title = ViewStyle::titleFont(font());
    // The title font scaled down: 20 points would become 17.
    title.setPointSizeF(title.pointSizeF() * 0.85);
    title.setWeight(QFont::DemiBold);
    m_name->setFont(title);
    m_name->setWordWrap(true);
    ViewStyle::makePlain(*m_summary);
    m_summary->setWordWrap(true);
    m_summary->setFont(ViewStyle::calloutFont(font()));
    ViewStyle::setTextColor(*m_summary, ViewStyle::secondaryText(palette()));
    titles->addWidget(m_name);
    titles->addWidget(m_summary);
    header->addLayout(titles, 1);
    column->addLayout(header);

    m_reportColumn->setContentsMargins(0, 0, 0, 0);
    m_reportColumn->setSpacing(4);
    m_report->setFixedWidth(inner);
    column->addWidget(m_report);
    m_stepsColumn->setContentsMargins(0, 0, 0, 0);
    m_stepsColumn->setSpacing(10);
    m_steps->setFixedWidth(inner);
    column->addWidget(m_steps);
    // Both labels stay in the column, and refresh() shows one of them: the note when there are
    // steps, the other when there are none.
    for (QLabel* label : {m_note, m_nothing}) {
        ViewStyle::makePlain(*label);
        label->setWordWrap(true);
        label->setFixedWidth(inner);
        column->addWidget(label);
    }
    m_note->setFont(ViewStyle::captionFont(font()));
    ViewStyle::setTextColor(*m_note, ViewStyle::tertiaryText(palette()));
    ViewStyle::setTextColor(*m_nothing, ViewStyle::secondaryText(palette()));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    const QColor green = ViewStyle::color(ViewStyle::Tint::green);
    // A label on one line, where the button stood: it is no button.
    m_onChecklist = new QWidget(this);
    QHBoxLayout* listed = PrivacyViewParts::across(m_onChecklist, 6);
    auto* mark = new QLabel(m_onChecklist);
    // The mark is as tall as a line of the sheet's font, and drawn for the screen's pixel ratio so
    // that it stays sharp.
    const int side = QFontMetrics(font()).height();
    mark->setPixmap(Symbols::icon("checkmark.circle.fill", green).pixmap(QSize(side, side), devicePixelRatioF()));
    listed->addWidget(mark);
    listed->addWidget(PrivacyViewParts::text("On the Privacy Checklist", font(), green, false, m_onChecklist));
    m_onChecklist->setAccessibleName("On the Privacy Checklist");
    buttons->addWidget(m_onChecklist, 0, Qt::AlignVCenter);
    buttons->addWidget(m_add, 0, Qt::AlignVCenter);
    buttons->addWidget(m_send, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    // Done is the sheet's default: Return presses it.
    m_done->setAutoDefault(false);
    m_done->setDefault(true);
    buttons->addWidget(m_done, 0, Qt::AlignVCenter);
    column->addLayout(buttons);

    // The click handler keeps its own copy of the identifier. It can't go stale, because m_row is
    // only ever replaced by a row with the same identifier.
    const std::string bundleID = m_row.bundleID();
    connect(m_add, &QPushButton::clicked, this, [this, bundleID] { m_model.addToPrivacyChecklist({bundleID}); });
    connect(m_send, &QPushButton::clicked, this, &PrivacyStepsSheet::send);
    // Done doesn't close the dialog itself. It clears the model's row, which leaves the identity
    // in sheet() empty, and the sheet's end follows from that.
    connect(m_done, &QPushButton::clicked, this, [this] { m_model.setPrivacyStepsRow(std::nullopt); });

    PrivacyViewParts::watch(model, this, [this] { refresh(); });
    // The same app written again with newer facts: the sheet follows.
    connect(&model, &AppModel::privacyStepsRowChanged, this, [this] {
        // A cleared row or another app's row is ignored here: this sheet stays with the app it was
        // made for, and another app has another identity in sheet().
        if (const auto& shown = m_model.privacyStepsRow(); shown && shown->bundleID() == m_row.bundleID()) {
            m_row = *shown;
            refresh();
        }
    });
    // The first fill. It has to come after m_onChecklist is made, since refresh() uses that
    // pointer and it is null until then.
    refresh();
    m_done->setFocus();
}

// Built afresh from the current row, device word and report on each call, so a page made earlier
// doesn't change with the model.
std::string PrivacyStepsSheet::page() const
{
    return PrivacySteps::page({m_row}, m_model.deviceWord(), m_model.privacyReport());
}

// For an app named "Maps" and the device word "iPad" this gives "Open Maps's steps on the iPad".
QString PrivacyStepsSheet::sendTitle() const
{
    return "Open " + fromUtf8(m_row.name()) + "'s steps on the " + fromUtf8(m_model.deviceWord());
}

// Rewrites everything that depends on the row or the model, so it can run any number of times and
// in answer to any signal. Whether there are steps decides four things together: the list, the
// note, the send button and, the other way round, the "nothing to check" line.
void PrivacyStepsSheet::refresh()
{
    const std::string word = m_model.deviceWord();
    const QString device = fromUtf8(word);
    const QString name = fromUtf8(m_row.name());
    // The header keeps the label as a QLabel, but the constructor makes it a FittingLabel. The
    // cast holds only as long as those two agree.
    static_cast<FittingLabel*>(m_name)->setFullText(name);
    const std::string summary = privacyReachSummary(m_row);
    m_summary->setText(fromUtf8(summary));
    m_summary->setVisible(!summary.empty());

    clear(*m_reportColumn);
    const QColor orange = ViewStyle::color(ViewStyle::Tint::orange);
    // Stays empty when no report is loaded or when the report doesn't have this app; the report
    // area is then hidden.
    std::vector<std::string> activity;
    if (const auto& report = m_model.privacyReport())
        if (const auto found = report->apps.find(m_row.bundleID()); found != report->apps.end())
            activity = privacyActivityLines(found->second);
    for (const std::string& line : activity)
        m_reportColumn->addWidget(
            DetailParts::wrappingText(fromUtf8(line), ViewStyle::calloutFont(font()), orange, m_report));
    m_report->setVisible(!activity.empty());

    clear(*m_stepsColumn);
    const std::vector<PrivacySteps::Step> steps = PrivacySteps::steps(m_row, word);
    for (const PrivacySteps::Step& step : steps) {
        auto* entry = new QWidget(m_steps);
        QVBoxLayout* lines = PrivacyViewParts::column(entry, 1);
        lines->addWidget(DetailParts::wrappingText(fromUtf8(step.title), ViewStyle::headlineFont(font()), std::nullopt, entry));
        QLabel* path = DetailParts::fittingText(fromUtf8(step.path), ViewStyle::calloutFont(font()),
                                                ViewStyle::secondaryText(palette()), entry);
        // Lets the user select the path with the mouse and copy it.
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lines->addWidget(path);
        m_stepsColumn->addWidget(entry);
    }
    m_steps->setVisible(!steps.empty());
    // Written on each refresh, not once in the constructor, because the device word may change
    // while the sheet is open.
    m_note->setText("Sorrelby can't change these. Open Settings on the " + device +
                    " and follow each path; the app may already have it off, and only the " + device + " knows.");
    m_note->setVisible(!steps.empty());
    m_nothing->setText(name + " doesn't declare anything sensitive, so there's nothing to check in Settings for it.");
    m_nothing->setVisible(steps.empty());

    const std::vector<std::string> checklist = m_model.privacyChecklist();
    // Decides which of the two stands in the button row: the "On the Privacy Checklist" mark or
    // the button that adds the app, never both.
    const bool listed = std::find(checklist.begin(), checklist.end(), m_row.bundleID()) != checklist.end();
    m_onChecklist->setVisible(listed);
    m_add->setVisible(!listed);
    m_add->setToolTip(ViewStyle::plainToolTip("Add " + name + " to the Privacy Checklist"));
    // Qt reads an ampersand in a button's text as a shortcut mark, so text from outside is escaped
    // first.
    m_send->setText(ViewStyle::escapedForButton("Send to " + device));
    m_send->setVisible(!steps.empty());
    setAccessibleName(name);
    // Last, because hidden widgets take no room in the layout: the size is right only after every
    // setVisible above.
    adjustSize();
}

void PrivacyStepsSheet::send()
{
    // m_qr is a QPointer and turns null when the QR sheet is deleted. A second click does nothing
    // while that sheet exists, and a new one can be made afterwards.
    if (m_qr)
        return;
    const std::string word = m_model.deviceWord();
    // Over this sheet, which stays open; the page is the one shown now.
    auto* qr = new HTMLQRSheet(sendTitle(), page(), m_row.name() + " privacy steps.html", fromUtf8(word), this, m_address);
    qr->setAttribute(Qt::WA_DeleteOnClose);
    m_qr = qr;
    // open() returns at once instead of running its own event loop, so this sheet goes on
    // following the model beneath.
    qr->open();
}

// Each callback holds the model by reference, so the model must outlive the returned slot.
SheetPresenter::Sheet PrivacyStepsSheet::sheet(AppModel& model)
{
    SheetPresenter::Sheet sheet;
    // For "com.example.app" the identity is "privacy-steps|com.example.app". Newer facts about the
    // same app leave it unchanged, and the open sheet takes them in through its own connection.
    sheet.identity = [&model]() -> std::optional<std::string> {
        if (const auto& row = model.privacyStepsRow())
            return "privacy-steps|" + row->bundleID();
        return std::nullopt;
    };
    sheet.make = [&model](QWidget* parent) -> QDialog* {
        // The row may have been cleared since the identity was read, so it is tested again before
        // it is dereferenced.
        if (!model.privacyStepsRow())
            return nullptr;
        return new PrivacyStepsSheet(*model.privacyStepsRow(), model, parent);
    };
    // Clears the row however the sheet was closed; otherwise the identity would still name a sheet
    // that is gone.
    sheet.closed = [&model] { model.setPrivacyStepsRow(std::nullopt); };
    sheet.watch = [&model](QObject* context, std::function<void()> changed) {
        QObject::connect(&model, &AppModel::privacyStepsRowChanged, context, changed);
    };
    return sheet;
}

} // namespace Sorrelby
