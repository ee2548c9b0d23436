#pragma once
#include "SorrelbyApp/model/core/HTTPSClient.h"
#include "SorrelbyApp/model/updates/UpdateRelease.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>
#include <variant>

namespace Sorrelby {

// The application's own check for a newer version against its update feed. Lives on the GUI thread; the
// update sheet shows `status` while `isPresented` holds.
class UpdateChecker final : public QObject {
    Q_OBJECT

public:
    class Status {
    public:
        struct UpToDate {
            QString version;
            bool operator==(const UpToDate&) const = default;
        };
        struct Available {
            UpdateRelease release;
            bool operator==(const Available&) const = default;
        };
        struct Failed {
            QString message;
            bool operator==(const Failed&) const = default;
        };
        struct Idle {
            bool operator==(const Idle&) const = default;
        };
        struct Checking {
            bool operator==(const Checking&) const = default;
        };
        struct NotConfigured {
            bool operator==(const NotConfigured&) const = default;
        };
        using Value = std::variant<UpToDate, Available, Failed, Idle, Checking, NotConfigured>;

        Status() : m_value(Idle{}) {}
        static Status upToDate(QString version) { return Status(UpToDate{std::move(version)}); }
        static Status available(UpdateRelease release) { return Status(Available{std::move(release)}); }
        static Status failed(QString message) { return Status(Failed{std::move(message)}); }
        static Status idle() { return Status(Idle{}); }
        static Status checking() { return Status(Checking{}); }
        static Status notConfigured() { return Status(NotConfigured{}); }

        const Value& value() const { return m_value; }
        template <typename Case> const Case* get() const { return std::get_if<Case>(&m_value); }
        template <typename Case> bool is() const { return std::holds_alternative<Case>(m_value); }

        bool operator==(const Status&) const = default;

    private:
        template <typename Case> explicit Status(Case value) : m_value(std::move(value)) {}
        Value m_value;
    };

    // Downloads the feed; throws on any failure. Ends early, throwing, once `stop` is requested.
    using Fetch = std::function<QCoro::Task<QByteArray>(QUrl url, std::stop_token stop)>;

    static inline const QString failureMessage =
        QStringLiteral("Couldn't read the update feed. Check your internet connection and try again.");

    // `feedURL` none means updates are not set up for this build.
    UpdateChecker(std::optional<QUrl> feedURL, QString currentVersion, QString systemVersion, Fetch fetch,
                  QObject* parent = nullptr);
    // A fetch still in flight is stopped; its result is dropped.
    ~UpdateChecker() override;

    const Status& status() const { return m_status; }
    void setStatus(Status status);
    bool isPresented() const { return m_isPresented; }
    void setIsPresented(bool presented);

    const std::optional<QUrl>& feedURL() const { return m_feedURL; }
    const QString& currentVersion() const { return m_currentVersion; }
    const QString& systemVersion() const { return m_systemVersion; }

    // Presents the sheet and checks the feed, setting `status` as it goes. Checks may overlap: each sets
    // the status when it gets there, so the last to finish decides.
    QCoro::Task<> check();

    // The build's feed address: https only, and nothing while it is missing or still names the placeholder
    // host.
    static std::optional<QUrl> feedURLFromBundle();
    static std::optional<QUrl> feedURLFromText(std::optional<std::string_view> text);
    // The running version ("0" when the build has none) and the system's version text.
    static QString currentAppVersion();
    static QString currentSystemVersion();
    // The web client's GET on a worker thread.
    static Fetch defaultFetch(HTTPSClient::Options options = {});

signals:
    void statusChanged();
    void isPresentedChanged();

private:
    Status m_status;
    bool m_isPresented = false;
    std::optional<QUrl> m_feedURL;
    QString m_currentVersion;
    QString m_systemVersion;
    Fetch m_fetch;
    std::stop_source m_stop;
};

} // namespace Sorrelby
