#pragma once
#include <QStyledItemDelegate>

namespace Sorrelby {

// One line of the documents tree: the tick box, the folder or file symbol, the name shortened in the
// middle and the size at the trailing end; under an open folder also its "Reading…" or "Empty folder"
// line. A click anywhere on an entry's line, or Space, turns its tick.
class DocumentRow final : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int symbolWidth = 14;
    static constexpr int spacing = 6;
    // Where the lines under an open folder start, past their own depth's inset.
    static constexpr int placeholderInset = 16;

    explicit DocumentRow(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The tick box's place in a line at `rect`.
    static QRect tickBoxRect(const QStyleOptionViewItem& option, const QRect& rect);
    // The name as one line: a device may list names with line breaks in them.
    static QString oneLine(const QString& name);
    // The name as it fits `width`: on one line, shortened in the middle.
    static QString fittedName(const QString& name, const QFontMetrics& metrics, int width);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

} // namespace Sorrelby
