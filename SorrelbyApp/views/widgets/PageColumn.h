#pragma once
class QScrollArea;
class QVBoxLayout;

namespace Sorrelby {

// A page's one column in its scroll area: at the leading edge, at most `maximumWidth` wide, `margin` points
// of padding on every side, its parts from the top with `spacing` between them. Returns the column's layout.
QVBoxLayout* fillPageColumn(QScrollArea& area, int maximumWidth, int spacing, int margin = 24);

} // namespace Sorrelby
