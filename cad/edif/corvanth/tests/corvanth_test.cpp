// The converter library driven through its nine entries as a host drives it: loaded by name with the
// real KXL writer beside it, or copied beside the recording and failing stand-in writers.
#include "netconv/converter_library.h"
#include "netconv_test_support.h"

#include <qvplatform/library.h>

#include <gmock/gmock.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace nctest;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// The text is copied into a string of its own, so a test can still look at it after the callback
// has returned.
struct Message {
    int kind, level, number;
    std::string text;
};

// A host: the library's entries and an engine context whose callback keeps what it is sent.
struct Host {
    qvp::Library library;
    EngineContext engine{};
    // Messages pile up over all calls to the library; a test that counts them or reads the first
    // one clears the list beforehand or starts with a new host.
    std::vector<Message> messages;
    ConverterListEntry init = nullptr, createDevices = nullptr, createNets = nullptr, writeDevices = nullptr,
                       writeNets = nullptr, destroyDevices = nullptr, destroyNets = nullptr;
    ConverterPointerEntry exit = nullptr, logo = nullptr;

    explicit Host(const std::string &name)
    {
        // Both variables leave the process environment before the library is loaded, so a value
        // set in the shell that runs the tests does not reach it.
        unsetenv("BST64");
        unsetenv("VOV32");
        if (!library.load(name))
            throw std::runtime_error(library.errorText());
        init = library.resolveFunction<ConverterListEntry>("InitDll");
        createDevices = library.resolveFunction<ConverterListEntry>("CreateDeviceList");
        createNets = library.resolveFunction<ConverterListEntry>("CreateNetList");
        writeDevices = library.resolveFunction<ConverterListEntry>("WriteDeviceList");
        writeNets = library.resolveFunction<ConverterListEntry>("WriteNetList");
        destroyDevices = library.resolveFunction<ConverterListEntry>("DestroyDeviceList");
        destroyNets = library.resolveFunction<ConverterListEntry>("DestroyNetList");
        exit = library.resolveFunction<ConverterPointerEntry>("ExitDll");
        logo = library.resolveFunction<ConverterPointerEntry>("Logo");
        engine.messageCallback = &Host::Receive;
        // The engine context now holds this object's address, and InitDll keeps the address of the
        // engine itself, so a Host has to stay where it was built: do not copy or move it.
        engine.messageUserData = this;
    }
    ~Host()
    {
        // ExitDll clears the names through the engine that InitDll remembered, so it has to run
        // while this engine still exists. It may follow an ExitDll the test has already called;
        // the design is then simply absent.
        if (exit)
            exit(nullptr);
        library.release(); // the writer it loaded stays loaded with it
    }
    static int Receive(void *user, const EngineMessage *m)
    {
        static_cast<Host *>(user)->messages.push_back({m->kind, m->level, m->number, m->text ? m->text : ""});
        return 0;
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (const Message &m : messages)
            out.push_back(m.text);
        return out;
    }
    // Compares the whole text, not a part of it, so a caller has to spell out prefixes such as
    // "LOG: " and the leading spaces of the totals.
    bool Has(const std::string &text) const
    {
        for (const Message &m : messages)
            if (m.text == text)
                return true;
        return false;
    }
};

// The converter context points into the strings held beside it, so they must outlive each call and
// must not be changed after their pointer is taken. Copying or moving a Context would leave the
// pointers aimed at the old object.
struct Context {
    std::string input, output, description;
    ConverterContext context{};
    Context(const std::string &in, const std::string &out) : input(in), output(out)
    {
        context.inputPath = input.c_str();
        context.outputPath = output.c_str();
    }
    // Lets a test write &c where an entry wants a ConverterContext pointer. The address of the
    // Context itself is therefore not what & yields.
    ConverterContext *operator&() { return &context; }
};

std::string Fixture(const std::string &name)
{
    return std::string(QV_EDIF_FIXTURES) + "/" + name;
}

// The parts and nets a fixture's .expected file lists ("part <reference> <component>", "net <name>",
// "  <part> <number> <name>").
Netlist Expected(const std::string &path)
{
    // The first word picks the kind of line. "part R1 Resistor" gives the pair R1 and Resistor,
    // and the component takes the rest of the line, so it may contain spaces. Blank lines are
    // skipped. A terminal line joins the latest net, so a "net" line has to come before it. A part
    // cannot be called "part" or "net" in a terminal line, as it would be taken for a keyword.
    Netlist netlist;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "part") {
            std::string reference, component;
            words >> reference;
            std::getline(words >> std::ws, component);
            netlist.parts.emplace_back(reference, component);
        } else if (word == "net") {
            std::string name;
            words >> name;
            netlist.nets.push_back({name, {}});
        } else if (!word.empty()) {
            Terminal t;
            t.part = word;
            words >> t.number >> t.name;
            netlist.nets.back().second.push_back(t);
        }
    }
    return netlist;
}

std::vector<std::string> EdifFiles()
{
    std::vector<std::string> files;
    for (const std::string &folder : {std::string(QV_EDIF_FIXTURES), std::string(QV_SHARED_DATA_DIR) + "/edif"}) {
        if (!fs::is_directory(folder))
            continue;
        for (const auto &entry : fs::directory_iterator(folder)) {
            std::string ext = entry.path().extension().string();
            if (ext == ".edf" || ext == ".edif" || ext == ".edn")
                files.push_back(entry.path().string());
        }
    }
    // A directory is listed in no particular order; sorting keeps the order of the cases the same
    // from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

// Returns the number from the first text that fits the format, which must hold exactly one %d.
// "LOG: Number of net(s):6" read with "LOG: Number of net(s):%d" gives 6; -1 means that no text
// fitted.
int Count(const std::vector<std::string> &texts, const char *format)
{
    for (const std::string &t : texts) {
        int n = -1;
        if (std::sscanf(t.c_str(), format, &n) == 1)
            return n;
    }
    return -1;
}

// A folder with a copy of the library and, as its writer, a copy of another library.
struct CopiedLibrary {
    ScratchDir dir;
    std::string path;
    explicit CopiedLibrary(const char *writer)
    {
        path = dir.file("libcorvanth.so");
        fs::copy_file(CORVANTH_LIBRARY, path);
        // The writer is looked up as libermadon.so, so whichever library is given takes that name
        // here. A null writer leaves the folder without one.
        if (writer)
            fs::copy_file(writer, dir.file("libermadon.so"));
    }
};

} // namespace

TEST(Corvanth, EveryFixtureConvertsToAKxlThatReadsBack)
{
    std::vector<std::string> files = EdifFiles();
    // Without this an empty fixture folder would let the loop run zero times and the test pass.
    ASSERT_FALSE(files.empty());
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        ScratchDir dir;
        Host host("corvanth");
        Context c(file, dir.file("out.kxl"));
        ASSERT_EQ(host.init(&c, &host.engine), 0) << testing::PrintToString(host.Texts());
        // Both counting entries generate the lists with the callback swapped for a mute one, so
        // the number of messages must not move until WriteNetList runs.
        const size_t before = host.messages.size();
        const int32_t devices = host.createDevices(&c, &host.engine);
        const int32_t nets = host.createNets(&c, &host.engine);
        EXPECT_EQ(host.messages.size(), before) << "the counting passes send nothing";
        EXPECT_EQ(host.writeNets(&c, &host.engine), 0) << testing::PrintToString(host.Texts());
        std::vector<std::string> texts = host.Texts();
        // The count returned by the muted pass has to agree with the one logged by the writing
        // pass, since each pass generates the lists anew from the same model.
        EXPECT_EQ(Count(texts, "LOG: Number of component(s):%d"), devices);
        EXPECT_EQ(Count(texts, "LOG: Number of net(s):%d"), nets);
        EXPECT_EQ(c.context.devices, nullptr);
        EXPECT_EQ(c.context.nets, nullptr);
        int32_t result = -1;
        Netlist read = readKxl(c.output, &result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(static_cast<int32_t>(read.parts.size()), devices);
        // Cuts at the last dot, so "a.b.edf" looks for "a.b.expected". A fixture without such a
        // file is still checked for its counts and for reading back.
        std::string expected = file.substr(0, file.rfind('.')) + ".expected";
        if (fs::exists(expected)) {
            Netlist want = Expected(expected);
            EXPECT_EQ(read.parts, want.parts);
            EXPECT_EQ(read.nets, want.nets);
        }
        EXPECT_EQ(host.exit(nullptr), 0);
    }
}

TEST(Corvanth, WhatTheWriterIsHanded)
{
    CopiedLibrary copy(NETCONV_RECORDING_WRITER);
    Host host(copy.path);
    Context c(Fixture("connectivity.edf"), copy.dir.file("record.txt"));
    ASSERT_EQ(host.init(&c, &host.engine), 0);
    EXPECT_EQ(host.writeNets(&c, &host.engine), 0);
    std::string record = readFile(c.output);
    // The context starts with no flags set, so the bit seen here was added by the library during
    // InitDll. The host calls only WriteNetList, yet the writer receives the device list first and
    // then the nets.
    EXPECT_THAT(record, HasSubstr("call WriteDeviceList\nflags 0x00010000\n"));
    EXPECT_LT(record.find("call WriteDeviceList"), record.find("call WriteNetList"));
    EXPECT_THAT(record, HasSubstr("toolName corvanth\nyears 2013 - 2022\nversion 1.1.9\ndate 20220112\n"
                                  "origin UNKNOWN\noriginNumber 0\ndeviceCount 7\nnetCount 6\n"));
    EXPECT_THAT(record, HasSubstr("device [R1] [Resistor] [] [] [] []\ndevice [R3] [RES] [] [] [] []\n"));
    EXPECT_THAT(record, HasSubstr("net [N1] type (null) extra []\n  node [R3] [A] [1] 0\n  node [R1] [A] [1] 0\n"));

    // With bit 0x20000 the named attribute holds the description.
    c.description = "NOTHERE";
    c.context.descriptionAttribute = c.description.c_str();
    // This assignment also drops the bit that the first InitDll added; the next InitDll puts it
    // back.
    c.context.flags = 0x20000;
    // The old record goes first, so that its text cannot satisfy the check on the second run.
    fs::remove(c.output);
    // The flag is read while the design is interpreted as well as when the lists are generated, so
    // setting it calls for a new InitDll and not just another write.
    ASSERT_EQ(host.init(&c, &host.engine), 0);
    EXPECT_EQ(host.writeNets(&c, &host.engine), 0);
    // R1 tells the two runs apart: its component was Resistor without the flag and is RES with it.
    EXPECT_THAT(readFile(c.output), HasSubstr("device [R3] [RES] [] [] [] []\ndevice [R4] [RES] [] [] [] []\n"
                                              "device [R1] [RES] [] [] [] []\n"));
}

TEST(Corvanth, AFailingWriterFailsTheWrite)
{
    CopiedLibrary copy(NETCONV_FAILING_WRITER);
    Host host(copy.path);
    Context c(Fixture("connectivity.edf"), copy.dir.file("record.txt"));
    ASSERT_EQ(host.init(&c, &host.engine), 0);
    EXPECT_EQ(host.writeNets(&c, &host.engine), -1);
    // The net count has already been logged when the writer's failure comes back as -1.
    EXPECT_TRUE(host.Has("LOG: Number of net(s):6"));
}

namespace {
// The writer is looked up by name: once a case of the process has loaded it, the loader hands
// that copy out again, so this runs in a process of its own.
void WriteWithoutTheWriter()
{
    CopiedLibrary copy(nullptr);
    Host host(copy.path);
    Context c(Fixture("connectivity.edf"), copy.dir.file("out.kxl"));
    ASSERT_EQ(host.init(&c, &host.engine), 0);
    // Drops what InitDll sent, so that the check below sees the messages of the write alone.
    host.messages.clear();
    EXPECT_EQ(host.writeNets(&c, &host.engine), -1);
    ASSERT_EQ(host.messages.size(), 1u) << testing::PrintToString(host.Texts());
    EXPECT_EQ(host.messages[0].text, "FTL: Dll:libermadon.so not found");
    EXPECT_EQ(host.messages[0].kind, 0);
    EXPECT_EQ(host.messages[0].level, 1);
    EXPECT_FALSE(fs::exists(c.output));
}
} // namespace

TEST(Corvanth, WithoutTheWriter)
{
    // In this style the child starts the test program afresh instead of continuing from a fork, so
    // it does not inherit a writer that an earlier test loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failed expectations in the child are not seen by the parent, so they are turned into the
    // exit code: 0 for a pass, 1 for a failed check, 2 if the writer was already loaded and the
    // case would prove nothing. RTLD_NOLOAD only asks whether the library is present and does not
    // load it.
    EXPECT_EXIT(
        {
            if (dlopen("libermadon.so", RTLD_NOW | RTLD_NOLOAD))
                std::_Exit(2);
            WriteWithoutTheWriter();
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Corvanth, EntriesInAnyOrder)
{
    ScratchDir dir;
    Host host("corvanth");
    Context c(Fixture("connectivity.edf"), dir.file("out.kxl"));
    // There is no model before InitDll, and generating without one returns -1. This holds even if
    // the library stayed in memory after an earlier test, because each Host calls ExitDll when it
    // is destroyed.
    for (ConverterListEntry entry : {host.createDevices, host.createNets, host.writeNets})
        EXPECT_EQ(entry(&c, &host.engine), -1) << "no design yet";
    for (ConverterListEntry entry : {host.writeDevices, host.destroyDevices, host.destroyNets})
        EXPECT_EQ(entry(&c, &host.engine), 0);
    EXPECT_EQ(host.init(nullptr, &host.engine), -1);
    EXPECT_EQ(host.init(&c, nullptr), -1);
    ASSERT_EQ(host.init(&c, &host.engine), 0);
    // The null context is refused before its count is read, so the entry returns -1 instead of
    // following the pointer.
    EXPECT_EQ(host.createDevices(nullptr, &host.engine), -1);
    EXPECT_EQ(host.createNets(&c, nullptr), -1);
    EXPECT_EQ(host.writeNets(nullptr, &host.engine), -1);
    // The refused calls above leave the design in place, so the count still comes out as 6.
    EXPECT_EQ(host.createNets(&c, &host.engine), 6);
    EXPECT_EQ(host.engine.messageCallback, &Host::Receive) << "the host's callback is put back";
    for (ConverterListEntry entry : {host.writeDevices, host.destroyDevices, host.destroyNets})
        EXPECT_EQ(entry(&c, &host.engine), 0);

    // A second InitDll replaces the design.
    Context h(Fixture("hierarchy.edf"), dir.file("h.kxl"));
    ASSERT_EQ(host.init(&h, &host.engine), 0);
    EXPECT_EQ(host.createDevices(&h, &host.engine), 3);
    // Zero is a valid count for a design without nets; only -1 reports a failure.
    EXPECT_EQ(host.createNets(&h, &host.engine), 0);
    EXPECT_EQ(host.exit(nullptr), 0);
    // ExitDll has dropped the model, so the entry is back to its answer from before InitDll.
    EXPECT_EQ(host.createDevices(&h, &host.engine), -1);
}

TEST(Corvanth, InitDllResults)
{
    ScratchDir dir;
    {
        Host host("corvanth");
        Context c(dir.file("missing.edf"), dir.file("out.kxl"));
        host.engine.verbosity = 4;
        EXPECT_EQ(host.init(&c, &host.engine), -1);
        EXPECT_THAT(testing::PrintToString(host.Texts()),
                    HasSubstr("Unable to open EDIF netlist file '" + dir.file("missing.edf") + "'"));
    }
    {
        writeFile(dir.file("other.edf"),
                  "(edif d (edifVersion 2 0 0) (edifLevel 0) (keywordMap (keywordLevel 0))"
                  " (status (written (timeStamp 2026 1 1 0 0 0) (program \"Other\" (version \"1\"))))"
                  " (library lib (edifLevel 0) (technology (numberDefinition))"
                  "  (cell TOP (cellType GENERIC) (view SCH (viewType SCHEMATIC) (interface))))"
                  " (design d (cellRef TOP (libraryRef lib))))");
        Host host("corvanth");
        Context c(dir.file("other.edf"), dir.file("out.kxl"));
        EXPECT_EQ(host.init(&c, &host.engine), -1);
        ASSERT_GE(host.messages.size(), 1u);
        const Message &fatal = host.messages[0];
        EXPECT_EQ(fatal.text, "FTL: This edif file is not a DxDesigner edif file, aborting conversion");
        EXPECT_EQ(fatal.kind, 0);
        EXPECT_EQ(fatal.level, 1);
        EXPECT_EQ(fatal.number, 0);
        // The totals are printed before the failed design is dropped, so the host receives them
        // even when InitDll returns -1.
        EXPECT_TRUE(host.Has("     Total fatal errors: 1"));
    }
    {
        writeFile(dir.file("warn.edf"),
                  "(edif d (edifVersion 2 0 0) (edifLevel 0) (keywordMap (keywordLevel 0))"
                  " (library lib (edifLevel 0) (technology (numberDefinition))"
                  "  (cell TOP (cellType GENERIC) (view NL (viewType NETLIST) (interface))"
                  "   (view SCH (viewType SCHEMATIC) (interface) (contents (page P1)))))"
                  " (design d (cellRef TOP (libraryRef lib))))");
        Host host("corvanth");
        Context c(dir.file("warn.edf"), dir.file("out.kxl"));
        // The NETLIST view draws a warning, and warnings do not fail InitDll; only errors and
        // fatal errors do.
        EXPECT_EQ(host.init(&c, &host.engine), 0);
        EXPECT_TRUE(host.Has("WAR:   NETLIST_NEW View (\"NL\")"));
        EXPECT_TRUE(host.Has("     Total warnings    : 1"));
        // Finding the prefix at position 0 is a test for texts that start with "LOG: "; the first
        // such message shows which kind a log line carries.
        auto log = std::find_if(host.messages.begin(), host.messages.end(),
                                [](const Message &m) { return m.text.rfind("LOG: ", 0) == 0; });
        ASSERT_NE(log, host.messages.end());
        EXPECT_EQ(log->kind, 4);
        EXPECT_EQ(host.createDevices(&c, &host.engine), 0);
        // The schematic's only page is empty, and a design without parts is still written with
        // success.
        EXPECT_EQ(host.writeNets(&c, &host.engine), 0);
        EXPECT_TRUE(host.Has("LOG: Number of component(s):0"));
    }
}

TEST(Corvanth, LogoSendsTheBannerAsOneText)
{
    ScratchDir dir;
    Host host("corvanth");
    Context c(Fixture("hierarchy.edf"), dir.file("out.kxl"));
    // Logo takes no engine context, so InitDll has to register this host's engine before the
    // banner can reach its callback.
    ASSERT_EQ(host.init(&c, &host.engine), 0);
    host.messages.clear();
    EXPECT_EQ(host.logo(nullptr), 0);
    ASSERT_EQ(host.messages.size(), 1u);
    const std::string &text = host.messages[0].text;
    EXPECT_EQ(text.rfind(std::string(24, ' ') + "DxDesigner Edif to KXL converter\n" + std::string(36, ' ') +
                             "corvanth\n" + std::string(23, ' ') + "Version 1.1.9 - 20220112 Linux \n" +
                             std::string(16, ' ') + "Supported versions: EE7.9.3 schematic edif 2 0 0\n",
                         0),
              0u)
        << text;
}
