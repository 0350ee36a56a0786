#pragma once
// The picture at the top of the PED069 report: the percentage axis from the lowest to the
// highest bound as one horizontal strip, each range drawn over its span in its own colour,
// the percentages no range covers hatched, a dark red bar under each range that blocks
// orders, and the axis labelled at the two bounds, with a legend above.

#include <vector>

#include "Cli_ped06901_report.h"
#include "ui/graphics.h"

namespace Cli_ped06901 {

// `ranges`: ranges with both bounds, start <= end, in any order.
void DrawRangeStrip(ui::TCanvas& canvas, const ui::TRect& rect, const std::vector<Faixa>& ranges);

}  // namespace Cli_ped06901
