/*
 * Draws the dashboard card for an imported privacy report and turns clicks, ticks and dropped
 * files into calls on the model. The widgets that stay are built once in the constructor, while
 * redrawNow refills their texts and builds the app rows afresh from the model's report, checklist
 * and import state. Handlers that change what the card shows alter a member or the model and then
 * ask for a later redraw, so the drawing itself stays in one place. A chosen file and a dropped
 * one both end in importFile, whose outcome comes back through the model's signals. Ticks are kept
 * as bundle IDs in m_picked, apart from the boxes, so they outlive the rows.
 */
#include "SorrelbyApp/views/insights/PrivacyReportCard.h"

#include "SorrelbyApp/views/insights/PrivacyAppMenu.h"
#include "SorrelbyApp/views/insights/PrivacyViewParts.h"
#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/Spinner.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/privacy/PrivacyTexts.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Sorrelby {

using PrivacyViewParts::MenuRow;
using ViewStyle::fromUtf8;

namespace {

PrivacyReportCard::Chooser& chooser()
{
    // Made at the first call and shared by every card. It starts out as an empty function, which
    // askForFile takes as the sign to open the real file dialog.
    static PrivacyReportCard::Chooser chosen;
    return chosen;
}

// Gives none when the owner cancels, so callers need no test for an empty path.
std::optional<std::filesystem::path> askForFile(QWidget* parent)
{
    // A chooser put in place replaces the dialog altogether, and its answer is passed on as it is,
    // none included.
    if (chooser())
        return chooser()(parent);
    const QString file = QFileDialog::getOpenFileName(parent, "Import App Privacy Report", QString(),
                                                      PrivacyReportCard::chooserFilter);
    // Qt gives a null string when the dialog is cancelled.
    if (file.isEmpty())
        return std::nullopt;
    return std::filesystem::path(file.toStdString());
}

// The first local file a drag brings; none when it brings none.
std::optional<std::filesystem::path> droppedFile(const QMimeData* data)
{
    // The drag handlers ask this while the drag is still over the card, so it looks at the URLs
    // alone and opens nothing.
    if (!data || !data->hasUrls())
        return std::nullopt;
    // Web links are passed over: a drag with a link first and a local file second gives the
    // second.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            return std::filesystem::path(url.toLocalFile().toStdString());
    return std::nullopt;
}

// Pixels, used both for the outline's distance from the card's edge and for the content's margin
// while the outline shows.
constexpr int dropInset = 6;

} // namespace

// Holds for every card from the next choose() on. An empty function brings the file dialog back.
void PrivacyReportCard::setChooser(Chooser chosen)
{
    chooser() = std::move(chosen);
}

// Starts from the installed rows and looks each up in the report by bundle ID, so an app that is
// in the report but not installed can't get in. The results are copies and stay valid when the
// model's rows or report change.
std::vector<PrivacyReportCard::Listed> PrivacyReportCard::listed(const std::vector<AppRow>& rows,
                                                                 const PrivacyReport& report)
{
    std::vector<Listed> listed;
    for (const AppRow& row : rows) {
        const auto found = report.apps.find(row.bundleID());
        if (found == report.apps.end())
            continue;
        // An app whose entry has no uses and no flagged domains is left out, though the report
        // does name it.
        if (found->second.totalUses() > 0 || !found->second.flaggedDomains().empty())
            listed.push_back({row, found->second});
    }
    // Uses decide first and flagged domains break a tie. With uses and flagged domains of 5/0, 9/1
    // and 5/3, the order becomes 9/1, 5/3, 5/0.
    std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        if (a.activity.totalUses() != b.activity.totalUses())
            return a.activity.totalUses() > b.activity.totalUses();
        const std::size_t flaggedA = a.activity.flaggedDomains().size();
        const std::size_t flaggedB = b.activity.flaggedDomains().size();
        if (flaggedA != flaggedB)
            return flaggedA > flaggedB;
        return PrivacyViewParts::nameBefore(a.row.name(), b.row.name());
    });
    return listed;
}

// Counts against the installed apps, not against what listed() gives. If the report names A, B and
// C, and A and B are installed but B was idle, the list holds A alone and the count is 1, for C.
int PrivacyReportCard::notListedCount(const std::vector<AppRow>& rows, const PrivacyReport& report)
{
    std::set<std::string> installed;
    for (const AppRow& row : rows)
        installed.insert(row.bundleID());
    return static_cast<int>(std::count_if(report.apps.begin(), report.apps.end(),
                                          [&](const auto& entry) { return !installed.count(entry.first); }));
}

// None means that no warning is due, and redrawNow then hides the notice.
std::optional<QString> PrivacyReportCard::mismatchText(const std::optional<PrivacyReport::Match>& match,
                                                       const QString& deviceWord)
{
    // Doubling the matches keeps the test for "fewer than half" in whole numbers. For 9 apps, 4
    // matches warn (8 is below 9) and 5 don't (10 is not). A report of 4 apps or fewer never
    // warns, since so few say little about the device.
    if (!match || match->total <= 4 || 2 * match->matched >= match->total)
        return std::nullopt;
    return "Only " + QString::number(match->matched) + " of the report's " + QString::number(match->total) +
           " apps are installed on this " + deviceWord + ". It may be from another device.";
}

QString PrivacyReportCard::footerText(int notListed, const QString& deviceWord)
{
    QString text = "From the " + deviceWord + "'s own record. It says when an app used something, not whether the app "
                   "was on screen or what it did with it.";
    // With a count of zero the footer keeps just its first part.
    if (notListed >= 1)
        text += " " + QString::number(notListed) + " Apple apps, system services and removed apps in the report aren't listed.";
    return text;
}

PrivacyReportCard::PrivacyReportCard(AppModel& model, QWidget* parent)
    : PrivacyReportCard(model, ImageLoader::shared(), parent)
{
}

// Parents come before their children here: m_intro, m_report, m_mismatch and m_bar are each made
// before a widget that names them as parent. Members are initialised in the order the header
// declares them, so moving a declaration there can hand over a pointer that isn't set yet. The
// base gets a lambda that uses this card before its members exist, so it must not run until
// construction is over.
PrivacyReportCard::PrivacyReportCard(AppModel& model, ImageLoader& loader, QWidget* parent)
    : DashboardCard("What Apps Actually Used", "Import Newer\u2026", [this] { choose(); }, parent), m_model(model),
      m_loader(loader), m_intro(new QWidget(this)), m_introText(nullptr), m_introStep1(nullptr),
      m_import(DetailParts::plainButton("Import App Privacy Report\u2026", {}, m_intro)), m_report(new QWidget(this)),
      m_caption(nullptr), m_mismatch(new QWidget(m_report)), m_mismatchText(nullptr), m_bar(new QWidget(m_report)),
      m_addSelected(DetailParts::plainButton(QString(), {}, m_bar)), m_select(DetailParts::plainButton(QString(), {}, m_bar)),
      m_remove(DetailParts::destructiveButton("Remove Report", m_bar)), m_explanation(nullptr), m_rows(new QVBoxLayout),
      m_showAllButton(DetailParts::plainButton(QString(), {}, m_report)), m_none(nullptr), m_footer(nullptr),
      m_importingRow(new QWidget(this)), m_errorRow(new QWidget(this))
{
    // Without this Qt sends the card no drag or drop events.
    setAcceptDrops(true);
    QVBoxLayout* column = contentLayout();
    column->setSpacing(10);
    const QFont callout = ViewStyle::calloutFont(font());
    const QColor secondary = ViewStyle::secondaryText(palette());
    const QColor tertiary = ViewStyle::tertiaryText(palette());
    const QColor orange = ViewStyle::color(ViewStyle::Tint::orange);

    // Without a report: how to bring it over.
    QVBoxLayout* intro = PrivacyViewParts::column(m_intro, 10);
    // Left empty because the sentence names the device. redrawNow fills it in, as it does the
    // first step, the caption, the warning and the footer.
    m_introText = PrivacyViewParts::text({}, font(), std::nullopt, true, m_intro);
    intro->addWidget(m_introText);
    auto* steps = new QVBoxLayout;
    steps->setSpacing(4);
    m_introStep1 = PrivacyViewParts::text({}, callout, secondary, true, m_intro);
    steps->addWidget(m_introStep1);
    for (const char* line : {"2. Tap the Share button at the top and send the file to this computer (by mail, a cloud "
                             "drive or a cable).",
                             "3. Import it here, or drop the file on this card."})
        steps->addWidget(PrivacyViewParts::text(line, callout, secondary, true, m_intro));
    intro->addLayout(steps);
    intro->addWidget(m_import, 0, Qt::AlignLeft);
    intro->addWidget(PrivacyViewParts::text("The file is read on this computer and only a summary per app is kept. "
                                            "Nothing is sent anywhere.",
                                            ViewStyle::caption2Font(font()), tertiary, true, m_intro));
    column->addWidget(m_intro);

    // With a report: what it says.
    QVBoxLayout* report = PrivacyViewParts::column(m_report, 10);
    m_caption = PrivacyViewParts::text({}, callout, secondary, true, m_report);
    report->addWidget(m_caption);
    QHBoxLayout* mismatch = PrivacyViewParts::across(m_mismatch, 6);
    auto* sign = new QLabel(m_mismatch);
    // The sign is made as high as a line of the text beside it, and its pixmap takes the screen's
    // pixel ratio to stay sharp.
    const int side = QFontMetrics(callout).height();
    sign->setPixmap(Symbols::icon("exclamationmark.triangle", orange).pixmap(QSize(side, side), devicePixelRatioF()));
    mismatch->addWidget(sign, 0, Qt::AlignTop);
    m_mismatchText = PrivacyViewParts::text({}, callout, orange, true, m_mismatch);
    mismatch->addWidget(m_mismatchText, 1);
    report->addWidget(m_mismatch);

    QHBoxLayout* bar = PrivacyViewParts::across(m_bar, 8);
    m_addSelected->setToolTip("Add the apps you ticked to the Privacy Checklist");
    m_select->setFlat(true);
    // Takes away any icon the button came with, leaving the words alone.
    m_remove->setIcon(QIcon());
    m_remove->setFlat(true);
    bar->addWidget(m_addSelected);
    bar->addWidget(m_select);
    bar->addStretch(1);
    bar->addWidget(m_remove);
    report->addWidget(m_bar);
    m_explanation = PrivacyViewParts::text("Tick the apps you want to look into, then add them to the checklist. You can "
                                           "add one at a time with the plus button or by right-clicking.",
                                           ViewStyle::captionFont(font()), secondary, true, m_report);
    report->addWidget(m_explanation);
    // Made without a parent, so it belongs to no widget until addLayout hands it to the report's
    // column. It stays in place between redraws and just its rows change.
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(6);
    report->addLayout(m_rows);
    m_showAllButton->setFlat(true);
    report->addWidget(m_showAllButton, 0, Qt::AlignLeft);
    m_none = PrivacyViewParts::text("None of the apps installed here used location, the camera, microphone, contacts or "
                                    "photos in this report.",
                                    font(), secondary, true, m_report);
    report->addWidget(m_none);
    m_footer = PrivacyViewParts::text({}, ViewStyle::caption2Font(font()), tertiary, true, m_report);
    report->addWidget(m_footer);
    column->addWidget(m_report);

    // While an import reads the file: the report shown so far stays above.
    QHBoxLayout* importing = PrivacyViewParts::across(m_importingRow, 6);
    importing->addWidget(new Spinner(Spinner::Size::small, m_importingRow), 0, Qt::AlignVCenter);
    importing->addWidget(PrivacyViewParts::text(importingText, callout, secondary, false, m_importingRow), 1);
    column->addWidget(m_importingRow);
    m_importingRow->hide();

    // Starts empty; showError fills it and casts it back to QVBoxLayout, so the row must keep a
    // layout of this type.
    auto* error = new QVBoxLayout(m_errorRow);
    error->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_errorRow);
    m_errorRow->hide();

    connect(m_import, &QPushButton::clicked, this, &PrivacyReportCard::choose);
    connect(m_addSelected, &QPushButton::clicked, this, [this] {
        // The ticks are copied before m_picked is cleared, since effectiveTicks works them out
        // from m_picked.
        const std::set<std::string> ticks = effectiveTicks();
        m_picked.clear();
        m_model.addToPrivacyChecklist(ticks);
        PrivacyViewParts::redrawLater(this, m_pending, [this] { redrawNow(); });
    });
    connect(m_select, &QPushButton::clicked, this, [this] {
        // The same test gives the button its words in redrawNow, so the two must change together.
        // One tick is enough to make it "Select None". Selecting all takes in the apps behind
        // "Show All" too: with 20 listed, 12 shown and 2 on the checklist, 18 get picked.
        if (effectiveTicks().empty())
            m_picked = openApps();
        else
            m_picked.clear();
        PrivacyViewParts::redrawLater(this, m_pending, [this] { redrawNow(); });
    });
    connect(m_remove, &QPushButton::clicked, this, [this] { m_model.removePrivacyReport(); });
    connect(m_showAllButton, &QPushButton::clicked, this, [this] {
        m_showAll = !m_showAll;
        PrivacyViewParts::redrawLater(this, m_pending, [this] { redrawNow(); });
    });
    // The plus buttons and "Remove Report" ask for no redraw themselves; they change the model and
    // leave it to this watch to bring the card up to date.
    PrivacyViewParts::watch(model, this, [this] { PrivacyViewParts::redrawLater(this, m_pending, [this] { redrawNow(); }); });
    connect(&model, &AppModel::isImportingPrivacyReportChanged, this,
            [this] { PrivacyViewParts::redrawLater(this, m_pending, [this] { redrawNow(); }); });
    // A success takes down the message of an earlier failure, which otherwise stays through later
    // redraws.
    connect(&model, &AppModel::privacyReportImported, this, [this] {
        m_error.reset();
        PrivacyViewParts::redrawLater(this, m_pending, [this] { redrawNow(); });
    });
    // The sentence is kept in a member because the error line is thrown away and built again at
    // each redraw.
    connect(&model, &AppModel::privacyReportImportFailed, this, [this](const std::string& sentence) {
        m_error = fromUtf8(sentence);
        PrivacyViewParts::redrawLater(this, m_pending, [this] { redrawNow(); });
    });
    // The first draw, done at once so that the texts left empty above are filled and the parts
    // that don't apply are hidden.
    redrawNow();
}

// The listed apps that can still be ticked, that is, those not yet on the checklist. It reads
// m_listed, so it is as fresh as the last redraw, and it is empty when there is no report.
std::set<std::string> PrivacyReportCard::openApps() const
{
    const std::vector<std::string> list = m_model.privacyChecklist();
    const std::set<std::string> checklist(list.begin(), list.end());
    std::set<std::string> open;
    for (const Listed& entry : m_listed)
        if (!checklist.count(entry.row.bundleID()))
            open.insert(entry.row.bundleID());
    return open;
}

// The picks that still count. m_picked may hold an app that has since gone onto the checklist or
// is no longer listed, and such a pick is passed over here instead of being hunted down at each
// change. With picks a, b, c and open apps b, c, d, the result is b, c.
std::set<std::string> PrivacyReportCard::effectiveTicks() const
{
    const std::set<std::string> open = openApps();
    std::set<std::string> ticks;
    // set_intersection needs both ranges sorted the same way, which two std::set of strings give.
    std::set_intersection(m_picked.begin(), m_picked.end(), open.begin(), open.end(), std::inserter(ticks, ticks.end()));
    return ticks;
}

// Brings the whole card in line with the model and the card's own state. m_listed must be filled
// before openApps and effectiveTicks are called, because both work from it. It may be run at any
// time, but not straight from a signal of a row's own widget, since it retires the rows.
void PrivacyReportCard::redrawNow()
{
    const QString device = fromUtf8(m_model.deviceWord());
    const auto& report = m_model.privacyReport();
    // The card's "Import Newer…" button makes sense beside a report; without one, the intro has
    // its own import button.
    if (actionButton())
        actionButton()->setVisible(report.has_value());
    m_intro->setVisible(!report);
    m_report->setVisible(report.has_value());
    m_introText->setText("The " + device + " can record what apps really used over the last seven days: location, "
                         "camera, microphone, contacts, photos, and the internet domains each one contacted. A computer "
                         "can't read it directly, but you can bring it over:");
    m_introStep1->setText("1. On the " + device + ": Settings \u203A Privacy & Security \u203A App Privacy Report (turn "
                          "it on if it's off, then come back in a few days).");

    // The old rows go before new ones are added, and both lists are emptied even when no report
    // follows, so nothing of a removed report can still be ticked or reported as shown.
    PrivacyViewParts::retireAll(*m_rows, &m_model);
    m_shown.clear();
    m_listed.clear();
    if (report) {
        const std::vector<AppRow>& rows = m_model.allRows();
        m_caption->setText(fromUtf8(privacyReportCaption(*report)));
        const auto mismatch = mismatchText(m_model.privacyReportMatch(), device);
        m_mismatch->setVisible(mismatch.has_value());
        m_mismatchText->setText(mismatch.value_or(QString()));
        m_listed = listed(rows, *report);
        const bool any = !m_listed.empty();
        // The cast gives both entries of the braced list one type, which the loop needs to
        // compile.
        for (QWidget* part : {m_bar, static_cast<QWidget*>(m_explanation)})
            part->setVisible(any);
        m_none->setVisible(!any);
        m_footer->setText(footerText(notListedCount(rows, *report), device));

        const std::vector<std::string> list = m_model.privacyChecklist();
        const std::set<std::string> checklist(list.begin(), list.end());
        const std::set<std::string> open = openApps();
        const std::size_t ticks = effectiveTicks().size();
        m_addSelected->setText("Add " + QString::number(ticks) + " Selected to Checklist");
        m_addSelected->setEnabled(ticks > 0);
        m_select->setText(ticks > 0 ? "Select None" : "Select All");
        m_select->setEnabled(!open.empty());

        // With 20 apps this is 12, or 20 once "Show All" is on; with 12 or fewer it is simply
        // their number.
        const std::size_t count =
            m_showAll || m_listed.size() <= shownLimit ? m_listed.size() : static_cast<std::size_t>(shownLimit);
        const QColor secondary = ViewStyle::secondaryText(palette());
        for (std::size_t i = 0; i < count; ++i) {
            const Listed& entry = m_listed[i];
            const std::string bundleID = entry.row.bundleID();
            const bool onList = checklist.count(bundleID) > 0;
            // The menu is made when it is opened, and m_listed may have been rebuilt by then. So
            // the row keeps its own copy, not a reference into the list.
            const AppRow held = entry.row;
            AppModel& model = m_model;
            auto* line = new MenuRow(bundleID, [held, &model](QWidget* parent) {
                return PrivacyAppMenu::make(held, model, parent);
            }, m_report);
            QHBoxLayout* across = PrivacyViewParts::across(line, 8);
            QCheckBox* box = PrivacyViewParts::tickBox(line);
            // An app on the checklist shows ticked and can't be unticked here. The state is set
            // before the signal is connected, or drawing the row would itself count as a tick and
            // change m_picked.
            box->setChecked(onList || m_picked.count(bundleID));
            box->setEnabled(!onList);
            box->setAccessibleName(fromUtf8(entry.row.name()));
            connect(box, &QCheckBox::toggled, this, [this, bundleID](bool ticked) {
                if (ticked)
                    m_picked.insert(bundleID);
                else
                    m_picked.erase(bundleID);
                // Needed for the count in "Add n Selected" and the words on the select button. It
                // must wait, because a redraw retires the very box that is sending this signal.
                PrivacyViewParts::redrawLater(this, m_pending, [this] { redrawNow(); });
            });
            across->addWidget(box, 0, Qt::AlignTop);
            auto* icon = new AppIconView(m_model.iconStore().get(), m_loader, line);
            icon->setIcon({bundleID, entry.row.iconURL()}, 22);
            across->addWidget(icon, 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(1);
            texts->addWidget(PrivacyViewParts::nameButton(m_model, entry.row, font(), line), 0, Qt::AlignLeft);
            for (const std::string& activity : privacyActivityLines(entry.activity))
                texts->addWidget(PrivacyViewParts::text(fromUtf8(activity), ViewStyle::captionFont(font()), secondary, true, line));
            across->addLayout(texts, 1);
            // Either the note or the plus button, never both, so plusButton finds none for an app
            // that is already on the checklist.
            if (onList) {
                across->addWidget(PrivacyViewParts::text("On checklist", ViewStyle::captionFont(font()), secondary, false, line),
                                  0, Qt::AlignTop);
            } else {
                auto* plus = DetailParts::plainButton(QString(), {}, line);
                plus->setIcon(Symbols::icon("plus.circle"));
                plus->setFlat(true);
                // plusButton looks the button up by this name, so the two must match.
                plus->setObjectName("plus");
                const QString tip = "Add " + fromUtf8(entry.row.name()) + " to the Privacy Checklist";
                // The tip holds an app's name, and Qt reads a tooltip that looks like markup as
                // rich text.
                plus->setToolTip(ViewStyle::plainToolTip(tip));
                plus->setAccessibleName(tip);
                // Adds this one app and leaves the other ticks alone. If the app was ticked as
                // well, effectiveTicks drops it once it is on the checklist.
                connect(plus, &QPushButton::clicked, this, [this, bundleID] { m_model.addToPrivacyChecklist({bundleID}); });
                across->addWidget(plus, 0, Qt::AlignTop);
            }
            m_rows->addWidget(line);
            m_shown.push_back(bundleID);
        }
        // Depends on the length of the list and not on m_showAll, so the button stays to fold the
        // full list again.
        const bool cut = m_listed.size() > shownLimit;
        m_showAllButton->setVisible(cut);
        m_showAllButton->setText(m_showAll ? QString("Show Fewer") : "Show All " + QString::number(m_listed.size()));
    }
    // Outside the report's branch, since the first import runs, and can fail, while there is no
    // report to show.
    m_importingRow->setVisible(m_model.isImportingPrivacyReport());
    showError();
}

// Builds the error line anew from m_error, or leaves the row empty and hidden when there is none.
void PrivacyReportCard::showError()
{
    QVBoxLayout* column = static_cast<QVBoxLayout*>(m_errorRow->layout());
    PrivacyViewParts::retireAll(*column, &m_model);
    if (m_error) {
        const QColor orange = ViewStyle::color(ViewStyle::Tint::orange);
        QWidget* line = DetailParts::symbolText("exclamationmark.triangle", orange, *m_error,
                                                ViewStyle::calloutFont(font()), orange, m_errorRow);
        column->addWidget(line);
    }
    m_errorRow->setVisible(m_error.has_value());
}

// Returns before the outcome is known. The signals connected in the constructor bring it, and a
// failure leaves its sentence in m_error.
void PrivacyReportCard::importFile(const std::filesystem::path& file)
{
    // The model reads the file off the window's thread and says how it ended.
    m_model.startPrivacyReportImport(file);
}

void PrivacyReportCard::choose()
{
    // The chooser runs its own event loop, and the card may be gone when it returns.
    const QPointer<PrivacyReportCard> self(this);
    const auto file = askForFile(window());
    // Goes on only if a file was chosen and the card still exists; importFile would otherwise
    // touch a deleted object.
    if (file && self)
        importFile(*file);
}

QPushButton* PrivacyReportCard::showAllButton() const
{
    // isVisibleTo tells whether the button would show if its ancestor did, so the answer is right
    // even before the window is on screen. The report's view is asked too, because redrawNow
    // leaves the button's own state as it was when there is no report. Qt takes a non-const
    // pointer here, hence the cast.
    return m_showAllButton->isVisibleTo(m_report) && m_report->isVisibleTo(const_cast<PrivacyReportCard*>(this))
               ? m_showAllButton
               : nullptr;
}

// Looks among the rows drawn now, so an app cut off by the limit has none until the list is shown
// in full.
QWidget* PrivacyReportCard::row(const std::string& bundleID) const
{
    return PrivacyViewParts::findRow(*m_report, bundleID);
}

QCheckBox* PrivacyReportCard::tickBox(const std::string& bundleID) const
{
    QWidget* line = row(bundleID);
    return line ? line->findChild<QCheckBox*>() : nullptr;
}

QPushButton* PrivacyReportCard::plusButton(const std::string& bundleID) const
{
    QWidget* line = row(bundleID);
    return line ? line->findChild<QPushButton*>("plus") : nullptr;
}

QMenu* PrivacyReportCard::rowMenu(const std::string& bundleID) const
{
    return PrivacyViewParts::rowMenu(*m_report, bundleID);
}

// Turns the drop outline on or off. The content moves in by the same inset, to leave the outline
// room.
void PrivacyReportCard::setDropTargeted(bool targeted)
{
    // Nothing changed, so the layout and the painting are spared.
    if (m_dropTargeted == targeted)
        return;
    m_dropTargeted = targeted;
    const int inset = targeted ? dropInset : 0;
    contentLayout()->setContentsMargins(inset, inset, inset, inset);
    update();
}

void PrivacyReportCard::paintEvent(QPaintEvent* event)
{
    // The card is painted first, so that the outline lies on top of its background.
    DashboardCard::paintEvent(event);
    if (!m_dropTargeted)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), 2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The inset is taken off all four sides: a card of 300 by 200 gets an outline of 288 by 188.
    painter.drawRoundedRect(QRectF(rect()).adjusted(dropInset, dropInset, -dropInset, -dropInset), 8, 8);
}

// Qt sends the moves and the drop only after the enter event is accepted, so a drag without a
// local file is turned away here and never lights the outline.
void PrivacyReportCard::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedFile(event->mimeData())) {
        event->ignore();
        return;
    }
    // Asks for a copy whatever the source proposes, so that it doesn't take the drop for a move
    // and remove its file.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    setDropTargeted(true);
}

// Qt asks again as the drag moves, so the answer has to be the same as on entering.
void PrivacyReportCard::dragMoveEvent(QDragMoveEvent* event)
{
    if (!droppedFile(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// Comes when the drag leaves the card without a drop.
void PrivacyReportCard::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDropTargeted(false);
    event->accept();
}

void PrivacyReportCard::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event after a drop, so the outline has to be taken down here, before the
    // file is even looked at.
    setDropTargeted(false);
    const auto file = droppedFile(event->mimeData());
    if (!file) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    importFile(*file);
}

} // namespace Sorrelby
