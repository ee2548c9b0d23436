#pragma once
#include "SorrelbyApp/model/core/Page.h"

#include <QString>
#include <QWidget>

namespace Sorrelby {

// A page that is not built yet: its title and one line that says what is missing.
class PlaceholderPage final : public QWidget {
    Q_OBJECT

public:
    PlaceholderPage(const QString& title, const QString& line, QWidget* parent = nullptr);

    // The line for a page of the main window.
    static QString line(Page page);
    static PlaceholderPage* forPage(Page page, QWidget* parent = nullptr);
};

} // namespace Sorrelby
