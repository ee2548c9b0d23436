/*
 * Builds the dialog that asks before apps are uninstalled, from an UninstallRequest and the
 * model's device facts. The static functions for wording and rules need no dialog, and the widget
 * code displays what they return. The list of apps is built once from the request kept at
 * construction; refresh() recomputes the rest after a tick or a model signal and replaces the
 * notices only when they differ. Leaving goes through the model's pending request, which sheet()
 * exposes to the presenter.
 */
#include "SorrelbyApp/views/uninstall/UninstallConfirmationSheet.h"

#include "SorrelbyApp/views/uninstall/ReviewRow.h"
#include "SorrelbyApp/views/uninstall/UninstallNotices.h"
#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/ElidedLabel.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/SheetColumn.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace Sorrelby {

namespace {

using ViewStyle::fromUtf8;

// 540 - 40 = 500; makeList() passes it to fitList(), so the list's measure follows sheetWidth.
constexpr int bodyWidth = UninstallConfirmationSheet::sheetWidth - 40;

// Rendered for the parent's pixel ratio at the time of the call: side 40 at ratio 2 asks for 80
// device pixels, while the label stays 40 wide in the layout.
QLabel* symbolLabel(const std::string& symbol, const QColor& color, int side, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(Symbols::icon(symbol, color).pixmap(QSize(side, side), parent->devicePixelRatioF()));
    label->setFixedSize(side, side);
    // Keeps the symbol's name readable on the label, since a pixmap no longer tells which symbol
    // it came from.
    label->setProperty("symbol", fromUtf8(symbol));
    return label;
}

// An app the policy refuses: its name and why it is skipped, one element for assistive technology.
QWidget* skippedRow(const UninstallRequest::Item& item, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    const QColor secondary = ViewStyle::secondaryText(row->palette());
    // One text line high, so the symbol grows with the row's font.
    layout->addWidget(symbolLabel("nosign", secondary, QFontMetrics(row->font()).height(), row), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QString name = fromUtf8(item.row.name());
    const QString reason = UninstallConfirmationSheet::skippedText(item);
    auto* title = new ElidedLabel(row);
    title->setFullText(name);
    ViewStyle::setTextColor(*title, secondary);
    texts->addWidget(title);
    texts->addWidget(SheetColumn::wrappingText(reason, ViewStyle::captionFont(row->font()),
                                               ViewStyle::tertiaryText(row->palette()), row));
    layout->addLayout(texts, 1);
    // Uses the full name, which the title label may show shortened.
    row->setAccessibleName(name + ", " + reason);
    return row;
}

} // namespace

// Counts only the allowed apps: three selected with one refused reads "Review 2 apps to
// uninstall", and two with one refused names the one that remains.
QString UninstallConfirmationSheet::title(const UninstallRequest& request)
{
    const std::vector<UninstallRequest::Item> allowed = request.allowed();
    if (allowed.size() == 1)
        return "Uninstall " + fromUtf8(allowed.front().row.name()) + "?";
    if (allowed.empty())
        return "Nothing to uninstall";
    return "Review " + QString::number(allowed.size()) + " apps to uninstall";
}

QString UninstallConfirmationSheet::freedSpaceLine(const UninstallRequest& request, const std::string& deviceWord)
{
    if (request.allowed().empty())
        return "This build won't remove the selected apps.";
    // An empty result means unknown, which differs from zero: a measured total of 0 still gets the
    // formatted line.
    const auto freed = request.freedBytes();
    if (!freed)
        return "Space freed is unknown until sizes are measured.";
    return "This frees " + fromUtf8(ByteText::formatter().string(*freed)) + " on the " + fromUtf8(deviceWord) + ".";
}

bool UninstallConfirmationSheet::showsList(const UninstallRequest& request)
{
    // Counts refused items too, so one allowed and one refused app get a list although the title
    // names a single app.
    if (request.items.size() >= 2)
        return true;
    // A lone item gets a list only to show its refusal or its warning to tick. An empty request
    // gets none.
    return request.items.size() == 1 &&
           (request.items.front().refusal || request.items.front().needsAcknowledgement());
}

QString UninstallConfirmationSheet::skippedText(const UninstallRequest::Item& item)
{
    return "Will be skipped: " + fromUtf8(item.refusal.value_or(std::string()));
}

// The ellipsis tells the user that another confirmation follows this sheet.
QString UninstallConfirmationSheet::mainButtonLabel(const UninstallRequest& request)
{
    return request.requiresFinalConfirmation() ? QString("Continue\u2026") : QString("Uninstall");
}

bool UninstallConfirmationSheet::canProceed(const UninstallRequest& request, const std::set<std::string>& acknowledged)
{
    // Has to come first: with no items needing a tick, the test below is true for an empty range
    // and would enable the button with nothing to uninstall.
    if (request.allowed().empty())
        return false;
    const std::vector<UninstallRequest::Item> needed = request.itemsNeedingAcknowledgement();
    // Every needed id must be ticked, and other ids in the set don't matter. If A and B need a
    // tick, {A} gives false and {A, B} gives true.
    return std::all_of(needed.begin(), needed.end(),
                       [&](const UninstallRequest::Item& item) { return acknowledged.count(item.id()) > 0; });
}

QString UninstallConfirmationSheet::closingText(const std::string& deviceWord)
{
    return "The app and everything it stored on the " + fromUtf8(deviceWord) +
           " are removed. You can download it again from the App Store if it's still available, but its data "
           "won't come back.";
}

// Gathers plain values and makes no widgets, so refresh() can compare the result with what is
// shown before rebuilding anything.
UninstallConfirmationSheet::Notices UninstallConfirmationSheet::notices(
    const UninstallRequest& request, const DeviceDetailsSnapshot& details,
    const std::optional<DeviceCore::DeviceOverview>& overview, const std::optional<DeviceCore::DeviceInfo>& deviceInfo,
    const std::string& deviceWord)
{
    Notices notices;
    notices.deviceWord = deviceWord;
    // Filled only when deletion is blocked, because refresh() takes its mere presence as the
    // reason to disable the main button.
    if (details.deletionBlocked())
        notices.blocked = details.management;
    const std::vector<UninstallRequest::Item> allowed = request.allowed();
    if (overview) {
        notices.backups = overview->backups;
        for (const UninstallRequest::Item& item : allowed)
            if (item.row.supportsFileSharing())
                notices.sharing.push_back(item.row.name());
    }
    // An unknown number of watches counts as 0, so the notice appears only for a known iPhone with
    // at least one known pairing.
    notices.watch = deviceInfo && deviceInfo->deviceClass == "iPhone" && details.pairedWatches.value_or(0) > 0;
    // Unknown purchase information counts as none and the app isn't listed. Unlike the sharing
    // list, this one doesn't wait for the overview.
    for (const UninstallRequest::Item& item : allowed)
        if (item.row.hasInAppPurchases().value_or(false))
            notices.subscriptions.push_back(item.row.name());
    return notices;
}

// The title and the main button are initialised from m_request, not from the moved parameter, so
// m_request must stay declared before them. The model is held by reference and must outlive the
// dialog.
UninstallConfirmationSheet::UninstallConfirmationSheet(UninstallRequest request, AppModel& model, ImageLoader& loader,
                                                       LinkOpener opener, QWidget* parent)
    : QDialog(parent), m_request(std::move(request)), m_model(model), m_opener(std::move(opener)),
      m_title(new QLabel(title(m_request), this)), m_freed(new QLabel(this)),
      m_cancel(DetailParts::plainButton("Cancel", {}, this)),
      m_main(DetailParts::destructiveButton(mainButtonLabel(m_request), this))
{
    setWindowTitle("Uninstall");
    SheetColumn* body = SheetColumn::fill(*this, sheetWidth, 14);
    m_body = body->column();

    // The header: the bin in red beside the title and the space freed.
    QLabel* symbol = symbolLabel("trash.circle.fill", ViewStyle::color(ViewStyle::Tint::red), 40, this);
    m_body->addLayout(SheetColumn::header(symbol, *m_title, *m_freed));

    if (showsList(m_request))
        m_body->addWidget(m_list = makeList(loader));

    const QColor secondary = ViewStyle::secondaryText(palette());
    const QFont callout = ViewStyle::calloutFont(font());
    if (!m_request.itemsNeedingAcknowledgement().empty()) {
        m_hint = SheetColumn::symbolText("checkmark.shield", secondary, tickHint, callout, secondary, this);
        m_body->addWidget(m_hint);
    }

    // The notices and the closing words, made again whenever the device facts they show change.
    m_facts = new QWidget(this);
    // An empty placeholder: it fixes the notices' place above the buttons and gives the first
    // rebuildNotices() a widget to replace.
    m_body->addWidget(m_facts);

    m_cancel->setToolTip(ViewStyle::plainToolTip("Keeps the apps (Escape)"));
    // Clears the model's request instead of closing the dialog here, the same route reject()
    // takes.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_model.setPendingUninstall(std::nullopt); });
    connect(m_main, &QPushButton::clicked, this, [this] {
        // The model closes this sheet; nothing of it is used after the call.
        const UninstallRequest shown = m_request;
        // Both locals live on the stack, so the request handed over stays valid even if the sheet
        // is destroyed during the call.
        AppModel& model = m_model;
        model.proceed(shown);
    });
    m_body->addLayout(SheetColumn::buttonRow(*m_cancel, *m_main));

    for (auto signal : {&AppModel::detailsChanged, &AppModel::overviewChanged, &AppModel::deviceInfoChanged,
                        &AppModel::selectedUDIDChanged, &AppModel::identitiesChanged})
        connect(&model, signal, this, &UninstallConfirmationSheet::refresh);
    // Must follow the creation of m_body, m_facts and m_main, all of which it uses. It fills in
    // the space line, the first notices and the button's state.
    refresh();
    setAccessibleName(m_title->text());
}

QScrollArea* UninstallConfirmationSheet::makeList(ImageLoader& loader)
{
    auto* area = new QScrollArea(this);
    QVBoxLayout* rows = SheetColumn::scrollingList(*area, "Apps to uninstall", 6, 6);
    QWidget* content = area->widget();
    bool first = true;
    // Shared by both loops, so the divider also falls between the last allowed and the first
    // refused app: two allowed and one refused give two dividers.
    auto separate = [&] {
        if (!first)
            rows->addWidget(DetailParts::divider(content));
        first = false;
    };
    IconStore* icons = m_model.iconStore().get();
    for (const UninstallRequest::Item& item : m_request.allowed()) {
        separate();
        const std::string id = item.id();
        // The id is captured by value because the item is gone after the loop. Ticks live in
        // m_acknowledged, and changes go through setAcknowledged() so that the main button
        // follows.
        ReviewRow::Binding binding{[this, id] { return m_acknowledged.count(id) > 0; },
                                   [this, id](bool ticked) { setAcknowledged(id, ticked); }};
        auto* row = new ReviewRow(item, std::move(binding), icons, loader, content);
        m_rows.push_back(row);
        rows->addWidget(row);
    }
    for (const UninstallRequest::Item& item : m_request.refused()) {
        separate();
        rows->addWidget(skippedRow(item, content));
    }
    // Takes up spare height when the rows are shorter than the list, keeping them at the top.
    rows->addStretch(1);
    // As tall as the rows within its limits; more rows scroll inside.
    SheetColumn::fitList(*area, bodyWidth, listMinimumHeight, listMaximumHeight);
    return area;
}

// Repeating the same tick changes nothing in the set. The notices don't depend on ticks, so the
// refresh normally touches only the button.
void UninstallConfirmationSheet::setAcknowledged(const std::string& bundleID, bool ticked)
{
    if (ticked)
        m_acknowledged.insert(bundleID);
    else
        m_acknowledged.erase(bundleID);
    refresh();
}

void UninstallConfirmationSheet::refresh()
{
    const std::string deviceWord = m_model.deviceWord();
    m_freed->setText(freedSpaceLine(m_request, deviceWord));
    Notices now = notices(m_request, m_model.details(), m_model.overview(), m_model.deviceInfo(), deviceWord);
    // The flag covers the first call, when the untouched m_notices could equal the new value and
    // the closing words would never be made.
    if (!m_noticesBuilt || now != m_notices) {
        m_notices = std::move(now);
        rebuildNotices();
    }
    // Reads m_notices, since `now` may have been moved from. A block wins even when every warning
    // is ticked.
    m_main->setEnabled(canProceed(m_request, m_acknowledged) && !m_notices.blocked);
}

// Fills a new container completely, then swaps it for the old one in the same layout position.
void UninstallConfirmationSheet::rebuildNotices()
{
    m_noticesBuilt = true;
    QWidget* old = m_facts;
    m_facts = new QWidget(this);
    auto* column = new QVBoxLayout(m_facts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    const QColor secondary = ViewStyle::secondaryText(palette());
    const QFont callout = ViewStyle::calloutFont(font());
    // These point into the old container; without the reset, the accessors would return retired
    // widgets for notices that no longer apply.
    m_blocked = nullptr;
    m_backups = nullptr;
    m_watch = nullptr;
    m_subscriptions = nullptr;
    if (m_notices.blocked) {
        m_blocked = new DeletionBlockedNotice(m_notices.blocked, m_notices.deviceWord, m_facts);
        column->addWidget(m_blocked);
    }
    if (m_notices.backups) {
        m_backups = new BackupAdvice(*m_notices.backups, m_notices.sharing, m_notices.deviceWord, m_model.clock()->now(),
                                     m_facts);
        column->addWidget(m_backups);
    }
    if (m_notices.watch) {
        m_watch = SheetColumn::symbolText("applewatch", secondary, watchText, callout, secondary, m_facts);
        column->addWidget(m_watch);
    }
    if (!m_notices.subscriptions.empty()) {
        m_subscriptions = new SubscriptionReminder(m_notices.subscriptions, m_notices.deviceWord, m_opener, m_facts);
        column->addWidget(m_subscriptions);
    }
    m_closing = SheetColumn::wrappingText(closingText(m_notices.deviceWord), callout, secondary, m_facts);
    column->addWidget(m_closing);
    delete m_body->replaceWidget(old, m_facts); // the old item is ours to free
    // Freeing the layout item leaves its widget alive, so the old container is disposed of
    // separately.
    ViewStyle::retire(old, &m_model);
}

// QDialog calls this for Escape and for closing the window. The base version isn't called, so the
// dialog isn't hidden here; dropping the request is what ends it.
void UninstallConfirmationSheet::reject()
{
    m_model.setPendingUninstall(std::nullopt);
}

// The callbacks hold the model by reference, so it must outlive the returned Sheet. The opener is
// copied into the one that makes the dialog.
SheetPresenter::Sheet UninstallConfirmationSheet::sheet(AppModel& model, LinkOpener opener)
{
    SheetPresenter::Sheet sheet;
    // The request's id is part of the key, so replacing one pending request by another changes the
    // identity, and no request gives none.
    sheet.identity = [&model]() -> std::optional<std::string> {
        if (const auto& request = model.pendingUninstall())
            return "uninstall|" + request->id.toString().toStdString();
        return std::nullopt;
    };
    sheet.make = [&model, opener](QWidget* parent) -> QDialog* {
        if (!model.pendingUninstall())
            return nullptr;
        // The dialog gets its own copy of the request, so clearing the model's pending one doesn't
        // disturb what it shows.
        return new UninstallConfirmationSheet(*model.pendingUninstall(), model, ImageLoader::shared(), opener, parent);
    };
    sheet.closed = [&model] { model.setPendingUninstall(std::nullopt); };
    // Tied to `context`, so the connection ends when that object is destroyed.
    sheet.watch = [&model](QObject* context, std::function<void()> changed) {
        QObject::connect(&model, &AppModel::pendingUninstallChanged, context, changed);
    };
    return sheet;
}

} // namespace Sorrelby
