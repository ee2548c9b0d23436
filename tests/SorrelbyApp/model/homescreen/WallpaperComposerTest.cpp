#include "SorrelbyApp/model/homescreen/WallpaperComposer.h"

#include "SorrelbyApp/model/homescreen/FloatImage.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QPainter>
#include <QTransform>

#include <cmath>
#include <vector>

namespace Sorrelby {
namespace {

namespace WC = WallpaperComposer;
using Choice = WC::Choice;
using Set = DeviceCore::DeviceSession::WallpaperSet;

QImage solid(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Top half one colour, bottom half another: tells an upright picture from a turned one.
QImage halves(int width, int height, QColor top, QColor bottom)
{
    QImage image = solid(width, height, bottom);
    QPainter painter(&image);
    painter.fillRect(0, 0, width, height / 2, top);
    return image;
}

// Black and white squares of `cell` pixels.
QImage checkerboard(int width, int height, int cell)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, ((x / cell + y / cell) % 2) ? 0xffffffff : 0xff000000);
    return image;
}

DeviceCore::Bytes png(const QImage& image) { return *WC::pngData(image); }

QImage decoded(const DeviceCore::Bytes& bytes) { return *WC::decode(bytes); }

TEST(WallpaperComposerTest, WithoutAUsablePreviewTheFilesAreTakenAsTheyAre)
{
    const DeviceCore::Bytes notAnImage{'n', 'o', 'p', 'e'};
    const DeviceCore::Bytes lock = png(solid(10, 20, Qt::red));
    const struct {
        const char* label;
        Set set;
        std::optional<WC::Result> result;
    } cases[] = {
        {"home file, not even a picture", {notAnImage, lock, std::nullopt}, WC::Result{notAnImage, Choice::home, -1}},
        {"no home file", {std::nullopt, lock, std::nullopt}, WC::Result{lock, Choice::lock, -1}},
        {"an undecodable preview counts as none", {std::nullopt, lock, notAnImage}, WC::Result{lock, Choice::lock, -1}},
        // A picture whose thumbnail would be 48,000 rows tall counts as undecodable.
        {"a needle of a preview", {std::nullopt, lock, png(solid(1, 2000, Qt::blue))}, WC::Result{lock, Choice::lock, -1}},
        {"nothing at all", {std::nullopt, std::nullopt, std::nullopt}, std::nullopt},
        // A preview that decodes but gives no thumbnail (0 rows) gives nothing, even with the files.
        {"a preview too wide for a thumbnail", {notAnImage, lock, png(solid(2000, 20, Qt::blue))}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WC::compose(c.set, {}), c.result) << c.label;
}

TEST(WallpaperComposerTest, TheCandidateRule)
{
    using Scored = WC::Scored;
    const Scored home{Choice::home, 20, false};
    const Scored lock{Choice::lock, 20, false};
    const struct {
        std::vector<Scored> scored;
        std::optional<Scored> chosen;
    } cases[] = {
        {{home, {Choice::blurredLock, 14, true}}, Scored{Choice::blurredLock, 14, true}}, // 14 < 15
        {{home, {Choice::blurredLock, 15, true}}, home},
        {{home, lock}, home}, // equal scores: the earlier
        {{{Choice::home, 21, false}, lock}, lock},
        {{{Choice::blurredLock, 90, true}}, Scored{Choice::blurredLock, 90, true}},
        {{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WC::choose(c.scored), c.chosen);
}

TEST(WallpaperComposerTest, APictureCloseEnoughIsUsedAndOneAtTheLimitIsRebuilt)
{
    const DeviceCore::Bytes preview = png(solid(100, 200, QColor(100, 100, 100)));
    // Solid colours differ by the same amount in every pixel: the score is that amount.
    const DeviceCore::Bytes close = png(solid(50, 100, QColor(123, 123, 123)));
    const DeviceCore::Bytes limit = png(solid(50, 100, QColor(124, 124, 124)));

    const auto taken = WC::compose({close, std::nullopt, preview}, {});
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->choice, Choice::home);
    EXPECT_EQ(taken->png, close);
    EXPECT_NEAR(taken->score, 23, 0.01);

    const auto rebuilt = WC::compose({limit, std::nullopt, preview}, {});
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->choice, Choice::rebuilt);
    EXPECT_NEAR(rebuilt->score, 24, 0.01);
    EXPECT_EQ(decoded(rebuilt->png).size(), QSize(440, 880));
}

TEST(WallpaperComposerTest, ATurnedPictureScoresTurnedButIsReturnedAsItIs)
{
    const QImage upright = halves(120, 240, Qt::red, Qt::blue);
    const DeviceCore::Bytes turned = png(upright.transformed(QTransform().rotate(90)));
    const auto result = WC::compose({turned, std::nullopt, png(upright)}, {});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->choice, Choice::home);
    EXPECT_EQ(result->png, turned);
    EXPECT_LT(result->score, 2);

    // Turned clockwise, the top half lies on the right.
    const auto small = WC::thumbnail(upright, 24, 0.1, 1);
    ASSERT_TRUE(small);
    const std::size_t rightEdge = 4 * (5 * 24 + 23);
    EXPECT_GT((*small)[rightEdge], 200);     // red
    EXPECT_LT((*small)[rightEdge + 2], 50);  // not blue
}

TEST(WallpaperComposerTest, APhoneSizedPreviewOfTheBlurredLockScreen)
{
    // Squares of about two thumbnail pixels: the plain thumbnail keeps some of them, the blurred one none.
    const QImage lock = checkerboard(1290, 2796, 108);
    // What the phone shows: the Lock Screen blurred nearly flat.
    const QImage preview = solid(1290, 2796, QColor(128, 128, 128));
    EXPECT_EQ(WC::thumbnailHeight(preview.size()), 52);
    EXPECT_EQ(WC::thumbnail(preview, 52, WC::thumbnailBlur)->size(), 24u * 52 * 4);

    const auto result = WC::compose({std::nullopt, png(lock), png(preview)}, {});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->choice, Choice::blurredLock);
    EXPECT_LT(result->score, WC::acceptance);
    const QImage output = decoded(result->png);
    EXPECT_EQ(output.size(), QSize(645, 1398));
    // Blurred with sigma 32.25, the squares (54 pixels at this size) have faded to near grey.
    for (const QPoint at : {QPoint(322, 699), QPoint(349, 699), QPoint(322, 726)})
        EXPECT_NEAR(output.pixelColor(at).red(), 128, 40) << at.x() << "," << at.y();

    const auto rebuilt = WC::rebuild(preview, {});
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->size(), QSize(440, 954));
}

TEST(WallpaperComposerTest, ARebuildPaintsOutWhatTheHomeScreenCovers)
{
    // A smooth left-to-right ramp with a dark tile in the middle, which the covered area names.
    QImage preview(440, 880, QImage::Format_RGB32);
    for (int y = 0; y < preview.height(); ++y)
        for (int x = 0; x < preview.width(); ++x)
            preview.setPixelColor(x, y, QColor(80 + x / 4, 120, 160));
    {
        QPainter painter(&preview);
        painter.fillRect(200, 400, 40, 40, Qt::black);
        painter.fillRect(100, 600, 8, 8, Qt::black); // a speck, not covered
    }
    const auto rebuilt = WC::rebuild(preview, {QRectF(190 / 440.0, 390 / 880.0, 60 / 440.0, 60 / 880.0)});
    ASSERT_TRUE(rebuilt);
    const QColor filled = rebuilt->pixelColor(220, 420);
    EXPECT_NEAR(filled.red(), 80 + 220 / 4, 15);
    EXPECT_NEAR(filled.green(), 120, 15);
    EXPECT_NEAR(filled.blue(), 160, 15);
    // Far from the tile the picture is kept.
    EXPECT_NEAR(rebuilt->pixelColor(40, 100).red(), 90, 4);

    // Small details are painted out whether covered or not; without covered areas the large tile, flat
    // inside, keeps its middle.
    EXPECT_NEAR(rebuilt->pixelColor(104, 604).red(), 80 + 104 / 4, 15);
    const auto uncovered = WC::rebuild(preview, {});
    ASSERT_TRUE(uncovered);
    EXPECT_NEAR(uncovered->pixelColor(104, 604).red(), 80 + 104 / 4, 15);
    EXPECT_LT(uncovered->pixelColor(220, 420).red(), 30);
}

TEST(WallpaperComposerTest, DistancesAreThe30thPercentileOfColourDifferences)
{
    std::vector<std::uint8_t> first, second;
    for (int i = 0; i < 10; ++i) {
        first.insert(first.end(), {50, 50, 50, 255});
        const auto grey = static_cast<std::uint8_t>(50 + i);
        second.insert(second.end(), {grey, grey, grey, static_cast<std::uint8_t>(i * 20)}); // alpha ignored
    }
    EXPECT_NEAR(*WC::distance(first, second), 2, 1e-12); // index ⌊9 × 0.3⌋
    EXPECT_EQ(WC::distance({}, {}), std::nullopt);
    EXPECT_EQ(WC::distance(first, {1, 2, 3, 4}), std::nullopt);
    const std::vector<std::uint8_t> red{255, 0, 0, 255}, black{0, 0, 0, 255};
    EXPECT_NEAR(*WC::distance(red, black), 255 / std::sqrt(3.0), 1e-9);
}

TEST(WallpaperComposerTest, ChoicesReadBackOnlyFromTheirExactNames)
{
    for (Choice choice : {Choice::home, Choice::lock, Choice::blurredLock, Choice::rebuilt})
        EXPECT_EQ(WC::choiceFromRawValue(WC::rawValue(choice)), choice);
    EXPECT_EQ(WC::choiceFromRawValue("Home"), std::nullopt);
    EXPECT_EQ(WC::rgbaPixels(solid(3, 3, Qt::green), 2, 1)->size(), 8u);
}

TEST(FloatImageTest, BlursKeepFlatAreasAndSpreadLikeTheirSigma)
{
    FloatImage flat(30, 20, 3, 0.25f);
    const FloatImage flatBlurred = flat.blurred(35.2);
    EXPECT_NEAR(flatBlurred.at(1, 0, 0), 0.25f, 1e-5); // edges extended: nothing dark creeps in
    EXPECT_NEAR(flatBlurred.at(2, 29, 19), 0.25f, 1e-5);

    for (double sigma : {1.2, 35.2}) {
        FloatImage impulse(1201, 1, 1);
        impulse.at(0, 600, 0) = 1;
        const FloatImage spread = impulse.blurred(sigma);
        double total = 0, variance = 0;
        for (int x = 0; x < spread.width(); ++x) {
            total += spread.at(0, x, 0);
            variance += spread.at(0, x, 0) * (x - 600.0) * (x - 600.0);
        }
        EXPECT_NEAR(total, 1, 1e-4) << sigma;
        EXPECT_NEAR(std::sqrt(variance / total), sigma, sigma * 0.05) << sigma;
    }
}

TEST(FloatImageTest, TheMaximumReachesADisc)
{
    FloatImage dot(41, 41, 1);
    dot.at(0, 20, 20) = 1;
    const FloatImage disc = dot.maximum(8.8);
    const struct {
        int dx, dy;
        bool lit;
    } cases[] = {{0, 8, true}, {0, 9, false}, {8, 3, true}, {8, 4, false}, {6, 6, true}, {7, 6, false}, {-8, -3, true}};
    for (const auto& c : cases)
        EXPECT_EQ(disc.at(0, 20 + c.dx, 20 + c.dy) == 1, c.lit) << c.dx << "," << c.dy;
}

} // namespace
} // namespace Sorrelby
