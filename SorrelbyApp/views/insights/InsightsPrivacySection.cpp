/*
 * Builds a column of cards about app permissions and redraws the parts that depend on the model.
 * The constructor makes the fixed widgets once; redrawNow() then refills the ranking rows and the
 * settings text from scratch, reading the device word, app rows, checklist and privacy report.
 * Ticks live in m_selected, outside the rows, so they outlast the row widgets that a redraw
 * replaces. The button and tick handlers change state first and then ask for a redraw through
 * redrawLater(). The checklist belongs to the model, and pending() works out which ticks it
 * doesn't hold yet.
 */
#include "SorrelbyApp/views/insights/InsightsPrivacySection.h"

#include "SorrelbyApp/views/dashboard/BackgroundCard.h"
#include "SorrelbyApp/views/dashboard/PrivacyCard.h"
#include "SorrelbyApp/views/insights/ChecklistCard.h"
#include "SorrelbyApp/views/insights/PrivacyAppMenu.h"
#include "SorrelbyApp/views/insights/PrivacyReportCard.h"
#include "SorrelbyApp/views/insights/PrivacyViewParts.h"
#include "SorrelbyApp/views/widgets/AdaptiveColumnGrid.h"
#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/DashboardCard.h"
#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/NoticeBar.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/privacy/PrivacyReport.h"
#include "SorrelbyApp/model/privacy/PrivacySteps.h"
#include "SorrelbyApp/model/privacy/PrivacyTexts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Sorrelby {

using PrivacyViewParts::MenuRow;
using ViewStyle::fromUtf8;

namespace {

// The device word is spliced in at run time, so the text has to be set again on each redraw
// instead of once in the constructor.
QString noticeFor(const QString& device)
{
    return "Sorrelby can see what each app is allowed to ask for (the permissions it declares and what it may do in "
           "the background), but not what you actually allowed, and it can't change any of it: app permissions can "
           "only be changed on the " + device + " itself. So this page helps you do it quickly. Spot the apps worth a "
           "look, add them to the Privacy Checklist, and it writes exactly where to go in Settings for each one.";
}

} // namespace

std::vector<AppRow> InsightsPrivacySection::rankedRows(const std::vector<AppRow>& rows, const std::string& deviceWord)
{
    // Sorting works on pointers with the reach worked out once per row, so no AppRow is moved and
    // reach() isn't called again for each comparison. The pointers lead into `rows`, which must
    // stay unchanged until the copies are made below.
    struct Ranked {
        const AppRow* row;
        int reach;
    };
    std::vector<Ranked> kept;
    for (const AppRow& row : rows)
        if (!PrivacySteps::steps(row, deviceWord).empty())
            kept.push_back({&row, PrivacySteps::reach(row)});
    // Higher reach wins and the name only breaks ties: reaches of 2, 5 and 5 for "Ant", "Cat" and
    // "Bee" give Bee, Cat, Ant. The sort must be the stable one, since rows equal in both reach
    // and name are promised to keep their incoming order.
    std::stable_sort(kept.begin(), kept.end(), [](const Ranked& a, const Ranked& b) {
        if (a.reach != b.reach)
            return a.reach > b.reach;
        return PrivacyViewParts::nameBefore(a.row->name(), b.row->name());
    });
    std::vector<AppRow> ranked;
    ranked.reserve(kept.size());
    for (const Ranked& entry : kept)
        ranked.push_back(*entry.row);
    return ranked;
}

InsightsPrivacySection::InsightsPrivacySection(AppModel& model, QWidget* parent)
    : InsightsPrivacySection(model, ImageLoader::shared(), parent)
{
}

// The initialisers run in the header's order of declaration, and some depend on it: m_ranking must
// exist before m_list, and m_list before the three buttons parented to it. m_message stays null
// until the body makes it, so nothing may use it before then.
InsightsPrivacySection::InsightsPrivacySection(AppModel& model, ImageLoader& loader, QWidget* parent)
    : QWidget(parent), m_model(model), m_loader(loader), m_notice(new NoticeBar(QString(), "hand.raised", this)),
      m_reportCard(new PrivacyReportCard(model, loader, this)), m_checklistCard(new ChecklistCard(model, loader, this)),
      m_ranking(new DashboardCard("Apps that can reach the most", QString(), {}, this)), m_message(nullptr),
      m_list(new QWidget(m_ranking)), m_add(DetailParts::plainButton(QString(), {}, m_list)),
      m_select(DetailParts::plainButton(QString(), {}, m_list)), m_rows(new QVBoxLayout),
      m_showAllButton(DetailParts::plainButton(QString(), {}, m_list)),
      m_settings(new DashboardCard("Can Sorrelby switch these settings off?", QString(), {}, this)),
      m_settingsBody(new QVBoxLayout)
{
    QVBoxLayout* column = PrivacyViewParts::column(this, 16);
    column->addWidget(m_notice);

    // The two permission cards side by side when the width holds two columns.
    auto* cards = new QWidget(this);
    auto* grid = new AdaptiveColumnGrid(AdaptiveColumnGrid::Metrics{320, 560, 16, 16, false}, cards);
    grid->addWidget(new PrivacyCard(model, cards));
    grid->addWidget(new BackgroundCard(model, cards));
    column->addWidget(cards);
    column->addWidget(m_reportCard);
    column->addWidget(m_checklistCard);

    QVBoxLayout* ranking = m_ranking->contentLayout();
    ranking->setSpacing(10);
    m_message = PrivacyViewParts::text({}, font(), ViewStyle::secondaryText(palette()), true, m_ranking);
    ranking->addWidget(m_message);
    // Everything below goes into m_list, so that redrawNow() can swap the whole list, controls
    // included, for m_message with one visibility change.
    QVBoxLayout* list = PrivacyViewParts::column(m_list, 10);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(10);
    m_select->setFlat(true);
    controls->addWidget(m_add, 0, Qt::AlignVCenter);
    controls->addWidget(m_select, 0, Qt::AlignVCenter);
    controls->addStretch(1);
    controls->addWidget(PrivacyViewParts::text("Most first: background location, tracking, microphone, contacts\u2026",
                                               ViewStyle::captionFont(font()), ViewStyle::tertiaryText(palette()), false,
                                               m_list),
                        0, Qt::AlignVCenter);
    list->addLayout(controls);
    list->addWidget(DetailParts::divider(m_list));
    // m_rows is a layout of its own inside the list, so a redraw can empty it without touching the
    // controls above or the button and hint below.
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(4);
    list->addLayout(m_rows);
    m_showAllButton->setFlat(true);
    list->addWidget(m_showAllButton, 0, Qt::AlignLeft);
    list->addWidget(PrivacyViewParts::text("Right-click any app in the Apps list, or select several, to add them from "
                                           "there too.",
                                           ViewStyle::caption2Font(font()), ViewStyle::tertiaryText(palette()), true, m_list));
    ranking->addWidget(m_list);
    column->addWidget(m_ranking);

    m_settingsBody->setContentsMargins(0, 0, 0, 0);
    m_settingsBody->setSpacing(8);
    m_settings->contentLayout()->addLayout(m_settingsBody);
    column->addWidget(m_settings);
    // The stretch takes up spare height, which would otherwise be shared out among the cards.
    column->addStretch(1);

    connect(m_add, &QPushButton::clicked, this, [this] {
        // pending() reads m_selected, so its result has to be taken before the selection is
        // cleared; the other way round, nothing would be added.
        const std::set<std::string> adding = pending();
        m_selected.clear();
        m_model.addToPrivacyChecklist(adding);
        redrawLater();
    });
    connect(m_select, &QPushButton::clicked, this, [this] {
        // One button does both jobs: with nothing ticked it ticks the apps now shown, otherwise it
        // clears every tick, including those of apps hidden by "Show Fewer". With 40 ranked apps
        // and the short list, it ticks at most 25. Apps already on the checklist are passed over,
        // as their boxes are ticked and locked anyway.
        if (m_selected.empty()) {
            const std::set<std::string> listed = checklistSet();
            for (const std::string& bundleID : m_shown)
                if (!listed.count(bundleID))
                    m_selected.insert(bundleID);
        } else {
            m_selected.clear();
        }
        redrawLater();
    });
    connect(m_showAllButton, &QPushButton::clicked, this, [this] {
        m_showAll = !m_showAll;
        redrawLater();
    });
    // The first draw is made directly, so the texts and rows are in place when the constructor
    // returns.
    PrivacyViewParts::watch(model, this, [this] { redrawLater(); });
    redrawNow();
}

std::set<std::string> InsightsPrivacySection::checklistSet() const
{
    // The set drops duplicates and puts the IDs in the sorted order that pending() needs; the
    // checklist's own order is lost here.
    const std::vector<std::string> list = m_model.privacyChecklist();
    return {list.begin(), list.end()};
}

std::set<std::string> InsightsPrivacySection::pending() const
{
    const std::set<std::string> listed = checklistSet();
    std::set<std::string> left;
    // set_difference needs both ranges sorted alike, which two std::set of strings are. Ticks on
    // a, b and c with b already listed leave a and c. An ID can be in both when an app joins the
    // checklist by another way after it was ticked here.
    std::set_difference(m_selected.begin(), m_selected.end(), listed.begin(), listed.end(),
                        std::inserter(left, left.end()));
    return left;
}

// Handlers come through here because redrawNow() retires the rows, and a tick box's handler is
// still running inside a signal of one of them.
void InsightsPrivacySection::redrawLater()
{
    PrivacyViewParts::redrawLater(this, m_pendingRedraw, [this] { redrawNow(); });
}

void InsightsPrivacySection::redrawNow()
{
    const std::string word = m_model.deviceWord();
    const QString device = fromUtf8(word);
    m_notice->setText(noticeFor(device));

    // The old rows go first and m_shown is emptied with them, so that the two stay in step: an ID
    // is appended below for each row added. When there is no list to show, m_shown stays empty.
    PrivacyViewParts::retireAll(*m_rows, &m_model);
    m_shown.clear();
    m_ranked = rankedRows(m_model.allRows(), word);
    const bool scanned = !m_model.apps().empty();
    // An empty ranking has two meanings that need different sentences: no apps are known yet, or
    // there are apps but none has a privacy step. When there is a list, the old sentence stays in
    // the label, which is hidden.
    if (!scanned)
        m_message->setText("Appears after the first scan.");
    else if (m_ranked.empty())
        m_message->setText("None of these apps ask for location, tracking, the camera, contacts or the like.");
    const bool listing = scanned && !m_ranked.empty();
    m_message->setVisible(!listing);
    m_list->setVisible(listing);
    if (listing) {
        const std::set<std::string> listed = checklistSet();
        // Counts only ticks not yet on the checklist, so it can be 0 while m_selected isn't empty;
        // the add button is then disabled although the other button reads "Select None".
        const std::size_t adding = pending().size();
        m_add->setText("Add " + QString::number(adding) + " to Checklist");
        m_add->setEnabled(adding > 0);
        m_select->setText(m_selected.empty() ? "Select All Shown" : "Select None");
        // The short list stops at shownLimit unless m_showAll is set: 40 ranked apps give 25 rows,
        // or 40 when expanded, and 12 give 12 either way.
        const std::size_t count =
            m_showAll || m_ranked.size() <= shownLimit ? m_ranked.size() : static_cast<std::size_t>(shownLimit);
        const auto& report = m_model.privacyReport();
        const QColor secondary = ViewStyle::secondaryText(palette());
        const QColor orange = ViewStyle::color(ViewStyle::Tint::orange);
        for (std::size_t i = 0; i < count; ++i) {
            const AppRow& app = m_ranked[i];
            const std::string bundleID = app.bundleID();
            const bool onList = listed.count(bundleID) > 0;
            // The menu's lambda keeps its own copy of the row, because `app` refers into m_ranked,
            // which the next redraw replaces.
            const AppRow held = app;
            AppModel& model = m_model;
            auto* line = new MenuRow(bundleID, [held, &model](QWidget* parent) {
                return PrivacyAppMenu::make(held, model, parent);
            }, m_list);
            auto* across = new QHBoxLayout(line);
            across->setContentsMargins(0, 2, 0, 2);
            across->setSpacing(10);
            QCheckBox* box = PrivacyViewParts::tickBox(line);
            // An app on the checklist shows as ticked but locked, so it can't be taken off from
            // here. The state is set before the signal is connected below; otherwise drawing a
            // ticked row would count as a tick, put listed apps into m_selected and ask for yet
            // another redraw.
            box->setChecked(onList || m_selected.count(bundleID));
            box->setEnabled(!onList);
            box->setAccessibleName(fromUtf8(app.name()));
            connect(box, &QCheckBox::toggled, this, [this, bundleID](bool ticked) {
                if (ticked)
                    m_selected.insert(bundleID);
                else
                    m_selected.erase(bundleID);
                redrawLater();
            });
            across->addWidget(box, 0, Qt::AlignVCenter);
            auto* icon = new AppIconView(m_model.iconStore().get(), m_loader, line);
            icon->setIcon({bundleID, app.iconURL()}, 22);
            across->addWidget(icon, 0, Qt::AlignVCenter);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(1);
            texts->addWidget(PrivacyViewParts::nameButton(m_model, app, font(), line), 0, Qt::AlignLeft);
            const std::string summary = privacyReachSummary(app);
            texts->addWidget(PrivacyViewParts::text(fromUtf8(summary), ViewStyle::captionFont(font()), secondary, false, line));
            // The extra line needs a report, an entry for this app in it and at least one recorded
            // use; if one of them is lacking, the row has just its name and summary.
            if (report)
                if (const auto found = report->apps.find(bundleID);
                    found != report->apps.end() && !found->second.uses.empty())
                    texts->addWidget(PrivacyViewParts::text(
                        "In the report: used " + fromUtf8(PrivacyReport::usesText(found->second.uses)),
                        ViewStyle::captionFont(font()), orange, false, line));
            across->addLayout(texts, 1);
            if (onList)
                across->addWidget(PrivacyViewParts::text("On checklist", ViewStyle::captionFont(font()), secondary, false, line),
                                  0, Qt::AlignVCenter);
            m_rows->addWidget(line);
            m_shown.push_back(bundleID);
        }
        // Depends on the number ranked, not the number shown, so the button stays after expanding
        // and can fold the list again.
        m_showAllButton->setVisible(m_ranked.size() > shownLimit);
        m_showAllButton->setText(m_showAll ? QString("Show Fewer") : "Show All " + QString::number(m_ranked.size()));
    }

    // This card's text names the device too and takes its colour from the palette, so it is
    // rebuilt on each redraw, whether or not there is a ranking.
    PrivacyViewParts::retireAll(*m_settingsBody, &m_model);
    m_settingsBody->addWidget(PrivacyViewParts::text(
        "No. iOS keeps every app's permissions on the " + device + " and gives a computer no way to read or change "
        "them, so there's no way for Sorrelby to fence an app in from here. What does work:",
        font(), std::nullopt, true, m_settings));
    auto* ways = new QVBoxLayout;
    ways->setSpacing(4);
    const QColor secondary = ViewStyle::secondaryText(palette());
    const std::pair<const char*, QString> lines[] = {
        {"checklist", "The Privacy Checklist, with the exact Settings path for each app, to work through on the " + device + "."},
        {"hand.raised", "Settings \u203A Privacy & Security on the " + device + " lists each permission (Location, "
                        "Microphone, Contacts\u2026) with every app that has it, so you can switch one off across the board."},
        {"lock", "Settings \u203A Screen Time \u203A Content & Privacy Restrictions \u203A Privacy can freeze a category "
                 "once you've set it the way you want, so apps can't change it later."},
        {"folder", "\u201CMove to Privacy Review Folder\u201D (right-click an app) gathers the apps you mean to check into "
                   "one folder on the " + device + "'s Home Screen, as a reminder. It doesn't change what they can do."},
    };
    for (const auto& [symbol, text] : lines)
        ways->addWidget(DetailParts::symbolText(symbol, secondary, text, font(), secondary, m_settings));
    m_settingsBody->addLayout(ways);
    m_settingsBody->addWidget(PrivacyViewParts::text("Deleting an app is the one sure way to take away everything it can "
                                                     "reach. Right-click an app to add it to the Recycle Bin.",
                                                     font(), secondary, true, m_settings));
}

QLabel* InsightsPrivacySection::rankingMessage() const
{
    // isVisibleTo() asks whether the label would show if the card did, so the answer is right even
    // before the page is on screen, when isVisible() would be false.
    return m_message->isVisibleTo(m_ranking) ? m_message : nullptr;
}

QPushButton* InsightsPrivacySection::showAllButton() const
{
    // Both checks are needed: redrawNow() updates the button only while there is a list, so once
    // the list is hidden the button's own flag may be left over from an earlier draw.
    return m_list->isVisibleTo(m_ranking) && m_showAllButton->isVisibleTo(m_list) ? m_showAllButton : nullptr;
}

QWidget* InsightsPrivacySection::row(const std::string& bundleID) const
{
    return PrivacyViewParts::findRow(*m_list, bundleID);
}

QCheckBox* InsightsPrivacySection::tickBox(const std::string& bundleID) const
{
    QWidget* line = row(bundleID);
    // Null when the app has no row, for instance when it is ranked below the short list.
    return line ? line->findChild<QCheckBox*>() : nullptr;
}

QPushButton* InsightsPrivacySection::nameButton(const std::string& bundleID) const
{
    QWidget* line = row(bundleID);
    // The search goes by type alone, so it finds the name button only as long as a row holds no
    // other QPushButton.
    return line ? line->findChild<QPushButton*>() : nullptr;
}

QMenu* InsightsPrivacySection::rowMenu(const std::string& bundleID) const
{
    return PrivacyViewParts::rowMenu(*m_list, bundleID);
}

} // namespace Sorrelby
