/*
 * Turns the state of a running trial into the words, switches and app IDs of one card, and puts
 * them into labels and buttons. Model signals schedule a redraw; refresh() then reads the model,
 * has the static content() work out a Content, and touches the widgets only if that differs from
 * the one shown. The buttons hand their work back to the model. The bin button takes its IDs from
 * the same Content that gave it its title, so the number shown and the apps sent agree.
 */
#include "SorrelbyApp/views/freespace/MaybeDeleteTrialCard.h"

#include "SorrelbyApp/views/checkup/CheckUpCard.h"
#include "SorrelbyApp/views/widgets/DateLabels.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace Sorrelby {

using ViewStyle::fromUtf8;

namespace {

// The trial's card stands out a little: the accent colour, faintly.
class TintedCard final : public CheckUpCard {
public:
    using CheckUpCard::CheckUpCard;

protected:
    // The base class's paintEvent() isn't called, so this tint is all the card paints of itself.
    // The accent is read from the palette at each paint and so follows a change of colours.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Highlight);
        fill.setAlphaF(0.06f);
        // Without this the painter's default pen would draw an outline round the tint.
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    }
};

// Keeps the order of the rows it is given. An empty list gives "none", so that the caller's
// sentence still reads whole: "Not opened: none."
QString names(const std::vector<const AppRow*>& rows)
{
    if (rows.empty())
        return "none";
    QStringList list;
    for (const AppRow* row : rows)
        list << fromUtf8(row->name());
    return list.join(", ");
}

// Without a colour the label keeps the one from its palette. The parent owns the label.
QLabel* wrapped(QWidget* parent, const QFont& font, std::optional<QColor> color)
{
    auto* label = new QLabel(parent);
    ViewStyle::makePlain(*label);
    label->setWordWrap(true);
    label->setFont(font);
    if (color)
        ViewStyle::setTextColor(*label, *color);
    return label;
}

} // namespace

// Works only from its arguments, so the same input gives an equal Content, which refresh() relies
// on to skip needless updates. Example: rows A, B and C, a trial of A and B, and only A opened,
// with reports. C is passed over, the sentences name A as opened and B as not, unopenedIDs holds
// B, and the bin title counts 1.
MaybeDeleteTrialCard::Content MaybeDeleteTrialCard::content(const std::optional<MaybeDeleteTrial>& trial,
                                                            const std::optional<std::string>& message,
                                                            const std::set<std::string>& opened, bool hasReports,
                                                            const std::vector<AppRow>& rows,
                                                            const std::string& deviceWord, DeviceCore::Date now,
                                                            bool homeScreenKnown, bool ready)
{
    Content content;
    const QString word = fromUtf8(deviceWord);
    // Without a trial the message goes into notice, beside which the card stays off; with one it
    // goes into message, inside the card. So notice and card are never both set.
    if (!trial) {
        if (message)
            content.notice = fromUtf8(*message);
        return content;
    }
    content.card = true;
    content.heading = QString("\"") + MaybeDeleteTrial::folderName + "\" trial";
    // The wording depends on the time passed in, so a trial that runs out changes the Content at
    // the next refresh even if nothing else has changed.
    content.status = trial->isOver(now) ? "Finished " + DateLabels::abbreviatedDate(trial->ends())
                                        : "Started " + DateLabels::abbreviatedDate(trial->started) + ", ends " +
                                              DateLabels::abbreviatedDate(trial->ends());
    if (message)
        content.message = fromUtf8(*message);
    std::vector<const AppRow*> openedRows;
    std::vector<const AppRow*> unopenedRows;
    // The rows are walked, not the trial's own list, so the names come in row order, and a trial
    // app that has no row is neither named nor counted nor put among the IDs. The pointers lead
    // into the caller's vector and are used only within this call.
    for (const AppRow& row : rows) {
        if (std::find(trial->apps.begin(), trial->apps.end(), row.bundleID()) == trial->apps.end())
            continue;
        (opened.count(row.bundleID()) ? openedRows : unopenedRows).push_back(&row);
    }
    // Either the two sentences are set or noReport is, never both; refresh() hides the labels of
    // those left empty.
    if (hasReports) {
        content.opened = "Opened since the start: " + names(openedRows) + ".";
        content.unopened = "Not opened: " + names(unopenedRows) + ".";
    } else {
        content.noReport = "No usage report has arrived since it started, so nothing can be said yet about which "
                           "were opened. Reports come about once a day while the " +
                           word + " is connected.";
    }
    // Filled without reports as well. With five apps in the rows and none known as opened, the
    // title then counts 5, but binEnabled below stays false.
    for (const AppRow* row : unopenedRows)
        content.unopenedIDs.insert(row->bundleID());
    content.binTitle = "Put the " + QString::number(static_cast<qulonglong>(unopenedRows.size())) +
                       " Unopened in the Recycle Bin";
    // Without a report, an app missing from the opened set may merely be unknown, so an unopened
    // count alone doesn't enable the button.
    content.binEnabled = !unopenedRows.empty() && hasReports;
    content.endHelp = "Stops tracking; the folder stays on the " + word + " until you move the apps out.";
    content.showEnabled = homeScreenKnown;
    content.putBackHelp =
        "Ends the trial and puts every app in the folder back on that page of the " + word + "'s Home Screen";
    // Finding the folder needs only a known Home Screen; putting the apps back needs a ready
    // connection as well.
    content.putBackEnabled = ready && homeScreenKnown;
    content.note = "To take just one app out, drag it out of the folder on the " + word +
                   ", or on the Home Screen page here and click Apply. Home Screen \u203a Restore puts back the layout "
                   "as it was before the trial.";
    return content;
}

// Searches in the trial's order, not the layout's. A missing state gives the same answer as a
// layout with none of the apps, so callers have one case to handle.
std::optional<std::string> MaybeDeleteTrialCard::firstOnLayout(const MaybeDeleteTrial& trial,
                                                               const std::optional<DeviceCore::HomeScreenState>& state)
{
    if (!state)
        return std::nullopt;
    const DeviceCore::HomeScreenLayout layout = state->layout();
    for (const std::string& id : trial.apps)
        if (layout.location(id))
            return id;
    return std::nullopt;
}

// The labels that start as null are made in the body, and the final refresh() writes to all of
// them, so it has to stay after the last one is created.
MaybeDeleteTrialCard::MaybeDeleteTrialCard(AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_notice(nullptr), m_noticeRow(new QWidget(this)), m_card(new TintedCard(8, this)),
      m_heading(nullptr), m_status(nullptr), m_message(nullptr), m_opened(nullptr), m_unopened(nullptr),
      m_noReport(nullptr), m_bin(new QPushButton(Symbols::icon("trash"), QString())), m_end(new QPushButton("End Trial")),
      m_show(new QPushButton(Symbols::icon("folder"), "Show the Folder")),
      m_putBack(new QPushButton(Symbols::icon("rectangle.portrait.and.arrow.right"), "Put Back in Place")),
      m_note(nullptr)
{
    const QFont callout = ViewStyle::calloutFont(font());
    const QColor secondary = ViewStyle::secondaryText(palette());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* noticeRow = new QHBoxLayout(m_noticeRow);
    noticeRow->setContentsMargins(0, 0, 0, 0);
    noticeRow->setSpacing(6);
    auto* info = new QLabel(m_noticeRow);
    ViewStyle::makePlain(*info);
    info->setPixmap(Symbols::pixmap("info.circle", secondary, 16, devicePixelRatioF()));
    noticeRow->addWidget(info, 0, Qt::AlignTop);
    m_notice = wrapped(m_noticeRow, callout, secondary);
    noticeRow->addWidget(m_notice, 1);
    column->addWidget(m_noticeRow);

    auto* header = new QHBoxLayout;
    auto* folder = new QLabel(m_card);
    ViewStyle::makePlain(*folder);
    // Set up before the icon because the icon takes its height from this font, to match the
    // heading beside it.
    QFont title3 = ViewStyle::title3Font(font());
    title3.setWeight(QFont::DemiBold);
    folder->setPixmap(Symbols::pixmap("folder.badge.questionmark", palette().color(QPalette::WindowText),
                                      QFontMetrics(title3).height(), devicePixelRatioF()));
    header->addWidget(folder);
    m_heading = new QLabel(m_card);
    ViewStyle::makePlain(*m_heading);
    m_heading->setFont(title3);
    header->addWidget(m_heading);
    header->addStretch(1);
    m_status = new QLabel(m_card);
    ViewStyle::makePlain(*m_status);
    ViewStyle::setTextColor(*m_status, secondary);
    header->addWidget(m_status);
    m_card->stack()->addLayout(header);
    m_message = wrapped(m_card, callout, secondary);
    m_opened = wrapped(m_card, callout, std::nullopt);
    m_unopened = wrapped(m_card, callout, secondary);
    m_noReport = wrapped(m_card, callout, secondary);
    // All four labels get their place here, whatever the state; refresh() shows only those that
    // have text.
    for (QLabel* label : {m_message, m_opened, m_unopened, m_noReport})
        m_card->stack()->addWidget(label);

    // The four buttons were made without a parent. Adding their finished rows to the card's stack
    // gives them one, and with it an owner.
    auto* first = new QHBoxLayout;
    first->addWidget(m_bin);
    m_end->setFlat(true);
    first->addWidget(m_end);
    first->addStretch(1);
    m_card->stack()->addLayout(first);
    auto* second = new QHBoxLayout;
    m_show->setToolTip(showHelp);
    second->addWidget(m_show);
    second->addWidget(m_putBack);
    second->addStretch(1);
    m_card->stack()->addLayout(second);
    m_note = wrapped(m_card, ViewStyle::captionFont(font()), ViewStyle::tertiaryText(palette()));
    m_card->stack()->addWidget(m_note);
    column->addWidget(m_card);
    // Within a dialog, push buttons can otherwise become the one that Enter presses.
    for (QPushButton* button : {m_bin, m_end, m_show, m_putBack})
        button->setAutoDefault(false);

    // Reads m_content at the click instead of capturing the IDs, so it sends those behind the
    // title now on the button.
    connect(m_bin, &QPushButton::clicked, this, [this] { m_model.addToTray(m_content.unopenedIDs); });
    connect(m_end, &QPushButton::clicked, this, [this] { m_model.endMaybeDeleteTrial(); });
    connect(m_show, &QPushButton::clicked, this, &MaybeDeleteTrialCard::showFolder);
    connect(m_putBack, &QPushButton::clicked, this, [this] { m_model.takeAppsOutOfMaybeDeleteFolder(); });

    // One loop works because these signals share a single type, as the braced list requires; a
    // signal with other parameters needs its own connect. Each only schedules a redraw, so several
    // changes in a row don't each call refresh() directly.
    for (auto signal : {&AppModel::trialTickChanged, &AppModel::trialMessageChanged, &AppModel::allRowsChanged,
                        &AppModel::usageSummaryChanged, &AppModel::selectedUDIDChanged, &AppModel::deviceInfoChanged,
                        &AppModel::identitiesChanged, &AppModel::homeScreenStateChanged,
                        &AppModel::editedHomeScreenChanged, &AppModel::connectionStateChanged})
        connect(&model, signal, this, [this] { m_redraw.schedule(); });
    refresh();
}

// Defined here because the header only forward-declares CheckUpCard, and turning the pointer into
// a QWidget* needs the full class.
QWidget* MaybeDeleteTrialCard::card() const { return m_card; }

void MaybeDeleteTrialCard::refresh()
{
    // Comes before the early return below, so that a refresh that finds nothing new is reported as
    // run too.
    m_redraw.ran();
    Content next = content(m_model.maybeDeleteTrial(), m_model.trialMessage(), m_model.trialOpened(),
                           m_model.trialHasReports(), m_model.allRows(), m_model.deviceWord(), m_model.clock()->now(),
                           m_model.homeScreen().has_value(), m_model.connectionState().isReady());
    // Without a trial or a message, the first Content equals the default one in m_content. Without
    // m_built the first pass would then return here and leave the notice row and the card as they
    // were constructed, not hidden.
    if (m_built && next == m_content)
        return;
    m_built = true;
    m_content = std::move(next);
    m_noticeRow->setVisible(m_content.notice.has_value());
    m_notice->setText(m_content.notice.value_or(QString()));
    m_card->setVisible(m_content.card);
    // Nothing to show takes no space; shown again only inside the page, never as a window of its own.
    if (!m_content.notice && !m_content.card)
        hide();
    else if (parentWidget())
        show();
    // Also reached without a trial: the texts are then empty and the flags false, inside a card
    // that was hidden above.
    m_heading->setText(m_content.heading);
    m_status->setText(m_content.status);
    // An absent text hides its label and clears it too, so no words from an earlier state stay
    // behind.
    const auto put = [](QLabel* label, const std::optional<QString>& text) {
        label->setVisible(text.has_value());
        label->setText(text.value_or(QString()));
    };
    put(m_message, m_content.message);
    put(m_opened, m_content.opened);
    put(m_unopened, m_content.unopened);
    put(m_noReport, m_content.noReport);
    m_bin->setText(m_content.binTitle);
    m_bin->setEnabled(m_content.binEnabled);
    // The help names the device, which can change, so it is set here; the tooltip of m_show is
    // fixed and set in the constructor.
    m_end->setToolTip(ViewStyle::plainToolTip(m_content.endHelp));
    m_show->setEnabled(m_content.showEnabled);
    m_putBack->setToolTip(ViewStyle::plainToolTip(m_content.putBackHelp));
    m_putBack->setEnabled(m_content.putBackEnabled);
    m_note->setText(m_content.note);
}

void MaybeDeleteTrialCard::showFolder()
{
    // Asked of the model again, since what the card shows can be older than the model until a
    // scheduled redraw has run.
    const std::optional<MaybeDeleteTrial> trial = m_model.maybeDeleteTrial();
    if (!trial)
        return;
    // Pending edits first: the folder is where the edited layout has it.
    const std::optional<DeviceCore::HomeScreenState> state =
        m_model.editedHomeScreen() ? m_model.editedHomeScreen() : m_model.homeScreenState();
    // If none of the trial's apps is on that layout, the click does nothing.
    if (const std::optional<std::string> found = firstOnLayout(*trial, state))
        m_model.locateOnHomeScreen(*found);
}

} // namespace Sorrelby
