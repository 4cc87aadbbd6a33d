#include <gtest/gtest.h>
TEST(SharedLibrary, Placeholder) {}
