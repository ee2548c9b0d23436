/*
 * Builds the https addresses of two pages on one fixed host; each is made on its accessor's first
 * call and the same object is returned from then on.
 */
#include "SorrelbyApp/model/core/HelpLinks.h"

#include <QString>

namespace Sorrelby {

namespace {

QUrl page(const char* path)
{
    QUrl url;
    url.setScheme("https");
    url.setHost(QString::fromUtf8(HelpLinks::host.data(), static_cast<qsizetype>(HelpLinks::host.size())));
    url.setPath(path);
    return url;
}

} // namespace

const QUrl& HelpLinks::userGuide()
{
    static const QUrl url = page("/guide/");
    return url;
}

const QUrl& HelpLinks::support()
{
    static const QUrl url = page("/support/");
    return url;
}

} // namespace Sorrelby
