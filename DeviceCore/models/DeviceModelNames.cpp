/*
 * Looks up marketing names in a table compiled into the program, through a hash index built on
 * first use.
 */
#include "DeviceCore/models/DeviceModelNames.h"

#include <unordered_map>

namespace DeviceCore {

namespace {

struct ModelName {
    std::string_view productType;
    std::string_view name;
};

constexpr ModelName table[] = {
#include "DeviceCore/data/model-names.inc"
};

} // namespace

std::optional<std::string> marketingName(std::string_view productType)
{
    // Built once, even with concurrent first calls. The views stay valid because the constexpr
    // table refers to static storage.
    static const auto index = [] {
        std::unordered_map<std::string_view, std::string_view> result;
        // `emplace` keeps the first entry if a product type is listed twice.
        for (const auto& entry : table)
            result.emplace(entry.productType, entry.name);
        return result;
    }();
    const auto it = index.find(productType);
    if (it == index.end())
        return std::nullopt;
    return std::string(it->second);
}

} // namespace DeviceCore
