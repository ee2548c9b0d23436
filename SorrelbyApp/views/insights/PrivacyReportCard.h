#pragma once
#include "SorrelbyApp/views/widgets/DashboardCard.h"

#include "SorrelbyApp/model/apps/AppRow.h"
#include "SorrelbyApp/model/privacy/PrivacyReport.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;
class ImageLoader;

// The App Privacy Report the owner brought over from the phone: how to export it, the import by a file
// chooser or a drop anywhere on the card, and then the installed apps the report saw using something,
// most active first, to tick onto the Privacy Checklist.
class PrivacyReportCard final : public DashboardCard {
    Q_OBJECT

public:
    static constexpr int shownLimit = 12;
    static constexpr const char* chooserFilter = "App Privacy Report (*.ndjson *.json *.txt)";
    static constexpr const char* importingText = "Importing the App Privacy Report\u2026";

    // Asks for the file to import; none when the owner cancels. Tests put their own in place.
    using Chooser = std::function<std::optional<std::filesystem::path>(QWidget* parent)>;
    static void setChooser(Chooser chooser);

    struct Listed {
        AppRow row;
        PrivacyReport::AppActivity activity;
    };
    // The installed apps the report saw using something or contacting flagged domains: most uses first,
    // then most flagged domains, then by name in plain string order; ties keep the rows' order.
    static std::vector<Listed> listed(const std::vector<AppRow>& rows, const PrivacyReport& report);
    // The report's entries that are no installed app's.
    static int notListedCount(const std::vector<AppRow>& rows, const PrivacyReport& report);
    // The warning that the report seems to be another device's: fewer than half of more than four apps.
    static std::optional<QString> mismatchText(const std::optional<PrivacyReport::Match>& match, const QString& deviceWord);
    static QString footerText(int notListed, const QString& deviceWord);

    explicit PrivacyReportCard(AppModel& model, QWidget* parent = nullptr);
    PrivacyReportCard(AppModel& model, ImageLoader& loader, QWidget* parent = nullptr);

    // Imports the file as the chooser and a drop do, off the window's thread: while it runs the card says
    // so under the content, where a failure shows once it has ended.
    void importFile(const std::filesystem::path& file);
    // Opens the chooser ("Import App Privacy Report…", "Import Newer…").
    void choose();

    const std::optional<QString>& error() const { return m_error; }
    bool dropTargeted() const { return m_dropTargeted; }
    const std::set<std::string>& picked() const { return m_picked; }
    // The apps shown, in order.
    const std::vector<std::string>& shownIDs() const { return m_shown; }

    QWidget* intro() const { return m_intro; }
    QWidget* reportView() const { return m_report; }
    QLabel* captionLabel() const { return m_caption; }
    QWidget* mismatchNotice() const { return m_mismatch; }
    QLabel* noneLabel() const { return m_none; }
    QLabel* footerLabel() const { return m_footer; }
    QWidget* errorLabel() const { return m_errorRow; }
    QWidget* importingNotice() const { return m_importingRow; }
    QPushButton* importButton() const { return m_import; }
    QWidget* selectionBar() const { return m_bar; }
    QPushButton* addSelectedButton() const { return m_addSelected; }
    QPushButton* selectButton() const { return m_select; }
    QPushButton* removeButton() const { return m_remove; }
    // "Show All n" / "Show Fewer"; none with 12 or fewer apps.
    QPushButton* showAllButton() const;
    QCheckBox* tickBox(const std::string& bundleID) const;
    QPushButton* plusButton(const std::string& bundleID) const;
    QWidget* row(const std::string& bundleID) const;
    QMenu* rowMenu(const std::string& bundleID) const;

    void redrawNow();

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setDropTargeted(bool targeted);
    void showError();
    std::set<std::string> openApps() const;
    std::set<std::string> effectiveTicks() const;

    AppModel& m_model;
    ImageLoader& m_loader;
    bool m_pending = false;
    std::optional<QString> m_error;
    bool m_showAll = false;
    bool m_dropTargeted = false;
    std::set<std::string> m_picked;
    std::vector<Listed> m_listed;
    std::vector<std::string> m_shown;

    QWidget* m_intro;
    QLabel* m_introText;
    QLabel* m_introStep1;
    QPushButton* m_import;
    QWidget* m_report;
    QLabel* m_caption;
    QWidget* m_mismatch;
    QLabel* m_mismatchText;
    QWidget* m_bar;
    QPushButton* m_addSelected;
    QPushButton* m_select;
    QPushButton* m_remove;
    QLabel* m_explanation;
    QVBoxLayout* m_rows;
    QPushButton* m_showAllButton;
    QLabel* m_none;
    QLabel* m_footer;
    QWidget* m_importingRow;
    QWidget* m_errorRow;
};

} // namespace Sorrelby
