// The PMBus engine through Cormast_Execute on the simulated QV5822 controller: two boards (TAPs 1
// and 2) with a PMBus device each, BSX programs standing for PMBus transactions, and the
// instrument library's call log of the runs.
#include <cormast/cormast.h>
#include <jestrak58x2sim/flashbench.h>
#include <jestrak58x2sim/jestrak58x2sim.h>

#include <boardsim/board.h>
#include <boardsim/pmbus.h>
#include <controllersim/controllersim.h>
#include <enginecontext.h>
#include <qvplatform/clock.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace jestrak58x2sim;

constexpr std::uint8_t kVout = 0x21;
// Both devices answer at address 0x40; TAP 1 holds 12 34, TAP 2 AB CD in command 0x21.
const char* const kDevices = "pmbus 1 0x40 0x21=1234 0x79=0000\npmbus 2 0x40 0x21=ABCD";

struct Message {
    int kind, level, number;
    std::string text;
};

class Cormast : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvp::clock::useVirtualClock();
        ASSERT_TRUE(bench.create()) << bench.error();
        xdl = bench.path("pmbus.xdl");
        context.verbosity = 5;
        context.messageUserData = this;
        context.messageCallback = [](void* user, const EngineMessage* m) -> int {
            static_cast<Cormast*>(user)->messages.push_back({m->kind, m->level, m->number, m->text ? m->text : ""});
            return 0;
        };
        context.pollUserData = this;
        context.pollCallback = [](void* user) -> int32_t {
            auto* t = static_cast<Cormast*>(user);
            return t->polls++ == t->stopAtPoll ? 2 : 0;
        };
        info.tapMask = 3;
    }
    void TearDown() override
    {
        if (session)
            Jestrak58x2Sim_Close(session);
        if (HasFailure()) {
            bench.keep();
            for (const Message& m : messages)
                std::printf("[%d/%d/%d] %s\n", m.kind, m.level, m.number, m.text.c_str());
        }
    }

    // The programs: Setup, Terminate, Read, Write, WritePec and Download (command 0x21, TAP 1
    // used), NotFlash and Pod1 (a file for pod type 1 only).
    void programs()
    {
        ASSERT_TRUE(bench.compile()) << bench.error();
        struct File {
            const char* name;
            int operation;
            bool flash;
            int pod;
        } files[] = {{"Setup", OpSetup, true, -1},          {"Terminate", OpTerminate, true, -1},
                     {"Read", OpPmbusRead, true, -1},       {"Write", OpPmbusWrite, true, -1},
                     {"WritePec", OpPmbusWritePec, true, -1}, {"Download", OpPmbusDownload, true, -1},
                     {"NotFlash", OpPmbusRead, false, -1},  {"Pod1", OpPmbusRead, true, 1}};
        for (const File& f : files) {
            FlashBsxSpec spec;
            spec.operation = f.operation;
            spec.flash = f.flash;
            spec.podType = f.pod;
            spec.command = kVout;
            std::string why;
            ASSERT_TRUE(writeFlashBsx(bench.path("ident.bsx"), bench.path(std::string(f.name) + ".bsx"), spec, &why)) << why;
        }
    }
    void device(const std::string& controller = "type=QV5822 pod=0")
    {
        programs();
        ASSERT_TRUE(bench.writeBoard(kDevices)) << bench.error();
        ASSERT_TRUE(bench.controller(controller)) << bench.error();
        session = Jestrak58x2Sim_Open("PCI0");
        ASSERT_NE(session, nullptr);
    }
    // pmbus.xdl with these [SenthikList] and [Parameters] lines.
    void list(const std::string& steps, const std::string& parameters = "")
    {
        std::ofstream(bench.path("pmbus.xdl"), std::ios::trunc) << "[SenthikList]\n"
                                                                << steps << "\n[Parameters]\n"
                                                                << parameters << "\n";
    }
    int32_t execute()
    {
        messages.clear();
        polls = 0;
        Jestrak58x2Sim_CallLog(session, nullptr, 0, 1);
        info.xdl = xdl.empty() ? nullptr : xdl.c_str();
        info.failedTaps = 0xDEAD;
        context.busy = 7;
        const int32_t rc = Cormast_Execute(session, &info, &context);
        EXPECT_EQ(context.busy, 0);
        EXPECT_EQ(rc, context.result == 0 ? 0 : context.result == 1 ? 1 : 2);
        if (rc != 1) {
            EXPECT_EQ(info.failedTaps, 0u);
        }
        return rc;
    }
    std::vector<std::string> calls()
    {
        std::vector<std::string> out;
        if (!session)
            return out;
        std::string text(Jestrak58x2Sim_CallLog(session, nullptr, 0, 0) + 1, '\0');
        Jestrak58x2Sim_CallLog(session, text.data(), static_cast<std::uint32_t>(text.size()), 0);
        std::istringstream in(text.c_str());
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    std::vector<std::string> texts(int kind) const
    {
        std::vector<std::string> out;
        for (const Message& m : messages)
            if (m.kind == kind)
                out.push_back(m.text);
        return out;
    }
    boardsim::PmbusDevice& pmbus(int tap)
    {
        return *controllersim::Simulator::instance().find("PCI58X2EX_0")->board()->pmbus(tap);
    }

    FlashBench bench{QV_FIXTURES, std::string(QV_BINARY_DIR) + "/bin"};
    ICLHandle* session = nullptr;
    EngineContext context{};
    PmbusInfo info{};
    std::string xdl;
    std::vector<Message> messages;
    int polls = 0;
    int stopAtPoll = -1;
};

std::string run(const char* operation, unsigned taps, int readBack, unsigned image, unsigned length)
{
    return std::string(operation) + " mode=0 taps=" + std::to_string(taps) + " readback=" + std::to_string(readBack) +
           " image=" + std::to_string(image) + " length=" + std::to_string(length) + " target=" + std::to_string(image);
}

TEST_F(Cormast, ListReading)
{
    device();
    // Setup and Terminate alone run once each over both TAPs, start 0 and length 0.
    list("Setup=Setup.senthik\nTerminate=Terminate");
    EXPECT_EQ(execute(), 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{run("Setup", 3, 0, 0, 0), run("Terminate", 3, 0, 0, 0)}));

    // The steps end before a missing Step2; "<none>" leaves Setup unspecified.
    list("Setup=<NONE>\nStep1=Read\nStep3=Write\nTerminate=", "Step1=type:read,length:1\nStep3=type:modify-write");
    EXPECT_EQ(execute(), 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{run("PmbusRead", 1, 1, 0, 1), run("PmbusRead", 2, 1, 1, 1)}));

    list("Setup=<none>\nStep1=<none>\nStep2=\nTerminate=<None>");
    EXPECT_EQ(execute(), 2);
    EXPECT_EQ(context.result, 23);
    EXPECT_EQ(texts(0), std::vector<std::string>{"No SENTHIK files specified in eXecution Definition List"});

    xdl = bench.path("missing.xdl");
    EXPECT_EQ(execute(), 2);
    EXPECT_EQ(context.result, 14);
    EXPECT_EQ(texts(0), std::vector<std::string>{"eXecution Definition List '" + xdl + "' not found"});
    xdl.clear();
    EXPECT_EQ(execute(), 2);
    EXPECT_EQ(context.result, 23);
    EXPECT_EQ(texts(0), std::vector<std::string>{"eXecution Definition List not specified"});
    EXPECT_TRUE(calls().empty());
}

TEST_F(Cormast, ParameterTexts)
{
    device();
    struct Case {
        const char* steps;
        const char* parameters;
        int code;
        const char* error; // "" for none
        std::vector<std::string> calls;
    } cases[] = {
        {"Step1=Read\nStep2=Download", "Step1=type:read,length:2\nDataSize=0", 23,
         "Step 2 downloads data, but no DataFile is given in eXecution Definition List", {}},
        {"Step1=Read\nStep2=Read\nTerminate=Terminate", "Step1=type:read\nStep2=type:read,length:1", 23,
         "Unsupported parameter in XDL file", {}},
        {"Step1=Read\nStep2=Read\nTerminate=Terminate", "Step1=type:read,length:257\nStep2=type:read,length:1", 23,
         "Unsupported parameter in XDL file", {}},
        {"Step1=Read\nStep2=Write\nStep3=Read",
         "Step1=type:read,length:2\nStep2=type:modify-write,data:01,mask:FFFF\nStep3=type:read,length:1", 23,
         "Invalid data in XDL file", {run("PmbusRead", 1, 1, 0, 2), run("PmbusRead", 2, 1, 2, 2)}},
        {"Step1=Read\nStep2=Write", "Step1=type:read,length:2\nStep2=type:modify-write,data:01G2,mask:FFFF", 23,
         "Invalid data in XDL file", {run("PmbusRead", 1, 1, 0, 2), run("PmbusRead", 2, 1, 2, 2)}},
        {"Step1=Read", "Step1=type:erase", 23, "Unknown application type/parameter in XDL file", {}},
        {"Step1=Download", "DataFile=image.bin\nDataSize=100\nStep1=type:program,start:100", 0, "",
         {run("PmbusDownload", 3, 0, 100, 1)}},
        {"Step1=Download", "DataFile=image.bin\nDataSize=100\nStep1=type:program,start:40", 0, "",
         {run("PmbusDownload", 3, 0, 40, 60)}},
    };
    std::ofstream(bench.path("image.bin"), std::ios::binary) << std::string(100, '\x5A');
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.steps) + " / " + c.parameters);
        list(c.steps, c.parameters);
        EXPECT_EQ(execute(), c.code == 0 ? 0 : 2);
        EXPECT_EQ(context.result, c.code);
        EXPECT_EQ(texts(0), *c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
        EXPECT_EQ(calls(), c.calls);
    }
}

TEST_F(Cormast, ModifyWriteOnTwoBoards)
{
    device();
    const std::uint8_t head[2] = {0x40 << 1, kVout};
    char seed[8];
    std::snprintf(seed, sizeof seed, "%02x", boardsim::PmbusDevice::crc8(head, 2));
    const std::vector<std::uint8_t> old1 = *pmbus(1).reg(kVout), old2 = *pmbus(2).reg(kVout);
    auto expected = [](std::vector<std::uint8_t> old) {
        const std::uint8_t data[2] = {0x5A, 0xA5}, mask[2] = {0xF0, 0x0F};
        for (int k = 0; k < 2; ++k)
            old[k] = static_cast<std::uint8_t>((old[k] & ~mask[k]) | (data[k] & mask[k]));
        return old;
    };
    list("Setup=Setup\nStep1=Read\nStep2=WritePec\nStep3=Read\nTerminate=Terminate",
         std::string("Step1=type:read,length:2\nStep2=type:modify-write,data:5aA5,mask:F00F,pec:") + seed +
             "\nStep3=type:read,length:1");
    EXPECT_EQ(execute(), 0);
    EXPECT_EQ(*pmbus(1).reg(kVout), expected(old1));
    EXPECT_EQ(*pmbus(2).reg(kVout), expected(old2));
    const std::vector<std::string> log = calls();
    ASSERT_EQ(log.size(), 8u);
    EXPECT_EQ(log[3], run("PmbusWritePec", 1, 0, 0, 3)); // two bytes and the code per pass
    EXPECT_EQ(log[4], run("PmbusWritePec", 2, 0, 3, 3));

    // Without a code the plain write is accepted as well; before any read one byte of 0x00 is used.
    list("Step1=Write", "Step1=type:modify-write,data:C3,mask:0F");
    EXPECT_EQ(execute(), 0);
    EXPECT_EQ(*pmbus(1).reg(kVout), std::vector<std::uint8_t>{0x03});
    EXPECT_EQ(*pmbus(2).reg(kVout), std::vector<std::uint8_t>{0x03});

    // A wrong seed: both devices refuse, each pass reports its TAP, later steps and Terminate run.
    list("Step1=Read\nStep2=WritePec\nStep3=Read\nTerminate=Terminate",
         "Step1=type:read,length:1\nStep2=type:modify-write,data:FF,mask:FF,pec:00\nStep3=type:read,length:1");
    EXPECT_EQ(execute(), 1);
    EXPECT_EQ(context.result, 1);
    EXPECT_EQ(info.failedTaps, 3u);
    EXPECT_EQ(texts(5), (std::vector<std::string>{"Step 2 failed on TAP1", "Step 2 failed on TAP2"}));
    for (const Message& m : messages)
        if (m.kind == 5) {
            EXPECT_EQ(m.level, 5);
        }
    EXPECT_EQ(*pmbus(1).reg(kVout), std::vector<std::uint8_t>{0x03});
    const std::vector<std::string> failed = calls();
    ASSERT_EQ(failed.size(), 7u);
    EXPECT_EQ(failed.back(), run("Terminate", 3, 0, 0, 0));
    // Step failures are sent only at verbosity 5.
    context.verbosity = 4;
    EXPECT_EQ(execute(), 1);
    EXPECT_TRUE(messages.empty());
}

// A transaction that one device refuses fails on that TAP only: its TAP is reported and set in the
// failing mask, and the other TAP's device takes the write.
TEST_F(Cormast, TransactionFailingOnOneTapOnly)
{
    struct Case {
        const char* what;
        const char* devices;
        unsigned failing;
        std::vector<std::string> texts;
        bool writtenOnFailing; // the modify-write step ran on the failing TAP
    } cases[] = {
        // TAP 2's device has no command 0x21: the read fails there, and the modify-write, whose
        // bytes on TAP 2 were never read, is not run there.
        {"command unknown on TAP 2", "pmbus 1 0x40 0x21=1234\npmbus 2 0x40 0x79=0000", 2,
         {"Step 1 failed on TAP2", "Step 2 not run on TAP2: the read of Step 1 failed there"}, false},
        // TAP 1's device answers at 0x41: the packet error code made for 0x40 is wrong there only.
        {"code refused on TAP 1", "pmbus 1 0x41 0x21=1234\npmbus 2 0x40 0x21=ABCD", 1, {"Step 2 failed on TAP1"}, true},
    };
    programs();
    const std::uint8_t head[2] = {0x40 << 1, kVout};
    char seed[8];
    std::snprintf(seed, sizeof seed, "%02x", boardsim::PmbusDevice::crc8(head, 2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(bench.writeBoard(c.devices)) << bench.error();
        ASSERT_TRUE(bench.controller("type=QV5822 pod=0")) << bench.error();
        session = Jestrak58x2Sim_Open("PCI0");
        ASSERT_NE(session, nullptr);
        list("Step1=Read\nStep2=WritePec\nTerminate=Terminate",
             std::string("Step1=type:read,length:1\nStep2=type:modify-write,data:5A,mask:FF,pec:") + seed);
        const int good = c.failing == 1 ? 2 : 1, bad = c.failing == 1 ? 1 : 2;
        const std::vector<std::uint8_t>* held = pmbus(bad).reg(kVout);
        const std::vector<std::uint8_t> before = held ? *held : std::vector<std::uint8_t>{};
        EXPECT_EQ(execute(), 1);
        EXPECT_EQ(context.result, 1);
        EXPECT_EQ(info.failedTaps, c.failing);
        EXPECT_EQ(texts(5), c.texts);
        EXPECT_EQ(*pmbus(good).reg(kVout), std::vector<std::uint8_t>{0x5A}) << "the passing TAP took the write";
        held = pmbus(bad).reg(kVout);
        EXPECT_EQ(held ? *held : std::vector<std::uint8_t>{}, before) << "the failing one kept what it held";
        const std::vector<std::string> log = calls();
        EXPECT_EQ(log.back(), run("Terminate", 3, 0, 0, 0)) << "Terminate still ran";
        const std::string write = "PmbusWritePec mode=0 taps=" + std::to_string(bad) + " ";
        EXPECT_EQ(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(write, 0) == 0; }),
                  c.writtenOnFailing ? 1 : 0);
        Jestrak58x2Sim_Close(session);
        session = nullptr;
    }
}

TEST_F(Cormast, DataFileDownload)
{
    device();
    std::vector<std::uint8_t> data(300);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    std::ofstream(bench.path("image.bin"), std::ios::binary).write(reinterpret_cast<const char*>(data.data()), 300);
    list("Step1=Download\nStep2=Read", "DataFile=image.bin\nDataSize=300\nStep2=type:read,length:2");
    EXPECT_EQ(execute(), 0);
    EXPECT_EQ(pmbus(1).downloadArea(), data);
    EXPECT_EQ(pmbus(2).downloadArea(), data);
    // The read bytes go behind the data file.
    const std::vector<std::string> log = calls();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], run("PmbusRead", 1, 1, 300, 2));

    list("Step1=Download", "DataFile=absent.bin\nDataSize=300");
    EXPECT_EQ(execute(), 2);
    EXPECT_EQ(context.result, 2);
    EXPECT_EQ(texts(0), std::vector<std::string>{"Unable to load data file"});
    EXPECT_TRUE(calls().empty());

    // A data file without its size would download stale memory: refused before anything runs.
    for (const char* size : {"", "DataSize=0\n", "DataSize=\n"}) {
        SCOPED_TRACE(size);
        list("Step1=Download", std::string(size) + "DataFile=image.bin");
        EXPECT_EQ(execute(), 2);
        EXPECT_EQ(texts(0),
                  std::vector<std::string>{"DataFile 'image.bin' given without DataSize in eXecution Definition List"});
        EXPECT_TRUE(calls().empty());
    }
}

// A download needs a data file of its own and a size that says what it is; anything else would
// download what image memory held from an earlier call, to every TAP, and pass. Refused before
// anything runs; so is a data file that is not a regular file (a FIFO would hold the call).
TEST_F(Cormast, DownloadsWithoutTheirOwnDataAreRefused)
{
    device();
    std::ofstream(bench.path("image.bin"), std::ios::binary) << std::string(300, '\x21');
    ASSERT_EQ(::mkfifo(bench.path("fifo").c_str(), 0644), 0);
    const struct {
        const char* steps;
        const char* parameters;
        int code;
        const char* error;
    } cases[] = {
        {"Step1=Download", "DataSize=300", 23, "DataSize given without DataFile in eXecution Definition List"},
        {"Step1=Download", "DataFiel=image.bin\nDataSize=300", 23,
         "Unknown key 'DataFiel' in Parameters of eXecution Definition List"},
        {"Step1=Download", "", 23, "Step 1 downloads data, but no DataFile is given in eXecution Definition List"},
        {"Step1=Read\nStep2=Download", "Step1=type:read,length:1", 23,
         "Step 2 downloads data, but no DataFile is given in eXecution Definition List"},
        {"Step1=Download", "DataFile=image.bin\nDataSize=300abc", 23,
         "Invalid DataSize '300abc' in eXecution Definition List"},
        {"Step1=Download", "DataFile=image.bin\nDataSize=-1", 23, "Invalid DataSize '-1' in eXecution Definition List"},
        {"Step1=Download", "DataFile=image.bin\nDataSize=4294967296", 23,
         "Invalid DataSize '4294967296' in eXecution Definition List"},
        {"Step1=Download", "DataFile=fifo\nDataSize=300", 14, "DataFile 'fifo' is not a regular file"},
        // Key names match in any case, as in every private-profile file.
        {"Step1=Download", "datafile=image.bin\nDATASIZE=300", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.steps) + " / " + c.parameters);
        list(c.steps, c.parameters);
        EXPECT_EQ(execute(), c.code == 0 ? 0 : 2);
        EXPECT_EQ(context.result, c.code);
        EXPECT_EQ(texts(0), *c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
        EXPECT_EQ(calls().empty(), c.code != 0);
    }
    EXPECT_EQ(pmbus(1).downloadArea(), std::vector<std::uint8_t>(300, 0x21));

    // A step's BSX file that is a FIFO is not handed to the instrument library, whose open would
    // wait for a writer; a data file that is a folder is no data file.
    ASSERT_EQ(::mkfifo(bench.path("Stuck.bsx").c_str(), 0644), 0);
    list("Step1=Stuck", "");
    EXPECT_EQ(execute(), 2);
    EXPECT_EQ(context.result, 14);
    EXPECT_EQ(texts(0), std::vector<std::string>{"Unable to read BSX file " + bench.path("Stuck.bsx")});
    EXPECT_TRUE(calls().empty());
    std::filesystem::create_directory(bench.path("folder.bin"));
    list("Step1=Download", "DataFile=folder.bin\nDataSize=300");
    EXPECT_EQ(execute(), 2);
    EXPECT_EQ(texts(0), std::vector<std::string>{"DataFile 'folder.bin' is not a regular file"});

    // A modify-write whose data or mask hold more bytes than the read gave is refused, not cut.
    for (const char* write : {"data:7788,mask:FF", "data:77,mask:FFFF"}) {
        SCOPED_TRACE(write);
        list("Step1=Read\nStep2=Write", std::string("Step1=type:read,length:1\nStep2=type:modify-write,") + write);
        EXPECT_EQ(execute(), 2);
        EXPECT_EQ(context.result, 23);
        EXPECT_EQ(texts(0), std::vector<std::string>{"Invalid data in XDL file"});
        EXPECT_EQ(calls(), (std::vector<std::string>{run("PmbusRead", 1, 1, 0, 1), run("PmbusRead", 2, 1, 1, 1)}));
    }
}

TEST_F(Cormast, Checks)
{
    struct Case {
        const char* controller;
        const char* steps;
        unsigned tapMask;
        std::vector<std::string> errors;
    } cases[] = {
        {"type=QV5822 pod=0", "Setup=NotFlash\nStep1=Read\nStep2=NotFlash.senthik", 3,
         {"BSX file NotFlash is not for Flash programming", "BSX file NotFlash.senthik is not for Flash programming"}},
        {"type=QV5822 pod=3", "Step1=Read", 3, {"No pod connected"}},
        {"type=QV5822 pod=1 taps=0,none,0,none", "Step1=Read", 0xF,
         {"TAP interface 2 is not connected", "TAP interface 4 is not connected"}},
        {"type=QV5822 pod=0", "Step1=Read\nStep2=Pod1", 3, {"BSX file Pod1 is not for connected pod type"}},
    };
    programs();
    ASSERT_TRUE(bench.writeBoard(kDevices)) << bench.error();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controller);
        ASSERT_TRUE(bench.controller(c.controller)) << bench.error();
        session = Jestrak58x2Sim_Open("PCI0");
        ASSERT_NE(session, nullptr);
        list(c.steps, "Step1=type:read,length:1");
        info.tapMask = c.tapMask;
        EXPECT_EQ(execute(), 2);
        EXPECT_EQ(context.result, 20);
        EXPECT_EQ(texts(0), c.errors);
        EXPECT_TRUE(calls().empty());
        Jestrak58x2Sim_Close(session);
        session = nullptr;
    }
}

TEST_F(Cormast, UserStop)
{
    device();
    // The engine asks first; the library's own question before the run answers 2.
    stopAtPoll = 1;
    list("Step1=Read\nStep2=Read\nTerminate=Terminate", "Step1=type:read,length:1\nStep2=type:read,length:1");
    EXPECT_EQ(execute(), 2);
    EXPECT_EQ(context.result, 7);
    EXPECT_EQ(texts(0), std::vector<std::string>{"Execution stopped on user request"});
    EXPECT_EQ(calls(), std::vector<std::string>{run("PmbusRead", 1, 1, 0, 1)});
}

} // namespace
