/*
 * Answers the App Store client's GET requests from memory, so that the same request always gets
 * the same listings. A request for the OS update feed gets a fixture file; for other URLs the
 * bundle identifiers are cut out of the query and turned into a JSON lookup answer, in the order
 * asked. The listings are fixed at construction and only read afterwards.
 */
#pragma once
#include "SorrelbyApp/model/health/OSUpdateFeed.h"

#include "AppStoreMetadata/StoreHTTPClient.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// The App Store as the pictures show it, answered without a network: the listings it holds by bundle
// identifier; an identifier held without a listing is one the store does not list, and any other app is
// listed as a free utility.
class FixtureStoreClient final : public AppStoreMetadata::StoreHTTPClient {
public:
    struct Listing {
        std::string name;
        std::string genre;
        std::string formattedPrice; // "Free", "$4.99"
        // Sent beside formattedPrice without a check that the two agree, so the caller sets both,
        // as in "$4.99" with 4.99.
        double price = 0;
        std::string storeURL;
        std::optional<std::string> iconURL;
    };
    using Listings = std::map<std::string, std::optional<Listing>>;

    explicit FixtureStoreClient(Listings listings) : m_listings(std::move(listings)) {}

    // The stop token goes unused, as there is no transfer to cancel.
    AppStoreMetadata::HTTPResponse get(const std::string& url, std::stop_token) const override
    {
        if (url == Sorrelby::OSUpdateFeed::url()) {
            std::ifstream file(SORRELBY_OSFEED_FIXTURE, std::ios::binary);
            return {std::string(std::istreambuf_iterator<char>(file), {}), 200};
        }
        // Made an array from the start, so that an answer without results holds [] and not null.
        nlohmann::json results = nlohmann::json::array();
        std::int64_t track = 6'400'000'000;
        for (const std::string& id : identifiers(url)) {
            // Counted before unlisted apps are skipped, so the number follows the place in the
            // request: the third identifier gets 6400000003 even when the second is left out.
            ++track;
            const auto held = m_listings.find(id);
            if (held != m_listings.end() && !held->second)
                continue;
            // An app not held is named after the last part of its identifier: "com.example.chess"
            // becomes "chess". Without a dot, rfind gives npos, adding 1 wraps to 0, and the whole
            // identifier is used.
            const Listing listing = held != m_listings.end()
                                        ? *held->second
                                        : Listing{id.substr(id.rfind('.') + 1), "Utilities", "Free", 0,
                                                  "https://apps.apple.com/us/app/id" + std::to_string(track), {}};
            nlohmann::json result{{"bundleId", id},
                                  {"trackId", track},
                                  {"trackName", listing.name},
                                  {"kind", "software"},
                                  {"sellerName", "Example Ltd"},
                                  {"description", ""},
                                  {"primaryGenreName", listing.genre},
                                  {"genres", nlohmann::json::array({listing.genre})},
                                  {"formattedPrice", listing.formattedPrice},
                                  {"price", listing.price},
                                  {"currency", "USD"},
                                  {"trackViewUrl", listing.storeURL}};
            if (listing.iconURL)
                result["artworkUrl512"] = *listing.iconURL;
            results.push_back(std::move(result));
        }
        // Counts only the results kept: three identifiers with one unlisted give 2.
        return {nlohmann::json{{"resultCount", results.size()}, {"results", results}}.dump(), 200};
    }

private:
    static std::vector<std::string> identifiers(const std::string& url)
    {
        std::vector<std::string> ids;
        const auto start = url.find("bundleId=");
        if (start == std::string::npos)
            return ids;
        const auto end = url.find('&', start);
        // Skips the nine characters of "bundleId=" and stops before the next '&', or at the end of
        // the URL: "bundleId=a.b,c.d&country=us" leaves "a.b,c.d", which splits into two
        // identifiers.
        std::stringstream list(url.substr(start + 9, end == std::string::npos ? std::string::npos : end - start - 9));
        for (std::string id; std::getline(list, id, ',');)
            ids.push_back(id);
        return ids;
    }

    Listings m_listings;
};
