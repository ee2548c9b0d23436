#pragma once
#include "SorrelbyApp/model/core/Page.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace Sorrelby {

// One tip of the tour over the main window: what it says and the page it shows behind the bubble.
struct Tip {
    int id = 0;
    std::string symbol;
    QString title;
    QString text;
    std::optional<Page> page;

    // The seven tips in the order of the tour, naming the device by `deviceWord`.
    static std::vector<Tip> list(const std::string& deviceWord);
    // The tip shown for the model's index: past the last one the last one, before the first the first.
    static int shownIndex(int tipIndex, int count);
};

} // namespace Sorrelby
