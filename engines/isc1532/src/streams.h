// Scan streams of the tester channels: bit-string helpers, the expansion of CNN patterns into
// bits, and the builders of the start and finish lists and of the per-channel IR and DR
// templates into which the devices' own bits are spliced at run time.
#pragma once

#include "bitstring.h"
#include "enginecontext.h"

#include <cstdint>

namespace zolvane {

struct ZolvaneInstance;

// Modes of appendBits: with no data, count ones (mode above 0) or zeros (mode 0).
enum AppendMode : int {
    Append_Zeros = 0,
    Append_Characters = 1, // one bit per character: 1 for "1", "H", "U"
    Append_Hex = 2,        // hexadecimal text read from its last digit, lowest bit first
    Append_Bytes = 3       // count bits of a byte buffer
};

// Appends count bits to out. 0; 1020 after a reported bad hexadecimal digit.
int appendBits(EngineContext *ctx, int mode, const void *data, uint32_t count, BitString &out);
// Copies count bits from source (from sourceBit) into target (from targetBit); other bits of
// the target stay as they are. The target must be long enough.
void copyBits(BitString &target, uint32_t targetBit, const BitString &source, uint32_t sourceBit, uint32_t count);
// Appends all bits of source.
void appendString(BitString &target, const BitString &source);
// Appends count bits of source from sourceBit on.
void appendRange(BitString &target, const BitString &source, uint32_t sourceBit, uint32_t count);
// Appends count zeros.
void appendZeros(BitString &target, uint32_t count);

// Modes of expandPattern.
enum PatternMode : int {
    Pattern_IrBypass = 1,
    Pattern_DrBypass = 2,
    Pattern_Ir = 3,
    Pattern_Dr = 4,
    Pattern_Tdio = 5
};

// Expands a stored (reversed) CNN pattern of the current CNN set into bits. 0 or an error code.
int expandPattern(const char *pattern, int mode, ZolvaneInstance &instance, BitString &out);

int buildStartStreams(ZolvaneInstance &instance);
int appendInitStreams(ZolvaneInstance &instance);
int buildFinishStreams(ZolvaneInstance &instance, uint32_t endState);
int prependTermStreams(ZolvaneInstance &instance);
int buildChannelStreams(ZolvaneInstance &instance);

// "%s" with message 10; 2.
int reportOutOfMemory(EngineContext *ctx);
// "ISC streams %s %d" with message 11 and number; 2.
int reportStreamError(EngineContext *ctx, int number);

} // namespace zolvane
