#pragma once
#include "SorrelbyApp/views/sharing/HTMLQRSheet.h"

namespace Sorrelby {

class AppModel;

// Serves the reinstall list to the phone: the page with the ticks and inline icons of the moment the
// sheet is presented. "Done" asks the model to close it (`reinstallQRDismissed`), and any other code that sets
// that flag closes it the same way; the sheet puts the flag back to false.
class QRShareSheet final : public HTMLQRSheet {
    Q_OBJECT

public:
    static constexpr int listSheetWidth = 540;
    static constexpr int listPictureSide = 220;

    QRShareSheet(AppModel& model, QWidget* parent,
                 LocalShareServer::AddressProvider address = LocalShareServer::defaultAddress());

    static Look listLook(const QString& deviceWord);
    // "Apps to install on a new iPhone.html"
    static std::string fileName(const std::string& deviceWord);

protected:
    std::string pageToServe() override;

private:
    AppModel& m_model;
};

} // namespace Sorrelby
