#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"

#include "DeviceCore/session/DeviceSession.h"

#include <QAbstractItemModel>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Sorrelby {

class AppModel;

// One app's shared documents as a tree over the model's listings: a line per entry, and under a folder
// either its read entries ("Empty folder" when it has none) or a "Reading…" line. The ticks are the model's;
// the lines are made again only where a listing changed.
class DocumentsTreeModel final : public QAbstractItemModel {
    Q_OBJECT

public:
    using Entry = DeviceCore::DeviceSession::DocumentEntry;
    enum class Kind { entry, reading, empty };
    enum Role {
        kindRole = Qt::UserRole + 1,
        pathRole,
        isDirectoryRole,
        sizeTextRole,
        depthRole,
    };

    DocumentsTreeModel(AppRow row, AppModel& model, QObject* parent = nullptr);
    ~DocumentsTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The line of the entry at `path`, if it is shown.
    QModelIndex indexOf(const std::string& path) const;
    const Entry* entry(const QModelIndex& index) const;
    Kind kind(const QModelIndex& index) const;
    // The folder key of a folder's line.
    std::string folderKey(const QModelIndex& index) const;

    // "Changed " and the date, else the name.
    static QString toolTip(const Entry& entry);
    // What the chevron of a folder says to assistive technology.
    static QString chevronName(const Entry& entry, bool open);

    // The model's listing changed: the lines follow.
    void follow();
    // The ticks changed: every line is drawn again.
    void ticksChanged();

private:
    struct Node;
    std::vector<std::unique_ptr<Node>> childrenFor(const Node* parent) const;
    std::optional<std::vector<Entry>> listingOf(const Node& node) const;
    void make(Node& node) const;
    void followChildren(Node& node, const QModelIndex& index);
    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOfNode(const Node* node) const;
    void ticksChanged(const Node& node, const QModelIndex& index);

    AppRow m_row;
    AppModel& m_model;
    std::unique_ptr<Node> m_root;
    std::optional<std::vector<Entry>> m_top;
    bool m_made = false;
};

} // namespace Sorrelby
