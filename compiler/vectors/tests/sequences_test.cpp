#include <gtest/gtest.h>
#include "quorvel/vectors.h"

TEST(VectorsSkeleton, Links) { EXPECT_EQ(quorvel::vector_state().config, nullptr); }
