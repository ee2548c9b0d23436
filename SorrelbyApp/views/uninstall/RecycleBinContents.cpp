/*
 * Shows the apps in the model's tray as a scrolling list with totals and two buttons, and turns
 * clicks into calls on the model. Changes come back through the model's signals, which run
 * refresh(): it rereads the tray, updates the texts and replaces the rows when their data or the
 * device word differs from what is shown. A row takes its texts at construction and has no way to
 * update them, hence the replacement. Emptying the bin does not delete apps here; it sends their
 * ids to the model as an uninstall request.
 */
#include "SorrelbyApp/views/uninstall/RecycleBinContents.h"

#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/ElidedLabel.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"
#include "SorrelbyApp/views/widgets/WarningBadge.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <set>

namespace Sorrelby {

namespace {

QString bytesText(std::int64_t bytes)
{
    return ViewStyle::fromUtf8(ByteText::string(bytes));
}

QLabel* plainLabel(const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(parent);
    ViewStyle::makePlain(*label);
    label->setFont(font);
    return label;
}

} // namespace

QString RecycleBinRow::sizeText(const AppRow& row)
{
    return ViewStyle::fromUtf8(ByteText::string(row.totalSize()));
}

QString RecycleBinRow::leaveText(const std::string& name, const std::string& deviceWord)
{
    return "Leave " + ViewStyle::fromUtf8(name) + " on the " + ViewStyle::fromUtf8(deviceWord);
}

// The row copies what it shows and keeps only the bundle id for its later calls, so it does not
// depend on the AppRow staying alive.
RecycleBinRow::RecycleBinRow(const AppRow& row, AppModel& model, ImageLoader& loader, QWidget* parent)
    : QWidget(parent), m_model(model), m_bundleID(row.bundleID()),
      m_icon(new AppIconView(model.iconStore().get(), loader, this)), m_name(new ElidedLabel(this)),
      m_badge(new WarningBadge(this)), m_size(plainLabel(ViewStyle::captionFont(font()), this)),
      m_leave(new QToolButton(this))
{
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);

    m_icon->setIcon(AppIconView::Icon{row.bundleID(), row.iconURL()}, 22);
    // Presses on the icon go through to the row and count as clicks on it; the size label is
    // treated the same way.
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(m_icon, 0, Qt::AlignVCenter);

    const QString name = ViewStyle::fromUtf8(row.name());
    m_name->setFullText(name);
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    line->addWidget(m_name, 0, Qt::AlignVCenter);

    m_badge->setRow(row);
    line->addWidget(m_badge, 0, Qt::AlignVCenter);
    // Takes up the spare width, so that the size and the leave button stay at the far end however
    // short the name is.
    line->addSpacerItem(new QSpacerItem(6, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    m_size->setText(sizeText(row));
    ViewStyle::setTextColor(*m_size, ViewStyle::secondaryText(palette()));
    m_size->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(m_size, 0, Qt::AlignVCenter);

    const QString leave = leaveText(row.name(), model.deviceWord());
    m_leave->setAutoRaise(true);
    m_leave->setIcon(Symbols::icon("minus.circle", ViewStyle::secondaryText(palette())));
    m_leave->setIconSize(QSize(16, 16));
    m_leave->setToolTip(ViewStyle::plainToolTip(leave));
    m_leave->setAccessibleName(leave);
    // The button can be reached with the Tab key, while clicking it leaves the focus where it was.
    m_leave->setFocusPolicy(Qt::TabFocus);
    line->addWidget(m_leave, 0, Qt::AlignVCenter);
    // Removing the app can lead through refresh() to this row being retired, so the handler
    // carries its own copy of the id.
    const std::string bundleID = m_bundleID;
    connect(m_leave, &QToolButton::clicked, this, [this, bundleID] { m_model.removeFromTray(bundleID); });

    setAccessibleName(name);
    setCursor(Qt::PointingHandCursor);
}

// Only a left press arms the click. Pressing another button while the left one is held disarms it,
// since the flag is set anew on each press.
void RecycleBinRow::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void RecycleBinRow::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs a left press on this row and a left release still inside it; dragging off the
    // row before letting go cancels it.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click) {
        // The call may end in the rows being replaced, so the id is copied first and nothing of
        // the row is used afterwards.
        const std::string bundleID = m_bundleID;
        m_model.showInApps(bundleID);
    }
}

QString RecycleBinContents::emptyText(const std::string& deviceWord)
{
    return "Empty. Drag apps here, or use Add to Recycle Bin, the Delete key, or a right-click. They stay on the " +
           ViewStyle::fromUtf8(deviceWord) + " until you empty the bin and confirm.";
}

// One gives "1 app", zero gives "0 apps".
QString RecycleBinContents::appsText(std::int64_t count)
{
    return QString::number(count) + (count == 1 ? " app" : " apps");
}

QString RecycleBinContents::totalsText(std::int64_t count, std::int64_t bytes)
{
    return appsText(count) + " \u00B7 " + bytesText(bytes);
}

QString RecycleBinContents::leaveAllToolTip(const std::string& deviceWord)
{
    return "Keep every app on the " + ViewStyle::fromUtf8(deviceWord) + " and clear the bin";
}

QString RecycleBinContents::emptyToolTip(const std::string& deviceWord)
{
    return "Review the apps in the bin, then confirm twice; they are deleted from the " + ViewStyle::fromUtf8(deviceWord);
}

// Both buttons are children of m_buttons, so refresh() hides or shows them together by switching
// that one widget.
RecycleBinContents::RecycleBinContents(AppModel& model, ImageLoader& loader, QWidget* parent)
    : QWidget(parent), m_model(model), m_loader(loader), m_title(plainLabel(ViewStyle::headlineFont(font()), this)),
      m_empty(plainLabel(ViewStyle::calloutFont(font()), this)), m_list(new QScrollArea(this)),
      m_listBody(new QWidget), m_rowsLayout(new QVBoxLayout(m_listBody)),
      m_totals(plainLabel(ViewStyle::captionFont(font()), this)), m_buttons(new QWidget(this)),
      m_leave(DetailParts::plainButton("Leave on Device", {}, m_buttons)),
      m_emptyBin(DetailParts::destructiveButton("Empty\u2026", m_buttons))
{
    setFixedWidth(contentWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);

    m_title->setText("Recycle Bin");
    column->addWidget(m_title);

    m_empty->setWordWrap(true);
    ViewStyle::setTextColor(*m_empty, ViewStyle::secondaryText(palette()));
    column->addWidget(m_empty);

    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(4);
    // The stretch stays last and takes any spare height, which keeps the rows packed at the top.
    m_rowsLayout->addStretch(1);
    // The body was made without a parent; the scroll area takes ownership of it here.
    m_list->setWidget(m_listBody);
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget(), which turns the body's background filling on.
    m_listBody->setAutoFillBackground(false);
    column->addWidget(m_list);

    ViewStyle::setTextColor(*m_totals, ViewStyle::secondaryText(palette()));
    column->addWidget(m_totals);

    auto* buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(m_leave);
    buttons->addStretch(1);
    buttons->addWidget(m_emptyBin);
    column->addWidget(m_buttons);
    connect(m_leave, &QPushButton::clicked, this, [this] { m_model.clearTray(); });
    connect(m_emptyBin, &QPushButton::clicked, this, &RecycleBinContents::emptyBin);

    // Besides the tray itself, the signals cover the other state shown here: the apps' data, the
    // device word and whether the bin can be emptied now.
    for (auto signal : {&AppModel::trayChanged, &AppModel::rowsByIDChanged, &AppModel::connectionStateChanged,
                        &AppModel::scanPhaseChanged, &AppModel::uninstallRunChanged, &AppModel::deviceInfoChanged,
                        &AppModel::selectedUDIDChanged, &AppModel::identitiesChanged})
        connect(&model, signal, this, &RecycleBinContents::refresh);
    refresh();
}

std::vector<RecycleBinRow*> RecycleBinContents::rows() const
{
    return m_rows;
}

void RecycleBinContents::emptyBin()
{
    // The button's enabled state is only as fresh as the last refresh(), so the same condition is
    // asked again before acting.
    if (!m_model.canUninstallTray())
        return;
    // The popover goes first, so that the uninstall's sheets can come up.
    if (m_model.showTray())
        m_model.setShowTray(false);
    const std::vector<std::string>& tray = m_model.tray();
    // The ids are copied into a set of their own, so the request does not lean on the tray's list
    // while the model handles it.
    const std::set<std::string> bundleIDs(tray.begin(), tray.end());
    m_model.requestUninstall(bundleIDs, UninstallRequest::Origin::tray);
}

void RecycleBinContents::refresh()
{
    // The count, and with it whether the bin looks empty, comes from the tray's ids, while the
    // rows come from trayRows().
    const std::int64_t count = static_cast<std::int64_t>(m_model.tray().size());
    const std::string word = m_model.deviceWord();
    const bool empty = count == 0;
    m_empty->setText(emptyText(word));
    m_empty->setVisible(empty);
    m_list->setVisible(!empty);
    m_totals->setVisible(!empty);
    m_buttons->setVisible(!empty);
    m_totals->setText(totalsText(count, m_model.trayBytes()));
    m_leave->setToolTip(leaveAllToolTip(word));
    m_emptyBin->setToolTip(emptyToolTip(word));
    m_emptyBin->setEnabled(m_model.canUninstallTray());

    std::vector<AppRow> shown = m_model.trayRows();
    // The device word is compared too, because each row's leave button has it fixed in its
    // tooltip. When nothing differs the existing rows stay, so a signal about something else does
    // not recreate them.
    if (shown != m_shownRows || word != m_shownWord || m_rows.size() != shown.size()) {
        m_shownRows = std::move(shown);
        m_shownWord = word;
        rebuildRows();
    }
    // Sent even when the rows were kept, since new texts or a changed visibility can alter the
    // height as well.
    emit resized();
}

void RecycleBinContents::rebuildRows()
{
    // A row may be the one whose button led here: it goes once that click is handled.
    for (RecycleBinRow* row : m_rows)
        ViewStyle::retire(row, &m_model);
    m_rows.clear();
    int index = 0;
    for (const AppRow& row : m_shownRows) {
        auto* line = new RecycleBinRow(row, m_model, m_loader, m_listBody);
        // Counting up from 0 keeps the order of m_shownRows and places each new row ahead of the
        // stretch.
        m_rowsLayout->insertWidget(index++, line);
        m_rows.push_back(line);
    }
    // As tall as the rows, up to the list's limit; beyond it the list scrolls.
    int height = 0;
    // Three rows 24 high with a spacing of 4 give 3 * 24 + 2 * 4 = 80. Without rows the gap count
    // is held at 0 instead of -1, and the clamp below makes the height 1.
    for (RecycleBinRow* row : m_rows)
        height += row->sizeHint().height();
    height += m_rowsLayout->spacing() * std::max(0, static_cast<int>(m_rows.size()) - 1);
    m_list->setFixedHeight(std::clamp(height, 1, maximumListHeight));
}

} // namespace Sorrelby
