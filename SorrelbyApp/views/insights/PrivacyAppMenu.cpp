#include "SorrelbyApp/views/insights/PrivacyAppMenu.h"

#include "SorrelbyApp/views/apps/AppContextMenu.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace Sorrelby {

QMenu* PrivacyAppMenu::make(const AppRow& row, AppModel& model, QWidget* parent, LinkOpener opener)
{
    const std::set<std::string> target{row.bundleID()};
    const auto items = AppContextMenu::items(AppContextMenu::facts(model, target));
    QMenu* menu = AppContextMenu::build(model, items, target, std::move(opener), parent);
    // The Apps list's menu ends in a separator only when it has items for a single app after it.
    if (menu->actions().isEmpty() || !menu->actions().back()->isSeparator())
        menu->addSeparator();
    QPointer<AppModel> owner(&model);
    const std::string bundleID = row.bundleID();
    QObject::connect(menu->addAction(showInAppsTitle), &QAction::triggered, menu, [owner, bundleID] {
        if (owner)
            owner->showInApps(bundleID);
    });
    return menu;
}

} // namespace Sorrelby
