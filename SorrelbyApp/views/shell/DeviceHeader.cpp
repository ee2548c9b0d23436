/*
 * Draws one sidebar row for a device and keeps it in step with the model. On a model signal,
 * refresh gathers the state into an Inputs value, the pure function content turns that into texts,
 * symbols and flags, and refresh copies the result onto the child widgets. The menu is built from
 * the same stored content, so its titles and enabled states agree with the row. The device record
 * itself is a copy taken at construction, and refresh does not renew it.
 */
#include "SorrelbyApp/views/shell/DeviceHeader.h"

#include "SorrelbyApp/views/widgets/DateLabels.h"
#include "SorrelbyApp/views/widgets/ElidedLabel.h"
#include "SorrelbyApp/views/widgets/Spinner.h"
#include "SorrelbyApp/views/widgets/Symbols.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace Sorrelby {

using ViewStyle::fromUtf8;

// Depends on its inputs alone, with the current time among them, so the same inputs give the same
// row. The link decides most of it: no link means not connected, "Wi-Fi" exactly means wireless,
// and any other value is shown as USB.
DeviceHeader::Content DeviceHeader::content(const Inputs& in)
{
    const AppModel::SidebarDevice& device = in.device;
    const bool present = device.link.has_value();
    const bool wifi = present && *device.link == "Wi-Fi";
    const QString name = fromUtf8(device.name);

    Content content;
    content.symbol = device.family == "iPad" ? "ipad" : "iphone";
    content.name = name;
    // A reach message wins over the last seen time; a connected device without a message has no
    // subtitle.
    if (in.reachMessage) {
        content.subtitleKind = Content::Subtitle::reachMessage;
        content.subtitle = fromUtf8(*in.reachMessage);
    } else if (!present && device.lastSeen) {
        content.subtitleKind = Content::Subtitle::lastSeen;
        content.subtitle = "Last seen " + DateLabels::relative(*device.lastSeen, in.now);
    }

    // The spinner takes the reconnect button's place during an attempt. A connected device that is
    // not being connected to gets neither.
    if (in.connectingNow) {
        content.activity = Content::Activity::spinner;
    } else if (!present) {
        content.activity = Content::Activity::reconnect;
        content.reconnectHelp = "Connect Now: reach out to " + name + " over USB, Wi-Fi and where it was last seen";
        content.reconnectAccessibleName = "Connect to " + name + " now";
    }

    if (!present) {
        content.linkSymbol = "moon.zzz";
        content.linkTertiary = true;
        content.linkHelp = "Not connected";
    } else if (wifi) {
        content.linkSymbol = "wifi";
        content.linkHelp = "Reached over Wi-Fi";
    } else {
        content.linkSymbol = "cable.connector";
        content.linkHelp = "Connected by USB";
    }

    // Readiness belongs to the model's one connection, so it says something about the selected row
    // only, and other rows get no dot. Readiness is tested first: a selected device with a link is
    // green once ready and orange before that, and one with neither link nor readiness is gray.
    if (in.selected) {
        if (in.ready) {
            content.dot = ViewStyle::Tint::green;
            content.dotHelp = "In use";
        } else if (present) {
            content.dot = ViewStyle::Tint::orange;
            content.dotHelp = "Connecting";
        } else {
            content.dot = ViewStyle::Tint::gray;
            content.dotHelp = "Showing its last scan";
        }
    }
    content.primary = present;

    const QString state = !present ? "not connected" : wifi ? "over Wi-Fi" : "by USB";
    // Spoken as one phrase: family "iPad", name "Kitchen", a Wi-Fi link and the selection give
    // "iPad Kitchen, over Wi-Fi, selected".
    content.accessibleName =
        fromUtf8(device.family) + " " + name + ", " + state + (in.selected ? QString(", selected") : QString());
    content.accessibleValue = in.reachMessage ? fromUtf8(*in.reachMessage) : QString();

    // Scanning needs a link. A running scan or an unfinished uninstall blocks the command on the
    // selected row only; another connected device keeps an enabled "Scan Now" meanwhile.
    content.scan = {in.selected && in.scanning ? "Scanning…" : "Scan Now",
                    present && !(in.selected && (in.scanning || in.uninstalling))};
    // Disabled during an attempt and for the selected device once its link is up and ready. A
    // connected device that is not selected can still be chosen this way.
    content.connectNow = {"Connect Now", !in.connectingNow && !(present && in.selected && in.ready)};
    return content;
}

// The names column has the only stretch, so it takes the spare width while the symbols at both
// sides keep their size. The closing refresh needs each child widget to exist, and it fills the
// row before it is first shown.
DeviceHeader::DeviceHeader(AppModel& model, AppModel::SidebarDevice device, std::function<void()> onToggle,
                           QWidget* parent)
    : QWidget(parent), m_model(model), m_device(std::move(device)), m_onToggle(std::move(onToggle)),
      m_symbol(new QLabel(this)), m_name(new ElidedLabel(this)), m_reach(new QLabel(this)),
      m_lastSeen(new ElidedLabel(this)),
      m_spinner(new Spinner(Spinner::Size::mini, this)), m_reconnect(new QToolButton(this)), m_link(new QLabel(this)),
      m_dot(new QLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 4, 6, 4);
    row->setSpacing(6);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    names->addWidget(m_name);
    names->addWidget(m_reach);
    names->addWidget(m_lastSeen);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row->addLayout(names, 1);
    row->addSpacing(4);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addWidget(m_reconnect, 0, Qt::AlignVCenter);
    row->addWidget(m_link, 0, Qt::AlignVCenter);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);

    // The message comes from the model as data, so the label is set up before it receives any
    // text.
    ViewStyle::makePlain(*m_reach);
    m_reach->setWordWrap(true);
    QFont bold = font();
    bold.setBold(true);
    m_name->setFont(bold);
    m_reach->setFont(ViewStyle::caption2Font(font()));
    m_lastSeen->setFont(ViewStyle::caption2Font(font()));
    m_reconnect->setAutoRaise(true);
    m_reconnect->setIcon(Symbols::icon("arrow.clockwise.circle"));
    m_reconnect->setIconSize(QSize(16, 16));
    connect(m_reconnect, &QToolButton::clicked, this, [this] { m_model.connectNow(m_device.udid); });
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setCursor(Qt::PointingHandCursor);

    // These signals cover the model state that refresh reads. The clock has no signal here, so a
    // "Last seen" text is worked out anew only when one of them fires.
    for (auto signal : {&AppModel::reachMessageChanged, &AppModel::connectingNowChanged, &AppModel::selectedUDIDChanged,
                        &AppModel::connectionStateChanged, &AppModel::scanPhaseChanged, &AppModel::uninstallRunChanged})
        connect(&model, signal, this, &DeviceHeader::refresh);
    refresh();
}

void DeviceHeader::refresh()
{
    Inputs in;
    in.device = m_device;
    in.selected = m_model.selectedUDID() == m_device.udid;
    // Looked up with find, so that a device without a message adds no entry and leaves the
    // optional empty.
    if (const auto found = m_model.reachMessage().find(m_device.udid); found != m_model.reachMessage().end())
        in.reachMessage = found->second;
    in.connectingNow = m_model.connectingNow().count(m_device.udid) > 0;
    in.ready = m_model.connectionState().isReady();
    // Any phase other than idle counts as scanning.
    in.scanning = m_model.scanPhase() != AppModel::ScanPhase::idle;
    in.uninstalling = m_model.uninstallRunUnfinished();
    in.now = m_model.clock()->now();
    m_content = content(in);

    const int side = 18;
    const QColor secondary = ViewStyle::secondaryText(palette());
    const QColor tertiary = ViewStyle::tertiaryText(palette());
    const QColor primary = palette().color(QPalette::WindowText);
    const QColor rowColor = m_content.primary ? primary : secondary;
    m_symbol->setPixmap(Symbols::icon(m_content.symbol, rowColor).pixmap(QSize(side, side), devicePixelRatioF()));
    m_name->setFullText(m_content.name);
    ViewStyle::setTextColor(*m_name, rowColor);

    // A reach message may take three lines; "Last seen" keeps to one.
    const bool reach = m_content.subtitleKind == Content::Subtitle::reachMessage;
    m_reach->setVisible(reach);
    m_reach->setText(reach ? m_content.subtitle : QString());
    // Room for three lines and two spare pixels: a line spacing of 14 gives 44. It is worked out
    // on each refresh from the label's current font metrics.
    m_reach->setMaximumHeight(m_reach->fontMetrics().lineSpacing() * 3 + 2);
    ViewStyle::setTextColor(*m_reach, secondary);
    const bool lastSeen = m_content.subtitleKind == Content::Subtitle::lastSeen;
    m_lastSeen->setVisible(lastSeen);
    m_lastSeen->setFullText(lastSeen ? m_content.subtitle : QString());
    ViewStyle::setTextColor(*m_lastSeen, tertiary);

    m_spinner->setVisible(m_content.activity == Content::Activity::spinner);
    m_reconnect->setVisible(m_content.activity == Content::Activity::reconnect);
    m_reconnect->setToolTip(ViewStyle::plainToolTip(m_content.reconnectHelp));
    m_reconnect->setAccessibleName(m_content.reconnectAccessibleName);

    const int linkSide = 16;
    m_link->setPixmap(Symbols::icon(m_content.linkSymbol, m_content.linkTertiary ? tertiary : secondary)
                          .pixmap(QSize(linkSide, linkSide), devicePixelRatioF()));
    m_link->setToolTip(m_content.linkHelp);

    m_dot->setVisible(m_content.dot.has_value());
    if (m_content.dot) {
        const qreal ratio = devicePixelRatioF();
        // The pixmap is sized in device pixels but painted in logical ones: at a ratio of 2 it
        // holds 14 by 14 pixels, and the 7 by 7 ellipse still fills it. The ratio must be set
        // before the painter starts for that to work.
        QPixmap dot(QSize(7, 7) * ratio);
        dot.setDevicePixelRatio(ratio);
        dot.fill(Qt::transparent);
        QPainter painter(&dot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ViewStyle::color(*m_content.dot));
        painter.drawEllipse(QRectF(0, 0, 7, 7));
        // The painter has to let go of the pixmap before the label takes it.
        painter.end();
        m_dot->setPixmap(dot);
        m_dot->setToolTip(m_content.dotHelp);
    }

    setAccessibleName(m_content.accessibleName);
    setAccessibleDescription(m_content.accessibleValue);
    // A subtitle that appears, goes or wraps differently alters the size hint, so the layout is
    // told before listeners are.
    updateGeometry();
    emit contentChanged();
}

// Titles and enabled states are those of the last refresh; a menu already open does not follow
// later changes. The parent owns the menu unless the caller arranges otherwise.
QMenu* DeviceHeader::makeMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    QAction* scan = menu->addAction(m_content.scan.title);
    scan->setEnabled(m_content.scan.enabled);
    // The handlers capture copies and the model's pointer, not the row, and use the model as
    // context, so they hold no reference to this widget's members.
    const std::string udid = m_device.udid;
    connect(scan, &QAction::triggered, &m_model, [model = &m_model, udid] { model->scanNow(udid); });
    QAction* connectNow = menu->addAction(m_content.connectNow.title);
    connectNow->setEnabled(m_content.connectNow.enabled);
    connect(connectNow, &QAction::triggered, &m_model, [model = &m_model, udid] { model->connectNow(udid); });
    QAction* look = menu->addAction("Look for Devices");
    connect(look, &QAction::triggered, &m_model, [model = &m_model] { model->lookForDevices(); });
    menu->addSeparator();
    QAction* forget = menu->addAction("Forget Device…");
    const std::string name = m_device.name;
    // Nothing is forgotten in this handler; it only hands the model an identity with the udid and
    // the name filled in.
    connect(forget, &QAction::triggered, &m_model, [model = &m_model, udid, name] {
        DeviceCore::DeviceIdentity identity;
        identity.udid = udid;
        identity.name = name;
        model->setPendingForget(identity);
    });
    menu->setToolTipsVisible(true);
    return menu;
}

// Without a callback, or with another button, the press goes to the base class. The event is
// accepted before the callback runs, and nothing of the row is used afterwards.
void DeviceHeader::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_onToggle) {
        event->accept();
        m_onToggle();
        return;
    }
    QWidget::mousePressEvent(event);
}

void DeviceHeader::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeMenu(this);
    // popup returns at once, so the menu cannot be deleted here; without this attribute each right
    // click would leave one more menu as a child of the row.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace Sorrelby
