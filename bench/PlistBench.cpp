// Decodes and encodes icon-state-like property lists of about 1 MB and 5 MB, binary and XML, with our codec
// and with Python's plistlib, and prints how many times faster ours is. Build without sanitizers, Release:
//   cmake -S . -B build-bench -G Ninja -DSORRELBY_BENCH=ON -DSORRELBY_SANITIZE=OFF -DSORRELBY_TESTS=OFF
//         -DCMAKE_BUILD_TYPE=Release && cmake --build build-bench --target PlistBench
//   build-bench/bench/PlistBench            (SORRELBY_PYTHON names the interpreter; python3 by default)
// Targets: binary and XML decode at least 20 times faster than plistlib; a small file that expands through
// shared references is refused within a few milliseconds.
#include "DeviceCore/plist/PlistCodec.h"
#include "tests/DeviceCore/plist/PlistSamples.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace DeviceCore;
namespace fs = std::filesystem;

namespace {

// Also passed to the Python script as its first argument.
constexpr int repeats = 7;

// Returns the shortest wall time in seconds. Other work on the machine can only lengthen a run, so
// the minimum is the steadiest estimate of what the action itself costs.
double best(const std::function<void()>& action)
{
    double fastest = 1e30;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        action();
        fastest = std::min(fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return fastest;
}

// Gives both formats the same type, which for XML means copying the text into bytes; that copy is
// part of the XML encode time.
Bytes encoded(const Plist& value, bool binary)
{
    if (binary)
        return PlistBinary::encode(value);
    const std::string xml = PlistXML::encode(value);
    return Bytes(xml.begin(), xml.end());
}

// The smallest icon state whose encoding reaches `target` bytes.
Plist stateOfSize(std::size_t target, bool binary)
{
    // Doubles the pages until the encoding is large enough, then halves the interval. `low` stays
    // too small and `high` large enough throughout. If 11 pages are needed, doubling stops at 16,
    // and the search goes from 8-16 to 8-12, 10-12 and 10-11, returning 11. If one page is enough,
    // the interval is 0-1 and the search is skipped. This relies on more pages never encoding
    // smaller.
    int pages = 1;
    while (encoded(PlistSamples::iconState(pages), binary).size() < target)
        pages *= 2;
    int low = pages / 2, high = pages;
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        (encoded(PlistSamples::iconState(middle), binary).size() < target ? low : high) = middle;
    }
    return PlistSamples::iconState(high);
}

// Eight levels of arrays, each holding the level below 11 times, over one Boolean: 146 bytes that would
// decode into 11^8 leaves.
Bytes bomb()
{
    Bytes bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint8_t> offsets;
    // Each level is one marker byte and 11 references to the next object number: level 0 points 11
    // times at object 1, and level 7 at object 8, the Boolean. A level takes 12 bytes, so the
    // offsets are 8, 20 and so on up to 104, and each fits in one byte.
    for (int level = 0; level < 8; ++level) {
        offsets.push_back(static_cast<std::uint8_t>(bytes.size()));
        bytes.push_back(0xAB);
        bytes.insert(bytes.end(), 11, static_cast<std::uint8_t>(level + 1));
    }
    offsets.push_back(static_cast<std::uint8_t>(bytes.size()));
    bytes.push_back(0x09);
    // The table starts at 8 + 8 * 12 + 1 = 105, which fits in the single last byte of the trailer.
    // With 9 offsets and 32 trailer bytes the total is 146.
    const std::size_t table = bytes.size();
    bytes.insert(bytes.end(), offsets.begin(), offsets.end());
    const std::uint8_t trailer[32] = {0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(table)};
    bytes.insert(bytes.end(), trailer, trailer + 32);
    return bytes;
}

// The best time to refuse the bomb.
double bombRefusal()
{
    // Built once, outside the timed action, so only the refusal is measured.
    const Bytes bytes = bomb();
    return best([&] {
        try {
            (void)PlistBinary::decode(bytes);
            // A decode that succeeds ends the whole program with status 1, since a time for it
            // would mean nothing. Only `PlistError` counts as a refusal; another exception would
            // pass through.
            std::fprintf(stderr, "the expanding file was read\n");
            std::exit(1);
        } catch (const PlistError&) {
        }
    });
}

// Times are in seconds. `size` first holds the wanted size and is then replaced by the real size
// of the encoding, which is what the table prints.
struct Case {
    std::string name;
    bool binary;
    std::size_t size;
    fs::path file;
    double decode = 0, encode = 0;
};

} // namespace

int main()
{
    // `mkdtemp` writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/sorrelby-plist-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;
    std::vector<Case> cases;
    for (const bool binary : {true, false})
        for (const std::size_t megabytes : {1, 5}) {
            Case c{std::string(binary ? "binary" : "xml") + " " + std::to_string(megabytes) + " MB", binary,
                   megabytes * 1000 * 1000, {}};
            const Plist value = stateOfSize(c.size, binary);
            const Bytes bytes = encoded(value, binary);
            c.size = bytes.size();
            c.file = folder / (std::string(binary ? "state" : "state-xml") + std::to_string(megabytes) + (binary ? ".bplist" : ".plist"));
            // The temporary stream closes at the end of the statement, so the file is complete
            // when the script opens it later.
            std::ofstream(c.file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
            const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            // Checked before timing, so that speed is only reported for a decoder that gives the
            // value back.
            if (!(decodePlist(bytes) == value)) {
                std::fprintf(stderr, "%s: round trip failed\n", c.name.c_str());
                return 1;
            }
            // Volatile, so the compiler has to carry out the additions and cannot drop the
            // decoding and encoding whose results feed them.
            volatile std::size_t sink = 0;
            c.decode = best([&] {
                const Plist decoded = binary ? PlistBinary::decode(bytes) : PlistXML::decode(text);
                sink = sink + decoded.array()->size();
            });
            c.encode = best([&] { sink = sink + encoded(value, binary).size(); });
            cases.push_back(std::move(c));
        }

    const char* python = std::getenv("SORRELBY_PYTHON");
    const fs::path script = fs::path(SORRELBY_BENCH_SOURCE_DIR) / "PlistBench.py";
    // An unset and an empty variable both fall back to python3. The paths are quoted for the shell
    // that `popen` starts.
    std::string command = std::string(python && *python ? python : "python3") + " '" + script.string() + "' " +
                          std::to_string(repeats);
    for (const Case& c : cases)
        command += " '" + c.file.string() + "'";
    // Keyed by the file's path, which the script is expected to print first, followed by its
    // decode and encode times in seconds. `>>` stops at white space, which the paths made above do
    // not contain. Lines of another form are ignored.
    std::map<std::string, std::pair<double, double>> theirs;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, pipe)) {
            std::istringstream in(line);
            std::string path;
            double decode = 0, encode = 0;
            if (in >> path >> decode >> encode)
                theirs[path] = {decode, encode};
        }
        pclose(pipe);
    }

    std::printf("%-14s %10s %12s %12s %12s %12s %9s %9s\n", "plist", "bytes", "our decode", "plistlib", "our encode",
                "plistlib", "decode x", "encode x");
    bool met = true;
    for (const Case& c : cases) {
        const auto found = theirs.find(c.file.string());
        // Without a result from the script the times are 0, so the ratio is 0 and the target
        // counts as missed rather than met unnoticed.
        const double theirDecode = found == theirs.end() ? 0 : found->second.first;
        const double theirEncode = found == theirs.end() ? 0 : found->second.second;
        const double decodeRatio = theirDecode / c.decode, encodeRatio = theirEncode / c.encode;
        std::printf("%-14s %10zu %10.2fms %10.2fms %10.2fms %10.2fms %8.1fx %8.1fx\n", c.name.c_str(), c.size,
                    c.decode * 1e3, theirDecode * 1e3, c.encode * 1e3, theirEncode * 1e3, decodeRatio, encodeRatio);
        // Only decoding decides; the encode ratio is printed for information.
        met = met && decodeRatio >= 20;
    }
    const double refusal = bombRefusal();
    std::printf("a %zu-byte file that expands through shared references is refused in %.2f ms\n", bomb().size(),
                refusal * 1e3);
    met = met && refusal < 0.005;
    std::printf("targets (binary and xml decode >= 20x, refusal < 5 ms): %s\n", met ? "met" : "MISSED");
    fs::remove_all(folder);
    // 0 means the targets were met and 2 that one was missed; 1 is kept for runs that could not be
    // carried out or gave wrong results.
    return met ? 0 : 2;
}
