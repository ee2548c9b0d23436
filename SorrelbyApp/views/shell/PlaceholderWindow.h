#pragma once
#include <QString>
#include <QWidget>

namespace Sorrelby {

// A single window whose contents are not built yet: its title and one line that says what is missing.
class PlaceholderWindow final : public QWidget {
    Q_OBJECT

public:
    PlaceholderWindow(const QString& title, const QString& line, QSize size);
};

} // namespace Sorrelby
