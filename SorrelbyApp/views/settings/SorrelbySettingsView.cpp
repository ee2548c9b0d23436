/*
 * Lays out a settings form of four titled groups and passes each press on: to the model, to the
 * caller's openStoredData or to the link opener. The tips tick box is the one control that shows a
 * stored value; refresh reads it from the model at the start and again at each tipsHiddenChanged.
 * The window's size is fixed last in the constructor, once every row is in the column.
 */
#include "SorrelbyApp/views/settings/SorrelbySettingsView.h"

#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/core/HelpLinks.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <utility>

namespace Sorrelby {

namespace {

// Font and colour are worked out from the parent once, when the label is made.
QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    ViewStyle::makePlain(*label);
    label->setWordWrap(true);
    label->setFont(ViewStyle::captionFont(parent->font()));
    ViewStyle::setTextColor(*label, ViewStyle::secondaryText(parent->palette()));
    return label;
}

// The box comes back with its layout already set, which is why the callers can add rows through
// box->layout() without a check.
QGroupBox* section(const QString& header, QVBoxLayout& column, QWidget* parent)
{
    auto* box = new QGroupBox(header, parent);
    auto* rows = new QVBoxLayout(box);
    rows->setSpacing(6);
    column.addWidget(box);
    return box;
}

} // namespace

// Either callback may be empty; its button then does nothing. openStoredData is moved into its one
// handler, while links is copied because two handlers use it.
SorrelbySettingsView::SorrelbySettingsView(AppModel& model, std::function<void()> openStoredData, LinkOpener links,
                                           QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setWindowTitle("Settings");
    setObjectName("SorrelbySettingsView");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    QGroupBox* start = section("Getting started", *column, this);
    m_setupGuide = new QPushButton("Open the Setup Guide", start);
    start->layout()->addWidget(m_setupGuide);
    start->layout()->setAlignment(m_setupGuide, Qt::AlignLeft);
    start->layout()->addWidget(caption(
        "Connecting, Wi-Fi, a backup first, settings worth changing on the device, and the first scan.", start));

    QGroupBox* tips = section("Tips", *column, this);
    m_showTipsAtLaunch = new QCheckBox("Show tips when Sorrelby opens", tips);
    ViewStyle::keepTickBoxVisible(*m_showTipsAtLaunch);
    m_showTipsNow = new QPushButton("Show Tips Now", tips);
    tips->layout()->addWidget(m_showTipsAtLaunch);
    tips->layout()->addWidget(m_showTipsNow);
    tips->layout()->setAlignment(m_showTipsNow, Qt::AlignLeft);

    QGroupBox* stored = section("Stored data", *column, this);
    m_storedData = new QPushButton("Manage Stored Data\u2026", stored);
    stored->layout()->addWidget(m_storedData);
    stored->layout()->setAlignment(m_storedData, Qt::AlignLeft);
    stored->layout()->addWidget(caption(
        "What Sorrelby keeps on this computer, how old scans are thinned out, and a list of saved scans to delete "
        "from.",
        stored));

    QGroupBox* help = section("Help", *column, this);
    m_userGuide = DetailParts::linkButton("Sorrelby User Guide", help->font(), help);
    m_support = DetailParts::linkButton("Support and release notes", help->font(), help);
    help->layout()->addWidget(m_userGuide);
    help->layout()->addWidget(caption(
        "Every page, menu and shortcut, on the web so it stays current. Also in the Help menu (Ctrl+?).", help));
    help->layout()->addWidget(m_support);

    connect(m_setupGuide, &QPushButton::clicked, this, [this] {
        // The tips are hidden before the guide is asked for, so the two aren't both switched on by
        // this button.
        m_model.setShowTips(false);
        m_model.setShowSetupGuide(true);
    });
    // The box and the model say opposite things: a ticked box stores false for "don't show again",
    // which is why the value is turned round here and in refresh.
    connect(m_showTipsAtLaunch, &QCheckBox::toggled, this, [this](bool on) { m_model.setTipsDontShowAgain(!on); });
    connect(m_showTipsNow, &QPushButton::clicked, this, [this] { m_model.startTips(); });
    connect(m_storedData, &QPushButton::clicked, this, [open = std::move(openStoredData)] {
        if (open)
            open();
    });
    connect(m_userGuide, &QPushButton::clicked, this, [links] {
        if (links)
            links(HelpLinks::userGuide());
    });
    connect(m_support, &QPushButton::clicked, this, [links] {
        if (links)
            links(HelpLinks::support());
    });
    connect(&model, &AppModel::tipsHiddenChanged, this, &SorrelbySettingsView::refresh);
    refresh();

    // As wide as the form and exactly as tall as its content.
    setFixedWidth(formWidth);
    // The captions wrap, so the height depends on the width and is asked for at 420. A row added
    // after this line would get no room of its own.
    setFixedHeight(column->totalHeightForWidth(formWidth));
}

void SorrelbySettingsView::refresh()
{
    // setChecked emits toggled when the value changes, and without the blocker that handler would
    // write the value just read back into the model.
    const QSignalBlocker quiet(m_showTipsAtLaunch);
    m_showTipsAtLaunch->setChecked(!m_model.tipsDontShowAgain());
}

} // namespace Sorrelby
