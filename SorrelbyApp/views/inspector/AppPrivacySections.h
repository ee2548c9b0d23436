#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"
#include "SorrelbyApp/model/privacy/PrivacyReport.h"

#include "DeviceCore/models/AppPermission.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QVBoxLayout;

namespace Sorrelby {

class DetailSection;

// The inspector's two collapsible sections on what an app may do: "Privacy" (what it declares it can ask
// for, and what the imported App Privacy Report saw) and "Background". Both start closed and close again
// when another app is shown; redraws for the same app keep them as they are.
class AppPrivacySections final : public QWidget {
    Q_OBJECT

public:
    using ShowAppsWith = std::function<void(DeviceCore::AppPermission)>;

    // The closed sections' summaries; none while the record does not know the app's declarations.
    static std::optional<QString> privacySummary(const AppRow& row);
    static std::optional<QString> backgroundSummary(const AppRow& row);
    // A permission row's tooltip.
    static QString permissionHelp(const std::string& purpose);

    AppPrivacySections(const AppRow& row, const std::string& deviceWord, const std::optional<PrivacyReport>& report,
                       ShowAppsWith showAppsWith, QWidget* parent = nullptr);

    // A redraw: the same app keeps its open sections; another app starts with both closed.
    void update(const AppRow& row, const std::string& deviceWord, const std::optional<PrivacyReport>& report);

    bool privacyOpen() const { return m_privacyOpen; }
    bool backgroundOpen() const { return m_backgroundOpen; }
    DetailSection* privacySection() const { return m_privacy; }
    DetailSection* backgroundSection() const { return m_background; }

private:
    void rebuild();
    QWidget* privacyContent();
    QWidget* backgroundContent();

    AppRow m_row;
    std::string m_deviceWord;
    std::optional<PrivacyReport> m_report;
    ShowAppsWith m_showAppsWith;
    bool m_privacyOpen = false;
    bool m_backgroundOpen = false;
    QVBoxLayout* m_column;
    DetailSection* m_privacy = nullptr;
    DetailSection* m_background = nullptr;
};

} // namespace Sorrelby
