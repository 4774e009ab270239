// Everything the engine checks before it runs a program: arguments, the execution definition
// list, the image file, the BSX files and TAP passes, the handler library, the controller and pod.
#include "grestil_support.h"

#include <controllersim/controllersim.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace grestiltest {
namespace {

namespace fs = std::filesystem;

// Each case: what it sets up, the engine code, and the messages (errors) in order.
TEST_F(Grestil, ChecksBeforeAnyDeviceAccess)
{
    // Cases that leave the list name alone run on the flash.xdl written here, so each of them
    // fails on its own defect and not for lack of a usable list.
    fakeEntries();
    writeFile("empty.xdl", {});
    // The size makes the last two cases work: offset 1000 is the first position past the end, and
    // a range of 5 blocks needs 5 x 4 x 64 = 1280 data bytes, or 1440 with the spare bytes.
    writeFile("image.bin", pattern(1000, 1));
    writeFile("empty.bin", {});
    // An entry set to <NONE> names no file, so this list has a Setup line and still counts as
    // having no files.
    std::ofstream(path("none.xdl")) << "[SenthikList]\nSetup=<NONE>\n[Parameters]\n" << kParameters;
    // After C++ unescaping the entry reads sub\erase. The expected message names sub/erase.bsx:
    // the backslash is turned into a slash, .bsx is appended and the name is taken from the folder
    // of the list.
    std::ofstream(path("sub.xdl")) << "[SenthikList]\nEraseBlock=sub\\erase\n[Parameters]\n" << kParameters;
    // A BSX file or an image that is a FIFO would hold the instrument library's open.
    std::ofstream(path("fifo.xdl")) << "[SenthikList]\nEraseBlock=stuck\n[Parameters]\n" << kParameters;
    // Opening a FIFO for reading blocks until a writer appears, and none does here, so a plain
    // open in the engine would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(path("stuck.bsx").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(path("fifo.bin").c_str(), 0600), 0);
    // PageDataSize is left out while other values are bad as well. The case expects only the
    // missing name as an error, so the bad values must not be reported alongside it.
    std::ofstream(path("params.xdl")) << "[SenthikList]\nSetup=Setup\n[Parameters]\nPageSpareSize=8\nPagesPerBlock= +0x4\n"
                                         "Blocks=-3\nGoodBlocksAreBlank=maybe\n";
    // One block past the limit: a block has 4096 x 64 = 262144 bytes, so 2^32 bytes hold 16384
    // blocks. 16385 blocks span 4295229440 bytes, which would wrap to 262144 in 32-bit arithmetic.
    std::ofstream(path("wrap.xdl")) << "[SenthikList]\nSetup=Setup\n[Parameters]\nPageDataSize=4096\nPagesPerBlock=64\n"
                                       "Blocks=16385\n";
    struct Case {
        const char* name;
        // Gets the freshly reset info and the list name to alter. Lambdas that capture by
        // reference also reach the fixture's handler, which is not passed in.
        std::function<void(BlockFlashInfo&, std::string&)> setup;
        int action;
        // Expected context.result. In this table 14 goes with a list, BSX or image file that is
        // missing or unusable, 23 with a bad or absent argument, entry or parameter.
        int code;
        std::vector<std::string> errors;
    } cases[] = {
        {"no list, bad action", [](BlockFlashInfo&, std::string& x) { x.clear(); }, 9, 23,
         {"eXecution Definition List not specified", "Invalid action specified"}},
        {"no handler for Program", [&](BlockFlashInfo& i, std::string&) { handler.reset(); i.imageFile = "x"; }, 6, 23,
         {"No bad block handler specified"}},
        {"no handler for Initialize", [&](BlockFlashInfo&, std::string&) { handler.reset(); }, 2, 23,
         {"No bad block handler specified"}},
        {"no handler for an initialized device", [&](BlockFlashInfo& i, std::string&) { handler.reset(); i.flags = 1; }, 0, 23,
         {"No bad block handler specified"}},
        {"missing list", [](BlockFlashInfo&, std::string& x) { x = "nofile.xdl"; }, 0, 14,
         {"eXecution Definition List 'nofile.xdl' not found"}},
        {"empty list", [&](BlockFlashInfo&, std::string& x) { x = path("empty.xdl"); }, 0, 14,
         {"Bad or missing eXecution Definition List '" + path("empty.xdl") + "'"}},
        {"no entries", [&](BlockFlashInfo&, std::string& x) { x = path("none.xdl"); }, 0, 23,
         {"No SENTHIK files specified in eXecution Definition List"}},
        {"parameters", [&](BlockFlashInfo&, std::string& x) { x = path("params.xdl"); }, 0, 23,
         {"Required Flash parameter PageDataSize not specified"}},
        {"span beyond 32-bit addresses", [&](BlockFlashInfo&, std::string& x) { x = path("wrap.xdl"); }, 0, 23,
         {"Invalid number specified for Blocks"}},
        {"list name below the list's folder", [&](BlockFlashInfo&, std::string& x) { x = path("sub.xdl"); }, 0, 14,
         {"Unable to read BSX file " + path("sub/erase.bsx")}},
        {"BSX file that is a FIFO", [&](BlockFlashInfo&, std::string& x) { x = path("fifo.xdl"); }, 0, 14,
         {"Unable to read BSX file " + path("stuck.bsx")}},
        {"image file that is a FIFO", [](BlockFlashInfo& i, std::string&) { i.imageFile = "fifo.bin"; }, 7, 14,
         {"Bad or missing image file 'fifo.bin'"}},
        {"no image file", [](BlockFlashInfo&, std::string&) {}, 7, 23, {"No image file specified"}},
        {"image file missing", [](BlockFlashInfo& i, std::string&) { i.imageFile = "no.bin"; }, 7, 14,
         {"Image file 'no.bin' not found"}},
        {"image file empty", [&](BlockFlashInfo& i, std::string&) { i.imageFile = "/dev/null"; }, 7, 14,
         {"Bad or missing image file '/dev/null'"}},
        {"offset beyond the image", [&](BlockFlashInfo& i, std::string&) { i.imageFile = "image.bin"; i.fileOffset = 1000; }, 7, 23,
         {"The specified file offset is larger than the size of the image file"}},
        {"range beyond the image", [&](BlockFlashInfo& i, std::string&) { i.imageFile = "image.bin"; i.rangeLength = 5; }, 7, 23,
         {"Specified range length is too large for used image file"}},
    };
    // Some cases name files without a folder, so the current folder must be the one that holds
    // image.bin and fifo.bin. TearDown switches back.
    ASSERT_EQ(::chdir(bench.folder().c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Everything a setup may change is restored first; otherwise a handler.reset() or an image
        // name would carry over into the next case.
        info = BlockFlashInfo{};
        handler = "table";
        xdl = path("flash.xdl");
        c.setup(info, xdl);
        EXPECT_EQ(execute(c.action), 2);
        EXPECT_EQ(context.result, c.code);
        EXPECT_EQ(texts(0), c.errors);
        for (std::size_t i = 0; i < messages.size(); ++i) {
            // Numbers run from 0 without gaps across messages of every kind, not per kind.
            EXPECT_EQ(messages[i].number, static_cast<int>(i));
            // The level follows from the kind: errors (kind 0) have level 1, kind 2 has level 3,
            // anything else level 4.
            EXPECT_EQ(messages[i].level, messages[i].kind == 0 ? 1 : messages[i].kind == 2 ? 3 : 4);
        }
    }
    // Parameters: every invalid value is reported.
    std::ofstream(path("params.xdl")) << "[SenthikList]\nSetup=Setup\n[Parameters]\nPageDataSize=64\nPagesPerBlock=0\n"
                                         "Blocks=-3\nGoodBlocksAreBlank=maybe\n";
    // With PageDataSize present the values themselves are judged: 0 and -3 are both rejected in
    // one run, while GoodBlocksAreBlank=maybe adds no error.
    xdl = path("params.xdl");
    EXPECT_EQ(execute(0), 2);
    EXPECT_EQ(texts(0), (std::vector<std::string>{"Invalid number specified for PagesPerBlock",
                                                 "Invalid number specified for Blocks"}));
    // Verbosity: errors need 1, nothing is sent below it.
    context.verbosity = 0;
    // The failure still shows in the return code when no message is sent. execute clears the
    // message list first, so an empty list speaks for this run alone.
    EXPECT_EQ(execute(0), 2);
    EXPECT_TRUE(messages.empty());
}

TEST_F(Grestil, IllegalTapCombinations)
{
    struct Case {
        // The first value goes into the tap word of ident.bsx, the second into info.tapMask, where
        // 5 selects TAPs 1 and 3 and 4 selects TAP 3.
        unsigned used, selected;
        // The text is the same for all three cases, so only this code tells the last one (2) from
        // the others (20). Both codes make execute return 2.
        int code;
    } cases[] = {{3, 5, 20}, {3, 4, 20}, {7, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.used) + " " + std::to_string(c.selected));
        fakeEntries(c.used);
        info = BlockFlashInfo{};
        info.tapMask = c.selected;
        EXPECT_EQ(execute(0), 2);
        EXPECT_EQ(context.result, c.code);
        EXPECT_EQ(texts(0), std::vector<std::string>{"Illegal TAP combination for used BSX files"});
    }
}

TEST_F(Grestil, BsxFileChecks)
{
    jestrak58x2sim::FlashBsxSpec notFlash;
    // The spec is applied to the entries as a whole, so the list is otherwise complete and the
    // missing flash property is the only defect.
    notFlash.flash = false;
    fakeEntries(1, notFlash);
    EXPECT_EQ(execute(0), 2);
    EXPECT_EQ(context.result, 20);
    EXPECT_EQ(texts(0), std::vector<std::string>{"Not all BSX files are for Flash programming"});

    // One flash-access entry of another width and interface.
    fakeEntries(1);
    jestrak58x2sim::FlashBsxSpec other;
    // Only VerifyBlock.bsx is replaced, after fakeEntries has restored good entries. It differs in
    // two ways at once, and both differences must be reported in the same run.
    other.operation = jestrak58x2sim::OpVerifyBlock;
    other.busWidth = 16;
    other.fullTarget = true;
    std::string why;
    ASSERT_TRUE(jestrak58x2sim::writeFlashBsx(path("ident.bsx"), path("VerifyBlock.bsx"), other, &why)) << why;
    EXPECT_EQ(execute(0), 2);
    EXPECT_EQ(texts(0), (std::vector<std::string>{"BSX files are for different bus widths",
                                                 "BSX files are for different bus interfaces"}));
}

TEST_F(Grestil, HandlerLibraries)
{
    fakeEntries();
    // Longer than the 255 bytes that common Linux file systems allow for a file name, so no such
    // library can exist.
    const std::string longName(261, 'a');
    struct Case {
        std::string name;
        // 14 means the library could not be opened; 20 means it was opened but lacks required
        // functions, which are then all listed.
        int code;
        std::vector<std::string> errors;
    } cases[] = {
        {"x", 14, {"Unable to open bad block handler DLL " + widthFile("BFM_x")}},
        {"", 14, {"Unable to open bad block handler DLL " + widthFile("BFM_")}},
        {"../lib/table", 14, {"Unable to open bad block handler DLL " + widthFile("BFM_../lib/table")}},
        {"..table", 14, {"Unable to open bad block handler DLL " + widthFile("BFM_..table")}},
        {"a\\b", 14, {"Unable to open bad block handler DLL " + widthFile("BFM_a\\b")}},
        {longName, 14, {"Unable to open bad block handler DLL " + widthFile("BFM_" + longName)}},
        {"empty", 20,
         {"Missing function BFM_InitFlash in DLL " + widthFile("BFM_empty"),
          "Missing function BFM_GetBadBlocks in DLL " + widthFile("BFM_empty")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handler = c.name;
        // Initialize is one of the actions that need a handler, so the library is looked up
        // without a device session being opened here.
        EXPECT_EQ(execute(BlockFlash_Initialize), 2);
        EXPECT_EQ(context.result, c.code);
        EXPECT_EQ(texts(0), c.errors);
    }
    // A handler only in the current folder is not loaded.
    const fs::path lib = fs::path(QV_BINARY_DIR) / "lib" / "libBFM_table_64.so";
    // A real handler library is copied, so the expected failure comes from where the file lies and
    // not from what it contains.
    fs::copy_file(lib, path(widthFile("BFM_here")));
    ASSERT_EQ(::chdir(bench.folder().c_str()), 0);
    handler = "here";
    EXPECT_EQ(execute(BlockFlash_Initialize), 2);
    EXPECT_EQ(texts(0), std::vector<std::string>{"Unable to open bad block handler DLL " + widthFile("BFM_here")});
}

TEST_F(Grestil, ControllerAndPodChecks)
{
    jestrak58x2sim::FlashBsxSpec full;
    full.fullTarget = true;
    struct Case {
        const char* controller;
        // Sizes are chosen around 8388608 bytes. The third case needs (64 + 8) x 4 x 32768 =
        // 9437184 bytes, just above it. In the second, one block has 5 x 1048576 = 5242880 bytes;
        // the next power of two is 8388608, and twice that is the 16777216 in the message.
        const char* parameters;
        bool fullTarget;
        // 0xF selects four TAPs while the controller string connects only the first and third, so
        // TAPs 2 and 4 each get an error.
        unsigned tapMask;
        std::vector<std::string> errors;
    } cases[] = {
        {"type=QV5802 pod=0", kParameters, false, 0, {"Flash programming is not supported with the QV5802 controller"}},
        {"type=QV5812 pod=0", "PageDataSize=1048576\nPagesPerBlock=5\nBlocks=2\n", false, 0,
         {"Insufficient image memory; 16777216 bytes required, 8388608 bytes available"}},
        {"type=QV5812 pod=0", "PageDataSize=64\nPageSpareSize=8\nPagesPerBlock=4\nBlocks=32768\n", true, 0,
         {"A QV5822 controller is required to support this target of 9437184 bytes"}},
        {"type=QV5822 pod=3", kParameters, false, 0, {"No pod connected"}},
        {"type=QV5822 pod=1 taps=0,none,0,none", kParameters, false, 0xF,
         {"TAP interface 2 is not connected", "TAP interface 4 is not connected"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controller);
        jestrak58x2sim::FlashBsxSpec spec;
        spec.fullTarget = c.fullTarget;
        fakeEntries(1, spec, c.parameters);
        openSession(c.controller);
        info = BlockFlashInfo{};
        info.tapMask = c.tapMask;
        // Taken after openSession, because the count is read from the simulated controller. An
        // equal count afterwards shows that the check failed before anything ran on the device.
        const int runs = runsStarted();
        EXPECT_EQ(execute(BlockFlash_ReadId), 2);
        EXPECT_EQ(context.result, 20);
        EXPECT_EQ(texts(0), c.errors);
        EXPECT_EQ(runsStarted(), runs);
        // openSession overwrites the pointer, so each session is closed here. Clearing it keeps
        // TearDown from closing it a second time.
        Jestrak58x2Sim_Close(session);
        session = nullptr;
    }
    // A BSX file for the other pod type: nothing runs on the device.
    jestrak58x2sim::FlashBsxSpec pod1;
    // The entries are made for pod type 1 and the controller has pod 0. One error is expected,
    // naming Setup, although the other entries were written from the same spec.
    pod1.podType = 1;
    fakeEntries(1, pod1);
    openSession("type=QV5822 pod=0");
    const int runs = runsStarted();
    EXPECT_EQ(execute(BlockFlash_ReadId), 2);
    EXPECT_EQ(context.result, 20);
    EXPECT_EQ(texts(0), std::vector<std::string>{"BSX file Setup.senthik is not for connected pod type"});
    EXPECT_EQ(runsStarted(), runs);
}

} // namespace
} // namespace grestiltest
