// The access layer of the Cortex libraries: the JTAG-DP's DPACC and APACC scans through the run
// time's variables, the debug port and access port registers built on them with the acknowledge
// handling, and memory access through a memory access port. Each library gives its instruction
// names, its WAIT budget, the CSW base and the AP number; the handle keeps the eight variable names.
#pragma once

#include <targets/frame.h>

#include <cstdint>
#include <string>

namespace adiv5 {

// Failure codes of the layer (GetErrorMessage texts are the libraries').
enum : int32_t {
    kTimeout = 1000,      // the acknowledge stayed WAIT for the whole budget
    kUnknownAck = 1001,   // an acknowledge other than OK or WAIT
    kAlignment = 1002,    // misaligned 16-bit, 32-bit or block address
    kDpInit = 1003,       // the DP check's recovery failed
    kCtrlStatAck = 1010,  // the CTRL/STAT read of the nessvar form saw "0b110"
    kStickyError = 1011,  // a memory access or block left a sticky error flag in CTRL/STAT (the
                          // default of Port::stickyErrorCode; nessvar, whose 1011 is taken, sets 1014)
    kCapture = 2000,      // a captured data text of more than 32 digits
    kWidth = 2001,        // an access width other than 8, 16 or 32
};

// Debug port and memory access port registers.
enum : uint8_t {
    kDpIdr = 0x0,
    kCtrlStat = 0x4,
    kSelect = 0x8,
    kRdBuff = 0xC,
    kCsw = 0x00,
    kTar = 0x04,
    kDrw = 0x0C,
    kBd0 = 0x10,
    kIdr = 0xFC,
};

// The JTAG-to-SWD interface module in front of the debug port: its identification (32-bit data
// register, opcode 0010) and its switch to SWD (16-bit, opcode 1100).
constexpr const char *kModuleIdInstruction = "QV_CORTEXM3_DURO_IDCODE";
constexpr const char *kModuleConnectInstruction = "QV_CORTEXM3_CONNECT_SWD";

// The texts the libraries give the layer's codes.
extern const qvtarget::ErrorTableEntry kLayerErrors[5];
// The text of Port::stickyErrorCode, under whichever number the library gives it.
extern const char *const kStickyErrorText;

// CTRL/STAT's sticky flags: STICKYORUN, STICKYCMP, STICKYERR (each cleared by writing it as 1).
constexpr uint32_t kStickyFlags = 0x32;
// CTRL/STAT's bits that a write sets as written: CSYSPWRUPREQ, CDBGPWRUPREQ, CDBGRSTREQ, TRNCNT,
// MASKLANE, TRNMODE and ORUNDETECT.
constexpr uint32_t kCtrlStatWritable = 0x543FFF0D;

struct Port : qvtarget::DebugHandle {
    // Instruction names (DPACC, APACC, ABORT) and the eight variable names, full.
    std::string dpacc, apacc, abort;
    std::string dpData, dpAddress, dpRnW, dpAck, apData, apAddress, apRnW, apAck;
    int32_t budget = 1001;          // scans that may answer WAIT (101 in nessvar)
    uint32_t cswBase = 0x23000000;  // the memory AP's CSW without the size code
    uint32_t apNumber = 0;          // the AP written into SELECT bits 31:24
    bool netxReads = false;         // DP and AP reads without acknowledge checks (key "NETX90")
    int32_t stickyErrorCode = kStickyError; // the code checkSticky fails with

    // Init step 6 for the layer: the eight variables named and defined in order (0 or 15).
    int32_t defineVariables();
    // Init step 7 for the layer: DPACC, APACC, ABORT with the opcode prefix ("" or the bits
    // before an ICEPick's DAP) and data register length (0 or Init's codes).
    int32_t defineInstructions(const char *prefix = "", int32_t length = 35);

    // Register accesses: 0, or 2 with the reason kept.
    int32_t writeDp(uint8_t reg, uint32_t value);
    int32_t readDp(uint8_t reg, uint32_t *value);
    int32_t writeApSelected(uint8_t reg, uint32_t value, bool keepInstruction = false);
    int32_t readApSelected(uint8_t reg, uint32_t *value, bool keepInstruction = false);
    int32_t writeAp(uint8_t reg, uint32_t value);
    int32_t readAp(uint8_t reg, uint32_t *value);
    // The read posted before: one APACC read scan of DRW with the WAIT loop, no posting scan.
    int32_t readDrwNext(uint32_t *value);
    // TAR := address, then one APACC read scan of DRW that posts the read of that word.
    int32_t postDrwRead(uint32_t address);
    // The read posted before, through one DPACC read scan of RDBUFF with the WAIT loop: it
    // returns that data and posts no further access port read.
    int32_t readRdBuffNext(uint32_t *value);
    // nessvar's CTRL/STAT read: an acknowledge of "0b110" gives 1010.
    int32_t readCtrlStat(uint32_t *value);
    // nessvar's DP check while searching the APs; a failing recovery gives 1003.
    int32_t checkDp();

    // The check after a memory access or block: CTRL/STAT is read, and when it shows a sticky
    // flag (a faulting bus access, an overrun, a compare) the flags are written back to clear
    // them and the access fails with stickyErrorCode. A faulting access is dropped by the port,
    // and every AP access after it too until the flags are cleared: without this check a read
    // would give 0 and every later access of the session would do nothing, all with success.
    int32_t checkSticky();

    // One access of 8, 16 or 32 bits through the memory AP (the value in the address's byte
    // lanes); after 8 and 16 bits the CSW is set back to a word access. Each ends with checkSticky.
    int32_t writeMemory(uint32_t address, uint32_t value, int width);
    int32_t readMemory(uint32_t address, uint32_t *value, int width);
    // Word blocks with single auto-increment: TAR at the first word and at each 1 KB boundary.
    // The read is pipelined; the last word before each TAR write and the block's last word come
    // from RDBUFF, so no read reaches an address outside the block. Each block ends with checkSticky.
    int32_t writeBlock(uint32_t address, const uint32_t *words, uint32_t count);
    int32_t readBlock(uint32_t address, uint32_t *words, uint32_t count);

    // The interface module: its identification scanned and the variable's text in *id (false on a
    // failing run-time call), and the switch to SWD sent through the variable (0 or 2).
    bool readModuleId(const std::string &variable, const char **id);
    int32_t switchToSwd(const std::string &variable);

    // Run-time calls with their status kept.
    bool select(const std::string &instruction);
    bool setInt(const std::string &variable, int32_t value);
    bool setText(const std::string &variable, const std::string &text);
    bool scan();

private:
    struct Target {
        const std::string &instruction, &data, &address, &rnw, &ack;
    };
    Target dp() const { return {dpacc, dpData, dpAddress, dpRnW, dpAck}; }
    Target ap() const { return {apacc, apData, apAddress, apRnW, apAck}; }
    int32_t write(const Target &t, uint8_t reg, uint32_t value, bool selectIt);
    int32_t read(const Target &t, uint8_t reg, uint32_t *value, bool selectIt, bool ctrlStatForm);
    // Scans while the acknowledge is WAIT: 0 on OK, else 2 (1000, 1001, 1010 when told).
    int32_t awaitAck(const Target &t, bool firstScanDone, bool ctrlStatForm);
    int32_t captured(const std::string &variable, uint32_t *value);
    int32_t netxReadDp(uint8_t reg, uint32_t *value);
    int32_t netxReadAp(uint8_t reg, uint32_t *value, bool selectIt);
    uint32_t selectWord(uint8_t reg) const { return (apNumber << 24) | (reg & 0xF0u); }
};

} // namespace adiv5
