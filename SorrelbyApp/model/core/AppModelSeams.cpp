#include "SorrelbyApp/model/AppModel.h"

// Steps of features still to come. The device work calls them where they belong; each does nothing yet.
namespace Sorrelby {

namespace {

QCoro::Task<> nothingToRead()
{
    co_return;
}

} // namespace

QCoro::Task<> AppModel::refreshHealth()
{
    return nothingToRead();
}

void AppModel::refreshOSFeed() {}

void AppModel::watchAppChanges() {}

} // namespace Sorrelby
