#include "DeviceCore/session/ChannelStep.h"

#include "DeviceCore/lockdown/LockdownError.h"
#include "DeviceCore/plist/Plist.h"
#include "DeviceCore/transport/PlistChannel.h"

namespace DeviceCore::ChannelStep {

bool leftInStep(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const LockdownError&) {
        return true;
    } catch (const PlistChannelError& failure) {
        // An oversized frame was refused before its body was read: that body is still on the wire.
        return failure.kind() == PlistChannelError::Kind::notADictionary;
    } catch (const PlistError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace DeviceCore::ChannelStep
