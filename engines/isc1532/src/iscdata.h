// ISC data files (IEEE 1532 data-file format): the reader, the file CRC and the queries the rest
// of the engine puts to a read file.
//
// Override sections (between the header and the first block):
//   override ( <action> <procedure>[(<data>)] <word>... {, <action> <procedure>[(<data>)] <word>...} )
// where each word is ON, OFF, optional or recommended (case ignored), giving the flags 0x4, 0x8,
// 0x1 and 0x2 of the override.
#pragma once

#include "bitstring.h"
#include "enginecontext.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zolvane {

enum IscReadOption : uint32_t {
    IscRead_NoCrcCheck = 0x100, // do not check the file CRC
    IscRead_StrictCrc = 0x800   // a missing or wrong file CRC is an error (else a warning)
};

enum IscOverrideFlag : uint32_t { IscOverride_Optional = 0x1, IscOverride_Recommended = 0x2, IscOverride_On = 0x4, IscOverride_Off = 0x8 };

// Entry kinds: -1 initialize, -2 terminate, 1, 2, 3 ... the repeat entries of a block in order.
struct IscDataEntry {
    int32_t kind = 0;
    std::vector<BitString> vectors; // in file order
};

struct IscDataBlock {
    bool unprocessed = false;
    std::string name;
    uint32_t dataCrc = 0; // data_CRC ( hex ), 0 when absent
    std::vector<IscDataEntry> entries;
};

struct IscOverride {
    std::string procedureName;
    bool hasDataName = false;
    std::string dataName;
    std::string actionName;
    uint32_t flags = 0;
};

struct IscDataFile {
    std::string creationDate;
    std::string creator;
    std::vector<std::string> entities;
    std::vector<IscOverride> overrides;
    std::vector<IscDataBlock> blocks; // in file order
    int32_t blockCount() const { return static_cast<int32_t>(blocks.size()); }
    const IscDataBlock *findBlock(const std::string &name) const; // case ignored
};

// Reads a file; null after a reported failure. options: IscReadOption bits.
IscDataFile *readIscDataFile(EngineContext *ctx, const char *path, uint32_t options);
void freeIscDataFile(IscDataFile *file);

// The strict file-CRC check of a file: 0 correct, 2 failure (reported).
int checkIscDataFileCrc(const char *path, EngineContext *ctx);
// The CRC check over an open file: 0 correct; 1 missing or wrong, reported as a warning (not
// strict); 2 error. shownName names the file in messages.
int checkIscDataCrc(FILE *file, const std::string &shownName, EngineContext *ctx, bool strict);

// The 16-bit CRC of the text of an open file up to the end of its outermost parenthesised group
// (rewinds first).
uint16_t computeIscDataCrc(FILE *file);

// CRC-16/X-25 of a text, carriage returns left out ("123456789" gives 0x906E).
uint16_t iscCrc(const char *text, size_t length);

// 0 when an entity of the header equals name (case ignored), -1 otherwise.
int iscDataHasEntity(const IscDataFile *file, const char *name);
// Flags of the first override for (action, procedure, data); 0 when none.
uint32_t findIscOverride(const IscDataFile *file, const char *action, const char *procedure, const char *dataName);

} // namespace zolvane
