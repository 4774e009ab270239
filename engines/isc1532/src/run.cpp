// The execution run of an instance: controller set-up, the start streams, the devices of every
// tester channel driven through the procedures of their action (flows, blocks, activities and
// loops), the read-back evaluation, the finish streams and the report.
#include "pending.h"

#include "messages.h"
#include "outputwriter.h"
#include "scanlayer.h"
#include "streams.h"

#include <tovrel.h>

#include <chaincapture/chaincapture.h>
#include <qvplatform/clock.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <strings.h>

namespace zolvane {

// The run state of one device on one channel.
struct DeviceRunState {
    uint32_t result = 0; // 0 passed, 1 compare failure, 8 stopped on a failure, 16 not blank
    uint32_t bits = 0;   // 0x8 failed, 0x10 stop, 0x20 data left over, 0x80 ISC mode
    uint32_t phase = 1;  // 1 before ISC mode, 2 enable, 4 ISC mode, 64 disable or error exit, 128 out of
                         // ISC mode, 256 finished
    // Procedure cycles of the channel: a selected procedure waits for a cycle of its phase, and
    // runs in it unless the device is held for a partner that has a procedure of the same name ahead.
    bool selected = false, running = false, held = false;
    // Wait point: the activity of the block (from the current one on) with the longest wait, where
    // the device waits for the other devices of its channel; -1 none chosen, -2 none in the pass.
    int32_t waitPoint = -1;
    bool parked = false; // at its wait point while others go on: left out of this step
    bool built = false;  // the step strings of s.act are built
    DeviceRecord *device = nullptr;
    const IscActionEntry *action = nullptr;
    int32_t procedure = -1; // -5: the error-exit procedure
    const std::vector<IscFlow> *flows = nullptr;
    std::string procedureName, procedureData;
    size_t flow = 0, block = 0, activity = 0;
    uint32_t passesLeft = 0;
    bool blockOpen = false;
    const IscDataBlock *data = nullptr;
    std::map<int32_t, size_t> entriesTaken; // per entry kind: where the search for the next entry goes on
    const IscDataEntry *entry = nullptr;
    size_t vector = 0;
    // loop
    bool inLoop = false;
    size_t loopHead = 0, loopEnd = 0;
    uint32_t loopCounter = 0, loopSwitch = 0;
    uint32_t loopMode = 0; // 0x100 unconditional, 0x200 compare, 0x400 last pass
    bool loopFailure = false, loopAgain = false;
    uint32_t savedCrc = 0;
    size_t savedVector = 0;
    std::vector<BitString> loopVectors; // read-back vectors of the loop pass running
    std::vector<BitString> variables;
    uint32_t dataCrc = 0;
    bool crcComputed = false;
    uint32_t loaded = 0xFFFFFFFFu; // instruction in the device's IR
    // ISC mode as the opcodes loaded into the device say: ISC_ENABLE enters it, an opcode that
    // is (also) ISC_DISABLE leaves it, and so does the TAP reset before the run.
    bool inIscMode = false;
    // A scan of the channel did not reach the device or its TDO: nothing it captures is its own.
    bool chainLost = false;
    std::unique_ptr<OutputDataFile> output;
    bool flowFailureSent = false, failureSent = false;
    bool outputFailed = false; // the output file could not be written: the device has failed
    // A compare failed in the current flow: the device's action ends when the flow does (a flow
    // that stops on a failure ends it at once).
    bool flowFailed = false;
    // the step
    const IscActivity *act = nullptr;
    uint32_t instruction = IscInstr_Bypass;
    // expected and compare mask (1 = compare), and the mask of the evaluated bits that go to
    // the output file (1 = keep; all ones where a stream has none)
    BitString tdi, expected, mask, outputMask;
    bool hasUpdate = false, hasCapture = false;
};

namespace {

// The process-wide timer event and its tick counter. Runs of several instances may overlap in
// threads: the event is made and freed under its mutex (never while a run uses it), and each run
// counts ticks from the value it found at its start, so no run resets another's.
std::atomic<uint32_t> g_ticks{0};
std::mutex g_eventMutex;
uint16_t g_event = 0;
int g_runsUsingEvent = 0;
constexpr int64_t kTickPeriodUs = 700000;     // the event's period of 700 ms
std::atomic<int64_t> g_eventStartUs{-1};     // when the event was started (the suite's clock)

void tick(void *)
{
    ++g_ticks;
}

constexpr int kResultError = 2;

uint32_t deviceRegisterLength(const DeviceRecord &d, uint32_t instruction)
{
    const auto &table = d.setup.instructions;
    if (instruction < table.size() && table[instruction].dataRegisterLength)
        return table[instruction].dataRegisterLength;
    return 1;
}

const BitString &opcodeOf(const DeviceRecord &d, uint32_t instruction)
{
    const auto &table = d.setup.instructions;
    if (instruction < table.size() && table[instruction].hasOpcode)
        return table[instruction].opcode;
    return d.idleInstruction;
}

// A block reads the data file when a stream of its activities takes its value from it.
bool readsData(const IscFlowBlock &block)
{
    for (const IscActivity &a : block.activities) {
        if (a.dataStreams)
            return true;
        for (const IscCaptureStream &c : a.captures)
            if ((c.hasExpected && (c.expected.flags & IscStream_Data)) || (c.hasMask && (c.mask.flags & IscStream_Data)))
                return true;
    }
    return false;
}

// A device whose output file failed (first seen now) is failed with the writer's text as its
// reason; true when it is.
bool outputFailure(EngineContext *ctx, DeviceRunState &s)
{
    if (!s.output || !s.output->failed() || s.outputFailed)
        return false;
    s.outputFailed = true;
    sendError(ctx, "%s: %s", s.device->name.c_str(), s.output->failure().c_str());
    if (s.result == 0)
        s.result = 1;
    return true;
}

bool isFinished(const DeviceRunState &s)
{
    return s.phase == 256;
}

bool sameBits(const BitString &a, const BitString &b)
{
    if (a.bits != b.bits)
        return false;
    for (uint32_t i = 0; i < a.bits; ++i)
        if (a.get(i) != b.get(i))
            return false;
    return true;
}

// Whether loading the instruction is loading the table's instruction `which` (named `name`):
// the instruction itself, one of that name, or any instruction on its opcode (vendors give
// BYPASS, ISC_NOOP and ISC_DISABLE one opcode).
bool loadsInstruction(const DeviceRecord &d, uint32_t instruction, uint32_t which, const char *name)
{
    const auto &table = d.setup.instructions;
    if (instruction >= table.size())
        return false;
    if (strcasecmp(table[instruction].name.c_str(), name) == 0)
        return true;
    if (which >= table.size() || which == instruction)
        return false;
    return table[which].hasOpcode && table[instruction].hasOpcode && sameBits(table[which].opcode, table[instruction].opcode);
}

// Whether loading the instruction takes the device out of ISC mode (ISC_DISABLE or its opcode).
bool leavesIscMode(const DeviceRecord &d, uint32_t instruction)
{
    return loadsInstruction(d, instruction, IscInstr_Disable, "ISC_DISABLE");
}

bool entersIscMode(const DeviceRecord &d, uint32_t instruction)
{
    return loadsInstruction(d, instruction, IscInstr_Enable, "ISC_ENABLE");
}

// The instruction a device holds while it has nothing to shift: its bypass instruction; in ISC
// mode one that keeps it there (mid-flow a device must not leave ISC mode because it waits for
// another), the bypass instruction when it does, else IDCODE or USERCODE (read-only registers).
uint32_t idleInstructionOf(const DeviceRunState &s)
{
    const DeviceRecord &d = *s.device;
    if (!s.inIscMode || !leavesIscMode(d, IscInstr_Bypass))
        return IscInstr_Bypass;
    const auto &table = d.setup.instructions;
    if (IscInstr_Noop < table.size() && table[IscInstr_Noop].hasOpcode && !leavesIscMode(d, IscInstr_Noop))
        return IscInstr_Noop;
    for (const char *name : {"IDCODE", "USERCODE"})
        for (uint32_t i = IscInstr_Bypass + 1; i < table.size(); ++i)
            if (table[i].hasOpcode && strcasecmp(table[i].name.c_str(), name) == 0 && !leavesIscMode(d, i))
                return i;
    return IscInstr_Bypass;
}

// Bits [from, from + count) of a bit string as a text of 0 and 1 in shift order (bit 0 first).
std::string shiftOrderText(const BitString &bits, uint32_t from, uint32_t count)
{
    std::string text(count, '0');
    for (uint32_t i = 0; i < count && from + i < bits.bits; ++i)
        if (bits.get(from + i))
            text[i] = '1';
    return text;
}

// Whether two instructions of a device's table have one opcode.
bool sameOpcode(const IscInstruction &a, const IscInstruction &b)
{
    return a.hasOpcode && b.hasOpcode && sameBits(a.opcode, b.opcode);
}

// What a device's register captures under an instruction, as far as IEEE 1149.1 fixes it (shift
// order, added to known as one part, unknown where the device's own data stand): the bypass
// register (selectsBypassRegister) captures 0, the IDCODE register has 1 in its lowest bit.
void addKnownCapture(const DeviceRecord &d, uint32_t instruction, uint32_t length, chaincapture::DataKnown &known)
{
    const auto &table = d.setup.instructions;
    if (length == 1 && selectsBypassRegister(table, instruction, sameOpcode))
        known.add(chaincapture::bypass());
    else if (length == 32 && instruction < table.size() && strcasecmp(table[instruction].name.c_str(), "IDCODE") == 0)
        known.add(chaincapture::idcode(length));
    else
        known.addUnknown(length);
}

// ---- one run ---------------------------------------------------------------------------------

class Run {
public:
    Run(ZolvaneInstance &inst, SflHandle table) : inst_(inst), ctx_(inst.context), scan_(inst, table), table_(table) {}
    int run(const std::string &serialId);
    void startTicks() { lastTick_ = g_ticks.load(); }

    std::string highlightOn, highlightOff;

private:
    int setUp();
    void cleanUp();
    int schedule();
    void waitForAlarm(const std::vector<TesterChannel *> &channels);
    int stepChannel(TesterChannel &ch);
    // The named steps of stepChannel, in the run's order. kStepGoesOn: the step goes on.
    static constexpr int kStepGoesOn = -1;
    struct StepPlan {
        std::vector<uint32_t> instructions;
        bool irDue = false, update = false, capture = false;
        uint32_t tck = 0, us = 0;
    };
    void stopChannel(TesterChannel &ch);
    int nextActivities(TesterChannel &ch);
    void parkAtWaitPoints(TesterChannel &ch);
    int buildActivities(TesterChannel &ch);
    void describeStep(TesterChannel &ch);
    StepPlan planStep(TesterChannel &ch) const;
    int loadInstructions(TesterChannel &ch, int32_t tap, const std::vector<uint32_t> &instructions);
    int finishStep(TesterChannel &ch);
    int nextActivity(DeviceRunState &s);
    int selectNextProcedure(DeviceRunState &s);
    bool procedureRuns(DeviceRunState &s, const IscProcedure &proc, bool warn);
    int startChannelCycle(TesterChannel &ch);
    int32_t findDeviceWaitPoint(const IscFlowBlock &block, size_t from) const;
    int startFlow(DeviceRunState &s);
    int openBlock(DeviceRunState &s);
    int resolveValue(DeviceRunState &s, const IscStream &stream, BitString &value, bool capture);
    int buildDeviceScan(DeviceRunState &s);
    // The read-back of one device in a channel's captured string, with what evaluating it needs
    // after the device has gone on (a deferred read-back).
    struct ReadBack {
        DeviceRunState *state = nullptr;
        const IscActivity *act = nullptr;
        uint32_t at = 0, length = 0;
        BitString expected, mask, outputMask;
        bool inLoop = false;
        uint32_t loopMode = 0;
        bool deferred = false;
        bool inIscMode = false; // when the bits were captured
    };
    int evaluate(TesterChannel &ch, const ReadBack &rb, const BitString &channelCapture, bool controllerFailure);
    // A DR scan of a channel: its TDI string (the chain's data, without the lead bits), the
    // expected and mask strings of a compare in the controller, and what each part of the chain
    // captures as far as it is known (shift order: the devices and the other components between
    // them; the device's or component's name, "" for the fixed bits of the channel's pattern).
    struct DataScan {
        int32_t tap = 0;
        BitString dr, expected, mask;
        chaincapture::DataKnown known;           // what its capture is known to give, part by part
        std::vector<const std::string *> names; // each part's name (empty: the channel's fixed bits)
    };
    void joinChain(TesterChannel &ch, bool ir, const std::vector<uint32_t> &instructions, BitString &out,
                   DataScan *scan, std::vector<uint32_t> *irStarts);
    int shiftData(TesterChannel &ch, const DataScan &scan, bool compare, BitString &captured, bool &controllerFailure,
                  bool &lost);
    bool checkData(TesterChannel &ch, const DataScan &scan, const BitString &captured);
    int shiftStepData(TesterChannel &ch, const DataScan &scan);
    int waitAndRead(TesterChannel &ch, const StepPlan &plan, DataScan scan);
    int flushDeferred(TesterChannel &ch);
    void checkChain(TesterChannel &ch, const BitString &captured, const std::vector<uint32_t> &starts);
    void loseChain(TesterChannel &ch);
    static bool inStep(const DeviceRunState &s) { return s.act && !s.parked; }
    void endActivity(DeviceRunState &s);
    void failDevice(DeviceRunState &s, uint32_t result);
    void failAction(DeviceRunState &s);
    void closeOutput(DeviceRunState &s, int level);
    void writeOutput(DeviceRunState &s, const BitString &vector, int mode);
    void checkOutput(DeviceRunState &s);
    OutputSource source(const DeviceRunState &s) const;
    const IscFlow *currentFlow(const DeviceRunState &s) const
    {
        return s.flows && s.flow < s.flows->size() ? &(*s.flows)[s.flow] : nullptr;
    }
    void pollCaller();
    uint32_t options() const { return inst_.pcd.flags & 0xFFFF; }

    ZolvaneInstance &inst_;
    EngineContext *ctx_;
    ScanLayer scan_;
    SflHandle table_;
    bool autoBuffering_ = false;
    uint32_t lastTick_ = 0;
    bool deferredPending_ = false; // of the channel whose devices nextActivity steps
    BitString leadAndData_;         // what a data scan shifts in: the lead bits, then its data
    uint32_t steps_ = 0;
    struct PendingStep {
        DataScan scan;
        bool capture = false;
    };
    std::map<TesterChannel *, PendingStep> pending_;
    // A read-back left to the channel's next DR shift, which captures it while shifting the next
    // activity's data in (one scan instead of two).
    struct Deferred {
        bool pending = false;
        DataScan scan;
        std::vector<ReadBack> reads;
    };
    std::map<TesterChannel *, Deferred> deferred_;
};

int sflCall(EngineContext *ctx, SflHandle table, int32_t result, const char *format)
{
    if (result == 0)
        return 0;
    const char *reason = result == 1 ? SFL_OP(table, sfl_error_msg)() : messageText(27);
    sendError(ctx, format, reason ? reason : "");
    return kResultError;
}

int Run::setUp()
{
    ProgramControlData &pcd = inst_.pcd;
    RunRecord &run = inst_.run;
    // Both buffering bits: refused before the controller is touched.
    if ((pcd.flags & 0x3) == 0x3) {
        sendError(ctx_, "%s buffering %s", "", messageText(5));
        return kResultError;
    }
    if (pcd.flags & 0x200) {
        pcd.controllerClass = 2;
        pcd.interfaceType = 1;
        run.maxFrequency = 1000;
        run.runFlags |= 0x200;
        if (pcd.flags & 0x20)
            run.runFlags |= 0x100;
        return 0;
    }
    uint32_t type = 0;
    const int32_t r = SFL_OP(table_, sfl_get_controller_type)(&type);
    if (r != 0) {
        const char *reason = r == 1 ? SFL_OP(table_, sfl_error_msg)() : messageText(27);
        sendError(ctx_, "get controller type error: %s", reason ? reason : "");
        return kResultError;
    }
    const int32_t t = static_cast<int32_t>(type);
    int32_t cls = 0;
    switch (t) {
    case -1:
        sendError(ctx_, "%s", messageText(308));
        return kResultError;
    case 1: case 2: case 3: cls = 3; break;
    case 0: cls = 2; break;
    case 5: cls = 1; break;
    case 8: cls = 8; break;
    case 9: cls = 4; break;
    case 12: cls = 6; break;
    case 13: cls = 7; break;
    default:
        sendError(ctx_, "controller type \"%s\" %s", messageText(27), messageText(308));
        return kResultError;
    }
    pcd.controllerClass = cls;
    uint32_t itype = 0, a = 0, b = 0;
    if (SFL_OP(table_, sfl_get_interface_type)(&itype, &a, &b) == 1) {
        const char *reason = SFL_OP(table_, sfl_error_msg)();
        sendError(ctx_, "get interface type error: %s", reason ? reason : "");
        return kResultError;
    }
    pcd.interfaceType = itype >= 1 && itype <= 7 ? static_cast<int32_t>(itype) : -1;
    if ((pcd.flags & 0x20) && (cls == 1 || cls == 4 || cls == 6 || cls == 7 || cls == 8)) {
        sendError(ctx_, "%s: Ganging %s", "", messageText(27));
        return kResultError;
    }
    const int32_t ask = SFL_OP(table_, scan_set_buffering)(128);
    const bool available = (ask > 0 && pcd.interfaceType == 3) || ask < 0;
    if ((pcd.flags & 0x40) && available)
        run.runFlags |= 0x1;
    if (pcd.flags & 0x20)
        run.runFlags |= 0x100;
    if (!(pcd.flags & 0x3) && available) {
        pcd.flags |= 0x3;
        autoBuffering_ = true;
    }
    if (pcd.flags & 0x3) {
        const int32_t br = SFL_OP(table_, scan_set_buffering)((pcd.flags & 0x1) ? 1 : 0);
        if (br != 0 && !autoBuffering_) {
            sendError(ctx_, "%s Buffering %s", "", messageText(27));
            return kResultError;
        }
    }
    if (pcd.frequency == 0 || pcd.frequency > run.maxFrequency)
        pcd.frequency = run.maxFrequency;
    if (cls == 1 && pcd.interfaceType != 3) {
        run.maxFrequency = 400;
    } else if (run.maxFrequency > 0) {
        // A run without any frequency (no TAP, ZOLVANE or caller frequency) sets none.
        if (SFL_OP(table_, set_scan_frequency)(run.maxFrequency) == 1) {
            sendError(ctx_, "%s %s", "", messageText(308));
            return kResultError;
        }
        const SflControllerInfo *info = nullptr;
        if (SFL_OP(table_, sfl_get_controller_info)(&info) == 0 && info && (info->flags & 0x10000) && info->currentTck)
            run.maxFrequency = info->currentTck;
    }
    if ((pcd.flags & 0x20000) && (cls == 2 || cls == 3)) {
        uint32_t pod = 0;
        if (SFL_OP(table_, sfl_get_pod_type)(&pod) != 0 || pod != 1 || SFL_OP(table_, scan_flag_length)(0xFFFFFFFFu, 3) != 0) {
            sendError(ctx_, "%s POD 1247 mode switch failed", "");
            return kResultError;
        }
    }
    return 0;
}

void Run::cleanUp()
{
    ProgramControlData &pcd = inst_.pcd;
    if (!(pcd.flags & 0x200) && table_) {
        if (autoBuffering_)
            SFL_OP(table_, scan_set_buffering)(0);
        if (pcd.controllerClass == 1 && pcd.interfaceType != 3) {
            SFL_OP(table_, scan_set_tck_idle_state)(2);
            SFL_OP(table_, wait_tck)(1);
        }
    }
    if (autoBuffering_)
        pcd.flags &= ~0x3u;
    autoBuffering_ = false;
    ctx_->busy = 0;
}

int Run::run(const std::string &serialId)
{
    RunRecord &run = inst_.run;
    run.status = 0;
    run.runFlags = 0;
    run.compareFailures = 0;
    int result = setUp();
    if (result == 0) {
        sendStatus(ctx_, "Frequency                : %ld kHz", static_cast<long>(run.maxFrequency));
        sendStatus(ctx_, "%s", "");
        if ((inst_.pcd.flags & 0x80) && !(inst_.pcd.flags & 0x200) &&
            SFL_OP(table_, scan_set_tck_idle_state)(1) == 1) {
            sendError(ctx_, "%s %s", "", messageText(308));
            result = kResultError;
        }
    }
    if (result == 0) {
        sendLog(ctx_, "%s %s. Action %s", baseName(inst_.pcd.zolvaneFile).c_str(), messageText(523),
                inst_.pcd.action.c_str());
        if (scan_.resetUndeterminedTaps() || scan_.runScanItems(run.startList))
            result = kResultError;
    }
    if (result == 0 && (run.runFlags & 0x1) &&
        sflCall(ctx_, table_, SFL_OP(table_, clear_cmp_errors)(), "%s"))
        result = kResultError;
    if (result == 0) {
        // device states per channel record and ganged copy
        for (TesterChannel &c : run.channels)
            for (TesterChannel *g = &c; g; g = g->nextGanged.get()) {
                g->groupBits = 1;
                g->resultBits = 0;
                g->dataScans = 0;
                g->states.clear();
                for (int32_t d : g->devices) {
                    auto s = std::make_shared<DeviceRunState>();
                    s->device = &run.devices[static_cast<size_t>(d)];
                    s->device->serialId = serialId;
                    if (s->device->action >= 0)
                        s->action = &s->device->setup.actions[static_cast<size_t>(s->device->action)];
                    if (s->device->hasOutputFile && !(run.runFlags & 0x1) && !(inst_.pcd.flags & 0x40))
                        s->output = std::make_unique<OutputDataFile>(s->device->outputFile, serialId);
                    g->states.push_back(std::move(s));
                }
            }
        ctx_->busy = 1;
        result = schedule();
        if (result == 0 && scan_.runScanItems(run.finishList))
            result = kResultError;
    }
    for (TesterChannel &c : run.channels)
        for (TesterChannel *g = &c; g; g = g->nextGanged.get())
            if (g->alarm) {
                hrt_alarm_free(g->alarm);
                g->alarm = 0;
            }
    cleanUp();
    return result;
}

void Run::pollCaller()
{
    const uint32_t now = g_ticks.load();
    if (now == lastTick_ || steps_ == 0)
        return;
    lastTick_ = now;
    std::string text;
    for (const TesterChannel &c : inst_.run.channels)
        if (!c.progress.empty())
            text = c.progress;
    sendProgress(ctx_, static_cast<int32_t>(steps_), text.c_str());
    if (!(inst_.run.status & Run_Stopped) && ctx_->pollCallback && ctx_->pollCallback(ctx_->pollUserData) == 2) {
        inst_.run.status |= Run_Stopped;
        ctx_->busy = 3;
    }
}

int Run::schedule()
{
    RunRecord &run = inst_.run;
    std::vector<TesterChannel *> channels;
    for (TesterChannel &c : run.channels)
        for (TesterChannel *g = &c; g; g = g->nextGanged.get())
            if (!g->devices.empty())
                channels.push_back(g);
    size_t active = channels.size();
    // Channels run by groups (their devices' phases): the run's group mask starts with the first
    // and widens once the channels outside it have been passed over as often as there are
    // active channels, so that the channels enter and leave ISC mode together where they can.
    run.groupMask = 1;
    size_t outside = active;
    while (active > 0) {
        bool progressed = false, notDue = false;
        for (TesterChannel *ch : channels) {
            // a channel keeps the turn while it can go on: until it waits, leaves the group
            // mask or finishes
            while (!(ch->groupBits & 0x200)) {
                pollCaller();
                int r;
                if (ch->waiting) {
                    if (hrt_alarm_check(ch->alarm) == 0)
                        break;
                    ch->waiting = false;
                    r = finishStep(*ch);
                } else {
                    r = stepChannel(*ch);
                }
                if (r == kResultError) {
                    run.status |= Run_Error;
                    return kResultError;
                }
                if (r == 3) { // the channel's group is not due
                    notDue = true;
                    if (--outside == 0) {
                        run.groupMask = run.groupMask * 2 + 1;
                        outside = active;
                    }
                    break;
                }
                ++steps_;
                progressed = true;
                if (r == 1) {
                    ch->groupBits = 0x200;
                    --active;
                    break;
                }
                if (ch->waiting)
                    break;
            }
        }
        if (!progressed) {
            if (notDue || qvp::clock::isVirtual())
                qvp::clock::yield(); // the group mask widens after a few passes; a test's clock moves on
            else
                waitForAlarm(channels); // every channel waits for its alarm
        }
    }
    return 0;
}

// Every channel waits for its alarm: the thread sleeps until the nearest one expires, or until the
// timer event's next tick (the progress line and the caller's poll go on as before), so that a
// wait keeps no core busy.
void Run::waitForAlarm(const std::vector<TesterChannel *> &channels)
{
    constexpr int64_t kWakeEarlyUs = 200;
    int64_t due = -1;
    for (const TesterChannel *ch : channels)
        if (ch->waiting && !(ch->groupBits & 0x200) && (due < 0 || ch->alarmDueUs < due))
            due = ch->alarmDueUs;
    const int64_t now = qvp::clock::nowUs(), start = g_eventStartUs.load();
    if (start >= 0 && now >= start) {
        const int64_t tick = start + ((now - start) / kTickPeriodUs + 1) * kTickPeriodUs;
        due = due < 0 ? tick : std::min(due, tick);
    }
    // A sleep ends late by the system's timer slack: the thread wakes a little before the alarm and
    // gives way for the rest, so that the run's wall time stays as it was.
    if (due - now > kWakeEarlyUs)
        qvp::clock::sleepUntil(std::chrono::microseconds(due - kWakeEarlyUs));
    else
        qvp::clock::yield();
}

// Chooses the next activity of a device in the channel's cycle: 0 there is one (s.act), 1 the
// device has finished, 2 failure, 3 its procedure has ended (or it is not in the cycle), 4 the
// channel's deferred read-back must be evaluated first (the flow ends, or a loop starts).
int Run::nextActivity(DeviceRunState &s)
{
    for (;;) {
        if (isFinished(s))
            return 1;
        if (!s.running)
            return 3;
        const IscFlow *flow = currentFlow(s);
        if ((s.bits & 0x10) || !flow) { // stopped on a failure, or every flow done
            s.running = s.selected = false;
            return 3;
        }
        if (s.block >= flow->blocks.size()) {
            // the flow is done
            if (deferredPending_)
                return 4;
            if (s.flowFailed) {
                // a compare failed in this flow: no later flow or procedure of the action runs,
                // the error exit does
                s.flowFailed = false;
                s.bits |= 0x10;
                continue;
            }
            if (s.entry && s.vector < s.entry->vectors.size()) {
                sendError(ctx_, "%s: %s %s", s.device->name.c_str(), s.data ? s.data->name.c_str() : "",
                          messageText(514));
                s.bits |= 0x20;
                failDevice(s, 8);
                continue;
            }
            // The next flow of the procedure writes into the same data block when it names the
            // same data; a flow of other data gets a block of its own, with its own data CRC.
            const IscFlow *next = s.flow + 1 < s.flows->size() ? &(*s.flows)[s.flow + 1] : nullptr;
            if (next && strcasecmp(next->dataName.c_str(), flow->dataName.c_str()) != 0) {
                closeOutput(s, 2);
                s.dataCrc = 0;
                s.crcComputed = false;
            } else {
                closeOutput(s, 4);
            }
            ++s.flow;
            if (const int r = startFlow(s))
                return r;
            continue;
        }
        const IscFlowBlock &block = flow->blocks[s.block];
        if (!s.blockOpen) {
            if (const int r = openBlock(s))
                return r;
            if (isFinished(s) || (s.bits & 0x10))
                continue;
        }
        if (s.activity >= block.activities.size()) {
            if (s.passesLeft > 1) {
                --s.passesLeft;
                s.activity = 0;
                s.waitPoint = -1;
                if (readsData(block)) {
                    s.blockOpen = false; // the next entry
                    const uint32_t left = s.passesLeft;
                    if (const int r = openBlock(s))
                        return r;
                    s.passesLeft = left;
                }
                continue;
            }
            ++s.block;
            s.blockOpen = false;
            s.passesLeft = 0;
            s.activity = 0;
            s.waitPoint = -1;
            continue;
        }
        const IscActivity &a = block.activities[s.activity];
        if (a.instruction == 0) { // loop head
            if (deferredPending_)
                return 4; // the loop saves the data CRC, which the deferred read-back still adds to
            s.inLoop = a.maxPasses > 1;
            s.loopHead = s.activity + 1;
            s.loopEnd = s.activity + a.covered;
            s.loopCounter = a.maxPasses;
            s.loopSwitch = a.maxPasses - a.unconditionalPasses;
            s.loopMode = a.unconditionalPasses == 0 ? 0x200 : 0x100;
            if (a.maxPasses <= 1)
                s.loopMode = 0x400;
            s.loopFailure = s.loopAgain = false;
            s.savedCrc = s.dataCrc;
            s.savedVector = s.vector;
            s.loopVectors.clear();
            ++s.activity;
            continue;
        }
        s.act = &a;
        return 0;
    }
}

// The next procedure cycle of a channel: every device without a procedure gets its next one; the
// channel's group becomes the phase that the cycle runs (1 before ISC mode, 2 enable, 4 ISC mode,
// 64 disable, 128 after), and only devices in it take part; a device is held while another
// device of the group still has a procedure of the same name ahead, so that procedures of one
// name run in the same scans. 0, 1 the channel has finished, 2 failure.
int Run::startChannelCycle(TesterChannel &ch)
{
    std::vector<DeviceRunState *> selected;
    for (auto &sp : ch.states) {
        DeviceRunState &s = *sp;
        s.running = s.held = false;
        if (isFinished(s))
            continue;
        if (!s.selected) {
            const int r = selectNextProcedure(s);
            if (r == 2)
                return kResultError;
            if (r != 0)
                continue;
            s.selected = true;
        }
        selected.push_back(&s);
    }
    if (selected.empty()) {
        ch.groupBits = 0x100;
        return 1;
    }
    auto asks = [&](uint32_t phase) {
        return std::any_of(selected.begin(), selected.end(), [&](const DeviceRunState *s) { return s->phase == phase; });
    };
    if (!asks(ch.groupBits)) {
        ch.groupBits = 128;
        for (uint32_t phase : {1u, 2u, 4u, 64u})
            if (asks(phase)) {
                ch.groupBits = phase;
                break;
            }
    }
    std::vector<DeviceRunState *> group;
    for (DeviceRunState *s : selected)
        if (s->phase == ch.groupBits)
            group.push_back(s);
    // Does the partner still run this procedure after its current one? A procedure is its name
    // with its data: vendors' actions run proc_verify(idcode), proc_verify(array) and
    // proc_verify(usercode), and a device held for a later one of them would sit out the one
    // both run now (and, parked on an instruction that is also ISC_DISABLE, leave ISC mode).
    auto ahead = [&](const DeviceRunState &partner, const DeviceRunState &s) {
        if (!partner.action || partner.procedure < 0)
            return false;
        const auto &procs = partner.action->procedures;
        for (size_t p = static_cast<size_t>(partner.procedure) + 1; p < procs.size(); ++p)
            if (strcasecmp(procs[p].name.c_str(), s.procedureName.c_str()) == 0 &&
                strcasecmp(procs[p].dataName.c_str(), s.procedureData.c_str()) == 0 &&
                procedureRuns(const_cast<DeviceRunState &>(partner), procs[p], false))
                return true;
        return false;
    };
    // Holding is repeated until nothing changes; a device held only for held partners is let go,
    // so some device of the group always runs.
    for (size_t pass = 0; pass <= group.size() + 1; ++pass) {
        bool changed = false;
        for (DeviceRunState *s : group) {
            bool hold = false;
            for (DeviceRunState *partner : group)
                if (partner != s && !partner->held && ahead(*partner, *s)) {
                    hold = true;
                    break;
                }
            changed = changed || hold != s->held;
            s->held = hold;
        }
        if (!changed)
            break;
    }
    if (std::all_of(group.begin(), group.end(), [](const DeviceRunState *s) { return s->held; }))
        for (DeviceRunState *s : group)
            s->held = false;
    for (DeviceRunState *s : group)
        if (!s->held) {
            s->running = true;
            s->waitPoint = -1;
        }
    return 0;
}

// The wait point of a device from activity `from` of its block on: the activity whose wait
// raises the time or TCK maximum (both starting at 50) last; -2 when none does.
int32_t Run::findDeviceWaitPoint(const IscFlowBlock &block, size_t from) const
{
    const uint32_t f = inst_.run.maxFrequency;
    uint64_t timeMax = 50, tckMax = 50;
    int32_t point = -2;
    for (size_t i = from; i < block.activities.size(); ++i) {
        const IscActivity &a = block.activities[i];
        if (a.instruction == 0)
            continue; // loop mark
        if (a.waitUs > timeMax) {
            point = static_cast<int32_t>(i);
            timeMax = a.waitUs;
            tckMax = std::max<uint64_t>(tckMax, a.waitTck);
        } else if (a.waitTck > tckMax) {
            point = static_cast<int32_t>(i);
            tckMax = a.waitTck;
            if (f) { // a run without frequency never divides by it
                const uint64_t perTck = 1000999u / f;
                const uint64_t us = a.waitTck > 100000 ? a.waitTck / 1000 * perTck : a.waitTck * perTck / 1000;
                timeMax = std::max(timeMax, us);
            }
        }
    }
    return point;
}

int Run::openBlock(DeviceRunState &s)
{
    const IscFlow *flow = currentFlow(s);
    const IscFlowBlock &block = flow->blocks[s.block];
    if (s.passesLeft == 0)
        s.passesLeft = block.repeatCount;
    s.blockOpen = true;
    s.activity = 0;
    s.waitPoint = -1;
    s.entry = nullptr;
    s.vector = 0;
    if (!readsData(block))
        return 0;
    // Each pass of a repeat block takes the next repeat entry of the data block (repeat entries
    // are taken in order across the repeat blocks of the flow); initialize and terminate blocks
    // take the entry of their kind.
    const int32_t key = block.kind > 0 ? 1 : block.kind;
    size_t &next = s.entriesTaken[key]; // entries are taken in order: the search goes on from there
    if (s.data)
        for (const auto &entries = s.data->entries; next < entries.size(); ++next)
            if (key > 0 ? entries[next].kind > 0 : entries[next].kind == key) {
                s.entry = &entries[next];
                break;
            }
    if (!s.entry) {
        const std::string file = baseName(s.device->dataFile);
        sendError(ctx_, "%s: Data file \"%s\": record \"%s\", %s", s.device->name.c_str(), file.c_str(),
                  s.data ? s.data->name.c_str() : flow->dataName.c_str(), messageText(239));
        failDevice(s, 8);
        return 0;
    }
    ++next;
    return 0;
}

int Run::startFlow(DeviceRunState &s)
{
    s.block = 0;
    s.activity = 0;
    s.passesLeft = 0;
    s.blockOpen = false;
    s.entriesTaken.clear();
    s.entry = nullptr;
    s.inLoop = false;
    s.flowFailureSent = false;
    s.flowFailed = false;
    const IscFlow *flow = currentFlow(s);
    if (!flow)
        return 0;
    s.data = nullptr;
    if (flow->hasDataName && s.device->data)
        for (const IscDataBlock &b : s.device->data->blocks)
            if (strcasecmp(b.name.c_str(), flow->dataName.c_str()) == 0)
                s.data = &b;
    return 0;
}

// Whether the device runs the procedure (run options, its optional and recommended marks and the
// overrides of its data file); warn: the override of a mandatory procedure is warned about.
bool Run::procedureRuns(DeviceRunState &s, const IscProcedure &proc, bool warn)
{
    DeviceRecord &d = *s.device;
    const IscActionEntry *action = s.action;
    const uint32_t opts = options();
    if ((opts & 0x2000) && (proc.flags & IscProc_Preload))
        return false;
    bool optional = proc.flags & IscProc_Optional;
    bool recommended = proc.flags & IscProc_Recommended;
    bool run = false, decided = false;
    const uint32_t over = d.data ? findIscOverride(d.data.get(), action->name.c_str(), proc.name.c_str(),
                                                    proc.hasDataName ? proc.dataName.c_str() : nullptr)
                                 : 0;
    if (over) {
        if (!optional && !recommended) {
            // overriding a mandatory procedure is warned about; OFF still skips it
            if (warn)
                sendWarning(ctx_, "%s: \"overrite %s %s %s\" %s", d.name.c_str(), proc.name.c_str(),
                            proc.dataName.c_str(), action->name.c_str(), messageText(508));
            run = !(over & IscOverride_Off) || (over & IscOverride_On);
            decided = true;
        } else {
            optional = over & IscOverride_Optional;
            recommended = over & IscOverride_Recommended;
            if (over & IscOverride_On) {
                run = decided = true;
            } else if (over & IscOverride_Off) {
                decided = true;
            } else if (!optional && !recommended) {
                decided = true;
            }
        }
    } else if (proc.flags & IscProc_Included) {
        run = decided = true;
    } else if (!optional && !recommended) {
        run = decided = true;
    }
    if (!decided) {
        const bool excluded = !over && (proc.flags & IscProc_Excluded);
        if (recommended)
            run = !(opts & 0x8000) && !excluded;
        else if (optional)
            run = (opts & 0x4000) != 0;
    }
    return run;
}

int Run::selectNextProcedure(DeviceRunState &s)
{
    DeviceRecord &d = *s.device;
    const IscActionEntry *action = s.action;
    // the data block of the procedure that ends carries its own data CRC
    if (s.procedure != -1)
        closeOutput(s, 2);
    if (s.bits & 0x10) {
        s.bits &= ~0x10u;
        // The error exit runs whatever the phase: a device stopped before its enable (a wrong
        // IDCODE) gets it too, so that it always ends through the action's own way out.
        if (s.procedure != -5 && d.setup.hasErrorExit) {
            s.procedure = -5;
            s.phase = 64;
            s.flows = &d.setup.errorExitFlows;
            s.procedureName = "proc_error_exit";
            s.procedureData = d.setup.errorExitData;
            s.flow = 0;
            return startFlow(s);
        }
        s.phase = 256;
        s.bits |= 0x8;
        closeOutput(s, 32);
        return 1;
    }
    if (s.procedure == -5 || !action) {
        s.phase = 256;
        closeOutput(s, 32);
        return 1;
    }
    // The data file, read on first need.
    if (!d.data && !d.dataFile.empty()) {
        IscDataFile *file = readIscDataFile(ctx_, d.dataFile.c_str(), 0);
        if (!file) {
            failDevice(s, 8);
            s.phase = 256;
            return 1;
        }
        d.data.reset(file);
        if (iscDataHasEntity(file, d.entity.c_str()) != 0) {
            if (inst_.pcd.flags & ZolvaneFlag_EntityMismatchWarning) {
                sendWarning(ctx_, "'%s' %s %s", baseName(d.dataFile).c_str(), messageText(507), d.entity.c_str());
            } else {
                sendError(ctx_, "'%s' %s %s", baseName(d.dataFile).c_str(), messageText(507), d.entity.c_str());
                s.result = 8;
                s.bits |= 0x11;
                s.phase = 256;
                closeOutput(s, 32);
                return 1;
            }
        }
    }
    for (int32_t p = s.procedure + 1; p < static_cast<int32_t>(action->procedures.size()); ++p) {
        const IscProcedure &proc = action->procedures[static_cast<size_t>(p)];
        if (!procedureRuns(s, proc, true))
            continue;
        s.procedure = p;
        if (proc.flags & IscProc_Enable)
            s.phase = 2;
        else if (proc.flags & IscProc_Disable)
            s.phase = 64;
        s.flows = &proc.flows;
        s.procedureName = proc.name;
        s.procedureData = proc.dataName;
        s.variables.assign(5, BitString());
        s.dataCrc = 0;
        s.crcComputed = false;
        s.flow = 0;
        return startFlow(s);
    }
    s.phase = 256;
    closeOutput(s, 32);
    return 1;
}

OutputSource Run::source(const DeviceRunState &s) const
{
    OutputSource o;
    o.entity = s.device->entity;
    if (s.action) {
        o.action = s.action->name;
        o.option = s.action->option;
    }
    if (const IscFlow *f = currentFlow(s)) {
        o.dataName = f->dataName;
        o.unprocessed = f->flags & IscFlow_Unprocessed;
        if (s.block < f->blocks.size())
            o.entryKind = f->blocks[s.block].kind;
    }
    o.dataCrc = s.dataCrc;
    o.dataCrcComputed = s.crcComputed;
    return o;
}

void Run::closeOutput(DeviceRunState &s, int level)
{
    // A stopped run's read-back is cut short: dropped with its writer, it never takes the file's
    // name, and an earlier file stays as it was.
    if (s.output && (inst_.run.status & Run_Stopped) && level == 32) {
        s.output.reset();
        return;
    }
    if (s.output && s.output->hasContent())
        s.output->close(ctx_, source(s), level);
    checkOutput(s);
}

void Run::writeOutput(DeviceRunState &s, const BitString &vector, int mode)
{
    s.output->writeVector(ctx_, source(s), vector, mode);
    checkOutput(s);
}

// The data that an action saves are its result: when its output file cannot be created or written
// whole, the device fails, for that reason, and its action ends through the error exit.
void Run::checkOutput(DeviceRunState &s)
{
    if (outputFailure(ctx_, s) && s.procedure != -5)
        s.bits |= 0x10;
}

void Run::failDevice(DeviceRunState &s, uint32_t result)
{
    s.result = result;
    s.bits |= 0x18;
}

int Run::resolveValue(DeviceRunState &s, const IscStream &stream, BitString &value, bool)
{
    const uint32_t length = stream.length > 0 ? static_cast<uint32_t>(stream.length) : 0;
    const IscFlow *flow = currentFlow(s);
    const char *flowName = flow ? flow->name.c_str() : "";
    BitString given;
    bool hasGiven = false;
    if (stream.flags & IscStream_Literal) {
        given = stream.value;
        hasGiven = true;
    } else if (stream.flags & IscStream_Data) {
        if (!s.entry || s.vector >= s.entry->vectors.size()) {
            sendError(ctx_, "%s: Data file \"%s\": record \"%s\", %s", s.device->name.c_str(),
                      baseName(s.device->dataFile).c_str(), s.data ? s.data->name.c_str() : "", messageText(239));
            s.result = 8;
            s.bits |= 0x11;
            return 1;
        }
        const BitString &v = s.entry->vectors[s.vector++];
        // a vector may fill the stream up to a whole hexadecimal digit; bits above must be 0
        uint32_t significant = v.bits;
        while (significant > 0 && !v.get(significant - 1))
            --significant;
        if (v.bits > (length + 3) / 4 * 4 || significant > length) {
            sendError(ctx_, "%s: data %s, %s (%ld %s: %ld)", s.device->name.c_str(), s.data ? s.data->name.c_str() : "",
                      messageText(15), static_cast<long>(v.bits), messageText(106), static_cast<long>(length));
            return 2;
        }
        given = v;
        hasGiven = true;
    }
    if (hasGiven) {
        uint32_t significant = given.bits;
        while (significant > length && !given.get(significant - 1))
            --significant;
        if (significant > length) {
            sendError(ctx_, "%s flow: %s, %s (%ld %s: %ld)", s.device->name.c_str(), flowName, messageText(15),
                      static_cast<long>(given.bits), messageText(106), static_cast<long>(length));
            return 2;
        }
    }
    value = BitString(length);
    if (hasGiven)
        copyBits(value, 0, given, 0, std::min(length, given.bits));
    if (!(stream.flags & IscStream_Variable))
        return 0;
    if (s.variables.size() <= stream.variable)
        s.variables.resize(stream.variable + 1);
    BitString &var = s.variables[stream.variable];
    if (var.bits == 0)
        var = BitString(length);
    if (var.bits > (length + 3) / 4 * 4) {
        sendError(ctx_, "%s flow: %s, %s (%ld %s %ld)", s.device->name.c_str(), flowName, messageText(513),
                  static_cast<long>(var.bits), messageText(106), static_cast<long>(length));
        return 2;
    }
    if (hasGiven) {
        var = value;
        return 0;
    }
    BitString out(var.bits);
    const uint32_t n = var.bits;
    switch (stream.flags & IscStream_OperationMask) {
    case 0x10:
    case 0x20: {
        // add or subtract the operand, bit by bit with carry
        uint64_t operand = stream.operand;
        int carry = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const int a = var.get(i);
            const int b = i < 64 ? static_cast<int>((operand >> i) & 1u) : 0;
            int sum;
            if ((stream.flags & IscStream_OperationMask) == 0x10) {
                sum = a + b + carry;
                carry = sum >> 1;
                sum &= 1;
            } else {
                sum = a - b - carry;
                carry = sum < 0;
                sum &= 1;
            }
            out.set(i, sum);
        }
        break;
    }
    case 0x30:
        for (uint32_t i = stream.operand; i < n; ++i)
            out.set(i, var.get(i - stream.operand));
        break;
    case 0x40:
        for (uint32_t i = 0; i + stream.operand < n; ++i)
            out.set(i, var.get(i + stream.operand));
        break;
    case 0x50:
        for (uint32_t i = 0; i < n; ++i)
            out.set(i, !var.get(i));
        break;
    default:
        out = var;
        break;
    }
    if (stream.flags & IscStream_OperationMask)
        var = out;
    value = BitString(length);
    copyBits(value, 0, out, 0, std::min(length, out.bits));
    return 0;
}

// The device's strings for its activity: instruction, TDI, expected and mask.
int Run::buildDeviceScan(DeviceRunState &s)
{
    DeviceRecord &d = *s.device;
    const IscActivity &a = *s.act;
    const IscFlow *flow = currentFlow(s);
    const char *flowName = flow ? flow->name.c_str() : "";
    s.instruction = a.instruction;
    const auto &table = d.setup.instructions;
    const std::string &name = table[a.instruction].name;
    if (strcasecmp(name.c_str(), "ISC_ENABLE") == 0) {
        s.phase = 4;
        s.bits |= 0x80;
    } else if (strcasecmp(name.c_str(), "ISC_DISABLE") == 0) {
        s.phase = 128;
        s.bits &= ~0x80u;
    } else if ((table[a.instruction].flags & IscInstr_Private) && a.instruction > 3 && !(s.bits & 0x80) &&
               s.phase != 4 && s.phase != 64) {
        sendWarning(ctx_, "%s flow: %s\n\t%s %s", d.name.c_str(), flowName, name.c_str(), messageText(512));
    }
    const uint32_t length = deviceRegisterLength(d, a.instruction);
    s.tdi = BitString(length);
    s.hasUpdate = !a.updates.empty();
    uint32_t top = length;
    for (size_t i = a.updates.size(); i > 0; --i) {
        const IscStream &u = a.updates[i - 1];
        const uint32_t n = u.length > 0 ? static_cast<uint32_t>(u.length) : 0;
        if (n > top) {
            sendError(ctx_, "%s flow: %s, %s (%ld %s: %ld)", d.name.c_str(), flowName, messageText(15),
                      static_cast<long>(length - top + n), messageText(106), static_cast<long>(length));
            return 2;
        }
        BitString value;
        if (const int r = resolveValue(s, u, value, false))
            return r;
        top -= n;
        copyBits(s.tdi, top, value, 0, n);
        if ((u.flags & IscStream_Echo) && s.output)
            writeOutput(s, value, 1);
    }
    s.hasCapture = !a.captures.empty();
    s.expected = BitString(length);
    s.mask = BitString(length);
    s.outputMask = BitString(length);
    if (s.hasCapture) {
        uint32_t total = 0;
        for (const IscCaptureStream &c : a.captures)
            total += c.length > 0 ? static_cast<uint32_t>(c.length) : 0;
        if (total != length) {
            sendError(ctx_, "%s flow: %s, %s (%ld %s: %ld)", d.name.c_str(), flowName, messageText(15),
                      static_cast<long>(total), messageText(106), static_cast<long>(length));
            return 2;
        }
        top = length;
        for (size_t i = a.captures.size(); i > 0; --i) {
            const IscCaptureStream &c = a.captures[i - 1];
            const uint32_t n = static_cast<uint32_t>(c.length);
            top -= n;
            BitString e;
            if (c.hasExpected) {
                if (const int r = resolveValue(s, c.expected, e, true))
                    return r;
            }
            // the mask is resolved once (a variable's operation applies once), and masks both
            // the compare and the evaluated bits
            BitString m(n);
            if (c.hasMask) {
                if (const int r = resolveValue(s, c.mask, m, true))
                    return r;
            } else {
                for (uint32_t k = 0; k < n; ++k)
                    m.set(k, true);
            }
            copyBits(s.outputMask, top, m, 0, n);
            if (c.hasExpected) {
                copyBits(s.expected, top, e, 0, n);
                copyBits(s.mask, top, m, 0, n);
            }
        }
    }
    return 0;
}

// Read-back of one device: compare, output file and data CRC. 0, or 2 when the channel's
// captured string does not reach the device.
int Run::evaluate(TesterChannel &ch, const ReadBack &rb, const BitString &channelCapture, bool controllerFailure)
{
    if (rb.at + rb.length > channelCapture.bits) {
        sendError(ctx_, " Error #IS02 : %s %d", messageText(11), 1102);
        return kResultError;
    }
    DeviceRunState &s = *rb.state;
    BitString captured(rb.length);
    copyBits(captured, 0, channelCapture, rb.at, rb.length);
    const IscActivity &a = *rb.act;
    // A read (bits saved that no expected value checks) is the device's only when it returned them
    // in ISC mode over a chain that reaches it; else the device fails and nothing goes to its file.
    const bool reads = std::any_of(a.captures.begin(), a.captures.end(), [](const IscCaptureStream &c) {
        return (c.flags & (IscCapture_Save | IscCapture_Count)) && !c.hasExpected;
    });
    if (s.chainLost)
        return 0;
    if (reads && !rb.inIscMode) {
        const IscFlow *flow = currentFlow(s);
        sendError(ctx_, "%s flow: %s, %s", s.device->name.c_str(), flow ? flow->name.c_str() : "",
                  "data read while the device was not in ISC mode");
        s.output.reset();
        failAction(s);
        s.bits |= 0x10;
        return 0;
    }
    bool failure = controllerFailure;
    const bool engineCompare = !(inst_.run.runFlags & 0x1);
    uint32_t top = captured.bits;
    bool again = false;
    for (size_t i = a.captures.size(); i > 0; --i) {
        const IscCaptureStream &c = a.captures[i - 1];
        const uint32_t n = static_cast<uint32_t>(c.length);
        top -= n;
        BitString bits(n), evaluated(n);
        bool streamFailure = false;
        for (uint32_t k = 0; k < n; ++k) {
            const bool got = captured.get(top + k);
            bits.set(k, got);
            const bool differs = c.hasExpected && rb.mask.get(top + k) && got != rb.expected.get(top + k);
            // evaluated: the captured bits (those that differ from the expected value) under the mask
            evaluated.set(k, (c.hasExpected ? (got != rb.expected.get(top + k)) : got) && rb.outputMask.get(top + k));
            if (engineCompare && differs)
                streamFailure = true;
        }
        if (streamFailure) {
            failure = true;
            if (c.flags & IscCapture_Again)
                again = true;
        }
        if (s.output) {
            const BitString *written = nullptr;
            if ((c.flags & IscCapture_Save) && engineCompare)
                written = &bits;
            else if (c.flags & IscCapture_Count)
                written = &evaluated;
            if (written) {
                // inside a loop the pass's vectors wait: a further pass replaces them; a deferred
                // read-back fills the place reserved when its scan was made
                if (rb.deferred)
                    writeOutput(s, *written, 2);
                else if (rb.inLoop)
                    s.loopVectors.push_back(*written);
                else
                    writeOutput(s, *written, 1);
                if (c.flags & IscCapture_Crc) {
                    for (uint32_t k = 0; k < written->bits; ++k) {
                        const bool topBit = s.dataCrc & 0x80000000u;
                        s.dataCrc = (s.dataCrc << 1) ^ (topBit ? 0x04C11DB7u : 0u);
                        if (written->get(k))
                            s.dataCrc ^= 1u;
                    }
                    s.crcComputed = true;
                }
            }
        }
    }
    if (!failure)
        return 0;
    if (rb.inLoop && rb.loopMode != 0x400) {
        s.loopFailure = true;
        s.loopAgain = s.loopAgain || again || true;
        return 0;
    }
    if (!engineCompare) {
        // The controller tells a failure per tester TAP only: every device of the channel that is
        // still at work may be the one, so none of them goes on to its next procedure (a wrong
        // IDCODE programs nothing), each ends its action through the error exit and is failed.
        ch.resultBits |= 0x20;
        for (auto &sp : ch.states) {
            DeviceRunState &d = *sp;
            if (isFinished(d) || d.procedure == -5)
                continue;
            if (d.running) {
                failAction(d);
            } else { // between two procedures: the next one is the error exit
                d.result = 1;
                d.bits |= 0x10;
            }
        }
        return 0;
    }
    failAction(s);
    return 0;
}

// A compare failure in the device's current flow: the device has failed, and its action ends with
// that flow (at once in a flow that stops on a failure); only the error exit runs after it.
void Run::failAction(DeviceRunState &s)
{
    s.result = 1;
    const IscFlow *flow = currentFlow(s);
    if (ctx_->verbosity >= 2 && !s.failureSent) {
        s.failureSent = true;
        const std::string f = (flow ? flow->name : "") + "(" + (flow ? flow->dataName : "") + ")";
        sendStatus(ctx_, "  %-22s : %-20s   %s", s.device->name.c_str(), f.c_str(), messageText(241));
        const std::string p = s.procedureName + (s.procedureData.empty() ? "" : "(" + s.procedureData + ")");
        sendStatus(ctx_, "  %-22s : %-20s   %s", s.device->name.c_str(), p.c_str(), messageText(241));
    }
    if (flow && (flow->flags & IscFlow_ExitOnFailure))
        s.bits |= 0x10;
    else if (s.procedure != -5) // the way out itself runs to its end
        s.flowFailed = true;
}

// After an activity's scans: the next activity, and the end of a loop pass.
void Run::endActivity(DeviceRunState &s)
{
    s.act = nullptr;
    ++s.activity;
    if (!s.inLoop || s.activity <= s.loopEnd)
        return;
    --s.loopCounter;
    const bool repeat = s.loopMode == 0x100 || (s.loopMode == 0x200 && s.loopFailure);
    if (repeat && s.loopCounter >= 1) {
        s.activity = s.loopHead;
        s.dataCrc = s.savedCrc;
        s.vector = s.savedVector;
        s.loopVectors.clear();
        if (s.loopCounter == 1)
            s.loopMode = 0x400;
        else if (s.loopCounter <= s.loopSwitch)
            s.loopMode = 0x200;
        s.loopFailure = s.loopAgain = false;
        return;
    }
    s.inLoop = false;
    if (s.output)
        for (const BitString &v : s.loopVectors)
            writeOutput(s, v, 1);
    s.loopVectors.clear();
    if (s.loopFailure) {
        const IscFlow *flow = currentFlow(s);
        s.result = 1;
        if (!s.flowFailureSent) {
            s.flowFailureSent = true;
            sendAtLevel(ctx_, 2, "\n  %s Flow %s(%s)   %s", s.device->name.c_str(), flow ? flow->name.c_str() : "",
                        flow ? flow->dataName.c_str() : "", messageText(241));
        }
        if (flow && (flow->flags & IscFlow_ExitOnFailure))
            s.bits |= 0x10;
        else if (s.procedure != -5)
            s.flowFailed = true;
    }
}

// One step of a channel: the next activity of every device of its cycle, its scans, wait and
// read-back. 0 go on, 1 the channel has finished, 2 failure, 3 the channel's group is not due yet.
int Run::stepChannel(TesterChannel &ch)
{
    if (inst_.run.status & Run_Stopped)
        stopChannel(ch);
    if (const int r = nextActivities(ch); r != kStepGoesOn)
        return r;
    parkAtWaitPoints(ch);
    if (const int r = buildActivities(ch); r != kStepGoesOn)
        return r;
    describeStep(ch);
    const int32_t tap = (inst_.run.runFlags & 0x200) ? -static_cast<int32_t>(ch.tapNumber) : static_cast<int32_t>(ch.tapNumber);
    const StepPlan plan = planStep(ch);
    // A deferred read-back goes with this step's DR shift only when the instructions stay and
    // the step shifts data in; otherwise it is read first.
    if (deferred_[&ch].pending && (plan.irDue || !plan.update) && flushDeferred(ch))
        return kResultError;
    if (plan.irDue && loadInstructions(ch, tap, plan.instructions))
        return kResultError;
    DataScan scan;
    scan.tap = tap;
    joinChain(ch, false, plan.instructions, scan.dr, &scan, nullptr);
    if (plan.update && shiftStepData(ch, scan))
        return kResultError;
    return waitAndRead(ch, plan, std::move(scan));
}

// A stopped run: every device of the channel is finished where it stands (its read-back cut short
// is not wanted).
void Run::stopChannel(TesterChannel &ch)
{
    deferred_[&ch].pending = false;
    for (auto &sp : ch.states) {
        DeviceRunState &s = *sp;
        if (!isFinished(s)) {
            s.phase = 256;
            closeOutput(s, 32);
        }
        s.act = nullptr;
        s.running = s.selected = s.built = false;
    }
}

// The next activity of every device of the channel's cycle, starting the next cycle when this one
// is over (a deferred read-back is read first where a device asks for it). kStepGoesOn when some
// device has an activity; 1 the channel has finished, 2 failure, 3 its group is not due.
int Run::nextActivities(TesterChannel &ch)
{
    Deferred &def = deferred_[&ch];
    for (;;) {
        if (ch.groupBits & ~inst_.run.groupMask)
            return 3;
        bool any = false, flushFirst = false;
        deferredPending_ = def.pending;
        for (auto &sp : ch.states) {
            DeviceRunState &s = *sp;
            if (!s.act) {
                const int r = nextActivity(s);
                if (r == 2)
                    return kResultError;
                flushFirst = flushFirst || r == 4;
            }
            any = any || s.act;
        }
        deferredPending_ = false;
        if (flushFirst) {
            if (flushDeferred(ch))
                return kResultError;
            continue;
        }
        if (any)
            return kStepGoesOn;
        // the cycle is over: the next one
        if (flushDeferred(ch))
            return kResultError;
        const int r = startChannelCycle(ch);
        if (r)
            return r == 1 ? 1 : kResultError;
    }
}

// Wait points: a device at its wait point waits there while another device of the cycle is still
// before its own, so that the channel's long wait is made once for all of them.
void Run::parkAtWaitPoints(TesterChannel &ch)
{
    bool before = false;
    for (auto &sp : ch.states) {
        DeviceRunState &s = *sp;
        s.parked = false;
        if (!s.act)
            continue;
        if (s.waitPoint == -1)
            s.waitPoint = findDeviceWaitPoint(currentFlow(s)->blocks[s.block], s.activity);
        before = before || s.waitPoint != static_cast<int32_t>(s.activity);
    }
    if (before)
        for (auto &sp : ch.states)
            sp->parked = sp->act && sp->waitPoint == static_cast<int32_t>(sp->activity);
}

// The scan strings of the activities of the step (a device whose data vector was missing drops
// its activity). kStepGoesOn, 0 when no device is left in the step, 2 failure.
int Run::buildActivities(TesterChannel &ch)
{
    bool any = false;
    for (auto &sp : ch.states) {
        DeviceRunState &s = *sp;
        if (!inStep(s) || s.built)
            continue;
        if (buildDeviceScan(s) == 2)
            return kResultError;
        s.built = true;
        if (s.bits & 0x10) { // a data vector was missing
            s.act = nullptr;
            s.built = false;
            continue;
        }
        any = true;
    }
    if (!any && std::none_of(ch.states.begin(), ch.states.end(), [](const auto &sp) { return inStep(*sp); }))
        return 0;
    return kStepGoesOn;
}

// The channel's status text: the distinct flows of the step.
void Run::describeStep(TesterChannel &ch)
{
    ch.progress.clear();
    for (auto &sp : ch.states) {
        const IscFlow *flow = inStep(*sp) ? currentFlow(*sp) : nullptr;
        if (!flow)
            continue;
        std::string entry = (flow->name.empty() ? std::string(messageText(517)) : flow->name) + "(" + flow->dataName + ")";
        for (char &c : entry)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ch.progress.find(entry) != std::string::npos)
            continue;
        const std::string next = (ch.progress.empty() ? "Execute: " : ",") + entry;
        if (ch.progress.size() + next.size() > 200)
            break;
        ch.progress += next;
    }
}

// What the step does: the instruction each device takes (its activity's, or the one it holds
// while idle), whether that loads an instruction, shifts data in or captures, and its wait.
Run::StepPlan Run::planStep(TesterChannel &ch) const
{
    StepPlan plan;
    for (auto &sp : ch.states)
        plan.instructions.push_back(inStep(*sp) ? sp->instruction : idleInstructionOf(*sp));
    for (size_t k = 0; k < ch.states.size(); ++k)
        if (ch.states[k]->loaded != plan.instructions[k])
            plan.irDue = true;
    for (auto &sp : ch.states)
        if (inStep(*sp)) {
            plan.update = plan.update || sp->hasUpdate;
            plan.capture = plan.capture || sp->hasCapture;
            plan.tck = std::max(plan.tck, sp->act->waitTck);
            plan.us = std::max(plan.us, sp->act->waitUs);
        }
    return plan;
}

// IR: the template with every device's instruction; the devices' ISC mode as the opcodes loaded
// say, and the IR capture checked.
int Run::loadInstructions(TesterChannel &ch, int32_t tap, const std::vector<uint32_t> &instructions)
{
    BitString ir, irCaptured;
    std::vector<uint32_t> irStarts; // where each device's instruction stands in the joined IR
    joinChain(ch, true, instructions, ir, nullptr, &irStarts);
    if (scan_.shiftIr(tap, ir, false, tap > 0 ? &irCaptured : nullptr))
        return kResultError;
    for (size_t k = 0; k < ch.states.size(); ++k) {
        DeviceRunState &s = *ch.states[k];
        s.loaded = instructions[k];
        if (entersIscMode(*s.device, s.loaded))
            s.inIscMode = true;
        else if (leavesIscMode(*s.device, s.loaded))
            s.inIscMode = false;
    }
    if (tap > 0)
        checkChain(ch, irCaptured, irStarts);
    return 0;
}

// The step's data shifted in; a deferred read-back comes out with it.
int Run::shiftStepData(TesterChannel &ch, const DataScan &scan)
{
    Deferred &def = deferred_[&ch];
    BitString captured;
    bool controllerFailure = false, lost = false;
    if (!def.pending)
        return shiftData(ch, scan, false, captured, controllerFailure, lost);
    // the deferred read-back's capture, with the layout and known bits of its own step
    DataScan carried = def.scan;
    carried.dr = scan.dr;
    if (shiftData(ch, carried, true, captured, controllerFailure, lost))
        return kResultError;
    def.pending = false;
    if (!lost)
        for (const ReadBack &rb : def.reads)
            if (evaluate(ch, rb, captured, controllerFailure))
                return kResultError;
    def.reads.clear();
    return 0;
}

// The step's wait in Run-Test/Idle; a long one on the channel's alarm lets the other channels go
// on, and the step's read-back follows it (finishStep).
int Run::waitAndRead(TesterChannel &ch, const StepPlan &plan, DataScan scan)
{
    const int w = scan_.runIdleWait(ch, plan.tck, plan.us);
    if (w == 2)
        return kResultError;
    PendingStep &p = pending_[&ch];
    p.scan = std::move(scan);
    p.capture = plan.capture;
    if (w == 1 && ch.alarm && hrt_alarm_check(ch.alarm) == 0) {
        // a long wait: the other channels go on meanwhile; the read-back follows the wait
        ch.waiting = true;
        return 0;
    }
    return finishStep(ch);
}

// The joined IR (ir) or DR string of the channel for the step: the template with every device's
// bits spliced in at its place (the device's instruction; its data, or the idle data of the
// instruction it holds). For DR, scan also gets the expected and mask strings of the devices that
// compare and what each part of the chain is known to capture; for IR, irStarts where each
// device's instruction stands.
void Run::joinChain(TesterChannel &ch, bool ir, const std::vector<uint32_t> &instructions, BitString &out,
                    DataScan *scan, std::vector<uint32_t> *irStarts)
{
    const BitString &tmpl = ir ? ch.irTemplate : ch.drTemplate;
    // the template's bits part by part, with what each part captures (all unknown when the parts
    // do not cover the template)
    static const std::string unnamed;
    const std::vector<CapturePart> *parts = &ch.drTemplateCapture;
    std::vector<CapturePart> unknown;
    if (scan) {
        size_t covered = 0;
        for (const CapturePart &p : *parts)
            covered += p.known.size();
        if (covered != tmpl.bits) {
            unknown.assign(1, CapturePart{"", std::string(tmpl.bits, 'X')});
            parts = &unknown;
        }
    }
    size_t part = 0, partStart = 0;
    out = BitString();
    if (scan)
        scan->expected = BitString(), scan->mask = BitString(), scan->known.clear(), scan->names.clear();
    // the template's bits [from, to): the other components of the chain
    auto other = [&](uint32_t from, uint32_t to) {
        appendRange(out, tmpl, from, to - from);
        if (!scan)
            return;
        appendRange(scan->expected, tmpl, from, to - from);
        appendZeros(scan->mask, to - from);
        for (uint32_t at = from; at < to;) {
            while (part < parts->size() && partStart + (*parts)[part].known.size() <= at)
                partStart += (*parts)[part++].known.size();
            if (part >= parts->size())
                break;
            const CapturePart &p = (*parts)[part];
            const size_t end = std::min<size_t>(to, partStart + p.known.size());
            scan->known.add(p.known.data() + (at - partStart), end - at);
            scan->names.push_back(&p.name);
            at = static_cast<uint32_t>(end);
        }
    };
    uint32_t from = 0;
    for (size_t k = 0; k < ch.states.size(); ++k) {
        DeviceRunState &s = *ch.states[k];
        const uint32_t at = ir ? s.device->irPosition : s.device->drPosition;
        other(from, at);
        from = at;
        if (ir) {
            if (irStarts)
                irStarts->push_back(out.bits);
            appendString(out, opcodeOf(*s.device, instructions[k]));
            continue;
        }
        if (inStep(s)) {
            appendString(out, s.tdi);
            if (scan) {
                appendString(scan->expected, s.expected);
                appendString(scan->mask, s.mask);
                scan->known.addUnknown(s.tdi.bits); // its own compare judges what it captures
                scan->names.push_back(&s.device->name);
            }
            continue;
        }
        // the idle data of the instruction the device holds (zeros into a read-only register)
        BitString bits;
        const uint32_t held = s.loaded;
        const uint32_t length = deviceRegisterLength(*s.device, held);
        if (held == IscInstr_Bypass || held == IscInstr_Noop)
            appendBits(ctx_, Append_Characters, s.device->idleData.c_str(), length, bits);
        else
            bits = BitString(length);
        if (scan)
            addKnownCapture(*s.device, held, bits.bits, scan->known);
        appendString(out, bits);
        if (scan) {
            appendZeros(scan->expected, bits.bits);
            appendZeros(scan->mask, bits.bits);
            scan->names.push_back(&s.device->name);
        }
    }
    other(from, tmpl.bits);
}

// Every DR scan of a channel's step. The lead bits go in ahead of the chain's data: they pass every
// device and come out after the chain's own bits, so that a TDO lost for this one scan (open or
// held low, anywhere on the chain, also of a device alone on it) shows, as do the known captures of
// the other devices (a bypass register's 0). A compare in the controller (compare: the scan's
// expected and mask strings go to the controller) compares those bits too. lost: the check
// failed, the channel's devices at work have failed and nothing captured here is theirs.
int Run::shiftData(TesterChannel &ch, const DataScan &scan, bool compare, BitString &captured, bool &controllerFailure,
                   bool &lost)
{
    const std::string &lead = chaincapture::lead();
    const bool controller = compare && (inst_.run.runFlags & 0x1);
    controllerFailure = lost = false;
    // (the run's own buffer, kept from scan to scan)
    BitString &tdi = leadAndData_;
    tdi.bits = 0;
    tdi.data.clear();
    BitString expected, mask;
    appendBits(ctx_, Append_Characters, lead.c_str(), static_cast<uint32_t>(lead.size()), tdi);
    appendString(tdi, scan.dr);
    if (controller) {
        expected = scan.expected;
        mask = scan.mask;
        expected.bits = mask.bits = scan.dr.bits;
        expected.data.resize((scan.dr.bits + 7) / 8, 0);
        mask.data.resize((scan.dr.bits + 7) / 8, 0);
        for (uint32_t at = 0; at < scan.known.bits() && at < mask.bits; ++at)
            if (scan.known.known(at) && !mask.get(at)) {
                expected.set(at, scan.known.value(at));
                mask.set(at, true);
            }
        appendBits(ctx_, Append_Characters, lead.c_str(), static_cast<uint32_t>(lead.size()), expected);
        appendBits(ctx_, 1, nullptr, static_cast<uint32_t>(lead.size()), mask);
    }
    ++ch.dataScans;
    if (scan_.shiftDr(scan.tap, tdi, &captured, controller ? &expected : nullptr, controller ? &mask : nullptr, false))
        return kResultError;
    if (controller) {
        if (scan_.fetchCompareErrors(ch.tapNumber))
            return kResultError;
        const uint32_t bit = testerTapMask(ch.tapNumber);
        if (inst_.run.compareFailures & bit) {
            inst_.run.compareFailures &= ~bit;
            controllerFailure = true;
        }
    }
    if (scan.tap > 0)
        lost = !checkData(ch, scan, captured);
    return 0;
}

// The known bits of a DR scan's capture, by the chain-capture rule: true when they came out as
// they must. Otherwise the text names the tester TAP, the scan and every part of the chain whose
// known bits are wrong (from TDO on; the lead bits last), and every device of the channel at work
// fails (as for a wrong IR capture).
bool Run::checkData(TesterChannel &ch, const DataScan &scan, const BitString &captured)
{
    const std::vector<chaincapture::WrongPart> wrong =
        chaincapture::wrongParts(scan.known, captured.data.data(), captured.bits);
    if (wrong.empty())
        return true;
    const std::string text = chaincapture::wrongText(wrong, scan.known.parts(), [&](size_t k) {
        return scan.names[k]->empty() ? std::string("the channel's fixed bits") : *scan.names[k];
    });
    sendError(ctx_, "Tester TAP %d, DR scan %u: %s: the scan does not reach the devices or their TDO is lost",
              static_cast<int>(ch.tapNumber), ch.dataScans, text.c_str());
    loseChain(ch);
    return false;
}

int Run::flushDeferred(TesterChannel &ch)
{
    Deferred &def = deferred_[&ch];
    if (!def.pending)
        return 0;
    def.pending = false;
    BitString captured;
    bool controllerFailure = false, lost = false;
    if (shiftData(ch, def.scan, true, captured, controllerFailure, lost))
        return kResultError;
    if (!lost)
        for (const ReadBack &rb : def.reads)
            if (evaluate(ch, rb, captured, controllerFailure))
                return kResultError;
    def.reads.clear();
    return 0;
}

// The IR capture of every device of the channel must show what IEEE 1149.1 has every device
// capture (the chain-capture rule: 01 in its two lowest bits): bits that read all ones or all zeros
// there mean a TDO lost on the way or a scan that never reached the device. Then nothing the
// channel's devices capture is theirs.
void Run::checkChain(TesterChannel &ch, const BitString &captured, const std::vector<uint32_t> &starts)
{
    bool lost = false;
    for (size_t k = 0; k < ch.states.size() && k < starts.size(); ++k) {
        DeviceRunState &s = *ch.states[k];
        const uint32_t at = starts[k];
        const uint32_t length = opcodeOf(*s.device, s.loaded).bits;
        if (at + length > captured.bits)
            continue;
        const std::string seen = shiftOrderText(captured, at, length);
        if (chaincapture::answers(chaincapture::expected("", length), seen))
            continue;
        lost = true;
        if (s.chainLost)
            continue;
        sendError(ctx_, "%s: IR capture %s, not ...01: the scan does not reach the device or its TDO is lost",
                  s.device->name.c_str(), chaincapture::written(seen).c_str());
    }
    if (lost)
        loseChain(ch);
}

// A scan of the channel did not reach its devices or lost their TDO: every device at work fails,
// its output is dropped (no read-back file is written) and its action ends through the error exit;
// the channel's tester TAP fails (also where the report is per tester TAP: compare in the
// controller).
void Run::loseChain(TesterChannel &ch)
{
    ch.resultBits |= Channel_Failed;
    for (auto &sp : ch.states) {
        DeviceRunState &s = *sp;
        if (isFinished(s) || s.chainLost)
            continue;
        s.chainLost = true;
        s.output.reset();
        s.result = 1;
        if (s.procedure != -5)
            s.bits |= 0x10;
    }
}

int Run::finishStep(TesterChannel &ch)
{
    PendingStep &p = pending_[&ch];
    if (p.capture) {
        // the devices' places in the channel's DR string
        std::vector<ReadBack> reads;
        bool now = false;
        uint32_t from = 0;
        for (auto &sp : ch.states) {
            DeviceRunState &s = *sp;
            const uint32_t length = inStep(s) ? s.tdi.bits : deviceRegisterLength(*s.device, s.loaded);
            if (inStep(s) && s.hasCapture) {
                ReadBack rb;
                rb.state = &s;
                rb.act = s.act;
                rb.at = from + s.device->drPosition;
                rb.length = length;
                rb.expected = s.expected;
                rb.mask = s.mask;
                rb.outputMask = s.outputMask;
                rb.inLoop = s.inLoop;
                rb.loopMode = s.loopMode;
                rb.inIscMode = s.inIscMode;
                // a loop decides on its pass's results, a flow that stops on a failure at once
                const IscFlow *flow = currentFlow(s);
                now = now || s.inLoop || (flow && (flow->flags & IscFlow_ExitOnFailure));
                reads.push_back(std::move(rb));
            }
            from += length;
        }
        if (now) {
            BitString captured;
            bool controllerFailure = false, lost = false;
            if (shiftData(ch, p.scan, true, captured, controllerFailure, lost))
                return kResultError;
            if (!lost)
                for (const ReadBack &rb : reads)
                    if (evaluate(ch, rb, captured, controllerFailure))
                        return kResultError;
        } else {
            // the output vectors keep their places in the files until the read-back arrives
            const bool engineCompare = !(inst_.run.runFlags & 0x1);
            for (ReadBack &rb : reads) {
                rb.deferred = true;
                DeviceRunState &s = *rb.state;
                if (!s.output)
                    continue;
                for (size_t i = rb.act->captures.size(); i > 0; --i) {
                    const IscCaptureStream &c = rb.act->captures[i - 1];
                    if (((c.flags & IscCapture_Save) && engineCompare) || (c.flags & IscCapture_Count))
                        writeOutput(s, BitString(static_cast<uint32_t>(c.length)), 4);
                }
            }
            Deferred &def = deferred_[&ch];
            def.pending = true;
            def.scan = p.scan;
            def.reads = std::move(reads);
        }
    }
    for (auto &sp : ch.states)
        if (inStep(*sp)) {
            if (sp->waitPoint == static_cast<int32_t>(sp->activity))
                sp->waitPoint = -1; // passed: the next one is looked for from here on
            endActivity(*sp);
            sp->built = false;
            sp->parked = false;
        }
    return 0;
}

} // namespace

void releaseTimerEvent()
{
    std::lock_guard<std::mutex> lock(g_eventMutex);
    if (g_event && g_runsUsingEvent == 0) {
        hrt_event_cancel(g_event);
        hrt_event_free(g_event);
        g_event = 0;
        g_eventStartUs = -1;
    }
}

namespace {

// An action whose captured bits are its result: one of its procedures that always runs (neither
// optional nor recommended) saves bits (captured or evaluated) that no expected value checks. Such
// a read has nothing else to show for itself than its output file.
bool actionReads(const IscActionEntry &action)
{
    for (const IscProcedure &proc : action.procedures) {
        if (proc.flags & (IscProc_Optional | IscProc_Recommended))
            continue;
        for (const IscFlow &flow : proc.flows)
            for (const IscFlowBlock &block : flow.blocks)
                for (const IscActivity &act : block.activities)
                    for (const IscCaptureStream &c : act.captures)
                        if ((c.flags & (IscCapture_Save | IscCapture_Count)) && !c.hasExpected)
                            return true;
    }
    return false;
}

// A run refused before the controller is touched: 2 (reported), else 0.
int refusal(ZolvaneInstance &inst, SflHandle table)
{
    EngineContext *ctx = inst.context;
    auto refuse = [&] {
        if (ctx != &inst.silent)
            ctx->result = 2;
        return 2;
    };
    // A run without a scan-function table reaches no controller (and the scan layer of a test run
    // still goes through the table).
    if (!table) {
        sendError(ctx, "%s", "invalid SFL handle");
        return refuse();
    }
    // Compare in the controller writes no output file: a read would pass with nothing read (and an
    // earlier output file, left as it was, would seem to be its result).
    if (inst.pcd.flags & ZolvaneFlag_ControllerCompare)
        for (const DeviceRecord &d : inst.run.devices)
            if (d.action >= 0 && actionReads(d.setup.actions[static_cast<size_t>(d.action)])) {
                sendError(ctx, "%s: action '%s' reads data that only its output file would keep, and compare in "
                               "the controller writes no output file",
                          d.name.c_str(), inst.pcd.action.c_str());
                return refuse();
            }
    return 0;
}

// The scan frequency of the run: the devices' highest where none (or a higher one) is asked for;
// 0x2 when the controller refuses it. (A run with both buffering bits is refused before the
// controller is touched.)
uint32_t setFrequency(ZolvaneInstance &inst, SflHandle table)
{
    ProgramControlData &pcd = inst.pcd;
    RunRecord &run = inst.run;
    if (!(pcd.flags & 0x200) && (pcd.flags & 0x3) != 0x3 && (pcd.frequency == 0 || pcd.frequency > run.maxFrequency)) {
        if (run.maxFrequency > 0 && table && SFL_OP(table, set_scan_frequency)(run.maxFrequency) == 1)
            return 0x2;
    } else if (pcd.frequency) {
        run.maxFrequency = pcd.frequency;
    }
    return 0;
}

// The timer event that ticks for every run (made by the first), and its count of runs.
void holdTimerEvent()
{
    std::lock_guard<std::mutex> lock(g_eventMutex);
    if (!g_event) {
        g_event = hrt_event_alloc(HRT_UNIT_MILLISECONDS, 2);
        if (g_event && hrt_event_setcallback(g_event, 700, &tick, nullptr) == 0)
            g_eventStartUs = qvp::clock::nowUs();
    }
    ++g_runsUsingEvent;
}

void leaveTimerEvent()
{
    std::lock_guard<std::mutex> lock(g_eventMutex);
    --g_runsUsingEvent;
}

// Every channel of the run and each of its ganged copies.
template <typename Each> void forEachChannel(RunRecord &run, Each each)
{
    for (TesterChannel &c : run.channels)
        for (TesterChannel *g = &c; g; g = g->nextGanged.get())
            each(*g);
}

// An output file still open after a run that ended normally is finished before the report, which
// tells whether it was written. (One left open by a run that stopped is cut short: it is dropped
// with its writer, and an earlier file stays.)
void finishOpenOutputs(RunRecord &run, EngineContext *ctx)
{
    forEachChannel(run, [&](TesterChannel &g) {
        for (auto &sp : g.states)
            if (sp->output && sp->output->hasContent() && !(sp->output->state() & Output_Closed)) {
                sp->output->close(ctx, OutputSource(), 32);
                outputFailure(ctx, *sp);
            }
    });
}

// The report per tester TAP (compare in the controller): the failing TAPs.
uint32_t reportTesterTaps(ZolvaneInstance &inst, const Run &runner, uint32_t &result)
{
    EngineContext *ctx = inst.context;
    uint32_t failing = 0;
    sendStatus(ctx, "%s", "");
    forEachChannel(inst.run, [&](TesterChannel &g) {
        if (!(g.tapMask & testerTapMask(g.tapNumber)))
            return;
        if (g.resultBits & 0x20)
            g.resultBits |= Channel_Failed;
        if (g.resultBits & Channel_Failed) {
            sendStatus(ctx, "Tester TAP %d : %s%s%s", static_cast<int>(g.tapNumber), runner.highlightOn.c_str(),
                       messageText(241), runner.highlightOff.c_str());
            failing |= testerTapMask(g.tapNumber);
            result |= 0x1;
        } else {
            sendStatus(ctx, "Tester TAP %d : %s", static_cast<int>(g.tapNumber), messageText(240));
        }
    });
    return failing;
}

// The report per device, tester TAP by tester TAP, and the devices left out: the failing TAPs.
uint32_t reportDevices(ZolvaneInstance &inst, const Run &runner, uint32_t &result)
{
    EngineContext *ctx = inst.context;
    const std::string &on = runner.highlightOn, &off = runner.highlightOff;
    uint32_t failing = 0;
    sendNumbered(ctx, 0x7fffffff, "%s", "");
    sendNumbered(ctx, 0x7fffffff, "%s:", messageText(530));
    forEachChannel(inst.run, [&](TesterChannel &g) {
        bool first = true;
        for (auto &sp : g.states) {
            DeviceRunState &s = *sp;
            const char *device = s.device->name.c_str();
            if (first)
                sendNumbered(ctx, 0x7fffffff, "  Tester TAP %d:", static_cast<int>(g.tapNumber));
            first = false;
            const uint32_t res = s.result;
            if (res == 0) {
                sendNumbered(ctx, 0x7fffffff, "   - %-19s : %s", device, messageText(240));
            } else if (res == 8 || res == 1) {
                sendNumbered(ctx, 0x7fffffff, "   - %-19s : %s%s%s", device, on.c_str(), messageText(res == 8 ? 528 : 241),
                             off.c_str());
                g.resultBits |= Channel_Failed;
                failing |= testerTapMask(g.tapNumber);
                result |= 0x1;
            } else if (res == 16) {
                sendNumbered(ctx, 0x7fffffff, "   - %-19s : %s", device, messageText(533));
                result |= 0x1;
            } else {
                sendStatus(ctx, "    %s : %s%s%s 202", device, on.c_str(), messageText(11), off.c_str());
                result |= 0x2;
            }
            if (res == 0 || res == 1 || res == 8 || res == 16)
                if (s.device->hasOutputFile && s.output && s.output->hasContent())
                    sendNumbered(ctx, 0x7fffffff, "              output file: %s",
                                 ctx->verbosity < 2 ? baseName(s.device->outputFile).c_str() : s.device->outputFile.c_str());
        }
    });
    for (const std::string &left : inst.leftOut)
        sendNumbered(ctx, 0x7fffffff, "  %-22s : action '%s' %s device", left.c_str(), inst.pcd.action.c_str(),
                     messageText(506));
    return failing;
}

// The report of a run that ended normally, and the failing tester TAPs for the caller.
void report(ZolvaneInstance &inst, const Run &runner, ZolvaneSerialInfo *serial, uint32_t &result)
{
    if (inst.pcd.flags & 0x200) {
        sendStatus(inst.context, "Test run finished: %s", "OK");
    } else if (inst.run.runFlags & 0x1) {
        const uint32_t failing = reportTesterTaps(inst, runner, result);
        if (serial)
            serial->failingTaps = failing;
    } else {
        const uint32_t failing = reportDevices(inst, runner, result);
        if (serial && (inst.run.runFlags & 0x100))
            serial->failingTaps |= failing;
        else if (serial)
            serial->failingTaps = failing;
    }
}

// Per device: output files closed (after a run that stopped they are dropped, as above), run
// states freed.
void closeRun(RunRecord &run, EngineContext *ctx, bool ended)
{
    forEachChannel(run, [&](TesterChannel &g) {
        for (auto &sp : g.states)
            if (ended && sp->output && sp->output->hasContent())
                sp->output->close(ctx, OutputSource(), 32);
        g.states.clear();
    });
}

} // namespace

// The run of an instance in its steps: refusals, frequency, timer event, the run, outputs
// finished, report, outputs closed, result.
int32_t executeInstance(ZolvaneInstance *instance, SflHandle table, EngineContext *context, ZolvaneSerialInfo *serial)
{
    ZolvaneInstance &inst = *instance;
    if (context)
        inst.context = context;
    EngineContext *ctx = inst.context;
    ProgramControlData &pcd = inst.pcd;
    RunRecord &run = inst.run;
    if (const int refused = refusal(inst, table))
        return refused;
    Run runner(inst, table);
    if (pcd.flags & ZolvaneFlag_Highlight) {
        runner.highlightOn = "\033[7m";
        runner.highlightOff = "\033[0m";
    }
    pcd.operation = "Zolvane_Execute";
    const uint32_t maxBefore = run.maxFrequency;
    const uint32_t frequencyBefore = pcd.frequency;
    uint32_t result = setFrequency(inst, table);
    holdTimerEvent();
    runner.startTicks();
    const std::string serialId = serial && serial->serialId ? serial->serialId : "";
    if (!serialId.empty())
        sendNumbered(ctx, 0x7fffffff, "Serial Id                : %s", serialId.c_str());
    const int r = result ? kResultError : runner.run(serialId);
    leaveTimerEvent();
    if (serial)
        serial->usedFrequency = run.maxFrequency;
    if (r != 0)
        result |= 0x2;
    if (r == 0) {
        finishOpenOutputs(run, ctx);
        report(inst, runner, serial, result);
    }
    closeRun(run, ctx, r == 0);
    run.maxFrequency = maxBefore;
    pcd.frequency = frequencyBefore;
    pcd.operation = "Zolvane Execution";
    const bool stopped = run.status & Run_Stopped;
    if (ctx != &inst.silent)
        ctx->result = (result & 0x1) ? 1 : stopped ? 2 : (result & 0x2) ? 2 : 0;
    if (stopped)
        return 6;
    if (result == 0)
        return 0;
    return (result & 0x2) ? 2 : 1;
}

} // namespace zolvane