// The process-wide state of the functional-test scan interface and the helpers its parts share.
#ifndef QV_KAVREN_VEXASTATE_H
#define QV_KAVREN_VEXASTATE_H

#include "kavren/vexa.h"

#include "enginecontext.h"
#include <vdfdata.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The project's VDF model with the GEN ids already looked up and the board-name answer kept.
class VexaVdfData : public VdfData
{
public:
    std::map<std::string, std::string> genIdCache;
    int usesBoardNames = -1;
};

struct Vexa_VoltageSetting
{
    uint32_t tap = 0;
    uint32_t voltage = 0;
    uint32_t voltage2 = 0x7fffffff;
    char unit = 'd';
};

struct varDevice
{
    std::string fullName, deviceName, genId, boardName;
    uint8_t switched = 0;
    uint8_t done = 0;
    std::string instruction;
    uint32_t tap = 0;
};

struct VexaDeviceTable
{
    std::list<varDevice> devices; // insertion order; the map points into it
    std::map<std::string, varDevice *> byName;
    int vizHandle = 0;
    uint8_t switchComplete = 0;
    uint32_t highestTap = 0;
};

struct varGroup
{
    std::vector<std::string> members;
    std::string name;
    uint8_t flag = 0;
    uint32_t memberCount = 0;
    bool isChain = false;
    std::string data;
};

// The parallel (ICT) tester operations; no tester is ever attached here, so they stay stubs.
struct VexaTesterOps
{
    int (*read)(const char *, int *) = nullptr;
    int (*drive)(const char *, int) = nullptr;
    int (*enable)(const char *, int) = nullptr;
    int (*access)(int) = nullptr;
};

constexpr size_t kErrorTextSize = 2000;
constexpr size_t kChainDataSize = 16383;

struct VexaState
{
    bool initialised = false;
    int vizHandle = 0;
    int lastResult = 0;
    std::atomic<int> instanceSlots{1};
    std::unique_ptr<VexaVdfData> vdf;
    std::string errorText; // at most kErrorTextSize - 1 characters
    std::string ownText;
    std::string controllerSpec, projectPath, projectName, vdfFileSpec, genFileSpec;
    std::string currentConfig = "EXTEST";
    bool iaMode = true;
    int fastKind = 2;
    bool noConfig = false;
    std::vector<std::string> parallelVariables;
    std::vector<Vexa_VoltageSetting> voltageSettings;
    std::list<varGroup> groups;
    std::map<std::string, varGroup *> groupsByName;
    std::unique_ptr<std::map<std::string, std::string>> aliases;
    std::unique_ptr<VexaDeviceTable> deviceTable;
    bool singleTapOn = false;
    uint32_t singleTap = 0;
    uint32_t switchState = 0;
    bool instructionsChanged = false;
    int pauseCount = -1;
    int drMode = -1;
    std::string chainData; // at most kChainDataSize characters
    std::string listText;
    std::string nameBuffer, controlBuffer;
    EngineContext status{};
    VexaTesterOps tester;
};

VexaState &vexa();

// Empties ownText and errorText and sets the last result to 0.
void vexaClearResult();
// Keeps a result as the last result and returns it.
int vexaStore(int result);
// Adds prefix + text to errorText (a new line after a short text, else in its place).
void vexaAddError(const std::string &prefix, const std::string &text);
// Fills a buffer with the text of a code (own text, earlier failures, VIZ text); always 0.
int Viz_GetErrorText(std::string &buffer, int code);

bool vexaUsesBoardNames();
std::string vexaGenIdOf(const std::string &deviceName);
std::string vexaResolveName(const char *name);
bool vexaIsParallelVariable(const std::string &name);
bool Viz_IsParallelDevice(const char *boardDevice);
int vexaBuildDeviceTable();
void vexaBadVariableReport(const std::string &suffixedName);
std::string vexaHint(const std::string &suffixedName);
// The switch state of the device table, recomputed.
uint32_t vexaComputeSwitchState();
// Copies a VIZ value into a fixed-size text buffer: the VIZ status on failure.
int vexaVizStatus(int r);
// After a scan that lost a TAP's data (status 5030): the chain checks in place of the TAPs that lost
// it add the device they find not answering to the error text.
void vexaNameLostChains();
// vexaLeaveOutTap is declared in kavren/vexa.h, for the connection finder.

#endif
