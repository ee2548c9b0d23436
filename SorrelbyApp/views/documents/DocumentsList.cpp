/*
 * Shows one app's documents as a panel with five states: an error with a retry, a note that the
 * folder is empty, the tree under its summary, a line while reading, or a button that starts the
 * read. Clicks only ask the model to load, tick or open; its signals then lead into follow,
 * followTicks and followExpansion, which bring the widgets in line with what the model holds.
 * Ticks and open folders are sets of keys that reach beyond this app, so changes are made on a
 * copy of the whole set. Opening runs both ways between tree and model, and m_syncing stops the
 * echo.
 */
#include "SorrelbyApp/views/documents/DocumentsList.h"

#include "SorrelbyApp/views/documents/DocumentRow.h"
#include "SorrelbyApp/views/documents/DocumentsSplitSummary.h"
#include "SorrelbyApp/views/documents/DocumentsTreeModel.h"
#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/Spinner.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Sorrelby {

namespace {

using ViewStyle::fromUtf8;

// A text shorter than the prefix compares as unequal, so no length check is needed first.
bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The app's own ticks among every app's.
std::set<std::string> ticksOf(const AppModel& model, const std::string& bundleID)
{
    // The key of an empty path is what the app's keys begin with. As the set is sorted, those keys
    // lie side by side: the walk starts at the first and ends at the first key without the prefix.
    const std::string prefix = AppModel::folderKey(bundleID, "");
    std::set<std::string> ticks;
    const auto& all = model.selectedDocuments();
    for (auto key = all.lower_bound(prefix); key != all.end() && startsWith(*key, prefix); ++key)
        ticks.insert(*key);
    return ticks;
}

} // namespace

DocumentsList::Tree::Tree(QWidget* parent) : QTreeView(parent)
{
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setIndentation(16);
    // The view measures one line for all of them, which holds because DocumentRow gives every line
    // the same height.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setExpandsOnDoubleClick(false);
    setItemsExpandable(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::StyledPanel);
    // The lines lie on the window's colour, so that the lighter tick boxes of the dark palette stand out.
    viewport()->setBackgroundRole(QPalette::Window);
    ViewStyle::keepTickBoxVisible(*this);
    setAccessibleName("Documents");
}

// Replaces the style's branch drawing altogether, so files and placeholder lines get nothing here.
// The rectangle spans the indentation of all depths, and only its last step belongs to this line:
// with a right edge of 31 and a step of 16, the frame starts at 16.
void DocumentsList::Tree::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    if (!index.data(DocumentsTreeModel::isDirectoryRole).toBool())
        return;
    // The chevron sits in a 12-point frame at the start of the line's own indentation step.
    const int step = indentation();
    const QRect frame(rect.right() + 1 - step, rect.top(), 12, rect.height());
    const int side = std::min(10, rect.height() - 4);
    painter->save();
    // The origin moves to the frame's centre so that the quarter turn for an open folder spins the
    // chevron in place, from pointing right to pointing down.
    painter->translate(QRectF(frame).center());
    if (isExpanded(index))
        painter->rotate(90);
    Symbols::icon("chevron.right", ViewStyle::secondaryText(palette()))
        .paint(painter, QRect(-side / 2, -side / 2, side, side));
    painter->restore();
}

// Counts the entries given, so a folder is one item however much it holds. One entry reads "1
// item", none or several take the "s".
QString DocumentsList::summary(const std::vector<Entry>& entries)
{
    const std::size_t count = entries.size();
    return QString::number(count) + " item" + (count == 1 ? "" : "s") + " \u00B7 " +
           fromUtf8(ByteText::formatter().string(documentsTotal(entries)));
}

// An unread or empty listing counts as not ticked; all_of alone would be true for an empty one and
// the button would offer to untick nothing. Only the app's top-level entries are asked about.
bool DocumentsList::allTicked(const AppModel& model, const std::string& bundleID)
{
    const auto found = model.documents().find(bundleID);
    if (found == model.documents().end() || found->second.empty())
        return false;
    return std::all_of(found->second.begin(), found->second.end(),
                       [&](const Entry& entry) { return model.isDocumentTicked(bundleID, entry.path); });
}

// Members are built in the order the class declares them, so m_row must stand before m_treeModel
// and m_header before m_summary. After the move, row must not be read any more; m_row takes its
// place.
DocumentsList::DocumentsList(AppRow row, AppModel& model, QWidget* parent)
    : QWidget(parent), m_row(std::move(row)), m_model(model), m_treeModel(new DocumentsTreeModel(m_row, model, this)),
      m_failure(new QWidget(this)), m_error(nullptr), m_tryAgain(nullptr), m_empty(nullptr),
      m_header(new QWidget(this)), m_summary(new QLabel(m_header)), m_tickAll(nullptr), m_refresh(nullptr),
      m_tree(new Tree(this)), m_reading(new QWidget(this)), m_showFiles(nullptr)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const QFont caption = ViewStyle::captionFont(font());
    const QColor secondary = ViewStyle::secondaryText(palette());
    // The pointer turns null when the model is destroyed, so a later click on any of the three
    // buttons that share this load does nothing.
    QPointer<AppModel> owner(&model);
    const auto load = [this, owner] {
        if (owner)
            owner->loadDocuments(m_row);
    };

    auto* failure = new QVBoxLayout(m_failure);
    failure->setContentsMargins(0, 0, 0, 0);
    failure->setSpacing(4);
    const QColor orange = ViewStyle::color(ViewStyle::Tint::orange);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    m_error = DetailParts::wrappingText({}, caption, orange, m_failure);
    texts->addWidget(m_error);
    auto* labelled = new QWidget(m_failure);
    auto* line = new QHBoxLayout(labelled);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto* symbol = new QLabel(labelled);
    const int side = QFontMetrics(caption).height();
    symbol->setPixmap(Symbols::icon("exclamationmark.triangle", orange).pixmap(QSize(side, side), devicePixelRatioF()));
    symbol->setFixedSize(side, side);
    line->addWidget(symbol, 0, Qt::AlignTop);
    line->addLayout(texts, 1);
    failure->addWidget(labelled);
    m_tryAgain = DetailParts::plainButton("Try Again", {}, m_failure);
    m_tryAgain->setFont(caption);
    connect(m_tryAgain, &QPushButton::clicked, this, load);
    failure->addWidget(m_tryAgain, 0, Qt::AlignLeft);
    column->addWidget(m_failure);

    m_empty = DetailParts::wrappingText("The Documents folder is empty.", ViewStyle::calloutFont(font()), secondary, this);
    column->addWidget(m_empty);

    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    ViewStyle::makePlain(*m_summary);
    m_summary->setFont(caption);
    ViewStyle::setTextColor(*m_summary, secondary);
    header->addWidget(m_summary);
    header->addStretch(1);
    m_tickAll = DetailParts::linkButton("Tick All", caption, m_header);
    connect(m_tickAll, &QPushButton::clicked, this, &DocumentsList::tickAll);
    header->addWidget(m_tickAll);
    m_refresh = DetailParts::plainButton({}, "arrow.clockwise", m_header);
    m_refresh->setFlat(true);
    m_refresh->setToolTip("Read the folder again");
    m_refresh->setAccessibleName("Read the folder again");
    connect(m_refresh, &QPushButton::clicked, this, load);
    header->addWidget(m_refresh);
    column->addWidget(m_header);

    m_tree->setItemDelegate(new DocumentRow(m_tree));
    m_tree->setModel(m_treeModel);
    // These signals also come when followExpansion opens or closes a line from code; expand tells
    // the two apart by m_syncing.
    connect(m_tree, &QTreeView::expanded, this, [this](const QModelIndex& index) { expand(index, true); });
    connect(m_tree, &QTreeView::collapsed, this, [this](const QModelIndex& index) { expand(index, false); });
    column->addWidget(m_tree);

    auto* reading = new QHBoxLayout(m_reading);
    reading->setContentsMargins(0, 0, 0, 0);
    reading->setSpacing(6);
    reading->addStretch(1);
    reading->addWidget(new Spinner(Spinner::Size::small, m_reading), 0, Qt::AlignVCenter);
    QLabel* readingText = new QLabel("Reading the Documents folder\u2026", m_reading);
    ViewStyle::makePlain(*readingText);
    readingText->setFont(caption);
    ViewStyle::setTextColor(*readingText, secondary);
    reading->addWidget(readingText, 0, Qt::AlignVCenter);
    reading->addStretch(1);
    column->addWidget(m_reading);

    m_showFiles = DetailParts::plainButton("Show Files", {}, this);
    connect(m_showFiles, &QPushButton::clicked, this, load);
    column->addWidget(m_showFiles, 0, Qt::AlignLeft);

    // Any change to the listing goes through the full follow, while ticks and open folders have
    // lighter paths of their own. The braced list needs all four signals to have the same
    // signature.
    for (auto signal : {&AppModel::documentsChanged, &AppModel::documentChildrenChanged, &AppModel::documentsLoadingChanged,
                        &AppModel::documentsErrorChanged})
        connect(&model, signal, this, &DocumentsList::follow);
    connect(&model, &AppModel::selectedDocumentsChanged, this, &DocumentsList::followTicks);
    connect(&model, &AppModel::expandedDocumentFoldersChanged, this, &DocumentsList::followExpansion);

    // Filled before any signal is handled, because followTicks compares against it; left empty,
    // the first change would count every ticked line as changed.
    m_ticks = ticksOf(model, m_row.bundleID());
    follow();
    // Read once when shown without a listing; the model ignores it while a read runs.
    if (!model.documents().count(m_row.bundleID()))
        model.loadDocuments(m_row);
}

// The maximum is raised to the minimum if it lies below, as std::clamp in fitTree needs ordered
// bounds: 200 and 120 become 200 and 200.
void DocumentsList::setTreeHeights(int minimum, int maximum)
{
    m_minimumTree = minimum;
    m_maximumTree = std::max(minimum, maximum);
    fitTree();
}

// Picks the state by rank: an error hides a listing, and a listing hides a running read, so a list
// the model still holds stays in view while the folder is read again.
void DocumentsList::follow()
{
    const std::string& id = m_row.bundleID();
    const auto& documents = m_model.documents();
    const auto listed = documents.find(id);
    const auto error = m_model.documentsError().find(id);
    if (error != m_model.documentsError().end())
        m_state = State::failed;
    else if (listed != documents.end())
        m_state = listed->second.empty() ? State::empty : State::listed;
    else if (m_model.documentsLoading().count(id))
        m_state = State::reading;
    else
        m_state = State::notRead;

    m_failure->setVisible(m_state == State::failed);
    // The error iterator points at an entry only in this state, just as the listing's iterator may
    // be followed only when something is listed.
    if (m_state == State::failed)
        m_error->setText(fromUtf8(error->second));
    m_empty->setVisible(m_state == State::empty);
    m_header->setVisible(m_state == State::listed);
    m_tree->setVisible(m_state == State::listed);
    m_reading->setVisible(m_state == State::reading);
    m_showFiles->setVisible(m_state == State::notRead);

    // The tree model must catch up before followExpansion below, which walks its lines and would
    // otherwise see the old ones.
    m_treeModel->follow();
    if (m_state == State::listed) {
        m_summary->setText(summary(listed->second));
        m_tickAll->setText(allTicked(m_model, id) ? "Untick All" : "Tick All");
    }
    // Runs in every state, and also fits the tree's height to the new lines.
    followExpansion();
}

// Redraws only the lines whose tick differs from the last known set. Changes that touch other apps
// alone leave the two sets equal and end here.
void DocumentsList::followTicks()
{
    std::set<std::string> now = ticksOf(m_model, m_row.bundleID());
    if (now == m_ticks)
        return;
    std::vector<std::string> changed;
    // Leaves the keys found in just one of the sets: from {a, b} to {b, c}, a and c have changed.
    // Both inputs must be sorted, which sets are.
    std::set_symmetric_difference(now.begin(), now.end(), m_ticks.begin(), m_ticks.end(), std::back_inserter(changed));
    m_ticks = std::move(now);
    // A few lines are drawn again on their own; many at once, all of them.
    const std::size_t prefix = AppModel::folderKey(m_row.bundleID(), "").size();
    if (changed.size() <= 32) {
        for (const std::string& key : changed) {
            // Cutting off the app's prefix leaves the path the tree model looks up. A ticked path
            // without a line in the tree gives an invalid index and is skipped.
            const QModelIndex index = m_treeModel->indexOf(key.substr(prefix));
            if (index.isValid())
                Q_EMIT m_treeModel->dataChanged(index, index, {Qt::CheckStateRole});
        }
    } else {
        m_treeModel->ticksChanged();
    }
    // The button's wording hangs on the ticks too, and follow does not run for a change of ticks.
    if (m_state == State::listed)
        m_tickAll->setText(allTicked(m_model, m_row.bundleID()) ? "Untick All" : "Tick All");
}

// Brings the tree in line with the model without telling the model about it. setExpanded emits the
// signals that lead to expand, which would write the set back and might start reads if m_syncing
// were not set during the walk.
void DocumentsList::followExpansion()
{
    // Every folder line, open or closed as the model has it.
    m_syncing = true;
    const auto& expanded = m_model.expandedDocumentFolders();
    std::vector<QModelIndex> pending{QModelIndex()};
    while (!pending.empty()) {
        const QModelIndex parent = pending.back();
        pending.pop_back();
        const int rows = m_treeModel->rowCount(parent);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = m_treeModel->index(row, 0, parent);
            const auto* entry = m_treeModel->entry(index);
            // Placeholder lines have no entry, and files cannot open.
            if (!entry || !entry->isDirectory)
                continue;
            const bool open = expanded.count(m_treeModel->folderKey(index)) > 0;
            if (m_tree->isExpanded(index) != open)
                m_tree->setExpanded(index, open);
            // Only open folders are walked further, so lines under a closed one wait until it is
            // opened.
            if (open)
                pending.push_back(index);
        }
    }
    m_syncing = false;
    fitTree();
}

// Handles a folder the user opened or closed: the model's set is updated first, then the folder is
// read if its contents are not held yet.
void DocumentsList::expand(const QModelIndex& index, bool open)
{
    if (m_syncing)
        return;
    const auto* entry = m_treeModel->entry(index);
    if (!entry || !entry->isDirectory)
        return;
    // Key and path are copied before the set is changed, because that change can signal back into
    // this view, and the entry pointer should not be relied on afterwards.
    const std::string key = m_treeModel->folderKey(index);
    const std::string path = entry->path;
    std::set<std::string> expanded = m_model.expandedDocumentFolders();
    if (open)
        expanded.insert(key);
    else
        expanded.erase(key);
    m_model.setExpandedDocumentFolders(std::move(expanded));
    // Read once; a folder read before opens from the model.
    if (open && !m_model.documentChildren().count(key))
        m_model.loadFolder(m_row, path);
    fitTree();
}

// Works on the app's top-level entries; keys deeper in the tree are not touched here. With two of
// three ticked, a click ticks all three, and the next one unticks them.
void DocumentsList::tickAll()
{
    const std::string& id = m_row.bundleID();
    const auto found = m_model.documents().find(id);
    if (found == m_model.documents().end())
        return;
    // Settled once before the loop, so that all entries go the same way and the model gets one
    // change instead of one per entry.
    const bool untick = allTicked(m_model, id);
    std::set<std::string> selected = m_model.selectedDocuments();
    for (const Entry& entry : found->second) {
        const std::string key = AppModel::folderKey(id, entry.path);
        if (untick)
            selected.erase(key);
        else
            selected.insert(key);
    }
    m_model.setSelectedDocuments(std::move(selected));
}

// Sets the height to that of the visible lines, within the two limits. Without a usable hint for
// the first line the font's height stands in, and the lower bound of 1 keeps the division below
// valid.
void DocumentsList::fitTree()
{
    // Counted only as far as the largest height needs.
    const int line = std::max(1, m_tree->sizeHintForRow(0) > 0 ? m_tree->sizeHintForRow(0) : fontMetrics().height() + 6);
    // One line more than fits: with a maximum of 300 and lines of 22 the count stops at 14, and
    // 308 is already past the limit, so further lines could not change the result.
    const int wanted = m_maximumTree / line + 1;
    int lines = 0;
    std::vector<QModelIndex> pending{QModelIndex()};
    while (!pending.empty() && lines < wanted) {
        const QModelIndex parent = pending.back();
        pending.pop_back();
        const int rows = m_treeModel->rowCount(parent);
        for (int row = 0; row < rows && lines < wanted; ++row) {
            ++lines;
            // The stack visits folders out of display order, which does not matter as lines are
            // only counted.
            const QModelIndex index = m_treeModel->index(row, 0, parent);
            if (m_tree->isExpanded(index))
                pending.push_back(index);
        }
    }
    const int frame = 2 * m_tree->frameWidth();
    // Three lines of 22 in a frame 1 wide want 68. Past the maximum, the tree scrolls.
    m_tree->setFixedHeight(std::clamp(lines * line + frame, m_minimumTree, m_maximumTree));
}

} // namespace Sorrelby
