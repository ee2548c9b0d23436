/*
 * Reads one dictionary as metrics three times, for two device classes and for none, and works out
 * the derived figures of each reading that is accepted. Most results are dropped, since the calls
 * themselves are the test; only the JSON round trip is compared.
 */
#include "DeviceCore/homescreen/HomeScreenMetrics.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>

using namespace DeviceCore;

// The device's icon-metrics answer as the input. Metrics it describes compute every derived figure without
// overflow and store as JSON and read back the same.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto raw = Fuzz::dictionary(std::span(data, size));
    if (!raw)
        return 0;
    for (const std::optional<std::string>& deviceClass :
         {std::optional<std::string>("iPhone"), std::optional<std::string>("iPad"), std::optional<std::string>()}) {
        const auto metrics = HomeScreenMetrics::fromRaw(*raw, deviceClass);
        // A refusal for one class says nothing about the next, so the loop goes on.
        if (!metrics)
            continue;
        (void)metrics->pageCells();
        (void)metrics->folderPageCapacity();
        (void)metrics->aspectRatio();
        // The last name stands for a size outside the four before it.
        for (const char* gridSize : {"small", "medium", "large", "extraLarge", "other"})
            (void)metrics->widgetCells(gridSize);
        // Both postures are tried, the reported one first and then its opposite.
        if (const auto posture = metrics->foldablePosture()) {
            (void)metrics->showing(*posture);
            (void)metrics->showing(*posture == HomeScreenMetrics::FoldablePosture::open
                                       ? HomeScreenMetrics::FoldablePosture::closed
                                       : HomeScreenMetrics::FoldablePosture::open);
        }
        (void)metrics->screenShapeNote(deviceClass, false);
        (void)metrics->sameScreen(HomeScreenMetrics::iPhone());
        Fuzz::checkJSONRoundTrip(*metrics);
    }
    return 0;
}
