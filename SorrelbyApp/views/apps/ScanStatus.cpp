/*
 * Gives views the model's status line and one shared list of the signals that can change it.
 */
#include "SorrelbyApp/views/apps/ScanStatus.h"

#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

namespace Sorrelby::ScanStatus {

QString line(const AppModel& model) { return ViewStyle::fromUtf8(model.statusLine()); }

void follow(const AppModel& model, QObject* receiver, const std::function<void()>& refresh)
{
    // The receiver is the connection's context, so the callback stops when the receiver is
    // destroyed; it may therefore capture the receiver.
    for (auto signal : {&AppModel::scanPhaseChanged, &AppModel::scanProgressChanged, &AppModel::iconProgressChanged,
                        &AppModel::storeProgressChanged, &AppModel::appsChanged, &AppModel::deviceInfoChanged,
                        &AppModel::selectedUDIDChanged, &AppModel::identitiesChanged})
        QObject::connect(&model, signal, receiver, refresh);
}

} // namespace Sorrelby::ScanStatus
