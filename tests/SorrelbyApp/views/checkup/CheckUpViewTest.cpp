/*
 * Checks the check-up report from model to paper: how the page builds it, draws it as cards, and
 * then saves, serves or prints it. The central rule is that the three outputs carry the report
 * exactly as drawn, so the widgets are read back into report sections and compared with the page's
 * own report. The first tests take single cards and helpers without a model, the next put the page
 * on a prepared model, and the last runs a simulated phone through a scan in a real window.
 * Dialogs and the network address are replaced through seams, which are reset where they are
 * shared.
 */
#include "SorrelbyApp/views/checkup/CheckUpView.h"

#include "SorrelbyApp/views/ViewsTestSupport.h"
#include "SorrelbyApp/model/RowTestSupport.h"
#include "SorrelbyApp/model/LoopbackClient.h"

#include "SorrelbyApp/views/checkup/CheckUpSectionCard.h"
#include "SorrelbyApp/views/checkup/FamilyReviewCard.h"
#include "SorrelbyApp/views/shell/Appearance.h"
#include "SorrelbyApp/views/shell/DetailColumn.h"
#include "SorrelbyApp/views/sharing/HTMLQRSheet.h"
#include "SorrelbyApp/views/sharing/ShareSheetCheck.h"
#include "SorrelbyApp/views/sharing/SavePanel.h"
#include "SorrelbyApp/views/widgets/HTMLPrinter.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/apps/AppFilter.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Sorrelby {
namespace {

using DeviceCore::InstalledApp;
using Status = CheckUpReport::Status;

// Handling one event can post another, so the queue is run several times. This doesn't wait for
// work that takes time, such as a scan or a server starting; use pumpUntil() with a condition for
// those.
void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    // Views taken out of a window go at once, so that no lookup finds them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The expectation is not fatal: if the program can't be started or takes over 30 seconds, the test
// is marked as failed here and whatever output there is, perhaps none, is still returned. A caller
// that checks for the absence of a text relies on this, as empty output would otherwise pass.
std::string run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
    return process.readAllStandardOutput().toStdString();
}

// Every text the page shows or tells: labels, buttons, tooltips.
QStringList shownTexts(const QWidget& page)
{
    QStringList texts;
    for (const QLabel* label : page.findChildren<QLabel*>())
        texts << label->text() << label->toolTip();
    for (const QAbstractButton* button : page.findChildren<QAbstractButton*>())
        texts << button->text() << button->toolTip() << button->accessibleName();
    // A null QString equals an empty one, so this drops the empty entries left by labels without a
    // tooltip or buttons without a text.
    texts.removeAll(QString());
    return texts;
}

// Each card's title, then per line its label, value and dot, as the page draws them.
std::vector<CheckUpReport::Section> drawnSections(const CheckUpView& page)
{
    // Labels, values and dots belong together by index. A missing dot is read as information,
    // "dot.good" as good and a dot of another name as attention. The result has the report's own
    // type, so a test can compare it with report().sections directly.
    std::vector<CheckUpReport::Section> sections;
    for (const CheckUpSectionCard* card : page.cards()) {
        CheckUpReport::Section section{card->title()->text().toStdString(), {}};
        for (std::size_t i = 0; i < card->labels().size(); ++i) {
            const QWidget* dot = card->dots()[i];
            const Status status = !dot ? Status::info
                                  : dot->objectName() == "dot.good" ? Status::good
                                                                     : Status::attention;
            section.lines.push_back({card->labels()[i]->text().toStdString(), card->values()[i]->text().toStdString(),
                                     status});
        }
        sections.push_back(std::move(section));
    }
    return sections;
}

// Returns the first match in report order, or nullptr. The pointer leads into the given report, so
// use it before the page builds a new one.
const CheckUpReport::Line* lineLabelled(const CheckUpReport& report, const std::string& label)
{
    for (const auto& section : report.sections)
        for (const auto& line : section.lines)
            if (line.label == label)
                return &line;
    return nullptr;
}

TEST(CheckUpSectionCardTest, GoodIsGreenAttentionOrangeAndInformationHasNoDot)
{
    EXPECT_EQ(CheckUpSectionCard::dotTint(Status::good), ViewStyle::Tint::green);
    EXPECT_EQ(CheckUpSectionCard::dotTint(Status::attention), ViewStyle::Tint::orange);
    EXPECT_EQ(CheckUpSectionCard::dotTint(Status::info), std::nullopt);

    CheckUpSectionCard card({"Battery",
                             {{"Health", "91%", Status::good},
                              {"Service", "Worth a look", Status::attention},
                              {"Cycles", "412", Status::info}}});
    // The line without a dot still takes a place in the list, as a null pointer, so that index 2
    // means the same line in labels, values and dots.
    ASSERT_EQ(card.dots().size(), 3u);
    ASSERT_TRUE(card.dots()[0] && card.dots()[1]);
    EXPECT_EQ(card.dots()[0]->objectName(), "dot.good");
    EXPECT_EQ(card.dots()[1]->objectName(), "dot.attention");
    EXPECT_EQ(card.dots()[0]->width(), CheckUpSectionCard::dotSize);
    EXPECT_EQ(card.dots()[2], nullptr);
    // The values can be selected and copied, and wrap rather than cut.
    for (const QLabel* value : card.values()) {
        EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_TRUE(value->wordWrap());
    }
}

TEST(CheckUpSectionCardTest, EachValueIsAsTallAsItsTextAtItsWidth)
{
    // Short values take one line each, with no gap under them; a long one wraps and is shown whole.
    for (int width : {760, 320}) {
        // The holder is shown and its events are run because the layout gives the labels their
        // real width and height only then. Comparing with heightForWidth() at that width catches
        // both cut text and spare space.
        QWidget holder;
        auto* column = new QVBoxLayout(&holder);
        auto* card = new CheckUpSectionCard(
            {"Battery",
             {{"Health", "90% of new (2870 of 3200 mAh)", Status::good},
              {"Charge cycles", "412 (Apple designs this model to keep 80% after 500)", Status::info},
              {"Largest apps", "Podcast Player 3.22 GB, Photo Studio 2.93 GB, Pixel Quest Classic 1.61 GB, "
                               "Trailmaps 1.1 GB, Northbank 308 MB", Status::info}}});
        column->addWidget(card);
        column->addStretch(1);
        holder.resize(width, 800);
        holder.show();
        QCoreApplication::processEvents();
        const int line = card->values().front()->fontMetrics().height();
        for (const QLabel* value : card->values())
            EXPECT_EQ(value->height(), value->heightForWidth(value->width())) << width << " " << value->text().toStdString();
        // In the wide holder the second value has to fit on one line, so it stays under two line
        // heights. In the narrow one it may wrap, so nothing is asked of it there. The third value
        // is long enough to need two lines or more at both widths.
        if (width == 760) {
            EXPECT_LT(card->values()[1]->height(), 2 * line);
        }
        EXPECT_GE(card->values()[2]->height(), 2 * line) << width;
    }
}

TEST(FamilyReviewCardTest, SixEntriesWithThePermissionDetailAndTheManagementLine)
{
    using RowTest::app;
    using RowTest::row;
    // Joins title and detail into one text per entry, so that a single comparison covers filter,
    // wording and order. The counts are checked apart from it.
    const auto titles = [](const FamilyReviewCard::Content& content) {
        std::vector<std::pair<AppFilter, QString>> shown;
        for (const auto& entry : content.entries)
            shown.emplace_back(entry.filter, entry.title + " | " + entry.detail);
        return shown;
    };

    // No apps at all: every row at 0, the permissions not read yet, no management line.
    const FamilyReviewCard::Content empty = FamilyReviewCard::content({}, DeviceDetailsSnapshot{}, "iPad");
    EXPECT_EQ(empty.title, "Going through a child's iPad");
    EXPECT_EQ(titles(empty),
              (std::vector<std::pair<AppFilter, QString>>{
                  {AppFilter::mature, "Rated 17+ or higher | by the App Store's age rating"},
                  {AppFilter::social, "Social and chat | can talk to people outside the family"},
                  {AppFilter::inAppPurchases, "Offer in-app purchases | Ask to Buy in Family Sharing covers these"},
                  {AppFilter::backgroundLocation, "Can use location in the background | scan again to read"},
                  {AppFilter::tracking, "Can ask to track | scan again to read"},
                  {AppFilter::otherAccount, "From another Apple Account | a second account on the device"}}));
    for (const auto& entry : empty.entries)
        EXPECT_EQ(entry.count, 0) << entry.title.toStdString();
    EXPECT_EQ(empty.management, std::nullopt);
    EXPECT_EQ(empty.note, "A computer can't see what the child allowed each app (camera, location\u2026), Screen Time "
                          "limits or who they talk to; those are in Settings on the iPad.");

    // Rows without purposes read: still not read. One with them (even empty): declared.
    const std::vector<AppRow> unread{row(app("com.example.a")), row(app("com.example.b"))};
    // These apps have no permissionPurposes at all, which means not read, unlike an empty map,
    // which means read and nothing declared.
    EXPECT_EQ(FamilyReviewCard::permissionDetail(unread), "scan again to read");
    const auto tracker = [](InstalledApp& a) {
        a.permissionPurposes = std::map<std::string, std::string>{{"NSUserTrackingUsageDescription", "Ads."}};
    };
    // Two apps declare tracking. The third has an empty map: it counts as read but asks for
    // nothing.
    const std::vector<AppRow> read{row(app("com.example.a", tracker)), row(app("com.example.b", tracker)),
                                   row(app("com.example.c", [](InstalledApp& a) { a.permissionPurposes.emplace(); }))};
    EXPECT_EQ(FamilyReviewCard::permissionDetail(read), "declared by the app");
    const FamilyReviewCard::Content counted = FamilyReviewCard::content(read, DeviceDetailsSnapshot{}, "iPhone");
    std::vector<int> counts;
    for (const auto& entry : counted.entries)
        counts.push_back(entry.count);
    // Only the tracking entry, at index 4, counts the two trackers. Background location at index 3
    // stays at 0, yet its detail changes as well, because the detail tells whether purposes were
    // read and not whether an app matched.
    EXPECT_EQ(counts, (std::vector<int>{0, 0, 0, 0, 2, 0}));
    EXPECT_EQ(counted.entries[3].detail, "declared by the app");
    EXPECT_EQ(counted.entries[4].detail, "declared by the app");

    // The management line: only true blocks.
    struct Case {
        // The flags say blocked while the line says allowed, so the sense is turned round: true
        // becomes "not allowed", and both false and an unset flag become "allowed".
        std::optional<bool> deletion;
        std::optional<bool> install;
        const char* line;
    };
    const Case cases[] = {
        {true, std::nullopt,
         "Deleting apps: not allowed \u00b7 Installing apps: allowed (Screen Time \u203a Content & Privacy Restrictions)."},
        {false, true,
         "Deleting apps: allowed \u00b7 Installing apps: not allowed (Screen Time \u203a Content & Privacy Restrictions)."},
        {std::nullopt, std::nullopt,
         "Deleting apps: allowed \u00b7 Installing apps: allowed (Screen Time \u203a Content & Privacy Restrictions)."},
    };
    for (const Case& each : cases) {
        DeviceDetailsSnapshot details;
        // The presence of the management facts decides whether there is a line. In the third case
        // both flags stay unset and the line still appears, whereas the empty snapshot above gave
        // none.
        details.management.emplace();
        details.management->appDeletionBlocked = each.deletion;
        details.management->appInstallBlocked = each.install;
        EXPECT_EQ(FamilyReviewCard::content({}, details, "iPhone").management, QString(each.line));
    }
}

TEST(ViewStyleTest, AnEmptyTickBoxStaysInSightInTheDark)
{
    QCheckBox dark;
    dark.setPalette(darkPalette());
    ViewStyle::keepTickBoxVisible(dark);
    // Both colour groups are checked so that the box keeps its fill when its window loses the
    // focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        EXPECT_EQ(dark.palette().color(group, QPalette::Base), darkPalette().color(group, QPalette::Light));

    // The light palette must come through unchanged, as the adjustment is meant for dark palettes
    // alone.
    QCheckBox light;
    light.setPalette(lightPalette());
    ViewStyle::keepTickBoxVisible(light);
    EXPECT_EQ(light.palette().color(QPalette::Base), lightPalette().color(QPalette::Base));
}

class CheckUpViewTest : public ViewTest::ModelWidgetTest {
protected:
    // Selects a remembered device that is not connected.
    void select(const std::string& udid, const std::string& name, const std::string& productType)
    {
        DeviceCore::DeviceIdentity remembered;
        remembered.udid = udid;
        remembered.name = name;
        remembered.productType = productType;
        // The identity is set before the selection, so the selected UDID already has a name and a
        // product type when the page reads them. The product type decides the device word:
        // "iPad13,1" gives iPad and "iPhone15,2" gives iPhone.
        model->setIdentities({{udid, remembered}});
        model->setSelectedUDID(udid);
    }
};

TEST_F(CheckUpViewTest, WithNoNameAndNoDeviceTheReportGoesByTheDeviceWord)
{
    // Nothing is selected or connected, so the title has no name to use and falls back to the
    // device word, iPhone.
    CheckUpView page(*model);
    EXPECT_EQ(page.report().title, "Check-up: iPhone");
    EXPECT_EQ(page.titleLabel()->text(), "Check-Up");
    EXPECT_EQ(page.introLabel()->text(), "What the iPhone reported, in plain words. Orange means worth a look.");
    EXPECT_EQ(page.footnote()->text(),
              "Not shown because iOS doesn't share them with a computer: Find My status, Screen Time, battery use per app.");
    EXPECT_EQ(drawnSections(page), page.report().sections);
    // Printing, saving and sending work with whatever the report holds.
    EXPECT_TRUE(page.identifiersBox()->isEnabled());
    EXPECT_FALSE(page.identifiersBox()->isChecked());
    EXPECT_TRUE(page.printButton()->isEnabled());
    EXPECT_EQ(page.printButton()->text(), "Print\u2026");
    EXPECT_EQ(page.saveButton()->text(), "Save\u2026");
    EXPECT_TRUE(page.saveButton()->isEnabled());
    EXPECT_EQ(page.sendButton()->text(), "Send to iPhone");
    EXPECT_TRUE(page.sendButton()->isEnabled());
    // The family card is there with no apps: every row, at 0, and no management line.
    FamilyReviewCard* family = page.familyCard();
    ASSERT_TRUE(family);
    ASSERT_EQ(family->rows().size(), 6u);
    // rows() hands out plain buttons; the cast relies on the card filling it with FamilyReviewRow
    // objects only.
    for (QAbstractButton* row : family->rows())
        EXPECT_EQ(static_cast<FamilyReviewRow*>(row)->countLabel()->text(), "0");
    EXPECT_TRUE(family->managementLabel()->isHidden());

    // A remembered iPad selected: its name and its word.
    select("P", "Kid's iPad", "iPad13,1");
    settle();
    EXPECT_EQ(page.report().title, "Check-up: Kid's iPad");
    EXPECT_EQ(page.sendButton()->text(), "Send to iPad");
    EXPECT_EQ(page.introLabel()->text(), "What the iPad reported, in plain words. Orange means worth a look.");
    // The pointer was taken before the selection changed, so this also requires the card to be
    // updated in place. A redraw that replaced the card would leave the pointer dangling.
    EXPECT_EQ(family->title()->text(), "Going through a child's iPad");
}

TEST_F(CheckUpViewTest, SaveWritesTheReportAsDrawnByteForByte)
{
    QTemporaryDir folder;
    const QString chosen = folder.filePath("saved.html");
    std::vector<SavePanel::Request> asked;
    // Stands in for the file dialog: it records what was asked and answers with a path in the
    // temporary folder.
    SavePanel::setChooser([&](QWidget*, const SavePanel::Request& request) -> std::optional<QString> {
        asked.push_back(request);
        return chosen;
    });
    CheckUpView page(*model);
    page.identifiersBox()->setChecked(true);
    page.saveButton()->click();
    // The chooser is shared and captures locals of this test by reference, so it has to be taken
    // out before they go.
    SavePanel::setChooser({});
    ASSERT_EQ(asked.size(), 1u);
    // With no device the report's title is "Check-up: iPhone", so the proposed name is "Check-up:
    // iPhone.html".
    EXPECT_EQ(asked[0].proposedName, page.report().title + ".html");
    EXPECT_EQ(asked[0].nameFilter, "HTML (*.html)");
    QFile saved(chosen);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The bytes are compared with the report of the page while the box is still ticked, so the
    // file must hold the version with identifiers.
    EXPECT_EQ(saved.readAll().toStdString(), page.report().html());
}

TEST_F(CheckUpViewTest, SendServesTheReportAsDrawnToThePhoneWhileItsSheetIsOpen)
{
    QWidget window;
    window.show();
    auto* page = new CheckUpView(*model, &window);
    // With the loopback address the request below stays on this computer and doesn't depend on a
    // network being there.
    page->setAddressProvider([] { return std::optional<std::string>("127.0.0.1"); });
    // The name holds a slash, an ampersand and markup. The address must still end in the fixed
    // "/Check-up.html", so nothing of the name may get into the path.
    select("P", "A/B & <i>C</i>", "iPad13,1");
    settle();
    EXPECT_EQ(page->sendButton()->text(), "Send to iPad");
    page->sendButton()->click();
    // QPointer becomes null when the sheet is deleted, which is how the test notices later that it
    // has gone.
    QPointer<HTMLQRSheet> sheet = page->sendSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowTitle(), "Open the check-up on the iPad");
    page->sendButton()->click();
    EXPECT_EQ(page->sendSheet(), sheet) << "one sheet at a time";
    ShareSheetCheck::expectServesWhileShown(*sheet);
    // The address is empty until the server is up, so it must be waited for before it is read.
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return sheet->server().url().has_value(); }, 10));
    const std::string url = *sheet->server().url();
    EXPECT_TRUE(url.ends_with("/Check-up.html")) << url;
    const auto address = LoopbackClient::split(url);
    const std::string reply =
        LoopbackClient::exchange(address.host, address.port, "GET " + address.path + " HTTP/1.0\r\n\r\n");
    ASSERT_NE(reply.find("\r\n\r\n"), std::string::npos);
    // The body starts after the blank line that ends the headers; 4 is the length of "\r\n\r\n".
    EXPECT_EQ(reply.substr(reply.find("\r\n\r\n") + 4), page->report().html());
    sheet->done(0);
    EXPECT_TRUE(ViewTest::pumpUntil([&] { return sheet.isNull(); }, 10));
    // The same request as before must now be refused, which shows that the server ended with its
    // sheet.
    EXPECT_EQ(LoopbackClient::exchange(address.host, address.port, "GET " + address.path + " HTTP/1.0\r\n\r\n"),
              "(refused)");
    // Deleting the page also takes it out of its parent, so the window doesn't delete it a second
    // time.
    delete page;
}

TEST_F(CheckUpViewTest, EveryChangeOfWhatTheReportReadsRedrawsIt)
{
    // Each step changes one thing the report or the family card reads, on top of the ones before.
    CheckUpView page(*model);
    // Taken once, so that the times set by the steps and the expected reports count from the same
    // moment.
    const DeviceCore::Date now = model->clock()->now();
    struct Step {
        const char* what;
        std::function<void(AppModel&)> change;
    };
    // The steps build on one another, so their order matters: the remembered name, for example,
    // has to change a report that already goes by the connected device.
    const Step steps[] = {
        {"the connected device",
         [](AppModel& m) {
             DeviceCore::DeviceInfo info;
             info.name = "Ben's iPad";
             info.productType = "iPad13,1";
             m.setDeviceInfo(info);
         }},
        {"a remembered name", [this](AppModel&) { select("B", "Ben's tablet", "iPad13,1"); }},
        {"the overview",
         [](AppModel& m) {
             DeviceCore::DeviceOverview overview;
             overview.identity.productVersion = "17.5";
             m.setOverview(overview);
         }},
        {"the battery",
         [](AppModel& m) {
             DeviceCore::BatteryHealth battery;
             battery.designCapacity = 3200;
             battery.fullChargeCapacity = 2870;
             m.setBattery(battery);
         }},
        {"the battery readings",
         [now](AppModel& m) {
             // A day has 86400 seconds, so the first reading lies 60 days back at 95 and the
             // second is from now at 90.
             m.setBatteryReadings({{DeviceCore::Date{now.secondsSince2001 - 86400 * 60}, 95, std::nullopt},
                                   {now, 90, std::nullopt}});
         }},
        {"the details",
         [](AppModel& m) {
             DeviceDetailsSnapshot details;
             details.management.emplace();
             details.management->appDeletionBlocked = true;
             m.setDetails(details);
         }},
        {"the usage",
         [now](AppModel& m) {
             UsageSummary usage;
             usage.observedFrom = DeviceCore::Date{now.secondsSince2001 - 86400 * 7};
             usage.observedTo = now;
             m.setUsageSummary(usage);
         }},
        {"the apps", [](AppModel& m) { m.setApps({RowTest::app("com.example.a"), RowTest::app("com.example.b")}); }},
    };
    for (const Step& step : steps) {
        // This is a copy, since the page replaces its own report when the step takes effect.
        const CheckUpReport before = page.report();
        step.change(*model);
        settle();
        const CheckUpReport expected = CheckUpView::makeReport(*model, false, now);
        // Guards the checks after it: if a step left the report as it was, they would pass without
        // any redraw. A new step must therefore change something the report shows, not just the
        // family card.
        EXPECT_NE(expected, before) << step.what;
        EXPECT_EQ(page.report(), expected) << step.what;
        EXPECT_EQ(drawnSections(page), expected.sections) << step.what;
        EXPECT_EQ(page.familyCard()->shown(),
                  FamilyReviewCard::content(model->allRows(), model->details(), model->deviceWord()))
            << step.what;
    }
}

TEST_F(CheckUpViewTest, TheIdentifiersBoxStaysInSightInTheDark)
{
    const QPalette before = QApplication::palette();
    // The palette belongs to the whole application, so it is set before the page is built and put
    // back afterwards for the tests that follow. The inner block makes sure the page is gone by
    // then.
    QApplication::setPalette(darkPalette());
    {
        CheckUpView page(*model);
        EXPECT_EQ(page.identifiersBox()->palette().color(QPalette::Active, QPalette::Base),
                  darkPalette().color(QPalette::Active, QPalette::Light));
    }
    QApplication::setPalette(before);
}

TEST_F(CheckUpViewTest, OutsideTextIsShownAsItIs)
{
    // The name, the version and the build number all carry characters that would act as markup in
    // HTML.
    select("T", "<b>Tom & Jerry</b>", "iPhone15,2");
    DeviceCore::DeviceOverview overview;
    overview.identity.productVersion = "<i>17.5</i>";
    overview.identity.buildVersion = "21F<90";
    model->setOverview(overview);
    DeviceDetailsSnapshot details;
    details.management.emplace();
    details.management->appDeletionBlocked = true;
    model->setDetails(details);

    CheckUpView page(*model);
    page.resize(900, 1400);
    page.show();
    settle();
    EXPECT_EQ(page.report().title, "Check-up: <b>Tom & Jerry</b>");
    const CheckUpReport::Line* version = lineLabelled(page.report(), "iOS version");
    ASSERT_TRUE(version);
    // The line is made of version and build, as "version (build)", with the angle brackets left as
    // they came.
    EXPECT_EQ(version->value, "<i>17.5</i> (21F<90)");
    EXPECT_EQ(drawnSections(page), page.report().sections);
    // By default a QLabel guesses its format and would draw text such as "<b>…</b>" as bold.
    // Setting plain text on the labels keeps outside text literal.
    for (const QLabel* label : page.findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    EXPECT_FALSE(page.familyCard()->managementLabel()->isHidden());
    EXPECT_EQ(page.familyCard()->managementLabel()->text(),
              "Deleting apps: not allowed \u00b7 Installing apps: allowed (Screen Time \u203a Content & Privacy Restrictions).");

    // Nothing the page says names the other platform's computer or file manager.
    const QRegularExpression other("\\bMac\\b|macOS|Finder");
    for (const QString& text : shownTexts(page))
        EXPECT_FALSE(other.match(text).hasMatch()) << text.toStdString();
    // The report is checked as well as the widgets. Label and value are joined with a space so
    // that the end of one and the start of the other don't run into one word.
    for (const auto& section : page.report().sections)
        for (const auto& line : section.lines)
            EXPECT_FALSE(other.match(QString::fromStdString(line.label + " " + line.value)).hasMatch()) << line.label;

    // Management facts gone: the line goes with them.
    model->setDetails(DeviceDetailsSnapshot{});
    settle();
    EXPECT_TRUE(page.familyCard()->managementLabel()->isHidden());
}

// The full simulated phone, scanned, on the Check-Up page; prints go into a PDF through the printer's dialog seam.
class CheckUpEndToEndTest : public ViewTest::SceneTest {
protected:
    QTemporaryDir output;
    // Gets one entry for each print, in order, so a test can tell both the title and how many
    // prints were made.
    std::vector<QString> printedTitles;

    void SetUp() override
    {
        world.simulator.addDevice(ViewTest::profileDevice("iphone-full.json"));
        // Replaces the print dialog. It notes the document name, which must be set before the
        // dialog opens, sends the output to a PDF file and returns true as if the user had
        // accepted.
        HTMLPrinter::shared().setDialog([this](QPrinter& printer, QWidget*) {
            printedTitles.push_back(printer.docName());
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf());
            return true;
        });
    }
    void TearDown() override
    {
        // The printer is shared and its dialog function holds a pointer to this fixture, so it is
        // removed before the fixture goes.
        HTMLPrinter::shared().setDialog({});
        ViewTest::SceneTest::TearDown();
    }

    QString pdf() const { return output.filePath("check-up.pdf"); }

    bool scanned()
    {
        // An idle phase alone could also mean that no scan has begun. The finished scan, the
        // number of rows and the overview are therefore asked for too, as the report reads them.
        return ViewTest::pumpUntil(
            [&] { return world.model().lastScan() && world.model().scanPhase() == AppModel::ScanPhase::idle &&
                         world.model().allRows().size() >= 24 && world.model().overview(); },
            60);
    }
};

TEST_F(CheckUpEndToEndTest, TheReportAsDrawnIsPrintedWithTheIdentifiersWhenTicked)
{
    ContentView& window = openWindow();
    ASSERT_TRUE(becomesReady());
    ASSERT_TRUE(scanned());
    AppModel& model = world.model();
    model.setPage(Page::checkUp);
    settle();
    // The cast gives null if the window shows some other page, and the assertion stops the test
    // before the pointer is used.
    auto* page = qobject_cast<CheckUpView*>(window.detail()->content());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->titleLabel()->text(), "Check-Up");
    EXPECT_EQ(page->introLabel()->text(), "What the iPhone reported, in plain words. Orange means worth a look.");
    EXPECT_EQ(page->report().title, "Check-up: " + std::string(ViewTest::phoneName));

    // One card per section of the report, in order, each line with its dot; the report is the model's.
    const CheckUpReport expected = CheckUpView::makeReport(model, false, model.clock()->now());
    EXPECT_EQ(page->report().sections, expected.sections);
    EXPECT_EQ(drawnSections(*page), expected.sections);
    ASSERT_FALSE(page->cards().empty());
    // The drawn sections were just found equal to these, so one good line here proves that the
    // comparison covered a green dot too.
    bool good = false;
    for (const auto& section : expected.sections)
        for (const auto& line : section.lines)
            good = good || line.status == Status::good;
    EXPECT_TRUE(good);
    EXPECT_EQ(lineLabelled(page->report(), "Serial number"), nullptr);

    // Ticked: the serial number and the IMEI at once; unticked: gone again.
    page->identifiersBox()->click();
    // There is no settle() after the click on purpose: the report must be new by the time the
    // click returns, or a print straight afterwards could carry the old choice.
    const CheckUpReport::Line* serial = lineLabelled(page->report(), "Serial number");
    ASSERT_TRUE(serial);
    EXPECT_EQ(serial->value, "F2LXK0ABCDEF");
    ASSERT_TRUE(lineLabelled(page->report(), "IMEI"));
    EXPECT_EQ(lineLabelled(page->report(), "IMEI")->value, "356789101234567");
    EXPECT_EQ(drawnSections(*page), page->report().sections);

    // The print is the report as drawn, identifiers included, under its title.
    page->printButton()->click();
    settle();
    ASSERT_EQ(printedTitles, std::vector<QString>{"Check-up: Anna's iPhone"});
    EXPECT_EQ(HTMLPrinter::shared().document(), QString::fromStdString(page->report().html()));
    // The "-" makes pdftotext write to standard output, where run() collects it. Reading the
    // finished PDF checks what was really printed, beyond the HTML given to the printer.
    const std::string text = run("pdftotext", {pdf(), "-"});
    for (const char* part : {"F2LXK0ABCDEF", "356789101234567", "Anna"})
        EXPECT_NE(text.find(part), std::string::npos) << part;

    page->identifiersBox()->click();
    EXPECT_EQ(lineLabelled(page->report(), "Serial number"), nullptr);
    EXPECT_EQ(drawnSections(*page), page->report().sections);
    // This print goes to the same path as the first, so the serial number may be missing only if
    // the file was written anew from the report without identifiers.
    page->printButton()->click();
    settle();
    ASSERT_EQ(printedTitles.size(), 2u);
    EXPECT_EQ(run("pdftotext", {pdf(), "-"}).find("F2LXK0ABCDEF"), std::string::npos);

    // A change of what the report reads redraws the page.
    std::optional<DeviceCore::DeviceOverview> overview = model.overview();
    // The overview is a copy, so the page learns of the change only when it is set on the model
    // again.
    overview->identity.productVersion = "99.1";
    model.setOverview(overview);
    settle();
    ASSERT_TRUE(lineLabelled(page->report(), "iOS version"));
    // rfind() from position 0 is a test for the start of the text. The rest is left open, because
    // the build number can follow the version.
    EXPECT_EQ(lineLabelled(page->report(), "iOS version")->value.rfind("99.1", 0), 0u);
    EXPECT_EQ(drawnSections(*page), page->report().sections);

    // The family card counts the scanned apps and reads their purposes; a row opens the app list filtered.
    FamilyReviewCard* family = page->familyCard();
    ASSERT_EQ(family->rows().size(), 6u);
    const std::vector<AppRow>& rows = model.allRows();
    // Entries and row buttons share their index. The expected count comes from the same filter
    // function over the same rows, so the number on the card agrees with what that filter finds.
    for (std::size_t i = 0; i < family->shown().entries.size(); ++i) {
        const auto& entry = family->shown().entries[i];
        EXPECT_EQ(entry.count, static_cast<int>(AppFilters::apply(entry.filter, rows).size())) << i;
        EXPECT_EQ(static_cast<FamilyReviewRow*>(family->rows()[i])->countLabel()->text(), QString::number(entry.count));
    }
    EXPECT_EQ(family->shown().entries[4].detail, "declared by the app");
    EXPECT_FALSE(family->managementLabel()->isHidden());
    EXPECT_EQ(family->managementLabel()->text(),
              "Deleting apps: allowed \u00b7 Installing apps: allowed (Screen Time \u203a Content & Privacy Restrictions).");
    // Index 4 is the tracking entry, so the click must both change the page and set that filter.
    family->rows()[4]->click();
    settle();
    EXPECT_EQ(model.page(), Page::apps);
    EXPECT_EQ(model.filter(), AppFilter::tracking);

    // Back on the page: the box starts unticked again.
    model.setPage(Page::checkUp);
    settle();
    // Opening the app list took the earlier page out of the window, so the old page and family
    // pointers must not be used any more. The page is looked up again.
    page = qobject_cast<CheckUpView*>(window.detail()->content());
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->identifiersBox()->isChecked());
    EXPECT_EQ(lineLabelled(page->report(), "Serial number"), nullptr);
}

} // namespace
} // namespace Sorrelby
