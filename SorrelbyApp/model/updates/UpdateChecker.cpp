/*
 * Runs one update check as a coroutine and reports it through a status and a presented flag, both
 * announced by signals. check fetches the feed with the function given to the constructor, parses
 * it with AppcastParser and lets UpdateDecision choose a release for the current and system
 * versions. The checker may be destroyed while the fetch is awaited, so check touches no member
 * after that point until it knows the object still exists.
 */
#include "SorrelbyApp/model/updates/UpdateChecker.h"

#include "SorrelbyApp/model/core/BundleInfo.h"
#include "SorrelbyApp/model/updates/AppcastParser.h"
#include "SorrelbyApp/model/updates/UpdateDecision.h"

#include <QPointer>
#include <QSysInfo>

#include <exception>

namespace Sorrelby {

UpdateChecker::UpdateChecker(std::optional<QUrl> feedURL, QString currentVersion, QString systemVersion, Fetch fetch,
                             QObject* parent)
    : QObject(parent),
      m_feedURL(std::move(feedURL)),
      m_currentVersion(std::move(currentVersion)),
      m_systemVersion(std::move(systemVersion)),
      m_fetch(std::move(fetch))
{
}

// Reaches each running fetch through the token that check took from this source.
UpdateChecker::~UpdateChecker() { m_stop.request_stop(); }

void UpdateChecker::setStatus(Status status)
{
    // An equal status emits nothing, so a repeated check that ends the same way signals only the
    // changes in between.
    if (m_status == status)
        return;
    m_status = std::move(status);
    emit statusChanged();
}

void UpdateChecker::setIsPresented(bool presented)
{
    if (m_isPresented == presented)
        return;
    m_isPresented = presented;
    emit isPresentedChanged();
}

QCoro::Task<> UpdateChecker::check()
{
    QPointer<UpdateChecker> self(this);
    setIsPresented(true);
    // Only an https feed is read: nothing else in the feed is signed, so the transport must be trusted.
    if (!m_feedURL || !HTTPSClient::isHTTPS(*m_feedURL)) {
        setStatus(Status::notConfigured());
        co_return;
    }
    setStatus(Status::checking());

    // Kept in this frame: the checker may be gone before the fetch ends.
    const Fetch fetch = m_fetch;
    const QUrl url = *m_feedURL;
    const std::stop_token stop = m_stop.get_token();
    QByteArray data;
    bool fetched = false;
    // The handler only leaves `fetched` false. Setting the status there would touch the checker
    // before the test below shows it is still alive.
    try {
        data = co_await fetch(url, stop);
        fetched = true;
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    // The flag, not the size of `data`, marks a failure: an empty download that succeeded is
    // parsed like any other.
    if (!fetched) {
        setStatus(Status::failed(failureMessage));
        co_return;
    }

    const auto release = UpdateDecision::newest(AppcastParser::parse(data), m_currentVersion, m_systemVersion);
    // Having no release to offer counts as up to date, also when the feed yielded no usable items.
    setStatus(release ? Status::available(*release) : Status::upToDate(m_currentVersion));
}

std::optional<QUrl> UpdateChecker::feedURLFromBundle() { return feedURLFromText(BundleInfo::updateFeed()); }

std::optional<QUrl> UpdateChecker::feedURLFromText(std::optional<std::string_view> text)
{
    // A text that still contains the placeholder anywhere counts as no feed, which check then
    // reports as not configured.
    if (!text || text->find("YOUR_UPDATE_HOST") != std::string_view::npos)
        return std::nullopt;
    // A string view need not end in a null character, so the length is passed along.
    return HTTPSClient::parseURL(QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size())));
}

QString UpdateChecker::currentAppVersion()
{
    const std::string_view version = BundleInfo::shortVersion();
    if (version.empty())
        return QStringLiteral("0");
    return QString::fromUtf8(version.data(), static_cast<qsizetype>(version.size()));
}

QString UpdateChecker::currentSystemVersion() { return QSysInfo::productVersion(); }

UpdateChecker::Fetch UpdateChecker::defaultFetch(HTTPSClient::Options options)
{
    // Not itself a coroutine: the options travel into the fetch's own frame as an argument.
    return [options](QUrl url, std::stop_token stop) { return HTTPSClient::fetch(std::move(url), options, stop); };
}

} // namespace Sorrelby
