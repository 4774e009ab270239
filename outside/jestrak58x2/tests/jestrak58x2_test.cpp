/*
 * Tests the flash programming interface against simulated controllers and boards. The fixture
 * makes a work folder, and its open helper sets up a controller and a session; run then loads one
 * operation's BSX file and programs with it. Results are checked twice: by return code and failing
 * TAP mask, and by looking straight into the simulated flash, which the session can't colour.
 * Tests that need operation files call compile and writeEntries before they open a session. The
 * last test opens its own sessions from several threads and leaves the fixture's session unused.
 */
#include <jestrak58x2sim/flashbench.h>
#include <jestrak58x2sim/flashbsx.h>
#include <jestrak58x2sim/jestrak58x2sim.h>

#include <boardsim/board.h>
#include <controllersim/controllersim.h>
#include <enginecontext.h>
#include <quorvel/bsxformat.h>

#include <qvplatform/clock.h>
#include <qvplatform/filesizelimit.h>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace jestrak58x2sim;
namespace bsx = quorvel::bsx;

namespace {

// A header-only BSX file of a family, for the header and pod questions.
void writeHeader(const std::string& path, std::uint32_t magic, std::uint32_t flags, unsigned usedTaps)
{
    // Fields not set here keep their defaults, and no section data follows the header, so such a
    // file serves questions about its header but not a run.
    bsx::BsxHeader h;
    h.magic = magic;
    h.flags = flags;
    h.tap_word = bsx::tap_word(usedTaps);
    h.test_frequency = 5000;
    const auto bytes = bsx::encode_header(h);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Collects what the callbacks of contextFor receive. stopAtPoll counts polls from 0, so the
// default of -1 matches none and the run is not stopped.
struct Progress {
    std::vector<std::int32_t> offsets;
    int others = 0;
    int polls = 0;
    int stopAtPoll = -1;
};

// The context keeps the bare pointer for both callbacks, so the Progress must outlive each call
// made with it.
EngineContext contextFor(Progress* p)
{
    EngineContext c{};
    c.messageUserData = p;
    c.messageCallback = [](void* user, const EngineMessage* m) -> int {
        auto* p = static_cast<Progress*>(user);
        if (m->kind == 3 && m->value == 2)
            p->offsets.push_back(m->number);
        else
            ++p->others;
        return 0;
    };
    c.pollUserData = p;
    c.pollCallback = [](void* user) -> int32_t {
        auto* p = static_cast<Progress*>(user);
        // The count is compared before it is raised: stopAtPoll 0 answers 2 at the first poll, and
        // later polls answer 0 again.
        return p->polls++ == p->stopAtPoll ? 2 : 0;
    };
    c.verbosity = 5;
    return c;
}

// Holds one session at a time. A test that closes the session itself must set it to null, or
// TearDown would close it a second time.
class Jestrak58x2Sim : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvp::clock::useVirtualClock();
        ASSERT_TRUE(bench.create()) << bench.error();
    }
    void TearDown() override
    {
        // The session goes before the bench it runs on. After a failure the bench is told to keep
        // its files for a look at them.
        if (session)
            Jestrak58x2Sim_Close(session);
        if (HasFailure())
            bench.keep();
    }
    // The options describe the simulated controller, which must exist before the session can find
    // it as PCI0. A failed assertion here leaves only this helper, not the calling test.
    void open(const std::string& options = "type=QV5822 pod=0")
    {
        ASSERT_TRUE(bench.controller(options)) << bench.error();
        session = Jestrak58x2Sim_Open("PCI0");
        ASSERT_NE(session, nullptr);
    }
    // Reaches the flash behind the session's back, through the simulator's own name for the first
    // controller. TAP numbers start at 1, while masks use bit 0 for TAP 1.
    boardsim::NandFlash& nand(int tap)
    {
        auto* c = controllersim::Simulator::instance().find("PCI58X2EX_0");
        return *c->board()->nand(tap);
    }
    // Loads <Key>.bsx and runs it on the TAPs at a target, with the image address and length.
    int32_t run(const char* key, std::uint32_t taps, std::uint32_t target, std::uint32_t image, std::uint32_t length,
                RunRequest* out = nullptr, Progress* progress = nullptr)
    {
        // Stands in when the caller wants no progress, so the callbacks have somewhere to write
        // for the whole of both calls.
        Progress local;
        EngineContext c = contextFor(progress ? progress : &local);
        EXPECT_EQ(Jestrak58x2_LoadBsx(session, bench.path(std::string(key) + ".bsx").c_str(), &c), 0) << key;
        RunRequest r{};
        r.mode = 2;
        r.tapMask = taps;
        r.frequency = 10000;
        r.imageAddress = image;
        r.length = length;
        r.targetAddress = target;
        const int32_t rc = Jestrak58x2_Program(session, &r, &c);
        // The context must carry the same code that the call returns, and this is checked on each
        // run, whether it passes or fails.
        EXPECT_EQ(c.result, rc);
        if (out)
            *out = r;
        return rc;
    }

    FlashBench bench{QV_FIXTURES, std::string(QV_BINARY_DIR) + "/bin"};
    ICLHandle* session = nullptr;
};

TEST_F(Jestrak58x2Sim, HeaderImageRecordAndImageType)
{
    // The two sources differ in family and in the 0x400 flag; the flag must come through the flash
    // writer and show up in both information calls below.
    writeHeader(bench.path("plain.bsx"), bsx::kQV58x2.magic, bsx::kFlagAlways | bsx::kFlagLongHeader | 0x400, 2);
    writeHeader(bench.path("old.bsx"), bsx::kQV5820.magic, bsx::kFlagAlways, 1);
    FlashBsxSpec spec;
    spec.operation = OpVerifyBlock;
    spec.fullTarget = true;
    spec.imageType = 3;
    spec.busWidth = 16;
    std::string why;
    ASSERT_TRUE(writeFlashBsx(bench.path("plain.bsx"), bench.path("flash.bsx"), spec, &why)) << why;

    // No callbacks are set here: the file questions must work with an empty context.
    EngineContext c{};
    BsxInfo58x2 info{};
    ASSERT_EQ(Jestrak58x2_GetBsxInfo(bench.path("flash.bsx").c_str(), &info, &c), 0);
    EXPECT_EQ(info.magic, 0x58021000u);
    EXPECT_NE(info.flash, 0u);
    EXPECT_EQ(info.tapMask, 2u);
    EXPECT_EQ(info.frequency, 5000u);
    EXPECT_EQ(info.flags, 0x600u);
    EXPECT_EQ(info.busWidth, 16u);
    int32_t type = 0;
    ASSERT_EQ(Jestrak58x2_GetBsxImageType(bench.path("flash.bsx").c_str(), &type, &c), 0);
    EXPECT_EQ(type, 3);

    // The second form answers for test files of both families: the header's flags, kind 0.
    BsxInfoV2 v2{};
    ASSERT_EQ(Jestrak58x2_GetBsxInfoV2(bench.path("flash.bsx").c_str(), &v2, &c), 0);
    EXPECT_EQ(v2.kind, 1u);
    // The image word joins the operation with the mark of a flash file, so the test files below,
    // which have no flash record, must give 0.
    EXPECT_EQ(v2.imageWord, std::uint32_t(OpVerifyBlock) | kFlashFile);
    for (const char* name : {"plain.bsx", "old.bsx"}) {
        SCOPED_TRACE(name);
        BsxInfoV2 t{};
        ASSERT_EQ(Jestrak58x2_GetBsxInfoV2(bench.path(name).c_str(), &t, &c), 0);
        EXPECT_EQ(t.kind, 0u);
        EXPECT_EQ(t.imageWord, 0u);
    }
    EXPECT_EQ(v2.flags & 0x400u, 0x400u);
    // The tool writes the same file from the command line; unknown operations are refused.
    const std::string tool = std::string(QV_BINARY_DIR) + "/bin/jestrak58x2_flashbsx '" + bench.path("plain.bsx") + "' '" +
                             bench.path("tool.bsx") + "' ";
    // The words on the command line repeat the fields of spec, so both ways of writing must agree
    // byte for byte.
    ASSERT_EQ(std::system((tool + "verifyblock full imagetype=3 width=16").c_str()), 0);
    std::ifstream a(bench.path("flash.bsx"), std::ios::binary), b(bench.path("tool.bsx"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {}));
    // The tool's complaint is expected and kept out of the test output; only the exit code counts.
    EXPECT_NE(std::system((tool + "Flash 2>/dev/null").c_str()), 0);
    // A file without a record has no image type; a missing file gives 14.
    EXPECT_EQ(Jestrak58x2_GetBsxImageType(bench.path("plain.bsx").c_str(), &type, &c), 20);
    EXPECT_EQ(Jestrak58x2_GetBsxInfo(bench.path("missing.bsx").c_str(), &info, &c), 14);
    EXPECT_EQ(c.result, 14);
}

TEST_F(Jestrak58x2Sim, ControllerInformation)
{
    // Expected values follow the options: a TAP given as none, or a pod type of 3, reads as
    // interface -1, and the QV5802 has no image memory. tap2 is compared with index 1 of the
    // interface array, as the array starts at TAP 1.
    struct Case {
        const char* options;
        int type, pod, tap2, imageMB;
    } cases[] = {{"type=QV5822 pod=0", 3, 0, 4, 16},
                 {"type=QV5812 pod=1 taps=1,none,1,1", 2, 1, -1, 8},
                 {"type=QV5802 pod=0", 1, 0, 4, 0},
                 {"type=QV5822 pod=3", 3, -1, -1, 16}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.options);
        open(k.options);
        CtrlInfo58x2 info{};
        // Each bit asks for a piece of information, and valid must come back with the same bits,
        // so nothing asked for may be left out, even with an unusable pod.
        info.request = 0x403f;
        EngineContext c{};
        ASSERT_EQ(Jestrak58x2_GetCtrlInfo(session, &info, &c), 0);
        EXPECT_EQ(info.valid, 0x403fu);
        EXPECT_EQ(info.controllerType, k.type);
        EXPECT_EQ(info.podType, k.pod);
        EXPECT_EQ(info.tapInterface[1], k.tap2);
        EXPECT_EQ(info.imageMemoryMB, k.imageMB);
        Jestrak58x2Sim_Close(session);
        // Set to null so that the next open starts clean and TearDown doesn't close the last
        // session again.
        session = nullptr;
    }
}

// Checks which files suit which controller and pod. A test file with both programs fits pods 0 and
// 1, a flash file made for one pod fits that pod only, and the QV5802 takes test files but no
// flash file, even one written for either pod.
TEST_F(Jestrak58x2Sim, PodRule)
{
    const std::uint32_t both = bsx::kFlagAlways | bsx::kFlagLongHeader;
    writeHeader(bench.path("both.bsx"), bsx::kQV58x2.magic, both, 1);
    writeHeader(bench.path("old.bsx"), bsx::kQV5820.magic, bsx::kFlagAlways, 1);
    std::string why;
    FlashBsxSpec spec;
    for (int pod : {0, 1}) {
        spec.podType = pod;
        ASSERT_TRUE(writeFlashBsx(bench.path("both.bsx"), bench.path("pod" + std::to_string(pod) + ".bsx"), spec, &why));
    }
    spec.podType = -1;
    ASSERT_TRUE(writeFlashBsx(bench.path("both.bsx"), bench.path("flash.bsx"), spec, &why));
    // In the last row the call fails with 20 and still gives valid 1, so a caller must look at the
    // return code before the answer.
    struct Case {
        const char* options;
        const char* file;
        int32_t result, valid;
    } cases[] = {{"type=QV5822 pod=0", "both.bsx", 0, 1},  {"type=QV5822 pod=1", "both.bsx", 0, 1},
                 {"type=QV5822 pod=0", "pod0.bsx", 0, 1},  {"type=QV5822 pod=1", "pod0.bsx", 0, 0},
                 {"type=QV5822 pod=1", "pod1.bsx", 0, 1},  {"type=QV5822 pod=0", "pod1.bsx", 0, 0},
                 {"type=QV5802 pod=0", "flash.bsx", 0, 0}, {"type=QV5802 pod=0", "both.bsx", 0, 1},
                 {"type=QV5822 pod=0", "old.bsx", 0, 0},   {"type=QV5822 pod=3", "pod0.bsx", 20, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.options) + " " + k.file);
        open(k.options);
        EngineContext c{};
        // Starts at a value that no row expects, so an answer that was never written shows up.
        int32_t valid = -1;
        EXPECT_EQ(Jestrak58x2_BsxValidForCtrlPod(session, bench.path(k.file).c_str(), &valid, &c), k.result);
        EXPECT_EQ(valid, k.valid);
        Jestrak58x2Sim_Close(session);
        session = nullptr;
    }
}

// Takes one block through write, verify, read-back, blank check and erase, with bad-block
// questions and the identification between. The steps build on each other: block 3 of TAP 1 must
// stay written until the erase near the end.
TEST_F(Jestrak58x2Sim, FlashOperationsAfterThePrograms)
{
    ASSERT_TRUE(bench.compile()) << bench.error();
    ASSERT_TRUE(bench.writeEntries(FlashBsxSpec{})) << bench.error();
    // 64-byte pages with 8 spare bytes: page pitch 128, 4 pages a block: block pitch 512.
    ASSERT_TRUE(bench.writeBoard("nand 1 64 8 4 16 id 0xEC,0xF1 bad 5\nnand 2 64 8 4 16\nfault writefail 2 3"));
    open();
    EngineContext c{};
    // A whole block with its spare bytes: 4 pages of 64 + 8 bytes make 288. In image memory the
    // pages lie close together, while target addresses step by 128 a page.
    std::vector<std::uint8_t> block(288);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_EQ(Jestrak58x2_LoadImageFromBuffer(session, block.data(), 0x1000, 288, nullptr, 0, &c), 0);

    // Block 3 on both TAPs: TAP 2's block fails to program.
    RunRequest r{};
    EXPECT_EQ(run("WriteBlock", 3, 3 * 512, 0x1000, 288, &r), 1);
    // A mask, not a TAP number: 2 is bit 1, which is TAP 2. TAP 1 must still be programmed in the
    // same run, as the two checks of the flash show.
    EXPECT_EQ(r.failingTaps, 2u);
    EXPECT_EQ(nand(1).readBlock(3), block);
    EXPECT_TRUE(nand(2).isBlank(3));

    EXPECT_EQ(run("VerifyBlock", 1, 3 * 512, 0x1000, 288), 0);
    // Byte 100 is byte 28 of page 1, in the data area. Image memory has its own copy, so the
    // changed block must be loaded again before the verify can see the difference.
    block[100] ^= 1;
    ASSERT_EQ(Jestrak58x2_LoadImageFromBuffer(session, block.data(), 0x1000, 288, nullptr, 0, &c), 0);
    EXPECT_EQ(run("VerifyBlock", 1, 3 * 512, 0x1000, 288, &r), 1);
    EXPECT_EQ(r.failingTaps, 1u);

    // Read back page 13 (block 3, page 1) into image memory at 0.
    EXPECT_EQ(run("ReadBackPage", 1, 13 * 128, 0, 72), 0);
    // Page 13 starts at 13 * 128 = 1664, which is block 3 at 1536 plus one page. The simulated
    // block holds its pages without gaps, so page 1 begins at byte 72 there.
    std::vector<std::uint8_t> page(72);
    ASSERT_EQ(Jestrak58x2_SaveImageToBuf(session, page.data(), 0, 72, nullptr, 0, &c), 0);
    EXPECT_TRUE(std::equal(page.begin(), page.end(), nand(1).readBlock(3).begin() + 72));

    // Bad state: block 5 of TAP 1 carries the factory mark.
    EXPECT_EQ(run("BlockIsBad", 3, 5 * 512, 0, 288, &r), 1);
    // A question fails on the TAPs where the answer is no: block 5 is good on TAP 2, so asking for
    // bad fails there, and asking for good fails on TAP 1.
    EXPECT_EQ(r.failingTaps, 2u);
    EXPECT_EQ(run("BlockIsGood", 3, 5 * 512, 0, 288, &r), 1);
    EXPECT_EQ(r.failingTaps, 1u);
    EXPECT_EQ(run("MarkBlockBad", 2, 7 * 512, 0, 288), 0);
    EXPECT_TRUE(nand(2).badMarked(7));

    // Fails because the block still holds the data written above. The same check after the erase
    // shows that it was the erase that made the difference.
    EXPECT_EQ(run("BlankCheckBlock", 1, 3 * 512, 0, 288), 1);
    EXPECT_EQ(run("EraseBlock", 1, 3 * 512, 0, 4), 0);
    EXPECT_EQ(run("BlankCheckBlock", 1, 3 * 512, 0, 288), 0);

    EXPECT_EQ(run("ReadId", 1, 0, 0x200, 72), 0);
    // Only two bytes are fetched, so the rest of page still holds the earlier read-back and must
    // not be compared.
    ASSERT_EQ(Jestrak58x2_SaveImageToBuf(session, page.data(), 0x200, 2, nullptr, 0, &c), 0);
    EXPECT_EQ(page[0], 0xEC);
    EXPECT_EQ(page[1], 0xF1);
}

TEST_F(Jestrak58x2Sim, AFailingProgramLeavesTheFlashAloneAndAStopEndsTheRun)
{
    ASSERT_TRUE(bench.compile()) << bench.error();
    ASSERT_TRUE(bench.writeEntries(FlashBsxSpec{})) << bench.error();
    open();
    std::string why;
    auto* c = controllersim::Simulator::instance().find("PCI58X2EX_0");
    // The fault is added to the open controller's board and makes TAP 2 fail its test program,
    // while TAP 1 passes. The operation must then reach only the flash of the TAP that passed.
    ASSERT_TRUE(c->addBoardFault("broken V1", &why)) << why;
    RunRequest r{};
    EXPECT_EQ(run("MarkBlockBad", 3, 2 * 512, 0, 288, &r), 1);
    EXPECT_EQ(r.failingTaps, 2u);
    EXPECT_TRUE(nand(1).badMarked(2));
    EXPECT_FALSE(nand(2).badMarked(2));

    // Progress: kind 3, value 2, the byte offset as running number (-1 at the start).
    Progress p;
    // Passes although the board is still broken, as only TAP 1 takes part and the fault shows on
    // TAP 2.
    EXPECT_EQ(run("ReadBackBlock", 1, 0, 0, 288, nullptr, &p), 0);
    EXPECT_EQ(p.offsets, (std::vector<std::int32_t>{-1, 0}));
    // A poll answer of 2 stops the run before it starts.
    Progress stop;
    stop.stopAtPoll = 0;
    EXPECT_EQ(run("EraseBlock", 1, 2 * 512, 0, 4, nullptr, &stop), 7);
    // The mark set at the start of this test must survive, which shows that the stopped erase did
    // not touch the block.
    EXPECT_TRUE(nand(1).badMarked(2));
}

// A run that the controller's watchdog ended completed on no TAP, whichever failing TAPs its error
// value names beside the watchdog bit: every TAP of the request fails and no device operation is
// done on any flash (a TAP the error value leaves out would otherwise pass an operation on a
// program the controller never finished).
TEST_F(Jestrak58x2Sim, AWatchdogStopFailsEveryTap)
{
    ASSERT_TRUE(bench.compile()) << bench.error();
    ASSERT_TRUE(bench.writeEntries(FlashBsxSpec{})) << bench.error();
    // Bit 0x4 is the watchdog. 0x4 names no TAP, 0x14 names TAP 1 and 0x24 names TAP 2, yet all
    // three must give the full mask of 3.
    for (const char* end : {"0x4", "0x14", "0x24"}) {
        SCOPED_TRACE(std::string("error value ") + end);
        // The error value is part of the controller's options, so each one needs a controller and
        // session of its own.
        open(std::string("type=QV5822 pod=0 run=2,end:") + end);
        RunRequest r{};
        EXPECT_EQ(run("MarkBlockBad", 3, 2 * 512, 0, 288, &r), 1);
        EXPECT_EQ(r.failingTaps, 3u);
        EXPECT_FALSE(nand(1).badMarked(2));
        EXPECT_FALSE(nand(2).badMarked(2));
        Jestrak58x2Sim_Close(session);
        session = nullptr;
    }
}

// What the QV5820 library refuses the stand-in refuses too, with the same codes: a file without a
// test program for the pod (it would pass a broken board) and a run on no TAP.
TEST_F(Jestrak58x2Sim, EmptyProgramSectionsAndNoTapAreRefused)
{
    ASSERT_TRUE(bench.compile()) << bench.error();
    ASSERT_TRUE(bench.writeEntries(FlashBsxSpec{})) << bench.error();
    // Builds a file that differs from a working one only in its two program sizes. The header is
    // written back over its old place, so the other sections keep their offsets.
    std::ifstream in(bench.path("EraseBlock.bsx"), std::ios::binary);
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bsx::BsxHeader header;
    ASSERT_TRUE(bsx::decode_header(file.data(), file.size(), header));
    // Makes sure there was a program to take away; otherwise the refusal below would prove nothing
    // about the change.
    ASSERT_GT(header.tpm1_size, 0u);
    header.tpm1_size = header.tpm2_size = 0;
    const auto bytes = bsx::encode_header(header);
    std::copy(bytes.begin(), bytes.end(), file.begin());
    std::ofstream(bench.path("empty.bsx"), std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());

    open();
    std::string why;
    // With a broken board, a run that wrongly went ahead would be a real false pass, not a
    // harmless one.
    ASSERT_TRUE(controllersim::Simulator::instance().find("PCI58X2EX_0")->addBoardFault("broken V1", &why)) << why;
    EngineContext c{};
    EXPECT_EQ(Jestrak58x2_LoadBsx(session, bench.path("empty.bsx").c_str(), &c), 37);
    EXPECT_EQ(c.result, 37);
    RunRequest r{};
    r.mode = 2;
    r.tapMask = 1;
    r.frequency = 10000;
    // The refused load must leave nothing to run, so the request fails with 20 before its TAPs or
    // frequency matter.
    EXPECT_EQ(Jestrak58x2_Program(session, &r, &c), 20); // nothing loaded

    ASSERT_EQ(Jestrak58x2_LoadBsx(session, bench.path("EraseBlock.bsx").c_str(), &c), 0);
    r.tapMask = 0;
    EXPECT_EQ(Jestrak58x2_Program(session, &r, &c), 38);
    EXPECT_EQ(c.result, 38);
    // No new load comes between: a request refused for its mask must leave the loaded file ready
    // for the next one.
    r.tapMask = 3;
    EXPECT_EQ(Jestrak58x2_Program(session, &r, &c), 1); // the broken board fails where TAPs run
    EXPECT_NE(r.failingTaps, 0u);
}

// The flash BSX writer replaces its output whole or not at all: a short write (a full disk) leaves
// the earlier file as it was, and an output that is not a regular file is refused without a hang.
TEST_F(Jestrak58x2Sim, FlashBsxWriterKeepsTheEarlierFile)
{
    ASSERT_TRUE(bench.compile()) << bench.error();
    FlashBsxSpec spec;
    spec.operation = OpEraseBlock;
    std::string why;
    const std::string in = bench.path("ident.bsx"), out = bench.path("out.bsx"), fifo = bench.path("fifo.bsx");
    ASSERT_TRUE(writeFlashBsx(in, out, spec, &why)) << why;
    std::ifstream first(out, std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
    ASSERT_GT(good.size(), 64u);
    // A different operation gives different bytes, so a replaced file could not be mistaken for
    // the earlier one.
    spec.operation = OpVerifyBlock;
    bool written = true;
    {
        // The limit lasts only for this inner scope, so the comparison and any failure messages
        // afterwards are written without it.
        const qvp::FileSizeLimit limit(good.size() / 2); // cuts the file before its end
        ASSERT_TRUE(limit.set());
        written = writeFlashBsx(in, out, spec, &why);
    }
    EXPECT_FALSE(written);
    EXPECT_NE(why.find("cannot write " + out), std::string::npos) << why;
    std::ifstream again(out, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), good);

    // Opening a FIFO for writing waits for a reader, and there is none here, so the writer has to
    // refuse it before it opens it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_FALSE(writeFlashBsx(in, fifo, spec, &why));
    EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
    struct stat st {};
    // Looks at the path itself: the refused writer must not have put a regular file in the FIFO's
    // place either.
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // A temporary file beside the output would have a name that starts with .out.bsx; neither the
    // short write nor the good one may leave such a file.
    for (const auto& entry : std::filesystem::directory_iterator(bench.folder()))
        EXPECT_EQ(entry.path().filename().string().rfind(".out.bsx", 0), std::string::npos) << entry.path();
}

} // namespace

// Sessions opened at the same moment from several threads, one per controller: each one's device
// operations act on its own controller's board and image memory. A program and a read-back whose
// bytes differ per controller show any session that took another's controller. Driver controllers
// are opened in the calling thread; network controllers are served in this process, and whichever
// thread's wait lets the server accept a connection, each session keeps the controller at the
// other end of its own.
TEST_F(Jestrak58x2Sim, SessionsOpenedAtOnceKeepTheirOwnControllers)
{
    ASSERT_TRUE(bench.compile()) << bench.error();
    ASSERT_TRUE(bench.writeEntries(FlashBsxSpec{})) << bench.error();
    ASSERT_TRUE(bench.writeBoard("nand 1 64 8 4 16\nnand 2 64 8 4 16")) << bench.error();
    auto& sim = controllersim::Simulator::instance();
    for (const bool network : {false, true})
        for (const int count : {2, 4}) {
            std::string config, why;
            // The simulator's name for controller i, used both in the configuration and to find
            // its board afterwards. Sessions use a different interface name for the same
            // controller.
            auto name = [&](int i) { return network ? "net" + std::to_string(i) : "PCI58X2EX_" + std::to_string(i); };
            // The controllers share one board description, but each is expected to have flash
            // contents of its own.
            for (int i = 0; i < count; ++i)
                config += name(i) + (network ? " eth address=127.0.0." + std::to_string(2 + i) : std::string(" pci")) +
                          " type=QV5822 pod=0 board=" + bench.path("flash.board") + "\n";
            ASSERT_TRUE(sim.loadText(config, "", &why)) << why;
            if (network) {
                const int port = sim.startNetwork(0, &why);
                ASSERT_NE(port, 0) << why;
                // Set before the threads start, because changing the environment while other
                // threads read it is not safe.
                setenv("QV_ROSTREL_TCP_PORT", std::to_string(port).c_str(), 1);
            }
            for (int round = 0; round < 5; ++round) {
                // Sized before the threads start, so each thread writes only its own elements and
                // no lock is needed. The value -1 stays where a thread gave up early.
                std::vector<ICLHandle*> sessions(count, nullptr);
                std::vector<std::vector<std::uint8_t>> readBack(count);
                std::vector<int32_t> written(count, -1), read(count, -1);
                std::atomic<int> ready{0};
                std::vector<std::thread> threads;
                for (int i = 0; i < count; ++i)
                    threads.emplace_back([&, i] {
                        // Each thread waits until all have arrived, so that the opens overlap as
                        // closely as possible instead of following one another.
                        ++ready;
                        while (ready.load() < count)
                            std::this_thread::yield();
                        const std::string interface =
                            network ? "ETH127.0.0." + std::to_string(2 + i) : "PCI" + std::to_string(i);
                        ICLHandle* s = sessions[i] = Jestrak58x2Sim_Open(interface.c_str());
                        if (!s)
                            return;
                        std::vector<std::uint8_t> block(288);
                        for (std::size_t b = 0; b < block.size(); ++b)
                            block[b] = static_cast<std::uint8_t>(b * 3 + 17 * (i + 1) + round);
                        // Start values are 17 apart per controller and rise by 1 per round:
                        // controller 0 begins at 17 to 21, controller 1 at 34 to 38. No two pairs
                        // of controller and round share a pattern, so data left from an earlier
                        // round shows up too.
                        EngineContext c{};
                        // Loads and runs one operation on block 2 of TAP 1, at 2 * 512 = 1024,
                        // with a context of its own. A failed load gives -1.
                        auto program = [&](const char* key, std::uint32_t image) {
                            EngineContext pc{};
                            if (Jestrak58x2_LoadBsx(s, bench.path(std::string(key) + ".bsx").c_str(), &pc) != 0)
                                return -1;
                            RunRequest r{};
                            r.mode = 2;
                            r.tapMask = 1;
                            r.frequency = 10000;
                            r.imageAddress = image;
                            r.length = 288;
                            r.targetAddress = 2 * 512;
                            return Jestrak58x2_Program(s, &r, &pc);
                        };
                        if (Jestrak58x2_LoadImageFromBuffer(s, block.data(), 0x1000, 288, nullptr, 0, &c) != 0)
                            return;
                        // From the second round on the block holds the last round's bytes, so it
                        // is erased before it is written again.
                        if (program("EraseBlock", 0) != 0)
                            return;
                        written[i] = program("WriteBlock", 0x1000);
                        // Reads to 0x4000, away from the pattern at 0x1000, so a read-back that
                        // did nothing can't match by finding the loaded image.
                        read[i] = program("ReadBackBlock", 0x4000);
                        readBack[i].resize(288);
                        Jestrak58x2_SaveImageToBuf(s, readBack[i].data(), 0x4000, 288, nullptr, 0, &c);
                    });
                // All threads end before any result is read, and this also makes their writes
                // visible to this thread.
                for (auto& t : threads)
                    t.join();
                for (int i = 0; i < count; ++i) {
                    SCOPED_TRACE(std::string(network ? "network" : "driver") + " controller " + std::to_string(i) +
                                 " of " + std::to_string(count) + ", round " + std::to_string(round));
                    ASSERT_NE(sessions[i], nullptr);
                    EXPECT_EQ(written[i], 0);
                    EXPECT_EQ(read[i], 0);
                    // The flash is looked up by controller number, without the session, so a
                    // session that wrote to another board is caught even if its own read-back
                    // agrees.
                    auto* c = sim.find(name(i));
                    const std::vector<std::uint8_t> flash = c->board()->nand(1)->readBlock(2);
                    std::vector<std::uint8_t> expected(288);
                    for (std::size_t b = 0; b < expected.size(); ++b)
                        expected[b] = static_cast<std::uint8_t>(b * 3 + 17 * (i + 1) + round);
                    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), flash.begin()));
                    EXPECT_EQ(readBack[i], expected);
                    Jestrak58x2Sim_Close(sessions[i]);
                }
                qvp::clock::advance(std::chrono::milliseconds(1)); // the server sees the connections end
            }
            // The server and its port setting go together, so that tests which follow don't look
            // for a server that has ended.
            if (network) {
                sim.stopNetwork();
                unsetenv("QV_ROSTREL_TCP_PORT");
            }
        }
}
