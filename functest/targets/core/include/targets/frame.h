// The frame every processor library is built on: the head of the debug handle, the steps of Init,
// Close, the run-time mode bracket, the split of byte blocks into words, the bit texts and the
// error message. Families add their records, keys, variables, instructions and protocol.
#pragma once

#include "targets/runtimeservices.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <new>
#include <memory>
#include <string>
#include <vector>

namespace qvtarget {

// Result codes of the exports.
enum : int32_t {
    kDone = 0,
    kNoHandle = 1,
    kFailed = 2,
    kInitNoMemory = 10,
    kInitScope = 12,
    kInitNoDevice = 13,
    kInitDevice = 14,
    kInitVariable = 15,
    kInitDefinition = 16,
    kInitKey = 17,
};

// The longest scope, device or key a handle holds (a longer one is refused).
constexpr size_t kNameLimit = 255;

// The head every family's handle starts with.
struct DebugHandle {
    int32_t initialised = 0;
    int32_t errorCode = 0;    // the library's reason of the latest failure (1000 and up)
    int32_t runTimeError = 0; // the status of the latest status-returning run-time call
    std::string scopeName;
    std::string deviceName;
    const RunTimeServices *services = nullptr;
    std::string processorKey;
    // The chain was lost inside an operation of this session (even when it came back): what the
    // library set up on the target (halt, address registers, the core's registers) is not known,
    // so every chain check fails until the session is entered again (beginSession).
    bool chainLost = false;
    // The library's code for an operation refused because the session was lost (the run-time
    // mode bracket's operations).
    int32_t lostCode = 0;

    virtual ~DebugHandle() = default;

    // A run-time status: kept, and true when it is 0.
    bool status(int32_t s)
    {
        runTimeError = s;
        return s == 0;
    }
    // A library failure: the code is kept and the export answers 2.
    int32_t fail(int32_t code)
    {
        errorCode = code;
        return kFailed;
    }

    // The full name of a run-time variable or cell range: scope, device and own name joined by
    // points; without a scope, device and own name. Built whole, whatever the lengths.
    std::string name(const std::string &own) const;
};

// Whether the scan chain answers at all. The named instruction is loaded again (in run-time mode 1
// a select shifts the instruction register at once, also when it holds that instruction already)
// and the two low bits of the capture must read 01, which IEEE 1149.1 fixes for every instruction
// register: a TDO that is lost (open, or held low) reads 11 or 00 there. The run-time mode is put
// back. status receives the run-time status of a failing call, 0 for a dead chain.
bool chainAnswers(const RunTimeServices *services, const std::string &scope, const std::string &device,
                  const char *instruction, int32_t *status);
// The end of an operation on the target for a handle: 0 when the chain answers and the run time saw
// no loss at any scan since its last verdict (Service62's status: a TDO lost for a few scans and
// back again still fails the operation); else 2 with the failing run-time call's status in
// runTimeError, or with code (the library's code for an access that got no answer) for a dead
// chain. A failure marks the session lost (chainLost): later checks fail with code until
// beginSession.
int32_t chainCheck(DebugHandle &handle, const char *instruction, int32_t code);
// The start of a debug session (EnterDebug): a loss seen before it belongs to no operation of the
// session, so the run time's verdict is taken and dropped, and the session is no longer lost.
void beginSession(DebugHandle &handle);
// The end of an operation that has its own protocol checks: a loss the run time saw at any scan
// since its last verdict (or a session already lost) fails it as chainCheck does, without a scan.
// result is returned when it is not 0 or nothing was lost.
int32_t operationEnd(DebugHandle &handle, int32_t result, int32_t code);
// The end of an ExitDebug that lets the core run: the device is put in BYPASS (every device has
// it) and the chain must answer, else nothing shows that the resume reached the target and
// ExitDebug fails as chainCheck does.
inline int32_t resumeSeen(DebugHandle &handle, int32_t code) { return chainCheck(handle, "BYPASS", code); }
// An identification word that names a device: bit 0 set (as in every IDCODE) and not all ones (what
// a chain without a device, or with its TDO open, shifts out).
inline bool namesDevice(uint32_t id) { return (id & 1u) && id != 0xFFFFFFFFu; }

// Scope and device names of Init: 0, or 12 (scope of 256 characters or more), 13 (no device),
// 14 (device of 256 characters or more). A null scope is empty.
int32_t takeNames(DebugHandle &handle, const char *scope, const char *device);

// A key compared without regard to case; a key of 256 characters or more matches none.
bool sameKey(const char *key, const char *name);

struct VariableDefinition {
    const char *name;  // own name, such as "TRANSLATOR_DATA"
    const char *cells; // cell range of the data register, such as "[31..0]"
    bool group;        // DefineGroup, else DefineVariable
};
// Defines the family's variables: 0, or 15 when a definition fails.
int32_t defineVariables(DebugHandle &handle, std::initializer_list<VariableDefinition> variables);

struct InstructionDefinition {
    const char *name;
    std::string opcode; // bits, most significant first
    int32_t registerLength;
    const char *registerName;
};
// Defines the family's instructions: the first definition's status is translated (2227: 12,
// 2217: 14, other: 16); a later failure gives 2 with its status kept.
int32_t defineInstructions(DebugHandle &handle, std::initializer_list<InstructionDefinition> instructions);

// The end of a successful Init: the handle is initialised and stored in the caller's variable
// (released when there is none); 0.
int32_t handOver(std::unique_ptr<DebugHandle> handle, void **out);

// Init's frame: a new handle of type H with the table, its scope and device names taken, then the
// family's definitions (define(h) answers 0 or Init's code); on success the handle is initialised
// and stored in the caller's variable, on failure it is released and the variable left as it was
// (set to null first when nullFirst).
template <class H, class Define>
int32_t createHandle(void **out, const RunTimeServices *services, const char *scope, const char *device,
                     bool nullFirst, Define define)
{
    if (out && nullFirst)
        *out = nullptr;
    H *h = new (std::nothrow) H;
    if (!h)
        return kInitNoMemory;
    h->services = services;
    int32_t r = takeNames(*h, scope, device);
    if (r == kDone)
        r = define(*h);
    if (r != kDone) {
        delete h;
        return r;
    }
    return handOver(std::unique_ptr<DebugHandle>(h), out);
}

// Releases the handle of the caller's variable and sets the variable to null; 0, also for null.
int32_t closeHandle(void **handleVariable);

// 2 for a null handle, 1 for one that is not initialised, else 0 (the family's answers to a null
// handle differ: pass nullAnswer).
int32_t checkHandle(const DebugHandle *handle, int32_t nullAnswer = kNoHandle);

// The run-time mode bracket: reads the mode and sets 0; finish(result) ends the operation
// (operationEnd with the handle's lostCode: a loss the run time saw at any of its scans fails it),
// sets the mode back when the result is 0 (a failing export leaves the mode at 0) and returns the
// result.
class ModeBracket {
public:
    explicit ModeBracket(DebugHandle &handle);
    int32_t finish(int32_t result);

private:
    DebugHandle &handle_;
    int32_t mode_;
};

// A byte block moved as head bytes up to a word boundary, a body of whole little-endian words and
// tail bytes. byte(address, index) moves one byte, words(address, index, count) the body's words
// from the block's index on. The first failing transfer ends the split with its result.
int32_t splitBlock(uint32_t address, uint32_t length, const std::function<int32_t(uint32_t, uint32_t)> &byte,
                   const std::function<int32_t(uint32_t, uint32_t, uint32_t)> &words);

// The little-endian word of four bytes, and a word put back as four bytes.
uint32_t wordAt(const uint8_t *bytes);
void putWord(uint32_t word, uint8_t *bytes);
// count little-endian words of a byte block.
std::vector<uint32_t> wordsAt(const uint8_t *bytes, uint32_t count);

// "0b" and the n low bits of value, the most significant first.
std::string bitText(uint64_t value, int n);
// The value of a "0b" bit text (its last 64 digits); false for anything else.
bool parseBitText(const char *text, uint64_t *value);

// The error message of a handle's latest failure.
struct ErrorTableEntry {
    int32_t code;
    const char *text;
};
struct ErrorMessageStyle {
    const ErrorTableEntry *table;
    size_t tableSize;
    const char *runTimeOnly = "VEXA error occurred: "; // errorCode 0 with a run-time status
    const char *invalid = "Error, invalid error code ";  // followed by the code in decimal
    const char *separator = " ";                         // between the library's and the run time's text
    const char *statusOnly = " VEXA ErrorCode = ";       // when the run time has no text
    bool statusAfterText = false;                        // the status in decimal also after the run time's text
    bool askRunTime = true;                              // false: the status alone, the run time is not asked for a text
    // A run-time failure replaces the whole message: "VEXA error '<text>' (code N) occurred" when
    // the service table's version is 2 or more and the run time has a text, else "VEXA error N
    // occurred"; the library's own texts then stand alone (errorCode 0 gives no text).
    bool runTimeReplaces = false;
};
// 2 for a null handle, 10 for a length of 0, 11 for a null buffer; else the text cut to the buffer
// (terminating zero included) and 0.
int32_t errorMessage(DebugHandle *handle, char *buffer, int32_t length, const ErrorMessageStyle &style);

} // namespace qvtarget

// The exports that open and close a handle, for a library whose initEx(handle, services, key, scope,
// device) makes the handle: InitEx with the caller's key, Init with the library's default key.
#define QV_TARGET_OPEN_CLOSE_EXPORTS(EXPORT, initEx, defaultKey)                                                   \
    EXPORT int32_t InitEx(void **handle, const RunTimeServices *services, const char *key, const char *scope,      \
                          const char *device, int32_t)                                                             \
    {                                                                                                              \
        return initEx(handle, services, key, scope, device);                                                       \
    }                                                                                                              \
    EXPORT int32_t Init(void **handle, const RunTimeServices *services, const char *scope, const char *device)     \
    {                                                                                                              \
        return initEx(handle, services, defaultKey, scope, device);                                                \
    }                                                                                                              \
    EXPORT int32_t Close(void **handle) { return qvtarget::closeHandle(handle); }

// The memory exports of 8, 16 and 32 bits (ReadMemory is the 32-bit read) over the library's
// read(handle, address, value, width) and write(handle, address, value, width); WriteMemory32 and
// WriteMemory are the library's own.
#define QV_TARGET_WIDTH_EXPORTS(EXPORT, read, write)                                                               \
    EXPORT int32_t ReadMemory8(void *handle, uint32_t address, uint32_t *value)                                    \
    {                                                                                                              \
        return read(handle, address, value, 8);                                                                    \
    }                                                                                                              \
    EXPORT int32_t ReadMemory16(void *handle, uint32_t address, uint32_t *value)                                   \
    {                                                                                                              \
        return read(handle, address, value, 16);                                                                   \
    }                                                                                                              \
    EXPORT int32_t ReadMemory32(void *handle, uint32_t address, uint32_t *value)                                   \
    {                                                                                                              \
        return read(handle, address, value, 32);                                                                   \
    }                                                                                                              \
    EXPORT int32_t ReadMemory(void *handle, uint32_t address, uint32_t *value)                                     \
    {                                                                                                              \
        return read(handle, address, value, 32);                                                                   \
    }                                                                                                              \
    EXPORT int32_t WriteMemory8(void *handle, uint32_t address, uint32_t value)                                    \
    {                                                                                                              \
        return write(handle, address, value, 8);                                                                   \
    }                                                                                                              \
    EXPORT int32_t WriteMemory16(void *handle, uint32_t address, uint32_t value)                                   \
    {                                                                                                              \
        return write(handle, address, value, 16);                                                                  \
    }
