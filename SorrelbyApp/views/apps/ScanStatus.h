#pragma once
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>

namespace Sorrelby {

class AppModel;

namespace ScanStatus {

// The model's status line of the Apps page.
QString line(const AppModel& model);
// Calls `refresh` on `receiver` whenever the status line may have changed.
void follow(const AppModel& model, QObject* receiver, const std::function<void()>& refresh);

} // namespace ScanStatus
} // namespace Sorrelby
