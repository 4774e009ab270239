// The GEN reader: the grammar with its exact messages, vectors, TAP pin definitions, sections.
#include "gentestsupport.h"

namespace {

using GenRead = GenFiles;

const QByteArray kHeader = "SYNTAX_VERSION 1.3\nDESIGN board\nREVISION A\n";
// The four pin lines end with ';' while TAP1 and FREQ1 do not. There is no TRST1 line, so the dump
// has '~' in its place: S1[P1,P2,P3,P4,P5,~,10MHz].
const QByteArray kSerial1 = "CHANNEL_DEF SERIAL\n TAP1 = P1\n TCK1 = P2;\n TMS1 = P3;\n TDO1 = P4;\n TDI1 = P5;\n"
                            " FREQ1 = 10MHz\nEND_DEF\n"; // lines 4 to 11

// Holds copies only, so it stays valid after readText has freed the data set.
struct Outcome
{
    int32_t result;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::string data;
};

Outcome readText(GenFiles &files, const QByteArray &content)
{
    GenData data;
    GenData_Init(&data, &files.capture.sink);
    GenReaderState state;
    GenReaderState_Init(&state);
    const QByteArray name = QFile::encodeName(files.file("in.gen", content));
    GenText_Set(&data, &data.fileName, name.constData());
    // Drops what earlier calls left in the fixture's sink, so a test can call readText in a loop
    // and each Outcome holds the messages of its own read.
    files.capture.messages.clear();
    Outcome outcome;
    outcome.result = GenFile_Read(&data, &state);
    // The arguments 0 and 1 match the kinds of errors and warnings in the table of keywordfile.h.
    outcome.errors = files.capture.texts(0);
    outcome.warnings = files.capture.texts(1);
    // Taken after a failed read too, so a test can see what was kept. It must come before
    // GenData_Free, which ends the texts it copies.
    outcome.data = dump(&data);
    // The state keeps the text of the last error, which has to equal the last one delivered. After
    // a read without errors it is not looked at.
    if (!outcome.errors.empty()) {
        EXPECT_EQ(state.message.toStdString(), outcome.errors.back());
    }
    GenData_Free(&data);
    return outcome;
}

TEST_F(GenRead, CompleteFile)
{
    // Mixes the accepted spellings in one file: '=' may be left out, a quoted value keeps its
    // blank, and words such as channel_def, parallel, tck2 and notrst are taken in small letters.
    // The closing NETS section has no END_NETS and still reads without an error.
    const Outcome outcome = readText(
        *this, kHeader + kSerial1
                   + "CHANNEL_DEF parallel TAP3 8 END_DEF\n"
                     "channel_def SERIAL\n TAP2 \"P 6\"\n tck2 P7 ;\n TMS2 = P8;\n TDO2 = P9;\n TDI2 = P10;\n TRST2 = P11;\n"
                     " FREQ2 = 1MHz\nEND_DEF\n"
                     "! a comment line\n"
                     "SERIAL_CHANNEL TAP1\n"
                     "  U1 TRST\n"
                     "     IR_LENGTH = 4 IR_CAPTURE (xX01)\n"
                     "     BYPASS 1111 BYPASS 1 (0)\n"
                     "     EXTEST (0000) BSR 4 (LH\n UD) ! rest\n"
                     "     SAMPLE 0010 BSR 3 (n u 1)abc;\n"
                     "  \"U 2\" NOTRST IR_LENGTH 2 IR_CAPTURE (01) ;\n"
                     "END_CHANNEL\n"
                     "SERIAL_CHANNEL Tap2\n"
                     "  U3 notrst\n"
                     "           !! TAP_PIN_DEF\n"
                     "           !!     TCK  = T1;\n"
                     "           !!TMS T2 ;\n"
                     "           !!     TDO  T3;\n"
                     "           !!     TDI  T4;\n"
                     "           !! END_DEF\n"
                     "     IR_LENGTH 3 IR_CAPTURE (001);\n"
                     "  U4 TRST\n"
                     "           !! other directive\n"
                     "     IR_LENGTH 3 IR_CAPTURE (001);\n"
                     "  U5 TRST\n"
                     "           ! plain comment\n"
                     "     IR_LENGTH 3 IR_CAPTURE (001);\n"
                     "END_CHANNEL\n"
                     "FAMILY f1 SERIAL_CHANNEL x END_FAMILY\nfamily f2 end_family\nNETS n1 FAMILY END_NETS\nNETS n2\n");
    EXPECT_EQ(outcome.result, 0);
    EXPECT_TRUE(outcome.errors.empty());
    EXPECT_TRUE(outcome.warnings.empty());
    // An instruction is dumped as name, opcode, register, length and vector. Vectors lose their
    // blanks and line ends, so 'LH', a line break and 'UD' give LHUD, and the 'abc' between ')'
    // and ';' is dropped. Only U3 has pins, with '~' for the TRST pin its definition does not
    // give. The '!!' line of U4 is no TAP_PIN_DEF and has no effect, like the plain comment of U5.
    EXPECT_EQ(outcome.data, "1.3/board/A\n"
                            "S1[P1,P2,P3,P4,P5,~,10MHz]\n"
                            "  U1 TRST ir4 (xX01) {BYPASS 1111 BYPASS 1 (0)} {EXTEST (0000) BSR 4 (LHUD)} "
                            "{SAMPLE 0010 BSR 3 (nu1)}\n"
                            "  U 2 NOTRST ir2 (01)\n"
                            "P3=8\n"
                            "S2[P 6,P7,P8,P9,P10,P11,1MHz]\n"
                            "  U3 NOTRST ir3 (001) pins[T1,T2,T3,T4,~]\n"
                            "  U4 TRST ir3 (001)\n"
                            "  U5 TRST ir3 (001)");
}

// The forms of a GEN file on which the compilers' GEN reader and the design-data GEN reader (gemvask)
// differ, each as its own grammar has it (compiler/readers/README.md lists them): the same table is
// in the compilers' reader tests with their verdicts. The suite's GEN/VDF writer writes none of them.
TEST_F(GenRead, FormsTheGenReadersTakeDifferently)
{
    const auto gen = [](const QByteArray &device, const QByteArray &ir, const QByteArray &extest, const QByteArray &trst) {
        return "SYNTAX_VERSION 1.3\nDESIGN board\nREVISION A\nCHANNEL_DEF SERIAL\n TAP1 = P1\n TCK1 = P2;\n TMS1 = P3;\n"
               " TDO1 = P4;\n TDI1 = P5;\n " + trst + " = P6;\n FREQ1 = 1000\nEND_DEF\nSERIAL_CHANNEL TAP1\n" + device +
               " NOTRST\n " + ir + " IR_CAPTURE (01)\n EXTEST " + extest +
               " BSREG 4 (0000)\n SAMPLE/PRELOAD 01 BSREG 4 (0000)\n BYPASS 11 BPREG 1 (0)\n;\nEND_CHANNEL\n";
    };
    // The TRST line of a channel is optional. Since 'trst1' is not recognised as one, the reader
    // goes on to the next line it requires and asks for FREQ1, although small letters are accepted
    // for tck2 in CompleteFile.
    const struct {
        const char *what;
        QByteArray text;
        int32_t result;
        const char *seen; // in the data read, or the message
    } cases[] = {
        {"the writer's form", gen("U1", "IR_LENGTH = 2", "00", "TRST1"), 0, "  U1 NOTRST ir2"},
        {"a quoted device name, without its quotes", gen("\"U1\"", "IR_LENGTH 2", "00", "TRST1"), 0, "  U1 NOTRST ir2"},
        {"an opcode in parentheses, kept with them", gen("U1", "IR_LENGTH 2", "(00)", "TRST1"), 0, "{EXTEST (00) BSREG 4"},
        {"IR_LENGTH=2 as one word, refused", gen("U1", "IR_LENGTH=2", "00", "TRST1"), 1,
         "Keyword 'IR_LENGTH' expected, found 'IR_LENGTH=2' (near line 15)"},
        {"a lower-case trst1, refused", gen("U1", "IR_LENGTH 2", "00", "trst1"), 1,
         "Keyword 'FREQ1' expected, found 'trst1' (near line 10)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = readText(*this, c.text);
        EXPECT_EQ(outcome.result, c.result);
        // A good case looks for a fragment of the dump, while a refused one compares the full
        // error list, so a second error would fail it.
        if (c.result == 0)
            EXPECT_NE(outcome.data.find(c.seen), std::string::npos) << outcome.data;
        else
            EXPECT_EQ(outcome.errors, std::vector<std::string>{c.seen});
    }
}

TEST_F(GenRead, ErrorsWithTheirTexts)
{
    const QByteArray devices = kHeader + kSerial1 + "SERIAL_CHANNEL TAP1\n"; // line 12
    // The cases follow the order of the grammar: header, channel definitions, serial channels with
    // their devices, pin definitions. They also fix the order of sections: CHANNEL_DEF is refused
    // once a SERIAL_CHANNEL has been read, and after FAMILY only FAMILY or NETS may come.
    const struct
    {
        // Serves the trace only, so that a failure tells which case it belongs to.
        const char *name;
        // The 3000-letter design name is longer than one read takes, so its remainder comes back
        // as the next word, where REVISION is due. Opcodes are measured without their parentheses:
        // both 010 and (010) have three digits and fail for IR length 4, while (0000) passes in
        // CompleteFile.
        QByteArray content;
        const char *error;
    } cases[] = {
        {"header keyword in small letters", "syntax_version 1.3\n",
         "Keyword 'SYNTAX_VERSION' expected, found 'syntax_version' (near line 1)"},
        {"version 1.4", "SYNTAX_VERSION 1.4\nDESIGN d\n", "(SYNTAX_VERSION) Incorrect syntax version '1.4'"},
        {"empty file", "", "Keyword 'SYNTAX_VERSION' expected, found 'end_of_file' (near line 1)"},
        {"long word is cut", "SYNTAX_VERSION 1.0\nDESIGN " + QByteArray(3000, 'x') + "\nREVISION A\n",
         "Keyword 'REVISION' expected, found 'xxxxxxxxxxxxxxxx...' (near line 2)"},
        {"unknown section", kHeader + "FOO\n",
         "Keyword 'CHANNEL_DEF, SER...' expected, found 'FOO' (near line 4)"},
        {"channel kind", kHeader + "CHANNEL_DEF BOTH\n", "Keyword 'SERIAL or PARALLEL' expected, found 'BOTH' (near line 4)"},
        {"channel word", kHeader + "CHANNEL_DEF PARALLEL X3 = 1\n", "Keyword 'TAP' expected, found 'X3' (near line 4)"},
        {"parallel length 0", kHeader + "CHANNEL_DEF PARALLEL TAP3 = 0\nEND_DEF\n",
         "(PARALLEL) Channel 'TAP3' invalid length '0' (near line 4)"},
        {"parallel length not a number", kHeader + "CHANNEL_DEF PARALLEL TAP3 8x\n",
         "(PARALLEL) Channel 'TAP3' invalid length '8x' (near line 4)"},
        {"END_DEF is exact", kHeader + "CHANNEL_DEF PARALLEL TAP3 8 end_def\n",
         "Keyword 'END_DEF' expected, found 'end_def' (near line 4)"},
        {"serial without FREQ1",
         kHeader + "CHANNEL_DEF SERIAL\n TAP1 = P1\n TCK1 = P2;\n TMS1 = P3;\n TDO1 = P4;\n TDI1 = P5;\nEND_DEF\n",
         "Keyword 'FREQ1' expected, found 'END_DEF' (near line 10)"},
        {"serial line out of order", kHeader + "CHANNEL_DEF SERIAL\n TAP1 = P1\n TMS1 = P3;\n",
         "Keyword 'TCK1' expected, found 'TMS1' (near line 6)"},
        {"serial line without ';'", kHeader + "CHANNEL_DEF SERIAL\n TAP1 = P1\n TCK1 = P2\n TMS1 = P3;\n",
         "Keyword ';' expected, found 'TMS1' (near line 7)"},
        {"serial value missing", kHeader + "CHANNEL_DEF SERIAL\n TAP1 =\n",
         "Keyword '=' expected, found 'end_of_file' (near line 6)"},
        {"TRST of another channel", kHeader + "CHANNEL_DEF SERIAL\n TAP1 = P1\n TCK1 = P2;\n TMS1 = P3;\n TDO1 = P4;\n"
                                                " TDI1 = P5;\n TRST2 = P6;\n",
         "Keyword 'TRST1' expected, found 'TRST2' (near line 10)"},
        {"channel definition after a serial channel", devices + "END_CHANNEL\nCHANNEL_DEF PARALLEL TAP3 1 END_DEF\n",
         "Keyword 'SERIAL_CHANNEL, ...' expected, found 'CHANNEL_DEF' (near line 14)"},
        {"serial channel after FAMILY", kHeader + "FAMILY x END_FAMILY\nSERIAL_CHANNEL TAP1\n",
         "Keyword 'FAMILY or NETS' expected, found 'SERIAL_CHANNEL' (near line 5)"},
        {"unknown channel", kHeader + kSerial1 + "SERIAL_CHANNEL tap9\n", "Invalid channel TAP9 (near line 12)"},
        {"channel without number", kHeader + kSerial1 + "SERIAL_CHANNEL tap\n", "Invalid channel TAP (near line 12)"},
        {"not a TAP", kHeader + kSerial1 + "SERIAL_CHANNEL X1\n", "Keyword 'TAP' expected, found 'X1' (near line 12)"},
        {"END_CHANNEL in small letters", devices + "end_channel\n",
         "Keyword 'END_CHANNEL' expected, found 'end_channel' (near line 13)"},
        {"TRST or NOTRST", devices + "U1 RESET\n", "Keyword 'TRST or NOTRST' expected, found 'RESET' (near line 13)"},
        {"IR_LENGTH", devices + "U1 TRST IR_LEN 4\n", "Keyword 'IR_LENGTH' expected, found 'IR_LEN' (near line 13)"},
        {"IR length 0", devices + "U1 TRST IR_LENGTH = 0\n", "(SERIAL_CHANNEL) Invalid register length '0' (near line 13)"},
        {"capture (0201)", devices + "U1 TRST IR_LENGTH 4 IR_CAPTURE (0201)\n",
         "(IR_CAPTURE) Invalid char '2' in vector (near line 13)"},
        {"capture too short", devices + "U1 TRST IR_LENGTH 4 IR_CAPTURE (01) ;\n",
         "(SERIAL_CHANNEL) IC U1 IR_LENGTH 4 does not match IR_CAPTURE length (near line 13)"},
        {"empty capture", devices + "U1 TRST IR_LENGTH 4 IR_CAPTURE () ;\n",
         "(SERIAL_CHANNEL) IC U1 IR_LENGTH 4 does not match IR_CAPTURE length (near line 13)"},
        {"vector without '('", devices + "U1 TRST IR_LENGTH 2 IR_CAPTURE 01 ;\n",
         "(IR_CAPTURE) Vector must start with '(' (near line 13)"},
        {"opcode 010 for IR length 4", devices + "U1 TRST IR_LENGTH 4 IR_CAPTURE (0001)\n EXTEST 010 BSR 1 (0);\n",
         "(SERIAL_CHANNEL) IC U1 IR_LENGTH 4 does not match 010 (near line 14)"},
        {"opcode (010) for IR length 4", devices + "U1 TRST IR_LENGTH 4 IR_CAPTURE (0001)\n EXTEST (010) BSR 1 (0);\n",
         "(SERIAL_CHANNEL) IC U1 IR_LENGTH 4 does not match (010) (near line 14)"},
        {"register length", devices + "U1 TRST IR_LENGTH 1 IR_CAPTURE (1)\n EXTEST 0 BSR x (0);\n",
         "(SERIAL_CHANNEL) Invalid register length 'x' (near line 14)"},
        {"data vector with a bad char", devices + "U1 TRST IR_LENGTH 1 IR_CAPTURE (1)\n EXTEST 0 BSR 2 (0Z);\n",
         "(SERIAL_CHANNEL) Invalid char 'Z' in vector (near line 14)"},
        {"device without ';' before END_CHANNEL", devices + "U1 TRST IR_LENGTH 1 IR_CAPTURE (1)\nEND_CHANNEL\n",
         "Keyword ';' expected, found 'END_CHANNEL' (near line 14)"},
        {"end of file in a vector", devices + "U1 TRST IR_LENGTH 1 IR_CAPTURE (1)\n EXTEST 0 BSR 3 (01\n",
         "Keyword ')' expected, found 'end_of_file' (near line 15)"},
        {"end of file in a channel", devices + "U1 TRST IR_LENGTH 1 IR_CAPTURE (1);\n",
         "Keyword 'END_CHANNEL' expected, found 'end_of_file' (near line 14)"},
        {"pin definition without TMS", devices + "U1 TRST\n !! TAP_PIN_DEF\n !! TCK T1;\n !! TDO T3;\n",
         "(TAP_PIN_DEF) Keyword !!TMS expected (near line 16)"},
        {"pin definition without ';'", devices + "U1 TRST\n !! TAP_PIN_DEF\n !! TCK T1\n !! TMS T2;\n",
         "(TAP_PIN_DEF) End of statement ';' expected (near line 16)"},
        {"pin definition without END_DEF",
         devices + "U1 TRST\n !! TAP_PIN_DEF\n !! TCK T1;\n !! TMS T2;\n !! TDO T3;\n !! TDI T4;\n IR_LENGTH 1\n",
         "(TAP_PIN_DEF) Keyword !!END_DEF expected (near line 19)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own data set and state, so a failed read leaves nothing behind for
        // the next one.
        const Outcome outcome = readText(*this, c.content);
        EXPECT_EQ(outcome.result, 1);
        // Compares the whole list, so the reader has to stop at the first error and not report
        // others that follow from it.
        EXPECT_EQ(outcome.errors, std::vector<std::string>{c.error});
    }
}

TEST_F(GenRead, ErrorsAreDeliveredAsKindZeroAndKeepWhatWasRead)
{
    const Outcome outcome = readText(*this, kHeader + kSerial1 + "FOO\n");
    EXPECT_EQ(outcome.result, 1);
    // Asserted because the next lines index the first message. readText cleared the sink before
    // reading, so that message comes from this read.
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].level, 1);
    EXPECT_EQ(capture.messages[0].value, 0);
    EXPECT_EQ(outcome.data, "1.3/board/A\nS1[P1,P2,P3,P4,P5,~,10MHz]");
}

TEST_F(GenRead, VectorLengthMismatchesAreCountedWarnings)
{
    // IR_CAPTURE has 4 symbols for length 2: it is 2 too long and cut to 00. A has 1 symbol for
    // length 3: it is 2 too short and kept as L, with its length still 3. B has 2 for length 1 and
    // is cut to H. C is spread over three lines but has exactly 2 symbols, so it gives no warning.
    // A capture shorter than IR_LENGTH is different: the table above has it as an error.
    const Outcome outcome = readText(*this, kHeader + kSerial1
                                                + "SERIAL_CHANNEL TAP1\n"
                                                  "U1 TRST IR_LENGTH 2 IR_CAPTURE (0011)\n"
                                                  " A 00 R1 3 (L)\n"
                                                  " B 01 R2 1 (HH)\n"
                                                  " C 10 R3 2 (\n 1\n 0 );\n"
                                                  "END_CHANNEL\n");
    EXPECT_EQ(outcome.result, 0);
    EXPECT_TRUE(outcome.errors.empty());
    EXPECT_EQ(outcome.warnings, (std::vector<std::string>{"(IR_CAPTURE) Vector 2 symbols too long (near line 13)",
                                                          "(SERIAL_CHANNEL) Vector 2 symbols too short (near line 14)",
                                                          "(SERIAL_CHANNEL) Vector 1 symbols too long (near line 15)"}));
    // The counters belong to the context and readText does not reset them, so the 3 holds because
    // this test makes a single read.
    EXPECT_EQ(capture.context.warningCount, 3);
    EXPECT_EQ(capture.context.errorCount, 0);
    EXPECT_EQ(outcome.data, "1.3/board/A\nS1[P1,P2,P3,P4,P5,~,10MHz]\n"
                            "  U1 TRST ir2 (00) {A 00 R1 3 (L)} {B 01 R2 1 (H)} {C 10 R3 2 (10)}");
}

TEST_F(GenRead, MissingNameOrFile)
{
    const Outcome missing = readText(*this, "");
    (void)missing;
    // Set up by hand because readText always stores a file name, and the first read here must find
    // none.
    GenData data;
    GenData_Init(&data, &capture.sink);
    GenReaderState state;
    GenReaderState_Init(&state);
    // The readText call above left its messages in the same sink, and the list compared below must
    // hold those of the next two reads only.
    capture.messages.clear();
    EXPECT_EQ(GenFile_Read(&data, &state), 1);
    // path only builds the name, whereas file would also create the file and the read could then
    // open it.
    GenText_Set(&data, &data.fileName, QFile::encodeName(path("none.gen")).constData());
    EXPECT_EQ(GenFile_Read(&data, &state), 1);
    EXPECT_EQ(capture.texts(0), (std::vector<std::string>{"No GEN file name specified",
                                                          "Cannot open GEN file '" + path("none.gen").toStdString() + "'"}));
    // The data set still belongs to the caller after failed reads, and the stored file name has to
    // be released.
    GenData_Free(&data);
}

TEST(GenArena, BlocksAreTrackedAndFreedByIndex)
{
    CaptureSink capture;
    GenData data;
    GenData_Init(&data, &capture.sink);
    std::vector<void *> blocks;
    // The size of 24 is no multiple of 16, the usual strictest alignment on 64-bit platforms, so
    // blocks merely packed one behind the other would fail the address check.
    for (int i = 0; i < 250; ++i) {
        blocks.push_back(GenArena_Alloc(&data, 24));
        ASSERT_NE(blocks.back(), nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks.back()) % alignof(std::max_align_t), 0u);
    }
    EXPECT_EQ(data.blockCount, 250);
    // The table has room for 300 entries after 250 allocations, so it grows ahead of the count.
    // Another growth rule changes this number.
    EXPECT_EQ(data.blockCapacity, 300);
    // Freed from the front and out of order, so that holes appear while later blocks stay in use.
    // The last block, blocks[249], is the one whose entry has to move, and it is freed next.
    GenArena_Free(&data, blocks[3]);
    GenArena_Free(&data, blocks[0]);
    EXPECT_EQ(data.blockCount, 248);
    GenArena_Free(&data, blocks[249]); // moved into a freed slot: still found by its stored index
    EXPECT_EQ(data.blockCount, 247);

    // Starts as null, meaning that there is no earlier text to release.
    char *text = nullptr;
    EXPECT_TRUE(GenText_Set(&data, &text, "abc"));
    char *kept = text;
    EXPECT_TRUE(GenText_Set(&data, &text, "abc"));
    // Setting an equal text keeps the block, so pointers to it stay valid.
    EXPECT_EQ(text, kept);
    EXPECT_TRUE(GenText_Set(&data, &text, ""));
    EXPECT_EQ(text, nullptr);
    // The count is back at 247: the one block taken for 'abc' was given back, and setting the
    // equal text took no second one.
    EXPECT_EQ(data.blockCount, 247);
    GenData_Free(&data);
    // Releases the 247 blocks still in use without separate frees. The structure itself is a local
    // variable, so its count can still be read.
    EXPECT_EQ(data.blockCount, 0);
}

} // namespace
