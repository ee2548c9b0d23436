#pragma once
#include <QUuid>

#include <cstdint>
#include <set>
#include <string>
#include <variant>

namespace Sorrelby {

// What the New Folder sheet shows and hands back: how the folder came to be asked for, its proposed name
// and its apps. Every request is made with an identifier of its own.
struct NewFolderRequest {
    // One app was dropped on another: the folder takes the target's place.
    struct Dropped {
        std::string dragged;
        std::string target;
        bool operator==(const Dropped&) const = default;
    };
    // The apps were chosen: the folder goes on `page`.
    struct Chosen {
        bool operator==(const Chosen&) const = default;
    };
    using Kind = std::variant<Dropped, Chosen>;

    QUuid id;
    Kind kind;
    std::string name;
    std::set<std::string> apps;
    // For a chosen folder, the page that receives it (the number of pages: a new page at the end); a
    // dropped request carries 0.
    std::int64_t page = 0;

    // A fresh `id`.
    NewFolderRequest(Kind kind, std::string name, std::set<std::string> apps, std::int64_t page);

    const Dropped* dropped() const { return std::get_if<Dropped>(&kind); }

    bool operator==(const NewFolderRequest&) const = default;
};

} // namespace Sorrelby
