#include "DeviceCore/session/ChannelFailure.h"

#include "DeviceCore/lockdown/LockdownError.h"
#include "DeviceCore/plist/Plist.h"
#include "DeviceCore/services/SpringboardClient.h"
#include "DeviceCore/transport/PlistChannel.h"

namespace DeviceCore {

bool leftChannelInStep(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const LockdownError&) {
        return true;
    } catch (const SpringboardError&) {
        return true;
    } catch (const PlistChannelError& error) {
        // An oversized frame's body was never read.
        return error.kind() == PlistChannelError::Kind::notADictionary;
    } catch (const PlistError&) {
        // A whole frame that did not parse, or a request that could not be encoded and was never sent.
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace DeviceCore
