// The QV58x2 program runner of the instrument library stand-in, over the device interface
// (rostrel): it loads, runs, polls and saves the result memory of BSX files compiled by
// quorvel58x2, with the loading and test-run steps of the QV5820 instrument control library
// (section choice by pod type, section sizes against the memories, straight runs and runs with
// stops, the error value and failing TAPs). The end-to-end tests use it directly.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace jestrak58x2sim {

class Runner58x2 {
public:
    ~Runner58x2() { close(); }

    // Opens the controller by its interface name (no family suffix), powers and activates the pod
    // (a controller without a pod opens all the same).
    bool open(const std::string& interfaceName);
    // Reads a QV58x2 BSX file, chooses the program section for the pod and writes the sections
    // into the program, drive, expected and mask memories. A file whose section for the pod is empty
    // is refused (refusal() 37): the controller would run the program it still holds.
    bool load(const std::string& bsxPath);
    // Runs the loaded program as a test: mode 1 straight, 2 with stops at status 2 (run mode 8),
    // 3 with stops at status 1 (run mode 4). `failTaps` gets the failing TAPs (bit 0 = TAP 1);
    // `stopFailTaps`, when given, the failing TAPs seen at each stop. A TAP mask without TAP 1 to 4
    // is refused (refusal() 38). watchdog() tells whether the controller's watchdog ended the run.
    bool test(std::uint32_t tapMask, std::uint32_t frequencyKHz, std::uint32_t mode, std::uint32_t* failTaps,
              std::vector<std::uint32_t>* stopFailTaps = nullptr);
    // Writes the result memory (the EVM section's size) into a file, whole or not at all (through a
    // temporary file beside it); an output that is not a regular file is refused.
    bool saveRvm(const std::string& path);
    void close();

    // Asked between status polls of a run; true stops the controller and ends the run (stopped()).
    void setStopCheck(std::function<bool()> check) { stopCheck_ = std::move(check); }
    bool stopped() const { return stopped_; }
    void* handle() const { return handle_; }

    const std::string& error() const { return error_; }
    // The code of the instrument control library for the last refusal of load() or test(): 37 "no
    // test program in BSX file", 38 "no TAP enabled"; 0 for any other failure.
    int refusal() const { return refusal_; }
    // Whether the error value of the last test run had the watchdog bit (bit 2) set.
    bool watchdog() const { return watchdog_; }

private:
    bool fail(const std::string& why, int refusal = 0)
    {
        error_ = why;
        refusal_ = refusal;
        return false;
    }
    void* handle_ = nullptr;
    std::uint32_t rvmSize_ = 0;
    bool loaded_ = false;
    bool stopped_ = false;
    bool watchdog_ = false;
    int refusal_ = 0;
    std::function<bool()> stopCheck_;
    std::string error_;
};

} // namespace jestrak58x2sim
