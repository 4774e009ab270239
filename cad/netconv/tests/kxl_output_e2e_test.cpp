// The files every converter writes, held byte for byte against those of the reference writer (the
// KXL writer as it was when it built a netlist database and wrote it through the database's writer,
// tests/reference_writer): the KXL and csv files, the messages and the exit codes of kelvash,
// murdane and vorsel on every fixture and real netlist, of corvanth on every EDIF fixture, and of
// ermadon itself on generated netlists of repeated names and pins.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <qvplatform/library.h>
#include <qvplatform/process.h>

#include "netconv/converter_library.h"
#include "netconv/netlist_model.h"
#include "netconv_test_support.h"

namespace fs = std::filesystem;
using namespace nctest;

namespace {

// Sends the same input through the current writer and the reference writer and compares files,
// messages and results. Console converters run as child processes through convert and
// expectSameOutput, while convertEdif loads the EDIF converter into this process and calls its
// entry points. The converter finds whichever writer was copied beside it as libermadon.so, so
// swapping that file is the only difference between two runs. The last test leaves the converters
// out and calls both loaded writers on netlists built in memory.
struct Output {
    int exitCode = -1;
    std::string messages;
    std::string kxl;
    std::string csv;
    bool kxlWritten = false;
};

// Runs a copy of the program beside a copy of the writer as libermadon.so, in a folder of its own.
Output convert(const std::string &program, const std::string &writer, const std::string &input, bool csv)
{
    ScratchDir dir;
    fs::create_directories(dir.file("bin"));
    const std::string copy = dir.file("bin/" + fs::path(program).filename().string());
    fs::copy_file(program, copy);
    fs::copy_file(writer, dir.file("bin/libermadon.so"));
    // Both runs see the same relative names for input and output, so a message that quotes a file
    // name does not differ between them. The extension of the input is kept.
    const std::string name = "in" + fs::path(input).extension().string();
    fs::copy_file(input, dir.file(name));
    std::vector<std::string> args = {"-h", "-o", "out.KXL"};
    if (csv) {
        args.push_back("-x");
        args.push_back("out.csv");
    }
    args.push_back(name);
    qvp::Process process;
    qvp::ProcessOptions options;
    // The relative names in the arguments resolve in the scratch folder, where the results are
    // looked for below.
    options.workingDirectory = dir.path;
    options.inputPipe = false;
    options.environment = {{"BST64", ""}, {"VOV32", ""}};
    Output out;
    // The failure is recorded here because two runs that both fail to start would return equal
    // Outputs and pass the comparison.
    if (!process.start(copy, args, options)) {
        ADD_FAILURE() << "cannot start " << copy << ": " << process.errorText();
        return out;
    }
    out.exitCode = process.wait();
    // Standard output comes first and error output after it, so the order between the two streams
    // is not compared.
    out.messages = process.output() + process.errorOutput();
    // Kept apart from the text, since a missing file and an empty one both leave kxl empty.
    out.kxlWritten = fs::exists(dir.file("out.KXL"));
    if (out.kxlWritten)
        out.kxl = readFile(dir.file("out.KXL"));
    if (fs::exists(dir.file("out.csv")))
        out.csv = readFile(dir.file("out.csv"));
    return out;
}

// An input that the converter refuses passes too, as long as both runs refuse it with the same
// exit code, messages and files.
void expectSameOutput(const std::string &program, const std::string &input, bool csv)
{
    SCOPED_TRACE(fs::path(program).filename().string() + " " + input);
    const Output now = convert(program, NETCONV_ERMADON, input, csv);
    const Output before = convert(program, NETCONV_NLDB_WRITER, input, csv);
    EXPECT_EQ(now.exitCode, before.exitCode);
    EXPECT_EQ(now.messages, before.messages);
    EXPECT_EQ(now.kxlWritten, before.kxlWritten);
    // Comparing inside EXPECT_TRUE keeps two whole files out of the failure message.
    EXPECT_TRUE(now.kxl == before.kxl) << "the KXL files differ";
    EXPECT_TRUE(now.csv == before.csv) << "the csv files differ";
}

// Looks in the folder itself and not below it, and matches the extension with its dot. A folder
// that does not exist gives an empty list, which the size checks in the tests are there to catch.
std::vector<std::string> filesIn(const std::string &folder, const std::string &extension)
{
    std::vector<std::string> files;
    if (fs::is_directory(folder))
        for (const auto &entry : fs::directory_iterator(folder))
            if (entry.path().extension() == extension)
                files.push_back(entry.path().string());
    // Directory iteration has no fixed order, so sorting gives the same sequence of runs each
    // time.
    std::sort(files.begin(), files.end());
    return files;
}

// Netlists written here for what the fixtures leave out: names the KXL reader would refuse, a pin
// in two nets, a net name met again, pins past 64, a part's pin 1 twice.
const char kOrcadOdd[] = R"(( { OrCAD PCB II Netlist Format }
 ( 0001 DIP14 U 1 74LS00
  ( 1 A_IN )
  ( 2 B_IN )
  ( - OUT )
  ( 3 END_PART_LIST )
  ( 65 A_IN )
  ( 100 VCC )
  ( 01 GND )
 )
 ( 0002 DIP14 DESIGN 74LS00
  ( 7 GND )
 )
 ( 0003 RC05 R1 ;
  ( 1 OUT )
  ( 2 VCC )
  ( 2 GND )
  ( 1 OUT )
 )
 ( 0004 RC05 R1 10K
  ( 3 VCC )
  ( 1 B_IN )
 )
 ( 0005 RC05 R"2 10K
  ( 3 VCC )
 )
 ( 0006 RC05 R3 "q"
  ( 3 NET"Q )
  ( 4 , )
  ( 5 ; )
  ( 6 NETLIST )
  ( 64 GND )
  ( 64 VCC )
 )
)
)";

// R2 pin 2 stands twice in N1 and once in N2, with RES in one and CAP in the other, and R6 pin A1
// is in both nets as well. One line has no net name, one has no reference, and some pins are not
// numbers.
const char kNdfOdd[] = R"(N1:SIG:RES:R:R1:1:A:S:IO:P;
N1:SIG:RES:R:R2:2:A:S:IO:P;
N1:SIG:RES:R:R2:2:A:S:IO:P;
N2:SIG:CAP:R:R2:2:A:S:IO:P;
:SIG:CAP:R:R3:2:A:S:IO:P;
N3:SIG:"A B":R:R4:-:A:S:IO:P;
N3:SIG:IC:R::7:A:S:IO:P;
N4:SIG:@,:R:R5:x:A:S:IO:P;
"N 5":SIG:IC:R:R6:1:A:S:IO:P;
N1:SIG:RES:R:R6:A1:A:S:IO:P;
N2:SIG:RES:R:R6:A1:A:S:IO:P;
N2:SIG:RES:R:R6:99:A:S:IO:P;
)";

// U1 is listed twice with different values. Two pins share the name A, and the pin numbered "-" is
// named 1, which is also the number of another pin. U1 pin 1 is in both N1 and N2, and N1 comes
// back as the third net with a node of another device.
const char kKicadOdd[] = R"((export (version "E")
  (components
    (comp (ref "U1") (value "IC") (libsource (lib "L") (part "Q")))
    (comp (ref "U2") (value ";") (libsource (lib "L") (part "Q")))
    (comp (ref "U1") (value "again") (libsource (lib "L") (part "Q"))))
  (libparts
    (libpart (lib "L") (part "Q")
      (pins
        (pin (num "1") (name "A") (type "input"))
        (pin (num "2") (name "A") (type "output"))
        (pin (num "70") (name "~") (type "BiDi"))
        (pin (num "-") (name "1") (type "passive")))))
  (nets
    (net (code "1") (name "N1")
      (node (ref "U1") (pin "1"))
      (node (ref "U1") (pin "2")))
    (net (code "2") (name "N2")
      (node (ref "U1") (pin "1"))
      (node (ref "U1") (pin "70"))
      (node (ref "U1") (pin "-")))
    (net (code "3") (name "N1")
      (node (ref "U2") (pin "2")))
    (net (code "4") (name "NET_LIST")
      (node (ref "U2") (pin "1")))))
)";

} // namespace

TEST(KxlOutput, ConsoleConvertersWriteTheReferenceFilesOfEveryFixtureAndRealNetlist)
{
    const std::string netreaders = std::string(NETCONV_SOURCE_TOP) + "/cad/netreaders/tests/data";
    const std::string netconv = std::string(NETCONV_SOURCE_TOP) + "/cad/netconv/tests/data";
    ScratchDir written;
    writeFile(written.file("odd.net"), kOrcadOdd);
    writeFile(written.file("odd.csv"), kNdfOdd);
    writeFile(written.file("odd_kicad.net"), kKicadOdd);

    std::vector<std::string> orcad = filesIn(netreaders, ".net");
    orcad.push_back(written.file("odd.net"));
    std::vector<std::string> ndf = filesIn(netreaders, ".csv");
    ndf.push_back(written.file("odd.csv"));
    std::vector<std::string> kicad = filesIn(netconv, ".net");
    for (const std::string &f : filesIn(std::string(QV_SHARED_DATA_DIR) + "/netlists", ".net"))
        kicad.push_back(f);
    kicad.push_back(written.file("odd_kicad.net"));
    // The odd netlist is added whatever the folders hold, so 3 here means that at least two
    // fixtures were found. Without these checks a mistyped folder would leave the loops with
    // almost nothing to compare.
    ASSERT_GE(orcad.size(), 3u);
    ASSERT_GE(ndf.size(), 2u);
    ASSERT_GE(kicad.size(), 3u);

    for (const std::string &f : orcad)
        expectSameOutput(NETCONV_KELVASH, f, true);
    for (const std::string &f : ndf)
        expectSameOutput(NETCONV_MURDANE, f, true);
    // vorsel runs without -x, so no csv file is asked for here.
    for (const std::string &f : kicad)
        expectSameOutput(NETCONV_VORSEL, f, false);
}

namespace {

// corvanth copied beside a writer, driven as a host drives it.
struct EdifRun {
    // Messages are kept one by one in the order of the calls, so a changed order shows up as a
    // difference too.
    std::vector<std::string> messages;
    std::string kxl;
    int32_t result = -1;
};

// The user pointer is the vector given as messageUserData, which has to outlive the calls into the
// library. A null text is stored as an empty string so that the message still counts.
int keepMessage(void *user, const EngineMessage *m)
{
    static_cast<std::vector<std::string> *>(user)->push_back(m->text ? m->text : "");
    return 0;
}

EdifRun convertEdif(const std::string &writer, const std::string &input)
{
    ScratchDir dir;
    fs::copy_file(CORVANTH_LIBRARY, dir.file("libcorvanth.so"));
    fs::copy_file(writer, dir.file("libermadon.so"));
    EdifRun run;
    qvp::Library library;
    if (!library.load(dir.file("libcorvanth.so"))) {
        ADD_FAILURE() << library.errorText();
        return run;
    }
    auto init = library.resolveFunction<ConverterListEntry>("InitDll");
    auto write = library.resolveFunction<ConverterListEntry>("WriteNetList");
    auto exit = library.resolveFunction<ConverterPointerEntry>("ExitDll");
    EngineContext engine{};
    engine.messageCallback = keepMessage;
    engine.messageUserData = &run.messages;
    engine.verbosity = 5;
    // The context holds plain pointers into this string and the input string, so both must live
    // until the last call that uses the context.
    const std::string output = dir.file("out.kxl");
    ConverterContext context{};
    context.inputPath = input.c_str();
    context.outputPath = output.c_str();
    run.result = init(&context, &engine);
    // Writing needs a successful InitDll. ExitDll below is called either way, and result keeps the
    // code of the step that failed.
    if (run.result == 0)
        run.result = write(&context, &engine);
    exit(nullptr);
    // The function pointers resolved above come from this library, so they must not be called
    // after this.
    library.release(); // the writer it loaded stays loaded with it, as a host leaves it
    if (fs::exists(output))
        run.kxl = readFile(output);
    return run;
}

} // namespace

TEST(KxlOutput, EdifConverterWritesTheReferenceFileOfEveryFixture)
{
    std::vector<std::string> files = filesIn(std::string(NETCONV_SOURCE_TOP) + "/tests/data/edif", ".edf");
    for (const std::string &f : filesIn(std::string(QV_SHARED_DATA_DIR) + "/edif", ".edf"))
        files.push_back(f);
    ASSERT_GE(files.size(), 3u);
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        const EdifRun now = convertEdif(NETCONV_ERMADON, file);
        const EdifRun before = convertEdif(NETCONV_NLDB_WRITER, file);
        EXPECT_EQ(now.result, before.result);
        // Asks for an actual file from each fixture, so two runs that both wrote nothing do not
        // pass as equal.
        EXPECT_FALSE(now.kxl.empty());
        EXPECT_TRUE(now.kxl == before.kxl) << "the KXL files differ";
        EXPECT_EQ(now.messages, before.messages);
    }
}

namespace {

// A writer library loaded from a copy of its own.
struct Writer {
    // Declared ahead of library, so it is destroyed after it and the folder outlasts the loaded
    // file.
    ScratchDir dir;
    qvp::Library library;
    ConverterListEntry writeDevices = nullptr, writeNets = nullptr;
    // Two Writers live side by side in one process. Each loads its own copy from its own folder,
    // although both files have the same name.
    explicit Writer(const char *file)
    {
        fs::copy_file(file, dir.file("libermadon.so"));
        // Without the library there is no usable Writer, so construction fails; gtest reports the
        // escaping exception as a failure of the test.
        if (!library.load(dir.file("libermadon.so")))
            throw std::runtime_error(library.errorText());
        writeDevices = library.resolveFunction<ConverterListEntry>("WriteDeviceList");
        writeNets = library.resolveFunction<ConverterListEntry>("WriteNetList");
    }
};

struct WriteResult {
    int32_t devices = 0, nets = 0;
    std::vector<std::string> messages;
    std::string kxl, csv;
};

// Calls the device entry and then the net entry with one context, and returns what both left in
// the files. The context is reused between calls, with its output paths set anew each time.
WriteResult write(Writer &writer, ConverterContext &context, const std::string &folder)
{
    WriteResult r;
    EngineContext engine{};
    engine.messageCallback = keepMessage;
    engine.messageUserData = &r.messages;
    // Both writers get the same paths, so messages that quote them stay comparable. The context
    // points into these locals, so its output paths are valid only until this function returns.
    const std::string output = folder + "/out.kxl", csv = folder + "/out.csv";
    context.outputPath = output.c_str();
    context.csvPath = csv.c_str();
    context.flags |= CONVERTER_FLAG_CSV_PATH;
    r.devices = writer.writeDevices(&context, &engine);
    r.nets = writer.writeNets(&context, &engine);
    if (fs::exists(output))
        r.kxl = readFile(output);
    if (fs::exists(csv))
        r.csv = readFile(csv);
    // The next call writes to the same paths. A file left here would be read as its result if that
    // call wrote nothing.
    fs::remove(output);
    fs::remove(csv);
    return r;
}

} // namespace

// Netlists of few names drawn at random, so that references, nets and pins repeat and meet in every
// order: references and net names the KXL reader would refuse, pins named, numbered or both, pin
// numbers below and past 64, a pin in two nets, a net name met again. Each is written a second time
// with device words in its nodes (as the readers give them): nodes that hold their device's own
// reference text, named by the word or by another device's, by none or by none listed.
TEST(KxlOutput, WriterMatchesTheReferenceOnGeneratedNetlists)
{
    Writer now(NETCONV_ERMADON), before(NETCONV_NLDB_WRITER);
    ScratchDir dir;
    const std::vector<std::string> references = {"U1", "U2", "R1", "", "DESIGN", "C\"1", "U3", "part"};
    const std::vector<std::string> values = {"IC", "", ";", "74HC00", "END_PART_LIST"};
    const std::vector<std::string> nets = {"N1", "N2", "GND", "", "NETLIST", "VCC", "n1", ","};
    const std::vector<std::string> pins = {"1", "2", "3", "64", "65", "100", "", "-", "A1", "01", "7"};
    const std::vector<std::string> names = {"", "A", "B", "1", "-", "GND", "x\"y"};
    // The fixed seed makes one build draw the same netlists on each run, so a failing round can be
    // found again by its number.
    std::mt19937 random(158);
    const auto pick = [&](const std::vector<std::string> &from) { return from[random() % from.size()]; };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        NetlistArena arena;
        NetlistListHeader devices{}, netList{};
        const int deviceCount = 1 + static_cast<int>(random() % 8);
        for (int d = 0; d < deviceCount; ++d)
            AddDeviceToDeviceList(&devices, arena.CreateDevice(pick(references).c_str(), pick(values).c_str(),
                                                               pick(values).c_str(), "", pick(values).c_str(), ""));
        // Taken from the finished list, so that an index here is the position of the device in
        // that list. The device words below are that position plus one.
        std::vector<NetlistDevice *> listed;
        for (auto *d = static_cast<NetlistDevice *>(devices.head); d; d = d->next)
            listed.push_back(d);
        std::vector<std::pair<NetlistNode *, uint32_t>> words;
        // pick returns a temporary string, so text for a sharing node is first put in the arena,
        // where it lasts as long as the node.
        const auto kept = [&](const std::string &text) { return arena.KeepText(text.data(), text.size()); };
        const int netCount = 1 + static_cast<int>(random() % 10);
        for (int n = 0; n < netCount; ++n) {
            NetlistNet *net = arena.CreateNet(pick(nets).c_str(), nullptr, "");
            AddNetToNetList(&netList, net);
            const int nodes = static_cast<int>(random() % 12);
            for (int k = 0; k < nodes; ++k) {
                const int32_t direction = static_cast<int32_t>(random() % 5);
                const uint32_t d = static_cast<uint32_t>(random() % listed.size());
                // The four choices are the word of device d, no device, the word of any listed
                // device, and a word past the end of the list, which holds at most 8 devices. With
                // d = 2 they are 3, 0, some number from 1 to the list size, and 1000.
                const uint32_t word[4] = {d + 1, 0, static_cast<uint32_t>(random() % listed.size()) + 1, 1000};
                // Half of the nodes draw their own reference, which may belong to no device or to
                // another than the word names. The other half take the reference text of device d
                // itself.
                NetlistNode *node = random() % 2 ? arena.CreateNode(pick(references).c_str(), pick(names).c_str(),
                                                                    pick(pins).c_str(), direction)
                                                 : arena.NodeSharing(listed[d]->reference, kept(pick(names)),
                                                                     kept(pick(pins)), direction);
                // A node that the net does not take is handed back to the arena and gets no entry
                // in words, so no word is set on it later.
                if (NetAddNodeLinked(net, node))
                    words.emplace_back(node, word[random() % 4]);
                else
                    arena.GiveBack(node);
            }
        }
        ConverterContext context{};
        // No file of this name is created: the writers get the netlist through the lists in the
        // context, and this is only the path they are told.
        const std::string input = dir.file("board" + std::to_string(round) + ".net");
        context.inputPath = input.c_str();
        context.devices = &devices;
        context.nets = &netList;
        const WriteResult a = write(now, context, dir.path);
        const WriteResult b = write(before, context, dir.path);
        EXPECT_EQ(a.devices, b.devices);
        EXPECT_EQ(a.nets, b.nets);
        EXPECT_EQ(a.messages, b.messages);
        EXPECT_TRUE(a.kxl == b.kxl) << a.kxl << "\n---\n" << b.kxl;
        EXPECT_TRUE(a.csv == b.csv) << a.csv << "\n---\n" << b.csv;
        // The words are set after both runs above, so b is the reference output for nodes without
        // them. The third run must give the same output, which shows that a word that is absent,
        // out of range or at odds with the reference text changes nothing.
        for (const auto &[node, word] : words)
            SetNetlistNodeDevice(node, word);
        const WriteResult c = write(now, context, dir.path);
        EXPECT_EQ(c.devices, b.devices);
        EXPECT_EQ(c.nets, b.nets);
        EXPECT_EQ(c.messages, b.messages);
        EXPECT_TRUE(c.kxl == b.kxl) << "with device words\n" << c.kxl << "\n---\n" << b.kxl;
        EXPECT_TRUE(c.csv == b.csv) << "with device words\n" << c.csv << "\n---\n" << b.csv;
        // Nets go before devices, because sharing nodes were made with the reference text of the
        // devices.
        arena.ReleaseNets(&netList);
        arena.ReleaseDevices(&devices);
    }
}
