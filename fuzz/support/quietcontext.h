// An engine context for the harnesses: every message is formatted (highest verbosity) and
// dropped, and the counters are kept, so message paths run as they do in the programs.
#pragma once

#include "enginecontext.h"

namespace qvfuzz {

struct QuietContext {
    EngineCounters counters{};
    EngineContext engine{};
    QuietContext()
    {
        engine.messageCallback = [](void *, const EngineMessage *) { return 0; };
        engine.counters = &counters;
        engine.verbosity = 4;
    }
    QuietContext(const QuietContext &) = delete;
    QuietContext &operator=(const QuietContext &) = delete;
};

} // namespace qvfuzz
