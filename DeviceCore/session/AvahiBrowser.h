#pragma once
#include "DeviceCore/session/BonjourBrowser.h"

namespace DeviceCore {

// Bonjour through avahi-daemon (over D-Bus, with the Avahi client library). Every browse and every
// resolution has a client and an event thread of its own; without a running daemon a browse reports
// the failed state at once and a resolution finishes without addresses.
//
// A service is listed once per interface, however many mDNS protocols announce it. A resolution asks
// for an IPv6 and an IPv4 address at the same time; once one has come, the other gets a short grace.
class AvahiBrowser final : public BonjourBrowser {
public:
    static constexpr double otherFamilyGrace = 0.25; // seconds

    std::unique_ptr<Browse> browse(const std::string& type, BrowseHandlers handlers) override;
    std::unique_ptr<Resolution> resolve(const Service& service, double timeout,
                                        std::function<void()> finished) override;
};

} // namespace DeviceCore
