/*
 * Shows a window-modal dialog that serves one HTML page from a local server and draws the server's
 * address as a QR code. The constructor builds all the widgets but starts nothing: the first show
 * starts the server, whose signals lead to refresh, which reads the server's state again and picks
 * what is visible. Hiding the sheet, hiding the window under it, quitting and destruction all stop
 * the server, while a minimise leaves it running. A flag for the current presentation keeps a
 * restore from starting it twice.
 */
#include "SorrelbyApp/views/sharing/HTMLQRSheet.h"

#include "SorrelbyApp/views/sharing/QRCodeImage.h"
#include "SorrelbyApp/views/widgets/SheetColumn.h"
#include "SorrelbyApp/views/widgets/Spinner.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace Sorrelby {

namespace {

constexpr const char* noPicture = "Couldn't draw a QR code for this address.";

// A symbol before a text that may change.
QWidget* symbolRow(const char* symbol, const QColor& color, QLabel*& text, const QFont& font, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(row);
    icon->setPixmap(Symbols::pixmap(symbol, color, 16, parent->devicePixelRatioF()));
    icon->setFixedSize(16, 16);
    icon->setProperty("symbol", QString(symbol));
    layout->addWidget(icon, 0, Qt::AlignTop);
    // The label goes into the caller's pointer, so refresh can change its text later while the
    // icon stays as made here.
    text = new QLabel(row);
    ViewStyle::makePlain(*text);
    text->setWordWrap(true);
    text->setFont(font);
    ViewStyle::setTextColor(*text, color);
    layout->addWidget(text, 1);
    return row;
}

} // namespace

QString HTMLQRSheet::hitText(qint64 hits)
{
    // Zero or less gives an empty string, 1 gives "Opened once" and 3 gives "Opened 3 times".
    if (hits < 1)
        return {};
    return hits == 1 ? QString("Opened once") : "Opened " + QString::number(hits) + " times";
}

HTMLQRSheet::Look HTMLQRSheet::pageLook(const QString& deviceWord)
{
    Look look;
    look.instruction = "Point the " + deviceWord +
                       "'s camera at the code and tap the link. The page opens in Safari; keep it open while you work "
                       "through it.";
    look.note = "Same Wi-Fi network needed. Served only while this window is open, only on your network.";
    return look;
}

HTMLQRSheet::HTMLQRSheet(const QString& title, std::string html, std::string fileName, const QString& deviceWord,
                         QWidget* parent, LocalShareServer::AddressProvider address)
    : HTMLQRSheet(title, std::move(html), std::move(fileName), pageLook(deviceWord), parent, std::move(address))
{
}

// The other constructor ends up here with the look made by pageLook. Error row, code and starting
// row are all put in the column now, and refresh shows one of them at a time.
HTMLQRSheet::HTMLQRSheet(const QString& title, std::string html, std::string fileName, Look look, QWidget* parent,
                         LocalShareServer::AddressProvider address)
    : QDialog(parent), m_server(std::move(address)), m_html(std::move(html)), m_fileName(std::move(fileName)),
      m_look(std::move(look)), m_title(new QLabel(title, this))
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(ViewStyle::escapedForWindowTitle(title));
    SheetColumn* body = SheetColumn::fill(*this, m_look.width, 14);
    QVBoxLayout* column = body->column();

    ViewStyle::makePlain(*m_title);
    m_title->setWordWrap(true);
    QFont heading = ViewStyle::title3Font(font());
    heading.setWeight(QFont::DemiBold);
    m_title->setFont(heading);
    column->addWidget(m_title);

    const QFont callout = ViewStyle::calloutFont(font());
    m_error = symbolRow("exclamationmark.triangle", ViewStyle::color(ViewStyle::Tint::orange), m_errorText, font(),
                        this);
    column->addWidget(m_error);

    m_code = new QWidget(this);
    auto* codeRow = new QHBoxLayout(m_code);
    codeRow->setContentsMargins(0, 0, 0, 0);
    codeRow->setSpacing(18);
    m_picture = new QLabel(m_code);
    m_picture->setFixedSize(m_look.pictureSide, m_look.pictureSide);
    codeRow->addWidget(m_picture, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(10);
    texts->addWidget(SheetColumn::wrappingText(m_look.instruction, font(), std::nullopt, m_code));
    texts->addWidget(SheetColumn::wrappingText(m_look.note, callout, ViewStyle::secondaryText(palette()), m_code));
    if (m_look.showsAddress) {
        // Selectable, so that the owner can copy it; an address has no spaces, so it may break anywhere.
        m_address = new QTextEdit(m_code);
        m_address->setReadOnly(true);
        m_address->setAcceptRichText(false);
        m_address->setFrameShape(QFrame::NoFrame);
        // Neither scroll bar is needed, because refresh sets the height to fit the whole wrapped
        // address.
        m_address->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_address->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_address->setWordWrapMode(QTextOption::WrapAnywhere);
        m_address->viewport()->setAutoFillBackground(false);
        m_address->document()->setDocumentMargin(0);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(ViewStyle::captionFont(font()).pointSizeF());
        m_address->setFont(mono);
        QPalette colours = m_address->palette();
        colours.setColor(QPalette::Text, ViewStyle::secondaryText(palette()));
        colours.setColor(QPalette::Base, Qt::transparent);
        m_address->setPalette(colours);
        // What is left beside the picture: a look 520 wide with a picture of 180 leaves 520 - 40 -
        // 180 - 18 = 282. The 18 matches the spacing of the code row, so change both together.
        // Being fixed, the width holds before the layout has run, and refresh relies on it to
        // measure the text.
        m_address->setFixedWidth(m_look.width - 40 - m_look.pictureSide - 18);
        m_address->setAccessibleName("Address");
        texts->addWidget(m_address);
    }
    m_hits = symbolRow("checkmark.circle.fill", ViewStyle::color(ViewStyle::Tint::green), m_hitText, callout, m_code);
    texts->addWidget(m_hits);
    texts->addStretch(1);
    codeRow->addLayout(texts, 1);
    column->addWidget(m_code);

    m_starting = new QWidget(this);
    auto* startingRow = new QHBoxLayout(m_starting);
    startingRow->setContentsMargins(0, 0, 0, 0);
    startingRow->setSpacing(8);
    startingRow->addWidget(new Spinner(Spinner::Size::small, m_starting));
    auto* starting = new QLabel("Starting\u2026", m_starting);
    ViewStyle::setTextColor(*starting, ViewStyle::secondaryText(palette()));
    startingRow->addWidget(starting);
    startingRow->addStretch(1);
    column->addWidget(m_starting);

    m_done = new QPushButton("Done", this);
    m_done->setDefault(true);
    m_done->setAutoDefault(true);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    footer->addWidget(m_done);
    column->addLayout(footer);

    // One slot does for all three, since refresh takes nothing from the signal and reads address,
    // error and hits itself; the order they arrive in doesn't matter.
    for (auto signal : {&LocalShareServer::urlChanged, &LocalShareServer::errorChanged, &LocalShareServer::hitsChanged})
        connect(&m_server, signal, this, &HTMLQRSheet::refresh);
    // Quitting or closing the window under the sheet takes the page off the network too.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { endPresentation(); });
    // The window's own hide event reaches eventFilter through this.
    if (parent && parent->window())
        parent->window()->installEventFilter(this);
    setAccessibleName(title);
    // Has to come last, as it uses the widgets made above. With no address and no error yet, it
    // leaves the starting row on show.
    refresh();
}

// Stopped in the body, while the labels still exist, so a signal sent on stopping would still find
// them in refresh.
HTMLQRSheet::~HTMLQRSheet() { m_server.stop(); }

void HTMLQRSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A restore after a minimise shows the sheet again too: that one finds its server still serving.
    if (!m_presented) {
        // Cleared again by endPresentation, so a sheet that was closed and is shown once more
        // starts its server anew.
        m_presented = true;
        m_server.start(pageToServe(), m_fileName);
    }
}

void HTMLQRSheet::hideEvent(QHideEvent* event)
{
    // A hide the system sends (a minimise) is not the sheet going away; every other is.
    if (!event->spontaneous())
        endPresentation();
    QDialog::hideEvent(event);
}

// May run twice for one closing: eventFilter calls it, then reject hides the sheet and hideEvent
// calls it again. Whatever is added here must stand being repeated.
void HTMLQRSheet::endPresentation()
{
    m_presented = false;
    m_server.stop();
}

bool HTMLQRSheet::eventFilter(QObject* watched, QEvent* event)
{
    // The sheet goes with the window under it; that window minimised, both stay and the page is still served.
    if (parentWidget() && watched == parentWidget()->window() && event->type() == QEvent::Hide &&
        !event->spontaneous()) {
        endPresentation();
        // Only a sheet still on show is rejected, so one already closed doesn't finish a second
        // time.
        if (isVisible())
            reject();
    }
    // The hide is watched, not swallowed: the event goes on to the window as usual.
    return QDialog::eventFilter(watched, event);
}

// Exactly one of three parts shows. An error, or an address no code could be drawn for, shows the
// error row, even if an address is there too; an address with its picture shows the code; neither
// address nor error shows the starting row.
void HTMLQRSheet::refresh()
{
    std::optional<QImage> image;
    const auto& url = m_server.url();
    if (url)
        image = QRCodeImage::make(*url, QRCodeImage::applicationIcon(128), devicePixelRatioF());
    const bool failed = m_server.error().has_value() || (url && !image);
    m_error->setVisible(failed);
    // Set on every pass, but seen only when the row is visible; without a server error the one
    // failure left is the missing picture.
    m_errorText->setText(m_server.error() ? QString::fromStdString(*m_server.error()) : QString(noPicture));
    m_code->setVisible(!failed && image.has_value());
    m_starting->setVisible(!failed && !image);
    if (image && !failed) {
        // Every module stays sharp: scaled without smoothing, on white with rounded corners.
        const qreal ratio = devicePixelRatioF();
        // Counted in device pixels: a side of 180 at a ratio of 1.5 makes a picture of 270.
        const int pixels = qRound(m_look.pictureSide * ratio);
        QImage scaled = image->scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        QPixmap picture(pixels, pixels);
        picture.fill(Qt::transparent);
        {
            // The block ends the painter before the pixmap is altered and handed to the label.
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(0, 0, pixels, pixels), 8 * ratio, 8 * ratio);
            painter.setClipPath(clip);
            painter.fillRect(QRect(0, 0, pixels, pixels), Qt::white);
            painter.drawImage(QPoint(0, 0), scaled);
        }
        // Set after painting, because the drawing above counts in device pixels; set earlier, the
        // painter would scale everything by the ratio again. The 270 pixels now show as 180.
        picture.setDevicePixelRatio(ratio);
        m_picture->setPixmap(picture);
        m_picture->setAccessibleName("QR code for " + QString::fromStdString(*url));
    }
    if (m_address) {
        const QString address = url ? QString::fromStdString(*url) : QString();
        // Setting the text drops the selection, so an unchanged address is left alone; otherwise
        // each new hit would undo what the owner had selected to copy.
        if (m_address->toPlainText() != address)
            m_address->setPlainText(address);
        // The wrapping width must be set before the size is asked for, as the height follows from
        // it. Rounding up, 31.2 to 32, keeps the last line from being cut.
        m_address->document()->setTextWidth(m_address->width());
        m_address->setFixedHeight(static_cast<int>(std::ceil(m_address->document()->size().height())));
    }
    m_hitText->setText(hitText(m_server.hits()));
    // The same limit as in hitText, so the tick never stands beside an empty text.
    m_hits->setVisible(m_server.hits() >= 1);
}

} // namespace Sorrelby
