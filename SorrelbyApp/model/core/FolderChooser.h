#pragma once
#include <QCoroTask>

#include <filesystem>
#include <optional>
#include <string>

namespace Sorrelby {

// Where the model asks the owner for a folder on the computer (the copy of Camera Roll files, an export).
// The application's scene installs the panel; tests install their own answer.
class FolderChooser {
public:
    struct Request {
        std::string acceptLabel;                             // the button that accepts, "Copy Here"
        std::string message;                                 // what the folder is for
        std::optional<std::filesystem::path> startFolder;    // none: wherever the panel starts
        bool operator==(const Request&) const = default;
    };

    virtual ~FolderChooser() = default;
    // An existing folder, or none when the owner cancelled. Runs on the main thread.
    virtual QCoro::Task<std::optional<std::filesystem::path>> chooseFolder(Request request) = 0;
};

} // namespace Sorrelby
