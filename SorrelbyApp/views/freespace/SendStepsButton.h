#pragma once
#include "SorrelbyApp/model/freespace/OnDeviceSteps.h"
#include "SorrelbyApp/model/sharing/LocalShareServer.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class QPushButton;

namespace Sorrelby {

class AppModel;
class HTMLQRSheet;

// The two ways the steps reach the phone: a page served behind a QR code while its sheet is open, and the
// page as a file through the share menu.
class SendStepsButton final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* servedName = "Free up space.html";

    SendStepsButton(std::vector<OnDeviceSteps::Step> steps, AppModel& model, QWidget* parent = nullptr);

    void setSteps(std::vector<OnDeviceSteps::Step> steps);
    // Where the sheet's server finds this computer's address (tests serve on loopback).
    void setAddressProvider(LocalShareServer::AddressProvider address) { m_address = std::move(address); }

    // The page for the phone, made afresh from the steps and the device word.
    std::string page() const;
    static QString sendTitle(const std::string& deviceWord);
    static QString sendHelp(const std::string& deviceWord);
    static QString sheetTitle(const std::string& deviceWord);
    static std::string sharedName(const std::string& deviceWord);

    QPushButton* sendButton() const { return m_send; }
    QPushButton* shareButton() const { return m_share; }
    // The QR sheet while it is open.
    HTMLQRSheet* sheet() const;

    // Opens the QR sheet (once; a second press while it is open changes nothing).
    void showQR();

private:
    void refresh();

    AppModel& m_model;
    std::vector<OnDeviceSteps::Step> m_steps;
    LocalShareServer::AddressProvider m_address = LocalShareServer::defaultAddress();
    QPushButton* m_send;
    QPushButton* m_share;
    QPointer<HTMLQRSheet> m_sheet;
};

} // namespace Sorrelby
