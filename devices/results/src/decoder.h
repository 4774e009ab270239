// The result decoder's run record, description model and the operations shared by its entries,
// readers, decoding and error-file writer.
#pragma once

#include <cstdint>
#include <string>

#include "enginecontext.h"
#include "korvid/errorfile.h"
#include "korvid/korvid.h"
#include "streams.h"

namespace korvid {

// ---- Messages ---------------------------------------------------------------------------------------

enum MessageCode : int {
    kMsgFilenameTooLong = 101,
    kMsgOpenBrc = 102,
    kMsgReadBrc = 103,
    kMsgWriteError = 104,
    kMsgOpenErr = 105,
    kMsgEvmEmpty = 106,
    kMsgOpenEvm = 107,
    kMsgReadEvm = 108,
    kMsgEvmEnd = 109,
    kMsgSizesDiffer = 110,
    kMsgInternal = 112,
    kMsgNoMemory = 115,
    kMsgNoMoreCells = 116,
    kMsgRvmEmpty = 117,
    kMsgOpenRvm = 118,
    kMsgReadRvm = 119,
    kMsgRvmEnd = 120,
    kMsgOpenSeq = 121,
    kMsgReadSeq = 122,
    kMsgSeqEnd = 123,
    kMsgSeqConstruct = 124,
    kMsgSystem = 125,
    kMsgUnexpectedAccess = 126,
    kMsgUnexpectedConfig = 127,
    kMsgParameters = 128,
    kMsgOpenSvq = 129,
    kMsgReadSvq = 130,
    kMsgSeqSeek = 132,
    kMsgSeqTell = 133,
    kMsgOpenRpp = 134,
    kMsgRvmBeyondBrc = 135,
    kMsgText = 200,
};

// Takes the caller's message callback and user data for every message until the next call.
void takeMessageCallback(const EngineContext* context);
// Sends the message of `code` (with `text` for its %s); always 1.
int reportError(int code, const std::string& text = std::string());
// Message 125: the system's text for `error`, then `detail`; always 1.
int reportSystemError(int error, const std::string& detail);

// ---- Allocation ----------------------------------------------------------------------------------------

// calloc/strdup of the decoder's model; null when memory cannot be had (no message).
void* decoderAlloc(std::size_t size);
char* decoderStrDup(const std::string& text);
void* decoderRealloc(void* block, std::size_t size);
void decoderFree(void* block);

// ---- Description model ---------------------------------------------------------------------------------

struct BrcCell {
    int32_t tap;
    int32_t number;
    int32_t second;
    int32_t position;
    char type;
    BrcCell* next; // scan order
    char* name;
};

// Cells are kept in chunks of at most kCellsPerChunk records so that no block exceeds 64 KB.
constexpr int kCellsPerChunk = 1637;
struct CellChunk {
    CellChunk* next;
    int32_t used;
    BrcCell cells[kCellsPerChunk];
};

struct BrcAccess {
    char id;
    int32_t cellCount;
    CellChunk* chunks;
    BrcCell* order; // first cell in scan order
};

constexpr int kMaxAccesses = 2730;

struct BrcConfiguration {
    char* name;
    int32_t accessCount;
    BrcAccess* accesses;
    BrcConfiguration* next;
};

struct LearnedIdent {
    char* name;
    int32_t tap;
    int32_t bits;
    char* value; // bits characters '0'/'1', empty until read
    LearnedIdent* next;
};

void freeConfigurations(BrcConfiguration* list);
void freeLearnedIdents(LearnedIdent* list);

// ---- Run record ----------------------------------------------------------------------------------------

enum class TestKind { Test, Infrastructure, Bsreg, Svf, SvfExt };
enum class PartialMode { Off, On, Reached };

// Flag words of the error file's FLAGS line.
enum FlagWord : uint32_t {
    kFlagTestFailed = 0x01,
    kFlagRppErrors = 0x02,
    kFlagFptErrors = 0x04,
    kFlagMultidErrors = 0x08,
    kFlagNoInfra = 0x10,
    kFlagNoTrst = 0x20,
    kFlagPartial = 0x40,
};

// Name mask: which names a run forms itself.
enum NameMask : uint32_t {
    kFormSeq = 0x01,
    kFormSvf = 0x02,
    kFormSvq = 0x04,
    kFormBrc = 0x08,
    kFormRvm = 0x10,
    kFormEvm = 0x20,
};

struct FpEntry {
    bool isPar;
    uint32_t vector;
    uint32_t value;
    char* pinName;       // parallel pin: a copy, may be null
    const BrcCell* cell; // cell entry
    FpEntry* next;
};

constexpr uint32_t kHandleTag = 0x4B564448u; // "KVDH"

struct DecodeRun {
    DecodeRun() { reset(); }
    ~DecodeRun();
    DecodeRun(const DecodeRun&) = delete;
    DecodeRun& operator=(const DecodeRun&) = delete;

    // Closes every stream, releases the model and clears every field.
    void reset();
    void releaseModel();

    // Description header.
    int headerSyntax = 1;
    int recordSyntax = 0; // 0: not yet known
    std::string designName;
    std::string testName;
    TestKind kind = TestKind::Test;
    std::string genLine, senthikLine, cnnLine;

    // Run switches.
    uint32_t nameMask = 0;
    uint32_t flagWords = 0;
    bool noFlag = false;
    bool decodeOn = false;
    bool inputFilesPresent = false;
    bool rppOn = false;
    bool flyingProbe = false;
    bool watchdogStop = false; // the controller's watchdog stopped the run: partial results

    // Names.
    std::string folder, base;
    std::string brcName, seqName, rvmName, evmName, svfName, svqName, errName, rppName;

    // Error file.
    ErrorFile errorFile;
    int32_t errorCount = 0;
    long errorsPosition = 0;
    int32_t lastSvfTap = -1;
    bool lastSvfVectorSet = false;
    uint32_t lastSvfVector = 0;
    int svfRowCount = 0;

    // Description model.
    int tapPlace[201] = {};
    BrcConfiguration* configurations = nullptr;
    LearnedIdent* idents = nullptr;
    LearnedIdent* identsTail = nullptr;
    int32_t bsregLength = 0;
    std::string bsregExpected, bsregCaptured;

    // Decoding state.
    BrcConfiguration* currentConfig = nullptr;
    BrcAccess* currentAccess = nullptr;
    uint32_t vectorCounter = 0;
    PartialMode partial = PartialMode::Off;
    bool stepMode = false;
    StepErrorList* stepList = nullptr;
    bool rvmFailureReported = false;
    bool pendingRpp = false;
    int64_t pendingVector = 0;
    int32_t pendingValue = 0;
    std::string pendingPin;
    FpEntry* fpHead = nullptr;
    FpEntry* fpTail = nullptr;
    int32_t fpCount = 0;

    // Streams.
    TextReader description;
    TextReader svq;
    TextReader rpp;
    ByteReader rvm;
    ByteReader evm;

    // Incremental decoding.
    long sequenceStart = 0;
    bool descriptionRead = false;
    bool stepListMark = false;
    StepError* stepArray = nullptr; // the caller's list entries, made by the decoder
    int32_t stepNamesUsed = 0;      // entries of the step array holding a name of ours
};

// ---- File names -----------------------------------------------------------------------------------------

// Splits `name` into folder (up to and including the last "\" or "/") and base name (less the
// ending, compared without regard to case). Sends the filename-too-long message and returns 1
// for a name of 257 characters or more, or one without the ending longer than 252 (characters as
// korvid/namelimit.h counts them).
int splitBaseName(DecodeRun& run, const std::string& name, const char* ending);
// Forms the names of the run's name mask from folder and base name.
int deriveFileNames(DecodeRun& run);

// ---- Readers ---------------------------------------------------------------------------------------------

int readDescriptionHeader(DecodeRun& run);
int openCellTables(DecodeRun& run);
int readCellTables(DecodeRun& run, TextReader& stream);

enum class SeqStatement { Config, Access, Comment, FpTester, ResetVector, End, Other };
struct SequenceStatement {
    SeqStatement kind = SeqStatement::Other;
    std::string text;
    uint32_t count = 0;
};
int readSequenceStatement(DecodeRun& run, SequenceStatement& out);

// Infrastructure statement kinds; the record kinds select the error line.
enum class InfraStatement {
    CaptureTap, CaptureInf, IdentTap, IdentInf, TrstTap, TrstInf, IrInf, DrInf, TdioInf, FlagInf,
    LearnId, Comment, End
};
struct InfraRecord {
    InfraStatement kind = InfraStatement::End;
    int32_t number = 0;
    int32_t bits = 0;
    int32_t offset = 0;
    int32_t start = 0;             // first bit in its scan's result block; 0 opens a new block
    LearnedIdent* ident = nullptr; // LearnId
};
int readInfraStatement(DecodeRun& run, InfraRecord& out);

// Reads the next description line's first word: 0 with the words, or 1 after a message.
int readDescriptionLine(DecodeRun& run, std::string& line);

int openRvm(DecodeRun& run);
int openEvm(DecodeRun& run);
// ⌈bits/8⌉ RVM bytes as a string of `bits` characters, bit 0 rightmost.
int readRvmBitString(DecodeRun& run, int32_t bits, std::string& out);
// One RVM byte with the messages of a failure (end: unexpected end).
int readRvmByte(DecodeRun& run, std::uint8_t& out, ReadResult& result);

// RPP records: 1 with a record, 0 at the end of the usable records (the file is then closed).
struct RppRecord {
    int64_t vector = 0;
    int32_t value = 0;
    std::string pin;
};
int readRppRecord(DecodeRun& run, RppRecord& out);

// ---- Error file -----------------------------------------------------------------------------------------

int writeErrorHeader(DecodeRun& run);
int writeVectorCellLine(DecodeRun& run, uint32_t vector, const BrcCell& cell);
int writeVectorParLine(DecodeRun& run, uint32_t vector, const char* pinName, int64_t value);
int writeRawLine(DecodeRun& run, const std::string& text);
int writeInfraLine(DecodeRun& run, InfraStatement kind, int32_t number, int64_t bitOffset);
int writeSvfBit(DecodeRun& run, uint32_t vector, const BrcCell& cell);
void writeRegisterResult(DecodeRun& run, const char* kindWord, int32_t tap, const char* name,
                         const std::string& bits, bool pass);
int finishErrorFile(DecodeRun& run, int32_t count);
int closeErrorFile(DecodeRun& run);

// ---- Decoding -------------------------------------------------------------------------------------------

int runTestDecode(DecodeRun& run);
int runInfraDecode(DecodeRun& run);
int runBsregDecode(DecodeRun& run);
int decodeSequence(DecodeRun& run);
int decodeAccessVectors(DecodeRun& run, uint32_t count);
int decodeVector(DecodeRun& run, uint32_t vector, int32_t bits);
int reportFailingBit(DecodeRun& run, uint32_t vector, int32_t bit, const BrcCell*& cursor, int32_t& previous);
int writeParLinesUpTo(DecodeRun& run, uint32_t vector);
// Reads the next parallel-pin record ahead into the pending one: false when the file has none.
bool peekRppRecord(DecodeRun& run);
int collectParErrors(DecodeRun& run);
int writeSortedErrors(DecodeRun& run);
int compareErrors(const FpEntry& a, const FpEntry& b);
void freeFpEntries(DecodeRun& run);
void clearStepNames(DecodeRun& run);

} // namespace korvid

// The handle of an incremental decoding: the tag first, so that a handle can be recognised.
struct DecodeHandle {
    uint32_t tag = korvid::kHandleTag;
    korvid::DecodeRun run;
};
