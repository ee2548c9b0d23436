#include "DeviceCore/models/BuiltInAppSize.h"
#include "DeviceCore/models/InstalledApp.h"
#include "DeviceCore/models/StoreMetadata.h"
#include "DeviceCore/plist/UTF8.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>

using namespace DeviceCore;

// One installation_proxy Browse entry as the input: the app, the built-in app size and the store facts it
// holds. What the readers accept stores as JSON and reads back the same.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto entry = Fuzz::dictionary(std::span(data, size));
    if (!entry)
        return 0;
    const Plist* bundleID = entry->find("CFBundleIdentifier");
    const auto app = InstalledApp::fromBrowseEntry(*entry);
    // Taking the entry's texts reads it as copying them does.
    Fuzz::check(InstalledApp::fromBrowseEntry(PlistDictionary(*entry)) == app);
    if (app) {
        Fuzz::check(bundleID && bundleID->string() && !app->bundleID.empty());
        Fuzz::check(app->bundleID == sanitizeUTF8(*bundleID->string()));
        Fuzz::check(app->permissionPurposes && app->backgroundModeValues);
        (void)app->totalSize();
        (void)app->permissions();
        (void)app->backgroundModes();
        Fuzz::checkJSONRoundTrip(*app);
    } else {
        Fuzz::check(!bundleID || !bundleID->string() || bundleID->string()->empty());
    }
    if (const auto builtIn = BuiltInAppSize::fromBrowseEntry(*entry)) {
        Fuzz::check(!builtIn->bundleID.empty());
        Fuzz::checkJSONRoundTrip(*builtIn);
    }
    if (const Plist* metadata = entry->find("iTunesMetadata")) {
        if (const auto store = StoreMetadata::fromITunesMetadata(*metadata))
            Fuzz::checkJSONRoundTrip(*store);
    }
    if (const auto store = StoreMetadata::fromITunesMetadata(Plist(*entry)))
        Fuzz::checkJSONRoundTrip(*store);
    return 0;
}
