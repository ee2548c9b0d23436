/*
 * Words and draws a status bar. timeText() makes the clock text through ICU, layout() takes that
 * text and places the row, and paint() draws the result. The helpers find a date pattern for a
 * locale and apply it to a moment. Patterns are kept in static maps keyed by locale, so a repeated
 * call only formats.
 */
#include "SorrelbyApp/views/homescreen/DeviceStatusBar.h"

#include "SorrelbyApp/views/homescreen/DrawnText.h"

#include <QPainter>
#include <QTimeZone>

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <string>

namespace Sorrelby {

namespace {

std::string utf8(const icu::UnicodeString& text)
{
    std::string bytes;
    text.toUTF8String(bytes);
    return bytes;
}

// The locale's best pattern for the skeleton, through ICU; with `dropDayPeriod` without its AM/PM field
// and the spaces that set it off.
icu::UnicodeString findPattern(const icu::Locale& where, const char* skeleton, bool dropDayPeriod)
{
    // ICU reports failure through this status instead of throwing, so it is tested after each
    // call; either failure ends in the plain 24-hour pattern.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(where, status));
    if (U_FAILURE(status))
        return icu::UnicodeString::fromUTF8("H:mm");
    icu::UnicodeString found = generator->getBestPattern(icu::UnicodeString::fromUTF8(skeleton), status);
    if (U_FAILURE(status))
        return icu::UnicodeString::fromUTF8("H:mm");
    if (!dropDayPeriod)
        return found;
    // Outside quotes, the day-period letters and the white space around them go.
    icu::UnicodeString kept;
    // Quoted text in a pattern is literal, so an "a" inside quotes is a letter of a word and
    // stays. A doubled quote flips the flag twice and leaves it unchanged.
    bool quoted = false;
    for (int32_t i = 0; i < found.length(); ++i) {
        const char16_t unit = found.charAt(i);
        if (unit == u'\'')
            quoted = !quoted;
        if (!quoted && (unit == u'a' || unit == u'b' || unit == u'B'))
            continue;
        kept.append(unit);
    }
    // Dropping the field leaves its space behind: "h:mm a" becomes "h:mm " and is trimmed to
    // "h:mm". Other spaces take several bytes in UTF-8, so they are turned into plain ones before
    // the bytewise trim.
    std::string text = utf8(kept);
    const auto isSpace = [](unsigned char c) { return c == ' '; };
    // Non-breaking and narrow spaces as well as plain ones.
    for (const char* space : {"\u00a0", "\u202f", "\u2009"})
        for (std::size_t at; (at = text.find(space)) != std::string::npos;)
            text.replace(at, std::string(space).size(), " ");
    while (!text.empty() && isSpace(static_cast<unsigned char>(text.front())))
        text.erase(text.begin());
    while (!text.empty() && isSpace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return icu::UnicodeString::fromUTF8(text);
}

// Making a pattern generator takes long; the drawings ask for the same few patterns once a minute.
icu::UnicodeString pattern(const icu::Locale& where, const char* skeleton, bool dropDayPeriod)
{
    static std::map<std::string, icu::UnicodeString> known;
    // The last part keeps the two forms of one skeleton apart, as in "en_US|jm|-" and
    // "en_US|jm|+".
    const std::string key = std::string(where.getName()) + "|" + skeleton + (dropDayPeriod ? "|-" : "|+");
    const auto found = known.find(key);
    if (found != known.end())
        return found->second;
    // Whatever findPattern() returned is kept for the life of the process, its fallback included.
    return known.emplace(key, findPattern(where, skeleton, dropDayPeriod)).first->second;
}

// Writes the moment in the given pattern and locale, or returns an empty string when ICU can't
// make the formatter. The formatter takes ownership of the zone handed to adoptTimeZone(), so
// nothing here deletes it.
QString format(const QDateTime& moment, const icu::Locale& where, const icu::UnicodeString& shape)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(shape, where, status);
    if (U_FAILURE(status))
        return {};
    // A local time is shown in the zone the rest of the application's dates use.
    if (moment.timeSpec() == Qt::LocalTime)
        formatter.adoptTimeZone(icu::TimeZone::createDefault());
    else
        formatter.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(moment.timeZone().id().toStdString())));
    icu::UnicodeString text;
    // Both sides count milliseconds since the Unix epoch in UTC; the zone set above only decides
    // how they read.
    formatter.format(static_cast<UDate>(moment.toMSecsSinceEpoch()), text);
    return QString::fromStdString(utf8(text));
}

} // namespace

QString DeviceStatusBar::timeText(const QDateTime& now, bool isPad, const std::optional<QLocale>& locale)
{
    const icu::Locale where = locale ? icu::Locale(locale->name().toStdString().c_str()) : icu::Locale::getDefault();
    // In a skeleton "j" stands for the locale's preferred hour form, so 15:05 reads "3:05" in US
    // English and "15:05" where 24 hours are usual.
    if (!isPad)
        return format(now, where, pattern(where, "jm", true));
    static std::map<std::string, icu::UnicodeString> shortTimes;
    auto known = shortTimes.find(where.getName());
    if (known == shortTimes.end()) {
        std::unique_ptr<icu::DateFormat> shortTime(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, where));
        // Stays in use when ICU gives no formatter or one that has no pattern to read, since the
        // cast then yields null.
        icu::UnicodeString made = icu::UnicodeString::fromUTF8("h:mm a");
        if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(shortTime.get()))
            simple->toPattern(made);
        known = shortTimes.emplace(where.getName(), made).first;
    }
    const icu::UnicodeString& timePattern = known->second;
    // Time and date are formatted separately, because the short time keeps its AM/PM field here
    // and the two spaces belong to neither pattern.
    return format(now, where, timePattern) + QStringLiteral("  ") + format(now, where, pattern(where, "EEEMMMd", false));
}

// Places the row from the right: battery, then Wi-Fi, then the time in what is left. With a phone
// frame 200 wide starting at 0 and a font of 10, the inset is 31, the battery starts at 158.5,
// Wi-Fi at 146, and the time runs from 31 for 111 points.
DeviceStatusBar::Layout DeviceStatusBar::layout(const QRectF& frame, bool isPad, double font, bool dark, const QString& time)
{
    Layout layout;
    layout.frame = frame;
    layout.time = time;
    layout.font = font;
    layout.isPad = isPad;
    layout.dark = dark;
    layout.spacing = font * 0.4;
    layout.inset = font * (isPad ? 1.1 : 3.1);
    const double centreY = frame.center().y();
    const double battery = font * 1.05;
    const double wifi = font * 0.85;
    const double right = frame.right() - layout.inset;
    layout.battery = QRectF(right - battery, centreY - battery / 2, battery, battery);
    layout.wifi = QRectF(layout.battery.left() - layout.spacing - wifi, centreY - wifi / 2, wifi, wifi);
    const double left = frame.left() + layout.inset;
    // In a frame too narrow for the row the width would turn negative, so it stops at zero. The
    // full frame height lets paint() centre the text on the same line as the symbols.
    layout.timeRect = QRectF(left, frame.top(), std::max(0.0, layout.wifi.left() - layout.spacing - left), frame.height());
    return layout;
}

void DeviceStatusBar::paint(QPainter& painter, const Layout& layout)
{
    // The flag describes the ink, not the background: true paints text and symbols black.
    const QColor colour = layout.dark ? Qt::black : Qt::white;
    DrawnText::draw(painter, layout.timeRect, layout.time,
                    DrawnText::font(painter, layout.font, layout.isPad ? QFont::Medium : QFont::DemiBold), colour, std::nullopt,
                    Qt::AlignLeft | Qt::AlignVCenter);
    DrawnText::symbol(painter, "wifi", layout.wifi, colour);
    DrawnText::symbol(painter, "battery.100percent", layout.battery, colour);
}

} // namespace Sorrelby
