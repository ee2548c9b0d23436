#pragma once
#include "SorrelbyApp/views/widgets/LinkOpener.h"

#include "SorrelbyApp/model/apps/AppRow.h"

class QMenu;
class QWidget;

namespace Sorrelby {

class AppModel;

// The menu of an app row in the privacy lists: the Apps list's menu for that one app, then "Show in Apps".
// Made afresh each time it opens.
class PrivacyAppMenu {
public:
    static constexpr const char* showInAppsTitle = "Show in Apps";

    static QMenu* make(const AppRow& row, AppModel& model, QWidget* parent, LinkOpener opener = browserLinkOpener());
};

} // namespace Sorrelby
