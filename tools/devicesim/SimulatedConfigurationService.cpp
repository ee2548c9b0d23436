/*
 * Answers configuration requests from two dictionaries fixed at construction, and logs each
 * request with the number of the connection it came on. serve may run for several streams at once;
 * the log, the reply mode and the connection counter are shared under m_lock, while the chosen
 * answer is a local copy sent after unlocking.
 */
#include "tools/devicesim/SimulatedConfigurationService.h"

#include "tools/devicesim/SimulatedNotificationProxy.h"

#include "DeviceCore/services/DeviceFactServices.h"
#include "DeviceCore/transport/PlistChannel.h"

using namespace DeviceCore;

namespace DeviceSim {

namespace Configuration = ConfigurationProfileProtocol;

void SimulatedConfigurationService::serve(std::shared_ptr<ByteStream> stream)
{
    std::size_t connection;
    {
        std::lock_guard guard(m_lock);
        // Incrementing first makes the first connection 1. The number is kept in a local because
        // m_connections moves on as other connections arrive.
        connection = ++m_connections;
    }
    PlistChannel channel(stream, Configuration::channelName);
    try {
        for (;;) {
            const PlistDictionary request = channel.receiveDictionary();
            const Plist* type = request.find(Configuration::Key::requestType);
            // A missing or non-string type becomes empty text, so the request is still logged.
            const std::string text = type && type->string() ? *type->string() : std::string();
            ConfigurationReply reply;
            std::optional<PlistDictionary> answer;
            {
                std::lock_guard guard(m_lock);
                m_requests.push_back(Request{connection, text});
                reply = m_reply;
                if (text == Configuration::getProfileList)
                    answer = m_profileList;
                else if (text == Configuration::getCloudConfiguration)
                    answer = m_cloudConfiguration;
            }
            switch (reply) {
            case ConfigurationReply::normal:
                // No answer means either another request type or a dictionary not given at
                // construction; both get the error status.
                channel.send(answer ? *answer
                                    : PlistDictionary{{"Status", Plist("Error")}, {"ErrorChain", Plist(PlistArray{})}});
                break;
            case ConfigurationReply::silent:
                // The request is already logged, and the loop goes back to reading with the
                // connection open.
                break;
            case ConfigurationReply::nonDictionary:
                stream->write(plistFrame(Plist(PlistArray{Plist(text)})));
                break;
            }
        }
    } catch (...) {
        // The client went away.
    }
}

void SimulatedConfigurationService::setReply(ConfigurationReply reply)
{
    std::lock_guard guard(m_lock);
    m_reply = reply;
}

std::vector<SimulatedConfigurationService::Request> SimulatedConfigurationService::requests() const
{
    std::lock_guard guard(m_lock);
    return m_requests;
}

} // namespace DeviceSim
