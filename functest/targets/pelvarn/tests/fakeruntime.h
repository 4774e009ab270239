// A run-time table over two bus lines with a pull-up and the simulated I2C devices: drives are
// noted and applied by scans, a scan captures the lines before it applies its drives, and IA mode
// makes every drive and read a scan of its own. It logs each call and can fail one.
#pragma once

#include <pelvarn/runtime.h>

#include <bus/i2c.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct FakeBus {
    // Alias -> system variable, and system variable (without board) -> TAP.
    std::map<std::string, std::string> aliases;
    std::map<std::string, int> deviceTaps;
    int boardCount = 0;

    std::string sclVariable = "U1.PA0", sdaVariable = "U1.PA1";

    std::vector<std::unique_ptr<boardsim::I2cEeprom>> slaves;
    boardsim::I2cMonitor monitor;
    std::vector<int> sclRises;  // SDA level at each SCL rising edge

    int iaMode = 0, fastMode = 0, singleTap = 0, singleTapMode = 0;
    int lastCode = 0;
    std::string lastText;
    std::vector<std::string> calls;
    int scans = 0;
    std::vector<int> scannedTaps;  // the TAP each scan was limited to (0 all)

    std::string failName;
    int failCode = 0;
    std::function<void(const std::string &)> hook;  // called at each logged call

    int sclDrive = -1, sdaDrive = -1;  // applied master drives (-1 released)
    int pendingScl = -2, pendingSda = -2;
    int scl = 1, sda = 1;
    int capturedScl = 1, capturedSda = 1;

    // Pins other than the two bus lines (by system variable): noted and applied drives (-1
    // released), the level a released pin reads, and what the last scan captured.
    std::map<std::string, int> otherPending, otherDrive, otherInput, otherCaptured;
    // When set, the level a released other pin reads in the scan numbered `scan` (from 0).
    std::function<int(const std::string &var, int scan)> inputAt;
    // Arms failName to fail after that many further calls of it.
    int failSkip = 0;

    // Multi-scan plan: per step, drives of SCL and SDA (-2 none), and of the other pins by system
    // variable; what each step captured of the other pins.
    std::vector<int> planScl, planSda;
    std::vector<int> planCaptured;
    std::map<std::string, std::vector<int>> planOther, planOtherCaptured;

    FakeBus();
    ~FakeBus();
    void settle();
    void scan();
    // Logs the call; answers the armed failure code for it, else 0.
    int call(const std::string &text, const std::string &name);
    int *pending(const std::string &var);
    std::string variableOf(const std::string &pin) const;
};

FakeBus &bus();
const pelvarn::Runtime &fakeRuntime();
