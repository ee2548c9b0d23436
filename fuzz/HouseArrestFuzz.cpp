#include "DeviceCore/plist/UTF8.h"
#include "DeviceCore/services/HouseArrestClient.h"
#include "DeviceCore/services/InstallationProxyClient.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace DeviceCore;

namespace {

// Keeps the last message the channel read.
struct LastReply final : PlistRecorder {
    std::optional<PlistDictionary> reply;
    void record(const std::string&, MessageDirection direction, const PlistDictionary& plist) override
    {
        if (direction == MessageDirection::received)
            reply = plist;
    }
};

} // namespace

// house_arrest's answer to a vend (the first byte picks the documents or the whole container), then AFC
// packets on the same connection. A vend is refused exactly when the answer is a dictionary with a text
// "Error"; once vended, the files are read from the very stream the answer came on.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    auto stream = std::make_shared<Fuzz::Stream>(std::span(data + 1, size - 1));
    auto last = std::make_shared<LastReply>();
    HouseArrestClient house(stream, last);

    std::optional<AFCClient> files;
    std::optional<std::string> refusal;
    try {
        files.emplace(data[0] & 1 ? house.vendContainer("com.example.notes") : house.vendDocuments("com.example.notes"));
    } catch (const InstallationProxyError& error) {
        refusal = error.code();
    } catch (const PlistChannelError&) {
        return 0;
    } catch (const PlistError&) {
        return 0;
    } catch (const SocketError&) {
        return 0;
    }
    // Whatever ended the vend normally was a dictionary the recorder saw.
    Fuzz::check(last->reply.has_value());
    const Plist* error = last->reply->find("Error");
    const std::string* errorText = error ? error->string() : nullptr;
    Fuzz::check(refusal.has_value() == (errorText != nullptr));
    if (refusal) {
        Fuzz::check(*refusal == *errorText);
        return 0;
    }

    Fuzz::check(files->stream() == house.stream);
    try {
        for (const auto& name : files->listDirectory("/Documents"))
            Fuzz::check(!name.empty() && name.find('\0') == std::string::npos && isValidUTF8(name));
        (void)files->fileInfo("/Documents/notes.txt");
    } catch (const AFCClient::AFCError&) {
    } catch (const SocketError&) {
    }
    return 0;
}
