// The functional-test scan interface: global state, opening and closing, connection data, scan
// frequency, IA and fast modes, TAP voltages, result codes and their texts.
#include "vexastate.h"

#include "viz/vizdatabase.h"

#include <climits>
#include <cstring>

namespace {

// Tells Viz_GetErrorText whether to add the VIZ core's collected text: an Own entry goes out
// without it, a Plus entry has it appended after the table's text.
enum class Kind { Own, Plus, VizOnly };

struct CodeText
{
    int code;
    const char *text;
    Kind kind;
};

// Viz_GetErrorText searches this table to its end without stopping at a match, so the order of
// rows is free, but of two rows with the same code the later one would win.
const CodeText kCodes[] = {
    {0, "Function passed", Kind::Own},
    {2, "Error: Function failed", Kind::Own},
    {3, "WARNING!", Kind::Plus},
    {7, "Error: Controller is not available", Kind::Plus},
    {8, "Error, run vexa_Initialize() first", Kind::Plus},
    {11, "Error: Configuration is not defined in VDF file", Kind::Plus},
    {13, "Error: Invalid Variable value", Kind::Own},
    {22, "Error: Unable to parse VDF file", Kind::Plus},
    {30, "Fail: Test Low failed", Kind::Own},
    {31, "Fail: Test High failed", Kind::Own},
    {32, "Fail: Test Group failed", Kind::Own},
    {33, "Error: Group already exists", Kind::Own},
    {34, "Error: Alias already exists", Kind::Own},
    {35, "Error: Group does not exist", Kind::Own},
    {36, "Error: Value undefined", Kind::Own},
    {37, "Error: Group member error", Kind::Own},
    {38, "Error: Group is empty", Kind::Own},
    {39, "Error: Device not found", Kind::Own},
    {40, "Error: Illegal Group Name", Kind::Own},
    {202, "Error: No config defined after TMSReset, set Config or Instruction first", Kind::Own},
    {2105, "Error: function parameter is NULL", Kind::Plus},
    {2215, "Error: Config name not correct", Kind::Plus},
    {2217, "Error: Component does not exist", Kind::Own},
    {2225, "Error: Data register length not within limits", Kind::Plus},
    {2227, "Error: Invalid board name", Kind::Plus},
    {5002, "Error: VDF filespec too long", Kind::Own},
    {5003, "Error: GEN filespec too long", Kind::Own},
    {5004, "Error: Project path too long", Kind::Own},
    {5005, "Error: Project filespec too long", Kind::Own},
    {5006, "Error: Controller name too long", Kind::Own},
    {5007, "Error: Config name too long", Kind::Own},
    {5010, "Error: Chain too long", Kind::Own},
    {5011, "Error: missing TPL file", Kind::Own},
    {5012, "Error: missing VDF file", Kind::Own},
    {5013, "Error: missing GEN file", Kind::Own},
    {5014, "Error: missing PROJ path", Kind::Own},
    {5015, "Error: missing PROJ file", Kind::Own},
    {5016, "Error: controller spec. missing", Kind::Own},
    {5017, "Error: Config file missing", Kind::Own},
    {5018, "Error: Variable name missing", Kind::Own},
    {5020, "Error: Chain variable missing", Kind::Own},
    {5021, "Error: Cannot use MultiScan", Kind::Own},
    {5023, "Error: Too many TAPs in Voltage settings list", Kind::Own},
    {5030, "Error: Scan chain broken", Kind::Own},
    {5031, "Warning: Scan chain cannot be checked", Kind::Own},
    {5202, "Error: Parallel tester function failed", Kind::Plus},
    {5220, "Error: Parallel tester pin bad name or not connected", Kind::Plus},
    {5221, "Error: Parallel tester function failed, bad variable value", Kind::Plus},
    {5222, "Error: Parallel tester function failed, variable not initialized", Kind::Plus},
    {5223, "Error: Parallel tester function failed, pin cannot sense", Kind::Plus},
    {5224, "Error: Parallel tester function failed, pin cannot drive", Kind::Plus},
    {5225, "Error: Parallel tester function failed, could not load ICT plugin", Kind::Own},
    {5226, "Error: Parallel tester not initialized", Kind::Own},
    {5300, "Cannot set Config while in Single Tap Mode", Kind::Own},
    {5301, "Cannot access board while in Single Tap Mode", Kind::Own},
    {5302, "Illegal action in Single Tap Mode", Kind::Own},
    {5303, "Cannot use Tap for Single Tap Mode", Kind::Own},
    {5304, "Unknown how to continue IR scan", Kind::Own},
    {5305, "Unknown how to continue DR scan", Kind::Own},
};

// Codes whose text is the VIZ core's alone.
bool vizTextOnly(int c)
{
    static const int single[] = {10, 12, 23, 201, 2106, 2216, 2226, 5001, 5008, 24001, 24005, 24022, 24027, 24045,
                                 24046, 24061, 24069, 24070, 24206, 24308, 24999};
    // Both ends belong to the range, so {24, 24} matches the single code 24 and {14, 21} matches
    // 14 as well as 21.
    static const int ranges[][2] = {{14, 21},       {24, 24},       {26, 29},       {42, 50},       {241, 244},
                                    {2101, 2104},   {2201, 2205},   {2211, 2214},   {2218, 2224},   {24010, 24012},
                                    {24064, 24066}, {24080, 24082}, {24312, 24323}, {24326, 24329}};
    for (int s : single)
        if (c == s)
            return true;
    for (const auto &r : ranges)
        if (c >= r[0] && c <= r[1])
            return true;
    return false;
}

// The size counts a terminating zero as a char buffer would, so at most size - 1 characters stay:
// a size of 10 keeps 9. A size of 0 would wrap around in the subtraction and cut nothing.
void cutTo(std::string &text, size_t size)
{
    if (text.size() > size - 1)
        text.resize(size - 1);
}

int tester5225(...)
{
    return 5225;
}

// Fills the four tester operations with functions that ignore their arguments and answer 5225, so
// that callers get a code with a text from the table instead of calling through an empty entry.
void setTesterStubs(VexaTesterOps &ops)
{
    ops.read = [](const char *, int *) { return tester5225(); };
    ops.drive = [](const char *, int) { return tester5225(); };
    ops.enable = [](const char *, int) { return tester5225(); };
    ops.access = [](int) { return tester5225(); };
}

// For the failing exits of vexa_Initialize once it has taken the instance slot; it must run once
// for each slot taken. Where closeAll is needed too, it has to come first, because it may
// overwrite lastResult, which is set here to the code to report.
int releaseSlot(int result)
{
    vexa().instanceSlots.fetch_add(1);
    return vexaStore(result);
}

// The message callback that openDatabase puts into the engine context. Non-empty messages of kind
// 0 are added to errorText, others are dropped, and the return value is 0 in either case.
int messageToErrorText(void *, const EngineMessage *message)
{
    if (message && message->kind == 0 && message->text && *message->text)
        vexaAddError("", message->text);
    return 0;
}

// These two results send the voltage functions on to the next, less detailed call; other non-zero
// results are taken as real failures.
bool notImplemented(int r)
{
    return r == 245 || r == 24027;
}

// Applies the settings queued before opening, from the most detailed call to the least: the whole
// list in millivolts, then TAP by TAP in millivolts, then TAP by TAP in steps of 100 mV, and last
// one voltage without a TAP. An empty list succeeds without calling the core.
int applyVoltageSettings()
{
    VexaState &s = vexa();
    const auto &list = s.voltageSettings;
    if (list.empty())
        return 0;
    if (list.size() > 50)
        return 5023;
    std::vector<int32_t> taps, levels, thresholds;
    for (const Vexa_VoltageSetting &v : list) {
        // Brings both units to millivolts: a level of 33 with unit 'd' becomes 3300, and 3300 with
        // unit 'm' stays 3300.
        const int32_t scale = v.unit == 'm' ? 1 : 100;
        taps.push_back(static_cast<int32_t>(v.tap));
        levels.push_back(static_cast<int32_t>(v.voltage) * scale);
        // A second voltage of 0 is turned into the marker 0x7fffffff. The marker must pass
        // unscaled, as multiplying it by 100 would overflow.
        const uint32_t second = v.voltage2 == 0 ? 0x7fffffff : v.voltage2;
        thresholds.push_back(second == 0x7fffffff ? 0x7fffffff : static_cast<int32_t>(second) * scale);
    }
    int r = Viz_SetMultiTapMillivoltage(s.vizHandle, taps.data(), levels.data(), thresholds.data(),
                                        static_cast<int32_t>(list.size()));
    if (r == 0) {
        Viz_ClearTexts(s.vizHandle);
        return 0;
    }
    if (!notImplemented(r))
        return r;
    // Compares the numbers and units as they were given, not the millivolts: 33 with 'd' and 3300
    // with 'm' count as different. Thresholds play no part.
    bool sameLevel = true;
    for (const Vexa_VoltageSetting &v : list)
        sameLevel = sameLevel && v.voltage == list.front().voltage && v.unit == list.front().unit;
    for (size_t i = 0; i < list.size(); ++i) {
        r = Viz_SetTapMillivoltage(s.vizHandle, taps[i], levels[i], thresholds[i]);
        if (notImplemented(r)) {
            // Back to steps of 100 mV. The division drops the remainder, so 3300 gives 33 and 3350
            // gives 33 too; the threshold marker again stays as it is.
            const int32_t level = levels[i] / 100;
            const int32_t threshold = thresholds[i] == 0x7fffffff ? 0x7fffffff : thresholds[i] / 100;
            r = Viz_SetTapVoltage(s.vizHandle, taps[i], level, threshold);
            // Viz_SetVoltage takes no TAP, so it can stand in for the list only when every entry
            // asks for the same level. It then covers the remaining entries as well, hence the
            // return from inside the loop. With differing levels the result falls through to the
            // check below and is returned as a failure.
            if (notImplemented(r) && sameLevel)
                return Viz_SetVoltage(s.vizHandle, levels[0] / 100);
        }
        if (r != 0)
            return r;
    }
    Viz_ClearTexts(s.vizHandle);
    return 0;
}

// Puts the state back to what it is before opening and returns lastResult, which is the core's
// answer if there was a database to remove. The instance slot is left to the caller. errorText is
// kept, so the details of a failed opening can still be fetched; queued voltages are dropped and
// must be set again.
int closeAll()
{
    VexaState &s = vexa();
    if (s.vizHandle)
        s.lastResult = Viz_RemoveDatabase(s.vizHandle);
    s.voltageSettings.clear();
    s.projectPath.clear();
    s.projectName.clear();
    s.vdfFileSpec.clear();
    s.genFileSpec.clear();
    s.controllerSpec.clear();
    s.nameBuffer.clear();
    s.controlBuffer.clear();
    s.chainData.clear();
    s.vizHandle = 0;
    s.currentConfig = "EXTEST";
    s.groups.clear();
    // The map holds pointers to elements of groups, so the two must be emptied together.
    s.groupsByName.clear();
    s.aliases.reset();
    s.vdf.reset();
    s.iaMode = true;
    s.parallelVariables.clear();
    s.noConfig = false;
    s.fastKind = 2;
    s.pauseCount = -1;
    s.drMode = -1;
    s.deviceTable.reset();
    s.singleTapOn = false;
    s.singleTap = 0;
    s.switchState = 0;
    s.instructionsChanged = false;
    s.initialised = false;
    return s.lastResult;
}

// Reads the value of "CHAIN" into chainData: 0 or the VIZ status.
int readChain(bool captured, const char *configuration)
{
    VexaState &s = vexa();
    // One zero byte more than the longest value, so the text ends within the buffer even when
    // kChainDataSize characters are filled in.
    std::vector<char> buffer(kChainDataSize + 1, '\0');
    const int r = captured ? Viz_GetCapturedValue(s.vizHandle, configuration, "CHAIN", buffer.data(),
                                                  static_cast<int>(buffer.size()))
                           : Viz_GetDrivenValue(s.vizHandle, configuration, "CHAIN", buffer.data(),
                                                static_cast<int>(buffer.size()));
    if (r != 0)
        return vexaVizStatus(r);
    s.chainData.assign(buffer.data(), strnlen(buffer.data(), kChainDataSize));
    return 0;
}

// Opens the database from the file specs that vexa_Initialize has stored. Mode 1 takes the driven
// CHAIN value of SAMPLE, mode 2 scans SAMPLE and takes the captured one, and both write it into
// PRELOAD and EXTEST; other modes skip this. A failure returns with the state half filled, and the
// caller must run closeAll.
int openDatabase(uint32_t mode)
{
    VexaState &s = vexa();
    s.status = EngineContext{};
    // Set before the database is read, so that messages given during the reading already reach
    // errorText.
    s.status.messageCallback = messageToErrorText;
    s.status.verbosity = 10;
    s.vizHandle = Viz_ReadDatabase(s.vdfFileSpec.c_str(), s.genFileSpec.c_str(), s.controllerSpec.c_str(), &s.status);
    if (s.vizHandle == 0)
        return s.status.result != 0 ? s.status.result : 2;
    // Comes before the mode handling, so the SAMPLE scan of mode 2 already runs with the requested
    // voltages.
    if (const int r = applyVoltageSettings())
        return r;
    Viz_ClearTexts(s.vizHandle);
    s.initialised = true;
    if (mode == 1 || mode == 2) {
        if (mode == 2 && Viz_ScanConfiguration(s.vizHandle, "SAMPLE") != 0)
            return vexaVizStatus(2);
        if (const int r = readChain(mode == 2, "SAMPLE"))
            return r;
        for (const char *configuration : {"PRELOAD", "EXTEST"})
            if (const int r = Viz_SetVariableValue(s.vizHandle, configuration, "CHAIN", s.chainData.c_str()))
                return vexaVizStatus(r);
    }
    return vexaBuildDeviceTable();
}

} // namespace

// The one state of the process, built at the first call and shared by the interface's functions,
// including the chain check.
VexaState &vexa()
{
    static VexaState state;
    return state;
}

void vexaClearResult()
{
    VexaState &s = vexa();
    s.ownText.clear();
    s.errorText.clear();
    s.lastResult = 0;
}

// Hands the code back, so that a return statement can report it and record it for
// vexa_GetLastError at once.
int vexaStore(int result)
{
    vexa().lastResult = result;
    return result;
}

// Adds a line while the collected text is shorter than 1500 characters; from 1500 on the new text
// replaces the old. The first line gets no line break in front.
void vexaAddError(const std::string &prefix, const std::string &text)
{
    std::string &e = vexa().errorText;
    if (!e.empty() && e.size() < 1500)
        e += "\n" + prefix + text;
    else
        e = prefix + text;
    cutTo(e, kErrorTextSize);
}

// Turns a failing result into the core's more exact status: 2 with a status of 24001 gives 24001,
// while a status of 0 or less leaves the 2. A result of 7 is returned without asking the core.
int vexaVizStatus(int r)
{
    if (r == 7)
        return 7;
    const int handle = vexa().vizHandle;
    const int status = Viz_GetStatus(handle);
    // A data scan whose known bits did not come out (or a read of its capture): the code's text
    // stands alone, so the core's words for the TAP, the place and the scan are told here, after
    // the device that the chain check finds not answering.
    if (status == static_cast<int>(kVizChainBroken)) {
        // Must be copied before the texts are cleared. The chain check then writes its line first,
        // and the copy is added behind it.
        const std::string scanText = Viz_CopyDatabaseText(handle);
        Viz_ClearTexts(handle);
        vexaNameLostChains();
        vexaAddError("", scanText);
    }
    return status > 0 ? status : r;
}

void vexaLeaveOutTap(uint32_t tap)
{
    vizModule().setLeftOut(static_cast<int>(tap), 1);
}

// Builds the message in the order table text, collected details, core texts. The core's texts are
// cleared at the end, so they are not told again with a later code.
int Viz_GetErrorText(std::string &buffer, int code)
{
    VexaState &s = vexa();
    if (code == 7)
        vexaAddError("Controller name: ", s.controllerSpec);
    // vexa_GetLastError passes errorText itself as the buffer, which is why the details are also
    // saved in a separate string before the buffer is overwritten.
    if (&buffer != &s.errorText)
        buffer = s.errorText;
    const std::string saved = !buffer.empty() && buffer.size() < 1500 ? buffer : std::string();
    const CodeText *entry = nullptr;
    for (const CodeText &c : kCodes)
        if (c.code == code)
            entry = &c;
    const bool vizOnly = !entry && vizTextOnly(code);
    // A code from the table gets its text, one known to vizTextOnly starts empty and takes the
    // core's words, and the rest start with "Unknown ErrorCode". For example, 12 starts empty.
    buffer = entry ? entry->text : vizOnly ? "" : "Unknown ErrorCode";
    // Details that already contain the table's text stand alone, so that it does not appear twice;
    // otherwise they follow on a new line.
    if (!saved.empty()) {
        if (buffer.empty() || saved.find(buffer) != std::string::npos)
            buffer = saved;
        else
            buffer += "\n" + saved;
    }
    if (!entry || entry->kind != Kind::Own) {
        const std::string viz = Viz_CopyDatabaseText(s.vizHandle);
        if (!buffer.empty() && !viz.empty())
            buffer += "\n";
        buffer += viz;
    }
    cutTo(buffer, kErrorTextSize);
    Viz_ClearTexts(s.vizHandle);
    return 0;
}

extern "C" {

// Opens the project for one user at a time. Arguments are checked before anything is stored, so
// those early exits only give the slot back, while failures from the parsing on also need
// closeAll. On success the slot stays taken until vexa_CloseVexa.
int vexa_Initialize(const char *projectPath, const char *projectName, const char *controller, uint32_t initMode)
{
    VexaState &s = vexa();
    vexaClearResult();
    setTesterStubs(s.tester);
    // fetch_sub returns the value before the subtraction, so only a caller that finds 1 gets the
    // slot, even with several threads calling. The others undo their subtraction and get 7.
    if (s.instanceSlots.fetch_sub(1) != 1) {
        s.instanceSlots.fetch_add(1);
        return vexaStore(7);
    }
    if (!projectPath)
        return releaseSlot(5014);
    if (!projectName)
        return releaseSlot(5015);
    if (!controller)
        return releaseSlot(5016);
    if (std::strlen(projectPath) >= 260)
        return releaseSlot(5004);
    // The file specs join folder and name with the separator of this platform.
    const std::string base = std::string(projectPath) + "/" + projectName;
    // ".vdf" and ".gen" are equally long: the VDF spec's limit (5002) is met first.
    if (base.size() + 4 >= 260)
        return releaseSlot(5002);
    if (std::strlen(controller) >= 250)
        return releaseSlot(5006);
    s.projectPath = projectPath;
    s.projectName = projectName;
    s.vdfFileSpec = base + ".vdf";
    s.genFileSpec = base + ".gen";
    s.controllerSpec = controller;

    s.vdf = std::make_unique<VexaVdfData>();
    if (s.vdf->Parse(s.vdfFileSpec.c_str()) != 0) {
        // The errors are fetched before closeAll destroys the parser object. The file name opens
        // the text and each error follows on its own line.
        const QStringList errors = s.vdf->getParseErrors();
        s.errorText = s.vdfFileSpec;
        cutTo(s.errorText, kErrorTextSize);
        for (const QString &e : errors)
            vexaAddError("VDF Parser error: ", e.toStdString());
        closeAll();
        return releaseSlot(22);
    }
    // The list itself belongs to this function and is deleted after use; the names are copied, and
    // the variables it points to are not deleted here.
    if (QList<VDFVariable *> *list = s.vdf->getParVariableList()) {
        for (const VDFVariable *v : *list)
            s.parallelVariables.push_back(v->name.toStdString());
        delete list;
    }
    // groupsByName keeps the address of this element, so groups must be a container whose elements
    // stay in place when more are added.
    varGroup &chain = s.groups.emplace_back();
    chain.name = "CHAIN";
    chain.members = {"CHAIN"};
    chain.memberCount = 1;
    chain.isChain = true;
    chain.data.assign(2, '\0');
    s.groupsByName["CHAIN"] = &chain;

    if (const int r = openDatabase(initMode)) {
        closeAll();
        return releaseSlot(r);
    }
    s.aliases = std::make_unique<std::map<std::string, std::string>>();
    return vexaStore(0);
}

// Without an open project nothing is given back, as the slot was not taken or already returned;
// adding to the count here would break the test for 1 in vexa_Initialize.
int vexa_CloseVexa()
{
    VexaState &s = vexa();
    vexaClearResult();
    if (!s.initialised)
        return 0;
    const int r = closeAll();
    // Only after closeAll, so that another vexa_Initialize cannot take the slot while the state is
    // still being emptied. The slot is freed even if the core reported an error.
    s.instanceSlots.fetch_add(1);
    return vexaStore(r);
}

void vexa_SetSflHandle(SflHandle table, uint32_t startMode, uint32_t endMode)
{
    Viz_SetSflHandle(table, static_cast<int>(startMode), static_cast<int>(endMode));
}

int vexa_ReadCNNData()
{
    VexaState &s = vexa();
    if (!s.initialised)
        return vexaStore(8);
    vexaClearResult();
    if (!s.vizHandle)
        return vexaStore(7);
    if (const int r = Viz_ReadCNNData(s.vizHandle, s.projectPath.c_str(), s.projectName.c_str()))
        return vexaStore(r);
    // Built again because the table made at opening came before this connection data was read.
    return vexaStore(vexaBuildDeviceTable());
}

int vexa_SetScanFrequency(uint32_t kHz)
{
    VexaState &s = vexa();
    if (!s.initialised)
        return vexaStore(8);
    vexaClearResult();
    if (!s.vizHandle)
        return vexaStore(7);
    return vexaStore(Viz_SetScanFrequency(s.vizHandle, kHz));
}

// Only 1 switches the mode on; 2, for example, switches it off, unlike vexa_SetFastMode, which
// takes any non-zero value as on.
void vexa_SetIAMode(int mode)
{
    vexa().iaMode = mode == 1;
}

int vexa_GetIAMode()
{
    return vexa().iaMode ? 1 : 0;
}

void vexa_SetFastMode(int on)
{
    VexaState &s = vexa();
    if (!s.initialised) {
        s.lastResult = 8;
        return;
    }
    s.lastResult = Viz_SetFastMode(s.vizHandle, on != 0);
}

int vexa_GetFastMode()
{
    VexaState &s = vexa();
    if (!s.initialised)
        return -1;
    return Viz_GetFastMode(s.vizHandle) != 0 ? 1 : 0;
}

// The pointer leads into the state's own strings and holds only until they change. A non-empty
// ownText goes before the composed message, but the message is composed and the core's texts are
// cleared in either case.
const char *vexa_GetLastError(int *code)
{
    VexaState &s = vexa();
    Viz_GetErrorText(s.errorText, s.lastResult);
    s.lastResult = 0;
    if (code)
        *code = 0;
    return s.ownText.empty() ? s.errorText.c_str() : s.ownText.c_str();
}

// Before opening, the setting is only queued with unit 'd' and 0 is returned; a failure to apply
// it then shows up as the result of vexa_Initialize. With a project open it acts at once.
int vexa_SetTapVoltage(int32_t tap, int32_t level, int32_t threshold)
{
    VexaState &s = vexa();
    if (!s.initialised) {
        s.voltageSettings.push_back({static_cast<uint32_t>(tap), static_cast<uint32_t>(level),
                                     static_cast<uint32_t>(threshold), 'd'});
        return vexaStore(0);
    }
    vexaClearResult();
    int r = Viz_SetTapVoltage(s.vizHandle, tap, level, threshold);
    if (notImplemented(r))
        r = Viz_SetVoltage(s.vizHandle, level);
    return vexaStore(r);
}

int vexa_SetTapVoltageEx(int32_t tap, int32_t level, int32_t threshold)
{
    VexaState &s = vexa();
    if (!s.initialised) {
        s.voltageSettings.push_back({static_cast<uint32_t>(tap), static_cast<uint32_t>(level),
                                     static_cast<uint32_t>(threshold), 'm'});
        return vexaStore(0);
    }
    vexaClearResult();
    // Falls back in the same steps as at opening: a level of 3300 becomes 33 for the calls in
    // steps of 100 mV, and INT_MAX as threshold is passed on undivided.
    int r = Viz_SetTapMillivoltage(s.vizHandle, tap, level, threshold);
    if (notImplemented(r))
        r = Viz_SetTapVoltage(s.vizHandle, tap, level / 100, threshold == INT_MAX ? INT_MAX : threshold / 100);
    if (notImplemented(r))
        r = Viz_SetVoltage(s.vizHandle, level / 100);
    return vexaStore(r);
}

} // extern "C"
