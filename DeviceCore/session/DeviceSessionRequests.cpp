/*
 * Single requests to device services: plist messages to a named service, app queries through the
 * installation proxy, directory listings and the interface orientation. Each public method submits
 * a task that does its work later and reports through the completion. Apart from the orientation
 * request, a task opens a service of its own, uses it once or for one conversation, and closes it
 * by a scope guard. Failures inside the try blocks pass through deviceError before they reach the
 * completion.
 */
#include "DeviceCore/session/DeviceSession.h"

#include "DeviceCore/services/AFCClient.h"
#include "DeviceCore/services/DeviceFactServices.h"
#include "DeviceCore/services/InstallationProxyClient.h"
#include "DeviceCore/services/SpringboardClient.h"
#include "DeviceCore/transport/PlistChannel.h"

namespace DeviceCore {

namespace {

// Closes a stream on every path out of a scope.
struct StreamCloser {
    // A reference to the caller's variable, not a copy of the pointer: the guard is set up while
    // the variable is still null and closes whatever it holds at the end of the scope. It stays
    // null when opening the service failed.
    std::shared_ptr<ByteStream>& stream;
    ~StreamCloser()
    {
        if (stream)
            stream->close();
    }
};

// The same guard for an installation proxy client. It must be declared after the client variable,
// so that it is destroyed first and can still call close.
struct ProxyCloser {
    std::unique_ptr<InstallationProxyClient>& client;
    ~ProxyCloser()
    {
        if (client)
            client->close();
    }
};

constexpr const char* mediaService = "com.apple.afc";

} // namespace

// Checks nothing about the connection itself; callers test for it first. They also have to close
// the client's stream when they are done.
std::unique_ptr<AFCClient> DeviceSession::openFileService(const char* service, double readTimeout)
{
    return std::make_unique<AFCClient>(openService(service, readTimeout));
}

// Sends one message and waits for one dictionary in reply, on a stream opened for this call alone.
// It must run inside a submitted task, as it uses the session's state directly; serviceRequest and
// batteryHealth both call it that way.
PlistDictionary DeviceSession::performServiceRequest(const std::string& service, const PlistDictionary& message)
{
    beginOperation();
    if (!m_lockdown || !m_pairRecord)
        throw DeviceError::notConnected();
    std::shared_ptr<ByteStream> stream;
    // Stands outside the try, so on a failure deviceError looks at the exception first and the
    // stream is closed afterwards, as the new exception leaves the method.
    StreamCloser closer{stream};
    try {
        stream = openService(service, m_timeouts.lockdown);
        PlistChannel channel(stream, service);
        // Set before the first send, so that the request comes under it as well as the reply.
        channel.recorder = m_recorder;
        channel.send(message);
        return channel.receiveDictionary();
    } catch (...) {
        throw deviceError(std::current_exception());
    }
}

void DeviceSession::serviceRequest(std::string service, PlistDictionary message, Completion<PlistDictionary> completion)
{
    // The arguments are moved into the closure because the task may run after this method has
    // returned.
    submit<PlistDictionary>(false, std::move(completion), [this, service = std::move(service),
                                                           message = std::move(message)] {
        return performServiceRequest(service, message);
    });
}

// Holds a whole exchange on one stream, which keeps its state between messages, unlike repeated
// calls of serviceRequest.
void DeviceSession::serviceConversation(std::string service, std::vector<PlistDictionary> messages,
                                        Completion<std::vector<PlistDictionary>> completion)
{
    submit<std::vector<PlistDictionary>>(
        false, std::move(completion), [this, service = std::move(service), messages = std::move(messages)] {
            beginOperation();
            if (!m_lockdown || !m_pairRecord)
                throw DeviceError::notConnected();
            std::shared_ptr<ByteStream> stream;
            StreamCloser closer{stream};
            try {
                stream = openService(service, m_timeouts.lockdown);
                PlistChannel channel(stream, service);
                std::vector<PlistDictionary> replies;
                replies.reserve(messages.size());
                // Strictly in turn: the next message goes out after the reply to the one before
                // has come. Three messages give three replies, with reply i answering message i,
                // and an empty list gives an empty result. A failure at the second message loses
                // the first reply too, since the completion then gets the error.
                for (const auto& message : messages) {
                    channel.send(message);
                    replies.push_back(channel.receiveDictionary());
                }
                return replies;
            } catch (...) {
                throw deviceError(std::current_exception());
            }
        });
}

void DeviceSession::browseAllAttributesWithSizes(std::string applicationType,
                                                 Completion<std::vector<PlistDictionary>> completion)
{
    submit<std::vector<PlistDictionary>>(false, std::move(completion), [this, applicationType = std::move(applicationType)] {
        beginOperation();
        std::unique_ptr<InstallationProxyClient> client;
        ProxyCloser closer{client};
        try {
            // Uses the measuring limit, where the other app queries here use the listing limit,
            // because this request asks for the size attributes.
            client = openInstallationProxy(m_timeouts.measuring);
            return client->browse(applicationType, InstallationProxyClient::sizeAttributes());
        } catch (...) {
            throw deviceError(std::current_exception());
        }
    });
}

void DeviceSession::browseAllAttributes(std::string applicationType, PlistDictionary extraOptions,
                                        Completion<std::vector<PlistDictionary>> completion)
{
    submit<std::vector<PlistDictionary>>(
        false, std::move(completion),
        [this, applicationType = std::move(applicationType), extraOptions = std::move(extraOptions)] {
            beginOperation();
            std::unique_ptr<InstallationProxyClient> client;
            ProxyCloser closer{client};
            try {
                client = openInstallationProxy(m_timeouts.listing);
                // No attribute list is passed; what the caller wants beyond the application type
                // goes in the extra options.
                return client->browse(applicationType, std::nullopt, extraOptions);
            } catch (...) {
                throw deviceError(std::current_exception());
            }
        });
}

// Asks for the given bundle identifiers, where the browse methods go by application type alone,
// and gives a map in place of a list.
void DeviceSession::lookupApps(std::vector<std::string> bundleIDs, std::string applicationType,
                               PlistDictionary extraOptions, Completion<std::map<std::string, PlistDictionary>> completion)
{
    submit<std::map<std::string, PlistDictionary>>(
        false, std::move(completion),
        [this, bundleIDs = std::move(bundleIDs), applicationType = std::move(applicationType),
         extraOptions = std::move(extraOptions)] {
            beginOperation();
            std::unique_ptr<InstallationProxyClient> client;
            ProxyCloser closer{client};
            try {
                client = openInstallationProxy(m_timeouts.listing);
                return client->lookup(bundleIDs, applicationType, std::nullopt, extraOptions);
            } catch (...) {
                throw deviceError(std::current_exception());
            }
        });
}

// Gives the folder's listing as the device sends it. The filters by name, and the test that a name
// is a child of the folder, are applied by performNewReports and not here.
void DeviceSession::crashReportNames(Completion<std::vector<std::string>> completion)
{
    submit<std::vector<std::string>>(false, std::move(completion), [this] {
        beginOperation();
        if (!m_lockdown || !m_pairRecord)
            throw DeviceError::notConnected();
        std::shared_ptr<ByteStream> stream;
        StreamCloser closer{stream};
        try {
            std::unique_ptr<AFCClient> client = openFileService(CrashReportProtocol::serviceName, m_timeouts.lockdown);
            // The client lives inside the try and is gone when the guard runs, so the guard needs
            // this shared reference to the stream.
            stream = client->stream();
            return client->listDirectory(CrashReportProtocol::rootFolder);
        } catch (...) {
            throw deviceError(std::current_exception());
        }
    });
}

// Works like crashReportNames, but on the media service and with the caller's path passed on
// unchanged.
void DeviceSession::mediaListing(std::string path, Completion<std::vector<std::string>> completion)
{
    submit<std::vector<std::string>>(false, std::move(completion), [this, path = std::move(path)] {
        beginOperation();
        if (!m_lockdown || !m_pairRecord)
            throw DeviceError::notConnected();
        std::shared_ptr<ByteStream> stream;
        StreamCloser closer{stream};
        try {
            std::unique_ptr<AFCClient> client = openFileService(mediaService, m_timeouts.lockdown);
            stream = client->stream();
            return client->listDirectory(path);
        } catch (...) {
            throw deviceError(std::current_exception());
        }
    });
}

void DeviceSession::interfaceOrientation(Completion<std::optional<std::int64_t>> completion)
{
    submit<std::optional<std::int64_t>>(false, std::move(completion), [this] {
        beginOperation();
        std::optional<std::int64_t> orientation;
        // The closure writes into the local variable by reference, which relies on withSpringboard
        // running it before it returns.
        withSpringboard([&](SpringboardClient& client) { orientation = client.interfaceOrientation(); });
        return orientation;
    });
}

} // namespace DeviceCore
