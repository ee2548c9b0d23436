#include "DeviceCore/session/DeviceManager.h"

#include "DeviceCore/session/NetworkDiscovery.h"
#include "DeviceCore/session/ThreadReaper.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>

#include <pthread.h>

namespace DeviceCore {

namespace {

// The entry that stands for an address: a session for it opens lockdown by TCP there.
USBMuxDevice directEntry(const std::string& udid, const std::string& text, const Bytes& address)
{
    USBMuxDevice entry;
    entry.muxID = -1;
    entry.udid = udid;
    entry.connectionType = "Network";
    entry.networkAddress = text;
    entry.directAddress = address;
    return entry;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A device reports its UDID before any session; one that names another device is not the one we know,
// whatever its name and product type say.
bool contradictsUDID(const DeviceIdentity& reported, const std::string& udid)
{
    return !reported.udid.empty() && reported.udid != udid;
}

struct Match {
    const DeviceIdentity* identity;
    bool byName;
};

// Among the known identities of the same product type: the first of the same name, else the only one.
std::optional<Match> matchKnown(const std::vector<DeviceIdentity>& known, const DeviceIdentity& reported)
{
    const DeviceIdentity* onlyOfType = nullptr;
    int sameType = 0;
    for (const auto& identity : known) {
        if (identity.productType != reported.productType)
            continue;
        if (identity.name == reported.name)
            return Match{&identity, true};
        ++sameType;
        onlyOfType = &identity;
    }
    if (sameType == 1)
        return Match{onlyOfType, false};
    return std::nullopt;
}

std::chrono::duration<double> seconds(double value)
{
    return std::chrono::duration<double>(value);
}

// The identification of one endpoint of a discovery, given up with timedOut at its deadline: each read
// limit bounds one wait, and a device that trickles its replies would hold every later endpoint up.
Result<DeviceIdentity> identifyNow(const DeviceManager& manager, const USBMuxDevice& entry, std::stop_token stop)
{
    auto promise = std::make_shared<std::promise<Result<DeviceIdentity>>>();
    std::future<Result<DeviceIdentity>> future = promise->get_future();
    std::shared_ptr<DeviceSession> session =
        manager.identify(entry, [promise](Result<DeviceIdentity> result) { promise->set_value(std::move(result)); });
    std::stop_callback onStop(stop, [session] { session->cancel(); });
    if (future.wait_for(seconds(manager.networkLimits().identification())) == std::future_status::ready)
        return future.get();
    session->cancel();
    Result<DeviceIdentity> result = future.get();
    if (!result && result.error().kind() == DeviceError::Kind::cancelled && !stop.stop_requested())
        return DeviceError::timedOut();
    return result;
}

std::vector<DeviceManager::DiscoveredDevice> discover(const DeviceManager& manager,
                                                      const std::vector<DeviceIdentity>& known, double timeout,
                                                      std::stop_token stop)
{
    std::vector<DeviceManager::DiscoveredDevice> found;
    for (const auto& endpoint : NetworkDiscovery::browse(timeout, manager.browser())) {
        Result<DeviceIdentity> identified = identifyNow(manager, directEntry("", endpoint.host, endpoint.address), stop);
        if (!identified) {
            NetworkDiscovery::trace(
                [&] { return "identify " + endpoint.host + " failed: " + identified.error().what(); });
            continue;
        }
        const DeviceIdentity& reported = *identified;
        const std::optional<Match> match = matchKnown(known, reported);
        if (!match || contradictsUDID(reported, match->identity->udid)) {
            NetworkDiscovery::trace([&] {
                return "identify " + endpoint.host + ": " + reported.name + " (" + reported.productType +
                       ") is not a device this computer has paired with";
            });
            continue;
        }
        DeviceIdentity identity;
        identity.udid = match->identity->udid;
        if (match->byName) {
            identity.name = reported.name;
            identity.productType = reported.productType;
            identity.deviceClass = reported.deviceClass;
            std::optional<std::string> hostName;
            if (endsWith(endpoint.name, ".local.") || endsWith(endpoint.name, ".local"))
                hostName = endpoint.name;
            identity.noteAddresses(endpoint.allHosts.empty() ? std::vector<std::string>{endpoint.host} : endpoint.allHosts,
                                   hostName, DeviceManager::addressLimit);
        } else {
            // Any phone of the same model would match here: keep what is remembered (no addresses or
            // host name given, so the remembered ones stay) until a connect proves it is this device.
            identity.name = match->identity->name;
            identity.productType = match->identity->productType;
            identity.deviceClass = match->identity->deviceClass;
        }
        found.push_back({directEntry(identity.udid, endpoint.host, endpoint.address), std::move(identity)});
    }
    return found;
}

// The probes of one reach: the first success, or the last report, decides it.
class ReachRace {
public:
    using Continuation = std::function<void(std::optional<DeviceManager::ReachedDevice>)>;

    ReachRace(std::size_t remaining, Continuation continuation)
        : m_remaining(remaining), m_continuation(std::move(continuation))
    {
    }

    // Keeps a started probe so that the decision can cancel it; cancels it at once when the race is
    // already decided.
    void add(std::shared_ptr<DeviceSession> probe)
    {
        {
            std::lock_guard guard(m_lock);
            if (m_continuation) {
                m_tasks.push_back(std::move(probe));
                return;
            }
        }
        probe->cancel();
    }

    void report(std::optional<DeviceManager::ReachedDevice> result)
    {
        Continuation continuation;
        std::vector<std::shared_ptr<DeviceSession>> tasks;
        {
            std::lock_guard guard(m_lock);
            --m_remaining;
            if (!m_continuation)
                return;
            if (!result && m_remaining > 0)
                return;
            continuation = std::move(m_continuation);
            m_continuation = nullptr;
            tasks.swap(m_tasks);
        }
        m_decided.notify_all();
        for (const auto& task : tasks)
            task->cancel();
        continuation(std::move(result));
    }

    // Waits until the race is decided or the deadline has passed; then cancels every probe still
    // running, whose failures decide the race.
    void expireAt(std::chrono::steady_clock::time_point deadline)
    {
        std::vector<std::shared_ptr<DeviceSession>> tasks;
        {
            std::unique_lock guard(m_lock);
            if (m_decided.wait_until(guard, deadline, [this] { return !m_continuation; }))
                return;
            tasks = m_tasks;
        }
        for (const auto& task : tasks)
            task->cancel();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_decided;
    std::size_t m_remaining;
    Continuation m_continuation; // present until the race is decided
    std::vector<std::shared_ptr<DeviceSession>> m_tasks;
};

struct Candidate {
    std::string text;
    Bytes address;
    bool fromIdentity;
};

std::vector<Candidate> candidatesFor(const DeviceIdentity& target, const std::vector<std::string>& extra)
{
    std::vector<std::pair<std::string, bool>> texts;
    auto listed = [&](const std::string& text) {
        return std::any_of(texts.begin(), texts.end(), [&](const auto& entry) { return entry.first == text; });
    };
    for (const auto& address : target.addresses.value_or(std::vector<std::string>{}))
        texts.emplace_back(address, true);
    if (target.hostName) {
        for (const auto& address : NetworkDiscovery::resolveHost(*target.hostName, DeviceManager::hostLookupTimeout)) {
            const std::optional<std::string> text = USBMuxDevice::networkAddressText(address);
            if (text && !listed(*text))
                texts.emplace_back(*text, true);
        }
    }
    for (const auto& text : extra) {
        if (!listed(text))
            texts.emplace_back(text, false);
    }
    std::vector<Candidate> candidates;
    for (const auto& [text, fromIdentity] : texts) {
        // Numeric texts only: a name here is dropped without a lookup.
        if (std::optional<Bytes> address = NetworkDiscovery::sockaddr(text))
            candidates.push_back({text, std::move(*address), fromIdentity});
    }
    return candidates;
}

void race(const DeviceManager& manager, const DeviceIdentity& target, const std::vector<DeviceIdentity>& known,
          const std::vector<std::string>& extra, ReachRace::Continuation completion)
{
    const std::vector<Candidate> candidates = candidatesFor(target, extra);
    if (candidates.empty()) {
        completion(std::nullopt);
        return;
    }
    const auto sameType = std::count_if(known.begin(), known.end(), [&](const DeviceIdentity& identity) {
        return identity.productType == target.productType;
    });
    Timeouts limits = manager.timeouts();
    limits.usbmux = manager.networkLimits().probeRead;
    limits.lockdown = manager.networkLimits().probeRead;

    // One deadline for every probe, as they all start now.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              seconds(manager.networkLimits().identification()));
    auto decision = std::make_shared<ReachRace>(candidates.size(), std::move(completion));
    for (const auto& candidate : candidates) {
        auto probe = DeviceSession::make(directEntry("", candidate.text, candidate.address), manager.transport(), limits);
        probe->identify([decision, candidate, target, sameType](Result<DeviceIdentity> identified) {
            const bool answered =
                identified && identified->productType == target.productType &&
                (identified->name == target.name || (candidate.fromIdentity && sameType <= 1)) &&
                !contradictsUDID(*identified, target.udid);
            if (!answered) {
                decision->report(std::nullopt);
                return;
            }
            decision->report(DeviceManager::ReachedDevice{directEntry(target.udid, candidate.text, candidate.address),
                                                          candidate.text});
        });
        decision->add(std::move(probe));
    }
    decision->expireAt(deadline);
}

// Runs `body` on a named thread of its own that is joined once it has ended.
template <typename Body> void runDetached(const char* name, Body body)
{
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread worker([body = std::move(body), finished]() mutable {
        body();
        *finished = true;
    });
    pthread_setname_np(worker.native_handle(), name);
    ThreadReaper::adopt(std::move(worker), std::move(finished));
}

} // namespace

DeviceManager::DeviceManager(std::shared_ptr<Transport> transport, Timeouts timeouts,
                             std::shared_ptr<BonjourBrowser> browser)
    : DeviceManager(std::move(transport), timeouts, std::move(browser), NetworkLimits{})
{
}

DeviceManager::DeviceManager(std::shared_ptr<Transport> transport, Timeouts timeouts,
                             std::shared_ptr<BonjourBrowser> browser, NetworkLimits limits)
    : m_transport(std::move(transport)), m_timeouts(timeouts), m_browser(std::move(browser)), m_networkLimits(limits)
{
}

BonjourBrowser& DeviceManager::browser() const
{
    return m_browser ? *m_browser : NetworkDiscovery::liveBrowser();
}

void DeviceManager::discoverNetworkDevices(std::vector<DeviceIdentity> known, double timeout,
                                           std::function<void(std::vector<DiscoveredDevice>)> completion,
                                           std::stop_token stop) const
{
    // The thread holds a copy of the manager (its fields are shared), so it may outlive this one.
    runDetached(discoveryThreadName, [manager = *this, known = std::move(known), timeout,
                                      completion = std::move(completion), stop = std::move(stop)] {
        std::vector<DiscoveredDevice> found = discover(manager, known, timeout, stop);
        if (completion)
            completion(std::move(found));
    });
}

void DeviceManager::reach(DeviceIdentity target, std::vector<DeviceIdentity> known, std::vector<std::string> extra,
                          std::function<void(std::optional<ReachedDevice>)> completion) const
{
    runDetached(reachThreadName, [manager = *this, target = std::move(target), known = std::move(known),
                                  extra = std::move(extra), completion = std::move(completion)]() mutable {
        if (!completion)
            completion = [](std::optional<ReachedDevice>) {};
        race(manager, target, known, extra, std::move(completion));
    });
}

} // namespace DeviceCore
