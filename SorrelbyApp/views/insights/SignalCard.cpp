/*
 * Builds a card for one of four lists of apps, with its title, rows, overflow line and
 * explanation. The static functions hold the wording and pick the list out of the insights data,
 * so they can be used without a card. The constructor puts the parts in order and makeRow() builds
 * one row per app, filling m_links in step with m_rows. The card is a snapshot: nothing here
 * follows the model, and a changed list needs a new card.
 */
#include "SorrelbyApp/views/insights/SignalCard.h"

#include "SorrelbyApp/views/insights/InsightsRow.h"
#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/ElidedLabel.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/core/HTTPSClient.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace Sorrelby {

using ViewStyle::fromUtf8;

namespace {

// The member's name is Qt's keyword macro here.
#pragma push_macro("signals")
#undef signals
// The only place that names the member, because the macro is lifted just around it. Elsewhere in
// the file the name would be replaced by Qt's keyword, so other code has to go through this
// function.
const std::vector<InsightSignal>& sentencesOf(const AppInsight& entry)
{
    return entry.signals;
}
#pragma pop_macro("signals")

} // namespace

// notListed leaves the switch and is answered below, which gives the function a return value on
// every path. With no default label, a compiler can warn when a new list is not handled; the other
// switches follow the same pattern.
QString SignalCard::baseTitle(List list)
{
    switch (list) {
    case List::updates:
        return "Updates available";
    case List::unmaintained:
        return "Not updated by their developers";
    case List::dataHeavy:
        return "Storing a lot of data";
    case List::notListed:
        break;
    }
    return "No longer in the App Store";
}

// Three updates give "Updates available (3)", and none gives "Updates available".
QString SignalCard::titleFor(List list, std::size_t count)
{
    if (count == 0)
        return baseTitle(list);
    return baseTitle(list) + " (" + QString::number(count) + ")";
}

// The 18 months and the 1 GB are plain words here, not taken from a constant. If the limits behind
// the lists change, this text has to change too, and so does the 18 months in note().
QString SignalCard::emptyText(List list)
{
    switch (list) {
    case List::updates:
        return "Every app with a store listing is on the store's current version.";
    case List::unmaintained:
        return "Every listed app has had a store update in the last 18 months.";
    case List::dataHeavy:
        return "No app keeps more than 1 GB of documents and data.";
    case List::notListed:
        break;
    }
    return "Every app is still available in the App Store.";
}

// No value means that the card gets no explanation line at all. Only the updates list has none.
std::optional<QString> SignalCard::note(List list, const std::string& deviceWord)
{
    switch (list) {
    case List::updates:
        return std::nullopt;
    case List::unmaintained:
        return QString("The store's current version is more than 18 months old. That can mean a finished app or an "
                       "abandoned one; the store doesn't say which.");
    case List::dataHeavy:
        return "Measured by the " + fromUtf8(deviceWord) +
               " during the scan. Check what the app keeps there before deleting it.";
    case List::notListed:
        break;
    }
    return QString("The store has no listing for these in your storefront: removed, enterprise, TestFlight-only or "
                   "regional. Once deleted they can't be downloaded again.");
}

// Returns a reference into `data`, so it is valid only as long as `data` is. The constructor reads
// its entries while it runs and keeps no reference to them.
const std::vector<AppInsight>& SignalCard::entries(const InsightsData& data, List list)
{
    switch (list) {
    case List::updates:
        return data.updates;
    case List::unmaintained:
        return data.unmaintained;
    case List::dataHeavy:
        return data.dataHeavy;
    case List::notListed:
        break;
    }
    return data.notListed;
}

// The title counts all entries, including those that get no row. `now` is passed on to every row,
// so all sentences of one card are measured from the same moment.
SignalCard::SignalCard(List list, const std::vector<AppInsight>& entries, AppModel& model, DeviceCore::Date now,
                       LinkOpener opener, QWidget* parent)
    : DashboardCard(titleFor(list, entries.size()), QString(), nullptr, parent), m_list(list), m_model(model),
      m_opener(std::move(opener))
{
    QVBoxLayout* content = contentLayout();
    content->setSpacing(8);
    const QFont caption = ViewStyle::captionFont(font());
    const QColor secondary = ViewStyle::secondaryText(palette());
    // An empty list is good news here: a check mark and a sentence stand where the rows would be,
    // and the loop below adds nothing.
    if (entries.empty()) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        auto* icon = new QLabel(this);
        const QFont callout = ViewStyle::calloutFont(font());
        icon->setPixmap(Symbols::pixmap("checkmark.circle", secondary, QFontMetrics(callout).height(), devicePixelRatioF()));
        line->addWidget(icon, 0, Qt::AlignTop);
        m_empty = new QLabel(emptyText(list), this);
        ViewStyle::makePlain(*m_empty);
        m_empty->setWordWrap(true);
        m_empty->setFont(callout);
        ViewStyle::setTextColor(*m_empty, secondary);
        line->addWidget(m_empty, 1);
        content->addLayout(line);
    }
    // With 20 entries the card shows 15 rows, then "and 5 more", under a title ending in "(20)".
    // With exactly 15 there is no such line.
    for (std::size_t i = 0; i < entries.size() && i < shownRows; ++i) {
        InsightsRow* row = makeRow(entries[i], now);
        content->addWidget(row);
        m_rows.push_back(row);
    }
    if (entries.size() > shownRows) {
        m_more = new QLabel("and " + QString::number(entries.size() - shownRows) + " more", this);
        ViewStyle::makePlain(*m_more);
        m_more->setFont(caption);
        ViewStyle::setTextColor(*m_more, ViewStyle::tertiaryText(palette()));
        content->addWidget(m_more);
    }
    // Doesn't depend on the entries, so an empty card has its explanation as well.
    if (const std::optional<QString> text = note(list, model.deviceWord())) {
        m_note = new QLabel(*text, this);
        ViewStyle::makePlain(*m_note);
        m_note->setWordWrap(true);
        m_note->setFont(caption);
        ViewStyle::setTextColor(*m_note, ViewStyle::tertiaryText(palette()));
        content->addWidget(m_note);
    }
}

QAbstractButton* SignalCard::storeLink(std::size_t row) const
{
    // Null has two meanings: the index is past the last row, or the row has no store link.
    return row < m_links.size() ? m_links[row] : nullptr;
}

// Adds exactly one element to m_links per call, and the constructor adds the row to m_rows right
// after. storeLink() relies on the two lists having the same indices.
InsightsRow* SignalCard::makeRow(const AppInsight& entry, DeviceCore::Date now)
{
    const AppRow& app = entry.row;
    // Null when the app has no store listing. The icon then gets only the bundle identifier, and
    // the row has no link.
    const AppStoreMetadata::StoreListing* listing = app.listing();
    auto* row = new InsightsRow(this);
    QHBoxLayout* line = row->rowLayout();
    line->setSpacing(10);
    auto* icon = new AppIconView(m_model.iconStore().get(), ImageLoader::shared(), row);
    icon->setIcon({app.bundleID(), listing ? listing->iconURL : std::nullopt}, 28);
    line->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new ElidedLabel(row);
    name->setFullText(fromUtf8(app.name()));
    texts->addWidget(name);
    const QFont caption = ViewStyle::captionFont(font());
    // An app can have several signals; each gets its own line under the name.
    for (const InsightSignal& signal : sentencesOf(entry)) {
        auto* sentence = new QLabel(fromUtf8(signal.detail(now)), row);
        ViewStyle::makePlain(*sentence);
        sentence->setObjectName("signal");
        sentence->setWordWrap(true);
        // A version from the device or the store may run thousands of characters without a break: it is cut
        // at the card's edge rather than widening the card past its column.
        sentence->setMinimumWidth(1);
        sentence->setFont(caption);
        ViewStyle::setTextColor(*sentence, ViewStyle::secondaryText(palette()));
        texts->addWidget(sentence);
    }
    line->addLayout(texts, 1);

    // Stays null unless the listing has a store address that passes the HTTPS test below.
    QToolButton* link = nullptr;
    if (listing && listing->storeURL) {
        const QUrl url(fromUtf8(*listing->storeURL));
        // Only a web page of the store is offered; any other address the store gave is left out.
        if (HTTPSClient::isHTTPS(url)) {
            link = new QToolButton(row);
            link->setAutoRaise(true);
            link->setIcon(Symbols::icon("arrow.up.forward.app", palette().color(QPalette::Link)));
            link->setToolTip("View in the App Store");
            link->setAccessibleName("View " + fromUtf8(app.name()) + " in the App Store");
            link->setCursor(Qt::PointingHandCursor);
            // The address is copied into the handler, since the listing belongs to the caller's
            // entry. Without an opener a click does nothing.
            connect(link, &QToolButton::clicked, this, [this, url] {
                if (m_opener)
                    m_opener(url);
            });
            line->addWidget(link, 0, Qt::AlignTop);
        }
    }
    // Null is stored too. If the first of two rows has no link, m_links is {null, link}, and
    // storeLink(1) still means the second row.
    m_links.push_back(link);
    row->setToolTip("Show in the Apps list");
    row->setAccessibleName(fromUtf8(app.name()));
    // The identifier is copied because the entry need not outlive the constructor. The link is a
    // button of its own inside the row, so clicking it opens the store page instead.
    connect(row, &QAbstractButton::clicked, this, [this, id = app.bundleID()] { m_model.showInApps(id); });
    return row;
}

} // namespace Sorrelby
