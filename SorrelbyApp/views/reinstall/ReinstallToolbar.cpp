/*
 * Builds a row of five tool buttons, the last with a drop-down menu, and mirrors a State onto
 * them. Four of the buttons report a press as a signal, while the menu's actions are left to be
 * reached through the header's accessors. Nothing here remembers the State: the enabled, checked
 * and copied looks are whatever the latest setState call put there.
 */
#include "SorrelbyApp/views/reinstall/ReinstallToolbar.h"

#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace Sorrelby {

namespace {

// The text is set even where only the icon is drawn, because it also serves as the accessible
// name.
QToolButton* button(QWidget* parent, const QString& text, const char* symbol, const QString& help,
                    Qt::ToolButtonStyle style = Qt::ToolButtonIconOnly)
{
    auto* made = new QToolButton(parent);
    made->setText(text);
    made->setIcon(Symbols::icon(symbol));
    made->setToolTip(ViewStyle::plainToolTip(help));
    made->setAccessibleName(text);
    made->setToolButtonStyle(style);
    made->setAutoRaise(true);
    return made;
}

} // namespace

QString ReinstallToolbar::copyTitle(bool copied)
{
    return copied ? QString("Copied as Markdown") : QString("Copy as Markdown");
}

// The menu is a child of m_export, so m_export has to stay declared before m_menu in the class.
ReinstallToolbar::ReinstallToolbar(QWidget* parent)
    : QWidget(parent),
      m_share(button(this, "Share", "square.and.arrow.up",
                     "Save a copy of this page or open it; every link opens the App Store", Qt::ToolButtonTextBesideIcon)),
      m_qr(button(this, "QR Code", "qrcode", "Show a code the phone's camera opens in Safari, over this Wi-Fi network")),
      m_includeRemoved(button(this, "Include Removed", "clock.arrow.circlepath", "Also list apps you removed with Sorrelby")),
      m_clearTicks(button(this, "Clear Ticks", "checkmark.circle.badge.xmark", "Untick every app")),
      m_export(button(this, "Export", "doc.badge.arrow.up", "Open, print, copy or save this list",
                      Qt::ToolButtonTextBesideIcon)),
      m_menu(new QMenu(m_export))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    for (QToolButton* item : {m_share, m_qr, m_includeRemoved, m_clearTicks, m_export})
        row->addWidget(item);
    // Being checkable, the button flips itself on a click, and clicked then carries the new state
    // on to includeRemovedToggled.
    m_includeRemoved->setCheckable(true);
    m_open = m_menu->addAction("Open in Browser");
    m_print = m_menu->addAction("Print\u2026");
    m_copy = m_menu->addAction(copyTitle(false));
    m_menu->addSeparator();
    // No iCloud Drive folder exists on this system, so its shortcut is left out.
    m_saveHTML = m_menu->addAction("Save as Web Page (HTML)\u2026");
    m_saveMarkdown = m_menu->addAction("Save as Markdown\u2026");
    m_saveCSV = m_menu->addAction("Save as CSV\u2026");
    m_export->setMenu(m_menu);
    // A press anywhere on the button opens the menu, so Export needs no clicked connection below.
    m_export->setPopupMode(QToolButton::InstantPopup);

    connect(m_share, &QToolButton::clicked, this, &ReinstallToolbar::shareRequested);
    connect(m_qr, &QToolButton::clicked, this, &ReinstallToolbar::qrRequested);
    connect(m_includeRemoved, &QToolButton::clicked, this, &ReinstallToolbar::includeRemovedToggled);
    connect(m_clearTicks, &QToolButton::clicked, this, &ReinstallToolbar::clearTicksRequested);
    // The default State leaves only Include Removed enabled, and checked.
    setState(State{});
}

// setChecked doesn't emit clicked, so showing a State never comes back as an includeRemovedToggled
// signal.
void ReinstallToolbar::setState(const State& state)
{
    m_share->setEnabled(state.hasEntries);
    m_qr->setEnabled(state.hasEntries);
    m_export->setEnabled(state.hasEntries);
    m_clearTicks->setEnabled(state.hasTicks);
    m_includeRemoved->setChecked(state.includesRemoved);
    m_copy->setText(copyTitle(state.copied));
}

} // namespace Sorrelby
