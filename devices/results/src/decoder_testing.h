// Test hooks of the decoder, reachable only by tests that link its objects directly.
#pragma once

namespace korvid {

// The next `count` model allocations succeed, every later one fails (-1: no limit again).
void testingFailAllocationsAfter(long count);

} // namespace korvid
