// Test support of the connection tests: the compiler test folder and captured runs, with the GEN and
// SENTHIK files read as the driver reads them and the connection state reset between runs.
#pragma once

#include "../../readers/tests/readertest.h"

#include <string>

namespace qvtest {

// The CNN cases (tests/data/cnn).
std::string cnnCase(const std::string& name);

class ConnectionTest : public ReaderTest {
protected:
    // Also forgets the connection model, the net-check results, the configuration state and the
    // program being assembled.
    void resetRun() override;
    // Reads a GEN file (infrastructure mode) or a GEN and a SENTHIK file (test mode); asserts that
    // both read without error.
    void readDesign(const std::string& gen, const std::string& senthik = "");
    void readDesignText(const std::string& gen, const std::string& senthik = "");
};

} // namespace qvtest
