/*
 * Lays out a label and a button in a column 300 pixels wide and checks that texts too long for it
 * are shortened, while short ones stay as they are. The tests are tables of cases: a widget gets
 * its full text, the column is shown, and one pass of the event loop lays it out before the
 * checks. The whole text must stay reachable through the accessible name, and through the tooltip
 * once it is shortened.
 */
#include "SorrelbyApp/views/widgets/ElidedButton.h"
#include "SorrelbyApp/views/widgets/FittingLabel.h"

#include "SorrelbyApp/views/ViewsTestSupport.h"

#include <QVBoxLayout>

namespace Sorrelby {
namespace {

// Has no space to break at, so wrapping alone can't make it fit a 300 pixel column.
const QString longWord(2000, 'W');

// Every word of `text` fits in `width`.
bool wordsFit(const QString& text, const QFontMetrics& metrics, int width)
{
    // Splitting at spaces mirrors where a line may break; a text without words fits any width.
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts))
        if (metrics.horizontalAdvance(word) > width)
            return false;
    return true;
}

TEST(FittingLabelTest, ATooWideWordIsShortenedToTheWidthTheLabelGets)
{
    // The wraps flag goes to the label's constructor; shortened is what the label must report at
    // 300 pixels.
    struct Case {
        const char* what;
        QString text;
        bool wraps;
        bool shortened;
    };
    const Case cases[] = {
        {"a path with a long name", "Settings \u203A Apps \u203A " + longWord + " \u203A Camera", true, true},
        {"a long name alone", longWord, true, true},
        {"short words wrap as they are", "Settings \u203A Apps \u203A Maps \u203A Location \u203A Never, if it doesn't "
                                         "need it, which is more than one line at this width",
         true, false},
        {"a long line", "A " + longWord, false, true},
        {"a short line", "Notes & <b>Plus</b>", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        auto* label = new FittingLabel(&column, c.wraps);
        label->setFullText(c.text);
        EXPECT_EQ(label->text(), c.text) << "the whole text until the label is laid out";
        layout->addWidget(label);
        column.resize(300, 400);
        column.show();
        QCoreApplication::processEvents();
        // A label that asked for its whole text's width would raise the column's minimum and push
        // the window wider than 300 pixels.
        EXPECT_LE(column.minimumSizeHint().width(), 300);
        EXPECT_LE(label->width(), 300);
        EXPECT_EQ(label->isShortened(), c.shortened);
        EXPECT_EQ(label->accessibleName(), c.text);
        // Plain text keeps markup in a name literal, as the bold tags in the last case.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        if (c.shortened) {
            EXPECT_TRUE(label->text().contains(QChar(0x2026)));
            EXPECT_TRUE(label->toolTip().contains(c.text));
        } else {
            EXPECT_EQ(label->text(), c.text);
            EXPECT_TRUE(label->toolTip().isEmpty());
        }
        if (c.wraps) {
            // Wrapped text may be longer than the label is wide as a whole, so here only single
            // words are measured. Without wrapping the whole line has to fit.
            EXPECT_TRUE(wordsFit(label->text(), label->fontMetrics(), label->contentsRect().width()));
            // The words around the long one stay whole.
            for (const QString& word : c.text.split(' '))
                if (word != longWord) {
                    EXPECT_TRUE(label->text().split(' ').contains(word)) << word.toStdString();
                }
        } else {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
        }
        // Wider again, the text shows whole where it fits.
        column.resize(2000 * 40, 400);
        // The column is now 80000 pixels wide, 40 for each of the 2000 letters, so the long word
        // fits too. This shows that the label kept its full text and didn't shorten the shortened
        // one.
        QCoreApplication::processEvents();
        EXPECT_EQ(label->text(), c.text);
    }
}

TEST(ElidedButtonTest, ALongTitleIsShortenedToTheButtonsWidthKeepingItsOwnTooltip)
{
    struct Case {
        const char* what;
        QString title;
        QString ownToolTip;
        bool shortened;
        QString tooltipHas;
    };
    // The button's own tooltip must survive the shortening, and a short title without one must
    // leave the tooltip empty.
    const Case cases[] = {
        {"a long name", longWord, {}, true, longWord},
        {"a long name with its own tooltip", longWord, "Show " + longWord + " in the Apps list", true,
         "Show " + longWord + " in the Apps list"},
        {"a short name", "A & B", {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        auto* button = new ElidedButton(&column);
        // Set before the title, so that shortening finds a tooltip already there.
        if (!c.ownToolTip.isEmpty())
            button->setToolTip(c.ownToolTip);
        button->setFullText(c.title);
        layout->addWidget(button, 0, Qt::AlignLeft);
        column.resize(300, 100);
        column.show();
        QCoreApplication::processEvents();
        EXPECT_LE(column.minimumSizeHint().width(), 300);
        EXPECT_LE(button->width(), 300);
        EXPECT_EQ(button->isShortened(), c.shortened);
        EXPECT_EQ(button->accessibleName(), c.title);
        if (c.shortened)
            EXPECT_TRUE(button->text().endsWith(QChar(0x2026)));
        else
            EXPECT_EQ(button->text(), "A && B") << "an ampersand shows as itself";
        // An empty tooltipHas means that no tooltip at all is expected, not that anything goes.
        EXPECT_TRUE(c.tooltipHas.isEmpty() ? button->toolTip().isEmpty() : button->toolTip().contains(c.tooltipHas));
    }
}

} // namespace
} // namespace Sorrelby
