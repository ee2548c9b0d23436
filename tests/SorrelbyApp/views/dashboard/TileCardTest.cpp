/*
 * Checks which dashboard tiles get a plain card from TileCard::of, with what title, and where the
 * card's action leads. The result is optional: tiles of the second list give none. An action is
 * run on the model, and its effect is read from the model's page and filter.
 */
#include "SorrelbyApp/views/dashboard/TileCard.h"

#include "SorrelbyApp/model/RowTestSupport.h"
#include "SorrelbyApp/views/ViewsTestSupport.h"

namespace Sorrelby {
namespace {

using T = DashboardTile;

class TileCardTest : public ViewTest::ModelWidgetTest {};

TEST_F(TileCardTest, PlainCardsHaveTheirTitlesAndActions)
{
    // An empty opens means the card must have no action; an empty shows leaves the filter
    // unchecked.
    struct Case {
        T tile;
        const char* title;
        const char* actionTitle;
        std::optional<Page> opens;
        std::optional<AppFilter> shows;
    };
    // No app is set in this test, so the shared files card has neither action nor action title
    // here.
    const Case cases[] = {
        {T::device, "This iPhone", "Overview", Page::overview, {}},
        {T::storage, "Storage", "Details", Page::overview, {}},
        {T::sharedFiles, "Files you can manage", "", {}, {}},
        {T::categories, "Space by category", "", {}, {}},
        {T::largest, "Largest apps", "See all", Page::apps, AppFilter::largest},
        {T::price, "Free vs paid", "", {}, {}},
        {T::listing, "App Store status", "", {}, {}},
        {T::flags, "Think twice before deleting", "", {}, {}},
        {T::backups, "Backups", "Details", Page::overview, {}},
        {T::recentDeletions, "Recently removed", "History", Page::insights, {}},
    };
    for (const Case& c : cases) {
        const std::optional<TileCard> card = TileCard::of(*model, c.tile);
        const std::string name = DashboardTiles::rawValue(c.tile);
        ASSERT_TRUE(card) << name;
        EXPECT_EQ(card->title, c.title) << name;
        EXPECT_EQ(card->actionTitle, c.actionTitle) << name;
        EXPECT_EQ(static_cast<bool>(card->action), c.opens.has_value()) << name;
        if (!card->action)
            continue;
        // Back to the dashboard before the action runs: several cards open the overview, and a
        // page left by an earlier case would otherwise hide an action that does nothing.
        model->setPage(Page::dashboard);
        card->action(*model);
        EXPECT_EQ(model->page(), c.opens) << name;
        if (c.shows) {
            EXPECT_EQ(model->filter(), *c.shows) << name;
        }
    }
    for (T own : {T::appUse, T::battery, T::power, T::appleApps, T::media, T::cellular, T::connections, T::privacy,
                  T::background, T::offloaded, T::osUpdate, T::stability})
        EXPECT_EQ(TileCard::of(*model, own), std::nullopt) << DashboardTiles::rawValue(own);
}

TEST_F(TileCardTest, SharedFilesLeadsToTheListOnlyWhenAnAppSharesFiles)
{
    model->setApps({RowTest::app("com.example.files", [](DeviceCore::InstalledApp& app) { app.supportsFileSharing = true; })});
    const std::optional<TileCard> card = TileCard::of(*model, T::sharedFiles);
    // Both the card and its action must exist before the action can be called below.
    ASSERT_TRUE(card && card->action);
    EXPECT_EQ(card->actionTitle, "See all");
    card->action(*model);
    EXPECT_EQ(model->filter(), AppFilter::sharesFiles);
}

} // namespace
} // namespace Sorrelby
