// The bad-block information library's entry points and the handler record it hands over.
#pragma once

#include <cstdint>

extern "C" {

// One bad-block handler: flags (bit 0: it takes a settings file), its name and two display texts,
// each a zero-ended 8-bit text (a text may be null).
struct AskarnBadBlockHandlerInfo {
    std::int32_t flags;
    const char* name;
    const char* text1;
    const char* text2;
};

// The handlers as an array of record pointers ended by a null pointer; null when there is no list.
AskarnBadBlockHandlerInfo** Askarn_GetBadBlockHandlerInfo();
// Releases an array that Askarn_GetBadBlockHandlerInfo returned.
void Askarn_FreeBadBlockHandlerInfo(AskarnBadBlockHandlerInfo** list);
}
