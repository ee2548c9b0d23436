/*
 * Builds the page of apps to install on a new device and keeps it in step with the model. Model
 * signals and the copy feedback schedule a refresh, which reads the list again, rewrites the texts
 * and rebuilds the rows if the groups differ from those drawn, then sets the ticks and the toolbar
 * state. A tick made on a row goes to the model by bundle ID. The toolbar's signals and actions
 * lead to sharing, the QR sheet, exports, copying and clearing ticks. Sheet, confirmation and
 * toolbar are held by guarded pointers, since each can be destroyed apart from the page.
 */
#include "SorrelbyApp/views/reinstall/ReinstallListView.h"

#include "SorrelbyApp/views/checkup/CheckUpCard.h"
#include "SorrelbyApp/views/reinstall/QRShareSheet.h"
#include "SorrelbyApp/views/reinstall/ReinstallRow.h"
#include "SorrelbyApp/views/sharing/Exporters.h"
#include "SorrelbyApp/views/widgets/ContentUnavailableView.h"
#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/LinkOpener.h"
#include "SorrelbyApp/views/widgets/PageColumn.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/core/Tasks.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace Sorrelby {

using ViewStyle::fromUtf8;

namespace {

// Sleeps on the model's clock, then calls `wake` unless the page went.
QCoro::Task<> wakeAfter(QPointer<QWidget> view, std::shared_ptr<ModelClock> clock, double seconds,
                        std::function<void()> wake, TaskHandle handle)
{
    // The page may be destroyed during the sleep, so the view is looked at only after resuming.
    // The parameters are taken by value, so they live in the coroutine's own frame across the
    // suspension.
    co_await clock->sleep(seconds, handle);
    if (view)
        wake();
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    ViewStyle::makePlain(*label);
    return label;
}

} // namespace

bool ReinstallListView::showsEmptyState(std::size_t apps, std::size_t deletionRecords)
{
    // Deletion records alone keep the list area showing: 0 apps and 3 records give false, whether
    // or not removed apps are included, so the page can show its header and explanation with no
    // rows below.
    return apps == 0 && deletionRecords == 0;
}

QString ReinstallListView::emptyDescription(const QString& deviceWord)
{
    return "Scan the " + deviceWord + " to build the list of apps to install on a new one.";
}

QString ReinstallListView::title(const std::string& family)
{
    return "Apps to install on a new " + fromUtf8(family);
}

QString ReinstallListView::tickNote(const QString& deviceWord)
{
    return "Tick apps off as you install them on the new " + deviceWord +
           ". Ticks are kept on this computer, per device, and are included in exports.";
}

QString ReinstallListView::explanationTitle(const QString& deviceWord)
{
    return "Setting up a new " + deviceWord + "?";
}

QString ReinstallListView::explanation()
{
    return "iOS doesn't let a computer install App Store apps, so Sorrelby can't push these across. Two routes work:";
}

QString ReinstallListView::firstRoute()
{
    return "Restore the new device from an iCloud or computer backup: every app and its data comes back by itself.";
}

QString ReinstallListView::secondRoute()
{
    return "Or sign in with the same Apple ID and get this list onto the device: QR Code (opens in Safari over "
           "Wi-Fi), Share (save a copy or open it), or Copy as Markdown into a note. Each app opens in the App Store "
           "with a Get button, so it's one tap per app down the checklist.";
}

ReinstallToolbar::State ReinstallListView::toolbarState(const ReinstallList& list, const std::set<std::string>& ticked,
                                                        bool includesRemoved, bool copied)
{
    // The entries are looked at, not the number of groups: groups of 0 and 5 entries give true,
    // while no groups, or only empty ones, give false.
    bool hasEntries = false;
    for (const auto& group : list.groups)
        hasEntries = hasEntries || !group.entries.empty();
    // Ticks of apps no longer on the list count too: Clear Ticks clears the whole set.
    return {hasEntries, !ticked.empty(), includesRemoved, copied};
}

ReinstallListView::ReinstallListView(AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_linkOpener(browserLinkOpener()), m_toolbar(new ReinstallToolbar(this)),
      m_empty(new ContentUnavailableView(this)), m_scroll(new QScrollArea(this))
{
    // Until the main window takes it into its toolbar.
    m_toolbar->hide();
    setBackgroundRole(QPalette::Window);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_empty, 1);
    outer->addWidget(m_scroll, 1);

    QVBoxLayout* stack = fillPageColumn(*m_scroll, contentWidth, 18);
    QWidget* column = stack->parentWidget();

    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    // The labels whose text depends on the device start blank; refreshNow at the end of the
    // constructor fills them.
    m_title = plainLabel(QString(), column);
    QFont large = ViewStyle::titleFont(font());
    large.setWeight(QFont::DemiBold);
    m_title->setFont(large);
    m_title->setWordWrap(true);
    header->addWidget(m_title);
    m_subtitle = plainLabel(QString(), column);
    m_subtitle->setWordWrap(true);
    ViewStyle::setTextColor(*m_subtitle, ViewStyle::secondaryText(palette()));
    header->addWidget(m_subtitle);
    m_tickNote = plainLabel(QString(), column);
    m_tickNote->setWordWrap(true);
    m_tickNote->setFont(ViewStyle::captionFont(font()));
    ViewStyle::setTextColor(*m_tickNote, ViewStyle::tertiaryText(palette()));
    header->addWidget(m_tickNote);
    stack->addLayout(header);

    auto* box = new CheckUpCard(8, column);
    m_explanation = box;
    m_explanationTitle = plainLabel(QString(), box);
    m_explanationTitle->setFont(ViewStyle::headlineFont(font()));
    m_explanationTitle->setWordWrap(true);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto* phone = new QLabel(box);
    // The symbol is a square as high as one line of the title, so it lines up with the first line
    // when the title wraps. The pixmap is asked for at the screen's pixel ratio to stay sharp on
    // dense displays.
    const int side = QFontMetrics(m_explanationTitle->font()).height();
    phone->setPixmap(Symbols::icon("iphone.gen3.badge.play").pixmap(QSize(side, side), devicePixelRatioF()));
    phone->setFixedSize(side, side);
    phone->setProperty("symbol", QString("iphone.gen3.badge.play"));
    titleRow->addWidget(phone, 0, Qt::AlignTop);
    titleRow->addWidget(m_explanationTitle, 1);
    box->stack()->addLayout(titleRow);
    const QFont callout = ViewStyle::calloutFont(font());
    m_explanationText = DetailParts::wrappingText(explanation(), callout, std::nullopt, box);
    box->stack()->addWidget(m_explanationText);
    auto* routes = new QVBoxLayout;
    routes->setSpacing(4);
    const QColor secondary = ViewStyle::secondaryText(palette());
    routes->addWidget(DetailParts::symbolText("1.circle", secondary, firstRoute(), callout, secondary, box));
    routes->addWidget(DetailParts::symbolText("2.circle", secondary, secondRoute(), callout, secondary, box));
    box->stack()->addLayout(routes);
    stack->addWidget(box);

    // Holds one widget per group. It is a layout of its own, so rebuildSections can empty and
    // refill it without touching the header and the explanation box above.
    m_sectionsLayout = new QVBoxLayout;
    m_sectionsLayout->setSpacing(18);
    stack->addLayout(m_sectionsLayout);

    connect(m_toolbar, &ReinstallToolbar::shareRequested, this, &ReinstallListView::share);
    connect(m_toolbar, &ReinstallToolbar::qrRequested, this, &ReinstallListView::showQR);
    connect(m_toolbar, &ReinstallToolbar::includeRemovedToggled, this,
            [this](bool include) { m_model.setReinstallIncludesRemoved(include); });
    connect(m_toolbar, &ReinstallToolbar::clearTicksRequested, this, &ReinstallListView::confirmClearTicks);
    // The opener and the folder are read when the action fires, so targets given later through
    // setShareTargets still take effect.
    connect(m_toolbar->openAction(), &QAction::triggered, this,
            [this] { Exporters::openReinstallListInBrowser(m_model, m_opener, m_exportsFolder); });
    connect(m_toolbar->printAction(), &QAction::triggered, this, [this] { Exporters::printReinstallList(m_model); });
    connect(m_toolbar->copyAction(), &QAction::triggered, this, &ReinstallListView::copyMarkdown);
    const std::pair<QAction*, ReinstallListFormat> saves[] = {{m_toolbar->saveHTMLAction(), ReinstallListFormat::html},
                                                              {m_toolbar->saveMarkdownAction(), ReinstallListFormat::markdown},
                                                              {m_toolbar->saveCSVAction(), ReinstallListFormat::csv}};
    // The format is copied into each handler, because the array it comes from is gone once the
    // constructor returns.
    for (const auto& [action, format] : saves)
        connect(action, &QAction::triggered, this,
                [this, format = format] { Exporters::saveReinstallList(m_model, format, false, window()); });

    // These are the changes that can alter what refreshNow reads. A new value read there needs its
    // signal added here, or the page goes on showing the old one.
    for (auto signal : {&AppModel::allRowsChanged, &AppModel::appsChanged, &AppModel::deletionRecordsChanged,
                        &AppModel::reinstallTickedChanged, &AppModel::reinstallIncludesRemovedChanged,
                        &AppModel::deviceInfoChanged, &AppModel::identitiesChanged, &AppModel::selectedUDIDChanged})
        connect(&model, signal, this, &ReinstallListView::scheduleRefresh);
    // Called directly, so the page is filled when the constructor returns. It must come last: it
    // writes to the labels and adds to the sections layout made above.
    refreshNow();
}

// An object already destroyed by its parent or by its own closing reads as null through its
// guarded pointer, and deleting null does nothing.
ReinstallListView::~ReinstallListView()
{
    // The group may stand in the window's toolbar; it goes with the page.
    delete m_toolbar.data();
    // The sheet and the confirmation belong to the window: without this the list would go on being served,
    // and a late "Clear Ticks" would clear the ticks of whatever device shows then.
    delete m_qr.data();
    delete m_confirm.data();
}

void ReinstallListView::setShareTargets(ShareMenu::FileOpener opener, std::optional<std::filesystem::path> exportsFolder)
{
    m_opener = std::move(opener);
    m_exportsFolder = std::move(exportsFolder);
}

QStringList ReinstallListView::sectionTitles() const
{
    QStringList titles;
    for (const QLabel* label : m_sectionTitles)
        titles << label->text();
    return titles;
}

// Changes after construction come this way. m_redraw later calls refreshNow, which reads the state
// as it is then, so fields such as m_copied must be set by that time.
void ReinstallListView::scheduleRefresh()
{
    m_redraw.schedule();
}

void ReinstallListView::refreshNow()
{
    m_redraw.ran();
    const QString word = fromUtf8(m_model.deviceWord());
    // One list serves the title, the subtitle, the sections and the toolbar, so they agree within
    // a refresh.
    const ReinstallList list = m_model.reinstallList();
    const bool empty = showsEmptyState(m_model.apps().size(), m_model.deletionRecords().size());
    m_empty->setVisible(empty);
    m_scroll->setVisible(!empty);
    m_empty->set("checklist", "Nothing to List Yet", emptyDescription(word));
    m_title->setText(title(list.family));
    m_subtitle->setText(fromUtf8(list.subtitle()));
    m_tickNote->setText(tickNote(word));
    m_explanationTitle->setText(explanationTitle(word));
    // m_drawnGroups has no value before the first refresh, so that one always builds, even from an
    // empty list. While the groups stay equal the row widgets are kept, and just their ticks are
    // set below.
    if (!m_drawnGroups || *m_drawnGroups != list.groups)
        rebuildSections(list);
    const std::set<std::string>& ticked = m_model.reinstallTicked();
    // setTicked does not call a row's toggle handler, so passing the model's ticks to the rows
    // writes nothing back to the model.
    for (ReinstallRow* row : m_rows)
        row->setTicked(ticked.contains(row->entry().bundleID));
    // The toolbar group may stand in another widget's toolbar and be destroyed there before the
    // page, which leaves this pointer null.
    if (m_toolbar)
        m_toolbar->setState(toolbarState(list, ticked, m_model.reinstallIncludesRemoved(), m_copied));
}

void ReinstallListView::rebuildSections(const ReinstallList& list)
{
    // A copy is kept for the comparison in the next refresh, since the list itself is a local of
    // refreshNow.
    m_drawnGroups = list.groups;
    for (QWidget* section : m_sections) {
        m_sectionsLayout->removeWidget(section);
        ViewStyle::retire(section, &m_model);
    }
    // These vectors hold plain pointers to the retired sections and to widgets inside them. They
    // are emptied together, since a leftover would be used by the tick loop in refreshNow or by
    // sectionTitles.
    m_sections.clear();
    m_sectionTitles.clear();
    m_rows.clear();
    QWidget* column = m_scroll->widget();
    const std::set<std::string>& ticked = m_model.reinstallTicked();
    for (const ReinstallList::Group& group : list.groups) {
        // Heading, dividers and rows are children of one widget per group, so a whole group leaves
        // the layout in a single step. A group without entries still gets its heading and a
        // divider.
        auto* section = new QWidget(column);
        auto* rows = new QVBoxLayout(section);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        QLabel* heading = plainLabel(fromUtf8(group.category), section);
        heading->setFont(ViewStyle::headlineFont(font()));
        heading->setContentsMargins(0, 0, 0, 6);
        rows->addWidget(heading);
        rows->addWidget(DetailParts::divider(section));
        for (const ReinstallList::Entry& entry : group.entries) {
            // The toggle handler holds the model through a guarded pointer and the bundle ID by
            // copy, because the entry belongs to a list that ends with the refresh.
            QPointer<AppModel> model(&m_model);
            // The row is given the link opener as it stands now. One set later through
            // setLinkOpener reaches only rows built after that.
            auto* row = new ReinstallRow(
                entry, ticked.contains(entry.bundleID),
                [model, id = entry.bundleID](bool tick) {
                    if (model)
                        model->setReinstallTicked(id, tick);
                },
                m_model.iconStore().get(), m_linkOpener, section);
            rows->addWidget(row);
            rows->addWidget(DetailParts::divider(section));
            m_rows.push_back(row);
        }
        m_sectionsLayout->addWidget(section);
        m_sections.push_back(section);
        m_sectionTitles.push_back(heading);
    }
}

void ReinstallListView::share()
{
    // The menu opens under the Share button; without it nothing happens.
    QPointer<QToolButton> anchor = m_toolbar ? m_toolbar->shareButton() : nullptr;
    if (!anchor)
        return;
    Exporters::shareReinstallList(m_model, anchor, m_opener, m_exportsFolder);
}

void ReinstallListView::showQR()
{
    // One sheet at a time: asking again while one is up does nothing.
    if (m_qr)
        return;
    auto* sheet = new QRShareSheet(m_model, window(), m_address);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_qr = sheet;
    // The pointer is cleared as soon as the dialog finishes, without waiting for the widget's
    // deletion, so showsQR turns false and another sheet can be opened at once.
    connect(sheet, &QDialog::finished, this, [this] {
        m_qr.clear();
        scheduleRefresh();
    });
    // Returns at once with the sheet modal to its window; the outcome arrives through the handler
    // above.
    sheet->open();
}

void ReinstallListView::confirmClearTicks()
{
    // A second request while the question is still up is dropped, so two boxes never stand over
    // the window for one page.
    if (m_confirm)
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, "Untick every app on the list?", QString(), QMessageBox::NoButton,
                                window());
    box->setTextFormat(Qt::PlainText);
    box->setText("Untick every app on the list?");
    box->setWindowModality(Qt::WindowModal);
    QPushButton* clear = box->addButton("Clear Ticks", QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    // Cancel answers both Return and Escape, so the ticks go only when the Clear Ticks button
    // itself is pressed.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The closed box deletes itself, which sets m_confirm to null and lets the question be asked
    // again.
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_confirm = box;
    QPointer<AppModel> model(&m_model);
    // The page is the connection's context, so the handler is dropped if the page is destroyed
    // first.
    connect(clear, &QPushButton::clicked, this, [model] {
        if (model)
            model->clearReinstallTicks();
    });
    box->open();
}

void ReinstallListView::copyMarkdown()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(fromUtf8(m_model.reinstallListContent(ReinstallListFormat::markdown)));
    // Set before the refresh is scheduled, because refreshNow passes it on to the toolbar.
    m_copied = true;
    scheduleRefresh();
    // Each copy ends the feedback two seconds after itself; nothing cancels an earlier one.
    QPointer<ReinstallListView> self(this);
    // Shared ownership keeps the clock alive for the whole sleep, even if the model is destroyed
    // meanwhile.
    std::shared_ptr<ModelClock> clock = m_model.clock();
    // Copies at 0 and 1.5 seconds end the feedback at 2 seconds, and the second timer at 3.5
    // seconds finds it already off. The task holds the page only through guarded pointers, so it
    // does not keep it alive.
    spawn([self, clock](TaskHandle handle) {
        return wakeAfter(QPointer<QWidget>(self.data()), clock, copiedSeconds,
                         [self] {
                             if (self)
                                 self->copyFeedbackEnded();
                         },
                         handle);
    });
}

void ReinstallListView::copyFeedbackEnded()
{
    // May run when the flag is already false, after several quick copies; that costs just one more
    // scheduled refresh.
    m_copied = false;
    scheduleRefresh();
}

} // namespace Sorrelby
