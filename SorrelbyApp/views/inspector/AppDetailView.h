#pragma once
#include "SorrelbyApp/views/widgets/LinkOpener.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

class QVBoxLayout;

namespace Sorrelby {

class AppModel;
class ContentUnavailableView;
class ImageLoader;
class MultiSelectionDetail;
class SingleAppDetail;

// The inspector column beside the app list: "No Device" while no device can be used, "No App Selected",
// one app's inspector or the sum of several. Its view is made again only when that state or the one
// selected app changes; every other change redraws it in place, the changes of one event-loop turn once.
class AppDetailView final : public QWidget {
    Q_OBJECT

public:
    enum class State { noDevice, noSelection, single, multiple };

    explicit AppDetailView(AppModel& model, QWidget* parent = nullptr);
    AppDetailView(AppModel& model, ImageLoader& loader, LinkOpener opener, QWidget* parent = nullptr);

    State state() const { return m_state; }
    // What stands in the column now.
    QWidget* content() const { return m_content; }
    ContentUnavailableView* unavailable() const;
    SingleAppDetail* single() const;
    MultiSelectionDetail* multiple() const;
    bool showFullDescription() const { return m_showFullDescription; }
    // How many times a view was made for the column.
    int makes() const { return m_makes; }

    // Redraws now rather than at the end of the event-loop turn.
    void refreshNow();

private:
    void scheduleRefresh();

    AppModel& m_model;
    QPointer<AppModel> m_alive; // a redraw scheduled as the model goes does nothing
    ImageLoader& m_loader;
    LinkOpener m_opener;
    QVBoxLayout* m_layout;
    State m_state = State::noDevice;
    std::string m_singleID;
    bool m_built = false;
    bool m_scheduled = false;
    bool m_showFullDescription = false;
    bool m_uninstalling = false; // a run was going on when last told
    QPointer<QWidget> m_content;
    int m_makes = 0;
};

} // namespace Sorrelby
