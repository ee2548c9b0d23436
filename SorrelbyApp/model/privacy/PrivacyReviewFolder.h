#pragma once

namespace Sorrelby {

// The Home Screen folder that gathers apps whose settings the owner means to check.
struct PrivacyReviewFolder {
    static constexpr const char* name = "Privacy Review";
};

} // namespace Sorrelby
