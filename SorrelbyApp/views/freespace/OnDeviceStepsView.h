#pragma once
#include "SorrelbyApp/views/checkup/CheckUpCard.h"

#include "SorrelbyApp/model/freespace/OnDeviceSteps.h"

#include <QString>

#include <vector>

class QLabel;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;
class SendStepsButton;

// The card of space-saving steps that only the device itself can do, with the controls that carry them
// over to the phone.
class OnDeviceStepsView final : public CheckUpCard {
    Q_OBJECT
public:
    static constexpr const char* explanation =
        "A computer can't see Messages, System Data or iCloud Drive sizes; iOS keeps them to itself. These are the "
        "places to look.";

    OnDeviceStepsView(std::vector<OnDeviceSteps::Step> steps, AppModel& model, const QString& title,
                      QWidget* parent = nullptr);

    // Shows these steps under this title; the blocks are made again only when the steps changed.
    void showSteps(std::vector<OnDeviceSteps::Step> steps, const QString& title);

    const std::vector<OnDeviceSteps::Step>& steps() const { return m_steps; }
    QLabel* titleText() const { return m_title; }
    SendStepsButton* sendButtons() const { return m_send; }
    // One column per step: its title, path and detail labels.
    const std::vector<QWidget*>& blocks() const { return m_blocks; }

private:
    void rebuild();

    AppModel& m_model;
    std::vector<OnDeviceSteps::Step> m_steps;
    QLabel* m_title;
    SendStepsButton* m_send;
    QVBoxLayout* m_blocksLayout;
    std::vector<QWidget*> m_blocks;
};

} // namespace Sorrelby
