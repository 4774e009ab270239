#include "lomrithtestsupport.h"

namespace lomrith {
namespace {
TEST_F(HostTest, Placeholder) {}
} // namespace
} // namespace lomrith
