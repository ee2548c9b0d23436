/*
 * Opens a folder chooser's dialog on a real window and checks how the request shapes it and what
 * comes back. The open helper starts a coroutine that awaits the answer and pumps events until the
 * dialog is visible. The test then rejects or accepts that dialog and pumps again until the answer
 * arrives.
 */
#include "SorrelbyApp/views/widgets/FileDialogFolderChooser.h"

#include "SorrelbyApp/views/ViewsTestSupport.h"

#include <QFileDialog>

namespace Sorrelby {
namespace {

struct Opened {
    QWidget window;
    FileDialogFolderChooser chooser{[this] { return &window; }};
    // The outer optional is empty until the coroutine ends; the inner one is empty when the dialog
    // was rejected.
    std::optional<std::optional<std::filesystem::path>> answer;
    QCoro::Task<> task;
};

void open(Opened& opened, FolderChooser::Request request)
{
    opened.window.show();
    // The closure dies at the end of this statement, while its parameters live on in the
    // coroutine's frame. Captures would dangle after the first suspension.
    opened.task = [](Opened& o, FolderChooser::Request r) -> QCoro::Task<> {
        o.answer = co_await o.chooser.chooseFolder(std::move(r));
    }(opened, std::move(request));
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return opened.chooser.openDialog() && opened.chooser.openDialog()->isVisible(); }));
}

TEST(FileDialogFolderChooserTest, ShowsFoldersWithTheLabelAndMessageAndAnswersTheChoice)
{
    QTemporaryDir folder;
    const std::filesystem::path start = folder.path().toStdString();
    std::filesystem::create_directory(start / "Videos");
    FolderChooser::Request request;
    request.acceptLabel = "Copy Here";
    request.message = "Choose where to copy 3 files from the iPhone.";
    request.startFolder = start;

    Opened rejected;
    open(rejected, request);
    QFileDialog* dialog = rejected.chooser.openDialog();
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory) << "existing folders only";
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_FALSE(dialog->testOption(QFileDialog::ReadOnly)) << "new folders allowed";
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Copy Here");
    EXPECT_EQ(dialog->windowTitle(), QString::fromStdString(request.message));
    // Canonical paths on both sides, since the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->parentWidget(), &rejected.window);
    dialog->reject();
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return rejected.answer.has_value(); }));
    EXPECT_EQ(*rejected.answer, std::nullopt) << "none when rejected";

    Opened accepted;
    open(accepted, request);
    accepted.chooser.openDialog()->setDirectory(QString::fromStdString((start / "Videos").string()));
    // QFileDialog declares accept protected, so the call goes through the public virtual of
    // QDialog.
    static_cast<QDialog*>(accepted.chooser.openDialog())->accept(); // the dialog's own accept, as its button
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return accepted.answer.has_value(); }));
    ASSERT_TRUE(*accepted.answer);
    EXPECT_EQ(std::filesystem::canonical(**accepted.answer), std::filesystem::canonical(start / "Videos"));
}

} // namespace
} // namespace Sorrelby
