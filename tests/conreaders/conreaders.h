// One CON file through every reader of connection files in the suite, on one simulated board: the
// two compilers' infrastructure tests (run on the simulated controllers), the SVF player, the
// functional-test scan interface in both access modes (the scan-access core that the vector
// debugger carries too) and the IEEE 1532 engine. Each run leaves the board it scanned open, so
// that a test reads what the run left in the devices of the connection path.
#pragma once

#include "e2e_support.h"

#include <scanfunction/sfl.h>

#include <ostream>
#include <string>
#include <vector>

namespace boardsim {
class Board;
}

namespace conreaders {

enum class Reader { Quorvel5820, Quorvel58x2, Svf, VexaScanning, VexaBuffered, Isc1532 };
const std::vector<Reader>& allReaders();
const char* readerName(Reader reader);
void PrintTo(Reader reader, std::ostream* out);

// What a reader's run gave on the good board.
struct ReaderRun {
    bool passed = false;
    std::string why;                   // what failed (messages, error lines), empty when it passed
    std::vector<std::string> failures; // the compilers: the programs that failed (why: their error lines)
};

// The board of conpath: tester TAP 1 shifts from TDI the path part P1, board TAP 1 (U1, an IEEE 1532
// part, isccpld.bsd) and the path part P2 (pathpart.bsd: IR 3 bits, BYPASS 111, EXTEST 000, SAMPLE
// 010, capture 001; two boundary cells on inputs pulled down). The GEN and VDF files describe board
// TAP 1 alone (written by the GEN/VDF writer); the CON file says how tester TAP 1 reaches it.
class ConnectionReaders : public x5::EndToEnd {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes conpath.con with these channel lines (TRST_FREE ahead of them).
    void writeCon(const std::string& channels);
    // Runs the CON file through the reader; the compilers compile the infrastructure tests and run
    // `programs` of them on the simulated controller, the board of the last run kept.
    ReaderRun runThrough(Reader reader, const std::vector<std::string>& programs = {"capture", "ident"});
    // The board the last run scanned (null before a run).
    boardsim::Board* board();
    // A device of that board: the instruction in force, and its boundary register's update latches
    // as a text, cell 0 first.
    std::string instruction(const std::string& device);
    std::string latches(const std::string& device);

private:
    ReaderRun runCompiler(x5::Family family, const std::vector<std::string>& programs);
    ReaderRun runSvf();
    ReaderRun runVexa(int accessMode);
    ReaderRun runIsc1532();
    void openSimulatedBoard();
    void closeSimulatedBoard();

    SflHandle table_ = nullptr; // the scan-function table of the SVF player and the IEEE 1532 engine
    bool vexaOpen_ = false;
    boardsim::Board* scanned_ = nullptr;
    std::string savedBoardVariable_;
};

} // namespace conreaders
