#include "DeviceCore/homescreen/HomeScreenLayout.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>

using namespace DeviceCore;

// An icon state as the input, read into the Home Screen layout. The layout never fails, every app it lists
// can be found in it, and it stores as JSON and reads back the same.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Plist state;
    try {
        state = decodePlist(std::span(data, size));
    } catch (const PlistError&) {
        return 0;
    }
    const HomeScreenLayout layout = HomeScreenLayout::parse(state);
    for (const auto& bundleID : layout.allBundleIDs()) {
        const auto location = layout.location(bundleID);
        Fuzz::check(location.has_value());
        (void)location->description();
        (void)layout.name(bundleID);
    }
    (void)layout.iconModificationDates();
    (void)layout.folderCount();
    (void)layout.isUnrecognised();
    (void)std::hash<HomeScreenLayout>{}(layout);
    Fuzz::checkJSONRoundTrip(layout);
    return 0;
}
