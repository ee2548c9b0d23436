/*
 * Turns symbol names into icons by looking them up in one table, whose entries name a theme icon
 * and a look, or a shape drawn here. An unchanged theme icon is returned as it is; the other looks
 * wrap it in an engine that recolours, strikes or cuts it when it is drawn, and shapes without a
 * theme icon have an engine of their own. A name that leads to no icon ends in a placeholder.
 * pixmap() adds a cache on top. The theme has to be chosen with useBreezeTheme() before theme
 * icons are looked up.
 */
#include "SorrelbyApp/views/widgets/Symbols.h"

#include <algorithm>

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>

namespace Sorrelby::Symbols {

namespace {

using ViewStyle::Tint;

// A symbol drawn from a theme icon: recoloured, struck through or cut out of a shape.
class SymbolIconEngine final : public QIconEngine {
public:
    // An absent colour is not resolved here but left to colorFor(), which asks the palette at each
    // drawing.
    SymbolIconEngine(QIcon base, Entry::Look look, std::optional<QColor> color)
        : m_base(std::move(base)), m_look(look), m_color(std::move(color))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The icon is rendered in device pixels and then marked with the ratio, so it stays sharp:
        // a rectangle of 16 by 16 at a ratio of 2 is rendered at 32 by 32. A painter without a
        // device counts as a ratio of 1.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap drawn = render(rect.size() * ratio, mode, state);
        drawn.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, drawn);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return render(size, mode, state);
    }

    // QIcon clones its engine when a shared icon is about to be changed, so the copy has to carry
    // the base, look and colour.
    QIconEngine* clone() const override { return new SymbolIconEngine(m_base, m_look, m_color); }

    // The canvas is made at the size asked for, so that size is reported even where the theme icon
    // comes smaller.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

private:
    QColor colorFor(QIcon::Mode mode) const
    {
        // Reading the palette at drawing time lets an uncoloured symbol follow a switch between
        // light and dark.
        QColor color = m_color ? *m_color : QApplication::palette().color(QPalette::WindowText);
        // Scales the colour's own opacity instead of replacing it: a colour at 0.5 drops to 0.2
        // when disabled.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4f);
        return color;
    }

    // There are two ways through: circle and triangle fill a shape and cut the glyph out of it,
    // while the other looks use the glyph as a stencil for the colour and may add a stroke. The
    // order of the composition modes matters in both, as each one works on what the canvas already
    // holds.
    QPixmap render(const QSize& size, QIcon::Mode mode, QIcon::State state) const
    {
        QPixmap canvas(size);
        // A new pixmap has undefined contents, and the composition modes below depend on the
        // canvas's opacity.
        canvas.fill(Qt::transparent);
        const QColor color = colorFor(mode);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(QPointF(0, 0), QSizeF(size));
        if (m_look == Entry::Look::circle || m_look == Entry::Look::triangle) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            if (m_look == Entry::Look::circle) {
                // The inset of one pixel keeps the smoothed edge from being cut off at the canvas
                // border.
                painter.drawEllipse(box.adjusted(1, 1, -1, -1));
            } else {
                QPainterPath triangle;
                // On a canvas of 100 by 100 the tip is at (50, 6) and the lower corners at (98,
                // 92) and (2, 92).
                triangle.moveTo(box.center().x(), box.top() + box.height() * 0.06);
                triangle.lineTo(box.right() - box.width() * 0.02, box.bottom() - box.height() * 0.08);
                triangle.lineTo(box.left() + box.width() * 0.02, box.bottom() - box.height() * 0.08);
                triangle.closeSubpath();
                painter.drawPath(triangle);
            }
            // The glyph is a hole through the shape, so that it shows whatever lies beneath.
            const QSize inner = (QSizeF(size) * (m_look == Entry::Look::circle ? 0.6 : 0.5)).toSize();
            // The glyph is asked for in normal mode even for a disabled icon, since the shape is
            // already faded by colorFor(). A faded glyph would cut only a partial hole.
            const QPixmap glyph = m_base.pixmap(inner, QIcon::Normal, state);
            // From here on, drawing removes what is beneath in proportion to its opacity; the
            // glyph's own colours do not matter.
            painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            // Centres the glyph, and in a triangle moves it down towards the wide part. At 20 by
            // 20 a triangle's glyph is 10 by 10 and lands at x = 5 and y = 5 + 1.6 = 6.6.
            const QPointF offset((size.width() - inner.width()) / 2.0,
                                 (size.height() - inner.height()) / 2.0 + (m_look == Entry::Look::triangle ? size.height() * 0.08 : 0));
            painter.drawPixmap(offset, glyph);
            return canvas;
        }
        // Normal mode again, so that disabling fades the symbol once, through the colour, and not
        // a second time through the theme's own disabled look.
        const QPixmap shape = m_base.pixmap(size, QIcon::Normal, state);
        painter.drawPixmap(0, 0, shape);
        // Keeps the glyph's opacity but replaces its colours, so an icon of several colours ends
        // up in one. The glyph must already be on the canvas, which works as the stencil for the
        // fill.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(canvas.rect(), color);
        if (m_look == Entry::Look::slashed) {
            // The stroke grows with the icon but stays at least 1.5 wide, so it does not vanish at
            // small sizes. At 22 pixels it is 2 wide and the gap 5.2, which leaves 1.6 free on
            // either side.
            const double width = std::max(1.5, size.width() / 11.0);
            // A gap around the stroke keeps it readable on the glyph.
            painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            // Black is arbitrary here: when erasing, only the pen's opacity counts.
            painter.setPen(QPen(Qt::black, width * 2.6, Qt::SolidLine, Qt::RoundCap));
            // Runs from top left to bottom right; at 22 by 22 that is (3.3, 2.2) to (18.7, 19.8).
            // The visible stroke below has to use the same end points to lie in the middle of the
            // gap.
            painter.drawLine(box.topLeft() + QPointF(box.width() * 0.15, box.height() * 0.1),
                             box.bottomRight() - QPointF(box.width() * 0.15, box.height() * 0.1));
            // Back to normal drawing, as the stroke would otherwise erase instead of paint.
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(box.topLeft() + QPointF(box.width() * 0.15, box.height() * 0.1),
                             box.bottomRight() - QPointF(box.width() * 0.15, box.height() * 0.1));
        }
        return canvas;
    }

    QIcon m_base;
    Entry::Look m_look;
    std::optional<QColor> m_color;
};

// A symbol the theme has no icon for, drawn in outlines and fills that follow the colour.
class DrawnIconEngine final : public QIconEngine {
public:
    // The mark is the text inside a ring; the other looks do not use it.
    DrawnIconEngine(Entry::Look look, QString mark, std::optional<QColor> color)
        : m_look(look), m_mark(std::move(mark)), m_color(std::move(color))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // As in the theme engine, the rectangle is scaled to device pixels first, so outlines are
        // drawn at the resolution they are shown at.
        QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
        drawn.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, drawn);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        QPixmap canvas(size);
        canvas.fill(Qt::transparent);
        // The same colour rule as for theme symbols, so that both kinds match side by side: the
        // given colour or the palette's text colour, at 40 % of its opacity when disabled.
        QColor color = m_color ? *m_color : QApplication::palette().color(QPalette::WindowText);
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4f);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const double side = std::min(size.width(), size.height());
        // The drawing is kept square and centred in an oblong canvas: at 32 by 20 the side is 20
        // and the box starts at x = 6.
        const QRectF box((size.width() - side) / 2.0, (size.height() - side) / 2.0, side, side);
        // A twelfth of the side, so 2 at 24 pixels; below about 14 pixels the floor of 1.2 keeps
        // the lines visible.
        const double stroke = std::max(1.2, side / 12.0);
        // A pen paints half its width outside the path, so half a stroke is added to the margin of
        // 8 %. At 24 pixels the inset is 1.92 + 1 = 2.92, and the outer edge of the line falls at
        // 1.92.
        const QRectF ring = box.adjusted(side * 0.08 + stroke / 2, side * 0.08 + stroke / 2, -side * 0.08 - stroke / 2,
                                         -side * 0.08 - stroke / 2);
        if (m_look == Entry::Look::ring) {
            painter.setPen(QPen(color, stroke));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(ring);
            QFont font = QApplication::font();
            // Half the side, so 12 for an icon of 24. The size is set in pixels because the canvas
            // is measured in pixels, and at least 1 because QFont does not accept a pixel size of
            // 0.
            font.setPixelSize(std::max(1, qRound(side * 0.5)));
            font.setBold(true);
            painter.setFont(font);
            painter.drawText(ring, Qt::AlignCenter, m_mark);
        } else if (m_look == Entry::Look::dashedRing) {
            // Eight dashes with gaps a little over half their length, as a circle yet to be filled in.
            painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::FlatCap));
            painter.setBrush(Qt::NoBrush);
            // Arc angles are in sixteenths of a degree. The first dash spans 8 to 37 degrees and
            // the next starts at 53, which leaves gaps of 16 degrees; the flat pen ends keep the
            // dashes from reaching into them.
            for (int dash = 0; dash < 8; ++dash)
                painter.drawArc(ring, (dash * 45 + 8) * 16, 29 * 16);
        } else {
            // A leaf pointing to the top trailing corner on a short stem, its middle vein left open.
            const auto at = [&](double x, double y) { return QPointF(box.left() + x * side, box.top() + y * side); };
            QPainterPath blade;
            // Coordinates are fractions of the box, with y running downwards. Two curves share the
            // base at (0.24, 0.76) and the tip at (0.88, 0.12), one along the upper side and one
            // back along the lower.
            blade.moveTo(at(0.24, 0.76));
            blade.cubicTo(at(0.10, 0.40), at(0.40, 0.12), at(0.88, 0.12));
            blade.cubicTo(at(0.88, 0.60), at(0.60, 0.90), at(0.24, 0.76));
            blade.closeSubpath();
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawPath(blade);
            painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
            // The stem starts outside the blade and ends inside it, so the two join without a gap.
            painter.drawLine(at(0.12, 0.88), at(0.30, 0.70));
            // The vein is erased rather than painted, so the background shows through it. It has
            // to come last, since the blade would fill it again.
            painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            painter.setPen(QPen(Qt::black, std::max(1.0, stroke * 0.7), Qt::SolidLine, Qt::RoundCap));
            // Lies on the same diagonal as the stem, where x and y add up to 1, and stops short of
            // the tip so that the blade stays in one piece.
            painter.drawLine(at(0.34, 0.66), at(0.72, 0.28));
        }
        return canvas;
    }

    // Carries the look, mark and colour over, as a detached copy of the icon has nothing else to
    // draw from.
    QIconEngine* clone() const override { return new DrawnIconEngine(m_look, m_mark, m_color); }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

private:
    Entry::Look m_look;
    QString m_mark;
    std::optional<QColor> m_color;
};

QIcon drawnIcon(const Entry& entry, std::optional<QColor> color)
{
    // The length is passed along because a string view need not end in a null character.
    const QString mark = QString::fromUtf8(entry.mark.data(), static_cast<qsizetype>(entry.mark.size()));
    // QIcon takes ownership of the engine, here and wherever an engine is created below.
    return QIcon(new DrawnIconEngine(entry.look, mark, std::move(color)));
}

// What a name without an icon gets: a faint rounded square, so that a button never stands empty.
class PlaceholderIconEngine final : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        // The painter belongs to the caller, so its pen, brush and hints are put back at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // A fixed half-transparent grey, which shows on light and dark backgrounds alike; mode and
        // palette play no part.
        QColor color(128, 128, 128, 150);
        // At a width of 24 the line is 2 wide, the inset 4.8, the square 14.4 and its corner
        // radius 3.6. The floor of 1 keeps the outline visible in tiny icons.
        painter->setPen(QPen(color, std::max(1.0, rect.width() / 12.0)));
        painter->setBrush(Qt::NoBrush);
        const qreal inset = rect.width() / 5.0;
        const QRectF square = QRectF(rect).adjusted(inset, inset, -inset, -inset);
        painter->drawRoundedRect(square, square.width() / 4, square.width() / 4);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // paint() draws only the outline, so the rest of the pixmap has to be made transparent
        // first.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new PlaceholderIconEngine; }
};

} // namespace

// Built on the first call and kept for the run, so the returned reference stays valid. An entry
// gives the symbol name, the theme icon's name, the look, an optional tint and, for rings, the
// mark inside. Symbol names should be unique, because entry() stops at the first match and would
// never reach a second one.
const std::vector<Entry>& table()
{
    using Look = Entry::Look;
    // Several symbols may share a theme icon and differ in look alone: "phone-symbolic" stands for
    // "iphone" and, struck through, for "iphone.slash". An empty icon name goes with the looks
    // that are drawn here: ring, dashed ring and leaf.
    static const std::vector<Entry> entries{
        // The pages.
        {"house", "go-home", Look::asIs, std::nullopt},
        {"chart.pie", "office-chart-pie", Look::asIs, std::nullopt},
        {"square.grid.2x2", "view-grid", Look::asIs, std::nullopt},
        {"square.grid.3x3", "grid-rectangular", Look::asIs, std::nullopt},
        {"arrow.down.to.line.circle", "download", Look::asIs, std::nullopt},
        {"arrow.left.arrow.right", "swap-panels", Look::asIs, std::nullopt},
        {"stethoscope", "view-task", Look::asIs, std::nullopt},
        {"lightbulb", "games-hint", Look::asIs, std::nullopt},
        {"checklist", "task-complete", Look::asIs, std::nullopt},
        {"iphone", "phone-symbolic", Look::text, std::nullopt},
        // The Home Screen editor.
        {"iphone.gen3.radiowaves.left.and.right", "network-wireless-symbolic", Look::text, std::nullopt},
        {"plus.rectangle.on.rectangle", "window-new", Look::asIs, std::nullopt},
        {"folder.badge.plus", "folder-new", Look::asIs, std::nullopt},
        {"rectangle.stack.badge.plus", "object-rows", Look::asIs, std::nullopt},
        {"iphone.and.arrow.forward", "document-send", Look::asIs, std::nullopt},
        {"plus.magnifyingglass", "zoom-in", Look::asIs, std::nullopt},
        {"arrow.up.left.and.arrow.down.right", "zoom-fit-best", Look::asIs, std::nullopt},
        {"square.grid.3x3.square", "grid-rectangular", Look::asIs, std::nullopt},
        {"square.stack.3d.up", "object-group", Look::asIs, std::nullopt},
        {"plus.circle", "list-add", Look::asIs, std::nullopt},
        {"checkmark.circle", "dialog-ok-apply", Look::asIs, std::nullopt},
        {"ellipsis.circle", "overflow-menu", Look::text, std::nullopt},
        {"square.stack.3d.down.right", "dialog-layers", Look::asIs, std::nullopt},
        // Devices and how they are reached.
        {"ipad", "tablet", Look::text, std::nullopt},
        {"iphone.slash", "phone-symbolic", Look::slashed, std::nullopt},
        {"wifi", "network-wireless", Look::text, std::nullopt},
        {"wifi.exclamationmark", "network-wireless-disconnected", Look::text, std::nullopt},
        {"cable.connector", "network-connect", Look::text, std::nullopt},
        {"moon.zzz", "system-suspend", Look::text, std::nullopt},
        {"lock.iphone", "system-lock-screen-symbolic", Look::text, std::nullopt},
        {"lock.fill", "object-locked", Look::text, std::nullopt},
        {"exclamationmark.triangle", "emblem-important-symbolic", Look::triangle, std::nullopt},
        // Actions.
        {"arrow.clockwise", "view-refresh", Look::asIs, std::nullopt},
        {"arrow.clockwise.circle", "view-refresh", Look::asIs, std::nullopt},
        {"magnifyingglass", "edit-find", Look::asIs, std::nullopt},
        {"xmark", "edit-delete-remove", Look::text, std::nullopt},
        {"xmark.circle", "dialog-cancel", Look::asIs, std::nullopt},
        {"list.bullet", "view-list-text", Look::asIs, std::nullopt},
        {"arrow.up.arrow.down", "view-sort", Look::asIs, std::nullopt},
        {"line.3.horizontal.decrease.circle", "view-filter", Look::asIs, std::nullopt},
        {"line.3.horizontal.decrease.circle.fill", "view-filter", Look::tinted, Tint::blue},
        {"trash", "user-trash-symbolic", Look::text, std::nullopt},
        {"minus.circle", "list-remove", Look::text, std::nullopt},
        {"sidebar.trailing", "sidebar-expand-right", Look::asIs, std::nullopt},
        {"checkmark", "emblem-ok-symbolic", Look::text, std::nullopt},
        // Notices and toasts.
        {"arrow.triangle.2.circlepath", "media-playlist-repeat", Look::asIs, std::nullopt},
        {"clock.arrow.circlepath", "edit-undo-history", Look::asIs, std::nullopt},
        {"checkmark.circle.fill", "emblem-ok-symbolic", Look::circle, Tint::green},
        {"exclamationmark.triangle.fill", "emblem-important-symbolic", Look::triangle, Tint::orange},
        // The update sheet.
        {"arrow.down.circle.fill", "arrow-down", Look::circle, Tint::blue},
        {"info.circle", "help-about", Look::text, std::nullopt},
        // What changed between two scans.
        {"arrow.up.circle", "go-up", Look::text, std::nullopt},
        {"arrow.up.right.circle", "arrow-up-double", Look::text, std::nullopt},
        {"arrow.down.right.circle", "arrow-down-double", Look::text, std::nullopt},
        // The app list.
        {"icloud.slash", "cloud-upload", Look::slashed, std::nullopt},
        {"icloud.and.arrow.down", "cloud-download", Look::text, std::nullopt},
        {"chevron.left", "go-previous", Look::text, std::nullopt},
        {"arrow.up.forward.app", "globe", Look::text, std::nullopt},
        {"hammer", "run-build", Look::asIs, std::nullopt},
        {"trash.circle.fill", "user-trash-symbolic", Look::circle, std::nullopt},
        // The uninstall sheets.
        {"nosign", "action-unavailable-symbolic", Look::text, std::nullopt},
        {"checkmark.shield", "security-high", Look::text, std::nullopt},
        {"applewatch", "clock", Look::text, std::nullopt},
        {"creditcard", "view-financial-account-credit-card", Look::text, std::nullopt},
        {"exclamationmark.icloud.fill", "cloudstatus", Look::tinted, Tint::orange},
        {"checkmark.icloud", "cloudstatus", Look::tinted, Tint::green},
        {"xmark.icloud", "state-offline", Look::tinted, Tint::red},
        {"slider.horizontal.3", "configure", Look::text, std::nullopt},
        {"plus", "list-add", Look::text, std::nullopt},
        {"folder", "folder", Look::text, std::nullopt},
        {"circle", {}, Look::ring, std::nullopt, ""},
        {"xmark.circle.fill", "edit-delete-remove", Look::circle, Tint::red},
        // The inspector and the AI-assist sheet.
        {"square.dashed", "draw-rectangle", Look::text, std::nullopt},
        {"scope", "crosshairs", Look::text, std::nullopt},
        {"person.2.badge.key", "user-others", Look::text, std::nullopt},
        {"exclamationmark.bubble", "dialog-messages", Look::text, std::nullopt},
        {"chart.bar.xaxis", "office-chart-bar", Look::text, std::nullopt},
        {"hourglass", "chronometer", Look::text, std::nullopt},
        {"questionmark.app", "help-hint", Look::text, std::nullopt},
        {"chevron.right", "go-next", Look::text, std::nullopt},
        {"sparkles", "tools-wizard", Look::text, std::nullopt},
        {"square.and.arrow.down", "document-save", Look::text, std::nullopt},
        {"macwindow", "window", Look::text, std::nullopt},
        {"lock.shield", "object-locked", Look::text, std::nullopt},
        {"lock", "object-locked", Look::text, std::nullopt},
        {"square.and.arrow.up", "document-share", Look::text, std::nullopt},
        // What an app can ask for and keep doing in the background.
        {"location.fill", "gps", Look::text, std::nullopt},
        {"location", "find-location", Look::text, std::nullopt},
        {"camera", "camera-photo-symbolic", Look::text, std::nullopt},
        {"mic", "audio-input-microphone-symbolic", Look::text, std::nullopt},
        {"photo.on.rectangle", "view-preview", Look::text, std::nullopt},
        {"photo.badge.plus", "insert-image", Look::text, std::nullopt},
        {"person.crop.circle", "user-identity", Look::text, std::nullopt},
        {"calendar", "view-calendar", Look::text, std::nullopt},
        {"dot.radiowaves.left.and.right", "network-wireless-hotspot", Look::text, std::nullopt},
        {"network", "network-workgroup", Look::text, std::nullopt},
        {"eye", "visibility", Look::text, std::nullopt},
        {"eye.slash", "view-hidden", Look::text, std::nullopt},
        {"heart", "love", Look::text, std::nullopt},
        {"figure.walk", "speedometer", Look::text, std::nullopt},
        {"faceid", "smiley", Look::text, std::nullopt},
        {"music.note", "music-note-16th", Look::text, std::nullopt},
        {"waveform", "media-playback-start-symbolic", Look::text, std::nullopt},
        {"mic.badge.plus", "audio-input-microphone-symbolic", Look::text, std::nullopt},
        {"wave.3.right", "network-wireless-hotspot", Look::text, std::nullopt},
        {"moon", "weather-clear-night", Look::text, std::nullopt},
        {"antenna.radiowaves.left.and.right", "network-wireless-hotspot", Look::text, std::nullopt},
        {"speaker.wave.2", "audio-volume-high", Look::text, std::nullopt},
        {"phone", "call-start", Look::text, std::nullopt},
        {"bell.badge", "notifications", Look::text, std::nullopt},
        {"gearshape.2", "system-run", Look::text, std::nullopt},
        {"newspaper", "view-pim-news", Look::text, std::nullopt},
        // The drawn Home Screen.
        {"questionmark.square.dashed", "question", Look::text, std::nullopt},
        {"battery.100percent", "battery-100", Look::text, std::nullopt},
        // The battery label's levels.
        {"battery.0percent", "battery-000", Look::text, std::nullopt},
        {"battery.25percent", "battery-020", Look::text, std::nullopt},
        {"battery.50percent", "battery-050", Look::text, std::nullopt},
        {"battery.75percent", "battery-070", Look::text, std::nullopt},
        {"battery.100percent.bolt", "battery-100-charging", Look::text, std::nullopt},
        // The dashboard's tile chrome.
        {"minus.circle.fill", "list-remove", Look::tinted, Tint::red},
        {"line.3.horizontal", "handle-sort", Look::text, std::nullopt},
        // The dashboard's device cards.
        {"bolt.circle", "flash", Look::text, std::nullopt},
        {"powerplug", "battery-ups", Look::text, std::nullopt},
        {"arrow.right", "arrow-right", Look::text, std::nullopt},
        {"arrow.left", "arrow-left", Look::text, std::nullopt},
        {"thermometer.medium", "temperature-normal", Look::text, std::nullopt},
        {"simcard", "auth-sim", Look::text, std::nullopt},
        {"bolt.horizontal.circle", "network-disconnect", Look::text, std::nullopt},
        // The numbers row.
        {"internaldrive", "drive-harddisk", Look::text, std::nullopt},
        {"externaldrive", "drive-removable-media", Look::text, std::nullopt},
        {"externaldrive.badge.minus", "edit-clear", Look::text, std::nullopt},
        {"trash.fill", "user-trash-full", Look::text, std::nullopt},
        // The dashboard tiles, drawn in their drag previews.
        {"bolt", "flash", Look::text, std::nullopt},
        {"apple.logo", "view-grid", Look::text, std::nullopt},
        {"photo.stack", "folder-pictures", Look::text, std::nullopt},
        {"hand.raised", "hand", Look::text, std::nullopt},
        {"folder.badge.gearshape", "folder-build", Look::text, std::nullopt},
        {"chart.bar", "office-chart-bar-stacked", Look::text, std::nullopt},
        {"dollarsign.circle", "format-currency", Look::text, std::nullopt},
        {"bag", "amarok_cart_view", Look::text, std::nullopt},
        {"externaldrive.badge.timemachine", "backup", Look::text, std::nullopt},
        {"arrow.triangle.2.circlepath.circle", "update-none", Look::text, std::nullopt},
        {"rectangle.stack", "edit-copy", Look::text, std::nullopt},
        {"pencil", "document-edit", Look::text, std::nullopt},
        // The check-up page.
        {"printer", "document-print", Look::text, std::nullopt},
        {"qrcode", "view-barcode-qr", Look::text, std::nullopt},
        // The tips.
        {"hand.wave.fill", "hand", Look::text, std::nullopt},
        {"square.stack.3d.up.fill", "object-group", Look::text, std::nullopt},
        {"externaldrive.fill.badge.minus", "edit-clear", Look::text, std::nullopt},
        {"square.grid.3x3.fill", "grid-rectangular", Look::text, std::nullopt},
        {"hand.raised.fill", "view-private", Look::text, std::nullopt},
        {"cursorarrow.click.2", "input-mouse", Look::text, std::nullopt},
        // The phone-change and reinstall-list pages.
        {"checkmark.circle.badge.xmark", "edit-clear-all", Look::text, std::nullopt},
        {"doc.badge.arrow.up", "document-export", Look::text, std::nullopt},
        {"iphone.gen3.badge.play", "smartphone", Look::text, std::nullopt},
        {"1.circle", {}, Look::ring, std::nullopt, "1"},
        {"2.circle", {}, Look::ring, std::nullopt, "2"},
        {"questionmark.circle", "question", Look::text, std::nullopt},
        {"key", "dialog-password", Look::text, std::nullopt},
        {"arrow.down.circle", "download", Look::text, std::nullopt},
        // The documents views.
        {"doc", "text-x-generic", Look::text, std::nullopt},
        {"xmark.octagon.fill", "dialog-error-symbolic", Look::tinted, Tint::red},
        // The Start page and its attention items.
        {"arrow.down.to.line.circle.fill", "download", Look::circle, std::nullopt},
        {"arrow.left.arrow.right.circle.fill", "swap-panels", Look::circle, std::nullopt},
        {"stethoscope.circle.fill", "view-task", Look::circle, std::nullopt},
        {"exclamationmark.icloud", "cloudstatus", Look::text, std::nullopt},
        {"externaldrive.badge.exclamationmark", "drive-removable-media", Look::text, std::nullopt},
        // The setup guide.
        {"leaf.fill", {}, Look::leaf, std::nullopt},
        {"gearshape.fill", "configure", Look::text, std::nullopt},
        {"flag.checkered", "flag", Look::text, std::nullopt},
        {"circle.dashed", {}, Look::dashedRing, std::nullopt},
        {"clock", "clock", Look::text, std::nullopt},
        {"lock.open", "object-unlocked", Look::text, std::nullopt},
        {"square.grid.2x2.fill", "view-grid", Look::text, std::nullopt},
        // The Free Up Space page.
        {"folder.badge.questionmark", "folder-open-recent", Look::text, std::nullopt},
        {"rectangle.portrait.and.arrow.right", "document-revert", Look::text, std::nullopt},
        {"video", "videoclip-amarok", Look::text, std::nullopt},
    };
    return entries;
}

// Returns a copy of the entry, or nothing for an unknown name. The table is searched from the
// start on each call and the name has to match in full, so "lock" does not find "lock.fill".
std::optional<Entry> entry(std::string_view symbol)
{
    const auto& entries = table();
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.symbol == symbol; });
    if (found == entries.end())
        return std::nullopt;
    return *found;
}

namespace {

QIcon themeIcon(std::string_view name)
{
    // Gives a null icon when the theme has none of that name, which both icon() functions check
    // for.
    return QIcon::fromTheme(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
}

} // namespace

// The symbol in its usual colours: the theme's own, the entry's tint, or else the palette's text
// colour. The checks go from the unknown name to the drawn shape, the missing theme icon and the
// unchanged icon before an engine is wrapped around the rest.
QIcon icon(std::string_view symbol)
{
    const auto found = entry(symbol);
    if (!found)
        return QIcon(new PlaceholderIconEngine);
    // Has to come before the theme lookup, as drawn entries have no theme icon and would end up as
    // placeholders.
    if (found->drawn())
        return drawnIcon(*found, found->tint ? std::optional<QColor>(ViewStyle::color(*found->tint)) : std::nullopt);
    QIcon base = themeIcon(found->iconName);
    if (base.isNull())
        return QIcon(new PlaceholderIconEngine);
    // Returned without an engine, so the theme keeps control of its colours and its disabled look.
    if (found->look == Entry::Look::asIs)
        return base;
    // A tint is resolved to a colour now and stays fixed in the icon; without one the engine reads
    // the palette at each drawing.
    const std::optional<QColor> color = found->tint ? std::optional<QColor>(ViewStyle::color(*found->tint)) : std::nullopt;
    return QIcon(new SymbolIconEngine(base, found->look, color));
}

// The symbol in the caller's colour, which takes the place of the entry's tint:
// "checkmark.circle.fill" in white is a white disc with the tick cut out, not a green one.
QIcon icon(std::string_view symbol, const QColor& color)
{
    const auto found = entry(symbol);
    if (found && found->drawn())
        return drawnIcon(*found, color);
    // An unknown name and an icon the theme lacks both give a null base here, so one check covers
    // them, and `found` holds an entry from there on.
    QIcon base = found ? themeIcon(found->iconName) : QIcon();
    if (base.isNull())
        return QIcon(new PlaceholderIconEngine);
    // An icon normally left in the theme's colours has to be recoloured here, or the given colour
    // would have no effect.
    const Entry::Look look = found->look == Entry::Look::asIs ? Entry::Look::tinted : found->look;
    // Text and unchanged icons both become tinted; circle, triangle and slashed keep their shapes
    // and only change colour.
    return QIcon(new SymbolIconEngine(base, look == Entry::Look::text ? Entry::Look::tinted : look, color));
}

QPixmap pixmap(std::string_view symbol, const QColor& color, int side, qreal ratio)
{
    // The key names all the arguments, since a difference in one of them means another picture.
    // "trash" in opaque blue at a side of 16 and a ratio of 2 becomes
    // "symbol|trash|ff0000ff|16|2". The prefix keeps these keys apart from others in the
    // application-wide cache.
    const QString key = QStringLiteral("symbol|") + QLatin1String(symbol.data(), static_cast<qsizetype>(symbol.size())) +
                        QLatin1Char('|') + QString::number(color.rgba(), 16) + QLatin1Char('|') + QString::number(side) +
                        QLatin1Char('|') + QString::number(ratio);
    QPixmap drawn;
    if (QPixmapCache::find(key, &drawn))
        return drawn;
    // A side of 16 at a ratio of 1.25 asks for 20 pixels. The floor of 1 keeps a tiny side from
    // asking for an empty pixmap.
    const int pixels = std::max(1, qRound(side * ratio));
    drawn = icon(symbol, color).pixmap(QSize(pixels, pixels));
    drawn.setDevicePixelRatio(ratio);
    // Stored after the ratio is set, so a pixmap found in the cache comes back ready to draw.
    QPixmapCache::insert(key, drawn);
    return drawn;
}

QStringList themeSearchPaths()
{
    QStringList paths = QIcon::themeSearchPaths();
    // Appended at the end, so the paths Qt already has are searched first, and only when absent,
    // so that repeated calls do not lengthen the list.
    if (!paths.contains("/usr/share/icons"))
        paths.append("/usr/share/icons");
    return paths;
}

void useBreezeTheme(bool dark)
{
    // The paths are set before the name, so that the theme can be found in them once it is named.
    QIcon::setThemeSearchPaths(themeSearchPaths());
    QIcon::setThemeName(dark ? "breeze-dark" : "breeze");
}

} // namespace Sorrelby::Symbols
