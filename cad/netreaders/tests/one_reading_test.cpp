// The one reading of a netlist that builds both lists (ReadOrcadBoth, ReadNdfBoth) against the two
// passes it stands for: the same device and net lists, results, messages with their lines, and the
// file left rewound, on good and bad inputs alike.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ndf_reader.h"
#include "netconv/converter_frontend.h"
#include "orcad_reader.h"

namespace {

struct Reader {
    const char *name;
    const char *delimiters;
    int commentChar;
    ReadDevicesPass devices;
    ReadNetsPass nets;
    ReadBothPasses both;
};

const Reader kReaders[] = {
    {"OrCAD", kOrcadDelimiters, OrcadCommentChar, ReadOrcadDevices, ReadOrcadNetsPass, ReadOrcadBoth},
    {"NDF", kNdfDelimiters, NdfCommentChar, ReadNdfDevices, ReadNdfNetsPass, ReadNdfBoth},
};

std::string text(const char *s) { return s ? std::string("'") + s + "'" : std::string("null"); }

// Everything of the lists that the writer is handed, in list order.
std::string describe(const NetlistListHeader *devices, const NetlistListHeader *nets)
{
    std::ostringstream out;
    out << "devices " << devices->count << "\n";
    for (auto *d = static_cast<const NetlistDevice *>(devices->head); d; d = d->next)
        out << text(d->reference) << " " << text(d->value) << " " << text(d->type) << " " << text(d->part) << "\n";
    out << "nets " << nets->count << "\n";
    for (auto *n = static_cast<const NetlistNet *>(nets->head); n; n = n->next) {
        out << text(n->name) << " " << text(n->extra) << ":";
        for (const NetlistNode *k = n->nodes; k; k = k->next)
            out << " " << text(k->reference) << "/" << text(k->pinName) << "/" << text(k->pinNumber) << "/"
                << k->direction;
        out << "\n";
    }
    return out.str();
}

struct Outcome {
    std::string lists, messages;
    int devicesRead = 0, netsRead = 0;
    long positionAfter = -1;
    bool netsBuilt = false;
    bool textsShared = false; // two nodes hold one copy of a text
    int wordsNamed = 0;       // nodes whose device word names their device
    int wordsWrong = 0;       // nodes whose device word is not 0 and names no device of their text,
                              // or is 0 though the node holds a device's own reference text
};

// Checks each node's device word (NetlistNodeDevice) against the device list.
void checkDeviceWords(const NetlistListHeader *devices, const NetlistListHeader *nets, Outcome &o)
{
    std::vector<const NetlistDevice *> listed;
    std::map<const char *, uint32_t> position;
    for (auto *d = static_cast<const NetlistDevice *>(devices->head); d; d = d->next) {
        position.emplace(d->reference, static_cast<uint32_t>(listed.size()));
        listed.push_back(d);
    }
    for (auto *n = static_cast<const NetlistNet *>(nets->head); n; n = n->next)
        for (const NetlistNode *k = n->nodes; k; k = k->next) {
            const uint32_t word = NetlistNodeDevice(k);
            const auto own = position.find(k->reference);
            if (word == 0 ? own != position.end()
                          : word - 1 >= listed.size() || listed[word - 1]->reference != k->reference)
                ++o.wordsWrong;
            else if (word != 0)
                ++o.wordsNamed;
        }
}

// Whether two nodes of the lists hold the same copy of their reference or pin text.
bool textsShared(const NetlistListHeader *nets)
{
    std::set<const char *> seen;
    for (auto *n = static_cast<const NetlistNet *>(nets->head); n; n = n->next)
        for (const NetlistNode *k = n->nodes; k; k = k->next)
            for (const char *text : {k->reference, *k->pinNumber ? k->pinNumber : k->pinName})
                if (!seen.insert(text).second)
                    return true;
    return false;
}

enum class Reading { Passes, Once, OnceInArena };

// What the front end does with a reader: the device pass, then, if it read the file, the net pass;
// the tokenizer reset after each. Read once, the device pass is the one reading of both; in an arena
// (as the front end reads), its records share their texts.
Outcome convert(const Reader &reader, const std::string &path, Reading reading)
{
    std::optional<NetlistModelArena> arena;
    if (reading == Reading::OnceInArena)
        arena.emplace();
    const bool oneReading = reading != Reading::Passes;
    Outcome o;
    FILE *file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr) << path;
    if (!file)
        return o;
    NetlistListHeader devices{}, nets{};
    EXPECT_EQ(SetDelimiters(reader.delimiters), 0);
    SetCommentChar(reader.commentChar);
    ResetTokenizer();
    ResetLineCounter();
    testing::internal::CaptureStdout();
    o.devicesRead = oneReading ? reader.both(file, &devices, &nets, &o.netsBuilt) : reader.devices(file, &devices);
    ResetTokenizer();
    ResetLineCounter();
    o.netsRead = -9;
    if (o.devicesRead >= 0) {
        o.netsRead = o.netsBuilt ? nets.count : reader.nets(file, &nets, &devices);
        ResetTokenizer();
        ResetLineCounter();
    }
    std::fflush(stdout);
    o.messages = testing::internal::GetCapturedStdout();
    o.positionAfter = std::ftell(file);
    o.lists = describe(&devices, &nets);
    o.textsShared = textsShared(&nets);
    if (reading == Reading::OnceInArena)
        checkDeviceWords(&devices, &nets, o);
    DestroyDeviceListStruct(&devices);
    DestroyNetListStruct(&nets);
    std::fclose(file);
    return o;
}

// Every fixture of the readers and converters, the real netlists when present, and netlists made
// here for the cases the fixtures lack. Each reader reads every one of them, its own kind or not.
std::vector<std::string> inputs(const std::filesystem::path &dir)
{
    std::vector<std::string> files;
    const std::filesystem::path top = NETREADERS_SOURCE_TOP;
    for (const auto &folder : {top / "cad/netreaders/tests/data", top / "cad/netconv/tests/data",
                               top / "../shared/data/netlists"}) {
        std::error_code ec;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(folder, ec))
            if (entry.is_regular_file() && entry.file_size() < (4u << 20))
                files.push_back(entry.path().string());
    }
    static const char *const kMade[] = {
        // OrCAD: merged references, a repeated reference, an entry without pins, a pin on two
        // nets, a repeated pin, comments, the DOS end-of-file byte, no description
        "( { OrCAD PCB II Netlist Format }\n ( 1 DIP U 1 7400\n  ( 1 A ) ( 2 B ) ( 2 B )\n )\n"
        " ( 2 DIP U1 X\n  ( 3 A ) @ note\n  ( 1 C )\n )\n ( 3 TP TP1 T\n )\n ( 4 R R1\n  ( 1 A )\n )\n"
        " ( 5 R R1 10K\n  ( 2 C NAME )\n )\n)\n\x1a",
        // OrCAD faults: a cut entry, a missing ")", a word past the end, an empty file's header
        "( { OrCAD PCB II Netlist Format }\n ( 1 DIP U1 X\n  ( 1 A )\n",
        "( { OrCAD PCB II Netlist Format }\n ( 1 DIP U1 X\n  ( 1 A B C )\n )\n)\n",
        "( { OrCAD PCB II Netlist Format }\n ( 1 DIP U1 X\n  ( 1 A )\n )\n)\nmore\n",
        "( { OrCAD PCB II Netlist\n",
        "",
        // NDF: empty net names, fields that keep the record before, quoted texts, a repeated part
        "N1:SIG:RES:R:R1:1:A:S:IO:P;\n::RES:R:R2:2:A:S:IO:P;\n\"N 2\":SIG:CAP:C:R1:3:A:S:IO:P;\n"
        "N1:SIG:RES::R3::A:S:IO:P;\n^ comment\n@N3:SIG:IC:U:U1:7:A:S:IO:P;\n",
        // NDF faults: an empty part type, a cut record, an unclosed quote at the end
        "N1:SIG:RES:R:R1:1:A:S:IO:P;\nN2:SIG::R:R2:1:A:S:IO:P;\n",
        "N1:SIG:RES:R:R1:1:A:S:IO:P;\nN2:SIG:RES:R:R2:1:A",
        "N1:SIG:RES:R:R1:1:A:S:IO:P;\n\"N2",
    };
    int i = 0;
    for (const char *made : kMade) {
        const std::string path = (dir / ("made" + std::to_string(i++) + ".txt")).string();
        std::ofstream(path, std::ios::binary) << made;
        files.push_back(path);
    }
    // OrCAD: an entry of more pins than the reader takes at once (some repeated, some nets met
    // again), entries without pins and a repeated reference among small ones, a cut entry of many pins
    {
        std::string many = "( { OrCAD PCB II Netlist Format }\n ( 1 BGA U1 CPU\n";
        for (int p = 1; p <= 40; ++p)
            many += "  ( " + std::to_string(p % 37) + " N" + std::to_string(p % 11) + " )\n";
        many += " )\n";
        for (int e = 2; e < 30; ++e) {
            many += " ( " + std::to_string(e) + " R R" + std::to_string(e % 9) + " 1K\n";
            for (int p = 0; p < e % 4; ++p)
                many += "  ( " + std::to_string(p + 1) + " N" + std::to_string((e * 3 + p) % 13) + " )\n";
            many += " )\n";
        }
        const std::string cut = many + " ( 30 BGA U2 CPU\n  ( 1 N1 )\n  ( 2 N2 )\n";
        many += ")\n";
        int k = 0;
        for (const std::string *text : {static_cast<const std::string *>(&many), &cut}) {
            const std::string path = (dir / ("many" + std::to_string(k++) + ".net")).string();
            std::ofstream(path, std::ios::binary) << *text;
            files.push_back(path);
        }
    }
    // NDF: more records than the reader takes at once (parts and nets met again, empty net names
    // and part references among them), whole and cut after the second group
    {
        std::string records;
        for (int r = 0; r < 45; ++r)
            records += (r % 7 == 3 ? std::string() : "N" + std::to_string(r % 6)) + ":SIG:RES:R:" +
                       (r % 11 == 5 ? std::string() : "R" + std::to_string(r % 9)) + ":" + std::to_string(r % 4) +
                       ":A:S:IO:P;\n";
        int k = 0;
        for (const std::string &text : {records, records.substr(0, records.size() - 9)}) {
            const std::string path = (dir / ("records" + std::to_string(k++) + ".csv")).string();
            std::ofstream(path, std::ios::binary) << text;
            files.push_back(path);
        }
    }
    // a NUL byte inside a word
    const std::string nul = (dir / "nul.txt").string();
    static const char kNdf[] = "N1:SIG:RES:R:R\0001:1:A:S:IO:P;\n";
    static const char kOrcad[] = "( { OrCAD PCB II Netlist Format }\n ( 1 D U\0001 X\n";
    std::ofstream(nul, std::ios::binary) << std::string(kNdf, sizeof kNdf - 1) << std::string(kOrcad, sizeof kOrcad - 1);
    files.push_back(nul);
    return files;
}

TEST(OneReading, BuildsWhatTheDeviceAndNetPassesBuildOnEveryInput)
{
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "netreaders_one_reading";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    int oneReadingsUsed[2] = {0, 0}, sharedReadings[2] = {0, 0}, namedReadings[2] = {0, 0};
    for (const std::string &path : inputs(dir)) {
        for (int r = 0; r < 2; ++r) {
            const Reader &reader = kReaders[r];
            SCOPED_TRACE(std::string(reader.name) + " reading " + path);
            const Outcome passes = convert(reader, path, Reading::Passes);
            EXPECT_EQ(passes.positionAfter, 0);
            for (const Reading reading : {Reading::Once, Reading::OnceInArena}) {
                SCOPED_TRACE(reading == Reading::Once ? "on the heap" : "in an arena");
                const Outcome one = convert(reader, path, reading);
                EXPECT_EQ(one.devicesRead, passes.devicesRead);
                EXPECT_EQ(one.netsRead, passes.netsRead);
                EXPECT_EQ(one.messages, passes.messages);
                EXPECT_EQ(one.lists, passes.lists);
                EXPECT_EQ(one.positionAfter, 0);
                // a file read whole needs no second reading
                if (passes.devicesRead >= 0) {
                    EXPECT_TRUE(one.netsBuilt);
                    ++oneReadingsUsed[r];
                }
                EXPECT_TRUE(!one.textsShared || reading == Reading::OnceInArena) << "heap records own their texts";
                sharedReadings[r] += one.textsShared;
                // in the arena each node says which device holds its reference text
                EXPECT_EQ(one.wordsWrong, 0);
                namedReadings[r] += one.wordsNamed > 0;
            }
        }
    }
    // each reader read some files of its kind whole, in an arena sharing the texts
    EXPECT_GE(oneReadingsUsed[0], 6);
    EXPECT_GE(oneReadingsUsed[1], 6);
    EXPECT_GE(sharedReadings[0], 3) << sharedReadings[1];
    EXPECT_GE(sharedReadings[1], 1);
    EXPECT_GE(namedReadings[0], 3);
    EXPECT_GE(namedReadings[1], 1);
    std::filesystem::remove_all(dir);
}

TEST(OneReading, LeavesANetListThatIsNotEmptyToTheNetPass)
{
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "netreaders_one_reading_kept";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "two.csv").string();
    std::ofstream(path) << "N1:SIG:RES:R:R1:1:A:S:IO:P;\n";
    FILE *file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    SetDelimiters(kNdfDelimiters);
    SetCommentChar(NdfCommentChar);
    ResetTokenizer();
    ResetLineCounter();
    NetlistListHeader devices{}, nets{};
    NetlistNet *earlier = CreateNet("N0", nullptr, "");
    ASSERT_NE(earlier, nullptr);
    AddNetToNetList(&nets, earlier);
    bool netsBuilt = true;
    EXPECT_EQ(ReadNdfBoth(file, &devices, &nets, &netsBuilt), 1);
    EXPECT_FALSE(netsBuilt);
    EXPECT_EQ(nets.count, 1);
    EXPECT_EQ(nets.head, earlier);
    ResetTokenizer();
    ResetLineCounter();
    DestroyDeviceListStruct(&devices);
    DestroyNetListStruct(&nets);
    std::fclose(file);
    std::filesystem::remove_all(dir);
}

} // namespace
