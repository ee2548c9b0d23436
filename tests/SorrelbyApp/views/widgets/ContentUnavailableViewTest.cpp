/*
 * Checks that the description of an empty-state view is never cut off, by comparing its label's
 * height with the height its wrapped text needs at several widths.
 */
#include "SorrelbyApp/views/widgets/ContentUnavailableView.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace Sorrelby {
namespace {

TEST(ContentUnavailableViewTest, TheDescriptionShowsEveryLineAtEveryWidth)
{
    ContentUnavailableView view;
    view.set("square.dashed", "No App Selected", "Select an app to see its details.");
    QLabel* description = nullptr;
    for (QLabel* label : view.findChildren<QLabel*>())
        if (label->text() == view.description())
            description = label;
    ASSERT_TRUE(description);
    view.show();
    // The first width is the narrowest the view itself accepts, where the text wraps into the most
    // lines.
    for (const int width : {view.minimumSizeHint().width(), 220, 260, 300, 360, 500}) {
        view.resize(width, 400);
        QApplication::processEvents();
        const QFontMetrics metrics = description->fontMetrics();
        // The rectangle is far taller than the text, so only the label's width shapes the result.
        const QRect needed =
            metrics.boundingRect(QRect(0, 0, description->width(), 10'000), Qt::TextWordWrap, view.description());
        EXPECT_LE(description->width(), view.width()) << width;
        EXPECT_GE(description->height(), needed.height()) << width;
    }
}

} // namespace
} // namespace Sorrelby
