#include <gtest/gtest.h>
TEST(VuruLexer, Placeholder) {}
