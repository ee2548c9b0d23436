/*
 * Offers the steps as one HTML page in two ways: through a sheet with a QR code, and as a file for
 * the share menu. Both take it from page(), which builds it from the steps and device word of that
 * moment, so setSteps() only has to store. The send button's words follow the device through
 * refresh().
 */
#include "SorrelbyApp/views/freespace/SendStepsButton.h"

#include "SorrelbyApp/views/sharing/HTMLQRSheet.h"
#include "SorrelbyApp/views/sharing/ShareMenu.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/sharing/PhonePage.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace Sorrelby {

using ViewStyle::fromUtf8;

QString SendStepsButton::sendTitle(const std::string& deviceWord) { return "Send to " + fromUtf8(deviceWord); }

QString SendStepsButton::sendHelp(const std::string& deviceWord)
{
    return "Show a code the " + fromUtf8(deviceWord) + "'s camera opens, with these steps";
}

QString SendStepsButton::sheetTitle(const std::string& deviceWord)
{
    return "Open the steps on the " + fromUtf8(deviceWord);
}

// Carries the device word, unlike the fixed servedName: "iPhone" gives "Free up space on
// iPhone.html".
std::string SendStepsButton::sharedName(const std::string& deviceWord)
{
    return "Free up space on " + deviceWord + ".html";
}

SendStepsButton::SendStepsButton(std::vector<OnDeviceSteps::Step> steps, AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_steps(std::move(steps)), m_send(new QPushButton(Symbols::icon("qrcode"), QString()))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_send->setAutoDefault(false);
    connect(m_send, &QPushButton::clicked, this, &SendStepsButton::showQR);
    row->addWidget(m_send);
    // The menu gets a callback, not a finished page, so the file and its name come from the steps
    // and device word at the time it is called.
    m_share = ShareMenu::button(
        [this] {
            return PhonePageFile{page(), sharedName(m_model.deviceWord())};
        },
        this);
    m_share->setAutoDefault(false);
    row->addWidget(m_share);
    connect(&model, &AppModel::deviceInfoChanged, this, &SendStepsButton::refresh);
    connect(&model, &AppModel::selectedUDIDChanged, this, &SendStepsButton::refresh);
    connect(&model, &AppModel::identitiesChanged, this, &SendStepsButton::refresh);
    refresh();
}

// No refresh is needed, as the button's words depend on the device alone. A sheet already open
// keeps its page.
void SendStepsButton::setSteps(std::vector<OnDeviceSteps::Step> steps) { m_steps = std::move(steps); }

std::string SendStepsButton::page() const { return PhonePage::steps(m_steps, m_model.deviceWord()); }

void SendStepsButton::refresh()
{
    const std::string word = m_model.deviceWord();
    // A push button takes "&" as the mark of a shortcut key, so a device word containing one has
    // to be escaped.
    m_send->setText(ViewStyle::escapedForButton(sendTitle(word)));
    m_send->setToolTip(ViewStyle::plainToolTip(sendHelp(word)));
}

HTMLQRSheet* SendStepsButton::sheet() const { return m_sheet; }

void SendStepsButton::showQR()
{
    // m_sheet is a QPointer and turns null by itself when the closed sheet is deleted, which lets
    // the next press open a new one.
    if (m_sheet)
        return;
    const std::string word = m_model.deviceWord();
    // The page is fixed as the sheet opens; the sheet's server lives exactly as long as the sheet.
    m_sheet = new HTMLQRSheet(sheetTitle(word), page(), servedName, fromUtf8(word), window(), m_address);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, unlike exec(), and blocks only the window the sheet belongs to.
    m_sheet->open();
}

} // namespace Sorrelby
