#pragma once
#include "SorrelbyApp/views/widgets/LinkOpener.h"

#include "SorrelbyApp/model/apps/AppRow.h"

#include <QString>

#include <optional>
#include <set>
#include <string>
#include <vector>

class QMenu;
class QWidget;

namespace Sorrelby {

class AppModel;

// The one menu of app actions that the app lists share, for a set of apps. `items` describes it from the
// facts of the moment; `build` turns the description into a menu whose items call the model.
class AppContextMenu {
public:
    enum class Action {
        addToTray,
        uninstall,
        maybeDeleteFolder,
        removeFromChecklist,
        addToChecklist,
        privacySteps,
        privacyReviewFolder,
        separator,
        locateOnHomeScreen,
        viewInStore,
        aiHelp,
        showDocuments,
        askToClearData,
    };
    // What the menu depends on, read from the model when it is shown.
    struct Facts {
        std::set<std::string> target;
        bool ready = false;
        bool homeScreenKnown = false;
        // The first row of every row whose app is the one target; none for another count or a vanished app.
        std::optional<AppRow> row;
        // Whether the Home Screen shown holds the row's app.
        bool rowOnHomeScreen = false;
        std::set<std::string> checklist;
        std::string deviceWord = "iPhone";
    };
    struct Item {
        Action action;
        QString title;
        bool byRule = true;  // enabled by the menu's own rules
        bool enabled = true; // byRule, and its feature is there
        QString statusTip;
        QString link; // the https page item 9 opens
        bool operator==(const Item&) const = default;
    };

    static Facts facts(const AppModel& model, std::set<std::string> target);
    static std::vector<Item> items(const Facts& facts);
    // One line per item: the title, " [disabled]" when the menu's rules disable it, then " — " and the
    // status tip when it has one (an item waiting for its feature); "---" for a separator.
    static QString describe(const std::vector<Item>& items);

    static QMenu* build(AppModel& model, const std::vector<Item>& items, std::set<std::string> target,
                        LinkOpener opener, QWidget* parent);
};

} // namespace Sorrelby
