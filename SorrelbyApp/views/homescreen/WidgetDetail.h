#pragma once
#include "DeviceCore/homescreen/HomeScreenLayout.h"
#include "DeviceCore/homescreen/HomeScreenWidget.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;
class ImageLoader;

// The inspector of a clicked widget or stack: its name, its widgets from top to bottom with their apps,
// and every edit the model makes on a widget. Like every Home Screen edit these change only the edited
// copy; nothing reaches the device before Apply.
class WidgetDetail final : public QWidget {
    Q_OBJECT

public:
    // The name shown for a widget's app: "Widget" without a container, else its app row's, the layout's
    // or the built-in table's name, else the container's last dotted part.
    static std::string appName(const AppModel& model, const std::optional<std::string>& container);
    static std::string appName(const AppModel& model, const std::optional<DeviceCore::HomeScreenLayout>& layout,
                               const std::optional<std::string>& container);

    WidgetDetail(DeviceCore::HomeScreenWidget widget, AppModel& model, QWidget* parent = nullptr);
    WidgetDetail(DeviceCore::HomeScreenWidget widget, AppModel& model, ImageLoader& loader, QWidget* parent = nullptr);

    const DeviceCore::HomeScreenWidget& widget() const { return m_widget; }
    // Shows the widget as the layout now has it, with its apps' names as the model now gives them; the
    // scroll position stays.
    void setWidget(DeviceCore::HomeScreenWidget widget);

    struct Row {
        QLabel* name = nullptr;
        QLabel* kind = nullptr;    // none without a kind name
        QLabel* onTop = nullptr;   // on the top widget of a stack only
        QToolButton* menuButton = nullptr; // on a stack only
    };
    QString title() const;
    QString subtitle() const;
    QString groupTitle() const;
    const std::vector<Row>& rows() const { return m_rows; }
    // The entries of a row's menu, by their texts; none without a menu or such an entry.
    QAction* rowAction(std::size_t row, const QString& text) const;
    // The stack's options; none for a single widget.
    QWidget* optionsBox() const { return m_options; }
    QCheckBox* smartRotateSwitch() const { return m_smartRotate; }
    QCheckBox* suggestionsSwitch() const { return m_suggestions; }
    QPushButton* removeButton() const { return m_remove; }
    // The help text of the options and the two notes at the bottom.
    QStringList notes() const;
    QScrollArea* scrollArea() const { return m_scroll; }

private:
    void build();
    // What the texts are made from besides the widget: the device word and each element's app name.
    QStringList namesFor(const DeviceCore::HomeScreenWidget& widget) const;
    QWidget* makeRow(std::size_t index, QWidget* parent);

    DeviceCore::HomeScreenWidget m_widget;
    std::optional<DeviceCore::HomeScreenLayout> m_layout;
    AppModel& m_model;
    ImageLoader& m_loader;
    QScrollArea* m_scroll;
    QVBoxLayout* m_column;
    QPointer<QWidget> m_content;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QString m_groupTitle;
    std::vector<Row> m_rows;
    QWidget* m_options = nullptr;
    QCheckBox* m_smartRotate = nullptr;
    QCheckBox* m_suggestions = nullptr;
    QPushButton* m_remove = nullptr;
    std::vector<QLabel*> m_notes;
    QStringList m_names;
};

} // namespace Sorrelby
