#include "rtl/text.h"

#include <gtest/gtest.h>

namespace {

TEST(SameText, FoldsOnlyAsciiLettersAndNeedsTheWholeName) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"NRSEQRENT", "nrseqrent", true},
      {"VrPercIniRent", "VRPERCINIRENT", true},
      {"a_1", "A_1", true},
      {"", "", true},
      {"VRCOR", "VRCORRENT", false},  // a prefix is another name
      {"@", "`", false},              // neighbours of the letters are not letters
      {"[", "{", false},
      {"é", "É", false},  // UTF-8 bytes compare exactly
      {"AÇÃO", "AÇÃO", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rtl::SameText(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(rtl::SameText(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
}

}  // namespace
