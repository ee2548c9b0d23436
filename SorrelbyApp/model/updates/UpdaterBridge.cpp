#include "SorrelbyApp/model/updates/UpdaterBridge.h"

namespace Sorrelby {

namespace {

// A build is set up for a framework only when one is embedded with a real feed and signing key; this
// build embeds none.
bool frameworkSetUp() { return false; }

} // namespace

bool UpdaterBridge::isConfigured()
{
    static const bool configured = frameworkSetUp();
    return configured;
}

} // namespace Sorrelby
