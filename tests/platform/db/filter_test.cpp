/*
 * Tests the data set's filter expressions and TTemporaryFilter. Most tests load five rows whose
 * keys mix zero-padded numbers with ABC, set a filter text and switch Filtered on. They then
 * compare the visible keys and RecordCount. Bad texts are accepted while the filter is off but
 * raise when it is switched on or changed while on, and the previous filter stays in force. Edits
 * and deletes act on the filtered view and are undone by CancelUpdates. TTemporaryFilter must
 * restore the earlier filter text and switch however its block ends.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "db/dataset.h"
#include "db/temporary_filter.h"
#include "support/ranges.h"

namespace db {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Fixture = test_support::RangeDataSet;

// Starts run 0 to 40 in steps of 10 with each end 10 higher; ABC is the only key that is not a
// number.
void LoadFive(Fixture& f) {
  f.Load({{"0000000001", 0, 10},
          {"0000000007", 10, 20},
          {"0000000012", 20, 30},
          {"ABC", 30, 40},
          {"0000000100", 40, 50}});
}

TEST(Filter, SelectsTheRowsThatPass) {
  struct Case {
    const char* expression;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      // An unquoted number against the key compares numbers where the key is a number.
      {"NRSEQRENT <> 0000000007", {"0000000001", "0000000012", "ABC", "0000000100"}},
      {"NRSEQRENT = 7", {"0000000007"}},
      {"NRSEQRENT > 9", {"0000000012", "ABC", "0000000100"}},
      // Quoted, it compares texts.
      {"NRSEQRENT = '7'", {}},
      {"NRSEQRENT < '0000000012'", {"0000000001", "0000000007"}},
      {"nrseqrent = 'ABC'", {"ABC"}},
      {"VRPERCINIRENT >= 20 AND VRPERCFIMRENT <= 40", {"0000000012", "ABC"}},
      {"VRPERCINIRENT < 10 OR VRPERCINIRENT = 40", {"0000000001", "0000000100"}},
      {"(VRPERCINIRENT < 10 OR VRPERCINIRENT = 40) AND NRSEQRENT <> 1", {"0000000100"}},
      {"NOT (VRPERCINIRENT < 30)", {"ABC", "0000000100"}},
      {"VRPERCINIRENT = 10.0", {"0000000007"}},
      {"15 > VRPERCINIRENT", {"0000000001", "0000000007"}},
      {"[VRPERCFIMRENT] = '20'", {"0000000007"}},
      {"   ", {"0000000001", "0000000007", "0000000012", "ABC", "0000000100"}},
  };
  // ABC still passes the unquoted <> 7 and > 9. A quoted '20' against the float end field matches
  // the number 20, and a blank text filters nothing.
  for (const Case& c : cases) {
    Fixture f;
    LoadFive(f);
    f.cds.SetFilter(c.expression);
    f.cds.SetFiltered(true);
    EXPECT_THAT(f.Keys(), ElementsAreArray(c.keys)) << c.expression;
    // RecordCount counts only the rows that pass.
    EXPECT_EQ(f.cds.RecordCount(), static_cast<int>(c.keys.size())) << c.expression;
  }
}

TEST(Filter, SwitchedOffAgainShowsEveryRow) {
  Fixture f;
  LoadFive(f);
  f.cds.SetFilter("NRSEQRENT <> 0000000007");
  f.cds.SetFiltered(true);
  EXPECT_EQ(f.cds.RecordCount(), 4);
  f.cds.SetFiltered(false);
  EXPECT_EQ(f.cds.RecordCount(), 5);
  // Switching off keeps the text for the next switch on.
  EXPECT_EQ(f.cds.Filter(), "NRSEQRENT <> 0000000007");
  // A new packet is filtered too while the filter is on.
  f.cds.SetFiltered(true);
  f.Load({{"0000000007", 0, 1}, {"0000000008", 1, 2}});
  EXPECT_THAT(f.Keys(), ElementsAre("0000000008"));
}

TEST(Filter, NullValuesPassNoComparison) {
  Fixture f;
  f.cds.CreateDataSet();
  f.cds.Append();
  f.key.SetAsString("0000000001");
  f.cds.Post();
  // The appended row's start is Null. Null fails even <>, so the row is hidden.
  f.cds.SetFilter("VRPERCINIRENT <> 5");
  f.cds.SetFiltered(true);
  EXPECT_EQ(f.cds.RecordCount(), 0);
  EXPECT_TRUE(f.cds.IsEmpty());
}

TEST(Filter, AnExpressionThatCannotBeCompiledRaisesWhenSwitchedOnNamingIt) {
  // The cases are a missing operand, an unknown field, non-numeric text for a float field, an
  // unclosed quote, an unclosed parenthesis, two values in a row, a comparison with no field, an
  // unknown operator and a dangling AND.
  const char* bad[] = {"NRSEQRENT <>",   "NADA = 1",       "VRPERCINIRENT = 'abc'",
                       "NRSEQRENT = 'x", "(NRSEQRENT = 1", "NRSEQRENT = 1 2",
                       "1 = 2",          "NRSEQRENT ~ 1",  "NRSEQRENT = 1 AND"};
  for (const char* expression : bad) {
    Fixture f;
    LoadFive(f);
    f.cds.SetFilter(expression);  // accepted while off
    try {
      f.cds.SetFiltered(true);
      ADD_FAILURE() << expression << " accepted";
    } catch (const EDatabaseError& e) {
      // The message must quote the expression.
      EXPECT_NE(e.Message().find(expression), std::string::npos) << e.Message();
    }
    // A refused switch leaves the filter off with all five rows.
    EXPECT_FALSE(f.cds.Filtered());
    EXPECT_EQ(f.cds.RecordCount(), 5);
  }
  // Nesting of 200 parentheses must be refused with EDatabaseError; no rows need to be loaded for
  // that.
  std::string deep(200, '(');
  Fixture f;
  f.cds.SetFilter(deep + "NRSEQRENT = 1" + std::string(200, ')'));
  EXPECT_THROW(f.cds.SetFiltered(true), EDatabaseError);
}

TEST(Filter, ChangingTheTextWhileOnKeepsTheOldFilterWhenTheNewOneIsBad) {
  Fixture f;
  LoadFive(f);
  f.cds.SetFilter("NRSEQRENT = 1");
  f.cds.SetFiltered(true);
  // Changing the text while on compiles it at once. A bad text raises, and the old text and rows
  // stay.
  EXPECT_THROW(f.cds.SetFilter("NRSEQRENT = "), EDatabaseError);
  EXPECT_EQ(f.cds.Filter(), "NRSEQRENT = 1");
  EXPECT_THAT(f.Keys(), ElementsAre("0000000001"));
  // A good text applies immediately.
  f.cds.SetFilter("NRSEQRENT = 12");
  EXPECT_THAT(f.Keys(), ElementsAre("0000000012"));
}

TEST(Filter, EditingAndDeletingWorkOnTheFilteredRows) {
  Fixture f;
  LoadFive(f);
  f.cds.SetFilter("VRPERCINIRENT >= 20");
  f.cds.SetFiltered(true);
  f.cds.First();
  f.cds.Edit();
  f.start.SetAsFloat(5);  // leaves the filter once posted
  f.cds.Post();
  // Of the three rows with start >= 20, the edited one no longer passes, leaving 2.
  EXPECT_EQ(f.cds.RecordCount(), 2);
  f.cds.Last();
  // The last filtered row is 0000000100, so ABC is left.
  f.cds.Delete();
  EXPECT_THAT(f.Keys(), ElementsAre("ABC"));
  f.cds.SetFiltered(false);
  EXPECT_THAT(f.Keys(), ElementsAre("0000000001", "0000000007", "0000000012", "ABC"));
  // The edit and the delete were both logged, so CancelUpdates brings back all five rows.
  f.cds.CancelUpdates();
  EXPECT_EQ(f.cds.RecordCount(), 5);
}

}  // namespace
}  // namespace db

namespace db {
namespace {

// The filter a data set had before a temporary one, whichever way the block ended.
TEST(TemporaryFilter, PutsBackTheFilterItFoundOnEveryPath) {
  struct Case {
    const char* before;
    bool filteredBefore;
    bool blockRaises;
  };
  // Covers no filter, an active filter and a filter text that is set but off, with and without a
  // throw inside the block.
  const Case cases[] = {
      {"", false, false},
      {"", false, true},
      {"VRPERCINIRENT >= 20", true, false},
      {"VRPERCINIRENT >= 20", true, true},
      {"VRPERCINIRENT >= 20", false, true},
  };
  for (const Case& c : cases) {
    Fixture f;
    LoadFive(f);
    f.cds.SetFilter(c.before);
    f.cds.SetFiltered(c.filteredBefore);
    const std::vector<std::string> keysBefore = f.Keys();
    try {
      // The constructor installs and switches on its text. Leaving the scope, by normal exit or by
      // the throw, restores the earlier text and switch.
      const TTemporaryFilter others(f.cds, "NRSEQRENT <> 0000000007");
      EXPECT_EQ(f.cds.Filter(), "NRSEQRENT <> 0000000007");
      EXPECT_THAT(f.Keys(), ::testing::Not(::testing::Contains("0000000007")));
      if (c.blockRaises) throw rtl::Exception("falha no bloco");
    } catch (const rtl::Exception&) {
    }
    EXPECT_EQ(f.cds.Filter(), c.before);
    EXPECT_EQ(f.cds.Filtered(), c.filteredBefore);
    EXPECT_EQ(f.Keys(), keysBefore);
  }
}

TEST(TemporaryFilter, AnExpressionThatDoesNotCompileRaisesAndChangesNothing) {
  Fixture f;
  LoadFive(f);
  f.cds.SetFilter("VRPERCINIRENT >= 20");
  f.cds.SetFiltered(true);
  // The constructor raises before replacing anything, so the earlier filter stays active on its
  // three rows.
  EXPECT_THROW(TTemporaryFilter(f.cds, "CAMPO = 1"), EDatabaseError);
  EXPECT_EQ(f.cds.Filter(), "VRPERCINIRENT >= 20");
  EXPECT_TRUE(f.cds.Filtered());
  EXPECT_THAT(f.Keys(), ElementsAre("0000000012", "ABC", "0000000100"));
}

}  // namespace
}  // namespace db
