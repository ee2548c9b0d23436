/*
 * Supplies a scan status line and connects the signals that should refresh it.
 */
#include "SorrelbyApp/views/ScanStatus.h"

#include "SorrelbyApp/views/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

namespace Sorrelby::ScanStatus {

QString line(const AppModel&)
{
    // The scan's wording arrives with the scan.
    return {};
}

void follow(const AppModel& model, QObject* receiver, const std::function<void()>& refresh)
{
    // The list needs one common pointer type, so a signal added here must have the same signature;
    // the connections end with the receiver.
    for (auto signal : {&AppModel::scanPhaseChanged, &AppModel::scanProgressChanged, &AppModel::iconProgressChanged,
                        &AppModel::storeProgressChanged, &AppModel::appsChanged, &AppModel::deviceInfoChanged})
        QObject::connect(&model, signal, receiver, refresh);
}

} // namespace Sorrelby::ScanStatus
