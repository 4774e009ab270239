#include "targets/adiv5.h"

#include <cstdio>
#include <cstring>

namespace adiv5 {

using qvtarget::bitText;
using qvtarget::kDone;
using qvtarget::kFailed;

const qvtarget::ErrorTableEntry kLayerErrors[5] = {
    {kTimeout, "Error: JTAG-DP access timed out"},
    {kUnknownAck, "Error: JTAG-DP access returns unknown ack value"},
    {kAlignment, "Error: Incorrect address alignment"},
    {kCapture, "Internal error (1000)"},
    {kWidth, "Internal error (1001)"},
};

const char *const kStickyErrorText = "Error: memory access faulted (sticky error)";

namespace {

const char *const kOk = "0b010";
const char *const kWait = "0b001";
const std::string kZeros = "0b" + std::string(32, '0');
const std::string kOnes = "0b" + std::string(32, '1');

bool is(const char *text, const char *ack) { return text && std::strcmp(text, ack) == 0; }

std::string addressText(uint8_t reg) { return bitText((reg >> 2) & 3u, 2); }

} // namespace

bool Port::select(const std::string &instruction)
{
    return status(services->SelectInstruction(scopeName.c_str(), deviceName.c_str(), instruction.c_str()));
}

bool Port::setInt(const std::string &variable, int32_t value)
{
    return status(services->SetVariableInt(variable.c_str(), value));
}

bool Port::setText(const std::string &variable, const std::string &text)
{
    return status(services->SetVariableText(variable.c_str(), text.c_str()));
}

bool Port::scan() { return status(services->Scan()); }

bool Port::readModuleId(const std::string &variable, const char **id)
{
    if (!select(kModuleIdInstruction) || !scan())
        return false;
    int32_t s = 0;
    *id = services->GetVariableText(variable.c_str(), &s);
    return status(s);
}

int32_t Port::switchToSwd(const std::string &variable)
{
    if (!select(kModuleConnectInstruction) || !setText(variable, bitText(0xE79E, 16)) || !scan())
        return kFailed;
    return kDone;
}

int32_t Port::defineVariables()
{
    dpData = name("DP_DATA");
    dpAddress = name("DP_ADDRESS");
    dpRnW = name("DP_RnW");
    dpAck = name("DP_ACK");
    apData = name("AP_DATA");
    apAddress = name("AP_ADDRESS");
    apRnW = name("AP_RnW");
    apAck = name("AP_ACK");
    return qvtarget::defineVariables(*this, {{"DP_DATA", "[34..3]", true},
                                             {"DP_ADDRESS", "[2..1]", true},
                                             {"DP_RnW", "[0]", false},
                                             {"DP_ACK", "[2..0]", true},
                                             {"AP_DATA", "[34..3]", true},
                                             {"AP_ADDRESS", "[2..1]", true},
                                             {"AP_RnW", "[0]", false},
                                             {"AP_ACK", "[2..0]", true}});
}

int32_t Port::defineInstructions(const char *prefix, int32_t length)
{
    const std::string p = prefix;
    return qvtarget::defineInstructions(*this, {{dpacc.c_str(), p + "1010", length, ""},
                                                {apacc.c_str(), p + "1011", length, ""},
                                                {abort.c_str(), p + "1000", length, ""}});
}

int32_t Port::captured(const std::string &variable, uint32_t *value)
{
    int32_t s = 0;
    const char *text = services->GetVariableText(variable.c_str(), &s);
    if (!status(s))
        return kFailed;
    uint64_t v = 0;
    if (!text || std::strlen(text) > 34 || !qvtarget::parseBitText(text, &v))
        return fail(kCapture);
    if (value)
        *value = static_cast<uint32_t>(v);
    return kDone;
}

int32_t Port::awaitAck(const Target &t, bool firstScanDone, bool ctrlStatForm)
{
    for (int32_t scans = 0; scans < budget; ++scans) {
        if ((scans > 0 || !firstScanDone) && !scan())
            return kFailed;
        int32_t s = 0;
        const char *ack = services->GetVariableText(t.ack.c_str(), &s);
        if (!status(s))
            return kFailed;
        if (is(ack, kWait))
            continue;
        if (is(ack, kOk))
            return kDone;
        return fail(ctrlStatForm && is(ack, "0b110") ? kCtrlStatAck : kUnknownAck);
    }
    return fail(kTimeout);
}

int32_t Port::write(const Target &t, uint8_t reg, uint32_t value, bool selectIt)
{
    if ((selectIt && !select(t.instruction)) || !setInt(t.rnw, 0) || !setText(t.address, addressText(reg)) ||
        !setText(t.data, bitText(value, 32)))
        return kFailed;
    return awaitAck(t, false, false);
}

int32_t Port::read(const Target &t, uint8_t reg, uint32_t *value, bool selectIt, bool ctrlStatForm)
{
    if (t.instruction == apacc) {
        // An AP read is posted once (scanned again only while the port answers WAIT, which means it
        // did not take the request) and its data fetched from RDBUFF, which posts nothing: a second
        // APACC read would access the bus again, and a FIFO or a clear-on-read register loses data.
        if ((selectIt && !select(t.instruction)) || !setInt(t.rnw, 1) || !setText(t.address, addressText(reg)))
            return kFailed;
        if (const int32_t r = awaitAck(t, false, false))
            return r;
        return readRdBuffNext(value);
    }
    // A DP read: the request is scanned until its acknowledge is OK (a WAIT means the port did not
    // take it: the access before it is still pending), then scanned again until OK, and only that
    // scan's data is the register's. The data of a scan that got WAIT, or of the scan that took the
    // request, belongs to an earlier access.
    if ((selectIt && !select(t.instruction)) || !setInt(t.rnw, 1) || !setText(t.address, addressText(reg)))
        return kFailed;
    if (const int32_t r = awaitAck(t, false, ctrlStatForm))
        return r;
    if (const int32_t r = awaitAck(t, false, ctrlStatForm))
        return r;
    return captured(t.data, value);
}

int32_t Port::netxReadDp(uint8_t reg, uint32_t *value)
{
    if (!select(dpacc) || !setInt(dpRnW, 1) || !setText(dpAddress, addressText(reg)) || !setText(dpData, kZeros) ||
        !scan())
        return kFailed;
    if (reg != kRdBuff && (!setText(dpAddress, "0b11") || !setText(dpData, kZeros) || !scan()))
        return kFailed;
    return captured(dpData, value);
}

int32_t Port::netxReadAp(uint8_t reg, uint32_t *value, bool selectIt)
{
    if ((selectIt && !select(apacc)) || !setInt(apRnW, 1) || !setText(apAddress, addressText(reg)) ||
        !setText(apData, "0x00000000") || !scan())
        return kFailed;
    // The data comes with the RDBUFF read; its failure is the AP read's.
    return netxReadDp(kRdBuff, value);
}

int32_t Port::writeDp(uint8_t reg, uint32_t value) { return write(dp(), reg, value, true); }

int32_t Port::readDp(uint8_t reg, uint32_t *value)
{
    return netxReads ? netxReadDp(reg, value) : read(dp(), reg, value, true, false);
}

int32_t Port::writeApSelected(uint8_t reg, uint32_t value, bool keepInstruction)
{
    return write(ap(), reg, value, !keepInstruction);
}

int32_t Port::readApSelected(uint8_t reg, uint32_t *value, bool keepInstruction)
{
    return netxReads ? netxReadAp(reg, value, !keepInstruction) : read(ap(), reg, value, !keepInstruction, false);
}

int32_t Port::writeAp(uint8_t reg, uint32_t value)
{
    if (const int32_t r = writeDp(kSelect, selectWord(reg)))
        return r;
    return writeApSelected(reg, value);
}

int32_t Port::readAp(uint8_t reg, uint32_t *value)
{
    if (const int32_t r = writeDp(kSelect, selectWord(reg)))
        return r;
    return readApSelected(reg, value);
}

int32_t Port::readDrwNext(uint32_t *value)
{
    const Target t = ap();
    if (!select(apacc) || !setInt(apRnW, 1) || !setText(apAddress, "0b11") || !setText(apData, kOnes))
        return kFailed;
    if (const int32_t r = awaitAck(t, false, false))
        return r;
    return captured(apData, value);
}

int32_t Port::postDrwRead(uint32_t address)
{
    if (const int32_t r = writeAp(kTar, address))
        return r;
    if (!select(apacc) || !setInt(apRnW, 1) || !setText(apAddress, "0b11"))
        return kFailed;
    // Scanned until the port takes it (once, without an acknowledge check, for the NETX90 reads);
    // what this scan captures is an earlier read's data.
    if (netxReads)
        return scan() ? kDone : kFailed;
    return awaitAck(ap(), false, false);
}

int32_t Port::readRdBuffNext(uint32_t *value)
{
    if (netxReads)
        return netxReadDp(kRdBuff, value);
    if (!select(dpacc) || !setInt(dpRnW, 1) || !setText(dpAddress, addressText(kRdBuff)))
        return kFailed;
    if (const int32_t r = awaitAck(dp(), false, false))
        return r;
    return captured(dpData, value);
}

int32_t Port::readCtrlStat(uint32_t *value) { return read(dp(), kCtrlStat, value, true, true); }

int32_t Port::checkDp()
{
    services->SetMode(1);
    if (!select(dpacc) || !setInt(dpRnW, 0))
        return kFailed;
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", 31u);
    if (!setText(dpAddress, text))
        return kFailed;
    std::snprintf(text, sizeof text, "0x%X", 0u);
    if (!setText(dpAck, text) || !scan())
        return kFailed;
    const char *ack = nullptr;
    for (int32_t scans = 1;; ++scans) {
        int32_t s = 0;
        ack = services->GetVariableText(dpAck.c_str(), &s);
        if (!status(s))
            return kFailed;
        if (!is(ack, kWait))
            break;
        if (scans >= budget)
            return fail(kTimeout);
        if (!scan())
            return kFailed;
    }
    if (is(ack, kOk)) {
        // Back to mode 0: in mode 1 every later variable setting would scan a half-built request.
        const int32_t r = captured(dpData, nullptr);
        services->SetMode(0);
        return r;
    }
    // Recovery: power-up requests, then the sticky flags cleared.
    services->SetMode(0);
    uint32_t ctrl = 0;
    if (readCtrlStat(&ctrl) || writeDp(kCtrlStat, ctrl | 0x50000000u) || readCtrlStat(&ctrl) || ctrl == 0 ||
        writeDp(kCtrlStat, ctrl | 0x32u))
        return fail(kDpInit);
    return kDone;
}

int32_t Port::checkSticky()
{
    uint32_t ctrl = 0;
    if (const int32_t r = readDp(kCtrlStat, &ctrl))
        return r;
    if (!(ctrl & kStickyFlags))
        return kDone;
    // Written back with the requests and modes as read and the flags that were found (writing a
    // flag as 1 clears it); the read-only acknowledges and status bits are written as 0.
    if (const int32_t r = writeDp(kCtrlStat, (ctrl & kCtrlStatWritable) | (ctrl & kStickyFlags)))
        return r;
    return fail(stickyErrorCode);
}

int32_t Port::writeMemory(uint32_t address, uint32_t value, int width)
{
    const uint32_t size = width == 8 ? 0 : width == 16 ? 1 : width == 32 ? 2 : 3;
    if (size == 3)
        return fail(kWidth);
    if (address % (width / 8) != 0)
        return fail(kAlignment);
    if (const int32_t r = writeAp(kCsw, cswBase + size))
        return r;
    if (const int32_t r = writeAp(kTar, address))
        return r;
    if (const int32_t r = writeAp(kDrw, value << (8 * (address % 4))))
        return r;
    if (size != 2)
        if (const int32_t r = writeAp(kCsw, cswBase + 2))
            return r;
    return checkSticky();
}

int32_t Port::readMemory(uint32_t address, uint32_t *value, int width)
{
    const uint32_t size = width == 8 ? 0 : width == 16 ? 1 : width == 32 ? 2 : 3;
    if (size == 3)
        return fail(kWidth);
    if (address % (width / 8) != 0)
        return fail(kAlignment);
    uint32_t word = 0;
    if (const int32_t r = writeAp(kCsw, cswBase + size))
        return r;
    if (const int32_t r = writeAp(kTar, address))
        return r;
    if (const int32_t r = readAp(kDrw, &word))
        return r;
    if (size != 2)
        if (const int32_t r = writeAp(kCsw, cswBase + 2))
            return r;
    if (const int32_t r = checkSticky())
        return r;
    word >>= 8 * (address % 4);
    if (value)
        *value = width == 32 ? word : word & ((1u << width) - 1);
    return kDone;
}

int32_t Port::writeBlock(uint32_t address, const uint32_t *words, uint32_t count)
{
    if (address % 4 != 0)
        return fail(kAlignment);
    if (const int32_t r = writeAp(kCsw, cswBase + 0x12))
        return r;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = address + 4 * i;
        int32_t r = kDone;
        if (i == 0)
            r = writeAp(kTar, at) ? kFailed : writeAp(kDrw, words[i]);
        else
            r = (at % 1024 == 0 && writeAp(kTar, at)) ? kFailed : writeApSelected(kDrw, words[i]);
        if (r)
            return r;
    }
    if (const int32_t r = writeAp(kCsw, cswBase + 2))
        return r;
    return checkSticky();
}

int32_t Port::readBlock(uint32_t address, uint32_t *words, uint32_t count)
{
    if (address % 4 != 0)
        return fail(kAlignment);
    if (const int32_t r = writeAp(kCsw, cswBase + 0x12))
        return r;
    // Each APACC read of DRW returns the word posted before it and posts the next one. A run of
    // words between TAR writes starts with a posting scan; its last word comes from RDBUFF, which
    // posts nothing, so every bus access the block makes is one of its own words.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = address + 4 * i;
        if (i == 0 || at % 1024 == 0)
            if (const int32_t r = postDrwRead(at))
                return r;
        const bool lastOfRun = i + 1 == count || (at + 4) % 1024 == 0;
        if (const int32_t r = lastOfRun ? readRdBuffNext(&words[i]) : readDrwNext(&words[i]))
            return r;
    }
    if (const int32_t r = writeAp(kCsw, cswBase + 2))
        return r;
    return checkSticky();
}

} // namespace adiv5
