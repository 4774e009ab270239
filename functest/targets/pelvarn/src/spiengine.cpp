#include "spiengine.h"

namespace pelvarn {

namespace {

constexpr const char *kSpiInternal = "VEXA Serial Protocol Extensions Internal Error: ";

bool recorded(const SpiInterface &d) { return d.optimizeMode & 2; }
bool optimize(const SpiInterface &d) { return d.optimizeMode & 1; }
int failed(SpiInterface &d, int r)
{
    if (r)
        keepRuntimeError(&d.error, r);
    return r;
}

// The level a driven line holds now, -1 when it is not driven (or not there).
int lineLevel(const SpiInterface &d, int pin)
{
    switch (pin) {
    case kSckRun: return d.sckLevel == 0 || d.sckLevel == 1 ? d.sckLevel : -1;
    case kMosiRun: return d.hasMosi() && (*d.mosiState == 0 || *d.mosiState == 1) ? *d.mosiState : -1;
    default: return d.ssMode != 4 && (d.ssLevel == 0 || d.ssLevel == 1) ? d.ssLevel : -1;
    }
}

const char *lineName(int pin) { return pin == kSckRun ? "SCK" : pin == kMosiRun ? "MOSI" : "SS"; }
const std::string &linePin(const SpiInterface &d, int pin)
{
    return pin == kSckRun ? d.sckPin : pin == kMosiRun ? d.mosiPin : d.ssPin;
}

// A line whose level now has not been compared in this transfer.
bool linePending(const SpiInterface &d, int pin)
{
    const int level = lineLevel(d, pin);
    return level >= 0 && !d.lineUnreadable[pin] && !d.lineSeen[pin][level];
}
bool anyLinePending(const SpiInterface &d)
{
    return linePending(d, kSckRun) || linePending(d, kMosiRun) || linePending(d, kSsRun);
}

int lineError(SpiInterface &d, int pin, int driven, int read)
{
    // A chain that no longer answers reads every cell alike: then its error is the answer.
    if (const int r = checkChains(d))
        return r;
    setInterfaceError(&d.error, 2, "%sbus error: %s pin '%s' reads %d while driven %d on SPI interface '%s'", kPrefix,
                      lineName(pin), linePin(d, pin).c_str(), read, driven, d.name.c_str());
    return 2;
}

// The second capture of a MISO sample: the sample's scan shows SCK at `wantSck` (read `sck`) and
// the same MISO level as the scan of the edge before it, which showed SCK at the other level. A
// TDO lost for a scan reads every cell alike, so one of the two SCK levels cannot match.
int checkSample(SpiInterface &d, int wantSck, int sck, int miso, int pairSck, int pairMiso)
{
    if (sck != wantSck)
        return lineError(d, kSckRun, wantSck, sck);
    if (pairSck >= 0 && pairSck != (wantSck ^ 1))
        return lineError(d, kSckRun, wantSck ^ 1, pairSck);
    if (pairMiso < 0 || pairMiso == miso)
        return 0;
    if (const int r = checkChains(d))
        return r;
    setInterfaceError(&d.error, 2, "%sbus error: MISO pin '%s' reads %d, then %d within one bit on SPI interface '%s'",
                      kPrefix, d.misoPin.c_str(), pairMiso, miso, d.name.c_str());
    return 2;
}

// The SCK level in the last capture (IA mode off).
int capturedSck(SpiInterface &d, int &level)
{
    const Runtime &rt = runtime();
    const int ia = rt.GetIAMode();
    rt.SetIAMode(0);
    int r = 0;
    level = rt.GetVar(d.sckPin.c_str(), &r) != 0 ? 1 : 0;
    failed(d, r);
    rt.SetIAMode(ia);
    return r;
}

// Compares the last capture (IA mode off) with the levels the lines had before that scan's drives.
int compareCaptured(SpiInterface &d, const int (&expected)[3])
{
    const Runtime &rt = runtime();
    for (int pin = 0; pin < 3; ++pin) {
        const int want = expected[pin];
        if (want < 0 || d.lineUnreadable[pin] || d.lineSeen[pin][want])
            continue;
        int r = 0;
        const int level = rt.GetVar(linePin(d, pin).c_str(), &r);
        if (r) {
            // No scan runs here: the pin has no capture to read (an output-only cell).
            d.lineUnreadable[pin] = true;
            continue;
        }
        if ((level != 0 ? 1 : 0) != want)
            return lineError(d, pin, want, level != 0 ? 1 : 0);
        d.lineSeen[pin][want] = true;
    }
    return 0;
}

void levelsNow(const SpiInterface &d, int (&levels)[3])
{
    for (int pin = 0; pin < 3; ++pin)
        levels[pin] = linePending(d, pin) ? lineLevel(d, pin) : -1;
}

// A scan of its own whose capture shows the lines as they stand (immediate modes).
int verifyLines(SpiInterface &d)
{
    if (!anyLinePending(d))
        return 0;
    int expected[3];
    levelsNow(d, expected);
    const Runtime &rt = runtime();
    const int ia = rt.GetIAMode();
    rt.SetIAMode(0);
    int r = d.wantedSingleTapMode ? rt.AccessTap(d.wantedTap) : rt.AccessBoard();
    if (r)
        failed(d, r); // the run time's text before the IA mode goes back
    else
        r = compareCaptured(d, expected);
    rt.SetIAMode(ia);
    return r;
}

// Before an immediate drive moves a line off a level not yet compared.
int beforeLeaving(SpiInterface &d, int pin)
{
    return !recorded(d) && linePending(d, pin) ? verifyLines(d) : 0;
}

// One SCK edge. With capture (immediately, in the bits of a read) the edge's scan keeps its
// capture: SCK at the level before the edge, and MISO, the first capture of the next sample.
int sckEdge(SpiInterface &d, bool capture = false)
{
    if (int r = beforeLeaving(d, kSckRun))
        return r;
    const int level = d.sckLevel ^ 1;
    if (capture && !recorded(d)) {
        const Runtime &rt = runtime();
        const int ia = rt.GetIAMode();
        rt.SetIAMode(0);
        int r = rt.DriveVar(d.sckPin.c_str(), level);
        if (!r)
            r = d.wantedSingleTapMode ? rt.AccessTap(d.wantedTap) : rt.AccessBoard();
        int sck = 0, miso = 0;
        if (!r)
            sck = rt.GetVar(d.sckPin.c_str(), &r) != 0 ? 1 : 0;
        if (!r)
            miso = rt.GetVar(d.misoPin.c_str(), &r) != 0 ? 1 : 0;
        failed(d, r); // the run time's text before the IA mode goes back
        rt.SetIAMode(ia);
        if (r)
            return r;
        const int before = d.sckLevel;
        d.sckLevel = level;
        if (sck != before)
            return lineError(d, kSckRun, before, sck);
        d.edgeMiso = miso;
        return 0;
    }
    const int r = recorded(d) ? recordSpiStep(d, d.sckLevel == 1 ? 1 : 2)
                              : failed(d, runtime().DriveVar(d.sckPin.c_str(), level));
    if (!r)
        d.sckLevel = level;
    return r;
}

int mosiDrive(SpiInterface &d, int bit)
{
    if (optimize(d) && *d.mosiState == bit)
        return 0;
    if (*d.mosiState != bit)
        if (int r = beforeLeaving(d, kMosiRun))
            return r;
    const int r = recorded(d) ? recordSpiStep(d, bit ? 8 : 4) : failed(d, runtime().DriveVar(d.mosiPin.c_str(), bit));
    if (!r)
        *d.mosiState = bit;
    return r;
}

// MISO as the last scan captured it (IA mode scans first).
int plainSample(SpiInterface &d, int &value)
{
    int r = 0;
    const Runtime &rt = runtime();
    const int level = rt.GetVar(d.misoPin.c_str(), &r);
    if (r)
        return failed(d, r);
    value = level != 0;
    int sck = 0;
    if ((r = capturedSck(d, sck)) || (r = checkSample(d, d.sckLevel, sck, value, -1, d.edgeMiso)))
        return r;
    d.edgeMiso = -1;
    // The same capture shows the driven lines.
    if (anyLinePending(d)) {
        int expected[3];
        levelsNow(d, expected);
        const int ia = rt.GetIAMode();
        rt.SetIAMode(0);
        r = compareCaptured(d, expected);
        rt.SetIAMode(ia);
    }
    return r;
}

// One SCK edge in a scan of its own whose capture is the sample: MISO before the edge.
int clockAndSample(SpiInterface &d, int &value)
{
    const Runtime &rt = runtime();
    const int ia = rt.GetIAMode();
    rt.SetIAMode(0);
    // The scan captures the lines before its own edge.
    int expected[3];
    levelsNow(d, expected);
    const int before = d.sckLevel, level = d.sckLevel ^ 1;
    int r = rt.DriveVar(d.sckPin.c_str(), level);
    if (!r)
        r = d.wantedSingleTapMode ? rt.AccessTap(d.wantedTap) : rt.AccessBoard();
    int sampled = 0, sck = 0;
    if (!r) {
        d.sckLevel = level;
        sampled = rt.GetVar(d.misoPin.c_str(), &r);
    }
    if (!r)
        sck = rt.GetVar(d.sckPin.c_str(), &r) != 0 ? 1 : 0;
    failed(d, r); // the run time's text before the IA mode goes back
    if (!r)
        r = checkSample(d, before, sck, sampled != 0 ? 1 : 0, -1, d.edgeMiso);
    d.edgeMiso = -1;
    if (!r)
        r = compareCaptured(d, expected);
    rt.SetIAMode(ia);
    if (r)
        return r;
    value = sampled != 0;
    return 0;
}

// A recorded SCK edge with the MISO sample in the same step.
int recordedEdgeWithSample(SpiInterface &d)
{
    const int r = recordSpiStep(d, (d.sckLevel == 1 ? 1 : 2) | 64);
    if (!r)
        d.sckLevel ^= 1;
    return r;
}

uint8_t firstMask(const SpiInterface &d, int bits) { return d.bitMode == 1 && bits > 1 ? uint8_t(1u << (bits - 1)) : 1; }
uint8_t nextMask(const SpiInterface &d, uint8_t mask) { return d.bitMode == 1 ? uint8_t(mask >> 1) : uint8_t(mask << 1); }

// The bits of one call with an optional MOSI drive per bit (out null: nothing sent) and an optional
// receiving byte (in null: nothing sampled).
int shiftBits(SpiInterface &d, const uint8_t *out, uint8_t *in, int bits)
{
    if (in)
        *in = 0;
    uint8_t masks[8];
    masks[0] = firstMask(d, bits);
    for (int i = 1; i < bits; ++i)
        masks[i] = nextMask(d, masks[i - 1]);
    auto set = [&](int i, int value) {
        if (value)
            *in |= masks[i];
    };
    const bool cpha1 = d.cphaMode == 1;
    int r = 0;
    for (int i = 0; i < bits; ++i) {
        const int bit = out ? (*out & masks[i]) != 0 : 0;
        const bool last = i == bits - 1;
        if (out && !cpha1 && (r = mosiDrive(d, bit)))
            return r;
        // First half of the bit.
        if (in && cpha1 && optimize(d) && i > 0) {
            if (recorded(d)) {
                r = recordedEdgeWithSample(d);
            } else {
                int value = 0;
                r = clockAndSample(d, value);
                if (!r)
                    set(i - 1, value);
            }
        } else {
            r = sckEdge(d, in != nullptr);
        }
        if (r)
            return r;
        if (out && cpha1 && (r = mosiDrive(d, bit)))
            return r;
        // Second half.
        if (!in) {
            r = sckEdge(d);
        } else if (!cpha1 && !optimize(d)) {
            if (recorded(d)) {
                r = recordSpiStep(d, 64);
            } else {
                int value = 0;
                r = plainSample(d, value);
                if (!r)
                    set(i, value);
            }
            if (!r)
                r = sckEdge(d, true);
        } else if (!cpha1) {
            if (recorded(d)) {
                r = recordedEdgeWithSample(d);
            } else {
                int value = 0;
                r = clockAndSample(d, value);
                if (!r)
                    set(i, value);
            }
        } else {
            r = sckEdge(d, true);
            // CPHA 1 samples after the second edge: without optimize every bit, with it only the
            // last bit of the call (the others are taken by the next bit's first edge).
            if (!r && (!optimize(d) || last)) {
                if (recorded(d)) {
                    r = recordSpiStep(d, 64);
                } else {
                    int value = 0;
                    r = plainSample(d, value);
                    if (!r)
                        set(i, value);
                }
            }
        }
        if (r)
            return r;
    }
    return 0;
}

} // namespace

int shiftOutBits(SpiInterface &d, uint8_t byte, int bits) { return shiftBits(d, &byte, nullptr, bits); }
int shiftInBits(SpiInterface &d, uint8_t *byte, int bits) { return shiftBits(d, nullptr, byte, bits); }
int shiftInOutBits(SpiInterface &d, uint8_t out, uint8_t *in, int bits) { return shiftBits(d, &out, in, bits); }

int recordSpiStep(SpiInterface &d, uint32_t mask)
{
    const char *name = d.name.c_str();
    if (mask >= 128) {
        setInterfaceError(&d.error, 2, "%sinvalid multi scan operation mask 0x%08X on SPI interface '%s'", kSpiInternal, mask,
                          name);
        return 1;
    }
    StepPlan &plan = d.plan;
    if (plan.runs.size() < 3 || plan.samples.empty())
        clearSteps(plan, 3, 1);
    // SCK, MOSI and SS in this order, each checked right before its run is updated.
    struct PinBits {
        uint32_t bits, low, high;
        const char *what;
        SpiPin run;
    } pins[] = {{3, 1, 2, "SCK", kSckRun}, {12, 4, 8, "MOSI", kMosiRun}, {48, 16, 32, "SS", kSsRun}};
    for (const PinBits &p : pins) {
        const uint32_t v = mask & p.bits;
        if (v == p.bits) {
            setInterfaceError(&d.error, 2, "%sinvalid multi scan %s pin operation mask 0x%08X on SPI interface '%s'", kSpiInternal,
                              p.what, v, name);
            return 1;
        }
        recordPin(plan, p.run, v == 0 ? -1 : v == p.low ? 0 : 1);
    }
    if (mask & 64) {
        plan.samples[0].push_back(plan.stepCount);
        d.sampleSck.push_back(static_cast<int8_t>(d.sckLevel));
    }
    ++plan.stepCount;
    return 0;
}

int executeSpiSteps(SpiInterface &d, uint8_t *buffer)
{
    StepPlan &plan = d.plan;
    if (plan.runs.size() < 3 || plan.samples.empty())
        clearSteps(plan, 3, 1);
    const Runtime &rt = runtime();
    std::string list = d.sckPin;
    if (d.hasMosi())
        list += "," + d.mosiPin;
    if (d.hasMiso())
        list += "," + d.misoPin;
    list += "," + d.ssPin;
    int r = rt.PrepareMultiScan(plan.stepCount, list.c_str());
    const std::string *pins[] = {&d.sckPin, &d.mosiPin, &d.ssPin};
    for (int p = 0; !r && p < 3; ++p)
        for (const PinRun &run : plan.runs[p])
            if ((r = rt.DriveVarMultiScan(pins[p]->c_str(), run.first, run.count, run.level)))
                break;
    if (!r)
        r = rt.AccessBoardMultiScan(plan.stepCount, 0xFFFFFFFFu);
    if (r)
        return failed(d, r);
    const std::vector<uint32_t> &reads = plan.samples[0];
    // Every sample's two captures, before any of them is handed out.
    for (size_t k = 0; buffer && k < reads.size() && k < d.sampleSck.size(); ++k) {
        const uint32_t s = reads[k];
        int sck = 0, miso = 0, pairSck = -1, pairMiso = -1;
        sck = rt.GetVarMultiScan(d.sckPin.c_str(), s, &r) != 0 ? 1 : 0;
        if (!r)
            miso = rt.GetVarMultiScan(d.misoPin.c_str(), s, &r) != 0 ? 1 : 0;
        if (!r && s > 0) {
            pairSck = rt.GetVarMultiScan(d.sckPin.c_str(), s - 1, &r) != 0 ? 1 : 0;
            if (!r)
                pairMiso = rt.GetVarMultiScan(d.misoPin.c_str(), s - 1, &r) != 0 ? 1 : 0;
        }
        if (r)
            return failed(d, r);
        if ((r = checkSample(d, d.sampleSck[k], sck, miso, pairSck, pairMiso)))
            return r;
    }
    if (!buffer || reads.empty())
        return 0;
    const size_t n = reads.size(), whole = n - n % 8, rest = n % 8;
    for (size_t k = 0; k < n; ++k) {
        const int level = rt.GetVarMultiScan(d.misoPin.c_str(), reads[k], &r);
        if (r)
            return failed(d, r);
        uint8_t &byte = buffer[k / 8];
        uint8_t mask;
        if (d.bitMode == 0) {
            if (k % 8 == 0)
                byte = 0;
            mask = uint8_t(1u << (k % 8));
        } else if (k < whole) {
            if (k % 8 == 0)
                byte = 0;
            mask = uint8_t(0x80u >> (k % 8));
        } else {
            // A partial last byte fills its low bits, bit rest - 1 first, as the bit routine does.
            mask = uint8_t(1u << (rest - 1 - (k - whole)));
        }
        if (level)
            byte |= mask;
    }
    return 0;
}

int driveSs(SpiInterface &d, int level)
{
    if (level != d.ssLevel)
        if (int r = beforeLeaving(d, kSsRun))
            return r;
    const int r = recorded(d) ? recordSpiStep(d, level ? 32 : 16) : failed(d, runtime().DriveVar(d.ssPin.c_str(), level));
    if (!r)
        d.ssLevel = level;
    return r;
}

void beginLineChecks(SpiInterface &d)
{
    d.edgeMiso = -1;
    d.sampleSck.clear();
    for (int pin = 0; pin < 3; ++pin) {
        d.lineSeen[pin][0] = d.lineSeen[pin][1] = false;
        d.lineStart[pin] = lineLevel(d, pin);
    }
}

int endLineChecks(SpiInterface &d) { return recorded(d) ? 0 : verifyLines(d); }

int checkRecordedLines(SpiInterface &d)
{
    const Runtime &rt = runtime();
    const StepPlan &plan = d.plan;
    for (int pin = 0; pin < 3 && pin < static_cast<int>(plan.runs.size()); ++pin) {
        if ((pin == kMosiRun && !d.hasMosi()) || (pin == kSsRun && d.ssMode == 4))
            continue;
        // Step s captures the levels the steps before it drove: the level a line had before the
        // transfer in step 0, each run's level in the step after its first.
        bool seen[2] = {false, false};
        auto check = [&](uint32_t step, int want) {
            if (want < 0 || want > 1 || seen[want] || step >= plan.stepCount)
                return 0;
            seen[want] = true;
            int r = 0;
            const int level = rt.GetVarMultiScan(linePin(d, pin).c_str(), step, &r);
            if (r)
                return failed(d, r);
            return (level != 0 ? 1 : 0) == want ? 0 : lineError(d, pin, want, level != 0 ? 1 : 0);
        };
        if (int r = check(0, d.lineStart[pin]))
            return r;
        for (const PinRun &run : plan.runs[pin])
            if (int r = check(run.first + 1, run.level))
                return r;
    }
    return 0;
}

int settlePins(SpiInterface &d, bool reading)
{
    const Runtime &rt = runtime();
    if (d.ssMode != 4) {
        const int idle = ssIdleLevel(d.ssMode);
        if (int r = rt.DriveVar(d.ssPin.c_str(), idle))
            return failed(d, r);
        d.ssLevel = idle;
    }
    const int sck = d.cpolMode != 0 ? 1 : 0;
    if (int r = rt.DriveVar(d.sckPin.c_str(), sck))
        return failed(d, r);
    d.sckLevel = sck;
    const bool releaseShared = d.sharedDataPin && reading;
    if (d.hasMosi() && !releaseShared) {
        if (int r = rt.DriveVar(d.mosiPin.c_str(), 0))
            return failed(d, r);
        *d.mosiState = 0;
    }
    if (d.hasMiso() && (!d.sharedDataPin || releaseShared)) {
        if (int r = rt.HighZ(d.misoPin.c_str()))
            return failed(d, r);
        *d.misoState = 2;
    }
    d.pinsUnknown = false;
    return 0;
}

int initSpiPins(SpiInterface &d, int *sync)
{
    *sync = 0;
    if (d.ssMode != 4 && d.ssPin.empty()) {
        setInterfaceError(&d.error, 2,
                          "VEXA Serial Protocol Extensions: required SS pin name not set on SPI interface '%s', please run "
                          "'VexaSpi_SetDevice' first",
                          d.name.c_str());
        return 2;
    }
    if (int r = applySingleTap(d, d.optimizeMode))
        return r;
    const Runtime &rt = runtime();
    *sync = 1;
    // A failure part-way leaves pins that the next transfer must set again.
    auto fail = [&d](int r) {
        d.pinsUnknown = true;
        return failed(d, r);
    };
    if (d.hasMiso()) {
        if (int r = rt.HighZ(d.misoPin.c_str()))
            return fail(r);
        *d.misoState = 2;
    }
    if (d.ssMode != 4) {
        const int idle = ssIdleLevel(d.ssMode);
        if (int r = rt.DriveVar(d.ssPin.c_str(), idle))
            return fail(r);
        d.ssLevel = idle;
    }
    const int sck = d.cpolMode != 0 ? 1 : 0;
    if (int r = rt.DriveVar(d.sckPin.c_str(), sck))
        return fail(r);
    d.settingsState = 0;
    d.sckLevel = sck;
    return 0;
}

} // namespace pelvarn
