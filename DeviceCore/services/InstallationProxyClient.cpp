/*
 * Talks to the device's app service in property lists: a request goes out on one channel and its
 * replies are read back within the same call. Browse, Lookup and Uninstall all take their replies
 * through receiveReply(), so a refusal surfaces from any of them as InstallationProxyError. Browse
 * and Uninstall read until a reply says "Complete", while Lookup reads exactly one. Nothing here
 * matches a reply to its request except the order on the channel, so one call has to finish before
 * the next one starts.
 */
#include "DeviceCore/services/InstallationProxyClient.h"

#include "DeviceCore/models/AppPermission.h"

#include <algorithm>
#include <climits>

namespace DeviceCore {

namespace {

// With a detail the text reads "installation_proxy error X: Y"; without one it ends after X. A
// detail that is present but empty still adds the colon.
std::string describe(const std::string& code, const std::optional<std::string>& detail)
{
    std::string text = "installation_proxy error " + code;
    if (detail)
        text += ": " + *detail;
    return text;
}

PlistArray stringArray(const std::vector<std::string>& values)
{
    PlistArray array;
    array.reserve(values.size());
    for (const auto& value : values)
        array.emplace_back(value);
    return array;
}

// Gives nothing for a missing value, a non-integer or a number outside 32 bits, so the cast cannot
// alter the value: 2147483647 passes, 2147483648 yields nullopt.
std::optional<int> intValue(const Plist* value)
{
    if (!value || !value->isInteger())
        return std::nullopt;
    const auto number = value->integer();
    if (!number || *number < INT32_MIN || *number > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(*number);
}

// The match is exact and case-sensitive; a missing or non-string "Status" counts as not complete,
// so browseReplies() goes on to the next reply.
bool isComplete(const PlistDictionary& reply)
{
    const Plist* status = reply.find("Status");
    return status && status->string() && *status->string() == "Complete";
}

} // namespace

// The base class is initialised first, so describe() reads both strings before they are moved into
// the members.
InstallationProxyError::InstallationProxyError(std::string code, std::optional<std::string> detail)
    : std::runtime_error(describe(code, detail)), m_code(std::move(code)), m_detail(std::move(detail))
{
}

const std::vector<std::string>& InstallationProxyClient::identityAttributes()
{
    // Built on the first call and shared by later ones; the initialisation of a function-local
    // static is thread-safe.
    static const std::vector<std::string> attributes = [] {
        std::vector<std::string> keys{"CFBundleIdentifier", "CFBundleDisplayName", "CFBundleName",
                                      "CFBundleShortVersionString", "CFBundleVersion", "ApplicationType",
                                      "iTunesMetadata", "UIFileSharingEnabled", "UIBackgroundModes",
                                      "IsDemotedApp", "IsAppClip", "CFBundleExecutable", "ApplicationDSID"};
        const auto& permissionKeys = AppPermissions::allKeys();
        keys.insert(keys.end(), permissionKeys.begin(), permissionKeys.end());
        return keys;
    }();
    return attributes;
}

const std::vector<std::string>& InstallationProxyClient::sizeAttributes()
{
    static const std::vector<std::string> attributes{"CFBundleIdentifier", "StaticDiskUsage", "DynamicDiskUsage"};
    return attributes;
}

InstallationProxyClient::InstallationProxyClient(std::shared_ptr<ByteStream> stream,
                                                 std::weak_ptr<PlistRecorder> recorder)
    : channel(std::move(stream), channelName)
{
    channel.recorder = std::move(recorder);
}

// An absent list leaves its key out, whereas an empty one is sent as an empty array.
PlistDictionary InstallationProxyClient::clientOptions(const std::string& applicationType,
                                                       const std::optional<std::vector<std::string>>& bundleIDs,
                                                       const std::optional<std::vector<std::string>>& returnAttributes,
                                                       const PlistDictionary& extraOptions)
{
    PlistDictionary options;
    // The dictionary starts empty and the three fixed keys differ, so these can be appended
    // without a duplicate check. The caller's extras may repeat one of them, which is why they go
    // through set().
    options.appendUnchecked("ApplicationType", Plist(applicationType));
    if (bundleIDs)
        options.appendUnchecked("BundleIDs", Plist(stringArray(*bundleIDs)));
    if (returnAttributes)
        options.appendUnchecked("ReturnAttributes", Plist(stringArray(*returnAttributes)));
    for (const auto& entry : extraOptions)
        options.set(entry.key, entry.value);
    return options;
}

PlistDictionary InstallationProxyClient::receiveReply()
{
    // `reply` points into this local, so the value has to outlive each use of the pointer; the
    // dictionary is moved out only at the end.
    Plist value = channel.receiveAny();
    PlistDictionary* reply = value.dictionary();
    if (!reply)
        throw PlistChannelError::notADictionary();
    // An "Error" of any other type does not throw, and the reply is returned as an ordinary one. A
    // description that is not a string is left out, so the code still reaches the caller.
    if (const Plist* error = reply->find("Error"); error && error->string()) {
        std::optional<std::string> detail;
        if (const Plist* description = reply->find("ErrorDescription"); description && description->string())
            detail = *description->string();
        throw InstallationProxyError(*error->string(), std::move(detail));
    }
    return std::move(*reply);
}

void InstallationProxyClient::browseReplies(const PlistDictionary& options,
                                            const std::function<void(PlistDictionary&)>& page)
{
    channel.send({{"Command", "Browse"}, {"ClientOptions", options}});
    for (;;) {
        PlistDictionary reply = receiveReply();
        // The page is handled before the check so that entries in the closing reply are delivered
        // too. The callback may move entries out but has to leave "Status" in place, because
        // isComplete() reads it afterwards.
        page(reply);
        if (isComplete(reply))
            return;
    }
}

std::vector<PlistDictionary> InstallationProxyClient::browse(
    const std::string& applicationType, const std::optional<std::vector<std::string>>& returnAttributes,
    const PlistDictionary& extraOptions, const ChunkCallback& chunk)
{
    std::vector<PlistDictionary> entries;
    // Each entry is moved out of its page, which is discarded after the callback, so the
    // dictionaries need not be copied.
    browseEach(
        applicationType, returnAttributes, [&](PlistDictionary& entry) { entries.push_back(std::move(entry)); },
        extraOptions, chunk);
    return entries;
}

void InstallationProxyClient::browseEach(const std::string& applicationType,
                                         const std::optional<std::vector<std::string>>& returnAttributes,
                                         const EntryCallback& entry, const PlistDictionary& extraOptions,
                                         const ChunkCallback& chunk)
{
    // Entries handed over are not kept here, so an endless device could count past an int.
    std::size_t gathered = 0;
    const PlistDictionary options = clientOptions(applicationType, std::nullopt, returnAttributes, extraOptions);
    browseReplies(options, [&](PlistDictionary& reply) {
        if (Plist* list = reply.find("CurrentList"); list && list->array()) {
            PlistArray& page = *list->array();
            // The page is checked as a whole before anything is handed over: a single
            // non-dictionary entry drops it, with no entries, no count and no `chunk` call. An
            // empty list passes the check and still calls `chunk`, with an unchanged count.
            bool allDictionaries = true;
            for (const auto& each : page)
                allDictionaries = allDictionaries && each.isDictionary();
            if (allDictionaries) {
                for (auto& each : page)
                    entry(*each.dictionary());
                // The callback can empty an entry but not remove it from the array, so the size is
                // still right. Pages of 20 and 15 entries report 20, then 35.
                gathered += page.size();
                if (chunk)
                    chunk(static_cast<int>(std::min<std::size_t>(gathered, INT_MAX)), intValue(reply.find("Total")));
            }
        }
    });
}

std::vector<std::string> InstallationProxyClient::browseBundleIDs(
    const std::string& applicationType, const std::optional<std::vector<std::string>>& returnAttributes)
{
    std::vector<std::string> bundleIDs;
    browseReplies(clientOptions(applicationType, std::nullopt, returnAttributes, {}),
                  [&](PlistDictionary& reply) {
                      const Plist* list = reply.find("CurrentList");
                      if (!list || !list->array())
                          return;
                      for (const auto& entry : *list->array())
                          if (const Plist* bundleID = entry.get("CFBundleIdentifier"); bundleID && bundleID->string())
                              bundleIDs.push_back(*bundleID->string());
                  });
    return bundleIDs;
}

std::map<std::string, PlistDictionary> InstallationProxyClient::lookup(
    const std::vector<std::string>& bundleIDs, const std::string& applicationType,
    const std::optional<std::vector<std::string>>& returnAttributes, const PlistDictionary& extraOptions)
{
    channel.send({{"Command", "Lookup"},
                  {"ClientOptions", clientOptions(applicationType, bundleIDs, returnAttributes, extraOptions)}});
    PlistDictionary reply = receiveReply();
    std::map<std::string, PlistDictionary> result;
    Plist* found = reply.find("LookupResult");
    if (!found || !found->dictionary())
        return result;
    // One value that is not a dictionary voids the whole lookup, including entries already moved
    // into `result`, so the caller gets either the full answer or an empty map.
    for (auto& entry : *found->dictionary()) {
        if (!entry.value.isDictionary())
            return {};
        result[entry.key] = std::move(*entry.value.dictionary());
    }
    return result;
}

void InstallationProxyClient::uninstall(const std::string& bundleID, const ProgressCallback& progress)
{
    channel.send({{"Command", "Uninstall"}, {"ApplicationIdentifier", bundleID}, {"ClientOptions", PlistDictionary{}}});
    for (;;) {
        // A refusal leaves the loop as an exception, before `progress` could be called for it.
        PlistDictionary reply = receiveReply();
        UninstallStatus status;
        const Plist* text = reply.find("Status");
        // The placeholder differs from "Complete", so a reply without a status is reported and the
        // wait goes on. `status` is new on each pass, so a percentage does not carry over from an
        // earlier reply.
        status.status = text && text->string() ? *text->string() : "?";
        status.percent = intValue(reply.find("PercentComplete"));
        // The closing reply reaches the callback too, ahead of the return.
        if (progress)
            progress(status);
        if (status.status == "Complete")
            return;
    }
}

void InstallationProxyClient::setReadTimeout(double seconds)
{
    // The setting lands on the stream the caller passed in, so it also applies to whoever else
    // shares that stream.
    channel.stream->setReadTimeout(seconds);
}

void InstallationProxyClient::close()
{
    channel.stream->close();
}

} // namespace DeviceCore
