// The XScale libraries (one source, built as yelvorn, abrisk and belvenn): a debug handler is
// loaded into the mini instruction cache while the core is held in reset; memory is then reached
// by words exchanged with the handler through DBGRX and DBGTX.
#include "targets/frame.h"

#include <qvplatform/clock.h>

#include <iterator>
#include <new>

#define XSCALE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace qvtarget;

#if defined(QV_XSCALE_SHORT_IR)
const char *const kRx = "00010", *const kTx = "10000", *const kDcsr = "01001", *const kLdic = "00111";
#else
const char *const kRx = "00000100000", *const kTx = "00100000000", *const kDcsr = "00010010000",
                  *const kLdic = "00001110000";
#endif

#if defined(QV_XSCALE_BELVENN)
const ProcessorRecord kRecords[] = {{nullptr, "PXA25x", "PXA25x", "pxa250, pxa255", "XSCALE", 32, 32},
                                    {nullptr, "PXA26x", "PXA26x", "pxa26x", "XSCALE", 32, 32}};
const ProcessorRecord *const kTable[] = {&kRecords[0], &kRecords[1], nullptr};
#elif defined(QV_XSCALE_ABRISK)
const ProcessorRecord kRecords[] = {{nullptr, "PXA3xx", "PXA3xx", "pxa320, pxa300, and pxa310", "XSCALE", 32, 32}};
const ProcessorRecord *const kTable[] = {&kRecords[0], nullptr};
#else
const ProcessorRecord kRecords[] = {{nullptr, "vexa", "VEXA", "Generic PXA base, not a product", "XSCALE", 32, 32}};
const ProcessorRecord *const kTable[] = {&kRecords[0], nullptr};
#endif

const ErrorTableEntry kErrors[] = {
    {1000, "Error: JTAG-DP access timed out"},
    {1001, "Error: JTAG-DP access returns unknown ack value"},
    {1002, "Error: Incorrect address allignment"},
    {1003, "Failed to initialize target into debug mode"},
    {1004, "Error: Function not implemented"},
    {1005, "Failed to halt the processor"},
    {1006, "Failed to start the processor"},
    {1007, "Error: StopAddress not supported. Set to 0x0"},
    {1008, "Error initializing target, failed to halt the processor"},
    {1009, "Error: timeout in accessing register"},
    {1010, "Error: data abort in the debug handler (sticky abort)"},
    {1011, "Error: Run function EnterDebug() first."},
    {2000, "Internal error (1000)"},
    {2001, "Internal error (1001)"},
};

// The debug handler, loaded at address 0 of the mini instruction cache.
const uint32_t kHandler[57] = {
    0xEE1EFE10, 0x5AFFFFFD, 0xEE198E10, 0xE2888008, 0xE08FF008, 0xE1A08008, 0xE1A08008, 0xEAFFFFF7,
    0xEA00002C, 0xEA00002B, 0xEA00002A, 0xEA000021, 0xEA000018, 0xEA00000F, 0xEA000008, 0xEA000025,
    0xEA000024, 0xEA000023, 0xEA000022, 0xEA000021, 0xEA000020, 0xEA00001F, 0xEA00001E, 0xEA00001D,
    0xEE1EFE10, 0x5AFFFFFD, 0xEE198E10, 0xE5987000, 0xEE087E10, 0xEAFFFFE1, 0xEE1EFE10, 0x5AFFFFFD,
    0xEE198E10, 0xEE1EFE10, 0x5AFFFFFD, 0xEE197E10, 0xE5887000, 0xEAFFFFD9, 0xEE1EFE10, 0x5AFFFFFD,
    0xEE198E10, 0xEE1EFE10, 0x5AFFFFFD, 0xEE197E10, 0xE1C870B0, 0xEAFFFFD1, 0xEE1EFE10, 0x5AFFFFFD,
    0xEE198E10, 0xEE1EFE10, 0x5AFFFFFD, 0xEE197E10, 0xE5C87000, 0xEAFFFFC9, 0xE3A070A5, 0xEE087E10,
    0xEAFFFFC6,
};

constexpr uint64_t kHoldReset = uint64_t(1) << 1;
constexpr uint64_t kTrapReset = uint64_t(1) << 19;
constexpr uint64_t kHaltMode = uint64_t(1) << 33;
constexpr uint64_t kStickyAbort = uint64_t(1) << 8; // DCSR bit 5

enum : int32_t { kAborted = 1010, kNoEnter = 1011 };

struct XScale : DebugHandle {
    std::string rx, tx, dcsr, ldic, idCode;
    uint64_t dcsrImage = 0;
    uint32_t debugId = 0;
    void *deviceHandle = nullptr;
    bool entered = false; // the last EnterDebug got the handler's answer

    int32_t select(const char *instruction)
    {
        const int32_t s = services->SelectInstruction(scopeName.c_str(), deviceName.c_str(), instruction);
        runTimeError = s;
        return s;
    }
    int32_t setText(const std::string &variable, const std::string &text)
    {
        const int32_t s = services->SetVariableText(variable.c_str(), text.c_str());
        runTimeError = s;
        return s;
    }
    int32_t send(uint32_t word)
    {
        if (const int32_t s = select("DBGRX"))
            return s;
        return setText(rx, "0b1" + bitText(word, 32).substr(2) + "000");
    }
    // 0 with the word, else 2 (reason in the handle).
    int32_t receive(uint32_t &word)
    {
        if (select("DBGTX"))
            return kFailed;
        for (int reads = 0; reads < 1001; ++reads) {
            int32_t s = 0;
            const char *text = services->GetVariableText(tx.c_str(), &s);
            if (s != 0) {
                runTimeError = s;
                return kFailed;
            }
            uint64_t v = 0;
            if (text && std::string(text).size() > 38)
                return fail(2000);
            if (parseBitText(text, &v) && (v & 1u)) {
                word = static_cast<uint32_t>(v >> 3);
                return kDone;
            }
        }
        return fail(1000);
    }
    // Writes the DCSR image and reads the DCSR; 0 with it in *captured (when given), else 2.
    int32_t exchange(uint64_t *captured = nullptr)
    {
        if (select(kDcsrName))
            return kFailed;
        services->SetMode(0);
        int32_t s = setText(dcsr, bitText(dcsrImage, 36));
        if (s == 0)
            s = services->Scan();
        runTimeError = s;
        if (s)
            return kFailed;
        const char *text = services->GetVariableText(dcsr.c_str(), &s);
        runTimeError = s;
        if (s)
            return kFailed;
        if (text && std::string(text).size() > 38)
            return fail(2000);
        if (captured && !parseBitText(text, captured))
            return fail(2000);
        services->SetMode(1);
        return kDone;
    }
    // After a handler access: a data abort on its bus left the DCSR's sticky abort set, which
    // this exchange (writing the image, the bit 0) also clears.
    // A chain that does not answer (a lost TDO reads the abort bit as 1, or the data as 0) fails
    // with 1000, the handler's no-answer code, before the abort bit is looked at.
    int32_t checkAbort()
    {
        uint64_t dcsr = 0;
        if (exchange(&dcsr))
            return kFailed;
        if (const int32_t r = chainCheck(*this, kDcsrName, 1000))
            return r;
        return dcsr & kStickyAbort ? fail(kAborted) : kDone;
    }
    // The memory words need the handler that the last EnterDebug started.
    int32_t checkEntered() { return entered ? kDone : fail(kNoEnter); }
    static constexpr const char *kDcsrName = "SELDCSR";
};

XScale *of(void *h) { return static_cast<XScale *>(h); }

int32_t writeWith(void *handle, uint32_t command, uint32_t address, uint32_t value, bool stopAtFirst)
{
    XScale *h = of(handle);
    if (!h || !h->initialised)
        return kNoHandle;
    if (h->checkEntered())
        return kFailed;
    bool failed = false;
    for (uint32_t word : {command, address, value}) {
        if (h->send(word) != 0) {
            failed = true;
            if (stopAtFirst)
                return kFailed;
        }
    }
    if (failed)
        return kFailed;
    h->select("DBGTX");
    return h->checkAbort();
}

} // namespace

XSCALE_EXPORT int32_t Init(void **handle, const RunTimeServices *services, const char *scope, const char *device)
{
    return createHandle<XScale>(handle, services, scope, device, true, [](XScale &h) -> int32_t {
        int32_t count = 0, status = 0;
        h.services->Service51(&count, &status);
        if (status != 0) {
            h.runTimeError = status;
            return kInitVariable;
        }
        if (count < 1)
            h.scopeName.clear(); // no scope from here on
        h.deviceHandle = h.services->GetDeviceHandle(h.scopeName.c_str(), h.deviceName.c_str(), &status);
        if (status != 0) {
            h.runTimeError = status;
            return kInitVariable;
        }
        h.idCode = h.name("id_code");
        h.rx = h.name("dbgrx_grp");
        h.tx = h.name("dbgtx_grp");
        h.dcsr = h.name("seldcr_grp");
        h.ldic = h.name("ldic_grp");
        if (const int32_t r = defineVariables(h, {{"id_code", "[31..0]", true},
                                                  {"dbgrx_grp", "[35..0]", true},
                                                  {"dbgtx_grp", "[35..0]", true},
                                                  {"seldcr_grp", "[35..0]", true},
                                                  {"ldic_grp", "[32..0]", true}}))
            return r;
        // Every definition's status is translated here, not only the first one's.
        const std::pair<const char *, const char *> instructions[] = {
            {"DBGRX", kRx}, {"DBGTX", kTx}, {"SELDCSR", kDcsr}, {"LDIC", kLdic}};
        for (const auto &[name, opcode] : instructions)
            if (const int32_t r = defineInstructions(h, {{name, opcode, std::string(name) == "LDIC" ? 33 : 36, ""}}))
                return r;
        return kDone;
    });
}

XSCALE_EXPORT int32_t Close(void **handle) { return closeHandle(handle); }

XSCALE_EXPORT int32_t EnterDebug(void *handle)
{
    if (const int32_t r = checkHandle(of(handle), kFailed))
        return r;
    XScale &h = *of(handle);
    h.entered = false;
    beginSession(h);
    const RunTimeServices *s = h.services;
    s->Service19();
    s->SetMode(1);
    s->SetModeB(0);
    if (h.select("IDCODE"))
        return kFailed;
    int32_t st = 0;
    const char *id = s->GetVariableText(h.idCode.c_str(), &st);
    if (st) {
        h.runTimeError = st;
        return kFailed;
    }
    uint64_t v = 0;
    if (!id || std::string(id).size() > 34 || !parseBitText(id, &v))
        return h.fail(2000);
    // Kept for GetDebugID only when the whole chain answers: a word made of a dead chain's bits
    // is no identification.
    h.debugId = chainAnswers(s, h.scopeName, h.deviceName, "IDCODE", nullptr) ? static_cast<uint32_t>(v) : 0;
    h.dcsrImage |= kHoldReset | kTrapReset | kHaltMode;
    if (h.exchange())
        return kFailed;
    if (s->SetDeviceLine(h.scopeName.c_str(), h.deviceName.c_str(), 1, 0) == 0)
        s->SetDeviceLine(h.scopeName.c_str(), h.deviceName.c_str(), 1, 1);
    // At least five seconds on the suite's clock, counted in whole seconds of its calendar.
    const int64_t start = qvp::clock::wallSeconds();
    const int64_t startMs = qvp::clock::nowMs();
    while (qvp::clock::wallSeconds() - start < 5 || qvp::clock::nowMs() - startMs < 5000)
        qvp::clock::sleepMs(100);
    if (h.exchange())
        return kFailed;
    s->SetMode(1);
    if (h.select("LDIC"))
        return kFailed;
    if (h.setText(h.ldic, "0b" + std::string(31, '0') + "1"))
        return kFailed;
    const char *check = s->GetVariableText(h.ldic.c_str(), &st);
    h.runTimeError = st;
    if (st || !check || std::string(check).find('1') == std::string::npos || std::string(check).size() <= 2)
        return h.fail(1003);
    for (unsigned k = 0; k < 57; ++k) {
        int32_t status = 0;
        if (k % 8 == 0) {
            status = s->Wait(200);
            if (status == 0)
                status = h.setText(h.ldic, bitText((4u * k) >> 5, 27) + "000011");
        }
        const uint32_t word = kHandler[k];
        if (status == 0)
            status = h.setText(h.ldic, "0b" + std::string(__builtin_popcount(word) % 2 ? "1" : "0") +
                                           bitText(word, 32).substr(2));
        if (status != 0)
            return h.fail(status);
    }
    s->Wait(400);
    h.dcsrImage &= ~kHoldReset;
    if (h.exchange())
        return kFailed;
    h.select("DBGTX");
    uint32_t answer = 0;
    if (h.send(48) != 0 || h.receive(answer) != kDone || answer != 0xA5)
        return h.fail(1003);
    h.entered = true;
    return kDone;
}

XSCALE_EXPORT int32_t ExitDebug(void *handle)
{
    XScale *h = of(handle);
    if (!h)
        return kFailed;
    h->entered = false;
    h->dcsrImage = 0;
    if (h->exchange())
        return kFailed;
    h->services->SelectInstructionForAll("BYPASS");
    return resumeSeen(*h, 1000);
}

XSCALE_EXPORT int32_t GetDebugID(void *handle, uint32_t *value)
{
    XScale *h = of(handle);
    if (!h || !h->initialised)
        return kNoHandle;
    // The identification read by the last EnterDebug; when that got none (no EnterDebug yet, or a
    // chain that did not answer), it is read now. All ones or all zeros name no device.
    if (!namesDevice(h->debugId)) {
        const int32_t mode = h->services->GetMode();
        h->services->SetMode(1);
        int32_t st = h->select("IDCODE");
        const char *id = st ? nullptr : h->services->GetVariableText(h->idCode.c_str(), &st);
        h->services->SetMode(mode);
        h->runTimeError = st;
        uint64_t v = 0;
        if (st)
            return kFailed;
        if (!id || std::string(id).size() > 34 || !parseBitText(id, &v))
            return h->fail(2000);
        if (!namesDevice(static_cast<uint32_t>(v)))
            return h->fail(1003);
        // The word is the IDCODE only when the whole chain answers (a device ahead that lost its
        // TDO loads the target with another instruction).
        if (chainCheck(*h, "IDCODE", 1003) != kDone)
            return kFailed;
        h->debugId = static_cast<uint32_t>(v);
    }
    if (value)
        *value = h->debugId;
    return kDone;
}

XSCALE_EXPORT int32_t WriteMemory8(void *handle, uint32_t address, uint32_t value)
{
    return writeWith(handle, 12, address, value, false);
}
XSCALE_EXPORT int32_t WriteMemory16(void *handle, uint32_t address, uint32_t value)
{
    return writeWith(handle, 16, address, value, false);
}
XSCALE_EXPORT int32_t WriteMemory(void *handle, uint32_t address, uint32_t value)
{
    return writeWith(handle, 20, address, value, false);
}
XSCALE_EXPORT int32_t WriteMemory32(void *handle, uint32_t address, uint32_t value)
{
    return writeWith(handle, 20, address, value, true);
}

XSCALE_EXPORT int32_t ReadMemory(void *handle, uint32_t address, uint32_t *value)
{
    XScale *h = of(handle);
    if (!h || !h->initialised)
        return kNoHandle;
    if (h->checkEntered())
        return kFailed;
    uint32_t word = 0;
    if (h->send(24) != 0 || h->send(address) != 0 || h->receive(word) != kDone || h->checkAbort())
        return kFailed;
    if (value)
        *value = word;
    return kDone;
}

XSCALE_EXPORT int32_t GetErrorMessage(void *handle, char *buffer, int32_t length)
{
    ErrorMessageStyle style{kErrors, std::size(kErrors)};
    style.invalid = "Error, VEXA or VIZ error code ";
    style.separator = "";
    style.statusAfterText = true;
    return errorMessage(of(handle), buffer, length, style);
}

XSCALE_EXPORT const ProcessorRecord *const *GetInfo(void) { return kTable; }
