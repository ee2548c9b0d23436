/*
 * Words a question about one app and turns it into a web address that carries the question to an
 * AI service. prompt builds the text from the app's details and the topic; url picks the prefix of
 * the chosen destination and appends the text once percentEncoded has made it fit for a query.
 * Nothing here opens the address, which is left to the caller.
 */
#include "SorrelbyApp/model/apps/AIAssist.h"

#include "SorrelbyApp/model/text/ByteText.h"
#include "SorrelbyApp/model/text/TextFolding.h"

#include <QByteArray>

namespace Sorrelby::AIAssist {

std::string Topic::title() const
{
    return isBeforeDeleting() ? "Get help before deleting" : "How to clear its data";
}

const std::vector<Destination>& destinations()
{
    // url matches the first text of each entry to choose a prefix, so a new entry needs a branch
    // there too or it gets no address.
    static const std::vector<Destination> all{
        {"google", "Google AI Mode", "Gemini-powered. Opens in your browser and answers right away; no account needed."},
        {"duck", "Duck.ai", "Anonymised by DuckDuckGo. Opens in your browser and answers right away; no account needed."},
    };
    return all;
}

// This wording has to agree with what prompt puts into the question; a detail added there must be
// named here as well.
const char* const privacyNote =
    "Sends only the question shown above to a free AI that answers immediately: the app's name, maker and bundle ID, "
    "what kind of app it is and, for clearing data, how much it stores. Nothing else about your phone, your accounts "
    "or you is included.";

namespace {

// A missing or empty vendor leaves out the "by" part. Name Foo, vendor Bar and identifier
// com.bar.foo give "the app Foo by Bar (bundle ID com.bar.foo)".
std::string appPhrase(const std::string& appName, const std::optional<std::string>& vendor,
                      const std::optional<std::string>& bundleID)
{
    std::string phrase = "the app " + appName;
    if (vendor && !vendor->empty())
        phrase += " by " + *vendor;
    if (bundleID)
        phrase += " (bundle ID " + *bundleID + ")";
    return phrase;
}

} // namespace

std::string article(std::string_view phrase)
{
    const std::string lower = TextFolding::lowercased(phrase);
    // Goes by the letter and not the sound, so "hour" gets "a". The empty check comes first
    // because front() on an empty string is undefined.
    if (!lower.empty() && std::string_view("aeiou").find(lower.front()) != std::string_view::npos)
        return "an";
    return "a";
}

std::string prompt(const std::string& appName, const std::optional<std::string>& vendor,
                   const std::optional<std::string>& bundleID, const std::optional<SensitiveKind>& kind,
                   const Topic& topic)
{
    const std::string phrase = appPhrase(appName, vendor, bundleID);
    // This topic returns from inside the branch, so the sensitive kind has no effect on its
    // question.
    if (const Topic::ClearData* clear = topic.clearDataValue()) {
        std::string usage;
        // An unknown size drops the sentence, while a known size of 0 is still stated.
        if (clear->bytes)
            usage = " It is using " + ByteText::formatter().string(*clear->bytes) + " of documents and data.";
        return "On my iPhone or iPad, " + phrase +
               " is taking up a lot of space and I want to keep the app but free that space." + usage +
               "\nTell me, step by step and for someone who isn't technical, how to clear its cache, downloads or "
               "stored data from inside the app itself or from the iOS Settings app, what I would lose by doing "
               "that, and how to check afterwards in Settings > General > iPhone Storage that the space came back. "
               "If the app has no way to clear its data short of deleting and reinstalling it, say so plainly and "
               "explain what reinstalling would lose.";
    }
    std::string subject = phrase;
    // The goal for an app without a sensitive kind; a kind replaces it with its own task below.
    std::string goal = "keep anything it stores before I remove it and set it up again later";
    if (kind) {
        const std::string title = kind->title();
        // A title such as "Wallet" would add ", a wallet" after the app's phrase.
        subject += ", " + article(title) + " " + TextFolding::lowercased(title);
        goal = kind->aiTask();
    }
    return "I'm about to delete " + subject + " from my iPhone or iPad and I want to " + goal +
           ".\nGive me clear step-by-step instructions, written for someone who isn't technical: what to check or "
           "set up before deleting, how to confirm it worked, and what to do afterwards. Mention anything that "
           "cannot be recovered once the app is gone.";
}

std::string percentEncoded(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    // A byte becomes three characters at most, so the text never has to grow while it is filled.
    encoded.reserve(text.size() * 3);
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative, and shifting them would give an
        // index outside the digit table.
        const auto byte = static_cast<unsigned char>(c);
        // The ranges are spelled out because isalnum depends on the locale and could let other
        // bytes through.
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~';
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            // The high half comes first: a space, 0x20, becomes "%20", and an "é" in UTF-8, being
            // two bytes, becomes "%C3%A9".
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0f];
        }
    }
    return encoded;
}

std::optional<QUrl> url(const Destination& destination, const std::string& prompt)
{
    std::string_view prefix;
    if (destination.id == "google")
        prefix = googlePrefix;
    else if (destination.id == "duck")
        prefix = duckPrefix;
    else
        return std::nullopt;
    // Only the prompt is encoded, as the prefix needs its own "?", "&" and "=" as separators. An
    // "&" in the prompt turns into "%26" and can't start another parameter.
    const std::string address = std::string(prefix) + percentEncoded(prompt);
    // Strict parsing keeps the encoding exactly as made: Qt re-encodes nothing.
    QUrl parsed = QUrl::fromEncoded(QByteArray::fromStdString(address), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme() != "https")
        return std::nullopt;
    return parsed;
}

} // namespace Sorrelby::AIAssist
