/*
 * Checks how one `StorageUsage` is turned into a bar, a legend and explanatory notes. Most tests
 * build the usage with a helper and examine computed geometry, entries or texts, with no painting
 * involved. The bar leaves out segments that have no bytes, while the legend still lists free
 * space in that case. The last test renders a real bar into an image and samples its pixels.
 */
#include "SorrelbyApp/views/overview/StorageLegend.h"
#include "SorrelbyApp/views/overview/StorageReconciliation.h"
#include "SorrelbyApp/views/overview/UsageBar.h"

#include "SorrelbyApp/views/ViewsTestSupport.h"

#include <QImage>
#include <QPainter>

namespace Sorrelby {
namespace {

using Segment = StorageUsage::Segment;

// Decimal, to match the sizes in the expected texts: 30 * GB must read "30 GB".
constexpr std::int64_t GB = 1'000'000'000;

// A segment left out of `bytes` counts as not measured, which is different from a segment measured
// as 0. The figures need not add up to `total`; several tests rely on a gap or an excess.
StorageUsage usage(std::int64_t total, std::map<Segment, std::int64_t> bytes)
{
    StorageUsage made;
    made.total = total;
    made.bytes = std::move(bytes);
    made.appsMeasured = true;
    return made;
}

std::vector<Segment> segmentsOf(const UsageBar::Layout& layout)
{
    std::vector<Segment> segments;
    for (const auto& band : layout.bands)
        segments.push_back(band.segment);
    return segments;
}

// At 400 points for 100 GB, each GB is 4 points wide: 10 GB gives 40, 30 GB gives 120, and 1 MB
// gives 0.004. The segment with 0 bytes gets no band at all.
TEST(StorageViewsTest, TheBarDrawsEachShareAsWideAsItIsWithoutAMinimum)
{
    const StorageUsage u = usage(100 * GB, {{Segment::system, 10 * GB},
                                            {Segment::apps, 30 * GB},
                                            {Segment::data, 0},
                                            {Segment::photos, 1'000'000},
                                            {Segment::available, 50 * GB}});
    const UsageBar::Layout layout = UsageBar::layout(u, QSizeF(400, 44), true);
    // An assertion rather than an expectation, because the lines below index into the bands and
    // would read past the end if one were missing.
    ASSERT_EQ(segmentsOf(layout), (std::vector<Segment>{Segment::system, Segment::apps, Segment::photos,
                                                        Segment::available}));
    EXPECT_EQ(layout.bands[0].rect, QRectF(0, 0, 40, 44));
    EXPECT_EQ(layout.bands[1].rect, QRectF(40, 0, 120, 44));
    // A tiny share stays tiny.
    EXPECT_DOUBLE_EQ(layout.bands[2].rect.width(), 0.004);
    // Each band starts where the one before it ends, so even the 0.004 points of Photos shift the
    // free space: 40 + 120 + 0.004.
    EXPECT_DOUBLE_EQ(layout.bands[3].rect.left(), 160.004);
    // The outline wraps only what is drawn (the free space is half of it, the rest is unaccounted).
    EXPECT_DOUBLE_EQ(layout.outline.width(), 360.004);
    EXPECT_EQ(layout.bands[1].accessibleText, "Apps: 30 GB");
}

TEST(StorageViewsTest, FiguresAboveTheCapacityFillNoMoreThanTheBar)
{
    // A device's figures may add up to more than its capacity; the bar still ends at its width.
    const StorageUsage u = usage(100 * GB, {{Segment::system, 60 * GB}, {Segment::apps, 60 * GB},
                                            {Segment::photos, 60 * GB}, {Segment::available, 50 * GB}});
    const UsageBar::Layout layout = UsageBar::layout(u, QSizeF(400, 44), true);
    // System takes 240 of the 400 points. Apps would need another 240 but is cut to the remaining
    // 160, and the segments after it get no band because no width is left. Earlier segments
    // therefore win when the figures exceed the capacity.
    ASSERT_EQ(segmentsOf(layout), (std::vector<Segment>{Segment::system, Segment::apps}));
    EXPECT_EQ(layout.bands[0].rect, QRectF(0, 0, 240, 44));
    EXPECT_EQ(layout.bands[1].rect, QRectF(240, 0, 160, 44));
    EXPECT_DOUBLE_EQ(layout.outline.width(), 400);
}

// The limit is strict: a band of exactly 60 points has no label. The shares are fractions of 256,
// which binary floating point holds exactly, so rounding can't push the 60-point band over the
// limit.
TEST(StorageViewsTest, OnlyBandsWiderThanSixtyPointsCarryALabel)
{
    // Shares of 120 and 121 out of 256 on a bar 128 points wide: exactly 60 and 60.5 points.
    const StorageUsage u = usage(256 * GB, {{Segment::apps, 120 * GB}, {Segment::photos, 121 * GB},
                                            {Segment::available, 15 * GB}});
    const UsageBar::Layout labelled = UsageBar::layout(u, QSizeF(128, 44), true);
    ASSERT_EQ(labelled.bands.size(), 3u);
    EXPECT_DOUBLE_EQ(labelled.bands[0].rect.width(), 60);
    EXPECT_FALSE(labelled.bands[0].label);
    EXPECT_DOUBLE_EQ(labelled.bands[1].rect.width(), 60.5);
    EXPECT_EQ(labelled.bands[1].label, "Photos");
    EXPECT_FALSE(labelled.bands[1].labelInPrimary);
    // The last argument turns labels off altogether, even for the band that was wide enough above.
    for (const auto& band : UsageBar::layout(u, QSizeF(128, 44), false).bands)
        EXPECT_FALSE(band.label);
}

TEST(StorageViewsTest, TheFreeSpaceIsLabelledByItsSizeInThePrimaryColour)
{
    // On 500 points these become 100 and 262 points, both wide enough for a label, so the test is
    // about wording and colour alone.
    const StorageUsage u = usage(100 * GB, {{Segment::system, 20 * GB}, {Segment::available, 52'400'000'000}});
    const UsageBar::Layout layout = UsageBar::layout(u, QSizeF(500, 44), true);
    ASSERT_EQ(layout.bands.size(), 2u);
    EXPECT_EQ(layout.bands[0].label, "System");
    EXPECT_EQ(layout.bands[1].label, "52.4 GB Free");
    EXPECT_TRUE(layout.bands[1].labelInPrimary);
}

TEST(StorageViewsTest, FreeSpaceWithNothingOrUnmeasuredIsListedButNotDrawn)
{
    // The first map has free space measured as zero, the second has no figure for it. The bar
    // treats them alike, but the legend must tell them apart as "Zero KB" and "n/a".
    for (const auto& bytes : {std::map<Segment, std::int64_t>{{Segment::apps, 10 * GB}, {Segment::available, 0}},
                              std::map<Segment, std::int64_t>{{Segment::apps, 10 * GB}}}) {
        const StorageUsage u = usage(100 * GB, bytes);
        EXPECT_EQ(segmentsOf(UsageBar::layout(u, QSizeF(400, 44), true)), std::vector<Segment>{Segment::apps});
        const auto entries = StorageLegend::entries(u);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[1].title, "Free");
        EXPECT_EQ(entries[1].size, bytes.count(Segment::available) ? "Zero KB" : "n/a");
        EXPECT_FALSE(entries[1].toolTip.isEmpty());
    }
    // An empty bar draws nothing.
    EXPECT_TRUE(UsageBar::layout(usage(100 * GB, {}), QSizeF(0, 44), true).bands.empty());
}

// Asking for 0 columns must still give one. With 4 columns the minimum width also includes the
// three 14-point gaps between them.
TEST(StorageViewsTest, TheLegendKeepsAtLeastOneColumnOfAtLeast120Points)
{
    const StorageUsage u = usage(100 * GB, {{Segment::system, 10 * GB}, {Segment::apps, 30 * GB},
                                            {Segment::photos, 5 * GB}, {Segment::available, 50 * GB}});
    StorageLegend legend(u, 0);
    // The legend is never shown, so nothing has sized it to its content yet; without this call
    // `width()` would say nothing about the columns.
    legend.adjustSize();
    EXPECT_GE(legend.width(), StorageLegend::columnMinimumWidth);
    EXPECT_EQ(legend.shownEntries().size(), 4u);
    StorageLegend four(u, 4);
    four.adjustSize();
    EXPECT_GE(four.width(), 4 * StorageLegend::columnMinimumWidth + 3 * 14);
}

TEST(StorageViewsTest, TheNotesExplainPurgeableSpaceScalingAndReadingInOrder)
{
    // Changed step by step below, so the order of the statements matters: each check sees every
    // change made before it.
    StorageUsage u = usage(128 * GB, {{Segment::apps, 30 * GB}, {Segment::available, 20 * GB}});
    const QString purgeable =
        "20 GB is free right now. iOS can clear another 5 GB by itself when it needs room (caches, downloaded iCloud "
        "files, offloaded copies), for up to 25 GB.";
    const QString settings = "Settings on the iPad counts part of that purgeable space as Available, so it shows a "
                             "figure between 20 GB and 25 GB. iOS doesn't share how it splits it.";
    const QString scaled = "Apps, Photos and Apple Apps were measured at different times and together came to more "
                           "than is in use now, so they're shown scaled to fit. Scan again for exact figures.";
    const QString reading = QString::fromUtf8("Asking the iPad for its storage categories (takes about 20 seconds)\u2026");
    const auto texts = [](const std::vector<StorageReconciliation::Note>& notes) {
        QStringList list;
        for (const auto& note : notes)
            list << note.text;
        return list;
    };
    // No note applies yet: nothing is scaled, no purgeable figure is set, and the last argument
    // says that no reading is under way.
    EXPECT_TRUE(StorageReconciliation::notes(u, "iPad", false).empty());
    u.scaled = true;
    const auto two = StorageReconciliation::notes(u, "iPad", true);
    EXPECT_EQ(texts(two), (QStringList{scaled, reading}));
    EXPECT_EQ(two[1].symbol, "hourglass");
    // Setting the purgeable figures adds two notes in front of the existing ones. The numbers
    // belong together, since 20 GB free plus 5 GB purgeable makes the 25 GB total that both texts
    // quote.
    u.reportedPurgeable = 5 * GB;
    u.reportedAvailableWithPurgeable = 25 * GB;
    const auto all = StorageReconciliation::notes(u, "iPad", true);
    EXPECT_EQ(texts(all), (QStringList{purgeable, settings, scaled, reading}));
    EXPECT_EQ(all[0].tone, FactRow::Tone::primary);
    EXPECT_EQ(all[1].tone, FactRow::Tone::secondary);
    // Free space not measured counts as none.
    u.bytes.erase(Segment::available);
    // The purgeable figures are still set, so their note comes first and index 0 exists, even
    // though the free space has been erased.
    EXPECT_TRUE(StorageReconciliation::notes(u, "iPad", false)[0].text.startsWith("Zero KB is free right now."));
}

TEST(StorageViewsTest, TheBarPaintsAtTheDevicePixelRatio)
{
    const StorageUsage u = usage(100 * GB, {{Segment::apps, 50 * GB}, {Segment::available, 50 * GB}});
    UsageBar bar(u, true);
    bar.resize(200, 44);
    // The image has twice the bar's 200 by 44 points in each direction, to match the ratio of 2
    // set below. Without that ratio the bar would cover only the top left quarter, and the sample
    // at (190, 80) would miss it.
    QImage image(QSize(400, 88), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // A new `QImage` has undefined contents. Clearing it makes unpainted pixels read as red 0, so
    // the checks can't pass on leftover memory.
    image.fill(Qt::transparent);
    bar.render(&image);
    // The apps' colour fills the left half at full resolution, up to its last device pixel.
    EXPECT_GT(image.pixelColor(190, 80).red(), 200);
    EXPECT_GT(image.pixelColor(198, 44).red(), 200);
}

} // namespace
} // namespace Sorrelby
