// KiCad reader: both passes over small netlists written for each case.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kicad_reader.h"
#include "netconv_test_support.h"

using namespace nctest;

namespace {

// Feeds netlist text to ReadKiCadDevices and then ReadKiCadNets and checks the lists, return
// values and printed messages they leave. readText writes the text to a scratch file, resets the
// shared tokenizer state, captures stdout and fills a Read. The tests query that Read through
// pins, netNames and nodes, which flatten the linked lists into strings so that a whole list
// compares in one expectation. The device pass comes first because the net pass takes pin names
// and directions from its device list. A Read serves one readText call, as a second would
// overwrite the list pointers its destructor frees.
struct Read {
    // Return values of the two passes: a count, or -1 when the pass failed.
    int devices = 0;
    int nets = 0;
    std::string out; // messages
    // Both headers are made by readText and owned here. They stay null when readText gives up
    // before creating them.
    NetlistListHeader *deviceList = nullptr;
    NetlistListHeader *netList = nullptr;

    // The destroy calls work through the headers, so the headers themselves are freed last.
    ~Read()
    {
        DestroyDeviceListStruct(deviceList);
        DestroyNetListStruct(netList);
        std::free(deviceList);
        std::free(netList);
    }
    NetlistDevice *device(const char *reference) const { return DeviceInDeviceList(deviceList, reference); }
    // Gives number:name:direction for each pin in list order, such as "2:B:3". An unknown device
    // and a device without a pin list both give an empty vector, so a test that must tell them
    // apart looks at device() as well.
    std::vector<std::string> pins(const char *reference) const
    {
        std::vector<std::string> result;
        NetlistDevice *d = device(reference);
        if (!d || !d->pins)
            return result;
        for (auto *p = static_cast<NetlistPin *>(d->pins->head); p; p = p->next)
            result.push_back(std::string(p->number) + ":" + p->name + ":" + std::to_string(p->direction));
        return result;
    }
    // Needs a Read that readText has filled, since the net list is followed without a null check.
    // Order and repeated names stay visible in the result.
    std::vector<std::string> netNames() const
    {
        std::vector<std::string> result;
        for (auto *n = static_cast<NetlistNet *>(netList->head); n; n = n->next)
            result.push_back(n->name);
        return result;
    }
    // Gives reference.pinNumber:pinName:direction for each node, in the order the net holds them.
    // A net that is not found gives an empty vector, the same as a net without nodes.
    std::vector<std::string> nodes(const char *net) const
    {
        std::vector<std::string> result;
        NetlistNet *n = NetInNetList(netList, net);
        for (NetlistNode *node = n ? n->nodes : nullptr; node; node = node->next)
            result.push_back(std::string(node->reference) + "." + node->pinNumber + ":" + node->pinName + ":" +
                             std::to_string(node->direction));
        return result;
    }
};

// Runs both passes over the text, as the front end does.
void readText(const std::string &text, Read &read)
{
    ScratchDir dir;
    writeFile(dir.file("in.net"), text);
    FILE *file = std::fopen(dir.file("in.net").c_str(), "r");
    // A fatal assertion leaves this function alone, so the calling test would go on with null
    // lists.
    ASSERT_NE(file, nullptr);
    // These settings live outside the Read and outlast a reading, so each text starts by setting
    // them anew. A line count left from the text before would shift the "Line:" numbers that the
    // tests expect.
    SetDelimiters(kKiCadDelimiters);
    SetCommentChar(CommentChar_None);
    ResetTokenizer();
    ResetLineCounter();
    read.deviceList = CreateDevList();
    read.netList = CreateDevList();
    testing::internal::CaptureStdout();
    read.devices = ReadKiCadDevices(file, read.deviceList);
    // Runs even when the device pass returned -1, so that a test sees the result of each pass.
    // MissingSectionsAreReported counts on it: without libparts the devices give -1 and the nets
    // still give 0.
    read.nets = ReadKiCadNets(file, read.netList, read.deviceList);
    std::fflush(stdout);
    read.out = testing::internal::GetCapturedStdout();
    std::fclose(file);
}

std::string netlist(const std::string &components, const std::string &libparts, const std::string &nets,
                    const std::string &design = "")
{
    return "(export (version D)\n  (design " + design + ")\n  (components\n" + components + ")\n  (libparts\n" +
           libparts + ")\n  (nets\n" + nets + "))\n";
}

// A passive pin reads back as direction 0 and the name ~ is kept as it is, so these two pins show
// up as "1:~:0" and "2:~:0".
const std::string kResistorPart = "(libpart (lib Device) (part R) (pins (pin (num 1) (name ~) (type passive)) "
                                  "(pin (num 2) (name ~) (type passive))))\n";

} // namespace

TEST(KiCadReader, DevicesSharingALibraryPartEachGetPins)
{
    Read read;
    readText(netlist("(comp (ref R1) (value 1k) (libsource (lib Device) (part R)))\n"
                     "(comp (ref R2) (value 2k) (libsource (lib Device) (part R)))\n",
                     kResistorPart, "(net (code 1) (name N) (node (ref R1) (pin 1)) (node (ref R2) (pin 2)))"),
             read);
    EXPECT_EQ(read.devices, 2);
    EXPECT_EQ(read.pins("R1"), (std::vector<std::string>{"1:~:0", "2:~:0"}));
    EXPECT_EQ(read.pins("R2"), read.pins("R1"));
    // The texts of the two pin lists are equal, so comparing the pointers is what shows that the
    // lists are separate.
    EXPECT_NE(read.device("R1")->pins, read.device("R2")->pins) << "each device owns its copy";
    EXPECT_EQ(read.nodes("N"), (std::vector<std::string>{"R1.1:~:0", "R2.2:~:0"}));
    // The part name of the libsource goes to part, while type stays an empty string.
    EXPECT_STREQ(read.device("R2")->part, "R");
    EXPECT_STREQ(read.device("R2")->type, "");
}

// U1 asks for SN74, which is the second alias of the library part Main. U2 asks for a part that no
// entry names, and is still listed, with a null pin list.
TEST(KiCadReader, LibraryPartFoundByAliasAndPinTypes)
{
    Read read;
    readText(netlist("(comp (ref U1) (value Buf) (libsource (lib L) (part SN74)))\n"
                     "(comp (ref U2) (value Buf2) (libsource (lib L) (part Other)))\n",
                     "(libpart (lib L) (part Main) (aliases (alias X) (alias SN74))\n"
                     "  (pins (pin (num 1) (name A) (type passive)) (pin (num 2) (name B) (type BiDi))\n"
                     "        (pin (num 3) (name C) (type bidirectional)) (pin (num 4) (name D) (type Input))\n"
                     "        (pin (num 5) (name E) (type input)) (pin (num 6) (name F) (type output))\n"
                     "        (pin (num 7) (type input) (name G)) (pin (num 8) (name H) (type input) (x))\n"
                     "        (pin (num 9) (name \"I J\") (type \"output\"))))",
                     ""),
             read);
    // Types are matched by case: "input" gives 1 but "Input" falls back to 0, while "BiDi" and
    // "bidirectional" both give 3. Pin 7 has its type ahead of its name and pin 8 carries an extra
    // entry, so both are missing here. Quotes around the name and type of pin 9 make no
    // difference.
    EXPECT_EQ(read.pins("U1"), (std::vector<std::string>{"1:A:0", "2:B:3", "3:C:3", "4:D:0", "5:E:1", "6:F:2",
                                                         "9:I J:2"}))
        << "pin entries not in the positional form are passed over";
    EXPECT_TRUE(read.pins("U2").empty());
    EXPECT_EQ(read.device("U2")->pins, nullptr);
}

// The names hold parentheses and spaces, which would split an unquoted word. "/A x" and "/A y"
// differ only after the space, so names cut there would fall together.
TEST(KiCadReader, NetNamesStayWholeAndRepeatedNodesAreStoredOnce)
{
    Read read;
    readText(netlist("(comp (ref R1) (value 1k) (libsource (lib Device) (part R)))\n", kResistorPart,
                     "(net (code 1) (name \"Net-(R1-Pad1)\") (node (ref R1) (pin 1)) (node (ref R1) (pin 1)))\n"
                     "(net (code 2) (name \"/A x\") (node (ref R1) (pin 2)))\n"
                     "(net (code 3) (name \"/A y\") (node (ref R9) (pin 2)))\n"
                     "(net (code 4) (name /plain))\n"
                     "(net (code 5) (node (ref R1) (pin 2)))\n"),
             read);
    // Five net entries give four nets: the one without a name is dropped, and the one without
    // nodes counts.
    EXPECT_EQ(read.nets, 4);
    EXPECT_EQ(read.netNames(), (std::vector<std::string>{"Net-(R1-Pad1)", "/A x", "/A y", "/plain"}));
    EXPECT_EQ(read.nodes("Net-(R1-Pad1)"), std::vector<std::string>{"R1.1:~:0"});
    // R9 is not among the components, so there is no pin to take from: the node is kept with an
    // empty pin name and direction 0.
    EXPECT_EQ(read.nodes("/A y"), std::vector<std::string>{"R9.2::0"}) << "a node of an unknown device";
}

// The words ref, value, name and nets appear in nested entries, in quoted text and in the design
// section, where they must not be taken for the fields of a component or the start of a section.
TEST(KiCadReader, KeywordsActOnlyInTheirPlace)
{
    Read read;
    readText(netlist("(comp (ref R1) (value 10k@50V) (fields (field (name value) 5)) (libsource (part R))\n"
                     "  (property (name \"Sheetfile\") (value \"x.kicad_sch\")))\n"
                     "(comp (ref \"R 2\") (libsource (lib Device) (part R) (value 3)) (ref R2b))\n"
                     "(comp (value \"4k7\") (description \"(ref X1)\"))\n"
                     "(comp (ref \"Q\\\"1\") (value \"\"))\n",
                     kResistorPart, "(net (code 1) (name N) (node (ref R1) (pin 2)))\n",
                     "(sheet (title_block (title \"nets (components)\") (title nets) (comment (value nets))))"),
             read);
    // Four entries give two devices. The second has a value only inside its libsource, and the
    // third has a ref only inside quoted text, so neither has both fields.
    ASSERT_EQ(read.devices, 2) << read.out;
    NetlistDevice *r1 = read.device("R1");
    ASSERT_NE(r1, nullptr);
    EXPECT_STREQ(r1->value, "10k@50V");
    EXPECT_STREQ(r1->part, "R");
    EXPECT_EQ(read.device("R2b"), nullptr) << "no value: no device";
    // The escaped quote is part of the reference. The empty quoted value counts as given, unlike a
    // value that is absent.
    NetlistDevice *q1 = read.device("Q\"1");
    ASSERT_NE(q1, nullptr);
    EXPECT_STREQ(q1->value, "");
    EXPECT_EQ(read.netNames(), std::vector<std::string>{"N"});
}

TEST(KiCadReader, MissingSectionsAreReported)
{
    struct Case {
        std::string text;
        int devices, nets;
        std::string message;
    };
    // The passes fail separately: -1 means a section the pass needs was not found, while 0 means
    // it was found and empty. In the last case the sections are there, but the outer list is not
    // an export, so they do not count.
    const std::vector<Case> cases = {
        {"(export (version D) (design))\n", -1, -1, "Section \"components\" not found."},
        {"(export (components (comp (ref R1) (value 1k))) (nets))\n", -1, 0, "Section \"libparts\" not found."},
        {"(export (components) (libparts))\n", 0, -1, "Section \"nets\" not found."},
        {"(design (components (comp (ref R1) (value 1k))) (libparts) (nets))\n", -1, -1,
         "Section \"components\" not found."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Read read;
        readText(c.text, read);
        EXPECT_EQ(read.devices, c.devices);
        EXPECT_EQ(read.nets, c.nets);
        EXPECT_NE(read.out.find("Error,   - Line:"), std::string::npos) << read.out;
        EXPECT_NE(read.out.find(c.message), std::string::npos) << read.out;
    }
    Read read;
    readText("(export (components (comp (ref R1) (value 1k))) (nets))\n", read);
    // A failed pass does not clear its list, so a caller has to go by the return value and not by
    // the count.
    EXPECT_EQ(read.deviceList->count, 1) << "devices found before the missing libparts stay";
    EXPECT_EQ(read.device("R1")->pins, nullptr);
}

TEST(KiCadReader, DamagedFilesEndCleanly)
{
    // every prefix of a real netlist, and the same with parentheses and quotes broken
    const std::string text = readFile(dataFile("demo_version_e.net"));
    // Steps of 97 bytes put the cuts at changing places within words and entries without reading
    // the file once for each length.
    for (size_t length = 0; length < text.size(); length += 97) {
        std::string cut = text.substr(0, length);
        Read read;
        readText(cut, read);
        EXPECT_LE(read.deviceList->count, 4);
        std::string broken = cut;
        // Looks at each 13th byte and changes it only when it is a closing parenthesis or a quote,
        // so lists stay open and quoted text starts or ends in odd places.
        for (size_t i = 0; i < broken.size(); i += 13)
            if (broken[i] == ')' || broken[i] == '"')
                broken[i] = '(';
        Read other;
        // No result is expected here: the check is that both passes return and the lists can still
        // be destroyed.
        readText(broken, other);
    }
    // a quoted value has no length limit; an unquoted word longer than the token is refused (it
    // would be cut there), and nets left open at the end of the file are a cut file
    Read huge;
    // The components and the empty libparts are complete, so the device pass succeeds. Of the 2000
    // parentheses opened inside the net only a few are closed, so the net pass meets the end of
    // the file.
    readText("(export (components (comp (ref R1) (value \"" + std::string(3000, 'v') +
                 "\"))) (libparts) (nets (net (name \"n\")" + std::string(2000, '(') + ")))",
             huge);
    ASSERT_EQ(huge.devices, 1);
    EXPECT_EQ(std::string(static_cast<NetlistDevice *>(huge.deviceList->head)->value), std::string(3000, 'v'));
    EXPECT_EQ(huge.nets, -1);
    EXPECT_NE(huge.out.find("Error,   - Line:1  -Unexpected end of file in section \"nets\"."), std::string::npos)
        << huge.out;
    Read longWord;
    readText("(export (components (comp (ref " + std::string(3000, 'R') + ") (value 1k))) (libparts) (nets))", longWord);
    EXPECT_EQ(longWord.devices, -1);
    EXPECT_NE(longWord.out.find("Error,   - Line:1  -Word longer than 515 characters."), std::string::npos)
        << longWord.out;
}

TEST(KiCadReader, CrLfFileReadsAsLf)
{
    std::string text = readFile(dataFile("demo_version_d.net"));
    std::string crlf;
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    Read lf, dos;
    readText(text, lf);
    readText(crlf, dos);
    EXPECT_EQ(dos.devices, lf.devices);
    EXPECT_EQ(dos.netNames(), lf.netNames());
    EXPECT_EQ(dos.nodes("/Data bus A"), lf.nodes("/Data bus A"));
    // Fixes the LF reading to known nodes, so that two readings that are equal but empty do not
    // pass.
    EXPECT_EQ(lf.nodes("/Data bus A"), (std::vector<std::string>{"U1.4:Y:0", "U2.1:PA0:3"}));
}

TEST(KiCadReader, NothingMayFollowTheNetlist)
{
    const std::string one = netlist("(comp (ref R1) (value 1k) (libsource (part R)))\n", kResistorPart,
                                    "(net (code 1) (name N1) (node (ref R1) (pin 1)))\n");
    const std::string demo = readFile(dataFile("demo_version_e.net"));
    struct Case {
        const char *name;
        std::string text;
        std::string message; // empty: the file reads
    };
    const std::vector<Case> cases = {
        {"a second netlist", one + one, "Error,   - Line:12  -End of file expected, found \"(\"\n"},
        {"two real netlists in one file", demo + demo, "End of file expected, found \"(\"\n"},
        {"a word", one + "\n junk\n", "Error,   - Line:13  -End of file expected, found \"junk\"\n"},
        {"a closing parenthesis", one + ")", "Error,   - Line:12  -End of file expected, found \")\"\n"},
        {"quoted text", one + "\"x\"", "End of file expected, found \"\"\"\n"},
        {"white space", one + " \r\n\t\n", ""},
        {"a DOS end-of-file byte", one + "\x1a", ""},
        {"a byte-order mark before the netlist", "\xEF\xBB\xBF" + one, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Read read;
        readText(c.text, read);
        if (c.message.empty()) {
            EXPECT_EQ(read.devices, 1) << read.out;
            EXPECT_EQ(read.nets, 1) << read.out;
            EXPECT_EQ(read.nodes("N1"), std::vector<std::string>{"R1.1:~:0"});
        } else {
            // Trailing text fails the net pass, even though the nets ahead of it are complete. The
            // device result is left open here.
            EXPECT_EQ(read.nets, -1);
            EXPECT_NE(read.out.find(c.message), std::string::npos) << read.out;
        }
    }
}

// A part of many pins: each node gets the name and direction of the first pin of its number, as
// in a small part, a number the part lacks gives an empty name, and two devices of the part keep
// their own pins.
TEST(KiCadReader, NodesOfAPartOfManyPinsFindTheirPins)
{
    std::string pins;
    for (int p = 1; p <= 40; ++p)
        pins += "(pin (num " + std::to_string(p) + ") (name P" + std::to_string(p) + ") (type " +
                (p % 2 ? "input" : "output") + "))";
    // A second pin 7 at the end of the list, with another name and direction. A lookup in which
    // the last entry wins would give AGAIN and 3 in place of P7 and 1.
    pins += "(pin (num 7) (name AGAIN) (type BiDi))";
    std::string nodes;
    for (const char *pin : {"40", "7", "1", "99"})
        nodes += std::string("(node (ref U1) (pin ") + pin + "))";
    nodes += "(node (ref U2) (pin 7))";
    Read read;
    readText(netlist("(comp (ref U1) (value IC) (libsource (lib L) (part BIG)))\n"
                     "(comp (ref U2) (value IC) (libsource (lib L) (part BIG)))\n",
                     "(libpart (lib L) (part BIG) (pins " + pins + "))\n", "(net (code 1) (name N1) " + nodes + ")"),
             read);
    ASSERT_EQ(read.nets, 1) << read.out;
    // The repeated number is kept as a pin of its own: 40 pins and the second 7.
    ASSERT_EQ(read.pins("U1").size(), 41u) << read.out;
    // Odd pins are inputs (1) and even pins outputs (2), so pin 40 gives P40 and 2. Pin 99 does
    // not exist and gives an empty name and 0.
    EXPECT_EQ(read.nodes("N1"),
              (std::vector<std::string>{"U1.40:P40:2", "U1.7:P7:1", "U1.1:P1:1", "U1.99::0", "U2.7:P7:1"}));
}
