/*
 * Builds the input for each round of the store writer purely from the round number, so a test can
 * compute the same values again and compare them with what is on disk. Parity picks one of two
 * versions that differ in several places at once, and a file that mixes them therefore shows. The
 * kinds that grow put the round into a name, a date or an ID instead. Rounds are expected to be
 * zero or more.
 */
#pragma once
// What the store writer program writes, so that a test can tell a whole file from a torn one: each kind of
// file alternates between two versions (`round` even or odd), or grows by one entry per round.
#include "SorrelbyApp/model/health/DeviceDetailsSnapshot.h"
#include "SorrelbyApp/model/privacy/PrivacyReport.h"
#include "SorrelbyApp/model/stores/DeletionRecord.h"
#include "SorrelbyApp/model/stores/DeviceHealthStore.h"

#include "DeviceCore/homescreen/HomeScreenMetrics.h"
#include "DeviceCore/homescreen/HomeScreenState.h"
#include "DeviceCore/homescreen/HomeScreenWidget.h"
#include "DeviceCore/models/AppInventory.h"
#include "DeviceCore/models/BatteryHealth.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

namespace Sorrelby::StoreWriterContent {

inline const std::string udid = "KILL-1";
// A fixed date rather than the clock, so that the writer and a test in another process get the
// same dates for a round.
inline DeviceCore::Date base() { return *DeviceCore::Date::parseISO8601("2024-05-01T00:00:00Z"); }

// Scans: two rounds share one file name, so every other save replaces a file.
inline DeviceCore::AppInventory scan(std::int64_t round)
{
    DeviceCore::AppInventory inventory;
    inventory.device = {udid, "Kill Phone", "iPhone15,2", "17.5", std::nullopt, std::nullopt, "USB"};
    // Integer division makes pairs: rounds 6 and 7 are both dated three seconds after the base.
    inventory.scannedAt = base().adding(static_cast<double>(round / 2));
    // The count tells which round of a pair is in the file, since both have the same date: 1200
    // apps for the even one, 1201 for the odd one.
    const int apps = round % 2 ? 1201 : 1200;
    for (int i = 0; i < apps; ++i) {
        DeviceCore::InstalledApp app;
        app.bundleID = "com.example.kill" + std::to_string(i);
        app.displayName = "Kill App " + std::to_string(i);
        app.appSize = 1000000 + i;
        app.dataSize = 2000 + i;
        inventory.apps.push_back(std::move(app));
    }
    return inventory;
}

// Name and app count must agree in a whole file: "Even" with 1500 apps, "Odd" with 1501. The dates
// are the same in both versions and tell nothing.
inline DeviceDetailsSnapshot details(std::int64_t round)
{
    DeviceDetailsSnapshot snapshot;
    DeviceCore::DeviceOverview overview;
    overview.fetchedAt = base();
    overview.identity.name = round % 2 ? "Odd" : "Even";
    snapshot.lastOverview = overview;
    std::vector<DeviceCore::BuiltInAppSize> apps;
    for (int i = 0; i < (round % 2 ? 1501 : 1500); ++i)
        apps.push_back({"com.apple.kill" + std::to_string(i), "Built In " + std::to_string(i), i, 2 * i});
    snapshot.builtInApps = std::move(apps);
    snapshot.builtInAppsAt = base();
    return snapshot;
}

// Odd rounds add one app, com.example.kill800, to the 800 that both versions share.
inline PrivacyReport privacy(std::int64_t round)
{
    PrivacyReport report;
    report.importedAt = base();
    for (int i = 0; i < (round % 2 ? 801 : 800); ++i)
        report.apps["com.example.kill" + std::to_string(i)].domains.push_back(
            {"tracker" + std::to_string(i) + ".example", i, i % 2 == 0, true, std::nullopt});
    return report;
}

// The Home Screen bytes of a round: all one letter, two lengths.
inline DeviceCore::Bytes homeScreen(std::int64_t round)
{
    return DeviceCore::Bytes(round % 2 ? 300001 : 300000, round % 2 ? 'b' : 'a');
}

inline DeviceCore::HomeScreenMetrics metrics(std::int64_t round)
{
    DeviceCore::HomeScreenMetrics result;
    result.columns = round % 2 ? 5 : 4;
    result.rows = 6;
    result.dockCapacity = 4;
    return result;
}

inline DeviceCore::BatteryHealth battery(std::int64_t round)
{
    DeviceCore::BatteryHealth health;
    health.designCapacity = 3000;
    // The capacity runs from 2000 to 2999 and so stays below the design capacity of 3000. Round
    // 1234 gives 2234 and 1234 cycles; the pair of values repeats after 5000 rounds.
    health.fullChargeCapacity = 2000 + static_cast<int>(round % 1000);
    health.cycleCount = static_cast<int>(round % 5000);
    return health;
}
// One day per round, so no two rounds share a day: round 2 falls on 3 May 2024.
inline DeviceCore::Date batteryDay(std::int64_t round) { return base().adding(static_cast<double>(round) * 86400); }

inline DeviceHealthStore::ReportFile usageReport(std::int64_t round)
{
    std::string text = "{\"bug_type\": \"225\"}\n[";
    for (int i = 0; i < 40; ++i) {
        // Rounds do not overlap in time. The 40 starts lie one second apart and each record lasts
        // 500 seconds, so a round ends 539 seconds after its first start, and the next begins at
        // 1000. Round 1 with i = 2 starts at 1714436202.
        const std::int64_t start = 1714435200 + round * 1000 + i;
        text += (i ? "," : "") + std::string("{\"eventType\":\"launches\",\"bundleId\":\"com.example.kill") +
                std::to_string(i) + "\",\"rangeStartTimestamp\":" + std::to_string(start) +
                ",\"rangeEndTimestamp\":" + std::to_string(start + 500) + ",\"count\":3,\"foregroundDuration\":60}";
    }
    text += "]";
    return {"usage-" + std::to_string(round) + ".ips", DeviceCore::Bytes(text.begin(), text.end())};
}

inline DeviceHealthStore::ReportFile crashReport(std::int64_t round)
{
    // The text is the same in each round; the round shows in the file name alone.
    const std::string text = R"({"bug_type": "309", "timestamp": "2024-05-01 12:30:45.00 +0000", "bundleID": "com.example.kill", "name": "Kill"})"
                             "\n{}";
    return {"crash-" + std::to_string(round) + ".ips", DeviceCore::Bytes(text.begin(), text.end())};
}

inline DeviceCore::WidgetSpec widget(std::int64_t round)
{
    return {"com.example.kill", "com.example.kill.widgets", "kind" + std::to_string(round), "small"};
}

// The fields follow from one number and can be checked against each other: round 3 is three
// seconds after the base, has kill3 in its ID, the sizes 3 and 6, and false as its last value.
inline DeletionRecord deletion(std::int64_t round)
{
    return DeletionRecord(base().adding(static_cast<double>(round)), udid, "Kill Phone",
                          "com.example.kill" + std::to_string(round), "Kill App " + std::to_string(round), round,
                          round * 2, "Games", "https://apps.apple.com/app/id" + std::to_string(round), round % 2 == 0);
}

// Snapshots: two rounds share one second, so the second copy takes a suffix.
inline DeviceCore::Bytes snapshot(std::int64_t round) { return homeScreen(round); }
inline DeviceCore::Date snapshotDate(std::int64_t round) { return base().adding(static_cast<double>(round / 2)); }

// A PNG of a round: one colour, two sizes.
inline DeviceCore::Bytes png(std::int64_t round, int side)
{
    // Just the width depends on parity: round 3 with side 180 gives 181 by 180 pixels. Red and
    // green follow the pixel's position, while blue is 200 in odd rounds and 40 in even ones.
    QImage image(side + static_cast<int>(round % 2), side, QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor((x * 7) % 256, (y * 13) % 256, round % 2 ? 200 : 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return DeviceCore::Bytes(bytes.begin(), bytes.end());
}

} // namespace Sorrelby::StoreWriterContent
