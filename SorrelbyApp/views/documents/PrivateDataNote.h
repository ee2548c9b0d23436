#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"

#include <QWidget>

#include <cstdint>
#include <optional>

class QPushButton;

namespace Sorrelby {

class AppModel;

// Help for an app that keeps far more than it shares: a small "How to clear the rest" button that asks
// the AI assistant, shown only once the shared folder is read and falls short of the data by the margin.
class PrivateDataNote final : public QWidget {
    Q_OBJECT

public:
    // Decimal, as the device counts.
    static constexpr std::int64_t margin = 50'000'000;
    static bool shows(std::optional<std::int64_t> dataSize, std::optional<std::int64_t> documentsTotal);

    PrivateDataNote(AppRow row, AppModel& model, QWidget* parent = nullptr);

    QPushButton* button() const { return m_button; }

private:
    void follow();

    AppRow m_row;
    AppModel& m_model;
    QPushButton* m_button;
};

} // namespace Sorrelby
