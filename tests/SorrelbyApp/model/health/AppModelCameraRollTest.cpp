/*
 * Tests listing a simulated iPhone's Camera Roll and copying items from it to a folder on the
 * computer. A listing has to come first, because the copy takes items from it and belongs to the
 * connection that produced it. The copy asks the chooser for a folder, finds a free name for each
 * item, and reports through one message line, which the tests record and wait on. The last test
 * exercises the naming and reserving of target files directly.
 */
#include "SorrelbyApp/model/HealthTestSupport.h"

#include "SorrelbyApp/model/health/CopyDestination.h"

#include <QTemporaryDir>

#include <fstream>

namespace Sorrelby {
namespace {

using namespace HealthTesting;
using DeviceCore::CameraRollItem;

class CameraRoll : public HealthTest {
protected:
    // Must stay declared before videos, whose initializer reads its path; members are initialized
    // in order of declaration. The folder is removed with the fixture.
    QTemporaryDir computer;
    std::filesystem::path videos = std::filesystem::path(computer.path().toStdString()) / "Videos";
    std::shared_ptr<FakeChooser> chooser = std::make_shared<FakeChooser>();
    std::vector<std::string> messages; // every status line shown

    void SetUp() override
    {
        std::filesystem::create_directories(videos);
        chooser->answer = videos;
    }

    void connectWithChooser()
    {
        addPhone();
        connect();
        model->setFolderChooser(chooser);
        // Clearing the line also raises the signal, but no entry is added for it, so the list
        // holds just the texts shown.
        QObject::connect(model.get(), &AppModel::cameraRollMessageChanged, model.get(), [this] {
            if (model->cameraRollMessage())
                messages.push_back(*model->cameraRollMessage());
        });
    }

    // Needs a finished listing, as it dereferences the optional. The reference points into the
    // model's list, so the tests copy the item before another read can replace it. An unknown path
    // throws, which fails the test.
    const CameraRollItem& item(const std::string& path) const
    {
        for (const auto& each : *model->cameraRoll())
            if (each.path == path)
                return each;
        throw std::out_of_range(path);
    }

    // A copy that runs shows two lines, one at the start and one with the outcome, so waiting for
    // 2 means waiting for the end. The list has to be cleared before the next copy, or the old
    // lines satisfy the wait at once.
    bool copied(std::size_t count)
    {
        return ModelTest::eventually([&] { return messages.size() >= count; });
    }
};

TEST_F(CameraRoll, OneListingAtATimeAndAFailedOneClearsTheLast)
{
    connectWithChooser();
    model->readCameraRoll();
    // The second call comes while the first read is still running and must not start another; the
    // count of directory reads below proves it.
    model->readCameraRoll();
    EXPECT_TRUE(model->isReadingCameraRoll());
    ASSERT_TRUE(ModelTest::eventually([&] { return !model->isReadingCameraRoll(); }));
    EXPECT_EQ(phone.gate->arrived("AFC readDirectory /DCIM"), 1u) << "one read only";
    ASSERT_TRUE(model->cameraRoll());
    ASSERT_EQ(model->cameraRoll()->size(), 6u);
    EXPECT_EQ(model->cameraRoll()->front().path, "/DCIM/100APPLE/IMG_0002.MOV") << "as the session gave them";
    EXPECT_FALSE(model->cameraRollMessage());

    // Refusing the file service makes the next read fail, and the earlier listing must then go and
    // not linger beside the error.
    sim.simulator.update(phone.muxID, [](DeviceSim::SimulatedDevice& device) {
        device.lockdown.refusedServices["com.apple.afc"] = "InvalidService";
    });
    model->readCameraRoll();
    ASSERT_TRUE(ModelTest::eventually([&] { return !model->isReadingCameraRoll(); }));
    EXPECT_FALSE(model->cameraRoll());
    EXPECT_EQ(model->cameraRollMessage(), std::optional<std::string>("Couldn't read the Camera Roll. Try again."));
}

TEST_F(CameraRoll, CopiesNeverReplaceAndSayHowItWent)
{
    connectWithChooser();
    model->readCameraRoll();
    ASSERT_TRUE(ModelTest::eventually([&] { return model->cameraRoll().has_value(); }));
    // The first two items have the same file name in different folders, and the owner's file holds
    // that name too. They therefore land as "IMG_0001 2.MOV" and "IMG_0001 3.MOV", and their
    // different sizes show that they were not mixed up.
    const CameraRollItem first = item("/DCIM/100APPLE/IMG_0001.MOV");
    const CameraRollItem second = item("/DCIM/101APPLE/IMG_0001.MOV");
    const CameraRollItem other = item("/DCIM/100APPLE/IMG_0002.MOV");
    // The owner's own file of that name stays as it is.
    { std::ofstream(videos / "IMG_0001.MOV") << "mine"; }

    model->copyCameraRollItems({first, second, other});
    ASSERT_TRUE(copied(2));
    ASSERT_EQ(chooser->asked.size(), 1u);
    EXPECT_EQ(chooser->asked[0].acceptLabel, "Copy Here");
    EXPECT_EQ(chooser->asked[0].message, "Choose where to copy 3 files from the iPhone.");
    EXPECT_EQ(messages, (std::vector<std::string>{"Copying 3 files\u2026", "Copied 3 files to Videos."}));
    EXPECT_EQ(readText(videos / "IMG_0001.MOV"), "mine");
    EXPECT_EQ(std::filesystem::file_size(videos / "IMG_0001 2.MOV"), static_cast<std::uintmax_t>(first.bytes));
    EXPECT_EQ(std::filesystem::file_size(videos / "IMG_0001 3.MOV"), static_cast<std::uintmax_t>(second.bytes));
    EXPECT_NE(first.bytes, second.bytes) << "two files with their own bytes";
    EXPECT_EQ(std::filesystem::file_size(videos / "IMG_0002.MOV"), static_cast<std::uintmax_t>(other.bytes));

    // A single item: the singular in both lines; a link in the way counts as taken and is not followed.
    messages.clear();
    // The plain name is taken by the copy above and " 2" by this link, so the file goes to " 3".
    // Writing through the link would have created elsewhere.MOV.
    std::filesystem::create_symlink(videos / "elsewhere.MOV", videos / "IMG_0002 2.MOV");
    model->copyCameraRollItems({other});
    ASSERT_TRUE(copied(2));
    EXPECT_EQ(chooser->asked.back().message, "Choose where to copy IMG_0002.MOV from the iPhone.");
    EXPECT_EQ(messages, (std::vector<std::string>{"Copying 1 file\u2026", "Copied 1 file to Videos."}));
    EXPECT_FALSE(std::filesystem::exists(videos / "elsewhere.MOV"));
    EXPECT_TRUE(std::filesystem::exists(videos / "IMG_0002 3.MOV"));

    // One that the session refuses, and one whose name may not become a file: the rest failed.
    messages.clear();
    CameraRollItem outside = other;
    outside.path = "/Books/Guide.epub";
    CameraRollItem dots = other;
    dots.path = "/DCIM/100APPLE/..";
    // The good item stands between the two bad ones, so a failure must not stop those that follow.
    model->copyCameraRollItems({outside, other, dots});
    ASSERT_TRUE(copied(2));
    EXPECT_EQ(messages.back(), "Copied 1 of 3; the rest failed.");
    EXPECT_FALSE(std::filesystem::exists(videos / "Guide.epub"));

    // A cancelled panel copies nothing and leaves the line.
    messages.clear();
    chooser->answer.reset();
    model->copyCameraRollItems({other});
    // A cancelled panel gives no message to wait for, so the test waits until no task is running
    // before it looks.
    ModelTest::pumpUntil([] { return Sorrelby::runningTasks() == 0; }, 5);
    EXPECT_TRUE(messages.empty());
    // Clearing the test's list did not touch the model, whose line still shows the outcome of the
    // copy before.
    EXPECT_EQ(model->cameraRollMessage(), std::optional<std::string>("Copied 1 of 3; the rest failed."));

    // No chooser installed, or nothing to copy: nothing happens.
    model->setFolderChooser(nullptr);
    model->copyCameraRollItems({other});
    model->setFolderChooser(chooser);
    model->copyCameraRollItems({});
    // Three copies and the cancelled one asked for a folder; the last two calls returned without
    // asking.
    EXPECT_EQ(chooser->asked.size(), 4u);
}

TEST_F(CameraRoll, PartialFailureCountsTwoOfThree)
{
    connectWithChooser();
    model->readCameraRoll();
    ASSERT_TRUE(ModelTest::eventually([&] { return model->cameraRoll().has_value(); }));
    const std::vector<CameraRollItem> all = *model->cameraRoll();
    CameraRollItem refused = all[0];
    // The path lies in a listed folder but names no file on the phone, so this item fails while
    // its neighbours succeed.
    refused.path = "/DCIM/100APPLE/missing.MOV";
    model->copyCameraRollItems({all[0], refused, all[1]});
    ASSERT_TRUE(copied(2));
    EXPECT_EQ(messages.back(), "Copied 2 of 3; the rest failed.");
    EXPECT_FALSE(std::filesystem::exists(videos / "missing.MOV")) << "no empty file is left for a failed copy";
}

// A folder panel during which the owner does something else in the window.
struct ChooserMeanwhile final : FolderChooser {
    std::filesystem::path answer;
    // Has to be set before the panel is used, since calling an empty std::function throws.
    std::function<void()> meanwhile;
    QCoro::Task<std::optional<std::filesystem::path>> chooseFolder(Request) override
    {
        // Runs before the folder is handed back, so the copy goes on after the device has changed.
        meanwhile();
        std::optional<std::filesystem::path> chosen = answer;
        co_return chosen;
    }
};

TEST_F(CameraRoll, ACopyIsOfTheConnectionWhoseFilesWereListed)
{
    // The iPad has a file of the same path with bytes of its own.
    addPhone();
    pad.emplace();
    // With the same path on the iPad, a copy through the wrong connection would succeed unnoticed;
    // the size of 777777 and the count of opens set the two files apart.
    add(*pad, "ipad.json", [](json& content) {
        content["files"]["media"] = json::parse(R"([{"name": "DCIM", "entries": [{"name": "100APPLE", "entries": [
            {"name": "IMG_0002.MOV", "size": 777777}]}]}])");
    });
    connectWithChooser();
    const std::string phoneUDID = phone.udid;
    // In the second case the phone is current again when the panel closes, but over a new
    // connection, and the old listing is not valid for that one either.
    const struct {
        const char* what;
        std::vector<std::string> meanwhile; // the devices chosen while the folder panel is open
    } cases[] = {
        {"another device chosen", {pad->udid}},
        {"another device, then the listed one again", {pad->udid, phoneUDID}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first round leaves the iPad chosen, so the phone has to be brought back before it is
        // listed.
        if (model->deviceInfo()->udid != phoneUDID)
            switchTo(phoneUDID);
        model->readCameraRoll();
        ASSERT_TRUE(ModelTest::eventually([&] { return model->cameraRoll().has_value(); }));
        const CameraRollItem listed = item("/DCIM/100APPLE/IMG_0002.MOV");
        // The counts run on across rounds, so each round compares with its own starting value.
        const std::size_t padOpens = pad->gate->arrived("AFC fileOpen /DCIM/100APPLE/IMG_0002.MOV");
        const std::size_t phoneOpens = phone.gate->arrived("AFC fileOpen /DCIM/100APPLE/IMG_0002.MOV");

        auto panel = std::make_shared<ChooserMeanwhile>();
        panel->answer = videos;
        panel->meanwhile = [&] {
            for (const std::string& udid : c.meanwhile)
                switchTo(udid);
        };
        model->setFolderChooser(panel);
        // Without this the line left by the first round would end the wait of the second too
        // early.
        model->setCameraRollMessage(std::nullopt);
        model->copyCameraRollItems({listed});
        ASSERT_TRUE(ModelTest::eventually([&] { return model->cameraRollMessage().has_value(); }));
        ModelTest::pumpUntil([] { return Sorrelby::runningTasks() == 0; }, 5);
        EXPECT_EQ(model->cameraRollMessage(),
                  std::optional<std::string>(
                      "Nothing was copied: the connection to the iPhone whose Camera Roll was listed has ended."));
        EXPECT_TRUE(std::filesystem::is_empty(videos)) << "nothing written, nothing reserved";
        EXPECT_EQ(pad->gate->arrived("AFC fileOpen /DCIM/100APPLE/IMG_0002.MOV"), padOpens);
        EXPECT_EQ(phone.gate->arrived("AFC fileOpen /DCIM/100APPLE/IMG_0002.MOV"), phoneOpens);
    }
}

TEST(CopyDestination, FreeNamesAndPlainNames)
{
    struct Case {
        const char* name;
        int n;
        const char* candidate;
    };
    // Number 1 is the name itself. Later numbers go before the last extension, so "a.b.mov"
    // becomes "a.b 2.mov", and a leading dot does not start an extension: ".hidden" becomes
    // ".hidden 3".
    const Case cases[] = {{"IMG_0001.MOV", 1, "IMG_0001.MOV"}, {"IMG_0001.MOV", 2, "IMG_0001 2.MOV"},
                          {"IMG_0001.MOV", 11, "IMG_0001 11.MOV"}, {"clip", 2, "clip 2"},
                          {".hidden", 3, ".hidden 3"},          {"a.b.mov", 2, "a.b 2.mov"}};
    for (const Case& c : cases)
        EXPECT_EQ(CopyDestination::candidate(c.name, c.n), c.candidate) << c.name << " " << c.n;
    for (const std::string& bad : {std::string(), std::string("."), std::string(".."), std::string("a/b"),
                                  std::string("a\0b", 3)})
        EXPECT_FALSE(CopyDestination::isPlainName(bad)) << bad;
    EXPECT_TRUE(CopyDestination::isPlainName("IMG_0001.MOV"));

    QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    std::filesystem::create_directory(root / "IMG.MOV");
    const auto reserved = CopyDestination::reserve(root, "IMG.MOV");
    ASSERT_TRUE(reserved);
    EXPECT_EQ(reserved->filename(), "IMG 2.MOV") << "a folder there counts as taken";
    EXPECT_FALSE(CopyDestination::reserve(root, ".."));
    // Releasing frees the name again: nothing may remain at the reserved path.
    CopyDestination::release(*reserved);
    EXPECT_FALSE(std::filesystem::exists(*reserved));
}

} // namespace
} // namespace Sorrelby
