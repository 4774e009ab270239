/*
 * Simulates a board with a clock and a data line, plus plain pins, behind the run-time table. The
 * table's functions mostly log themselves through FakeBus::call, which can also inject one
 * failure, and then stage pin levels or read captured ones. A scan captures the lines as they
 * stand, applies the staged levels and lets the slaves react. Everything works on the FakeBus
 * constructed last, so one must be alive before a table function is called.
 */
#include "fakeruntime.h"

#include <cstring>

namespace {

FakeBus *current = nullptr;

const char *text(const std::string &s) { return s.c_str(); }

// Logs directly instead of through call(), so recording an error neither fires the hook nor uses
// up an armed failure.
void SetLastError(const char *t, int code)
{
    bus().calls.push_back("SetLastError(" + std::to_string(code) + ")");
    bus().lastText = t ? t : "";
    bus().lastCode = code;
}
// Leaves no trace in the call log. The returned pointer refers to lastText and goes stale when
// that text changes.
const char *GetLastError(int *code)
{
    if (code)
        *code = bus().lastCode;
    return text(bus().lastText);
}
const char *GetBoardList(int *count, int *code)
{
    *code = bus().call("GetBoardList", "GetBoardList");
    // With a boardCount of 0 the caller's count stays as it was.
    if (!*code && bus().boardCount)
        *count = bus().boardCount;
    return "";
}
int GetSingleTapMode(int *tap, int *mode)
{
    if (int r = bus().call("GetSingleTapMode", "GetSingleTapMode"))
        return r;
    *tap = bus().singleTap;
    *mode = bus().singleTapMode;
    return 0;
}
int SetSingleTapMode(uint32_t tap, int mode)
{
    FakeBus &b = bus();
    if (int r = b.call("SetSingleTapMode(" + std::to_string(tap) + "," + std::to_string(mode) + ")", "SetSingleTapMode"))
        return r;
    // Mode 1 accepts taps 1 to 4 and leaves the state alone otherwise; any other mode clears the
    // tap, whatever number was passed.
    if (mode == 1) {
        if (tap < 1 || tap > 4)
            return 5303;
        b.singleTap = static_cast<int>(tap);
        b.singleTapMode = 1;
    } else {
        b.singleTap = 0;
        b.singleTapMode = 0;
    }
    return 0;
}
void SetIAMode(int mode)
{
    // There is no result to return, so an armed failure is used up here but the mode still
    // changes.
    bus().call("SetIAMode(" + std::to_string(mode) + ")", "SetIAMode");
    bus().iaMode = mode == 1;
}
int GetIAMode() { return bus().iaMode; }
void SetFastMode(int on)
{
    bus().call("SetFastMode(" + std::to_string(on) + ")", "SetFastMode");
    bus().fastMode = on != 0;
}
int GetFastMode() { return bus().fastMode; }
int FastModeSync() { return bus().call("FastModeSync", "FastModeSync"); }

// Stages a level for the next scan: 0 low, 1 high, -1 released. Without immediate access a second
// drive of the same pin before that scan replaces the first.
int drive(const char *name, const char *pin, int level, bool logLevel = false)
{
    FakeBus &b = bus();
    const std::string args = std::string(pin) + (logLevel ? "," + std::to_string(level) : "");
    if (int r = b.call(std::string(name) + "(" + args + ")", name))
        return r;
    int *p = b.pending(b.variableOf(pin));
    if (!p)
        return 10;
    *p = level;
    if (b.iaMode)
        b.scan();
    return 0;
}
int DriveLow(const char *pin) { return drive("DriveLow", pin, 0); }
int DriveHigh(const char *pin) { return drive("DriveHigh", pin, 1); }
int HighZ(const char *pin) { return drive("HighZ", pin, -1); }
int DriveVar(const char *pin, int level) { return drive("DriveVar", pin, level ? 1 : 0, true); }
int GetVar(const char *pin, int *code)
{
    FakeBus &b = bus();
    *code = b.call(std::string("GetVar(") + pin + ")", "GetVar");
    if (*code)
        return -1;
    // The scan captures before it applies, so the answer is the state left by the previous scan.
    // With SCL high, an immediate DriveLow captures 1 and then pulls the line down; the GetVar
    // after it captures 0.
    if (b.iaMode)
        b.scan();
    const std::string var = b.variableOf(pin);
    if (var != b.sclVariable && var != b.sdaVariable) {
        auto captured = b.otherCaptured.find(var);
        return captured == b.otherCaptured.end() ? 1 : captured->second;
    }
    return var == b.sclVariable ? b.capturedScl : b.capturedSda;
}
int AccessBoard()
{
    if (int r = bus().call("AccessBoard", "AccessBoard"))
        return r;
    bus().scan();
    return 0;
}
int AccessTap(int tap)
{
    if (int r = bus().call("AccessTap(" + std::to_string(tap) + ")", "AccessTap"))
        return r;
    bus().scan();
    return 0;
}
// Keeps the answer alive after GetVarByAlias returns; the next successful lookup overwrites it.
std::string aliasAnswer;
const char *GetVarByAlias(const char *pin, int *code)
{
    FakeBus &b = bus();
    *code = b.call(std::string("GetVarByAlias(") + pin + ")", "GetVarByAlias");
    if (*code)
        return "";
    auto found = b.aliases.find(pin);
    if (found == b.aliases.end()) {
        b.lastText = std::string("unknown variable '") + pin + "'";
        b.lastCode = *code = 10;
        return "";
    }
    aliasAnswer = found->second;
    return aliasAnswer.c_str();
}
// The board name is only logged; the tap is looked up by device alone.
int GetDeviceTap(const char *board, const char *device, int *code)
{
    FakeBus &b = bus();
    *code = b.call(std::string("GetDeviceTap(") + board + "," + device + ")", "GetDeviceTap");
    if (*code)
        return 0;
    auto found = b.deviceTaps.find(device);
    if (found == b.deviceTaps.end()) {
        b.lastText = "unknown device";
        b.lastCode = *code = 11;
        return 0;
    }
    return found->second;
}
int PrepareMultiScan(uint32_t steps, const char *list)
{
    FakeBus &b = bus();
    if (int r = b.call("PrepareMultiScan(" + std::to_string(steps) + "," + list + ")", "PrepareMultiScan"))
        return r;
    // A planned -2 means that the step stages nothing, unlike -1, which releases the pin. Captures
    // of the two bus lines are interleaved: SCL of step s at 2s, SDA at 2s+1.
    b.planScl.assign(steps, -2);
    b.planSda.assign(steps, -2);
    b.planCaptured.assign(steps * 2, 1);
    b.planOther.clear();
    b.planOtherCaptured.clear();
    for (const char *p = list; *p;) {
        const char *end = std::strchr(p, ',');
        const std::string var = b.variableOf(std::string(p, end ? end - p : std::strlen(p)));
        // The pending() call does two jobs: it rejects unknown variables and creates the entry
        // that scan() walks, without which the variable would not be captured.
        if (!var.empty() && var != b.sclVariable && var != b.sdaVariable && b.pending(var)) {
            b.planOther[var].assign(steps, -2);
            b.planOtherCaptured[var].assign(steps, -1);
        }
        if (!end)
            break;
        p = end + 1;
    }
    return 0;
}
int planDrive(const char *pin, uint32_t first, uint32_t count, int level)
{
    FakeBus &b = bus();
    const std::string var = b.variableOf(pin);
    auto other = b.planOther.find(var);
    std::vector<int> &plan = var == b.sclVariable ? b.planScl : other != b.planOther.end() ? other->second : b.planSda;
    // The range must end within the prepared steps: of 8 steps, first 6 with count 2 fits, count 3
    // returns 2.
    if (first + count > plan.size())
        return 2;
    for (uint32_t i = first; i < first + count; ++i)
        plan[i] = level;
    return 0;
}
int DriveVarMultiScan(const char *pin, uint32_t first, uint32_t count, int level)
{
    if (int r = bus().call(std::string("DriveVarMultiScan(") + pin + ")", "DriveVarMultiScan"))
        return r;
    return planDrive(pin, first, count, level ? 1 : 0);
}
int HighZMultiScan(const char *pin, uint32_t first, uint32_t count)
{
    if (int r = bus().call(std::string("HighZMultiScan(") + pin + ")", "HighZMultiScan"))
        return r;
    return planDrive(pin, first, count, -1);
}
int AccessBoardMultiScan(uint32_t steps, uint32_t chains)
{
    FakeBus &b = bus();
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", chains);
    if (int r = b.call("AccessBoardMultiScan(" + std::to_string(steps) + "," + hex + ")", "AccessBoardMultiScan"))
        return r;
    // Each step stages its plan and then scans, so its capture still shows the lines before its
    // own drives. A level planned for step 3 is first seen in the capture of step 4.
    for (uint32_t s = 0; s < steps && s < b.planScl.size(); ++s) {
        if (b.planScl[s] != -2)
            b.pendingScl = b.planScl[s];
        if (b.planSda[s] != -2)
            b.pendingSda = b.planSda[s];
        for (auto &[var, plan] : b.planOther)
            if (plan[s] != -2)
                *b.pending(var) = plan[s];
        b.scan();
        b.planCaptured[2 * s] = b.capturedScl;
        b.planCaptured[2 * s + 1] = b.capturedSda;
        for (auto &[var, captured] : b.planOtherCaptured) {
            auto found = b.otherCaptured.find(var);
            captured[s] = found == b.otherCaptured.end() ? 1 : found->second;
        }
    }
    return 0;
}
int GetVarMultiScan(const char *pin, uint32_t step, int *code)
{
    FakeBus &b = bus();
    *code = b.call("GetVarMultiScan", "GetVarMultiScan");
    if (*code)
        return -1;
    // With 4 prepared steps there are 8 entries: step 3 reaches index 7 and passes, step 4 would
    // need 9 and is refused.
    if (2 * step + 1 >= b.planCaptured.size()) {
        *code = 2;
        return -1;
    }
    if (auto other = b.planOtherCaptured.find(b.variableOf(pin)); other != b.planOtherCaptured.end())
        return other->second[step];
    return b.planCaptured[2 * step + (b.variableOf(pin) == b.sclVariable ? 0 : 1)];
}

// Filled by position like the real table; the last slot, the chain check there, is null here.
const pelvarn::Runtime kTable{SetLastError, GetLastError,    GetBoardList, GetSingleTapMode, SetSingleTapMode,
                              SetIAMode,    GetIAMode,       SetFastMode,  GetFastMode,      FastModeSync,
                              DriveLow,     DriveHigh,       HighZ,        DriveVar,         GetVar,
                              AccessBoard,  AccessTap,       GetVarByAlias, GetDeviceTap,    PrepareMultiScan,
                              DriveVarMultiScan, HighZMultiScan, AccessBoardMultiScan, GetVarMultiScan, nullptr};

} // namespace

FakeBus::FakeBus()
{
    // Variable names map to themselves too, so pending() and the lookups accept either form.
    aliases = {{"SCL", sclVariable}, {"SDA", sdaVariable}, {sclVariable, sclVariable}, {sdaVariable, sdaVariable}};
    deviceTaps = {{"U1", 1}};
    current = this;
}

FakeBus::~FakeBus()
{
    // A newer FakeBus may have taken over; destroying the older one must not disconnect it.
    if (current == this)
        current = nullptr;
}

FakeBus &bus() { return *current; }
const pelvarn::Runtime &fakeRuntime() { return kTable; }

std::string FakeBus::variableOf(const std::string &pin) const
{
    // A name without an alias is taken as the variable itself.
    auto found = aliases.find(pin);
    return found == aliases.end() ? pin : found->second;
}

int *FakeBus::pending(const std::string &var)
{
    if (var == sclVariable)
        return &pendingScl;
    if (var == sdaVariable)
        return &pendingSda;
    // Any other variable the project knows (an alias target or a device's variable).
    bool known = false;
    // Searches the alias targets, not the keys, because var is already a resolved name.
    for (const auto &[alias, target] : aliases)
        known = known || target == var;
    if (!known)
        return nullptr;
    if (!otherPending.count(var))
        otherPending[var] = -2;
    return &otherPending[var];
}

int FakeBus::call(const std::string &text, const std::string &name)
{
    // Logged before the failure check, so failed calls appear in the log as well.
    calls.push_back(text);
    if (hook) {
        // The hook is taken out before it runs, so it fires once and may make run-time calls or
        // install a successor. Running ahead of the failure check, it can arm a failure for this
        // very call.
        auto once = std::move(hook);
        hook = nullptr;
        once(name);
    }
    if (!failName.empty() && failName == name) {
        // With failSkip 2 the first two matching calls succeed and the third fails; clearing the
        // name then lets later calls through.
        if (failSkip > 0) {
            --failSkip;
            return 0;
        }
        failName.clear();
        lastText = "fake failure of " + name;
        lastCode = failCode;
        return failCode;
    }
    return 0;
}

void FakeBus::settle()
{
    auto notify = [this](int newScl, int newSda) {
        // Records the data level at each rising clock edge, which is the bit a receiver would
        // sample.
        if (!scl && newScl)
            sclRises.push_back(newSda);
        scl = newScl;
        sda = newSda;
        monitor.lines(scl, sda);
        for (auto &s : slaves)
            s->lines(scl, sda);
    };
    // The data line is wired-AND: one participant pulling low is enough, and it reads 1 only when
    // nobody does.
    auto sdaLevel = [this] {
        bool low = sdaDrive == 0;
        for (auto &s : slaves)
            low = low || s->sdaDrive() == 0;
        return low ? 0 : 1;
    };
    // The clock moves first, with the old data level, so when one scan changes both lines the
    // slaves see the edge before the data change.
    const int newScl = sclDrive == 0 ? 0 : 1;
    if (newScl != scl)
        notify(newScl, sda);
    // A slave may change its own drive in response to a line change, so the level is worked out
    // again until it is stable, for at most four rounds.
    for (int i = 0; i < 4; ++i) {
        const int newSda = sdaLevel();
        if (newSda == sda)
            break;
        notify(scl, newSda);
    }
}

void FakeBus::scan()
{
    ++scans;
    scannedTaps.push_back(singleTapMode ? singleTap : 0);
    // Captures come before the staged levels are applied, so a scan never sees the effect of its
    // own drives.
    capturedScl = scl;
    capturedSda = sda;
    for (auto &[var, pending] : otherPending) {
        auto drive = otherDrive.find(var);
        const int driven = drive == otherDrive.end() ? -1 : drive->second;
        auto input = otherInput.find(var);
        // The scan counter has already been raised, so inputAt gets 0 for the first scan. It takes
        // precedence over otherInput, and a pin with neither reads 1.
        const int released = inputAt ? inputAt(var, scans - 1) : input == otherInput.end() ? 1 : input->second;
        // A driven level hides the input; the input shows only while the pin is released or was
        // never driven.
        otherCaptured[var] = driven >= 0 ? driven : released;
        if (pending != -2)
            otherDrive[var] = pending;
        pending = -2;
    }
    if (pendingScl != -2)
        sclDrive = pendingScl;
    if (pendingSda != -2)
        sdaDrive = pendingSda;
    // Only the staging is cleared; the drives persist, so a line keeps its level over later scans.
    pendingScl = pendingSda = -2;
    settle();
}
