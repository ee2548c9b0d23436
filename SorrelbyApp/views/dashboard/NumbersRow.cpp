/*
 * Shows the dashboard's numbers as a grid of chips and, while the dashboard is being customized,
 * lets the user remove, add and reorder them. rebuild() replaces all the chips from the model's
 * layout and then calls place(), which alone runs again on a resize. Every edit takes one path:
 * inside m_animate, copy the model's layout, change the copy and set it on the model. The chips
 * change only with the next rebuild(). Drags begin and end in eventFilter(), which watches each
 * chip and passes an accepted drop on to drop().
 */
#include "SorrelbyApp/views/dashboard/NumbersRow.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/views/dashboard/DashboardDataScope.h"
#include "SorrelbyApp/views/dashboard/DashboardTileFrame.h"
#include "SorrelbyApp/views/dashboard/NumberFigure.h"
#include "SorrelbyApp/views/widgets/DashboardCard.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Sorrelby {

namespace {

// Used by both heightForWidth() and place(), so the height the row asks for matches the space its
// cells fill.
constexpr int chipHeight = 100;
// Must equal the 12 written into NumberFigure::columnCount() and columnWidth(). With a different
// value the cells would no longer line up with the columns counted there.
constexpr int gap = 12;

QString title(DashboardNumber number)
{
    return QString::fromStdString(DashboardNumbers::title(number));
}


} // namespace

DashedBox::DashedBox(double radius, QWidget* parent) : QWidget(parent), m_radius(radius)
{
}

// Qt measures dash patterns in pen widths, so dividing by 1.5 gives dashes of 6 and spaces of 4
// points. The inset of 0.75 is half the pen's width and keeps the whole stroke inside the widget.
void DashedBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Mid), 1.5);
    pen.setDashPattern({6 / 1.5, 4 / 1.5});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), m_radius, m_radius);
}

// `animate` must hold a callable: the edits call it without a check, and an empty std::function
// throws. It is handed the edit as a function and decides how to run it.
NumbersRow::NumbersRow(AppModel& model, std::function<void(std::function<void()>)> animate, QWidget* parent)
    : QWidget(parent), m_model(model), m_animate(std::move(animate))
{
    setObjectName("numbersRow");
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    rebuild();
}

// Makes everything anew instead of comparing old and new chips, so pointers from chips(), chip()
// and removeButton() don't outlive a call.
void NumbersRow::rebuild()
{
    // Lives through the whole loop, in which NumberFigure::of() asks DashboardDataScope::of() for
    // the data of several figures.
    const DashboardDataScope shared(m_model);
    for (const auto& [number, chip] : m_chips)
        delete chip;
    m_chips.clear();
    // Only the pointers are cleared: each remove button is a child of its chip and went with it.
    // The same holds for m_add, a child of the cell deleted next.
    m_removes.clear();
    delete m_addCell;
    m_addCell = nullptr;
    m_add = nullptr;
    // A new chip could get the address of a deleted one, and eventFilter() would then take an old
    // press for its own.
    m_pressedChip = nullptr;

    const bool customizing = m_model.isCustomizingDashboard();
    const DashboardLayout& layout = m_model.dashboardLayout();
    for (DashboardNumber number : layout.numbers) {
        const NumberFigure figure = NumberFigure::of(m_model, number);
        std::optional<QColor> tint;
        if (figure.tint)
            tint = ViewStyle::color(*figure.tint);
        // Copied out because the figure ends with this turn of the loop, while the chip's callback
        // lives as long as the chip.
        const auto action = figure.action;
        auto* chip = new KPI(figure.value, figure.label, figure.symbol, tint,
                             [this, action] {
                                 if (action)
                                     action(m_model);
                             },
                             this);
        chip->setObjectName(QString::fromStdString("number-" + DashboardNumbers::rawValue(number)));
        // While customizing, a press may begin a drag or hit the remove button, so clicks that
        // open a page are switched off.
        chip->setClickable(!customizing);
        // Set in both modes; eventFilter() turns drops away when the dashboard isn't being
        // customized.
        chip->setAcceptDrops(true);
        chip->installEventFilter(this);
        if (customizing) {
            auto* remove = new QToolButton(chip);
            remove->setObjectName("removeNumber");
            remove->setAutoRaise(true);
            const int side = QFontMetrics(ViewStyle::title3Font(font())).height();
            remove->setIcon(DashboardTileFrame::removeIcon(side, devicePixelRatioF()));
            remove->setIconSize(QSize(side, side));
            remove->setToolTip("Remove this number");
            remove->setAccessibleName("Remove " + title(number));
            connect(remove, &QToolButton::clicked, this, [this, number] {
                m_animate([this, number] {
                    // The layout is read when the edit runs, not when the button is made, so
                    // changes made in between are kept.
                    DashboardLayout edited = m_model.dashboardLayout();
                    edited.remove(number);
                    m_model.setDashboardLayout(edited);
                });
            });
            m_removes[number] = remove;
        }
        m_chips.emplace_back(number, chip);
        chip->show();
    }
    const std::vector<DashboardNumber> hidden = layout.hiddenNumbers();
    // With every number already on the row there is nothing to add, and the cell is left out.
    // heightForWidth() and place() then count one cell fewer.
    if (customizing && !hidden.empty()) {
        m_addCell = new DashedBox(10, this);
        m_addCell->setObjectName("addNumberCell");
        auto* cell = new QVBoxLayout(m_addCell);
        cell->setContentsMargins(8, 8, 8, 8);
        m_add = new QToolButton(m_addCell);
        m_add->setObjectName("addNumber");
        m_add->setText("Add a Number");
        m_add->setIcon(Symbols::icon("plus.circle"));
        m_add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_add->setAutoRaise(true);
        m_add->setPopupMode(QToolButton::InstantPopup);
        m_add->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        auto* menu = new QMenu(m_add);
        for (DashboardNumber number : hidden) {
            QAction* item = menu->addAction(Symbols::icon(DashboardNumbers::symbol(number)), title(number));
            connect(item, &QAction::triggered, this, [this, number] {
                m_animate([this, number] {
                    DashboardLayout edited = m_model.dashboardLayout();
                    edited.add(number);
                    m_model.setDashboardLayout(edited);
                });
            });
        }
        m_add->setMenu(menu);
        cell->addWidget(m_add);
        m_addCell->show();
    }
    // columnCount() is never below 1, so 0 makes place() see a changed column count and store the
    // current one.
    m_columns = 0;
    place();
    updateGeometry();
}

std::vector<KPI*> NumbersRow::chips() const
{
    std::vector<KPI*> shown;
    for (const auto& [number, chip] : m_chips)
        shown.push_back(chip);
    return shown;
}

// Null when the number isn't on the row.
KPI* NumbersRow::chip(DashboardNumber number) const
{
    for (const auto& [shown, chip] : m_chips)
        if (shown == number)
            return chip;
    return nullptr;
}

QToolButton* NumbersRow::removeButton(DashboardNumber number) const
{
    const auto found = m_removes.find(number);
    return found == m_removes.end() ? nullptr : found->second;
}

// Returns whether the texts were a chip's payload and customizing is on, not whether the order
// changed: the move is left to m_animate.
bool NumbersRow::drop(DashboardNumber onto, const QStringList& texts)
{
    const std::optional<DashboardNumber> dropped = NumberFigure::dropped(texts, m_model.isCustomizingDashboard());
    if (!dropped)
        return false;
    m_animate([this, onto, dropped] {
        DashboardLayout edited = m_model.dashboardLayout();
        edited.move(*dropped, onto);
        m_model.setDashboardLayout(edited);
    });
    return true;
}

// The add cell counts as a chip. Eight cells at a width of 600 fall into 3 columns, (8 + 2) / 3 =
// 3 rows, and so 3 * 100 + 2 * 12 = 324. No cells must return early, or the gap term would give
// -12.
int NumbersRow::heightForWidth(int width) const
{
    const int cells = static_cast<int>(m_chips.size()) + (m_addCell ? 1 : 0);
    if (cells == 0)
        return 0;
    const int columns = NumberFigure::columnCount(width);
    const int rows = (cells + columns - 1) / columns;
    return rows * chipHeight + (rows - 1) * gap;
}

// Before the row has a width, 600 stands in so that the height can still be worked out.
QSize NumbersRow::sizeHint() const
{
    return {width() > 0 ? width() : 600, heightForWidth(width() > 0 ? width() : 600)};
}

void NumbersRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void NumbersRow::place()
{
    const double width = this->width();
    const int columns = NumberFigure::columnCount(width);
    const double cellWidth = NumberFigure::columnWidth(width);
    // Cells are centred in their column.
    const double pitch = (width + gap) / columns;
    // Layout order with the add cell last, filled row by row from the left.
    std::vector<QWidget*> cells;
    for (const auto& [number, chip] : m_chips)
        cells.push_back(chip);
    if (m_addCell)
        cells.push_back(m_addCell);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int column = static_cast<int>(i) % columns;
        const int row = static_cast<int>(i) / columns;
        const double left = pitch * column + (pitch - gap - cellWidth) / 2;
        cells[i]->setGeometry(qRound(left), row * (chipHeight + gap), qRound(cellWidth), chipHeight);
    }
    for (const auto& [number, remove] : m_removes) {
        const QSize size = remove->sizeHint();
        // Never null here: rebuild() fills m_removes only for chips it also puts in m_chips, and
        // calls place() after both are complete.
        KPI* owner = chip(number);
        // On the chip's top-right corner, 6 points out; the chip draws no clip there.
        remove->setGeometry(owner->width() - size.width(), 0, size.width(), size.height());
        remove->raise();
    }
    // For a given set of cells the height depends only on the column count, so a resize that keeps
    // it needs no new layout pass.
    if (columns != m_columns) {
        m_columns = columns;
        updateGeometry();
    }
}

// Handles events of the chips only. Presses are noted but passed on, so the chip still gets them;
// drag and drop events end here, whatever the answer.
bool NumbersRow::eventFilter(QObject* watched, QEvent* event)
{
    const auto found = std::find_if(m_chips.begin(), m_chips.end(), [watched](const auto& entry) { return entry.second == watched; });
    if (found == m_chips.end())
        return QWidget::eventFilter(watched, event);
    const DashboardNumber number = found->first;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton) {
            m_pressed = press->position().toPoint();
            m_pressedChip = watched;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* move = static_cast<QMouseEvent*>(event);
        // Needs a left press noted on this same chip. The distance is the sum of both directions:
        // with a start distance of 10, a move of 6 right and 4 down is enough.
        if (m_pressedChip == watched && m_model.isCustomizingDashboard()
            && (move->position().toPoint() - m_pressed).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared before exec(), which returns only when the drag is over, so one press starts
            // at most one drag.
            m_pressedChip = nullptr;
            auto* data = new QMimeData;
            data->setText(NumberFigure::payload(number));
            auto* drag = new QDrag(found->second);
            drag->setMimeData(data);
            drag->setPixmap(DashboardTileFrame::dragPreview(title(number), DashboardNumbers::symbol(number), palette(),
                                                            devicePixelRatioF()));
            drag->exec(Qt::MoveAction);
            return true;
        }
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Valid for both events, since QDragEnterEvent derives from QDragMoveEvent.
        auto* over = static_cast<QDragMoveEvent*>(event);
        const QStringList texts = over->mimeData()->hasText() ? QStringList{over->mimeData()->text()} : QStringList{};
        if (NumberFigure::dropped(texts, m_model.isCustomizingDashboard())) {
            over->setDropAction(Qt::MoveAction);
            over->accept();
        } else {
            over->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* dropped = static_cast<QDropEvent*>(event);
        const QStringList texts =
            dropped->mimeData()->hasText() ? QStringList{dropped->mimeData()->text()} : QStringList{};
        // The chips are made again by the edit: the drop finishes before that.
        const bool accepted = NumberFigure::dropped(texts, m_model.isCustomizingDashboard()).has_value();
        if (accepted) {
            dropped->setDropAction(Qt::MoveAction);
            dropped->accept();
            // Queued, so it runs from the event loop after this handler has returned. The number
            // and texts are copied for that reason, and drop() checks the payload again because
            // customizing may have ended by then.
            QMetaObject::invokeMethod(this, [this, number, texts] { drop(number, texts); }, Qt::QueuedConnection);
        } else {
            dropped->ignore();
        }
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace Sorrelby
