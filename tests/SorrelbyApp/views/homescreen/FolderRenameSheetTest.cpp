/*
 * Opens the rename sheet on a prepared model, edits its field with simulated keys, and checks what
 * reaches the model. Every test goes through shown(), which puts a request on the model and builds
 * the sheet from that stored request. Closing is therefore seen as the request leaving the model,
 * and the result as the folder's name in whereIs(), the status line and the move count.
 */
#include "PhoneEditingTestSupport.h"

#include "SorrelbyApp/views/homescreen/FolderRenameSheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace Sorrelby {
namespace {

using PhoneEditingTest::EditingTest;

// The folder "Work" (f1, f2) is the fourth item of page 1; "Dock Stuff" (g1, g2) the second of the Dock.
class FolderRenameSheetTest : public EditingTest {
protected:
    QWidget window;

    void SetUp() override
    {
        EditingTest::SetUp();
        window.show();
    }

    // No page means the Dock, and the index counts from zero, so (0, 3) is the fourth item of page
    // 1. The caller owns the sheet: it goes at the end of the test, before its parent window, so
    // the window never deletes it too.
    std::unique_ptr<FolderRenameSheet> shown(std::optional<std::int64_t> page, std::int64_t index, const std::string& name)
    {
        model->setPendingFolderRename(FolderRenameRequest(page, index, name));
        auto sheet = std::make_unique<FolderRenameSheet>(*model->pendingFolderRename(), *model, &window);
        sheet->show();
        drainEvents();
        return sheet;
    }

    // Goes through key events because QLineEdit emits textEdited for a user's edits but not for
    // setText.
    static void retype(QLineEdit* field, const QString& text)
    {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
};

TEST_F(FolderRenameSheetTest, RenameIsOfferedForANameBesidesWhitespace)
{
    const struct {
        const char* name;
        bool offered;
    } cases[] = {{"", false}, {"   ", false}, {" \n\t ", false}, {"Work", true}, {"  a  ", true}};
    for (const auto& c : cases)
        EXPECT_EQ(FolderRenameSheet::canRename(c.name), c.offered) << '"' << c.name << '"';
}

TEST_F(FolderRenameSheetTest, ReturnRenamesEvenABlankNameWhichTheModelRefuses)
{
    auto sheet = shown(0, 3, "Work");
    EXPECT_EQ(sheet->minimumWidth(), FolderRenameSheet::sheetWidth);
    EXPECT_EQ(sheet->titleLabel()->text(), "Rename Folder");
    EXPECT_EQ(sheet->nameField()->text(), "Work");
    EXPECT_EQ(sheet->nameField()->placeholderText(), "Folder name");
    EXPECT_EQ(sheet->focusWidget(), sheet->nameField());
    EXPECT_TRUE(sheet->renameButton()->isEnabled());

    // Three spaces disable the button, yet Return still goes through the rename path. The request
    // is cleared, the folder keeps its name and no move is counted.
    retype(sheet->nameField(), "   ");
    EXPECT_FALSE(sheet->renameButton()->isEnabled());
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    drainEvents();
    EXPECT_FALSE(model->pendingFolderRename());
    EXPECT_EQ(status(), "A folder needs a name.");
    EXPECT_EQ(whereIs("com.x.f1"), "Page 1 \u203A Work #0");
    EXPECT_EQ(model->homeScreenMoveCount(), 0);
}

TEST_F(FolderRenameSheetTest, ANameIsStoredTrimmedOnThePageOrInTheDock)
{
    const struct {
        std::optional<std::int64_t> page;
        std::int64_t index;
        const char* folder;
        const char* app;
        const char* typed;
        const char* where;
        const char* quoted;
    } cases[] = {
        {0, 3, "Work", "com.x.f1", "  Games  ", "Page 1 \u203A Games #0", "Games"},
        {std::nullopt, 1, "Dock Stuff", "com.x.g1", "Tools", "Dock \u203A Tools #0", "Tools"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // Both cases expect exactly one move, so the edit made by the case before must be gone
        // first.
        resetHomeScreen();
        model->discardHomeScreenEdits();
        auto sheet = shown(c.page, c.index, c.folder);
        retype(sheet->nameField(), c.typed);
        // A dialog hands an unhandled Return to its default button. No click here means the field
        // kept the key to itself, so one Return can't rename twice.
        QSignalSpy pressed(sheet->renameButton(), &QPushButton::clicked);
        QTest::keyClick(sheet->nameField(), Qt::Key_Return);
        drainEvents();
        EXPECT_FALSE(model->pendingFolderRename());
        EXPECT_EQ(pressed.count(), 0) << "the field's Return, not the default button as well";
        EXPECT_EQ(whereIs(c.app), c.where);
        EXPECT_EQ(status(), std::string("Renamed the folder to \u201C") + c.quoted +
                                "\u201D. It isn't renamed on the iPhone until you click Apply.");
        EXPECT_EQ(model->homeScreenMoveCount(), 1);
    }
}

TEST_F(FolderRenameSheetTest, CancelKeepsTheNameAndTheStatusLine)
{
    model->setHomeScreenApplyMessage("earlier");
    auto sheet = shown(0, 3, "Work");
    retype(sheet->nameField(), "Other");
    sheet->cancelButton()->click();
    EXPECT_FALSE(model->pendingFolderRename());
    EXPECT_EQ(whereIs("com.x.f1"), "Page 1 \u203A Work #0");
    EXPECT_EQ(status(), "earlier");
}

TEST_F(FolderRenameSheetTest, AMarkedUpNameReadsLiterallyInTheField)
{
    // The layout calls this folder "Work", so the marked-up text can only have come from the
    // request.
    auto sheet = shown(0, 3, "<b>Health & Fitness</b>");
    EXPECT_EQ(sheet->nameField()->text(), "<b>Health & Fitness</b>");
    sheet->renameButton()->click();
    drainEvents();
    EXPECT_EQ(whereIs("com.x.f1"), "Page 1 \u203A <b>Health & Fitness</b> #0");
}

} // namespace
} // namespace Sorrelby
