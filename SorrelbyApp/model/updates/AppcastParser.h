#pragma once
#include "SorrelbyApp/model/updates/UpdateRelease.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <vector>

class QXmlStreamAttributes;

namespace Sorrelby {

// Reads the releases of an appcast, an RSS document whose items carry the update vocabulary under one
// namespace prefix:
//
//   <item>
//     <title>Sorrelby 1.3</title>
//     <pubDate>Tue, 02 Jun 2026 10:00:00 +0000</pubDate>
//     <sparkle:version>130</sparkle:version>
//     <sparkle:shortVersionString>1.3</sparkle:shortVersionString>
//     <sparkle:releaseNotesLink>https://example.org/notes/1.3</sparkle:releaseNotesLink>
//     <enclosure url="https://example.org/Sorrelby-1.3.tar.xz" sparkle:version="130"/>
//   </item>
//
// Names are matched literally as written, prefix included (namespace processing is off). CDATA sections
// are ignored. A document that breaks off keeps the items that ended before the break.
class AppcastParser {
public:
    static constexpr const char* frameworkPrefix = "sparkle";

    // The releases in document order; items without an https enclosure address or without any version
    // are left out.
    static std::vector<UpdateRelease> parse(const QByteArray& data);

private:
    void startElement(const QString& name, const QXmlStreamAttributes& attributes);
    void characters(QStringView text);
    void endElement(const QString& name);
    std::optional<QString> read(const QString& key) const;

    std::vector<UpdateRelease> m_releases;
    QHash<QString, QString> m_current;
    QString m_element;
    bool m_inItem = false;
};

} // namespace Sorrelby
