#pragma once
#include <QUuid>

#include <cstdint>
#include <optional>
#include <string>

namespace Sorrelby {

// What the rename sheet shows and hands back: the folder by its place and the name to edit. Every request
// is made with an identifier of its own.
struct FolderRenameRequest {
    QUuid id;
    std::optional<std::int64_t> page; // none: the folder is in the Dock
    std::int64_t index = 0;           // its position among the items there
    std::string name;

    // A fresh `id`.
    FolderRenameRequest(std::optional<std::int64_t> page, std::int64_t index, std::string name);

    bool operator==(const FolderRenameRequest&) const = default;
};

} // namespace Sorrelby
