/*
 * Asks for a new folder's name and, when the apps are to be chosen here, for its page and its
 * apps. The answers collect in the sheet's own copy of the request, which the widgets write to as
 * the user types, picks and ticks. Model signals rebuild the page picker and the app list or just
 * refresh the note and the button, so the sheet follows the layout while it is open. Create hands
 * the request to the model, while Cancel clears the model's pending request. The presenter built
 * at the end opens the sheet from that same pending request.
 */
#include "SorrelbyApp/views/homescreen/NewFolderSheet.h"

#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/ElidedLabel.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/SheetColumn.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace Sorrelby {

namespace {

using ViewStyle::fromUtf8;
using Layout = DeviceCore::HomeScreenLayout;

// Every app in the Dock, directly or in a Dock folder.
std::set<std::string> dockApps(const Layout& layout)
{
    // Folders are searched one level deep; an item that is neither an app nor a folder adds
    // nothing.
    std::set<std::string> ids;
    for (const Layout::Item& item : layout.dock) {
        if (const auto id = item.bundleID())
            ids.insert(*id);
        else if (const Layout::Folder* folder = item.asFolder())
            for (const Layout::Item& inside : folder->items())
                if (const auto each = inside.bundleID())
                    ids.insert(*each);
    }
    return ids;
}

// The store listing's icon stands in while the icon store has none.
std::optional<std::string> iconFallback(const AppModel& model, const std::string& id)
{
    // Gives nothing for an app without a row or whose row has no listing.
    if (const auto row = model.rowsByID().find(id); row != model.rowsByID().end() && row->second.listing())
        return row->second.iconURL();
    return std::nullopt;
}

// A tick's row: a click on the icon or the name ticks it too, as on a check box's own label.
class TickRow final : public QWidget {
public:
    explicit TickRow(QWidget* parent) : QWidget(parent) {}
    void setTick(QCheckBox* tick) { m_tick = tick; }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Qt sends the release to the widget that accepted the press, so the left button must be
        // accepted here for the click to arrive. Other buttons are ignored and pass on to the
        // parent.
        event->setAccepted(event->button() == Qt::LeftButton);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Only a release inside the row counts, so dragging off it cancels the click. Using
        // `click()` toggles the box with its usual signals, and the request is updated through
        // `toggled`.
        if (m_tick && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_tick->click();
    }

private:
    QCheckBox* m_tick = nullptr;
};

QFont title2(const QFont& base)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 1.3);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

QString NewFolderSheet::title(const NewFolderRequest& request)
{
    return request.dropped() ? "Name the New Folder" : "New Folder";
}

QString NewFolderSheet::explanation(bool wasSuggested, const std::string& deviceWord)
{
    const QString device = fromUtf8(deviceWord);
    const QString first = wasSuggested
                              ? "The name is suggested from the apps' App Store categories, as the " + device +
                                    " does. Change it if you like. "
                              : QString("Call it anything you like. ");
    return first + "Nothing is on the " + device + " until you click Apply on the Home Screen page.";
}

QString NewFolderSheet::countLine(std::size_t chosen, const std::string& deviceWord)
{
    return QString::number(chosen) + " chosen. They move into the folder from wherever they are. Nothing is on the " +
           fromUtf8(deviceWord) + " until you click Apply.";
}

// Pairs each label with the page index stored in the request; the page count itself stands for a
// new page. Two pages give Page 1 = 0, Page 2 = 1 and A new page = 2. With no pages, Page 1 is
// still offered, and both entries carry 0.
std::vector<std::pair<QString, std::int64_t>> NewFolderSheet::pageChoices(std::size_t pages)
{
    std::vector<std::pair<QString, std::int64_t>> choices;
    const std::size_t shown = std::max<std::size_t>(pages, 1);
    for (std::size_t i = 0; i < shown; ++i)
        choices.emplace_back(QStringLiteral("Page %1").arg(i + 1), static_cast<std::int64_t>(i));
    choices.emplace_back("A new page", static_cast<std::int64_t>(pages));
    return choices;
}

// Takes the first name found: the layout's, then the installed app's display name, then its bundle
// name. The bundle ID is the last resort, so the result can be shown even for an app with no row.
std::string NewFolderSheet::appName(const std::string& bundleID, const std::optional<Layout>& layout,
                                    const std::unordered_map<std::string, AppRow>& rows)
{
    if (layout)
        if (auto name = layout->name(bundleID))
            return *name;
    if (const auto row = rows.find(bundleID); row != rows.end()) {
        const DeviceCore::InstalledApp& app = row->second.app();
        if (app.displayName)
            return *app.displayName;
        if (app.bundleName)
            return *app.bundleName;
    }
    return bundleID;
}

// Lists the apps that can be ticked, sorted by shown name, without those in the Dock. With no
// layout the list is empty. The search matches the shown name or the bundle ID, ignoring case.
std::vector<std::string> NewFolderSheet::candidates(const std::optional<Layout>& layout,
                                                    const std::unordered_map<std::string, AppRow>& rows,
                                                    const QString& search)
{
    if (!layout)
        return {};
    struct Named {
        std::string id;
        QString name;
    };
    std::vector<Named> apps;
    // An ID that occurs more than once in the layout gets one row, at its first place.
    std::set<std::string> seen;
    for (const std::string& id : layout->allBundleIDs())
        if (seen.insert(id).second)
            apps.push_back({id, fromUtf8(appName(id, layout, rows))});
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Stable, so that apps with equal names keep the layout's order and the rows don't swap
    // between rebuilds.
    std::stable_sort(apps.begin(), apps.end(),
                     [&](const Named& a, const Named& b) { return collator.compare(a.name, b.name) < 0; });
    const std::set<std::string> inDock = dockApps(*layout);
    std::vector<std::string> listed;
    for (const Named& app : apps) {
        if (inDock.count(app.id))
            continue;
        // A lone space is a search too: the text is taken as typed.
        if (!search.isEmpty() && !app.name.contains(search, Qt::CaseInsensitive) &&
            !fromUtf8(app.id).contains(search, Qt::CaseInsensitive))
            continue;
        listed.push_back(app.id);
    }
    return listed;
}

// The request is moved into `m_request`, so the other initialisers read the member and not the
// parameter. Members are initialised in the order the class declares them, which means `m_request`
// has to be declared before `m_wasSuggested` and `m_title`. A name that differs from the default
// counts as suggested; this is settled once, before the user can edit it.
NewFolderSheet::NewFolderSheet(NewFolderRequest request, AppModel& model, QWidget* parent)
    : QDialog(parent), m_request(std::move(request)), m_model(model), m_wasSuggested(m_request.name != newFolderName),
      m_title(new QLabel(title(m_request), this)), m_name(new FolderNameField(this)), m_note(new QLabel(this)),
      m_cancel(DetailParts::plainButton("Cancel", {}, this)),
      m_create(DetailParts::plainButton("Create Folder", {}, this))
{
    setWindowTitle("New Folder");
    SheetColumn* body = SheetColumn::fill(*this, sheetWidth, 14);
    QVBoxLayout* column = body->column();

    ViewStyle::makePlain(*m_title);
    m_title->setFont(title2(m_title->font()));
    column->addWidget(m_title);

    const QFont caption = ViewStyle::captionFont(font());
    const QColor secondary = ViewStyle::secondaryText(palette());
    IconStore* icons = m_model.iconStore().get();

    if (const NewFolderRequest::Dropped* dropped = m_request.dropped()) {
        auto* apps = new QHBoxLayout;
        apps->setSpacing(14);
        const auto layout = m_model.homeScreen();
        // The app dropped on comes first, then the one that was dragged.
        for (const std::string& id : {dropped->target, dropped->dragged}) {
            auto* app = new QWidget(this);
            app->setFixedWidth(80);
            auto* lines = new QVBoxLayout(app);
            lines->setContentsMargins(0, 0, 0, 0);
            lines->setSpacing(4);
            auto* icon = new AppIconView(icons, ImageLoader::shared(), app);
            icon->setIcon({id, iconFallback(m_model, id)}, 48);
            lines->addWidget(icon, 0, Qt::AlignHCenter);
            auto* name = new ElidedLabel(app);
            name->setFont(caption);
            name->setAlignment(Qt::AlignHCenter);
            name->setFullText(fromUtf8(appName(id, layout, m_model.rowsByID())));
            lines->addWidget(name);
            m_droppedNames.push_back(name);
            apps->addWidget(app, 0, Qt::AlignVCenter);
        }
        apps->addStretch(1);
        column->addLayout(apps);
    }

    m_name->setText(fromUtf8(m_request.name));
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) { m_request.name = text.toStdString(); });
    connect(m_name, &QLineEdit::returnPressed, this, &NewFolderSheet::create);
    column->addWidget(m_name);

    // The picker, the search field and the list are made only in this branch. Code that uses them
    // has to check `chosen()` first, as `rebuildList` does.
    if (chosen()) {
        m_page = new QComboBox(this);
        m_page->setAccessibleName("Put the folder on");
        auto* pageRow = new QHBoxLayout;
        auto* pageLabel = new QLabel("Put the folder on", this);
        ViewStyle::makePlain(*pageLabel);
        pageRow->addWidget(pageLabel);
        pageRow->addWidget(m_page);
        pageRow->addStretch(1);
        column->addLayout(pageRow);
        // `activated` fires only for the user's own choice. Refilling the picker in `rebuildList`
        // changes its current index too, and with `currentIndexChanged` that would overwrite the
        // requested page.
        connect(m_page, &QComboBox::activated, this,
                [this](int index) { m_request.page = m_page->itemData(index).toLongLong(); });

        m_search = new QLineEdit(this);
        m_search->setPlaceholderText("Search the apps on the Home Screen");
        m_search->setAccessibleName("Search the apps on the Home Screen");
        m_search->setClearButtonEnabled(true);
        connect(m_search, &QLineEdit::textChanged, this, &NewFolderSheet::rebuildList);
        column->addWidget(m_search);

        m_list = new QScrollArea(this);
        m_rows = SheetColumn::scrollingList(*m_list, "Apps for the folder", 6, 4);
        m_list->setFixedHeight(listMinimumHeight);
        column->addWidget(m_list);
    }

    ViewStyle::makePlain(*m_note);
    m_note->setWordWrap(true);
    m_note->setFont(caption);
    ViewStyle::setTextColor(*m_note, secondary);
    // The note wraps, so its height depends on its width. The policy lets the layout ask for that
    // height and keeps it as the minimum, so the text isn't cut off.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    m_note->setSizePolicy(policy);
    column->addWidget(m_note);

    m_cancel->setToolTip(ViewStyle::plainToolTip("Makes no folder (Escape)"));
    connect(m_cancel, &QPushButton::clicked, this, &NewFolderSheet::reject);
    connect(m_create, &QPushButton::clicked, this, &NewFolderSheet::create);
    column->addLayout(SheetColumn::buttonRow(*m_cancel, *m_create));

    // These can change the pages, the apps or their names, so the picker and the list are worked
    // out again. The braced list needs signals of one type, so one with other parameters can't
    // join it.
    for (auto signal : {&AppModel::homeScreenStateChanged, &AppModel::editedHomeScreenChanged,
                        &AppModel::offlineScanDateChanged, &AppModel::rowsByIDChanged})
        connect(&model, signal, this, &NewFolderSheet::rebuildList);
    // These need only the note and the button brought up to date; the rows stay as they are.
    for (auto signal : {&AppModel::deviceInfoChanged, &AppModel::selectedUDIDChanged, &AppModel::identitiesChanged})
        connect(&model, signal, this, &NewFolderSheet::refresh);
    // Called once by hand to fill the sheet, after the widgets it and `refresh` use have been
    // made.
    rebuildList();
    setAccessibleName(m_title->text());
    m_name->setFocus();
}

std::vector<std::string> NewFolderSheet::listedApps() const
{
    std::vector<std::string> ids;
    for (const Row& row : m_listed)
        ids.push_back(row.bundleID);
    return ids;
}

// Null for an app without a row at the moment, which includes a chosen one that the search hides.
QCheckBox* NewFolderSheet::tick(const std::string& bundleID) const
{
    for (const Row& row : m_listed)
        if (row.bundleID == bundleID)
            return row.tick;
    return nullptr;
}

QStringList NewFolderSheet::droppedNames() const
{
    QStringList names;
    for (const ElidedLabel* label : m_droppedNames)
        names << label->fullText();
    return names;
}

// Runs on model changes and on each change of the search text. The picker is refilled every time,
// the rows only when their IDs or names differ. Each path ends in `refresh`, so callers needn't
// call it.
void NewFolderSheet::rebuildList()
{
    if (!chosen()) {
        refresh();
        return;
    }
    const auto layout = m_model.homeScreen();
    const auto pages = layout ? layout->pages.size() : 0;
    m_page->clear();
    // Without pages two entries carry 0; the first of them stands for it.
    for (const auto& [label, value] : pageChoices(pages))
        m_page->addItem(label, QVariant::fromValue<qlonglong>(value));
    // A page that has gone since gives way to the first, so that what the picker shows is what Create uses.
    int shownPage = m_page->findData(QVariant::fromValue<qlonglong>(m_request.page));
    // With two pages the values are 0 to 2, so a request for page 4 isn't found and falls back to
    // 0.
    if (shownPage < 0) {
        shownPage = 0;
        m_request.page = m_page->itemData(0).toLongLong();
    }
    m_page->setCurrentIndex(shownPage);

    std::vector<std::pair<std::string, QString>> shown;
    for (const std::string& id : candidates(layout, m_model.rowsByID(), m_search->text()))
        shown.emplace_back(id, fromUtf8(appName(id, layout, m_model.rowsByID())));
    // The same rows keep their ticks and the list its scroll position.
    if (m_listBuilt && shown == m_shown) {
        refresh();
        return;
    }
    // Needed for the first pass: with no apps to show, the new list would equal the still empty
    // `m_shown` and the building would be skipped.
    m_listBuilt = true;
    m_shown = shown;
    // `takeAt` hands over the layout item but doesn't delete its widget, so the two are disposed
    // of separately.
    for (QLayoutItem* item; (item = m_rows->takeAt(0));) {
        ViewStyle::retire(item->widget(), &m_model);
        delete item;
    }
    // The entries point at check boxes of the rows just retired, so they must go before new ones
    // are added.
    m_listed.clear();
    QWidget* content = m_list->widget();
    IconStore* icons = m_model.iconStore().get();
    for (const auto& entry : shown) {
        const std::string& id = entry.first;
        const QString& name = entry.second;
        auto* row = new TickRow(content);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* tick = new QCheckBox(row);
        row->setTick(tick);
        tick->setAccessibleName(name);
        // The tick is restored from the request before `toggled` is connected, so building a row
        // doesn't count as a choice. Choices live in the request and not in the rows: tick an app,
        // search for another, and the first stays chosen and counted while its row is gone.
        tick->setChecked(m_request.apps.count(id) > 0);
        // The ID is captured by value, because the list it comes from ends with this call while
        // the connection lives on with the check box.
        connect(tick, &QCheckBox::toggled, this, [this, id](bool ticked) {
            if (ticked)
                m_request.apps.insert(id);
            else
                m_request.apps.erase(id);
            refresh();
        });
        line->addWidget(tick, 0, Qt::AlignVCenter);
        auto* icon = new AppIconView(icons, ImageLoader::shared(), row);
        icon->setIcon({id, iconFallback(m_model, id)}, 22);
        line->addWidget(icon, 0, Qt::AlignVCenter);
        auto* label = new ElidedLabel(row);
        label->setFullText(name);
        label->setBuddy(tick);
        line->addWidget(label, 1, Qt::AlignVCenter);
        m_rows->addWidget(row);
        m_listed.push_back({id, tick});
    }
    m_rows->addStretch(1);
    refresh();
}

void NewFolderSheet::refresh()
{
    const std::string deviceWord = m_model.deviceWord();
    m_note->setText(chosen() ? countLine(m_request.apps.size(), deviceWord) : explanation(m_wasSuggested, deviceWord));
    // A folder from a drop already has its two apps; otherwise at least one must be ticked.
    m_create->setEnabled(!chosen() || !m_request.apps.empty());
}

void NewFolderSheet::create()
{
    // Return in the name field leads here without passing the button, so the disabled button alone
    // wouldn't stop an empty folder.
    if (chosen() && m_request.apps.empty())
        return;
    // The model closes this sheet; nothing of it is used after the call.
    const NewFolderRequest answered = m_request;
    AppModel& model = m_model;
    model.createFolder(answered);
}

// Replaces the dialog's own handling, so Escape and Cancel both arrive here. It only clears the
// pending request and does not call the base class; closing is left to whoever watches that
// request. With nothing pending it does nothing.
void NewFolderSheet::reject()
{
    if (m_model.pendingNewFolder())
        m_model.setPendingNewFolder(std::nullopt);
}

// Ties the sheet to the model's pending request through four callbacks. They hold the model by
// reference, so it must outlive the returned value.
SheetPresenter::Sheet NewFolderSheet::sheet(AppModel& model)
{
    SheetPresenter::Sheet sheet;
    // The request's own ID is part of the identity, so a second request is told apart from the
    // first even if its contents are the same.
    sheet.identity = [&model]() -> std::optional<std::string> {
        if (const auto& request = model.pendingNewFolder())
            return "newFolder|" + request->id.toString().toStdString();
        return std::nullopt;
    };
    sheet.make = [&model](QWidget* parent) -> QDialog* {
        // The request may have been cleared by the time the sheet is made, so it is checked again
        // before it is dereferenced and copied.
        if (!model.pendingNewFolder())
            return nullptr;
        return new NewFolderSheet(*model.pendingNewFolder(), model, parent);
    };
    sheet.closed = [&model] { model.setPendingNewFolder(std::nullopt); };
    sheet.watch = [&model](QObject* context, std::function<void()> changed) {
        // With `context` as the receiver, Qt drops the connection when that object is destroyed.
        QObject::connect(&model, &AppModel::pendingNewFolderChanged, context, changed);
    };
    return sheet;
}

} // namespace Sorrelby
