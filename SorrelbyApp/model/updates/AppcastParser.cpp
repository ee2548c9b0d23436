/*
 * Reads an update feed into a list of releases, in document order. The parse loop feeds reader
 * events to three handlers that share the current element name, an in-item flag and a map of the
 * texts collected for the current item. The end of an item turns that map into a release, or drops
 * it when it lacks a usable URL or a version. A document that breaks off keeps the items ended
 * before the break.
 */
#include "SorrelbyApp/model/updates/AppcastParser.h"

#include "SorrelbyApp/model/core/HTTPSClient.h"

#include "DeviceCore/plist/UTF8.h"

#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <QXmlStreamReader>

#include <algorithm>
#include <memory>

namespace Sorrelby {

namespace {

QString framework(const char* localName)
{
    return QString::fromLatin1(AppcastParser::frameworkPrefix) + u':' + QString::fromLatin1(localName);
}

// "Tue, 02 Jun 2026 10:00:00 +0000" in the fixed POSIX locale; the whole text must match.
std::optional<DeviceCore::Date> publicationDate(const QString& text)
{
    // Built once, on first use. If the pattern or locale can't be set up it stays null, and dates
    // then read as none.
    static const std::unique_ptr<const icu::SimpleDateFormat> formatter = [] {
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"EEE, dd MMM yyyy HH:mm:ss Z"),
                                                            icu::Locale("en_US_POSIX"), status);
        if (U_FAILURE(status))
            return std::unique_ptr<icu::SimpleDateFormat>();
        // Strict parsing refuses a day such as 32 instead of rolling it over into the next month.
        made->setLenient(false);
        made->adoptTimeZone(icu::TimeZone::createTimeZone(u"GMT"));
        return made;
    }();
    if (!formatter)
        return std::nullopt;
    const icu::UnicodeString unicode(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
    icu::ParsePosition position(0);
    const UDate milliseconds = formatter->parse(unicode, position);
    // The error index is -1 on success; the second test refuses text left over after the date.
    if (position.getErrorIndex() >= 0 || position.getIndex() != unicode.length())
        return std::nullopt;
    // ICU counts in milliseconds: the date in the example above parses to 1780394400000 and
    // becomes 1780394400 seconds.
    return DeviceCore::Date::fromUnix(milliseconds / 1000.0);
}

// The document is read as UTF-8: no byte-order mark or zero byte of a wider encoding at its start, and no
// declaration of another encoding.
bool readsAsUTF8(QByteArrayView data)
{
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    // UTF-16 text without a mark shows itself by a zero byte near the start, as "<" is 3C 00 or 00
    // 3C there. The minimum keeps the slice inside data shorter than four bytes.
    if (data.startsWith("\xFE\xFF") || data.startsWith("\xFF\xFE") || data.first(std::min<qsizetype>(data.size(), 4)).contains('\0'))
        return false;
    if (!data.startsWith("<?xml"))
        return true;
    const qsizetype end = data.indexOf("?>");
    const QByteArrayView declaration = end < 0 ? data : data.first(end);
    const qsizetype key = declaration.indexOf("encoding");
    if (key < 0)
        return true;
    // Finds the opening quote of either sort; the value then runs to the next quote of the same
    // sort, so encoding="UTF-8" gives "utf-8" after lowering.
    qsizetype open = key;
    while (open < declaration.size() && declaration[open] != '"' && declaration[open] != '\'')
        ++open;
    if (open >= declaration.size())
        return true;
    qsizetype close = open + 1;
    while (close < declaration.size() && declaration[close] != declaration[open])
        ++close;
    const QByteArray name = declaration.sliced(open + 1, close - open - 1).toByteArray().toLower();
    return name == "utf-8" || name == "utf8";
}

// The data up to the first byte that is not UTF-8, when the document is read as UTF-8; all of it otherwise.
QByteArray readablePart(const QByteArray& data)
{
    // Bytes of another encoding may be valid there though not as UTF-8, so such data must not be
    // cut.
    if (!readsAsUTF8(data))
        return data;
    return data.left(static_cast<qsizetype>(
        DeviceCore::validUTF8Prefix(std::string_view(data.constData(), static_cast<std::size_t>(data.size())))));
}

} // namespace

std::vector<UpdateRelease> AppcastParser::parse(const QByteArray& data)
{
    AppcastParser parser;
    // The reader refuses a whole UTF-8 document for one byte that isn't UTF-8, wherever it is; cut there,
    // the document breaks off at that byte like at any other error and keeps the items ended before it.
    QXmlStreamReader reader(readablePart(data));
    // Names then arrive as written, prefix included, which is what framework() builds and the
    // handlers compare with.
    reader.setNamespaceProcessing(false);
    // An XML error also ends the loop, so releases gathered so far are still returned.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            parser.startElement(reader.qualifiedName().toString(), reader.attributes());
            break;
        case QXmlStreamReader::Characters:
            if (!reader.isCDATA())
                parser.characters(reader.text());
            break;
        case QXmlStreamReader::EndElement:
            parser.endElement(reader.qualifiedName().toString());
            break;
        default:
            break;
        }
    }
    return std::move(parser.m_releases);
}

void AppcastParser::startElement(const QString& name, const QXmlStreamAttributes& attributes)
{
    m_element = name;
    if (name == u"item") {
        m_inItem = true;
        // Clearing here keeps values of the item before from filling gaps in this one.
        m_current.clear();
    }
    if (!m_inItem || name != u"enclosure")
        return;
    // The enclosure's versions get keys of their own, so they don't overwrite elements of the same
    // name, which endElement() prefers.
    const std::pair<QString, QString> stored[] = {
        {QStringLiteral("url"), QStringLiteral("url")},
        {framework("version"), QStringLiteral("enclosureVersion")},
        {framework("shortVersionString"), QStringLiteral("enclosureShortVersion")},
    };
    // The last enclosure wins as a whole: if the first has a short version and the second has
    // none, the old one is removed rather than paired with the new URL.
    for (const auto& [attribute, key] : stored) {
        if (attributes.hasAttribute(attribute))
            m_current.insert(key, attributes.value(attribute).toString());
        else
            m_current.remove(key);
    }
}

void AppcastParser::characters(QStringView text)
{
    // Appends because the reader may hand over one element's text in several pieces.
    if (m_inItem)
        m_current[m_element].append(text);
}

std::optional<QString> AppcastParser::read(const QString& key) const
{
    const auto found = m_current.constFind(key);
    if (found == m_current.cend())
        return std::nullopt;
    QString value = found->trimmed();
    // Blank counts as missing, so an empty version element still falls back to the enclosure's
    // attribute.
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

void AppcastParser::endElement(const QString& name)
{
    m_element.clear();
    if (name != u"item")
        return;
    // Reset before the early returns below, so that text between items is not collected even after
    // a dropped item.
    m_inItem = false;

    const auto urlText = read(QStringLiteral("url"));
    const auto url = urlText ? HTTPSClient::parseURL(*urlText) : std::nullopt;
    if (!url)
        return;
    auto shortVersion = read(framework("shortVersionString"));
    if (!shortVersion)
        shortVersion = read(QStringLiteral("enclosureShortVersion"));
    auto versionKey = read(framework("version"));
    if (!versionKey)
        versionKey = read(QStringLiteral("enclosureVersion"));

    // Short version 2.1 with version 210 gives version "2.1" and build "210"; with 210 alone both
    // are "210".
    UpdateRelease release;
    if (shortVersion) {
        release.version = *shortVersion;
        release.build = versionKey;
    } else if (versionKey) {
        release.version = *versionKey;
        release.build = versionKey;
    } else {
        return;
    }
    release.downloadURL = *url;
    // The date and the notes link are optional: one that can't be read stays none and the release
    // is kept.
    if (const auto published = read(QStringLiteral("pubDate")))
        release.publishedAt = publicationDate(*published);
    if (const auto notes = read(framework("releaseNotesLink")))
        release.releaseNotesURL = HTTPSClient::parseURL(*notes);
    release.minimumSystemVersion = read(framework("minimumSystemVersion"));
    m_releases.push_back(std::move(release));
}

} // namespace Sorrelby
