// Writes one kind of store file over and over until it is killed. The kill tests start it, wait for
// "ready" (the first write is whole on disk), kill it with SIGKILL at some moment and then inspect what it
// left behind.
//
//   sorrelby-store-writer KIND ROOT FIRST-ROUND
#include "SorrelbyApp/model/stores/DeletionHistory.h"
#include "SorrelbyApp/model/stores/DeviceHealthStore.h"
#include "SorrelbyApp/model/stores/HomeScreenSnapshots.h"
#include "SorrelbyApp/model/stores/IconStore.h"
#include "SorrelbyApp/model/stores/ScanStore.h"

#include "support/storewriter/StoreWriterContent.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

using namespace Sorrelby;
namespace content = Sorrelby::StoreWriterContent;

int main(int argc, char** argv)
{
    // The program's own name counts too, so 4 means exactly three arguments. Wrong usage and an
    // unknown kind both end with status 2 before "ready" is printed, so a waiting test can tell
    // them from a started writer.
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s KIND ROOT FIRST-ROUND\n", argv[0]);
        return 2;
    }
    QCoreApplication application(argc, argv);
    const std::string kind = argv[1];
    const std::filesystem::path root = argv[2];
    // Text that is not a number gives 0 here. The round must not be negative: the writers index
    // two-element arrays with r % 2, and in C++ -1 % 2 is -1.
    const std::int64_t first = std::strtoll(argv[3], nullptr, 10);

    // The stores are opened whatever KIND says, because the lambdas below capture them by
    // reference. The loop then calls just one of those lambdas.
    ScanStore scans(root, 3);
    DeviceHealthStore health(root);
    DeletionHistory deletions(root / "deletions.json");
    HomeScreenSnapshots snapshots(root);
    IconStore icons(root);
    icons.activate(content::udid);
    const auto& udid = content::udid;
    // Made once, so that the loop spends its time in the stores rather than in building their input.
    const DeviceDetailsSnapshot details[2] = {content::details(0), content::details(1)};
    const PrivacyReport privacy[2] = {content::privacy(0), content::privacy(1)};
    const DeviceCore::Bytes wallpapers[2] = {content::png(0, 600), content::png(1, 600)};

    const std::map<std::string, std::function<void(std::int64_t)>> writers{
        {"scans", [&](std::int64_t r) { scans.save(content::scan(r)); }},
        {"details", [&](std::int64_t r) { health.updateDetails(udid, [&](auto& d) { d = details[r % 2]; }); }},
        {"battery", [&](std::int64_t r) { health.recordBattery(content::battery(r), udid, content::batteryDay(r)); }},
        {"usage", [&](std::int64_t r) { health.addUsageReports({content::usageReport(r)}, udid); }},
        {"stability", [&](std::int64_t r) { health.addStabilityReports({content::crashReport(r)}, udid); }},
        {"widgets", [&](std::int64_t r) { health.recordWidgets({content::widget(r)}); }},
        {"privacy", [&](std::int64_t r) { health.savePrivacyReport(privacy[r % 2], udid); }},
        {"homescreen",
         [&](std::int64_t r) {
             // Bytes and metrics come from the same round, so they must match in the file: 300000
             // bytes go with 4 columns, 300001 bytes with 5.
             health.saveLastHomeScreen(DeviceCore::HomeScreenState(content::homeScreen(r)), content::metrics(r), udid);
         }},
        {"deletions", [&](std::int64_t r) { deletions.append(content::deletion(r)); }},
        {"snapshots",
         [&](std::int64_t r) {
             snapshots.save(DeviceCore::HomeScreenState(content::snapshot(r)), udid, content::snapshotDate(r));
         }},
        {"icons",
         [&](std::int64_t r) {
             // The two images have opposite parity. Round 4 stores a 180 by 180 image for the
             // first app and, made from round 5, a 121 by 120 one for the second. The slash in the
             // first ID cannot be part of a plain file name.
             icons.store({{"com.example/a", content::png(r, 180)}, {"com.example.b", content::png(r + 1, 120)}},
                         {{"com.example/a", content::base().adding(static_cast<double>(r))}});
         }},
        {"wallpaper", [&](std::int64_t r) { icons.storeWallpaper(wallpapers[r % 2]); }},
    };
    const auto writer = writers.find(kind);
    if (writer == writers.end()) {
        std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
        return 2;
    }
    // There is no way out of this loop, so the locals that the lambdas refer to live until the
    // process is killed.
    for (std::int64_t round = first;; ++round) {
        writer->second(round);
        // The line is printed once, after the first write has returned. The flush is needed
        // because stdout is buffered when it is a pipe, and a loop without an end would leave the
        // text in the buffer.
        if (round == first) {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        }
    }
}
