#include "DeviceCore/pairing/PairRecord.h"
#include "DeviceCore/pairing/PairRecordKeys.h"
#include "DeviceCore/usbmux/USBMuxClient.h"
#include "DeviceCore/usbmux/USBMuxError.h"
#include "FuzzSupport.h"
#include "tools/devicesim/SimPKI.h"

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace DeviceCore;
namespace Keys = PairRecordKeys;

namespace {

// An accepted record, written back with its certificates and key as DER, reads as the same record.
void checkRecord(const PlistDictionary& plist)
{
    PairRecord record;
    try {
        record = PairRecord::fromPlist(plist);
    } catch (const PairRecordError&) {
        return;
    }
    Fuzz::check(!record.hostCertificateDER.empty() && !record.hostPrivateKey.empty());
    PlistDictionary written{{Keys::hostID, record.hostID},
                            {Keys::systemBUID, record.systemBUID},
                            {Keys::hostCertificate, record.hostCertificateDER},
                            {Keys::hostPrivateKey, record.hostPrivateKey}};
    if (record.deviceCertificateDER)
        written.set(Keys::deviceCertificate, *record.deviceCertificateDER);
    Fuzz::check(PairRecord::fromPlist(written) == record);
}

} // namespace

// The first byte chooses. Even: the input after it is usbmuxd's reply to ReadPairRecord, read down to the
// record. Odd: the input after it is a dictionary laid over a valid record of the simulated identities, so
// that the fuzzer changes single fields of a record that would otherwise be accepted.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if (data[0] % 2 == 0) {
        auto stream = std::make_shared<Fuzz::Stream>(rest);
        USBMuxClient client(stream);
        PlistDictionary plist;
        try {
            plist = client.readPairRecord("00008120-FUZZ");
        } catch (const USBMuxError&) {
            return 0;
        } catch (const PlistError&) {
            return 0;
        } catch (const SocketError&) {
            return 0;
        }
        checkRecord(plist);
        return 0;
    }
    const auto changes = Fuzz::dictionary(rest);
    if (!changes)
        return 0;
    static const PlistDictionary valid = DeviceSim::SimPKI::shared().pairRecord("HOST-FUZZ", "BUID-FUZZ");
    PlistDictionary plist = valid;
    for (const auto& entry : *changes)
        plist.set(entry.key, entry.value);
    checkRecord(plist);
    return 0;
}
