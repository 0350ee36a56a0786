/*
 * Tests the process-wide web server settings and the log of local-cache requests. Setters check
 * their input before changing anything, the server in use can only be one of the configured list,
 * and listeners are told in the order they were added. The state is global, so tests clear the
 * request log before relying on it and put back a single server at the end.
 */
#include "orv/valmora.h"

#include <gtest/gtest.h>

#include "rtl/exceptions.h"

namespace {

TEST(WebServer, SetAddressIsReadBackAndBadOnesChangeNothing) {
  orv::SetWebServer("servidor.local", 4000);
  EXPECT_EQ(orv::WebURL(), "servidor.local");
  EXPECT_EQ(orv::WebPort(), 4000);
  EXPECT_THROW(orv::SetWebServer("", 4000), rtl::Exception);
  EXPECT_THROW(orv::SetWebServer("outro", 0), rtl::Exception);
  // The port must be between 1 and 65535; a refused call leaves the previous address in place.
  EXPECT_THROW(orv::SetWebServer("outro", 65536), rtl::Exception);
  EXPECT_EQ(orv::WebURL(), "servidor.local");
  EXPECT_EQ(orv::WebPort(), 4000);
}

TEST(WebServer, TheServerInUseFollowsWhereAConnectionOpened) {
  orv::SetWebServers({{"a", 2110}, {"b", 2111}});
  EXPECT_EQ(orv::WebURL(), "a");
  int told = 0;
  const int id = orv::AddWebServerListener([&] { ++told; });
  orv::SetWebServerInUse({"b", 2111});
  EXPECT_EQ(orv::WebURL() + ":" + std::to_string(orv::WebPort()), "b:2111");
  orv::SetWebServerInUse({"b", 2111});  // no change, nothing told
  // Listeners hear only of a real change to a server on the list.
  orv::SetWebServerInUse({"c", 1});     // not one of the site's servers
  EXPECT_EQ(orv::WebURL(), "b");
  EXPECT_EQ(told, 1);
  orv::RemoveWebServerListener(id);
  EXPECT_THROW(orv::SetWebServers({}), rtl::Exception);
  // An empty list, or one bad port, refuses the whole list and keeps the previous two.
  EXPECT_THROW(orv::SetWebServers({{"a", 2110}, {"b", 0}}), rtl::Exception);
  EXPECT_EQ(orv::WebServers().size(), 2u);
  // Puts back a single server so later tests start from a known setting.
  orv::SetWebServer("127.0.0.1", 2110);
}

TEST(LocalCache, RequestsAreRecordedAndToldToListenersInOrder) {
  orv::ClearLocalCacheRequests();
  std::vector<std::string> heard;
  const int first = orv::AddLocalCacheListener(
      [&](const std::vector<std::string>& tables) { heard.push_back("1:" + tables.at(0)); });
  const int second = orv::AddLocalCacheListener(
      [&](const std::vector<std::string>& tables) { heard.push_back("2:" + tables.at(0)); });

  orv::AtualizaLocalCache({"RENTABILIDADE"});
  orv::RemoveLocalCacheListener(first);
  orv::AtualizaLocalCache({"CLIENTE", "PEDIDO"});
  orv::RemoveLocalCacheListener(second);

  // A removed listener misses later requests, while the log keeps every request in full.
  EXPECT_EQ(heard, (std::vector<std::string>{"1:RENTABILIDADE", "2:RENTABILIDADE", "2:CLIENTE"}));
  ASSERT_EQ(orv::LocalCacheRequests().size(), 2u);
  EXPECT_EQ(orv::LocalCacheRequests()[1], (std::vector<std::string>{"CLIENTE", "PEDIDO"}));
}

TEST(LocalCache, AListenerFailureReachesTheCallerAfterTheRequestIsRecorded) {
  orv::ClearLocalCacheRequests();
  const int id = orv::AddLocalCacheListener(
      [](const std::vector<std::string>&) { throw rtl::Exception("cache indisponível"); });
  // The request is logged before listeners run, so it stays logged when one of them throws.
  EXPECT_THROW(orv::AtualizaLocalCache({"RENTABILIDADE"}), rtl::Exception);
  orv::RemoveLocalCacheListener(id);
  EXPECT_EQ(orv::LocalCacheRequests().size(), 1u);
}

}  // namespace
