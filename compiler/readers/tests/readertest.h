// Test support of the compiler's in-process tests (readers, and the parts built on them): a private
// folder per test, files written into it, and a run of a phase with the console and the log captured.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qvtest {

// The reader fixtures (tests/data/compiler at the top of the tree).
std::string fixture(const std::string& name);

// The line that the first warning of a run prints before it.
extern const std::string kWarningNote;

struct Captured {
    int status = -1;
    std::string console;
    std::string log;
};

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Forgets every model and setting of the run (a fresh run in the same test). Parts built on the
    // readers add their own state.
    virtual void resetRun();
    // Writes a file into the test's folder; returns its path.
    std::string write(const std::string& name, const std::string& text);
    // Runs a phase with a fresh message state, the console captured and the log file open.
    Captured capture(const std::function<int()>& run);
    // Reads a GEN file / a GEN text (written as case.gen).
    Captured readGen(const std::string& path);
    Captured readGenText(const std::string& text);
    // Reads a SENTHIK file / text (written as case.senthik) after the GEN file has been read.
    Captured readSenthik(const std::string& path);
    Captured readSenthikText(const std::string& text);

    std::string dir_;
};

} // namespace qvtest
