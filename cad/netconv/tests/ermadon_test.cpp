// The KXL writer library on contexts built here, its files read back through the netlist database.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "netconv/converter_library.h"
#include "netconv_test_support.h"

extern "C" {
// C linkage does not check parameter types at link time, so these declarations must be kept equal
// to the library's definitions by hand.
int32_t InitDll(ConverterContext *, EngineContext *);
int32_t ExitDll(void *);
int32_t Logo(void *);
int32_t CreateDeviceList(ConverterContext *, EngineContext *);
int32_t WriteDeviceList(ConverterContext *, EngineContext *);
int32_t DestroyDeviceList(ConverterContext *, EngineContext *);
int32_t CreateNetList(ConverterContext *, EngineContext *);
int32_t WriteNetList(ConverterContext *, EngineContext *);
int32_t DestroyNetList(ConverterContext *, EngineContext *);
}

using namespace nctest;

namespace {

// Collects what the library reports. Entry i of `texts` and entry i of `kinds` belong to the same
// message.
struct Messages {
    std::vector<std::string> texts;
    std::vector<int> kinds;
    // Static, so that it can be passed as a plain function pointer; the object comes back through
    // `user`.
    static int callback(void *user, const EngineMessage *m)
    {
        auto *self = static_cast<Messages *>(user);
        // Copied into a string, so the text can be checked after the call has returned.
        self->texts.push_back(m->text);
        self->kinds.push_back(m->kind);
        return 0;
    }
    // Kind 1 counts as a warning, kind 0 as an error.
    int warnings() const { return static_cast<int>(std::count(kinds.begin(), kinds.end(), 1)); }
    int errors() const { return static_cast<int>(std::count(kinds.begin(), kinds.end(), 0)); }
    // True when one message contains the part; the checks need not repeat whole messages.
    bool has(const std::string &part) const
    {
        for (const auto &t : texts)
            if (t.find(part) != std::string::npos)
                return true;
        return false;
    }
};

// A converter context with its lists, as a converter fills it.
struct Conversion {
    // Holds pointers into this object's own strings and to its messages, so a Conversion must stay
    // where it was built and not be copied.
    ConverterContext context{};
    EngineContext engine{};
    Messages messages;
    // The last extension alone is dropped for the design name: the first test expects "Board.v2".
    std::string input = "/some/folder/Board.v2.net";
    std::string output;
    std::string csv;

    explicit Conversion(const std::string &outputPath) : output(outputPath)
    {
        context.flags = CONVERTER_FLAG_CONSOLE;
        context.inputPath = input.c_str();
        context.outputPath = output.c_str();
        // Both lists start from the same kind of empty header.
        context.devices = CreateDevList();
        context.nets = CreateDevList();
        context.toolName = "test";
        context.origin = "UNKNOWN";
        engine.messageCallback = Messages::callback;
        engine.messageUserData = &messages;
        engine.verbosity = 0; // messages come whatever the verbosity
    }
    ~Conversion()
    {
        // The records go first and the headers after, because the destroy functions empty a list
        // but leave its header.
        DestroyDeviceListStruct(context.devices);
        DestroyNetListStruct(context.nets);
        std::free(context.devices);
        std::free(context.nets);
    }
    // The part comes before the type here, but CreateDevice takes the type first; the call below
    // puts them in order.
    void device(const char *reference, const char *value, const char *part = "", const char *type = "")
    {
        AddDeviceToDeviceList(context.devices, CreateDevice(reference, value, type, "", part, ""));
    }
    NetlistNet *net(const char *name)
    {
        // Adds a new net even when the name is already in the list, which the test of repeated
        // names relies on.
        NetlistNet *n = CreateNet(name, nullptr, "");
        AddNetToNetList(context.nets, n);
        return n;
    }
    // Takes name before number, while the Terminal values in the expectations list reference,
    // number, name, direction.
    static void node(NetlistNet *net, const char *reference, const char *name, const char *number, int direction = 0)
    {
        NetlistNode *n = CreateNode(reference, name, number, direction);
        // A node equal to one already in the net is not linked and would otherwise have no owner.
        if (!NetAddNodeLinked(net, n))
            DestroyNode(n);
    }
    int32_t writeBoth()
    {
        // The counts are set by hand from the lists, as CreateDeviceList and CreateNetList are not
        // called here.
        context.deviceCount = context.devices->count;
        context.netCount = context.nets->count;
        const int32_t first = WriteDeviceList(&context, &engine);
        // The net part runs only when the device part returned 0, so the first failure is what the
        // caller sees.
        return first != 0 ? first : WriteNetList(&context, &engine);
    }
};

} // namespace

TEST(Ermadon, WritesPartsNetsAndTerminalsThatReadBack)
{
    ScratchDir dir;
    Conversion c(dir.file("out.KXL"));
    // Each device stops at a different step of the choice of component: R1 has a value, U1 has a
    // part as well as a type, and J1 has nothing but its reference.
    c.device("R1", "10k", "R");
    c.device("U1", "", "74HC00", "logic");
    c.device("J1", "", "", "");
    NetlistNet *vcc = c.net("VCC");
    Conversion::node(vcc, "R1", "~", "1");
    Conversion::node(vcc, "U1", "VCC", "14", 1);
    // Slash, blanks and brackets in a net name must come back unchanged.
    NetlistNet *data = c.net("/Data (bus) a");
    Conversion::node(data, "U1", "Y", "3", 2);
    Conversion::node(data, "U1", "IO", "4", 3);
    Conversion::node(data, "J1", "", "1");
    // A node with a name and no number is still written; the one before it has a number and no
    // name.
    Conversion::node(data, "J1", "SENSE", "");
    EXPECT_EQ(c.writeBoth(), 0) << testing::PrintToString(c.messages.texts);
    // Starts at -1 so that a reader that sets nothing fails the check for 0.
    int32_t result = -1;
    const Netlist read = readKxl(c.output, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(read.parts, (std::vector<std::pair<std::string, std::string>>{
                              {"R1", "10k"}, {"U1", "74HC00"}, {"J1", "J1"}}))
        << "component: value, else part, else type, else reference";
    // ASSERT, because the lines below index into the vector.
    ASSERT_EQ(read.nets.size(), 2u);
    EXPECT_EQ(read.nets[0].first, "VCC");
    EXPECT_EQ(read.nets[0].second, (std::vector<Terminal>{{"R1", "1", "~", 0}, {"U1", "14", "VCC", 1}}));
    EXPECT_EQ(read.nets[1].first, "/Data (bus) a");
    EXPECT_EQ(read.nets[1].second, (std::vector<Terminal>{{"U1", "3", "Y", 2},
                                                          {"U1", "4", "IO", 3},
                                                          {"J1", "1", "", 0},
                                                          {"J1", "", "SENSE", 0}}))
        << "a node without number is keyed by its name";
    // Taken from the name of the input file, not from that of the output.
    EXPECT_NE(readFile(c.output).find("DESIGN              \"Board.v2\""), std::string::npos);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"out.KXL"}) << "no temporary file, no backup";
}

// The file is written once, whole, by the net part: after the device part the earlier file is still
// there as it was (a run killed between the two calls leaves no parts-only file), and a link as the
// output stays a link, the file it names (made when it is not there yet) taking the new KXL.
TEST(Ermadon, TheDevicePartWritesNothingAndTheNetPartTheWholeFile)
{
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.file("store").c_str(), 0755), 0);
    // One target exists already, the other is named by the link but not there yet.
    for (const char *target : {"store/kept.kxl", "store/new.kxl"}) {
        SCOPED_TRACE(target);
        const std::string link = dir.file("parts.kxl");
        // Removes the link of the previous round; in the first round there is none and the result
        // does not matter.
        unlink(link.c_str());
        // The target is relative and is resolved from the folder of the link.
        ASSERT_EQ(symlink(target, link.c_str()), 0);
        const bool earlier = std::string(target) == "store/kept.kxl";
        if (earlier)
            writeFile(dir.file(target), "earlier\n");
        Conversion c(link);
        c.device("C1", "100n");
        Conversion::node(c.net("GND"), "C1", "", "2");
        EXPECT_EQ(WriteDeviceList(&c.context, &c.engine), 0);
        // In the second round the target does not exist yet, and its content is expected as an
        // empty string.
        EXPECT_EQ(readFile(dir.file(target)), earlier ? "earlier\n" : "");
        // Just the two known names may be in the folder, so a temporary file beside the link would
        // show.
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"parts.kxl", "store"}));
        EXPECT_EQ(WriteNetList(&c.context, &c.engine), 0);
        int32_t result = -1;
        const Netlist read = readKxl(dir.file(target), &result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(read.parts.size(), 1u);
        EXPECT_EQ(read.nets.size(), 1u);
        struct stat st {};
        // lstat looks at the link itself; stat would follow it and could not tell whether it was
        // replaced by a file.
        ASSERT_EQ(lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"parts.kxl", "store"}));
    }
}

TEST(Ermadon, WhatTheReaderWouldRefuseIsLeftOutWithOneWarningEach)
{
    // `fill` adds one flawed item to a sound conversion. It is a plain function pointer, so the
    // lambdas cannot capture anything.
    struct Case {
        const char *name;
        void (*fill)(Conversion &);
        const char *warning;
    };
    // The numbers in the warnings follow from the common start: two devices are listed before
    // `fill` runs, so the one it adds is device 3.
    const std::vector<Case> cases = {
        {"repeated reference", [](Conversion &c) { c.device("R1", "1k"); }, "\"R1\" is listed more than once"},
        {"empty reference", [](Conversion &c) { c.device("", "1k"); }, "Device 3 has an empty reference"},
        {"node naming no device", [](Conversion &c) { Conversion::node(c.net("N9"), "X7", "", "1"); },
         "node X7 pin 1 names no device"},
        {"pin in two nets", [](Conversion &c) { Conversion::node(c.net("N9"), "R1", "", "1"); },
         "Pin 1 of device \"R1\" is already in net \"N1\""},
        {"empty net name", [](Conversion &c) { Conversion::node(c.net(""), "R2", "", "1"); }, "empty name"},
        {"keyword as reference", [](Conversion &c) { c.device("input", "1k"); }, "\"input\": the reference"},
        {"quote in a net name", [](Conversion &c) { Conversion::node(c.net("A\"B"), "R2", "", "1"); },
         "Net \"A\"B\": the name cannot be written"},
        {"keyword as net name", [](Conversion &c) { Conversion::node(c.net("end_netlist"), "R2", "", "1"); },
         "Net \"end_netlist\""},
        {"node without pin", [](Conversion &c) { Conversion::node(c.net("N9"), "R2", "", ""); },
         "a node without device or pin"},
        {"component a break character", [](Conversion &c) { c.device("R7", ";"); }, "the component \";\""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ScratchDir dir;
        Conversion c(dir.file("out.KXL"));
        // The sound part is the same for each case: two devices and net N1 with pin 1 of R1. R2
        // has no node, so that a case can use its pin without a second flaw.
        c.device("R1", "1k", "R");
        c.device("R2", "2k", "R");
        Conversion::node(c.net("N1"), "R1", "~", "1");
        k.fill(c);
        // Leaving an item out is a warning and does not make the write fail.
        EXPECT_EQ(c.writeBoth(), 0);
        // Exactly one, so a flaw that also caused a follow-up warning would fail here.
        EXPECT_EQ(c.messages.warnings(), 1) << testing::PrintToString(c.messages.texts);
        EXPECT_EQ(c.messages.errors(), 0);
        EXPECT_TRUE(c.messages.has(k.warning)) << testing::PrintToString(c.messages.texts);
        for (const std::string &text : c.messages.texts)
            EXPECT_EQ(text.back(), '\n');
        int32_t result = -1;
        std::vector<std::string> readMessages;
        const Netlist read = readKxl(c.output, &result, &readMessages);
        EXPECT_EQ(result, 0) << testing::PrintToString(readMessages);
        ASSERT_GE(read.nets.size(), 1u);
        // The sound net must come through untouched; for the pin in two nets this shows that the
        // first net keeps it.
        EXPECT_EQ(read.nets[0].second, (std::vector<Terminal>{{"R1", "1", "~", 0}}));
    }
}

TEST(Ermadon, NameTooLongForAKxlWordFailsTheWrite)
{
    // One length on each side of the limit: 1024 characters must be written, 1025 must not.
    const std::string longest(1024, 'n'), tooLong(1025, 'n');
    struct Case {
        const char *name;
        std::string reference, net;
        bool written;
        const char *error;
    };
    const std::vector<Case> cases = {
        {"the longest names", longest, longest, true, ""},
        {"a net name", "R1", tooLong, false, "Net 2 (\"nnnn"},
        {"a device reference", tooLong, "N1", false, "Device 2 (\"nnnn"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ScratchDir dir;
        Conversion c(dir.file("out.KXL"));
        writeFile(c.output, "earlier\n");
        // An ordinary device and net come first, so the long name is in the second place, which
        // the messages name as "Device 2" and "Net 2".
        c.device("R2", "2k");
        c.device(k.reference.c_str(), "1k");
        Conversion::node(c.net("N0"), "R2", "", "1");
        // In the case of the long reference the node uses it too, yet one error is expected for
        // the whole conversion.
        Conversion::node(c.net(k.net.c_str()), k.reference.c_str(), "", "1");
        const int32_t result = c.writeBoth();
        if (k.written) {
            EXPECT_EQ(result, 0) << testing::PrintToString(c.messages.texts);
            int32_t read = -1;
            const Netlist kxl = readKxl(c.output, &read);
            EXPECT_EQ(read, 0);
            ASSERT_EQ(kxl.nets.size(), 2u);
            EXPECT_EQ(kxl.nets[1].first, k.net);
            // The checks below belong to the refused names.
            continue;
        }
        EXPECT_EQ(result, -1);
        ASSERT_EQ(c.messages.errors(), 1) << testing::PrintToString(c.messages.texts);
        EXPECT_TRUE(c.messages.has(k.error)) << testing::PrintToString(c.messages.texts);
        // The message ends the shortened name with "..." instead of printing all 1025 characters.
        EXPECT_TRUE(c.messages.has("...\"): the name is longer than 1024 characters; no KXL file written.\n"));
        // The earlier file survives, unlike with the flaws that just cost a warning and still give
        // a new file.
        EXPECT_EQ(readFile(c.output), "earlier\n");
        EXPECT_EQ(dir.names(), std::vector<std::string>{"out.KXL"});
    }
}

TEST(Ermadon, RepeatedNetNameAddsToTheFirstNetAndDashNamesAreDropped)
{
    ScratchDir dir;
    Conversion c(dir.file("out.KXL"));
    c.device("U1", "opamp");
    // The list gets three nets, two of them named IN, and the file is expected to have two.
    Conversion::node(c.net("IN"), "U1", "-", "2");
    Conversion::node(c.net("OUT"), "U1", "OUT", "1");
    Conversion::node(c.net("IN"), "U1", "+", "3");
    EXPECT_EQ(c.writeBoth(), 0);
    // The pin name "-" is left out with a message, but the pin itself stays under its number.
    EXPECT_TRUE(c.messages.has("pin name \"-\" of device \"U1\"")) << testing::PrintToString(c.messages.texts);
    int32_t result = -1;
    const Netlist read = readKxl(c.output, &result);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(read.nets.size(), 2u);
    // Pin 2 comes back without a name and pin 3 with "+"; both are in the first IN, in the order
    // of the list.
    EXPECT_EQ(read.nets[0].second, (std::vector<Terminal>{{"U1", "2", "", 0}, {"U1", "3", "+", 0}}));
}

TEST(Ermadon, ReadOnlyOutputIsRefusedAndLeftAsItWas)
{
    ScratchDir dir;
    Conversion c(dir.file("out.KXL"));
    c.device("R1", "1k");
    writeFile(c.output, "keep me\n");
    // The earlier content is written before the mode changes, as the file cannot be opened for
    // writing by an ordinary user afterwards.
    chmod(c.output.c_str(), 0444);
    // Both parts are called directly, since writeBoth would stop after the first failure. Each
    // refuses on its own, which gives the two errors counted below.
    EXPECT_EQ(WriteDeviceList(&c.context, &c.engine), -1);
    EXPECT_EQ(WriteNetList(&c.context, &c.engine), -1);
    EXPECT_EQ(readFile(c.output), "keep me\n");
    ASSERT_EQ(c.messages.errors(), 2);
    EXPECT_TRUE(c.messages.has("File already exists and cannot be overwritten"));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"out.KXL"});
}

TEST(Ermadon, FailedWriteLeavesTheOutputAsItWas)
{
    ScratchDir dir;
    // The scratch folder itself is the output path, so opening it as a file must fail, and already
    // in the device part.
    Conversion folder(dir.path); // the output names a folder
    folder.device("R1", "1k");
    EXPECT_EQ(WriteDeviceList(&folder.context, &folder.engine), -1);
    EXPECT_EQ(folder.messages.errors(), 1);

    Conversion noOutput(dir.file("x"));
    // A missing path, and then a missing context, must give -1 rather than be read through.
    noOutput.context.outputPath = nullptr;
    EXPECT_EQ(WriteNetList(&noOutput.context, &noOutput.engine), -1);
    EXPECT_EQ(WriteNetList(nullptr, &noOutput.engine), -1);
    // None of the three failed conversions may leave anything in the folder.
    EXPECT_EQ(dir.names(), std::vector<std::string>{});
}

// A FIFO (or a device) under the output or csv name would be replaced by the new file: refused, and
// left as it was.
TEST(Ermadon, FifoAsTheOutputOrTheCsvIsRefusedAndLeftAFifo)
{
    for (const bool asCsv : {false, true}) {
        SCOPED_TRACE(asCsv ? "csv" : "output");
        ScratchDir dir;
        Conversion c(dir.file("out.KXL"));
        c.device("R1", "1k");
        c.csv = dir.file("out.csv");
        // Set after the assignment to c.csv, because that may move the string's characters and
        // leave an earlier c_str() pointing nowhere.
        c.context.csvPath = c.csv.c_str();
        c.context.flags |= CONVERTER_FLAG_CSV_PATH;
        const std::string fifo = asCsv ? c.csv : c.output;
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        // Opening a FIFO for writing usually waits for a reader, so the call must recognise it
        // beforehand to return at all.
        EXPECT_EQ(c.writeBoth(), -1);
        EXPECT_TRUE(c.messages.has("Unable to open output file: " + fifo)) << testing::PrintToString(c.messages.texts);
        struct stat st {};
        // The check uses lstat and does not read the file, as reading a FIFO without a writer
        // would wait too.
        ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        // When the csv is the FIFO, the KXL must be missing as well: neither file is written if
        // one is refused.
        EXPECT_EQ(dir.names(), std::vector<std::string>{asCsv ? "out.csv" : "out.KXL"}) << "no KXL, no temporary";
    }
}

TEST(Ermadon, CsvOfTheNetlistSection)
{
    ScratchDir dir;
    Conversion c(dir.file("out.KXL"));
    c.csv = dir.file("net list.csv");
    c.context.csvPath = c.csv.c_str();
    c.context.flags |= CONVERTER_FLAG_CSV_PATH;
    c.device("R1", "1k");
    c.device("U1", "MCU");
    // Holds a comma and quotes: the quotes keep the net out of the KXL, and the csv leaves it out
    // likewise.
    NetlistNet *n = c.net("Net, \"A\"");
    Conversion::node(n, "R1", "~", "1");
    Conversion::node(n, "U1", "PA0,X", "12", 3);
    Conversion::node(c.net("GND"), "U1", "GND", "2", 1);
    ASSERT_EQ(WriteDeviceList(&c.context, &c.engine), 0);
    EXPECT_FALSE(std::filesystem::exists(c.csv)) << "the csv belongs to the net part";
    ASSERT_EQ(WriteNetList(&c.context, &c.engine), 0) << testing::PrintToString(c.messages.texts);
    EXPECT_TRUE(c.messages.has("Net \"Net, \"A\"\"")) << "a quote in a net name cannot be written to KXL";
    // Direction 1 is written as INPUT. The nodes of the refused net do not appear.
    EXPECT_EQ(readFile(c.csv), "Net,Part,PinName,PinNumber,Direction\n"
                               "GND,U1,GND,2,INPUT\n");
    // Assigned in place, so the address given to the engine stays valid and the next messages are
    // collected afresh.
    c.messages = {};
    // Uses the same two pins again. They are not taken, because the net that had them was not
    // written.
    NetlistNet *more = c.net("Net, A");
    Conversion::node(more, "R1", "~", "1");
    Conversion::node(more, "U1", "PA0,X", "12", 3);
    // The net part alone is called a second time and writes both nets anew, replacing the earlier
    // csv.
    ASSERT_EQ(WriteNetList(&c.context, &c.engine), 0);
    // Fields with a comma are put in quotes, others are not. Direction 0 gives an empty field and
    // 3 gives INOUT.
    EXPECT_EQ(readFile(c.csv), "Net,Part,PinName,PinNumber,Direction\n"
                               "GND,U1,GND,2,INPUT\n"
                               "\"Net, A\",R1,~,1,\n"
                               "\"Net, A\",U1,\"PA0,X\",12,INOUT\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"net list.csv", "out.KXL"}));
}

TEST(Ermadon, CreateEntriesCountAndTheOthersChangeNothing)
{
    ScratchDir dir;
    Conversion c(dir.file("out.KXL"));
    c.device("R1", "1k");
    c.device("R2", "1k");
    c.net("N");
    // The entry returns the length of the list and stores it in the context too; the count was 0
    // before.
    EXPECT_EQ(CreateDeviceList(&c.context, &c.engine), 2);
    EXPECT_EQ(c.context.deviceCount, 2);
    EXPECT_EQ(CreateNetList(&c.context, &c.engine), 1);
    EXPECT_EQ(c.context.netCount, 1);
    EXPECT_EQ(InitDll(&c.context, &c.engine), 0);
    // Destroys nothing in spite of its name: the lists stay with the context's owner, here the
    // Conversion, whose destructor would otherwise release them twice.
    EXPECT_EQ(DestroyDeviceList(&c.context, &c.engine), 0);
    EXPECT_EQ(DestroyNetList(&c.context, &c.engine), 0);
    EXPECT_EQ(Logo(nullptr), 0);
    EXPECT_EQ(ExitDll(nullptr), 0);
    // Two devices are still listed, so DestroyDeviceList left the list alone.
    EXPECT_EQ(c.context.devices->count, 2);
    EXPECT_TRUE(c.messages.texts.empty());
    // No entry called here creates the output file.
    EXPECT_EQ(dir.names(), std::vector<std::string>{});
}
