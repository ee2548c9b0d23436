#pragma once
#include "DeviceCore/lockdown/ServiceRefusal.h"
#include "DeviceCore/plist/Plist.h"
#include "DeviceCore/transport/ByteStream.h"
#include "DeviceCore/transport/PlistChannel.h"
#include "DeviceCore/transport/PlistRecorder.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace DeviceCore {

// A refusal of installation_proxy (also of a house_arrest vend): the device's "Error" code and, when it
// gave one as a string, its "ErrorDescription".
class InstallationProxyError : public std::runtime_error, public ServiceRefusal {
public:
    InstallationProxyError(std::string code, std::optional<std::string> detail);

    std::string refusalCode() const override { return m_code; }
    std::optional<std::string> refusalDetail() const override { return m_detail; }

    const std::string& code() const { return m_code; }
    const std::optional<std::string>& detail() const { return m_detail; }

    bool operator==(const InstallationProxyError& other) const
    {
        return m_code == other.m_code && m_detail == other.m_detail;
    }

private:
    std::string m_code;
    std::optional<std::string> m_detail;
};

// One progress reply of an Uninstall.
struct UninstallStatus {
    std::string status;          // "?" when the reply had no string "Status"
    std::optional<int> percent;  // "PercentComplete" when it is an integer

    bool operator==(const UninstallStatus&) const = default;
};

// The device's app-management service: Browse, Lookup and Uninstall over one channel. Blocking,
// stateless between requests; it never closes its stream on its own.
class InstallationProxyClient {
public:
    static constexpr const char* serviceName = "com.apple.mobile.installation_proxy";
    static constexpr const char* channelName = "installation_proxy";

    // The attributes of a listing: 13 identity keys, then every permission's usage-description keys.
    static const std::vector<std::string>& identityAttributes();
    // "CFBundleIdentifier", "StaticDiskUsage", "DynamicDiskUsage".
    static const std::vector<std::string>& sizeAttributes();

    // Called after each Browse page with the entries gathered so far and the page's "Total".
    using ChunkCallback = std::function<void(int gathered, std::optional<int> total)>;
    using ProgressCallback = std::function<void(const UninstallStatus&)>;
    // Called with each Browse entry as its page arrives; the callee may take the entry's contents.
    using EntryCallback = std::function<void(PlistDictionary& entry)>;

    explicit InstallationProxyClient(std::shared_ptr<ByteStream> stream, std::weak_ptr<PlistRecorder> recorder = {});

    // Every entry of the application type, page by page, in the order the device sent them.
    // `returnAttributes` absent asks for every attribute.
    std::vector<PlistDictionary> browse(const std::string& applicationType,
                                        const std::optional<std::vector<std::string>>& returnAttributes,
                                        const PlistDictionary& extraOptions = {}, const ChunkCallback& chunk = {});
    // The same entries handed to `entry` one by one instead of gathered, each page's before its `chunk`.
    void browseEach(const std::string& applicationType, const std::optional<std::vector<std::string>>& returnAttributes,
                    const EntryCallback& entry, const PlistDictionary& extraOptions = {},
                    const ChunkCallback& chunk = {});

    // The string "CFBundleIdentifier" of every dictionary entry of the application type, each entry taken on
    // its own: a check that an app is gone must see it even on a page that also holds something else.
    std::vector<std::string> browseBundleIDs(const std::string& applicationType,
                                             const std::optional<std::vector<std::string>>& returnAttributes =
                                                 std::vector<std::string>{"CFBundleIdentifier"});

    // The device's "LookupResult"; empty when the reply has none of the right shape.
    std::map<std::string, PlistDictionary> lookup(const std::vector<std::string>& bundleIDs,
                                                  const std::string& applicationType,
                                                  const std::optional<std::vector<std::string>>& returnAttributes,
                                                  const PlistDictionary& extraOptions = {});

    // Returns when the device reports "Complete"; `progress` sees every reply that is not an error.
    void uninstall(const std::string& bundleID, const ProgressCallback& progress = {});

    void setReadTimeout(double seconds);
    void close();

    // The "ClientOptions" of Browse (no bundle IDs) and Lookup.
    static PlistDictionary clientOptions(const std::string& applicationType,
                                         const std::optional<std::vector<std::string>>& bundleIDs,
                                         const std::optional<std::vector<std::string>>& returnAttributes,
                                         const PlistDictionary& extraOptions);

    PlistChannel channel;

private:
    // A dictionary reply, with a string "Error" thrown as InstallationProxyError.
    PlistDictionary receiveReply();
    // Sends a Browse and hands each reply to `page` until one reports "Complete".
    void browseReplies(const PlistDictionary& options, const std::function<void(PlistDictionary&)>& page);
};

} // namespace DeviceCore
