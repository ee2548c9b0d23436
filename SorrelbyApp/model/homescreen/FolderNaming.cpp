/*
 * Proposes a folder name by comparing the genres of all the apps: a genre they share goes through
 * a small table of shorter wordings, and everything else ends in the default name.
 */
#include "SorrelbyApp/model/homescreen/FolderNaming.h"

#include <map>

namespace Sorrelby::FolderNaming {

namespace {

constexpr const char* newFolder = "New Folder";

std::string folderNameOfGenre(const std::string& genre)
{
    static const std::map<std::string, std::string> shorter{{"Social Networking", "Social"},
                                                            {"Health & Fitness", "Health & Fitness"},
                                                            {"Magazines & Newspapers", "News"},
                                                            {"Developer Tools", "Developer"}};
    const auto it = shorter.find(genre);
    // A genre outside the table is used unchanged.
    return it == shorter.end() ? genre : it->second;
}

} // namespace

std::string suggestedName(const std::vector<std::optional<std::string>>& genres)
{
    if (genres.empty())
        return newFolder;
    const std::optional<std::string>& first = genres.front();
    // The loop starts at the first genre itself, so a missing or empty one returns before *first
    // is read for a later app.
    for (const auto& genre : genres)
        if (!genre || genre->empty() || *genre != *first)
            return newFolder;
    return folderNameOfGenre(*first);
}

} // namespace Sorrelby::FolderNaming
