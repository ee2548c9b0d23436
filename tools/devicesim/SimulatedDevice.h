#pragma once
#include "DeviceCore/plist/Plist.h"
#include "DeviceCore/transport/ByteStream.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace DeviceSim {

class DeviceSimulator;
class RequestGate;
struct SimulatedDevice;

// One accepted connection to a device service, already secured when the service asked for TLS.
struct ServiceConnection {
    std::shared_ptr<DeviceCore::ByteStream> stream;
    std::string service;           // the name StartService was asked for
    std::int64_t muxID = 0;
    DeviceSimulator& simulator;    // for snapshot()/update() of the device's data while serving
};

// Serves one connection; runs on a thread of its own and returns when done (the simulator then
// closes the stream). Throwing ends the connection as well.
using ServiceHandler = std::function<void(ServiceConnection&)>;
// A raw handler for a device port reached with Connect (tests use it to script a peer byte by byte).
using PortHandler = std::function<void(std::shared_ptr<DeviceCore::ByteStream>)>;

// A fault the device's lockdown applies to the next `times` requests of one name (-1: every one).
struct LockdownFault {
    enum class Kind {
        errorCode,      // answer {"Error": code}
        silence,        // answer nothing; the connection stays open
        drop,           // close the connection without answering
        dropMidFrame,   // send the first bytes of a reply, then close
        oversizedFrame, // send a frame length above the client's maximum
        hugeFrame,      // announce a frame of 4 GiB - 1 bytes, then send the whole reply as its first bytes
        nonDictionary,  // answer with a property list that is an array
        unparsable,     // answer with a frame that is no property list
    };
    Kind kind = Kind::errorCode;
    std::string code = {};
    int times = 1;
};

// How the device's lockdown behaves; every knob may be changed while the simulator runs.
struct LockdownScenario {
    enum class Trust {
        trusted,
        locked,         // StartSession answers "PasswordProtected"
        pairingPending, // "PairingDialogResponsePending"
        denied,         // "UserDeniedPairing"
        invalidHost,    // "InvalidHostID"
        noPairRecord,   // usbmuxd has no pair record for the device
    };
    Trust trust = Trust::trusted;
    bool enableSessionSSL = true;
    bool presentWrongCertificate = false;       // TLS with a certificate other than the paired one
    std::map<std::string, std::string> refusedDomains; // domain -> "Error" code of a GetValue
    std::map<std::string, double> slowDomains;  // domain -> seconds before the GetValue reply
    std::map<std::string, LockdownFault> faults; // request name -> fault
    // When set, every lockdown request passes it first (a test holds chosen requests there).
    std::shared_ptr<RequestGate> gate;
    // domain -> the whole value a GetValue of it without a key answers, in place of the domain's
    // dictionary (to serve a domain value that is no dictionary)
    std::map<std::string, DeviceCore::Plist> domainValues;
    // Global keys readable before StartSession; everything else is refused until the session starts.
    std::set<std::string> keysBeforeSession = {"DeviceName",    "ProductType",    "ProductVersion", "BuildVersion",
                                               "DeviceClass",   "UniqueDeviceID", "ProductName"};
    // service name -> the "Error" code its StartService answers (say "PasswordProtected" for a phone
    // that locked itself after the session started)
    std::map<std::string, std::string> refusedServices;
};

// The content of one simulated device: plain data that a profile or a test fills.
//
//   udid, name, connectionType, productID, networkAddress: what the multiplexer lists.
//   listed: false for a device the multiplexer does not list (no events, no Connect) though it still
//     serves its pair record; with directHost it is reached only over TCP.
//   domains: lockdown values by domain; the global domain is under "". GetValue with a key reads
//     domains[domain][key], without a key the whole dictionary.
//   lockdown: scenario knobs (trust, TLS, refused and slow domains).
//   services: handlers by service name; StartService opens a port that hands each accepted connection
//     (plain or TLS, as `secureServices` says) to the handler.
//   ports: raw handlers by port, reached with Connect; 62078 is the simulator's lockdown unless set.
//   pairRecord: the dictionary ReadPairRecord serves; when absent the simulator makes one with fresh
//     certificates (unless the trust scenario is noPairRecord).
struct SimulatedDevice {
    std::string udid;
    std::string name = "iPhone";
    std::string connectionType = "USB";
    std::optional<std::int64_t> productID;
    std::optional<DeviceCore::Bytes> networkAddress; // BSD-layout socket-address bytes
    std::string directHost; // "127.0.0.x": also serve lockdown there over TCP (direct links); empty: no
    bool listed = true;

    std::map<std::string, DeviceCore::PlistDictionary> domains;
    LockdownScenario lockdown;
    std::map<std::string, ServiceHandler> services;
    std::set<std::string> secureServices; // services whose StartService answers "EnableServiceSSL" true
    // secure services whose connections are accepted but never answer the TLS handshake: the device
    // reads until the host goes
    std::set<std::string> stalledHandshakes;
    std::map<std::uint16_t, PortHandler> ports;
    std::optional<DeviceCore::PlistDictionary> pairRecord;
};

} // namespace DeviceSim
