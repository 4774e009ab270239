// The records an instance is made of: the program-control data of the create call, the devices
// with the ISC actions, procedures, flows and streams copied from the ZOLVANE data, the board TAPs
// and tester channels of a run, and the scan stream lists.
#pragma once

#include "bitstring.h"
#include "iscdata.h"

#include <cstdint>
#include <strings.h>
#include <memory>
#include <string>
#include <vector>

namespace zolvane {

// ---- program-control data -------------------------------------------------------------------

struct ProgramControlData {
    std::string operation = "Zolvane Execution"; // heads several error texts
    std::string genFile, zolvaneFile, conFile;
    std::string workFolder; // "" (the current folder) or ending in a separator
    uint32_t flags = 0;
    int32_t controllerClass = 0;
    int32_t interfaceType = 0;
    uint32_t frequency = 0; // kHz, 0 = the highest the board data allows
    bool hasFilter = false;
    std::vector<std::string> deviceFilter;
    std::string action;
    std::vector<std::string> iscOptions;
    uint32_t startMode = 0;
    uint32_t endState = 0;
    int32_t infoVersion = 0;
    bool hasGanging = false;
    std::string gangingText;
};

enum { kWorkFolderField = 260, kDesignNameField = 260, kRevisionField = 20 };

// ---- ISC data of a device -------------------------------------------------------------------

constexpr uint32_t IscInstr_Private = 0x1;

struct IscInstruction {
    std::string name;
    bool hasOpcode = false;
    BitString opcode; // the device's IR length
    std::string dataRegister;
    uint32_t dataRegisterLength = 0;
    uint32_t flags = 0;
};

// Whether an instruction selects the bypass register, which captures 0: BYPASS, CLAMP and HIGHZ do
// by IEEE 1149.1, and so does any instruction on the opcode of one of them (vendors put ISC_NOOP
// and ISC_DISABLE there). table holds the device's instructions (each with its name), which the one
// asked about; sameOpcode(a, b) tells whether two of them have one opcode (false where either has
// none). The one rule for the devices the engine runs and the components it holds.
inline bool namesBypassRegister(const std::string &name)
{
    for (const char *bypass : {"BYPASS", "CLAMP", "HIGHZ"})
        if (strcasecmp(name.c_str(), bypass) == 0)
            return true;
    return false;
}

template <typename Table, typename SameOpcode>
bool selectsBypassRegister(const Table &table, size_t which, SameOpcode sameOpcode)
{
    if (which >= table.size())
        return false;
    if (namesBypassRegister(table[which].name))
        return true;
    for (size_t j = 0; j < table.size(); ++j)
        if (j != which && namesBypassRegister(table[j].name) && sameOpcode(table[j], table[which]))
            return true;
    return false;
}

// Fixed entries of every device's instruction table.
constexpr uint32_t IscInstr_None = 0, IscInstr_Noop = 1, IscInstr_Enable = 2, IscInstr_Disable = 3, IscInstr_Bypass = 4;

// Update-stream flags as the BSDL data gives them.
enum IscStreamFlag : uint32_t {
    IscStream_Literal = 0x1,
    IscStream_Variable = 0x2,
    IscStream_Data = 0x4,
    IscStream_Echo = 0x8,
    IscStream_OperationMask = 0x70 // 0x10 add, 0x20 subtract, 0x30 shift up, 0x40 shift down, 0x50 complement
};

struct IscStream {
    int32_t length = 0;
    uint32_t flags = 0;
    uint32_t variable = 0;
    uint32_t operand = 0;
    BitString value; // the literal, or a buffer of the length filled at run time
};

// Capture-stream flags: 0x1 captured bits to the output file, 0x2 evaluated bits to the output
// file, 0x4 the bits go into the data CRC, 0x8 a failure asks for another loop pass.
constexpr uint32_t IscCapture_Save = 0x1, IscCapture_Count = 0x2, IscCapture_Crc = 0x4, IscCapture_Again = 0x8;

struct IscCaptureStream {
    int32_t length = 0;
    uint32_t flags = 0;
    bool hasExpected = false;
    IscStream expected;
    bool hasMask = false;
    IscStream mask;
};

// A scan activity, or a loop head (instruction 0) covering the activities behind it.
struct IscActivity {
    uint32_t instruction = 0;
    uint32_t dataStreams = 0; // update streams whose value comes from the data file
    std::vector<IscStream> updates;
    uint32_t waitTck = 1;
    uint32_t waitUs = 0;
    std::vector<IscCaptureStream> captures;
    uint32_t maxPasses = 0;           // loop head
    uint32_t unconditionalPasses = 0; // loop head
    uint32_t covered = 0;             // loop head: activities inside the loop
};

// Block kinds: -1 initialize, -2 terminate, 1, 2, 3 ... the repeat blocks in order.
struct IscFlowBlock {
    int32_t kind = 0;
    uint32_t repeatCount = 1;
    uint32_t dataVectors = 0; // per pass
    std::vector<IscActivity> activities;
};

constexpr uint32_t IscFlow_Unprocessed = 0x1, IscFlow_ExitOnFailure = 0x2;

struct IscFlow {
    std::string name;
    bool hasDataName = false;
    std::string dataName;
    uint32_t flags = 0;
    intptr_t fifth = 0;
    std::vector<IscFlowBlock> blocks;
};

enum IscProcedureFlag : uint32_t {
    IscProc_Optional = 0x10,
    IscProc_Recommended = 0x20,
    IscProc_Included = 0x100,
    IscProc_Excluded = 0x200,
    IscProc_Enable = 0x1000,
    IscProc_Disable = 0x2000,
    IscProc_Preload = 0x4000
};

struct IscProcedure {
    std::string name;
    bool hasDataName = false;
    std::string dataName;
    uint32_t flags = 0;
    std::vector<IscFlow> flows;
};

struct IscActionEntry {
    std::string name;
    std::string option;
    intptr_t fifth = 0;
    std::vector<IscProcedure> procedures;
};

struct IscPartSetup {
    void *bsdl = nullptr;
    uint32_t kind = 0;
    int32_t pinBehavior = 0;
    const char *blankUserStream = nullptr;
    uint32_t security[5] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    std::vector<IscInstruction> instructions;
    std::vector<IscActionEntry> actions;
    bool hasErrorExit = false;
    std::string errorExitData;
    std::vector<IscFlow> errorExitFlows;
};

struct DeviceRecord {
    std::string name;   // program part
    std::string entity; // entity of its ZOLVANE component
    std::string dataFile;
    bool hasOutputFile = false;
    std::string outputFile;
    IscPartSetup setup;
    int32_t action = -1; // index into setup.actions
    uint32_t boardTap = 0;
    int32_t chainPosition = 0;
    bool hasIdle = false;
    BitString idleInstruction; // the ISC_NOOP opcode
    std::string idleData;      // its register's default value
    std::unique_ptr<IscDataFile, void (*)(IscDataFile *)> data{nullptr, freeIscDataFile};
    std::string serialId;
    // Place of the device in its TAP's part of the channel streams, and its current bits.
    uint32_t irPosition = 0;
    BitString irBits;
    uint32_t drPosition = 0;
    BitString drBits;
};

// ---- board TAPs, channels and streams -------------------------------------------------------

enum BoardTapFlag : uint32_t { BoardTap_IrBuilt = 0x1, BoardTap_DrBuilt = 0x2 };

// A part of a scan string whose capture is known as far as IEEE 1149.1 fixes it: a component
// (its name; "" for the fixed bits of a channel's pattern) and its capture in shift order.
struct CapturePart {
    std::string name;
    std::string known;
};

struct BoardTap {
    uint32_t number = 0;
    uint32_t channel = 0; // tester channel that reaches it
    uint32_t flags = 0;
    uint32_t irPosition = 0;
    BitString irPassive;
    uint32_t drPosition = 0;
    BitString drPassive;
    // What the passive components capture in a DR scan, one part per component in the order of
    // drPassive's bits (shift order: '0' for a component held in a bypass register, 'X' where the
    // value is not known).
    std::vector<CapturePart> drPassiveCapture;
    std::vector<int32_t> devices; // indices into the run's device array
};

// Items of the start and finish lists.
enum ScanItemType : uint32_t {
    ScanItem_Reset = 1,
    ScanItem_State = 2, // the state code is the first data byte
    ScanItem_IrBypassed = 4,
    ScanItem_Ir = 5,
    ScanItem_Dr = 6,
    ScanItem_Tdio = 7
};

struct ScanItem {
    uint32_t type = 0;
    uint32_t tap = 0; // tester TAP
    BitString bits;
};

} // namespace zolvane
