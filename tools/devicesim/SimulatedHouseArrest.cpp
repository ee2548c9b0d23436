/*
 * Reads a single vend request, decides whether the named app allows the requested view, and then
 * hands the same stream to that app's file service. The decision is made under m_lock, while
 * replies and the file session run after it is released. An exception from the stream is not
 * caught here and reaches the caller of serve.
 */
#include "tools/devicesim/SimulatedHouseArrest.h"

#include "DeviceCore/plist/PlistCodec.h"
#include "DeviceCore/services/HouseArrestClient.h"
#include "DeviceCore/transport/ByteCodec.h"
#include "DeviceCore/transport/PlistChannel.h"

using namespace DeviceCore;

namespace DeviceSim {

SimulatedHouseArrest::SimulatedHouseArrest(const std::map<std::string, SimulatedContainer>& containers)
{
    for (const auto& [bundleID, container] : containers)
        setContainer(bundleID, container);
}

void SimulatedHouseArrest::setContainer(const std::string& bundleID, SimulatedContainer container)
{
    std::lock_guard guard(m_lock);
    // Replacing an app creates a new file service. A session already running holds its own shared
    // pointer and keeps using the old tree.
    m_apps[bundleID] = App{std::make_shared<SimulatedFileService>(std::move(container.root)), container.vendsDocuments,
                           container.vendsContainer, container.refusalCode};
}

std::shared_ptr<SimulatedFileService> SimulatedHouseArrest::files(const std::string& bundleID)
{
    {
        std::lock_guard guard(m_lock);
        if (auto it = m_apps.find(bundleID); it != m_apps.end())
            return it->second.files;
    }
    // The block above has released m_lock, which setContainer takes itself; calling it with the
    // lock held would deadlock, as std::mutex is not recursive.
    setContainer(bundleID, SimulatedContainer{});
    std::lock_guard guard(m_lock);
    return m_apps[bundleID].files;
}

void SimulatedHouseArrest::setKnobs(HouseArrestKnobs knobs)
{
    std::lock_guard guard(m_lock);
    m_knobs = knobs;
}

std::vector<PlistDictionary> SimulatedHouseArrest::requests() const
{
    std::lock_guard guard(m_lock);
    return m_requests;
}

void SimulatedHouseArrest::serve(const std::shared_ptr<ByteStream>& stream, std::shared_ptr<RequestGate> gate)
{
    PlistChannel channel(stream, serviceName);
    const PlistDictionary request = channel.receiveDictionary();
    const Plist* commandValue = request.find("Command");
    const Plist* identifierValue = request.find("Identifier");
    const std::string command = commandValue && commandValue->string() ? *commandValue->string() : "";
    const std::string bundleID = identifierValue && identifierValue->string() ? *identifierValue->string() : "";

    std::shared_ptr<SimulatedFileService> files;
    std::optional<std::string> refusal;
    HouseArrestKnobs knobs;
    {
        std::lock_guard guard(m_lock);
        m_requests.push_back(request);
        knobs = m_knobs;
        const auto it = m_apps.find(bundleID);
        const bool documents = command == HouseArrestClient::vendDocumentsCommand;
        // The command is checked before the app, so a bad command for an unknown app reports
        // UnknownCommand. Past this block, either refusal or files is set, never both.
        if (!documents && command != HouseArrestClient::vendContainerCommand) {
            refusal = "UnknownCommand";
        } else if (it == m_apps.end()) {
            refusal = unknownAppCode;
        } else {
            const App& app = it->second;
            const bool vends = documents ? app.vendsDocuments : app.vendsContainer;
            if (vends)
                files = app.files;
            else
                refusal = app.refusalCode;
        }
    }
    if (refusal) {
        // A refusal is sent whatever the reply knob says, since the knobs shape only a granted
        // vend.
        channel.send({{"Error", *refusal}});
        return;
    }
    switch (knobs.reply) {
    case HouseArrestKnobs::Reply::complete:
        channel.send({{"Status", "Complete"}});
        break;
    case HouseArrestKnobs::Reply::errorNumber:
        // The break leads on to the file service, just as after a normal reply.
        channel.send({{"Error", 1}});
        break;
    case HouseArrestKnobs::Reply::array: {
        // The frame is built by hand because its top-level value is an array: a four-byte
        // big-endian length, then the XML.
        const std::string body = PlistXML::encode(Plist(PlistArray{Plist("Complete")}));
        Bytes frame;
        ByteCodec::appendUInt32BE(frame, static_cast<std::uint32_t>(body.size()));
        frame.insert(frame.end(), body.begin(), body.end());
        stream->write(frame);
        return;
    }
    }
    const bool documents = command == HouseArrestClient::vendDocumentsCommand;
    // files is non-null here because refusals have returned. A documents vend passes the folder
    // name to restrict the view; a container vend passes nullopt for the whole tree.
    files->serve(stream, documents ? std::optional<std::string>("Documents") : std::nullopt, std::move(gate));
}

} // namespace DeviceSim
