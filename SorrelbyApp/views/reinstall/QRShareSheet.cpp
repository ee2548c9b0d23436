/*
 * Fits a sheet that shows a web page as a QR code to the reinstall list: its wording, sizes, file
 * name and the page itself, which is read from the model. Closing goes through a flag in the
 * model. A click on Done only sets the flag, and the handler of its change signal accepts the
 * dialog, so every setter takes the same path.
 */
#include "SorrelbyApp/views/reinstall/QRShareSheet.h"

#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QPushButton>

namespace Sorrelby {

HTMLQRSheet::Look QRShareSheet::listLook(const QString& deviceWord)
{
    Look look;
    look.width = listSheetWidth;
    look.pictureSide = listPictureSide;
    look.instruction = "Point the " + deviceWord +
                       "'s camera at the code and tap the link it shows. The page opens in Safari with every App Store "
                       "link live.";
    look.note = "Both must be on the same Wi-Fi network. The page is served only while this window is open, only on "
                "your network, and nothing else is shared.";
    look.showsAddress = true;
    return look;
}

std::string QRShareSheet::fileName(const std::string& deviceWord)
{
    return "Apps to install on a new " + deviceWord + ".html";
}

// The base is built before m_model, so its arguments read the `model` parameter and the static
// helpers, not the member.
QRShareSheet::QRShareSheet(AppModel& model, QWidget* parent, LocalShareServer::AddressProvider address)
    : HTMLQRSheet("Open the list on the " + ViewStyle::fromUtf8(model.deviceWord()), std::string(),
                  fileName(model.deviceWord()), listLook(ViewStyle::fromUtf8(model.deviceWord())), parent,
                  std::move(address)),
      m_model(model)
{
    // "Done" asks; the flag's change closes the sheet, whoever set it.
    disconnect(doneButton(), &QPushButton::clicked, this, nullptr);
    connect(doneButton(), &QPushButton::clicked, this, [this] { m_model.setReinstallQRDismissed(true); });
    connect(&model, &AppModel::reinstallQRDismissedChanged, this, [this] {
        if (!m_model.reinstallQRDismissed())
            return;
        // The flag is lowered before the sheet closes, so the next sheet starts with it down. A
        // change signal caused by this reset ends at the check above.
        m_model.setReinstallQRDismissed(false);
        accept();
    });
}

std::string QRShareSheet::pageToServe()
{
    // Taken as the sheet is presented; later ticks reach the phone only by presenting it again.
    return m_model.reinstallListContent(ReinstallListFormat::html);
}

} // namespace Sorrelby
