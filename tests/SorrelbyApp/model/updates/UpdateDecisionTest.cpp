/*
 * Runs UpdateDecision::newest over a table of feeds and checks which release, if any, it offers
 * for a given current version and system version. Each row is a complete case that needs no
 * network or event loop, so a new rule can be tested by adding a row.
 */
#include "SorrelbyApp/model/updates/UpdateDecision.h"

#include <gtest/gtest.h>

namespace Sorrelby {
namespace {

// Releases share one address by default. The case with equal versions passes two different ones,
// as the address then shows which of the two was chosen.
UpdateRelease release(QString version, std::optional<QString> minimum = std::nullopt, QString url = "https://e.org/x")
{
    UpdateRelease made;
    made.version = std::move(version);
    made.downloadURL = QUrl(url);
    made.minimumSystemVersion = std::move(minimum);
    return made;
}

TEST(UpdateDecisionTest, OffersTheNewestReleaseThatRunsHere)
{
    // Versions compare number by number: 1.10 beats 1.9 because 10 is above 9, and 1.2.0 equals
    // 1.2. On system 14.5 the release 1.4 needs 15.0 and is passed over, so the lower 1.3, which
    // needs 14.0, is offered.
    const struct {
        const char* name;
        std::vector<UpdateRelease> releases;
        QString current;
        QString system;
        std::optional<UpdateRelease> offered;
    } cases[] = {
        {"numbers, not text", {release("1.9"), release("1.10")}, "1.2", "12", release("1.10")},
        {"an equal version is no update", {release("1.2.0")}, "1.2", "12", std::nullopt},
        {"older releases only", {release("1.1"), release("0.9")}, "1.2", "12", std::nullopt},
        {"equal highest: the first in the feed",
         {release("2.0", std::nullopt, "https://e.org/first"), release("2.0.0", std::nullopt, "https://e.org/second")},
         "1.2", "12", release("2.0", std::nullopt, "https://e.org/first")},
        {"a pre-release version is never offered", {release("2.0b1")}, "1.2", "12", std::nullopt},
        {"an unreadable current version offers nothing", {release("9.0")}, "1.2-dev", "12", std::nullopt},
        {"a minimum above the system is skipped", {release("1.4", "15.0"), release("1.3", "14.0")}, "1.2", "14.5",
         release("1.3", "14.0")},
        {"a minimum equal to the system runs", {release("1.4", "14.5")}, "1.2", "14.5", release("1.4", "14.5")},
        {"an unreadable system version ignores the minimum", {release("1.4", "15.0")}, "1.2", "unknown",
         release("1.4", "15.0")},
        {"an unreadable minimum is ignored", {release("1.4", "fifteen")}, "1.2", "14.5", release("1.4", "fifteen")},
        {"nothing in the feed", {}, "1.2", "12", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateDecision::newest(c.releases, c.current, c.system), c.offered) << c.name;
}

} // namespace
} // namespace Sorrelby
