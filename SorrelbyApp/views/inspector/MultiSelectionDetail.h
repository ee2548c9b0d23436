#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;
class ImageLoader;

// The inspector for two or more selected apps: how many, their combined storage, the apps largest first
// and the two bulk actions. Keeps nothing: every figure is worked out from the rows on each redraw.
class MultiSelectionDetail final : public QWidget {
    Q_OBJECT

public:
    struct Sums {
        std::int64_t appAndData = 0;
        std::int64_t documents = 0;
        std::int64_t total = 0;
        bool operator==(const Sums&) const = default;
    };
    // Unknown sizes are left out; the sums saturate instead of overflowing.
    static Sums sums(const std::vector<AppRow>& rows);
    // Largest total first, unknown sizes last; equal sizes keep their order.
    static std::vector<AppRow> ordered(const std::vector<AppRow>& rows);
    static constexpr int listMinimumHeight = 120;

    MultiSelectionDetail(AppModel& model, ImageLoader& loader, QWidget* parent = nullptr);

    // Shows these rows (at least two) as the model has them now.
    void setRows(std::vector<AppRow> rows);

    QLabel* header() const { return m_header; }
    QListWidget* list() const { return m_list; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* uninstallButton() const { return m_uninstall; }
    // The three storage values as shown: "App & Data", "Documents", "Total".
    QStringList storageTexts() const;

private:
    AppModel& m_model;
    ImageLoader& m_loader;
    std::vector<AppRow> m_rows;
    QVBoxLayout* m_column;
    QLabel* m_header;
    QWidget* m_storage = nullptr;
    QListWidget* m_list;
    QPushButton* m_add;
    QPushButton* m_uninstall;
};

} // namespace Sorrelby
