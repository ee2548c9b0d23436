#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"
#include "SorrelbyApp/model/privacy/PrivacyReport.h"

#include <optional>
#include <string>
#include <vector>

namespace Sorrelby {

// What an app can reach of its owner's life, read from what it declares (the device does not tell what was
// allowed), and where in Settings to look for each. Pure; safe on any thread.
namespace PrivacySteps {

struct Step {
    std::string title; // a short imperative, "Check photo access"
    std::string path;  // where to go in Settings and what to choose there
    bool operator==(const Step&) const = default;
};

// The reach score: 6 for background location, then points per sensitive permission and one per
// background mode. Sort comparators call it twice per comparison, so it stays a plain function of the row.
int reach(const AppRow& row);
// The steps of the row, in their fixed order; the device word appears in none.
std::vector<Step> steps(const AppRow& row, const std::string& deviceWord);
// The "Privacy checklist" page for the phone: a section per row in the given order with its steps, and what
// the report shows the app used.
std::string page(const std::vector<AppRow>& rows, const std::string& deviceWord,
                 const std::optional<PrivacyReport>& report);

} // namespace PrivacySteps
} // namespace Sorrelby
