/*
 * Tests SortByField, which reorders a data set's rows by one named field, ascending or descending,
 * without logging changes. People assigns name and value rows as an encoded packet, so they start
 * as base values. It reads the names back in display order through TRowView. The tests check text
 * order without regard to case, Null values first and stability for equal values. They also check
 * that the current record follows its row, and that a pending change or an unknown field is
 * refused with nothing changed.
 */
#include "db/sort.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/packet.h"

namespace db {
namespace {

using ::testing::ElementsAre;

// A data set of names and values; a Null value is written as NaN here.
struct People {
  TClientDataSet cds{"cdsPessoas"};
  TStringField& name = cds.AddStringField("NOME", 20);
  TFloatField& value = cds.AddFloatField("VALOR");

  explicit People(const std::vector<std::pair<std::string, rtl::Variant>>& rows) {
    DataPacket packet{cds.FieldDefs(), {}};
    for (const auto& [n, v] : rows) packet.rows.push_back({n, v});
    // Assigning through SetData makes the rows base values, leaving the change log empty.
    cds.SetData(EncodePacketVariant(packet));
  }

  std::vector<std::string> Names() {
    std::vector<std::string> names;
    // Each TRowView reads one display row without moving the current record.
    for (int row = 0; row < cds.DisplayRowCount(); ++row) {
      TRowView view(cds, row);
      names.push_back(name.AsString());
    }
    return names;
  }
};

TEST(SortByField, OrdersTextsIgnoringCaseAndNumbersByValueWithMissingValuesFirst) {
  People p({{"élio", rtl::Variant(10.0)},
            {"Beto", rtl::Variant(-2.5)},
            {"Álvaro", rtl::Variant::Null()},
            {"eva", rtl::Variant(10.0)},
            {"Zeca", rtl::Variant(3.0)},
            {"Ana", rtl::Variant(100.0)}});
  SortByField(p.cds, "NOME", false);
  // The accented names come after Zeca. The descending order below is the exact reverse.
  EXPECT_THAT(p.Names(), ElementsAre("Ana", "Beto", "eva", "Zeca", "Álvaro", "élio"));
  SortByField(p.cds, "nome", true);
  EXPECT_THAT(p.Names(), ElementsAre("élio", "Álvaro", "Zeca", "eva", "Beto", "Ana"));
  // Equal values keep the order they had: élio before eva, as they stand now.
  SortByField(p.cds, "VALOR", false);
  EXPECT_THAT(p.Names(), ElementsAre("Álvaro", "Beto", "Zeca", "élio", "eva", "Ana"));
  // Sorting logs no change.
  EXPECT_EQ(p.cds.ChangeCount(), 0);
}

TEST(SortByField, KeepsTheCurrentRecordCurrent) {
  People p({{"Carla", rtl::Variant(3.0)}, {"Ana", rtl::Variant(1.0)}, {"Bia", rtl::Variant(2.0)}});
  p.cds.SetRecNo(1);  // Carla
  SortByField(p.cds, "NOME", false);
  EXPECT_EQ(p.name.AsString(), "Carla");
  // Carla is still current and is now the third record.
  EXPECT_EQ(p.cds.RecNo(), 3);
}

TEST(SortByField, RefusesPendingChangesAndUnknownFieldsChangingNothing) {
  People p({{"Bia", rtl::Variant(2.0)}, {"Ana", rtl::Variant(1.0)}});
  // An unknown field name raises.
  EXPECT_THROW(SortByField(p.cds, "IDADE", false), EDatabaseError);
  p.cds.Edit();
  p.name.SetAsString("Zélia");
  p.cds.Post();  // logged, not merged
  // A logged change blocks the sort, and the rows keep their order with the unmerged Zélia first.
  EXPECT_THROW(SortByField(p.cds, "NOME", false), EDatabaseError);
  EXPECT_EQ(p.cds.ChangeCount(), 1);
  EXPECT_THAT(p.Names(), ElementsAre("Zélia", "Ana"));
}

}  // namespace
}  // namespace db
