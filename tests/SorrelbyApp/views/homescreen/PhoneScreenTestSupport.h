/*
 * Supplies hand-made input for layout tests and looks up tiles in the result. A test builds items,
 * turns them into facts, lays these out as a scene and then searches it by TileContext.
 */
#pragma once
#include "SorrelbyApp/views/homescreen/PhoneScreenLayout.h"

#include "DeviceCore/homescreen/HomeScreenLayout.h"
#include "DeviceCore/homescreen/HomeScreenMetrics.h"

#include <string>
#include <vector>

namespace PhoneScreenTest {

using DeviceCore::HomeScreenLayout;
using DeviceCore::HomeScreenMetrics;
using Item = HomeScreenLayout::Item;
using Posture = HomeScreenMetrics::FoldablePosture;

inline const HomeScreenMetrics openMetrics{4, 6, 4, 3, 3, 951, 669, false};
inline const HomeScreenMetrics closedMetrics{4, 6, 4, 3, 3, 466, 678, false};
inline const HomeScreenMetrics padMetrics{5, 6, 20, 4, 4, 834, 1194, true};

// Numbers start at 0: apps(2) gives "com.example.app0" and "com.example.app1", named "App 0" and
// "App 1".
inline std::vector<Item> apps(int count, const std::string& prefix = "com.example.app")
{
    std::vector<Item> items;
    for (int i = 0; i < count; ++i)
        items.push_back(Item::app(prefix + std::to_string(i), "App " + std::to_string(i)));
    return items;
}

// Hand-made facts: an iPhone drawn at `width`, or the device the metrics and word describe.
inline Sorrelby::PhoneScreenFacts facts(std::vector<Item> items, std::vector<Item> dock, double width,
                                        const HomeScreenMetrics& metrics = HomeScreenMetrics::iPhone(),
                                        const std::string& word = "iPhone", bool largeIcons = true)
{
    Sorrelby::PhoneScreenFacts facts;
    facts.fields.items = std::move(items);
    facts.fields.dock = std::move(dock);
    facts.fields.pageCount = 1;
    facts.fields.width = width;
    facts.deviceWord = word;
    facts.metrics = metrics;
    // Worked out once from the word and metrics given here. A test that changes either afterwards
    // must renew the geometry too, or the two disagree.
    facts.geometry = Sorrelby::ScreenGeometry::geometry(word, metrics, largeIcons);
    facts.statusTime = "9:41";
    facts.sideTime = "9:41";
    return facts;
}

// Points into the scene's own tiles, so the scene must outlive the result; null if no tile has
// this context.
inline const Sorrelby::ItemTile::Layout* tileAt(const Sorrelby::PhoneScreenScene& scene, const Sorrelby::TileContext& context)
{
    for (const auto& tile : scene.tiles)
        if (tile.context == context)
            return &tile;
    return nullptr;
}

} // namespace PhoneScreenTest
