/*
 * Tests where an app icon comes from and how it is scaled and cached. The icon store comes first,
 * then a web image held by the shared loader, then a placeholder. A loopback HTTPS server stands
 * in for the web, so tests can script its replies and count the requests. Loads finish only while
 * the event loop runs, which is why tests wait with loaded() before they look at the outcome. The
 * last test preloads its images and needs no server.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/model/LoopbackHTTPSServer.h"

#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"

#include "SorrelbyApp/model/stores/IconStore.h"

#include <QBuffer>
#include <QPainter>

#include <memory>
#include <vector>

namespace Sorrelby {
namespace {

using Testing::LoopbackHTTPSServer;
using Reply = LoopbackHTTPSServer::Reply;

// Encodes a square of one colour as PNG in memory, so that a test can recognise the icon by its
// colour and serve or store it as raw bytes.
std::string png(QColor colour, int side = 120)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

class AppIconViewTest : public ViewTest::ModelWidgetTest {
protected:
    // Built from the fixture's world, which belongs to the base class and therefore already exists
    // when this member is initialised.
    LoopbackHTTPSServer server{world.root.string()};
    ImageLoader loader;

    void SetUp() override
    {
        HTTPSClient::Options options;
        options.timeout = 5;
        // The loader has to accept the loopback server's own certificate, or its HTTPS requests
        // would fail before any reply is read.
        options.certificateAuthorities = QString::fromStdString(server.certificateFile());
        loader.setOptions(options);
    }

    // Waits until the address is no longer loading. A failed load also ends the wait with true, so
    // callers still have to check the state or the source.
    bool loaded(const QString& address)
    {
        return ViewTest::pumpUntil([&] { return loader.state(address) != ImageLoader::State::loading; }, 10);
    }

    // Puts an icon into the store for one app. Both tests that use it call activate() on the store
    // first.
    void storeIcon(const std::string& bundleID, QColor colour)
    {
        const std::string bytes = png(colour);
        model->iconStore()->store({{bundleID, DeviceCore::Bytes(bytes.begin(), bytes.end())}}, {});
    }
};

TEST_F(AppIconViewTest, TheCornersAndTheDrawnPixelsFollowTheSizeAndTheRatio)
{
    // The radius is 0.22 of the side, 28 * 0.22 = 6.16, and the placeholder's inset is 0.15 of it,
    // 28 * 0.15 = 4.2.
    EXPECT_DOUBLE_EQ(AppIconView::cornerRadius(28), 6.16);
    EXPECT_DOUBLE_EQ(AppIconView::cornerRadius(40), 8.8);
    EXPECT_DOUBLE_EQ(AppIconView::placeholderInset(28), 4.2);

    model->iconStore()->activate("00008120-0000000000000001");
    storeIcon("com.example.notes", Qt::red);
    // Starts on a different value, so that the check below proves pixmap() wrote the source.
    AppIconView::Source source = AppIconView::Source::placeholder;
    const QPixmap sharp = AppIconView::pixmap(model->iconStore().get(), loader, {"com.example.notes", {}}, 28, 2, &source);
    EXPECT_EQ(source, AppIconView::Source::store);
    // 28 points at a ratio of 2 make 56 pixels a side.
    EXPECT_EQ(sharp.size(), QSize(56, 56));
    EXPECT_DOUBLE_EQ(sharp.devicePixelRatio(), 2);

    // Painted at a ratio of 2, the square shows the icon's own colour inside and nothing in the corner.
    QImage canvas(56, 56, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2);
    canvas.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the canvas is read.
        QPainter painter(&canvas);
        AppIconView::paint(painter, QRectF(0, 0, 28, 28), model->iconStore().get(), loader, {"com.example.notes", {}},
                           QPalette());
    }
    // pixelColor() counts device pixels, not points, so (28, 28) is the middle of the 56-pixel
    // canvas. The canvas began transparent, so an alpha of 0 in the corner means nothing was
    // painted there.
    EXPECT_EQ(canvas.pixelColor(28, 28), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(0, 0).alpha(), 0) << "clipped to the rounded outline";
}

TEST_F(AppIconViewTest, TheStoresIconReplacesTheWebImageAtOnce)
{
    server.setFallback(Reply::ok(png(Qt::blue)));
    const QString address = QString::fromStdString(server.url("/icon.png"));
    model->iconStore()->activate("00008120-0000000000000001");
    AppIconView view(model->iconStore().get(), loader);
    view.setIcon({"com.example.notes", address.toStdString()}, 28);
    EXPECT_EQ(view.source(), AppIconView::Source::placeholder) << "while loading";
    ASSERT_TRUE(loaded(address));
    EXPECT_EQ(view.source(), AppIconView::Source::web);

    storeIcon("com.example.notes", Qt::green);
    // No event loop runs between storing the icon and this check, so the view may not depend on a
    // later refresh to report the new source.
    EXPECT_EQ(view.source(), AppIconView::Source::store);

    // Without a store the web image stands, and without a fallback the placeholder.
    AppIconView bare(nullptr, loader);
    // The loader already holds this image, so a new view shows it without waiting.
    bare.setIcon({"com.example.notes", address.toStdString()}, 28);
    EXPECT_EQ(bare.source(), AppIconView::Source::web);
    bare.setIcon({"com.example.notes", std::nullopt}, 28);
    EXPECT_EQ(bare.source(), AppIconView::Source::placeholder);
}

TEST_F(AppIconViewTest, ManyCellsWithOneFallbackMakeOneRequest)
{
    server.setFallback(Reply::ok(png(Qt::blue)));
    const QString address = QString::fromStdString(server.url("/shared.png"));
    std::vector<std::unique_ptr<AppIconView>> cells;
    for (int i = 0; i < 200; ++i) {
        cells.push_back(std::make_unique<AppIconView>(nullptr, loader));
        // Each cell has its own app but the same address, so requests must be shared by address
        // and not by app.
        cells.back()->setIcon({"com.example.app" + std::to_string(i), address.toStdString()}, 28);
        // The result is ignored. Asking every cell while the load is still pending is what would
        // bring out a second request.
        cells.back()->source();
    }
    ASSERT_TRUE(loaded(address));
    for (const auto& cell : cells)
        EXPECT_EQ(cell->source(), AppIconView::Source::web);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(loader.requests(), 1);
}

TEST_F(AppIconViewTest, AFailedLoadGivesThePlaceholderForTheRestOfTheRun)
{
    struct Case {
        const char* what;
        Reply reply;
    };
    // Three different ways to fail: an error status, a good status with a body that does not
    // decode, and a body one byte over the loader's limit.
    const Case cases[] = {
        {"a missing page", Reply::withStatus(404)},
        {"a body that is no image", Reply::ok("<html>not an icon</html>")},
        {"a body over 2 MiB", Reply::ok(std::string(ImageLoader::maximumBytes + 1, 'x'))},
    };
    int path = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.script(c.reply);
        // A failure is remembered for its address, so each case needs a new one to reach the
        // server at all.
        const QString address = QString::fromStdString(server.url("/icon" + std::to_string(++path) + ".png"));
        AppIconView view(nullptr, loader);
        view.setIcon({"com.example.notes", address.toStdString()}, 28);
        view.source();
        ASSERT_TRUE(loaded(address));
        EXPECT_EQ(loader.state(address), ImageLoader::State::failed);
        EXPECT_EQ(view.source(), AppIconView::Source::placeholder);
    }
    const std::size_t asked = server.requests().size();
    // Asks again for the three addresses that failed, icon1 to icon3; the request count must stay
    // where it was.
    for (int i = 1; i <= path; ++i)
        loader.image(QString::fromStdString(server.url("/icon" + std::to_string(i) + ".png")));
    EXPECT_EQ(server.requests().size(), asked) << "never asked again";
}

TEST_F(AppIconViewTest, OnlyHttpsAddressesAreFetched)
{
    for (const char* address : {"http://127.0.0.1/icon.png", "file:///etc/passwd", "data:image/png;base64,AAAA", "icon.png"}) {
        // The refusal comes at once: the state is already failed without any wait, and no request
        // is counted.
        EXPECT_EQ(loader.image(address), nullptr) << address;
        EXPECT_EQ(loader.state(address), ImageLoader::State::failed) << address;
    }
    EXPECT_EQ(loader.requests(), 0);
}

TEST_F(AppIconViewTest, ScaledIconsStayScaledWhileHundredsMoreAreDrawnWithinTheLoadersBudget)
{
    // 300 grid icons at a pixel ratio of 2 take more than Qt's own pixmap cache holds.
    ImageLoader many(400);
    QImage image(120, 120, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    const auto address = [](int i) { return "https://icons.example/" + std::to_string(i) + ".png"; };
    for (int i = 0; i < 300; ++i)
        many.preload(QString::fromStdString(address(i)), image);
    // Draws without a store, so the image comes from the loader. A size of 60 at a ratio of 2
    // gives a pixmap of 120 by 120 pixels.
    const auto draw = [&](ImageLoader& with, int i) {
        return AppIconView::pixmap(nullptr, with, {"com.example.app" + std::to_string(i), address(i)}, 60, 2);
    };
    // The cache key identifies the pixmap's contents. An equal key later means the same scaled
    // pixmap came back; a new key means it was scaled again.
    const qint64 first = draw(many, 0).cacheKey();
    for (int i = 1; i < 300; ++i)
        draw(many, i);
    EXPECT_EQ(draw(many, 0).cacheKey(), first) << "not scaled again";
    // At 4 bytes a pixel one icon takes 57,600 bytes, so 300 of them take 17,280,000.
    EXPECT_GE(many.scaledBytes(), 300u * 120 * 120 * 4);

    // A small budget drops the least recently drawn.
    ImageLoader small(400, 1024 * 1024);
    for (int i = 0; i < 300; ++i)
        small.preload(QString::fromStdString(address(i)), image);
    const qint64 early = draw(small, 0).cacheKey();
    for (int i = 1; i < 300; ++i)
        draw(small, i);
    // 1,048,576 / 57,600 leaves room for 18 icons, so the first is long gone after 299 others. The
    // loader still holds its source image and can scale it afresh.
    EXPECT_LE(small.scaledBytes(), 1024u * 1024);
    EXPECT_NE(draw(small, 0).cacheKey(), early);
    EXPECT_EQ(draw(small, 0).size(), QSize(120, 120));

    // A web image scaled once is drawn again without a fetch after the loader has let the image go.
    ImageLoader one(1);
    one.preload(QString::fromStdString(address(0)), image);
    const qint64 drawn = draw(one, 0).cacheKey();
    // This loader keeps a single image, so the second pushes out the first. The scaled pixmap of
    // the first is kept separately and still counts as a web image.
    one.preload(QString::fromStdString(address(1)), image);
    AppIconView::Source source = AppIconView::Source::placeholder;
    EXPECT_EQ(AppIconView::pixmap(nullptr, one, {"com.example.app0", address(0)}, 60, 2, &source).cacheKey(), drawn);
    EXPECT_EQ(source, AppIconView::Source::web);
    EXPECT_EQ(one.requests(), 0);
}

} // namespace
} // namespace Sorrelby
