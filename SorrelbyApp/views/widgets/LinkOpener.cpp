#include "SorrelbyApp/views/widgets/LinkOpener.h"

#include "SorrelbyApp/model/core/HTTPSClient.h"

#include <QDesktopServices>
#include <QUrl>

namespace Sorrelby {

LinkOpener browserLinkOpener()
{
    return [](const QUrl& url) {
        // Links come from the store's answers: nothing but a web page is handed on.
        if (HTTPSClient::isHTTPS(url))
            QDesktopServices::openUrl(url);
    };
}

} // namespace Sorrelby
