/*
 * Runs tables of texts through two StoreText functions: isWebURL, which must say yes or no, and
 * parseInternetDate, which must give an instant or nothing.
 */
#include "AppStoreMetadata/StoreText.h"

#include <gtest/gtest.h>

using namespace AppStoreMetadata;

TEST(StoreTextTest, StoreAddressesAreAbsoluteHTTPOrHTTPS)
{
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {
        {"https://is1-ssl.example.com/image/thumb/a,b/512x512bb.jpg", true},
        {"http://example.com", true},
        {"HTTPS://EXAMPLE.COM/x", true},
        {"https://example.com:8443/a?b=c#d", true},
        {"", false},
        {"https://", false},
        {"http:/example.com", false},
        {"//example.com/x", false},
        {"/relative/path", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"ftp://example.com/x", false},
        {"https://exa mple.com/", false},
        {"https://example.com/a\nb", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoreText::isWebURL(c.text), c.accepted) << c.text;
}

TEST(StoreTextTest, InternetDatesTakeZOrAnOffset)
{
    // Each accepted row names this same instant: 14:00 at +02:00 and 07:30 at -04:30 are both
    // 12:00 UTC.
    const auto utc = DeviceCore::Date::parseISO8601("2024-05-01T12:00:00Z");
    const struct {
        const char* text;
        std::optional<DeviceCore::Date> date;
    } cases[] = {
        {"2024-05-01T12:00:00Z", utc},
        {"2024-05-01T14:00:00+02:00", utc},
        {"2024-05-01T07:30:00-04:30", utc},
        {"2024-05-01T12:00:00.5Z", std::nullopt},
        {"2024-05-01", std::nullopt},
        {"2024-05-01T12:00:00", std::nullopt},
        {"2024-05-01T12:00:00+0200", std::nullopt},
        {"2024-05-01T12:00:00+24:00", std::nullopt},
        {"2024-02-30T12:00:00Z", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoreText::parseInternetDate(c.text), c.date) << c.text;
}
