/*
 * Checks QR pictures by reading them back with zbar, and checks the sheet that shows such a code
 * while a local server offers one page. The picture tests compare decoded text with the text
 * drawn, and sample pixels for the layout. The sheet tests run a real server on the loopback
 * address and fetch from it as a phone would. Starting the server and updating the labels take
 * turns of the event loop, so tests pump until a condition holds before they read an address or a
 * label. A server lasts for one showing of its sheet, so an address has to be copied before the
 * sheet closes.
 */
#include "SorrelbyApp/model/LoopbackClient.h"
#include "SorrelbyApp/model/ModelTestSupport.h"

#include "SorrelbyApp/views/sharing/HTMLQRSheet.h"
#include "SorrelbyApp/views/sharing/QRCodeImage.h"
#include "SorrelbyApp/views/sharing/ShareSheetCheck.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QTest>


#include <zbar.h>


namespace Sorrelby {
namespace {

using ModelTest::pumpUntil;
using namespace std::chrono_literals;

// What zbar reads in the picture (each symbol's text, one per line); empty when it finds none.
std::string decoded(const QImage& picture)
{
    // A white surround as wide as the quiet zone, as any screen around the sheet's code gives.
    QImage framed(picture.width() + 80, picture.height() + 80, QImage::Format_Grayscale8);
    // The extra 80 pixels are 40 on each side: a 300-pixel picture sits in a 380-pixel frame.
    framed.fill(Qt::white);
    {
        // The block ends the painter before the pixels are read.
        QPainter painter(&framed);
        painter.drawImage(40, 40, picture.convertToFormat(QImage::Format_ARGB32));
    }
    // QImage pads each row to a multiple of four bytes, so a 381-pixel row takes 384. zbar expects
    // rows without gaps, hence the copy of exactly one width per row.
    std::vector<unsigned char> bytes;
    for (int y = 0; y < framed.height(); ++y)
        bytes.insert(bytes.end(), framed.constScanLine(y), framed.constScanLine(y) + framed.width());
    zbar::ImageScanner scanner;
    // Everything is switched off first and QR alone switched on after; the other order would
    // disable QR as well. Binary mode returns the bytes without guessing a character set.
    scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
    zbar::Image image(static_cast<unsigned>(framed.width()), static_cast<unsigned>(framed.height()), "Y800",
                      bytes.data(), bytes.size());
    scanner.scan(image);
    std::string text;
    // A stray second symbol adds a line, so the callers' exact comparisons also rule out false
    // readings.
    for (auto symbol = image.symbol_begin(); symbol != image.symbol_end(); ++symbol)
        text += (text.empty() ? "" : "\n") + symbol->get_data();
    // The image only borrowed the buffer; the text has been copied out by now.
    image.set_data(nullptr, 0);
    return text;
}

// Has the same shape as the random tokens below: 22 letters, digits, hyphens and underscores.
const std::string token = "Zq3xV9_bL0-kTn2Wp8RsYA";

TEST(QRCodeImageTest, ThePicturesDecodeToTheirText)
{
    const struct {
        std::string text;
        // Which variants to try for this text: without the icon, with it, or both.
        std::vector<bool> icon;
    } cases[] = {
        {"http://192.168.100.200:65535/" + token + "/Apps%20to%20install%20on%20a%20new%20iPod%20touch.html",
         {false, true}},
        {"http://10.0.0.5:8080/" + token + "/", {false, true}},
        {"http://192.168.1.20:54321/" + token + "/Caf%C3%A9%20%E2%80%94%20privacy%20steps.html", {false, true}},
    };
    const QImage icon = QRCodeImage::applicationIcon(128);
    ASSERT_FALSE(icon.isNull());
    for (const auto& [text, icons] : cases)
        for (const bool withIcon : icons)
            for (const qreal ratio : {1.0, 2.0}) {
                const auto picture = QRCodeImage::make(text, withIcon ? std::optional(icon) : std::nullopt, ratio);
                ASSERT_TRUE(picture) << text;
                EXPECT_EQ(decoded(*picture), text) << text << (withIcon ? " with the icon" : "") << " at " << ratio;
            }
}

// An icon drawn across the middle of a larger symbol reads as a pattern of its own to a decoder; the code
// has to read whatever address and token the server picks.
TEST(QRCodeImageTest, EveryAddressReadsUnderTheIcon)
{
    const QImage icon = QRCodeImage::applicationIcon(128);
    // A fixed seed repeats the same draws on each run, so a failure can be reproduced.
    QRandomGenerator random(46);
    const auto randomToken = [&] {
        static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        std::string drawn;
        // The alphabet has 64 characters, and bounded(64) gives 0 to 63, so the terminating null
        // is never picked.
        for (int i = 0; i < 22; ++i)
            drawn += alphabet[random.bounded(64)];
        return drawn;
    };
    // Names of different lengths give symbols of different sizes, which changes the modules the
    // icon covers.
    const std::string names[] = {
        "",
        "Free%20up%20space.html",
        "Missing%20apps.html",
        "Privacy%20checklist.html",
        "Apps%20to%20install%20on%20a%20new%20iPod%20touch.html",
        "Caf%C3%A9%20%E2%80%94%20privacy%20steps.html",
        "Authenticator%20%26%20Passwords%20for%20Work%20privacy%20steps.html",
    };
    for (int round = 0; round < 4; ++round)
        for (const std::string& name : names) {
            // The port runs from 1024 to 1024 + 64511 = 65535.
            const std::string text = "http://192.168." + std::to_string(random.bounded(256)) + "." +
                                     std::to_string(random.bounded(256)) + ":" +
                                     std::to_string(1024 + random.bounded(64512)) + "/" + randomToken() + "/" + name;
            // Four rounds over seven names give 28 addresses, with even rounds at ratio 1 and odd
            // ones at 2.
            const qreal ratio = round % 2 ? 2.0 : 1.0;
            const auto picture = QRCodeImage::make(text, icon, ratio);
            ASSERT_TRUE(picture) << text;
            EXPECT_EQ(decoded(*picture), text) << text << " at " << ratio << ", "
                                               << QRCodeImage::modules(text)->size() << " modules";
        }
}

TEST(QRCodeImageTest, Geometry)
{
    // The shortest texts take the smallest symbol, 21 modules.
    const auto rows = QRCodeImage::modules("a");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 21u);
    const auto picture = QRCodeImage::make("a", std::nullopt, 1);
    ASSERT_TRUE(picture);
    // 21 modules of 12 pixels make 252, and a quiet zone of 24 on both sides brings that to 300.
    // The sampling below relies on these numbers.
    EXPECT_EQ(picture->size(), QSize(300, 300));
    EXPECT_EQ(QRCodeImage::make("a", std::nullopt, 2)->size(), QSize(600, 600));

    // Only pure white passes, so a pixel blended at the edge of a dot counts as dark.
    const auto white = [&](double x, double y) { return picture->pixelColor(int(x), int(y)) == QColor(Qt::white); };
    const int n = 21;
    // No dot in the cleared centre: every module centre within 0.11 × N of the middle is white.
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            // The centre of a module in pixels: column 10 gives 24 + 120 + 6 = 150, the middle of
            // the picture.
            const double x = 24 + 12 * c + 6, y = 24 + 12 * r + 6;
            // The limit is 0.11 × 21 = 2.31 modules. Two steps across and one down is 2.24 away
            // and must be clear; two and two is 2.83 and isn't checked.
            if (std::hypot(r + 0.5 - n / 2.0, c + 0.5 - n / 2.0) < 0.11 * n) {
                EXPECT_TRUE(white(x, y)) << r << "," << c;
            }
        }
    // A finder corner is the ring and its centre alone: the gap between them is white, whatever modules
    // the symbol has there.
    for (const auto& [r0, c0] : {std::pair{0, 0}, std::pair{0, n - 7}, std::pair{n - 7, 0}}) {
        // Top left pixel of a finder corner, seven modules wide; the far ones start at module 14.
        const double left = 24 + 12 * c0, top = 24 + 12 * r0;
        // 42 pixels down is the corner's middle row. Across it, 6, 18 and 42 are the centres of
        // modules 0, 1 and 3: ring, gap and centre.
        EXPECT_FALSE(white(left + 6, top + 42)) << "the ring";
        EXPECT_TRUE(white(left + 18, top + 42)) << "the gap";
        EXPECT_FALSE(white(left + 42, top + 42)) << "the centre";
    }
    EXPECT_TRUE(white(2, 2)) << "the quiet zone";
}

// One GET of `url` while this thread runs the sheet; false when refused.
bool fetch(const std::string& url)
{
    const auto address = LoopbackClient::split(url);
    // Any reply other than a refusal counts, even an error page, so this shows that the port
    // answers and not that the page is right.
    return LoopbackClient::exchange(address.host, address.port, "GET " + address.path + " HTTP/1.0\r\n\r\n") !=
           "(refused)";
}

// Hidden labels are passed over, so a null result means the user can't see that exact text.
QLabel* labelWithText(QWidget& root, const QString& text)
{
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->text() == text && label->isVisible())
            return label;
    return nullptr;
}

TEST(HTMLQRSheetTest, ServesWhileOpenAndCountsTheOpenings)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    // The last argument supplies the host address for the link; loopback keeps the test off the
    // network.
    auto* sheet = new HTMLQRSheet("Send to iPhone", "<p>steps</p>", "Free up space.html", "iPhone", &window,
                                  [] { return std::optional<std::string>("127.0.0.1"); });
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Closing deletes this sheet, so the guarded pointer tells when it has gone; the plain one
    // must not be used after that.
    QPointer<HTMLQRSheet> alive(sheet);
    EXPECT_FALSE(sheet->server().isRunning()) << "nothing is served before the sheet shows";
    sheet->show();
    ASSERT_TRUE(pumpUntil([&] { return sheet->server().url().has_value(); }));
    const std::string url = *sheet->server().url();
    EXPECT_TRUE(url.ends_with("/Free%20up%20space.html"));
    EXPECT_FALSE(sheet->addressText()) << "a page's sheet shows the address only as its code";

    // The picture is found by its accessible name, which must hold the full address.
    QLabel* picture = nullptr;
    for (QLabel* label : sheet->findChildren<QLabel*>())
        if (label->accessibleName() == "QR code for " + QString::fromStdString(url))
            picture = label;
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->isVisible());
    // Decodes the whole sheet as drawn, so its scaling and surroundings are tested along with the
    // code.
    EXPECT_EQ(decoded(sheet->grab().toImage()), url) << "the code reads the address as built";

    EXPECT_TRUE(fetch(url));
    EXPECT_TRUE(pumpUntil([&] { return labelWithText(*sheet, "Opened once"); }));
    EXPECT_TRUE(fetch(url));
    EXPECT_TRUE(pumpUntil([&] { return labelWithText(*sheet, "Opened 2 times"); }));

    QTest::keyClick(sheet, Qt::Key_Escape);
    // Deletion on close is deferred to the event loop, so it has to be pumped.
    EXPECT_TRUE(pumpUntil([&] { return alive.isNull(); }));
    EXPECT_FALSE(fetch(url)) << "the port is closed with the sheet";
}

TEST(HTMLQRSheetTest, ClosingTheWindowUnderItStopsServing)
{
    QWidget window;
    window.show();
    // Declared after its parent window, so it is destroyed first and the window never tries to
    // delete an object on the stack.
    HTMLQRSheet sheet("T", "x", "x.html", "iPad", &window, [] { return std::optional<std::string>("127.0.0.1"); });
    sheet.show();
    ASSERT_TRUE(pumpUntil([&] { return sheet.server().isRunning(); }));
    window.close();
    // There is no pumping in between: the server must have stopped by the time close returns.
    EXPECT_FALSE(sheet.server().isRunning());
}

TEST(HTMLQRSheetTest, AMinimiseEndsNoShareAndEachPresentationHasItsOwnServer)
{
    QWidget window;
    window.show();
    HTMLQRSheet sheet("T", "<p>page</p>", "x.html", "iPad", &window,
                      [] { return std::optional<std::string>("127.0.0.1"); });
    sheet.show();
    ShareSheetCheck::expectServesWhileShown(sheet);

    // Copied because the next showing gets a different address to compare with it.
    const std::string shown = *sheet.server().url();
    sheet.accept();
    EXPECT_FALSE(sheet.server().isRunning());
    sheet.show();
    ASSERT_TRUE(pumpUntil([&] { return sheet.server().url().has_value(); }));
    EXPECT_NE(*sheet.server().url(), shown);
    EXPECT_EQ(LoopbackClient::body(LoopbackClient::get(*sheet.server().url())), "<p>page</p>");
    // The single GET above is the first of this showing, so the count starts afresh.
    EXPECT_TRUE(pumpUntil([&] { return labelWithText(sheet, "Opened once"); }));

    // The sheet goes with the window under it, and comes back with a server of its own.
    const std::string before = *sheet.server().url();
    window.close();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_FALSE(sheet.server().isRunning());
    EXPECT_EQ(LoopbackClient::get(before), "(refused)");
    window.show();
    sheet.show();
    ASSERT_TRUE(pumpUntil([&] { return sheet.server().url().has_value(); }));
    EXPECT_TRUE(fetch(*sheet.server().url()));
    // The placeholder must have given way once there is an address.
    EXPECT_FALSE(labelWithText(sheet, "Starting\u2026"));
}

TEST(HTMLQRSheetTest, AnAddressTooLongForACodeSaysSo)
{
    QWidget window;
    window.show();
    // The name becomes part of the address, and 3000 characters are more than the largest QR
    // symbol can hold as bytes (2953).
    HTMLQRSheet sheet("T", "x", std::string(3000, 'n') + ".html", "iPad", &window,
                      [] { return std::optional<std::string>("127.0.0.1"); });
    sheet.show();
    // The server starts all the same; only the drawing of the code fails.
    ASSERT_TRUE(pumpUntil([&] { return sheet.server().url().has_value(); }));
    EXPECT_FALSE(QRCodeImage::make(*sheet.server().url(), std::nullopt));
    EXPECT_TRUE(labelWithText(sheet, "Couldn't draw a QR code for this address."));
    EXPECT_FALSE(labelWithText(sheet, "Starting\u2026"));
}

TEST(HTMLQRSheetTest, WithoutAnAddressTheSentenceShows)
{
    QWidget window;
    window.show();
    // With no address to offer, the sheet must show the server's sentence in place of the
    // placeholder.
    HTMLQRSheet sheet("T", "x", "x.html", "iPad", &window, [] { return std::optional<std::string>(); });
    sheet.show();
    EXPECT_TRUE(pumpUntil([&] { return labelWithText(sheet, LocalShareServer::noAddress); }));
    EXPECT_FALSE(labelWithText(sheet, "Starting\u2026"));
    // No openings give an empty text, one has its own wording, and larger counts use the number.
    EXPECT_EQ(HTMLQRSheet::hitText(0), "");
    EXPECT_EQ(HTMLQRSheet::hitText(1), "Opened once");
    EXPECT_EQ(HTMLQRSheet::hitText(12), "Opened 12 times");
}

} // namespace
} // namespace Sorrelby
