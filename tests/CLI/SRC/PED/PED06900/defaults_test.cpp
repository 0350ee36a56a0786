// The defaults of a new range: the focus on the initial percentage, the key after the highest
// one the server reports, the flag "N"; and what happens when GetSeq fails or its key has no
// successor.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "orv/showavi.h"
#include "road_fixture.h"
#include "screen_fixture.h"
#include "ui/db_grid.h"
#include "ui/speed_button.h"

namespace {

using test_support::AsUser;
using test_support::ErrorsShown;
using test_support::Failure;
using test_support::RangePacket;
using test_support::ScriptedServer;
using test_support::SequenceAnswer;
using test_support::Success;

// Fixture for the defaults tests. One server and one open screen serve a whole case loop, so each
// case scripts GetSeq again before it inserts.
class Defaults : public test_support::ScreenTest {
 protected:
  // Scripts GetRentab with one stored range, key "0000000041", before calling Open, so the screen
  // opens on a non-empty list. The caller's server must outlive the returned screen.
  Cli_ped06900::TfrmRentab& OpenOn(ScriptedServer& server) {
    server.Script("GetRentab", [](const rtl::VariantArray&) {
      return Success(db::EncodePacketVariant(RangePacket({{"0000000041", 0, 10, 255, "S"}})));
    });
    return Open();
  }

  // Replaces the GetSeq answer. std::nullopt stands for the server returning no row at all. The
  // lambda captures highest by value, so the answer outlives this call.
  static void AnswerSeq(ScriptedServer& server, std::optional<std::string> highest) {
    server.Script("GetSeq",
                  [highest](const rtl::VariantArray&) { return SequenceAnswer(highest); });
  }

  static void FailSeq(ScriptedServer& server) {
    server.Script("GetSeq",
                  [](const rtl::VariantArray&) { return Failure("Sequência indisponível"); });
  }

  // The grid's selected field must be the initial-percentage field. The loops select another field
  // first, so this check proves that Incluir moved the focus.
  static void ExpectFocusOnInitialPercentage(Cli_ped06900::TfrmRentab& screen) {
    EXPECT_EQ(screen.dbgPadrao->SelectedField(), screen.cdsRentabVRPERCINIRENT);
  }
};

TEST_F(Defaults, NewRangeGetsTheKeyAfterTheHighestOneAndTheFlagN) {
  struct Case {
    const char* name;
    std::optional<std::string> highest;
    const char* key;
  };
  // Worked keys: "0000000041" gives "0000000042", and "0000000009" carries to "0000000010". "41"
  // is padded back to ten digits. A missing row and an empty text both give "0000000001".
  // 2147483646 is the highest key that still has a successor within 32 bits.
  const Case cases[] = {
      {"zero-filled", "0000000041", "0000000042"},
      {"carry into a new digit", "0000000009", "0000000010"},
      {"no leading zeros", "41", "0000000042"},
      {"no range stored: no row", std::nullopt, "0000000001"},
      {"no range stored: empty text", "", "0000000001"},
      {"last key with a successor", "2147483646", "2147483647"},
  };
  ScriptedServer server;
  Cli_ped06900::TfrmRentab& screen = OpenOn(server);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnswerSeq(server, c.highest);
    // Puts the focus on the colour field so the later focus check can only pass if Incluir moved
    // it.
    screen.dbgPadrao->SetSelectedField(screen.cdsRentabVRCORRENT);
    // Drops the GetRentab call made on opening, so the check below sees only what this insertion
    // asked.
    server.ClearCalls();
    screen.Incluir();
    EXPECT_EQ(server.Calls(), std::vector<std::string>{"GetSeq"}) << "every insertion asks";
    EXPECT_EQ(screen.cdsRentab->State(), db::DataSetState::Insert);
    EXPECT_EQ(screen.cdsRentabNRSEQRENT->AsString(), c.key);
    EXPECT_EQ(screen.cdsRentabIDBLOQUEIAPED->AsString(), "N");
    ExpectFocusOnInitialPercentage(screen);
    EXPECT_FALSE(orv::ShowAviStatus().showing);
    // Cancels the insert, so the next case starts from browse on the same open screen.
    screen.Cancelar();
  }
  EXPECT_TRUE(dialogs_->Shown().empty());
}

TEST_F(Defaults, KeyWithoutSuccessorReachesTheUserAndLeavesTheNewRecordWithoutKeyOrFlag) {
  struct Case {
    const char* name;
    const char* highest;
    const char* inMessage;
  };
  // "9999999999" fits the ten-character field but not 32-bit arithmetic. "2147483647" has no
  // 32-bit successor. "00000004x1" is not a number. Each message must quote the text it refused.
  const Case cases[] = {
      {"ten nines fit the field, not the arithmetic", "9999999999", "9999999999"},
      {"highest signed 32-bit key", "2147483647", "2147483647"},
      {"not a number", "00000004x1", "00000004x1"},
  };
  ScriptedServer server;
  Cli_ped06900::TfrmRentab& screen = OpenOn(server);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnswerSeq(server, c.highest);
    dialogs_->ClearShown();
    // Clicks the insert button as the user does, inside AsUser, instead of calling Incluir
    // directly. Exactly one error dialog is expected.
    AsUser([&] { screen.sbtIncluir->Click(); });
    const auto errors = ErrorsShown(*dialogs_);
    // ASSERT stops the case before errors[0] is read when the count is wrong.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.inMessage), std::string::npos) << errors[0];
    // The failure stops the defaults but not the insertion: the record stays in Insert, with key
    // and flag both null, and the focus still moves.
    EXPECT_EQ(screen.cdsRentab->State(), db::DataSetState::Insert) << "not cancelled";
    EXPECT_TRUE(screen.cdsRentabNRSEQRENT->IsNull());
    EXPECT_TRUE(screen.cdsRentabIDBLOQUEIAPED->IsNull());
    ExpectFocusOnInitialPercentage(screen);
    EXPECT_FALSE(orv::ShowAviStatus().showing);
    screen.Cancelar();
  }
}

TEST_F(Defaults, FailedGetSeqFallsBackOnTheLastAnswerThatArrived) {
  ScriptedServer server;
  Cli_ped06900::TfrmRentab& screen = OpenOn(server);

  FailSeq(server);  // before any answer: the first key, although ranges are stored
  screen.Incluir();
  EXPECT_EQ(screen.cdsRentabNRSEQRENT->AsString(), "0000000001");
  EXPECT_EQ(screen.cdsRentabIDBLOQUEIAPED->AsString(), "N");
  ExpectFocusOnInitialPercentage(screen);
  screen.Cancelar();

  // The answer that arrives here is remembered. The later failed GetSeq computes its successor
  // again, "0000000042".
  AnswerSeq(server, "0000000041");
  screen.Incluir();
  EXPECT_EQ(screen.cdsRentabNRSEQRENT->AsString(), "0000000042");
  screen.Cancelar();

  FailSeq(server);  // after one: that answer is used again
  screen.Incluir();
  EXPECT_EQ(screen.cdsRentabNRSEQRENT->AsString(), "0000000042");
  EXPECT_EQ(screen.cdsRentabIDBLOQUEIAPED->AsString(), "N");
  screen.Cancelar();

  EXPECT_TRUE(dialogs_->Shown().empty()) << "a failed GetSeq is not reported";
  EXPECT_FALSE(orv::ShowAviStatus().showing);
}

}  // namespace
