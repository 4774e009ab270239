// Internal parts of the SENTHIK reader shared by its sources (not installed, not exported).
#pragma once

#include "senthikactions.h"
#include "senthikdata.h"

#include <antlr3window.h>

extern "C" {
#include "senthikLexer.h"
#include "senthikParser.h"
}

#include <sys/types.h>

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_map>

// A text joined from several tokens (quoted include names, operation names, descriptions).
struct SenthikJoinedText {
    std::string text;
    bool hasWord = false;
    bool afterLineEnd = false;
};

// Everything one call of SenthikData::parse keeps while its start rule runs.
struct SenthikParseState {
    enum Stop {
        Running,
        UnknownRootKeyword, // "Unknown root keyword: %1" was reported
        IncludeStopped,     // an included file stopped its parse, or an include cycle
        Fatal,              // an action failed (out of memory)
    };

    SenthikData* model = nullptr;
    pANTLR3_BASE_RECOGNIZER recognizer = nullptr;
    bool ended = false;       // a section asked the start rule to end (result 0)
    Stop stop = Running;      // the start rule was stopped (result 1)
    pANTLR3_EXCEPTION error = nullptr; // first recognition error, reported once
    std::unordered_map<void*, int> pending; // lists and groups not yet taken over, by kind
    std::deque<SenthikJoinedText> texts; // joined texts (stable addresses until the end)

    ~SenthikParseState();
};

// Replaces the recognizer's report and recovery so that the first recognition error is recorded
// in the state and unwinds every rule, and the parser never prints.
void senthikInstallErrorHandling(psenthikParser parser, SenthikParseState* st);

// The process-wide model that the running start rule fills.
extern SenthikData* senthikCurrentModel;

// Seams of the parse flow; tests replace them to reach the failure paths.
struct SenthikParseSeams {
    void* (*allocate)(size_t size);
    void* (*reallocate)(void* block, size_t size);
    psenthikLexer (*lexerNew)(pANTLR3_INPUT_STREAM input);
    pANTLR3_COMMON_TOKEN_STREAM (*tokenStreamNew)(ANTLR3_UINT32 hint, pANTLR3_TOKEN_SOURCE source);
    psenthikParser (*parserNew)(pANTLR3_COMMON_TOKEN_STREAM tokens);
};
extern SenthikParseSeams senthikSeams;

// True when the file with this device and inode is being read by the running parse or by one of
// the parses that included it.
bool senthikIncludeChainContains(dev_t device, ino_t inode);

// Owned 8-bit copy of a text; empty or absent gives null.
char* senthikCopyText(const char* text, size_t length);
char* senthikCopyText(const char* text);
// Removes every white-space character and every "(" and ")" in place.
void senthikNormalize(char* text);
// The decimal conversion of the C library (leading blanks, sign, leading digits; 0 for none),
// on a text that need not be NUL-terminated.
int senthikDecimal(const char* text, size_t length);
// Absolute, lexically cleaned form of a path ("\" and "/" both separate); empty when the
// current folder cannot be read or the result is too long.
std::string senthikFullPath(const std::string& path);
