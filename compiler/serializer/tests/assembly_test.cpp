// The BSX file as written: header read back field by field, flag words, TAP words, image order and
// placement, the .evm companion, infrastructure files, name fields, the -qv1247 exchange, the size
// warnings, and the failures of the section files and the output.
#include "testsupport.h"

#include <qvplatform/filesizelimit.h>
#include <qvplatform/writefile.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>

using namespace quorvel;
using namespace qvtest;

namespace {

// A failed decode is recorded but does not stop the test, so the caller still gets a header and
// its field checks run on.
bsx::BsxHeader header(const Bytes& file)
{
    bsx::BsxHeader h;
    EXPECT_TRUE(bsx::decode_header(file.data(), file.size(), h));
    return h;
}

// Offsets count from the start of the file, header included, so an image is cut straight out of
// the whole file.
Bytes image(const Bytes& file, std::uint32_t offset, std::uint32_t size)
{
    if (size == 0)
        return {};
    return Bytes(file.begin() + offset, file.begin() + offset + size);
}

// Runs a complete compilation in the order the serializer expects and keeps a copy of each section
// file, so that the tests can compare the images in the finished BSX file with what was written to
// the sections.
class AssemblyTest : public SerializerTest {
protected:
    // A small application program with data in every section but DVM (when dvm is false).
    void compileApplication(bool dvm = true)
    {
        setInputFiles("board.gen", "tests/app.senthik");
        // The BSX file and its companion are placed beside the SENTHIK file, so the folder has to
        // exist before the files are opened.
        std::filesystem::create_directory("tests");
        Quorvel_bsx_set_run_state(defaultRun());
        ASSERT_EQ(Quorvel_bsx_open_temp_files(false), 0);
        Quorvel_bsx_begin_program();
        Quorvel_bsxd_begin_dr_scan(1);
        Quorvel_bsxd_write_scan_bits("0110", "RRRR", 4);
        Quorvel_bsxd_write_return();
        if (dvm) {
            // The bits fill the byte from the low end: 1, 1, 0, 1 gives 1 + 2 + 8 = 0x0B, the DVM
            // image expected below.
            for (int bit : {1, 1, 0, 1})
                bsx_dvm_bits().push(bit != 0);
            // Four bits do not fill a byte; closing the vector is what brings the partial one out.
            bsx_dvm_bits().close_vector();
        }
        Quorvel_bsxd_write_vector_bits("10X1", 4);
        ASSERT_EQ(Quorvel_bsx_finish_program(), 0);
        ASSERT_EQ(Quorvel_bsx_open_output(nullptr, false), 0);
        // The sections as the merge will find them.
        Quorvel_bsx_close_temp_files();
        // Copied now because the temporary files are removed at the end of this function, and the
        // tests compare against them afterwards.
        for (int i = 0; i < kSectionCount; ++i)
            sections_[i] = readFile(Quorvel_bsx_temp_file_names()[i]);
        ASSERT_EQ(Quorvel_bsx_write_file(12345, false), 0);
        ASSERT_EQ(Quorvel_bsx_close_output(), 0);
        Quorvel_bsx_remove_temp_files(false);
    }

    Bytes sections_[kSectionCount];
};

TEST_F(AssemblyTest, ApplicationFileReadBackFieldByField)
{
    compileApplication();
    const Bytes file = readFile("tests/app.bsx");
    // An ASSERT inside compileApplication leaves only that function, so the size is checked here
    // before the header is decoded.
    ASSERT_GE(file.size(), bsx::kHeaderSize);
    const bsx::BsxHeader h = header(file);
    EXPECT_EQ(h.magic, kQV5820 ? 0x58201020u : 0x58021000u);
    EXPECT_EQ(h.reserved0, 0u);
    EXPECT_EQ(h.reserved1, 0u);
    EXPECT_EQ(h.flags, 0x00010011u); // always, 680-byte header, start in TLR
    EXPECT_STREQ(h.gen_name, "board.gen");
    EXPECT_STREQ(h.senthik_name, "tests/app.senthik");
    EXPECT_EQ(h.test_frequency, 12345u);
    // The word that the TapWords test lists for a used mask of 5.
    EXPECT_EQ(h.tap_word, 0x55u);
    EXPECT_EQ(h.image_record_offset, 0u);
    EXPECT_EQ(h.probe_count, 0u);
    for (std::uint8_t b : h.reserved2)
        EXPECT_EQ(b, 0);
    // The magic in little-endian order at offset 0, the frequency at 528.
    EXPECT_EQ(hex(Bytes(file.begin(), file.begin() + 4)), kQV5820 ? "20 10 20 58" : "00 10 02 58");
    // 12345 is 0x3039, stored low byte first.
    EXPECT_EQ(hex(Bytes(file.begin() + 528, file.begin() + 532)), "39 30 00 00");

    // Images in the order TPM1, TPM2, DVM, EVM, XVM, without padding.
    EXPECT_EQ(h.tpm1_offset, bsx::kHeaderSize);
    EXPECT_EQ(h.tpm2_offset, h.tpm1_offset + h.tpm1_size);
    EXPECT_EQ(h.dvm_offset, h.tpm2_offset + h.tpm2_size);
    EXPECT_EQ(h.evm_offset, h.dvm_offset + h.dvm_size);
    EXPECT_EQ(h.xvm_offset, h.evm_offset + h.evm_size);
    // The file ends with the XVM image; nothing follows it.
    EXPECT_EQ(file.size(), std::size_t(h.xvm_offset) + h.xvm_size);
    EXPECT_EQ(image(file, h.tpm1_offset, h.tpm1_size), sections_[kSectionTpm1]);
    EXPECT_EQ(image(file, h.tpm2_offset, h.tpm2_size), sections_[kSectionTpm2]);
    EXPECT_EQ(hex(image(file, h.dvm_offset, h.dvm_size)), "0B");
    // Both values follow from "10X1" with the rightmost character as bit 0: the ones at bits 0 and
    // 3 give EVM 9, and the X, which counts as 0 there, sets bit 1 in XVM, giving 2.
    EXPECT_EQ(hex(image(file, h.evm_offset, h.evm_size)), "09");
    EXPECT_EQ(hex(image(file, h.xvm_offset, h.xvm_size)), "02");
    EXPECT_EQ(h.tpm2_size, h.tpm1_size + 3); // the DR entry's pad

    // The companion is the EVM image byte for byte; the temporary files are gone.
    EXPECT_EQ(readFile("tests/app.evm"), image(file, h.evm_offset, h.evm_size));
    for (const std::string& name : Quorvel_bsx_temp_file_names())
        EXPECT_FALSE(fileExists(name)) << name;
}

TEST_F(AssemblyTest, EmptyImageHasOffsetAndSizeZero)
{
    compileApplication(false);
    const Bytes file = readFile("tests/app.bsx");
    const bsx::BsxHeader h = header(file);
    // An empty image gets offset 0, not the position where it would have stood, so a reader of the
    // header must go by the size and cannot chain offsets through it.
    EXPECT_EQ(h.dvm_offset, 0u);
    EXPECT_EQ(h.dvm_size, 0u);
    // The next image closes up: EVM starts directly behind TPM2.
    EXPECT_EQ(h.evm_offset, h.tpm2_offset + h.tpm2_size);
}

TEST_F(AssemblyTest, Qv1247ExchangesTheProgramImagePairs)
{
    // Set before the compilation because the header is built from the global options while the
    // file is written.
    g_options.qv1247 = true;
    compileApplication();
    const Bytes file = readFile("tests/app.bsx");
    const bsx::BsxHeader h = header(file);
    // The image written second (TPM2, 3 bytes longer) is announced as TPM1.
    EXPECT_EQ(h.tpm2_offset, bsx::kHeaderSize);
    EXPECT_EQ(h.tpm1_offset, h.tpm2_offset + h.tpm2_size);
    // sections_ is indexed by the stream that was written, so the comparison is crosswise. Only
    // the offset and size pairs change places; in the file the TPM1 section still comes first.
    EXPECT_EQ(image(file, h.tpm1_offset, h.tpm1_size), sections_[kSectionTpm2]);
    EXPECT_EQ(image(file, h.tpm2_offset, h.tpm2_size), sections_[kSectionTpm1]);
    EXPECT_EQ(h.flags & bsx::kFlagQv1247, bsx::kFlagQv1247);
}

TEST_F(AssemblyTest, InfrastructureFileHasNoSenthikNameAndNoCompanion)
{
    setInputFiles("boards/board.gen", "tests/app.senthik"); // a SENTHIK name that must not appear
    // The output is named after the folder of the GEN file plus the given name, hence
    // boards/ident.bsx.
    std::filesystem::create_directory("boards");
    writeFile("boards/ident.evm", {1, 2, 3}); // stale companion of an earlier application
    Quorvel_bsx_set_run_state(defaultRun());
    ASSERT_EQ(Quorvel_bsx_open_temp_files(true), 0);
    Quorvel_bsx_begin_flat_program();
    Quorvel_bsxd_write_vector_bits("1", 1);
    // Each stream gets its own stop here, since this flat program does not go through
    // Quorvel_bsx_finish_program.
    Quorvel_bsxd_write_stop(kTpm1);
    Quorvel_bsxd_write_stop(kTpm2);
    ASSERT_EQ(Quorvel_bsx_open_output("ident", true), 0);
    EXPECT_EQ(Quorvel_bsx_output_name(), "boards/ident.bsx");
    ASSERT_EQ(Quorvel_bsx_write_file(25000, true), 0);
    ASSERT_EQ(Quorvel_bsx_close_output(), 0);
    Quorvel_bsx_remove_temp_files(false);

    const Bytes file = readFile("boards/ident.bsx");
    const bsx::BsxHeader h = header(file);
    EXPECT_STREQ(h.gen_name, "boards/board.gen");
    // The whole field is checked, not just its first character, so that a name left behind a
    // terminator would show.
    for (char c : h.senthik_name)
        EXPECT_EQ(c, '\0');
    EXPECT_FALSE(fileExists("boards/ident.evm"));
    EXPECT_FALSE(fileExists("tests/app.evm"));
    // The vector still reaches the EVM image inside the BSX file; only the separate companion is
    // left out.
    EXPECT_EQ(h.evm_size, 1u);
}

TEST_F(AssemblyTest, NameFieldsHoldNamesBelow255Characters)
{
    // 254 is the longest name that is stored. From 255 on the field stays empty; the name is not
    // cut short. The subtracted 4 and 8 are the lengths of the extensions, so both full names have
    // exactly the tested length.
    for (std::size_t length : {254u, 255u, 300u}) {
        g_options.gen_name = std::string(length - 4, 'g') + ".gen";
        g_options.senthik_name = std::string(length - 8, 's') + ".senthik";
        const bsx::BsxHeader h = bsx_build_header(1000, false);
        const std::size_t expected = length == 254 ? 254 : 0;
        EXPECT_EQ(std::string(h.gen_name).size(), expected) << length;
        EXPECT_EQ(std::string(h.senthik_name).size(), expected) << length;
        // The terminator position must stay zero for long names too.
        EXPECT_EQ(h.gen_name[255], '\0');
    }
}

TEST(BsxFormat, TapWords)
{
    struct Case {
        unsigned used;
        std::uint32_t word;
    };
    // The low nibble is the used mask. The high nibble is F for 1, 2, 3, 4, 8 and 12, the masks
    // that derive_tap_masks treats one by one, and repeats the mask for the others, such as 5
    // giving 0x55. With 15 both rules give 0xFF.
    const Case cases[] = {{5, 0x55}, {3, 0xF3}, {1, 0xF1}, {2, 0xF2}, {4, 0xF4}, {8, 0xF8},
                          {12, 0xFC}, {15, 0xFF}, {6, 0x66}, {0, 0x00}, {9, 0x99}};
    for (const Case& c : cases)
        EXPECT_EQ(bsx::tap_word(c.used), c.word) << c.used;
}

TEST(BsxFormat, HeaderRoundTripsThroughItsFileBytes)
{
    bsx::BsxHeader h;
    h.magic = 0x58021000;
    h.flags = 0x12345678;
    std::strcpy(h.gen_name, "a.gen");
    h.xvm_size = 0xA1B2C3D4;
    h.image_record_offset = 0x0102030405060708ull;
    h.probe_count = 6;
    const bsx::HeaderBytes b = bsx::encode_header(h);
    // The checked bytes pin down offsets and byte order: the low byte of flags at 8, the high byte
    // of xvm_size at 567, and the 64-bit record offset from 568 (low byte 0x08) to 575 (high byte
    // 0x01). A round trip alone would also pass if encoder and decoder shared a wrong layout.
    EXPECT_EQ(b[8], 0x78);
    EXPECT_EQ(b[567], 0xA1);
    EXPECT_EQ(b[568], 0x08);
    EXPECT_EQ(b[575], 0x01);
    EXPECT_EQ(b[584], 6);
    bsx::BsxHeader back;
    ASSERT_TRUE(bsx::decode_header(b.data(), b.size(), back));
    // Comparing the raw memory covers the reserved fields and the bytes behind the name
    // terminators as well.
    EXPECT_EQ(std::memcmp(&back, &h, sizeof h), 0);
    // One byte less than a full header must be refused.
    EXPECT_FALSE(bsx::decode_header(b.data(), b.size() - 1, back));
}

TEST_F(SerializerTest, FlagWords)
{
    using namespace bsx;
    // These two bits are expected in every case, so the table names only what a case adds.
    constexpr std::uint32_t base = kFlagAlways | kFlagLongHeader;
    struct Case {
        const char* name;
        // Changes only what differs from the defaults in the options, the findings or the run
        // state.
        std::function<void(CompilerOptions&, BsxFindings&, BsxRunState&)> set;
        bool infra;
        std::uint32_t flags;
    };
    // Several cases come in pairs because a flag needs more than the option itself. -O counts only
    // when the optimisation became active, parallel pins only when a highest pin is known, and
    // single step is excluded by two multidrop TAPs (mask 5) but not by one (mask 4). The
    // infrastructure cases follow effective_start_state and effective_end_state: RTI turns into
    // TLR, TLR_TRST stays, and the end state is RTI, which sets no end flag.
    const Case cases[] = {
        {"defaults", [](auto&, auto&, auto&) {}, false, base | kFlagStartTlr},
        {"-start=RTI", [](auto& o, auto&, auto&) { o.start_state = StartState::RTI; }, false, base},
        {"-start=RTI_NP", [](auto& o, auto&, auto&) { o.start_state = StartState::RTI_NP; o.preload_mode = 2; }, false,
         base | kFlagNoPreload},
        {"-start=TLR_TRST -end=TLR_TRST",
         [](auto& o, auto&, auto&) { o.start_state = StartState::TLR_TRST; o.end_state = EndState::TLR_TRST; }, false,
         base | kFlagStartTlr | kFlagStartTlrTrst | kFlagEndTlr | kFlagEndTlrTrst},
        {"-end=TLR", [](auto& o, auto&, auto&) { o.end_state = EndState::TLR; }, false, base | kFlagStartTlr | kFlagEndTlr},
        {"infra ignores -start=RTI and -end", [](auto& o, auto&, auto&) { o.start_state = StartState::RTI; o.end_state = EndState::TLR; },
         true, base | kFlagStartTlr},
        {"infra keeps TLR_TRST", [](auto& o, auto&, auto&) { o.start_state = StartState::TLR_TRST; }, true,
         base | kFlagStartTlr | kFlagStartTlrTrst},
        {"-O applied", [](auto& o, auto&, auto&) { o.memory_optimisation = o.memory_optimisation_active = true; }, false,
         base | kFlagStartTlr | kFlagMemoryOptimised},
        {"-O without effect", [](auto& o, auto&, auto&) { o.memory_optimisation = true; }, false, base | kFlagStartTlr},
        {"CNN read, write protected",
         [](auto& o, auto&, auto&) { o.cnn_read = true; o.cnn_write_protected = true; }, false,
         base | kFlagStartTlr | kFlagCnnRead | kFlagCnnWriteProtected},
        {"-trst_msb=X -qv1247 -defX=1 -np",
         [](auto& o, auto&, auto&) { o.trst_msb = 'X'; o.qv1247 = true; o.dont_care_drive = 1; o.preload_mode = 1; }, false,
         base | kFlagStartTlr | kFlagTrstMsbX | kFlagQv1247 | kFlagDefX1 | kFlagNoPreloadOnChange},
        {"no sense cells", [](auto& o, auto&, auto&) { o.single_step_impossible = true; }, false,
         base | kFlagStartTlr | kFlagNoSingleStep},
        {"two multidrop TAPs", [](auto&, auto&, auto& r) { r.multidrop_taps = 5; }, false,
         base | kFlagStartTlr | kFlagNoSingleStep},
        {"one multidrop TAP", [](auto&, auto&, auto& r) { r.multidrop_taps = 4; }, false, base | kFlagStartTlr},
        {"parallel pins in use", [](auto& o, auto&, auto&) { o.parallel_pins = true; o.highest_parallel_pin = 3; }, false,
         base | kFlagStartTlr | kFlagParallelPins},
        {"-parpins without pins", [](auto& o, auto&, auto&) { o.parallel_pins = true; }, false, base | kFlagStartTlr},
        {"-avoidstate=PAUSE", [](auto& o, auto&, auto&) { o.avoid_pause = true; }, false,
         base | kFlagStartTlr | kFlagAvoidPause},
        {"-avoidstate=RTI forcing flat", [](auto& o, auto&, auto&) { o.avoid_rti = true; o.flat_memory = 2; }, false,
         base | kFlagStartTlr | kFlagAvoidRti | kFlagFlatMemory},
        {"-flat", [](auto& o, auto&, auto&) { o.flat_memory = 1; }, false, base | kFlagStartTlr | kFlagFlatMemory},
        {"loops ending on error",
         [](auto&, auto& f, auto&) { f.uses_loops = true; f.loop_ends_on_error = true; }, false,
         base | kFlagStartTlr | kFlagUsesLoops | kFlagLoopEndsOnError},
        {"probe groups", [](auto&, auto&, auto& r) { r.probe_groups = 2; }, false,
         base | kFlagStartTlr | kFlagProbeGroups},
        {"several IDCODEs", [](auto& o, auto&, auto&) { o.multiple_idcodes = true; }, true,
         base | kFlagStartTlr | kFlagMultipleIdcodes},
    };
    for (const Case& c : cases) {
        // Fresh objects for each case keep one case's settings out of the next. The flag word is
        // computed from these arguments, so g_options is left alone.
        CompilerOptions o;
        BsxFindings f;
        BsxRunState r;
        c.set(o, f, r);
        EXPECT_EQ(bsx_flag_word(o, f, r, c.infra), c.flags) << c.name;
    }
}

TEST_F(SerializerTest, ProbeCountGoesWithProbeGroups)
{
    g_options.probe_count = 4;
    BsxRunState run = defaultRun();
    Quorvel_bsx_set_run_state(run);
    // Without probe groups the header reports 0 probes, although the option says 4.
    EXPECT_EQ(bsx_build_header(0, false).probe_count, 0u);
    run.probe_groups = 2;
    // The run state is stored as a copy, so changing the local run has no effect on the header
    // until it is set again.
    Quorvel_bsx_set_run_state(run);
    EXPECT_EQ(bsx_build_header(0, false).probe_count, 4u);
}

TEST_F(SerializerTest, SizeWarningsJustAboveTheLimits)
{
    setInputFiles("board.gen", "app.senthik");
    // The limits depend on the family the compiler is built for, so the test takes them from the
    // same constants.
    const bsx::FamilyConstants& family = kQV5820 ? bsx::kQV5820 : bsx::kQV58x2;
    Quorvel_bsx_set_run_state(defaultRun());
    ASSERT_EQ(Quorvel_bsx_open_temp_files(false), 0);
    // Filler bytes go straight into the section files; only their number matters for the warnings.
    bsx_section(kSectionTpm1).put_repeated(0x80, family.tpm_warning_size + 1);
    bsx_section(kSectionTpm2).put_repeated(0x80, family.tpm_warning_size); // at the limit: no warning
    bsx_section(kSectionDvm).put_repeated(0x00, family.vector_warning_size + 1);
    bsx_section(kSectionEvm).put_repeated(0x00, family.vector_warning_size + 1);
    bsx_section(kSectionXvm).put_repeated(0x00, family.vector_warning_size + 10); // never warned
    ASSERT_EQ(Quorvel_bsx_open_output(nullptr, false), 0);
    ASSERT_EQ(Quorvel_bsx_write_file(1000, false), 0);
    ASSERT_EQ(Quorvel_bsx_close_output(), 0);
    const std::string name = kQV5820 ? "QV5820" : "QV58x2";
    // The exact text also proves the silences: no line for TPM2, which is exactly at its limit,
    // and none for XVM, which is 10 bytes above the vector limit.
    EXPECT_EQ(console(), " Warning: 1st tpm section too big for " + name + " memory\n" +
                             " Warning: dvm section too big for " + name + " memory\n" +
                             " Warning: evm section too big for " + name + " memory\n");
    const bsx::BsxHeader h = header(readFile("app.bsx"));
    EXPECT_EQ(h.tpm1_size, family.tpm_warning_size + 1);
    EXPECT_EQ(h.xvm_size, family.vector_warning_size + 10);
}

TEST_F(SerializerTest, TemporaryFileThatCannotBeCreated)
{
    setInputFiles("board.gen", "app.senthik");
    // The names are known before the files are opened, which lets the test block one of them.
    const auto& names = Quorvel_bsx_temp_file_names();
    std::filesystem::create_directory(names[kSectionXvm]); // XVM cannot be opened for writing
    EXPECT_EQ(Quorvel_bsx_open_temp_files(false), 4);
    EXPECT_EQ(console(), " Error opening file \"" + names[kSectionXvm] + "\"\n");
    // A failure on XVM removes what was made, the companion too.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        left.push_back(entry.path().filename().string());
    // Only the blocking folder made by the test remains.
    EXPECT_EQ(left, std::vector<std::string>{names[kSectionXvm]});
}

TEST_F(SerializerTest, TemporaryFilesAreTheRunsOwn)
{
    // Named by the temporary rule (process id, machine, a random part), so that two compilations at
    // once in one folder, from one station or two, never share them.
    const auto& names = Quorvel_bsx_temp_file_names();
    const char* const prefixes[kSectionCount] = {"__temp.", "__temp3.", "__temp.", "__temp.", "__temp."};
    const char* const suffixes[kSectionCount] = {".tpm", ".tpm", ".dvm", ".evm", ".xvm"};
    for (int i = 0; i < kSectionCount; ++i) {
        EXPECT_TRUE(qvp::isRuleTemporary(names[i], prefixes[i])) << names[i];
        // rfind with position 0 matches only at the start of the name, so this is a prefix test.
        EXPECT_EQ(names[i].rfind(std::string(prefixes[i]) + std::to_string(::getpid()) + "." + qvp::temporaryMachine() + ".", 0), 0u)
            << names[i];
        EXPECT_EQ(names[i].substr(names[i].size() - 4), suffixes[i]);
    }
    // TPM1 and DVM share prefix, process id and machine, and the four-character extension is cut
    // off, so only the random part can make them differ.
    EXPECT_NE(names[kSectionTpm1].substr(0, names[kSectionTpm1].size() - 4),
              names[kSectionDvm].substr(0, names[kSectionDvm].size() - 4)) << "each file has a random part of its own";
}

TEST_F(SerializerTest, CompanionNameTooLong)
{
    setInputFiles("board.gen", std::string(246, 'a') + ".senthik"); // 246 + ".evm" fits, + 5 does not
    // The base is now 246 + 6 = 252 characters, and ".evm" brings the companion to 256, one above
    // the limit.
    g_options.senthik_file.base += "bbbbbb";
    EXPECT_EQ(Quorvel_bsx_open_temp_files(false), 1);
    EXPECT_EQ(console(), "Error : maximum filename length is 255 characters\n");
    // The length is checked before the first section file is created.
    EXPECT_FALSE(fileExists(Quorvel_bsx_temp_file_names()[kSectionTpm1]));
}

TEST_F(SerializerTest, TemporaryFileThatCannotBeReopenedStopsTheMerge)
{
    setInputFiles("board.gen", "app.senthik");
    Quorvel_bsx_set_run_state(defaultRun());
    ASSERT_EQ(Quorvel_bsx_open_temp_files(false), 0);
    Quorvel_bsx_begin_program();
    ASSERT_EQ(Quorvel_bsx_open_output(nullptr, false), 0);
    const std::string& dvm = Quorvel_bsx_temp_file_names()[kSectionDvm];
    ::unlink(dvm.c_str());
    EXPECT_EQ(Quorvel_bsx_write_file(1000, false), 4);
    EXPECT_EQ(console(), " Error opening file \"" + dvm + "\"\n");
    Quorvel_bsx_discard_output();
    // With true the companion is removed too, whereas compileApplication passes false and keeps
    // it.
    Quorvel_bsx_remove_temp_files(true);
    EXPECT_FALSE(fileExists("app.bsx"));
    EXPECT_FALSE(fileExists("app.evm"));
}

TEST_F(SerializerTest, HeaderWriteFailureKeepsTheEarlierFile)
{
    setInputFiles("board.gen", "app.senthik");
    // Stands for the result of an earlier compilation, which a failed run must not damage.
    writeFile("app.bsx", {'o', 'l', 'd'});
    Quorvel_bsx_set_run_state(defaultRun());
    ASSERT_EQ(Quorvel_bsx_open_temp_files(false), 0);
    ASSERT_EQ(Quorvel_bsx_open_output(nullptr, false), 0);
    {
        // The header does not fit on the disk: reported as a full disk, not as a missing file.
        qvp::FileSizeLimit full(100);
        ASSERT_TRUE(full.set());
        // A failed write gives 2, where a file that cannot be opened gives 4.
        EXPECT_EQ(Quorvel_bsx_write_file(1000, false), 2);
    }
    EXPECT_EQ(console(), " Error : disk full\n");
    Quorvel_bsx_discard_output();
    Quorvel_bsx_remove_temp_files(true);
    // The BSX file is made whole: the name keeps what it held, and nothing else stays.
    EXPECT_EQ(readFile("app.bsx"), (Bytes{'o', 'l', 'd'}));
    // Listing the folder also catches leftovers whose names the test does not know.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"app.bsx"});
}

TEST_F(SerializerTest, OutputThatIsNoWritableFileIsRefusedAndLeft)
{
    setInputFiles("board.gen", "app.senthik");
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a FIFO (opening it would wait for a reader)", [] { ASSERT_EQ(::mkfifo("app.bsx", 0666), 0); }},
        {"a link to a device", [] { ASSERT_EQ(::symlink("/dev/full", "app.bsx"), 0); }},
        {"a folder", [] { std::filesystem::create_directory("app.bsx"); }},
        {"a file without write permission", [] {
             writeFile("app.bsx", {'o'});
             ::chmod("app.bsx", 0444);
         }},
    };
    for (const Case& c : cases) {
        // Clears what the previous case left under the same name, whether file, link or folder.
        std::filesystem::remove_all("app.bsx");
        c.make();
        struct stat before {};
        // lstat looks at the link itself; stat would follow it and describe the device.
        ASSERT_EQ(::lstat("app.bsx", &before), 0);
        // Console text accumulates over the cases, so only what is added from here on is compared.
        const std::size_t mark = console().size();
        EXPECT_EQ(Quorvel_bsx_open_output(nullptr, false), 4) << c.what;
        EXPECT_EQ(console().substr(mark), " Error opening file \"app.bsx\"\n") << c.what;
        struct stat after {};
        ASSERT_EQ(::lstat("app.bsx", &after), 0) << c.what;
        // The same inode shows that the entry was not replaced by a new one of the same name, and
        // the same mode that its type and permissions were left alone.
        EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
        // One entry means that the refused open left no temporary output beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 1)
            << c.what;
    }
}

TEST_F(SerializerTest, OutputNameTooLongOrNotCreatable)
{
    setInputFiles(std::string(245, 'd') + "/board.gen", "missing/app.senthik"); // 255 characters
    // 245 characters of folder plus "/capture.bsx" make 257, above the limit of 255. The folder
    // does not exist either, but the length is reported first, with 1.
    EXPECT_EQ(Quorvel_bsx_open_output("capture", true), 1);
    // This name is short enough, so the missing folder is what fails, with 4.
    EXPECT_EQ(Quorvel_bsx_open_output(nullptr, false), 4);
    EXPECT_EQ(console(), "Error : maximum filename length is 255 characters\n"
                         " Error opening file \"missing/app.bsx\"\n");
}

TEST_F(SerializerTest, TestFrequencyRule)
{
    struct Case {
        std::vector<int> khz;
        unsigned qv58x2, qv5820;
    };
    // The lists cover an empty input, ignored zero and negative values, and values above the
    // ceiling. The QV5820 column shows rounding down to steps of 100, so 199 becomes 100 and 50
    // becomes 0; the other family keeps such values as they are.
    const Case cases[] = {
        {{}, 40000, 25000},
        {{12345, 20000}, 12345, 12300},
        {{0, -5, 45000}, 40000, 25000},
        {{30000}, 30000, 25000},
        {{50}, 50, 0},
        {{20000, 0, 199}, 199, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lowest_test_frequency(c.khz), kQV5820 ? c.qv5820 : c.qv58x2);
}

TEST_F(SerializerTest, TestFrequencyIsComputedOncePerRun)
{
    const std::vector<int> first{12345, 20000};
    const std::vector<int> second{100};
    const unsigned value = test_frequency_once("infra", first);
    EXPECT_EQ(value, kQV5820 ? 12300u : 12345u);
    // The second list would give 100, but the value of the first call stands, and the console
    // shows a single line.
    EXPECT_EQ(test_frequency_once("infra", second), value);
    EXPECT_EQ(console(), std::string(" Actual test frequency for infra is ") + (kQV5820 ? "12300" : "12345") + " kHz\n");

    // A reset forgets the frequency, so the next call computes it anew from its own list.
    Quorvel_bsx_reset();
    g_options.show_information = false; // -v: information lines hidden
    EXPECT_EQ(test_frequency_once("senthik", second), 100u);
    // The text is unchanged: hiding the information line does not stop the value from being
    // computed.
    EXPECT_EQ(console(), std::string(" Actual test frequency for infra is ") + (kQV5820 ? "12300" : "12345") + " kHz\n");
}

} // namespace
