// The simulated board's file, as every stand-in that drives a board reads it: a board that loads
// is reset and clocked through a short shift on each TAP, and its nets are read. Devices take
// their BSDL files from the shared samples (${QV_SHARED_DATA_DIR}); an input that names a device
// file under /dev, /proc or /sys is skipped, so that no input reads an endless file.
#include "fuzzsupport.h"

#include <boardsim/board.h>

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setenv("QV_SHARED_DATA_DIR", QV_SHARED_DATA_DIR, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text = qvfuzz::text(data, size);
    for (std::string_view special : {"/dev", "/proc", "/sys"})
        if (text.find(special) != std::string_view::npos)
            return -1; // not added to the corpus
    std::string error;
    auto board = boardsim::Board::fromText(text, qvfuzz::privateDir(), "fuzz.board", &error);
    if (!board) {
        if (error.empty())
            std::abort(); // a board refused without a word
        return 0;
    }
    for (int t = 1; t <= board->tapCount(); ++t) {
        boardsim::Tap &tap = board->tap(t);
        for (int i = 0; i < 5; ++i)
            tap.clock(true, false); // Test-Logic-Reset
        tap.clock(false, false);    // Run-Test/Idle
        tap.clock(true, false);     // Select-DR-Scan
        tap.clock(false, false);    // Capture-DR
        tap.clock(false, false);    // Shift-DR
        uint64_t in[2] = {0x0123456789ABCDEFull, 0xFEDCBA9876543210ull}, out[2] = {};
        tap.shift(in, out, 128, true);
    }
    for (int n = 0; n < board->netCount(); ++n)
        (void)board->netLevel(n);
    return 0;
}
