#pragma once
#include "SorrelbyApp/views/shell/SheetPresenter.h"

#include "SorrelbyApp/model/updates/UpdateChecker.h"

#include <QDialog>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;

// What the application's own update check found: it follows the checker's status while it is presented.
class UpdateSheet final : public QDialog {
    Q_OBJECT

public:
    // Opens an address from the feed (a download, release notes).
    using Opener = std::function<void(const QUrl&)>;
    // The user's web browser, for https addresses only.
    static Opener browserOpener();

    // What the sheet shows for one status.
    struct Content {
        bool spinner = false;
        QString heading;
        std::string symbol;                 // none while the spinner turns
        std::optional<QString> released;    // "Released <date>.", in the secondary colour
        std::optional<QString> detail;      // a wrapping callout in the secondary colour
        std::optional<QUrl> download;       // the Download button, the default one
        std::optional<QUrl> releaseNotes;   // the "What's new" link
        bool operator==(const Content&) const = default;
    };
    // `feedText` is the build's feed address as given (none: "the appcast"); the date is written in
    // `locale` and `timeZone` (empty: the user's).
    static Content content(const UpdateChecker::Status& status, std::optional<std::string_view> feedText,
                           const std::string& locale = {}, const std::string& timeZone = {});

    UpdateSheet(AppModel& model, QWidget* parent, Opener opener = browserOpener());

    // The presenter's slot: shown while the checker is presented; closing it from the window clears that.
    static SheetPresenter::Sheet sheet(AppModel& model, Opener opener = browserOpener());

    const Content& shown() const { return m_content; }
    QLabel* headingLabel() const { return m_heading; }
    QPushButton* downloadButton() const { return m_download; }
    QPushButton* releaseNotesButton() const { return m_releaseNotes; }
    QPushButton* doneButton() const { return m_done; }

private:
    void refresh();

    AppModel& m_model;
    Opener m_opener;
    Content m_content;
    QVBoxLayout* m_body;
    QWidget* m_status = nullptr;
    QLabel* m_heading = nullptr;
    QPushButton* m_download = nullptr;
    QPushButton* m_releaseNotes = nullptr;
    QPushButton* m_done;
};

} // namespace Sorrelby
