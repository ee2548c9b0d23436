#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"

#include <string>
#include <vector>

// The app inventory as a spreadsheet: 14 columns per app, in the order the rows are given.
namespace Sorrelby::InventoryCSV {

// The column titles, made once.
const std::vector<std::string>& header();
// Texts that come from the device or the store are guarded against being read as formulas; sizes, dates
// and the fixed texts are written as they are.
std::string text(const std::vector<AppRow>& rows);

} // namespace Sorrelby::InventoryCSV
