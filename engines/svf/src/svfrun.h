// The run record of one SVF run and the routines that share it: statement reader (svfreader),
// scan execution (svfscan), parallel I/O (svfpio), error file (svferrors), connection file
// (svfcnn) and the player's course (svfplayer).
#pragma once

#include "errfile.h"

#include <enginecontext.h>
#include <scanfunction/sfl.h>
#include <svf/svfplayer.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace svf {

// Result codes of the player.
enum Code {
    kOk = 0,
    kFailuresFound = 1,
    kFileError = 2,
    kMappingEmpty = 3,
    kWriteError = 4,
    kEndOfText = 5,
    kSyntax = 10,
    kIrLength = 11,
    kGanging = 13,
    kState = 14,
    kConnectionBits = 16,
    kInternal = 17,
    kScanLibrary = 31,
    kAborted = 32,
    kConnectionFile = 40,
    kBadCall = 52,
    kNoMemory = 53,
    kBitsFailed = 100,
};

// The sixteen TAP states; the first four are the stable ones with scan-library codes 1..4.
enum TapState {
    RESET, IDLE, DRPAUSE, IRPAUSE,
    DRSELECT, DRCAPTURE, DRSHIFT, DREXIT1, DREXIT2, DRUPDATE,
    IRSELECT, IRCAPTURE, IRSHIFT, IREXIT1, IREXIT2, IRUPDATE,
    NO_STATE
};
inline bool isStable(int s) { return s >= RESET && s <= IRPAUSE; }
inline uint32_t sflCode(int s) { return isStable(s) ? static_cast<uint32_t>(s + 1) : 0; }

// A bit string in the scan library's word form: bit n in bit n % 16 of word n / 16.
struct Bits {
    std::vector<uint16_t> w;
    uint32_t length = 0;
    bool empty() const { return length == 0; }
};

// "H"/"L" text (last character = bit 0) to bits.
Bits bitsFromHl(const char *text);

struct Pattern {
    std::vector<uint16_t> w;
    bool defined = false;
};

// One shift segment (HIR, SIR, TIR, HDR, SDR, TDR).
struct Segment {
    uint32_t length = 0;
    Pattern tdi, tdo, mask, smask;
};
enum SegmentId { HIR, SIR, TIR, HDR, SDR, TDR };

// Connection file (CNN) records.
struct CnnItem {
    bool isTap = false; // the board TAP, else a pattern
    uint32_t boardTap = 0;
    Bits drive;
};
struct CnnStep {
    int kind = 0; // 1 DR, 2 IR, 3 TDIO
    std::vector<CnnItem> items; // in shift order: the item written last first
};
struct CnnChannel {
    uint32_t testerTap = 0;
    std::vector<CnnStep> init, term;
    std::vector<CnnItem> irItems, drItems; // in shift order
    bool hasInit = false;
    bool trstRestricted = false, trstFree = false;
};

// PIO mapping entry.
struct PioPin {
    uint32_t tap = 0;   // 0: pod signal
    uint32_t pin = 0;   // 1..4, or signal 1 USER0, 2 USER1, 3 VPP_E
    std::string name;
    char pattern = '0';
    int direction = 2;  // 0 IN (driven), 1 OUT (sensed), 2 INOUT
    int column = 0;
};

struct Run {
    EngineContext *ctx = nullptr;
    SflHandle sfl = nullptr;
    SvfInfo *info = nullptr;
    uint32_t flags = 0;

    // SVF input.
    std::string svfName;
    const char *const *lines = nullptr;
    std::FILE *svfFile = nullptr;
    std::unique_ptr<char[]> fileBuf; // kFileChunk characters, not cleared: every read fills what it uses
    size_t fileBufPos = 0, fileBufLen = 0;
    bool fileEof = false;
    int readErrno = 0;       // the reason of a failed read
    std::string_view line;   // current line without its line end (in the read buffer or the line array)
    size_t pos = 0;          // read position in line
    long lineNumber = 0;
    bool commentMode = false;
    bool lineRead = false;   // a line is in the buffer

    // Error file.
    std::string errorName;   // the file written ("" none)
    ErrFile err;
    long statusPos = -1, errorsPos = -1; // placeholder positions
    bool errorWriteFailed = false;
    long errorCount = 0;

    // Statements.
    long statementLine = 0;
    long statementCounter = 0;
    long testStatements = 0;
    Segment seg[6];
    int endIr = IDLE, endDr = IDLE;
    int runState = IDLE, runEndState = IDLE;
    long runCount = 0;
    uint64_t minTimeUs = 0;
    int statePath[24];
    int statePathLength = 0;
    bool trstAbsent = false;
    bool correctionOn = true;
    bool frequencyLimitNoted = false;
    bool irLengthWarned = false;

    // TAP and controller.
    int stopState = NO_STATE;  // last set in the controller
    int state = NO_STATE;      // current TAP state
    uint32_t boardTap = 1, testerTap = 1;
    uint32_t maxTck = 0, currentTck = 0;
    uint32_t startTck = 0;     // the controller's frequency at start (0 none)
    int64_t controllerTck = -1; // the frequency RUNTEST counts with (-1 ask the controller)
    bool tckIdleHandled = false, tckIdleSet = false;
    bool longDr = false;
    uint32_t version = 0;
    uint32_t gangMask = 0;
    bool controllerCompare = false;
    uint32_t bypassLength = 0;
    uint32_t infoIrLength = 0;  // SvfInfo IR length while still set
    uint32_t totalIrLength = 0; // 0 until known

    // Connection.
    std::unique_ptr<CnnChannel> cnn;
    bool cnnFile = false;
    Bits irBefore, irAfter, drBefore, drAfter;
    bool trstRestricted = false, resetToIdle = false;

    // PIO.
    std::vector<PioPin> mapping;
    std::vector<int> columns; // PIOMAP column (index 0 = column 1) -> mapping index
    bool piomapDefined = false;
    uint32_t podPins[5] = {};  // per pod, pins used by PIOMAP columns (bit 0 = pin 1)
    struct InUse { uint32_t tap, pin; char level; };
    std::vector<InUse> inUse;
    std::string pioPattern;

    // Abort poll. The clock is read on the first line, on every kClockLines-th line after it and
    // on the line after a wait: a read of the clock costs more than a short line, and the lines
    // between waits pass in microseconds.
    static constexpr int kClockLines = 16;
    int64_t lastPollMs = 0;
    int linesSinceClock = kClockLines - 1;
    bool waited = false; // a RUNTEST waited since the clock was read last

    // Scratch buffers kept between scans.
    std::vector<uint16_t> tdiBuf, expBuf, maskBuf, capBuf, zeroBuf;
    std::string hexDigits;

    ~Run();
};

// ---- messages (svfplayer.cpp) ----
void svfError(EngineContext *ctx, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void svfWarning(EngineContext *ctx, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void svfNote(EngineContext *ctx, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void svfProgress(EngineContext *ctx, long line);
// Connection-file messages: kind 0, level 1, whatever the verbosity.
void cnnMessage(EngineContext *ctx, int kind, int level, int number, int progress, const char *fmt, ...)
    __attribute__((format(printf, 6, 7)));
// The scan library's error text, or "function not supported" for results other than 1.
std::string sflText(const Run &run, int32_t result);

extern const char *const kSvfLine; // "SVF line"

// ---- scan-library version (sflversion.cpp) ----
uint32_t GetSflFileVersion(const void *table = nullptr);

// ---- statement reader (svfreader.cpp) ----
int runSvfStatements(Run &run);
int readSvfLine(Run &run); // 0, 2 read error, 5 end of text, 10 too long, 32 aborted
int pollAbort(Run &run);   // 0 or 32

// ---- scan execution (svfscan.cpp) ----
void setSvfStopState(Run &run, bool ir);
int scanSvfIr(Run &run, bool tdoGiven);
int scanSvfDr(Run &run, bool tdoGiven);
int moveSvfStates(Run &run, const int *path, int count);
int runSvfRuntest(Run &run);
int runCnnInit(Run &run);
int runCnnTerm(Run &run);

// ---- PIO (svfpio.cpp) ----
int readPioMapping(EngineContext *ctx, const char *fileName, std::vector<PioPin> &mapping);
void addPodSignals(Run &run);
int readPiomap(Run &run);
int readPio(Run &run);

// ---- error file (svferrors.cpp) ----
int createSvfErrorFile(Run &run);
void writeSvfScanErrors(Run &run, const uint16_t *diff, size_t words);
void writeSvfScanErrorsS12(Run &run, const uint16_t *diff, size_t words);
int writeSvfPioErrors(Run &run, const std::vector<int> &failedColumns);
int finishSvfErrorFile(Run &run);

// ---- connection file (svfcnn.cpp) ----
std::unique_ptr<CnnChannel> readSvfCnnFile(const char *fileName, EngineContext *ctx, bool *secondChannel);
int checkSvfCnnBoardTap(const CnnChannel &channel, uint32_t boardTap);
void applySvfCnn(Run &run);

} // namespace svf
