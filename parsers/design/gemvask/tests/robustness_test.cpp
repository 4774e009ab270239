// Malformed input: every prefix of a good GEN file, and files with bytes changed, read or fail
// cleanly (under the sanitizers: without an invalid access or a leak), and what was read can
// always be written.
#include "gentestsupport.h"

#include <random>

namespace {

using Robustness = GenFiles;

// Derives damaged texts from one good GEN file and puts each through a read and then a write. The
// read may succeed or fail, but the write must return 0 with whatever the data set holds by then.
// The text has a quoted name, a pin definition and all the section kinds, so that cuts and changes
// hit many places of the grammar.
const QByteArray kGen =
    "SYNTAX_VERSION 1.2\nDESIGN board\nREVISION \"rev 2\"\n"
    "CHANNEL_DEF SERIAL\n TAP1 = P1\n TCK1 = P2;\n TMS1 = P3;\n TDO1 = P4;\n TDI1 = P5;\n TRST1 = P6;\n FREQ1 = 10MHz\nEND_DEF\n"
    "CHANNEL_DEF PARALLEL TAP10 = 16 END_DEF\n"
    "SERIAL_CHANNEL TAP1\n  U1 TRST\n     !! TAP_PIN_DEF\n     !! TCK T1;\n     !! TMS = T2;\n     !! TDO T3;\n"
    "     !! TDI T4;\n     !! END_DEF\n     IR_LENGTH = 4 IR_CAPTURE (0001)\n     BYPASS 1111 BYPASS 1 (X)\n"
    "     EXTEST (0000) BOUNDARY 30 (000000000011111111110000000000);\n  U2 NOTRST IR_LENGTH 2 IR_CAPTURE (01);\n"
    "END_CHANNEL\nFAMILY f END_FAMILY\nNETS n END_NETS\n";

TEST_F(Robustness, PrefixesAndMutations)
{
    // The fixed seed gives the same 400 variants in each run, so a failure can be repeated.
    std::mt19937 random(4321);
    const char bytes[] = {'"', ';', '!', '\n', '(', ')', ' ', '\0', 'X', '9', '\xff', '='};
    std::vector<QByteArray> inputs;
    // Includes both ends: the empty text and the complete file.
    for (qsizetype length = 0; length <= kGen.size(); ++length)
        inputs.push_back(kGen.left(length));
    for (int i = 0; i < 400; ++i) {
        QByteArray changed = kGen;
        for (int k = 0; k < 3; ++k)
            changed[static_cast<qsizetype>(random() % changed.size())] = bytes[random() % sizeof bytes];
        inputs.push_back(changed);
    }
    // A quote that is never closed, with no line end after it.
    inputs.push_back("SYNTAX_VERSION 1.0 DESIGN \"" + QByteArray(9000, 'q'));
    // The + 1 keeps the '(' of the capture, so 100000 zeros follow without a closing ')'.
    inputs.push_back(kGen.left(kGen.indexOf("(0001)") + 1) + QByteArray(100000, '0'));
    for (const QByteArray &input : inputs) {
        GenData data;
        GenData_Init(&data, &capture.sink);
        GenReaderState state;
        GenReaderState_Init(&state);
        GenText_Set(&data, &data.fileName, QFile::encodeName(file("in.gen", input)).constData());
        const int32_t result = GenFile_Read(&data, &state);
        ASSERT_TRUE(result == 0 || result == 1);
        ASSERT_EQ(GenFile_Write(&data, &state, QFile::encodeName(path("out.gen")).constData(), "", ""), 0);
        GenData_Free(&data);
    }
}

} // namespace
