#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Sorrelby::OnDeviceSteps {

// Space only the device itself can free: where to go in its Settings or apps and what it does.
struct Step {
    std::string title;
    std::string path; // levels joined by " › "
    std::string detail;

    const std::string& id() const { return title; }
    bool operator==(const Step&) const = default;
};

// Always the same six steps; `photosBytes` is the photo library's size as the device counts it.
std::vector<Step> steps(const std::string& deviceWord, std::optional<std::int64_t> photosBytes);

} // namespace Sorrelby::OnDeviceSteps
