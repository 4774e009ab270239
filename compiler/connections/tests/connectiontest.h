// Test support of the connection tests: a private folder per test, the GEN and SENTHIK files read
// as the driver reads them, and runs of the phases with the console and the log captured.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qvtest {

// The CNN cases (tests/data/cnn) and the reader fixtures (tests/data/compiler).
std::string cnnCase(const std::string& name);
std::string compilerFixture(const std::string& name);

extern const std::string kWarningNote;

struct Captured {
    int status = -1;
    std::string console;
    std::string log;
};

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Forgets every model and setting of the run (a fresh run in the same test).
    void resetRun();
    std::string write(const std::string& name, const std::string& text);
    // Runs a phase with the console captured and the log file open (message marks reset first).
    Captured capture(const std::function<int()>& run);
    // Reads a GEN file (infrastructure mode) or a GEN and a SENTHIK file (test mode); asserts that
    // both read without error.
    void readDesign(const std::string& gen, const std::string& senthik = "");
    void readDesignText(const std::string& gen, const std::string& senthik = "");

    std::string dir_;
};

} // namespace qvtest
