/*
 * Checks the ways a reinstall list, an app list or an HTML page leaves the app: saved through a
 * panel, opened in a browser, shared from a menu, or printed. The fixture replaces the save panel
 * with a function that records each request and answers with one fixed path, so a test can read
 * back both what was asked and what was written. Expected contents come from the model itself. The
 * print test prints to a PDF and inspects it with the pdfinfo and pdftotext programs, which must
 * be installed. The chooser, the print dialog and HOME outlive a single test, so whatever replaces
 * them has to be undone.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/sharing/Exporters.h"
#include "SorrelbyApp/views/sharing/SavePanel.h"
#include "SorrelbyApp/views/widgets/HTMLPrinter.h"

#include "SorrelbyApp/model/RowTestSupport.h"

#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>

#include <fstream>

namespace Sorrelby {
namespace {

using namespace RowTest;

// Binary mode keeps line endings as they are on disk. A file that can't be opened gives an empty
// string, so a missing export shows up as a failed comparison.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class ExportersTest : public ViewTest::ModelWidgetTest {
protected:
    // Requests in the order they were made; a test either clears this between saves or indexes by
    // the number of saves so far.
    std::vector<SavePanel::Request> asked;
    // Every save goes to this one path, so reading it gives the result of the latest save.
    std::filesystem::path chosen = world.root / "chosen.out";
    // Taken when the fixture is built, before a test body can point HOME elsewhere.
    QByteArray home = qgetenv("HOME");

    void SetUp() override
    {
        SavePanel::setChooser([this](QWidget*, const SavePanel::Request& request) -> std::optional<QString> {
            asked.push_back(request);
            return QString::fromStdString(chosen.string());
        });
        // The device name matters: it turns up in the file names the dialog proposes.
        DeviceCore::DeviceInfo info{"UDID-A", "Anna's iPhone", "iPhone15,2", "17.5", false, "iPhone", "USB"};
        model->setDeviceInfo(info);
        model->setConnectionState(DeviceCore::ConnectionState::ready(info));
        // Tests tick apps by identifier but look for the display names in the printed text.
        model->setApps({app("com.example.notes", [](InstalledApp& a) { a.displayName = "Notes Plus"; }),
                        app("com.example.run", [](InstalledApp& a) { a.displayName = "Runner"; })});
    }
    void TearDown() override
    {
        // The chooser captures this fixture, so it has to go before the fixture does.
        SavePanel::setChooser({});
        qputenv("HOME", home);
        ViewTest::ModelWidgetTest::TearDown();
    }
};

TEST_F(ExportersTest, TheReinstallListIsSavedInEachFormWithItsDialog)
{
    struct Case {
        ReinstallListFormat format;
        QString filter;
        QString suffix;
        std::string name;
    };
    const Case cases[] = {
        {ReinstallListFormat::markdown, "Markdown (*.md)", "md", "Apps to install on a new iPhone (Anna's iPhone).md"},
        {ReinstallListFormat::csv, "CSV (*.csv)", "csv", "Apps to install on a new iPhone (Anna's iPhone).csv"},
        {ReinstallListFormat::html, "HTML (*.html)", "html", "Apps to install on a new iPhone (Anna's iPhone).html"},
    };
    // One ticked and one unticked app, so the contents cover both states.
    model->setReinstallTicked("com.example.run", true);
    for (const Case& each : cases) {
        // With the list emptied on each pass, a size of 1 means this format asked exactly once.
        asked.clear();
        Exporters::saveReinstallList(*model, each.format, false, nullptr);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].nameFilter, each.filter);
        EXPECT_EQ(asked[0].defaultSuffix, each.suffix);
        EXPECT_EQ(asked[0].proposedName, each.name);
        EXPECT_EQ(asked[0].message, "Save the reinstall list.");
        EXPECT_EQ(asked[0].startFolder, std::nullopt); // the Desktop
        // The chosen path ends in .out for all three formats, so the content must follow the
        // format argument and not the file's suffix.
        EXPECT_EQ(readFile(chosen), model->reinstallListContent(each.format));
    }
}

TEST_F(ExportersTest, ICloudDriveIsWhereTheDialogStartsOnlyWhenItIsThere)
{
    const std::filesystem::path home = world.root / "home";
    std::filesystem::create_directories(home);
    // The drive is looked for under HOME; an empty one makes the result independent of the machine
    // the test runs on.
    qputenv("HOME", QByteArray::fromStdString(home.string()));
    Exporters::saveReinstallList(*model, ReinstallListFormat::markdown, true, nullptr);
    const std::filesystem::path drive = home / "Library" / "Mobile Documents" / "com~apple~CloudDocs";
    // The same call is made before and after the folder appears, so an answer remembered from the
    // first call would fail the second.
    std::filesystem::create_directories(drive);
    Exporters::saveReinstallList(*model, ReinstallListFormat::markdown, true, nullptr);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].message, "iCloud Drive isn't set up on this computer, so choose another place.");
    EXPECT_EQ(asked[0].startFolder, std::nullopt);
    EXPECT_EQ(asked[1].message, "Save into iCloud Drive; it appears in the Files app on your devices.");
    EXPECT_EQ(asked[1].startFolder, QString::fromStdString(drive.string()));
}

TEST_F(ExportersTest, TheAppListAndAnyPageAreSavedAsTheyAre)
{
    Exporters::saveAppListCSV(*model, nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].nameFilter, "CSV (*.csv)");
    EXPECT_EQ(asked[0].proposedName, model->appListFileName());
    EXPECT_EQ(asked[0].message,
              "Save the list of every app on the iPhone, with sizes and store details, as a spreadsheet.");
    EXPECT_EQ(readFile(chosen), model->inventoryCSV());

    // An entity and a non-ASCII letter: the page must arrive byte for byte, neither escaped again
    // nor re-encoded.
    const std::string page = "<!doctype html><title>Check-up: A &amp; B</title><p>Caf\u00E9</p>";
    Exporters::saveHTMLPage(page, "Check-up: A/B.html", nullptr);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].nameFilter, "HTML (*.html)");
    EXPECT_EQ(asked[1].proposedName, "Check-up: A/B.html"); // the dialog makes it safe for the disk
    EXPECT_EQ(asked[1].message, "Save the page as a file you can open in any browser.");
    EXPECT_EQ(readFile(chosen), page);
}

TEST_F(ExportersTest, OpeningAndSharingWriteOnePageOrNothing)
{
    std::vector<QUrl> opened;
    // Takes the browser's place and only records the addresses.
    const auto opener = [&](const QUrl& url) { opened.push_back(url); };
    const std::filesystem::path exports = world.root / "Exports";
    Exporters::openReinstallListInBrowser(*model, opener, exports);
    // Ticking between the two openings changes the list. The address stays the same, so the
    // content check below shows that the second opening replaced the first page.
    model->setReinstallTicked("com.example.notes", true);
    Exporters::openReinstallListInBrowser(*model, opener, exports);
    const std::filesystem::path page = exports / "Apps to install on a new iPhone.html";
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(page.string())));
    EXPECT_EQ(opened[1], opened[0]);
    EXPECT_EQ(readFile(page), model->reinstallListContent(ReinstallListFormat::html));

    QWidget anchor;
    ShareMenu* menu = Exporters::shareReinstallList(*model, &anchor, opener, exports);
    ASSERT_TRUE(menu);
    // Saving a copy goes through the fixture's chooser, which is why the result is read from its
    // path.
    menu->saveCopy();
    EXPECT_EQ(readFile(chosen), model->reinstallListContent(ReinstallListFormat::html));
    menu->close();

    // A file where the folder should be: nothing opens and no menu shows.
    std::ofstream(world.root / "Blocked") << "x";
    opened.clear();
    Exporters::openReinstallListInBrowser(*model, opener, world.root / "Blocked");
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(Exporters::shareReinstallList(*model, &anchor, opener, world.root / "Blocked"), nullptr);
    // The folder is usable here; a missing anchor alone is enough to get no menu.
    EXPECT_EQ(Exporters::shareReinstallList(*model, nullptr, opener, exports), nullptr);
}

// Returns standard output only. A program that doesn't start or finish within 30 seconds fails the
// test but doesn't stop it, so the caller may get empty or partial text.
std::string run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
    return process.readAllStandardOutput().toStdString();
}

TEST_F(ExportersTest, TheReinstallListPrintsWithItsTitleNamesAndTicks)
{
    const QString pdf = QString::fromStdString((world.root / "list.pdf").string());
    // The dialog function receives the printer before anything is drawn, so it can redirect the
    // job to a PDF; returning true lets the job go ahead. It refers to a local variable and must
    // be removed before the test ends.
    HTMLPrinter::shared().setDialog([&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    model->setReinstallTicked("com.example.run", true);
    Exporters::printReinstallList(*model);
    EXPECT_EQ(HTMLPrinter::shared().jobTitle(), "Apps to install on a new iPhone");
    // Lets queued work run before the dialog is removed and the PDF is read.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    HTMLPrinter::shared().setDialog({});
    EXPECT_NE(run("pdfinfo", {pdf}).find("Apps to install on a new iPhone"), std::string::npos);
    const std::string text = run("pdftotext", {pdf, "-"});
    for (const char* part : {"Notes Plus", "Runner", "\u2611"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    // Counts matches that don't overlap, resuming after each one. The part must not be empty, or
    // the search would never move on.
    const auto count = [&](const std::string& part) {
        std::size_t found = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
            ++found;
        return found;
    };
    EXPECT_EQ(count("\u2611"), 1u) << "only the ticked entry";
    EXPECT_EQ(count("\u2610"), 1u) << "the other one unticked";
    EXPECT_EQ(text.find("tap Get"), std::string::npos) << "the hint is for the phone's screen";

    // Every word lies inside the 36-point margins of its page.
    const QString boxes = QString::fromStdString(run("pdftotext", {"-bbox", pdf, "-"}));
    // Only the first match is used, so words on later pages are measured against the first page's
    // size too.
    const QRegularExpression page(R"re(<page width="([\d.]+)" height="([\d.]+)">)re");
    const QRegularExpression word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">)re");
    const QRegularExpressionMatch size = page.match(boxes);
    ASSERT_TRUE(size.hasMatch());
    const double width = size.captured(1).toDouble(), height = size.captured(2).toDouble();
    int words = 0;
    for (auto it = word.globalMatch(boxes); it.hasNext(); ++words) {
        const QRegularExpressionMatch box = it.next();
        // Half a point is allowed for rounding: on a page 612 points wide, words must lie between
        // 35.5 and 576.5.
        EXPECT_GE(box.captured(1).toDouble(), 36 - 0.5);
        EXPECT_GE(box.captured(2).toDouble(), 36 - 0.5);
        EXPECT_LE(box.captured(3).toDouble(), width - 36 + 0.5);
        EXPECT_LE(box.captured(4).toDouble(), height - 36 + 0.5);
    }
    // Without this, a pattern that matched no words would let the loop pass unnoticed.
    EXPECT_GT(words, 0);
}

} // namespace
} // namespace Sorrelby
