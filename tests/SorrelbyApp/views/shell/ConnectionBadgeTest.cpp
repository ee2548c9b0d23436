/*
 * Tests the connection badge in three layers: the choice of label and dot colour from a state and
 * link, the geometry around a label of a given size, and the widget that joins them. The first two
 * are static calls that need no widget. The widget test then drives setState and reads back the
 * look, accessible name and size.
 */
#include "SorrelbyApp/views/shell/ConnectionBadge.h"

#include "SorrelbyApp/views/ViewsTestSupport.h"

#include <string>

namespace Sorrelby {
namespace {

using DeviceCore::ConnectionState;
using DeviceCore::DeviceError;
using DeviceCore::UntrustedReason;
using ViewStyle::Tint;

// The device info is the same but for its link, so differences between ready rows come from the
// link.
ConnectionState readyOver(std::string link)
{
    DeviceCore::DeviceInfo info;
    info.name = "Anna's iPhone";
    info.link = std::move(link);
    return ConnectionState::ready(info);
}

TEST(ConnectionBadgeTest, EachStateHasItsLabelAndDot)
{
    // The link is a field of its own because look() takes it beside the state; one ready row
    // passes none and still reads "Connected".
    struct Case {
        ConnectionState state;
        std::optional<std::string> link;
        const char* label;
        Tint dot;
    };
    const Case cases[] = {
        {ConnectionState::untrusted(UntrustedReason::noPairRecord), std::nullopt, "Not trusted", Tint::orange},
        {ConnectionState::untrusted(UntrustedReason::pairingPending), std::nullopt, "Not trusted", Tint::orange},
        {ConnectionState::untrusted(UntrustedReason::denied), std::nullopt, "Not trusted", Tint::orange},
        {ConnectionState::untrusted(UntrustedReason::invalidRecord), std::nullopt, "Not trusted", Tint::orange},
        {readyOver("Wi-Fi"), std::string("Wi-Fi"), "Connected over Wi-Fi", Tint::green},
        {readyOver("USB"), std::string("USB"), "Connected", Tint::green},
        // Only the exact name is a Wi-Fi link.
        {readyOver("wi-fi"), std::string("wi-fi"), "Connected", Tint::green},
        {readyOver("Network"), std::string("Network"), "Connected", Tint::green},
        {readyOver("USB"), std::nullopt, "Connected", Tint::green},
        {ConnectionState::failed(DeviceError::timedOut()), std::nullopt, "Problem", Tint::red},
        {ConnectionState::failed(DeviceError::lockdown("InvalidService")), std::nullopt, "Problem", Tint::red},
        {ConnectionState::disconnected(), std::nullopt, "Not connected", Tint::gray},
        {ConnectionState::connecting(), std::nullopt, "Connecting…", Tint::blue},
        {ConnectionState::locked(), std::nullopt, "Locked", Tint::orange},
    };
    for (const Case& c : cases) {
        const ConnectionBadge::Look look = ConnectionBadge::look(c.state, c.link);
        // QString decodes the literal as UTF-8, which the ellipsis in "Connecting…" needs.
        EXPECT_EQ(look.label, QString(c.label)) << c.state.description();
        EXPECT_EQ(look.dot, c.dot) << c.state.description();
    }
}

TEST(ConnectionBadgeTest, LayoutPadsTheDotAndLabelInsideTheCapsule)
{
    const ConnectionBadge::Layout parts = ConnectionBadge::layout(QSizeF(80, 15));
    // Across: 8 padding, 9 dot, 6 gap, 80 label and 8 padding make 111. Down: 3 + 15 + 3 make 21.
    EXPECT_EQ(parts.capsule, QRectF(0, 0, 8 + 9 + 6 + 80 + 8, 3 + 15 + 3));
    // The dot is centred on the taller label: (15 - 9) / 2 = 3 below the top padding of 3, so it
    // starts at 6. The text starts at 8 + 9 + 6 = 23.
    EXPECT_EQ(parts.dot, QRectF(8, 3 + 3, 9, 9));
    EXPECT_EQ(parts.text, QRectF(23, 3, 80, 15));
    // A label lower than the dot still leaves the dot its 9 points.
    const ConnectionBadge::Layout small = ConnectionBadge::layout(QSizeF(10, 5));
    EXPECT_EQ(small.capsule.height(), 3 + 9 + 3);
    // Here the dot sets the height, and the label is centred instead: (9 - 5) / 2 = 2 below the
    // padding.
    EXPECT_EQ(small.text.top(), 3 + 2);
}

TEST(ConnectionBadgeTest, TheWidgetNamesItsStateForAccessibility)
{
    ConnectionBadge badge;
    // A new badge reads as disconnected before its first setState.
    EXPECT_EQ(badge.accessibleName(), "Connection status: Not connected");
    badge.setState(ConnectionState::connecting(), std::nullopt);
    EXPECT_EQ(badge.accessibleName(), "Connection status: Connecting…");
    // Taken before the state changes, to show that the size hint follows the longer label.
    const QSize connecting = badge.sizeHint();
    badge.setState(readyOver("Wi-Fi"), std::string("Wi-Fi"));
    EXPECT_EQ(badge.currentLook().label, "Connected over Wi-Fi");
    EXPECT_GT(badge.sizeHint().width(), connecting.width());
}

} // namespace
} // namespace Sorrelby
