/*
 * Follows a folder from proposal to finished edit: requestFolder() stores a pending request with a
 * suggested name, a sheet answers it with a copy, and createFolder() or renameFolder() acts only
 * if that request is still the pending one. Taking apart and moving work directly on a page and an
 * index instead, both counted from 0. Edits gather in the model's edited copy, and the message
 * line tells the user what happened. The name suggestion and the text form of a dragged folder are
 * tested without a layout.
 */
#include "SorrelbyApp/model/homescreen/ArrangingTestSupport.h"

#include "SorrelbyApp/model/homescreen/FolderNaming.h"

#include "AppStoreMetadata/StoreLookupResult.h"

namespace Sorrelby {
namespace {

using namespace ArrangingTesting;
using AppStoreMetadata::StoreListing;
using AppStoreMetadata::StoreLookupResult;

// Supplies the shared layout and plays the part of the two sheets, answering a pending request the
// way a user would.
class HomeScreenFolderTest : public ArrangingTest {
protected:
    // Dock a1 a2 "Notes" (in the Dock), a page with b1..b3 and the folder "Work" (w1, w2), and a page
    // holding c1 twice.
    void showFolders()
    {
        // Work comes after b1 to b3, so it is page 0, index 3, the spot the tests below rename,
        // open and take apart.
        show({PlistArray{app("a1"), namedApp("notes", "Notes")},
              join(namedApps("b", 3), {folder("Work", {appList({"w1", "w2"})})}),
              appList({"c1", "c2", "c1"})});
    }
    // The request the New Folder sheet shows, answered with `name`.
    void answerNewFolder(const std::string& name)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, but it does keep
        // the next line from reading an empty optional.
        ASSERT_TRUE(model->pendingNewFolder());
        // Copying the pending request keeps its identity, so createFolder() accepts the answer; a
        // request built anew would be ignored.
        NewFolderRequest answer = *model->pendingNewFolder();
        answer.name = name;
        model->createFolder(answer);
        EXPECT_FALSE(model->pendingNewFolder()) << "the sheet closes";
    }
    void answerRename(std::optional<std::int64_t> page, std::int64_t index, const std::string& name)
    {
        // Nothing has to ask for a rename first: the test makes the request pending itself, then
        // answers a copy of it.
        model->setPendingFolderRename(FolderRenameRequest(page, index, "Work"));
        FolderRenameRequest answer = *model->pendingFolderRename();
        answer.name = name;
        model->renameFolder(answer);
        EXPECT_FALSE(model->pendingFolderRename()) << "the sheet closes";
    }
};

TEST(HomeScreenFolderNamingTest, OneSharedGenreNamesTheFolder)
{
    using Genres = std::vector<std::optional<std::string>>;
    // A genre is used only if all the apps have it, so one missing or empty genre is enough for
    // "New Folder", and so is an empty list. Three long genres are shortened, such as "Social
    // Networking" to "Social"; the others shown are used unchanged.
    const std::pair<Genres, const char*> cases[] = {
        {{"Finance", "Finance"}, "Finance"},
        {{"Finance", "Music"}, "New Folder"},
        {{"Finance", std::nullopt}, "New Folder"},
        {{"Finance", ""}, "New Folder"},
        {{""}, "New Folder"},
        {{"Social Networking"}, "Social"},
        {{"Developer Tools", "Developer Tools"}, "Developer"},
        {{"Magazines & Newspapers"}, "News"},
        {{"Health & Fitness"}, "Health & Fitness"},
        {{"Games"}, "Games"},
        {{}, "New Folder"},
    };
    for (const auto& [genres, name] : cases)
        EXPECT_EQ(FolderNaming::suggestedName(genres), name) << (genres.empty() ? "none" : genres[0].value_or("-"));
}

TEST_F(HomeScreenFolderTest, TheGenresComeFromTheListingElseTheDevice)
{
    // Store data is attached only when a genre is given, so "unlisted" stands for an app with no
    // store data on the device.
    const auto installed = [](const std::string& id, std::optional<std::string> genre) {
        DeviceCore::InstalledApp app;
        app.bundleID = id;
        if (genre) {
            app.store = DeviceCore::StoreMetadata{};
            app.store->genre = genre;
        }
        return app;
    };
    const auto listed = [](std::optional<std::string> genre) {
        StoreListing listing;
        listing.primaryGenre = std::move(genre);
        return StoreLookupResult::listed(listing);
    };
    // "listed" is Music on the device but Finance in its listing, so the result shows which source
    // was used.
    model->setApps({installed("listed", "Music"), installed("noPrimary", "Finance"), installed("emptyPrimary", "Finance"),
                    installed("notListed", "Finance"), installed("unlisted", std::nullopt), installed("device", "Finance")});
    model->setStore({{"listed", listed("Finance")},
                     {"noPrimary", listed(std::nullopt)},
                     {"emptyPrimary", listed("")},
                     {"notListed", StoreLookupResult::notListed()},
                     {"unlisted", StoreLookupResult::notListed()}});
    // "listed" gives Finance, so a pair gives Finance only if the second app also resolves to it;
    // otherwise the name falls back to "New Folder".
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"listed"}, "Finance"},                 // the listing wins over the device's genre
        {{"listed", "noPrimary"}, "Finance"},    // a listing without a primary genre falls back
        {{"listed", "notListed"}, "Finance"},    // so does a result that is no listing
        {{"listed", "device"}, "Finance"},       // and an app without a result
        {{"listed", "emptyPrimary"}, "New Folder"}, // an empty primary genre does not fall back
        {{"listed", "unlisted"}, "New Folder"},
        {{"listed", "not.in.the.listing"}, "New Folder"},
    };
    for (const auto& [ids, name] : cases)
        EXPECT_EQ(model->suggestedFolderName(ids), name) << ids.back();
}

TEST_F(HomeScreenFolderTest, ADropProposesAFolderOrSaysWhyNot)
{
    showFolders();
    // A drop on itself proposes nothing; the check for a pending request after the three drops
    // covers it.
    model->requestFolder("b1", "b1");
    model->requestFolder("b1", "gone");
    EXPECT_EQ(message(), "gone isn't on the Home Screen.");
    // w2 is inside Work, and folders can't be nested, so the line points to the folder itself as
    // the place to drop.
    model->requestFolder("b1", "w2");
    EXPECT_EQ(message(), "A folder can't go inside another folder. Drop B 1 on the folder itself to put it in.");
    EXPECT_FALSE(model->pendingNewFolder());

    // The Dock is no folder: an app dropped on one there makes one.
    model->requestFolder("b2", "notes");
    ASSERT_TRUE(model->pendingNewFolder());
    const NewFolderRequest request = *model->pendingNewFolder();
    ASSERT_TRUE(request.dropped());
    // The dragged app comes first and the target second.
    EXPECT_EQ(*request.dropped(), (NewFolderRequest::Dropped{"b2", "notes"}));
    EXPECT_EQ(request.apps, (std::set<std::string>{"b2", "notes"}));
    EXPECT_EQ(request.name, "New Folder");
    EXPECT_EQ(request.page, 0);
    model->setHomeScreenApplyMessage(std::nullopt);
    // The spaces around the name are trimmed. The target leads both in the sentence and in the
    // folder, which takes the target's slot in the Dock: "a1 notes" becomes "a1 Notes & more[notes
    // b2]".
    answerNewFolder(" Notes & more ");
    EXPECT_EQ(message(), "Made the folder \u201CNotes & more\u201D with Notes and B 2. It isn't on the iPhone until you click Apply.");
    EXPECT_EQ(shown()[0], "a1 Notes & more[notes b2]");
    EXPECT_EQ(model->homeScreenMoveCount(), 1);

    // Each request is its own.
    model->requestFolder("b3", "a1");
    EXPECT_NE(model->pendingNewFolder()->id, request.id);
}

TEST_F(HomeScreenFolderTest, ChosenAppsGoInTheLayoutsOrderEachOnce)
{
    showFolders();
    // Passing a set means choosing apps in the sheet instead of dropping one on another; an empty
    // set is allowed, as the choice can still be made there.
    model->requestFolder(std::set<std::string>{});
    ASSERT_TRUE(model->pendingNewFolder());
    EXPECT_EQ(model->pendingNewFolder()->name, "New Folder");
    EXPECT_TRUE(model->pendingNewFolder()->apps.empty());
    EXPECT_EQ(model->pendingNewFolder()->page, 1) << "the last page";

    NewFolderRequest answer = *model->pendingNewFolder();
    // The sheet may change the selection. "not.there" is skipped, so the sentence counts 3 apps.
    // The others go in as the layout reads: b3, then w1 from inside Work, then c1 from the next
    // page. Work keeps w2, and the new folder goes at the end of page 1.
    answer.apps = {"c1", "w1", "b3", "not.there"};
    answer.name = "Finance";
    model->createFolder(answer);
    EXPECT_EQ(message(), "Made the folder \u201CFinance\u201D with 3 apps. It isn't on the iPhone until you click Apply.");
    // The layout held c1 twice: the folder takes the first and the other stays.
    EXPECT_EQ(shown(), (std::vector<std::string>{"a1 notes", "b1 b2 Work[w2]", "c2 c1 Finance[b3 w1 c1]"}));

    model->requestFolder(std::set<std::string>{"c2"});
    // A blank name falls back to "New Folder" here, whereas a rename to a blank name is refused.
    answerNewFolder("   ");
    EXPECT_EQ(message(), "Made the folder \u201CNew Folder\u201D with 1 app. It isn't on the iPhone until you click Apply.");
    EXPECT_EQ(model->homeScreenMoveCount(), 2);

    // Apps that are nowhere on the Home Screen make no folder, even though the sheet had them ticked.
    model->requestFolder(std::set<std::string>{"not.there", "nor.this"});
    answerNewFolder("Empty");
    EXPECT_EQ(message(), "Pick at least one app for the folder.");
    EXPECT_EQ(model->homeScreenMoveCount(), 2);

    // Without pages the request names page 0.
    show({appList({"a1"})});
    model->requestFolder(std::set<std::string>{"a1"});
    EXPECT_EQ(model->pendingNewFolder()->page, 0);
}

TEST_F(HomeScreenFolderTest, OnlyTheRequestShownIsAnswered)
{
    showFolders();
    model->requestFolder("b2", "b1");
    // Keeps a copy, as a sheet would, so it can be answered after the model has moved on.
    const NewFolderRequest first = *model->pendingNewFolder();
    model->setPendingNewFolder(std::nullopt); // Cancel
    model->createFolder(first);
    EXPECT_FALSE(model->editedHomeScreen()) << "a request whose sheet closed makes nothing";

    model->requestFolder("b3", "b1");
    // The stale answer makes no folder, yet it does clear the newer request.
    model->createFolder(first);
    EXPECT_FALSE(model->pendingNewFolder());
    EXPECT_FALSE(model->editedHomeScreen()) << "nor does an older one while another is shown";

    // Page 0, index 3 really is Work, so the rename fails only because this request was never made
    // pending.
    const FolderRenameRequest rename(0, 3, "Work");
    model->renameFolder(rename);
    EXPECT_FALSE(model->editedHomeScreen());
}

TEST_F(HomeScreenFolderTest, RenamingAndTakingApart)
{
    showFolders();
    // Only white space is left, which trims to nothing, so the old name stays and no edit is made.
    answerRename(0, 3, "  \n");
    EXPECT_EQ(message(), "A folder needs a name.");
    EXPECT_FALSE(model->editedHomeScreen());

    answerRename(0, 3, "\tPlay ");
    EXPECT_EQ(message(), "Renamed the folder to \u201CPlay\u201D. It isn't renamed on the iPhone until you click Apply.");
    EXPECT_EQ(shown()[1], "b1 b2 b3 Play[w1 w2]");
    EXPECT_EQ(model->homeScreenFolders(), (std::vector<AppModel::HomeScreenFolder>{{0, 3, "Play"}}));

    model->setOpenFolder(FolderRef{0, 3});
    // The page and index find the folder; the name passed in is used just for the sentence, spaces
    // and all.
    model->dissolveFolder(0, 3, " Play ");
    EXPECT_EQ(message(), "Took the \u201C Play \u201D folder apart; its apps are back on the page. Click Apply to do the "
                         "same on the iPhone.");
    // The apps take the folder's place in their own order.
    EXPECT_EQ(shown()[1], "b1 b2 b3 w1 w2");
    EXPECT_FALSE(model->openFolder());
    // The rename and the taking apart count; the blank name did not.
    EXPECT_EQ(model->homeScreenMoveCount(), 2);
    EXPECT_TRUE(model->homeScreenFolders().empty());
}

TEST_F(HomeScreenFolderTest, AFolderMoveSaysOnlyWhatWentWrong)
{
    // Each page has 23 apps and a folder at index 23, which makes 24 icons and a full page.
    show({PlistArray{}, join(numberedApps("a", 23), {folder("Work", {appList({"w1"})})}),
          join(numberedApps("b", 23), {folder("Play", {appList({"p1"})})})});
    model->setOpenFolder(FolderRef{0, 23});
    model->setHomeScreenFullPolicy(Policy::refuse);
    model->moveHomeScreenFolder(0, 23, 1, 0);
    EXPECT_EQ(message(), "Couldn't move the folder: page 2 is full.");
    EXPECT_EQ(model->openFolder(), (FolderRef{0, 23})) << "the open folder stays";
    EXPECT_FALSE(model->editedHomeScreen());

    // Pushed on or put elsewhere, a folder's move has no sentence and closes the open folder.
    model->setHomeScreenFullPolicy(Policy::nextPageWithRoom);
    model->setHomeScreenApplyMessage("earlier");
    // Page 1 is full and no page follows it, so the folder gets a new one, page 2.
    model->moveHomeScreenFolder(0, 23, 1, 0);
    EXPECT_EQ(message(), "(none)");
    EXPECT_FALSE(model->openFolder());
    EXPECT_EQ(shown().back(), "Work[w1]") << "on a new page at the end";

    model->setHomeScreenFullPolicy(Policy::pushLastToNextPage);
    model->setOpenFolder(FolderRef{1, 23});
    // The count includes the page just added, so it is 3 here. As a destination it is one past the
    // last index, which asks for a new page; a smaller number would name a page that exists.
    const std::int64_t pages = static_cast<std::int64_t>(model->homeScreen()->pages.size());
    model->moveHomeScreenFolder(1, 23, pages, std::nullopt);
    EXPECT_EQ(message(), "(none)");
    EXPECT_FALSE(model->openFolder());
    EXPECT_EQ(shown().back(), "Play[p1]") << "a new page";
    // The two moves that went through; the refused one is not counted.
    EXPECT_EQ(model->homeScreenMoveCount(), 2);
}

TEST(HomeScreenFolderPayloadTest, PayloadsAreReadStrictly)
{
    using Payload = AppModel::FolderPayload;
    EXPECT_EQ(AppModel::folderPayload(2, 5), "folder:2:5");
    EXPECT_EQ(AppModel::folderPayload(0, 12), "folder:0:12");
    // Writing and reading back must agree, since the text is all that a drag carries of the
    // folder's place.
    EXPECT_EQ(AppModel::parseFolderPayload(AppModel::folderPayload(0, 12)), (Payload{0, 12}));
    // Reading splits at colons and drops empty pieces, so "folder::2::5:" is still 2 and 5, but
    // there must be exactly two numbers. One leading sign is accepted as long as the value is not
    // negative, so -0 reads as 0. The largest 64-bit value is accepted and one more is refused
    // instead of wrapping. The prefix is case-sensitive, which keeps app ids and widget texts
    // apart from folders.
    const std::pair<const char*, std::optional<Payload>> cases[] = {
        {"folder:2:5", Payload{2, 5}},
        {"folder::2::5:", Payload{2, 5}},
        {"folder:+2:5", Payload{2, 5}},
        {"folder:-0:5", Payload{0, 5}},
        {"folder:9223372036854775807:0", Payload{INT64_MAX, 0}},
        {"folder:9223372036854775808:0", std::nullopt},
        {"folder:99999999999999999999999:0", std::nullopt},
        {"folder:2", std::nullopt},
        {"folder:2:5:7", std::nullopt},
        {"folder:-1:5", std::nullopt},
        {"folder:2:x", std::nullopt},
        {"folder:2:5x", std::nullopt},
        {"folder:++2:5", std::nullopt},
        {"folder:+:5", std::nullopt},
        {"folder: 2:5", std::nullopt},
        {"Folder:2:5", std::nullopt},
        {"folder: ", std::nullopt},
        {"folder:", std::nullopt},
        {"widget:2:5", std::nullopt},
        {"com.example.app", std::nullopt},
    };
    for (const auto& [text, payload] : cases)
        EXPECT_EQ(AppModel::parseFolderPayload(text), payload) << text;
}

} // namespace
} // namespace Sorrelby
