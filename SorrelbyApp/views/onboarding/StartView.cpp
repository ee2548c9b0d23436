/*
 * Builds a scrolling page of large choices whose texts follow the model. The constructor lays out
 * the heading, attention box, tiles, links and tick box once; model signals then go through
 * scheduleRefresh to m_redraw, and refreshNow writes the parts that change. Attention buttons are
 * made anew at each refresh, while the tiles keep their widgets and take just a new detail. The
 * static functions turn model values into text without touching a widget. Clicks go the other way,
 * into the model's setPage.
 */
#include "SorrelbyApp/views/onboarding/StartView.h"

#include "SorrelbyApp/views/widgets/AdaptiveColumnGrid.h"
#include "SorrelbyApp/views/widgets/PageColumn.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/health/BackupAge.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Sorrelby {

using ViewStyle::fromUtf8;

namespace {

constexpr AdaptiveColumnGrid::Metrics tileGrid{240, 360, 16, 16, true};

QColor purple()
{
    return QColor(175, 82, 222);
}

// Shared by the attention lines and the links. The text goes through escapedForButton because Qt
// reads "&" in a button's text as the mark of a shortcut key.
QPushButton* plainButton(const QIcon& icon, const QString& text, const QColor& color, QWidget* parent)
{
    auto* button = new QPushButton(icon, ViewStyle::escapedForButton(text), parent);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet("QPushButton { text-align: left; border: none; padding: 2px 0px; }");
    ViewStyle::setTextColor(*button, color);
    return button;
}

} // namespace

QString StartView::heading(const std::optional<std::string>& name, const std::string& deviceWord)
{
    const std::string phrase = name ? *name : "this " + deviceWord;
    return "What would you like to do with " + fromUtf8(phrase) + "?";
}

// Only a missing figure drops the first sentence; a reported 0 is still formatted and shown as
// free space.
QString StartView::freeSpaceDetail(std::optional<std::int64_t> freeNow)
{
    const QString rest = "Find apps you don't use and what to clear.";
    if (!freeNow)
        return rest;
    return fromUtf8(ByteText::formatter().string(*freeNow)) + " free now. " + rest;
}

// The battery part is what the battery can still hold against its design, not its present charge.
// The backup part needs just an overview: without a backup date it is still added, with whatever
// text BackupAge gives for none.
QString StartView::healthSummary(const std::optional<DeviceCore::BatteryHealth>& battery,
                                 const std::optional<DeviceCore::DeviceOverview>& overview, DeviceCore::Date now)
{
    QStringList parts;
    // Both capacities must be there and at least 1, which rules out a division by zero and a
    // negative share.
    if (battery && battery->designCapacity && battery->fullChargeCapacity && *battery->designCapacity >= 1 &&
        *battery->fullChargeCapacity >= 1) {
        // A battery can hold more than its design figure, so the share stops at 100: 3,400 of
        // 3,300 gives 100, while 3,000 of 3,300 gives 90.9 and is shown as 91.
        const double percent = std::min(100.0, static_cast<double>(*battery->fullChargeCapacity) /
                                                   static_cast<double>(*battery->designCapacity) * 100);
        parts.push_back("Battery " + QString::number(std::lround(percent)) + "%");
    }
    if (overview) {
        // Only the age's text is used here, not whether it is stale. It is lowered because it
        // follows other words: "Today" becomes "iCloud backup today".
        const BackupAge age = BackupAge::of(overview->backups.lastCloud, now, 7);
        parts.push_back("iCloud backup " + fromUtf8(age.text()).toLower());
    }
    return parts.join(" \u00B7 ");
}

// The order and number of tiles must be the same on every call: refreshNow pairs a fresh list with
// the existing buttons by index.
std::vector<StartView::Tile> StartView::tiles(const AppModel& model, DeviceCore::Date now)
{
    const std::optional<std::int64_t> freeNow =
        model.overview() ? model.overview()->storage.freeNow() : std::optional<std::int64_t>();
    // Empty until a usable battery reading or an overview arrives; the tile then describes the
    // page instead.
    QString health = healthSummary(model.battery(), model.overview(), now);
    if (health.isEmpty())
        health = "A plain-English check-up you can print.";
    return {
        {"Free up space", "arrow.down.to.line.circle.fill", ViewStyle::color(ViewStyle::Tint::blue),
         freeSpaceDetail(freeNow), Page::freeUpSpace},
        {"New phone, or passing this one on", "arrow.left.arrow.right.circle.fill", purple(),
         "See what didn't come over to a new phone, or what to do before handing this one on.", Page::phoneChange},
        {"Check battery, backups and health", "stethoscope.circle.fill", ViewStyle::color(ViewStyle::Tint::green),
         health, Page::checkUp},
    };
}

// m_attention has to stay declared before m_attentionLayout, since members are initialised in the
// order of declaration and the layout is built on the box. Widgets created here without a parent
// get one when the layouts take them in.
StartView::StartView(AppModel& model, QWidget* parent)
    : QScrollArea(parent), m_model(model), m_heading(new FittingLabel), m_attention(new TintedBox(GuideParts::faded(ViewStyle::color(ViewStyle::Tint::orange), 0.07), 10)),
      m_attentionLayout(new QVBoxLayout(m_attention)), m_opensOnStart(new QCheckBox("Open Sorrelby on this page"))
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QVBoxLayout* stack = fillPageColumn(*this, contentWidth, 22, 28);
    QWidget* column = stack->parentWidget();

    auto* heading = new QVBoxLayout;
    heading->setSpacing(4);
    QFont large = ViewStyle::largeTitleFont(font());
    m_heading->setFont(large);
    // The heading carries the device's own name: a word wider than the window is shortened, not let widen
    // the page.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    // A newly made policy has this flag off, and without it the layout would not ask how tall the
    // wrapped heading is at a given width.
    policy.setHeightForWidth(true);
    m_heading->setSizePolicy(policy);
    heading->addWidget(m_heading);
    auto* pick = new QLabel("Pick one; every page has the details if you want them.");
    ViewStyle::makePlain(*pick);
    pick->setWordWrap(true);
    ViewStyle::setTextColor(*pick, ViewStyle::secondaryText(palette()));
    heading->addWidget(pick);
    stack->addLayout(heading);

    m_attentionLayout->setContentsMargins(12, 12, 12, 12);
    m_attentionLayout->setSpacing(6);
    m_attention->setAccessibleName("Needs attention");
    stack->addWidget(m_attention);

    auto* grid = new AdaptiveColumnGrid(tileGrid);
    for (const Tile& tile : tiles(model, model.clock()->now())) {
        auto* button = new StartTile(tile, column);
        // Copied for the click handler, because `tile` refers into a list that is gone once the
        // loop ends.
        const Page target = tile.page;
        connect(button, &QAbstractButton::clicked, this, [this, target] { m_model.setPage(target); });
        grid->addWidget(button);
        m_tiles.push_back(button);
    }
    stack->addLayout(grid);

    auto* links = new QHBoxLayout;
    links->setSpacing(18);
    // This stretch and the one after the links share the spare width, which centres the row.
    links->addStretch(1);
    const QColor link = palette().color(QPalette::Link);
    struct Link {
        const char* title;
        const char* symbol;
        Page page;
    };
    for (const Link& entry : {Link{"See every app", "square.grid.2x2", Page::apps},
                              Link{"Tidy the Home Screen", "square.grid.3x3", Page::homeScreen},
                              Link{"Dashboard", "chart.pie", Page::dashboard}}) {
        QPushButton* button = plainButton(Symbols::icon(entry.symbol, link), entry.title, link, column);
        const Page target = entry.page;
        connect(button, &QPushButton::clicked, this, [this, target] { m_model.setPage(target); });
        links->addWidget(button, 0, Qt::AlignVCenter);
        m_links.push_back(button);
    }
    links->addStretch(1);
    stack->addLayout(links);

    ViewStyle::keepTickBoxVisible(*m_opensOnStart);
    ViewStyle::setTextColor(*m_opensOnStart, ViewStyle::secondaryText(palette()));
    // Writes to the model only when the tick differs from what it holds, so a value that came from
    // the model is not sent back to it.
    connect(m_opensOnStart, &QCheckBox::toggled, this, [this](bool ticked) {
        if (ticked != m_model.opensOnStart())
            m_model.setOpensOnStart(ticked);
    });
    stack->addWidget(m_opensOnStart, 0, Qt::AlignLeft);

    // These cover the heading, the attention items and the tile details. A new text that reads
    // something else from the model needs that signal here too, or it goes stale.
    for (auto signal : {&AppModel::selectedUDIDChanged, &AppModel::identitiesChanged, &AppModel::deviceInfoChanged,
                        &AppModel::connectionStateChanged, &AppModel::overviewChanged, &AppModel::batteryChanged,
                        &AppModel::osFeedChanged, &AppModel::detailsChanged, &AppModel::startTickChanged})
        connect(&model, signal, this, &StartView::scheduleRefresh);
    // Until this first call the heading is blank, no attention button exists and the tick box does
    // not show the model's setting.
    refreshNow();
}

void StartView::scheduleRefresh()
{
    m_redraw.schedule();
}

void StartView::refreshNow()
{
    // Reported first, because this method is also called directly by the constructor and not just
    // through m_redraw.
    m_redraw.ran();
    m_heading->setFullText(heading(m_model.selectedDeviceName(), m_model.deviceWord()));

    const std::vector<AppModel::AttentionItem> items = m_model.attentionItems();
    // Each old button leaves the layout before it is retired, and the list is cleared afterwards
    // so that attentionButtons never hands out a retired one.
    for (QPushButton* button : m_attentionButtons) {
        m_attentionLayout->removeWidget(button);
        ViewStyle::retire(button, &m_model);
    }
    m_attentionButtons.clear();
    const QColor orange = ViewStyle::color(ViewStyle::Tint::orange);
    for (const AppModel::AttentionItem& item : items) {
        QPushButton* button = plainButton(Symbols::icon(item.symbol, orange), fromUtf8(item.text), orange, m_attention);
        const Page target = item.page;
        connect(button, &QPushButton::clicked, this, [this, target] { m_model.setPage(target); });
        m_attentionLayout->addWidget(button, 0, Qt::AlignLeft);
        m_attentionButtons.push_back(button);
    }
    // No items: the box takes no space.
    m_attention->setVisible(!items.empty());

    // Titles, symbols and target pages stay as built; only the details depend on changing facts.
    // The loop stops at the shorter list, so a mismatch cannot read past either end.
    const std::vector<Tile> now = tiles(m_model, m_model.clock()->now());
    for (std::size_t i = 0; i < m_tiles.size() && i < now.size(); ++i)
        m_tiles[i]->setDetail(now[i].detail);

    // Keeps setChecked from emitting toggled, so listeners hear of ticks made by the owner and not
    // of this update. It lasts to the end of the method.
    const QSignalBlocker quiet(m_opensOnStart);
    m_opensOnStart->setChecked(m_model.opensOnStart());
}

// The detail label starts blank and is filled through setDetail at the end, the same path a
// refresh takes.
StartTile::StartTile(const StartView::Tile& tile, QWidget* parent)
    : CardButton(14, Outline::separator, parent), m_page(tile.page), m_title(new QLabel(tile.title, this)),
      m_detail(new QLabel(this))
{
    setMinimumHeight(170);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(18, 18, 18, 18);
    stack->setSpacing(10);
    auto* symbol = new QLabel(this);
    // Drawn at the screen's pixel ratio so that it stays sharp in the fixed label: at a ratio of 2
    // the picture is 68 pixels a side.
    symbol->setPixmap(Symbols::icon(tile.symbol, tile.color).pixmap(QSize(34, 34), devicePixelRatioF()));
    symbol->setFixedSize(34, 34);
    // A pixmap does not carry its symbol's name, so the name is kept on the label where it can be
    // read back.
    symbol->setProperty("symbol", fromUtf8(tile.symbol));
    stack->addWidget(symbol);
    QFont title = ViewStyle::title3Font(font());
    title.setWeight(QFont::DemiBold);
    m_title->setFont(title);
    m_detail->setFont(ViewStyle::calloutFont(font()));
    ViewStyle::setTextColor(*m_detail, ViewStyle::secondaryText(palette()));
    for (QLabel* label : {m_title, m_detail}) {
        ViewStyle::makePlain(*label);
        label->setWordWrap(true);
        // The new policy needs height-for-width switched on, so that a longer detail makes the
        // card taller instead of being cut off.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        policy.setHeightForWidth(true);
        label->setSizePolicy(policy);
        // Clicks on the texts are the tile's.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        stack->addWidget(label);
    }
    stack->addStretch(1);
    setAccessibleName(tile.title);
    setDetail(tile.detail);
}

// Changes the visible text and the spoken description together; setting the label alone would
// leave a screen reader with the old detail.
void StartTile::setDetail(const QString& detail)
{
    m_detail->setText(detail);
    setAccessibleDescription(detail);
}

} // namespace Sorrelby
