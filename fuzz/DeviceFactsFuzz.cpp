#include "DeviceCore/models/BatteryHealth.h"
#include "DeviceCore/models/CellularInfo.h"
#include "DeviceCore/models/DeviceOverview.h"
#include "DeviceCore/models/ManagementInfo.h"
#include "DeviceCore/models/SetupInfo.h"
#include "DeviceCore/models/StorageCategories.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>

using namespace DeviceCore;

// The device's answers that become its facts: the input is a dictionary whose members of these names are
// the domains and replies (a missing or ill-typed member stands for the whole input). Each reader never
// fails, and what it makes stores as JSON and reads back the same.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto input = Fuzz::dictionary(std::span(data, size));
    if (!input)
        return 0;
    const auto domain = [&](const char* name) -> const PlistDictionary& {
        const Plist* value = input->find(name);
        return value && value->dictionary() ? *value->dictionary() : *input;
    };
    const auto reply = [&](const char* name) -> const PlistDictionary* {
        const Plist* value = input->find(name);
        return value ? value->dictionary() : nullptr;
    };
    const Date fetchedAt{798800000.5};

    Fuzz::checkJSONRoundTrip(BatteryHealth::fromIORegistry(domain("registry")));
    Fuzz::checkJSONRoundTrip(DeviceOverview::fromDomains(domain("root"), domain("diskUsage"), domain("battery"),
                                                         domain("backup"), domain("itunes"), fetchedAt));
    Fuzz::checkJSONRoundTrip(CellularInfo::fromGlobalDomain(domain("root")));
    const ManagementInfo management = ManagementInfo::fromReplies(domain("restriction"), reply("profileList"),
                                                                  reply("cloudConfiguration"), fetchedAt);
    (void)management.isManaged();
    Fuzz::checkJSONRoundTrip(management);
    Fuzz::checkJSONRoundTrip(StorageCategories::fromFactory(domain("factory"), fetchedAt));
    Fuzz::checkJSONRoundTrip(SetupInfo::fromDomains(domain("purplebuddy"), domain("PurpleBuddy")));
    return 0;
}
