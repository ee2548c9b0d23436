#pragma once
#include <QUuid>

#include <string>
#include <vector>

namespace Sorrelby {

// The Home Screen icons of apps that are not downloaded that the owner is asked to confirm deleting.
struct PlaceholderDeleteRequest {
    struct Item {
        std::string id;   // the bundle identifier
        std::string name; // the Home Screen's name of the icon, else the identifier
        bool operator==(const Item&) const = default;
    };

    QUuid id;
    std::vector<Item> items; // never empty, each identifier once

    // A fresh `id`.
    explicit PlaceholderDeleteRequest(std::vector<Item> items);

    // "Delete the X icon?" for one item, else "Delete n icons for apps that aren't downloaded?".
    std::string title() const;
    // Names (one, or the first six and " and n more") and what deleting does, for the device word.
    std::string message(const std::string& deviceWord) const;

    bool operator==(const PlaceholderDeleteRequest&) const = default;
};

// The outcome sentence of a deletion run: what the read-back shows deleted and still there (or that it
// could not be read back), then the failure lines.
std::string placeholderDeletionSummary(const std::vector<std::string>& requestedNames,
                                       const std::vector<std::string>& stillThereNames,
                                       const std::vector<std::string>& failureLines, bool readBack,
                                       const std::string& deviceWord);

} // namespace Sorrelby
