/*
 * Builds I2C bus conditions, bits and bytes from single actions on the SCL and SDA pins. Each
 * action is either a run-time call at once or, with bit 1 of optimizeMode, a step recorded in the
 * plan; then executeI2cSteps must follow the last one, and only it delivers acknowledges, data and
 * bus errors. sclState and sdaState hold the last level asked of each line, which lets bit 0 of
 * optimizeMode skip actions without effect. A non-zero code ends a sequence at once and travels
 * up, with its message kept in the record.
 */
#include "i2cengine.h"

namespace pelvarn {

namespace {

constexpr const char *kInternal = "VEXA Serial Protocol Extensions Internal Error: ";

bool recorded(const I2cInterface &d) { return d.optimizeMode & 2; }
bool optimize(const I2cInterface &d) { return d.optimizeMode & 1; }
bool isLow(int state) { return state == 0; }
// High is 1 (driven) or 2 (released). The -1 of a fresh transfer is neither high nor low, so no
// action is skipped on an unknown line.
bool isHigh(int state) { return state == 1 || state == 2; }

// Passes the code through, so it can wrap a run-time call directly; 0 leaves the record untouched.
int failed(I2cInterface &d, int r)
{
    if (r)
        keepRuntimeError(&d.error, r);
    return r;
}

// One line action: a run-time call at once, or a recorded step.
int act(I2cInterface &d, uint32_t mask, int (*call)(const char *), const std::string &pin)
{
    // When recording, `call` is not made and only the mask counts, so the two must describe the
    // same action on the same line.
    if (recorded(d))
        return recordI2cStep(d, mask);
    return failed(d, call(pin.c_str()));
}

int sclLow(I2cInterface &d)
{
    d.sclState = 0;
    return act(d, 0x01, runtime().DriveLow, d.sclPin);
}

// Mode 1 drives the line high; otherwise it is released and the pull-up has to raise it.
int sclHigh(I2cInterface &d)
{
    if (d.sclMode == 1) {
        d.sclState = 1;
        return act(d, 0x02, runtime().DriveHigh, d.sclPin);
    }
    d.sclState = 2;
    return act(d, 0x04, runtime().HighZ, d.sclPin);
}

int sdaLow(I2cInterface &d)
{
    d.sdaState = 0;
    return act(d, 0x08, runtime().DriveLow, d.sdaPin);
}

// Used directly, whatever sdaMode says, where a slave must be able to drive the line.
int sdaRelease(I2cInterface &d)
{
    d.sdaState = 2;
    return act(d, 0x20, runtime().HighZ, d.sdaPin);
}

int sdaHigh(I2cInterface &d)
{
    if (d.sdaMode == 1) {
        d.sdaState = 1;
        return act(d, 0x10, runtime().DriveHigh, d.sdaPin);
    }
    return sdaRelease(d);
}

// For sdaMode 1, where both levels are driven. `bit` must be 0 or 1, since it is also stored as
// the line state.
int sdaBit(I2cInterface &d, int bit)
{
    d.sdaState = bit;
    if (recorded(d))
        return recordI2cStep(d, bit ? 0x10 : 0x08);
    return failed(d, runtime().DriveVar(d.sdaPin.c_str(), bit));
}

int sample(I2cInterface &d, int *value)
{
    int r = 0;
    const int level = runtime().GetVar(d.sdaPin.c_str(), &r);
    if (r)
        return failed(d, r);
    *value = level ? 1 : 0;
    return 0;
}

// Both lines are released or driven high: they must read high, else a shorted line, a missing
// pull-up or a dead clock would pass for acknowledges and data. Immediately one scan (the SDA read,
// which reads the pin released) captures both lines; recorded, the next step's capture is checked
// once the plan has run, and at the STOP a driven SDA is released first, so that a missing pull-up
// shows in every SDA mode as it does for the acknowledges that the slaves would give.
int checkLines(I2cInterface &d, const char *where, bool nextStep)
{
    if (!d.checkBus)
        return 0;
    if (recorded(d)) {
        if (nextStep && d.sdaState != 2)
            if (int r = sdaRelease(d))
                return r;
        // stepCount is the index of the step recorded next, whose capture shows the lines as the
        // steps before it left them. Before a START that is the step pulling SDA low; after a STOP
        // nothing need follow, so an empty step is added to have a capture.
        d.lineChecks.push_back(d.plan.stepCount);
        return nextStep ? recordI2cStep(d, 0) : 0;
    }
    const Runtime &rt = runtime();
    int r = 0;
    const int sda = rt.GetVar(d.sdaPin.c_str(), &r);
    if (r)
        return failed(d, r);
    const int ia = rt.GetIAMode();
    rt.SetIAMode(0); // the level of SCL captured by that same scan
    const int scl = rt.GetVar(d.sclPin.c_str(), &r);
    failed(d, r);
    // The mode goes back before the result is judged, so a failed read restores it too.
    rt.SetIAMode(ia);
    if (r)
        return r;
    if (!scl)
        return busError(d, "SCL", where);
    if (!sda)
        return busError(d, "SDA", where);
    return 0;
}

// The levels of both lines in the capture of the last scan (IA mode off, so no scan of its own).
int captured(I2cInterface &d, int &scl, int &sda)
{
    const Runtime &rt = runtime();
    const int ia = rt.GetIAMode();
    rt.SetIAMode(0);
    int r = 0;
    scl = rt.GetVar(d.sclPin.c_str(), &r) ? 1 : 0;
    if (!r)
        sda = rt.GetVar(d.sdaPin.c_str(), &r) ? 1 : 0;
    failed(d, r);
    rt.SetIAMode(ia);
    return r;
}

// One line action in a scan of its own whose capture is kept (immediate ways): the levels both
// lines had before it.
int actAndCapture(I2cInterface &d, int (*action)(I2cInterface &), int &scl, int &sda)
{
    const Runtime &rt = runtime();
    const int ia = rt.GetIAMode();
    // With IA mode off the action makes no scan of its own; the access below performs the one
    // scan, whose capture is taken before the new drive takes effect.
    rt.SetIAMode(0);
    int r = action(d);
    if (!r)
        r = failed(d, d.wantedSingleTapMode == 1 ? rt.AccessTap(d.wantedTap) : rt.AccessBoard());
    rt.SetIAMode(ia);
    return r ? r : captured(d, scl, sda);
}

} // namespace

// Accepts a read bit if SCL was low before its rise, high at the sample, and SDA did not move
// between. SCL 0 then 1 with SDA 1 and 1 passes; SDA 1 and then 0 is an error. With checkBus off
// all levels pass.
int checkReadBit(I2cInterface &d, int sclBefore, int sdaBefore, int sclAt, int sdaAt)
{
    if (!d.checkBus || (!sclBefore && sclAt && sdaBefore == sdaAt))
        return 0;
    // A chain that reads as all ones would look like SCL high while driven low, so the chain's own
    // error goes first.
    if (const int r = checkChains(d))
        return r;
    if (sclBefore)
        setInterfaceError(&d.error, 2, "%sbus error: SCL reads high while driven low in a read bit on I2C interface '%s'",
                          kPrefix, d.name.c_str());
    else if (!sclAt)
        setInterfaceError(&d.error, 2, "%sbus error: SCL stays low when released in a read bit on I2C interface '%s'",
                          kPrefix, d.name.c_str());
    else
        setInterfaceError(&d.error, 2, "%sbus error: SDA changes while SCL is high in a read bit on I2C interface '%s'",
                          kPrefix, d.name.c_str());
    return 2;
}

int busError(I2cInterface &d, const char *line, const char *where)
{
    // A line read low may be a chain that no longer answers (a TDO held low reads every cell as 0):
    // then the chain's error names what is wrong, not the bus.
    if (const int r = checkChains(d))
        return r;
    setInterfaceError(&d.error, 2, "%sbus error: %s stays low when released %s on I2C interface '%s'", kPrefix, line,
                      where, d.name.c_str());
    return 2;
}

// Appends one step. The mask has a group per line with at most one bit set: 0x01, 0x02, 0x04 put
// SCL low, high, released; 0x08, 0x10, 0x20 do so for SDA; 0x40 samples a data bit and 0x80 an
// acknowledge. So 0x81 samples an acknowledge while pulling SCL low. Mask 0 is valid: a step that
// changes nothing.
int recordI2cStep(I2cInterface &d, uint32_t mask)
{
    const char *name = d.name.c_str();
    if (mask >= 0x100) {
        setInterfaceError(&d.error, 2, "%sinvalid multi scan operation mask 0x%08X on I2C interface '%s'", kInternal,
                          mask, name);
        return 2;
    }
    const uint32_t scl = mask & 0x07, sda = mask & 0x38, read = mask & 0xC0;
    int sclLevel = -1, sdaLevel = -1;
    switch (scl) {
    case 0: break;
    case 0x01: sclLevel = 0; break;
    case 0x02: sclLevel = 1; break;
    case 0x04: sclLevel = 2; break;
    default:
        setInterfaceError(&d.error, 2, "%sinvalid multi scan SCL pin operation mask 0x%08X on I2C interface '%s'",
                          kInternal, scl, name);
        return 2;
    }
    switch (sda) {
    case 0: break;
    case 0x08: sdaLevel = 0; break;
    case 0x10: sdaLevel = 1; break;
    case 0x20: sdaLevel = 2; break;
    default:
        setInterfaceError(&d.error, 2, "%sinvalid multi scan SDA pin operation mask 0x%08X on I2C interface '%s'",
                          kInternal, sda, name);
        return 2;
    }
    if (read == 0xC0) {
        setInterfaceError(&d.error, 2, "%sinvalid multi scan SDA read operation mask 0x%08X on I2C interface '%s'",
                          kInternal, read, name);
        return 2;
    }
    if (d.plan.runs.size() < 2 || d.plan.samples.size() < 2)
        clearSteps(d.plan, 2, 2);
    recordPin(d.plan, kSclPin, sclLevel);
    recordPin(d.plan, kSdaPin, sdaLevel);
    if (read == 0x40)
        d.plan.samples[kDataSample].push_back(d.plan.stepCount);
    else if (read == 0x80)
        d.plan.samples[kAckSample].push_back(d.plan.stepCount);
    // Counted last, because the pin runs and the samples above refer to the step by its index
    // before the increment.
    ++d.plan.stepCount;
    return 0;
}

// A STOP is SDA rising while SCL is high. SCL goes low first, so that pulling SDA low cannot pass
// for a START.
int sendStop(I2cInterface &d)
{
    int r = 0;
    if (!(isLow(d.sclState) && optimize(d)) && (r = sclLow(d)))
        return r;
    if (!(isLow(d.sdaState) && optimize(d)) && (r = sdaLow(d)))
        return r;
    if ((r = sclHigh(d)))
        return r;
    if ((r = sdaHigh(d)))
        return r;
    return checkLines(d, "at the STOP", true);
}

// A START is SDA falling while SCL is high; it leaves both lines low, ready for the first bit.
int sendStart(I2cInterface &d, bool repeated)
{
    int r = 0;
    // In repeated start mode 0 a STOP followed by a START takes the place of a true repeated
    // START.
    if (repeated && d.repeatedStartMode == 0 && (r = sendStop(d)))
        return r;
    if (!(isHigh(d.sdaState) && optimize(d))) {
        // SDA may only rise while SCL is low; with SCL high the slaves would see a STOP.
        if (!(isLow(d.sclState) && optimize(d)) && (r = sclLow(d)))
            return r;
        if ((r = sdaHigh(d)))
            return r;
    }
    if (!(isHigh(d.sclState) && optimize(d)) && (r = sclHigh(d)))
        return r;
    if ((r = checkLines(d, "before the START", false)))
        return r;
    if ((r = sdaLow(d)) || (r = sclLow(d)))
        return r;
    if (!repeated && d.startProcedureMode == 1) {
        // The START byte 0x01 is not meant to be acknowledged, hence no sample. The START after it
        // is a repeated one, so this branch is not entered again and the recursion ends.
        if ((r = writeByte(d, 0x01, nullptr, kNoSample)))
            return r;
        return sendStart(d, true);
    }
    return 0;
}

// Sets SDA while SCL is low, then pulses SCL. It ends with SCL low, which lets an optimized next
// bit skip the first action.
int writeBit(I2cInterface &d, int bit)
{
    int r = 0;
    if (!(isLow(d.sclState) && optimize(d)) && (r = sclLow(d)))
        return r;
    if (d.sdaMode == 1) {
        // Driven SDA is written only on a change, even without optimizing. States 2 and -1 differ
        // from both bit values, so a released or unknown line is always driven.
        if (bit != d.sdaState && (r = sdaBit(d, bit)))
            return r;
    } else if (bit) {
        if (!(d.sdaState == 2 && optimize(d)) && (r = sdaRelease(d)))
            return r;
    } else if (!(d.sdaState == 0 && optimize(d)) && (r = sdaLow(d))) {
        return r;
    }
    if ((r = sclHigh(d)))
        return r;
    return sclLow(d);
}

// Releases SDA and samples it while SCL is high, ending with SCL low. When recording, `value` is
// left untouched, so callers set it to a default beforehand.
int readBit(I2cInterface &d, int *value, I2cSample kind)
{
    int r = 0;
    if (!(isLow(d.sclState) && optimize(d)) && (r = sclLow(d)))
        return r;
    if (!(d.sdaState == 2 && optimize(d)) && (r = sdaRelease(d)))
        return r;
    const uint32_t sampleMask = kind == kAckSample ? 0x80 : kind == kDataSample ? 0x40 : 0x00;
    if (recorded(d)) {
        // Checked once the plan has run: this step's capture and the sample's.
        if (d.checkBus)
            d.bitChecks.push_back(d.plan.stepCount);
        if ((r = sclHigh(d)))
            return r;
        // Both ways below end with SCL low. Optimized, one step samples and pulls SCL low;
        // otherwise these are two steps.
        d.sclState = 0;
        if (optimize(d))
            return recordI2cStep(d, sampleMask | 0x01);
        if ((r = recordI2cStep(d, sampleMask)))
            return r;
        return recordI2cStep(d, 0x01);
    }
    // The scan that raises SCL keeps its capture: SCL low, SDA already the bit.
    int sclBefore = 0, sdaBefore = 0, sclAt = 0, sdaAt = 0;
    if ((r = actAndCapture(d, sclHigh, sclBefore, sdaBefore)))
        return r;
    if (optimize(d)) {
        // The sample comes from the scan that pulls SCL low: the run time captures SDA before that
        // scan's drives take effect.
        r = actAndCapture(d, sclLow, sclAt, sdaAt);
    } else if (!(r = sample(d, &sdaAt))) {
        // SCL is taken from the capture that `sample` has just made; this second SDA level is not
        // used.
        int sda = 0;
        r = captured(d, sclAt, sda);
        if (!r)
            r = sclLow(d);
    }
    if (!r)
        r = checkReadBit(d, sclBefore, sdaBefore, sclAt, sdaAt);
    if (r)
        return r;
    *value = sdaAt;
    return 0;
}

// Sends eight bits and reads the acknowledge on a ninth clock. With bitMode 1 the highest bit goes
// first: 0xA0 is sent as 1,0,1,0,0,0,0,0; otherwise the order is reversed.
int writeByte(I2cInterface &d, uint8_t byte, uint8_t *ack, I2cSample ackKind)
{
    int r = 0;
    for (int i = 0; i < 8; ++i) {
        const int bit = d.bitMode == 1 ? (byte >> (7 - i)) & 1 : (byte >> i) & 1;
        if ((r = writeBit(d, bit)))
            return r;
    }
    // Low means acknowledged. The start value 1 survives in recorded mode, so `ack` is 0 there
    // until executeI2cSteps has read the samples.
    int s = 1;
    if ((r = readBit(d, &s, ackKind)))
        return r;
    if (ack)
        *ack = s == 0 ? 1 : 0;
    return 0;
}

int readByte(I2cInterface &d, uint8_t *byte, int answer)
{
    int r = 0;
    *byte = 0;
    for (int i = 0; i < 8; ++i) {
        int s = 0;
        if ((r = readBit(d, &s, kDataSample)))
            return r;
        if (s)
            *byte |= static_cast<uint8_t>(d.bitMode == 1 ? 0x80 >> i : 0x01 << i);
    }
    // The ninth clock belongs to the reader: answer 1 pulls SDA low to acknowledge, 0 leaves it
    // high.
    return writeBit(d, answer ? 0 : 1);
}

// Runs the recorded plan, then judges the bus before it looks at any data: first the line checks,
// then the read bits, and only after them acknowledges and bytes. Outputs are not written when the
// plan or a bus check fails.
int executeI2cSteps(I2cInterface &d, uint8_t *buffer, uint8_t *ack, bool discovery)
{
    if (d.plan.runs.size() < 2 || d.plan.samples.size() < 2)
        clearSteps(d.plan, 2, 2);
    int r = runPlan(d, {d.sclPin.c_str(), d.sdaPin.c_str()});
    if (r)
        return r;
    for (uint32_t step : d.lineChecks) {
        int scl = 0, sda = 0;
        if ((r = sampleStep(d, d.sclPin.c_str(), step, scl)) || (r = sampleStep(d, d.sdaPin.c_str(), step, sda)))
            return r;
        if (!scl || !sda) {
            // Only the check of the final STOP sits on the last step of the plan; others are
            // reported as standing before a START.
            const bool stop = step + 1 == d.plan.stepCount;
            return busError(d, !scl ? "SCL" : "SDA", stop ? "at the STOP" : "before the START");
        }
    }
    for (uint32_t step : d.bitChecks) {
        int sclBefore = 0, sdaBefore = 0, sclAt = 0, sdaAt = 0;
        if ((r = sampleStep(d, d.sclPin.c_str(), step, sclBefore)) || (r = sampleStep(d, d.sdaPin.c_str(), step, sdaBefore)) ||
            (r = sampleStep(d, d.sclPin.c_str(), step + 1, sclAt)) || (r = sampleStep(d, d.sdaPin.c_str(), step + 1, sdaAt)))
            return r;
        if ((r = checkReadBit(d, sclBefore ? 1 : 0, sdaBefore ? 1 : 0, sclAt ? 1 : 0, sdaAt ? 1 : 0)))
            return r;
    }
    const std::vector<uint32_t> &acks = d.plan.samples[kAckSample];
    const std::vector<uint32_t> &data = d.plan.samples[kDataSample];
    if (discovery) {
        d.discoveredSlaves.clear();
        // The START byte of the START byte procedure gives no acknowledge sample: only the address
        // bytes of each probe do.
        const size_t addresses = d.deviceAddressMode == 7 ? 112 : 1024;
        const size_t perAddress = d.deviceAddressMode == 7 ? 1 : 2;
        if ((d.deviceAddressMode != 7 && d.deviceAddressMode != 10) || acks.size() != addresses * perAddress) {
            setInterfaceError(&d.error, 2, "%sinvalid multi scan ACK count for device discovery on I2C interface '%s'",
                              kInternal, d.name.c_str());
            return 2;
        }
        for (size_t a = 0; a < addresses; ++a) {
            bool present = true;
            for (size_t k = 0; k < perAddress; ++k) {
                int level = 0;
                // Samples lie in probe order: the 10-bit address 5 owns samples 10 and 11. One
                // high level is enough to count the slave as absent.
                if ((r = sampleStep(d, d.sdaPin.c_str(), acks[a * perAddress + k], level)))
                    return r;
                if (level == 1)
                    present = false;
            }
            // 7-bit probes begin at address 8, so index 72 is address 80 (0x50).
            if (present)
                d.discoveredSlaves.push_back(static_cast<uint16_t>(d.deviceAddressMode == 7 ? a + 8 : a));
        }
        return 0;
    }
    if (buffer && !data.empty()) {
        uint8_t bit = 0;
        for (size_t k = 0; k < data.size(); ++k) {
            // Eight samples make a byte, and the mask starts again with each one. With bitMode 1,
            // sample 9 goes to bit 0x40 of buffer[1].
            if (k % 8 == 0) {
                buffer[k / 8] = 0;
                bit = d.bitMode == 1 ? 0x80 : 0x01;
            }
            int level = 0;
            if ((r = sampleStep(d, d.sdaPin.c_str(), data[k], level)))
                return r;
            if (level)
                buffer[k / 8] |= bit;
            bit = d.bitMode == 1 ? bit >> 1 : static_cast<uint8_t>(bit << 1);
        }
    }
    // Overwrites the 0 left from recording: 1 unless one of the sampled acknowledges was high.
    if (ack) {
        *ack = 1;
        for (uint32_t step : acks) {
            int level = 0;
            if ((r = sampleStep(d, d.sdaPin.c_str(), step, level)))
                return r;
            if (level == 1) {
                *ack = 0;
                break;
            }
        }
    }
    return 0;
}

} // namespace pelvarn
