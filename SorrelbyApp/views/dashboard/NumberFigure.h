#pragma once
#include "SorrelbyApp/model/dashboard/DashboardNumber.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

namespace Sorrelby {

class AppModel;

// One chip of the dashboard's numbers row, worked out from the model when it is drawn.
struct NumberFigure {
    QString value; // "—" without a value yet, "n/a" for a storage part that is missing
    QString label;
    std::string symbol;
    std::optional<ViewStyle::Tint> tint;
    std::function<void(AppModel&)> action; // what a click opens

    static NumberFigure of(const AppModel& model, DashboardNumber number);

    // The payload of a figure's drag.
    static constexpr const char* dragPrefix = "dashboard-number:";
    static QString payload(DashboardNumber number);
    // The figure a drop on a chip carries: only while customizing, only the first text, only a figure's
    // payload.
    static std::optional<DashboardNumber> dropped(const QStringList& texts, bool customizing);

    // The row's adaptive columns: as many as fit at 150 points, 12 apart, each at most 260 wide.
    static int columnCount(double width);
    static double columnWidth(double width);
};

} // namespace Sorrelby
