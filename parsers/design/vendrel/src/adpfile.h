// The C layer of the ADP and ADX files: the models, their readers and writers.
//
// Results: 0 success, 4 a failure already reported, 8 a null sink or model.
#ifndef VENDREL_ADPFILE_H
#define VENDREL_ADPFILE_H

#include "keywordfile.h"

#include <cstdint>

struct AdpDevice
{
    char *board; // null when absent
    char *name;
    char *type;
    int32_t usePinNrs;
    int32_t usePinNames;
    int32_t mode; // 0 none, 1 PUT_IN_BYPASS, 2 PUT_IN_EXTEST
    AdpDevice *previous;
    AdpDevice *next;
};

struct AdpIcList
{
    int32_t kind; // 1 TAP, 2 PAR
    AdpDevice *devices;
    AdpDevice *devicesTail;
    AdpIcList *previous;
    AdpIcList *next;
};

// One pin-list line (and one ADX line, whose boards are always absent). Texts are null when absent.
struct AdpPin
{
    char *uutBoard;
    char *uutDevice;
    char *uutPinNr;
    char *adpBoard;
    char *adpDevice;
    char *adpPinId;
    char *comment;
    AdpPin *previous;
    AdpPin *next;
};

enum { AdpList_Tap = 1, AdpList_Par = 2 };

struct AdpModel
{
    AdpIcList *icLists;
    AdpIcList *icListsTail;
    AdpPin *pinEntries;
    AdpPin *pinEntriesTail;
    int32_t useBoardTypes;
    int32_t usePinNrs;
    int32_t usePinNames;
    // Derived from the version text.
    int32_t uutBoardColumn;
    int32_t adpBoardColumn;
    int32_t quotedNames;
    int32_t anyDeviceInPinList;
    int32_t pinNumberingKeywords;
    char *version;
};

struct AdxModel
{
    AdpPin *entries;
    AdpPin *entriesTail;
};

enum { Adp_Done = 0, Adp_Failed = 4, Adp_NoModel = 8 };

// ---- ADP ----
int32_t AdpModel_Create(MessageSink *sink, AdpModel **model);
int32_t AdpModel_Destroy(MessageSink *sink, AdpModel **model);
// Frees both lists; flags and version stay.
void AdpModel_Clear(MessageSink *sink, AdpModel *model);
void AdpModel_ClearLists(MessageSink *sink, AdpModel *model);
void AdpModel_ClearPins(MessageSink *sink, AdpModel *model);
// Reads a file, adding to the model. On failure the lists are cleared (flags and version stay).
int32_t AdpFile_Read(MessageSink *sink, AdpModel *model, const char *fileName);
// The same, but on failure the model is put back as it was before the read.
int32_t AdpFile_ReadOrKeep(MessageSink *sink, AdpModel *model, const char *fileName);
int32_t AdpFile_Write(MessageSink *sink, AdpModel *model, const char *fileName);
// Pin-numbering rule for an adapter board (null or empty: none) and device.
bool AdpModel_UsesPinNumbers(MessageSink *sink, const AdpModel *model, const char *board, const char *device);
// The rule once the device is looked up: found is the first matching device (or null), foundKind
// the kind of its list.
bool AdpModel_PinRule(const AdpModel *model, const AdpDevice *found, int32_t foundKind);

// The version flags of a version text (null: all clear).
struct AdpVersionFlags
{
    bool uutBoardColumn = false;
    bool adpBoardColumn = false;
    bool quotedNames = false;
    bool anyDeviceInPinList = false;
    bool pinNumberingKeywords = false;
};
AdpVersionFlags AdpVersion_Flags(const char *version);

// How to write: the version text and its flags, and columns written even when no entry has a text
// there (so that the version's reader finds every column it expects).
struct AdpWriteOptions
{
    const char *version;
    AdpVersionFlags flags;
    bool forceUutBoard;
    bool forceAdpBoard;
    bool forcePinColumns; // UUT device, UUT pin, adapter device, adapter pin
};
int32_t AdpFile_WriteWith(MessageSink *sink, const AdpModel *model, const char *fileName,
                          const AdpWriteOptions &options);

// Building blocks. Texts are copied; null and empty texts are stored as absent where noted.
AdpIcList *AdpModel_AppendList(MessageSink *sink, AdpModel *model, int32_t kind);
AdpDevice *AdpIcList_AppendDevice(MessageSink *sink, AdpIcList *list, const char *board, const char *name,
                                  const char *type, int32_t usePinNrs, int32_t usePinNames, int32_t mode);
AdpPin *AdpPin_New(MessageSink *sink, const char *const texts[6], const char *comment);
void AdpPin_Free(MessageSink *sink, AdpPin *pin);
void AdpIcList_Free(MessageSink *sink, AdpIcList *list);
// Sets the kept version text and its flags.
bool AdpModel_SetVersion(MessageSink *sink, AdpModel *model, const char *version);

// ---- ADX ----
int32_t AdxModel_Create(MessageSink *sink, AdxModel **model);
int32_t AdxModel_Destroy(MessageSink *sink, AdxModel **model);
void AdxModel_Clear(MessageSink *sink, AdxModel *model);
int32_t AdxFile_Read(MessageSink *sink, AdxModel *model, const char *fileName);
int32_t AdxFile_ReadOrKeep(MessageSink *sink, AdxModel *model, const char *fileName);
int32_t AdxFile_Write(MessageSink *sink, AdxModel *model, const char *fileName);
// forceColumns: the four columns are written even when no entry has a text there.
int32_t AdxFile_WriteWith(MessageSink *sink, const AdxModel *model, const char *fileName, bool forceColumns);
void AdxModel_Append(AdxModel *model, AdpPin *pin);

#endif // VENDREL_ADPFILE_H
