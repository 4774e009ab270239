// Connection files of the engine: the conversion of a CON file into a CNN file by the outside
// converter, and the reader of CNN files into tester channels (CNN sets). The reader keeps
// process-wide state: a list of sets, the current set and channel, and a hold that one set at a
// time keeps on the reader while the scan streams are built from it.
#pragma once

#include "enginecontext.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zolvane {

// One tester channel of a CNN file. Its texts lie in one buffer, each ended by a zero byte:
// a sequence (init or term) is a run of items, each a kind character ('I' IR scan, 'D' DR scan,
// 'T' TDIO scan) directly followed by its pattern, closed by the item "E"; the IR_SHIFT and
// DR_SHIFT texts are one pattern each. Patterns are stored reversed (the first character is
// shifted first): fixed bits H, L, X, 0-9 and, for each board TAP, its letter 'a' + slot.
struct CnnChannel {
    uint32_t tester = 0;
    int32_t initOffset = -1; // -1 = none
    int32_t irOffset = -1;
    int32_t drOffset = -1;
    int32_t termOffset = -1;
    uint32_t tapMask = 0; // board TAPs named by a direct entry, bit n-1
    std::string buffer;
    int32_t line = 0; // line of the block's tester TAP in the CNN file (0: a default channel)

    const char *text(int32_t offset) const { return offset >= 0 ? buffer.c_str() + offset : nullptr; }
};

struct CnnSet {
    EngineContext *context = nullptr;
    std::string caller;
    std::string baseName;
    std::string design;   // at most 260 characters
    std::string revision; // at most 20 characters
    std::vector<CnnChannel> channels;
    size_t current = 0;
    uint32_t letters[26] = {}; // board TAP of each letter, 0 = free
};

// Walks a sequence of items: calls item(kind, pattern) for each until the closing "E".
template <class F>
void forEachSequenceItem(const CnnChannel &channel, int32_t offset, F item)
{
    if (offset < 0)
        return;
    size_t at = static_cast<size_t>(offset);
    while (at < channel.buffer.size() && channel.buffer[at] != 'E' && channel.buffer[at] != '\0') {
        const char kind = channel.buffer[at];
        const char *pattern = channel.buffer.c_str() + at + 1;
        item(kind, pattern);
        at += 2 + std::char_traits<char>::length(pattern);
    }
}

// Error codes of the reader.
enum CnnError : int {
    Cnn_NotOpened = 2,
    Cnn_UnexpectedEnd = 4,
    Cnn_OutOfMemory = 10,
    Cnn_NoMeaning = 11,
    Cnn_Syntax = 13,
    Cnn_BadTap = 22,
    Cnn_ChannelInUse = 23,
    Cnn_LineTooLong = 36,
    Cnn_TooManyTaps = 37
};

// CON -> CNN through the converter. taps: the board TAP numbers; files: GEN, CON, CNN names.
// 0; 3 or 50 when the converter failed; 37 for more TAPs than letters.
int convertConFile(EngineContext *ctx, const std::vector<uint32_t> &taps, const std::string &genFile,
                   const std::string &conFile, const std::string &cnnFile, uint32_t flags);

// Reads a CNN file into a new set at the end of the list (left held once). 0 or an error code;
// on an error the set stays with what was read, for the caller to free. shownName: the name its
// texts give the file (the file's own when null).
int CnnRead(EngineContext *ctx, const char *callerName, const char *cnnFile, CnnSet **set,
            const char *shownName = nullptr);
// A channel that drives board TAP tap directly, tester number = tap; creates the set (held
// once) when *set is null. 0, 10 or 11.
int cnnAddDefaultChannel(EngineContext *ctx, uint32_t tap, CnnSet **set);
// Makes the set current and holds the calling thread's reader for it (the reader is each
// thread's own). 1 when the set is not in the list.
int cnnSelectSet(CnnSet *set);
// Drops one hold (the stream builders at their end).
void cnnDropHold();
// Releases the set's hold, unlinks and frees it; *set becomes null.
void cnnFreeSet(CnnSet **set);

// The current set, or null.
CnnSet *cnnCurrentSet();
// The current channel's IR_SHIFT / DR_SHIFT pattern, or null.
const char *cnnIrShiftPattern();
const char *cnnDrShiftPattern();
// Makes the channel with that tester number current and returns the board TAPs its IR_SHIFT
// pattern names, in pattern order (empty when it has none).
std::vector<uint32_t> cnnChannelTaps(uint32_t channel);
// The letter of a board TAP in the current set (a new slot on first use); 0 after an error.
char cnnTapLetter(uint32_t tap);
// The board TAP of a letter in the current set; 0 when the letter has none.
uint32_t cnnLetterTap(char letter);

} // namespace zolvane
