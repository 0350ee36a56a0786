// Saving each post and delete at once: what the server receives, the merge and the cache
// refresh on success, and the rollback with the failure passed on when the server refuses or
// is gone; a failure of the cache's listeners after the server took the change is shown and
// changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Cli_ped06901_report.h"
#include "orv/showavi.h"
#include "orv/valmora.h"
#include "road_fixture.h"
#include "rtl/exceptions.h"
#include "screen_fixture.h"
#include "ui/speed_button.h"

namespace {

using test_support::AsUser;
using test_support::ErrorsShown;
using test_support::Failure;
using test_support::RangePacket;
using test_support::RealServer;
using test_support::ScriptedServer;
using test_support::Success;

// Both ranges seed every real and scripted server here: the second starts at 10.5, just above the
// first's end of 10, and their flags differ (S and N).
const std::vector<test_support::Range> kStored = {{"0000000001", 0, 10, 255, "S"},
                                                  {"0000000002", 10.5, 20, 65280, "N"}};
// The keys in the order the screen lists kStored; comparing against it after a refusal shows the
// list came back exactly as opened.
const std::vector<std::string> kStoredKeys = {"0000000001", "0000000002"};

class Saving : public test_support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Paired with UnregisterFromHost in TearDown, which undoes SetUp in reverse order.
    Cli_ped06901::RegisterWithHost();  // as loading the module does
    // Only Queued events are recorded, by table name, so tests can check which refreshes a save
    // asked for; the id is kept so TearDown can detach the listener before the next test.
    listener_ = orv::AddLocalCacheListener([this](const orv::LocalCacheEvent& event) {
      if (event.kind == orv::LocalCacheEvent::Kind::Queued) cacheRequests_.push_back(event.table);
    });
  }
  void TearDown() override {
    orv::RemoveLocalCacheListener(listener_);
    Cli_ped06901::UnregisterFromHost();
    ScreenTest::TearDown();
  }

  int listener_ = 0;
  std::vector<std::string> cacheRequests_;  // tables whose refresh the screen asked for

  // Moves to the listed range keyed `key`.
  static void Locate(Cli_ped06900::TfrmRentab& screen, const std::string& key) {
    for (screen.cdsRentab->First(); !screen.cdsRentab->Eof(); screen.cdsRentab->Next()) {
      if (screen.cdsRentabNRSEQRENT->AsString() == key) return;
    }
    FAIL() << "no range " << key;
  }

  // Clicks without AsUser, so any failure reaches the caller. It sets colour 0 so the colour check
  // is filled, and leaves the record in insert, unposted.
  static void TypeNewRange(Cli_ped06900::TfrmRentab& screen, double initial, double final) {
    screen.sbtIncluir->Click();
    screen.cdsRentabVRPERCINIRENT->SetAsFloat(initial);
    screen.cdsRentabVRPERCFIMRENT->SetAsFloat(final);
    screen.cdsRentabVRCORRENT->SetAsFloat(0);
  }

  // ChangeCount 0 means the change log was merged on success or undone on failure, and the wait
  // indicator must be hidden either way.
  void ExpectSettled(Cli_ped06900::TfrmRentab& screen) {
    EXPECT_EQ(screen.cdsRentab->State(), db::DataSetState::Browse);
    EXPECT_EQ(screen.cdsRentab->ChangeCount(), 0);
    EXPECT_FALSE(orv::ShowAviStatus().showing);
  }
};

TEST_F(Saving, PostThatChangesNothingSendsNothing) {
  ScriptedServer server;
  server.Script("GetRentab", [](const rtl::VariantArray&) {
    return Success(db::EncodePacketVariant(RangePacket(kStored)));
  });
  server.Script("GetIntervalo",
                [](const rtl::VariantArray&) { return test_support::KeysAnswer({}); });
  Cli_ped06900::TfrmRentab& screen = Open();
  screen.sbtAlterar->Click();
  // Assigns the field its own value: the record is in edit but no value differs from the stored
  // one.
  screen.cdsRentabVRPERCFIMRENT->SetAsFloat(screen.cdsRentabVRPERCFIMRENT->AsFloat());
  // Counts only the indicator activations of the confirm below.
  orv::ResetShowAviStatus();
  AsUser([&] { screen.sbtConfirmar->Click(); });
  EXPECT_TRUE(dialogs_->Shown().empty());
  // GetRentab from Open, then one GetIntervalo per bound; no SetRentab follows, so nothing is
  // sent.
  EXPECT_EQ(server.Calls(),
            (std::vector<std::string>{"GetRentab", "GetIntervalo", "GetIntervalo"}));
  EXPECT_EQ(orv::ShowAviStatus().activations, 2) << "the two queries only";
  EXPECT_TRUE(cacheRequests_.empty());
  ExpectSettled(screen);
}

TEST_F(Saving, AcceptedNewRangeIsStoredMergedAndRefreshesTheCache) {
  RealServer server(kStored);
  Cli_ped06900::TfrmRentab& screen = Open();
  TypeNewRange(screen, 30, 40);
  AsUser([&] { screen.sbtConfirmar->Click(); });
  EXPECT_TRUE(dialogs_->Shown().empty());
  ExpectSettled(screen);
  const auto stored = server.Stored();
  ASSERT_EQ(stored.size(), 3u);
  // The new key follows the highest stored one, 0000000002, and the flag is N though the test
  // never typed it.
  EXPECT_EQ(stored[2].key, "0000000003");
  EXPECT_EQ(stored[2].start, 30);
  EXPECT_EQ(stored[2].flag, "N");
  // One refresh request, for the table RENTABILIDADE, after the server accepted the insert.
  EXPECT_EQ(cacheRequests_, std::vector<std::string>{"RENTABILIDADE"});
  // Merged: its saved values are now the values before its next edit.
  Locate(screen, "0000000003");
  // OldValue equal to the saved 30 shows the change log was merged rather than left pending.
  EXPECT_EQ(screen.cdsRentabVRPERCINIRENT->OldValue().AsDouble(), 30);
}

TEST_F(Saving, AcceptedDeleteIsStoredAndMergedWithoutCacheRefresh) {
  RealServer server(kStored);
  Cli_ped06900::TfrmRentab& screen = Open();
  Locate(screen, "0000000001");
  dialogs_->AnswerConfirm(true);
  AsUser([&] { screen.sbtExcluir->Click(); });
  EXPECT_TRUE(ErrorsShown(*dialogs_).empty());
  ExpectSettled(screen);
  EXPECT_EQ(ListedKeys(), std::vector<std::string>{"0000000002"});
  ASSERT_EQ(server.Stored().size(), 1u);
  EXPECT_EQ(server.Stored()[0].key, "0000000002");
  // Unlike the insert, an accepted delete asks for no cache refresh.
  EXPECT_TRUE(cacheRequests_.empty());
}

TEST_F(Saving, AReadOnlyUsersSaveIsRolledBackWithTheServersMessageAndAWritersIsStoredInItsName) {
  RealServer server(kStored);
  server.AddUser("ana", "escrita", "senha-da-ana");
  server.AddUser("bia", "leitura", "senha-da-bia");
  // Sets the web login on construction and clears it on destruction, so each login ends with its
  // scope.
  struct LoginScope {
    explicit LoginScope(net::Credentials login) { orv::SetWebLogin(std::move(login)); }
    ~LoginScope() { orv::SetWebLogin(std::nullopt); }
  };
  {
    const LoginScope bia({"bia", "senha-da-bia"});
    Cli_ped06900::TfrmRentab& screen = Open();
    EXPECT_EQ(ListedKeys(), kStoredKeys);
    TypeNewRange(screen, 30, 40);
    AsUser([&] { screen.sbtConfirmar->Click(); });
    EXPECT_EQ(ErrorsShown(*dialogs_),
              std::vector<std::string>{
                  "O usuário bia não tem permissão para alterar faixas de rentabilidade."});
    // A refusal by permission still leaves the screen settled, and nothing new is stored.
    ExpectSettled(screen);
    EXPECT_EQ(ListedKeys(), kStoredKeys);
    EXPECT_EQ(server.Stored().size(), 2u);
    // Closed inside bia's scope so the next Open reads the ranges again under ana's login.
    Close();
  }
  // The errors so far; an equal count after ana's save means her save raised none.
  const size_t errors = ErrorsShown(*dialogs_).size();
  const LoginScope ana({"ana", "senha-da-ana"});
  Cli_ped06900::TfrmRentab& screen = Open();
  TypeNewRange(screen, 30, 40);
  AsUser([&] { screen.sbtConfirmar->Click(); });
  EXPECT_EQ(ErrorsShown(*dialogs_).size(), errors);
  EXPECT_EQ(server.Stored().size(), 3u);
  // The two ranges imported before, then ana's.
  EXPECT_EQ(server.HistoryUsers(), (std::vector<std::string>{"-", "-", "ana"}));
}

TEST_F(Saving, RefusedChangeIsRolledBackAndTheServersMessageReachesTheUser) {
  struct Case {
    const char* name;
    // A plain function pointer, to which each case's capture-free lambda converts.
    void (*change)(Cli_ped06900::TfrmRentab&, ui::ScriptedDialogs&);
  };
  const Case cases[] = {
      {"new range vanishes",
       [](Cli_ped06900::TfrmRentab& screen, ui::ScriptedDialogs&) {
         TypeNewRange(screen, 30, 40);
         // No AsUser here: the whole case runs inside the one at the loop's call.
         screen.sbtConfirmar->Click();
       }},
      {"changed range shows its previous values",
       [](Cli_ped06900::TfrmRentab& screen, ui::ScriptedDialogs&) {
         Locate(screen, "0000000002");
         screen.sbtAlterar->Click();
         screen.cdsRentabVRPERCFIMRENT->SetAsFloat(25);
         screen.sbtConfirmar->Click();
       }},
      {"deleted range returns",
       [](Cli_ped06900::TfrmRentab& screen, ui::ScriptedDialogs& dialogs) {
         Locate(screen, "0000000002");
         dialogs.AnswerConfirm(true);
         screen.sbtExcluir->Click();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server each pass, so scripts and calls of one case never reach the next.
    ScriptedServer server;
    server.Script("GetRentab", [](const rtl::VariantArray&) {
      return Success(db::EncodePacketVariant(RangePacket(kStored)));
    });
    server.Script("GetSeq", [](const rtl::VariantArray&) {
      return test_support::SequenceAnswer("0000000002");
    });
    server.Script("GetIntervalo",
                  [](const rtl::VariantArray&) { return test_support::KeysAnswer({}); });
    server.Script("SetRentab",
                  [](const rtl::VariantArray&) { return Failure("Tabela em manutenção"); });
    Cli_ped06900::TfrmRentab& screen = Open();
    // Clears the messages of earlier passes so only this case's failure is compared.
    dialogs_->ClearShown();
    AsUser([&] { c.change(screen, *dialogs_); });
    EXPECT_EQ(ErrorsShown(*dialogs_), std::vector<std::string>{"Tabela em manutenção"});
    ExpectSettled(screen);
    EXPECT_EQ(ListedKeys(), kStoredKeys);
    Locate(screen, "0000000002");
    // 20 is key 2's stored end: the edited 25 must be undone and the deleted range restored with
    // it.
    EXPECT_EQ(screen.cdsRentabVRPERCFIMRENT->AsFloat(), 20);
    EXPECT_TRUE(cacheRequests_.empty());
    // Closing also throws away any pending edit, so the next pass opens a fresh screen.
    Close();
  }
}

TEST_F(Saving, ServerGoneWhileEditingRollsTheChangeBack) {
  RealServer server(kStored);
  Cli_ped06900::TfrmRentab& screen = Open();
  TypeNewRange(screen, 30, 40);
  // Stopped after the insert was typed, so only the save meets the missing server and raises the
  // one error.
  server.Stop();
  AsUser([&] { screen.sbtConfirmar->Click(); });
  EXPECT_EQ(ErrorsShown(*dialogs_).size(), 1u);
  ExpectSettled(screen);
  EXPECT_EQ(ListedKeys(), kStoredKeys);
}

TEST_F(Saving, ACacheListenerFailingAfterASaveIsShownAndLeavesTheRangeSaved) {
  RealServer server(kStored);
  Cli_ped06900::TfrmRentab& screen = Open();
  // Added after Open and removed right after the confirm, before the checks, so it cannot throw
  // during later tests.
  const int listener = orv::AddLocalCacheListener([](const orv::LocalCacheEvent& event) {
    if (event.kind == orv::LocalCacheEvent::Kind::Queued) {
      throw rtl::Exception("Cache local indisponível");
    }
  });
  TypeNewRange(screen, 30, 40);
  orv::ResetShowAviStatus();
  AsUser([&] { screen.sbtConfirmar->Click(); });
  orv::RemoveLocalCacheListener(listener);
  EXPECT_EQ(ErrorsShown(*dialogs_), std::vector<std::string>{"Cache local indisponível"});
  ExpectSettled(screen);
  std::vector<std::string> listed = ListedKeys();
  // Sorted because only which keys are listed is checked, not where the merged range lands.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"0000000001", "0000000002", "0000000003"}));
  EXPECT_EQ(server.Stored().size(), 3u);
  // Two reads and one write shown, each hidden once: the listener's failure is the cache's, and
  // never reaches the save.
  EXPECT_EQ(orv::ShowAviStatus().activations, 3);
  // Each activation has its hide, so the listener's throw left no indicator shown.
  EXPECT_EQ(orv::ShowAviStatus().deactivations, 3);
  EXPECT_FALSE(orv::ShowAviStatus().showing);
}

}  // namespace
