#pragma once
#include "SorrelbyApp/views/shell/SheetPresenter.h"

#include "SorrelbyApp/model/uninstall/UninstallRun.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace Sorrelby {

class AppModel;
class ElidedLabel;
class IconStore;
class ImageLoader;
class Spinner;

// An uninstall run as the model removes its apps one after another: a line per app with its state, whether
// the run still goes, and once it has ended a summary and the button that closes the sheet. It can't be
// closed before the run has finished.
class UninstallProgressSheet final : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 480;
    static constexpr int listMinimumHeight = 100;
    static constexpr int listMaximumHeight = 260;
    static constexpr int iconSize = 20;

    // How a line shows an app's status: a symbol (none: a turning indicator) and a text.
    struct Look {
        std::string symbol;
        QString text;
        bool operator==(const Look&) const = default;
    };
    static Look look(const UninstallRun::Status& status);
    static QString heading(const UninstallRun& run);
    // None while the run goes on.
    static std::optional<QString> summary(const UninstallRun& run);

    // One app's line.
    class Line final : public QWidget {
    public:
        Line(const UninstallRun::Item& item, ImageLoader& loader, IconStore* icons, QWidget* parent);
        void setStatus(const UninstallRun::Status& status);
        const std::string& bundleID() const { return m_bundleID; }
        const Look& shown() const { return m_look; }
        QString nameText() const;
        QLabel* statusLabel() const { return m_status; }

    private:
        std::string m_bundleID;
        QString m_name;
        Look m_look;
        bool m_drawn = false;
        QStackedWidget* m_mark;
        QLabel* m_symbol;
        Spinner* m_spinner;
        ElidedLabel* m_nameLabel;
        QLabel* m_status;
    };

    UninstallProgressSheet(UninstallRun run, AppModel& model, ImageLoader& loader, QWidget* parent = nullptr);

    // The presenter's slot 3: shown while the model holds a run, keyed by the run; a close from the window
    // only asks the model, which keeps a run that still goes.
    static SheetPresenter::Sheet sheet(AppModel& model);

    const UninstallRun& run() const { return m_run; }
    QLabel* headingLabel() const { return m_heading; }
    Spinner* headingSpinner() const { return m_spinner; }
    QScrollArea* list() const { return m_list; }
    const std::vector<Line*>& lines() const { return m_lines; }
    QLabel* summaryLabel() const { return m_summary; }
    QPushButton* doneButton() const { return m_done; }

public slots:
    // Escape and the window's close reach the model's dismiss only, which ends a finished run alone.
    void reject() override;

private:
    void follow();
    void fitList();
    void draw();

    UninstallRun m_run;
    AppModel& m_model;
    QLabel* m_heading;
    Spinner* m_spinner;
    QScrollArea* m_list;
    std::vector<Line*> m_lines;
    QLabel* m_summary;
    QPushButton* m_done;
};

} // namespace Sorrelby
