/*
 * Clears the deletion history through the model and checks the list in memory, the file on disk
 * and the toast together. The file is written first in effect: when that write fails the records
 * must stay, so that the list never claims to be empty while the file is not. One test lets the
 * write succeed, the other blocks it.
 */
#include "SorrelbyApp/model/ModelWorld.h"

#include "SorrelbyApp/model/AppModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace Sorrelby {
namespace {

namespace fs = std::filesystem;

DeletionRecord removed(const std::string& bundleID)
{
    // Records differ only by bundle ID and the name made from it.
    return DeletionRecord(DeviceCore::Date{800'000'000}, "00008120-0000000000000001", "Anna's iPhone", bundleID,
                          "App " + bundleID, 1000, 200, std::string("Games"), std::nullopt, true);
}

std::string fileText(const fs::path& file)
{
    // A file that can't be opened gives an empty text, which still differs from the "[]" of a
    // cleared list.
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class AppModelClearHistoryTest : public ModelTest::ModelFixture {
protected:
    fs::path file() const { return world.root / "data" / "deletions.json"; }
};

TEST_F(AppModelClearHistoryTest, ClearingEmptiesTheListAndTheFileOnlyWhenTheFileIsWritten)
{
    const std::vector<DeletionRecord> records{removed("a"), removed("b")};
    // Both the file and the model are filled, so each has something to lose.
    world.history->save(records);
    model->setDeletionRecords(records);
    model->clearHistory();
    EXPECT_TRUE(model->deletionRecords().empty());
    EXPECT_EQ(fileText(file()), "[]");
    EXPECT_TRUE(world.history->load().empty());
    EXPECT_FALSE(model->toast()) << "clearing that worked says nothing";
}

TEST_F(AppModelClearHistoryTest, AFailedWriteKeepsTheRecordsAndSaysWhyForNineSeconds)
{
    const std::vector<DeletionRecord> records{removed("a"), removed("b")};
    // A folder where the file goes: the list can never be written there.
    fs::create_directories(file());
    model->setDeletionRecords(records);
    model->clearHistory();
    EXPECT_EQ(model->deletionRecords(), records) << "the records stay where the file keeps them";
    ASSERT_TRUE(model->toast());
    EXPECT_EQ(model->toast()->style, Toast::Style::problem);
    EXPECT_EQ(model->toast()->message, "Couldn't clear the deletion history: Is a directory");
    EXPECT_FALSE(model->toast()->action);
    // The toast is still there at 8.9 seconds and gone at 8.9 + 0.1 = 9.
    world.clock->advance(8.9);
    EXPECT_TRUE(model->toast());
    world.clock->advance(0.1);
    EXPECT_FALSE(model->toast());
}

} // namespace
} // namespace Sorrelby
