#pragma once
#include "tools/devicesim/SimulatedAFC.h"

#include "DeviceCore/plist/Plist.h"
#include "DeviceCore/services/HouseArrestClient.h"
#include "DeviceCore/transport/ByteStream.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace DeviceSim {

// One app's container as house_arrest vends it: the tree holds "Documents" and the rest of the
// container ("Library", ...). A view the app does not vend is refused with `refusalCode`.
struct SimulatedContainer {
    SimulatedFile root = SimulatedFile::folder({{"Documents", SimulatedFile::folder()}});
    bool vendsDocuments = true;
    bool vendsContainer = true;
    std::string refusalCode = "InstallationLookupFailed";
};

// How the simulated house_arrest answers a vend; the normal answer by default.
struct HouseArrestKnobs {
    enum class Reply {
        complete,      // {"Status": "Complete"}, then AFC
        errorNumber,   // {"Error": 1} (a number, so no refusal), then AFC
        array,         // an array instead of a dictionary, then nothing
    };
    Reply reply = Reply::complete;
};

// The simulated device's "com.apple.mobile.house_arrest": vends an app's Documents ("/Documents" under
// a root that holds only it) or its whole container, then serves AFC on the same connection over that
// app's file service. Thread-safe.
class SimulatedHouseArrest {
public:
    static constexpr const char* serviceName = DeviceCore::HouseArrestClient::serviceName;
    static constexpr const char* unknownAppCode = "ApplicationLookupFailed";

    SimulatedHouseArrest() = default;
    explicit SimulatedHouseArrest(const std::map<std::string, SimulatedContainer>& containers);

    // The AFC that follows a vend passes `gate` as SimulatedFileService::serve says.
    void serve(const std::shared_ptr<DeviceCore::ByteStream>& stream, std::shared_ptr<RequestGate> gate = {});

    // The app's file service (made when missing, with an empty Documents folder).
    std::shared_ptr<SimulatedFileService> files(const std::string& bundleID);
    void setContainer(const std::string& bundleID, SimulatedContainer container);
    void setKnobs(HouseArrestKnobs knobs);
    // Every vend request, in order.
    std::vector<DeviceCore::PlistDictionary> requests() const;

private:
    struct App {
        std::shared_ptr<SimulatedFileService> files;
        bool vendsDocuments = true;
        bool vendsContainer = true;
        std::string refusalCode;
    };

    mutable std::mutex m_lock;
    std::map<std::string, App> m_apps;
    HouseArrestKnobs m_knobs;
    std::vector<DeviceCore::PlistDictionary> m_requests;
};

} // namespace DeviceSim
