/*
 * Answers Browse, Lookup and Uninstall from a list of apps held in memory, with faults chosen by
 * the knobs. Each connection loops in serve(), which records a request, passes the gate, and hands
 * over to the command's method; these write their replies straight to the stream. Apps, knobs,
 * recorded requests, handlers and prepared frames are shared between connections under one
 * non-recursive mutex. It is released before anything is written, waited for or called back, so a
 * slow client holds up no other connection.
 */
#include "tools/devicesim/InstallationProxyService.h"

#include "DeviceCore/transport/PlistChannel.h"

#include <algorithm>
#include <set>

using namespace DeviceCore;

namespace DeviceSim {

namespace {

// Null both when the key is missing and when its value is no string. The result points into the
// dictionary, which must outlive it.
const std::string* stringMember(const PlistDictionary& dictionary, std::string_view key)
{
    const Plist* value = dictionary.find(key);
    return value ? value->string() : nullptr;
}

void sendReply(ByteStream& stream, const PlistDictionary& reply)
{
    const Bytes frame = PlistFraming::frame(reply);
    stream.write(frame);
}

// Nothing more is sent; waits until the client closes or shuts down the connection.
void stall(ByteStream& stream)
{
    try {
        // Whatever the client still sends is read and dropped; only an exception from read() ends
        // the loop.
        for (;;)
            stream.read(1);
    } catch (...) {
    }
}

PlistDictionary errorReply(const InstallationProxyKnobs& knobs)
{
    PlistDictionary reply{{"Error", knobs.errorCode}};
    if (knobs.errorDescription)
        reply.set("ErrorDescription", *knobs.errorDescription);
    return reply;
}

} // namespace

std::string SimulatedApp::bundleID() const
{
    // A missing or non-string identifier gives an empty string, so callers can compare without a
    // null check.
    const std::string* value = stringMember(attributes, "CFBundleIdentifier");
    return value ? *value : std::string();
}

std::string SimulatedApp::applicationType() const
{
    const std::string* value = stringMember(attributes, "ApplicationType");
    return value ? *value : std::string();
}

void InstallationProxyService::setApps(std::vector<SimulatedApp> apps)
{
    std::lock_guard guard(m_lock);
    m_apps = std::move(apps);
    // Cleared under the same lock as the change, so no later Browse finds frames made from the old
    // apps. A Browse already sending them holds its own share and finishes with the old bytes.
    m_preparedBrowses.clear();
}

std::vector<SimulatedApp> InstallationProxyService::apps() const
{
    std::lock_guard guard(m_lock);
    return m_apps;
}

bool InstallationProxyService::hasApp(const std::string& bundleID) const
{
    std::lock_guard guard(m_lock);
    return std::any_of(m_apps.begin(), m_apps.end(), [&](const SimulatedApp& app) { return app.bundleID() == bundleID; });
}

void InstallationProxyService::setKnobs(InstallationProxyKnobs knobs)
{
    std::lock_guard guard(m_lock);
    m_knobs = std::move(knobs);
    // Page size, total and the other Browse knobs are baked into the prepared frames, so new knobs
    // make them stale.
    m_preparedBrowses.clear();
}

InstallationProxyKnobs InstallationProxyService::knobs() const
{
    std::lock_guard guard(m_lock);
    return m_knobs;
}

void InstallationProxyService::addOnUninstall(std::function<void(const std::string&)> handler)
{
    std::lock_guard guard(m_lock);
    m_onUninstall.push_back(std::move(handler));
}

std::vector<PlistDictionary> InstallationProxyService::requests() const
{
    std::lock_guard guard(m_lock);
    return m_requests;
}

std::vector<std::string> InstallationProxyService::commands() const
{
    std::lock_guard guard(m_lock);
    std::vector<std::string> names;
    for (const auto& request : m_requests) {
        const std::string* command = stringMember(request, "Command");
        // The placeholder keeps this list index for index with requests().
        names.push_back(command ? *command : std::string("?"));
    }
    return names;
}

void InstallationProxyService::clearRequests()
{
    std::lock_guard guard(m_lock);
    m_requests.clear();
}

void InstallationProxyService::serve(std::shared_ptr<ByteStream> stream, std::shared_ptr<RequestGate> gate)
{
    PlistChannel channel(stream, serviceName);
    try {
        for (;;) {
            Plist message = channel.receiveAny();
            const PlistDictionary* request = message.dictionary();
            // A message that is no dictionary ends the connection without being recorded or
            // answered.
            if (!request)
                return;
            {
                // Recorded before the gate, so a test can see a request that is still held there.
                // The scope ends the lock first; holding it while waiting would block every other
                // user of the service.
                std::lock_guard guard(m_lock);
                m_requests.push_back(*request);
            }
            const std::string* command = stringMember(*request, "Command");
            const Plist* optionsValue = request->find("ClientOptions");
            // Missing or mistyped options count as empty, which means apps of any type with all
            // their attributes.
            const PlistDictionary options =
                optionsValue && optionsValue->dictionary() ? *optionsValue->dictionary() : PlistDictionary{};
            // A browse is logged with the type of apps it asks for ("User", "System").
            const std::string* type = stringMember(options, "ApplicationType");
            // When the gate refuses, the connection ends without a reply.
            if (gate && !gate->pass(command ? *command : std::string(), type ? *type : std::string()))
                return;
            if (command && *command == "Browse") {
                browse(*stream, options);
            } else if (command && *command == "Lookup") {
                lookup(*stream, options);
            } else if (command && *command == "Uninstall") {
                const std::string* bundleID = stringMember(*request, "ApplicationIdentifier");
                uninstall(*stream, bundleID ? *bundleID : std::string());
            } else {
                // An unknown command gets an error, but the loop goes on and the connection can be
                // used again.
                sendReply(*stream, {{"Error", "UnknownCommand"}});
            }
        }
    } catch (...) {
        // The client went away (or sent something unreadable): the connection ends.
    }
}

std::vector<PlistDictionary> InstallationProxyService::browseReplies(const PlistDictionary& options) const
{
    const std::string* type = stringMember(options, "ApplicationType");
    const std::string wanted = type ? *type : std::string("Any");
    // Unset means every attribute is returned. An empty array in the request is different: it sets
    // an empty list, and each app becomes an empty dictionary.
    std::optional<std::set<std::string, std::less<>>> attributes;
    if (const Plist* value = options.find("ReturnAttributes"); value && value->array()) {
        attributes.emplace();
        for (const auto& name : *value->array())
            if (name.string())
                attributes->insert(*name.string());
    }

    std::vector<PlistDictionary> entries;
    InstallationProxyKnobs knobs;
    {
        // Knobs and apps are copied under one lock, so all pages describe the same moment; the
        // paging below needs no lock.
        std::lock_guard guard(m_lock);
        knobs = m_knobs;
        for (const auto& app : m_apps) {
            if (app.hidden || (wanted != "Any" && app.applicationType() != wanted))
                continue;
            if (!attributes) {
                entries.push_back(app.attributes);
                continue;
            }
            PlistDictionary projected;
            for (const auto& entry : app.attributes)
                if (attributes->contains(entry.key))
                    projected.appendUnchecked(entry.key, entry.value);
            entries.push_back(std::move(projected));
        }
    }

    std::vector<PlistDictionary> replies;
    // A page size of zero or less becomes 1; otherwise the loop below would not advance.
    const std::size_t pageSize = static_cast<std::size_t>(std::max(1, knobs.pageSize));
    const std::int64_t total = knobs.total.value_or(static_cast<std::int64_t>(entries.size()));
    // With 250 entries and a page size of 100 the pages hold 100, 100 and 50 entries, each with
    // Total 250, and a separate Complete makes four replies. With completeOnLastPage the third
    // page carries it and there are three.
    for (std::size_t start = 0; start < entries.size(); start += pageSize) {
        const std::size_t end = std::min(entries.size(), start + pageSize);
        PlistArray page;
        page.reserve(end - start);
        for (std::size_t index = start; index < end; ++index)
            page.emplace_back(std::move(entries[index]));
        // Added on top of the page size and not counted in Total.
        if (knobs.extraBrowseEntry)
            page.push_back(*knobs.extraBrowseEntry);
        PlistDictionary reply;
        reply.appendUnchecked("CurrentList", Plist(std::move(page)));
        if (!knobs.omitTotal)
            reply.appendUnchecked("Total", Plist(total));
        const bool last = end == entries.size();
        reply.appendUnchecked("Status", Plist(last && knobs.completeOnLastPage ? "Complete" : "BrowsingApplications"));
        replies.push_back(std::move(reply));
    }
    // Without entries the loop makes no page, so the final reply is needed even with
    // completeOnLastPage, or the client would get nothing.
    if (!knobs.completeOnLastPage || entries.empty())
        replies.push_back({{"Status", "Complete"}});
    return replies;
}

void InstallationProxyService::prepareBrowse(const PlistDictionary& options)
{
    auto frames = std::make_shared<Frames>();
    // Encoded before the lock is taken, because browseReplies() locks the same mutex and would
    // deadlock.
    for (const auto& reply : browseReplies(options))
        frames->push_back(PlistFraming::frame(reply));
    std::lock_guard guard(m_lock);
    m_preparedBrowses.emplace_back(options, std::move(frames));
}

void InstallationProxyService::browse(ByteStream& stream, const PlistDictionary& options)
{
    const InstallationProxyKnobs knobs = this->knobs();
    std::shared_ptr<const Frames> prepared;
    {
        std::lock_guard guard(m_lock);
        // The search runs to the end, so when equal options were prepared twice the later frames
        // win. The shared pointer keeps them alive if the list is cleared while they are being
        // sent.
        for (const auto& [preparedOptions, frames] : m_preparedBrowses)
            if (preparedOptions == options)
                prepared = frames;
    }
    // The faults count pages as they are sent, so either one forces the replies to be built anew.
    if (prepared && !knobs.browseErrorAfterPages && !knobs.browseStallAfterPages) {
        for (const auto& frame : *prepared)
            stream.write(frame);
        return;
    }
    const std::vector<PlistDictionary> replies = browseReplies(options);
    for (std::size_t index = 0; index < replies.size(); ++index) {
        // Replies already sent before this one. With browseErrorAfterPages at 2 and four replies,
        // two pages go out and the error takes the place of the third; at 4 the loop ends before
        // the error is due.
        const int sentPages = static_cast<int>(index);
        if (knobs.browseErrorAfterPages && sentPages == *knobs.browseErrorAfterPages) {
            sendReply(stream, errorReply(knobs));
            return;
        }
        if (knobs.browseStallAfterPages && sentPages == *knobs.browseStallAfterPages) {
            stall(stream);
            // The client has gone by now; the exception leaves serve()'s loop, where a plain
            // return would wait for another request.
            throw std::runtime_error("stalled");
        }
        sendReply(stream, replies[index]);
    }
}

void InstallationProxyService::lookup(ByteStream& stream, const PlistDictionary& options)
{
    const std::string* type = stringMember(options, "ApplicationType");
    const std::string wanted = type ? *type : std::string("Any");
    std::set<std::string, std::less<>> bundleIDs;
    if (const Plist* value = options.find("BundleIDs"); value && value->array())
        for (const auto& id : *value->array())
            if (id.string())
                bundleIDs.insert(*id.string());
    // Keyed by bundle identifier. Identifiers that are unknown, hidden or of another type are left
    // out without an error, so the result may be empty. Unlike Browse, each app found carries all
    // its attributes.
    PlistDictionary found;
    {
        std::lock_guard guard(m_lock);
        for (const auto& app : m_apps) {
            if (app.hidden || (wanted != "Any" && app.applicationType() != wanted))
                continue;
            if (bundleIDs.contains(app.bundleID()))
                found.set(app.bundleID(), app.attributes);
        }
    }
    sendReply(stream, {{"LookupResult", found}, {"Status", "Complete"}});
}

void InstallationProxyService::uninstall(ByteStream& stream, const std::string& bundleID)
{
    InstallationProxyKnobs knobs = this->knobs();
    // Hidden apps pass this check, which is how an app that Browse leaves out can still be
    // uninstalled.
    if (!hasApp(bundleID)) {
        sendReply(stream, {{"Error", "APIInternalError"},
                           {"ErrorDescription", "Could not uninstall " + bundleID + ": not installed"}});
        return;
    }
    const std::vector<std::pair<std::string, int>> steps{{removingStep, 40}, {mapStep, 90}};
    int sent = 0;
    for (const auto& [step, percent] : steps) {
        // Tested before each progress reply: 0 fails before the first, 1 after the 40 percent
        // reply.
        if (knobs.uninstallErrorAfterSteps && sent == *knobs.uninstallErrorAfterSteps) {
            sendReply(stream, errorReply(knobs));
            return;
        }
        if (knobs.uninstallStallAfterSteps && sent == *knobs.uninstallStallAfterSteps) {
            stall(stream);
            throw std::runtime_error("stalled");
        }
        PlistDictionary reply;
        if (!knobs.uninstallWithoutStatus)
            reply.appendUnchecked("Status", Plist(step));
        reply.appendUnchecked("PercentComplete", Plist(percent));
        sendReply(stream, reply);
        ++sent;
    }
    // Covers a count of 2, when both progress replies have gone out. The app is still listed,
    // since removal comes only after this point.
    if (knobs.uninstallErrorAfterSteps && sent == *knobs.uninstallErrorAfterSteps) {
        sendReply(stream, errorReply(knobs));
        return;
    }
    std::vector<std::function<void(const std::string&)>> onUninstall;
    // A stuck app skips the removal and the handlers, yet the client is still told Complete below.
    if (!knobs.stuck.count(bundleID)) {
        std::lock_guard guard(m_lock);
        std::erase_if(m_apps, [&](const SimulatedApp& app) { return app.bundleID() == bundleID; });
        m_preparedBrowses.clear();
        // Copied so that the handlers run without the lock and may call back into this service.
        onUninstall = m_onUninstall;
    }
    // The handlers finish before Complete is sent, so a client that has seen it finds the other
    // services already updated.
    for (const auto& handler : onUninstall)
        handler(bundleID);
    sendReply(stream, {{"Status", "Complete"}});
}

std::vector<SimulatedApp> InstallationProxyService::sampleApps(int count)
{
    std::vector<SimulatedApp> apps;
    // A negative count reserves nothing and gives an empty list.
    apps.reserve(static_cast<std::size_t>(std::max(0, count)));
    for (int index = 0; index < count; ++index) {
        const std::string number = std::to_string(index);
        SimulatedApp app;
        // All values follow from the index, so every call gives the same apps. App 12 has short
        // version 1.2.0, version 112, file sharing on (12 is divisible by 3), and disk usage of
        // 1012000 and 50120.
        app.attributes = PlistDictionary{
            {"CFBundleIdentifier", "com.example.app" + number},
            {"CFBundleDisplayName", "Example " + number},
            {"CFBundleName", "Example" + number},
            {"CFBundleShortVersionString", "1." + std::to_string(index % 10) + ".0"},
            {"CFBundleVersion", std::to_string(100 + index)},
            {"ApplicationType", "User"},
            {"CFBundleExecutable", "Example" + number},
            {"UIFileSharingEnabled", index % 3 == 0},
            {"UIBackgroundModes", PlistArray{Plist("audio"), Plist("fetch")}},
            {"IsDemotedApp", false},
            {"IsAppClip", false},
            {"NSCameraUsageDescription", "Takes pictures for example " + number},
            {"NSLocationWhenInUseUsageDescription", "Finds places near you"},
            {"StaticDiskUsage", Plist(static_cast<std::int64_t>(1'000'000 + index * 1'000))},
            {"DynamicDiskUsage", Plist(static_cast<std::int64_t>(50'000 + index * 10))},
        };
        apps.push_back(std::move(app));
    }
    return apps;
}

} // namespace DeviceSim
