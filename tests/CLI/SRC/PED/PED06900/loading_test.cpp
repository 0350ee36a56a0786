// Loading the range list when the screen opens and on the refresh command, when the server is
// down, refuses, or the user is in the middle of a change.
#include <gtest/gtest.h>

#include "orv/showavi.h"
#include "orv/valmora.h"
#include "screen_fixture.h"
#include "ui/application.h"
#include "ui/speed_button.h"

namespace {

using test_support::Failure;
using test_support::RangePacket;
using test_support::RealServer;
using test_support::ScriptedServer;
using test_support::Success;

const std::vector<test_support::Range> kTwoRanges = {{"0000000001", 0, 10, 255, "S"},
                                                     {"0000000002", 10.5, 20, 65280, "N"}};

using Loading = test_support::ScreenTest;

TEST_F(Loading, ServerDownWhenOpeningGivesAnEmptyListAndNoMessage) {
  orv::SetWebServer("127.0.0.1", test_support::ClosedPort());
  Cli_ped06900::TfrmRentab& screen = Open();
  EXPECT_TRUE(Cli_ped06900::boIdCriado);
  EXPECT_TRUE(screen.Visible());
  EXPECT_TRUE(screen.cdsRentab->Active());
  EXPECT_TRUE(screen.cdsRentab->IsEmpty());
  EXPECT_TRUE(dialogs_->Shown().empty());
  EXPECT_FALSE(orv::ShowAviStatus().showing);
  EXPECT_EQ(ui::Screen().Cursor(), ui::crDefault);
}

TEST_F(Loading, EmptyTableGivesAnEmptyListAndNothingFails) {
  RealServer server;
  Cli_ped06900::TfrmRentab& screen = Open();
  EXPECT_TRUE(screen.cdsRentab->Active());
  EXPECT_TRUE(screen.cdsRentab->IsEmpty());
  EXPECT_EQ(screen.cdsRentab->State(), db::DataSetState::Browse);
  EXPECT_TRUE(dialogs_->Shown().empty());
}

TEST_F(Loading, RefusedLoadOnOpeningIsDroppedLikeAnUnreachableServer) {
  ScriptedServer server;
  server.Script("GetRentab",
                [](const rtl::VariantArray&) { return Failure("Banco indisponível"); });
  Cli_ped06900::TfrmRentab& screen = Open();
  EXPECT_TRUE(screen.cdsRentab->Active());
  EXPECT_TRUE(screen.cdsRentab->IsEmpty());
  EXPECT_TRUE(dialogs_->Shown().empty());
  EXPECT_FALSE(orv::ShowAviStatus().showing);
}

// Two servers of one site: the one in use stops, and the next read comes from the other with
// nothing shown to the user but the server's name in the host.
TEST_F(Loading, WhenItsServerStopsTheScreenCarriesOnWithTheNextOne) {
  RealServer first(kTwoRanges), second(kTwoRanges);
  orv::SetWebServers({{"127.0.0.1", first.Port()}, {"127.0.0.1", second.Port()}});
  Cli_ped06900::TfrmRentab& screen = Open();
  EXPECT_EQ(orv::WebPort(), first.Port());
  first.Stop();
  second.Store({{"0000000003", 30, 40, 0, "N"}});
  screen.sbtVerificar->Click();
  EXPECT_EQ(ListedKeys(), (std::vector<std::string>{"0000000001", "0000000002", "0000000003"}));
  EXPECT_EQ(orv::WebPort(), second.Port());
  EXPECT_TRUE(dialogs_->Shown().empty());
}

TEST_F(Loading, RefreshShowsTheServersCurrentList) {
  RealServer server(kTwoRanges);
  Cli_ped06900::TfrmRentab& screen = Open();
  server.Store({{"0000000003", 30, 40, 0, "N"}});  // another user's range
  screen.sbtVerificar->Click();
  EXPECT_EQ(ListedKeys(), (std::vector<std::string>{"0000000001", "0000000002", "0000000003"}));
  EXPECT_FALSE(orv::ShowAviStatus().showing);
}

TEST_F(Loading, RefusedRefreshKeepsTheListShown) {
  ScriptedServer server;
  server.Script("GetRentab", [](const rtl::VariantArray&) {
    return Success(db::EncodePacketVariant(RangePacket(kTwoRanges)));
  });
  Cli_ped06900::TfrmRentab& screen = Open();
  server.Script("GetRentab", [](const rtl::VariantArray&) { return Failure("Tabela bloqueada"); });
  screen.sbtVerificar->Click();
  EXPECT_EQ(server.Calls(), (std::vector<std::string>{"GetRentab", "GetRentab"}));
  EXPECT_EQ(ListedKeys(), (std::vector<std::string>{"0000000001", "0000000002"}));
  EXPECT_TRUE(dialogs_->Shown().empty());
  EXPECT_FALSE(orv::ShowAviStatus().showing);
}

TEST_F(Loading, RefreshDuringAnEditOrInsertDropsItUnsentAndShowsTheServersList) {
  struct Case {
    const char* name;
    void (*change)(db::TClientDataSet&);
  };
  const Case cases[] = {
      {"edit",
       [](db::TClientDataSet& ranges) {
         ranges.Edit();
         ranges.FieldByName("VRPERCFIMRENT").SetAsFloat(99);
       }},
      {"insert",
       [](db::TClientDataSet& ranges) {
         ranges.Append();
         ranges.FieldByName("NRSEQRENT").SetAsString("0000000009");
         ranges.FieldByName("VRPERCINIRENT").SetAsFloat(70);
         ranges.FieldByName("VRPERCFIMRENT").SetAsFloat(80);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RealServer server(kTwoRanges);
    Cli_ped06900::TfrmRentab& screen = Open();
    c.change(*screen.cdsRentab);
    screen.sbtVerificar->Click();
    EXPECT_EQ(screen.cdsRentab->State(), db::DataSetState::Browse);
    EXPECT_EQ(screen.cdsRentab->ChangeCount(), 0);
    EXPECT_EQ(ListedKeys(), (std::vector<std::string>{"0000000001", "0000000002"}));
    screen.cdsRentab->Last();
    EXPECT_EQ(screen.cdsRentab->FieldByName("VRPERCFIMRENT").AsFloat(), 20);
    EXPECT_EQ(server.Stored().size(), 2u) << "nothing sent";
    EXPECT_TRUE(dialogs_->Shown().empty());
    Close();
  }
}

}  // namespace

namespace {

// Opened while the server was down, the screen lists the ranges at the first refresh once the
// server is up: its connection opens again at that call.
TEST_F(Loading, RefreshAfterTheServerCameUpListsTheRanges) {
  orv::SetWebServer("127.0.0.1", test_support::ClosedPort());
  Cli_ped06900::TfrmRentab& screen = Open();
  EXPECT_FALSE(screen.netRentab->Connected());
  screen.sbtVerificar->Click();  // still down: nothing changes, nothing is shown
  EXPECT_TRUE(ListedKeys().empty());

  RealServer server(kTwoRanges);  // the host's address now names a running server
  screen.sbtVerificar->Click();
  EXPECT_TRUE(screen.netRentab->Connected());
  EXPECT_EQ(ListedKeys(), (std::vector<std::string>{"0000000001", "0000000002"}));
  EXPECT_TRUE(dialogs_->Shown().empty());
}

}  // namespace
