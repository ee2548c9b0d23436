#pragma once
#include "DeviceCore/plist/Plist.h"
#include "DeviceCore/transport/ByteStream.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace DeviceSim {

// How the simulated MCInstall answers.
enum class ConfigurationReply {
    normal,        // the profile list, the cloud configuration, an error status for anything else
    silent,        // reads requests and answers nothing
    nonDictionary, // answers with an array
};

// The simulated device's "com.apple.mobile.MCInstall": configuration profiles and the cloud configuration.
class SimulatedConfigurationService {
public:
    // One request as the service saw it: which connection (from 1) and its "RequestType".
    struct Request {
        std::size_t connection = 0;
        std::string requestType;
        bool operator==(const Request&) const = default;
    };

    SimulatedConfigurationService(std::optional<DeviceCore::PlistDictionary> profileList = std::nullopt,
                                  std::optional<DeviceCore::PlistDictionary> cloudConfiguration = std::nullopt)
        : m_profileList(std::move(profileList)), m_cloudConfiguration(std::move(cloudConfiguration))
    {
    }

    void serve(std::shared_ptr<DeviceCore::ByteStream> stream);

    void setReply(ConfigurationReply reply);
    std::vector<Request> requests() const;

private:
    mutable std::mutex m_lock;
    std::optional<DeviceCore::PlistDictionary> m_profileList;
    std::optional<DeviceCore::PlistDictionary> m_cloudConfiguration;
    ConfigurationReply m_reply = ConfigurationReply::normal;
    std::vector<Request> m_requests;
    std::size_t m_connections = 0;
};

} // namespace DeviceSim
