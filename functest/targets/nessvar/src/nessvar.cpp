// The Cortex-A/R library: finds the access ports and the cores in their CoreSight ROM tables (or
// takes a chip's fixed layout), connects an ICEPick in front of the debug port, unlocks and halts
// the cores, and reaches registers and memory of the first core by feeding ARM words to its
// instruction transfer register and moving data through its debug communications channel, or
// memory directly through an AHB access port.
#include "nessvar.h"

#include <cstdio>
#include <iterator>

// Marks the C entry points that stay visible outside the shared library; the code they call sits
// in unnamed namespaces.
#define NESSVAR_EXPORT extern "C" __attribute__((visibility("default")))

using nessvar::Chip;
using nessvar::CoreEntry;
using nessvar::CortexAr;

namespace {

using namespace qvtarget;
using adiv5::kCsw;
using adiv5::kCtrlStat;
using adiv5::kDrw;
using adiv5::kSelect;
using adiv5::kTar;

// The library's own error codes. Each has its text in kErrors, the table GetErrorMessage works
// from, so a new code needs a row there as well.
enum : int32_t {
    kEnterFailed = 1003,
    kHaltFailed = 1005,
    kStopAddress = 1007,
    kRegisterTimeout = 1009,
    kTopology = 1011,
    kNoEnter = 1012,
    kNoPower = 1013,
    // The access layer's sticky error: 1011 is the topology search's here, so it takes the next
    // free number.
    kStickyError = 1014,
    kCoreDown = 1015,
};

const ErrorTableEntry kErrors[] = {
    adiv5::kLayerErrors[0],
    adiv5::kLayerErrors[1],
    adiv5::kLayerErrors[2],
    adiv5::kLayerErrors[3],
    adiv5::kLayerErrors[4],
    {kEnterFailed, "Failed to initialize target into debug mode"},
    {kHaltFailed, "Failed to halt the processor"},
    {kStopAddress, "Error: StopAddress not supported. Set to 0x0"},
    {kRegisterTimeout, "Error: timeout in accessing register"},
    {kTopology, "Error: Topology Detection error."},
    {kNoEnter, "Error: Run function EnterDebug() first."},
    {kNoPower, "Failed to initialize target into debug mode. Unable to set power"},
    {kStickyError, adiv5::kStickyErrorText},
    {kCoreDown, "Failed to initialize target into debug mode. The core is powered down or held in reset"},
};

#define NESSVAR_RECORD(name, key, shortName, description, vendor, addressWidth) \
    const ProcessorRecord name{nullptr, key, shortName, description, vendor, 32, addressWidth};
NESSVAR_RECORD(kA5, "CORTEXA5", "Cortex-A5", "ARM Cortex-A5", "ARM", 32)
NESSVAR_RECORD(kA7, "CORTEXA7", "Cortex-A7", "ARM Cortex-A7", "ARM", 32)
NESSVAR_RECORD(kA8, "CORTEXA8", "Cortex-A8", "ARM Cortex-A8", "ARM", 32)
NESSVAR_RECORD(kA9, "CORTEXA9", "Cortex-A9", "ARM Cortex-A9", "ARM", 32)
NESSVAR_RECORD(kA15, "CORTEXA15", "Cortex-A15", "ARM Cortex-A15", "ARM", 32)
NESSVAR_RECORD(kR4, "CORTEXR4", "Cortex-R4", "ARM Cortex-R4", "ARM", 32)
NESSVAR_RECORD(kR5, "CORTEXR5", "Cortex-R5", "ARM Cortex-R5", "ARM", 32)
NESSVAR_RECORD(kR7, "CORTEXR7", "Cortex-R7", "ARM Cortex-R7", "ARM", 32)
NESSVAR_RECORD(kVisconti, "Visconti5 - CORTEXR4", "Visconti5 - Cortex-R4", "Toshiba Visconti5 - Cortex-R4", "Toshiba", 64)
NESSVAR_RECORD(kImx6, "i.MX 6 - Cortex-A9", "i.MX 6 - Cortex-A9", "NXP i.MX 6 - Cortex-A9", "NXP", 32)
NESSVAR_RECORD(kImx6L, "i.MX 6L - Cortex-A7", "i.MX 6L - Cortex-A7", "NXP i.MX 6L - Cortex-A7", "NXP", 32)
NESSVAR_RECORD(kImx6D, "i.MX 6D - Cortex-A9", "i.MX 6D - Cortex-A9", "NXP i.MX 6D - Cortex-A9", "NXP", 32)
NESSVAR_RECORD(kImx6S, "i.MX 6S - Cortex-A9", "i.MX 6S - Cortex-A9", "NXP i.MX 6S - Cortex-A9", "NXP", 32)
NESSVAR_RECORD(kImx7D, "i.MX 7D - Cortex-A7", "i.MX 7D - Cortex-A7", "NXP i.MX 7D - Cortex-A7", "NXP", 32)
NESSVAR_RECORD(kTraveo, "TRAVEO - Cortex-R5", "TRAVEO - Cortex-R5", "Cypress TRAVEO Cortex-R5", "Cypress", 32)
NESSVAR_RECORD(kBcm, "BCM63138", "BCM63138", "BroadCom BCM63138", "BroadCom", 32)
const ProcessorRecord *const kTable[] = {&kA5,   &kA7,   &kA8,    &kA9,    &kA15,   &kR4,     &kR5,  &kR7, &kVisconti,
                                         &kImx6, &kImx6L, &kImx6D, &kImx6S, &kImx7D, &kTraveo, &kBcm, nullptr};

constexpr const char *kBypass = "QV_CORTEXAR_BYPASS";
// The CoreSight lock access key. prepareCore writes it to offset 0xFB0 of a core's debug block,
// before its other writes to that block.
constexpr uint32_t kUnlock = 0xC5ACCE55;

// Debug register offsets.
constexpr uint32_t kDtrRx = 0x80, kItr = 0x84, kDscr = 0x88, kDtrTx = 0x8C, kDrcr = 0x90;

// ARM words for the instruction transfer register.
constexpr uint32_t kMovR0Pc = 0xE1A0000F, kMovPcR0 = 0xE1A0F000, kFlushPrefetch = 0xEE070F95, kLdcDtrTx = 0xED905E00,
                   kLdrh = 0xE1D010B0, kLdrb = 0xE5D01000, kStr = 0xE5801000, kStrh = 0xE1C010B0, kStrb = 0xE5C01000,
                   kLdmia = 0xE8B00002, kStmia = 0xE8A00002;
// Build the words that move core register n to the transmit channel (MCR) or from the receive
// channel (MRC). The register number sits in bits 15:12, hence the factor 0x1000: n = 5 gives
// 0xEE005E15 for the MCR. Numbers wrap at 16, so 17 means R1.
uint32_t mcrToDtrTx(uint32_t n) { return 0xEE000E15 + (n % 16) * 0x1000; }
uint32_t mrcFromDtrRx(uint32_t n) { return 0xEE100E15 + (n % 16) * 0x1000; }

CortexAr *of(void *h) { return static_cast<CortexAr *>(h); }

int32_t check(void *h) { return checkHandle(of(h), kFailed); }

// The operations on a halted core: the handle, and a core that the last EnterDebug halted.
int32_t checkEntered(void *h)
{
    if (const int32_t r = check(h))
        return r;
    return of(h)->coreList.empty() ? of(h)->fail(kNoEnter) : kDone;
}

// The strings have to match the keys of the chip records in kTable. A plain core key such as
// CORTEXA9 matches no row and gives Chip::None, which means no fixed layout and a full search of
// the access ports.
Chip chipOf(const char *key)
{
    const struct {
        const char *key;
        Chip chip;
    } chips[] = {{"Visconti5 - CORTEXR4", Chip::Visconti5}, {"i.MX 6 - Cortex-A9", Chip::Imx6},
                 {"i.MX 6L - Cortex-A7", Chip::Imx6L},      {"i.MX 6D - Cortex-A9", Chip::Imx6D},
                 {"i.MX 6S - Cortex-A9", Chip::Imx6S},      {"i.MX 7D - Cortex-A7", Chip::Imx7D},
                 {"TRAVEO - Cortex-R5", Chip::Traveo},      {"BCM63138", Chip::Bcm63138}};
    for (const auto &c : chips)
        if (sameKey(key, c.key))
            return c.chip;
    return Chip::None;
}

int32_t initEx(void **out, const RunTimeServices *services, const char *key, const char *scope, const char *device)
{
    return createHandle<CortexAr>(out, services, scope, device, false, [key](CortexAr &h) -> int32_t {
        h.lostCode = kNoEnter;
        h.processorKey = key ? key : "";
        h.chip = chipOf(key);
        h.budget = 101;
        h.cswBase = 0x63000000;
        h.stickyErrorCode = kStickyError;
        h.dpacc = "QV_CORTEXAR_DPACC";
        h.apacc = "QV_CORTEXAR_APACC";
        h.abort = "QV_CORTEXAR_ABORT";
        if (const int32_t r = h.defineVariables())
            return r;
        // The router is told by what the device is: the run time answers the instruction length
        // the device has with its chain in the reset state (6 bits for the router, whose chain
        // grows only once connected), so a router that an earlier session left connected is found
        // again and connected afresh by EnterDebug.
        int32_t status = 0;
        const int32_t length = h.services->GetInstructionLength(h.scopeName.c_str(), h.deviceName.c_str(), &status);
        // The two statuses that tell an unknown scope from an unknown device get their own codes;
        // other failures are reported as a definition error.
        if (!h.status(status))
            return status == 2227 ? kInitScope : status == 2217 ? kInitDevice : kInitDefinition;
        h.icePickPresent = length == 6;
        // With the router in the chain each debug port instruction carries six more ones, which
        // put the router in bypass, and each data scan is one bit longer for its bypass bit. DPACC
        // thus becomes 1111111010 with 36 bits instead of 1010 with 35. The two module
        // instructions take no prefix.
        const std::string prefix = h.icePickPresent ? "111111" : "";
        const int32_t bits = h.icePickPresent ? 36 : 35;
        const struct {
            const char *name;
            std::string opcode;
            int32_t length;
        } instructions[] = {{h.dpacc.c_str(), prefix + "1010", bits},
                            {h.apacc.c_str(), prefix + "1011", bits},
                            {h.abort.c_str(), prefix + "1000", bits},
                            {kBypass, prefix + "1111", h.icePickPresent ? 2 : 1},
                            {adiv5::kModuleIdInstruction, "0010", 32},
                            {adiv5::kModuleConnectInstruction, "1100", 16}};
        for (const auto &i : instructions)
            if (!h.status(h.services->DefineInstruction(h.scopeName.c_str(), h.deviceName.c_str(), i.name,
                                                        i.opcode.c_str(), i.length, "")))
                return kFailed;
        return kDone;
    });
}

// ---- EnterDebug: the ICEPick, the access ports and their ROM tables ----

int32_t connectIcePick(CortexAr &h)
{
    const RunTimeServices *s = h.services;
    const int32_t mode = s->GetMode();
    const char *scope = h.scopeName.c_str(), *device = h.deviceName.c_str();
    h.setupValue = h.name("ICEPICK_SETUP_VAL");
    h.connectValue = h.name("ICEPICK_CONNECT_VAL");
    char connect[16];
    std::snprintf(connect, sizeof connect, "0x%X", 0xA0002108u);
    const bool ok =
        h.status(s->DefineInstruction(scope, device, "ICEPICK_BYPASS", "111111", 0, "")) &&
        h.status(s->DefineInstruction(scope, device, "ICEPICK_SETUP", "000111", 8, "")) &&
        h.status(s->DefineInstruction(scope, device, "ICEPICK_CONNECT", "000010", 32, "")) &&
        defineVariables(h, {{"ICEPICK_SETUP_VAL", "[7..0]", true}, {"ICEPICK_CONNECT_VAL", "[31..0]", true}}) == kDone &&
        h.status(s->SetMode(1)) && h.select("ICEPICK_BYPASS") && h.status(s->Wait(100)) && h.status(s->SetMode(0)) &&
        h.select("ICEPICK_SETUP") && h.setText(h.setupValue, "0x89") && h.status(s->ScanWithOption(0)) &&
        h.status(s->SetMode(1)) && h.select("ICEPICK_CONNECT") && h.setText(h.connectValue, connect) &&
        h.select(kBypass) && h.status(s->ScanWithOption(-1)) && h.status(s->Wait(100));
    if (!ok)
        return kFailed;
    s->SetMode(mode);
    return kDone;
}

bool isCorePart(int32_t part)
{
    switch (part) {
    case 0xC05: case 0xC07: case 0xC08: case 0xC09: case 0xC0F: case 0xC14: case 0xC15: case 0xC17: return true;
    default: return false;
    }
}

// Wider than isCorePart: the 0xD0x parts listed here have their +0x314 register read during the
// walk, but walkRomTable puts only parts accepted by isCorePart into coreList.
bool hasOsLockRegister(int32_t part)
{
    switch (part) {
    case 0xD03: case 0xD04: case 0xD07: case 0xD08: case 0xD09: return true;
    default: return isCorePart(part);
    }
}

// A target count of 0 means no limit, so a walk then goes through its whole table. With a count of
// 1 the walk ends as soon as one core is listed. The limit ends a table walk; searchAccessPorts
// itself still goes on to the next port.
bool enoughCores(const CortexAr &h)
{
    return h.targetCoreCount != 0 && h.coreList.size() >= static_cast<size_t>(h.targetCoreCount);
}

// A word of the selected AP's bus: TAR then DRW.
int32_t readAt(CortexAr &h, uint32_t address, uint32_t *value)
{
    if (h.writeApSelected(kTar, address) || h.readApSelected(kDrw, value))
        return kFailed;
    return kDone;
}

// 0, -3 for a table that points at itself, or 2.
int32_t walkRomTable(CortexAr &h, int32_t ap, uint32_t table, int level)
{
    // The port search leaves SELECT on bank 0xF0 for IDR and BASE. TAR and DRW are in bank 0, so
    // SELECT must be rewritten before the first table word is read.
    h.writeDp(kSelect, static_cast<uint32_t>(ap) << 24);
    int32_t osLock = 0;
    for (uint32_t offset = 0; offset <= 252; offset += 4) {
        uint32_t entry = 0;
        h.writeApSelected(kTar, table + offset);
        if (h.readApSelected(kDrw, &entry))
            return h.fail(kEnterFailed);
        // Skipped before their component address is touched: for these two chips, three entries of
        // the table at 0x80060000 are never followed.
        if ((h.chip == Chip::Imx7D || h.chip == Chip::Imx6D) && level == 3 && table == 0x80060000 &&
            (offset == 8 || offset == 12 || offset == 52))
            continue;
        if (entry == 0)
            return kDone;
        if (!(entry & 1u))
            continue;
        if (h.chip == Chip::Visconti5 && entry == 0x01803003)
            return kDone;
        // The entry holds a signed offset from the table in its upper 20 bits, and unsigned
        // wrap-around handles negative ones. Table 0x80000000 with entry 0x00010003 gives
        // 0x80010000; table 0x80010000 with entry 0xFFFF0003 gives 0x80000000.
        const uint32_t component = table + (entry & ~0xFFFu);
        uint32_t cidr1 = 0, ctrl = 0;
        if (readAt(h, component + 0xFF4, &cidr1))
            return h.fail(kEnterFailed);
        // A bus fault on the component read shows in CTRL/STAT, so cidr1 may be used only after
        // this check. The mask 0x32 picks the sticky overrun, compare and error flags; writing the
        // value back puts ones on the set flags, which is how a JTAG debug port clears them.
        if (h.readCtrlStat(&ctrl))
            return h.fail(kEnterFailed);
        if (ctrl & 0x32u) {
            // An absent component: its sticky flags cleared, the entry skipped.
            h.writeDp(kCtrlStat, ctrl);
            continue;
        }
        // The upper half of CIDR1 is the component class, and class 1 is another ROM table. One
        // that resolves to its own address would recurse without end, so the walk stops there with
        // -3.
        if ((cidr1 >> 4) == 1) {
            if (component == table)
                return -3;
            walkRomTable(h, ap, component, level + 1);
            if (enoughCores(h))
                return kDone;
            continue;
        }
        uint32_t pidr0 = 0, pidr1 = 0;
        if (readAt(h, component + 0xFE0, &pidr0) || readAt(h, component + 0xFE4, &pidr1))
            return h.fail(kEnterFailed);
        // The part number is spread over two identification registers: eight low bits in PIDR0 and
        // four high bits in PIDR1. PIDR1 = 0xBC and PIDR0 = 0x09 give 0xC * 256 + 9 = 0xC09.
        const int32_t part = static_cast<int32_t>((pidr1 & 0xFu) * 256 + pidr0);
        if (hasOsLockRegister(part)) {
            uint32_t oslsr = 0;
            if (readAt(h, component + 0x314, &oslsr) == kDone)
                osLock = (oslsr & 1u) && !(oslsr & 4u) ? 1 : 0;
        }
        if (isCorePart(part)) {
            h.coreList.push_back(CoreEntry{ap, table, component, part, osLock});
            if (part == 0xC08)
                h.debugBase = component;
        }
        if (enoughCores(h))
            return kDone;
    }
    return kDone;
}

// Tries the access port numbers from 0 up, notes which port serves which bus and walks the ROM
// table of each memory port that has one. The port numbers kept here decide later how memory and
// registers are reached.
int32_t searchAccessPorts(CortexAr &h)
{
    h.services->SetMode(0);
    for (int32_t n = 0; n <= 255; ++n) {
        // Port n goes into bits 31:24 and 0xF0 selects the bank with BASE and IDR: port 2 gives
        // 0x020000F0. It is written anew for each port because the walk of the previous one
        // changed SELECT.
        if (h.writeDp(kSelect, static_cast<uint32_t>(n) * 0x1000000u + 0xF0))
            return h.fail(kEnterFailed);
        uint32_t idr = 0, base = 0, ctrl = 0;
        // A failed IDR read does not by itself fail the search: if the debug port still answers,
        // the search ends as done with the cores found so far.
        if (h.readApSelected(adiv5::kIdr, &idr)) {
            if (h.checkDp() == kDone)
                return kDone;
            h.errorCode = kEnterFailed;
            h.writeDp(kCtrlStat, 0xFC000032);
            h.readCtrlStat(&ctrl);
            return kFailed;
        }
        // Bit 16 of IDR marks a memory access port. Others, and numbers with no port behind them,
        // have no bus and no table to walk.
        if (idr == 0 || !(idr & 0x10000u))
            continue;
        // For types 1, 2 and 4 the first port found is kept, -1 meaning none yet; type 5 replaces
        // an AHB port found earlier. The continue in the default case goes on with the next port
        // number.
        switch (idr & 0xFu) {
        case 1: h.ahbAp = h.ahbAp == -1 ? n : h.ahbAp; break;
        case 2: h.apbAp = h.apbAp == -1 ? n : h.apbAp; break;
        case 4: h.axiAp = h.axiAp == -1 ? n : h.axiAp; break;
        case 5: h.ahbAp = n; break;
        default: continue;
        }
        if (h.readApSelected(0xF8, &base))
            return h.fail(kEnterFailed);
        if (base == 0 || base == 0xFFFFFFFF || (h.chip == Chip::Imx6L && !(base & 1u)))
            continue;
        // The table lies at BASE without its format and present bits.
        const int32_t r = walkRomTable(h, n, base & ~0xFFFu, 1);
        // A port whose table points at itself is forgotten again, so that route and the register
        // functions do not pick it for later accesses.
        if (r == -3) {
            for (int32_t *ap : {&h.ahbAp, &h.apbAp, &h.axiAp})
                if (*ap == n)
                    *ap = -1;
        } else if (r != kDone) {
            return kFailed;
        }
    }
    return kDone;
}

// The interface-module probe: the identification is compared with an empty text; only a probe
// that passes sends the switch.
int32_t probeModule(CortexAr &h)
{
    const char *id = nullptr;
    if (!h.readModuleId(h.name("IDCODE"), &id) || !id || *id)
        return kDone;
    return h.switchToSwd(h.name("CONNECT_SWD"));
}

// Requests power step by step and returns once both acknowledge bits, 31 for the system and 29 for
// debug, are set. A chip that keeps its power is left alone if CTRL/STAT is already non-zero, so
// its running power state is not disturbed.
int32_t powerUp(CortexAr &h)
{
    uint32_t value = 0, now = 0;
    if (h.readCtrlStat(&value))
        return h.fail(kEnterFailed);
    const bool keepsPower = h.chip == Chip::Imx6L || h.chip == Chip::Imx6D || h.chip == Chip::Bcm63138;
    if (keepsPower && value != 0)
        return kDone;
    // Each round adds one request to the value first read: system power (bit 30), then debug power
    // (bit 28), then debug reset (bit 26). Starting from 0 the writes are 0x40000000, 0x50000000
    // and 0x54000000.
    for (uint32_t bits : {0x40000000u, 0x50000000u, 0x54000000u}) {
        if (h.writeDp(kCtrlStat, value | bits) || !h.status(h.services->Wait(10000)) || h.readCtrlStat(&now))
            return h.fail(kEnterFailed);
    }
    if (!(now & 0x80000000u) || !(now & 0x20000000u))
        return h.fail(kNoPower);
    // Takes the debug reset request away again while both power requests stay on; the ones in the
    // low byte clear the sticky flags. The acknowledge bits are then read again, as power must
    // still be up after the reset request has gone.
    h.writeDp(kCtrlStat, (now & ~0x04000000u) | 0x33u);
    if (h.writeDp(kCtrlStat, 0x50000032))
        return h.fail(kEnterFailed);
    if (const int32_t r = h.readCtrlStat(&now))
        return r;
    if (!(now & 0x80000000u) || !(now & 0x20000000u))
        return h.fail(kEnterFailed);
    return kDone;
}

// The word at 0x020D8000 with bits 24:22 cleared, then read once more.
int32_t clearResetBits(CortexAr &h)
{
    uint32_t v = 0;
    h.services->SetMode(0);
    if (const int32_t r = h.readMemory(0x020D8000, &v, 32))
        return r;
    if (const int32_t r = h.writeMemory(0x020D8000, v & 0xFE3FFFFF, 32))
        return r;
    h.services->SetMode(0);
    return h.readMemory(0x020D8000, &v, 32);
}

// Does what a chip needs before its cores can be found, and for chips with a fixed layout fills
// coreList directly. Those with search set to false skip the port search; the others go through it
// after their set-up.
int32_t discoverCores(CortexAr &h)
{
    const int32_t before = h.currentAp;
    int32_t r = kDone;
    bool search = true;
    h.use(0); // the set-up's memory accesses go through AP 0
    switch (h.chip) {
    case Chip::Imx6D: {
        h.ahbAp = 0;
        h.apbAp = 1;
        h.targetCoreCount = 1;
        h.romBase = 0x02140000;
        h.debugBase = 0x02150000;
        h.coreList = {CoreEntry{1, 0x02140000, 0x02150000, 0xC09, 1}};
        uint32_t v = 0;
        h.services->SetMode(0);
        r = h.readMemory(0x02140000, &v, 32);
        // The chained form keeps the first error: once r is non-zero, the remaining accesses are
        // not made and that code is returned below.
        r = r ? r : h.writeMemory(0x020D8000, v, 32);
        h.services->SetMode(0);
        r = r ? r : h.readMemory(0x020D8000, &v, 32);
        break;
    }
    case Chip::Imx6:
        r = clearResetBits(h);
        h.targetCoreCount = 1;
        break;
    case Chip::Imx6S:
        h.ahbAp = 0;
        r = clearResetBits(h);
        h.coreList.push_back(CoreEntry{1, 0x8214F000, 0x82150000, 0xC09, 1});
        search = false;
        break;
    case Chip::Imx6L:
        h.targetCoreCount = 1;
        break;
    case Chip::Bcm63138:
        h.ahbAp = 0;
        h.apbAp = 1;
        h.coreList.push_back(CoreEntry{1, 0x80000000, 0x80030000, 0xC09, 1});
        h.coreList.push_back(CoreEntry{1, 0x80000000, 0x80034000, 0xC09, 1});
        search = false;
        break;
    default:
        break;
    }
    // The earlier port is selected again before the result is looked at, so a failed set-up does
    // not leave the handle on AP 0.
    h.use(before);
    if (r)
        return r;
    if (search && searchAccessPorts(h) != kDone)
        return h.fail(kTopology);
    return kDone;
}

// Declared ahead because prepareCore uses it before its definition; the default argument may stand
// in this declaration only.
bool awaitDscr(CortexAr &h, uint32_t bit, int n, bool selected = false);

// Unlocks a listed core and, with the OS-lock flag, clears the OS lock, enables halting debug and
// instruction transfers and halts it.
int32_t prepareCore(CortexAr &h, const CoreEntry &e)
{
    h.use(e.ap);
    h.debugBase = e.debugBase;
    h.romBase = e.romBase;
    uint32_t v = 0;
    if (const int32_t r = h.readCtrlStat(&v))
        return r;
    if (const int32_t r = h.writeDp(kSelect, static_cast<uint32_t>(e.ap) << 24))
        return r;
    if (const int32_t r = h.readApSelected(kCsw, &v))
        return r;
    bool unlocked = false;
    // The unlock gets a second try, since one failed write is not yet taken as a core that cannot
    // be reached.
    for (int attempt = 0; attempt < 2 && !unlocked; ++attempt)
        unlocked = h.writeApSelected(kTar, e.debugBase + 0xFB0) == kDone && h.writeApSelected(kDrw, kUnlock) == kDone;
    if (!unlocked)
        return h.fail(kEnterFailed);
    if (h.chip == Chip::Traveo) {
        h.writeApSelected(kTar, e.debugBase + kDrcr);
        h.writeApSelected(kDrw, 13);
        h.writeApSelected(kDrw, 0x03084003);
    }
    // DBGPRSR (+0x314) without "powered up, out of reset": no register of the core can be reached,
    // so the core cannot be halted.
    if (e.osLock != 1)
        return h.fail(kCoreDown);
    h.writeApSelected(kTar, e.debugBase + 0x300);
    if (h.writeApSelected(kDrw, 0))
        return h.fail(kEnterFailed);
    // TAR stays on the same address for both reads of this register, and below for the alternating
    // reads and writes of DBGDSCR: a DRW access does not move it. Changing TAR between such a pair
    // would send the second access elsewhere.
    h.writeApSelected(kTar, e.debugBase + 0x314);
    if (h.readApSelected(kDrw, &v) || h.readApSelected(kDrw, &v))
        return h.fail(kEnterFailed);
    if (h.writeApSelected(kTar, e.debugBase + kDscr) || h.readApSelected(kDrw, &v))
        return h.fail(kEnterFailed);
    // Bit 14 enables halting debug and bit 13 instruction transfers. They are set one after the
    // other, with a fresh read between, so the second write carries the first bit along. Both come
    // before the halt request, and without bit 13 executeInstruction could not feed the core.
    h.writeApSelected(kDrw, v | 1u << 14);
    if (h.readApSelected(kDrw, &v))
        return h.fail(kEnterFailed);
    h.writeApSelected(kDrw, v | 1u << 13);
    h.writeApSelected(kTar, e.debugBase + kDrcr);
    // 13 is 8 + 4 + 1: the halt request in bit 0, and bits 2 and 3 to clear the sticky exception
    // and pipeline flags left from before.
    h.writeApSelected(kDrw, 13);
    // The halt request is taken when DBGDSCR shows the core halted; a bounded wait.
    if (h.writeApSelected(kTar, e.debugBase + kDscr) || !awaitDscr(h, 1u, 100, true))
        return h.fail(kHaltFailed);
    return kDone;
}

// ---- operations on the current core ----

// Reads DBGDSCR until the bit is set (or, with whileSet, until it is clear), at most n reads;
// each read writes SELECT again unless selected; a failing read counts as not there.
bool awaitDscr(CortexAr &h, uint32_t bit, int n, bool selected)
{
    for (int i = 0; i < n; ++i) {
        uint32_t v = 0;
        const int32_t r = selected ? h.readApSelected(kDrw, &v) : h.readAp(kDrw, &v);
        if (r == kDone && (v & bit))
            return true;
    }
    return false;
}

// Runs one ARM word on the halted core. It waits for DBGDSCR bit 24, instruction complete, both
// before handing over the word and after it, so on return the instruction's effect on registers or
// the data channel can be used. Each wait is limited to 99 reads.
int32_t executeInstruction(CortexAr &h, uint32_t word)
{
    if (const int32_t r = h.writeDp(kSelect, static_cast<uint32_t>(h.currentAp) << 24))
        return r;
    if (const int32_t r = h.writeApSelected(kTar, h.debugBase + kDscr))
        return r;
    if (!awaitDscr(h, 1u << 24, 99))
        return h.fail(kRegisterTimeout);
    if (h.writeAp(kTar, h.debugBase + kItr) || h.writeAp(kDrw, word) || h.writeAp(kTar, h.debugBase + kDscr))
        return kFailed;
    if (!awaitDscr(h, 1u << 24, 99))
        return h.fail(kRegisterTimeout);
    return kDone;
}

// DBGDSCR's sticky abort bits (6 synchronous, 7 asynchronous) after a load or store through the
// core: an access that took a data abort fails, and DBGDRCR bit 2 clears them for the next one.
constexpr uint32_t kAbortBits = 0xC0;

// Always returns an error: the writes only make the core ready for the next access, while the load
// or store that aborted is still reported as failed.
int32_t clearAbort(CortexAr &h)
{
    h.writeAp(kTar, h.debugBase + kDrcr);
    h.writeAp(kDrw, 4);
    return h.fail(kStickyError);
}

int32_t checkAbort(CortexAr &h)
{
    uint32_t dscr = 0;
    if (const int32_t r = h.writeAp(kTar, h.debugBase + kDscr))
        return r;
    if (const int32_t r = h.readAp(kDrw, &dscr))
        return r;
    return dscr & kAbortBits ? clearAbort(h) : kDone;
}

// Runs an MCR that puts the register in the transmit channel, waits for DBGDSCR bit 29, channel
// full, and then fetches the word. Reading the channel before that bit is set could return an old
// word.
int32_t readRegister(CortexAr &h, uint32_t n, uint32_t *value)
{
    h.use(h.apbAp);
    if (const int32_t r = executeInstruction(h, mcrToDtrTx(n)))
        return r;
    if (const int32_t r = h.writeAp(kTar, h.debugBase + kDscr))
        return r;
    if (!awaitDscr(h, 1u << 29, 99))
        return h.fail(kRegisterTimeout);
    if (const int32_t r = h.writeAp(kTar, h.debugBase + kDtrTx))
        return r;
    return h.readAp(kDrw, value);
}

// Puts the value in the receive channel and runs an MRC that moves it into register n. Number 100
// is special: the value is then taken as an instruction word and executed as it is.
int32_t writeRegister(CortexAr &h, uint32_t n, uint32_t value)
{
    h.use(h.apbAp);
    if (n == 100)
        return executeInstruction(h, value);
    if (const int32_t r = h.writeAp(kTar, h.debugBase + kDscr))
        return r;
    bool drained = false;
    // Bit 30 says that the receive channel still holds a word the core has not taken. Writing over
    // it would lose that word, so the new value waits until the bit is clear, for at most 102
    // reads.
    for (int i = 0; i < 102 && !drained; ++i) {
        uint32_t v = 0;
        drained = h.readAp(kDrw, &v) == kDone && !(v & 1u << 30);
    }
    if (!drained)
        return h.fail(kRegisterTimeout);
    if (const int32_t r = h.writeAp(kTar, h.debugBase + kDtrRx))
        return r;
    if (const int32_t r = h.writeAp(kDrw, value))
        return r;
    return executeInstruction(h, mrcFromDtrRx(n));
}

// The PC cannot be loaded from the channel here, so the value goes through R0, which is
// overwritten. The flush afterwards keeps the core from using instructions fetched for the old
// address.
int32_t writePc(CortexAr &h, uint32_t value)
{
    h.use(h.apbAp);
    if (const int32_t r = writeRegister(h, 0, value))
        return r;
    if (const int32_t r = executeInstruction(h, kMovPcR0))
        return r;
    return executeInstruction(h, kFlushPrefetch);
}

int32_t alignment(CortexAr &h, uint32_t address, int width)
{
    if (address % static_cast<uint32_t>(width / 8) != 0)
        return h.fail(adiv5::kAlignment);
    return kDone;
}

// The route of a memory export: a memory AP (true) or the core (false); 2 without a core.
int32_t route(CortexAr &h, uint32_t address, bool &throughPort)
{
    if (h.coreList.empty())
        return h.fail(kNoEnter);
    throughPort = true;
    // Addresses in the first core's own debug block go to the port the core was found on,
    // whichever way ordinary memory is reached. The 64-bit sum keeps the upper limit from wrapping
    // when the block lies at the very top of the address space.
    if (address >= h.debugBase && uint64_t(address) <= uint64_t(h.debugBase) + 4096)
        h.use(h.coreList.front().ap);
    else if (h.ahbAp == -1)
        throughPort = false;
    else
        h.use(h.chip == Chip::Bcm63138 ? h.apbAp : h.ahbAp);
    return kDone;
}

// Without a memory port the core does the load: the address goes into R0 and a load instruction is
// run. A word goes straight to the data channel, while bytes and halfwords pass through R1, so R0
// and for narrow widths R1 of the core are overwritten.
int32_t readMemory(CortexAr &h, uint32_t address, uint32_t *value, int width)
{
    bool port = true;
    if (const int32_t r = route(h, address, port))
        return r;
    if (port)
        return h.readMemory(address, value, width);
    if (const int32_t r = alignment(h, address, width))
        return r;
    h.use(h.apbAp);
    if (const int32_t r = writeRegister(h, 0, address))
        return r;
    if (width == 32) {
        uint32_t dscr = 0;
        if (const int32_t r = executeInstruction(h, kLdcDtrTx))
            return r;
        if (h.writeAp(kTar, h.debugBase + kDscr) || h.readAp(kDrw, &dscr))
            return kFailed;
        // The abort flags are looked at before the channel is read; after a faulted load the
        // channel holds no word from this address.
        if (dscr & kAbortBits)
            return clearAbort(h);
        if (h.writeAp(kTar, h.debugBase + kDtrTx))
            return kFailed;
        return h.readAp(kDrw, value);
    }
    if (const int32_t r = executeInstruction(h, width == 16 ? kLdrh : kLdrb))
        return r;
    if (const int32_t r = checkAbort(h))
        return r;
    return readRegister(h, 1, value);
}

int32_t writeMemory(CortexAr &h, uint32_t address, uint32_t value, int width)
{
    bool port = true;
    if (const int32_t r = route(h, address, port))
        return r;
    if (port)
        return h.writeMemory(address, value, width);
    if (const int32_t r = alignment(h, address, width))
        return r;
    h.use(h.apbAp);
    // The store words take the address from R0 and the data from R1, so both registers of the core
    // are overwritten before the store runs.
    if (writeRegister(h, 0, address) || writeRegister(h, 1, value))
        return kFailed;
    if (const int32_t r = executeInstruction(h, width == 32 ? kStr : width == 16 ? kStrh : kStrb))
        return r;
    return checkAbort(h);
}

int32_t readExport(void *handle, uint32_t address, uint32_t *value, int width)
{
    if (const int32_t r = check(handle))
        return r;
    CortexAr &h = *of(handle);
    ModeBracket b(h);
    uint32_t v = 0;
    const int32_t r = readMemory(h, address, &v, width);
    // The caller's variable is written only after a successful read, and a null pointer is
    // accepted when just the access itself is wanted.
    if (r == kDone && value)
        *value = v;
    return b.finish(r);
}

int32_t writeExport(void *handle, uint32_t address, uint32_t value, int width)
{
    if (const int32_t r = check(handle))
        return r;
    CortexAr &h = *of(handle);
    ModeBracket b(h);
    return b.finish(writeMemory(h, address, value, width));
}

} // namespace

QV_TARGET_OPEN_CLOSE_EXPORTS(NESSVAR_EXPORT, initEx, "CORTEXA8")

namespace {

// The order is fixed: the router has to be connected before the debug port can answer, power must
// be up before the access ports are searched, and coreList must be complete before the cores are
// unlocked and halted.
int32_t enterDebug(CortexAr &h)
{
    ModeBracket b(h);
    if (h.icePickPresent && connectIcePick(h))
        return h.fail(kEnterFailed);
    if (const int32_t r = probeModule(h))
        return r;
    if (const int32_t r = powerUp(h))
        return r;
    if (!h.status(h.services->Wait(10000)))
        return kFailed;
    if (const int32_t r = discoverCores(h))
        return r;
    uint32_t ctrl = 0;
    if (h.readCtrlStat(&ctrl))
        return h.fail(kEnterFailed);
    const bool keepsPower = h.chip == Chip::Imx6L || h.chip == Chip::Imx6D || h.chip == Chip::Bcm63138;
    // Chips that keep their power get the requests only if CTRL/STAT reads 0; the others always
    // get them added to what is there, so 0xF0000000 is written as 0xF4000000.
    if (keepsPower ? (ctrl == 0 && h.writeDp(kCtrlStat, 0x54000000)) : h.writeDp(kCtrlStat, ctrl | 0x54000000u))
        return h.fail(kEnterFailed);
    // A fixed entry for this chip, used when the search ended without error but listed no core.
    if (h.coreList.empty() && h.chip == Chip::Traveo)
        h.coreList.push_back(CoreEntry{1, 0x80080000, 0x80090000, 0xC15, 1});
    // One core that is powered down or does not halt makes the whole entry fail, even if the first
    // core is ready. Each call moves the handle to its own core, so the first one is selected
    // again afterwards for the exports.
    for (const CoreEntry &e : h.coreList)
        if (const int32_t r = prepareCore(h, e))
            return r;
    if (h.coreList.empty())
        return h.fail(kEnterFailed);
    const CoreEntry &first = h.coreList.front();
    h.use(first.ap);
    h.romBase = first.romBase;
    h.debugBase = first.debugBase;
    return b.finish(kDone);
}

} // namespace

NESSVAR_EXPORT int32_t EnterDebug(void *handle)
{
    if (const int32_t r = check(handle))
        return r;
    CortexAr &h = *of(handle);
    // Emptied before the attempt, so cores of an earlier session cannot be used while this one is
    // being set up, and searches and fixed layouts start from an empty list.
    h.coreList.clear();
    beginSession(h);
    const int32_t r = enterDebug(h);
    // Only a core that this EnterDebug halted takes the operations that follow.
    if (r != kDone)
        h.coreList.clear();
    return r;
}

NESSVAR_EXPORT int32_t ExitDebug(void *handle) { return check(handle); }

NESSVAR_EXPORT int32_t GetDebugID(void *handle, uint32_t *value)
{
    if (const int32_t r = check(handle))
        return r;
    CortexAr &h = *of(handle);
    ModeBracket b(h);
    // The value returned is the identification register of an access port, the AHB one if there is
    // one, otherwise the APB one; it does not identify the core. SELECT is moved to bank 0xF0 for
    // the read and back to bank 0 of the APB port afterwards.
    h.use(h.ahbAp != -1 ? h.ahbAp : h.apbAp);
    uint32_t v = 0;
    if (const int32_t r = h.writeDp(kSelect, static_cast<uint32_t>(h.currentAp) * 0x1000000u + 0xF0))
        return r;
    if (const int32_t r = h.readApSelected(adiv5::kIdr, &v))
        return r;
    h.writeDp(kSelect, static_cast<uint32_t>(h.apbAp) * 0x1000000u);
    if (value)
        *value = v;
    return b.finish(kDone);
}

NESSVAR_EXPORT int32_t ReadRegister(void *handle, uint32_t n, uint32_t *value)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    CortexAr &h = *of(handle);
    ModeBracket b(h);
    uint32_t v = 0;
    const int32_t r = readRegister(h, n, &v);
    if (r == kDone && value)
        *value = v;
    return b.finish(r);
}

NESSVAR_EXPORT int32_t WriteRegister(void *handle, uint32_t n, uint32_t value)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    CortexAr &h = *of(handle);
    ModeBracket b(h);
    return b.finish(writeRegister(h, n, value));
}

// Copies the PC to R0 and sends R0 through the transmit channel, so R0 of the core is overwritten.
// The shorter Selected accesses suffice here because executeInstruction leaves SELECT on the
// current port.
NESSVAR_EXPORT int32_t ReadPC(void *handle, uint32_t *value)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    CortexAr &h = *of(handle);
    ModeBracket b(h);
    h.use(h.apbAp);
    if (const int32_t r = executeInstruction(h, kMovR0Pc))
        return r;
    if (const int32_t r = executeInstruction(h, mcrToDtrTx(0)))
        return r;
    if (const int32_t r = h.writeApSelected(kTar, h.debugBase + kDscr))
        return r;
    if (!awaitDscr(h, 1u << 29, 99, true))
        return h.fail(kRegisterTimeout);
    uint32_t v = 0;
    if (const int32_t r = h.writeApSelected(kTar, h.debugBase + kDtrTx))
        return r;
    if (const int32_t r = h.readApSelected(kDrw, &v))
        return r;
    if (value)
        *value = v;
    return b.finish(kDone);
}

NESSVAR_EXPORT int32_t WritePC(void *handle, uint32_t value)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    CortexAr &h = *of(handle);
    ModeBracket b(h);
    return b.finish(writePc(h, value));
}

QV_TARGET_WIDTH_EXPORTS(NESSVAR_EXPORT, readExport, writeExport)

NESSVAR_EXPORT int32_t WriteMemory32(void *handle, uint32_t address, uint32_t value)
{
    return writeExport(handle, address, value, 32);
}

NESSVAR_EXPORT int32_t WriteMemory(void *handle, uint32_t address, uint32_t value)
{
    return writeExport(handle, address, value, 32);
}

NESSVAR_EXPORT int32_t LoadMemory(void *handle, uint32_t address, const uint8_t *bytes, uint32_t length)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    CortexAr &h = *of(handle);
    ModeBracket b(h);
    h.use(h.ahbAp);
    // splitBlock calls the first function for single bytes and the second for runs of whole words;
    // i is the offset into the caller's buffer that belongs to address a.
    return b.finish(splitBlock(
        address, length, [&](uint32_t a, uint32_t i) { return writeMemory(h, a, bytes[i], 8); },
        [&](uint32_t a, uint32_t i, uint32_t count) -> int32_t {
            const std::vector<uint32_t> words = wordsAt(bytes + i, count);
            if (h.ahbAp != -1)
                return h.writeBlock(a, words.data(), count);
            h.use(h.apbAp);
            // R0 gets the address once per run. STMIA stores R1 and moves R0 on by 4, and the
            // writes to R1 leave R0 alone, so the address must not be set again inside the loop.
            if (const int32_t r = writeRegister(h, 0, a))
                return r;
            for (uint32_t w : words) {
                if (const int32_t r = writeRegister(h, 1, w))
                    return r;
                if (const int32_t r = executeInstruction(h, kStmia))
                    return r;
                // Checked after each word, so a fault stops the load at the word that caused it
                // instead of being blamed on a later one.
                if (const int32_t r = checkAbort(h))
                    return r;
            }
            return kDone;
        }));
}

NESSVAR_EXPORT int32_t SaveMemory(void *handle, uint32_t address, uint8_t *bytes, uint32_t length)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    CortexAr &h = *of(handle);
    ModeBracket b(h);
    h.use(h.ahbAp);
    return b.finish(splitBlock(
        address, length,
        [&](uint32_t a, uint32_t i) {
            uint32_t v = 0;
            const int32_t r = readMemory(h, a, &v, 8);
            if (r == kDone)
                bytes[i] = static_cast<uint8_t>(v);
            return r;
        },
        [&](uint32_t a, uint32_t i, uint32_t count) -> int32_t {
            const bool core = h.ahbAp == -1;
            if (core) {
                h.use(h.apbAp);
                // LDMIA loads R1 from the address in R0 and moves R0 on by 4, so one address
                // serves the whole run. The abort check has to come before R1 is read, or a stale
                // register would be stored as data.
                if (const int32_t r = writeRegister(h, 0, a))
                    return r;
            }
            for (uint32_t w = 0; w < count; ++w) {
                uint32_t v = 0;
                int32_t r = kDone;
                if (core) {
                    r = executeInstruction(h, kLdmia);
                    r = r ? r : checkAbort(h);
                    r = r ? r : readRegister(h, 1, &v);
                } else {
                    // One TAR a word: no auto-increment, no pipelining.
                    r = h.writeAp(kTar, a + 4 * w);
                    r = r ? r : h.readAp(kDrw, &v);
                }
                if (r)
                    return r;
                putWord(v, bytes + i + 4 * w);
            }
            // The words through the memory AP: a fault on the bus shows only in CTRL/STAT.
            return core ? kDone : h.checkSticky();
        }));
}

// Halts the core, loads the program, sets the PC and lets the core run; it does not wait for the
// program to end. A stop address other than 0 is refused before the core is touched.
NESSVAR_EXPORT int32_t RunProgram(void *handle, uint32_t address, const uint8_t *bytes, uint32_t length, uint32_t start,
                                  uint32_t stop)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    CortexAr &h = *of(handle);
    h.use(h.apbAp);
    if (stop != 0)
        return h.fail(kStopAddress);
    ModeBracket b(h);
    uint32_t dscr = 0;
    if (h.writeAp(kTar, h.debugBase + kDrcr) || h.writeAp(kDrw, 13) || h.writeAp(kTar, h.debugBase + kDscr) ||
        h.readAp(kDrw, &dscr))
        return kFailed;
    // Both low bits of DBGDSCR must be set, halted in bit 0 and restarted in bit 1; a core still
    // on its way into or out of debug state fails here, before its memory is changed.
    if ((dscr & 3u) != 3u)
        return h.fail(kHaltFailed);
    if (const int32_t r = LoadMemory(handle, address, bytes, length))
        return r;
    // Must come after LoadMemory, which may use R0 and R1 for its transfers. It also selects the
    // APB port again for the accesses below, and the program starts with its start address in R0.
    if (const int32_t r = writePc(h, start))
        return r;
    // The value written to DBGDSCR has bits 13 and 14 clear, which switches off the instruction
    // transfers and halting debug that prepareCore enabled. Only then does bit 1 of DBGDRCR ask
    // the core to restart.
    if (h.writeAp(kTar, h.debugBase + kDscr) || h.writeAp(kDrw, 0x03080000) || h.writeAp(kTar, h.debugBase + kDrcr) ||
        h.writeAp(kDrw, 2) || h.writeAp(kTar, h.debugBase + kDscr) || h.readAp(kDrw, &dscr))
        return kFailed;
    return b.finish(kDone);
}

NESSVAR_EXPORT int32_t GetErrorMessage(void *handle, char *buffer, int32_t length)
{
    const ErrorMessageStyle style{kErrors, std::size(kErrors)};
    return errorMessage(of(handle), buffer, length, style);
}

NESSVAR_EXPORT const ProcessorRecord *const *GetInfo(void) { return kTable; }
