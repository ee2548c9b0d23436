#pragma once
#include "SorrelbyApp/views/overview/OverviewRows.h"

#include "SorrelbyApp/model/core/TaskHandle.h"

#include <QPointer>
#include <QStringList>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;
class ContentUnavailableView;
class PhoneScreenView;

// The outline that stands in for the Home Screen drawing while there is none, with a small spinner.
class PhoneOutline final : public QWidget {
    Q_OBJECT

public:
    PhoneOutline(QSizeF size, QWidget* parent = nullptr);
    QSizeF outlineSize() const { return m_size; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF m_size;
};

// The Overview page: what the device reports about itself in seven sections beside a drawing of its Home
// Screen. It keeps nothing of the model's: each change of what it reads draws it again.
class DeviceOverviewView final : public QWidget {
    Q_OBJECT

public:
    enum class State { reading, error, facts };

    // The window's identifiers switch as it reads for the model's value.
    struct IdentifiersToggle {
        QString text;
        std::string symbol;
        QString toolTip;
        bool operator==(const IdentifiersToggle&) const = default;
    };
    static IdentifiersToggle identifiersToggle(bool revealed);

    explicit DeviceOverviewView(AppModel& model, QWidget* parent = nullptr);
    ~DeviceOverviewView() override;

    State state() const { return m_state; }
    // The sections as last drawn, their titles in order.
    const std::vector<OverviewSection>& shownSections() const { return m_sections; }
    QStringList sectionTitles() const;
    // The value cell of a row by its label (in the section of that title, else the first), as last drawn;
    // null when the row is not shown.
    QWidget* valueCell(const QString& label, const QString& section = {}) const;
    QLabel* titleLabel() const { return m_title; }
    QLabel* footerLabel() const { return m_footer; }
    QLabel* readingLabel() const { return m_readingLabel; }
    ContentUnavailableView* unavailable() const { return m_unavailable; }
    PhoneScreenView* phone() const { return m_phone; }
    PhoneOutline* phoneOutline() const { return m_outline; }
    QScrollArea* scrollArea() const { return m_scroll; }
    int draws() const { return m_draws; }

private:
    void scheduleRefresh(bool phone);
    void refreshNow();
    QWidget* makeFacts(QWidget* parent);
    QWidget* makePhone(QWidget* parent);
    QWidget* makeSection(const OverviewSection& section, QWidget* parent);
    QWidget* makeStorageColumn(const std::vector<OverviewRow>& rows, QWidget* parent);
    // Draws the page again when a backup's age next changes.
    void followBackupAges();

    AppModel& m_model;
    QPointer<AppModel> m_alive;
    QVBoxLayout* m_layout;
    State m_state = State::reading;
    bool m_built = false;
    bool m_scheduled = false;
    bool m_phoneDirty = true;
    int m_draws = 0;
    std::vector<OverviewSection> m_sections;
    QWidget* m_content = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_phoneColumn = nullptr;
    QWidget* m_factsColumn = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_footer = nullptr;
    QLabel* m_readingLabel = nullptr;
    ContentUnavailableView* m_unavailable = nullptr;
    PhoneScreenView* m_phone = nullptr;
    PhoneOutline* m_outline = nullptr;
    std::optional<TaskHandle> m_agesWait;
};

} // namespace Sorrelby
