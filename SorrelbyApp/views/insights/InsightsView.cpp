/*
 * Shows one of two tabs in a scrolling page under a two-button picker, and remembers the choice in
 * the user defaults. A click goes through choose(), which stores the tab and then shows it;
 * construction and each show event read the stored value back. Both ways end in showTab(), which
 * keeps just one tab's widget alive and builds it anew on a switch, so ticks made in the privacy
 * tab are lost on leaving it.
 */
#include "SorrelbyApp/views/insights/InsightsView.h"

#include "SorrelbyApp/views/insights/InsightsSignalsTab.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/core/UserDefaults.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace Sorrelby {

const char* InsightsView::rawValue(Tab tab)
{
    // The same string is the button's title and the stored value, so rewording "Privacy" would
    // make choices saved earlier fall back to Signals.
    return tab == Tab::privacyTab ? "Privacy" : "Signals";
}

InsightsView::Tab InsightsView::tabFrom(const std::optional<std::string>& stored)
{
    if (stored && *stored == rawValue(Tab::privacyTab))
        return Tab::privacyTab;
    return Tab::signalsTab;
}

InsightsView::InsightsView(AppModel& model, QWidget* parent) : InsightsView(model, browserLinkOpener(), parent) {}

InsightsView::InsightsView(AppModel& model, LinkOpener opener, QWidget* parent)
    : QScrollArea(parent), m_model(model), m_opener(std::move(opener)), m_stack(new QVBoxLayout),
      m_picker(new QWidget), m_buttons(new QButtonGroup(this))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* page = new QWidget;
    page->setLayout(m_stack);
    m_stack->setContentsMargins(20, 20, 20, 20);
    m_stack->setSpacing(16);
    m_stack->setAlignment(Qt::AlignTop);

    // Two buttons that read as one segmented control, as wide as their titles.
    auto* segments = new QHBoxLayout(m_picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_picker->setAccessibleName("Show");
    for (Tab tab : {Tab::signalsTab, Tab::privacyTab}) {
        auto* button = new QToolButton(m_picker);
        button->setText(rawValue(tab));
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        m_buttons->addButton(button, static_cast<int>(tab));
        segments->addWidget(button);
    }
    m_buttons->setExclusive(true);
    // The chosen segment in the highlight colour, which reads as chosen in the light and the dark palette.
    m_picker->setStyleSheet("QToolButton { padding: 3px 12px; border: 1px solid palette(mid); background: palette(button); }"
                            "QToolButton:checked { background: palette(highlight); color: palette(highlighted-text);"
                            " border-color: palette(highlight); }");
    // idClicked comes from clicks and not from setChecked(), so showTab() can tick a button
    // without storing the tab again.
    connect(m_buttons, &QButtonGroup::idClicked, this, [this](int id) { choose(static_cast<Tab>(id)); });
    m_stack->addWidget(m_picker, 0, Qt::AlignLeft);
    // Room the tab doesn't fill stays below it, so that no card stretches.
    m_stack->addStretch(1);
    setWidget(page);

    // Must come after setWidget(), as showTab() uses widget() as the new tab's parent.
    showTab(tabFrom(model.defaults()->string(tabKey)));
}

QAbstractButton* InsightsView::tabButton(Tab tab) const
{
    return m_buttons->button(static_cast<int>(tab));
}

void InsightsView::flush()
{
    if (m_signals)
        m_signals->flush();
}

void InsightsView::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    showTab(tabFrom(m_model.defaults()->string(tabKey)));
}

void InsightsView::choose(Tab tab)
{
    m_model.defaults()->set(tabKey, rawValue(tab));
    showTab(tab);
}

void InsightsView::showTab(Tab tab)
{
    // m_built lets the very first call through even if m_tab already equals the wanted tab.
    if (m_built && tab == m_tab)
        return;
    m_built = true;
    m_tab = tab;
    if (QAbstractButton* button = tabButton(tab))
        button->setChecked(true);
    if (m_content) {
        m_stack->removeWidget(m_content);
        ViewStyle::retire(m_content, &m_model);
    }
    m_signals.clear();
    m_privacy.clear();
    if (tab == Tab::privacyTab) {
        m_privacy = new InsightsPrivacySection(m_model, widget());
        m_content = m_privacy;
    } else {
        m_signals = new InsightsSignalsTab(m_model, m_opener, widget());
        m_content = m_signals;
    }
    // Index 1 puts the tab between the picker at 0 and the stretch at the end.
    m_stack->insertWidget(1, m_content);
}

} // namespace Sorrelby
