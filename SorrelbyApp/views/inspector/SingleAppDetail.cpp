/*
 * Builds the inspector for one app as a scrolling column: a top block, the privacy sections and a
 * bottom block. The constructor makes the scroll area and the privacy sections once; build() makes
 * the two blocks from m_row and the model, and setRow() and refresh() run it again. The static
 * text methods work out their wording from their arguments alone. Most button handlers hold a
 * guarded pointer to the model and a copy of the row or its ID, so they don't depend on what m_row
 * holds later. Whether the store description is shown in full is kept outside the blocks, since
 * they don't survive a redraw.
 */
#include "SorrelbyApp/views/inspector/SingleAppDetail.h"

#include "SorrelbyApp/views/documents/DocumentsList.h"
#include "SorrelbyApp/views/documents/DocumentsSheet.h"
#include "SorrelbyApp/views/documents/DocumentsSplitSummary.h"
#include "SorrelbyApp/views/documents/PrivateDataNote.h"
#include "SorrelbyApp/views/inspector/AppPrivacySections.h"
#include "SorrelbyApp/views/inspector/WarningCallout.h"
#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/DetailSection.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/apps/AppAccounts.h"
#include "SorrelbyApp/model/core/HTTPSClient.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace Sorrelby {

namespace {

using ViewStyle::fromUtf8;

QFont semibold(QFont font)
{
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont headerTitleFont(const QFont& base) { return semibold(ViewStyle::titleFont(base)); }

// Returns the widget it was given, so that a name can be set within the expression that makes or
// returns it.
QWidget* named(QWidget* widget, const char* name)
{
    widget->setObjectName(name);
    return widget;
}

// A note: its symbol in its colour before wrapping text; boxed ones on a tint of that colour.
QWidget* boxedNote(const char* name, const std::string& symbol, const QColor& color, const QString& text,
                   QWidget* parent)
{
    auto* box = new DetailParts::TintedBox(DetailParts::tinted(color, 0.08), parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(
        DetailParts::symbolText(symbol, color, text, ViewStyle::calloutFont(parent->font()), std::nullopt, box));
    // The box itself carries the note's text for screen readers, since the visible text belongs to
    // a child widget.
    box->setAccessibleName(text);
    return named(box, name);
}

QWidget* plainNote(const char* name, const std::string& symbol, const QColor& color, const QString& text,
                   QWidget* parent)
{
    QWidget* note = DetailParts::symbolText(symbol, color, text, ViewStyle::calloutFont(parent->font()),
                                            ViewStyle::secondaryText(parent->palette()), parent);
    return named(note, name);
}

// Gives back two things: the widget as the result and its layout through column, whose earlier
// value is overwritten. Callers add to column but use the returned widget as the parent of what
// they add.
QWidget* sectionContent(QWidget* parent, int spacing, QVBoxLayout*& column)
{
    auto* content = new QWidget(parent);
    column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return content;
}

// The span comes from the summary and not from the app's own figures, so it reads the same for
// each app.
QString period(const UsageSummary& summary, const DateText& dates)
{
    return fromUtf8(dates.mediumDate(summary.observedFrom)) + " \u2013 " + fromUtf8(dates.mediumDate(summary.observedTo));
}

} // namespace

// There are three answers: use not seen yet, watched but not opened, and opened so often for so
// long. The first also covers a missing summary and a row without usage.
QString SingleAppDetail::usageText(const AppRow& row, const std::optional<UsageSummary>& summary,
                                   const std::string& deviceWord, const DateText& dates)
{
    const QString device = fromUtf8(deviceWord);
    // An app the collected reports never name is not known to be unused: its use is not seen yet.
    if (!summary || !row.usage() || !summary->perApp.contains(row.bundleID()))
        return "Use appears once Sorrelby has collected the " + device +
               "'s first daily usage report; it can't see earlier use. On the " + device + ", Settings \u203A General \u203A " +
               device + " Storage shows when each app was last used.";
    // The test above has already returned for a row without usage, so there is a value to read
    // here.
    const AppUsage& usage = *row.usage();
    // Both figures must be 0. An app with 0 launches but 90 seconds in the foreground was in use,
    // and goes on to the "Opened 0 times" wording with its screen time.
    if (usage.launches == 0 && usage.foregroundSeconds == 0)
        return "Not opened " + period(*summary, dates) +
               ", the period Sorrelby has watched. Earlier use isn't visible to a computer.";
    QString text = "Opened " + QString::number(usage.launches) + " time" + (usage.launches == 1 ? "" : "s") + ", " +
                   fromUtf8(UsageText::duration(usage.foregroundSeconds)) + " on screen, " + period(*summary, dates);
    // The stored time is worded as the end of a period, not as the moment of use, so the sentence
    // claims no more than "last in the period ending".
    if (usage.lastUsedBy)
        text += "; last in the period ending " + fromUtf8(dates.mediumDateShortTime(*usage.lastUsedBy));
    return text + ".";
}

// There are two ways to have nothing to say: no stability record, or a record whose text() gives
// none. makeBottom() leaves the note out in both cases.
std::optional<QString> SingleAppDetail::stabilityText(const AppRow& row, const std::string& deviceWord)
{
    if (!row.stability())
        return std::nullopt;
    const auto text = row.stability()->text();
    if (!text)
        return std::nullopt;
    return "From the " + fromUtf8(deviceWord) + "'s own reports since Sorrelby started collecting them: " +
           fromUtf8(*text) + ".";
}

// The locale sets the decimal sign and the grouping: 4.56 from 12345 ratings reads "4.6 ★
// (12,345)" in US English.
QString SingleAppDetail::ratingText(double average, std::int64_t count, const QLocale& locale)
{
    return locale.toString(average, 'f', 1) + " \u2605 (" + locale.toString(static_cast<qlonglong>(count)) + ")";
}

// The first group stands for the account most apps came with, and the note is for an app whose key
// differs from it. An app without a key gets no note, nor does any app when there are no groups to
// compare with.
bool SingleAppDetail::showsAccountNote(const AppRow& row, const std::vector<AppRow>& allRows)
{
    const auto& key = row.app().accountKey;
    if (!key)
        return false;
    const std::vector<AppAccounts::Group> groups = AppAccounts::groups(allRows);
    return !groups.empty() && groups.front().key != *key;
}

QString SingleAppDetail::offloadedText(const std::string& deviceWord)
{
    return "Offloaded: iOS removed the app to save space and kept its icon and data. Tapping the icon on the " +
           fromUtf8(deviceWord) + " downloads it again. Uninstalling deletes the kept data too.";
}

QString SingleAppDetail::accountText(const std::string& deviceWord)
{
    return "Downloaded with a different Apple Account from most apps on this " + fromUtf8(deviceWord) +
           ". Updates may ask for that account's password; deleting it and downloading it again with your own "
           "account moves it over (its data goes with the delete).";
}

// A known size goes in brackets before the full stop; an unknown one is left out and the sentence
// closes straight after "stores".
QString SingleAppDetail::privateDataText(const std::optional<std::int64_t>& dataSize)
{
    QString text = "iOS doesn't let a computer see or delete what this app stores";
    if (dataSize)
        text += " (" + fromUtf8(ByteText::formatter().string(*dataSize)) + ")";
    return text + ". It refuses both file-access routes for apps that don't enable file sharing. To clear its data, "
                  "use the app's own settings (many have \u201Cclear downloads\u201D or \u201Cclear cache\u201D), or "
                  "delete the app; its data goes with it.";
}

// The everyday form: the shared image loader, links opened in the browser, and the description's
// state kept in this widget. The constructor below lets a caller supply all three.
SingleAppDetail::SingleAppDetail(AppRow row, AppModel& model, QWidget* parent)
    : SingleAppDetail(std::move(row), model, ImageLoader::shared(), browserLinkOpener(), std::nullopt, parent)
{
}

// The privacy sections must be in the column before build() runs, because it places the two blocks
// around them by index.
SingleAppDetail::SingleAppDetail(AppRow row, AppModel& model, ImageLoader& loader, LinkOpener opener,
                                 std::optional<DescriptionFlag> showFullDescription, QWidget* parent)
    : QWidget(parent), m_row(std::move(row)), m_model(model), m_loader(loader), m_opener(std::move(opener)),
      m_flag(std::move(showFullDescription)), m_scroll(new QScrollArea(this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    // This comes before m_scroll->widget() is read, as the widgets below need the column's inner
    // widget for their parent.
    m_column = DetailParts::scrollingColumn(*m_scroll, 16);
    QWidget* inside = m_scroll->widget();
    // Made once and only updated later, unlike the blocks around it, so its sections can stay open
    // through a redraw.
    m_privacy = new AppPrivacySections(m_row, model.deviceWord(), model.privacyReport(),
                                       [this](DeviceCore::AppPermission permission) { m_model.showApps(permission); },
                                       inside);
    m_column->addWidget(m_privacy);
    // The stretch takes up the spare height, so a short inspector keeps its blocks together at the
    // top.
    m_column->addStretch(1);
    build();
}

// A getter supplied from outside wins over the widget's own flag. Getter and setter are looked at
// separately, so a caller who supplies a flag has to fill in both for reading and writing to reach
// the same value.
bool SingleAppDetail::showFullDescription() const
{
    return m_flag && m_flag->get ? m_flag->get() : m_ownFlag;
}

// Only stores the value. The text on screen changes with the next refresh(), which the toggle's
// handler calls itself.
void SingleAppDetail::setShowFullDescription(bool value)
{
    if (m_flag && m_flag->set)
        m_flag->set(value);
    else
        m_ownFlag = value;
}

// Serves both for newer data on the same app and for another app; it doesn't compare the two. The
// scroll position and m_ownFlag carry over either way, while AppPrivacySections::update() decides
// about its own open flags.
void SingleAppDetail::setRow(AppRow row)
{
    m_row = std::move(row);
    refresh();
}

void SingleAppDetail::refresh()
{
    // The blocks are made again; the scroll position stays where the user left it.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    m_privacy->update(m_row, m_model.deviceWord(), m_model.privacyReport());
    build();
    // Lays the new blocks out now instead of on a later event. The scroll bar limits a value to
    // its current range, so setting the old position before the new height is known could cut it
    // short.
    m_scroll->widget()->layout()->activate();
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

// Replaces the blocks above and below the privacy sections and leaves those sections and the
// stretch alone.
void SingleAppDetail::build()
{
    ++m_builds;
    // A pointer that is null, as both are on the first build, is passed over.
    for (QWidget* old : {m_top.data(), m_bottom.data()})
        if (old) {
            m_column->removeWidget(old);
            // The old block isn't deleted on the spot, because this can run inside the click of a
            // button it holds: "Show full description" calls refresh(), and the button is still
            // sending its signal at that point.
            ViewStyle::retire(old, this);
        }
    m_top = makeTop();
    m_bottom = makeBottom();
    // The order of these two lines matters. The column holds the privacy sections and the stretch;
    // putting the top in at 0 moves them to 1 and 2, so the bottom at 2 lands between them. Put in
    // first, the bottom would end up after the stretch.
    m_column->insertWidget(0, m_top);
    m_column->insertWidget(2, m_bottom);
}

// The warning and the notes are added only when they apply. The header and the three sections are
// there for each app, whatever is known about it.
QWidget* SingleAppDetail::makeTop()
{
    QWidget* parent = m_scroll->widget();
    QVBoxLayout* column = nullptr;
    QWidget* top = sectionContent(parent, 16, column);
    const std::string device = m_model.deviceWord();
    column->addWidget(header(top));
    if (const auto& match = m_row.sensitive()) {
        // The guarded pointer turns null when the model is destroyed, so a late click does nothing
        // instead of reaching a dead object.
        QPointer<AppModel> model(&m_model);
        // A copy, so the question is about the app this callout was made for even if m_row has
        // moved on.
        const AppRow row = m_row;
        // Always the before-deleting question, whatever the sheet asked last.
        auto* callout = new WarningCallout(match->kind, match->reason, [model, row] {
            if (model)
                model->askAI(row, AIAssist::Topic::beforeDeleting());
        }, top);
        callout->setObjectName("warning");
        column->addWidget(callout);
    }
    // This test and the next are independent: an app can get both notes, with this one first.
    if (m_row.cannotReinstall())
        column->addWidget(boxedNote("note.notListed", "icloud.slash", ViewStyle::color(ViewStyle::Tint::red),
                                    notListedText, top));
    if (m_row.isOffloaded())
        column->addWidget(boxedNote("note.offloaded", "icloud.and.arrow.down", ViewStyle::color(ViewStyle::Tint::blue),
                                    offloadedText(device), top));
    column->addWidget(storageSection(top));
    column->addWidget(storeSection(top));
    column->addWidget(documentsSection(top));
    return top;
}

// The usage note and the buttons are there each time, as usageText() has wording for each case;
// the account and stability notes come and go.
QWidget* SingleAppDetail::makeBottom()
{
    QWidget* parent = m_scroll->widget();
    QVBoxLayout* column = nullptr;
    QWidget* bottom = sectionContent(parent, 16, column);
    const std::string device = m_model.deviceWord();
    // Needs the rows of all apps, not just this one, because the note rests on a comparison with
    // the others.
    if (showsAccountNote(m_row, m_model.allRows()))
        column->addWidget(plainNote("note.account", "person.2.badge.key", ViewStyle::color(ViewStyle::Tint::orange),
                                    accountText(device), bottom));
    if (const auto stability = stabilityText(m_row, device))
        column->addWidget(plainNote("note.stability", "exclamationmark.bubble", ViewStyle::color(ViewStyle::Tint::orange),
                                    *stability, bottom));
    column->addWidget(plainNote("usage", "chart.bar.xaxis", ViewStyle::secondaryText(palette()),
                                usageText(m_row, m_model.usageSummary(), device), bottom));
    column->addWidget(actionRow(bottom));
    return bottom;
}

// Puts the icon beside a column of texts: name, seller, bundle ID and place on the Home Screen.
// Seller and place are left out when nothing is known about them.
QWidget* SingleAppDetail::header(QWidget* parent)
{
    auto* header = new QWidget(parent);
    header->setObjectName("header");
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* icon = new AppIconView(m_model.iconStore().get(), m_loader, header);
    icon->setObjectName("header.icon");
    icon->setIcon({m_row.bundleID(), m_row.iconURL()}, 64);
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* name = new QLabel(fromUtf8(m_row.name()), header);
    ViewStyle::makePlain(*name);
    name->setWordWrap(true);
    name->setFont(headerTitleFont(font()));
    name->setObjectName("header.name");
    // A long unbroken name or identifier is clipped rather than widening the inspector past its column.
    name->setMinimumWidth(1);
    texts->addWidget(name);
    // The listing may be missing, and a listing may lack a seller name; either way the line is
    // skipped and the next one moves up.
    if (const auto* listing = m_row.listing(); listing && listing->sellerName) {
        auto* seller = new QLabel(fromUtf8(*listing->sellerName), header);
        ViewStyle::makePlain(*seller);
        seller->setWordWrap(true);
        ViewStyle::setTextColor(*seller, ViewStyle::secondaryText(palette()));
        seller->setObjectName("header.seller");
        seller->setMinimumWidth(1);
        texts->addWidget(seller);
    }
    auto* bundleID = new QLabel(fromUtf8(m_row.bundleID()), header);
    ViewStyle::makePlain(*bundleID);
    bundleID->setFont(ViewStyle::captionFont(font()));
    ViewStyle::setTextColor(*bundleID, ViewStyle::tertiaryText(palette()));
    // Lets the user mark and copy the identifier with the mouse or the keyboard.
    bundleID->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    bundleID->setWordWrap(true);
    bundleID->setObjectName("header.bundleID");
    bundleID->setMinimumWidth(1);
    texts->addWidget(bundleID);
    // There are three outcomes. Without a Home Screen layout nothing is said, because the app's
    // place is unknown; with one, the app gets a link to its place, or the App Library text if the
    // layout doesn't hold it.
    if (const auto layout = m_model.homeScreen()) {
        const QFont caption = ViewStyle::captionFont(font());
        if (const auto location = layout->location(m_row.bundleID())) {
            QPushButton* locate = DetailParts::linkButton(fromUtf8(location->description()), caption, header);
            locate->setIcon(Symbols::icon("scope", palette().color(QPalette::Link)));
            locate->setToolTip("Show where this app is on the Home Screen");
            locate->setObjectName("header.homeScreen");
            // The handler keeps its own copy of the ID and so needs nothing from m_row at the
            // click.
            const std::string id = m_row.bundleID();
            QPointer<AppModel> model(&m_model);
            connect(locate, &QPushButton::clicked, this, [model, id] {
                if (model)
                    model->locateOnHomeScreen(id);
            });
            texts->addWidget(locate, 0, Qt::AlignLeft);
        } else {
            // Wraps at the inspector's narrowest rather than widening it.
            QLabel* library = DetailParts::wrappingText("Not on the Home Screen (App Library only)", caption,
                                                        ViewStyle::secondaryText(palette()), header);
            library->setObjectName("header.homeScreen");
            texts->addWidget(library);
        }
    }
    row->addLayout(texts, 1);
    return header;
}

// These figures come from the row's record of the device, so the section is complete even while
// the store lookup is running.
QWidget* SingleAppDetail::storageSection(QWidget* parent)
{
    QVBoxLayout* column = nullptr;
    QWidget* content = sectionContent(parent, 6, column);
    column->addWidget(
        DetailParts::labelledValue("App & Data", fromUtf8(ByteText::string(m_row.appAndDataSize())), false, content));
    // An app that doesn't share files gets words instead of a size, so it can't be mistaken for
    // one whose shared folder is empty.
    const QString documents =
        m_row.supportsFileSharing() ? fromUtf8(ByteText::string(m_row.app().documentsSize)) : QString("None shared");
    column->addWidget(DetailParts::labelledValue("Documents", documents, false, content));
    column->addWidget(DetailParts::divider(content));
    column->addWidget(DetailParts::labelledValue("Total", fromUtf8(ByteText::string(m_row.totalSize())), true, content));
    if (const auto& version = m_row.app().shortVersion)
        column->addWidget(DetailParts::labelledValue("Installed version", fromUtf8(*version), false, content));
    auto* section = new DetailSection("Storage on " + fromUtf8(m_model.deviceWord()), std::nullopt, std::nullopt,
                                      content, parent);
    section->setObjectName("storage");
    return section;
}

// Shows one of four states: still looking up, details unavailable, not listed, or the listing. In
// the last, the price line is there each time and the others only when the listing has a value for
// them.
QWidget* SingleAppDetail::storeSection(QWidget* parent)
{
    QVBoxLayout* column = nullptr;
    QWidget* content = sectionContent(parent, 6, column);
    const QFont callout = ViewStyle::calloutFont(font());
    const QColor secondary = ViewStyle::secondaryText(palette());
    const std::optional<QColor> text;
    const AppStoreMetadata::StoreLookupResult* result = m_row.store();
    using Kind = AppStoreMetadata::StoreLookupResult::Kind;
    // A null result means no answer yet. It must be tested first, since the branches after it read
    // the result's kind.
    if (!result) {
        column->addWidget(DetailParts::symbolText("hourglass", secondary, "Looking up\u2026", font(), secondary, content));
    } else if (result->kind() == Kind::unavailable) {
        column->addWidget(DetailParts::symbolText("wifi.exclamationmark", text, "Store details unavailable", font(),
                                                  std::nullopt, content));
        // An unavailable result has to carry its error, which is used here without a test.
        column->addWidget(DetailParts::wrappingText(fromUtf8(result->error()->guidance()), callout, secondary, content));
    } else if (result->kind() == Kind::notListed) {
        column->addWidget(
            DetailParts::symbolText("questionmark.app", text, "No store listing", font(), std::nullopt, content));
        column->addWidget(DetailParts::wrappingText("The App Store has no listing for this app in your storefront. It "
                                                    "may be an enterprise, TestFlight or removed app.",
                                                    callout, secondary, content));
    } else if (const auto* listing = result->listingIfListed()) {
        // The price line stays when the price is missing and shows a dash instead.
        column->addWidget(DetailParts::labelledValue(
            AppStoreMetadata::StoreListing::priceLabel,
            listing->formattedPrice ? fromUtf8(*listing->formattedPrice) : QString("\u2014"), false, content));
        if (listing->primaryGenre)
            column->addWidget(DetailParts::labelledValue("Category", fromUtf8(*listing->primaryGenre), false, content));
        // Read from the app's own store record and not from the looked-up listing. An unknown
        // value counts as no, so the line shows only when purchases are known to be offered.
        if (const auto& store = m_row.app().store; store && store->hasInAppPurchases.value_or(false))
            column->addWidget(DetailParts::labelledValue(
                "In-app purchases", "Offered (a subscription doesn't end when the app is deleted)", false, content));
        // Both numbers are needed, because the rating is shown with its count; with only one of
        // them the line is left out.
        if (listing->averageRating && listing->ratingCount)
            column->addWidget(DetailParts::labelledValue(
                "Rating", ratingText(*listing->averageRating, *listing->ratingCount), false, content));
        if (listing->version)
            column->addWidget(DetailParts::labelledValue("Store version", fromUtf8(*listing->version), false, content));
        if (listing->fileSizeBytes)
            column->addWidget(DetailParts::labelledValue(
                "Download size", fromUtf8(ByteText::string(*listing->fileSizeBytes)), false, content));
        if (!listing->description.empty()) {
            column->addWidget(DetailParts::divider(content));
            auto* excerpt = new QLabel("Excerpt", content);
            ViewStyle::makePlain(*excerpt);
            excerpt->setFont(ViewStyle::captionFont(font()));
            ViewStyle::setTextColor(*excerpt, secondary);
            column->addWidget(excerpt);
            const std::string summary = listing->summary();
            // Read once, so that the text and the wording of the toggle below agree.
            const bool full = showFullDescription();
            QLabel* description =
                DetailParts::wrappingText(fromUtf8(full ? listing->description : summary), callout, std::nullopt, content);
            description->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            description->setObjectName("description");
            column->addWidget(description);
            // When the summary already is the whole description, there is nothing to unfold and no
            // toggle is made.
            if (summary != listing->description) {
                QPushButton* toggle =
                    DetailParts::linkButton(full ? "Show less" : "Show full description", callout, content);
                toggle->setObjectName("descriptionToggle");
                connect(toggle, &QPushButton::clicked, this, [this] {
                    // The flag has to change before refresh(), which builds this section again and
                    // reads it on the way.
                    setShowFullDescription(!showFullDescription());
                    refresh();
                });
                column->addWidget(toggle, 0, Qt::AlignLeft);
            }
        }
        // The link is made only when there is an address and it can be parsed; otherwise the
        // section simply ends without it.
        if (listing->storeURL)
            if (const auto url = HTTPSClient::parseURL(fromUtf8(*listing->storeURL))) {
                QPushButton* link = DetailParts::linkButton("View in the App Store", callout, content);
                link->setObjectName("storeLink");
                link->setToolTip(ViewStyle::plainToolTip(url->toString()));
                const QUrl address = *url;
                connect(link, &QPushButton::clicked, this, [this, address] {
                    // The opener may be empty, and then the click does nothing. The address is
                    // tested for HTTPS at the click itself, so nothing else is handed to the
                    // opener.
                    if (m_opener && HTTPSClient::isHTTPS(address))
                        m_opener(address);
                });
                column->addWidget(link, 0, Qt::AlignLeft);
            }
    }
    auto* section = new DetailSection("App Store", std::nullopt, std::nullopt, content, parent);
    section->setObjectName("store");
    return section;
}

// Makes one of two sections under the same object name. An app that shares files gets its summary,
// the list and the buttons that act on it; another gets the reason why its data can't be reached
// and a button to ask about clearing it.
QWidget* SingleAppDetail::documentsSection(QWidget* parent)
{
    QVBoxLayout* column = nullptr;
    QWidget* content = sectionContent(parent, 8, column);
    const QFont callout = ViewStyle::calloutFont(font());
    const bool sharing = m_row.supportsFileSharing();
    if (sharing) {
        column->addWidget(new DocumentsSplitSummary(m_row, m_model, content));
        column->addWidget(new DocumentsList(m_row, m_model, content));
        // Side by side, one under the other where the column is too narrow for them.
        auto* buttons = new DetailParts::ButtonRow(content);
        QPushButton* exporting = DetailParts::plainButton("Export\u2026", "square.and.arrow.down", content);
        exporting->setObjectName("documents.export");
        QPushButton* window = DetailParts::plainButton("Open Window", "macwindow", content);
        window->setObjectName("documents.window");
        QPushButton* remove = DetailParts::destructiveButton("Delete Selected\u2026", content);
        remove->setObjectName("documents.delete");
        // Opening the window doesn't depend on what is ticked, so this button is set here and left
        // out of followFolder below.
        window->setEnabled(DocumentsSheet::actionsEnabled(m_model));
        QPointer<AppModel> model(&m_model);
        // All three handlers and followFolder take this copy, so they keep to the app this block
        // was made for.
        const AppRow row = m_row;
        connect(exporting, &QPushButton::clicked, this, [model, row] {
            // Tested again at the click, as the model may have changed since the button was last
            // enabled. The two handlers below do the same with their own conditions.
            if (model && DocumentsSheet::canExport(*model, row.bundleID()))
                model->chooseDocumentsExportFolder(row);
        });
        connect(window, &QPushButton::clicked, this, [model, row] {
            if (model && DocumentsSheet::actionsEnabled(*model))
                model->showDocuments(row);
        });
        connect(remove, &QPushButton::clicked, this, [model, row] {
            if (model && DocumentsSheet::canDeleteSelected(*model, row.bundleID()))
                model->requestDocumentDeletion(row);
        });
        // Followed here rather than by making the blocks again, which would take the tree back to its top;
        // a folder read after the blocks were made can hold a tick too.
        const auto followFolder = [model, row, exporting, remove] {
            if (!model)
                return;
            exporting->setEnabled(DocumentsSheet::canExport(*model, row.bundleID()));
            remove->setEnabled(DocumentsSheet::canDeleteSelected(*model, row.bundleID()));
        };
        // The signals tell only of later changes, so the first state has to be set by hand.
        followFolder();
        // The delete button is the context of these connections, so they end when it is destroyed.
        // The lambda holds plain pointers to two buttons, and both belong to this block and go
        // with it. The four signals are listed together because their types are the same; one with
        // other parameters would need its own connect().
        for (auto signal : {&AppModel::selectedDocumentsChanged, &AppModel::documentsChanged,
                            &AppModel::documentChildrenChanged, &AppModel::documentsErrorChanged})
            connect(&m_model, signal, remove, followFolder);
        for (QPushButton* button : {exporting, window, remove})
            buttons->addButton(button);
        column->addWidget(buttons);
        column->addWidget(new PrivateDataNote(m_row, m_model, content));
    } else {
        QLabel* text =
            DetailParts::wrappingText(privateDataText(m_row.dataSize()), callout, ViewStyle::secondaryText(palette()), content);
        text->setObjectName("documents.private");
        column->addWidget(text);
        QPushButton* ask = DetailParts::plainButton("Ask AI How to Clear Its Data\u2026", "sparkles", content);
        ask->setObjectName("askToClear");
        ask->setToolTip("Opens a free AI with the exact question for this app: where its clear-cache control is and "
                        "what you'd lose");
        QPointer<AppModel> model(&m_model);
        const AppRow row = m_row;
        connect(ask, &QPushButton::clicked, this, [model, row] {
            if (model)
                model->askAI(row, AIAssist::Topic::clearData(row.dataSize()));
        });
        column->addWidget(ask, 0, Qt::AlignLeft);
    }
    auto* section = new DetailSection(sharing ? "Shared Documents" : "Documents & Data", std::nullopt, std::nullopt,
                                      content, parent);
    section->setObjectName("documents");
    return section;
}

// Both handlers name just this app by its copied ID, whatever else is selected by the time of the
// click.
QWidget* SingleAppDetail::actionRow(QWidget* parent)
{
    auto* row = new DetailParts::ButtonRow(parent);
    const std::string id = m_row.bundleID();
    const auto& tray = m_model.tray();
    // Settles both the wording and the state: an app already in the tray gets a disabled button
    // reading "In the Bin". The answer holds until the next build(), which looks again.
    const bool inBin = std::find(tray.begin(), tray.end(), id) != tray.end();
    QPushButton* add = DetailParts::plainButton(inBin ? "In the Bin" : "Add to Recycle Bin", "trash", row);
    add->setObjectName("addToTray");
    // Adding needs a ready connection as well, although a click only puts the ID into the model's
    // tray.
    add->setEnabled(m_model.connectionState().isReady() && !inBin);
    QPointer<AppModel> model(&m_model);
    connect(add, &QPushButton::clicked, this, [model, id] {
        if (model)
            model->addToTray({id});
    });
    QPushButton* uninstall = DetailParts::destructiveButton("Uninstall Now\u2026", row);
    uninstall->setObjectName("uninstall");
    uninstall->setEnabled(m_model.canUninstallSelection());
    connect(uninstall, &QPushButton::clicked, this, [model, id] {
        // The state set above can be out of date by the click, so the model is asked again before
        // the request.
        if (model && model->canUninstallSelection())
            model->requestUninstall({id});
    });
    for (QPushButton* button : {add, uninstall}) {
        // The same policy and least height for both buttons, so neither stands out by the length
        // of its text.
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setMinimumHeight(30);
        row->addButton(button);
    }
    return row;
}

} // namespace Sorrelby
