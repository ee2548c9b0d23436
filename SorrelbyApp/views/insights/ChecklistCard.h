#pragma once
#include "SorrelbyApp/views/sharing/HTMLQRSheet.h"
#include "SorrelbyApp/views/widgets/DashboardCard.h"

#include "SorrelbyApp/model/sharing/LocalShareServer.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <string>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;
class ImageLoader;

// The Privacy Checklist of the selected device: each app on it with where to look in Settings, and the ways
// to get the list onto the phone (a QR code, a shared file, paper). Redrawn after every write of the list.
class ChecklistCard final : public DashboardCard {
    Q_OBJECT

public:
    static constexpr const char* pageName = "Privacy checklist.html";
    static constexpr const char* printTitle = "Privacy checklist";

    explicit ChecklistCard(AppModel& model, QWidget* parent = nullptr);
    ChecklistCard(AppModel& model, ImageLoader& loader, QWidget* parent = nullptr);

    // Where the QR sheet serves the page (tests serve on loopback).
    void setAddressProvider(LocalShareServer::AddressProvider address) { m_address = std::move(address); }

    // The page of the list as shown: what the QR sheet serves, the shared file holds and the printer prints.
    std::string page() const;

    QLabel* introLabel() const { return m_intro; }
    QWidget* emptyState() const { return m_empty; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* shareButton() const { return m_share; }
    QPushButton* printButton() const { return m_print; }
    QPushButton* clearButton() const { return m_clear; }
    QLabel* footnote() const { return m_footnote; }
    // The apps shown, in list order.
    const std::vector<std::string>& shownIDs() const { return m_shown; }
    // A shown row's parts; none for an app not shown.
    QWidget* row(const std::string& bundleID) const;
    QPushButton* removeButton(const std::string& bundleID) const;
    // The row's menu as a right-click opens it; owned by the caller.
    QMenu* rowMenu(const std::string& bundleID) const;
    HTMLQRSheet* qrSheet() const { return m_qr.data(); }
    QDialog* clearConfirmation() const { return m_confirm.data(); }

    void redrawNow();

private:
    void sendToPhone();
    void print();
    void askToClear();

    AppModel& m_model;
    ImageLoader& m_loader;
    LocalShareServer::AddressProvider m_address = LocalShareServer::defaultAddress();
    bool m_pending = false;
    QLabel* m_intro;
    QWidget* m_empty;
    QLabel* m_step3;
    QWidget* m_filled;
    QPushButton* m_send;
    QPushButton* m_share;
    QPushButton* m_print;
    QPushButton* m_clear;
    QVBoxLayout* m_rows;
    QLabel* m_footnote;
    std::vector<std::string> m_shown;
    QPointer<HTMLQRSheet> m_qr;
    QPointer<QDialog> m_confirm;
};

} // namespace Sorrelby
