// BSX files: the header summary, the check against controller and pod, and loading the sections
// into the controller memories, byte for byte, for native and byte-reversed files.
#include "testsupport.h"

#include "quorvel/messages.h"
#include "quorvel/options.h"
#include "quorvel/serializer.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

using namespace jestraktest;
namespace bsx = quorvel::bsx;

namespace {

// Flag word for files with a single program section. The tests assign it instead of adding it to
// the flags, so that the default flags do not remain.
constexpr std::uint32_t kNoExtension = bsx::kFlagAlways | bsx::kFlagStartTlr;

// A file with every section, TPM1 and TPM2 different.
BsxSpec fullSpec()
{
    // Every section has its own pattern seed, so data that lands in the wrong memory is noticed
    // even where lengths agree, as with the 700 bytes of EVM and XVM. The 303 bytes of TPM2 also
    // cover a length that is not a multiple of four.
    BsxSpec spec;
    spec.tpm1 = pattern(300, 1);
    spec.tpm2 = pattern(303, 2);
    spec.dvm = pattern(1000, 3);
    spec.evm = pattern(700, 4);
    spec.xvm = pattern(700, 5);
    return spec;
}

class BsxTest : public JestrakTest {
protected:
    // A session whose pod has been reset and activated (the load then chooses the program section).
    ICLHandle* openActive(const char* name)
    {
        // A failed open is passed on as null, so the caller has to assert the handle before using
        // it.
        ICLHandle* s = open(name);
        if (s) {
            EXPECT_EQ(Jestrakx_ResetBoard(s, 0, 0, 1), 0) << lastError().text;
        }
        // Drops the requests made by the open and the reset, so that later write counts start from
        // the test's own calls.
        sim().clearRequests();
        return s;
    }

    // Adds up the writes to all six memory kinds. The tests use 0 for the program, 1 for DVM, 3
    // for EVM and 4 for XVM. A sum of 0 shows that a file was refused before the controller
    // memories were touched.
    int anyMemoryWrites() const
    {
        int n = 0;
        for (int kind = 0; kind < 6; ++kind)
            n += memoryWrites(kind);
        return n;
    }
};

TEST_F(BsxTest, InfoReportsTheHeaderAndTheImageRecordInEitherByteOrder)
{
    for (bool reversed : {false, true}) {
        BsxSpec spec = fullSpec();
        spec.flags |= bsx::kFlagQv1247;
        spec.frequencyKHz = 12345;
        spec.tapWord = 0x55;
        spec.image = true;
        // The bytes of this word all differ, so a missed swap in the reversed file would show:
        // 0x01020304 would come back as 0x04030201.
        spec.imageWords[1] = 0x01020304;
        spec.imageWords[2] = 0xA0B0C0D0;
        spec.imageWords[3] = 7;
        spec.imageWidth = 32;
        spec.reversed = reversed;
        BsxInfo info;
        // The fill is not zero, so the reserved words can pass their check for 0 only if the call
        // writes them.
        std::memset(&info, 0xEE, sizeof info);
        ASSERT_EQ(Jestrakx_GetBsxInfo(bsx("i.bsx", spec).c_str(), &info), 0) << reversed;
        // The same value is expected in both passes: the summary is given in native order and does
        // not tell how the file was stored.
        EXPECT_EQ(info.magic, 0x58201020u);
        EXPECT_EQ(info.flags, 0x00010113u);
        EXPECT_EQ(info.imagePresent, 1u);
        EXPECT_EQ(info.tapWord, 0x55u);
        EXPECT_EQ(info.frequencyKHz, 12345u);
        EXPECT_EQ(info.imageWord4, 0x01020304u);
        EXPECT_EQ(info.imageWord8, 0xA0B0C0D0u);
        EXPECT_EQ(info.imageWord12, 7u);
        EXPECT_EQ(info.imageWidth, 32u);
        EXPECT_EQ(info.reserved[0], 0u);
        EXPECT_EQ(info.reserved[1], 0u);
    }
    // Without an image record the image values are 0.
    BsxInfo info{};
    ASSERT_EQ(Jestrakx_GetBsxInfo(bsx("n.bsx", fullSpec()).c_str(), &info), 0);
    EXPECT_EQ(info.imagePresent, 0u);
    EXPECT_EQ(info.imageWidth, 0u);
    EXPECT_EQ(info.imageWord4, 0u);

    // A failure leaves the record as it was.
    std::memset(&info, 0x5A, sizeof info);
    EXPECT_EQ(Jestrakx_GetBsxInfo(path("missing.bsx").c_str(), &info), 1);
    expectError(2, "opening file failed");
    // The first word still holds the fill pattern, so the failed call did not clear or partly fill
    // the record.
    EXPECT_EQ(info.magic, 0x5A5A5A5Au);
    EXPECT_EQ(Jestrakx_GetBsxInfo(nullptr, &info), 1);
    expectError(2, "invalid parameter");
}

// One row describes a change to the full file and what the three calls make of it. A code other
// than 0 means that the call returns 1 and stands for the kind of error expected; it is not itself
// the return value.
struct FileCase {
    const char* label;
    std::function<void(BsxSpec&)> change;
    const char* device;      // session for the check and the load
    int infoCode;            // 0: read
    int validCode;           // 0: answered
    // This is compared after a failed check too, where the rows expect 1. A caller therefore has
    // to look at the return value before using the answer.
    std::uint32_t valid;
    int loadCode;            // 0: loaded
};

TEST_F(BsxTest, FilesAreReadCheckedAndLoadedOrRefused)
{
    auto noExtension = [](std::uint32_t extra) {
        return [extra](BsxSpec& s) {
            // Replaces the flags as a whole, which also removes the marks of the second program
            // section; extra can then add 0x100.
            s.flags = kNoExtension | extra;
            s.tpm2.clear();
        };
    };
    // The calls may disagree about one file. With the QV58x2 magic, reading the information and
    // loading fail, while the check succeeds and answers 0. With an unknown magic the check fails
    // as well.
    const FileCase cases[] = {
        {"native, both program sections", [](BsxSpec&) {}, "PCI0", 0, 0, 1, 0},
        {"byte-reversed", [](BsxSpec& s) { s.reversed = true; }, "PCI0", 0, 0, 1, 0},
        {"compiled for QV58x2", [](BsxSpec& s) { s.magic = bsx::kQV58x2.magic; }, "PCI0", 35, 0, 0, 35},
        {"compiled for QV58x2, byte-reversed",
         [](BsxSpec& s) {
             s.magic = bsx::kQV58x2.magic;
             s.reversed = true;
         },
         "PCI0", 35, 0, 0, 35},
        {"unknown magic", [](BsxSpec& s) { s.magic = 0x12345678; }, "PCI0", 35, 35, 1, 35},
        {"empty GEN name with byte 24 set", [](BsxSpec& s) { s.genName = std::string(8, '\0') + "x.gen"; }, "PCI0",
         36, 36, 1, 36},
        {"empty GEN name", [](BsxSpec& s) { s.genName.clear(); }, "PCI0", 0, 0, 1, 0},
        {"TPM1 only, pod type 0", noExtension(0), "PCI1", 0, 0, 1, 0},
        {"TPM1 only, pod type 1", noExtension(0), "PCI0", 0, 0, 0, 0},
        {"TPM1 only, flag 0x100, pod type 0", noExtension(bsx::kFlagQv1247), "PCI1", 0, 0, 0, 0},
        {"TPM1 only, flag 0x100, pod type 1", noExtension(bsx::kFlagQv1247), "PCI0", 0, 0, 1, 0},
        {"TPM1 only, QV5822 with pod type 0", noExtension(0), "PCI4", 0, 0, 1, 0},
        {"both sections, flag 0x100, pod type 0", [](BsxSpec& s) { s.flags |= bsx::kFlagQv1247; }, "PCI1", 0, 0, 1,
         0},
        {"TPM1 only, no pod", noExtension(0), "PCI3", 0, 26, 1, 0},
        {"image file on a QV5820", [](BsxSpec& s) { s.image = true; }, "PCI0", 0, 0, 1, 0},
        {"image file on a QV5802", [](BsxSpec& s) { s.image = true; }, "PCI2", 0, 0, 0, 0},
        {"ends inside the extension",
         [](BsxSpec& s) {
             // Starting again from an empty spec leaves no section data behind the header, so the
             // 80 bytes cut from the end come out of the extension.
             s = BsxSpec{};
             s.cut = 80;
         },
         "PCI0", 35, 35, 1, 35},
        {"shorter than 576 bytes",
         [](BsxSpec& s) {
             // With neither sections nor extension the header ends the file, so removing one byte
             // is enough to fall below 576.
             s = BsxSpec{};
             s.flags = kNoExtension;
             s.cut = 1;
         },
         "PCI0", 35, 35, 1, 35},
        {"image record past the end",
         [](BsxSpec& s) {
             // One missing byte damages the image record, which the information call needs, so all
             // three calls fail. In the XVM row the missing byte is section data, and just the
             // load notices it.
             s.image = true;
             s.cut = 1;
         },
         "PCI0", 35, 35, 1, 35},
        {"ends inside the XVM section", [](BsxSpec& s) { s.cut = 1; }, "PCI0", 0, 0, 1, 35},
        // no test program: a run would execute whatever the controller still holds
        {"both program sections empty",
         [](BsxSpec& s) {
             // The header stays valid, so the information and the check accept the file; the load
             // is the call that finds no program to write.
             s.tpm1.clear();
             s.tpm2.clear();
         },
         "PCI0", 0, 0, 1, 37},
        {"TPM1 only, empty", [](BsxSpec& s) { s.flags = kNoExtension; s.tpm1.clear(); s.tpm2.clear(); }, "PCI1", 0, 0, 1, 37},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Each row starts from a new full spec, so changes do not add up from row to row.
        BsxSpec spec = fullSpec();
        c.change(spec);
        const std::string file = bsx("case.bsx", spec);

        BsxInfo info{};
        EXPECT_EQ(Jestrakx_GetBsxInfo(file.c_str(), &info), c.infoCode ? 1 : 0);
        if (c.infoCode) {
            EXPECT_EQ(lastError().text, c.infoCode == 35 ? "reading BSX file failed"
                                                          : "invalid BSX file, update BSX compiler if applicable "
                                                            "and recompile BSX file");
        }

        ICLHandle* s = open(c.device);
        ASSERT_NE(s, nullptr);
        std::uint32_t valid = 9;
        EXPECT_EQ(Jestrakx_BsxValidForCtrlPod(s, file.c_str(), &valid), c.validCode ? 1 : 0);
        if (c.validCode) {
            EXPECT_EQ(lastError().errorClass, 2);
            EXPECT_EQ(lastError().text, c.validCode == 26   ? "pod not detected"
                                        : c.validCode == 35 ? "reading BSX file failed"
                                                            : "invalid BSX file, update BSX compiler if "
                                                              "applicable and recompile BSX file");
        } else {
            // In the QV58x2 rows the information call has just failed. Its error must be gone by
            // now, or a successful check would still appear to have one.
            EXPECT_EQ(lastError().errorClass, 0);
        }
        EXPECT_EQ(valid, c.valid);

        // The load does not depend on the answer of the check. TPM1 alone on pod type 1 is
        // answered with 0 and still loads, and a file also loads with no pod present.
        EXPECT_EQ(Jestrakx_LoadBsx(s, file.c_str()), c.loadCode ? 1 : 0) << lastError().text;
        if (c.loadCode) {
            EXPECT_EQ(lastError().errorClass, 2);
            if (c.loadCode == 37) {
                EXPECT_EQ(lastError().text, "no test program in BSX file");
            }
            EXPECT_EQ(Jestrakx_SaveRvm(s, path("r.rvm").c_str()), 1); // no BSX loaded
            expectError(2, "no BSX file loaded");
        }
        // Later rows open the same devices again, so the session must end with its row.
        EXPECT_EQ(close(s), 0);
    }
}

TEST_F(BsxTest, BadArgumentsAndMissingFiles)
{
    ICLHandle* s = open("PCI0");
    ASSERT_NE(s, nullptr);
    std::uint32_t valid = 9;
    // A path made of nothing but blanks and tabs is treated like a null or empty one, before any
    // attempt to open a file.
    for (const char* p : {static_cast<const char*>(nullptr), "", "  \t "}) {
        EXPECT_EQ(Jestrakx_BsxValidForCtrlPod(s, p, &valid), 1);
        expectError(2, "invalid parameter");
    }
    // The file written here stays in the folder, so in the next call the blank in front of the
    // path is the sole reason that opening fails.
    EXPECT_EQ(Jestrakx_BsxValidForCtrlPod(s, bsx("a.bsx", fullSpec()).c_str(), nullptr), 1);
    expectError(2, "invalid parameter");
    // The path is opened as given: leading blanks are part of the name.
    EXPECT_EQ(Jestrakx_BsxValidForCtrlPod(s, (" " + path("a.bsx")).c_str(), &valid), 1);
    expectError(2, "opening file failed");
    EXPECT_EQ(Jestrakx_LoadBsx(s, path("missing.bsx").c_str()), 1);
    expectError(2, "opening file failed");
    EXPECT_EQ(Jestrakx_LoadBsx(s, nullptr), 1);
    expectError(2, "invalid parameter");
}

// Pod type 1 takes TPM2 and pod type 0 takes TPM1; flag 0x100 swaps the two. PCI1 with the flag
// therefore expects TPM2.
struct SectionCase {
    const char* device;
    bool qv1247;
    bool tpm2Runs; // expected program section
};

TEST_F(BsxTest, LoadWritesTheProgramOfThePodTypeAndTheVectorMemoriesByteForByte)
{
    const SectionCase cases[] = {
        {"PCI0", false, true},  // pod type 1
        {"PCI0", true, false},
        {"PCI1", false, false}, // pod type 0
        {"PCI1", true, true},
    };
    for (const SectionCase& c : cases) {
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(c.device) + (c.qv1247 ? " flag 0x100" : "") + (reversed ? " reversed" : ""));
            BsxSpec spec = fullSpec();
            if (c.qv1247)
                spec.flags |= bsx::kFlagQv1247;
            spec.reversed = reversed;
            // The pod has to be active here, because the load otherwise leaves the program memory
            // unwritten until the first run.
            ICLHandle* s = openActive(c.device);
            ASSERT_NE(s, nullptr);
            ASSERT_EQ(Jestrakx_LoadBsx(s, bsx("l.bsx", spec).c_str()), 0) << lastError().text;
            // The digit of the session name selects the controller: "PCI1" gives "PCI5820_1".
            const std::string device = std::string("PCI5820_") + c.device[3];
            cs::Controller& ctl = controller(device.c_str());
            const Bytes& program = c.tpm2Runs ? spec.tpm2 : spec.tpm1;
            // The same spec bytes are expected for the native and the reversed file, so the stored
            // byte order must leave no trace in the memories.
            EXPECT_EQ(ctl.memory(0, 0, static_cast<std::uint32_t>(program.size())), program);
            EXPECT_EQ(ctl.memory(1, 0, 1000), spec.dvm);
            EXPECT_EQ(ctl.memory(3, 0, 700), spec.evm);
            EXPECT_EQ(ctl.memory(4, 0, 700), spec.xvm);
            // The result memory to save is as long as the EVM section.
            EXPECT_EQ(Jestrakx_SaveRvm(s, path("r.rvm").c_str()), 0);
            EXPECT_EQ(readFile(path("r.rvm")).size(), 700u);
            EXPECT_EQ(close(s), 0);
        }
    }
}

TEST_F(BsxTest, AProgramOfExactly256KiBLoadsAndOneByteMoreFailsBeforeAnyWrite)
{
    ICLHandle* s = openActive("PCI0");
    ASSERT_NE(s, nullptr);
    BsxSpec spec;
    spec.flags = kNoExtension;
    // 0x40000 is 262144 bytes, the largest program accepted; the extra byte added below makes it
    // 0x40001.
    spec.tpm1 = pattern(0x40000, 7);
    spec.evm = pattern(16, 8);
    ASSERT_EQ(Jestrakx_LoadBsx(s, bsx("max.bsx", spec).c_str()), 0) << lastError().text;
    EXPECT_EQ(controller("PCI5820_0").memory(0, 0, 0x40000), spec.tpm1);

    spec.tpm1.push_back(0x5A);
    // Without this the writes of the successful first load would be counted against the refused
    // one.
    sim().clearRequests();
    EXPECT_EQ(Jestrakx_LoadBsx(s, bsx("over.bsx", spec).c_str()), 1);
    expectError(2, "memory section size in BSX file out of range");
    EXPECT_EQ(anyMemoryWrites(), 0);
    EXPECT_EQ(Jestrakx_SaveRvm(s, path("r.rvm").c_str()), 1); // the earlier load is gone too
    expectError(2, "no BSX file loaded");
}

TEST_F(BsxTest, VectorSectionsLargerThanTheControllerMemoryFailBeforeAnyWrite)
{
    ICLHandle* s = openActive("PCI0");
    ASSERT_NE(s, nullptr);
    for (int section = 0; section < 3; ++section) {
        SCOPED_TRACE(section);
        BsxSpec spec = fullSpec();
        // The pointers let the loop override one declared size at a time while the data keep their
        // 1000 or 700 bytes. 0x80001 is one more than 512 KiB, and the range error is expected
        // rather than a read error, so the size is judged before the data are fetched.
        std::optional<std::uint32_t>* sizes[3] = {&spec.dvmSize, &spec.evmSize, &spec.xvmSize};
        *sizes[section] = 0x80001; // the QV5820 vector memories hold 512 KiB
        sim().clearRequests();
        EXPECT_EQ(Jestrakx_LoadBsx(s, bsx("v.bsx", spec).c_str()), 1);
        expectError(2, "memory section size in BSX file out of range");
        EXPECT_EQ(anyMemoryWrites(), 0);
    }
}

TEST_F(BsxTest, TheImageWidthSetsTheImageMemoryModeAndAnyOtherWidthFailsAfterTheSections)
{
    ICLHandle* s = openActive("PCI0");
    ASSERT_NE(s, nullptr);
    cs::Controller& ctl = controller("PCI5820_0");
    // The mode is held in the top two bits of register 0: widths 0, 8, 16 and 32 give 00, 01, 10
    // and 11.
    const struct {
        std::uint16_t width;
        std::uint8_t mode;
    } widths[] = {{0, 0x00}, {8, 0x40}, {16, 0x80}, {32, 0xC0}};
    for (const auto& w : widths) {
        BsxSpec spec = fullSpec();
        spec.image = true;
        spec.imageWidth = w.width;
        // One width is read from a reversed file, so the 16-bit field must be swapped too:
        // unswapped, 16 would read as 4096 and be refused.
        spec.reversed = w.width == 16;
        ASSERT_EQ(Jestrakx_LoadBsx(s, bsx("w.bsx", spec).c_str()), 0) << w.width;
        EXPECT_EQ(ctl.writtenRegister(0) & 0xC0, w.mode) << w.width;
    }
    BsxSpec spec = fullSpec();
    spec.image = true;
    spec.imageWidth = 24;
    // A new seed is needed because the loads above left the seed 3 data in the DVM. With the same
    // bytes the comparison below would pass even if nothing had been written.
    spec.dvm = pattern(1000, 99);
    EXPECT_EQ(Jestrakx_LoadBsx(s, bsx("w24.bsx", spec).c_str()), 1);
    expectError(2, "invalid image memory data width in BSX file");
    EXPECT_EQ(ctl.memory(1, 0, 1000), spec.dvm); // the sections were written
    // 0xC0 was set by the last successful load, the one with width 32.
    EXPECT_EQ(ctl.writtenRegister(0) & 0xC0, 0xC0); // the mode stays
    EXPECT_EQ(Jestrakx_SaveRvm(s, path("r.rvm").c_str()), 1);
    expectError(2, "no BSX file loaded");
}

TEST_F(BsxTest, WithThePodInactiveBothProgramsWaitForTheFirstRun)
{
    ICLHandle* s = open("PCI0"); // opened, powered, not activated
    ASSERT_NE(s, nullptr);
    cs::Controller& ctl = controller("PCI5820_0");
    BsxSpec spec = fullSpec();
    sim().clearRequests();
    ASSERT_EQ(Jestrakx_LoadBsx(s, bsx("d.bsx", spec).c_str()), 0) << lastError().text;
    // The pod type decides between TPM1 and TPM2, so the program is held back while the pod is
    // inactive. The vector sections do not depend on it and are written at once.
    EXPECT_EQ(memoryWrites(0), 0);
    EXPECT_EQ(ctl.memory(1, 0, 1000), spec.dvm);

    TestRun run{};
    run.tapMask = 1;
    run.frequencyKHz = 1000;
    run.testMode = 1;
    // Cleared after the load, so the program writes counted below belong to the run.
    sim().clearRequests();
    ASSERT_EQ(Jestrakx_Test(s, &run), 0) << lastError().text;
    EXPECT_GT(memoryWrites(0), 0);
    EXPECT_EQ(ctl.memory(0, 0, static_cast<std::uint32_t>(spec.tpm2.size())), spec.tpm2); // pod type 1

    sim().clearRequests();
    ASSERT_EQ(Jestrakx_Test(s, &run), 0);
    // The program chosen by the first run is still in the controller, so a second run starts
    // without writing it again.
    EXPECT_EQ(memoryWrites(0), 0);
    EXPECT_EQ(ctl.runsStarted(), 2);

    // An empty section of the pod type found is refused at the run: the controller would run the
    // program it still holds.
    spec.tpm2.clear();
    ctl.setMemory(0, 0, Bytes(400, 0));
    // TPM1 still holds a program, so the load cannot refuse the file as it does when both sections
    // are empty. The gap shows once the run settles on TPM2.
    ASSERT_EQ(Jestrakx_LoadBsx(s, bsx("e.bsx", spec).c_str()), 0) << lastError().text;
    sim().clearRequests();
    EXPECT_EQ(Jestrakx_Test(s, &run), 1);
    expectError(2, "no test program in BSX file");
    EXPECT_EQ(memoryWrites(0), 0);
    // The count stays at the two earlier runs: the refusal comes before the controller is started.
    EXPECT_EQ(ctl.runsStarted(), 2);
}

// A small program written by the QV5820 serializer, as the compiler writes it.
Bytes serializedProgram(const std::string& folder)
{
    using namespace quorvel;
    // The serializer is given bare file names, so the working directory is moved to the test
    // folder and put back before returning.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    // The serializer keeps its options, messages and output state globally. They are reset first
    // so that nothing from an earlier use gets into this file.
    reset_compiler_options();
    reset_messages();
    Quorvel_bsx_reset();
    std::FILE* console = std::tmpfile();
    set_console_stream(console);
    // The checks here are EXPECT, as the ASSERT macros cannot be used in a function that returns a
    // value. A failing step also does not skip the cleanup at the end.
    EXPECT_EQ(split_command_line_file("board.gen", ".gen", g_options.gen_file), 0);
    EXPECT_EQ(build_file_name(g_options.gen_file, g_options.gen_name, ".gen"), 0);
    EXPECT_EQ(split_command_line_file("app.senthik", ".senthik", g_options.senthik_file), 0);
    EXPECT_EQ(build_file_name(g_options.senthik_file, g_options.senthik_name, ".senthik"), 0);
    BsxRunState run;
    run.used_taps = 1;
    Quorvel_bsx_set_run_state(run);
    // The order of the steps matters: the sections are collected in temporary files while the
    // program is built, and the output is opened and written after the program has been finished.
    EXPECT_EQ(Quorvel_bsx_open_temp_files(false), 0);
    Quorvel_bsx_begin_program();
    Quorvel_bsxd_begin_dr_scan(1);
    Quorvel_bsxd_write_scan_bits("0110", "RRRR", 4);
    Quorvel_bsxd_write_return();
    for (int bit : {1, 1, 0, 1})
        bsx_dvm_bits().push(bit != 0);
    bsx_dvm_bits().close_vector();
    Quorvel_bsxd_write_vector_bits("10X1", 4);
    EXPECT_EQ(Quorvel_bsx_finish_program(), 0);
    EXPECT_EQ(Quorvel_bsx_open_output(nullptr, false), 0);
    // 1000 is the frequency in kHz, which the test reads back through the information call.
    EXPECT_EQ(Quorvel_bsx_write_file(1000, false), 0);
    EXPECT_EQ(Quorvel_bsx_close_output(), 0);
    Quorvel_bsx_remove_temp_files(false);
    // The stream is taken away from the serializer before it is closed, so that no pointer to a
    // closed file is left behind.
    set_console_stream(nullptr);
    std::fclose(console);
    std::filesystem::current_path(previous);
    return readFile(folder + "/app.bsx");
}

TEST_F(BsxTest, AProgramWrittenByTheQv5820SerializerLoadsByteExact)
{
    const Bytes file = serializedProgram(folder_);
    bsx::BsxHeader h;
    ASSERT_TRUE(bsx::decode_header(file.data(), file.size(), h));
    ASSERT_EQ(h.magic, bsx::kQV5820.magic);
    // With an empty TPM2 section the comparison of the program memory would hold without proving
    // anything.
    ASSERT_GT(h.tpm2_size, 0u);
    // Cuts the expected bytes out of the file by the decoded offsets, so the memories are compared
    // with what the serializer wrote and not with a spec from this test.
    auto section = [&](std::uint32_t offset, std::uint32_t size) {
        return Bytes(file.begin() + offset, file.begin() + offset + size);
    };
    ICLHandle* s = openActive("PCI0"); // pod type 1: the TPM2 program
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(Jestrakx_LoadBsx(s, path("app.bsx").c_str()), 0) << lastError().text;
    cs::Controller& ctl = controller("PCI5820_0");
    EXPECT_EQ(ctl.memory(0, 0, h.tpm2_size), section(h.tpm2_offset, h.tpm2_size));
    EXPECT_EQ(ctl.memory(1, 0, h.dvm_size), section(h.dvm_offset, h.dvm_size));
    EXPECT_EQ(ctl.memory(3, 0, h.evm_size), section(h.evm_offset, h.evm_size));
    EXPECT_EQ(ctl.memory(4, 0, h.xvm_size), section(h.xvm_offset, h.xvm_size));
    BsxInfo info{};
    ASSERT_EQ(Jestrakx_GetBsxInfo(path("app.bsx").c_str(), &info), 0);
    EXPECT_EQ(info.frequencyKHz, 1000u);
    // TAP 1 is the one TAP marked as used when the program was written, so its word must come back
    // from the header.
    EXPECT_EQ(info.tapWord, bsx::tap_word(1));
}

} // namespace
