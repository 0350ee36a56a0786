// The range file import over any text, into a table held in memory. Checked: only CsvError
// escapes; a file that imports exports to a text that imports again to the very same ranges.

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "memory_range_store.h"
#include "ped06900/range_csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::MemoryRangeStore store;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  size_t imported = 0;
  try {
    imported = ped06900::ImportRangesCsv(store, in);
  } catch (const ped06900::CsvError&) {
    if (!store.All().empty()) std::abort();  // a refused file stores nothing
    return 0;
  }
  std::ostringstream out;
  if (ped06900::ExportRangesCsv(store, out) != imported) std::abort();
  fuzzing::MemoryRangeStore copy;
  std::istringstream again(out.str());
  try {
    ped06900::ImportRangesCsv(copy, again);
  } catch (const ped06900::CsvError&) {
    std::abort();  // an export must import again
  }
  if (copy.All() != store.All()) std::abort();
  return 0;
}
