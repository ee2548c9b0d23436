#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"
#include "SorrelbyApp/model/privacy/PrivacyReport.h"
#include "SorrelbyApp/model/text/DateText.h"

#include <string>
#include <vector>

namespace Sorrelby {

// The short sentences every privacy view words the same way. Pure; dates in the styles of `dates`.

// What the imported report saw the app do: the use line, then the line on the flagged domains it
// contacted; each only when there is something to say.
std::vector<std::string> privacyActivityLines(const PrivacyReport::AppActivity& activity,
                                              const DateText& dates = DateText::current());

// "App Privacy Report, <from> to <to> (imported <date>)", or without the period when a bound is missing.
std::string privacyReportCaption(const PrivacyReport& report, const DateText& dates = DateText::current());

// What the app can ask for and whether it refreshes in the background, in one line; empty when there is
// nothing to say.
std::string privacyReachSummary(const AppRow& row);

} // namespace Sorrelby
