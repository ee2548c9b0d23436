#include "SorrelbyApp/views/homescreen/HomeScreenDropTarget.h"

#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

namespace Sorrelby {

HomeScreenDropTarget::HomeScreenDropTarget(QWidget& widget, std::function<bool()> condition, Handler handler)
    : QObject(&widget), m_widget(&widget), m_condition(std::move(condition)), m_handler(std::move(handler))
{
    widget.setAcceptDrops(true);
    widget.installEventFilter(this);
}

QStringList HomeScreenDropTarget::strings(const QDropEvent& event)
{
    const QMimeData* data = event.mimeData();
    if (!data || !data->hasText())
        return {};
    QStringList lines = data->text().split('\n');
    for (QString& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    if (lines.size() == 1 && lines.front().isEmpty())
        return {};
    return lines;
}

bool HomeScreenDropTarget::copies(const QDropEvent& event)
{
    // Without a copy on offer, taking the drop would make it a move: the source would delete its text.
    return event.possibleActions().testFlag(Qt::CopyAction);
}

const QStringList& HomeScreenDropTarget::linesOf(const QDropEvent& event)
{
    // Read once for the whole drag: another program hands its text over anew each time it is asked, and a
    // long one would be split again at every move of the pointer.
    if (!m_lines || m_data != event.mimeData()) {
        m_lines = strings(event);
        m_data = event.mimeData();
    }
    return *m_lines;
}

void HomeScreenDropTarget::forget()
{
    m_lines.reset();
    m_data = nullptr;
}

void HomeScreenDropTarget::hover(bool on, QPointF at)
{
    if (!on && !m_hovering)
        return;
    m_hovering = on;
    if (hovering)
        hovering(on, at);
}

bool HomeScreenDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_widget)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (event->type() == QEvent::DragEnter)
            forget();
        const QStringList lines = linesOf(*drag);
        const QPointF at = drag->position();
        const bool open = m_condition() && copies(*drag);
        const bool welcome = open && !lines.isEmpty() && (!accepts || accepts(lines, at));
        if (event->type() == QEvent::DragEnter && open && drag->mimeData() && drag->mimeData()->hasText()) {
            // Entering is taken whenever text may drop somewhere here, so moves keep coming.
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else if (welcome) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        hover(welcome, at);
        return true;
    }
    case QEvent::DragLeave:
        forget();
        hover(false, {});
        event->accept();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList lines = linesOf(*drop);
        forget();
        const QPointF at = drop->position();
        hover(false, at);
        // The handler may remove this very widget: nothing of it is touched afterwards.
        const bool taken = m_condition() && copies(*drop) && !lines.isEmpty() && m_handler(lines, at);
        if (taken) {
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
        } else {
            drop->ignore();
        }
        return true;
    }
    default: return false;
    }
}

} // namespace Sorrelby
