#pragma once
#include "DeviceCore/services/AFCClient.h"
#include "DeviceCore/transport/ByteStream.h"
#include "DeviceCore/transport/PlistChannel.h"
#include "DeviceCore/transport/PlistRecorder.h"

#include <memory>
#include <string>

namespace DeviceCore {

// Opens one app's files to the file protocol: asks the device to vend the app's Documents folder or
// its whole container, after which the same connection carries AFC packets. A refused vend throws
// InstallationProxyError. It never closes its connection; after a vend the AFCClient owns its use.
class HouseArrestClient final {
public:
    static constexpr const char* serviceName = "com.apple.mobile.house_arrest";
    static constexpr const char* channelName = "house_arrest";
    static constexpr const char* vendDocumentsCommand = "VendDocuments";
    static constexpr const char* vendContainerCommand = "VendContainer";

    explicit HouseArrestClient(std::shared_ptr<ByteStream> stream, std::weak_ptr<PlistRecorder> recorder = {});

    // The view rooted so that the documents are under "/Documents".
    AFCClient vendDocuments(const std::string& bundleID);
    // The app's whole container.
    AFCClient vendContainer(const std::string& bundleID);

    PlistChannel channel;
    std::shared_ptr<ByteStream> stream;

private:
    AFCClient vend(const std::string& command, const std::string& bundleID);
};

} // namespace DeviceCore
