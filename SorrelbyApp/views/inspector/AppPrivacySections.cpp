/*
 * Builds the two collapsible sections that tell what an app declares it may ask for and what it
 * may go on doing in the background. The constructor and update() both store the row, the device
 * word and the report, then call rebuild(), which drops the old sections and makes new ones from
 * those stored copies. The open flags live in this widget and not in the sections, so they outlast
 * a rebuild; update() clears them when the bundle ID changes. A click on a permission row goes out
 * through the callback given at construction.
 */
#include "SorrelbyApp/views/inspector/AppPrivacySections.h"

#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/DetailSection.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/privacy/PrivacyTexts.h"

#include "DeviceCore/models/BackgroundMode.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Sorrelby {

namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Font and colour are worked out from the parent's, so the parent must not be null.
QLabel* captionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    ViewStyle::makePlain(*label);
    label->setFont(ViewStyle::captionFont(parent->font()));
    ViewStyle::setTextColor(*label, ViewStyle::secondaryText(parent->palette()));
    return label;
}

// For the explanatory notes under a section's content; it too reads the parent's font and palette
// and needs a real parent.
QLabel* noteLabel(const QString& text, QWidget* parent)
{
    return DetailParts::wrappingText(text, ViewStyle::caption2Font(parent->font()),
                                     ViewStyle::tertiaryText(parent->palette()), parent);
}

QLabel* calloutSecondary(const QString& text, QWidget* parent)
{
    return DetailParts::wrappingText(text, ViewStyle::calloutFont(parent->font()),
                                     ViewStyle::secondaryText(parent->palette()), parent);
}

// One declared permission: its symbol, its title and the purpose the app gives; a click shows every app
// that can ask for it.
class PermissionRow final : public QPushButton {
public:
    // The button has no text of its own: labels in a layout on top of it show everything. Size,
    // tooltip, accessible name and mouse handling therefore have to be arranged by hand below.
    PermissionRow(DeviceCore::AppPermission permission, const std::string& purpose, QWidget* parent)
        : QPushButton(parent)
    {
        setFlat(true);
        // Otherwise a row inside a dialog could become its default button and react to Enter.
        setAutoDefault(false);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet("QPushButton { border: none; padding: 0px; text-align: left; }");
        // Minimum makes the size hint the least height: the row may grow, but a tight column can't
        // cut into its texts.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 1, 0, 1);
        row->setSpacing(8);
        const QFont callout = ViewStyle::calloutFont(font());
        // The symbol is drawn as tall as one line of the title, so the two match at any font size.
        const int side = QFontMetrics(callout).height();
        const bool sensitive = DeviceCore::AppPermissions::isSensitive(permission);
        const QColor tint =
            sensitive ? ViewStyle::color(ViewStyle::Tint::orange) : ViewStyle::secondaryText(palette());
        auto* symbol = new QLabel(this);
        // The pixmap is requested at the widget's device pixel ratio, which keeps the symbol sharp
        // on high-density screens.
        symbol->setPixmap(Symbols::icon(DeviceCore::AppPermissions::symbol(permission), tint)
                              .pixmap(QSize(side, side), devicePixelRatioF()));
        // One width for the symbol column makes the titles of all rows start at the same place,
        // however wide each symbol is.
        symbol->setFixedWidth(18);
        symbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // A pixmap can't tell which symbol or tint it was made from, so both choices are also kept
        // as properties.
        symbol->setProperty("symbol", fromView(DeviceCore::AppPermissions::symbol(permission)));
        symbol->setProperty("sensitive", sensitive);
        row->addWidget(symbol, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* title = new QLabel(fromView(DeviceCore::AppPermissions::title(permission)), this);
        ViewStyle::makePlain(*title);
        title->setFont(callout);
        texts->addWidget(title);
        if (!purpose.empty()) {
            auto* quoted = new QLabel("\u201C" + ViewStyle::fromUtf8(purpose) + "\u201D", this);
            ViewStyle::makePlain(*quoted);
            quoted->setWordWrap(true);
            quoted->setFont(ViewStyle::captionFont(font()));
            ViewStyle::setTextColor(*quoted, ViewStyle::secondaryText(palette()));
            // At most three lines, never squeezed below what they need.
            quoted->setMaximumHeight(QFontMetrics(quoted->font()).lineSpacing() * 3 + 2);
            // A new QSizePolicy starts without the height-for-width flag, and setting it replaces
            // the label's policy whole. Without the flag set again, the layout would not ask how
            // tall the wrapped text is at its real width.
            QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
            policy.setHeightForWidth(true); // as word wrap set it
            quoted->setSizePolicy(policy);
            texts->addWidget(quoted);
        }
        // The labels cover the button, so they must let the mouse through for a click on the text
        // to count as a click on the row. This has to come after the last label is made, since
        // findChildren() finds only those that exist by now.
        for (QLabel* part : findChildren<QLabel*>())
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addLayout(texts, 1);
        // The label above shows at most three lines of the purpose; the tooltip holds all of it.
        setToolTip(ViewStyle::plainToolTip(AppPrivacySections::permissionHelp(purpose)));
        setAccessibleName(title->text());
    }

    // A push button would work out its size from its own text and icon, both empty here, and come
    // out too small for the labels. These overrides ask the layout instead, and the height for a
    // given width leaves room for a wrapped purpose.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
    bool hasHeightForWidth() const override { return layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return layout()->heightForWidth(width); }
};

} // namespace

// Keeps "not known" apart from "none": no value while the declarations are unknown, "None" when
// they are known to be empty. One entry gives "1 permission", three give "3 permissions".
std::optional<QString> AppPrivacySections::privacySummary(const AppRow& row)
{
    if (!row.permissionsKnown())
        return std::nullopt;
    const std::size_t count = row.app().permissions().size();
    if (count == 0)
        return QString("None");
    return QString::number(count) + " permission" + (count == 1 ? "" : "s");
}

// Tests permissionsKnown() although it counts background modes: that one flag answers for both
// kinds of declaration. One mode gives "1 ability", two give "2 abilities".
std::optional<QString> AppPrivacySections::backgroundSummary(const AppRow& row)
{
    if (!row.permissionsKnown())
        return std::nullopt;
    const std::size_t count = row.backgroundModes().size();
    if (count == 0)
        return QString("None");
    return QString::number(count) + " abilit" + (count == 1 ? "y" : "ies");
}

// With no purpose the click hint stands alone; otherwise it follows the purpose after a blank
// line. The result is raw text, which PermissionRow passes through ViewStyle::plainToolTip().
QString AppPrivacySections::permissionHelp(const std::string& purpose)
{
    if (purpose.empty())
        return "Show every app that can ask for this";
    return ViewStyle::fromUtf8(purpose) + "\n\nClick to show every app that can ask for this";
}

// The callback is taken only here and kept for the widget's life; update() can't change it. It may
// be empty, in which case clicks do nothing. The column is already this widget's layout when
// rebuild() first adds to it.
AppPrivacySections::AppPrivacySections(const AppRow& row, const std::string& deviceWord,
                                       const std::optional<PrivacyReport>& report, ShowAppsWith showAppsWith,
                                       QWidget* parent)
    : QWidget(parent), m_row(row), m_deviceWord(deviceWord), m_report(report), m_showAppsWith(std::move(showAppsWith)),
      m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(16);
    rebuild();
}

void AppPrivacySections::update(const AppRow& row, const std::string& deviceWord,
                                const std::optional<PrivacyReport>& report)
{
    // This comparison must come before m_row is overwritten, or the two IDs would be the same and
    // another app would inherit the open sections.
    if (row.bundleID() != m_row.bundleID()) {
        m_privacyOpen = false;
        m_backgroundOpen = false;
    }
    m_row = row;
    m_deviceWord = deviceWord;
    m_report = report;
    rebuild();
}

// Reads m_row, m_deviceWord and m_report, so they must be up to date before the call.
void AppPrivacySections::rebuild()
{
    // Both pointers are null on the first call, so nothing is taken out then.
    for (DetailSection* old : {m_privacy, m_background})
        if (old) {
            m_column->removeWidget(old);
            ViewStyle::retire(old, this);
        }
    // The sections read and write their open state through these bindings, which is how a new
    // section comes up as the old one was left. The lambdas capture this, so they may run only
    // while this widget exists.
    DetailSection::Binding privacy{[this] { return m_privacyOpen; }, [this](bool open) { m_privacyOpen = open; }};
    DetailSection::Binding background{[this] { return m_backgroundOpen; },
                                      [this](bool open) { m_backgroundOpen = open; }};
    m_privacy = new DetailSection("Privacy", privacySummary(m_row), privacy, privacyContent(), this);
    m_background = new DetailSection("Background", backgroundSummary(m_row), background, backgroundContent(), this);
    m_column->addWidget(m_privacy);
    m_column->addWidget(m_background);
}

// First what the report saw, left out altogether when no report is there, then what the app
// declares. The second part shows one of three things: unknown, nothing, or the rows.
QWidget* AppPrivacySections::privacyContent()
{
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const QFont callout = ViewStyle::calloutFont(font());
    if (m_report) {
        column->addWidget(captionLabel("In the App Privacy Report", content));
        std::vector<std::string> lines;
        // An app the report doesn't name and an app it names without any activity lines both leave
        // the list empty, so both get the "Didn't use" sentence.
        if (const auto found = m_report->apps.find(m_row.bundleID()); found != m_report->apps.end())
            lines = privacyActivityLines(found->second);
        QLabel* activity = nullptr;
        if (lines.empty()) {
            activity = DetailParts::wrappingText(
                "Didn't use location, the camera, microphone, contacts or photos in the week it covers.", callout,
                ViewStyle::secondaryText(palette()), content);
        } else {
            QStringList joined;
            for (const std::string& line : lines)
                joined << ViewStyle::fromUtf8(line);
            activity = DetailParts::wrappingText(joined.join('\n'), callout,
                                                 ViewStyle::color(ViewStyle::Tint::orange), content);
        }
        // Both outcomes share this name, so a lookup finds the label whichever one was made.
        activity->setObjectName("activity");
        column->addWidget(activity);
        QLabel* caption = noteLabel(ViewStyle::fromUtf8(privacyReportCaption(*m_report)), content);
        caption->setObjectName("reportCaption");
        column->addWidget(caption);
        column->addWidget(DetailParts::divider(content));
    }
    const QString device = ViewStyle::fromUtf8(m_deviceWord);
    // Unknown has to be tested before empty: an app whose declarations were not read would
    // otherwise be said to ask for nothing.
    if (!m_row.permissionsKnown()) {
        column->addWidget(calloutSecondary("Scan again to see what this app can ask for.", content));
    } else if (const auto permissions = m_row.app().permissions(); permissions.empty()) {
        column->addWidget(
            calloutSecondary("Asks for no protected data (no camera, location, contacts or similar).", content));
    } else {
        column->addWidget(captionLabel("Can ask for", content));
        for (const auto& [permission, purpose] : permissions) {
            auto* row = new PermissionRow(permission, purpose, content);
            // The lambda gets a plain copy, because it runs on a later click, when the loop's
            // binding is gone.
            const DeviceCore::AppPermission clicked = permission;
            connect(row, &QPushButton::clicked, this, [this, clicked] {
                if (m_showAppsWith)
                    m_showAppsWith(clicked);
            });
            column->addWidget(row);
        }
        column->addWidget(noteLabel("This is what the app declares. Whether you allowed each one is in Settings \u203A "
                                    "Privacy & Security on the " +
                                        device + ", which a computer can't read.",
                                    content));
    }
    return content;
}

// Has the same three outcomes as privacyContent(), tested in the same order, so a list that is
// empty only because nothing was read is not shown as "Declares nothing".
QWidget* AppPrivacySections::backgroundContent()
{
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const QString device = ViewStyle::fromUtf8(m_deviceWord);
    const std::vector<DeviceCore::BackgroundMode> modes = m_row.backgroundModes();
    if (!m_row.permissionsKnown()) {
        column->addWidget(calloutSecondary("Scan again to see what this app may do in the background.", content));
    } else if (modes.empty()) {
        column->addWidget(calloutSecondary("Declares nothing it keeps doing after you leave it.", content));
    } else {
        column->addWidget(captionLabel("Can keep running to", content));
        const QFont callout = ViewStyle::calloutFont(font());
        for (DeviceCore::BackgroundMode mode : modes)
            column->addWidget(DetailParts::symbolText(std::string(DeviceCore::BackgroundModes::symbol(mode)),
                                                      std::nullopt,
                                                      fromView(DeviceCore::BackgroundModes::title(mode)), callout,
                                                      std::nullopt, content));
        column->addWidget(noteLabel("iOS still decides when. Settings \u203A General \u203A Background App Refresh on "
                                    "the " +
                                        device + " can turn it off.",
                                    content));
    }
    return content;
}

} // namespace Sorrelby
