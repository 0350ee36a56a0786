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
  EXPECT_THROW(orv::SetWebServer("outro", 65536), rtl::Exception);
  EXPECT_EQ(orv::WebURL(), "servidor.local");
  EXPECT_EQ(orv::WebPort(), 4000);
}

}  // namespace
