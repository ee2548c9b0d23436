#pragma once
#include "SorrelbyApp/model/health/StorageUsage.h"

#include <QColor>
#include <QPalette>

namespace Sorrelby {

// The colour of a storage segment in bars, rings and legends. Free space takes the palette's faintest text
// colour, so it follows light and dark.
QColor storageSegmentColor(StorageUsage::Segment segment, const QPalette& palette);

} // namespace Sorrelby
