#include "FuzzSupport.h"
#include "PrivacyReportFuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// An exported App Privacy Report as the input. The reader throws nothing but "not a report", and what it
// reads is ordered, counted and dated as a report must be, and stores and reads back as itself.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::check(!PrivacyFuzz::parseProblem(std::string_view(reinterpret_cast<const char*>(data), size)));
    return 0;
}
