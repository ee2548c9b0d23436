#pragma once
#include "SorrelbyApp/views/checkup/CheckUpCard.h"

#include "SorrelbyApp/model/apps/AppFilter.h"
#include "SorrelbyApp/model/apps/AppRow.h"
#include "SorrelbyApp/model/health/DeviceDetailsSnapshot.h"

#include <QAbstractButton>
#include <QString>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;

// Help for a parent going through a child's device: each row counts the apps of one kind and opens the
// app list filtered to them.
class FamilyReviewCard final : public CheckUpCard {
    Q_OBJECT
public:
    static constexpr const char* intro = "Things worth looking at together. Each opens the matching apps.";

    struct Entry {
        AppFilter filter;
        QString title;
        QString detail;
        int count = 0;
        bool operator==(const Entry&) const = default;
    };
    // What the card shows.
    struct Content {
        QString title;
        std::vector<Entry> entries;
        std::optional<QString> management; // only with management facts
        QString note;
        bool operator==(const Content&) const = default;
    };
    static Content content(const std::vector<AppRow>& rows, const DeviceDetailsSnapshot& details,
                           const std::string& deviceWord);
    // Whether the apps' permission texts have been read: a scan read them when any row carries them.
    static QString permissionDetail(const std::vector<AppRow>& rows);

    explicit FamilyReviewCard(AppModel& model, QWidget* parent = nullptr);

    const Content& shown() const { return m_content; }
    QLabel* title() const { return m_title; }
    // One per entry, in order.
    const std::vector<QAbstractButton*>& rows() const { return m_rows; }
    QLabel* managementLabel() const { return m_management; }
    QLabel* note() const { return m_note; }

private:
    void scheduleRefresh();
    void refresh();

    AppModel& m_model;
    Content m_content;
    bool m_built = false;
    bool m_scheduled = false;
    QLabel* m_title;
    QVBoxLayout* m_rowsLayout;
    std::vector<QAbstractButton*> m_rows;
    QLabel* m_management;
    QLabel* m_note;
};

// One row of the family card: a plain button as wide as the card, its texts and count inside it.
class FamilyReviewRow final : public QAbstractButton {
    Q_OBJECT
public:
    FamilyReviewRow(const FamilyReviewCard::Entry& entry, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }
    QLabel* countLabel() const { return m_count; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_detail;
    QLabel* m_count;
    bool m_hovered = false;
};

} // namespace Sorrelby
