#include "FuzzSupport.h"
#include "PrivacyReportFuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// A stored "privacy-report.json" as the input. One that decodes writes a document that reads back as the
// same report and writes the very same text again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::check(!PrivacyFuzz::storedProblem(std::string_view(reinterpret_cast<const char*>(data), size)));
    return 0;
}
