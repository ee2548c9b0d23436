#pragma once
#include "SorrelbyApp/model/AppModel.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>

class QLabel;
class QVBoxLayout;

namespace Sorrelby {

class ContentUnavailableView;
class ImageLoader;
class SingleAppDetail;
class WidgetDetail;

// The Home Screen editor's inspector: the clicked widget or stack, else the clicked app (the app list's
// own inspector, or a card for an icon the app list doesn't have), else an empty state. It keeps no state
// of its own and follows the model.
class HomeScreenDetail final : public QWidget {
    Q_OBJECT

public:
    enum class Shows { nothing, widget, app, card };

    // The card's box title and text for an icon without an app row, by its kind.
    struct KindText {
        QString label;
        QString explanation;
    };
    static KindText kindText(AppModel::HomeScreenItemKind kind, const std::string& deviceWord);

    explicit HomeScreenDetail(AppModel& model, QWidget* parent = nullptr);
    HomeScreenDetail(AppModel& model, ImageLoader& loader, QWidget* parent = nullptr);

    Shows shows() const { return m_shows; }
    ContentUnavailableView* emptyState() const;
    WidgetDetail* widgetDetail() const;
    SingleAppDetail* appDetail() const;
    // The card's texts: name, bundle ID, location (empty without one), box title and explanation.
    QStringList cardTexts() const;
    // How many times the content was made anew rather than redrawn.
    int makes() const { return m_makes; }

    // Redraws from the model now (it otherwise waits for the event loop).
    void refreshNow();

private:
    void scheduleRefresh();
    void replace(QWidget* content, Shows shows);
    QWidget* makeCard(const std::string& bundleID);
    QStringList cardTextsFor(const std::string& bundleID) const;

    AppModel& m_model;
    QPointer<AppModel> m_alive;
    ImageLoader& m_loader;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_content;
    Shows m_shows = Shows::nothing;
    std::string m_cardID;
    QStringList m_cardTexts;
    bool m_scheduled = false;
    bool m_built = false;
    int m_makes = 0;
};

} // namespace Sorrelby
