#pragma once
#include "SorrelbyApp/model/LoopbackClient.h"
#include "SorrelbyApp/model/ModelTestSupport.h"

#include "SorrelbyApp/views/sharing/HTMLQRSheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

namespace ShareSheetCheck {

// Every shown window minimised, as the desktop does with the application's windows; then restored.
inline void minimiseEveryWindow()
{
    std::vector<QPointer<QWidget>> minimised;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isWindow() && widget->isVisible() && !widget->isMinimized()) {
            widget->setWindowState(widget->windowState() | Qt::WindowMinimized);
            minimised.emplace_back(widget);
        }
    QCoreApplication::processEvents();
    for (const QPointer<QWidget>& widget : minimised)
        if (widget)
            widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
    QCoreApplication::processEvents();
}

// What every sheet that serves a page keeps to, on a sheet its caller has just presented: a minimise of the
// windows leaves the page served at the same address; the sheet hidden while it stays takes the page off
// the network, and shown again it serves anew on a new address (hits back at 0). Leaves the sheet shown.
inline void expectServesWhileShown(Sorrelby::HTMLQRSheet& sheet)
{
    ASSERT_TRUE(ModelTest::pumpUntil([&] { return sheet.server().url().has_value(); }, 10));
    const std::string first = *sheet.server().url();
    const std::string page = LoopbackClient::body(LoopbackClient::get(first));
    EXPECT_FALSE(page.empty());

    const QPointer<Sorrelby::HTMLQRSheet> kept(&sheet); // a caller may drop a sheet that went away
    minimiseEveryWindow();
    ASSERT_TRUE(kept) << "a minimise takes no sheet away";
    EXPECT_TRUE(sheet.isVisible());
    ASSERT_TRUE(sheet.server().url()) << "a minimise ends no share";
    EXPECT_EQ(*sheet.server().url(), first);
    EXPECT_EQ(LoopbackClient::body(LoopbackClient::get(first)), page);

    sheet.hide();
    EXPECT_FALSE(sheet.server().isRunning());
    EXPECT_EQ(LoopbackClient::get(first), "(refused)");
    sheet.show();
    ASSERT_TRUE(ModelTest::pumpUntil([&] { return sheet.server().url().has_value(); }, 10))
        << "shown again, the sheet serves again";
    EXPECT_NE(*sheet.server().url(), first);
    EXPECT_EQ(sheet.server().hits(), 0);
}

} // namespace ShareSheetCheck
