/*
 * Presents the app model's listings to Qt as a tree of nodes. follow() compares the listings the
 * lines were made from with the current ones: a changed top level resets the whole tree, a changed
 * folder has only its own lines replaced. Model indexes carry a pointer to their node, and the
 * root stands for the invalid index. Ticks and open folders are not stored here but read from the
 * app model when asked for. Nothing here connects to that model's signals, so the owner must call
 * follow() and ticksChanged().
 */
#include "SorrelbyApp/views/documents/DocumentsTreeModel.h"

#include "SorrelbyApp/views/widgets/DateLabels.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/text/ByteText.h"

namespace Sorrelby {

using ViewStyle::fromUtf8;

// One line of the tree, owned by its parent. Children are held by pointer so that their addresses,
// which the indexes carry, survive a move of the vector. The plain `parent` pointer must be set
// again when children pass to another node.
struct DocumentsTreeModel::Node {
    Kind kind = Kind::entry;
    Entry entry;
    int depth = -1; // the root's
    Node* parent = nullptr;
    // The position among the parent's children. It stays right because children are replaced as a
    // whole, not added or removed singly.
    int row = 0;
    // What the children were made from: a folder's listing, none while it is not read.
    std::optional<std::vector<Entry>> listing;
    std::vector<std::unique_ptr<Node>> children;
};

DocumentsTreeModel::DocumentsTreeModel(AppRow row, AppModel& model, QObject* parent)
    : QAbstractItemModel(parent), m_row(std::move(row)), m_model(model), m_root(std::make_unique<Node>())
{
    follow();
}

// Defined here, where Node is complete, because deleting through unique_ptr needs the full type.
DocumentsTreeModel::~DocumentsTreeModel() = default;

// Makes the direct lines under a node. A folder gets at least one: "Reading…" without a listing,
// "Empty folder" with an empty one. The root gets no such line and stays without children in both
// cases. The parent pointers are left to make().
std::vector<std::unique_ptr<DocumentsTreeModel::Node>> DocumentsTreeModel::childrenFor(const Node* parent) const
{
    std::vector<std::unique_ptr<Node>> made;
    const auto add = [&](Kind kind, const Entry* entry) {
        auto node = std::make_unique<Node>();
        node->kind = kind;
        if (entry)
            node->entry = *entry;
        // The root's depth of -1 puts the top-level entries at 0.
        node->depth = parent->depth + 1;
        node->row = static_cast<int>(made.size());
        made.push_back(std::move(node));
    };
    const std::vector<Entry>* entries = nullptr;
    if (parent == m_root.get()) {
        if (m_top)
            entries = &*m_top;
    } else {
        const auto& children = m_model.documentChildren();
        const auto found = children.find(AppModel::folderKey(m_row.bundleID(), parent->entry.path));
        if (found == children.end()) {
            add(Kind::reading, nullptr);
            return made;
        }
        entries = &found->second;
        if (entries->empty())
            add(Kind::empty, nullptr);
    }
    if (entries)
        for (const Entry& entry : *entries)
            add(Kind::entry, &entry);
    return made;
}

// The root answers from m_top, not from the app model, so follow() must store the new top level
// before it calls make().
std::optional<std::vector<DocumentsTreeModel::Entry>> DocumentsTreeModel::listingOf(const Node& node) const
{
    if (&node == m_root.get())
        return m_top;
    const auto& children = m_model.documentChildren();
    const auto found = children.find(AppModel::folderKey(m_row.bundleID(), node.entry.path));
    if (found == children.end())
        return std::nullopt;
    return found->second;
}

// Fills a node and, depth first, the folders below it. The descent ends at files and at folders
// not yet read, whose only child is the "Reading…" line.
void DocumentsTreeModel::make(Node& node) const
{
    node.listing = listingOf(node);
    node.children = childrenFor(&node);
    for (auto& child : node.children) {
        child->parent = &node;
        if (child->kind == Kind::entry && child->entry.isDirectory)
            make(*child);
    }
}

void DocumentsTreeModel::follow()
{
    const auto& documents = m_model.documents();
    const auto found = documents.find(m_row.bundleID());
    std::optional<std::vector<Entry>> top;
    if (found != documents.end())
        top = found->second;
    // Before the first reading both sides are empty and equal, so m_made is what forces the first
    // build. m_top is replaced between the two reset calls, as the old lines must stay valid until
    // the reset begins.
    if (top != m_top || !m_made) {
        beginResetModel();
        m_top = std::move(top);
        m_made = true;
        make(*m_root);
        endResetModel();
        return;
    }
    // A folder's listing is stored apart from its parent's, so an unchanged top level says nothing
    // about the levels below.
    for (auto& child : m_root->children)
        if (child->kind == Kind::entry && child->entry.isDirectory)
            followChildren(*child, indexOfNode(child.get()));
}

// Brings one folder up to date and replaces its lines if its listing differs by value. If it does
// not, the search goes on in its subfolders, which may have changed on their own.
void DocumentsTreeModel::followChildren(Node& node, const QModelIndex& index)
{
    std::optional<std::vector<Entry>> listing = listingOf(node);
    if (listing != node.listing) {
        // Qt must be told the rows before they go and before new ones come, so this is a removal
        // followed by an insertion. When a folder's reading ends with two entries, row 0
        // ("Reading…") is removed and rows 0 to 1 are inserted.
        if (!node.children.empty()) {
            beginRemoveRows(index, 0, static_cast<int>(node.children.size()) - 1);
            node.children.clear();
            endRemoveRows();
        }
        // The new lines are built in a spare node first, because beginInsertRows needs their
        // number while the real node is still empty. The number is at least 1, as a folder always
        // has a line.
        auto made = std::make_unique<Node>();
        made->entry = node.entry;
        made->depth = node.depth;
        make(*made);
        beginInsertRows(index, 0, static_cast<int>(made->children.size()) - 1);
        node.listing = std::move(made->listing);
        node.children = std::move(made->children);
        // The children still point to the spare node, which is gone when this block ends. Deeper
        // lines need no change, as their parents keep their addresses.
        for (auto& child : node.children)
            child->parent = &node;
        endInsertRows();
        // The new lines were made from the current listings at every depth, so there is nothing
        // left to follow below.
        return;
    }
    for (auto& child : node.children)
        if (child->kind == Kind::entry && child->entry.isDirectory)
            followChildren(*child, indexOfNode(child.get()));
}

DocumentsTreeModel::Node* DocumentsTreeModel::nodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_root.get();
}

QModelIndex DocumentsTreeModel::indexOfNode(const Node* node) const
{
    if (!node || node == m_root.get())
        return {};
    return createIndex(node->row, 0, const_cast<Node*>(node));
}

QModelIndex DocumentsTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const Node* node = nodeOf(parent);
    if (column != 0 || row < 0 || row >= static_cast<int>(node->children.size()))
        return {};
    return createIndex(row, 0, node->children[static_cast<std::size_t>(row)].get());
}

QModelIndex DocumentsTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    // A top-level line has the root as parent, which indexOfNode() turns into the invalid index Qt
    // expects.
    return indexOfNode(nodeOf(child)->parent);
}

int DocumentsTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    return static_cast<int>(nodeOf(parent)->children.size());
}

int DocumentsTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QString DocumentsTreeModel::toolTip(const Entry& entry)
{
    if (!entry.modified)
        return ViewStyle::plainToolTip(fromUtf8(entry.name));
    return ViewStyle::plainToolTip("Changed " + DateLabels::abbreviatedDateTime(*entry.modified));
}

QString DocumentsTreeModel::chevronName(const Entry& entry, bool open)
{
    return (open ? "Close " : "Open ") + fromUtf8(entry.name);
}

QVariant DocumentsTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Node& node = *nodeOf(index);
    // Kind and depth are answered for all lines, before the "Reading…" and "Empty folder" lines
    // are turned away from the roles that need an entry.
    switch (role) {
    case kindRole:
        return static_cast<int>(node.kind);
    case depthRole:
        return node.depth;
    default:
        break;
    }
    if (node.kind != Kind::entry) {
        if (role == Qt::DisplayRole)
            return node.kind == Kind::empty ? QString("Empty folder") : QString("Reading\u2026");
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return fromUtf8(node.entry.name);
    case Qt::ToolTipRole:
        return toolTip(node.entry);
    case Qt::CheckStateRole:
        return m_model.isDocumentTicked(m_row.bundleID(), node.entry.path) ? Qt::Checked : Qt::Unchecked;
    case pathRole:
        return fromUtf8(node.entry.path);
    case isDirectoryRole:
        return node.entry.isDirectory;
    case sizeTextRole:
        return fromUtf8(ByteText::formatter().string(node.entry.bytes));
    case Qt::AccessibleDescriptionRole:
        // Whether the folder is open comes from the app model's set, not from a view.
        if (node.entry.isDirectory)
            return chevronName(node.entry, m_model.expandedDocumentFolders().count(
                                               AppModel::folderKey(m_row.bundleID(), node.entry.path)) > 0);
        return {};
    default:
        return {};
    }
}

// Passes the tick on to the app model and emits nothing itself; the line is redrawn through
// ticksChanged(). Only Qt::Checked ticks, any other value unticks.
bool DocumentsTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const Entry* shown = entry(index);
    if (!shown || role != Qt::CheckStateRole)
        return false;
    m_model.setDocumentTicked(m_row.bundleID(), shown->path, value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags DocumentsTreeModel::flags(const QModelIndex& index) const
{
    if (!entry(index))
        return Qt::ItemIsEnabled;
    // Lines are not selectable, so ticks are the only way to choose entries.
    return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
}

// An index of another model is refused, as its internal pointer would be misread as a node. The
// returned pointer lies inside the node and is valid only until follow() replaces that line.
const DocumentsTreeModel::Entry* DocumentsTreeModel::entry(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    const Node* node = nodeOf(index);
    return node->kind == Kind::entry ? &node->entry : nullptr;
}

// Unlike entry() this does not check the index: an invalid one gives the root's kind, `entry`, and
// one of another model must not be passed.
DocumentsTreeModel::Kind DocumentsTreeModel::kind(const QModelIndex& index) const
{
    return nodeOf(index)->kind;
}

std::string DocumentsTreeModel::folderKey(const QModelIndex& index) const
{
    const Entry* shown = entry(index);
    return shown ? AppModel::folderKey(m_row.bundleID(), shown->path) : std::string();
}

QModelIndex DocumentsTreeModel::indexOf(const std::string& path) const
{
    // Down the folders whose paths lead to `path`.
    const Node* node = m_root.get();
    while (node) {
        const Node* next = nullptr;
        for (const auto& child : node->children) {
            if (child->kind != Kind::entry)
                continue;
            if (child->entry.path == path)
                return indexOfNode(child.get());
            // The slash test keeps "Photos" from matching "Photos2/a.png", and the size test keeps
            // it within the string. For "Photos/Trip/a.jpg" the search goes through "Photos", then
            // "Photos/Trip". If a folder on the way is not read, no child matches and the result
            // is invalid.
            if (child->entry.isDirectory && path.size() > child->entry.path.size() &&
                path.compare(0, child->entry.path.size(), child->entry.path) == 0 && path[child->entry.path.size()] == '/') {
                next = child.get();
                break;
            }
        }
        node = next;
    }
    return {};
}

void DocumentsTreeModel::ticksChanged()
{
    ticksChanged(*m_root, {});
}

// dataChanged can only cover rows under one parent, so each level with lines sends its own signal,
// closed folders included.
void DocumentsTreeModel::ticksChanged(const Node& node, const QModelIndex& index)
{
    if (node.children.empty())
        return;
    const int last = static_cast<int>(node.children.size()) - 1;
    Q_EMIT dataChanged(this->index(0, 0, index), this->index(last, 0, index), {Qt::CheckStateRole});
    for (const auto& child : node.children)
        if (!child->children.empty() && child->kind == Kind::entry)
            ticksChanged(*child, indexOfNode(child.get()));
}

} // namespace Sorrelby
