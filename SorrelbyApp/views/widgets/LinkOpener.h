#pragma once
#include <functional>

class QUrl;

namespace Sorrelby {

// Opens a web page in the user's browser; given only https addresses.
using LinkOpener = std::function<void(const QUrl&)>;
// The browser, for https addresses only.
LinkOpener browserLinkOpener();

} // namespace Sorrelby
