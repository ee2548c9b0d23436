/*
 * Shows one card per device the model knows, with its status, storage, battery, backup and last
 * scan. The data takes two steps: card() turns a summary and a moment into plain values, and
 * cardWidget() turns those into widgets, so refresh() can compare values and skip rebuilding when
 * nothing differs. Showing the page, or a change of devices while it is visible, asks the model to
 * read the summaries again; the model's signal then leads back to refresh(). The list layout keeps
 * three fixed items, the title, the introduction and a closing stretch, and the index arithmetic
 * in refresh() depends on that number.
 */
#include "SorrelbyApp/views/dashboard/AllDevicesView.h"

#include "SorrelbyApp/views/widgets/ColorDot.h"
#include "SorrelbyApp/views/widgets/DateLabels.h"
#include "SorrelbyApp/views/widgets/ElidedLabel.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/core/ModelClock.h"
#include "SorrelbyApp/model/health/BackupAge.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace Sorrelby {

namespace {

// In bytes. The comparison is strict, so exactly 2,000,000,000 free doesn't warn.
constexpr std::int64_t lowFreeSpace = 2'000'000'000;

QString bytes(std::int64_t count)
{
    return ViewStyle::fromUtf8(ByteText::formatter().string(count));
}

// Without a date the text is empty, and the grid's third column stays blank for that row.
QString asOf(const std::optional<DeviceCore::Date>& date)
{
    return date ? "as of " + DateLabels::abbreviatedDateTime(*date) : QString();
}

// Leaving value unset is how a row says that nothing is known; cardWidget then writes "Not read
// yet". That happens here without an overview or when neither storage figure is usable.
AllDevicesView::Row freeRow(const std::optional<DeviceCore::DeviceOverview>& overview)
{
    AllDevicesView::Row row{"Free", std::nullopt, false, {}};
    if (!overview)
        return row;
    row.asOf = asOf(overview->fetchedAt);
    // A negative figure is a device saying it doesn't know, not a size.
    const auto known = [](const std::optional<std::int64_t>& figure) {
        return figure && *figure >= 0 ? figure : std::nullopt;
    };
    const std::optional<std::int64_t> total = known(overview->storage.totalDataAvailable);
    const std::optional<std::int64_t> available = known(overview->storage.amountDataAvailable);
    // The available figure is preferred, since the total also counts what could be purged; the
    // total stands in only when the other is unknown.
    const std::optional<std::int64_t> free = available ? available : total;
    if (!free)
        return row;
    QString value = bytes(*free);
    if (total && available) {
        // With a total of 12 GB and 9 GB available the row reads 9 GB free plus 3 GB purgeable. A
        // difference of zero or below adds nothing.
        const std::int64_t purgeable = *total - *available;
        if (purgeable >= 1)
            value += " (+" + bytes(purgeable) + " purgeable)";
    }
    row.value = value;
    // Purgeable space doesn't hold the warning back: 1.5 GB available out of a total of 5 GB still
    // warns.
    row.warns = *free < lowFreeSpace;
    return row;
}

AllDevicesView::Row batteryRow(const AppModel::DeviceSummary& summary)
{
    AllDevicesView::Row row{"Battery health", std::nullopt, false, asOf(summary.batteryRead)};
    // A NaN or infinite figure has no meaningful result from lround, so it is treated as not read,
    // though the date of the reading is still shown.
    if (!summary.batteryHealth || !std::isfinite(*summary.batteryHealth))
        return row;
    QString value = QString::number(std::lround(*summary.batteryHealth)) + "%";
    if (summary.batteryTrend && std::isfinite(*summary.batteryTrend))
        value += QString::asprintf(" (%+.1f since first reading)", *summary.batteryTrend);
    row.value = value;
    // Tested on the unrounded figure, so 79.6 warns although it is shown as 80%.
    row.warns = *summary.batteryHealth < 80;
    return row;
}

AllDevicesView::Row backupRow(const std::optional<DeviceCore::DeviceOverview>& overview, DeviceCore::Date now)
{
    AllDevicesView::Row row{"iCloud backup", std::nullopt, false, {}};
    if (!overview)
        return row;
    row.asOf = asOf(overview->fetchedAt);
    // Once there is an overview the row has a value, because the age supplies the text in each
    // case; every kind but recent gets the warning dot.
    const BackupAge age = BackupAge::of(overview->backups.lastCloud, now, 7);
    row.value = ViewStyle::fromUtf8(age.text());
    row.warns = age.kind != BackupAge::Kind::recent;
    return row;
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    ViewStyle::makePlain(*label);
    return label;
}

// The card's rounded panel in the control background.
class CardPanel final : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Mid), 1));
        painter.setBrush(palette().color(QPalette::Base));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

// Builds a card's widgets from finished values. They aren't updated in place: refresh() replaces
// the whole panel when something changes.
QWidget* cardWidget(AppModel& model, const AllDevicesView::Card& card, QWidget* parent)
{
    auto* panel = new CardPanel(parent);
    panel->setAccessibleName(card.name);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* icon = new QLabel(panel);
    // Sized from the title font so that the icon grows with the text: a line height of 20 gives a
    // 26-pixel square.
    const int iconSize = QFontMetrics(ViewStyle::title3Font(panel->font())).height() + 6;
    icon->setPixmap(Symbols::icon(card.symbol).pixmap(iconSize, iconSize));
    header->addWidget(icon);
    // The names come from the devices: a long one is shortened with "…" so the status and "Open" stay.
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    auto* name = new ElidedLabel(panel);
    QFont nameFont = ViewStyle::title3Font(panel->font());
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    name->setFullText(card.name);
    titles->addWidget(name);
    auto* subtitle = new ElidedLabel(panel);
    subtitle->setFont(ViewStyle::calloutFont(panel->font()));
    ViewStyle::setTextColor(*subtitle, ViewStyle::secondaryText(panel->palette()));
    subtitle->setFullText(card.subtitle);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    // With no status to tell, the label is left out altogether and the titles take its room.
    if (!card.status.isEmpty()) {
        QLabel* status = plainLabel(card.status, panel);
        status->setFont(ViewStyle::calloutFont(panel->font()));
        ViewStyle::setTextColor(*status, card.connected ? ViewStyle::color(ViewStyle::Tint::green)
                                                        : ViewStyle::secondaryText(panel->palette()));
        header->addWidget(status);
    }
    auto* open = new QPushButton("Open", panel);
    open->setAutoDefault(false);
    open->setAccessibleName("Open " + card.name);
    // The identifier is copied into the handler, so it doesn't depend on the card value it came
    // from. The model is the connection's context, so the handler can't run once the model is
    // destroyed.
    QObject::connect(open, &QPushButton::clicked, &model,
                     [&model, udid = card.udid] { model.setSidebarSelection(AppModel::SidebarItem(udid, Page::dashboard)); });
    header->addWidget(open);
    column->addLayout(header);

    auto* table = new QGridLayout;
    table->setHorizontalSpacing(18);
    table->setVerticalSpacing(4);
    int line = 0;
    for (const auto& row : card.rows) {
        QLabel* label = plainLabel(row.label, panel);
        ViewStyle::setTextColor(*label, ViewStyle::secondaryText(panel->palette()));
        table->addWidget(label, line, 0, Qt::AlignRight | Qt::AlignVCenter);

        auto* value = new QWidget(panel);
        auto* valueRow = new QHBoxLayout(value);
        valueRow->setContentsMargins(0, 0, 0, 0);
        valueRow->setSpacing(5);
        if (row.warns)
            valueRow->addWidget(new ColorDot(ViewStyle::color(ViewStyle::Tint::orange), 7, value), 0, Qt::AlignVCenter);
        QLabel* text = plainLabel(row.value.value_or("Not read yet"), value);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The placeholder is greyed so that it isn't mistaken for a figure the device reported.
        if (!row.value)
            ViewStyle::setTextColor(*text, ViewStyle::secondaryText(panel->palette()));
        valueRow->addWidget(text);
        table->addWidget(value, line, 1, Qt::AlignLeft | Qt::AlignVCenter);

        QLabel* date = plainLabel(row.asOf, panel);
        date->setFont(ViewStyle::captionFont(panel->font()));
        ViewStyle::setTextColor(*date, ViewStyle::tertiaryText(panel->palette()));
        table->addWidget(date, line, 2, Qt::AlignLeft | Qt::AlignVCenter);
        ++line;
    }
    // Column 3 holds nothing; it soaks up the spare width so that label, value and date stay
    // together on the left.
    table->setColumnStretch(3, 1);
    column->addLayout(table);
    return panel;
}

} // namespace

// Takes the moment as an argument, so every relative time on a card is measured from the same
// instant and no widget is needed to work one out.
AllDevicesView::Card AllDevicesView::card(const AppModel::DeviceSummary& summary, DeviceCore::Date now)
{
    Card card;
    card.udid = summary.identity.udid;
    const std::string family = summary.identity.family();
    // Every family other than "iPad" gets the phone symbol, and further down "iOS" as the system's
    // name.
    card.symbol = family == "iPad" ? "ipad" : "iphone";
    card.name = ViewStyle::fromUtf8(summary.identity.name);

    const auto& overview = summary.overview;
    std::optional<std::string> model;
    if (overview)
        model = overview->identity.marketingName;
    // The raw product type stands in until an overview supplies a marketing name.
    card.subtitle = ViewStyle::fromUtf8(model.value_or(summary.identity.productType));
    if (overview && overview->identity.productVersion)
        card.subtitle += QString(" · ") + (family == "iPad" ? "iPadOS " : "iOS ") +
                         ViewStyle::fromUtf8(*overview->identity.productVersion);

    // Being online outranks a last-seen date. A device that is offline and has no such date keeps
    // an empty status.
    card.connected = summary.online;
    if (summary.online)
        card.status = "Connected";
    else if (summary.identity.lastSeen)
        // Without a date there is nothing true to say: the distant past would read thousands of years ago.
        card.status = "Last seen " + DateLabels::relative(*summary.identity.lastSeen, now);

    card.rows.push_back(freeRow(overview));
    card.rows.push_back(batteryRow(summary));
    card.rows.push_back(backupRow(overview, now));
    // Both rows are added even without a scan, so each card has the same five rows in the same
    // order.
    Row apps{"Apps", std::nullopt, false, {}};
    Row flagged{"Think twice", std::nullopt, false, {}};
    if (summary.scan) {
        apps.value = QString::number(summary.scan->apps) + ", " + bytes(summary.scan->bytes);
        flagged.value = summary.scan->flagged == 0 ? QString("None") : QString::number(summary.scan->flagged) + " apps";
        apps.asOf = flagged.asOf = asOf(summary.scan->date);
    }
    card.rows.push_back(apps);
    card.rows.push_back(flagged);
    return card;
}

AllDevicesView::AllDevicesView(AppModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    auto* pinned = new QHBoxLayout(content);
    pinned->setContentsMargins(24, 24, 24, 24);
    auto* column = new QWidget(content);
    // The same limit on width as a pinned column: it grows up to 900, and the stretch after it
    // takes the rest, which keeps the cards at the left.
    column->setMaximumWidth(900);
    pinned->addWidget(column, 1);
    pinned->addStretch(0);
    m_list = new QVBoxLayout(column);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(16);

    QLabel* title = plainLabel("All Devices", column);
    QFont titleFont = ViewStyle::titleFont(font());
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    m_list->addWidget(title);
    QLabel* line = plainLabel(introduction, column);
    line->setWordWrap(true);
    ViewStyle::setTextColor(*line, ViewStyle::secondaryText(palette()));
    m_list->addWidget(line);
    // The third fixed item: it pushes the cards to the top, and refresh() inserts them before it.
    m_list->addStretch(1);
    scroll->setWidget(content);

    for (auto signal : {&AppModel::identitiesChanged, &AppModel::devicesChanged})
        connect(&model, signal, this, [this] {
            // A hidden page skips the reading, and showEvent makes up for it when the page comes
            // back.
            if (isVisible())
                m_model.refreshDeviceSummaries();
        });
    connect(&model, &AppModel::deviceSummariesChanged, this, &AllDevicesView::refresh);
}

void AllDevicesView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The last list stays, its times worked out afresh, until the files are read again.
    refresh();
    m_model.refreshDeviceSummaries();
}

void AllDevicesView::refresh()
{
    // Read once, so the times on different cards are measured from the same moment.
    const DeviceCore::Date now = m_model.clock()->now();
    std::vector<Card> cards;
    for (const auto& summary : m_model.deviceSummaries())
        cards.push_back(card(summary, now));
    // The count confirms that the layout really holds the widgets for these cards: two cards make
    // 2 + 3 = 5 items.
    if (cards == m_cards && m_list->count() == static_cast<int>(cards.size()) + 3)
        return;
    m_cards = std::move(cards);
    // Title, line and the closing stretch stay; the cards between them are made afresh.
    while (m_list->count() > 3) {
        // Each removal moves the next card down to index 2, so the index stays the same. takeAt
        // hands over the layout item, whose deletion doesn't delete the widget, so the widget is
        // retired separately and first.
        QLayoutItem* item = m_list->takeAt(2);
        ViewStyle::retire(item->widget(), &m_model);
        delete item;
    }
    // Two cards go in at 2 and 3, after the introduction, and the stretch moves on to 4.
    int at = 2;
    for (const auto& each : m_cards)
        m_list->insertWidget(at++, cardWidget(m_model, each, m_list->parentWidget()));
}

} // namespace Sorrelby
