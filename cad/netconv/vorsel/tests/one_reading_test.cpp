// The KiCad reader's one reading of both lists (ReadKiCadBoth) and its two passes against the
// reader as it was before them (reference_reader/): the same device and net lists (pins and nodes
// with their names and directions), results, messages with their lines and order, and the file
// left rewound, on the fixtures, the real netlists and netlists written here for the cases they
// lack: sections in other orders, missing and cut sections, a second netlist, refused tokens.
// The one reading runs on the heap and, as the program runs it, inside the run's arena, where its
// nodes share their texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kicad_reader.h"
#include "kicad_reader_before.h"
#include "netconv/converter_frontend.h"

namespace {

struct KiCadReading {
    const char *name;
    ReadDevicesPass devices;
    ReadNetsPass nets;
    ReadBothPasses both; // null: the two passes
    bool inArena;        // the records made in a NetlistModelArena, as the program makes them
};

const KiCadReading kBefore = {"before", kicad_before::ReadKiCadDevices, kicad_before::ReadKiCadNets, nullptr, false};
const KiCadReading kPasses = {"passes", ReadKiCadDevices, ReadKiCadNets, nullptr, false};
const KiCadReading kOnce = {"one reading", ReadKiCadDevices, ReadKiCadNets, ReadKiCadBoth, false};
const KiCadReading kOnceInArena = {"one reading in an arena", ReadKiCadDevices, ReadKiCadNets, ReadKiCadBoth, true};

std::string quoted(const char *s) { return s ? std::string("'") + s + "'" : std::string("null"); }

// Everything of the lists that the writer is handed, in list order.
std::string describeLists(const NetlistListHeader &devices, const NetlistListHeader &nets)
{
    std::ostringstream out;
    out << "devices " << devices.count << "\n";
    for (auto *d = static_cast<const NetlistDevice *>(devices.head); d; d = d->next) {
        out << quoted(d->reference) << " " << quoted(d->value) << " " << quoted(d->type) << " " << quoted(d->spare1)
            << " " << quoted(d->part) << " " << quoted(d->spare2) << ":";
        if (d->pins) {
            out << " [" << d->pins->count << "]";
            for (auto *p = static_cast<const NetlistPin *>(d->pins->head); p; p = p->next)
                out << " " << quoted(p->name) << "/" << quoted(p->number) << "/" << p->direction;
        }
        out << "\n";
    }
    out << "nets " << nets.count << "\n";
    for (auto *n = static_cast<const NetlistNet *>(nets.head); n; n = n->next) {
        out << quoted(n->name) << " " << (n->type ? "typed" : "untyped") << " " << quoted(n->extra) << ":";
        for (const NetlistNode *k = n->nodes; k; k = k->next)
            out << " " << quoted(k->reference) << "/" << quoted(k->pinName) << "/" << quoted(k->pinNumber) << "/"
                << k->direction;
        out << "\n";
    }
    return out.str();
}

// How the records hold their texts. Nodes that share texts must hold, for a reference that names a
// device, that device's own text (the first device of the reference), and for every other text one
// copy of each: the writer and the nets' node comparison go by the texts' addresses. Devices that
// share hold one copy of each value and part, and the devices of one libpart one chain of pins.
struct TextSharing {
    bool shared = false;      // two records hold one text, or a node holds a device's reference
    std::string keptTwice;    // a text that nodes hold in two copies, one of which is shared
    std::string notDevices;   // a reference of a device that a sharing node holds in a copy of its own
    bool pinsShared = false;  // two devices' pin lists begin with the same pin record
    std::string wrongWord;    // a node whose device word is not its device's place + 1 (0 for no device)
};

TextSharing sharingOf(const NetlistListHeader &devices, const NetlistListHeader &nets)
{
    TextSharing s;
    std::map<std::string, std::pair<const char *, uint32_t>> deviceText; // the first of each, place + 1
    std::map<const char *, int> holders; // records holding each address
    std::map<std::string, std::map<const char *, int>> copies[5]; // of each text, its addresses
    std::set<const void *> firstPins;
    uint32_t place = 0;
    for (auto *d = static_cast<const NetlistDevice *>(devices.head); d; d = d->next) {
        ++place;
        if (d->reference)
            deviceText.emplace(d->reference, std::make_pair(d->reference, place));
        if (d->pins && d->pins->head && !firstPins.insert(d->pins->head).second)
            s.pinsShared = true;
        for (int f : {3, 4}) {
            const char *text = f == 3 ? d->value : d->part;
            ++holders[text];
            ++copies[f][text ? text : "(null)"][text];
        }
    }
    for (auto *n = static_cast<const NetlistNet *>(nets.head); n; n = n->next)
        for (const NetlistNode *k = n->nodes; k; k = k->next) {
            const char *texts[3] = {k->reference, k->pinName, k->pinNumber};
            for (int f = 0; f < 3; ++f) {
                ++holders[texts[f]];
                ++copies[f][texts[f] ? texts[f] : "(null)"][texts[f]];
            }
            const auto device = deviceText.find(k->reference ? k->reference : "");
            const bool ofDevice = device != deviceText.end() && device->second.first == k->reference;
            if (ofDevice)
                s.shared = true;
            else if (device != deviceText.end() && s.notDevices.empty())
                s.notDevices = device->first;
            if (NetlistNodeDevice(k) != (ofDevice ? device->second.second : 0) && s.wrongWord.empty())
                s.wrongWord = k->reference ? k->reference : "(null)";
        }
    for (const auto &[text, count] : holders)
        s.shared = s.shared || count > 1;
    for (const auto &field : copies)
        for (const auto &[text, addresses] : field)
            if (addresses.size() > 1 && s.keptTwice.empty())
                s.keptTwice = text;
    return s;
}

struct ReadingOutcome {
    std::string lists, messages;
    int devicesRead = 0, netsRead = 0;
    long positionAfter = -1;
    bool netsBuilt = false;
    TextSharing sharing;
};

// What the front end does with the reader: the one reading when there is one and no debug lines
// are asked for, else the device pass; then the net pass unless the nets were built; the
// tokenizer reset after each. The device count line stands between the passes' messages.
ReadingOutcome readAsTheFrontEnd(const KiCadReading &reading, const std::string &path, bool debug)
{
    std::optional<NetlistModelArena> arena; // outlives the lists
    if (reading.inArena)
        arena.emplace();
    ReadingOutcome o;
    FILE *file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr) << path;
    if (!file)
        return o;
    NetlistListHeader devices{}, nets{};
    EXPECT_EQ(SetDelimiters(kKiCadDelimiters), 0);
    SetCommentChar(CommentChar_None);
    SetConverterDebug(debug);
    ResetTokenizer();
    ResetLineCounter();
    testing::internal::CaptureStdout();
    o.devicesRead = reading.both && !debug ? reading.both(file, &devices, &nets, &o.netsBuilt)
                                           : reading.devices(file, &devices);
    std::printf("-- device count %d\n", devices.count);
    ResetTokenizer();
    ResetLineCounter();
    o.netsRead = -9;
    if (o.devicesRead >= 0) {
        o.netsRead = o.netsBuilt ? nets.count : reading.nets(file, &nets, &devices);
        ResetTokenizer();
        ResetLineCounter();
    }
    std::fflush(stdout);
    o.messages = testing::internal::GetCapturedStdout();
    SetConverterDebug(0);
    o.positionAfter = std::ftell(file);
    o.lists = describeLists(devices, nets);
    o.sharing = sharingOf(devices, nets);
    DestroyDeviceListStruct(&devices);
    DestroyNetListStruct(&nets);
    std::fclose(file);
    return o;
}

std::string netlistOf(const std::string &components, const std::string &libparts, const std::string &nets)
{
    return "(export (version \"E\")\n  (design (source \"t.sch\") (tool \"t\"))\n  (components\n" + components +
           "  )\n  (libparts\n" + libparts + "  )\n  (libraries (library (logical \"L\") (uri \"l.lib\")))\n"
           "  (nets\n" + nets + "  ))\n";
}

// Parts sharing a library part, a part found by its alias, a second libpart of a part, a part of
// many pins with a number twice, references alike in their first bytes, a repeated reference, an
// empty reference, devices without a libpart or a value.
const char kComponents[] =
    "    (comp (ref \"R1\") (value \"10K\") (libsource (lib \"L\") (part \"R\")))\n"
    "    (comp (ref \"R2\") (value \"22K\") (footprint \"F\") (libsource (part \"R\")) (tstamps \"2\"))\n"
    "    (comp (ref \"U1\") (value \"MCU\") (libsource (lib \"L\") (part \"MCU\")))\n"
    "    (comp (ref \"CONNECTOR_A1\") (value \"HDR\") (libsource (part \"HDR\")))\n"
    "    (comp (ref \"CONNECTOR_A2\") (value \"HDR\") (libsource (part \"HDR2\")))\n"
    "    (comp (ref \"R1\") (value \"again\") (libsource (part \"C\")))\n"
    "    (comp (ref \"\") (value \"empty\") (libsource (part \"C\")))\n"
    "    (comp (ref X9) (value nolib) (libsource (part NONE)))\n"
    "    (comp (ref \"NOVALUE\"))\n";

std::string libparts()
{
    std::string mcu = "    (libpart (lib \"L\") (part \"MCU\")\n      (pins\n";
    for (int i = 1; i <= 40; ++i)
        mcu += "        (pin (num \"" + std::to_string(i) + "\") (name \"P" + std::to_string(i) +
               "\") (type \"" + (i % 3 ? "input" : "BiDi") + "\"))\n";
    mcu += "        (pin (num \"7\") (name \"SECOND7\") (type \"output\"))))\n";
    return "    (libpart (lib \"L\") (part \"R\") (pins (pin (num \"1\") (name \"~\") (type \"passive\"))\n"
           "      (pin (num \"2\") (name \"B\") (type \"input\"))))\n" +
           mcu +
           "    (libpart (part \"HDR\") (aliases (alias \"HDR2\"))\n"
           "      (pins (pin (num \"1\") (name \"P\") (type \"BiDi\")) (pin (num 2) (name Q) (type output))))\n"
           "    (libpart (part \"C\") (pins (pin (num \"1\") (name \"C1\") (type \"input\"))))\n"
           "    (libpart (part \"R\") (pins (pin (num \"1\") (name \"again\") (type \"output\"))))\n";
}

const char kNets[] =
    "    (net (code \"1\") (name \"GND\") (node (ref \"R1\") (pin \"1\")) (node (ref \"U1\") (pin \"7\"))\n"
    "      (node (ref \"U1\") (pin \"40\") (pintype \"input\")) (node (ref \"U1\") (pin \"99\"))\n"
    "      (node (ref \"R1\") (pin \"1\")))\n"
    "    (net (code \"2\") (name \"/bus(0)-x\") (node (ref \"CONNECTOR_A1\") (pin \"1\"))\n"
    "      (node (ref \"CONNECTOR_A2\") (pin \"2\")) (node (ref \"CONNECTOR_A3\") (pin \"1\"))\n"
    "      (node (ref \"\") (pin \"1\")) (node (ref \"X9\") (pin \"1\")) (node (ref \"NOPE\") (pin \"1\")))\n"
    "    (net (code 3) (name plain) (node (pin \"2\") (ref \"R2\")) (node (ref \"R2\")) (node (pin 1)))\n"
    "    (net (code 4) (node (ref \"R1\") (pin \"2\")) (name \"late\") (node (ref \"R1\") (pin \"2\")))\n"
    "    (net (code 5) (name \"a \\\"q\\\" b\") (node (ref \"U1\") (pin \"1\")) (node (ref \"U1\") (pin \"1\")))\n";

// The bytes of a text that holds NUL bytes.
template <size_t N>
std::string bytes(const char (&text)[N])
{
    return std::string(text, N - 1);
}

// Enough devices for a look-up table of two thousand slots, which is filled group by group:
// references alike in their first bytes, references repeated far down the list with another part
// (the first of a reference must be found), nodes naming them out of order.
std::string manyDevices()
{
    constexpr int kDevices = 800;
    const auto ref = [](int i) { return (i % 7 ? "D" : "CONNECTOR_") + std::to_string(i); };
    std::string comps, nets;
    for (int i = 0; i < kDevices; ++i)
        comps += "(comp (ref " + ref(i) + ") (value v) (libsource (part " + (i % 2 ? "R" : "HDR") + ")))\n";
    for (int i = 0; i < kDevices; i += 97)
        comps += "(comp (ref " + ref(i) + ") (value again) (libsource (part C)))\n";
    for (int k = 0; k < kDevices / 3; ++k) {
        const int i = k * 613 % kDevices;
        nets += "(net (name N" + std::to_string(k) + ") (node (ref " + ref(i) + ") (pin 1)) (node (ref " +
                ref((i * 7 + 3) % kDevices) + ") (pin 2)))\n";
    }
    return netlistOf(comps, libparts(), nets);
}

// Netlists for the cases the fixtures lack; each is read by every reading.
std::vector<std::string> madeNetlists()
{
    const std::string c = kComponents, l = libparts(), n = kNets;
    const std::string good = netlistOf(c, l, n);
    std::string crlf;
    for (char ch : good)
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    const std::string section[3] = {"  (components\n" + c + "  )\n", "  (libparts\n" + l + "  )\n",
                                    "  (nets\n" + n + "  )\n"};
    const auto ordered = [&](int a, int b, int d) {
        return "(export (version \"D\")\n" + section[a] + section[b] + section[d] + ")\n";
    };
    const std::string word600(600, 'w');
    const std::string longA = "L" + std::string(70000, 'x'), longB = "L" + std::string(70100, 'x');
    std::vector<std::string> made = {
        good,
        "\xEF\xBB\xBF" + good,
        crlf,
        good + "\x1a",
        good + "\n\n",
        good + "(export (version \"E\"))\n",
        good + "junk\n",
        // sections in other orders, missing sections
        ordered(1, 0, 2),
        ordered(2, 0, 1),
        ordered(0, 2, 1),
        ordered(2, 1, 0),
        "(export\n" + section[0] + section[2] + ")\n",
        "(export\n" + section[0] + section[1] + ")\n",
        "(export\n" + section[1] + section[2] + ")\n",
        // two export entries; words and entries around and before them; a nets entry out of place
        "(export\n" + section[0] + ")\n(export\n" + section[1] + section[2] + ")\n",
        "(export\n" + section[0] + section[1] + ")\n(export (nets (net (name \"second\") (node (ref \"R1\") (pin \"1\")))))\n",
        "word (other (x \"(\")) \"(export\" (export\n  (design (nets (net (name \"fake\"))))\n" + section[0] +
            section[1] + section[2] + ")\n",
        // cut files
        good.substr(0, good.find("(comp (ref \"U1\")") + 8),
        good.substr(0, good.find("(comp (ref \"U1\")") + 15),
        good.substr(0, good.find("(part \"HDR\")")),
        good.substr(0, good.find("(name plain)")),
        good.substr(0, good.find("(name plain)") + 11),
        good.substr(0, good.rfind(")")),
        good.substr(0, good.rfind("\"")),
        "",
        "(",
        "(export (components",
        // refused tokens: a NUL byte in a word, in a quoted text, a word longer than a token
        netlistOf(c, l, n + bytes("    (net (name \"Z\") (node (ref R\0001) (pin 1)))\n")),
        netlistOf(bytes("    (comp (ref \"A\0\") (value v))\n") + c, l, n),
        netlistOf(c, l, n + bytes("    (net (name \"Z\0\") (node (ref R1) (pin 1)))\n")),
        netlistOf(c, l, n + "    (net (name " + word600 + ") (node (ref R1) (pin 1)))\n"),
        netlistOf(c, l + "    (libpart (part " + word600 + "))\n", n),
        good.substr(0, good.find("(libraries")) + "(libraries " + word600 + ")\n  (nets\n" + n + "  ))\n",
        // quoted references longer than any length a lookup slot holds
        netlistOf(c + "    (comp (ref \"" + longA + "\") (value v) (libsource (part \"R\")))\n" +
                      "    (comp (ref \"" + longB + "\") (value v) (libsource (part \"C\")))\n",
                  l,
                  n + "    (net (name \"LONG\") (node (ref \"" + longB + "\") (pin \"1\")) (node (ref \"" + longA +
                      "\") (pin \"1\")) (node (ref \"" + longA.substr(1) + "\") (pin \"1\")))\n"),
        manyDevices(),
    };
    return made;
}

std::vector<std::string> inputsIn(const std::filesystem::path &scratch)
{
    std::vector<std::string> files;
    const std::filesystem::path top = VORSEL_SOURCE_TOP;
    for (const auto &folder : {top / "cad/netconv/tests/data", top / "cad/netreaders/tests/data",
                               std::filesystem::path(QV_SHARED_DATA_DIR) / "netlists"}) {
        std::error_code ec;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(folder, ec))
            if (entry.is_regular_file() && entry.file_size() < (4u << 20))
                files.push_back(entry.path().string());
    }
    int i = 0;
    for (const std::string &text : madeNetlists()) {
        const std::string path = (scratch / ("made" + std::to_string(i++) + ".net")).string();
        std::ofstream(path, std::ios::binary) << text;
        files.push_back(path);
    }
    return files;
}

// A scratch folder of this process's own: two test runs at once (two build trees) never share it.
std::filesystem::path scratchFolder(const std::string &name)
{
    return std::filesystem::path(testing::TempDir()) / (name + "." + std::to_string(::getpid()));
}

TEST(KiCadOneReading, BuildsWhatTheReaderBeforeBuiltOnEveryInput)
{
    const std::filesystem::path scratch = scratchFolder("vorsel_one_reading");
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    int readWhole = 0, readOnce = 0, shared = 0, pinsShared = 0;
    for (const std::string &path : inputsIn(scratch)) {
        for (bool debug : {false, true}) {
            SCOPED_TRACE(path + (debug ? " with debug lines" : ""));
            const ReadingOutcome before = readAsTheFrontEnd(kBefore, path, debug);
            for (const KiCadReading *reading : {&kPasses, &kOnce, &kOnceInArena}) {
                SCOPED_TRACE(reading->name);
                const ReadingOutcome now = readAsTheFrontEnd(*reading, path, debug);
                EXPECT_EQ(now.devicesRead, before.devicesRead);
                EXPECT_EQ(now.netsRead, before.netsRead);
                EXPECT_EQ(now.messages, before.messages);
                EXPECT_EQ(now.lists, before.lists);
                EXPECT_EQ(now.sharing.wrongWord, "") << "a node's device word";
                EXPECT_EQ(now.positionAfter, 0);
                EXPECT_EQ(before.positionAfter, 0);
                // The one reading builds the nets of every file whose net pass reports nothing (and
                // no debug lines are asked for); what the net pass reports comes after the count.
                const bool netPassSilent =
                    before.devicesRead >= 0 && before.netsRead >= 0 &&
                    before.messages.substr(before.messages.find("-- device count")).find('\n') + 1 ==
                        before.messages.size() - before.messages.find("-- device count");
                if (reading->both) {
                    EXPECT_EQ(now.netsBuilt, netPassSilent && !debug);
                    readOnce += now.netsBuilt;
                }
                // Only the one reading in an arena shares texts, and then each kept once (its
                // devices share also when the nets are left to the net pass, whose nodes do not).
                if (reading == &kOnceInArena) {
                    pinsShared += now.sharing.pinsShared;
                    if (now.netsBuilt) {
                        EXPECT_EQ(now.sharing.keptTwice, "");
                        EXPECT_EQ(now.sharing.notDevices, "");
                        shared += now.sharing.shared;
                    }
                } else {
                    EXPECT_FALSE(now.sharing.shared) << "records with texts of their own";
                    EXPECT_FALSE(now.sharing.pinsShared) << "pins of their own";
                }
            }
            if (before.netsRead >= 0 && !debug)
                ++readWhole;
        }
    }
    // good netlists of several kinds were among the inputs
    EXPECT_GE(readWhole, 10);
    EXPECT_GE(readOnce, 20);
    EXPECT_GE(shared, 10);
    EXPECT_GE(pinsShared, 10);
    std::filesystem::remove_all(scratch);
}

TEST(KiCadOneReading, LeavesListsThatHoldRecordsToThePasses)
{
    const std::filesystem::path scratch = scratchFolder("vorsel_one_reading_kept");
    std::filesystem::create_directories(scratch);
    const std::string path = (scratch / "in.net").string();
    std::ofstream(path, std::ios::binary) << netlistOf(kComponents, libparts(), kNets);
    FILE *file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    SetDelimiters(kKiCadDelimiters);
    SetCommentChar(CommentChar_None);
    ResetTokenizer();
    ResetLineCounter();
    NetlistListHeader devices{}, nets{};
    NetlistNet *earlier = CreateNet("N0", nullptr, "");
    ASSERT_NE(earlier, nullptr);
    AddNetToNetList(&nets, earlier);
    bool netsBuilt = true;
    EXPECT_EQ(ReadKiCadBoth(file, &devices, &nets, &netsBuilt), 8);
    EXPECT_FALSE(netsBuilt);
    EXPECT_EQ(nets.count, 1);
    EXPECT_EQ(nets.head, earlier);
    EXPECT_EQ(std::ftell(file), 0);
    ResetTokenizer();
    ResetLineCounter();
    DestroyDeviceListStruct(&devices);
    DestroyNetListStruct(&nets);
    std::fclose(file);
    std::filesystem::remove_all(scratch);
}

} // namespace
