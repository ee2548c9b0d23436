#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"

#include <QColor>
#include <QPalette>
#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace Sorrelby {

// The warnings beside an app's name: its sensitive kind and that the App Store no longer lists it, each a
// symbol with its own tooltip and accessible text. An app with neither gets an empty badge.
class WarningBadge final : public QWidget {
    Q_OBJECT

public:
    enum class Colour { orange, red, secondary };
    struct Symbol {
        std::string symbol;
        Colour colour;
        QString help;
        QString accessibleText;
        bool operator==(const Symbol&) const = default;
    };

    // The symbols of the row, in their order.
    static std::vector<Symbol> symbols(const AppRow& row);
    static QColor color(Colour colour, const QPalette& palette);

    // 4 px between symbols of `side` pixels.
    static constexpr int spacing = 4;
    static int width(std::size_t count, int side);
    // The rectangle of each symbol, laid out from the left edge of `area` and centred in its height.
    static std::vector<QRect> layout(std::size_t count, const QRect& area, int side);
    // The symbol under `point`; none between or beside them.
    static std::optional<std::size_t> symbolAt(std::size_t count, const QRect& area, int side, const QPoint& point);
    static void paint(QPainter& painter, const std::vector<Symbol>& symbols, const QRect& area, int side,
                      const QPalette& palette);

    explicit WarningBadge(QWidget* parent = nullptr);
    void setRow(const AppRow& row);
    const std::vector<Symbol>& shown() const { return m_symbols; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    int side() const;
    std::vector<Symbol> m_symbols;
};

} // namespace Sorrelby
