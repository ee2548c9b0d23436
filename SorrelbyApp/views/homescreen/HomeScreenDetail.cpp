/*
 * Chooses and fills the inspector beside the Home Screen editor. Model signals do not redraw at
 * once: they schedule a single refresh for the next turn of the event loop, which then reads the
 * model afresh. That refresh tries the selected widget, then the selected app, then falls back to
 * an empty state, and it updates the content already shown where it can. Only when a different
 * view is needed does replace() swap it, so one content widget is in the layout at a time.
 */
#include "SorrelbyApp/views/homescreen/HomeScreenDetail.h"

#include "SorrelbyApp/views/homescreen/WidgetDetail.h"
#include "SorrelbyApp/views/inspector/SingleAppDetail.h"
#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/ContentUnavailableView.h"
#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/DetailSection.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace Sorrelby {

namespace {

using ViewStyle::fromUtf8;
using Kind = AppModel::HomeScreenItemKind;

// Without a colour the label keeps the one it inherits. The text is set as plain, since names and
// identifiers come from the device and should not be read as markup.
QLabel* headerLine(const QString& text, const QFont& font, const std::optional<QColor>& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    ViewStyle::makePlain(*label);
    label->setFont(font);
    label->setWordWrap(true);
    // A long unbroken name or identifier is clipped rather than widening the inspector past its column.
    label->setMinimumWidth(1);
    if (color)
        ViewStyle::setTextColor(*label, *color);
    return label;
}

} // namespace

// The switch has no default, so a compiler can warn when a new kind is added. Installed and
// unknown share the closing text: a card is made only for an app without a row, so even an
// installed one has nothing to show yet.
HomeScreenDetail::KindText HomeScreenDetail::kindText(Kind kind, const std::string& deviceWord)
{
    const QString d = fromUtf8(deviceWord);
    switch (kind) {
    case Kind::builtIn:
        return {"Built-in app", "This is one of Apple's own apps. Sorrelby measures and removes apps you installed; "
                                "built-in apps are managed on the " + d + " itself."};
    case Kind::notDownloaded:
        return {"Not downloaded",
                "The icon is on the " + d + "'s Home Screen, but the app isn't installed: the " + d +
                    " has no record of it, so there's nothing to measure or remove. It usually shows with a cloud and "
                    "downloads when you tap it there. To get rid of the icon, remove it on the " + d + "."};
    case Kind::bookmark:
        return {"Home Screen bookmark",
                "A website saved to the Home Screen, not an app. Remove it on the " + d + " if you don't need it."};
    case Kind::installed:
    case Kind::unknown:
        break;
    }
    return {"Not in the app list", "Sorrelby hasn't finished reading the " + d + "'s app list. Scan again to see what this is."};
}

HomeScreenDetail::HomeScreenDetail(AppModel& model, QWidget* parent) : HomeScreenDetail(model, ImageLoader::shared(), parent) {}

// The model is held twice: by reference for use, and by a QPointer that turns null when the model
// is destroyed, which the delayed refresh checks first.
HomeScreenDetail::HomeScreenDetail(AppModel& model, ImageLoader& loader, QWidget* parent)
    : QWidget(parent), m_model(model), m_alive(&model), m_loader(loader), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // What picks the content, and what the app inspector shows of an app.
    for (auto signal : {&AppModel::selectedWidgetIDChanged, &AppModel::homeScreenSelectionChanged,
                        &AppModel::homeScreenStateChanged, &AppModel::editedHomeScreenChanged, &AppModel::allRowsChanged,
                        &AppModel::rowsByIDChanged, &AppModel::scanPhaseChanged, &AppModel::offlineScanDateChanged,
                        &AppModel::deviceInfoChanged, &AppModel::selectedUDIDChanged, &AppModel::identitiesChanged,
                        &AppModel::connectionStateChanged, &AppModel::privacyReportChanged,
                        &AppModel::usageSummaryChanged, &AppModel::trayChanged, &AppModel::storeProgressChanged,
                        &AppModel::selectedDocumentsChanged, &AppModel::uninstallRunChanged,
                        // What the card says an icon is.
                        &AppModel::lastScanChanged, &AppModel::appsChanged, &AppModel::installedIDsChanged,
                        &AppModel::builtInIDsChanged})
        connect(&model, signal, this, &HomeScreenDetail::scheduleRefresh);
    // Called directly rather than scheduled, so the content exists as soon as the constructor
    // returns.
    refreshNow();
}

// These three casts give null when the content is of another type, so callers can use them to ask
// what is shown.
ContentUnavailableView* HomeScreenDetail::emptyState() const { return qobject_cast<ContentUnavailableView*>(m_content); }
WidgetDetail* HomeScreenDetail::widgetDetail() const { return qobject_cast<WidgetDetail*>(m_content); }
SingleAppDetail* HomeScreenDetail::appDetail() const { return qobject_cast<SingleAppDetail*>(m_content); }
// The stored texts outlive the card they were made for, so they are returned only while a card is
// really showing.
QStringList HomeScreenDetail::cardTexts() const { return m_shows == Shows::card ? m_cardTexts : QStringList(); }

// Merges bursts of signals: if a scan's end emits five of them in one go, the first starts the
// timer and the other four return early, giving one redraw.
void HomeScreenDetail::scheduleRefresh()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    // With this object as context, the timer's call is dropped if the inspector is destroyed
    // first. The flag is tested again inside because a direct refreshNow() may already have done
    // the work.
    QTimer::singleShot(0, this, [this] {
        if (m_scheduled && m_alive)
            refreshNow();
    });
}

// Expects a newly made widget and takes the old one out of the layout before adding it. The old
// content goes through ViewStyle::retire, so it must not be used after this call.
void HomeScreenDetail::replace(QWidget* content, Shows shows)
{
    if (m_content) {
        m_layout->removeWidget(m_content);
        ViewStyle::retire(m_content, &m_model);
    }
    ++m_makes;
    // Needed because m_shows starts as nothing, the same value as for the empty state. Without
    // this flag the first refresh with no selection would think the empty state was already there
    // and leave the inspector blank.
    m_built = true;
    m_shows = shows;
    m_content = content;
    m_layout->addWidget(content);
}

void HomeScreenDetail::refreshNow()
{
    // Cleared before the work starts, so a signal that arrives during the refresh can schedule
    // another one instead of being lost.
    m_scheduled = false;
    // 1. The clicked widget, as the edited copy (else the device's layout) has it now.
    if (const auto& id = m_model.selectedWidgetID()) {
        const auto& state = m_model.editedHomeScreen() ? m_model.editedHomeScreen() : m_model.homeScreenState();
        // A selected ID that is no longer in the layout, or no layout at all, is not an error:
        // control goes on to the app selection below.
        if (auto widget = state ? state->widget(*id) : std::nullopt) {
            // The same widget is updated in place. Another ID gets a new view, so nothing from the
            // previous widget's view carries over.
            if (WidgetDetail* shown = widgetDetail(); shown && shown->widget().id == widget->id) {
                shown->setWidget(std::move(*widget));
                return;
            }
            replace(new WidgetDetail(std::move(*widget), m_model, m_loader, this), Shows::widget);
            return;
        }
    }
    // 2. The clicked app: the app list's inspector, which keeps its open sections from app to app.
    if (const auto& bundleID = m_model.homeScreenSelection()) {
        const auto& rows = m_model.rowsByID();
        // An app without a row gets the card instead. If its row turns up later, the next refresh
        // lands here and puts the full inspector in the card's place.
        if (const auto row = rows.find(*bundleID); row != rows.end()) {
            if (SingleAppDetail* shown = appDetail()) {
                shown->setRow(row->second);
                return;
            }
            replace(new SingleAppDetail(row->second, m_model, this), Shows::app);
            return;
        }
        // The card is made again only when what it says changes.
        if (m_shows == Shows::card && m_cardID == *bundleID && m_cardTexts == cardTextsFor(*bundleID))
            return;
        // The card is built before replace() is entered, so m_cardID and m_cardTexts already
        // describe the new card when m_shows becomes card.
        replace(makeCard(*bundleID), Shows::card);
        return;
    }
    // 3. Nothing.
    if (m_built && m_shows == Shows::nothing)
        return;
    // Getting here means that no widget was found and no app is selected, and that something else,
    // or nothing yet, is on show.
    auto* empty = new ContentUnavailableView(this);
    empty->set("square.dashed", "Nothing Selected", "Click an app on the Home Screen to see its details.");
    replace(empty, Shows::nothing);
}

// Builds the scrolling card for an icon without an app row and records what it says. The caller
// has to put the result in the layout through replace().
QWidget* HomeScreenDetail::makeCard(const std::string& bundleID)
{
    auto* scroll = new QScrollArea(this);
    QVBoxLayout* column = DetailParts::scrollingColumn(*scroll, 16);
    QWidget* inside = scroll->widget();
    const QPalette colors = palette();

    // Used by position below: 0 is the name, 1 the bundle ID, 2 the location, 3 the box title and
    // 4 the explanation. Changing the order in cardTextsFor() means changing these indices too.
    const QStringList said = cardTextsFor(bundleID);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* icon = new AppIconView(m_model.iconStore().get(), m_loader, inside);
    icon->setIcon({bundleID, std::nullopt}, 64);
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    QFont title = ViewStyle::titleFont(font());
    title.setWeight(QFont::DemiBold);
    QLabel* shownName = headerLine(said[0], title, std::nullopt, inside);
    shownName->setObjectName("card.name");
    texts->addWidget(shownName);
    QLabel* id = headerLine(fromUtf8(bundleID), ViewStyle::captionFont(font()), ViewStyle::tertiaryText(colors), inside);
    // Selectable by mouse and keyboard so that the identifier can be copied.
    id->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    id->setObjectName("card.bundleID");
    texts->addWidget(id);
    // The line is left out altogether when there is no location, so no empty gap appears under the
    // identifier.
    if (!said[2].isEmpty()) {
        QLabel* place = headerLine(said[2], ViewStyle::captionFont(font()), ViewStyle::secondaryText(colors), inside);
        place->setObjectName("card.location");
        texts->addWidget(place);
    }
    texts->addStretch(1);
    header->addLayout(texts, 1);
    column->addLayout(header);

    QLabel* explanation = DetailParts::wrappingText(said[4], ViewStyle::calloutFont(font()),
                                                    ViewStyle::secondaryText(colors), nullptr);
    column->addWidget(new DetailSection(said[3], std::nullopt, std::nullopt, explanation, inside));
    column->addStretch(1);

    m_cardID = bundleID;
    // Keeps the very strings that were drawn. refreshNow() compares them with fresh ones and
    // leaves the card alone while they match, which also keeps its scroll position and any
    // selected text.
    m_cardTexts = said;
    return scroll;
}

// Reads the model without changing anything, so refreshNow() can call it just to compare.
QStringList HomeScreenDetail::cardTextsFor(const std::string& bundleID) const
{
    const auto layout = m_model.homeScreen();
    const std::optional<std::string> name = layout ? layout->name(bundleID) : std::nullopt;
    const auto location = layout ? layout->location(bundleID) : std::nullopt;
    const KindText kind = kindText(m_model.homeScreenKind(bundleID), m_model.deviceWord());
    // Without a layout, or without a name in it, the bundle ID stands in for the name and so
    // appears twice on the card. A missing location becomes an empty string, which keeps the list
    // at five entries and the positions valid.
    return {fromUtf8(name.value_or(bundleID)), fromUtf8(bundleID),
            location ? fromUtf8(location->description()) : QString(), kind.label, kind.explanation};
}

} // namespace Sorrelby
