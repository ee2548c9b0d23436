/*
 * Checks the list of third-party licences against what the built application really links and what
 * is installed. The link test follows a chain: readelf names the direct libraries, ldd gives their
 * paths, dpkg-query gives the owning packages, and each package must be claimed by a licence entry
 * or belong to the runtime. It therefore needs a Debian-style system with those tools. The other
 * tests check the form of the entries and compare versions with the libraries loaded at run time.
 */
#include "SorrelbyApp/model/updates/ThirdPartyLicenses.h"

#include <gtest/gtest.h>

#include <openssl/crypto.h>

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

namespace Sorrelby {
namespace {

namespace fs = std::filesystem;

// The program whose links are checked: the application's executable.
fs::path inspectedBinary() { return SORRELBY_EXECUTABLE; }

// The C and C++ runtime (with the compiler's sanitizer runtimes of checked builds) needs no entry.
const std::set<std::string> runtimePackages = {"libc6", "libstdc++6", "libgcc-s1", "libasan8", "libubsan1"};

// Returns what the command wrote to standard output and ignores its exit status, so callers judge
// by the text. If the command can't be started the result is empty.
std::string run(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return output;
    std::array<char, 4096> buffer;
    // Appends by byte count, so the output needs no terminating null and may exceed the buffer.
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), n);
    ::pclose(pipe);
    return output;
}

// Makes one shell word of the text, which must not contain a single quote itself.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The shared libraries the binary names itself (its NEEDED entries), without what they pull in.
std::vector<std::string> directDependencies(const fs::path& binary)
{
    std::vector<std::string> names;
    std::istringstream lines(run("readelf -d " + quoted(binary.string()) + " 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        if (line.find("(NEEDED)") == std::string::npos)
            continue;
        // A line ending in "[libssl.so.3]" yields "libssl.so.3". If there is no "[", the search
        // for "]" starts at npos and also fails, so the line is skipped.
        const std::size_t open = line.find('[');
        const std::size_t close = line.find(']', open);
        if (open != std::string::npos && close != std::string::npos)
            names.push_back(line.substr(open + 1, close - open - 1));
    }
    return names;
}

// Where the loader finds each library, by name.
std::map<std::string, std::string> resolved(const fs::path& binary)
{
    std::map<std::string, std::string> paths;
    std::istringstream lines(run("ldd " + quoted(binary.string()) + " 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        // A usual line reads "libssl.so.3 => /lib/libssl.so.3 (0x...)", and its first three words
        // are taken. Lines without the arrow, such as the one for the kernel's virtual library,
        // are passed over.
        std::istringstream words(line);
        std::string name, arrow, path;
        if (words >> name >> arrow >> path && arrow == "=>")
            paths[name] = path;
    }
    return paths;
}

// The Debian packages that installed the library files, by path. Merged /usr means a file may be
// recorded under /lib or /usr/lib, so both are asked for, in one query.
std::map<std::string, std::string> owningPackages(const std::map<std::string, std::string>& libraries)
{
    // Keeps the spellings asked for under the path ldd gave, so an answer for one of them can be
    // led back to that path.
    std::map<std::string, std::vector<std::string>> candidates;
    std::string command = "dpkg-query -S";
    for (const auto& [name, path] : libraries) {
        auto& forms = candidates[path];
        // Gives "/usr/lib/x.so" the second form "/lib/x.so", and "/lib/x.so" the second form
        // "/usr/lib/x.so".
        forms = {path, path.starts_with("/usr/") ? path.substr(4) : "/usr" + path};
        std::error_code error;
        // The name the loader uses is often a symbolic link, so the file it leads to is asked for
        // too. If it can't be resolved, the other two forms have to do.
        if (const fs::path canonical = fs::canonical(path, error); !error)
            forms.push_back(canonical.string());
        for (const std::string& form : forms)
            command += " " + quoted(form);
    }
    std::map<std::string, std::string> recorded;
    // Some of the spellings are bound to be unknown to dpkg-query. It complains about those on
    // standard error and still prints the ones it found.
    std::istringstream lines(run(command + " 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        // In "libssl3:amd64: /usr/lib/x.so" the first colon has no space after it, so the split
        // falls at the second. What is left, "libssl3:amd64", is then cut to "libssl3".
        const std::size_t separator = line.find(": ");
        if (separator == std::string::npos)
            continue;
        std::string package = line.substr(0, separator);
        package = package.substr(0, package.find(':')); // without the architecture
        recorded[line.substr(separator + 2)] = package;
    }
    // The first spelling with a recorded owner wins; a path with none stays out of the map.
    std::map<std::string, std::string> owners;
    for (const auto& [path, forms] : candidates)
        for (const std::string& form : forms)
            if (const auto found = recorded.find(form); found != recorded.end() && !owners.contains(path))
                owners[path] = found->second;
    return owners;
}

// Compares the name exactly and returns null when nothing matches, so the tests assert on the
// pointer before using it.
const ThirdPartyLicenses::Entry* entry(std::string_view name)
{
    for (const auto& candidate : ThirdPartyLicenses::all())
        if (candidate.name == name)
            return &candidate;
    return nullptr;
}

TEST(ThirdPartyLicensesTest, EveryLinkedComponentHasAnEntry)
{
    const fs::path binary = inspectedBinary();
    const auto needed = directDependencies(binary);
    // With an empty list the loop below would check nothing and the test would pass.
    ASSERT_FALSE(needed.empty()) << "readelf found no dependencies of " << binary;
    const auto paths = resolved(binary);
    const auto owners = owningPackages(paths);

    // Gathered from the entries' own package lists, so one entry may cover several packages.
    std::set<std::string> covered;
    for (const auto& each : ThirdPartyLicenses::all())
        for (const std::string& package : ThirdPartyLicenses::packages(each.name))
            covered.insert(package);

    // Walks the direct dependencies alone, although the two maps also hold the libraries these
    // pull in.
    for (const std::string& library : needed) {
        const auto path = paths.find(library);
        // An ASSERT and not an EXPECT, because the iterator is dereferenced next.
        ASSERT_NE(path, paths.end()) << library << " is not found by the loader";
        const auto owner = owners.find(path->second);
        ASSERT_NE(owner, owners.end()) << library << " at " << path->second << " belongs to no Debian package";
        const std::string& package = owner->second;
        if (runtimePackages.contains(package))
            continue;
        EXPECT_TRUE(covered.contains(package)) << library << " (" << package << ") has no acknowledgement";
    }
}

TEST(ThirdPartyLicensesTest, EntriesAreCompleteAndUniquelyNamed)
{
    const auto& all = ThirdPartyLicenses::all();
    std::set<std::string> names;
    for (const auto& each : all) {
        // insert reports false in second when the name is already there.
        EXPECT_TRUE(names.insert(each.name).second) << each.name << " twice";
        EXPECT_FALSE(each.version.empty()) << each.name;
        EXPECT_TRUE(each.url.starts_with("https://")) << each.name;
        // Asks for a single sentence: a full stop at the end and none followed by a space before
        // it.
        EXPECT_TRUE(each.purpose.ends_with(".") && each.purpose.find(". ") == std::string::npos) << each.name;
        // Long enough to rule out a mere licence name or link in place of the text.
        EXPECT_GT(each.text.size(), 200u) << each.name;
    }
    // Compiled in or shipped as data, with no library of their own.
    for (const char* name : {"JSON for Modern C++", "Breeze Icons"}) {
        ASSERT_NE(entry(name), nullptr) << name;
        // An empty package list is right for these, and it means the link test can't miss them;
        // their presence is checked here instead.
        EXPECT_TRUE(ThirdPartyLicenses::packages(name).empty()) << name;
    }
}

TEST(ThirdPartyLicensesTest, VersionsAndNoticesAreThoseOfTheInstalledPackages)
{
    const auto* qt = entry("Qt 6");
    ASSERT_NE(qt, nullptr);
    // qVersion gives the version of the Qt library loaded now, not of the headers used to compile.
    EXPECT_EQ(qt->version, qVersion());
    // The lesser GPL builds on the GPL, so both are carried in full.
    EXPECT_NE(qt->text.find("GNU LESSER GENERAL PUBLIC LICENSE"), std::string::npos);
    // The title is matched together with the version line below it, spacing included, so a passing
    // mention of the licence isn't enough.
    EXPECT_NE(qt->text.find("GNU GENERAL PUBLIC LICENSE\n                       Version 3"), std::string::npos);

    const auto* openssl = entry("OpenSSL");
    ASSERT_NE(openssl, nullptr);
    // Asks the loaded library, so a package update without a matching entry shows up here.
    EXPECT_EQ(openssl->version, OpenSSL_version(OPENSSL_FULL_VERSION_STRING));
    EXPECT_NE(openssl->text.find("Apache License"), std::string::npos);
}

} // namespace
} // namespace Sorrelby
