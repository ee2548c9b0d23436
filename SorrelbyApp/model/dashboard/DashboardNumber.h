#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Sorrelby {

// The kinds of single figure in the dashboard's numbers row, in declaration order.
enum class DashboardNumber {
    appCount,
    appBytes,
    free,
    purgeable,
    thinkTwice,
    notListed,
    recycleBin,
    batteryHealth,
    notOpened,
    backgroundLocation,
    tracking,
    offloaded,
    photos,
};

namespace DashboardNumbers {

const std::vector<DashboardNumber>& allCases();
const std::vector<DashboardNumber>& defaults();
std::string rawValue(DashboardNumber number);
std::optional<DashboardNumber> fromRawValue(std::string_view rawValue);
std::string title(DashboardNumber number);
std::string symbol(DashboardNumber number);

} // namespace DashboardNumbers
} // namespace Sorrelby
