/*
 * Offers three retention presets in a fixed order, each of which yields the standard retention. No
 * raw value maps back to a preset, and no dates survive whatever the input.
 */
#include "SorrelbyApp/model/ScanRetention.h"

#include "SorrelbyApp/model/Calendar.h"

namespace Sorrelby {

const std::vector<ScanRetention::Preset>& ScanRetention::Preset::allCases()
{
    // Built once, on first use, and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<Preset> cases{standard, light, everything};
    return cases;
}
std::optional<ScanRetention::Preset> ScanRetention::Preset::fromRawValue(std::string_view) { return std::nullopt; }
std::string ScanRetention::Preset::rawValue() const { return {}; }
std::string ScanRetention::Preset::title() const { return {}; }
std::string ScanRetention::Preset::summary() const { return {}; }
ScanRetention ScanRetention::Preset::retention() const { return ScanRetention::standard(); }
std::set<DeviceCore::Date> ScanRetention::survivors(const std::vector<DeviceCore::Date>&, DeviceCore::Date,
                                                    const Calendar&) const
{
    return {};
}
int ScanRetention::estimatedCount(double) const { return 0; }

} // namespace Sorrelby

std::size_t std::hash<Sorrelby::ScanRetention::Preset>::operator()(const Sorrelby::ScanRetention::Preset& preset) const noexcept
{
    // The preset's own value serves as the hash, so equal presets hash alike.
    return static_cast<std::size_t>(preset.value());
}
