/*
 * Checks that the NIF factory returns an object, then releases it through destroy().
 */
#include "delvik/delvik.h"
#include <gtest/gtest.h>
TEST(Delvik, Creates) { auto *p = CreateQVNifParser(); ASSERT_TRUE(p); p->destroy(); }
