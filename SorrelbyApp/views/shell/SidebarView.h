#pragma once
#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/core/Page.h"

#include <QTimer>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace Sorrelby {

class DeviceHeader;
class RecycleBinPanel;

// The main window's first column: every known device as a section of its pages, All Devices above them
// when there are two or more, and the Recycle Bin above "Look for Devices" at its foot. Choosing a row
// picks the device and the page in the model.
class SidebarView final : public QWidget {
    Q_OBJECT

public:
    // `expanded` is the window's own record of the sections the user opened or closed, by UDID.
    SidebarView(AppModel& model, std::map<std::string, bool>& expanded, QWidget* parent = nullptr);

    // The section's expansion: the user's choice when there is one, else open exactly for the selected
    // device.
    bool isExpanded(const std::string& udid) const;
    // What a click on the device's row does.
    void toggle(const std::string& udid);

    QTreeWidget* tree() const { return m_tree; }
    RecycleBinPanel* recycleBin() const { return m_recycleBin; }
    QPushButton* lookButton() const { return m_look; }
    DeviceHeader* header(const std::string& udid) const;
    QTreeWidgetItem* section(const std::string& udid) const;
    QTreeWidgetItem* pageRow(const std::string& udid, Page page) const;
    QTreeWidgetItem* allDevicesRow() const { return m_allDevices; }
    QTreeWidgetItem* emptyState() const { return m_empty; }
    // The rows highlighted now.
    std::vector<QTreeWidgetItem*> highlighted() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildIfChanged();
    void rebuild();
    void applySelection();
    void applyExpansion();
    void userSelected();
    void refreshLookButton();
    void fitHeaders();

    AppModel& m_model;
    std::map<std::string, bool>& m_expanded;
    QTreeWidget* m_tree;
    RecycleBinPanel* m_recycleBin;
    QPushButton* m_look;
    QTimer m_lookSpinner;
    int m_lookStep = 0;
    std::vector<AppModel::SidebarDevice> m_rows;
    bool m_built = false;
    bool m_applying = false;
    QTreeWidgetItem* m_allDevices = nullptr;
    QTreeWidgetItem* m_empty = nullptr;
    std::map<std::string, QTreeWidgetItem*> m_sections;
};

} // namespace Sorrelby
