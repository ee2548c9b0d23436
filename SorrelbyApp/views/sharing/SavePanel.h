#pragma once
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QFileDialog;
class QWidget;

namespace Sorrelby {

// The one way a text is saved to a file the owner chooses: a save dialog, then a whole write over the
// chosen file; a failure shows an alert with the system's own reason.
namespace SavePanel {

struct Request {
    QString nameFilter;    // one filter, such as "Web page (*.html)"
    QString defaultSuffix; // "html"
    std::string proposedName;
    QString message; // the dialog's title
    std::optional<QString> startFolder; // the Desktop when none
};

// Answers the dialog: the chosen file, or none when the owner cancels. Tests put their own in place.
using Chooser = std::function<std::optional<QString>(QWidget* parent, const Request& request)>;
void setChooser(Chooser chooser);
// The dialog's settings as the default chooser shows it (the name already made safe for the disk).
void prepare(QFileDialog& dialog, const Request& request);

// True when the text was written as UTF-8 (no byte-order mark) to the chosen file.
bool save(QWidget* parent, const Request& request, const std::string& text);

} // namespace SavePanel
} // namespace Sorrelby
