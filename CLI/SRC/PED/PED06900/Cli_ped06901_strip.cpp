/*
 * Draws the PED069 report's picture onto a canvas. It shows a legend line, then a band on which
 * the whole axis is first hatched and each range is then filled over it in its own colour, so the
 * hatching stays visible only where no range lies. Under the band go dark red marks for blocking
 * ranges, then an axis labelled at the lowest and highest bound. Every horizontal position comes
 * from one linear map of hundredths onto the rectangle's width. The brush colour and style are set
 * before each fill, and Hatch sets the style back to solid for the fills that follow it.
 */
#include "Cli_ped06901_strip.h"

#include <algorithm>

namespace Cli_ped06901 {
namespace {

constexpr ui::TColor kBlockingMark = ui::RGB(160, 0, 0);
constexpr ui::TColor kHatch = ui::RGB(150, 150, 150);
constexpr int kLegendHeight = 18;
constexpr int kStripHeight = 30;
constexpr int kMarkHeight = 7;

// Fills white first, then lays the grey diagonal pattern over it, so the hatch shows on a white
// ground.
void Hatch(ui::TCanvas& canvas, const ui::TRect& rect) {
  canvas.Brush().SetColor(ui::clWhite);
  canvas.FillRect(rect);
  canvas.Brush().SetColor(kHatch);
  canvas.Brush().SetStyle(ui::TBrushStyle::bsBDiagonal);
  canvas.FillRect(rect);
  canvas.Brush().SetStyle(ui::TBrushStyle::bsSolid);
}

}  // namespace

void DrawRangeStrip(ui::TCanvas& canvas, const ui::TRect& rect, const std::vector<Faixa>& ranges) {
  canvas.Font().SetColor(ui::clBlack);
  if (ranges.empty()) {
    canvas.TextRect(ui::Bounds(rect.Left, rect.Top, rect.Width(), kLegendHeight),
                    "Nenhuma faixa para mostrar no eixo dos percentuais.");
    return;
  }
  // The ranges may come in any order, so both bounds are found by scanning them all.
  int64_t lowest = *ranges.front().start;
  int64_t highest = *ranges.front().end;
  for (const Faixa& f : ranges) {
    lowest = std::min(lowest, *f.start);
    highest = std::max(highest, *f.end);
  }
  // Hundredths from `lowest` to `highest` inclusive, over the strip's width.
  const int left = rect.Left + 1;
  const int width = rect.Width() - 2;
  // span counts hundredths inclusively, so it is at least 1 and x never divides by zero. E.g.
  // lowest 0 and highest 999 give span 1000; with width 998, x(500) is left + 499.
  const int64_t span = highest - lowest + 1;
  auto x = [&](int64_t hundredths) {
    return left + static_cast<int>((hundredths - lowest) * width / span);
  };

  // Legend: what the hatching and the red bar mean.
  const int legendRight = rect.Right;
  canvas.TextRect(ui::Bounds(rect.Left, rect.Top, rect.Width() - 300, kLegendHeight),
                  "Faixas no eixo dos percentuais, em suas cores");
  Hatch(canvas, ui::Bounds(legendRight - 296, rect.Top + 4, 22, 11));
  canvas.TextRect(ui::Bounds(legendRight - 270, rect.Top, 100, kLegendHeight), "sem faixa");
  canvas.Brush().SetColor(kBlockingMark);
  canvas.FillRect(ui::Bounds(legendRight - 150, rect.Top + 6, 22, kMarkHeight));
  canvas.TextRect(ui::Bounds(legendRight - 124, rect.Top, 124, kLegendHeight), "bloqueia pedido");

  const int top = rect.Top + kLegendHeight + 4;
  const ui::TRect strip = ui::Bounds(rect.Left, top, rect.Width(), kStripHeight);
  Hatch(canvas, strip);
  for (const Faixa& f : ranges) {
    const int from = x(*f.start);
    // x(end + 1) is where the next hundredth begins, so the end hundredth itself is drawn, and a
    // range too narrow for a pixel still gets one. Where ranges overlap, later ones paint over
    // earlier ones.
    const int to = std::max(from + 1, x(*f.end + 1));
    // A range without a colour is drawn white.
    canvas.Brush().SetColor(f.colour.value_or(ui::clWhite));
    canvas.FillRect(ui::Rect(from, top, to, top + kStripHeight));
    if (f.blocks) {
      canvas.Brush().SetColor(kBlockingMark);
      canvas.FillRect(
          ui::Rect(from, top + kStripHeight + 2, to, top + kStripHeight + 2 + kMarkHeight));
    }
  }
  canvas.Pen().SetColor(ui::clBlack);
  canvas.FrameRect(strip);

  // The axis, with its two bounds.
  const int axis = top + kStripHeight + kMarkHeight + 6;
  canvas.Brush().SetColor(ui::clBlack);
  canvas.FillRect(ui::Rect(rect.Left, axis, rect.Right, axis + 1));
  canvas.FillRect(ui::Rect(rect.Left, axis - 4, rect.Left + 1, axis + 5));
  canvas.FillRect(ui::Rect(rect.Right - 1, axis - 4, rect.Right, axis + 5));
  const ui::TRect labels =
      ui::Rect(rect.Left - 2, axis + 4, rect.Right + 2, axis + 4 + kLegendHeight);
  canvas.TextRect(labels, PercentText(lowest) + "%", ui::TAlignment::taLeftJustify);
  canvas.TextRect(labels, PercentText(highest) + "%", ui::TAlignment::taRightJustify);
}

}  // namespace Cli_ped06901
