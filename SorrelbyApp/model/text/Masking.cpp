/*
 * Shows the tail of a value behind four bullets. Invalid UTF-8 is dealt with first, because the
 * boundaries are byte offsets into the sanitized text.
 */
#include "SorrelbyApp/model/text/Masking.h"

#include "AppStoreMetadata/StoreText.h"
#include "DeviceCore/plist/UTF8.h"

namespace Sorrelby::Masking {

std::string mask(const std::optional<std::string>& value)
{
    if (!value || value->empty())
        return "Not reported";
    const std::string text = DeviceCore::sanitizeUTF8(*value);
    const auto boundaries = AppStoreMetadata::StoreText::characterBoundaries(text);
    // Boundaries include both ends: "ABCDEFGH" has 9, so 8 characters, and the tail starts at
    // boundaries[4].
    const std::size_t characters = boundaries.size() - 1;
    const std::size_t from = characters > 4 ? boundaries[characters - 4] : 0;
    return "\u2022\u2022\u2022\u2022 " + text.substr(from);
}

} // namespace Sorrelby::Masking
