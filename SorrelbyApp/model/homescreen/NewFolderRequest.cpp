/*
 * Builds a new-folder request under a new random UUID and moves the arguments, taken by value,
 * into it.
 */
#include "SorrelbyApp/model/homescreen/NewFolderRequest.h"

namespace Sorrelby {

NewFolderRequest::NewFolderRequest(Kind kind, std::string name, std::set<std::string> apps, std::int64_t page)
    : id(QUuid::createUuid()), kind(std::move(kind)), name(std::move(name)), apps(std::move(apps)), page(page)
{
}

} // namespace Sorrelby
