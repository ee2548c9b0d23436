// An App Privacy Report export of 100,000 records (about 20 MB: accesses in begin and end pairs, accesses
// without an identifier and network records of 60 apps). BM_PrivacyReportParse reads it into the report;
// BM_PlainLines merely parses the same lines with nlohmann-json, one at a time. Target: at most 1.5 x.
#include "SorrelbyApp/model/privacy/PrivacyReport.h"

#include "MedianReporter.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

using namespace Sorrelby;

namespace {

// With the 6.05 seconds that time() puts between neighbouring records, the export spans 100,000 x
// 6.05 = 605,000 seconds, about seven days.
constexpr int records = 100000;

// Without the zone, which each record adds.
std::string time(int second)
{
    // The last character goes, as the zone mark, before the milliseconds are added, so that a
    // caller can append either Z or +02:00. Negative arguments work too: time(-50) lies 302.5
    // seconds before the base.
    std::string text = DeviceCore::Date::fromUnix(1714000000.0 + second * 6.05).iso8601();
    text.pop_back();
    return text + ".123";
}

const std::string& exported()
{
    // Built on the first call and kept until the process ends. Both benchmarks read these same
    // bytes and fetch them before their timed loops, so building them is not measured.
    static const std::string text = [] {
        static const char* categories[] = {"location", "camera", "microphone", "contacts", "photos", "mediaLibrary"};
        std::string out;
        // Room above the expected 20 MB, so that appending does not keep reallocating and copying
        // the text.
        out.reserve(24 * 1024 * 1024);
        for (int i = 0; i < records; ++i) {
            const std::string app = "com.example.app" + std::to_string(i % 60);
            const std::string padding = "\"identifierType\":\"bundleID\"";
            // Of every five records two form a pair, one is a lone access and two are network
            // activity: 20,000 pairs, 20,000 lone accesses and 40,000 network records.
            switch (i % 5) {
            case 0:
            case 1: {
                // A begin, then its end.
                const int pair = i / 5;
                // Both halves compute the same i / 5 and so share category and identifier: records
                // 10 and 11 give pair 2, hence "microphone" and the ending 100002. Their times
                // carry +02:00 where the other records carry Z, so the parser meets both forms.
                out += "{\"accessor\":{\"identifier\":\"" + app + "\"," + padding + "},\"category\":\"" +
                       categories[pair % 6] + "\",\"identifier\":\"6F0B21C4-8E3A-4D59-9C11-" + std::to_string(100000 + pair) +
                       "\",\"kind\":\"" + (i % 5 == 0 ? "intervalBegin" : "intervalEnd") + "\",\"timeStamp\":\"" +
                       time(i) + "+02:00\",\"type\":\"access\",\"outOfProcess\":false}\n";
                break;
            }
            case 2:
                out += "{\"accessor\":{\"identifier\":\"" + app + "\"," + padding + "},\"category\":\"" +
                       categories[i % 6] + "\",\"timeStamp\":\"" + time(i) + "Z\",\"type\":\"access\"}\n";
                break;
            default:
                // 37 and 11 have no common factor, so the two remainders combine into 407
                // different domains. The first time stamp lies 50 records, or 302.5 seconds,
                // before the last.
                out += "{\"domain\":\"api" + std::to_string(i % 37) + ".service" + std::to_string(i % 11) +
                       ".example.com\",\"firstTimeStamp\":\"" + time(i - 50) + "Z\",\"context\":\"\",\"timeStamp\":\"" +
                       time(i) + "Z\",\"domainType\":" + std::to_string(1 + i % 2) +
                       ",\"initiatedType\":\"" + (i % 7 == 0 ? "NonAppInitiated" : "AppInitiated") +
                       "\",\"hits\":" + std::to_string(1 + i % 40) +
                       ",\"type\":\"networkActivity\",\"domainOwner\":\"Example Services, Inc.\",\"bundleID\":\"" + app +
                       "\"}\n";
            }
        }
        return out;
    }();
    return text;
}

void BM_PrivacyReportParse(benchmark::State& state)
{
    const std::string& text = exported();
    for (auto _ : state) {
        // The report is made and destroyed within the iteration, so freeing it counts, as it does
        // for each JSON value in BM_PlainLines.
        PrivacyReport report = PrivacyReport::parse(text, DeviceCore::Date{});
        benchmark::DoNotOptimize(report);
    }
    state.counters["export_MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_PrivacyReportParse)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PlainLines(benchmark::State& state)
{
    const std::string_view text = exported();
    for (auto _ : state) {
        std::size_t objects = 0;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            // Covers a last line without a line break; start then passes the end of the text and
            // the loop stops.
            if (end == std::string_view::npos)
                end = text.size();
            const std::string_view line = text.substr(start, end - start);
            start = end + 1;
            // With exceptions off, a malformed line yields a discarded value, which is not an
            // object and adds 0 to the count.
            const nlohmann::json json = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
            objects += json.is_object();
        }
        benchmark::DoNotOptimize(objects);
    }
}
BENCHMARK(BM_PlainLines)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A filter on the command line can leave either benchmark out, and then there is no ratio to
    // print. The target is only printed: the exit code stays 0 when it is missed.
    if (reporter.medians.count("BM_PrivacyReportParse") && reporter.medians.count("BM_PlainLines")) {
        const double ours = reporter.medians["BM_PrivacyReportParse"];
        const double plain = reporter.medians["BM_PlainLines"];
        std::printf("parse: %.1f ms against %.1f ms, ratio %.2f (target <= 1.5)\n", ours, plain, ours / plain);
    }
    return 0;
}
