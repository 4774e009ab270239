// The functional-test scan interface's pin access: drive, high-Z and read by variable name, the
// scan executor with the safe way into EXTEST (PRELOAD first), single-TAP mode, scans and the
// selection of a configuration.
#include "vexastate.h"

#include "viz/vizdatabase.h"

#include <cstdlib>
#include <cstring>

namespace {

// A value that is neither low nor high by these two tests, such as an empty one, makes controlCell
// leave the cell alone.
bool isLow(const std::string &v)
{
    return v == "0" || v == "L" || v == "l";
}

bool isHigh(const std::string &v)
{
    return v == "1" || v == "H" || v == "h";
}

// A single-cell value (a value buffer of 4 characters): 0 or the VIZ status.
int readCell(bool captured, const char *configuration, const std::string &variable, std::string &value)
{
    VexaState &s = vexa();
    char buffer[4] = {};
    const int r = captured ? Viz_GetCapturedValue(s.vizHandle, configuration, variable.c_str(), buffer, sizeof buffer)
                           : Viz_GetDrivenValue(s.vizHandle, configuration, variable.c_str(), buffer, sizeof buffer);
    if (r != 0)
        return vexaVizStatus(r);
    // strnlen stops after four characters even if the buffer was filled without a terminator. On
    // failure the caller's value stays unchanged.
    value.assign(buffer, strnlen(buffer, sizeof buffer));
    return 0;
}

// Only status 10 gets the long explanation; each status is returned unchanged so that the caller
// can store it. The variable must still have its suffix for the hint to work.
int failWithReport(int status, const std::string &variable)
{
    if (status == 10)
        vexaBadVariableReport(variable);
    return status;
}

int parallelVariable(const std::string &name)
{
    vexaAddError("ICT Variable name: ", name);
    return 5226;
}

// Changes the control cell of a variable: disable (true) or enable its output. 101 when a disable
// wrote the cell, 0 otherwise, or a VIZ status.
int controlCell(const std::string &name, bool disable)
{
    VexaState &s = vexa();
    if (vexaIsParallelVariable(name))
        return parallelVariable(name);
    s.controlBuffer = name + "_C";
    std::string off, now;
    // The value in "ER" is taken as the one that switches the output off. Failing to read it means
    // there is no control cell, which is no error, so the messages are cleared.
    if (readCell(false, "ER", s.controlBuffer, off) != 0) {
        Viz_ClearTexts(s.vizHandle);
        return 0; // no control cell
    }
    // The cell is known to exist by now, so a failure here is a real one and is reported.
    if (const int r = readCell(false, s.currentConfig.c_str(), s.controlBuffer, now))
        return failWithReport(r, s.controlBuffer);
    const char *write = nullptr;
    // Disabling writes the off value, and only if the cell does not hold it yet: off "0" and now
    // "1" writes "0".
    if (disable) {
        if (isLow(off) && isHigh(now))
            write = "0";
        else if (isHigh(off) && isLow(now))
            write = "1";
    } else {
        // Enabling writes the opposite of the off value, and only if the cell still holds it: off
        // "0" and now "0" writes "1".
        if (isLow(off) && isLow(now))
            write = "1";
        else if (isHigh(off) && isHigh(now))
            write = "0";
    }
    // The cell is already as wanted, or its value is neither high nor low. The 0 tells vexa_HighZ
    // and vexa_GetVar that no scan is needed for it.
    if (!write)
        return 0;
    if (const int r = Viz_SetVariableValue(s.vizHandle, s.currentConfig.c_str(), s.controlBuffer.c_str(), write))
        return failWithReport(vexaVizStatus(r), s.controlBuffer);
    return disable ? 101 : 0;
}

// Drives 0 or 1; 1 when nothing is to be done for a special name.
int driveValue(const std::string &name, int value, bool &special)
{
    VexaState &s = vexa();
    special = false;
    if (name == "VEXA_PU" && value == 1) {
        special = true;
        return 0;
    }
    // The name has no cell to write: 0 is accepted as already true and 1 is refused with 13. The
    // special flag is set in both cases, but drive() looks at the status first.
    if (name == "VEXA_PD") {
        special = true;
        return value == 0 ? 0 : 13;
    }
    if (vexaIsParallelVariable(name))
        return parallelVariable(name);
    // The output is enabled first and the value set next, with no scan started in between by this
    // function; drive() scans once after both.
    if (const int r = controlCell(name, false))
        return r;
    s.nameBuffer = name + "_W";
    if (const int r = Viz_SetVariableValue(s.vizHandle, s.currentConfig.c_str(), s.nameBuffer.c_str(), value ? "1" : "0"))
        return failWithReport(vexaVizStatus(r), s.nameBuffer);
    return 0;
}

// Looks for a captured value under "_R", then "_S", then "_W", and takes the first that can be
// read. It starts no scan itself, so the value is that of the last capture.
int readValue(const std::string &name, int &value)
{
    VexaState &s = vexa();
    value = 0;
    if (name == "VEXA_PU" || name == "VEXA_PD") {
        value = name == "VEXA_PU" ? 1 : 0;
        return 0;
    }
    if (vexaIsParallelVariable(name))
        return parallelVariable(name);
    std::string text;
    s.nameBuffer = name + "_R";
    int r = readCell(true, s.currentConfig.c_str(), s.nameBuffer, text);
    // A capture whose scan lost bits has no value under any of the names.
    if (r == static_cast<int>(kVizChainBroken))
        return r;
    // The self monitoring cell is tried only outside iaMode.
    if (r != 0 && !s.iaMode) {
        s.nameBuffer = name + "_S";
        r = readCell(true, s.currentConfig.c_str(), s.nameBuffer, text);
    }
    // Only SAMPLE lets the drive cell stand in for a read cell. It is the last name to try, so its
    // failure is the one explained to the user.
    if (r != 0 && s.currentConfig == "SAMPLE") {
        s.nameBuffer = name + "_W";
        r = readCell(true, s.currentConfig.c_str(), s.nameBuffer, text);
        if (r != 0)
            return failWithReport(r, s.nameBuffer);
    }
    if (r != 0)
        return r;
    // Failed attempts under the earlier names may have left messages that do not belong to a
    // successful read.
    Viz_ClearTexts(s.vizHandle);
    value = std::atoi(text.c_str());
    return 0;
}

// Device table queries.
bool tapHasDevice(uint32_t tap)
{
    // None of these queries tests the table pointer, so a caller must make sure that deviceTable
    // is set.
    for (const varDevice &d : vexa().deviceTable->devices)
        if (d.tap == tap)
            return true;
    return false;
}

bool tapHasSwitched(uint32_t tap)
{
    for (const varDevice &d : vexa().deviceTable->devices)
        if (d.tap == tap && d.switched)
            return true;
    return false;
}

// A TAP without devices counts as done, and so does each TAP once the whole switch is complete.
bool tapAllDone(uint32_t tap)
{
    const VexaDeviceTable &t = *vexa().deviceTable;
    if (t.switchComplete)
        return true;
    for (const varDevice &d : t.devices)
        if (d.tap == tap && !d.done)
            return false;
    return true;
}

bool tapHasExtestNotDone(uint32_t tap)
{
    for (const varDevice &d : vexa().deviceTable->devices)
        if (d.tap == tap && !d.done && d.instruction == "EXTEST")
            return true;
    return false;
}

bool anyDone()
{
    for (const varDevice &d : vexa().deviceTable->devices)
        if (d.done)
            return true;
    return false;
}

void markTapSwitched(uint32_t tap)
{
    for (varDevice &d : vexa().deviceTable->devices)
        if (d.tap == tap)
            d.switched = 1;
}

void markAllSwitchedAndDone()
{
    VexaDeviceTable &t = *vexa().deviceTable;
    for (varDevice &d : t.devices)
        d.switched = d.done = 1;
    // Makes vexaComputeSwitchState answer 3 without going through the devices.
    t.switchComplete = 1;
}

// Copies the data EXTEST will drive into the "CHAIN" variable of PRELOAD.
int chainIntoPreload()
{
    VexaState &s = vexa();
    // One character more than the data can take, so a full chain still has a terminator. PRELOAD
    // has to hold these values before its scan, or the cells would drive old data as soon as
    // EXTEST takes effect.
    std::vector<char> buffer(kChainDataSize + 1, '\0');
    if (const int r =
            Viz_GetDrivenValue(s.vizHandle, "EXTEST", "CHAIN", buffer.data(), static_cast<int>(buffer.size())))
        return vexaVizStatus(r);
    s.chainData.assign(buffer.data(), strnlen(buffer.data(), kChainDataSize));
    if (const int r = Viz_SetVariableValue(s.vizHandle, "PRELOAD", "CHAIN", s.chainData.c_str()))
        return vexaVizStatus(r);
    return 0;
}

// Gives the device the instruction it has in the configuration named by from, so "PRELOAD" and
// then "EXTEST" move it step by step.
int setDeviceInstruction(const varDevice &d, const char *from)
{
    VexaState &s = vexa();
    const char *instruction = nullptr;
    if (const int r = Viz_GetDeviceInstruction(s.vizHandle, d.genId.c_str(), from, &instruction))
        return vexaVizStatus(r);
    const std::string name = instruction ? instruction : "";
    if (const int r = Viz_SetInstruction(s.vizHandle, d.fullName.c_str(), d.genId.c_str(), name.c_str(),
                                         s.currentConfig.c_str()))
        return vexaVizStatus(r);
    // Later calls pass "_UC" as the present configuration, so each one goes on from what the call
    // before left selected.
    s.currentConfig = "_UC";
    return 0;
}

// Brings the EXTEST devices of one TAP into EXTEST through PRELOAD.
int switchTap(uint32_t tap, bool tapByTap, bool &first)
{
    VexaState &s = vexa();
    // The data covers the whole chain, so one copy serves all TAPs of a run; the flag belongs to
    // the caller and stays set if the copy fails.
    if (first) {
        if (const int r = chainIntoPreload())
            return r;
        first = false;
    }
    // Collected before the loop sets done, because the same test would find none of these devices
    // for the EXTEST step.
    std::vector<varDevice *> devices;
    for (varDevice &d : s.deviceTable->devices)
        if (d.tap == tap && !d.done && d.instruction == "EXTEST")
            devices.push_back(&d);
    for (varDevice *d : devices) {
        if (const int r = setDeviceInstruction(*d, "PRELOAD"))
            return r;
        d->done = 1;
    }
    if (tapByTap && Viz_SetSingleTapMode(s.vizHandle, static_cast<int>(tap), 1) != 0)
        return vexaVizStatus(7);
    // The result is held until single-TAP mode has been left, so a failed scan does not leave the
    // mode on.
    const int scanned = Viz_ScanConfiguration(s.vizHandle, "_UC");
    if (tapByTap)
        Viz_SetSingleTapMode(s.vizHandle, 0, 0);
    if (scanned != 0)
        return vexaVizStatus(scanned);
    // This only selects EXTEST; the scan at the end of executor() brings it to the devices.
    for (varDevice *d : devices)
        if (const int r = setDeviceInstruction(*d, "EXTEST"))
            return r;
    markTapSwitched(tap);
    return 0;
}

int switchTapByTap(bool variantB)
{
    VexaState &s = vexa();
    // iaMode is forced on for the run and put back at the end, so no early return may be added in
    // between.
    const bool ia = s.iaMode;
    s.iaMode = true;
    bool first = true;
    int result = 0;
    // TAP numbers start at 1, and the loop ends at the first failure.
    for (uint32_t t = 1; t <= s.deviceTable->highestTap && result == 0; ++t)
        if (tapHasExtestNotDone(t))
            result = switchTap(t, true, first);
    // TAPs that needed no PRELOAD step are marked here, since otherwise the state could never get
    // past 1. The changed flag makes executor() set the configuration again before its scan.
    if (result == 0 && variantB)
        for (uint32_t t = 1; t <= s.deviceTable->highestTap; ++t)
            if (!tapHasSwitched(t)) {
                markTapSwitched(t);
                s.instructionsChanged = true;
            }
    // Leaving single-TAP mode clears the result: the switch's own result and text stay.
    const int kept = s.lastResult;
    const std::string keptText = s.errorText;
    vexa_SetSingleTapMode(0, 0);
    s.lastResult = kept;
    s.errorText = keptText;
    s.iaMode = ia;
    return result;
}

// The scan executor. The modes differ only in what a parallel tester would do around the scan;
// none is attached here, so all run the same boundary-scan steps.
int executor(int mode)
{
    (void)mode;
    VexaState &s = vexa();
    if (!s.vizHandle)
        return 7;
    // Without a device table there is nothing to decide from, so the configuration is scanned
    // directly. The state used is the one stored by the last vexaComputeSwitchState call.
    if (s.deviceTable) {
        const uint32_t state = s.switchState;
        if (s.singleTapOn) {
            if (!tapAllDone(s.singleTap) && tapHasExtestNotDone(s.singleTap)) {
                // The mode is already on for this TAP, so switchTap is told not to handle it;
                // otherwise it would turn the user's setting off after its scan.
                bool first = true;
                if (const int r = switchTap(s.singleTap, false, first))
                    return r;
            }
            if (!tapHasSwitched(s.singleTap)) {
                markTapSwitched(s.singleTap);
                s.instructionsChanged = true;
            }
        } else if (s.currentConfig == "_UC" && state <= 2) {
            if (const int r = switchTapByTap(true))
                return r;
        } else if (s.currentConfig == "EXTEST" && state == 0) {
            // If some device is already done, for instance one whose instruction was never EXTEST,
            // the others go TAP by TAP. If none is, one PRELOAD scan serves the whole chain.
            if (anyDone()) {
                if (const int r = switchTapByTap(false))
                    return r;
            } else {
                if (const int r = chainIntoPreload())
                    return r;
                if (const int r = Viz_ScanConfiguration(s.vizHandle, "PRELOAD"))
                    return vexaVizStatus(r);
            }
            markAllSwitchedAndDone();
        } else if (s.currentConfig == "EXTEST" && (state == 1 || state == 2)) {
            if (const int r = switchTapByTap(false))
                return r;
        }
    }
    if (s.instructionsChanged) {
        if (const int r = Viz_SetConfiguration(s.vizHandle, s.currentConfig.c_str()))
            return vexaVizStatus(r);
        // Cleared only after the call succeeded, so a failure is tried again on the next scan.
        s.instructionsChanged = false;
    }
    // After a switch this scan is the one that takes the devices into EXTEST. The name is read
    // again here because setDeviceInstruction may have made "_UC" current.
    if (const int r = Viz_ScanConfiguration(s.vizHandle, s.currentConfig.c_str()))
        return vexaVizStatus(r);
    vexaComputeSwitchState();
    return 0;
}

// Runs the executor with the drive-only flag set around it when fastKind asks for it.
int driveScan(int mode)
{
    VexaState &s = vexa();
    if (s.fastKind == 2)
        Viz_SetDriveOnly(s.vizHandle, 1);
    // The result is held so that the flag is taken back after a failed scan too.
    const int r = executor(mode);
    if (s.fastKind == 2)
        Viz_SetDriveOnly(s.vizHandle, 0);
    return r;
}

// 8, clear, 7, 202: 0 when the project is ready for a pin operation.
int preconditions()
{
    VexaState &s = vexa();
    if (!s.initialised)
        return 8;
    vexaClearResult();
    if (!s.vizHandle)
        return 7;
    if (s.noConfig)
        return 202;
    return 0;
}

int drive(const char *name, int value)
{
    VexaState &s = vexa();
    if (const int r = preconditions())
        return vexaStore(r);
    bool special = false;
    if (const int r = driveValue(vexaResolveName(name), value, special))
        return vexaStore(r);
    // Outside iaMode the new value waits in the configuration until a later scan, such as
    // vexa_AccessBoard.
    if (special || !s.iaMode)
        return vexaStore(0);
    return vexaStore(driveScan(2));
}

} // namespace

extern "C" {

int vexa_DriveLow(const char *name)
{
    return drive(name, 0);
}

int vexa_DriveHigh(const char *name)
{
    return drive(name, 1);
}

int vexa_HighZ(const char *name)
{
    VexaState &s = vexa();
    if (const int r = preconditions())
        return vexaStore(r);
    int r = controlCell(vexaResolveName(name), true);
    // Anything but 101 is final: 0 means that nothing was written, other values are errors. 101 is
    // internal and is replaced by the result of the scan.
    if (r != 101)
        return vexaStore(r);
    return vexaStore(s.iaMode ? driveScan(3) : 0);
}

// Returns -1 if the project is not ready and 0 for other failures, so a low pin and an error can
// be told apart only through *code. Outside iaMode it reads the last capture and does not scan.
int vexa_GetVar(const char *name, int *code)
{
    VexaState &s = vexa();
    auto fail = [&](int r, int value) {
        vexaStore(r);
        if (code)
            *code = r;
        return value;
    };
    if (const int r = preconditions())
        return fail(r, -1);
    const std::string n = vexaResolveName(name);
    if (s.iaMode && n != "VEXA_PU" && n != "VEXA_PD") {
        // The output is switched off first, so that the read shows the net and not the pin's own
        // drive.
        const int r = controlCell(n, true);
        if (r != 0 && r != 101)
            return fail(r, 0);
        if (r == 101) {
            const int scanned = vexaIsParallelVariable(n) ? executor(3) : driveScan(0);
            if (scanned)
                return fail(scanned, 0);
        }
        // A second scan is needed because boundary scan captures before it updates: the first scan
        // still sees the pins with the output on.
        if (const int scanned = executor(1))
            return fail(scanned, 0);
    }
    int value = 0;
    if (const int r = readValue(n, value))
        return fail(r, 0);
    return fail(0, value);
}

int vexa_AccessBoard()
{
    VexaState &s = vexa();
    if (const int r = preconditions())
        return vexaStore(r);
    return vexaStore(executor(s.fastKind == 1 ? 2 : 0));
}

int vexa_FastModeSync()
{
    VexaState &s = vexa();
    if (!s.initialised)
        return vexaStore(8);
    Viz_SetDriveOnly(s.vizHandle, 1);
    const int r = executor(2);
    // The flag stays set for other kinds: with fastKind 1 later scans go on as drive-only.
    if (s.fastKind == 0 || s.fastKind == 2)
        Viz_SetDriveOnly(s.vizHandle, 0);
    return vexaStore(r);
}

// Turning the mode on needs a device table with at least one device on the TAP. Changing from one
// TAP to another needs no step through off, and values of on other than 0 and 1 succeed without
// effect.
int vexa_SetSingleTapMode(uint32_t tap, int on)
{
    VexaState &s = vexa();
    if (!s.initialised)
        return vexaStore(8);
    vexaClearResult();
    if (on == 1) {
        if (!s.deviceTable || !tapHasDevice(tap))
            return vexaStore(5303);
        if (s.singleTapOn && s.singleTap == tap)
            return vexaStore(0);
        vexaStore(Viz_SetSingleTapMode(s.vizHandle, static_cast<int>(tap), 1));
        s.singleTapOn = true;
        s.singleTap = tap;
    } else if (on == 0) {
        if (!s.singleTapOn)
            return vexaStore(0);
        vexaStore(Viz_SetSingleTapMode(s.vizHandle, 0, 0));
        s.singleTapOn = false;
        s.singleTap = 0;
    } else {
        return vexaStore(0);
    }
    vexaComputeSwitchState();
    // vexaComputeSwitchState does not touch the stored result, so this is still the status of the
    // mode change.
    return s.lastResult;
}

int vexa_Scan()
{
    VexaState &s = vexa();
    if (const int r = preconditions())
        return vexaStore(r);
    return vexaStore(executor(s.iaMode ? 2 : 0));
}

int vexa_SetConfig(const char *name)
{
    VexaState &s = vexa();
    if (!s.initialised)
        return vexaStore(8);
    vexaClearResult();
    if (!s.vizHandle)
        return vexaStore(7);
    if (!name)
        return vexaStore(2105);
    // A configuration cannot be changed while single-TAP mode is on; the mode has to be left
    // first.
    if (s.singleTapOn)
        return vexaStore(5300);
    if (const int r = Viz_SetConfiguration(s.vizHandle, name))
        return vexaStore(vexaVizStatus(r));
    // Taken over only after the call succeeded, so a refused name leaves the present configuration
    // selected.
    s.currentConfig = name;
    return vexaStore(0);
}

} // extern "C"
