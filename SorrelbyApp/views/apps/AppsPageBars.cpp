/*
 * Draws the tinted bars above the app list and the banner of a development build. TintedBar paints
 * a flat colour behind its children; the two bars built on it lay out labels and flat buttons
 * once, then renew the wording in refresh whenever the model signals a change. Clicks go to the
 * model and the bars wait for its signals to show the result. Neither bar shows or hides itself:
 * the page that owns them does.
 */
#include "SorrelbyApp/views/apps/AppsPageBars.h"

#include "SorrelbyApp/views/widgets/NoticeBar.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/core/BuildConfiguration.h"
#include "SorrelbyApp/model/text/TextFolding.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace Sorrelby {

namespace {

// Auto-raise draws the frame only under the pointer, and until an icon is set the button shows
// just its text.
QToolButton* borderless(const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

// Works on its own copy, so the palette colour passed in stays as it was. An alpha of 0 is clear
// and 1 is opaque; the bars use 0.08, a faint tint.
QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

} // namespace

TintedBar::TintedBar(QColor tint, QWidget* parent) : QWidget(parent), m_tint(tint)
{
    // Maximum makes the size hint the greatest height, so spare height in the page goes to the
    // list and not to the bar.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void TintedBar::paintEvent(QPaintEvent*)
{
    // Children paint after their parent, so labels and buttons end up on top of the tint.
    QPainter painter(this);
    painter.fillRect(rect(), m_tint);
}

// A permission filter outranks the ordinary filter, so only one of them is named even if both are
// set. A permission titled Camera gives "Showing apps that can ask for camera".
QString BackBar::description(const AppModel& model)
{
    if (const auto& permission = model.permissionFilter())
        return "Showing apps that can ask for " +
               ViewStyle::fromUtf8(TextFolding::lowercased(DeviceCore::AppPermissions::title(*permission)));
    if (model.filter() != AppFilter::all)
        return "Showing: " + ViewStyle::fromUtf8(AppFilters::title(model.filter()));
    return {};
}

// The tint is read from the application palette because the base class is constructed before this
// widget has a palette of its own. The origin is used for the button's wording only and is not
// kept.
BackBar::BackBar(AppModel& model, Page origin, QWidget* parent)
    : TintedBar(withAlpha(QApplication::palette().color(QPalette::Highlight), 0.08), parent), m_model(model),
      m_back(borderless("Back to " + ViewStyle::fromUtf8(Pages::title(origin)), this)), m_description(new QLabel(this)),
      m_showAll(borderless("Show All Apps", this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(10);
    m_back->setIcon(Symbols::icon("chevron.left"));
    // The shortcut has to follow the text, because setting a button's text replaces or clears its
    // shortcut.
    m_back->setShortcut(QKeySequence("Ctrl+["));
    m_back->setToolTip("Back to " + ViewStyle::fromUtf8(Pages::title(origin)));
    ViewStyle::makePlain(*m_description);
    ViewStyle::setTextColor(*m_description, ViewStyle::secondaryText(palette()));
    // The list type is spelled out because the parts have different pointer types.
    for (QWidget* part : std::initializer_list<QWidget*>{m_back, m_description, m_showAll})
        part->setFont(ViewStyle::calloutFont(font()));
    row->addWidget(m_back);
    row->addWidget(m_description);
    row->addStretch(1);
    row->addWidget(m_showAll);
    connect(m_back, &QToolButton::clicked, this, [this] { m_model.goBackFromApps(); });
    connect(m_showAll, &QToolButton::clicked, this, [this] { m_model.applyFilter(AppFilter::all); });
    for (auto signal : {&AppModel::filterChanged, &AppModel::permissionFilterChanged})
        connect(&model, signal, this, &BackBar::refresh);
    refresh();
}

void BackBar::refresh()
{
    m_description->setText(description(m_model));
    // This is the same test as in description, so the button is hidden exactly when the label is
    // empty.
    m_showAll->setVisible(m_model.filter() != AppFilter::all || m_model.permissionFilter());
}

// Names at most three apps and counts the rest: A, B, C, D and E give "5 apps" and "(A, B, C and 2
// more)", while three names are listed in full. A single name switches the whole sentence to the
// singular. No names would give "0 apps" and empty brackets, so the page hides the bar then.
QString NotDownloadedBar::sentence(const QStringList& names, const QString& deviceWord)
{
    const int count = static_cast<int>(names.size());
    QString list = names.mid(0, 3).join(", ");
    if (count >= 4)
        list += " and " + QString::number(count - 3) + " more";
    const QString head = count == 1 ? QStringLiteral("1 app on the Home Screen isn't downloaded")
                                    : QString::number(count) + " apps on the Home Screen aren't downloaded";
    const QString pronoun = count == 1 ? QStringLiteral("it isn't") : QStringLiteral("they aren't");
    return head + " to this " + deviceWord + " (" + list + "), so " + pronoun + " listed here. Tap " + (count == 1 ? "it" : "one") + " on the " +
           deviceWord + " to download it.";
}

NotDownloadedBar::NotDownloadedBar(AppModel& model, QWidget* parent)
    : TintedBar(withAlpha(ViewStyle::secondaryText(QApplication::palette()), 0.08), parent), m_model(model),
      m_icon(new QLabel(this)), m_sentence(new QLabel(this)), m_delete(borderless("Delete\u2026", this)),
      m_show(borderless("Show on Home Screen", this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(10);
    ViewStyle::makePlain(*m_sentence);
    m_sentence->setWordWrap(true);
    const QFont callout = ViewStyle::calloutFont(font());
    for (QWidget* part : std::initializer_list<QWidget*>{m_sentence, m_delete, m_show})
        part->setFont(callout);
    // The icon is a square as high as one line of text, so it lines up with the first line of the
    // sentence.
    const int side = QFontMetrics(callout).height();
    m_icon->setPixmap(Symbols::icon("icloud.and.arrow.down").pixmap(QSize(side, side), devicePixelRatioF()));
    // Two lines at most.
    m_sentence->setMaximumHeight(2 * QFontMetrics(callout).lineSpacing() + 2);
    // Top alignment keeps the icon beside the first line when the sentence wraps to two.
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_sentence, 1);
    row->addWidget(m_delete);
    row->addWidget(m_show);
    // The model checks the identifiers and asks for confirmation.
    connect(m_delete, &QToolButton::clicked, this, [this] {
        // The identifiers are gathered at the click, so the request matches what the model reports
        // at that moment.
        std::vector<std::string> ids;
        for (const AppModel::NotDownloadedApp& app : m_model.notDownloadedApps())
            ids.push_back(app.bundleID);
        m_model.requestDeleteNotDownloaded(ids);
    });
    connect(m_show, &QToolButton::clicked, this, [this] { m_model.setPage(Page::homeScreen); });
    // deviceInfoChanged is here because the sentence and the Delete tip contain the device word.
    for (auto signal : {&AppModel::homeScreenStateChanged, &AppModel::editedHomeScreenChanged,
                        &AppModel::installedIDsChanged, &AppModel::builtInIDsChanged, &AppModel::lastScanChanged,
                        &AppModel::scanPhaseChanged, &AppModel::appsChanged, &AppModel::deviceInfoChanged})
        connect(&model, signal, this, &NotDownloadedBar::refresh);
    refresh();
}

void NotDownloadedBar::refresh()
{
    QStringList names;
    for (const AppModel::NotDownloadedApp& app : m_model.notDownloadedApps())
        names << ViewStyle::fromUtf8(app.name);
    m_sentence->setText(sentence(names, ViewStyle::fromUtf8(m_model.deviceWord())));
    // The tip lists every name, since the sentence stops at three and its height is limited.
    m_sentence->setToolTip(ViewStyle::plainToolTip(names.join(", ")));
    m_delete->setToolTip(ViewStyle::plainToolTip("Delete these icons from the " + ViewStyle::fromUtf8(m_model.deviceWord()) +
                                                 ", like Remove App \u203A Delete App on it"));
}

QString DevelopmentBanner::text()
{
    return "Development build: uninstall is limited to the designated test app (" +
           ViewStyle::fromUtf8(std::string(BuildConfiguration::designatedTestApp)) + ").";
}

// The text is fixed for the build, so the banner follows no model and has no refresh.
DevelopmentBanner::DevelopmentBanner(QWidget* parent) : QWidget(parent), m_notice(new NoticeBar(text(), "hammer", this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_notice);
}

} // namespace Sorrelby
