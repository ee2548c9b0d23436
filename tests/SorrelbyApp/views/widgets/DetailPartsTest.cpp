#include "SorrelbyApp/views/widgets/DetailParts.h"

#include "SorrelbyApp/views/ViewsTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace Sorrelby {
namespace {

// A wrapped text is exactly as tall as its lines at the width it gets: never cut, and with no gap under
// it, whether the column is narrower or wider than the label's first guess of its size.
TEST(DetailPartsTest, AWrappingTextIsAsTallAsItsLinesAtItsWidth)
{
    const QString sentence = "Space iOS clears by itself when it needs room: caches, downloaded iCloud files. ";
    struct Case {
        const char* name;
        QString text;
    };
    const std::vector<Case> cases{
        {"short", "Done."},
        {"phrase", "Not on the Home Screen (App Library only)"},
        {"sentence", sentence},
        {"paragraph", sentence.repeated(5)},
    };
    for (const bool scrolling : {false, true})
        for (const int width : {140, 280, 900})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width) + (scrolling ? " scrolling" : ""));
                QWidget window;
                auto* outer = new QVBoxLayout(&window);
                outer->setContentsMargins(0, 0, 0, 0);
                QVBoxLayout* column = outer;
                if (scrolling) {
                    auto* scroll = new QScrollArea(&window);
                    column = DetailParts::scrollingColumn(*scroll, 8);
                    outer->addWidget(scroll);
                }
                QWidget* holder = column->parentWidget();
                QLabel* label = DetailParts::wrappingText(c.text, window.font(), std::nullopt, holder);
                column->addWidget(label);
                QWidget* row = DetailParts::symbolText("hourglass", std::nullopt, c.text, window.font(), std::nullopt, holder);
                column->addWidget(row);
                column->addStretch(1);
                // A short pane scrolls; its column is then as tall as its parts need, and no taller.
                window.resize(width, scrolling ? 100 : 2000);
                window.show();
                QApplication::processEvents();
                outer->activate();
                column->activate();

                const int oneLine = QFontMetrics(label->font()).lineSpacing();
                EXPECT_GE(label->height(), oneLine);
                EXPECT_EQ(label->height(), label->heightForWidth(label->width()));
                const QLabel* text = nullptr;
                for (const QLabel* part : row->findChildren<QLabel*>())
                    if (part->wordWrap())
                        text = part;
                ASSERT_TRUE(text);
                EXPECT_EQ(text->height(), text->heightForWidth(text->width()));
                if (scrolling) {
                    const auto* scroll = window.findChild<QScrollArea*>();
                    const int needed = std::max(scroll->viewport()->height(), holder->heightForWidth(holder->width()));
                    EXPECT_EQ(holder->height(), needed) << "no room is left under the texts";
                }
            }
}

} // namespace
} // namespace Sorrelby
