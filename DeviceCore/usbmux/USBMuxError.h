/*
 * Defines the exception for failed exchanges with usbmuxd. The constructor is private, so new
 * errors come from the static factories, and a handler should look at kind() first because the
 * other accessors have meaning only for the kind noted beside them.
 */
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace DeviceCore {

class USBMuxError : public std::runtime_error {
public:
    enum class Kind { unreachable, badReply, result, pairRecordMissing };

    static USBMuxError unreachable(const std::string& socketPath, int errorNumber);
    static USBMuxError badReply(const std::string& text);
    // Described "usbmuxd returned Result N (meaning)".
    static USBMuxError result(std::int64_t number);
    static USBMuxError pairRecordMissing();

    Kind kind() const { return m_kind; }
    // Shares its storage with text(), so only the kind tells a socket path from a reply
    // description.
    const std::string& socketPath() const { return m_text; }   // unreachable
    int errorNumber() const { return m_errorNumber; }          // unreachable
    const std::string& text() const { return m_text; }         // badReply
    // Also 0 for the other kinds, so 0 here is no sign of success.
    std::int64_t number() const { return m_number; }           // result

private:
    USBMuxError(Kind kind, std::string text, int errorNumber, std::int64_t number, const std::string& description)
        : std::runtime_error(description), m_kind(kind), m_text(std::move(text)), m_errorNumber(errorNumber),
          m_number(number)
    {
    }
    Kind m_kind;
    std::string m_text;
    int m_errorNumber;
    std::int64_t m_number;
};

} // namespace DeviceCore
