#pragma once
#include "SorrelbyApp/model/dashboard/CheckUpReport.h"

#include "DeviceCore/plist/Date.h"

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

// The Check-Up page: the device's check-up report drawn as cards, with the header that prints it, and
// the family review below. The report is made afresh from the model whenever what it reads changes.
class CheckUpView final : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int contentWidth = 820;
    static constexpr const char* sendNotBuilt = "Not built yet: sending pages to the phone by QR code.";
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

private:
    void scheduleRefresh();
    void refreshNow();
    void print();
    void save();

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
};

} // namespace Sorrelby
