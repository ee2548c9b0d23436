#pragma once
#include "SorrelbyApp/model/dashboard/CheckUpReport.h"

#include "SorrelbyApp/model/sharing/LocalShareServer.h"

#include "DeviceCore/plist/Date.h"

#include <QPointer>
#include <QScrollArea>

#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;
class CheckUpSectionCard;
class FamilyReviewCard;
class HTMLQRSheet;

// The Check-Up page: the device's check-up report drawn as cards, with the header that prints it, and
// the family review below. The report is made afresh from the model whenever what it reads changes.
class CheckUpView final : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int contentWidth = 820;
    static constexpr const char* servedName = "Check-up.html";
    static constexpr const char* footnoteText =
        "Not shown because iOS doesn't share them with a computer: Find My status, Screen Time, battery use per app.";

    explicit CheckUpView(AppModel& model, QWidget* parent = nullptr);

    // Whom the report is about: the selected device's remembered name, else the connected device's, else
    // the device word.
    static std::string reportName(const AppModel& model);
    static CheckUpReport makeReport(const AppModel& model, bool includeIdentifiers, DeviceCore::Date now);

    // The report as last drawn; the buttons hand on this one.
    const CheckUpReport& report() const { return m_report; }

    QLabel* titleLabel() const { return m_title; }
    QLabel* introLabel() const { return m_intro; }
    QCheckBox* identifiersBox() const { return m_identifiers; }
    QPushButton* printButton() const { return m_print; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* sendButton() const { return m_send; }
    const std::vector<CheckUpSectionCard*>& cards() const { return m_cards; }
    FamilyReviewCard* familyCard() const { return m_family; }
    QLabel* footnote() const { return m_footnote; }
    // The sheet that serves the report to the phone, while it is open.
    HTMLQRSheet* sendSheet() const;
    // Where that sheet's server finds this computer's address (tests serve on loopback).
    void setAddressProvider(LocalShareServer::AddressProvider address) { m_address = std::move(address); }

private:
    void scheduleRefresh();
    void refreshNow();
    void print();
    void save();
    void send();

    AppModel& m_model;
    bool m_includeIdentifiers = false;
    bool m_scheduled = false;
    bool m_drawn = false;
    CheckUpReport m_report;
    QLabel* m_title;
    QCheckBox* m_identifiers;
    QPushButton* m_print;
    QPushButton* m_save;
    QPushButton* m_send;
    QLabel* m_intro;
    QVBoxLayout* m_cardsLayout;
    std::vector<CheckUpSectionCard*> m_cards;
    FamilyReviewCard* m_family;
    QLabel* m_footnote;
    LocalShareServer::AddressProvider m_address = LocalShareServer::defaultAddress();
    QPointer<HTMLQRSheet> m_sheet;
};

} // namespace Sorrelby
