// Figures of the data-aware grid: the paint after a jump to the last of 100,000 records,
// against the paint of the same visible cells of a 100-record data set (the baseline, measured
// in the same run), and the time to attach the grid to each data set. Run with
// QT_QPA_PLATFORM=offscreen on machines with no display.

#include <QApplication>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "db/dataset.h"
#include "db/datasource.h"
#include "ped06900/range_dataset.h"
#include "ui/application.h"
#include "ui/db_grid.h"
#include "ui/form.h"

namespace {

using Clock = std::chrono::steady_clock;

// Fractional milliseconds, so a paint well under one millisecond still gives a usable figure and
// ratio.
double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Each row follows RangeFieldDefs order (key, start, end, colour, flag). For i = 2: key
// "0000000003", start 2.0, end 2.99, colour 510, flag "N". Sixteen characters hold the ten digits
// and the terminator.
void Load(db::TClientDataSet& data, int rows) {
  db::DataPacket packet;
  packet.fields = ped06900::RangeFieldDefs();
  packet.rows.reserve(rows);
  for (int i = 0; i < rows; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "%010d", i + 1);
    packet.rows.push_back({rtl::Variant(std::string(key)), rtl::Variant(i * 1.0),
                           rtl::Variant(i + 0.99), rtl::Variant(255.0 * (i % 3)),
                           rtl::Variant(std::string(i % 2 ? "S" : "N"))});
  }
  data.LoadPacket(std::move(packet));
}

struct Figures {
  double attach;
  double jumpPaint;  // median of several
};

// Builds a fresh data set, form and grid for each size, so the baseline and the large run paint
// under the same conditions.
Figures Measure(int rows) {
  db::TClientDataSet data;
  // The fields must be declared on the still-closed data set before the packet is loaded into it.
  ped06900::DeclareRangeFields(data);
  Load(data, rows);
  db::TDataSource source(&data);

  ui::TForm form(nullptr);
  // A fixed form size gives both runs the same visible cells, which the ratio relies on.
  form.SetBounds(0, 0, 513, 267);
  auto* grid = new ui::TDBGrid(&form);
  grid->SetAlign(ui::TAlign::alClient);
  grid->SetParent(&form);
  for (ped06900::RangeField field :
       {ped06900::kStart, ped06900::kEnd, ped06900::kFlag, ped06900::kColour}) {
    grid->Columns().Add()->SetFieldName(ped06900::RangeFieldName(field));
  }
  // Only the colour column is custom-drawn: its cell is filled with the field's integer value as
  // the brush colour. Cells of other columns leave the handler at once.
  grid->OnDrawColumnCell = [grid](ui::TComponent*, const ui::TRect& rect, int, ui::TColumn* c,
                                  ui::TGridDrawState) {
    if (c->Field() != &c->Field()->DataSet().Field(ped06900::kColour)) return;
    grid->Canvas().Brush().SetColor(c->Field()->AsInteger());
    grid->Canvas().FillRect(rect);
  };
  form.Show();

  Figures figures{};
  // Only SetDataSource is timed, with the form already built and shown.
  auto start = Clock::now();
  grid->SetDataSource(&source);
  figures.attach = MillisecondsSince(start);

  std::vector<double> samples;
  // Each of the nine samples first returns to the first record and paints untimed, so the timed
  // part covers only the jump and its paint. The samples are sorted, and the fifth (index 4) is
  // taken as the median.
  for (int i = 0; i < 9; ++i) {
    data.First();
    grid->Widget()->grab();
    start = Clock::now();
    data.Last();
    grid->Widget()->grab();  // paints every visible cell
    samples.push_back(MillisecondsSince(start));
  }
  std::sort(samples.begin(), samples.end());
  figures.jumpPaint = samples[samples.size() / 2];
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The baseline comes from the same run, so the ratios compare like with like on the same
  // machine.
  const Figures baseline = Measure(100);
  const Figures big = Measure(100000);
  std::printf("grid, jump to the last record and paint (median of 9):\n");
  std::printf("  100 records (baseline):  %8.2f ms\n", baseline.jumpPaint);
  // The ratio is big over baseline: for example, 3.0 ms against 1.5 ms prints 2.00.
  std::printf("  100,000 records:         %8.2f ms  (ratio %.2f)\n", big.jumpPaint,
              big.jumpPaint / baseline.jumpPaint);
  std::printf("grid, attach to the data source:\n");
  std::printf("  100 records (baseline):  %8.2f ms\n", baseline.attach);
  std::printf("  100,000 records:         %8.2f ms  (ratio %.2f)\n", big.attach,
              big.attach / baseline.attach);
  ui::Application().Shutdown();
  return 0;
}
