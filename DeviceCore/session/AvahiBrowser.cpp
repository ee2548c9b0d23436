/*
 * Finds network services and resolves them to addresses through the Avahi daemon. Each browse or
 * resolution owns its own client and event thread: the constructor sets things up on the caller's
 * thread and then starts the event thread, where Avahi's later callbacks run. A browse keeps a
 * list of services and hands over the whole list when it changes; a resolution collects a host
 * name and addresses and calls its completion function at most once. Ending either one joins the
 * event thread, so that must not be done from a callback running on it.
 */
#include "DeviceCore/session/AvahiBrowser.h"

#include "DeviceCore/transport/SocketAddress.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>

namespace DeviceCore {

namespace {

std::string failedText(int error)
{
    return std::string("failed(") + avahi_strerror(error) + ")";
}

// Real interface indexes start at 1, so zero and negative values mean that the interface does not
// matter.
AvahiIfIndex avahiInterface(int interfaceIndex)
{
    return interfaceIndex > 0 ? interfaceIndex : AVAHI_IF_UNSPEC;
}

unsigned milliseconds(double seconds)
{
    return static_cast<unsigned>(std::clamp(seconds, 0.0, 86400.0) * 1000.0);
}

// An event thread with a client on it. The client is made before the thread starts, so that its
// first callbacks run on the caller's thread; everything after that runs on the event thread.
class AvahiConnection {
public:
    AvahiConnection() : m_poll(avahi_threaded_poll_new()) {}
    ~AvahiConnection() { close(); }
    AvahiConnection(const AvahiConnection&) = delete;
    AvahiConnection& operator=(const AvahiConnection&) = delete;

    // The failure's text, or empty.
    std::string open(AvahiClientCallback callback, void* userdata)
    {
        if (!m_poll)
            return failedText(AVAHI_ERR_NO_MEMORY);
        int error = 0;
        // With no flags set, creation fails when the daemon is not running instead of waiting for
        // it. The callback can already run inside this call, while `m_client` is still null.
        m_client = avahi_client_new(avahi_threaded_poll_get(m_poll), AvahiClientFlags(0), callback, userdata, &error);
        if (!m_client)
            return failedText(error);
        return {};
    }
    void start()
    {
        // Only a successful start is recorded, so that close() does not try to stop a thread that
        // never ran.
        if (m_poll && avahi_threaded_poll_start(m_poll) == 0)
            m_started = true;
    }
    // Stops the event thread (joining it) and frees everything; no callback runs afterwards.
    // Never on the event thread.
    void close()
    {
        // The order matters: the thread is stopped before the objects its callbacks use are freed,
        // and the client goes before the poll it is attached to. Clearing the pointers and the
        // flag makes a second close() do nothing.
        if (m_poll && m_started)
            avahi_threaded_poll_stop(m_poll);
        m_started = false;
        if (m_client)
            avahi_client_free(m_client); // frees its browsers and resolvers too
        m_client = nullptr;
        if (m_poll)
            avahi_threaded_poll_free(m_poll);
        m_poll = nullptr;
    }

    AvahiClient* client() const { return m_client; }
    // Null once close() has run or if the poll could not be created.
    const AvahiPoll* api() const { return m_poll ? avahi_threaded_poll_get(m_poll) : nullptr; }

private:
    AvahiThreadedPoll* m_poll;
    AvahiClient* m_client = nullptr;
    bool m_started = false;
};

// MARK: browsing

class AvahiBrowse final : public BonjourBrowser::Browse {
public:
    // Failures during set-up are reported through the handler on the caller's thread, before the
    // constructor returns, and leave an object whose event thread was not started. "ready" is
    // reported before start(), so it comes ahead of the first results.
    AvahiBrowse(const std::string& type, BonjourBrowser::BrowseHandlers handlers) : m_handlers(std::move(handlers))
    {
        if (std::string failure = m_connection.open(&AvahiBrowse::clientChanged, this); !failure.empty()) {
            report(BonjourBrowser::State::failed, failure);
            return;
        }
        AvahiServiceBrowser* browser =
            avahi_service_browser_new(m_connection.client(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.c_str(),
                                      nullptr, AvahiLookupFlags(0), &AvahiBrowse::browsed, this);
        if (!browser) {
            report(BonjourBrowser::State::failed, failedText(avahi_client_errno(m_connection.client())));
            return;
        }
        report(BonjourBrowser::State::ready, "ready");
        m_connection.start();
    }
    ~AvahiBrowse() override { cancel(); }

    void cancel() override
    {
        // Serialises concurrent cancels, since close() itself takes no lock. It joins the event
        // thread, so a handler called on that thread must not end the browse, or it would wait for
        // itself.
        std::lock_guard guard(m_cancelLock);
        m_connection.close();
    }

private:
    // One service on one interface, with the protocols it is currently seen on; the entry lives as
    // long as that list is not empty.
    struct Entry {
        BonjourBrowser::Service service;
        std::vector<AvahiProtocol> protocols;
    };

    void report(BonjourBrowser::State state, const std::string& text)
    {
        if (m_handlers.stateChanged)
            m_handlers.stateChanged(state, text);
    }

    // Uses the client passed in rather than the connection's own, which is not yet set when the
    // callback runs during open().
    static void clientChanged(AvahiClient* client, AvahiClientState state, void* userdata)
    {
        // The daemon went away or the bus connection broke.
        if (state == AVAHI_CLIENT_FAILURE)
            static_cast<AvahiBrowse*>(userdata)->report(BonjourBrowser::State::failed,
                                                        failedText(avahi_client_errno(client)));
    }

    static void browsed(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                        AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                        AvahiLookupResultFlags, void* userdata)
    {
        auto* self = static_cast<AvahiBrowse*>(userdata);
        switch (event) {
        case AVAHI_BROWSER_NEW:
            self->added(interface, protocol, name, type, domain);
            break;
        case AVAHI_BROWSER_REMOVE:
            self->removed(interface, protocol, name, type, domain);
            break;
        case AVAHI_BROWSER_FAILURE:
            self->report(BonjourBrowser::State::failed,
                         failedText(avahi_client_errno(avahi_service_browser_get_client(browser))));
            break;
        // Nothing to do for these, because each change to the list has already been published as
        // it came.
        case AVAHI_BROWSER_ALL_FOR_NOW:
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
            break;
        }
    }

    // The protocol is left out of the comparison on purpose: the same service seen over IPv4 and
    // IPv6 on one interface is a single entry, but on two interfaces it is two.
    std::vector<Entry>::iterator find(AvahiIfIndex interface, const char* name, const char* type, const char* domain)
    {
        return std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
            return entry.service.interfaceIndex == interface && entry.service.name == name &&
                   entry.service.type == type && entry.service.domain == domain;
        });
    }

    void added(AvahiIfIndex interface, AvahiProtocol protocol, const char* name, const char* type, const char* domain)
    {
        // The strings are compared with and copied into std::string, which needs non-null
        // pointers.
        if (!name || !type || !domain)
            return;
        auto found = find(interface, name, type, domain);
        if (found != m_entries.end()) {
            // A further protocol is noted without publishing, since the visible list stays the
            // same. A service seen on interface 2 over IPv4 and then IPv6 gives one entry, two
            // protocols and one call to the handler.
            if (std::find(found->protocols.begin(), found->protocols.end(), protocol) == found->protocols.end())
                found->protocols.push_back(protocol);
            return;
        }
        m_entries.push_back(Entry{BonjourBrowser::Service{name, type, domain, interface, protocol}, {protocol}});
        publish();
    }

    void removed(AvahiIfIndex interface, AvahiProtocol protocol, const char* name, const char* type, const char* domain)
    {
        if (!name || !type || !domain)
            return;
        auto found = find(interface, name, type, domain);
        if (found == m_entries.end())
            return;
        // The entry goes only with its last protocol: with both noted, losing IPv4 leaves IPv6 and
        // publishes nothing, and losing IPv6 as well erases the entry and publishes.
        std::erase(found->protocols, protocol);
        if (!found->protocols.empty())
            return;
        m_entries.erase(found);
        publish();
    }

    // Hands over the complete list, not the difference, in the order the entries were added.
    void publish()
    {
        if (!m_handlers.resultsChanged)
            return;
        std::vector<BonjourBrowser::Service> services;
        for (const auto& entry : m_entries)
            services.push_back(entry.service);
        m_handlers.resultsChanged(services);
    }

    BonjourBrowser::BrowseHandlers m_handlers;
    std::vector<Entry> m_entries; // only on the event thread
    std::mutex m_cancelLock;
    AvahiConnection m_connection; // last: closed first, while the fields above still exist
};

// MARK: resolving

class AvahiResolution final : public BonjourBrowser::Resolution {
public:
    // When the client or both resolvers cannot be made, `finished` runs inside this constructor,
    // so the caller may be called back before it holds the object.
    AvahiResolution(const BonjourBrowser::Service& service, double timeout, std::function<void()> finished)
        : m_finished(std::move(finished))
    {
        if (!m_connection.open(&AvahiResolution::clientChanged, this).empty()) {
            finish();
            return;
        }
        const AvahiPoll* api = m_connection.api();
        timeval limit;
        // The time limit for the whole resolution, set while the event thread is not yet running,
        // so the poll needs no locking. It covers the case where neither family answers.
        api->timeout_new(api, avahi_elapse_time(&limit, milliseconds(timeout), 0), &AvahiResolution::expired, this);
        // One resolver per address family: each gives one address.
        const AvahiProtocol families[2] = {AVAHI_PROTO_INET6, AVAHI_PROTO_INET};
        for (int i = 0; i < 2; ++i) {
            // `service.protocol` selects the protocol used for asking and `families[i]` the kind
            // of address wanted; a negative protocol leaves the choice to Avahi.
            m_resolvers[i] = avahi_service_resolver_new(
                m_connection.client(), avahiInterface(service.interfaceIndex),
                service.protocol >= 0 ? service.protocol : AVAHI_PROTO_UNSPEC, service.name.c_str(),
                service.type.c_str(), service.domain.c_str(), families[i], AvahiLookupFlags(0),
                &AvahiResolution::resolved, this);
            // A resolver that could not be made counts as having reported, so the other one alone
            // can complete the resolution.
            m_reported[i] = m_resolvers[i] == nullptr;
        }
        if (m_reported[0] && m_reported[1]) {
            finish();
            return;
        }
        m_connection.start();
    }
    ~AvahiResolution() override { stop(); }

    void stop() override
    {
        // This lock is separate from `m_lock` because close() waits for the event thread, whose
        // callbacks take `m_lock`; holding that one here could deadlock. Results gathered so far
        // stay readable after the stop.
        std::lock_guard guard(m_stopLock);
        m_connection.close();
    }

    // Returns a copy taken under the lock, so it can be called while the event thread is still
    // adding results, and also from within `finished`.
    std::optional<std::string> hostName() const override
    {
        std::lock_guard guard(m_lock);
        return m_hostName;
    }
    std::vector<Bytes> addresses() const override
    {
        std::lock_guard guard(m_lock);
        return m_addresses;
    }

private:
    static void clientChanged(AvahiClient*, AvahiClientState state, void* userdata)
    {
        if (state == AVAHI_CLIENT_FAILURE)
            static_cast<AvahiResolution*>(userdata)->finish();
    }

    static void expired(AvahiTimeout*, void* userdata) { static_cast<AvahiResolution*>(userdata)->finish(); }

    static void resolved(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol,
                         AvahiResolverEvent event, const char*, const char*, const char*, const char* hostName,
                         const AvahiAddress* address, std::uint16_t port, AvahiStringList*, AvahiLookupResultFlags,
                         void* userdata)
    {
        auto* self = static_cast<AvahiResolution*>(userdata);
        // The address is stored before reported() runs, because that method checks whether there
        // is one. A failure event skips this step but still counts as a report.
        if (event == AVAHI_RESOLVER_FOUND && address)
            self->found(hostName, socketAddress(*address, port, interface));
        self->reported(resolver == self->m_resolvers[0] ? 0 : 1);
    }

    // Avahi holds the address bytes in network order, so they are copied as they are. An address
    // of another family gives nothing.
    static std::optional<Bytes> socketAddress(const AvahiAddress& address, std::uint16_t port, AvahiIfIndex interface)
    {
        if (address.proto == AVAHI_PROTO_INET) {
            std::array<std::uint8_t, 4> bytes;
            std::memcpy(bytes.data(), &address.data.ipv4.address, 4);
            return SocketAddress::ipv4(bytes, port);
        }
        if (address.proto == AVAHI_PROTO_INET6) {
            std::array<std::uint8_t, 16> bytes;
            std::memcpy(bytes.data(), address.data.ipv6.address, 16);
            // A link-local address needs the interface it was seen on.
            const bool linkLocal = bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80;
            // The test above matches fe80::/10, that is fe80 to febf. Such an address seen on
            // interface 3 gets scope 3, while one starting with 2001 gets 0.
            return SocketAddress::ipv6(bytes, port, linkLocal && interface > 0 ? static_cast<std::uint32_t>(interface) : 0);
        }
        return std::nullopt;
    }

    void found(const char* hostName, std::optional<Bytes> address)
    {
        std::lock_guard guard(m_lock);
        // The first host name is kept, and an address already in the list is skipped, since a
        // resolver may report the same one again.
        if (hostName && !m_hostName)
            m_hostName = std::string(hostName);
        if (address && std::find(m_addresses.begin(), m_addresses.end(), *address) == m_addresses.end())
            m_addresses.push_back(std::move(*address));
    }

    // On the event thread. A resolver that stays open reports again when the service changes; only
    // its first report counts here.
    void reported(int which)
    {
        m_reported[which] = true;
        if (m_reported[0] && m_reported[1]) {
            finish();
            return;
        }
        bool haveAddress;
        {
            std::lock_guard guard(m_lock);
            haveAddress = !m_addresses.empty();
        }
        // With an address in hand, the other family gets only a short grace period, armed once. If
        // the first report brought no address, nothing is armed and the overall time limit still
        // applies.
        if (haveAddress && !m_graceArmed) {
            m_graceArmed = true;
            const AvahiPoll* api = m_connection.api();
            timeval grace;
            api->timeout_new(api, avahi_elapse_time(&grace, milliseconds(AvahiBrowser::otherFamilyGrace), 0),
                             &AvahiResolution::expired, this);
        }
    }

    // Several paths can end here: both reports, either timer or a client failure. Taking the
    // function out under the lock lets only the first one call it. The call is made after the lock
    // is released, so the callback may read hostName() and addresses().
    void finish()
    {
        std::function<void()> finished;
        {
            std::lock_guard guard(m_lock);
            finished = std::move(m_finished);
            // A moved-from std::function has an unspecified state, so it is cleared explicitly for
            // the test in a later call.
            m_finished = nullptr;
        }
        if (finished)
            finished();
    }

    // Guards the completion function, the host name and the addresses, which the event thread
    // changes while other threads may read the results.
    mutable std::mutex m_lock;
    std::function<void()> m_finished;
    std::optional<std::string> m_hostName;
    std::vector<Bytes> m_addresses;
    // On the event thread once it runs.
    AvahiServiceResolver* m_resolvers[2] = {nullptr, nullptr}; // IPv6, IPv4
    bool m_reported[2] = {false, false};
    bool m_graceArmed = false;
    std::mutex m_stopLock;
    AvahiConnection m_connection; // last: closed first
};

} // namespace

// The returned object keeps the browse alive; destroying it cancels the browse and waits for the
// event thread to end.
std::unique_ptr<BonjourBrowser::Browse> AvahiBrowser::browse(const std::string& type, BrowseHandlers handlers)
{
    return std::make_unique<AvahiBrowse>(type, std::move(handlers));
}

std::unique_ptr<BonjourBrowser::Resolution> AvahiBrowser::resolve(const Service& service, double timeout,
                                                                  std::function<void()> finished)
{
    return std::make_unique<AvahiResolution>(service, timeout, std::move(finished));
}

} // namespace DeviceCore
