/*
 * Turns the text of an App Privacy Report into a per-app summary, and that summary into stored
 * JSON and display text. Each line goes through a filtering SAX reader that hands back a small
 * JSON object or a discarded value. Access records are first gathered as intervals, because the
 * two halves of one access may stand far apart, while network records are added up per app and
 * domain straight away. Once the last line is read, the intervals are folded into uses and the
 * lookup tables become sorted lists. The JSON functions at the end store those lists in the order
 * they have and do not sort again.
 */
#include "SorrelbyApp/model/privacy/PrivacyReport.h"
#include "SorrelbyApp/model/privacy/PrivacyRecordReader.h"

#include "DeviceCore/models/JSONCoding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <utility>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace Sorrelby {

using namespace DeviceCore::JSONCoding;

namespace {

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
// Days from 1970-01-01 to 2001-01-01.
constexpr std::int64_t daysTo2001 = 11323;

// Two numbers of opposite sign cannot overflow, so on overflow the sign of `b` alone tells which
// end of the range was passed: int64Max + 1 stays int64Max.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? int64Max : int64Min;
    return sum;
}

// Exactly `count` decimal digits at `from`.
bool digits(std::string_view text, std::size_t from, std::size_t count, unsigned& out)
{
    // `from_chars` works on raw pointers and knows nothing of the view's end, so the range has to
    // be checked before they are formed.
    if (from + count > text.size())
        return false;
    const char* first = text.data() + from;
    const auto [end, error] = std::from_chars(first, first + count, out);
    // Comparing `end` refuses a run that stops early: of "1:" asked for two digits only "1" would
    // be read. For an unsigned target `from_chars` accepts neither sign nor leading blank, so "+5"
    // fails too.
    return error == std::errc() && end == first + count;
}

// "hits": an integer as it is, beyond the 64-bit range saturated; a fraction truncated toward zero;
// 1 for anything that is not a number.
std::int64_t hitsOf(const nlohmann::json* value)
{
    // A record without the member stands for one hit, like one whose "hits" the reader turned into
    // null.
    if (!value)
        return 1;
    // Must come before the signed test: the library's `is_number_integer` is also true for
    // unsigned values, and reading 2^63 as a signed number would turn it negative instead of
    // saturating it.
    if (value->is_number_unsigned()) {
        const auto hits = value->get<std::uint64_t>();
        return hits > static_cast<std::uint64_t>(int64Max) ? int64Max : static_cast<std::int64_t>(hits);
    }
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    if (value->is_number_float()) {
        // 2.9 becomes 2 and -2.9 becomes -2. The tests below have to come before the cast, since
        // converting NaN or a double outside the range to an integer is undefined; NaN gets its
        // own test because it compares false with both bounds.
        const double hits = std::trunc(value->get<double>());
        if (std::isnan(hits))
            return 1;
        // 2^63 is the first double beyond the range; -2^63 itself is in it.
        if (hits >= 9223372036854775808.0)
            return int64Max;
        if (hits < -9223372036854775808.0)
            return int64Min;
        return static_cast<std::int64_t>(hits);
    }
    return 1;
}

// The pointer leads into `object` and lives no longer than it. Null means the key is absent, which
// callers can tell from a member that holds JSON null.
const nlohmann::json* find(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Borrows the string from the record without copying it. `parse` therefore copies whatever it
// keeps before the record goes away at the end of the loop's turn.
const std::string* stringMember(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* value = find(object, key);
    return value && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

// The members of a record that the summary reads; of an "accessor" only its "identifier" is read.
bool readMember(std::string_view name)
{
    // Has to name each member that `parse` looks up in a record: one that is missing here is
    // dropped during reading and looks to `parse` as if the line never had it.
    static constexpr std::string_view names[] = {"type", "accessor", "category", "timeStamp", "identifier",
                                                 "kind", "bundleID", "domain", "firstTimeStamp", "hits",
                                                 "domainType", "initiatedType", "domainOwner"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// The library's own reader of a JSON text, which keeps of a record only what the summary reads and gives
// up once the text nests deeper than a record may. Everything else is still read, so a broken line stays
// broken, but left out as it goes: a line wide or long in what nobody reads costs no memory.
class RecordReader {
public:
    // The `false` turns off exceptions in the library's DOM builder, so a syntax error makes
    // `parse_error` return false, which ends the parse.
    explicit RecordReader(nlohmann::json& result) : m_dom(result, false) {}

    // In each callback true means "go on" and false stops the parse. `leftOut` has to be asked
    // first, as it also uses up the flags set by the preceding key; the DOM builder is told of the
    // value just when it is kept.
    bool null() { return leftOut() || m_dom.null(); }
    bool boolean(bool value) { return leftOut() || m_dom.boolean(value); }
    bool number_integer(nlohmann::json::number_integer_t value) { return leftOut() || m_dom.number_integer(value); }
    bool number_unsigned(nlohmann::json::number_unsigned_t value)
    {
        return leftOut() || m_dom.number_unsigned(value);
    }
    bool number_float(nlohmann::json::number_float_t value, const std::string& text)
    {
        return leftOut() || m_dom.number_float(value, text);
    }
    bool string(std::string& value) { return leftOut() || m_dom.string(value); }
    bool binary(nlohmann::json::binary_t& value) { return leftOut() || m_dom.binary(value); }
    // The record itself and its "accessor" are the only containers kept; a line that is no object is no
    // record.
    bool start_object(std::size_t size)
    {
        // The argument is worked out before `open` raises the depth and clears `m_accessorNext`.
        // Afterwards `m_skipped` > 0 means this object is left out, so the DOM builder must not
        // hear of it. For {"accessor":{"identifier":"x"}} both objects are kept, at depths 1 and
        // 2.
        return open(m_depth == 0 || m_accessorNext) && (m_skipped > 0 || m_dom.start_object(size));
    }
    // At depth 0 this returns false and so ends the parse at the first bracket of a line that is
    // an array.
    bool start_array(std::size_t size) { return m_depth > 0 && open(false) && (m_skipped > 0 || m_dom.start_array(size)); }
    bool key(std::string& name)
    {
        // `m_skipNext` must not be set in here: while `m_skipped` > 0 `leftOut` returns before
        // clearing it, so the flag would outlive the container and drop the next member that is
        // read.
        if (m_skipped > 0)
            return true;
        // With nothing skipped, depth 1 is the record and anything deeper is its "accessor". So
        // "category" is kept in the record but dropped inside the accessor, where "identifier"
        // alone counts. The DOM builder never learns of a dropped key and must not be given its
        // value either.
        if (m_depth == 1 ? !readMember(name) : name != "identifier") {
            m_skipNext = true;
            return true;
        }
        m_accessorNext = m_depth == 1 && name == "accessor";
        return m_dom.key(name);
    }
    // `close` is true for a container left out, so the DOM builder is told of the end of just
    // those containers whose start it was told of.
    bool end_object() { return close() || m_dom.end_object(); }
    bool end_array() { return close() || m_dom.end_array(); }
    template <class Exception> bool parse_error(std::size_t at, const std::string& token, const Exception& error)
    {
        return m_dom.parse_error(at, token, error);
    }

private:
    // True for a value left out: one inside a container left out, or one of a member nobody reads.
    bool leftOut()
    {
        // A plain value under "accessor" uses up the flag, so it cannot carry over to a later
        // object.
        m_accessorNext = false;
        if (m_skipped > 0)
            return true;
        // Reading the flag also clears it, so one dropped key drops exactly one value.
        return std::exchange(m_skipNext, false);
    }
    // Enters an object or an array, `kept` when the summary reads it as one; false once too deep. A read
    // member whose value is a container left out holds null, which the summary reads as neither a string
    // nor a number, as it would the container.
    bool open(bool kept)
    {
        // Containers left out are counted as well, so the limit also holds inside members nobody
        // reads. Level 16 is still entered; the 17th returns false and ends the parse.
        if (++m_depth > PrivacyReport::maximumNesting)
            return false;
        const bool wasSkipped = m_skipped > 0 || m_skipNext;
        m_accessorNext = false;
        m_skipNext = false;
        // The null is written just for a member whose key the DOM builder has received. For a
        // dropped key, or inside a container left out, there is no place waiting for a value.
        if (!wasSkipped && !kept && !m_dom.null())
            return false;
        // Each container inside one left out counts too, so that `close` gets back to 0 exactly at
        // the outermost one. For an unread member {"a":[1]} the count runs 1, 2, 1, 0.
        if (wasSkipped || !kept)
            ++m_skipped;
        return true;
    }
    // Leaves an object or an array; true when it was left out.
    bool close()
    {
        --m_depth;
        if (m_skipped == 0)
            return false;
        --m_skipped;
        return true;
    }

    // Builds into the `result` given to the constructor, which has to outlive the reader. The type
    // is from the library's internal `detail` namespace, so check it whenever the library is
    // updated.
    nlohmann::detail::json_sax_dom_parser<nlohmann::json> m_dom;
    // Open containers, kept or not: 0 before the record, 1 directly in it, 2 in its "accessor".
    int m_depth = 0;
    int m_skipped = 0; // containers left out that are open
    bool m_skipNext = false; // the next value is a member nobody reads
    bool m_accessorNext = false; // the next value is the record's "accessor"
};

} // namespace

// When the parse stops early, `value` may hold half a record, which is why failure returns a fresh
// discarded value and never `value` itself. The object test also refuses a line such as 5, which
// is valid JSON but no record. Of a member given twice the last value stays.
nlohmann::json readPrivacyRecord(std::string_view line)
{
    nlohmann::json value;
    RecordReader reader(value);
    try {
        if (nlohmann::json::sax_parse(line.begin(), line.end(), &reader) && value.is_object())
            return value;
    } catch (const nlohmann::json::exception&) {
    }
    return nlohmann::json(nlohmann::json::value_t::discarded);
}

namespace {

// The parser's working record of one access.
struct Interval {
    std::string bundleID;
    std::string category;
    // Either time may be absent, because its record never came or had no readable time. The
    // interval still counts as one use.
    std::optional<DeviceCore::Date> begin;
    std::optional<DeviceCore::Date> end;
};

// Uses sit in an ordered map because the later stable sort relies on category order for equal
// counts. Domains can be unordered, since their sort compares name and initiator as well as hits.
struct AppTables {
    std::map<std::string, PrivacyReport::Use> uses;                  // by category
    std::unordered_map<std::string, PrivacyReport::Domain> domains; // by domain, "#web" for another initiator
};

} // namespace

std::string PrivacyReport::ImportError::errorDescription() const
{
    return "This isn't an App Privacy Report. On the device: Settings \u203A Privacy & Security \u203A App Privacy "
           "Report, then the Share button at the top, and send the file to this computer.";
}

// The text is kept in a static so that the returned pointer outlives the exception object. It is
// built once, for the one case there is; a further case would need a text of its own here.
const char* PrivacyReport::ImportError::what() const noexcept
{
    static const std::string description = ImportError::notAReport().errorDescription();
    return description.c_str();
}

std::optional<DeviceCore::Date> PrivacyReport::readTime(std::string_view text)
{
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // 19 characters of date and time plus at least one for the zone make 20. The size test has to
    // come first, as it covers the fixed positions read after it and `text[19]` further down.
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || !digits(text, 0, 4, year) || !digits(text, 5, 2, month) || !digits(text, 8, 2, day) ||
        !digits(text, 11, 2, hour) || !digits(text, 14, 2, minute) || !digits(text, 17, 2, second))
        return std::nullopt;
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    // A day the month does not have (February 30) comes back from the conversion as another date.
    const std::int64_t days = DeviceCore::daysFromCivil(year, month, day);
    std::int64_t civilYear = 0;
    unsigned civilMonth = 0, civilDay = 0;
    DeviceCore::civilFromDays(days, civilYear, civilMonth, civilDay);
    if (civilYear != year || civilMonth != month || civilDay != day)
        return std::nullopt;
    // Index of the first character after the seconds, where a fraction or the zone begins.
    std::size_t at = 19;
    double fraction = 0;
    // ".25" adds 2 * 0.1 and then 5 * 0.01. Any number of digits is taken, but a point with none
    // after it is refused.
    if (text[at] == '.') {
        double scale = 0.1;
        const std::size_t first = ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            fraction += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == first)
            return std::nullopt;
    }
    int offset = 0;
    // The fraction may have run up to the end of the text, so `at` is checked again before it is
    // used. A time without a zone ends in the last branch and is refused.
    if (at < text.size() && text[at] == 'Z') {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        unsigned offsetHours = 0, offsetMinutes = 0;
        // Takes the form "+05:30", which gives 5 * 3600 + 30 * 60 = 19800 seconds; "+0530" fails
        // for want of the colon. `digits` checks its own bounds, while the colon needs the
        // separate test.
        if (!digits(text, at + 1, 2, offsetHours) || at + 3 >= text.size() || text[at + 3] != ':' ||
            !digits(text, at + 4, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offset = static_cast<int>(offsetHours * 3600 + offsetMinutes * 60) * (text[at] == '-' ? -1 : 1);
        at += 6;
    } else {
        return std::nullopt;
    }
    // Text left after the zone makes the whole time invalid.
    if (at != text.size())
        return std::nullopt;
    // The offset is subtracted to get from local time to UTC: 2001-01-01T05:30:00+05:30 gives 0 +
    // 19800 - 19800 = 0. Before 2001 the seconds are negative and the fraction still counts
    // forward: 2000-12-31T23:59:59.5Z is -1 + 0.5 = -0.5.
    const std::int64_t seconds = (days - daysTo2001) * 86400 + hour * 3600 + minute * 60 + second - offset;
    return DeviceCore::Date{static_cast<double>(seconds) + fraction};
}

PrivacyReport PrivacyReport::parse(std::string_view bytes, DeviceCore::Date importedAt)
{
    // Counts records by their required strings alone, so a report whose times are all unreadable
    // is still accepted, with `from` and `to` left empty.
    std::int64_t recognised = 0;
    std::optional<DeviceCore::Date> earliest, latest;
    const auto noteTime = [&](const std::optional<DeviceCore::Date>& time) {
        if (!time)
            return;
        if (!earliest || *time < *earliest)
            earliest = time;
        if (!latest || *time > *latest)
            latest = time;
    };
    const auto timeOf = [](const nlohmann::json& object, const char* key) -> std::optional<DeviceCore::Date> {
        const std::string* text = stringMember(object, key);
        return text ? readTime(*text) : std::nullopt;
    };

    // Joins the start and end records of one access. Accesses without an "identifier" have nothing
    // to be joined by and go to `separate`, one interval each.
    std::unordered_map<std::string, Interval> paired; // by the records' "identifier"
    std::vector<Interval> separate;
    std::unordered_map<std::string, AppTables> apps;

    std::size_t start = 0;
    while (start < bytes.size()) {
        // A last line without a newline runs to the end of the text. A carriage return stays in
        // the line, where JSON takes it as whitespace.
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        const std::string_view line = bytes.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        const nlohmann::json record = readPrivacyRecord(line);
        // An object with none of the members the reader keeps arrives here empty.
        if (!record.is_object() || record.empty())
            continue;
        const std::string* type = stringMember(record, "type");
        if (!type)
            continue;

        if (*type == "access") {
            const nlohmann::json* accessor = find(record, "accessor");
            const std::string* bundleID = accessor && accessor->is_object() ? stringMember(*accessor, "identifier") : nullptr;
            const std::string* category = stringMember(record, "category");
            if (!bundleID || !category)
                continue;
            ++recognised;
            const std::optional<DeviceCore::Date> time = timeOf(record, "timeStamp");
            noteTime(time);
            // Start and end may come in either order. A start at second 10 and an end at second 25
            // under one identifier become one interval: one use of 15 seconds.
            if (const std::string* identifier = stringMember(record, "identifier")) {
                // The first record of an identifier names its app and category.
                auto [entry, added] = paired.try_emplace(*identifier);
                if (added) {
                    entry->second.bundleID = *bundleID;
                    entry->second.category = *category;
                }
                const std::string* kind = stringMember(record, "kind");
                // A record without a readable time still sets its field, clearing an earlier value.
                (kind && *kind == "intervalEnd" ? entry->second.end : entry->second.begin) = time;
            } else {
                // With no partner to come, the time serves as the start: it can set the last use
                // but adds no duration.
                separate.push_back({*bundleID, *category, time, std::nullopt});
            }
        } else if (*type == "networkActivity") {
            const std::string* bundleID = stringMember(record, "bundleID");
            const std::string* domain = stringMember(record, "domain");
            if (!bundleID || !domain)
                continue;
            ++recognised;
            noteTime(timeOf(record, "firstTimeStamp"));
            noteTime(timeOf(record, "timeStamp"));
            const std::int64_t hits = hitsOf(find(record, "hits"));
            const nlohmann::json* domainType = find(record, "domainType");
            // Both 1 and 1.0 flag the domain; true and "1" are not numbers and do not.
            const bool flagged = domainType && domainType->is_number() && domainType->get<double>() == 1;
            const std::string* initiated = stringMember(record, "initiatedType");
            // A record that does not say who started the contact is put down to the app.
            const bool byApp = !(initiated && *initiated == "NonAppInitiated");
            auto& domains = apps[*bundleID].domains;
            // The suffix gives a domain reached both by the app and otherwise two separate
            // entries, each with its own hits. `name` keeps the plain domain.
            auto [entry, added] = domains.try_emplace(byApp ? *domain : *domain + "#web");
            // The first record of a key settles the name, the initiator and the owner. Later ones
            // add their hits and can set `flagged` but not clear it: hits of 3 followed by a
            // record without "hits" make 4.
            if (added) {
                entry->second.name = *domain;
                entry->second.hits = hits;
                entry->second.flagged = flagged;
                entry->second.byApp = byApp;
                if (const std::string* owner = stringMember(record, "domainOwner"); owner && !owner->empty())
                    entry->second.owner = *owner;
            } else {
                entry->second.hits = saturatingAdd(entry->second.hits, hits);
                entry->second.flagged = entry->second.flagged || flagged;
            }
        }
    }
    if (recognised == 0)
        throw ImportError::notAReport();

    // Runs after the whole text is read, as an interval may be completed by any later line. Each
    // interval counts once, whichever of its times are known.
    const auto addUse = [&](const Interval& interval) {
        auto [entry, added] = apps[interval.bundleID].uses.try_emplace(interval.category);
        Use& use = entry->second;
        if (added)
            use.category = interval.category;
        use.count = saturatingAdd(use.count, 1);
        // An end before its start adds no seconds, which keeps the total from shrinking.
        if (interval.begin && interval.end && *interval.end >= *interval.begin)
            use.seconds += interval.end->secondsSince2001 - interval.begin->secondsSince2001;
        // Takes the later of the two times, or the one there is; with neither, `last` stays as it
        // was.
        std::optional<DeviceCore::Date> later = interval.begin;
        if (interval.end && (!later || *interval.end > *later))
            later = interval.end;
        if (later && (!use.last || *later > *use.last))
            use.last = later;
    };
    for (const auto& [identifier, interval] : paired)
        addUse(interval);
    for (const Interval& interval : separate)
        addUse(interval);

    PrivacyReport report;
    report.importedAt = importedAt;
    report.from = earliest;
    report.to = latest;
    // The tables are not needed after this loop, so their entries are moved out. An app with
    // network records alone gets an empty list of uses, and the reverse.
    for (auto& [bundleID, tables] : apps) {
        AppActivity& activity = report.apps[bundleID];
        activity.uses.reserve(tables.uses.size());
        for (auto& [category, use] : tables.uses)
            activity.uses.push_back(std::move(use));
        // The map gave them in category order, which a stable sort keeps among equal counts.
        std::stable_sort(activity.uses.begin(), activity.uses.end(),
                         [](const Use& a, const Use& b) { return a.count > b.count; });
        activity.domains.reserve(tables.domains.size());
        for (auto& [key, domain] : tables.domains)
            activity.domains.push_back(std::move(domain));
        std::sort(activity.domains.begin(), activity.domains.end(), [](const Domain& a, const Domain& b) {
            if (a.hits != b.hits)
                return a.hits > b.hits;
            if (a.name != b.name)
                return a.name < b.name;
            return a.byApp > b.byApp; // the app's own first, so that equal reports give equal lists
        });
    }
    return report;
}

PrivacyReport::Match PrivacyReport::match(const std::set<std::string>& installed) const
{
    Match result;
    for (const auto& [bundleID, activity] : apps) {
        // The dot belongs to the prefix, so an identifier starting "com.applepie." is still
        // counted.
        if (bundleID.starts_with("com.apple."))
            continue;
        ++result.total;
        if (installed.count(bundleID))
            ++result.matched;
    }
    return result;
}

// Returns as soon as a sum overflows, because the builtin has by then stored the wrapped result in
// `total` and adding further to it would give a wrong number. No uses give 0.
std::int64_t PrivacyReport::AppActivity::totalUses() const
{
    std::int64_t total = 0;
    for (const Use& entry : uses)
        if (__builtin_add_overflow(total, entry.count, &total))
            return entry.count > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return total;
}

std::vector<PrivacyReport::Domain> PrivacyReport::AppActivity::flaggedDomains() const
{
    std::vector<Domain> result;
    for (const Domain& domain : domains)
        if (domain.flagged && domain.byApp)
            result.push_back(domain);
    return result;
}

// Returns a copy. After `parse` a category occurs once per app, as its uses come from a map keyed
// by category.
std::optional<PrivacyReport::Use> PrivacyReport::AppActivity::use(const std::string& category) const
{
    for (const Use& entry : uses)
        if (entry.category == category)
            return entry;
    return std::nullopt;
}

std::string PrivacyReport::title(const std::string& category)
{
    static const std::map<std::string, std::string> fixed{
        {"location", "location"},         {"camera", "camera"},
        {"microphone", "microphone"},     {"contacts", "contacts"},
        {"photos", "photos"},             {"mediaLibrary", "media library"},
        {"screenRecording", "screen recording"},
    };
    if (const auto found = fixed.find(category); found != fixed.end())
        return found->second;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(category);
    icu::UnicodeString words;
    // Steps by code point rather than by UTF-16 unit, so a character made of two units is not
    // split. Each uppercase letter gets its own space: "faceID" becomes "face i d".
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        if (u_isupper(c)) {
            words.append(UChar32(' '));
            words.append(u_tolower(c));
        } else {
            words.append(c);
        }
    }
    std::string result;
    words.toUTF8String(result);
    return result;
}

// Keeps the order of `uses`, which after `parse` is most frequent first. Counts of 1, 2 and 5 give
// "location once, camera twice, contacts 5 times"; an empty list gives an empty string.
std::string PrivacyReport::usesText(const std::vector<Use>& uses)
{
    std::string text;
    for (const Use& entry : uses) {
        if (!text.empty())
            text += ", ";
        text += title(entry.category) + " ";
        if (entry.count == 1)
            text += "once";
        else if (entry.count == 2)
            text += "twice";
        else
            text += std::to_string(entry.count) + " times";
    }
    return text;
}

// The library finds this and the functions below by argument-dependent lookup, so they have to
// stay in the namespace of their types. Keys written here must match those read in `from_json`.
void to_json(nlohmann::json& json, const PrivacyReport::Use& use)
{
    json = nlohmann::json::object();
    json["category"] = use.category;
    json["count"] = use.count;
    json["seconds"] = use.seconds;
    putOptionalISODate(json, "last", use.last);
}

// Fields are filled one after another in the caller's object, so if a later key fails the earlier
// ones are already overwritten.
void from_json(const nlohmann::json& json, PrivacyReport::Use& use)
{
    use.category = requireString(json, "category");
    use.count = requireInteger(json, "count");
    use.seconds = requireNumber(json, "seconds");
    use.last = optionalISODate(json, "last");
}

void to_json(nlohmann::json& json, const PrivacyReport::Domain& domain)
{
    json = nlohmann::json::object();
    json["name"] = domain.name;
    json["hits"] = domain.hits;
    json["flagged"] = domain.flagged;
    json["byApp"] = domain.byApp;
    putOptional(json, "owner", domain.owner);
}

void from_json(const nlohmann::json& json, PrivacyReport::Domain& domain)
{
    domain.name = requireString(json, "name");
    domain.hits = requireInteger(json, "hits");
    domain.flagged = requireBoolean(json, "flagged");
    domain.byApp = requireBoolean(json, "byApp");
    domain.owner = optionalString(json, "owner");
}

void to_json(nlohmann::json& json, const PrivacyReport::AppActivity& activity)
{
    json = nlohmann::json::object();
    json["uses"] = activity.uses;
    json["domains"] = activity.domains;
}

// Does not sort, so the order set by `parse` has to be in the stored lists already.
void from_json(const nlohmann::json& json, PrivacyReport::AppActivity& activity)
{
    activity.uses = records<PrivacyReport::Use>(member(json, "uses"), "uses");
    activity.domains = records<PrivacyReport::Domain>(member(json, "domains"), "domains");
}

void to_json(nlohmann::json& json, const PrivacyReport& report)
{
    json = nlohmann::json::object();
    json["importedAt"] = report.importedAt.iso8601();
    putOptionalISODate(json, "from", report.from);
    putOptionalISODate(json, "to", report.to);
    // Starts as an object rather than a default value, which would be null: a report without apps
    // must still store an object, since reading it back requires one.
    nlohmann::json apps = nlohmann::json::object();
    for (const auto& [bundleID, activity] : report.apps)
        apps[bundleID] = activity;
    json["apps"] = std::move(apps);
}

void from_json(const nlohmann::json& json, PrivacyReport& report)
{
    report.importedAt = requireISODate(json, "importedAt");
    report.from = optionalISODate(json, "from");
    report.to = optionalISODate(json, "to");
    // `emplace` leaves an existing key alone, so without this the old entries of a reused report
    // would win over the stored ones.
    report.apps.clear();
    for (const auto& [bundleID, activity] : requireObject(json, "apps").items())
        report.apps.emplace(bundleID, record<PrivacyReport::AppActivity>(activity, "apps"));
}

} // namespace Sorrelby
