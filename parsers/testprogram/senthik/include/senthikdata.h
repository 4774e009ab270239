// SenthikData: one SENTHIK access and pattern file (with the files it includes) in memory.
//
// The data members are public: users construct a SenthikData, call parse and read the members
// directly. Members and record fields stand in their fixed order. Every text field is an owned,
// NUL-terminated 8-bit string (malloc'd); an absent or empty text is null. Every list is a
// pointer to a SenthikList that owns its items.
#pragma once

#include "senthiklist.h"

#include "convert2pio.h"

#include <QString>
#include <QStringList>

#include <cstdint>

#define SENTHIK_EXPORT __attribute__((visibility("default")))

// Which start rule parse runs. Any value other than 1 to 4 reads the whole file.
enum SenthikParseType {
    SenthikParseFile = 0,
    SenthikParseHeader = 1,
    SenthikParseOperation = 2,
    SenthikParseData = 3,
    SenthikParseAccess = 4,
};

// Bits of SenthikData::flags while a parse runs.
enum : uint32_t {
    SenthikFlagFollowIncludes = 0x1,
    SenthikFlagRunChecks = 0x2,
};

struct SENTHIK_EXPORT SenthikHeader {
    char* syntaxVersion = nullptr;
    char* design = nullptr;
    char* revision = nullptr;
    char* test = nullptr; // kind of test, such as RAM or FLASH_PROGRAM
    bool fatalTest = false;

    SenthikHeader() = default;
    SenthikHeader(const SenthikHeader&) = delete;
    SenthikHeader& operator=(const SenthikHeader&) = delete;
    ~SenthikHeader();
};

struct SENTHIK_EXPORT SenthikIncludeFile {
    char* includingFile = nullptr;     // file name of the parse that met the include line
    char* includeName = nullptr;       // as written
    char* resolvedPath = nullptr;      // includeName resolved against the including file's folder
    char* includingFullPath = nullptr; // absolute, cleaned form of includingFile

    // Copies both names and computes the two paths.
    SenthikIncludeFile(const char* includingFileName, const char* includeFileName);
    SenthikIncludeFile(const SenthikIncludeFile&) = delete;
    SenthikIncludeFile& operator=(const SenthikIncludeFile&) = delete;
    ~SenthikIncludeFile();

    // When includeName begins with oldPrefix: newPrefix takes its place, resolvedPath is computed
    // again and the result is true. Otherwise nothing changes.
    bool rename(const char* oldPrefix, const char* newPrefix);

private:
    void resolve();
};

struct SENTHIK_EXPORT SenthikChannelDevice {
    char* partName = nullptr;
    char* instruction = nullptr;
    char* instructionCode = nullptr; // white space and parentheses removed
    uint32_t hidden = 0;             // set by the parallel-I/O conversion

    SenthikChannelDevice() = default;
    SenthikChannelDevice(const SenthikChannelDevice&) = delete;
    SenthikChannelDevice& operator=(const SenthikChannelDevice&) = delete;
    ~SenthikChannelDevice();
};

struct SENTHIK_EXPORT SenthikSerialChannel {
    int32_t channelNumber = -1; // the number after "TAP"; -1 when the identifier has no "TAP"
    SenthikList<SenthikChannelDevice>* devices = nullptr;

    SenthikSerialChannel() = default;
    SenthikSerialChannel(const SenthikSerialChannel&) = delete;
    SenthikSerialChannel& operator=(const SenthikSerialChannel&) = delete;
    ~SenthikSerialChannel();
};

struct SENTHIK_EXPORT SenthikConfig {
    char* name = nullptr;
    uint32_t frequency = 0; // kHz
    SenthikList<SenthikSerialChannel>* serialChannels = nullptr;

    SenthikConfig() = default;
    SenthikConfig(const SenthikConfig&) = delete;
    SenthikConfig& operator=(const SenthikConfig&) = delete;
    ~SenthikConfig();
};

// A name with a list: an access-description block (SenthikUse items), an access-table net
// (SenthikAccessLine items) or a USE_CONFIG block of the DATA section (SenthikDataLine items).
template <typename T>
struct SenthikNamedList {
    char* name = nullptr;
    SenthikList<T>* items = nullptr;

    SenthikNamedList() = default;
    SenthikNamedList(const SenthikNamedList&) = delete;
    SenthikNamedList& operator=(const SenthikNamedList&) = delete;
    ~SenthikNamedList()
    {
        std::free(name);
        delete items;
    }
};

struct SENTHIK_EXPORT SenthikUse {
    char accessId = 0;
    char* comment = nullptr; // left null by the reader

    SenthikUse() = default;
    SenthikUse(const SenthikUse&) = delete;
    SenthikUse& operator=(const SenthikUse&) = delete;
    ~SenthikUse();
};

// Access-line kinds.
enum : uint32_t { SenthikAccessPlain = 0, SenthikAccessData = 1, SenthikAccessCtrl = 2 };

struct SENTHIK_EXPORT SenthikAccessLine {
    uint32_t kind = SenthikAccessPlain;
    char* accessIds = nullptr;     // each character one access identifier
    uint32_t channel = 0xFFFFFFFF; // number after "TAP"; 0xFFFFFFFF for a parallel line
    char* partName = nullptr;
    uint32_t cellNumber = 0;
    uint32_t accessType = 0; // access type code (senthikAccessTypeCode)
    char* pin = nullptr;
    // Parallel-I/O conversion fields.
    unsigned char hidden = 0;
    char* pioDevice = nullptr;
    int32_t pioPin = -1;
    char* remark = nullptr;
    char* convertedAccessIds = nullptr;

    SenthikAccessLine() = default;
    SenthikAccessLine(const SenthikAccessLine&) = delete;
    SenthikAccessLine& operator=(const SenthikAccessLine&) = delete;
    ~SenthikAccessLine();
};

// Map kinds.
enum : uint32_t { SenthikImageDataMap = 1, SenthikAddressMap = 2 };

struct SENTHIK_EXPORT SenthikMapEntry {
    uint32_t bit = 0;
    char* name = nullptr;
    uint32_t mapKind = 0;

    SenthikMapEntry() = default;
    SenthikMapEntry(const SenthikMapEntry&) = delete;
    SenthikMapEntry& operator=(const SenthikMapEntry&) = delete;
    ~SenthikMapEntry();
};

struct SENTHIK_EXPORT SenthikNetGroup {
    SenthikList<char>* members = nullptr; // the further net names
    char* name = nullptr;                 // the first net name

    SenthikNetGroup() = default;
    SenthikNetGroup(const SenthikNetGroup&) = delete;
    SenthikNetGroup& operator=(const SenthikNetGroup&) = delete;
    ~SenthikNetGroup();
};

// Control-entry kinds.
enum : uint32_t {
    SenthikControlWrite = 1,
    SenthikControlVppe = 2,
    SenthikControlRyby = 3,
    SenthikControlUsr0 = 4,
    SenthikControlUsr1 = 5,
};

struct SENTHIK_EXPORT SenthikControlEntry {
    char* name = nullptr;
    char* swSeq = nullptr;
    SenthikList<SenthikAccessLine>* accessLines = nullptr;
    uint32_t kind = 0;

    SenthikControlEntry() = default;
    SenthikControlEntry(const SenthikControlEntry&) = delete;
    SenthikControlEntry& operator=(const SenthikControlEntry&) = delete;
    ~SenthikControlEntry();
};

struct SENTHIK_EXPORT SenthikRange {
    char* text = nullptr; // the item text, with the "+" that stood before it

    SenthikRange() = default;
    SenthikRange(const SenthikRange&) = delete;
    SenthikRange& operator=(const SenthikRange&) = delete;
    ~SenthikRange();
};

struct SENTHIK_EXPORT SenthikOperation {
    char* name = nullptr;
    char* description = nullptr;
    char* className = nullptr;
    SenthikList<SenthikRange>* ranges = nullptr;

    SenthikOperation() = default;
    SenthikOperation(const SenthikOperation&) = delete;
    SenthikOperation& operator=(const SenthikOperation&) = delete;
    ~SenthikOperation();
};

struct SENTHIK_EXPORT SenthikTestVector {
    int32_t number = 0;
    char accessId = 0;
    uint32_t option = 0; // vector option code (senthikVectorOptionCode)
    char* data = nullptr; // white space and parentheses removed

    SenthikTestVector() = default;
    SenthikTestVector(const SenthikTestVector&) = delete;
    SenthikTestVector& operator=(const SenthikTestVector&) = delete;
    ~SenthikTestVector();
};

// Data-line kinds. A DataLineList is flat: a loop is its opening line, the lines inside it and
// its closing line, one after the other.
enum : uint32_t {
    SenthikLineVector = 1,
    SenthikLineWait = 2,
    SenthikLineHoldTime = 3,
    SenthikLineHold = 4,
    SenthikLineWaitRyby = 5,
    SenthikLineSetVppe = 6,
    SenthikLineSetUsr0 = 7,
    SenthikLineSetUsr1 = 8,
    SenthikLineRepeat = 9,
    SenthikLineEndRepeat = 10,
    SenthikLineLoop = 11,
    SenthikLineLoopTimeout = 12,
    SenthikLineEndLoop = 13,
};

struct SENTHIK_EXPORT SenthikDataLine {
    SenthikTestVector* testVector = nullptr; // kind 1 only
    uint32_t count = 0;
    uint32_t exitCondition = 0; // 0 none, 1 ERROR, 2 NOERROR
    uint32_t kind = 0;
    uint32_t value = 0;
    uint32_t unit = 0; // time unit code (senthikUnitCode)
    char level = 0;

    SenthikDataLine() = default;
    SenthikDataLine(const SenthikDataLine&) = delete;
    SenthikDataLine& operator=(const SenthikDataLine&) = delete;
    ~SenthikDataLine();
};

typedef SenthikList<SenthikDataLine> DataLineList;

// Code tables. Each code converts back to its text for the writer.
SENTHIK_EXPORT uint32_t senthikAccessTypeCode(const char* text); // "R" 1 ... "1" 7, other 0
SENTHIK_EXPORT char senthikAccessTypeChar(uint32_t code);        // 0 gives NUL
SENTHIK_EXPORT uint32_t senthikVectorOptionCode(const char* text);
SENTHIK_EXPORT const char* senthikVectorOptionText(uint32_t code); // 0 gives ""
SENTHIK_EXPORT uint32_t senthikUnitCode(const char* text);
SENTHIK_EXPORT const char* senthikUnitText(uint32_t code); // 0 gives ""

class SENTHIK_EXPORT SenthikData
{
public:
    SenthikData();
    ~SenthikData();
    SenthikData(const SenthikData&) = delete;
    SenthikData& operator=(const SenthikData&) = delete;

    // Reads the file into this model (records are added, nothing is cleared). 0 finished,
    // 1 stopped; the messages stand in syntaxErrors.
    int parse(const char* fileName, SenthikParseType type, bool followIncludes, bool runChecks);
    int parse(const QString& fileName, SenthikParseType type, bool followIncludes, bool runChecks);

    QStringList GetSyntaxErrors() const;

    // Replaces oldPrefix by newPrefix in every include name that begins with it; true when at
    // least one include record changed.
    bool renameIncludeFiles(const char* oldPrefix, const char* newPrefix);

    // Writes the model as a SENTHIK file (LF line ends), leaving out what the parallel-I/O
    // conversion hid. The file is written whole through a temporary beside it (a link stays a
    // link). False when fileName is empty, names something other than a file or a write-protected
    // one, or the write fails; an earlier file is then left as it was.
    bool write(const QString& fileName, const QString& generator, const QString& generatorVersion);

    // Parallel-I/O conversion. HasParallelIO: some access-table line is parallel or converted.
    // The extract operations fill the list with the model's parts (and their pins) for the caller
    // to complete; convertToParallelIO applies it, undoConvertToParallelIO reverts every
    // conversion field. All but HasParallelIO answer true.
    bool HasParallelIO();
    bool extractAdapterDeviceList(Convert2PIOList& list);
    bool extractPIODeviceList(Convert2PIOList& list);
    bool extractAdapterPinList(Convert2PIOList& list);
    bool extractAdapterDeviceAndPinList(Convert2PIOList& list);
    bool convertToParallelIO(const Convert2PIOList& list);
    bool undoConvertToParallelIO();

    // Checks used while parsing. Each appends its message and answers false when it fails;
    // with bit 1 of flags clear every check answers true. The two reports always append.
    bool checkConfigRedefinition(const SenthikConfig* config);
    bool checkConfigExists(const char* name);
    bool checkConfigNotDescribed(const char* name);
    bool checkUseNotDefined(const SenthikUse* use, SenthikList<SenthikUse>* uses);
    bool checkAccessId(const char* accessId);
    bool checkAccessIdKnown(const char* accessIds);
    bool checkAccessType(const char* accessType);
    bool checkSerialChannel(uint32_t channel);
    bool checkChannelPart(uint32_t channel, const char* partName);
    bool checkSingleClass(bool seen);
    bool checkSingleRange(bool seen);
    bool checkSingleDescription(bool seen);
    void reportUnknownRootKeyword(const char* token);
    void reportUnsupportedKeyword(const char* token);

    SenthikHeader* header;
    SenthikList<SenthikIncludeFile>* includeFiles;
    SenthikList<SenthikConfig>* configs;
    SenthikList<SenthikNamedList<SenthikUse>>* accessDescriptions;
    SenthikList<SenthikNamedList<SenthikAccessLine>>* accessTable;
    SenthikList<SenthikNetGroup>* mergedNets;
    SenthikList<SenthikMapEntry>* addressMap;
    SenthikList<SenthikMapEntry>* imageDataMap;
    SenthikList<SenthikControlEntry>* controlMap;
    SenthikOperation* operation;
    SenthikList<SenthikNamedList<SenthikDataLine>>* useConfigs;
    QStringList syntaxErrors;
    QString fileName;
    uint32_t flags;

private:
    bool checksOn() const { return (flags & SenthikFlagRunChecks) != 0; }
    void addError(const QString& message);
};
