#pragma once
#include "SorrelbyApp/views/shell/SheetPresenter.h"

#include "DeviceCore/homescreen/HomeScreenLayout.h"
#include "DeviceCore/homescreen/HomeScreenWidget.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace Sorrelby {

class AppModel;

// Puts one widget, or a stack of 2 to 10, at the end of a page of the edited Home Screen, chosen from the
// widgets Sorrelby has seen on the owner's devices. A refused Add keeps the sheet and its choices.
class AddWidgetSheet final : public QDialog {
    Q_OBJECT

public:
    using WidgetSpec = DeviceCore::WidgetSpec;

    static constexpr int sheetWidth = 520;
    static constexpr int listMinimumHeight = 240;
    static constexpr int listMaximumHeight = 360;
    static constexpr std::size_t stackMinimum = 2;
    static constexpr std::size_t stackMaximum = 10;
    static constexpr const char* notSeenText = "Not seen at this size";

    // "Small", "Medium", "Large", "Extra Large"; another size capitalised word by word.
    static QString sizeLabel(const std::string& gridSize);
    // Of the four sizes in their order, those some widget of the catalogue has.
    static std::vector<std::string> stackSizes(const std::vector<WidgetSpec>& catalog);

    // The catalogue's widgets of one app and kind, smallest first.
    struct Group {
        std::string container;
        std::string kind;
        std::vector<WidgetSpec> widgets;
        // The first of them at that size, if any.
        std::optional<WidgetSpec> atSize(const std::string& gridSize) const;
        bool operator==(const Group&) const = default;
    };
    // Grouped by app and kind, ordered by the app's name (`appName`), then by kind, both compared as plain
    // strings with case.
    static std::vector<Group> groups(const std::vector<WidgetSpec>& catalog,
                                     const std::function<std::string(const std::string&)>& appName);
    // "Page 1" … "Page n" valued 0 … n − 1, then "A new page" valued n; n is the number of pages, 1 without
    // a layout.
    static std::vector<std::pair<QString, std::int64_t>> pageChoices(const std::optional<DeviceCore::HomeScreenLayout>& layout);
    // What stands for the list while the catalogue is empty.
    static QString emptyText(const std::string& deviceWord);
    // The sentence at the foot of the sheet.
    static QString closingText(const std::string& deviceWord);
    static QString stackCountLine(std::size_t ticked);

    explicit AddWidgetSheet(AppModel& model, QWidget* parent = nullptr);

    // Shown while the model asks for it.
    static SheetPresenter::Sheet sheet(AppModel& model);

    // The state the owner sets.
    bool makesStack() const { return m_makeStack; }
    const std::optional<WidgetSpec>& single() const { return m_single; }
    const std::string& stackSize() const { return m_stackSize; }
    const std::vector<WidgetSpec>& stacked() const { return m_stacked; }
    std::int64_t page() const { return m_page; }
    // What Add would hand over now.
    std::vector<WidgetSpec> chosen() const;

    QLabel* titleLabel() const { return m_title; }
    QToolButton* widgetSegment() const { return m_widgetMode; }
    QToolButton* stackSegment() const { return m_stackMode; }
    QLabel* emptyLabel() const { return m_empty; }
    // The stack's size row and its parts.
    QWidget* sizeRow() const { return m_sizeRow; }
    QComboBox* sizePicker() const { return m_size; }
    QLabel* stackCountLabel() const { return m_count; }
    QScrollArea* list() const { return m_list; }
    QComboBox* pagePicker() const { return m_pagePicker; }
    QLabel* closingLabel() const { return m_closing; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* addButton() const { return m_add; }

    // The groups listed now, and the parts of one group's row.
    const std::vector<Group>& listedGroups() const { return m_groups; }
    QStringList rowTexts(std::size_t group) const;
    std::vector<QPushButton*> sizeButtons(std::size_t group) const;
    QCheckBox* stackTick(std::size_t group) const;
    QLabel* notSeenLabel(std::size_t group) const;

    // Add Widget or Add Stack: closes the sheet when the model made the edit.
    void add();

public slots:
    // Escape and the window's close: nothing is added.
    void reject() override;

private:
    struct Row {
        QWidget* row = nullptr;
        QStringList texts;
        std::vector<std::pair<QPushButton*, WidgetSpec>> sizes;
        QCheckBox* tick = nullptr;
        std::optional<WidgetSpec> stackWidget;
        QLabel* notSeen = nullptr;
    };

    void setMakeStack(bool makeStack);
    void setStackSize(const std::string& gridSize);
    void tickForStack(const WidgetSpec& widget, bool ticked);
    // Recomputes what the model gives and makes the rows again when they differ.
    void refresh();
    void rebuildRows();
    // The ticks, tints, counts and buttons after a change of the state alone.
    void showState();

    AppModel& m_model;
    bool m_makeStack = false;
    std::optional<WidgetSpec> m_single;
    std::string m_stackSize = "small";
    std::vector<WidgetSpec> m_stacked;
    std::int64_t m_page = 0;

    std::vector<WidgetSpec> m_catalog;
    std::vector<std::string> m_sizes;
    std::vector<Group> m_groups;
    bool m_rowsForStack = false;
    std::string m_rowsSize;
    bool m_built = false;

    QLabel* m_title;
    QToolButton* m_widgetMode;
    QToolButton* m_stackMode;
    QLabel* m_empty;
    QWidget* m_sizeRow;
    QComboBox* m_size;
    QLabel* m_count;
    QScrollArea* m_list;
    QVBoxLayout* m_rowsLayout;
    std::vector<Row> m_rows;
    QWidget* m_pageRow;
    QComboBox* m_pagePicker;
    QLabel* m_closing;
    QPushButton* m_cancel;
    QPushButton* m_add;
};

} // namespace Sorrelby
