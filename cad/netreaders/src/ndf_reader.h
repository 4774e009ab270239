// NDF csv netlist reader of murdane: records of ten fields separated by ":" and ended by ";", one
// record per connected pin (net, part, pin).
#pragma once

#include <cstdio>
#include <string>

#include "netconv/converter_messages.h"
#include "netconv/netlist_model.h"

extern const KeywordEntry kNdfKeywords[];
extern const int kNdfKeywordCount;
extern const char kNdfDelimiters[];
enum { NdfCommentChar = '^', NdfTokenCapacity = 512 };

// One field of a record.
struct NdfField {
    enum Kind { Unclosed = 0, Empty = 1, Value = 2, EndOfRecord = 3, EndOfFile = 4 };
    std::string text;
    int kind = EndOfFile;
    // The file ends inside the field or before the separator after its value, or a token of it
    // could not be taken as it stands (a NUL byte, a word of more than 511 characters; reported).
    bool broken = false;
};

NdfField ReadNdfField(FILE *file);
// Device pass: returns the device count or -1 (a record with an empty PartType field).
int ReadNdfDevices(FILE *file, NetlistListHeader *devices);
// Net pass: returns the net count or -1.
int ReadNdfNets(FILE *file, NetlistListHeader *nets);
int ReadNdfNetsPass(FILE *file, NetlistListHeader *nets, NetlistListHeader *devices);
// Both passes in one reading of the file (the front end's ReadBothPasses).
int ReadNdfBoth(FILE *file, NetlistListHeader *devices, NetlistListHeader *nets, bool *netsBuilt);
