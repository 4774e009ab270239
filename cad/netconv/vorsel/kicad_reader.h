// Reader of KiCad netlists in the parenthesised export format (versions D and E): the device pass
// takes devices from the components section and their pins from the libparts section, the net pass
// takes nets and their nodes from the nets section.
#pragma once

#include <cstdio>

#include "netconv/converter_messages.h"
#include "netconv/netlist_model.h"

// Keyword codes of the KiCad reader.
enum KiCadKeyword {
    KiCad_Open = 1001,
    KiCad_Close = 1002,
    KiCad_Export = 1003,
    KiCad_Libparts = 1017,
    KiCad_Libpart = 1018,
    KiCad_Pins = 1023,
    KiCad_Pin = 1024,
    KiCad_Num = 1025,
    KiCad_Name = 1026,
    KiCad_Aliases = 1027,
    KiCad_Alias = 1028,
    KiCad_Components = 1032,
    KiCad_Comp = 1033,
    KiCad_Ref = 1034,
    KiCad_Value = 1035,
    KiCad_Libsource = 1037,
    KiCad_Nets = 1040,
    KiCad_Net = 1041,
    KiCad_Node = 1042,
    KiCad_Quote = 1043,
    KiCad_Part = 1044,
};

extern const KeywordEntry kKiCadKeywords[];
extern const int kKiCadKeywordCount; // 42
extern const char kKiCadDelimiters[]; // double quote, "(" and ")"
enum { KiCadTokenCapacity = 516 };

int ReadKiCadDevices(FILE *file, NetlistListHeader *devices);
int ReadKiCadNets(FILE *file, NetlistListHeader *nets, NetlistListHeader *devices);
// Both passes in one reading of the file (the front end's ReadBothPasses): the device pass as it
// stands, then the nets as the net pass would build them, walking on from where the device pass
// ended. What the net pass would report (a fault, a missing or cut section, text after the
// netlist, a record that could not be made) leaves the net list empty and *netsBuilt false, for
// the net pass to read and report; so do debug lines, which come pass by pass.
int ReadKiCadBoth(FILE *file, NetlistListHeader *devices, NetlistListHeader *nets, bool *netsBuilt);

NetlistDevice *FindDeviceByPart(NetlistListHeader *devices, const char *part);
NetlistDevice *FindDeviceByReference(NetlistListHeader *devices, const char *reference);
NetlistPin *FindPinByNumber(NetlistDevice *device, const char *number);

// Direction code of a libpart pin type: input 1, output 2, BiDi and bidirectional 3, else 0.
int KiCadPinDirection(const char *type);
