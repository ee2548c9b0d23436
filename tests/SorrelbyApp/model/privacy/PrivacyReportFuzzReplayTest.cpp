/*
 * Runs the fuzz targets' checks over their saved inputs as an ordinary test. Each folder is paired
 * with one check, which gets the bytes of every file in it and returns a problem, or nothing when
 * the rules hold.
 */
#include "fuzz/PrivacyReportFuzzCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace Sorrelby {
namespace {

// Every seed and every finding kept beside them still holds the fuzz targets' rules.
TEST(PrivacyReportFuzzReplayTest, SeedsAndFindingsHoldTheRules)
{
    struct Target {
        const char* folder;
        std::optional<std::string> (*problem)(std::string_view);
    };
    for (const Target& target : {Target{"PrivacyReportFuzz", PrivacyFuzz::parseProblem},
                                 Target{"PrivacyReportFileFuzz", PrivacyFuzz::storedProblem}}) {
        const std::filesystem::path folder = std::filesystem::path(SORRELBY_FIXTURES) / "fuzz" / target.folder;
        int inputs = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::ifstream file(entry.path(), std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
            EXPECT_EQ(target.problem(bytes), std::nullopt) << entry.path();
            ++inputs;
        }
        // Without a lower bound an emptied folder would pass with nothing checked.
        EXPECT_GE(inputs, 2) << target.folder;
    }
}

} // namespace
} // namespace Sorrelby
