#pragma once
#include "SorrelbyApp/views/shell/OfflineNotice.h"

#include "SorrelbyApp/model/core/Page.h"

#include "DeviceCore/models/ConnectionState.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace Sorrelby {

class AppModel;

// The main window's detail column: the connection status screen while no device can be used, else the
// current page, every page but All Devices under the offline notice.
class DetailColumn final : public QWidget {
    Q_OBJECT

public:
    // What stands in the column; a page's widget is made again only when this changes.
    struct Choice {
        bool statusScreen = true;
        Page page = Page::dashboard;
        bool operator==(const Choice&) const = default;
    };
    static Choice choose(const DeviceCore::ConnectionState& state, bool isOffline, Page page);

    explicit DetailColumn(AppModel& model, QWidget* parent = nullptr);

    const Choice& choice() const { return m_choice; }
    // The page shown, none while the status screen stands there.
    std::optional<Page> shownPage() const;
    // The status screen or the page's own widget.
    QWidget* content() const { return m_content; }
    OfflineNotice* notice() const { return m_notice; }

signals:
    void shownPageChanged();

private:
    void refresh();
    QWidget* makePage(Page page);

    AppModel& m_model;
    QVBoxLayout* m_layout;
    Choice m_choice;
    bool m_built = false;
    QPointer<QWidget> m_content;
    QPointer<OfflineNotice> m_notice;
};

} // namespace Sorrelby
