// SENTHIK writer and parallel-I/O conversion.
#include "senthikdata.h"
#include "senthiktestfiles.h"

#include <qvplatform/filesizelimit.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

std::string readFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string dataFile(const char* name)
{
    return std::string(QV_SOURCE_DIR) + "/data/" + name;
}

std::string writtenIn(const SenthikTempDir& dir, SenthikData& model, const QString& generator = "Gen",
                      const QString& version = "1.2")
{
    const std::string name = dir.path() + "/out.senthik";
    EXPECT_TRUE(model.write(QString::fromStdString(name), generator, version));
    return readFile(name);
}

std::string written(SenthikData& model, const QString& generator = "Gen", const QString& version = "1.2")
{
    SenthikTempDir dir;
    return writtenIn(dir, model, generator, version);
}

// Every field of two models, one entry "path: a != b" per difference. Lists of different
// lengths give one entry and are not compared item by item.
class ModelDiff
{
public:
    std::vector<std::string> diffs;

    void compare(SenthikData& a, SenthikData& b)
    {
        presence("header", a.header, b.header);
        if (a.header && b.header) {
            text("header.syntaxVersion", a.header->syntaxVersion, b.header->syntaxVersion);
            text("header.design", a.header->design, b.header->design);
            text("header.revision", a.header->revision, b.header->revision);
            text("header.test", a.header->test, b.header->test);
            value("header.fatalTest", a.header->fatalTest, b.header->fatalTest);
        }
        list("includeFiles", a.includeFiles, b.includeFiles, [&](const std::string& at, auto* x, auto* y) {
            text(at + ".includingFile", x->includingFile, y->includingFile);
            text(at + ".includeName", x->includeName, y->includeName);
            text(at + ".resolvedPath", x->resolvedPath, y->resolvedPath);
            text(at + ".includingFullPath", x->includingFullPath, y->includingFullPath);
        });
        list("configs", a.configs, b.configs, [&](const std::string& at, auto* x, auto* y) {
            text(at + ".name", x->name, y->name);
            value(at + ".frequency", x->frequency, y->frequency);
            list(at + ".serialChannels", x->serialChannels, y->serialChannels, [&](const std::string& ch, auto* p, auto* q) {
                value(ch + ".channelNumber", p->channelNumber, q->channelNumber);
                list(ch + ".devices", p->devices, q->devices, [&](const std::string& d, auto* u, auto* v) {
                    text(d + ".partName", u->partName, v->partName);
                    text(d + ".instruction", u->instruction, v->instruction);
                    text(d + ".instructionCode", u->instructionCode, v->instructionCode);
                    value(d + ".hidden", u->hidden, v->hidden);
                });
            });
        });
        list("accessDescriptions", a.accessDescriptions, b.accessDescriptions, [&](const std::string& at, auto* x, auto* y) {
            text(at + ".name", x->name, y->name);
            list(at + ".items", x->items, y->items, [&](const std::string& u, auto* p, auto* q) {
                value(u + ".accessId", p->accessId, q->accessId);
                text(u + ".comment", p->comment, q->comment);
            });
        });
        list("accessTable", a.accessTable, b.accessTable, [&](const std::string& at, auto* x, auto* y) {
            text(at + ".name", x->name, y->name);
            lines(at + ".items", x->items, y->items);
        });
        list("mergedNets", a.mergedNets, b.mergedNets, [&](const std::string& at, auto* x, auto* y) {
            text(at + ".name", x->name, y->name);
            list(at + ".members", x->members, y->members,
                 [&](const std::string& m, char* p, char* q) { text(m, p, q); });
        });
        auto mapEntry = [&](const std::string& at, SenthikMapEntry* x, SenthikMapEntry* y) {
            value(at + ".bit", x->bit, y->bit);
            text(at + ".name", x->name, y->name);
            value(at + ".mapKind", x->mapKind, y->mapKind);
        };
        list("addressMap", a.addressMap, b.addressMap, mapEntry);
        list("imageDataMap", a.imageDataMap, b.imageDataMap, mapEntry);
        list("controlMap", a.controlMap, b.controlMap, [&](const std::string& at, auto* x, auto* y) {
            text(at + ".name", x->name, y->name);
            text(at + ".swSeq", x->swSeq, y->swSeq);
            lines(at + ".accessLines", x->accessLines, y->accessLines);
            value(at + ".kind", x->kind, y->kind);
        });
        presence("operation", a.operation, b.operation);
        if (a.operation && b.operation) {
            text("operation.name", a.operation->name, b.operation->name);
            text("operation.description", a.operation->description, b.operation->description);
            text("operation.className", a.operation->className, b.operation->className);
            list("operation.ranges", a.operation->ranges, b.operation->ranges,
                 [&](const std::string& r, auto* p, auto* q) { text(r, p->text, q->text); });
        }
        list("useConfigs", a.useConfigs, b.useConfigs, [&](const std::string& at, auto* x, auto* y) {
            text(at + ".name", x->name, y->name);
            list(at + ".items", x->items, y->items, [&](const std::string& l, auto* p, auto* q) {
                value(l + ".count", p->count, q->count);
                value(l + ".exitCondition", p->exitCondition, q->exitCondition);
                value(l + ".kind", p->kind, q->kind);
                value(l + ".value", p->value, q->value);
                value(l + ".unit", p->unit, q->unit);
                value(l + ".level", p->level, q->level);
                presence(l + ".testVector", p->testVector, q->testVector);
                if (p->testVector && q->testVector) {
                    value(l + ".testVector.number", p->testVector->number, q->testVector->number);
                    value(l + ".testVector.accessId", p->testVector->accessId, q->testVector->accessId);
                    value(l + ".testVector.option", p->testVector->option, q->testVector->option);
                    text(l + ".testVector.data", p->testVector->data, q->testVector->data);
                }
            });
        });
    }

private:
    void text(const std::string& at, const char* x, const char* y)
    {
        if ((x == nullptr) != (y == nullptr) || (x && std::strcmp(x, y) != 0))
            diffs.push_back(at + ": " + (x ? x : "(null)") + " != " + (y ? y : "(null)"));
    }
    template <typename T>
    void value(const std::string& at, T x, T y)
    {
        if (x != y)
            diffs.push_back(at + ": " + std::to_string(x) + " != " + std::to_string(y));
    }
    template <typename T>
    bool presence(const std::string& at, T* x, T* y)
    {
        if ((x == nullptr) != (y == nullptr))
            diffs.push_back(at + ": " + (x ? "set" : "null") + " != " + (y ? "set" : "null"));
        return x && y;
    }
    template <typename T, typename Each>
    void list(const std::string& at, SenthikList<T>* x, SenthikList<T>* y, Each each)
    {
        if (!presence(at, x, y))
            return;
        if (x->count() != y->count()) {
            diffs.push_back(at + ": " + std::to_string(x->count()) + " items != " + std::to_string(y->count()) + " items");
            return;
        }
        unsigned i = 0;
        for (T *p = x->first(), *q = y->first(); p && q; p = x->next(), q = y->next(), ++i)
            each(at + "[" + std::to_string(i) + "]", p, q);
    }
    void lines(const std::string& at, SenthikList<SenthikAccessLine>* x, SenthikList<SenthikAccessLine>* y)
    {
        list(at, x, y, [&](const std::string& l, SenthikAccessLine* p, SenthikAccessLine* q) {
            value(l + ".kind", p->kind, q->kind);
            text(l + ".accessIds", p->accessIds, q->accessIds);
            value(l + ".channel", p->channel, q->channel);
            text(l + ".partName", p->partName, q->partName);
            value(l + ".cellNumber", p->cellNumber, q->cellNumber);
            value(l + ".accessType", p->accessType, q->accessType);
            text(l + ".pin", p->pin, q->pin);
            value(l + ".hidden", p->hidden, q->hidden);
            text(l + ".pioDevice", p->pioDevice, q->pioDevice);
            value(l + ".pioPin", p->pioPin, q->pioPin);
            text(l + ".remark", p->remark, q->remark);
            text(l + ".convertedAccessIds", p->convertedAccessIds, q->convertedAccessIds);
        });
    }
};

std::vector<std::string> modelDiff(SenthikData& a, SenthikData& b)
{
    ModelDiff diff;
    diff.compare(a, b);
    return diff.diffs;
}

TEST(SenthikWrite, GoldenFileAndRoundTrip)
{
    SenthikData model;
    ASSERT_EQ(model.parse(dataFile("write_full.senthik").c_str(), SenthikParseFile, false, false), 0);
    const std::string golden = readFile(dataFile("write_full.golden"));
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(written(model), golden);

    SenthikData again;
    ASSERT_EQ(again.parse(dataFile("write_full.golden").c_str(), SenthikParseFile, false, false), 0);
    EXPECT_EQ(written(again), golden);

    // Reading the written golden file once more gives the same records, field by field.
    SenthikTempDir dir;
    const std::string rewritten = dir.path() + "/rewritten.senthik";
    ASSERT_TRUE(again.write(QString::fromStdString(rewritten), "Gen", "1.2"));
    SenthikData third;
    ASSERT_EQ(third.parse(rewritten.c_str(), SenthikParseFile, false, false), 0);
    EXPECT_EQ(modelDiff(again, third), std::vector<std::string>{});

    // Against the fixture only what the writer drops by design differs: the channel numbered 0
    // and the characters of vectors for identifier b beyond the one net that b reaches.
    const std::vector<std::string> expected = {
        "configs[1].serialChannels: 3 items != 2 items",
        "useConfigs[0].items[2].testVector.data: 01 != 0",
        "useConfigs[0].items[3].testVector.data: 10 != 1",
    };
    EXPECT_EQ(modelDiff(model, again), expected);
}

TEST(SenthikWrite, TitleTable)
{
    struct Case {
        const char* test;
        const char* generator;
        const char* version;
        const char* title;
    } cases[] = {
        {nullptr, "", "", "! Test\n\n"},
        {"SRAM", "", "", "! Memory Test\n\n"},
        {"FLASH_TEST", "", "", "! Flash Test\n\n"},
        {"INTER", "", "", "! Interconnect Test\n\n"},
        {"INTER_DOT6", "", "", "! Dot6 Test\n\n"},
        {"INTER_PULLUD", "", "", "! Pull-up\\Pull-down Test\n\n"},
        {"FLASH_PROGRAM", "", "", "! Flash Program\n\n"},
        {"PROGRAM", "", "", "! PLD Program\n\n"},
        {"XYZ", "", "", "! Logic Test\n\n"},
        {"XYZ", "G", "", "! Logic Test generated by G\n\n"},
        {"XYZ", "G", "1", "! Logic Test generated by G 1\n\n"},
        {"XYZ", "G\u00e9n", "\u00e91", "! Logic Test generated by G\xc3\xa9n \xc3\xa9" "1\n\n"}, // UTF-8
    };
    for (const Case& c : cases) {
        SenthikData model;
        model.header = new SenthikHeader;
        model.header->test = c.test ? strdup(c.test) : nullptr;
        const std::string text = written(model, c.generator, c.version);
        const std::string expected = std::string("! TOOL          Vantrex\n\n") + c.title;
        EXPECT_NE(text.find(expected), std::string::npos) << (c.test ? c.test : "(none)") << "\n" << text;
    }
}

TEST(SenthikWrite, IncludeModelAndChannelZero)
{
    SenthikTempDir dir;
    dir.write("inc.senthik", "SYNTAX_VERSION 2.1\n");
    const std::string main = dir.write("main.senthik",
                                       "include \"inc.senthik\"\nCONFIG c\n    FREQ = 1\n    SERIAL_CHANNEL TAP1\n"
                                       "        U1  BYPASS  (1)\n    END_CHANNEL\nEND_CONFIG\n"
                                       "ACCESS_DESCRIPTION\n    CONFIG c\n        USE a\n    END_CONFIG\nEND_DESCRIPTION\n"
                                       "ACCESS_TABLE\nN1  a  TAP1  U1  1  B;\nN2  a  TAP1  U1  2  B;\nEND_TABLE\n"
                                       "DATA\nUSE_CONFIG c\n1       USE a    (11)\nEND_CONFIG\nEND_DATA\n");
    SenthikData model;
    model.parse(main.c_str(), SenthikParseFile, false, false);
    ASSERT_EQ(model.includeFiles->count(), 1u);
    ASSERT_EQ(model.configs->count(), 1u);
    ASSERT_EQ(model.accessTable->count(), 2u);
    EXPECT_EQ(written(model), "include \"inc.senthik\"\n\nDATA\n\nUSE_CONFIG c\n\n1       USE a    (11)\n\nEND_CONFIG\n\nEND_DATA\n");

    SenthikData zero;
    zero.parse(dataFile("write_full.senthik").c_str(), SenthikParseFile, false, false);
    EXPECT_EQ(written(zero).find("TAP0"), std::string::npos);
}

TEST(SenthikWrite, Failures)
{
    SenthikData model;
    EXPECT_FALSE(model.write("", "G", "1"));
    SenthikTempDir dir;
    EXPECT_FALSE(model.write(QString::fromStdString(dir.path() + "/missing/x.senthik"), "G", "1"));
    model.header = new SenthikHeader;
    EXPECT_FALSE(model.write("/dev/full", "G", "1"));
    // A write that cannot be completed (a full disk) leaves the earlier file as it was.
    const std::string earlier = dir.path() + "/earlier.senthik";
    ASSERT_TRUE(model.write(QString::fromStdString(earlier), "G", "1"));
    const std::string before = readFile(earlier);
    SenthikData large;
    large.parse(dataFile("write_full.senthik").c_str(), SenthikParseFile, false, false);
    {
        qvp::FileSizeLimit limit(before.size() + 1);
        ASSERT_TRUE(limit.set());
        EXPECT_FALSE(large.write(QString::fromStdString(earlier), "G", "1"));
    }
    EXPECT_EQ(readFile(earlier), before);
}

const char* kPio = ""
                   "CONFIG c1\n    FREQ = 1\n    SERIAL_CHANNEL TAP1\n        U1  EXTEST  (0)\n        U7  BYPASS  (1)\n    END_CHANNEL\nEND_CONFIG\n"
                   "CONFIG c2\n    FREQ = 1\n    SERIAL_CHANNEL TAP1\n        U2  EXTEST  (0)\n    END_CHANNEL\nEND_CONFIG\n"
                   "ACCESS_DESCRIPTION\n    CONFIG c1\n        USE a\n    END_CONFIG\n    CONFIG c2\n        USE b\n    END_CONFIG\n"
                   "END_DESCRIPTION\n"
                   "ACCESS_TABLE\n"
                   "N1  a  TAP1  U1  1  B  P1;\n"
                   "N2  a  TAP1  U1  2  B;\n"
                   "N3  CTRL a  TAP1  U1  3  W;\n"
                   "N4  ab  TAP1  U1  4  B  P4;\n"
                   "N5  b  TAP1  U2  5  B  Q5;\n"
                   "N6  ac  PAR2  J1  7  B;\n"
                   "N7  a  TAP1  U3  8  B;\n"
                   "N8  c  TAP1  J1  9  B  X;\n"
                   "END_TABLE\n"
                   "DATA\nUSE_CONFIG c1\n1       USE a    (0123)\nEND_CONFIG\nEND_DATA\n";

TEST(SenthikPio, ExtractConvertUndo)
{
    SenthikTempDir dir;
    const std::string file = dir.write("pio.senthik", kPio);
    SenthikData model;
    ASSERT_EQ(model.parse(file.c_str(), SenthikParseFile, false, false), 0) << model.syntaxErrors.join("\n").toStdString();
    EXPECT_TRUE(model.HasParallelIO());

    Convert2PIOList list;
    model.extractAdapterDeviceAndPinList(list);
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].partName, "U1");
    EXPECT_EQ(list[2].partName, "J1");
    EXPECT_EQ(list[2].deviceFlags, 1);
    ASSERT_EQ(list[2].pins.size(), 2);
    EXPECT_EQ(list[2].pins[0].pinId, "7");
    EXPECT_EQ(list[2].pins[0].pioPinNumber, "7");
    EXPECT_EQ(list[0].pins.size(), 2); // P1 and P4; the line without pin and the CTRL line add none

    Convert2PIOList pio;
    model.extractPIODeviceList(pio);
    ASSERT_EQ(pio.size(), 1);
    EXPECT_EQ(pio[0].partName, "J1");

    Convert2PIOList empty;
    model.extractAdapterPinList(empty);
    EXPECT_TRUE(empty.isEmpty());

    const std::string before = written(model);
    Convert2PIODevice u1("U1", Convert2PIODevice::Convert);
    Convert2PIOPin p1("P1");
    p1.pioPinNumber = "12";
    p1.pinRemark = "moved";
    Convert2PIOPin p4("P4");
    p4.pioPinNumber = "x";
    u1.pins = {p1, p4};
    Convert2PIODevice u2("U2", Convert2PIODevice::Convert);
    Convert2PIOPin q5("Q5");
    q5.pioPinNumber = "3";
    u2.pins = {q5};
    // J1 is already a parallel-I/O device: its lines keep its name; its TAP line with a pin that
    // the list does not hold is left alone.
    Convert2PIODevice j1("J1", Convert2PIODevice::IsParallelIO | Convert2PIODevice::Convert);
    Convert2PIOPin j7("7");
    j7.pioPinNumber = "21";
    j1.pins = {j7};
    model.convertToParallelIO({u1, u2, j1});

    SenthikNamedList<SenthikAccessLine>* nets[8];
    int i = 0;
    for (auto* net = model.accessTable->first(); net && i < 8; net = model.accessTable->next())
        nets[i++] = net;
    const SenthikAccessLine* n1 = nets[0]->items->first();
    EXPECT_STREQ(n1->pioDevice, "ICT");
    EXPECT_EQ(n1->pioPin, 12);
    EXPECT_STREQ(n1->remark, "moved");
    EXPECT_STREQ(n1->convertedAccessIds, "a");
    EXPECT_TRUE(nets[1]->items->first()->hidden); // TAP line without pin
    EXPECT_TRUE(nets[2]->items->first()->hidden); // CTRL line
    const SenthikAccessLine* n4 = nets[3]->items->first();
    EXPECT_EQ(n4->pioPin, -1);
    EXPECT_STREQ(n4->convertedAccessIds, "a"); // c2 is wholly hidden, so b leaves
    EXPECT_TRUE(nets[4]->items->first()->hidden); // only b: no identifier left

    const std::string after = written(model);
    EXPECT_EQ(after.find("CONFIG c2"), std::string::npos);
    EXPECT_EQ(after.find("USE b"), std::string::npos);
    // Widths over the visible lines: part 3 (ICT), identifiers 1, TAP 1, cell 2 (12), pin 1 (X).
    const char* table = "ACCESS_TABLE\n"
                        "N1  a  PAR   ICT  12  B;     !! moved\n"
                        "! N2! No valid configuration could be found to access this net\n"
                        "! N3! No valid configuration could be found to access this net\n"
                        "N4  a  PAR   ICT  -1  B;\n"
                        "! N5! No valid configuration could be found to access this net\n"
                        "N6  a  PAR   J1   21  B;\n"
                        "N7  a  TAP1  U3    8  B;\n"
                        "N8  c  TAP1  J1    9  B  X;\n"
                        "END_TABLE\n\n";
    EXPECT_NE(after.find(table), std::string::npos) << after;
    // Six nets serve a; N2 and N3 are hidden and swallow the characters 1 and 2; the data runs
    // out before N6 and N7.
    EXPECT_NE(after.find("\n1       USE a    (0  3  )\n"), std::string::npos) << after;

    // Converting again keeps what is hidden: with an empty list nothing changes, and with U1
    // alone (its pins renumbered, P4 dropped) the lines it reaches get the new values while the
    // lines hidden by U2 and P4's converted line stay as they were.
    model.convertToParallelIO({});
    EXPECT_TRUE(nets[1]->items->first()->hidden);
    EXPECT_EQ(written(model), after);
    u1.pins = {p1};
    u1.pins[0].pioPinNumber = "13";
    u1.pins[0].pinRemark.clear();
    model.convertToParallelIO({u1});
    EXPECT_EQ(n1->pioPin, 13);
    EXPECT_EQ(n1->remark, nullptr);
    EXPECT_EQ(n4->pioPin, -1);
    EXPECT_TRUE(nets[1]->items->first()->hidden);
    EXPECT_TRUE(nets[2]->items->first()->hidden);
    EXPECT_TRUE(nets[4]->items->first()->hidden);
    EXPECT_NE(written(model).find("N1  a  PAR   ICT  13  B;\n"), std::string::npos);

    model.undoConvertToParallelIO();
    EXPECT_EQ(written(model), before);
}

TEST(SenthikPio, FirstMetOnTapKeepsFlagsZero)
{
    SenthikTempDir dir;
    const std::string file = dir.write("p.senthik", "ACCESS_TABLE\nN1  a  TAP1  J1  1  B;\nN2  a  PAR1  J1  2  B;\nEND_TABLE\n");
    SenthikData model;
    model.parse(file.c_str(), SenthikParseFile, false, false);
    Convert2PIOList list;
    model.extractAdapterDeviceList(list);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].deviceFlags, 0);
    model.extractPIODeviceList(list);
    EXPECT_TRUE(list.isEmpty());
}

TEST(SenthikWrite, VectorNumbersAndWrapping)
{
    SenthikTempDir dir;
    const std::string data(61, '1');
    const std::string file = dir.write("v.senthik", "DATA\nUSE_CONFIG c\n12345678 USE a (01)\n2       USE a (" + data +
                                                        ")\nEND_CONFIG\nEND_DATA\n");
    SenthikData model;
    model.parse(file.c_str(), SenthikParseFile, false, false);
    const std::string text = written(model);
    EXPECT_NE(text.find("12345678 USE a    (01)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("2       USE a    (" + std::string(60, '1') + "\n" + std::string(18, ' ') + "1)\n"),
              std::string::npos)
        << text;
}

// A file with its nets on two parts of one channel; converting U2 hides the line of N2.
const char* kAligned = ""
                       "CONFIG c1\n    FREQ = 1\n    SERIAL_CHANNEL TAP1\n        U1  EXTEST  (0)\n"
                       "        U2  EXTEST  (0)\n    END_CHANNEL\nEND_CONFIG\n"
                       "ACCESS_DESCRIPTION\n    CONFIG c1\n        USE a\n        USE b\n    END_CONFIG\nEND_DESCRIPTION\n"
                       "ACCESS_TABLE\n"
                       "N1  a  TAP1  U1  1  B;\n"
                       "N2_LONG_NAME  a  TAP1  U2  2  B;\n"
                       "N3  ab  TAP1  U1  3  B;\n"
                       "N4  b  TAP1  U1  4  B;\n"
                       "END_TABLE\n"
                       "DATA\nUSE_CONFIG c1\n1       USE a    (011)\n2       USE b    (10)\nEND_CONFIG\nEND_DATA\n";

TEST(SenthikWrite, VectorsAlignedPerUsedNetAroundAHiddenNet)
{
    SenthikTempDir dir;
    const std::string file = dir.write("aligned.senthik", kAligned);
    SenthikData model;
    ASSERT_EQ(model.parse(file.c_str(), SenthikParseFile, false, false), 0);
    // Before the conversion no net is hidden, but the vectors do not fill the four used nets:
    // each character goes to the next net that serves the vector's identifier.
    EXPECT_NE(written(model).find("\n1       USE a    (011 )\n2       USE b    (  10)\n"), std::string::npos);

    model.convertToParallelIO({Convert2PIODevice("U2", Convert2PIODevice::Convert)});
    const std::string text = written(model);
    // The hidden net's name does not widen the name column.
    EXPECT_NE(text.find("ACCESS_TABLE\n"
                        "N1  a   TAP1  U1  1  B;\n"
                        "! N2_LONG_NAME! No valid configuration could be found to access this net\n"
                        "N3  ab  TAP1  U1  3  B;\n"
                        "N4  b   TAP1  U1  4  B;\n"
                        "END_TABLE\n"),
              std::string::npos)
        << text;
    // Column order N1 N2 N3 N4: N2 is hidden (its character, the first 1, is dropped), N4 has no
    // line for a; N1 and N2 have none for b.
    EXPECT_NE(text.find("\n1       USE a    (0 1 )\n2       USE b    (  10)\n"), std::string::npos) << text;

    const std::string again = dir.path() + "/again.senthik";
    ASSERT_TRUE(model.write(QString::fromStdString(again), "", ""));
    SenthikData reread;
    ASSERT_EQ(reread.parse(again.c_str(), SenthikParseFile, false, false), 0) << reread.syntaxErrors.join("\n").toStdString();
    ASSERT_EQ(reread.accessTable->count(), 3u);
    ASSERT_EQ(reread.useConfigs->count(), 1u);
    DataLineList* lines = reread.useConfigs->first()->items;
    ASSERT_EQ(lines->count(), 2u);
    EXPECT_STREQ(lines->first()->testVector->data, "01");
    EXPECT_STREQ(lines->next()->testVector->data, "10");
}

// Control-map entries whose lines the conversion hides.
const char* kControl = ""
                       "CONFIG c1\n    FREQ = 1\n    SERIAL_CHANNEL TAP1\n        U1  EXTEST  (0)\n"
                       "        U2  EXTEST  (0)\n    END_CHANNEL\nEND_CONFIG\n"
                       "ACCESS_DESCRIPTION\n    CONFIG c1\n        USE a\n    END_CONFIG\nEND_DESCRIPTION\n"
                       "ACCESS_TABLE\nN1  a  TAP1  U1  1  B  P1;\nEND_TABLE\n"
                       "CONTROL_MAP\n"
                       "WRITE\nWE  a  TAP1  U2  5  W;\nSW_SEQ = 0110\nEND_WRITE\n"
                       "VPPE\nVP  a  PAR1  J1  6  0;\nEND_VPPE\n"
                       "USR0\nU0  a  TAP1  U2  7  1  P7;\nEND_USR0\n"
                       "END_MAP\n"
                       "STATUS_MAP\nRYBY\nRDY  a  TAP1  U2  8  I;\nEND_RYBY\nEND_MAP\n"
                       "DATA\nOPERATION X\nEND_OPERATION\nEND_DATA\n";

TEST(SenthikWrite, ControlEntriesWithAllLinesHiddenBecomeComments)
{
    SenthikTempDir dir;
    const std::string file = dir.write("control.senthik", kControl);
    SenthikData model;
    ASSERT_EQ(model.parse(file.c_str(), SenthikParseFile, false, false), 0);
    ASSERT_EQ(model.controlMap->count(), 4u);
    const std::string before = written(model);

    Convert2PIODevice u2("U2", Convert2PIODevice::Convert);
    Convert2PIOPin p7("P7");
    p7.pioPinNumber = "21";
    u2.pins = {p7};
    model.convertToParallelIO({u2});
    const std::string text = written(model);
    // Widths over the visible control lines (VP and U0): name 3 (RDY), part 3 (ICT), cell 2.
    // A block left without a visible entry is commented out whole, SW_SEQ included.
    const char* maps = "CONTROL_MAP\n\n"
                       "! WRITE\n"
                       "! WE ! No valid configuration could be found to access this net\n"
                       "! SW_SEQ = 0110\n"
                       "! END_WRITE\n\n"
                       "VPPE\n"
                       "VP   a  PAR   J1    6  0;\n"
                       "END_VPPE\n\n"
                       "USR0\n"
                       "U0   a  PAR   ICT  21  1;\n"
                       "END_USR0\n\n"
                       "END_MAP\n\n"
                       "STATUS_MAP\n\n"
                       "! RYBY\n"
                       "! RDY! No valid configuration could be found to access this net\n"
                       "! END_RYBY\n\n"
                       "END_MAP\n\n"
                       "DATA\n";
    EXPECT_NE(text.find(maps), std::string::npos) << text;

    // The file is read back whole: the two visible entries, and the DATA section after them.
    const std::string again = dir.path() + "/again.senthik";
    ASSERT_TRUE(model.write(QString::fromStdString(again), "", ""));
    SenthikData reread;
    ASSERT_EQ(reread.parse(again.c_str(), SenthikParseFile, false, false), 0) << reread.syntaxErrors.join("\n").toStdString();
    ASSERT_EQ(reread.controlMap->count(), 2u);
    EXPECT_STREQ(reread.controlMap->first()->name, "VP");
    const SenthikControlEntry* u0 = reread.controlMap->next();
    EXPECT_EQ(u0->kind, SenthikControlUsr0);
    EXPECT_EQ(u0->accessLines->first()->channel, 0xFFFFFFFFu);
    EXPECT_STREQ(u0->accessLines->first()->partName, "ICT");
    EXPECT_EQ(u0->accessLines->first()->cellNumber, 21u);
    ASSERT_NE(reread.operation, nullptr);
    EXPECT_STREQ(reread.operation->name, "X");

    model.undoConvertToParallelIO();
    EXPECT_EQ(written(model), before);
}

TEST(SenthikPio, HasParallelIOLooksAtTheAccessTableOnly)
{
    const char* tapTable = "ACCESS_TABLE\nN1  a  TAP1  U1  1  B  P1;\nEND_TABLE\n"
                           "CONTROL_MAP\nVPPE\nVP  a  PAR1  J1  6  0;\nEND_VPPE\n"
                           "USR0\nU0  a  TAP1  U2  7  1  P7;\nEND_USR0\nEND_MAP\n";
    struct Case {
        const char* file;
        const char* part; // converted, with its pin P1 or P7 when it has one
        bool expected;
    } cases[] = {
        {tapTable, nullptr, false}, // a PAR line in the control map only
        {tapTable, "U2", false},    // a converted line in the control map only
        {tapTable, "U1", true},     // a converted access-table line
        {"ACCESS_TABLE\nN1  a  PAR1  J1  1  B;\nEND_TABLE\n", nullptr, true},
        {"ACCESS_TABLE\nN1  CTRL a  PAR1  J1  1  B;\nEND_TABLE\n", "J1", true}, // hidden, still parallel
    };
    for (const Case& c : cases) {
        SenthikTempDir dir;
        const std::string file = dir.write("p.senthik", c.file);
        SenthikData model;
        ASSERT_EQ(model.parse(file.c_str(), SenthikParseFile, false, false), 0);
        if (c.part) {
            Convert2PIODevice device(c.part, Convert2PIODevice::Convert);
            for (const char* pin : {"P1", "P7", "1"}) {
                Convert2PIOPin p(pin);
                p.pioPinNumber = "9";
                device.pins.append(p);
            }
            model.convertToParallelIO({device});
        }
        EXPECT_EQ(model.HasParallelIO(), c.expected) << c.file << (c.part ? c.part : "");
    }
}

// Converts every part of the model with all its pins (every third pin number not a number),
// then undoes it.
void convertEverything(SenthikData& model)
{
    Convert2PIOList list;
    model.extractAdapterDeviceAndPinList(list);
    int n = 0;
    for (Convert2PIODevice& device : list) {
        device.deviceFlags |= Convert2PIODevice::Convert;
        for (Convert2PIOPin& pin : device.pins) {
            pin.pioPinNumber = (++n % 3) ? QString::number(n) : QString("x");
            if (n % 2)
                pin.pinRemark = "r";
        }
    }
    model.convertToParallelIO(list);
    model.HasParallelIO();
    SenthikTempDir dir;
    EXPECT_TRUE(model.write(QString::fromStdString(dir.path() + "/converted.senthik"), "Gen", "1.2"));
    model.undoConvertToParallelIO();
}

TEST(SenthikWrite, CutAndDamagedModelsWriteConvertAndUndo)
{
    // Whatever part of the file a parse kept, writing works, and a conversion followed by undo
    // gives the output of before the conversion; under the sanitizers without an invalid access.
    const std::string full = readFile(dataFile("write_full.senthik"));
    ASSERT_GT(full.size(), 1000u);
    SenthikTempDir dir;
    auto check = [&](const std::string& text) {
        SenthikData model;
        testing::internal::CaptureStderr(); // lexical errors are printed by the run time
        model.parse(dir.write("cut.senthik", text).c_str(), SenthikParseFile, false, false);
        testing::internal::GetCapturedStderr();
        const std::string before = writtenIn(dir, model);
        convertEverything(model);
        EXPECT_EQ(writtenIn(dir, model), before) << text;
    };
    for (size_t cut = 0; cut < full.size(); cut += 13)
        check(full.substr(0, cut));
    uint32_t seed = 4711;
    const char replacements[] = {'(', ')', '!', ';', '=', '"', '\n', ' ', '+', 'X', '\0', '\xff'};
    for (int round = 0; round < 80; ++round) {
        std::string text = full;
        for (int flip = 0; flip < 3; ++flip) {
            seed = seed * 1103515245u + 12345u;
            const size_t at = (seed >> 8) % text.size();
            text[at] = replacements[(seed >> 4) % sizeof(replacements)];
        }
        check(text);
    }
}

TEST(SenthikWrite, RecordsBuiltByHandWithAbsentParts)
{
    // Callers may fill the public members themselves: absent texts and lists are written as
    // empty and do not stop the conversion.
    SenthikData model;
    model.header = new SenthikHeader;
    auto* config = new SenthikConfig;
    config->name = strdup("c");
    config->serialChannels = new SenthikList<SenthikSerialChannel>;
    auto* channel = new SenthikSerialChannel;
    channel->channelNumber = 1;
    channel->devices = new SenthikList<SenthikChannelDevice>;
    auto* device = new SenthikChannelDevice;
    device->partName = strdup("U1");
    channel->devices->append(device);
    config->serialChannels->append(channel);
    config->serialChannels->append(new SenthikSerialChannel); // no devices
    model.configs->append(config);
    model.configs->append(new SenthikConfig); // no name, no channels
    model.accessDescriptions->append(new SenthikNamedList<SenthikUse>);
    auto* net = new SenthikNamedList<SenthikAccessLine>;
    net->name = strdup("N1");
    net->items = new SenthikList<SenthikAccessLine>;
    auto* line = new SenthikAccessLine;
    line->partName = strdup("U1");
    line->channel = 1;
    net->items->append(line);
    model.accessTable->append(net);
    model.accessTable->append(new SenthikNamedList<SenthikAccessLine>); // no name, no lines
    auto* noLines = new SenthikNamedList<SenthikAccessLine>;
    noLines->name = strdup("N2");
    model.accessTable->append(noLines);
    model.mergedNets = new SenthikList<SenthikNetGroup>;
    model.mergedNets->append(new SenthikNetGroup);
    auto* entry = new SenthikControlEntry;
    entry->name = strdup("WE");
    entry->kind = SenthikControlWrite;
    model.controlMap->append(entry);
    model.operation = new SenthikOperation;
    model.operation->name = strdup("Op");
    auto* block = new SenthikNamedList<SenthikDataLine>;
    block->name = strdup("c");
    block->items = new DataLineList;
    auto* vectorLine = new SenthikDataLine;
    vectorLine->kind = SenthikLineVector;
    block->items->append(vectorLine); // no vector
    vectorLine = new SenthikDataLine;
    vectorLine->kind = SenthikLineVector;
    vectorLine->testVector = new SenthikTestVector; // no data
    block->items->append(vectorLine);
    model.useConfigs->append(block);

    const std::string text = written(model);
    EXPECT_NE(text.find("        U1    ()\n"), std::string::npos) << text;
    EXPECT_NE(text.find("N1    TAP1  U1  0  ;\n"), std::string::npos) << text;
    EXPECT_NE(text.find("! N2! No valid configuration could be found to access this net\n"), std::string::npos) << text;
    EXPECT_NE(text.find("USE_CONFIG c\n\n\nEND_CONFIG\n"), std::string::npos) << text;
    SenthikTempDir dir;
    convertEverything(model);
    EXPECT_EQ(writtenIn(dir, model), text);
}

// What a compiler made of a SENTHIK file named t.senthik, compiled in a folder of its own with its
// GEN file: the exit status, the console text with its line numbers taken out (a written file lays
// its lines out anew), and the program, result-check and memory files it wrote.
struct Compiled
{
    int exit = -1;
    std::string console, bsx, brc, evm;
    bool operator==(const Compiled& o) const
    {
        return exit == o.exit && console == o.console && bsx == o.bsx && brc == o.brc && evm == o.evm;
    }
};

std::ostream& operator<<(std::ostream& out, const Compiled& c)
{
    return out << "exit " << c.exit << ", " << c.bsx.size() << " bytes of program:" << c.console;
}

Compiled compile(const std::string& family, const std::string& folder, const std::string& gen)
{
    std::filesystem::copy_file(gen, folder + "/board.gen", std::filesystem::copy_options::overwrite_existing);
    const std::string command = "cd '" + folder + "' && '" + QV_BINARY_DIR + "/bin/quorvel" + family +
                                "' -h -parpins board.gen t.senthik > compile.log 2>&1";
    const int status = std::system(command.c_str());
    Compiled c;
    c.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    c.console = std::regex_replace(readFile(folder + "/compile.log"), std::regex("line [0-9]+"), "line N");
    c.bsx = readFile(folder + "/t.bsx");
    c.brc = readFile(folder + "/t.brc");
    c.evm = readFile(folder + "/t.evm");
    return c;
}

// Reads source (a SENTHIK file of the GEN file's board), writes it again and compiles both with the
// two compiler families: the written file reads back to the same records and compiles to the same
// program, or is refused alike. Returns the source's compile by the first family.
Compiled roundTrip(const std::string& source, const std::string& gen)
{
    SenthikTempDir from, to;
    const std::string file = from.write("t.senthik", source);
    SenthikData model;
    EXPECT_EQ(model.parse(file.c_str(), SenthikParseFile, true, true), 0)
        << model.GetSyntaxErrors().join(QStringLiteral(" | ")).toStdString();
    const std::string written = to.path() + "/t.senthik";
    EXPECT_TRUE(model.write(QString::fromStdString(written), "Gen", "1.2"));
    SenthikData again;
    EXPECT_EQ(again.parse(written.c_str(), SenthikParseFile, true, true), 0) << readFile(written);
    EXPECT_EQ(modelDiff(model, again), std::vector<std::string>{}) << readFile(written);
    Compiled first;
    for (const char* family : {"58x2", "5820"}) {
        const Compiled read = compile(family, from.path(), gen), rewritten = compile(family, to.path(), gen);
        EXPECT_EQ(rewritten, read) << "quorvel" << family << "\n" << readFile(written);
        if (first.exit < 0)
            first = read;
    }
    return first;
}

const std::string kBoardGen = std::string(SENTHIK_COMPILER_FIXTURES) + "/app_board.gen";

// The definitions of app_board.senthik (two configurations, ids a and b) up to its DATA line.
std::string boardDefinitions()
{
    const std::string text = readFile(std::string(SENTHIK_COMPILER_FIXTURES) + "/app_board.senthik");
    return text.substr(0, text.find("\nDATA\n") + 6);
}

// Every form of REPEAT and LOOP that the grammar reads, written and compiled by both compilers to
// the program of its source: a LOOP without a count (STOP NOERROR, STOP ERROR, a bare LOOP) stays
// without one, as "LOOP = 0" is a count the compilers refuse; what they refuse in the source (TIMEOUT
// loops, a bare LOOP whose next word is no count) they refuse alike in the written file, also with
// a unit that the reader does not know, which the timed lines keep as "?".
TEST(SenthikWrite, EveryLoopFormCompilesToTheProgramOfItsSource)
{
    const struct {
        const char* open;
        const char* close;
        int exit; // of the source's compile: 0 compiled, 13 refused
    } forms[] = {
        {"LOOP 5", "END_LOOP", 0},
        {"LOOP = 5", "END_LOOP", 0},
        {"LOOP\n=\n5", "END_LOOP", 0},
        {"LOOP 5 STOP ERROR", "END_LOOP", 0},
        {"LOOP = 5 STOP = NOERROR", "END_LOOP", 0},
        {"LOOP STOP NOERROR", "END_LOOP", 0},
        {"LOOP STOP = ERROR", "END_LOOP", 0},
        {"LOOP STOP\nNOERROR", "END_LOOP", 0},
        {"loop stop noerror", "end_loop", 0},
        {"LOOP", "END_LOOP", 13},
        {"LOOP STOP NOERROR TIMEOUT 500 ms", "END_LOOP", 13},
        {"LOOP STOP = ERROR TIMEOUT = 3 TCK", "END_LOOP", 13},
        {"LOOP TIMEOUT 10 us", "END_LOOP", 13},
        {"LOOP STOP NOERROR TIMEOUT 5 hours", "END_LOOP", 13},
        {"WAIT 5 hours", "", 13},
        {"HOLD_TIME 2 days", "", 13},
        {"WAIT_RYBY 0 TIMEOUT 3 weeks", "", 13},
        {"WAIT_RYBY 1 TIMEOUT 3 ms", "", 13},
        {"REPEAT 3", "END_REPEAT", 0},
        {"REPEAT = 3 BREAK = ERROR", "END_REPEAT", 0},
        {"repeat 3 break noerror", "end_repeat", 0},
        {"LOOP STOP NOERROR\n3 USE a (110)\nREPEAT 2", "END_REPEAT\nEND_LOOP", 0},
        {"REPEAT 2\nLOOP STOP ERROR", "END_LOOP\nEND_REPEAT", 0},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.open);
        const std::string source = boardDefinitions() + "USE_CONFIG c1\n1 USE a (100)\n" + form.open +
                                   "\n2 USE b (001)\n" + form.close + "\nEND_CONFIG\nEND_DATA\n";
        EXPECT_EQ(roundTrip(source, kBoardGen).exit, form.exit);
    }
}

} // namespace
