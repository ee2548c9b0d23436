#pragma once

namespace Sorrelby {

// Where a software-update framework would be driven. None ships with this build, so the bridge is never
// configured, holds no controller, and "Check for Updates…" always runs the application's own checker.
class UpdaterBridge final {
public:
    // Decided once per process.
    static bool isConfigured();

    bool hasController() const { return false; }
    // Without a controller there is nothing to ask.
    void checkForUpdates() {}
};

} // namespace Sorrelby
