/*
 * Tests saving, opening and revealing an HTML page, with a temporary folder as the disk and a
 * recorder in place of the desktop's URL opener. A save goes through the chooser stored in
 * SavePanel, which answer() replaces by a fixed reply. Opening writes a copy into the exports
 * folder and hands its URL to the recorder. The chooser is static state, so each test has to leave
 * it reset.
 */
#include "SorrelbyApp/views/sharing/SavePanel.h"
#include "SorrelbyApp/views/sharing/ShareMenu.h"

#include "SorrelbyApp/model/stores/StoreFiles.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <fstream>

namespace Sorrelby {
namespace {

// The accented letter would expose a change of encoding on the way to disk, and the slash in the
// name cannot stand in a file name: the save panel is still offered "A/B", while the exported copy
// becomes "A-B".
const PhonePageFile page{"<!doctype html><p>Caf\u00E9</p>\n", "Apps from A/B.html"};

// Member order matters: base is built from root, and exports from base. The temporary folder goes
// with the fixture.
struct ShareMenuTest : ::testing::Test {
    QTemporaryDir root;
    std::filesystem::path base = root.path().toStdString();
    std::filesystem::path exports = base / "Exports";
    std::vector<QUrl> opened;
    std::optional<SavePanel::Request> asked;

    // ShareMenu is a QObject and cannot be copied, so this has to return the temporary directly.
    // The opener holds a pointer to the fixture, which must outlive the menu.
    ShareMenu menu() { return ShareMenu([] { return page; }, nullptr, [this](const QUrl& url) { opened.push_back(url); }, exports); }
    void answer(std::optional<QString> path)
    {
        // The path is captured by value because the chooser runs after answer() has returned;
        // nullopt plays a cancelled dialog.
        SavePanel::setChooser([this, path](QWidget*, const SavePanel::Request& request) {
            asked = request;
            return path;
        });
    }
    // The chooser captures this fixture, so leaving it set would give the next user a dangling
    // pointer.
    void TearDown() override { SavePanel::setChooser({}); }
};

// The alert's text and reason, closing it as soon as it shows.
struct AlertCatcher {
    QString text;
    QString reason;
    AlertCatcher()
    {
        // The timer fires once an event loop runs, here the one of the modal alert, so the catcher
        // must be made before the call that fails. Without an active message box both strings stay
        // empty.
        QTimer::singleShot(0, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text();
                reason = box->informativeText();
                box->accept();
            }
        });
    }
};

TEST_F(ShareMenuTest, SaveACopyWritesThePageByteForByte)
{
    const std::filesystem::path chosen = base / "saved.html";
    answer(QString::fromStdString(chosen.string()));
    ShareMenu share = menu();
    std::vector<QString> titles;
    for (QAction* action : share.actions())
        titles.push_back(action->text());
    EXPECT_EQ(titles, (std::vector<QString>{"Save a Copy\u2026", "Open", "Show in Folder"}));
    share.saveCopy();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->proposedName, "Apps from A/B.html");
    EXPECT_EQ(asked->message, "Save the page as a file you can open in any browser.");
    EXPECT_EQ(asked->defaultSuffix, "html");
    EXPECT_EQ(StoreFiles::readFile(chosen, 1024), page.html);

    QFileDialog dialog;
    // The dialog is set up from the recorded request but never run, so its settings can be read
    // without blocking.
    SavePanel::prepare(dialog, *asked);
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog.windowTitle(), "Save the page as a file you can open in any browser.");
    EXPECT_EQ(dialog.nameFilters(), QStringList{"Web page (*.html)"});

    answer(std::nullopt);
    // The earlier file is removed first, so that a write after the cancel would show.
    std::filesystem::remove(chosen);
    share.saveCopy();
    EXPECT_FALSE(std::filesystem::exists(chosen)) << "cancelling writes nothing";
    EXPECT_TRUE(opened.empty());
}

TEST_F(ShareMenuTest, AFailedSaveShowsTheAlertAndKeepsWhatWasThere)
{
    // A folder where the file goes fails even for root.
    const std::filesystem::path taken = base / "taken.html";
    std::filesystem::create_directory(taken);
    std::ofstream(taken / "inside") << "kept";
    answer(QString::fromStdString(taken.string()));
    AlertCatcher alert;
    EXPECT_FALSE(SavePanel::save(nullptr, {"Web page (*.html)", "html", "x.html", "m", std::nullopt}, page.html));
    EXPECT_EQ(alert.text, "The file couldn't be saved.");
    EXPECT_FALSE(alert.reason.isEmpty());
    EXPECT_TRUE(std::filesystem::is_directory(taken));
    EXPECT_EQ(StoreFiles::readFile(taken / "inside", 64), "kept");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(base))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"taken.html"}) << "no temporary file stays behind";
}

TEST_F(ShareMenuTest, OpenAndShowInFolderHandOverOneCopy)
{
    ShareMenu share = menu();
    share.open();
    share.open();
    const std::filesystem::path copy = exports / "Apps from A-B.html";
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(copy.string())));
    EXPECT_EQ(opened[1], opened[0]);
    EXPECT_EQ(StoreFiles::readFile(copy, 1024), page.html);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(exports), {}), 1);
    // The mask keeps the nine permission bits: the owner has all three, group and others none.
    EXPECT_EQ(std::filesystem::status(exports).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    share.showInFolder();
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[2], QUrl::fromLocalFile(QString::fromStdString(exports.string())));

    // A file where the Exports folder goes: nothing to open, nothing opened.
    std::filesystem::remove_all(exports);
    std::ofstream(exports) << "not a folder";
    // Three URLs were recorded above; clearing them makes the final check speak for the blocked
    // folder alone.
    opened.clear();
    share.open();
    share.showInFolder();
    EXPECT_TRUE(opened.empty());

    auto* button = ShareMenu::button([] { return page; }, nullptr);
    EXPECT_EQ(button->text(), "Share\u2026");
    EXPECT_TRUE(qobject_cast<ShareMenu*>(button->menu()));
    // Made without a parent, the button belongs to the test.
    delete button;
}

} // namespace
} // namespace Sorrelby
