// The VIZ core: one in-memory project (VDF and GEN data bound to a controller) opened through a
// handle, with its configurations, variables, status codes and error texts.
#ifndef QV_VIZ_VIZDATABASE_H
#define QV_VIZ_VIZDATABASE_H

#include "viz/vizreader.h"

#include "enginecontext.h"
#include <chaincapture/chaincapture.h>
#include <scanfunction/sfl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Cnn_data;

// The status of a data scan whose known bits did not come out, and of a read of its capture: the
// functional-test interface's code for a broken scan chain, whose text the database text follows.
constexpr uint32_t kVizChainBroken = 5030;

// A piece of a data-register scan whose capture is judged: what it is (for the message: "device
// U2_B1", or a connection path's own bits) and the bits its capture is known to give, in shift order
// (the bit nearest TDO first; 'X' where the value is not known).
struct VizDataPart
{
    std::string what;
    std::string known;
};

// One TAP of a configuration: instruction and data-register words (bit i of a text in bit i % 16 of
// word i / 16).
struct VizConfigTap
{
    uint32_t irLength = 0;
    uint32_t drLength = 0;
    uint32_t drWordCount = 0;
    uint32_t irWordCount = 0;
    std::vector<uint16_t> instructionData;
    std::vector<uint16_t> instructionCapture; // all ones
    std::vector<uint16_t> drBackground;
    std::vector<uint16_t> drData;    // what the next DR scan drives, initially the background
    std::vector<uint16_t> drCapture; // zeros
    std::vector<uint16_t> instructionCopy1;
    std::vector<uint16_t> instructionCopy2;
    std::vector<uint16_t> expectedData; // initially the background
    std::vector<uint16_t> compareMask;  // all ones
    // The devices of the data register from TDO, each with what its capture is known to give (a
    // device whose instruction selects the bypass register captures 0).
    std::vector<VizDataPart> parts;
    // The same as word masks over the data register, judged on the captured words.
    chaincapture::DataKnown known;
    // Why the capture of the last data scan was not taken (its known bits did not come out): the
    // capture buffer then holds no value a read may pass on. Empty while it holds what came back.
    std::string lost;
    int32_t tap = 0;
    VizConfigTap *next = nullptr;
};

// What the data scans of this configuration over the connection paths shift and know (the scans'
// own, vizscan.cpp).
struct VizPathScans;

struct VizConfiguration
{
    uint32_t tapCount = 0;
    VizConfigTap *taps = nullptr;
    VizConfiguration *next = nullptr;
    std::string name;
    std::shared_ptr<VizPathScans> pathScans;
    ~VizConfiguration();
};

struct VizCellPosition
{
    VizCellPosition *next = nullptr;
    const char *configuration = nullptr; // shared with the VDF data
    int32_t position = 0;
};

struct VizCell
{
    uint32_t index = 0;
    uint32_t tap = 0;
    const char *device = nullptr; // shared with the VDF data
    VizCellPosition *positions = nullptr;
    VizCell *next = nullptr;
    ~VizCell();
};

struct VizVariable
{
    uint32_t hexDigits = 0;
    std::string valueText;  // hexDigits + 1 characters
    std::string bits;       // cellCount + 1 characters, zeroed
    std::string bits2;      // cellCount + 1 characters, zeroed
    std::string ones;       // cellCount '1' characters
    VizCell *cells = nullptr;
    int32_t cellCount = 0;
    VDFconfiglist *configurations = nullptr; // shared with the VDF variable
    int32_t configurationCount = 0;
    VizVariable *next = nullptr;
    const char *name = nullptr; // shared with the VDF variable
    ~VizVariable();
};

struct VizDatabase
{
    VizVariable *variablesBackup = nullptr;
    VizConfiguration *configurations = nullptr; // newest first
    std::map<std::string, VizConfiguration *> configurationsByName;
    VizConfiguration *configurationsBackup = nullptr;
    SflHandle sfl = nullptr;
    VizConfiguration *currentConfiguration = nullptr;
    EngineContext *status = nullptr;
    uint32_t standardFrequency = 0;
    uint32_t frequency = 0;
    VizReader *reader = nullptr;
    struct
    {
        std::string first, second;
        int32_t counter = -1;
    } spare;
    std::string openOptions;
    std::string controllerKind;
    uint32_t unused = 0;
    uint32_t statusCode = 0;
    std::vector<const char *> nameArray; // the variable-name list handed out (names shared with the VDF data)
    std::string buffer;
    std::string text; // at most 500 characters
    VizVariable *variables = nullptr;
    std::map<std::string, VizVariable *> variablesByName;

    ~VizDatabase();
};

// Module state: one open database per process.
struct VizModule
{
    VizDatabase *slot = nullptr;
    int openCount = 0;
    std::string errorText; // at most 1000 characters
    std::string tapList;
    int tapCount = 32;
    int resetNeeded = 1;
    SflHandle outsideTable = nullptr;
    int resume = 0;
    int startMode = 0;
    int suspend = 0;
    int endMode = 0;
    int bufferingAvailable = 0;
    Cnn_data *cnn = nullptr;    // main CNN data
    Cnn_data *cnnRti = nullptr; // "RTI" variant
    std::string connectionFile; // the CON file the CNN data come from (the CNN file without one)
    int currentSlotIndex = 0;
    int pauseCount = -1;
    int driveOnly = 0;
    int fastMode = 0;
    int dynamicConfigurationCounter = -1;
    std::string currentConfigurationName;
    std::string generatedName;
    // Per tester TAP 1-32, indexed by the TAP's number (slot 0 unused); use the accessors below,
    // which ignore numbers outside 1-32, for TAP numbers that come from data.
    int instructionChanged[33] = {};
    int tapUsed[33] = {};
    static bool isTesterTap(int tap) { return tap >= 1 && tap <= 32; }
    int changedMark(int tap) const { return isTesterTap(tap) ? instructionChanged[tap] : 0; }
    void setChangedMark(int tap, int value)
    {
        if (isTesterTap(tap))
            instructionChanged[tap] = value;
    }
    void markTapUsed(int tap)
    {
        if (isTesterTap(tap))
            tapUsed[tap] = 1;
    }
    // Tester TAPs that the caller has left out of its work because their chain does not answer: a
    // data scan that loses bits there marks their capture lost (no read passes it on) without
    // failing the scan of the other TAPs, which the caller goes on with.
    int leftOut[33] = {};
    int leftOutMark(int tap) const { return isTesterTap(tap) ? leftOut[tap] : 0; }
    void setLeftOut(int tap, int value)
    {
        if (isTesterTap(tap))
            leftOut[tap] = value;
    }
    // The tester TAPs whose data the last scan lost (their known bits did not come out).
    std::vector<int> dataLostTaps;
    int singleTapMode = 0;
    int singleTap = 0;
    int skipCarryOver = 0;
    int drMode = -1; // set at load; not reset on close
};

VizModule &vizModule();

// Lifecycle.
int Viz_ReadDatabase(const char *vdfFile, const char *genFile, const char *controller, EngineContext *status);
int Viz_ReadDatabaseResume(const char *vdfFile, const char *genFile, const char *controller, EngineContext *status,
                           int startMode);
void Viz_SetSflHandle(SflHandle table, int startMode, int endMode);
int Viz_RemoveDatabase(int handle);
int Viz_RemoveDatabaseSuspend(int handle, int endMode);
bool Viz_IsInvalidHandle(int handle);

// Texts and status codes.
void Viz_AddErrorText(VizDatabase *db, const char *format, ...) __attribute__((format(printf, 2, 3)));
void Viz_AddDatabaseText(VizDatabase *db, const char *format, ...) __attribute__((format(printf, 2, 3)));
void Viz_ClearDatabaseText(VizDatabase *db);
int Viz_GetStatus(int handle);
const char *Viz_CopyDatabaseText(int handle);
void Viz_ClearTexts(int handle);
void Viz_MapSflLoadError(EngineContext *status, int n);
// 24000 + n for the listed scan-library numbers, else the fallback (24999 unless a caller says).
int Viz_MapSflErrorNumber(EngineContext *status, int n, int fallback = 24999);
void Viz_ReportOpenStatus(int n, EngineContext *status);

// Controller settings.
int Viz_SetScanFrequency(int handle, uint32_t kHz);
int Viz_SetVoltage(int handle, int32_t level);
int Viz_SetTapVoltage(int handle, int32_t tap, int32_t level, int32_t threshold);
int Viz_SetTapMillivoltage(int handle, int32_t tap, int32_t level, int32_t threshold);
int Viz_SetMultiTapMillivoltage(int handle, const int32_t *taps, const int32_t *levels, const int32_t *thresholds,
                                int32_t count);
int Viz_SetBuffering(int handle, int mode);
int Viz_SetFastMode(int handle, int flag);

// Frees the reader, the database, both CNN data and resets the module state (also with none open).
void Viz_FreeDatabaseState();

struct Tester_channel_def;

// Scans of configurations over the connection paths.
int Viz_ScanConfiguration(int handle, const char *configuration);
int Viz_ScanWithPauseCount(int handle, const char *configuration, int pauseCount);
int Viz_ScanWithDrMode(int handle, const char *configuration, int drMode);
int Viz_SetConfiguration(int handle, const char *configuration);
int Viz_SetSingleTapMode(int handle, int tap, int mode);
int Viz_SetDriveOnly(int handle, int flag);
int Viz_GetFastMode(int handle);
bool Viz_InstructionChanged();
// which: 0 INIT_SEQ, 1 TERM_SEQ. 0, 2, 46 or 48.
int Viz_RunStaticSequence(VizDatabase *db, const Tester_channel_def *record, VizConfiguration *configuration,
                          int testerTap, int which);
int Viz_ResetAndReapply(int handle);
// One vector of a connection path's IR_SHIFT: a board TAP's instruction of the configuration, or a
// literal bit text (VizLiteralBits), shifted to Pause-IR. With captured, the TDO bits of the shift
// are added to it in shift order (the bit nearest TDO first).
int Viz_ShiftIrVector(VizDatabase *db, VizConfiguration *configuration, int testerTap, const char *text,
                      std::string *captured = nullptr);
// One vector of a connection path's DR_SHIFT, shifted to Pause-DR: a board TAP's data or literal bits.
// A board TAP's capture goes to its capture buffer (none while drive-only). (The data scan of a path
// that is judged shifts its vectors with their capture and the lead bits itself.)
int Viz_ShiftDrVector(VizDatabase *db, VizConfiguration *configuration, int testerTap, const char *text);
int Viz_ShiftTdioVector(VizDatabase *db, VizConfiguration *configuration, int testerTap, const char *text);
// The configuration of a name ("_UC": the current-configuration name), or null.
VizConfiguration *Viz_FindConfiguration(VizDatabase *db, const char *name);
VizConfigTap *Viz_ConfigTap(VizConfiguration *configuration, int tap);

// Carry-over of device data into a configuration that becomes current: 0 or 2221.
int Viz_CarryOver(VizReader *reader, VizDatabase *db, VizConfiguration *next, VDFconfig *reference);

// Connection data.
int Viz_ReadCNNData(int handle, const char *folder, const char *baseName);
int Viz_GetBoardTap(const char *text);
int Viz_GetTesterTap(int handle, const char *device, int *testerTap);
// Why the core cannot scan over a tester TAP's connection path (the text for the database), with
// the status code that goes with it in status when given (46 multi-drop, 48 no static
// configuration); null for a direct channel or a static configuration.
const char *Viz_ConnectionPathFault(const Tester_channel_def *record, uint32_t *status);
// The text of an empty IR or DR shift list of a connection path.
const char *Viz_EmptyShiftText(bool ir);

// A device's instruction: a matching configuration, or a generated one ("_UC0" ...).
int Viz_SetInstruction(int handle, const char *prefix, const char *device, const char *instruction,
                       const char *configuration);

// Variable values.
int Viz_SetVariableValue(int handle, const char *configuration, const char *variable, const char *value);
int Viz_GetCapturedValue(int handle, const char *configuration, const char *variable, char *buffer, int size);
int Viz_GetDrivenValue(int handle, const char *configuration, const char *variable, char *buffer, int size);
int Viz_GetVariablePosition(int handle, const char *variable, const char *configuration);
int Viz_GetDeviceInstruction(int handle, const char *device, const char *configuration, const char **instruction);
int Viz_GetVariableNames(int handle, const char ***names, int *count);
void Viz_AddVariableErrorText(VizDatabase *db, int n);

#endif
