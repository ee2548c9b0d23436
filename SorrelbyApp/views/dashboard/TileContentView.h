#pragma once
#include "SorrelbyApp/views/dashboard/TileContent.h"

#include <QFrame>
#include <QWidget>

class QLabel;

namespace Sorrelby {

class AppModel;

// One line of a tile: a sentence, a legend row or a row of one app, clickable and draggable as its line says.
class TileRow final : public QFrame {
    Q_OBJECT
public:
    TileRow(AppModel& model, const TileLine& line, QWidget* parent = nullptr);
    const TileLine& line() const { return m_line; }
    QString text() const;
    QString trailing() const;
    // Runs the row's action as a click does; whether it had one that is enabled.
    bool click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    AppModel& m_model;
    TileLine m_line;
    QLabel* m_text = nullptr;
    QLabel* m_trailing = nullptr;
    QPoint m_pressed;
    bool m_pressing = false;
};

// The body of one of the page's own tiles, laid out from its content.
class TileContentView final : public QWidget {
    Q_OBJECT
public:
    TileContentView(AppModel& model, const TileContent& content, QWidget* parent = nullptr);
    const TileContent& content() const { return m_content; }
    std::vector<TileRow*> rows() const;

private:
    TileContent m_content;
};

} // namespace Sorrelby
