// ulstrom loaded by a host process, with the writer it finds beside it: none, one without Logo, the
// recording stand-in and the real KXL writer. Each case runs in its own process.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <qvplatform/process.h>

#include "netconv_test_support.h"

namespace fs = std::filesystem;
using namespace nctest;

namespace {

struct ProbeRun {
    // Stays -1 if the probe never started, so the callers' check for 0 stops the test.
    int exitCode = -1;
    std::string out, err;
};

// Copies ulstrom (and the writer as libermadon.so) into the scratch folder and runs the probe.
ProbeRun runWith(const ScratchDir &dir, const char *writer)
{
    // The probe gets a copy of ulstrom in a folder of its own, so the writer beside it is the one
    // this case chose, or none. Each writer takes the same file name, whatever its source is
    // called.
    fs::copy_file(ULSTROM_LIBRARY, dir.file("libulstrom.so"));
    if (writer)
        fs::copy_file(writer, dir.file("libermadon.so"));
    qvp::Process process;
    qvp::ProcessOptions options;
    options.workingDirectory = dir.path;
    options.inputPipe = false;
    options.environment = {{"BST64", ""}, {"VOV32", ""}};
    ProbeRun run;
    if (!process.start(ULSTROM_PROBE, {dir.file("libulstrom.so"), dir.file("out.kxl")}, options)) {
        // The ASSERT macros return without a value and can't be used in a function that answers a
        // ProbeRun, so the failure is recorded and the unfinished run is returned.
        ADD_FAILURE() << process.errorText();
        return run;
    }
    run.exitCode = process.wait();
    run.out = process.output();
    run.err = process.errorOutput();
    return run;
}

// Printed once for each call that ends in a stub, so the number of repeats in stderr tells how
// many entries had no function behind them.
const char kStub[] = "Function to write kxl file not found (libermadon.so for HW63)\n";

std::string repeat(const std::string &text, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += text;
    return s;
}

TEST(UlstromTest, WithoutWriterEveryEntryIsAStub)
{
    ScratchDir dir;
    const ProbeRun run = runWith(dir, nullptr);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // Nine calls end in stubs: Logo, the seven list entries and ExitDll. The load message comes
    // once, ahead of them.
    EXPECT_EQ(run.err, "could not load the libermadon.so library for HW63\n" + repeat(kStub, 9));
    EXPECT_EQ(run.out, "model devices 2 nets 1 found 1\nLogo -1\nInitDll -1\nCreateDeviceList -1\n"
                       "WriteDeviceList -1\nDestroyDeviceList -1\nCreateNetList -1\nWriteNetList -1\n"
                       "DestroyNetList -1\nExitDll -1\n");
}

TEST(UlstromTest, WriterWithoutLogoBindsTheEntriesBeforeIt)
{
    ScratchDir dir;
    const ProbeRun run = runWith(dir, ULSTROM_NOLOGO_WRITER);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // Seven of the nine calls still end in stubs. InitDll and ExitDll are the two that were bound,
    // which is why they alone print 0 below.
    EXPECT_EQ(run.err, "Could not load libermadon.so for HW63.\n" + repeat(kStub, 7));
    EXPECT_EQ(run.out, "model devices 2 nets 1 found 1\nLogo -1\nInitDll 0\nCreateDeviceList -1\n"
                       "WriteDeviceList -1\nDestroyDeviceList -1\nCreateNetList -1\nWriteNetList -1\n"
                       "DestroyNetList -1\nExitDll 0\n");
    // InitDll reached the writer: it recorded the context (in the stand-in's staging file, which
    // only its WriteNetList puts in the output's place)
    EXPECT_NE(readFile(dir.file("out.kxl.recording~")).find("call InitDll\n"), std::string::npos);
}

TEST(UlstromTest, RecordingWriterReceivesTheListsBuiltThroughTheExports)
{
    ScratchDir dir;
    const ProbeRun run = runWith(dir, ULSTROM_RECORDING_WRITER);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // An empty stderr shows that no call ended in a stub.
    EXPECT_EQ(run.err, "");
    const std::string record = readFile(dir.file("out.kxl"));
    // The probe passes a null type for the net and an empty string for its last argument, and the
    // record keeps them apart as (null) and [].
    const std::string lists = "device [R1] [10K] [RES] [] [] []\ndevice [R2] [1K] [RES] [] [] []\n"
                              "net [N1] type (null) extra []\n  node [R1] [] [1] 0\n  node [R2] [] [2] 0\n";
    // The search for the lists starts at this call, so the same text recorded earlier would not
    // satisfy the test.
    const size_t write = record.find("call WriteDeviceList\n");
    ASSERT_NE(write, std::string::npos) << record;
    EXPECT_NE(record.find(lists, write), std::string::npos) << record;
}

TEST(UlstromTest, RealWriterWritesAKxlThatReadsBack)
{
    ScratchDir dir;
    // This has to be in place before runWith, which starts the probe itself.
    fs::copy_file(ULSTROM_TELLVAR, dir.file("libtellvar.so")); // the writer's netlist database
    const ProbeRun run = runWith(dir, ULSTROM_ERMADON);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // Starts as a failure value, so a reader that never sets it can't pass for a success.
    int32_t result = -1;
    const Netlist kxl = readKxl(dir.file("out.kxl"), &result);
    ASSERT_EQ(result, 0) << readFile(dir.file("out.kxl"));
    EXPECT_EQ(kxl.parts, (std::vector<std::pair<std::string, std::string>>{{"R1", "10K"}, {"R2", "1K"}}));
    // Stops the test before the index below would reach into an empty list.
    ASSERT_EQ(kxl.nets.size(), 1u);
    // The pin stands second in a Terminal but third in the probe's CreateNode calls, so "1" and
    // "2" move forward and the empty string follows them.
    EXPECT_EQ(kxl.nets[0].second, (std::vector<Terminal>{{"R1", "1", "", 0}, {"R2", "2", "", 0}}));
}

TEST(UlstromTest, ExportsExactlyTheThirtyNames)
{
    // nm reads the dynamic symbol table, and --defined-only drops the names the library merely
    // imports. The third column is the name.
    const std::string command = std::string("nm -D --defined-only ") + ULSTROM_LIBRARY + " | awk '{print $3}' | sort";
    // The deleter runs pclose on every way out, including the return of a failed ASSERT.
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    std::string names;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe.get()))
        names += buffer;
    // The whole text is compared, so an added export fails as surely as a lost one. The names
    // stand in byte order, capitals before small letters: CreateDevList precedes CreateDevice
    // because 'L' sorts below 'i'.
    EXPECT_EQ(names, "AddDeviceToDeviceList\nAddNetToNetList\nAddPinToPinList\nCreateDevList\nCreateDevice\n"
                     "CreateDeviceList\nCreateNet\nCreateNetList\nCreateNode\nCreatePin\nCreatePinList\n"
                     "DestroyDevice\nDestroyDeviceList\nDestroyDeviceListStruct\nDestroyNet\nDestroyNetList\n"
                     "DestroyNetListStruct\nDestroyNode\nDestroyNodeList\nDestroyPin\nDestroyPinList\n"
                     "DeviceInDeviceList\nExitDll\nInitDll\nLogo\nNetAddNode\nNetInNetList\nNodeInNetList\n"
                     "WriteDeviceList\nWriteNetList\n");
}

} // namespace
