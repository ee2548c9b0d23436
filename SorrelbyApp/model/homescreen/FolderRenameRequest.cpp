/*
 * Builds a rename request under a new random UUID. Equality compares that id too, so two requests
 * made separately for the same folder and name differ.
 */
#include "SorrelbyApp/model/homescreen/FolderRenameRequest.h"

namespace Sorrelby {

FolderRenameRequest::FolderRenameRequest(std::optional<std::int64_t> page, std::int64_t index, std::string name)
    : id(QUuid::createUuid()), page(page), index(index), name(std::move(name))
{
}

} // namespace Sorrelby
