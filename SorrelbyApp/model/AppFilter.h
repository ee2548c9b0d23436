#pragma once

namespace Sorrelby {

// The app list's filters, in the order the list offers them; `all` narrows nothing.
enum class AppFilter {
    all,
    largest,
    free,
    paid,
    noStoreListing,
    sharesFiles,
    flagged,
    notOpened,
    backgroundLocation,
    tracking,
    offloaded,
    inAppPurchases,
    mature,
    social,
    crashed,
    otherAccount,
};

} // namespace Sorrelby
