/*
 * Offers the actions for apps picked on the Home Screen page. The bar stores no pick of its own:
 * clicks go to the model, the model's signals come back to refresh(), and that sets every text,
 * visibility and enabled state anew. The handlers read the picked IDs at the moment of the click,
 * so they act on the model's current pick and not on what was last drawn.
 */
#include "SorrelbyApp/views/homescreen/HomeScreenBottomBar.h"

#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace Sorrelby {

namespace {

// A null symbol gives a button with text only. Auto-default is turned off so that Return does not
// press one of these buttons if the bar stands in a dialog.
QPushButton* barButton(const QString& text, const char* symbol, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    if (symbol)
        button->setIcon(Symbols::icon(symbol));
    button->setAutoDefault(false);
    return button;
}

} // namespace

QString HomeScreenBottomBar::countText(std::size_t picked)
{
    return QString::number(picked) + " app" + (picked == 1 ? "" : "s") + " selected";
}

QString HomeScreenBottomBar::hiddenText(int hidden) { return QString::number(hidden) + " in Recycle Bin"; }

HomeScreenBottomBar::HomeScreenBottomBar(AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_pick(barButton("Select Apps", "checkmark.circle", this)),
      m_count(new QLabel(this)), m_addToBin(barButton("Add to Recycle Bin", "trash", this)),
      m_uninstall(barButton("Uninstall Now…", nullptr, this)), m_clear(barButton("Clear", nullptr, this)),
      m_bin(barButton({}, "trash", this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    for (QWidget* item : std::initializer_list<QWidget*>{m_pick, m_count, m_addToBin, m_uninstall, m_clear, m_bin})
        row->addWidget(item);
    // The stretch takes up the spare width, so whichever items are visible stay together at the
    // left.
    row->addStretch(1);

    m_pick->setCheckable(true);
    ViewStyle::makePlain(*m_count);
    m_count->setFont(ViewStyle::calloutFont(font()));
    ViewStyle::setTextColor(*m_count, ViewStyle::secondaryText(palette()));
    m_bin->setFlat(true);
    ViewStyle::setTextColor(*m_bin, ViewStyle::secondaryText(palette()));

    // Toggled also fires when refresh() sets the button from the model; the comparison stops that
    // from being written back as a new change.
    connect(m_pick, &QPushButton::toggled, this, [this](bool on) {
        if (m_model.homeScreenPicking() != on)
            m_model.setHomeScreenPicking(on);
    });
    connect(m_addToBin, &QPushButton::clicked, this, [this] {
        // The IDs are copied before clearPick() runs, because it empties the selection.
        const std::vector<std::string> picked = m_model.homeScreenPickedIDs();
        m_model.addToTray(std::set<std::string>(picked.begin(), picked.end()));
        clearPick();
    });
    // Unlike the Recycle Bin button, this leaves the pick as it is, so it is still there after the
    // request is made.
    connect(m_uninstall, &QPushButton::clicked, this, [this] {
        const std::vector<std::string> picked = m_model.homeScreenPickedIDs();
        m_model.requestUninstall(std::set<std::string>(picked.begin(), picked.end()), UninstallRequest::Origin::direct);
    });
    connect(m_clear, &QPushButton::clicked, this, &HomeScreenBottomBar::clearPick);
    connect(m_bin, &QPushButton::clicked, this, [this] { m_model.setShowTray(true); });

    for (auto signal : {&AppModel::homeScreenPickingChanged, &AppModel::selectionChanged, &AppModel::trayChanged,
                        &AppModel::homeScreenStateChanged, &AppModel::editedHomeScreenChanged, &AppModel::appsChanged,
                        &AppModel::installedIDsChanged, &AppModel::connectionStateChanged,
                        &AppModel::scanPhaseChanged, &AppModel::uninstallRunChanged})
        connect(&model, signal, this, &HomeScreenBottomBar::refresh);
    refresh();
}

// Clears both the set of selected apps and the single Home Screen selection, which the inspector
// follows. The pick mode itself is not touched, so picking can go on at once.
void HomeScreenBottomBar::clearPick()
{
    m_model.setSelection({});
    m_model.setHomeScreenSelection(std::nullopt);
}

// Runs after any of the connected signals and recomputes everything, so it does not matter which
// signal came or in what order.
void HomeScreenBottomBar::refresh()
{
    m_pick->setChecked(m_model.homeScreenPicking());
    const std::size_t picked = m_model.homeScreenPickedIDs().size();
    const int hidden = m_model.homeScreenHiddenCount();
    for (QWidget* item : std::initializer_list<QWidget*>{m_count, m_addToBin, m_uninstall, m_clear})
        item->setVisible(picked > 0);
    m_count->setText(countText(picked));
    // Uninstalling needs a ready connection, no scan under way and no earlier run still
    // unfinished; if one of these fails the button stays visible but disabled.
    m_uninstall->setEnabled(m_model.connectionState().isReady() && m_model.scanPhase() == AppModel::ScanPhase::idle &&
                            !m_model.uninstallRunUnfinished());
    // The bin button and the pick's items are never shown together. With 0 picked and 3 hidden it
    // reads "3 in Recycle Bin"; picking one app replaces it with the count and actions.
    m_bin->setVisible(picked == 0 && hidden >= 1);
    m_bin->setText(hiddenText(hidden));
}

void HomeScreenBottomBar::paintEvent(QPaintEvent*)
{
    // The bar's material and its thin line along the top.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    // The line is the palette's text colour at 15 percent, so it contrasts with the background in
    // light and dark palettes alike.
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.15F);
    painter.fillRect(QRect(0, 0, width(), 1), line);
}

} // namespace Sorrelby
