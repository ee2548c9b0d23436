#include "SorrelbyApp/model/AppModel.h"

// Steps of features still to come. The device work calls them where they belong; each does nothing yet.
namespace Sorrelby {

void AppModel::refreshOSFeed() {}

} // namespace Sorrelby
