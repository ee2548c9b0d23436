/*
 * Checks the three outcomes of a store lookup (listed, not listed, unavailable with an error) as
 * values. One test fixes the exact sentences shown to the user and what the accessors return for
 * each outcome; the other makes sure that equality and hashing look at the listing or error
 * inside, not just at the kind of outcome.
 */
#include "AppStoreMetadata/StoreLookupResult.h"

#include <gtest/gtest.h>

#include <unordered_set>

using AppStoreMetadata::StoreListing;
using AppStoreMetadata::StoreLookupError;
using AppStoreMetadata::StoreLookupResult;

TEST(StoreLookupResultTest, DisplayLabelsAreTheSentencesShown)
{
    StoreListing listing;
    listing.name = "Example";
    // The order matters: the checks after the loop pick cases by index, so a new case belongs at
    // the end.
    const struct {
        StoreLookupResult result;
        const char* label;
    } cases[] = {
        {StoreLookupResult::listed(listing), "Example"},
        {StoreLookupResult::notListed(), "No store listing"},
        {StoreLookupResult::unavailable(StoreLookupError::offline("Could not connect to server")),
         "Store details are unavailable because the computer is offline."},
        {StoreLookupResult::unavailable(StoreLookupError::rateLimited()),
         "Apple's store service is busy. Store details will fill in on the next scan."},
        {StoreLookupResult::unavailable(StoreLookupError::httpStatus(503)),
         "Apple's store service returned an error (503)."},
        {StoreLookupResult::unavailable(StoreLookupError::malformedResponse("results[0].trackId: expected an integer")),
         "Apple's store service sent an unexpected reply."},
        {StoreLookupResult::unavailable(StoreLookupError::cancelled()), "Store lookup was cancelled."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result.displayLabel(), c.label);
    EXPECT_EQ(cases[0].result.listing(), listing);
    EXPECT_EQ(cases[1].result.listing(), std::nullopt);
    // An assertion that ends the test, because the next line dereferences this pointer.
    ASSERT_NE(cases[0].result.listingIfListed(), nullptr);
    EXPECT_EQ(*cases[0].result.listingIfListed(), listing);
    EXPECT_EQ(cases[1].result.listingIfListed(), nullptr);
    EXPECT_EQ(cases[2].result.listingIfListed(), nullptr);
    // Case 4 is the 503 error, and its status must stay readable as a number, not only within the
    // sentence.
    EXPECT_EQ(cases[4].result.error()->status(), 503);
    EXPECT_EQ(cases[0].result.error(), nullptr);
}

TEST(StoreLookupResultTest, EqualityAndHashingIncludeThePayload)
{
    StoreListing a;
    a.name = "A";
    StoreListing b = a;
    b.version = "2";
    // Several entries share a kind and differ only in what they carry, such as offline "x" and "y"
    // or status 500 and 503. They would merge in the set below if equality ignored the payload.
    const std::vector<StoreLookupResult> distinct = {
        StoreLookupResult::listed(a),
        StoreLookupResult::listed(b),
        StoreLookupResult::notListed(),
        StoreLookupResult::unavailable(StoreLookupError::offline("x")),
        StoreLookupResult::unavailable(StoreLookupError::offline("y")),
        StoreLookupResult::unavailable(StoreLookupError::httpStatus(500)),
        StoreLookupResult::unavailable(StoreLookupError::httpStatus(503)),
        StoreLookupResult::unavailable(StoreLookupError::malformedResponse("x")),
        StoreLookupResult::unavailable(StoreLookupError::rateLimited()),
        StoreLookupResult::unavailable(StoreLookupError::cancelled()),
    };
    std::unordered_set<StoreLookupResult> set(distinct.begin(), distinct.end());
    EXPECT_EQ(set.size(), distinct.size());
    // Compares all 100 ordered pairs, so equality is tested in both directions and against itself.
    for (std::size_t i = 0; i < distinct.size(); ++i)
        for (std::size_t j = 0; j < distinct.size(); ++j)
            EXPECT_EQ(distinct[i] == distinct[j], i == j) << i << " " << j;
    EXPECT_EQ(StoreLookupError::offline("x"), StoreLookupError::offline("x"));
    // The detail text takes part in equality but not in the guidance, which is the same for both
    // offline errors.
    EXPECT_EQ(StoreLookupError::offline("x").guidance(), StoreLookupError::offline("y").guidance());
    EXPECT_TRUE(set.contains(StoreLookupResult::unavailable(StoreLookupError::offline("y"))));
}
