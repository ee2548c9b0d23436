/*
 * Checks how HTML pages become printable documents and PDF files. One group of tests lays pages
 * out in memory and reads text, colours and fonts back from the document's fragments. The other
 * prints through the shared printer, with the print dialog replaced by a function that points the
 * job at a PDF in a temporary folder, and reads that file back with pdfinfo and pdftotext.
 * Printing happens in the event loop and not inside the print call, so those tests process events
 * before they look at the result.
 */
#include "SorrelbyApp/views/widgets/HTMLPrinter.h"

#include "SorrelbyApp/model/dashboard/CheckUpReport.h"
#include "SorrelbyApp/model/privacy/PrivacySteps.h"

#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace Sorrelby {
namespace {

using Status = CheckUpReport::Status;

// Has rows with info, good and attention statuses, so that dots of two colours show up, and an
// ampersand in the title, which must come through both the HTML and the PDF title unchanged.
CheckUpReport sampleReport()
{
    CheckUpReport report;
    report.title = "Check-up: Home & Work";
    report.made = *DeviceCore::Date::parseISO8601("2024-01-05T15:41:00Z");
    report.sections = {{"Device", {{"Model", "iPhone 14 Pro", Status::info}, {"Capacity", "256 GB", Status::info}}},
                       {"Battery",
                        {{"Health", "86% of new (2890 of 3349 mAh)", Status::good},
                         {"Service", "Below 80%: Apple suggests a battery service", Status::attention}}}};
    return report;
}

QString pageOf(const CheckUpReport& report)
{
    // A fixed locale and time zone keep the date's wording the same on every machine: 15:41 UTC on
    // this day prints as January 5, 2024.
    static const DateText pinned("en_US", "UTC");
    return QString::fromStdString(report.html(pinned));
}

// The fragments of a laid-out document, in order.
std::vector<QTextFragment> fragments(const QTextDocument& document)
{
    // A block is a paragraph or table cell, and a fragment is a run of text in it with one format.
    // That is why colours and fonts are read per fragment.
    std::vector<QTextFragment> all;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().isValid())
                all.push_back(it.fragment());
    return all;
}

// Gives the first match, or null when there is none. The pointer points into the vector, so the
// vector must outlive it and stay unchanged.
const QTextFragment* fragmentWith(const std::vector<QTextFragment>& all, const QString& text)
{
    for (const QTextFragment& each : all)
        if (each.text().contains(text))
            return &each;
    return nullptr;
}

// Qt's message handler is a plain function and can't capture anything, so what it collects has to
// live outside the test. The test clears it before use.
QStringList warnings;
void collect(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        warnings << message;
}

// A US Letter sheet in points, less 72 in each direction: 540 by 720.
const QSizeF letterPrintable(612 - 72, 792 - 72);

TEST(HTMLPrinterTest, TheReportLaysOutWithItsStyles)
{
    const QString page = pageOf(sampleReport());
    // Compared after the layout, to show that preparing the page for print leaves the caller's
    // string alone.
    const QString before = page;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    const std::unique_ptr<QTextDocument> document = HTMLPrinter::layout(page, letterPrintable);
    document->documentLayout(); // laid out
    // Counting the pages forces the layout to finish while the handler is still installed, so
    // warnings from that stage are collected too.
    const int pages = document->pageCount();
    // Put back before the checks, so later messages go where they went before.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    EXPECT_EQ(page, before);
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(document->metaInformation(QTextDocument::DocumentTitle), "Check-up: Home & Work");

    const QString text = document->toPlainText();
    // Each search starts where the last part was found, so the parts must appear in this order. A
    // missing part leaves the position as it was, and the ones after it are still looked for.
    qsizetype at = 0;
    for (const char* part : {"Check-up: Home & Work", "Made January 5, 2024", "Device", "Model", "iPhone 14 Pro",
                             "Capacity", "256 GB", "Battery", "Health", "86% of new (2890 of 3349 mAh)", "Service",
                             "Below 80%: Apple suggests a battery service", "Sorrelby reads these from the device",
                             "battery use per app."}) {
        const qsizetype found = text.indexOf(QString::fromUtf8(part), at);
        EXPECT_GE(found, 0) << part << " in order";
        if (found >= 0)
            at = found;
    }
    // Pieces of the style sheet in the text would mean that it was printed as content instead of
    // being applied.
    for (const char* style : {"{", "font-size", "#16a34a", "prefers-color-scheme"})
        EXPECT_FALSE(text.contains(style)) << style;

    const std::vector<QTextFragment> all = fragments(*document);
    // A missing text gives a word that no colour name equals, so the check fails with a readable
    // message instead of reading through null.
    const auto colourOf = [&](const QString& part) {
        const QTextFragment* found = fragmentWith(all, part);
        return found ? found->charFormat().foreground().color().name() : QString("(missing)");
    };
    // The good dot, then the attention dot.
    std::vector<QString> dots;
    for (const QTextFragment& each : all)
        if (each.text() == QString::fromUtf8("\u25CF"))
            dots.push_back(each.charFormat().foreground().color().name());
    // The info rows add no dot: the list holds just the good and the attention colour, in the
    // report's order.
    EXPECT_EQ(dots, (std::vector<QString>{"#16a34a", "#d97706"}));
    EXPECT_EQ(colourOf("Model"), "#666666");
    EXPECT_EQ(fragmentWith(all, "Model")->charFormat().fontWeight(), 500);
    EXPECT_EQ(colourOf("Made January"), "#666666");
    EXPECT_EQ(colourOf("iPhone 14 Pro"), "#111111");
    EXPECT_EQ(fragmentWith(all, "iPhone 14 Pro")->charFormat().background().style(), Qt::NoBrush);
    const QTextFragment* footer = fragmentWith(all, "Sorrelby reads");
    // Stops the test here when the footer is missing, as the next lines read through the pointer.
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->charFormat().foreground().color().name(), "#888888");
    EXPECT_EQ(footer->charFormat().font().pixelSize(), 12);
}

TEST(HTMLPrinterTest, ThePrintersCopyOfAPage)
{
    // Texts in present must survive the layout and those in absent must be gone. The first case
    // hides an element with another nested inside it, and one whose hidden class is the second of
    // two; both have to disappear with all they contain, while the text after them stays.
    const struct {
        const char* name;
        QString html;
        QStringList present;
        QStringList absent;
    } cases[] = {
        {"a class hidden in print",
         "<style>@media print{.store,.hint{display: none}}</style><p>Keep</p><div class=\"hint\">Hint <div>inner</div> "
         "text</div><p class='row store'>Button</p><p>After</p>",
         {"Keep", "After"},
         {"Hint", "inner", "text", "Button"}},
        {"a hidden id stays", "<style>@media print{#x{display:none}}</style><p id=x>Stays</p>", {"Stays"}, {}},
        {"checkboxes", "<p><input type=\"checkbox\" checked>Ticked</p><p><input type=checkbox>Open</p>",
         {QString::fromUtf8("\u2611 Ticked"), QString::fromUtf8("\u2610 Open")}, {}},
        // Names the device reports end up in the page's text: only the style sheets are read as CSS.
        {"page text that reads like CSS",
         "<style>p{color:#111111}</style><h1>Bob @media (x) { Phone</h1><p>@media print{.note{display:none}}</p>"
         "<p class=note>Note</p><p>Pad style='color:#1234'</p><p>After</p>",
         {"Bob @media (x) { Phone", "Note", "Pad style='color:#1234'", "After"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = HTMLPrinter::layout(c.html, letterPrintable)->toPlainText();
        for (const QString& part : c.present)
            EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
        for (const QString& part : c.absent)
            EXPECT_FALSE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
    }
    // Print rules apply; the dark scheme's do not.
    const std::unique_ptr<QTextDocument> printed = HTMLPrinter::layout(
        "<style>@media (prefers-color-scheme:dark){p{color:#eeeeee}}p{color:#111111}@media print{.x{color:#123456}}"
        "</style><p class=x>Print</p><p>Plain</p>",
        letterPrintable);
    const std::vector<QTextFragment> all = fragments(*printed);
    ASSERT_TRUE(fragmentWith(all, "Print") && fragmentWith(all, "Plain"));
    // Both paragraphs match the plain rule for p, but the first also matches the class rule inside
    // the print block, which wins. Neither takes the dark scheme's colour.
    EXPECT_EQ(fragmentWith(all, "Print")->charFormat().foreground().color().name(), "#123456");
    EXPECT_EQ(fragmentWith(all, "Plain")->charFormat().foreground().color().name(), "#111111");
    // CSS puts the alpha digits last, while Qt reads them first. So #8884 is doubled to 88 88 88
    // 44 and becomes #44888888, and #abcd becomes #ddaabbcc. The same characters in the
    // paragraph's text are no colour and stay.
    EXPECT_EQ(HTMLPrinter::printCopy("<style>a{color:#8884}b{color:#11223344}</style><p style=\"color:#abcd\">#8884</p>"),
              "<style>a{color:#44888888}b{color:#44112233}</style><p style=\"color:#ddaabbcc\">#8884</p>");
    // The dark block goes with its nested braces, and the rules on both sides of it stay, the
    // print block included.
    EXPECT_EQ(HTMLPrinter::printCopy("<style>@media (prefers-color-scheme:dark){body{a:b}}p{c:d}@media print{e{f:g}}</style>"),
              "<style>p{c:d}@media print{e{f:g}}</style>");
}

// Waits up to 30 seconds for the program, then returns what it wrote to standard output. A program
// that can't be started or doesn't finish in time fails the check, and the caller goes on with
// whatever was read. The tools are found through the search path.
std::string run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
    return process.readAllStandardOutput().toStdString();
}

// Redirects the shared printer for the length of one test. The replaced dialog records the window
// and title it was given, sends the job to a PDF and returns true, as if the user had confirmed.
// The printed counter goes up with the printer's signal.
class HTMLPrinting : public testing::Test {
protected:
    QTemporaryDir folder;
    std::vector<QWidget*> windows; // what each dialog was modal on
    std::vector<QString> titles;
    int printed = 0;

    void SetUp() override
    {
        HTMLPrinter::shared().setDialog([this](QPrinter& printer, QWidget* window) {
            windows.push_back(window);
            titles.push_back(printer.docName());
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf());
            return true;
        });
        // Tied to the context object, so the connection ends with the fixture and a later test's
        // print can't touch this counter.
        QObject::connect(&HTMLPrinter::shared(), &HTMLPrinter::printed, &context, [this] { ++printed; });
    }
    // The shared printer outlives the fixture, and the dialog function holds a pointer to it, so
    // it must be taken out before the fixture goes.
    void TearDown() override { HTMLPrinter::shared().setDialog({}); }

    QString pdf() const { return folder.filePath("out.pdf"); }
    // Two passes of the event loop give the queued job time to run to its end, so callers can
    // check the file and the counter right after it.
    void printAndWait(const QString& html, const QString& title)
    {
        HTMLPrinter::shared().print(html, title);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    QObject context;
};

TEST_F(HTMLPrinting, TheReportPrintsIntoAPDF)
{
    // Taken before the print and compared after it, since a print must not change the page setup
    // that later ones start from.
    const QMarginsF margins = HTMLPrinter::pageSetup().layout.margins();
    const CheckUpReport report = sampleReport();
    printAndWait(pageOf(report), QString::fromStdString(report.title));
    ASSERT_EQ(printed, 1);
    EXPECT_EQ(windows, std::vector<QWidget*>{nullptr}); // no window: the dialog blocks
    EXPECT_EQ(HTMLPrinter::pageSetup().layout.margins(), margins);

    const std::string info = run("pdfinfo", {pdf()});
    EXPECT_NE(info.find("Title:           Check-up: Home & Work"), std::string::npos) << info;
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
    // The dash sends the text to standard output, where run reads it.
    const std::string text = run("pdftotext", {"-layout", pdf(), "-"});
    for (const char* part : {"Model", "iPhone 14 Pro", "Capacity", "256 GB", "86% of new (2890 of 3349 mAh)",
                             "Below 80%: Apple suggests a battery service", "nothing is sent anywhere"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    // With the variable set, the PDF is kept in that folder for a look by eye. The old copy is
    // removed first because QFile::copy doesn't overwrite.
    if (const QByteArray output = qgetenv("SORRELBY_TEST_OUTPUT"); !output.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(output));
        const QString kept = QDir(QString::fromLocal8Bit(output)).filePath("checkup.pdf");
        QFile::remove(kept);
        QFile::copy(pdf(), kept);
    }
}

TEST_F(HTMLPrinting, ALongPageGoesOnSeveralPagesWithEveryRow)
{
    // Enough rows to run over one sheet, each with its own number, so that a row lost at a page
    // break can be named.
    QString html = "<table>";
    for (int row = 1; row <= 300; ++row)
        html += QString("<tr><th>Row %1</th><td>value</td></tr>").arg(row);
    html += "</table>";
    printAndWait(html, "Rows");
    ASSERT_EQ(printed, 1);
    const std::string info = run("pdfinfo", {pdf()});
    const auto pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos);
    // Skips the six characters of the label; stoi then passes over the spaces before the number.
    EXPECT_GT(std::stoi(info.substr(pages + 6)), 1) << info;
    const std::string text = run("pdftotext", {pdf(), "-"});
    // The word after the number keeps row 1 from matching row 10, and the line end shows that the
    // row's cell came out whole.
    for (int row = 1; row <= 300; ++row)
        EXPECT_NE(text.find("Row " + std::to_string(row) + " value\n"), std::string::npos) << row;
}

TEST_F(HTMLPrinting, TheNewestPageOfOneTurnIsPrintedOnceWithItsTitle)
{
    HTMLPrinter::shared().print("<p>first</p>", "First");
    HTMLPrinter::shared().print("<p>second</p>", "Second");
    // No events have run yet: the second call has already replaced the waiting job, title and page
    // together, so the dialog later opens once.
    EXPECT_EQ(HTMLPrinter::shared().jobTitle(), "Second");
    EXPECT_EQ(HTMLPrinter::shared().document(), QString("<p>second</p>"));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(titles, std::vector<QString>{"Second"});
    EXPECT_EQ(printed, 1);
    EXPECT_NE(run("pdftotext", {pdf(), "-"}).find("second"), std::string::npos);
}

// Words only: the printer may break a long step anywhere between words, and the font joins "ff".
std::string words(const std::string& text)
{
    // Compatibility form KC turns a joined ff glyph back into two letters, and simplified makes
    // each run of spaces and line breaks a single space.
    return QString::fromStdString(text).normalized(QString::NormalizationForm_KC).simplified().toStdString();
}

TEST_F(HTMLPrinting, ThePrivacyChecklistPrintsEveryStep)
{
    DeviceCore::InstalledApp app;
    app.bundleID = "com.example.maps";
    app.displayName = "Maps & More";
    app.permissionPurposes = std::map<std::string, std::string>{{"NSLocationAlwaysAndWhenInUseUsageDescription", ""},
                                                                {"NSCameraUsageDescription", ""},
                                                                {"NSPhotoLibraryUsageDescription", ""}};
    app.backgroundModeValues = std::vector<std::string>{"fetch"};
    const std::vector<AppRow> rows{AppRow(app, std::nullopt, std::nullopt, std::nullopt)};
    PrivacyReport report;
    // One use of location and two of the camera, which the page words as "once" and "twice".
    report.apps["com.example.maps"].uses = {{"location", 1, 0, std::nullopt}, {"camera", 2, 0, std::nullopt}};
    const std::string page = PrivacySteps::page(rows, "iPhone", report);
    printAndWait(QString::fromStdString(page), "Privacy checklist");
    ASSERT_EQ(printed, 1);
    const std::string text = words(run("pdftotext", {pdf(), "-"}));
    std::vector<std::string> parts{"Privacy checklist",
                                   "Settings to check on this iPhone. Sorrelby can see what each app can ask for, not "
                                   "what you allowed, so some of these may already be off.",
                                   "Maps & More", "Used location once, camera twice in the week it covers."};
    // The expected titles and paths come from the same step list as the page, so this test checks
    // that they reach the paper, not how they are worded.
    const std::vector<PrivacySteps::Step> steps = PrivacySteps::steps(rows.front(), "iPhone");
    // Three permission purposes and one background mode must give four steps; with fewer, the loop
    // below would check less than it seems to.
    ASSERT_EQ(steps.size(), 4u);
    for (const PrivacySteps::Step& step : steps) {
        parts.push_back(step.title);
        parts.push_back(step.path);
    }
    // Both sides go through words, so a line break inside a long step doesn't count as a
    // difference.
    for (const std::string& part : parts)
        EXPECT_NE(text.find(words(part)), std::string::npos) << part << " in " << text;
}

// Makes the write fail in three ways and checks that the user is told, that the printed signal
// stays silent and that the folder looks as it did before the print.
TEST_F(HTMLPrinting, APDFThatCannotBeWrittenIsReportedAndLeavesNoFile)
{
    // The table has to make a PDF larger than 4096 bytes, or the size limit would never be
    // reached.
    QString html = "<table>";
    for (int row = 1; row <= 300; ++row)
        html += QString("<tr><th>Row %1</th><td>value</td></tr>").arg(row);
    html += "</table>";
    const std::filesystem::path target = pdf().toStdString();
    const struct {
        const char* what;
        bool folderInItsPlace;   // the file can't even be made, also for root
        std::size_t sizeLimit;   // 0 for none; else writes past it fail, as on a full disk
        bool earlierFile;        // a document of an earlier print where the new one goes
    } cases[] = {{"a folder where the file goes", true, 0, false},
                 {"a full disk", false, 4096, false},
                 {"a full disk, over an earlier document", false, 4096, true}};
    const std::string earlier = "an earlier document";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left at the target, be it a folder or a file, so each case
        // starts from an empty place.
        std::filesystem::remove_all(target);
        if (c.folderInItsPlace)
            std::filesystem::create_directory(target);
        if (c.earlierFile)
            std::ofstream(target) << earlier;
        // Both stay empty when no alert shows, and the comparisons below then fail.
        std::optional<QString> text, reason;
        // The alert's text and reason, closing it as soon as it shows.
        QTimer catcher;
        // The alert runs its own event loop and holds up the print call's caller until it is
        // closed, so only something like a timer can reach it. The timer repeats, as the alert may
        // not be there yet at the first tick.
        QObject::connect(&catcher, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text();
                reason = box->informativeText();
                box->accept();
            }
        });
        catcher.start(10);
        {
            // The limit ends with this block, before the checks and before the next case writes
            // its earlier document.
            std::optional<DeviceCoreTest::FileSizeLimit> limit;
            if (c.sizeLimit > 0)
                limit.emplace(c.sizeLimit);
            printAndWait(html, "Rows");
        }
        // The counter is never reset between the cases, so it also shows that none of the earlier
        // ones reported success.
        EXPECT_EQ(printed, 0);
        EXPECT_EQ(text, "The page couldn't be printed.");
        EXPECT_TRUE(reason && !reason->isEmpty());
        EXPECT_EQ(std::filesystem::is_directory(target), c.folderInItsPlace);
        // Lists the whole folder and not just the target, so a partly written file under another
        // name would be found too.
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(target.parent_path()))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, c.folderInItsPlace || c.earlierFile ? std::vector<std::string>{"out.pdf"}
                                                            : std::vector<std::string>{})
            << "no part of a document stays behind";
        if (c.earlierFile) {
            std::ifstream kept(target);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), earlier) << "the earlier one stays";
        }
    }
    // With room again the same job prints whole.
    std::filesystem::remove_all(target);
    // Shows that a failed job leaves the shared printer usable: the counter goes from 0 to 1, and
    // the last of the 300 rows is in the file.
    printAndWait(html, "Rows");
    EXPECT_EQ(printed, 1);
    EXPECT_NE(run("pdftotext", {pdf(), "-"}).find("Row 300 value"), std::string::npos);
}

TEST_F(HTMLPrinting, TheDialogIsModalOnTheWindow)
{
    QMainWindow window;
    window.show();
    // The printer has to find the window by itself, since print takes only the page and its title.
    // With a window active the dialog gets that window; the report's test, which shows none,
    // expects null.
    QApplication::setActiveWindow(&window);
    printAndWait("<p>page</p>", "Page");
    EXPECT_EQ(windows, std::vector<QWidget*>{&window});
}

} // namespace
} // namespace Sorrelby
