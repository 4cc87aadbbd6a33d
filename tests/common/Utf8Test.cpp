#include "common/Utf8.h"
#include <gtest/gtest.h>
TEST(Utf8, Placeholder) { EXPECT_EQ(lumen::Utf8ToWide("a"), U"a"); }
