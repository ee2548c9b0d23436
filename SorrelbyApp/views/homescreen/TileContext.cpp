/*
 * Turns a tile's place into a move destination, either at its own index or one past it. A folder
 * tile without a page belongs to a folder in the Dock.
 */
#include "SorrelbyApp/views/homescreen/TileContext.h"

namespace Sorrelby {

using Destination = DeviceCore::HomeScreenState::Destination;

Destination TileContext::destination(std::int64_t at) const
{
    switch (kind) {
    case Kind::dock: return Destination::dock(at);
    // A page tile without a page number falls back to page 0.
    case Kind::page: return Destination::page(page.value_or(0), at);
    case Kind::folder:
        if (page)
            return Destination{Destination::Folder{*page, folderIndex, folderPage, at}};
        return Destination{Destination::DockFolder{folderIndex, folderPage, at}};
    }
    return Destination::dock(at);
}

Destination TileContext::destinationAt() const { return destination(index); }

Destination TileContext::destinationAfter() const { return destination(index + 1); }

} // namespace Sorrelby
