#pragma once
#include "DeviceCore/plist/Date.h"

#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;

namespace Sorrelby {

class AppModel;
class Spinner;

// The Apps page's footer: a spinner while a scan runs, the status line, the selection's count and size,
// and the last failure or how long ago the last scan ended. It only reads the model.
class StatusBar final : public QWidget {
    Q_OBJECT

public:
    // "<count> selected · <size>"; the count is of the selected identifiers, the size of their rows.
    static QString selectionSummary(const AppModel& model);
    // "Scanned <elapsed> ago".
    static QString scannedText(DeviceCore::Date lastScan, DeviceCore::Date now, const std::string& locale = {});

    explicit StatusBar(AppModel& model, QWidget* parent = nullptr);

    Spinner* spinner() const { return m_spinner; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* selectionLabel() const { return m_selection; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* scannedLabel() const { return m_scanned; }
    // How often the scan-time text is worded again while shown.
    static constexpr int refreshMilliseconds = 15000;
    QTimer& ticker() { return m_ticker; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void refreshTrailing();

    AppModel& m_model;
    Spinner* m_spinner;
    QLabel* m_status;
    QLabel* m_selection;
    QWidget* m_errorBox;
    QLabel* m_errorIcon;
    QLabel* m_error;
    QLabel* m_scanned;
    QTimer m_ticker;
};

} // namespace Sorrelby
