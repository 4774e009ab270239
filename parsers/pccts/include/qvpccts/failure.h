// A replacement for the PCCTS run time's ANTLRParser::FAIL().
//
// The run time's version copies the texts of the lookahead tokens into a buffer of 1000 bytes,
// which a long token overruns. A parser overrides FAIL() and forwards to recordFailure, which
// records the same failure (the set that was missed, the offending token and its text) without
// copying any text:
//
//     void FAIL(int k, ...) override
//     {
//         va_list arguments;
//         va_start(arguments, k);
//         const bool recorded = qvpccts::recordFailure(*this, k, arguments);
//         va_end(arguments);
//         if (!recorded)
//             panic("FAIL: lookahead depth out of range");
//     }
#ifndef QVPCCTS_FAILURE_H
#define QVPCCTS_FAILURE_H

#include <cstdarg>

class ANTLRParser;

namespace qvpccts {

// Reads the arguments that the generated code passes to FAIL(k, set1..setk, &missSet, &missText,
// &badToken, &badText, &errorDepth) and fills the five results. False, with nothing filled, when k
// is outside 1 to 20 (the generated code never passes such a depth).
bool recordFailure(ANTLRParser &parser, int k, va_list arguments);

} // namespace qvpccts

#endif // QVPCCTS_FAILURE_H
