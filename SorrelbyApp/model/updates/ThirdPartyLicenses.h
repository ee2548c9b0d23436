#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace Sorrelby {

// The acknowledgements: every third-party component in the program, with the version and the licence
// notice of the Debian package it was built against.
namespace ThirdPartyLicenses {

struct Entry {
    std::string name;    // also the entry's identity
    std::string version;
    std::string url;     // the project's page
    std::string purpose; // one sentence on what Sorrelby uses it for
    std::string text;    // the full licence notice, with line breaks

    bool operator==(const Entry&) const = default;
};

// In the order shown.
const std::vector<Entry>& all();

// The Debian packages whose shared libraries the named entry stands for (none for a component compiled
// in or a data package).
std::vector<std::string> packages(std::string_view name);

} // namespace ThirdPartyLicenses
} // namespace Sorrelby
