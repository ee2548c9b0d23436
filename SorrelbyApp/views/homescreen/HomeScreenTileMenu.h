#pragma once
#include "SorrelbyApp/views/homescreen/TileContext.h"
#include "SorrelbyApp/views/widgets/LinkOpener.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QWidget;

namespace Sorrelby {

class AppModel;

// The context menus of a drawn Home Screen's tiles, described from the facts of the moment and then
// built into a menu whose entries call the model. Choosing an entry never edits the layout itself.
struct HomeScreenTileMenu {
    struct Entry {
        enum class Kind { action, separator, text, submenu };
        Kind kind = Kind::action;
        QString title;
        bool enabled = true;
        QString statusTip;              // why an entry waiting for its feature is disabled
        std::vector<Entry> entries;     // a submenu's
        std::function<void(AppModel&)> act;
        QString link;                   // an https page the entry opens instead
    };
    using Entries = std::vector<Entry>;

    static Entries forApp(const AppModel& model, const std::string& bundleID, const TileContext& context, bool interactive);
    static Entries forFolder(const AppModel& model, const std::string& name, const TileContext& context, bool interactive,
                             int phone);
    static Entries forWidget(const AppModel& model, const TileContext& context, bool interactive);
    // A page submenu: every page of the Home Screen (the current one disabled), then "New Page".
    static Entry moveToPage(const AppModel& model, const QString& title, std::optional<std::int64_t> currentPage,
                            std::function<void(AppModel&, std::int64_t)> move);

    // One line per entry, a submenu's indented under it: the title, " [disabled]" when disabled, " — "
    // and the status tip when there is one; "---" for a separator.
    static QString describe(const Entries& entries);

    // The menu, closed unused when the Home Screen it was described from is replaced (another reading,
    // another device, the edits discarded). None for no entries.
    static QMenu* build(AppModel& model, const Entries& entries, LinkOpener opener, QWidget* parent);

    // A click on an app: Shift extends the pick, Ctrl (where the Mac has Command) or picking mode toggles
    // it, else the app alone is selected.
    static void clickApp(AppModel& model, const std::string& bundleID, Qt::KeyboardModifiers modifiers);
    // Opens or closes a folder's popover on drawing `phone`.
    static void toggleFolder(AppModel& model, const TileContext& context, int phone);
};

} // namespace Sorrelby
