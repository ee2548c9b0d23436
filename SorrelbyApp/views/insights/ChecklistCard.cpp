/*
 * Shows the apps picked for a privacy clean-up and turns the same list into a page for the phone
 * or the printer. The constructor builds the widgets that stay, and redrawNow fills in the
 * device's name and builds the app rows afresh from the model. The card keeps no list of its own
 * to edit: its remove and clear buttons change the model, and the model's change leads back to a
 * redraw. The QR sheet, the shared file and the printer each take their page from one method, so
 * they hold the same content for the same model state.
 */
#include "SorrelbyApp/views/insights/ChecklistCard.h"

#include "SorrelbyApp/views/insights/PrivacyAppMenu.h"
#include "SorrelbyApp/views/insights/PrivacyViewParts.h"
#include "SorrelbyApp/views/sharing/HTMLQRSheet.h"
#include "SorrelbyApp/views/sharing/ShareMenu.h"
#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/HTMLPrinter.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"
#include "SorrelbyApp/views/widgets/WarningDialog.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/privacy/PrivacySteps.h"
#include "SorrelbyApp/model/privacy/PrivacyTexts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <set>

namespace Sorrelby {

using PrivacyViewParts::MenuRow;
using ViewStyle::fromUtf8;

ChecklistCard::ChecklistCard(AppModel& model, QWidget* parent) : ChecklistCard(model, ImageLoader::shared(), parent) {}

// The members are set up in the order the header declares them, so m_filled exists before the
// buttons that take it as parent. Labels that name the device start empty and get their words in
// redrawNow. The share button is given a function, not a finished page, so the page can be made
// from the list as it stands when the file is asked for.
ChecklistCard::ChecklistCard(AppModel& model, ImageLoader& loader, QWidget* parent)
    : DashboardCard("Privacy Checklist", QString(), {}, parent), m_model(model), m_loader(loader),
      m_intro(PrivacyViewParts::text({}, ViewStyle::calloutFont(font()), std::nullopt, true, this)),
      m_empty(new QWidget(this)), m_step3(nullptr), m_filled(new QWidget(this)),
      m_send(DetailParts::plainButton(QString(), "qrcode", m_filled)),
      m_share(ShareMenu::button([this] { return PhonePageFile{page(), pageName}; }, m_filled)),
      m_print(DetailParts::plainButton("Print\u2026", "printer", m_filled)), m_clear(nullptr), m_rows(new QVBoxLayout),
      m_footnote(nullptr)
{
    QVBoxLayout* column = contentLayout();
    column->setSpacing(12);
    column->addWidget(m_intro);

    // Nothing on the list yet: how it fills, and no buttons.
    QVBoxLayout* empty = PrivacyViewParts::column(m_empty, 12);
    auto* steps = new QVBoxLayout;
    steps->setSpacing(4);
    const QColor secondary = ViewStyle::secondaryText(palette());
    for (const char* line : {"1.  Choose apps: tick them in the lists on this page, or right-click any app in the Apps list.",
                             "2.  Sorrelby writes the Settings steps for each one here."})
        steps->addWidget(PrivacyViewParts::text(line, font(), secondary, true, m_empty));
    // Kept as a member, unlike the two steps above it, because its text names the device and is
    // written again on each redraw.
    m_step3 = PrivacyViewParts::text({}, font(), secondary, true, m_empty);
    steps->addWidget(m_step3);
    empty->addLayout(steps);
    QFont medium = ViewStyle::calloutFont(font());
    medium.setWeight(QFont::Medium);
    empty->addWidget(PrivacyViewParts::text("Nothing is on it yet.", medium, std::nullopt, false, m_empty));
    column->addWidget(m_empty);

    QVBoxLayout* filled = PrivacyViewParts::column(m_filled, 12);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    // In a dialog an auto-default button can be pressed by Enter; sharing should take a deliberate
    // click.
    m_share->setAutoDefault(false);
    m_clear = DetailParts::destructiveButton("Clear", m_filled);
    m_clear->setIcon(QIcon());
    m_clear->setFlat(true);
    for (QPushButton* button : {m_send, m_share, m_print})
        actions->addWidget(button, 0, Qt::AlignVCenter);
    actions->addStretch(1);
    actions->addWidget(m_clear, 0, Qt::AlignVCenter);
    filled->addLayout(actions);
    // Rows and their dividers go into this inner layout alone, so a redraw can empty it without
    // touching the buttons above or the footnote below.
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(12);
    filled->addLayout(m_rows);
    m_footnote = PrivacyViewParts::text({}, ViewStyle::caption2Font(font()), ViewStyle::tertiaryText(palette()), true, m_filled);
    filled->addWidget(m_footnote);
    column->addWidget(m_filled);

    connect(m_send, &QPushButton::clicked, this, &ChecklistCard::sendToPhone);
    connect(m_print, &QPushButton::clicked, this, &ChecklistCard::print);
    connect(m_clear, &QPushButton::clicked, this, &ChecklistCard::askToClear);
    // Model changes go through redrawLater, while the first fill runs directly so that the card is
    // complete when the constructor returns. That call has to stay last: redrawNow writes to
    // m_step3 and m_footnote, which are null until the code above has made them.
    PrivacyViewParts::watch(model, this, [this] { PrivacyViewParts::redrawLater(this, m_pending, [this] { redrawNow(); }); });
    redrawNow();
}

// Built anew from the model on each call, nothing is cached. A page handed out earlier therefore
// does not follow later changes to the list.
std::string ChecklistCard::page() const
{
    return PrivacySteps::page(m_model.privacyChecklistRows(), m_model.deviceWord(), m_model.privacyReport());
}

// Safe to repeat: it rewrites the fixed labels, takes away the old rows and adds one row per app
// now on the list. It needs the complete widget tree from the constructor.
void ChecklistCard::redrawNow()
{
    const std::string word = m_model.deviceWord();
    const QString device = fromUtf8(word);
    m_intro->setText("Your to-do list for tightening up the " + device + ". Sorrelby can't change an app's permissions, "
                     "only the " + device + " can. For each app you add, the checklist says exactly where to go in "
                     "Settings and what to look for. Send it to the " + device + " and work down it there.");
    m_step3->setText("3.  Send the list to the " + device + " (or print it) and tick the steps off as you do them.");
    // Qt reads an ampersand in button text as the mark of a shortcut key, so a device word holding
    // one has to be escaped here; the labels above take the word as it is.
    m_send->setText(ViewStyle::escapedForButton("Send to " + device));
    m_send->setToolTip(ViewStyle::plainToolTip("Show a code the " + device + "'s camera opens, with this checklist"));
    m_footnote->setText("Each step is for something the app can ask for. It may already be off; the " + device +
                        " is the only place that knows.");

    // The old rows and m_shown are emptied together and refilled in the same loop, which keeps
    // shownIDs in step with the rows on screen.
    PrivacyViewParts::retireAll(*m_rows, &m_model);
    m_shown.clear();
    const std::vector<AppRow> rows = m_model.privacyChecklistRows();
    // Both states hang on the same test, so one of the two is shown and the other hidden: no apps
    // gives the instructions, a single app is enough for the buttons and rows.
    m_empty->setVisible(rows.empty());
    m_filled->setVisible(!rows.empty());
    const auto& report = m_model.privacyReport();
    const QColor orange = ViewStyle::color(ViewStyle::Tint::orange);
    const QColor secondary = ViewStyle::secondaryText(palette());
    for (const AppRow& app : rows) {
        // A divider comes before each row, not between rows: three apps give three dividers, the
        // first of them setting the list off from the buttons.
        m_rows->addWidget(DetailParts::divider(m_filled));
        // The row keeps this function for as long as it lives, long after the loop and its vector
        // are gone, so it holds its own copy of the app. The model is captured by reference and
        // refers to the AppModel itself, not to the local name.
        const AppRow held = app;
        AppModel& model = m_model;
        auto* line = new MenuRow(app.bundleID(), [held, &model](QWidget* parent) {
            return PrivacyAppMenu::make(held, model, parent);
        }, m_filled);
        QHBoxLayout* across = PrivacyViewParts::across(line, 10);
        auto* icon = new AppIconView(m_model.iconStore().get(), m_loader, line);
        icon->setIcon({app.bundleID(), app.iconURL()}, 26);
        across->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        const QString name = fromUtf8(app.name());
        texts->addWidget(DetailParts::fittingText(name, ViewStyle::headlineFont(font()), std::nullopt, line));
        // The orange lines need both a report and an entry for this app in it. Without either, the
        // row simply goes on to its steps.
        if (report)
            if (const auto found = report->apps.find(app.bundleID()); found != report->apps.end())
                for (const std::string& activity : privacyActivityLines(found->second))
                    texts->addWidget(PrivacyViewParts::text(fromUtf8(activity), ViewStyle::captionFont(font()), orange, true, line));
        // An app for which no steps come back still gets a row with its name and remove button, so
        // it can be taken off the list.
        for (const PrivacySteps::Step& step : PrivacySteps::steps(app, word)) {
            auto* pair = new QVBoxLayout;
            pair->setSpacing(0);
            pair->addWidget(PrivacyViewParts::text(fromUtf8(step.title), ViewStyle::calloutFont(font()), std::nullopt, true, line));
            QLabel* path = DetailParts::fittingText(fromUtf8(step.path), ViewStyle::captionFont(font()), secondary, line);
            // Lets the user select the Settings path with the mouse and copy it.
            path->setTextInteractionFlags(Qt::TextSelectableByMouse);
            pair->addWidget(path);
            texts->addLayout(pair);
        }
        across->addLayout(texts, 1);
        auto* remove = DetailParts::plainButton(QString(), {}, line);
        remove->setIcon(Symbols::icon("xmark.circle.fill", secondary));
        remove->setFlat(true);
        // removeButton finds the button by this object name; change both together.
        remove->setObjectName("remove");
        // The app's name is outside text: the tooltip goes through plainToolTip because Qt would
        // otherwise show text that looks like markup as rich text.
        remove->setToolTip(ViewStyle::plainToolTip("Take " + name + " off the checklist"));
        remove->setAccessibleName("Take " + name + " off the checklist");
        const std::string bundleID = app.bundleID();
        // Only the model is changed here. The row goes with the redraw that follows, so the
        // handler must not remove widgets itself. It captures its own copy of the identifier,
        // since the loop's app is gone by the time of a click.
        connect(remove, &QPushButton::clicked, this, [this, bundleID] { m_model.removeFromPrivacyChecklist({bundleID}); });
        across->addWidget(remove, 0, Qt::AlignTop);
        m_rows->addWidget(line);
        m_shown.push_back(app.bundleID());
    }
}

QWidget* ChecklistCard::row(const std::string& bundleID) const
{
    return PrivacyViewParts::findRow(*m_filled, bundleID);
}

// Null when the app has no row, so callers must check before using it.
QPushButton* ChecklistCard::removeButton(const std::string& bundleID) const
{
    QWidget* line = row(bundleID);
    return line ? line->findChild<QPushButton*>("remove") : nullptr;
}

QMenu* ChecklistCard::rowMenu(const std::string& bundleID) const
{
    return PrivacyViewParts::rowMenu(*m_filled, bundleID);
}

// The sheet deletes itself on closing, which sets the guarded pointer m_qr back to null. A second
// click while it is open does nothing, and a click after closing opens a new sheet with a fresh
// page.
void ChecklistCard::sendToPhone()
{
    if (m_qr)
        return;
    const QString device = fromUtf8(m_model.deviceWord());
    auto* qr = new HTMLQRSheet("Open the checklist on the " + device, page(), pageName, device, window(), m_address);
    qr->setAttribute(Qt::WA_DeleteOnClose);
    m_qr = qr;
    qr->open();
}

void ChecklistCard::print()
{
    HTMLPrinter::shared().print(fromUtf8(page()), printTitle);
}

// Opens the question without waiting for the answer; the list is cleared only in the handler of
// the Clear button. As with the QR sheet, the guarded pointer allows one question at a time.
void ChecklistCard::askToClear()
{
    if (m_confirm)
        return;
    auto* dialog = new QDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle("Clear the Privacy Checklist");
    auto* title = new QLabel("Clear the Privacy Checklist?", dialog);
    auto* message = new QLabel("Only the list in Sorrelby is cleared. Nothing on the " + fromUtf8(m_model.deviceWord()) +
                                   " changes.",
                               dialog);
    auto* clear = new QPushButton("Clear", dialog);
    auto* cancel = new QPushButton("Cancel", dialog);
    layOutWarningDialog(*dialog, *title, *message, *clear, *cancel, 360);
    connect(clear, &QPushButton::clicked, dialog, [this, dialog] {
        // Every stored identifier goes, also those of apps no longer shown.
        const std::vector<std::string> listed = m_model.privacyChecklist();
        // The list is read at the click, not when the question opened, so apps added in between go
        // too. The set folds duplicates: A, B, A is removed as A and B.
        m_model.removeFromPrivacyChecklist(std::set<std::string>(listed.begin(), listed.end()));
        dialog->accept();
    });
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The window holds the question; it must not outlive the card whose list it clears.
    connect(this, &QObject::destroyed, dialog, &QDialog::reject);
    m_confirm = dialog;
    dialog->open();
}

} // namespace Sorrelby
