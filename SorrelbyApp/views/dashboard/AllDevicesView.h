#pragma once
#include "SorrelbyApp/model/AppModel.h"

#include "DeviceCore/plist/Date.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace Sorrelby {

// Every remembered device side by side, each on a card of what it last reported, with a way to open its
// dashboard. The summaries read files, so the model reads them off the main thread when the page shows
// and when the remembered or listed devices change; the page shows the last list until the new one comes.
class AllDevicesView final : public QWidget {
    Q_OBJECT

public:
    struct Row {
        QString label;
        std::optional<QString> value; // none shows "Not read yet"
        bool warns = false;
        QString asOf;                 // empty without a date
        bool operator==(const Row&) const = default;
    };
    struct Card {
        std::string udid;
        std::string symbol;
        QString name;
        QString subtitle; // the model, then the system and its version when known
        QString status;   // "Connected", "Last seen …", or empty when the device was never seen
        bool connected = false;
        std::vector<Row> rows;
        bool operator==(const Card&) const = default;
    };
    static Card card(const AppModel::DeviceSummary& summary, DeviceCore::Date now);

    static constexpr const char* introduction =
        "From what each device last told this computer. Offline devices show when that was.";

    explicit AllDevicesView(AppModel& model, QWidget* parent = nullptr);

    const std::vector<Card>& shownCards() const { return m_cards; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Draws the cards of the model's last list.
    void refresh();

    AppModel& m_model;
    QVBoxLayout* m_list = nullptr;
    std::vector<Card> m_cards;
};

} // namespace Sorrelby
