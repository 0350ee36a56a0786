/*
 * Tests the range server's calls end to end over a loopback connection: GetRentab, GetSeq,
 * GetIntervalo, GetHistorico and SetRentab. The fixture starts a server through ServerFixture and
 * connects one client. Call splits each reply into a status and a payload, Set wraps changes into
 * a delta for SetRentab, and Packet decodes a successful payload into fields and rows. Some tests
 * stop the server, write through db_ directly and start it again, to reach states that SetRentab
 * itself would refuse.
 */
#include "ped06900/rdm_rentab.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <barrier>
#include <cmath>
#include <cstdio>
#include <thread>

#include "loopback_fixture.h"
#include "net/errors.h"

namespace ped06900 {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using namespace test_support;

class RdmRentabTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    // One client per test, shared by every helper below.
    client_ = Connect();
  }

  Answer Call(const std::string& method, const rtl::VariantArray& args = {}) {
    return Split(client_->AppServer().Call(method, args));
  }

  Answer Set(const std::vector<RangeChange>& changes) {
    return Call("SetRentab", {Delta(changes)});
  }

  // A non-zero status is recorded with the payload's description, and decoding is still attempted.
  db::DataPacket Packet(const std::string& method, const rtl::VariantArray& args = {}) {
    const Answer answer = Call(method, args);
    EXPECT_EQ(answer.status, 0) << answer.payload.Describe();
    return db::DecodePacketVariant(answer.payload);
  }

  // GetIntervalo answers one column, the key, so this collects the keys of the ranges containing
  // value, in the server's order.
  std::vector<std::string> KeysAt(double value) {
    std::vector<std::string> keys;
    for (const auto& row : Packet("GetIntervalo", {value}).rows) keys.push_back(row[0].AsString());
    return keys;
  }

  std::unique_ptr<net::TNetConnection> client_;
};

TEST_F(RdmRentabTest, AnEmptyTableAnswersEmptyPackets) {
  const db::DataPacket all = Packet("GetRentab");
  // Even with no rows, the packet carries the full field definitions.
  EXPECT_EQ(all.fields, RangeFieldDefs());
  EXPECT_THAT(all.rows, IsEmpty());
  const db::DataPacket seq = Packet("GetSeq");
  ASSERT_EQ(seq.fields.size(), 1u);
  EXPECT_EQ(seq.fields[0].name, "SEQUENCIAL");
  EXPECT_EQ(seq.fields[0].type, db::FieldType::String);
  // The sequence field is a string of size 10, matching the ten-digit keys.
  EXPECT_EQ(seq.fields[0].size, 10);
  EXPECT_THAT(seq.rows, IsEmpty());
  const db::DataPacket keys = Packet("GetIntervalo", {5.0});
  ASSERT_EQ(keys.fields.size(), 1u);
  EXPECT_EQ(keys.fields[0].name, "NRSEQRENT");
  EXPECT_THAT(keys.rows, IsEmpty());
}

TEST_F(RdmRentabTest, StoresChangesAndAnswersEachRead) {
  ASSERT_EQ(Set({Insert(Row("0000000002", 10.0, 20.0, 255.0, "S"))}).status, 0);
  ASSERT_EQ(Set({Insert(Row("0000000007", 0.1, 9.99, 0.0, "N"))}).status, 0);
  // Ranges that share percentages, as a table stored before the server refused them holds,
  // written while the server is stopped: each read still answers every range that applies.
  server_->Stop();
  // The server is stopped and destroyed before writing through db_, and started again afterwards.
  server_.reset();
  {
    const auto store = db_.Open();
    const auto writer = store->BeginWrite();
    // Range 3 (0.05–9.995) and range 4 (-50–9.999) overlap range 7 (0.1–9.99) and each other,
    // which SetRentab would refuse.
    writer->Insert({"0000000003", 0.05, 9.995, 65280.0, "N"});
    writer->Insert({"0000000004", -50.0, 9.999, 1.0, "S"});
    writer->Commit();
  }
  StartServer();

  const db::DataPacket all = Packet("GetRentab");
  // Rows are ordered by start: -50, 0.05, 0.1, 10.
  EXPECT_THAT(all.rows, ElementsAre(Row("0000000004", -50.0, 9.999, 1.0, "S"),
                                    Row("0000000003", 0.05, 9.995, 65280.0, "N"),
                                    Row("0000000007", 0.1, 9.99, 0.0, "N"),
                                    Row("0000000002", 10.0, 20.0, 255.0, "S")));
  // The answer is the highest key, "0000000007", not the last one inserted.
  EXPECT_THAT(Packet("GetSeq").rows, ElementsAre(db::Row{"0000000007"}));
  // At 9.0 all three overlapping ranges apply; 9.99 is range 7's end and still included; 9.995 is
  // past range 7 but is range 3's end; one double above it only range 4 (ending 9.999) remains.
  EXPECT_THAT(KeysAt(9.0), ElementsAre("0000000003", "0000000004", "0000000007"));
  EXPECT_THAT(KeysAt(9.99), ElementsAre("0000000003", "0000000004", "0000000007"));
  EXPECT_THAT(KeysAt(9.995), ElementsAre("0000000003", "0000000004"));
  EXPECT_THAT(KeysAt(std::nextafter(9.995, 10.0)), ElementsAre("0000000004"));
  EXPECT_THAT(KeysAt(20.0), ElementsAre("0000000002"));
  EXPECT_THAT(KeysAt(100.5), IsEmpty());

  // One delta carrying a modify and a delete, applied together.
  ASSERT_EQ(Set({Modify(Row("0000000002", 10.0, 20.0, 255.0, "S"),
                        Row("0000000002", 10.0, 30.0, 255.0, "N")),
                 Delete(Row("0000000003", 0.05, 9.995, 65280.0, "N"))})
                .status,
            0);
  // Moving a bound of a range that shares percentages is refused, naming the other range.
  const Answer refused = Set({Modify(Row("0000000004", -50.0, 9.999, 1.0, "S"),
                                     Row("0000000004", -60.0, 9.999, 1.0, "S"))});
  EXPECT_NE(refused.status, 0);
  EXPECT_THAT(refused.payload.AsString(), HasSubstr("em comum"));
  // 25 is found because range 2's end moved to 30; 6.0 no longer finds range 3, which was deleted.
  EXPECT_THAT(KeysAt(25.0), ElementsAre("0000000002"));
  EXPECT_THAT(KeysAt(6.0), ElementsAre("0000000004", "0000000007"));
  // Range 2 still starts at 10, so it stays last in start order.
  EXPECT_EQ(Packet("GetRentab").rows.back(), Row("0000000002", 10.0, 30.0, 255.0, "N"));
}

TEST_F(RdmRentabTest, RefusedDeltasStoreNothingAndSayWhy) {
  ASSERT_EQ(Set({Insert(Row("0000000001", 10.0, 20.0))}).status, 0);
  // Builds a one-insert delta with field definitions of the caller's choosing, so malformed
  // headers can be sent.
  const auto delta = [](std::vector<db::FieldDef> fields, db::Row row) {
    return db::EncodeDeltaVariant({std::move(fields), {{db::ChangeKind::Insert, {}, row}}});
  };
  std::vector<db::FieldDef> floatKey = RangeFieldDefs();
  // Each copy below breaks the definitions in one way: the key typed Float, the colour Integer,
  // the last field dropped, the fifth renamed, a sixth added.
  floatKey[0] = {"NRSEQRENT", db::FieldType::Float, 0, {}};
  std::vector<db::FieldDef> integerColour = RangeFieldDefs();
  integerColour[3].type = db::FieldType::Integer;
  std::vector<db::FieldDef> noFlag = RangeFieldDefs();
  noFlag.pop_back();
  std::vector<db::FieldDef> renamed = RangeFieldDefs();
  renamed[4].name = "IDBLOQUEIA";
  std::vector<db::FieldDef> extra = RangeFieldDefs();
  extra.push_back({"OBS", db::FieldType::String, 5, {}});
  db::Row extraRow = Row("0000000002", 30.0, 40.0);
  extraRow.push_back("x");
  // Refused from the delta's header: decoding this many changes would cost the server far more
  // memory than the frame that carries them.
  const std::vector<RangeChange> tooMany(rdmRentab::kMaxChanges + 1,
                                         Insert(Row("0000000002", 30.0, 40.0)));

  const struct {
    const char* what;
    rtl::Variant delta;
    const char* message;
  } cases[] = {
      {"empty delta", Delta({}), "Nenhuma alteração"},
      {"existing key", Delta({Insert(Row("0000000001", 30.0, 40.0))}), "Já existe"},
      {"bound inside a range", Delta({Insert(Row("0000000002", 15.0, 40.0))}),
       "Valor Inicial já cadastrado"},
      {"missing colour", Delta({Insert(Row("0000000002", 30.0, 40.0, rtl::Variant::Null()))}),
       "Cor deve ser definida"},
      {"key of the wrong type", delta(floatKey, {3.0, 30.0, 40.0, 1.0, "N"}),
       "NRSEQRENT deve ser do tipo string"},
      {"colour of the wrong type", delta(integerColour, {"0000000002", 30.0, 40.0, 1, "N"}),
       "VRCORRENT deve ser do tipo float"},
      {"a field missing", delta(noFlag, {"0000000002", 30.0, 40.0, 1.0}), "exatamente os 5"},
      {"a field renamed", delta(renamed, Row("0000000002", 30.0, 40.0)),
       "Falta o campo IDBLOQUEIAPED"},
      {"an extra field", delta(extra, extraRow), "exatamente os 5"},
      {"not a delta at all", rtl::Variant::FromBytes("\x83\x01\x02\x03"), "pacote válido"},
      {"too many changes", Delta(tooMany), "o limite é 10000"},
  };
  for (const auto& c : cases) {
    const Answer answer = Call("SetRentab", {c.delta});
    // Every malformed delta gets the refusal status with a reason, not a transport error.
    EXPECT_EQ(answer.status, rdmRentab::kRefused) << c.what;
    EXPECT_THAT(answer.payload.AsString(), HasSubstr(c.message)) << c.what;
  }
  // Only the first insert is stored; each refused delta left nothing behind.
  EXPECT_THAT(Packet("GetRentab").rows, ElementsAre(Row("0000000001", 10.0, 20.0)));
  EXPECT_THAT(Log(), Contains(HasSubstr("SetRentab recusado: Já existe")));
}

// Client text in a refusal (a key here) reaches neither the log nor the answer raw or whole.
TEST_F(RdmRentabTest, ARefusalQuotesClientTextShortAndEscaped) {
  // A newline, an escape byte and 1<<19 = 524288 further characters, all in the key.
  const std::string hostile =
      "1\n2026-01-01T00:00:00Z forjada \x1b[31m" + std::string(1 << 19, 'x');
  std::vector<db::FieldDef> longKey = RangeFieldDefs();
  // The key's size is raised to db::kMaxStringSize so the encoder accepts a key this long.
  longKey[0].size = db::kMaxStringSize;
  const Answer answer =
      Call("SetRentab", {db::EncodeDeltaVariant(
                            {longKey, {{db::ChangeKind::Insert, {}, Row(hostile, 10.0, 20.0)}}})});
  EXPECT_EQ(answer.status, rdmRentab::kRefused);
  // The answer quotes the key only in part; each log line below must have no newline or escape
  // byte and stay under 1000 characters.
  EXPECT_LT(answer.payload.AsString().size(), 500u);
  for (const auto& line : Log()) {
    EXPECT_EQ(line.find_first_of("\n\x1b"), std::string::npos) << line;
    EXPECT_LT(line.size(), 1000u);
  }
}

// A string for a double, a missing argument, a string for bytes, and an argument GetRentab does
// not take.
TEST_F(RdmRentabTest, ArgumentsOfTheWrongKindAreRefusedByTheServer) {
  const struct {
    const char* method;
    rtl::VariantArray args;
  } cases[] = {
      {"GetIntervalo", {"10"}},
      {"GetIntervalo", {}},
      {"SetRentab", {"not bytes"}},
      {"GetRentab", {1.0}},
  };
  for (const auto& c : cases) {
    try {
      client_->AppServer().Call(c.method, c.args);
      // ADD_FAILURE does not leave the loop, so the remaining cases still run.
      ADD_FAILURE() << c.method << " accepted";
    } catch (const net::ERefused& e) {
      EXPECT_EQ(e.Code(), "bad-arguments") << c.method;
    }
  }
}

TEST_F(RdmRentabTest, AModifyBasedOnAStaleRowIsRefused) {
  const auto original = Row("0000000001", 10.0, 20.0, 255.0, "N");
  ASSERT_EQ(Set({Insert(original)}).status, 0);
  // A second connection changes the colour, so the first client's copy of the row is now stale.
  auto other = Connect();
  const auto theirs = Row("0000000001", 10.0, 20.0, 0.0, "N");
  ASSERT_EQ(Split(other->AppServer().Call("SetRentab", {Delta({Modify(original, theirs)})})).status,
            0);

  // The old row in this Modify no longer matches what is stored (colour 255 against 0), so it is
  // refused; a Delete based on it is too.
  const Answer mine = Set({Modify(original, Row("0000000001", 10.0, 25.0, 255.0, "N"))});
  EXPECT_EQ(mine.status, rdmRentab::kRefused);
  EXPECT_THAT(mine.payload.AsString(), HasSubstr("alterado ou excluído por outro usuário"));
  const Answer deleteStale = Set({Delete(original)});
  EXPECT_EQ(deleteStale.status, rdmRentab::kRefused);
  // Only the other client's version remains.
  EXPECT_THAT(Packet("GetRentab").rows, ElementsAre(theirs));
}

// Both clients send at the same moment, many times over; each time exactly one may win.
TEST_F(RdmRentabTest, OfTwoConflictingWritersExactlyOneWins) {
  auto second = Connect();
  const struct {
    const char* what;
    bool sameKey;
  } conflicts[] = {{"same key", true}, {"overlapping ranges", false}};
  int round = 0;
  for (const auto& conflict : conflicts) {
    // round keeps counting across both conflict kinds, so every round uses fresh keys and a base
    // 100 apart from the others.
    for (int i = 0; i < 15; ++i, ++round) {
      const double base = round * 100.0;
      char keys[2][16];
      // E.g. round 3: base 300, keys "0000000007" and "0000000008", ranges 300–310 and 305–360
      // overlap; in same-key rounds the second range is 350–360, so only the key clashes.
      std::snprintf(keys[0], sizeof keys[0], "%010d", 2 * round + 1);
      std::snprintf(keys[1], sizeof keys[1], "%010d",
                    conflict.sameKey ? 2 * round + 1 : 2 * round + 2);
      const rtl::Variant deltas[2] = {
          Delta({Insert(Row(keys[0], base, base + 10))}),
          Delta({Insert(Row(keys[1], conflict.sameKey ? base + 50 : base + 5, base + 60))})};
      net::TNetConnection* clients[2] = {client_.get(), second.get()};
      int statuses[2] = {-1, -1};
      // The barrier releases both threads together so their calls overlap.
      std::barrier start(2);
      std::vector<std::thread> threads;
      for (int c = 0; c < 2; ++c) {
        threads.emplace_back([&, c] {
          start.arrive_and_wait();
          statuses[c] = Split(clients[c]->AppServer().Call("SetRentab", {deltas[c]})).status;
        });
      }
      for (auto& thread : threads) thread.join();
      // Exactly one status is 0, and the loser's is a refusal, not some other failure.
      EXPECT_EQ((statuses[0] == 0) + (statuses[1] == 0), 1) << conflict.what << " round " << i;
      EXPECT_THAT(statuses, Contains(rdmRentab::kRefused)) << conflict.what;
    }
  }
  // Each round stored exactly one range.
  EXPECT_EQ(Packet("GetRentab").rows.size(), static_cast<size_t>(round));
}

// The history grows without end; one answer holds at most kMaxHistoryRows of it, and a reader
// asked for more is told to ask for less, while a narrower question is still answered.
TEST_F(RdmRentabTest, AHistoryLargerThanOneAnswerIsRefusedSayingHowToAskForLess) {
  // Writes history rows directly; keys are i % 1000, so each key recurs once in a thousand rows.
  auto addHistory = [this](int64_t from, int64_t count) {
    const auto store = db_.Open();
    auto writer = store->BeginWrite();
    for (int64_t i = from; i < from + count; ++i) {
      char key[11];
      // Eleven bytes hold the ten digits and the terminator.
      std::snprintf(key, sizeof key, "%010lld", static_cast<long long>(i % 1000));
      writer->Record({"2026-03-01T10:00:00Z", "ana", "10.0.0.7", kHistoryInsert, key, std::nullopt,
                      RangeRecord{key, 1.0, 2.0, 255.0, "N"}});
    }
    writer->Commit();
  };
  const int64_t limit = static_cast<int64_t>(rdmRentab::kMaxHistoryRows);
  // One row more than a single answer may hold.
  addHistory(0, limit + 1);
  // Both arguments null: the whole history is asked for.
  const Answer refused = Call("GetHistorico", {rtl::Variant(), rtl::Variant()});
  EXPECT_EQ(refused.status, rdmRentab::kRefused);
  EXPECT_THAT(refused.payload.AsString(), HasSubstr("mais de " + std::to_string(limit) +
                                                    " alterações; peça um período mais "
                                                    "recente ou uma só faixa"));
  // One row in a thousand is of this key.
  EXPECT_EQ(Packet("GetHistorico", {rtl::Variant(), rtl::Variant("0000000007")}).rows.size(),
            static_cast<size_t>(limit / 1000));
}

TEST_F(RdmRentabTest, DataOutlivesARestartOfTheServer) {
  ASSERT_EQ(Set({Insert(Row("0000000001", 0.1, 0.2, 255.0, "S"))}).status, 0);
  // The client keeps its connection object across the restart.
  RestartServer();
  // The same client follows: its broken link is reopened on the next call.
  EXPECT_THAT(Packet("GetRentab").rows, ElementsAre(Row("0000000001", 0.1, 0.2, 255.0, "S")));
  EXPECT_THAT(KeysAt(0.2), ElementsAre("0000000001"));
  // 0.15 lies inside 0.1–0.2, so the rules still see the stored range after the restart.
  EXPECT_EQ(Set({Insert(Row("0000000002", 0.15, 0.3))}).status, rdmRentab::kRefused);
}

}  // namespace
}  // namespace ped06900
