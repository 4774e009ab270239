// OrCAD PCB II netlist reader of kelvash: a parenthesised list of device entries, each holding its
// pin entries ("(" pin number, net name [, pin name] ")").
#pragma once

#include <cstdio>

#include "netconv/converter_messages.h"
#include "netconv/netlist_model.h"

extern const KeywordEntry kOrcadKeywords[];
extern const int kOrcadKeywordCount;
extern const char kOrcadDelimiters[];
enum { OrcadCommentChar = '@', OrcadTokenCapacity = 1024 };

// Device pass: returns the device count or -1.
int ReadOrcadDevices(FILE *file, NetlistListHeader *devices);
// Net pass: returns the net count or -1.
int ReadOrcadNets(FILE *file, NetlistListHeader *nets);
// The net pass in the front end's form (the device list is not used).
int ReadOrcadNetsPass(FILE *file, NetlistListHeader *nets, NetlistListHeader *devices);
// Both passes in one reading of the file (the front end's ReadBothPasses).
int ReadOrcadBoth(FILE *file, NetlistListHeader *devices, NetlistListHeader *nets, bool *netsBuilt);
