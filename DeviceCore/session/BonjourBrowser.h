#pragma once
#include "DeviceCore/plist/Plist.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace DeviceCore {

// The platform's Bonjour: browsing for a service type and resolving one service found. The live
// implementation talks to avahi-daemon (AvahiBrowser); tests use a fake.
class BonjourBrowser {
public:
    // One announced service.
    struct Service {
        std::string name;
        std::string type;
        std::string domain;
        int interfaceIndex = 0; // 0: any interface
        int protocol = -1;      // the implementation's own mDNS protocol number; -1: any

        // How the service appears in the discovery trace.
        std::string description() const;

        bool operator==(const Service&) const = default;
    };

    enum class State { ready, waiting, failed, cancelled };

    // Called on a thread of the browser's own, never after Browse::cancel has returned.
    struct BrowseHandlers {
        // The complete current result set, in the browser's order.
        std::function<void(const std::vector<Service>&)> resultsChanged;
        // A new state with the browser's text for it.
        std::function<void(State, const std::string&)> stateChanged;
    };

    class Browse {
    public:
        virtual ~Browse() = default;
        // Stops browsing; no handler runs afterwards. Any thread but a handler's; repeatable.
        virtual void cancel() = 0;
    };

    class Resolution {
    public:
        virtual ~Resolution() = default;
        // Ends the resolution; `finished` is not called afterwards. Repeatable.
        virtual void stop() = 0;
        // What has been learnt so far: the service's host name and its socket addresses (BSD layout).
        virtual std::optional<std::string> hostName() const = 0;
        virtual std::vector<Bytes> addresses() const = 0;
    };

    virtual ~BonjourBrowser() = default;

    // Starts browsing for `type` in the default domains. A browser that cannot start reports the
    // failed state through the handler (possibly before this returns).
    virtual std::unique_ptr<Browse> browse(const std::string& type, BrowseHandlers handlers) = 0;

    // Starts resolving `service`, giving up after `timeout` seconds. `finished` is called once, from
    // any thread, when the resolution has addresses or has failed (possibly before this returns).
    virtual std::unique_ptr<Resolution> resolve(const Service& service, double timeout,
                                                std::function<void()> finished) = 0;
};

} // namespace DeviceCore
