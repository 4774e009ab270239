// The SPI master on four pins: the interface record, its settings state, and the bit engine
// (clock edges, MOSI drives, MISO samples folded into clock scans, multi-scan recording).
#pragma once

#include "frame.h"

namespace pelvarn {

// Pin runs of the SPI plan, in this order; its one sample kind is the MISO sample.
enum SpiPin { kSckRun = 0, kMosiRun = 1, kSsRun = 2 };

struct SpiInterface : InterfaceBase {
    SpiInterface() = default;
    SpiInterface(const SpiInterface &) = delete;
    SpiInterface &operator=(const SpiInterface &) = delete;

    std::string sckPin, sckVariable;
    int32_t sckLevel = -1;
    std::string misoPin, misoVariable;
    int32_t misoOwnState = -1;
    int32_t *misoState = &misoOwnState; // the MOSI word when both name one variable
    std::string mosiPin, mosiVariable;
    int32_t mosiOwnState = -1;
    int32_t *mosiState = &mosiOwnState;
    std::string ssPin, ssVariable;
    int32_t ssLevel = -1;
    int32_t cpolMode = 0, cphaMode = 0, ssMode = 0, bitMode = 1, optimizeMode = 1;
    int32_t sharedDataPin = 0;
    // 1 never initialised, 0 initialised and unchanged, 2 changed before the first
    // initialisation, 3 changed since the last one.
    int32_t settingsState = 1;
    int32_t dataPinsTap = 0, ssTap = 0;
    // Set by a failed transfer or initialisation: where it stopped, the pins may stand anywhere
    // (a failed scan leaves the recorded levels out of step with the board), so the next transfer
    // sets every pin before its first bit.
    bool pinsUnknown = false;
    void pinsLost() override { pinsUnknown = true; }
    // Read-back of the driven lines (SCK, MOSI, SS in SpiPin order): within a transfer each level a
    // line takes is compared once with what its cell captures. A line whose capture cannot be read
    // (no input cell) is left out from then on.
    // Each MISO sample is seen in two captures of its bit, one with SCK at either level: the scan of
    // the SCK edge before the sample (immediately: its MISO level here, -1 none; recorded: the step
    // before the sample's) and the sample's own. sampleSck: for each recorded sample, the SCK level
    // its step captures.
    int32_t edgeMiso = -1;
    std::vector<int8_t> sampleSck;
    bool lineSeen[3][2] = {};
    bool lineUnreadable[3] = {};
    int32_t lineStart[3] = {-1, -1, -1};

    bool hasMiso() const { return !misoPin.empty(); }
    bool hasMosi() const { return !mosiPin.empty(); }
    void settingsChanged()
    {
        if (settingsState == 0)
            settingsState = 3;
        else if (settingsState == 1)
            settingsState = 2;
    }
};

RegistryBase &spiRegistry();

// Idle SS level of an SS mode (0 to 3).
inline int ssIdleLevel(int32_t ssMode) { return ssMode == 0 || ssMode == 3 ? 1 : 0; }

int shiftOutBits(SpiInterface &d, uint8_t byte, int bits);
int shiftInBits(SpiInterface &d, uint8_t *byte, int bits);
int shiftInOutBits(SpiInterface &d, uint8_t out, uint8_t *in, int bits);
// 0, or 1 (with code 2 and the internal-error message in the record) for a mask outside the table.
int recordSpiStep(SpiInterface &d, uint32_t mask);
int executeSpiSteps(SpiInterface &d, uint8_t *buffer);
// Drives the pins to their idle levels at once; *sync tells whether a pin was touched.
int initSpiPins(SpiInterface &d, int *sync);
// One SS drive (immediate or recorded).
int driveSs(SpiInterface &d, int level);
// The driven lines are read back: SCK, MOSI and SS sit on cells that capture what the pin
// carries, so a line that does not follow its drive (stuck, shorted, a select held inactive) is
// a bus error (code 2) instead of data that reads as a slave's answer. beginLineChecks starts a
// transfer's checks from the levels the lines have now; immediately, the captures that sampling
// scans make anyway are compared, and a scan of its own is made only before a line leaves a level
// not yet compared (endLineChecks: at the end of the bits). Recorded, the multi-scan's captures
// are compared once it has run (checkRecordedLines).
void beginLineChecks(SpiInterface &d);
int endLineChecks(SpiInterface &d);
int checkRecordedLines(SpiInterface &d);
// After a failed transfer nothing is known of the pins: SS may still be active, SCK off its idle
// level, and the levels the record holds need not be those on the board. Sets every pin the
// transfer relies on, immediately and whatever the record says: SS released (first, so that the
// clock's move is no bit), SCK at its idle level, MOSI driven (0), MISO released; with one shared
// data pin, a Read releases it and a Write drives it.
int settlePins(SpiInterface &d, bool reading);

} // namespace pelvarn
