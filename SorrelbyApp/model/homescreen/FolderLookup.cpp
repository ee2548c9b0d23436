/*
 * Finds a folder by name in a Home Screen state and turns its place into the destination of a
 * move. Both functions share one search, so they agree on which folder is meant when several bear
 * the same name.
 */
#include "SorrelbyApp/model/homescreen/FolderLookup.h"

#include <QString>

#include <vector>

namespace Sorrelby {

namespace {

using DeviceCore::HomeScreenLayout;

// Brings composed and decomposed spellings together, such as é as one character or as e with a
// combining accent. Case still counts.
QString canonical(const std::string& text)
{
    return QString::fromStdString(text).normalized(QString::NormalizationForm_C);
}

std::optional<std::int64_t> firstFolder(const std::vector<HomeScreenLayout::Item>& items, const QString& name)
{
    for (std::size_t i = 0; i < items.size(); ++i)
        if (const auto* folder = items[i].asFolder(); folder && canonical(folder->name) == name)
            return static_cast<std::int64_t>(i);
    return std::nullopt;
}

} // namespace

std::optional<FolderPosition> folderPosition(const std::string& name, const DeviceCore::HomeScreenState& state)
{
    const HomeScreenLayout layout = state.layout();
    const QString wanted = canonical(name);
    if (auto index = firstFolder(layout.dock, wanted))
        return FolderPosition{std::nullopt, *index};
    for (std::size_t page = 0; page < layout.pages.size(); ++page)
        if (auto index = firstFolder(layout.pages[page], wanted))
            return FolderPosition{static_cast<std::int64_t>(page), *index};
    return std::nullopt;
}

std::optional<DeviceCore::HomeScreenState::Destination> folderDestination(const std::string& name,
                                                                          const DeviceCore::HomeScreenState& state)
{
    using Destination = DeviceCore::HomeScreenState::Destination;
    const std::optional<FolderPosition> position = folderPosition(name, state);
    if (!position)
        return std::nullopt;
    // Tests whether a page is present, not its value, so page 0 is not taken for the Dock.
    if (!position->page)
        return Destination::dockFolder(position->folderIndex);
    return Destination::folder(*position->page, position->folderIndex);
}

} // namespace Sorrelby
