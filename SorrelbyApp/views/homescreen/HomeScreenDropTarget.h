#pragma once
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class QDropEvent;
class QMimeData;
class QWidget;

namespace Sorrelby {

// Makes a widget a destination for dragged plain text while a condition holds. The handler gets the
// text's lines and the point and says whether it took the drop; a taken drop is always a copy, so a source
// that offers a move never deletes what it dragged. While a drag hovers, `hovering` hears where.
class HomeScreenDropTarget final : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<bool(const QStringList& strings, QPointF at)>;
    // Whether a drop at that point would be taken; while it says no, the drag shows it is refused.
    using Accepts = std::function<bool(const QStringList& strings, QPointF at)>;

    HomeScreenDropTarget(QWidget& widget, std::function<bool()> condition, Handler handler);

    // Called with true and the point while a drag that would be taken moves over the widget, with false
    // when it leaves, drops or would no longer be taken.
    std::function<void(bool hovering, QPointF at)> hovering;
    // Without it, every drag of text is shown as welcome while the condition holds.
    Accepts accepts;

    // The dropped text's lines; none for an empty text.
    static QStringList strings(const QDropEvent& event);
    // Whether the drag's source lets it be taken as a copy; drops that would be moves are refused.
    static bool copies(const QDropEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hover(bool on, QPointF at);
    const QStringList& linesOf(const QDropEvent& event);
    void forget();

    QPointer<QWidget> m_widget;
    std::function<bool()> m_condition;
    Handler m_handler;
    bool m_hovering = false;
    // The text of the drag over the widget now.
    std::optional<QStringList> m_lines;
    const QMimeData* m_data = nullptr;
};

} // namespace Sorrelby
