// SenthikData::parse: a whole file, the start rules, syntax errors, the checks, missing files and
// include files.
#include "senthikdata.h"
#include "senthiktestfiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Readable QString values in failure messages.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

const char* const kFullFile = QV_SOURCE_DIR "/data/full.senthik";

// Keeps the model alive beside the result, because the tests read record pointers that belong to
// data after the parse has returned. The unique_ptr lets the struct be returned without copying
// the model.
struct Parsed {
    int result = -1;
    QStringList errors;
    std::unique_ptr<SenthikData> data = std::make_unique<SenthikData>();
};

// The start rule comes as a number so that tables of cases can list it; 0 reads a whole file. By
// default includes are recorded but not followed, and the checks are on.
Parsed parseFile(const std::string& file, int type = 0, bool follow = false, bool checks = true)
{
    Parsed parsed;
    parsed.result = parsed.data->parse(file.c_str(), static_cast<SenthikParseType>(type), follow, checks);
    parsed.errors = parsed.data->GetSyntaxErrors();
    return parsed;
}

// The folder object lives until parseFile has returned, so the file is there for the whole parse.
// Includes are not followed, so an INCLUDE in the text needs no file.
Parsed parseText(const std::string& text, int type = 0, bool checks = true)
{
    SenthikTempDir dir;
    return parseFile(dir.write("file.senthik", text), type, false, checks);
}

// Building a std::string from null is undefined, and unset text fields are null. The marker makes
// null comparable and keeps it apart from the empty text.
std::string str(const char* text)
{
    return text ? std::string(text) : std::string("<null>");
}

// Copies the pointers, not the items; they still belong to the list. first and next move a
// position held by the list itself, so collecting the items once allows indexing and nested loops.
// A null list, as for a section that was not read, gives an empty vector.
template <typename T>
std::vector<T*> items(SenthikList<T>* list)
{
    std::vector<T*> all;
    if (list)
        for (T* item = list->first(); item; item = list->next())
            all.push_back(item);
    return all;
}

QStringList list(std::initializer_list<const char*> texts)
{
    QStringList result;
    for (const char* text : texts)
        result << QString::fromLatin1(text);
    return result;
}

// ---------------------------------------------------------------------------------------------

// The header forms the compilers read: REVISION may be left out, a SERIAL_ID line may follow it.
TEST(SenthikWholeFile, HeaderFormsTheCompilersRead)
{
    const struct {
        const char* text;
        const char* revision;
    } cases[] = {
        {"SYNTAX_VERSION 1.2\nDESIGN d\nTEST t\n", "<null>"},
        {"SYNTAX_VERSION 1.2\nDESIGN d\nREVISION 2\nSERIAL_ID 0077\nTEST t\n", "2"},
        {"SYNTAX_VERSION 1.2\nDESIGN d\nSERIAL_ID 0077\nTEST t\n", "<null>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Parsed p = parseText(c.text);
        ASSERT_EQ(p.result, 0) << p.errors.join(" | ").toStdString();
        ASSERT_NE(p.data->header, nullptr);
        EXPECT_EQ(str(p.data->header->design), "d");
        // A SERIAL_ID value does not land here: with REVISION 2 and SERIAL_ID 0077 the field stays
        // "2", and without REVISION it stays null.
        EXPECT_EQ(str(p.data->header->revision), c.revision);
        EXPECT_EQ(str(p.data->header->test), "t");
    }
}

// Compares the model with data/full.senthik section by section, in lists that keep the order of
// the file, so a change in that file needs its counterpart here. Sizes are asserted before
// elements are indexed.
TEST(SenthikWholeFile, EverySectionIsRead)
{
    Parsed p = parseFile(kFullFile);
    ASSERT_EQ(p.result, 0);
    // A message does not make the parse fail: the unsupported STATUS_WORDS leaves one entry while
    // the result is 0.
    EXPECT_EQ(p.errors, list({"STATUS_WORDS keyword not supported"}));
    SenthikData& d = *p.data;

    ASSERT_NE(d.header, nullptr);
    EXPECT_EQ(str(d.header->syntaxVersion), "2.1");
    EXPECT_EQ(str(d.header->design), "Board_A");
    EXPECT_EQ(str(d.header->revision), "3");
    EXPECT_EQ(str(d.header->test), "FLASH_PROGRAM");
    EXPECT_TRUE(d.header->fatalTest);
    EXPECT_TRUE(d.includeFiles->isEmpty());

    const auto configs = items(d.configs);
    ASSERT_EQ(configs.size(), 2u);
    EXPECT_EQ(str(configs[0]->name), "cfg1");
    EXPECT_EQ(configs[0]->frequency, 10000u);
    const auto channels = items(configs[0]->serialChannels);
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels[0]->channelNumber, 1);
    EXPECT_EQ(channels[1]->channelNumber, 2);
    const auto devices = items(channels[0]->devices);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(str(devices[0]->partName), "U1");
    EXPECT_EQ(str(devices[0]->instruction), "EXTEST");
    EXPECT_EQ(str(devices[0]->instructionCode), "00001111");
    EXPECT_EQ(str(devices[1]->instructionCode), "01X"); // "( 0 1 X )"
    EXPECT_EQ(devices[1]->hidden, 0u);
    EXPECT_EQ(str(configs[1]->name), "cfg2");
    // No number is taken from this spelling although it ends in a digit, and -1 stands for that.
    EXPECT_EQ(configs[1]->serialChannels->first()->channelNumber, -1); // "Tap1"

    const auto descriptions = items(d.accessDescriptions);
    ASSERT_EQ(descriptions.size(), 2u);
    EXPECT_EQ(str(descriptions[0]->name), "cfg1");
    const auto uses = items(descriptions[0]->items);
    ASSERT_EQ(uses.size(), 2u);
    EXPECT_EQ(uses[0]->accessId, 'a');
    EXPECT_EQ(uses[1]->accessId, 'b');
    EXPECT_EQ(uses[0]->comment, nullptr);

    struct Line {
        const char* net;
        uint32_t kind;
        const char* ids;
        uint32_t channel;
        const char* part;
        uint32_t cell;
        uint32_t type;
        const char* pin;
    };
    // Four nets give these five rows: NET1 has two lines and so appears twice. A channel written
    // PAR3 has no serial number and holds 0xFFFFFFFF.
    const Line expected[] = {
        {"NET1", 1, "ab", 1, "U1", 12, 3, "A7"},
        {"NET1", 0, "a", 2, "U3", 3, 1, nullptr},
        {"NET2", 2, "a", 1, "U2", 0, 2, nullptr},
        {"NET3", 0, "c", 0xFFFFFFFFu, "J1", 17, 5, "5"}, // PAR3
        {"*cn1", 0, "a", 1, "U1", 4, 7, nullptr},
    };
    std::vector<std::pair<std::string, SenthikAccessLine*>> lines;
    for (auto* net : items(d.accessTable))
        for (auto* line : items(net->items))
            lines.emplace_back(str(net->name), line);
    // Has to stop the test on a mismatch, since the loop below uses the index of lines for
    // expected as well.
    ASSERT_EQ(lines.size(), std::size(expected));
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        const SenthikAccessLine* line = lines[i].second;
        EXPECT_EQ(lines[i].first, expected[i].net);
        EXPECT_EQ(line->kind, expected[i].kind);
        EXPECT_EQ(str(line->accessIds), expected[i].ids);
        EXPECT_EQ(line->channel, expected[i].channel);
        EXPECT_EQ(str(line->partName), expected[i].part);
        EXPECT_EQ(line->cellNumber, expected[i].cell);
        EXPECT_EQ(line->accessType, expected[i].type);
        EXPECT_EQ(str(line->pin), str(expected[i].pin));
        // From here on the values are the same for each row: a parse alone fills in none of these
        // fields, and for pioPin that is -1 rather than 0.
        EXPECT_EQ(line->hidden, 0);
        EXPECT_EQ(line->pioDevice, nullptr);
        EXPECT_EQ(line->pioPin, -1);
        EXPECT_EQ(line->remark, nullptr);
        EXPECT_EQ(line->convertedAccessIds, nullptr);
    }

    const auto address = items(d.addressMap);
    ASSERT_EQ(address.size(), 2u);
    EXPECT_EQ(address[1]->bit, 1u);
    EXPECT_EQ(str(address[1]->name), "A1");
    EXPECT_EQ(address[1]->mapKind, 2u);
    const auto image = items(d.imageDataMap);
    ASSERT_EQ(image.size(), 1u);
    EXPECT_EQ(image[0]->bit, 3u);
    EXPECT_EQ(str(image[0]->name), "A17");
    EXPECT_EQ(image[0]->mapKind, 1u);

    // The first word after "!!" names the group and the last ";" ends the line. What lies between
    // is a member, even a ";": "!! N1 ; N2 ;" gives the name N1 and the members ";" and "N2".
    const auto groups = items(d.mergedNets);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(str(groups[0]->name), "N1"); // "!! N1 ; N2 ;"
    const auto members = items(groups[0]->members);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(str(members[0]), ";");
    EXPECT_EQ(str(members[1]), "N2");
    EXPECT_EQ(groups[1]->members->count(), 2u);

    const auto control = items(d.controlMap);
    ASSERT_EQ(control.size(), 3u);
    EXPECT_EQ(str(control[0]->name), "FlashWE");
    EXPECT_EQ(control[0]->kind, 1u);
    EXPECT_EQ(str(control[0]->swSeq), "0110");
    EXPECT_EQ(control[0]->accessLines->first()->accessType, 2u);
    EXPECT_EQ(control[1]->kind, 2u);
    EXPECT_EQ(control[1]->swSeq, nullptr);
    EXPECT_EQ(control[1]->accessLines->first()->accessType, 6u); // "0"
    EXPECT_EQ(str(control[2]->name), "FlashRdy");                // RYBY after the control map
    EXPECT_EQ(control[2]->kind, 3u);

    ASSERT_NE(d.operation, nullptr);
    EXPECT_EQ(str(d.operation->name), "Program Flash Bank");
    EXPECT_EQ(str(d.operation->className), "flash");
    // The line ends of the text are kept, including the last one before END_DESCRIPTION.
    EXPECT_EQ(str(d.operation->description), "Programs the first bank\nof the flash\n");
    // Ranges stay unconverted text; a plus sign is joined to the number behind it and does not
    // make an entry of its own.
    std::vector<std::string> ranges;
    for (auto* range : items(d.operation->ranges))
        ranges.push_back(str(range->text));
    EXPECT_EQ(ranges, (std::vector<std::string>{"0x0000", "+0x0FFF", "0x2000"}));

    const auto blocks = items(d.useConfigs);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(str(blocks[0]->name), "cfg1");
    // The fields from number to data are those of the test vector and are compared for kind 1
    // alone; in the other rows they are fillers. Loop starts and loop ends are lines of the same
    // flat list, so a reader of the model has to pair them itself.
    struct DataLine {
        uint32_t kind, count, exitCondition, value, unit;
        char level;
        int number;
        char accessId;
        uint32_t option;
        const char* data;
    };
    // Trace of one row: LOOP STOP NOERROR TIMEOUT 500 ms becomes kind 12 with exit condition 2,
    // value 500 and unit 3. TCK as a unit has the code 5.
    const DataLine expectedLines[] = {
        {1, 0, 0, 0, 0, 0, 12, 'a', 2, "01011100"}, // "12 USE a RA (0101 1100)"
        {9, 3, 1, 0, 0, 0, 0, 0, 0, nullptr},       // REPEAT = 3 BREAK = ERROR
        {1, 0, 0, 0, 0, 0, 13, 'b', 0, "01"},
        {1, 0, 0, 0, 0, 0, 14, 'b', 5, "10"}, // bracket over a line end
        {10, 0, 0, 0, 0, 0, 0, 0, 0, nullptr},
        {11, 5, 0, 0, 0, 0, 0, 0, 0, nullptr}, // LOOP 5
        {1, 0, 0, 0, 0, 0, 15, 'a', 0, "1"},
        {13, 0, 0, 0, 0, 0, 0, 0, 0, nullptr},
        {12, 0, 2, 500, 3, 0, 0, 0, 0, nullptr}, // LOOP STOP NOERROR TIMEOUT 500 ms
        {2, 0, 0, 10, 2, 0, 0, 0, 0, nullptr},
        {13, 0, 0, 0, 0, 0, 0, 0, 0, nullptr},
        {2, 0, 0, 10, 5, 0, 0, 0, 0, nullptr}, // WAIT = 10 TCK
        {3, 0, 0, 20, 3, 0, 0, 0, 0, nullptr},
        {4, 0, 0, 0, 0, 0, 0, 0, 0, nullptr},
        {5, 0, 0, 100, 3, '1', 0, 0, 0, nullptr},
        {6, 0, 0, 0, 0, '1', 0, 0, 0, nullptr},
        {7, 0, 0, 0, 0, '0', 0, 0, 0, nullptr},
    };
    const auto dataLines = items(blocks[0]->items);
    ASSERT_EQ(dataLines.size(), std::size(expectedLines));
    for (size_t i = 0; i < dataLines.size(); ++i) {
        SCOPED_TRACE(i);
        const SenthikDataLine* line = dataLines[i];
        const DataLine& want = expectedLines[i];
        EXPECT_EQ(line->kind, want.kind);
        EXPECT_EQ(line->count, want.count);
        EXPECT_EQ(line->exitCondition, want.exitCondition);
        EXPECT_EQ(line->value, want.value);
        EXPECT_EQ(line->unit, want.unit);
        EXPECT_EQ(line->level, want.level);
        // A vector exists exactly for kind 1. The assertion also stops the test before a missing
        // vector is passed over by the condition below.
        ASSERT_EQ(line->testVector != nullptr, want.kind == 1);
        if (line->testVector) {
            EXPECT_EQ(line->testVector->number, want.number);
            EXPECT_EQ(line->testVector->accessId, want.accessId);
            EXPECT_EQ(line->testVector->option, want.option);
            // Blanks and line ends inside the bracket are gone: (0101 1100) is stored as 01011100.
            EXPECT_EQ(str(line->testVector->data), want.data);
        }
    }
    EXPECT_EQ(d.fileName, QString::fromLatin1(kFullFile));
    // Zero once parse has returned, although this call ran with the checks on.
    EXPECT_EQ(d.flags, 0u);
}

// parse does not clear the model: two configurations, three control entries and one message from
// each pass add up to 4, 6 and 2. The checks are off because the second pass would define cfg1
// again, which ends the reading.
TEST(SenthikWholeFile, ParsingTwiceAppendsAndCopiesOfTheErrorListAreIndependent)
{
    SenthikData data;
    ASSERT_EQ(data.parse(QString::fromLatin1(kFullFile), SenthikParseFile, false, false), 0);
    ASSERT_EQ(data.parse(QString::fromLatin1(kFullFile), SenthikParseFile, false, false), 0);
    EXPECT_EQ(data.configs->count(), 4u);
    EXPECT_EQ(data.controlMap->count(), 6u);
    QStringList copy = data.GetSyntaxErrors();
    ASSERT_EQ(copy.size(), 2);
    copy.clear();
    EXPECT_EQ(data.GetSyntaxErrors().size(), 2);
}

// Empty input is a success. Users of the model have to tell two kinds of absent sections apart:
// configs exists as an empty list, while addressMap and mergedNets are null until their section is
// read.
TEST(SenthikWholeFile, EmptyFilesAndLineEndsOnly)
{
    for (const char* text : {"", "\n\r\n\n", "! only a comment\n"}) {
        SCOPED_TRACE(text);
        Parsed p = parseText(text);
        EXPECT_EQ(p.result, 0);
        EXPECT_TRUE(p.errors.isEmpty());
        EXPECT_EQ(p.data->header, nullptr);
        EXPECT_TRUE(p.data->configs->isEmpty());
        EXPECT_EQ(p.data->addressMap, nullptr);
        EXPECT_EQ(p.data->mergedNets, nullptr);
        EXPECT_EQ(p.data->operation, nullptr);
    }
}

// ---------------------------------------------------------------------------------------------

TEST(SenthikStartRules, PartialRulesOnTheFullFileStopSilently)
{
    struct Case {
        int type;
        size_t configs, descriptions, nets;
    } cases[] = {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 2, 2, 4}};
    // Rules 1 to 3 stop behind the header of this file and leave the lists empty. Rule 4 goes on
    // through the access table, with 2 configurations, 2 descriptions and 4 nets, and stops before
    // the address map.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Parsed p = parseFile(kFullFile, c.type);
        EXPECT_EQ(p.result, 0);
        // Stopping with input left is no error for these rules. The STATUS_WORDS message of the
        // whole read is absent because that section is not reached.
        EXPECT_TRUE(p.errors.isEmpty()) << p.errors.join('|').toStdString();
        ASSERT_NE(p.data->header, nullptr);
        EXPECT_EQ(p.data->configs->count(), c.configs);
        EXPECT_EQ(p.data->accessDescriptions->count(), c.descriptions);
        EXPECT_EQ(p.data->accessTable->count(), c.nets);
        EXPECT_EQ(p.data->addressMap, nullptr);
        EXPECT_TRUE(p.data->controlMap->isEmpty());
        EXPECT_EQ(p.data->operation, nullptr);
        EXPECT_TRUE(p.data->useConfigs->isEmpty());
    }
}

TEST(SenthikStartRules, DataSectionRules)
{
    const std::string data = "DATA\nOPERATION op\nEND_OPERATION\nUSE_CONFIG c\n12 USE a (1)\nEND_CONFIG\nEND_DATA\n";
    // Type 2 reads only the operation; the USE_CONFIG after it is an unknown root keyword.
    Parsed operation = parseText(data, 2);
    EXPECT_EQ(operation.result, 1);
    EXPECT_EQ(operation.errors, list({"Unknown root keyword: USE_CONFIG"}));
    // The operation was complete before the unknown keyword, so it stays in the model although the
    // result is 1.
    ASSERT_NE(operation.data->operation, nullptr);
    EXPECT_EQ(str(operation.data->operation->name), "op");
    // Type 3 reads the whole DATA section (checks off: the configuration is not defined).
    Parsed section = parseText(data, 3, false);
    EXPECT_EQ(section.result, 0);
    EXPECT_TRUE(section.errors.isEmpty());
    EXPECT_EQ(section.data->useConfigs->count(), 1u);
}

// Shows which misplaced text is reported. Behind a DATA section nothing more is read, so a
// complete CONFIG there gives no entry in the model and an unfinished one no error. At the start,
// a word that opens no section is reported with result 1.
TEST(SenthikStartRules, SectionsOutOfPlace)
{
    struct Case {
        const char* text;
        int result;
        QStringList errors;
        size_t configs;
    } cases[] = {
        {"FREQ = 5\n", 1, list({"Unknown root keyword: FREQ"}), 0},
        {"DATA\nEND_DATA\nCONFIG c\nFREQ = 1\nSERIAL_CHANNEL TAP1\nU1 X (0)\nEND_CHANNEL\nEND_CONFIG\n", 0, {}, 0},
        // FREQ without "=", on the CONFIG line or below it, as the compilers read it.
        {"CONFIG c FREQ 10000\nSERIAL_CHANNEL TAP1\nU1 X (0)\nEND_CHANNEL\nEND_CONFIG\n", 0, {}, 1},
        {"CONFIG c\n  FREQ\n10000\nSERIAL_CHANNEL TAP1\nU1 X (0)\nEND_CHANNEL\nEND_CONFIG\n", 0, {}, 1},
        // What else the compilers read in a configuration: channel options, parallel channels.
        {"CONFIG c FREQ 1\nSERIAL_CHANNEL TAP1\nTIMING = 0\nTMS_HEADER 3\nU1 X (0)\nEND_CHANNEL\n"
         "PARALLEL_CHANNEL P1\nP1 = 12 (0)\nEND_CHANNEL\nEND_CONFIG\n", 0, {}, 1},
        {"DATA\nend_data\n\nCONFIG c\n", 0, {}, 0},
        {"INCLUDE a\nINCLUDE b\n", 0, {}, 0},
        // "Config" opens a block only before a line end or a word.
        {"Config END_TABLE\n", 1, list({"Unknown root keyword: Config"}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Parsed p = parseText(c.text);
        EXPECT_EQ(p.result, c.result);
        EXPECT_EQ(p.errors, c.errors);
        EXPECT_EQ(p.data->configs->count(), c.configs);
    }
}

// ---------------------------------------------------------------------------------------------

TEST(SenthikSyntaxErrors, FirstErrorEndsTheParseWithOneEntry)
{
    const std::string config = "CONFIG c\nFREQ = 1\nSERIAL_CHANNEL TAP1\nU1 X (0)\nEND_CHANNEL\nEND_CONFIG\n";
    struct Case {
        std::string text;
        const char* start; // the entry begins with this
        const char* near;  // "near ..." or "at <EOF>"
        const char* kind;  // and ends with this
    } cases[] = {
        // The frequency with or without "=" (the compilers read both): a configuration cut short
        // after it misses its channels.
        {"CONFIG c\nFREQ 10000\n", "Line 3 : Error : Unexpected token, at offset 0, ", "at <EOF>", "Missing elements"},
        {"CONFIG c FREQ 10000\n", "Line 2 : Error : Unexpected token, at offset 0, ", "at <EOF>", "Missing elements"},
        {"CONFIG c FREQ = = 1\n", "Line 1 : Error : Unexpected token, at offset 16, ", "near =", "Expected SENTHIK_TOKEN_STRING"},
        {"INCLUDE name", "Line 1 : Error : ", "at <EOF>", "Missing elements"},
        {"!! MERGED_NETS_DEF\n!! N1 ;\n!! END_DEF\n", "Line 2 : Error : ", "near ;", "Missing elements"},
        {config + "CONTROL_MAP\nUSR0\nu c TAP1 U1 1 W;\nEND_USR0\nVPPE\nv c TAP1 U1 2 W;\nEND_VPPE\nEND_MAP\n",
         "Line 11 : Error : ", "near VPPE", "Unexpected input"},
        {config + "CONTROL_MAP\nVPPE\nv c TAP1 U1 2 W;\nSW_SEQ = 1\nEND_VPPE\nEND_MAP\n", "Line 10 : Error : ",
         "near SW_SEQ", "Unexpected input"},
        {"DATA\nUSE_CONFIG c\nSET VPPE\nEND_CONFIG\n", "Line 3 : Error : ", "near \n",
         "Expected SENTHIK_TOKEN_STRING"},
        {"DATA\nUSE_CONFIG c\nEND_CONFIG\n", "Line 3 : Error : ", "near END_CONFIG", "Missing elements"},
        {"DATA\nUSE_CONFIG c\n1 USE a (1)\nBREAK\nEND_CONFIG\n", "Line 4 : Error : ", "near BREAK",
         "Unexpected input"},
        {"DATA\nUSE_CONFIG c\nREPEAT 2 BREAK STOP\n", "Line 3 : Error : ", "near STOP",
         "Cannot match to any predicted input"},
        {"ACCESS_DESCRIPTION\nConfig c\nUSE a\nEND_CONFIG\nEND_DESCRIPTION\n", "Line 2 : Error : ", "near Config",
         "Missing elements"},
        {"DATA\nOPERATION x\nDESCRIPTION\ntext\n", "Line 5 : Error : ", "at <EOF>", "Unexpected input"},
        {"CONFIG c\nFREQ = 1\nSERIAL_CHANNEL TAP1\nEND_CHANNEL\n", "Line 4 : Error : ", "near END_CHANNEL",
         "Missing elements"},
        {"INCLUDE \" ;\n", "Line 1 : Error : ", "near \"", "Cannot match to any predicted input"},
        {"Config\n", "Line 2 : Error : ", "at <EOF>", "Unexpected input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Both streams are captured and released around the parse alone, before an assertion can
        // leave the test.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        // Checks off, so an undefined configuration such as c adds no entry to the syntax error.
        Parsed p = parseText(c.text, 0, false);
        const std::string printed = testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed, ""); // the parser prints nothing
        EXPECT_EQ(p.result, 1);
        ASSERT_EQ(p.errors.size(), 1) << p.errors.join('|').toStdString();
        const std::string entry = p.errors[0].toStdString();
        EXPECT_EQ(entry.rfind(c.start, 0), 0u) << entry;
        EXPECT_NE(entry.find(", at offset "), std::string::npos) << entry;
        EXPECT_NE(entry.find(std::string(", ") + c.near + ": "), std::string::npos) << entry;
        EXPECT_EQ(entry.substr(entry.size() - std::string(c.kind).size()), c.kind) << entry;
    }
}

TEST(SenthikSyntaxErrors, RecordsBuiltBeforeTheStopStay)
{
    // END_LOOP does not end a REPEAT, so the parse stops inside the USE_CONFIG block, after a loop
    // line and a vector have been built.
    Parsed p = parseText("DATA\nUSE_CONFIG c\nREPEAT 2\n1 USE a (1)\nEND_LOOP\nEND_CONFIG\n", 0, false);
    EXPECT_EQ(p.result, 1);
    // The block itself was not finished, so it is not in the model, and nothing leaks.
    EXPECT_TRUE(p.data->useConfigs->isEmpty());
}

TEST(SenthikSyntaxErrors, LexicalErrorsAreSkipped)
{
    // A "!" as the last byte has no token; it is printed by the run time, not reported.
    testing::internal::CaptureStderr();
    Parsed p = parseText("SYNTAX_VERSION 1\nDESIGN d\nREVISION r\nTEST t\n!");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(p.result, 0);
    EXPECT_TRUE(p.errors.isEmpty());
    ASSERT_NE(p.data->header, nullptr);
}

TEST(SenthikSyntaxErrors, DamagedFilesStopCleanly)
{
    // Every cut of the full file and a fixed series of damaged bytes: each parse ends with 0 or
    // with 1 and a message, under the sanitizers without an invalid access or a leak.
    std::ifstream in(kFullFile, std::ios::binary);
    // Binary mode keeps the line ends as they are in the file. The extra parentheses keep the line
    // from being read as a function declaration.
    const std::string full((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Without this an unreadable file would leave the first loop empty, and the modulo by the text
    // size below would divide by zero.
    ASSERT_GT(full.size(), 1000u);
    SenthikTempDir dir;
    // Uses a new model for each text because parse appends to an existing one; the file is
    // overwritten under the same name.
    auto check = [&](const std::string& text) {
        SenthikData data;
        testing::internal::CaptureStderr(); // lexical errors are printed by the run time
        const int result = data.parse(dir.write("damaged.senthik", text).c_str(), SenthikParseFile, false, true);
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(result == 0 || (result == 1 && !data.syntaxErrors.isEmpty())) << text;
    };
    for (size_t cut = 0; cut < full.size(); cut += 5)
        check(full.substr(0, cut));
    // A fixed start value and unsigned arithmetic, which wraps at 32 bits, give the same damage on
    // each run, so a failure can be repeated.
    uint32_t seed = 12345;
    // An array of single characters rather than a string literal, because a zero byte is among
    // them; sizeof then gives exactly the 12 entries.
    const char replacements[] = {'(', ')', '!', ';', '=', '"', '\n', ' ', '+', 'X', '\0', '\xff'};
    for (int round = 0; round < 300; ++round) {
        std::string text = full;
        for (int flip = 0; flip < 3; ++flip) {
            seed = seed * 1103515245u + 12345u;
            // The low bits of such a generator repeat after short periods, so they are shifted
            // out. One place may be hit twice, which leaves fewer than three changed bytes.
            const size_t at = (seed >> 8) % text.size();
            text[at] = replacements[(seed >> 4) % sizeof(replacements)];
        }
        check(text);
    }
}

TEST(SenthikSyntaxErrors, MissingFile)
{
    SenthikTempDir dir;
    const std::string name = dir.path() + "/nothing.senthik";
    Parsed p = parseFile(name);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.errors, QStringList{QString::fromStdString("Failed to open file '" + name + "' - exit with code -2")});
    Parsed folder = parseFile(dir.path());
    EXPECT_EQ(folder.result, 1);
    EXPECT_EQ(folder.errors.size(), 1);
}

// ---------------------------------------------------------------------------------------------

struct CheckCase {
    const char* name;
    std::string text;
    QStringList messages; // checks on
    int resultOn;
};

// The names in the check texts depend on each other: cfg has part U1 on TAP1, and kDescription
// gives cfg the access ID A. An ID such as B, a part such as U9 or the channel TAP2 is therefore
// unknown to it.
const std::string kConfig = "CONFIG cfg\nFREQ = 1000\nSERIAL_CHANNEL TAP1\nU1 EXTEST (0)\nEND_CHANNEL\nEND_CONFIG\n";
const std::string kConfig2 = "CONFIG cfg2\nFREQ = 1000\nSERIAL_CHANNEL TAP2\nU2 EXTEST (0)\nEND_CHANNEL\nEND_CONFIG\n";
const std::string kDescription = "ACCESS_DESCRIPTION\nCONFIG cfg\nUSE A\nEND_CONFIG\nEND_DESCRIPTION\n";

// Expects the access IDs, channel, part, cell and access type, and adds the semicolon. "AB TAP1 U1
// 1 W" thus differs from a valid line in the ID B alone.
std::string table(const std::string& line)
{
    return kConfig + kDescription + "ACCESS_TABLE\nNET " + line + ";\nEND_TABLE\n";
}

// Each clause has to bring its own line end, because END_OPERATION follows directly. The DATA
// section is left open, which the parser accepts at the end of input.
std::string operation(const std::string& clauses)
{
    return "DATA\nOPERATION op\n" + clauses + "END_OPERATION\n";
}

// With the checks on, a refusal may end quietly with result 0 or upset what follows. A second
// CLASS drops the operation, so its END_OPERATION is then met as a root keyword, which gives the
// second message and result 1. An access ID of two letters also gives two messages but keeps
// result 0.
TEST(SenthikChecks, MessagesWithChecksOnNoneWithChecksOff)
{
    const CheckCase cases[] = {
        {"redefinition", kConfig + kConfig + kDescription, list({"Redefinition of config ID 'cfg'"}), 0},
        {"unknown config", kConfig + "ACCESS_DESCRIPTION\nCONFIG zz\nUSE A\nEND_CONFIG\nEND_DESCRIPTION\n",
         list({"Config ID 'zz' does not exist"}), 0},
        {"described twice",
         kConfig + "ACCESS_DESCRIPTION\nCONFIG cfg\nUSE A\nEND_CONFIG\nCONFIG cfg\nUSE B\nEND_CONFIG\nEND_DESCRIPTION\n",
         list({"Config ID 'cfg' already used in access description"}), 0},
        {"use twice", kConfig + "ACCESS_DESCRIPTION\nCONFIG cfg\nUSE A\nUSE A\nEND_CONFIG\nEND_DESCRIPTION\n",
         list({"Config USE 'A' already defined"}), 0},
        {"two letters", kConfig + "ACCESS_DESCRIPTION\nCONFIG cfg\nUSE AB\nEND_CONFIG\nEND_DESCRIPTION\n",
         list({"Access ID 'AB' must have only one character", "Config USE error"}), 0},
        {"digit", kConfig + "ACCESS_DESCRIPTION\nCONFIG cfg\nUSE 5\nEND_CONFIG\nEND_DESCRIPTION\n",
         list({"Access ID '5' must be in the [a..z] or [A..Z]", "Config USE error"}), 0},
        {"unknown id", table("AB TAP1 U1 1 W"), list({"Unknown access ID 'B'"}), 0},
        {"access type", table("A TAP1 U1 1 Z"), list({"Access type expected while 'Z' found"}), 0},
        {"channel of the second config", kConfig + kConfig2 + kDescription + "ACCESS_TABLE\nNET A TAP2 U2 1 W;\nEND_TABLE\n",
         list({"Unknown serial channel ID 'TAP2'"}), 0},
        {"unknown part", table("A TAP1 U9 1 W"), list({"Unknown part 'U9' in serial channel 'TAP1'"}), 0},
        {"second class", operation("CLASS a\nCLASS b\n"),
         list({"An OPERATION definition can have only one CLASS definition", "Unknown root keyword: END_OPERATION"}), 1},
        {"second range", operation("RANGE 1\nRANGE 2\n"),
         list({"An OPERATION definition can have only one RANGE definition", "Unknown root keyword: END_OPERATION"}), 1},
        {"second description", operation("DESCRIPTION\na\nEND_DESCRIPTION\nDESCRIPTION b END_DESCRIPTION\n"),
         list({"An OPERATION definition can have only one DESCRIPTION definition",
               "Unknown root keyword: END_OPERATION"}),
         1},
        {"undefined use config",
         kConfig + kDescription + "DATA\nUSE_CONFIG zz\n1 USE A (1)\nEND_CONFIG\nUSE_CONFIG cfg\n2 USE A (1)\nEND_CONFIG\n",
         list({"Config ID 'zz' does not exist"}), 0},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed on = parseText(c.text, 0, true);
        EXPECT_EQ(on.result, c.resultOn);
        EXPECT_EQ(on.errors, c.messages);
        Parsed off = parseText(c.text, 0, false);
        // Shows that the text itself is grammatical, so the messages above come from the checks.
        EXPECT_EQ(off.result, 0);
        EXPECT_TRUE(off.errors.isEmpty()) << off.errors.join('|').toStdString();
    }
}

TEST(SenthikChecks, WhatAFailedCheckLeavesOut)
{
    // A redefined config ends the reading: neither the second config nor what follows is read.
    Parsed redefined = parseText(kConfig + kConfig + kDescription, 0, true);
    EXPECT_EQ(redefined.data->configs->count(), 1u);
    EXPECT_TRUE(redefined.data->accessDescriptions->isEmpty());
    Parsed kept = parseText(kConfig + kConfig + kDescription, 0, false);
    EXPECT_EQ(kept.data->configs->count(), 2u);
    EXPECT_EQ(kept.data->accessDescriptions->count(), 1u);

    // A refused access line is dropped; with checks off it keeps the access type code 0.
    Parsed dropped = parseText(table("A TAP1 U1 1 Z"), 0, true);
    // The net remains with an empty list of lines, so users must not assume a first line.
    ASSERT_EQ(dropped.data->accessTable->count(), 1u);
    EXPECT_TRUE(dropped.data->accessTable->first()->items->isEmpty());
    Parsed code0 = parseText(table("A TAP1 U1 1 Z"), 0, false);
    EXPECT_EQ(code0.data->accessTable->first()->items->first()->accessType, 0u);

    // A second CLASS drops the operation.
    EXPECT_EQ(parseText(operation("CLASS a\nCLASS b\n"), 0, true).data->operation, nullptr);
    Parsed twoClasses = parseText(operation("CLASS a\nCLASS b\n"), 0, false);
    ASSERT_NE(twoClasses.data->operation, nullptr);
    // Without the check the later CLASS replaces the earlier one.
    EXPECT_EQ(str(twoClasses.data->operation->className), "b");

    // An undefined USE_CONFIG ends the reading after that block.
    Parsed undefined = parseText(kConfig + kDescription + "DATA\nUSE_CONFIG zz\n1 USE A (1)\nEND_CONFIG\n"
                                 "USE_CONFIG cfg\n2 USE A (1)\nEND_CONFIG\n", 0, true);
    // Neither block is kept: zz is refused, and the valid one for cfg behind it is not read.
    EXPECT_TRUE(undefined.data->useConfigs->isEmpty());

    // A vector with an unknown identifier is dropped; the rest of its line is then no data line.
    Parsed vector = parseText(kConfig + kDescription + "DATA\nUSE_CONFIG cfg\n1 USE q (1)\nEND_CONFIG\n", 0, true);
    EXPECT_EQ(vector.result, 1);
    ASSERT_EQ(vector.errors.size(), 2);
    EXPECT_EQ(vector.errors[0], "Unknown access ID 'q'");
}

// These messages come from reading itself and not from the checks, so switching the checks off
// does not silence them.
TEST(SenthikChecks, ReportsAppearWithChecksOff)
{
    Parsed root = parseText("FREQ = 5\n", 0, false);
    EXPECT_EQ(root.errors, list({"Unknown root keyword: FREQ"}));
    Parsed words = parseText("STATUS_MAP\nSTATUS_WORDS\nw1\nEND_STATUS_WORDS\nEND_MAP\n", 0, false);
    EXPECT_EQ(words.result, 0);
    EXPECT_EQ(words.errors, list({"STATUS_WORDS keyword not supported"}));
}

// ---------------------------------------------------------------------------------------------

TEST(SenthikDataLines, ValueConversions)
{
    const std::string head = "DATA\nOPERATION\n";
    // A range list is split at commas, empty items vanish, and a "+" begins a new range joined to
    // what follows: "1 + 0-3,,7" gives "1", "+0-3" and "7". The hyphen does not split.
    struct Case {
        std::string clause;
        std::vector<std::string> ranges;
    } rangeCases[] = {
        {"RANGE 0x0000,0x0FFF\n", {"0x0000", "0x0FFF"}},
        {"RANGE A,,B\n", {"A", "B"}},
        {"RANGE 1 + 0-3,,7\n", {"1", "+0-3", "7"}},
    };
    for (const Case& c : rangeCases) {
        SCOPED_TRACE(c.clause);
        Parsed p = parseText(head + c.clause + "END_OPERATION\n");
        ASSERT_EQ(p.result, 0);
        ASSERT_NE(p.data->operation, nullptr);
        EXPECT_EQ(p.data->operation->name, nullptr); // "OPERATION" alone: the empty name
        std::vector<std::string> ranges;
        for (auto* range : items(p.data->operation->ranges))
            ranges.push_back(str(range->text));
        EXPECT_EQ(ranges, c.ranges);
    }

    // Checks are off because c is not defined. The six lines are two vectors, the wait, the loop
    // start, its vector and the loop end.
    Parsed p = parseText("DATA\nUSE_CONFIG c\n12abc USE a ar (1)\n0x1F USE a (0)\nWAIT 10 sec\nLOOP\n1 USE a (1)\n"
                         "END_LOOP\nEND_CONFIG\n",
                         0, false);
    ASSERT_EQ(p.result, 0) << p.errors.join('|').toStdString();
    const auto lines = items(p.data->useConfigs->first()->items);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0]->testVector->number, 12); // decimal digits only
    EXPECT_EQ(lines[0]->testVector->option, 2u); // "ar"
    // Reading stops at the x, the first character that is not a decimal digit, which leaves 0.
    EXPECT_EQ(lines[1]->testVector->number, 0);  // "0x1F"
    EXPECT_EQ(lines[2]->unit, 0u);               // "sec"
    EXPECT_EQ(lines[3]->kind, 11u);              // "LOOP" alone before a vector
    // The 1 on the next line is the number of the vector and is not taken as the loop count.
    EXPECT_EQ(lines[3]->count, 0u);
}

// ---------------------------------------------------------------------------------------------

TEST(SenthikIncludes, MissingIncludeIsRecordedAndSkipped)
{
    SenthikTempDir dir;
    const std::string main = dir.write("main.senthik", "INCLUDE \"not there.senthik\"\n" + kConfig);
    Parsed p = parseFile(main, 0, true, true);
    EXPECT_EQ(p.result, 0);
    EXPECT_TRUE(p.errors.isEmpty());
    ASSERT_EQ(p.data->includeFiles->count(), 1u);
    const SenthikIncludeFile* include = p.data->includeFiles->first();
    EXPECT_EQ(str(include->includeName), "not there.senthik");
    EXPECT_EQ(str(include->includingFile), main);
    EXPECT_EQ(str(include->includingFullPath), main);
    // The path is worked out from the folder of the including file even though no file is there.
    EXPECT_EQ(str(include->resolvedPath), dir.path() + "/not there.senthik");
    EXPECT_EQ(p.data->configs->count(), 1u);
}

TEST(SenthikIncludes, FollowedIncludeKeepsTheOuterFlagsAndName)
{
    SenthikTempDir dir;
    dir.write("common/defs.senthik", kConfig + kDescription);
    // The configuration and its access ID come from the included file, so the first block passes
    // the checks because the include fills the same model as the outer file.
    const std::string main = dir.write("a/main.senthik", "INCLUDE ..\\common\\defs.senthik\n"
                                                         "DATA\nUSE_CONFIG cfg\n1 USE A (1)\nEND_CONFIG\n"
                                                         "USE_CONFIG zz\n2 USE A (1)\nEND_CONFIG\n");
    Parsed p = parseFile(main, 0, true, true);
    EXPECT_EQ(p.result, 0);
    // The check after the include still runs: the outer file kept its flags.
    EXPECT_EQ(p.errors, list({"Config ID 'zz' does not exist"}));
    EXPECT_EQ(p.data->configs->count(), 1u);
    EXPECT_EQ(p.data->useConfigs->count(), 1u);
    EXPECT_EQ(p.data->fileName, QString::fromStdString(main));
    EXPECT_EQ(p.data->flags, 0u);

    // Without following, only the record is kept.
    Parsed notFollowed = parseFile(main, 0, false, false);
    EXPECT_EQ(notFollowed.result, 0);
    EXPECT_EQ(notFollowed.data->includeFiles->count(), 1u);
    EXPECT_TRUE(notFollowed.data->configs->isEmpty());
}

TEST(SenthikIncludes, AStopInAnIncludedFileStopsTheParse)
{
    SenthikTempDir dir;
    dir.write("bad.senthik", "CONFIG c\nFREQ 10000\n");
    const std::string main = dir.write("main.senthik", "INCLUDE bad.senthik\n" + kConfig);
    Parsed p = parseFile(main, 0, true, true);
    EXPECT_EQ(p.result, 1);
    ASSERT_EQ(p.errors.size(), 1);
    EXPECT_TRUE(p.errors[0].startsWith("Line 3 : Error : "));
    EXPECT_TRUE(p.data->configs->isEmpty());
}

TEST(SenthikIncludes, CyclesEndWithAMessage)
{
    SenthikTempDir dir;
    const std::string self = dir.write("self.senthik", "INCLUDE self.senthik\n" + kConfig);
    Parsed selfInclude = parseFile(self, 0, true, true);
    EXPECT_EQ(selfInclude.result, 1);
    EXPECT_EQ(selfInclude.errors,
              QStringList{QString::fromStdString("Recursive include of file '" + self + "', parsing aborted")});

    const std::string a = dir.write("a.senthik", "INCLUDE b.senthik\n" + kConfig);
    dir.write("b.senthik", "INCLUDE \"a.senthik\"\n");
    Parsed cycle = parseFile(a, 0, true, true);
    EXPECT_EQ(cycle.result, 1);
    EXPECT_EQ(cycle.errors,
              QStringList{QString::fromStdString("Recursive include of file '" + a + "', parsing aborted")});
    // Both INCLUDE lines were recorded before a.senthik would have been entered again, so the
    // message names a and not b.
    EXPECT_EQ(cycle.data->includeFiles->count(), 2u);
    EXPECT_TRUE(cycle.data->configs->isEmpty());
}

TEST(SenthikIncludes, PathResolution)
{
    // Names are resolved against the folder of the including file, with backslashes turned into
    // slashes. From /proj/a/main, "..\common\x" drops a and gives /proj/common/x; an absolute name
    // ignores that folder. If ".." goes above the root, the name stays as it was written,
    // backslash included.
    struct Case {
        const char* including;
        const char* name;
        const char* resolved;
    } cases[] = {
        {"/proj/a/main", "..\\common\\x", "/proj/common/x"},
        {"/proj/a/main", ".\\x", "/proj/a/x"},
        {"/proj/a/main", "sub/y.senthik", "/proj/a/sub/y.senthik"},
        {"/proj/a/main", "\\abs\\y", "/abs/y"},
        {"/proj/a/main", "/abs/./z/../y", "/abs/y"},
        {"/main", "..\\x", "..\\x"}, // no folder left to remove
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SenthikIncludeFile include(c.including, c.name);
        EXPECT_EQ(str(include.resolvedPath), c.resolved);
        EXPECT_EQ(str(include.includingFullPath), c.including);
    }
    // A relative including file is first made absolute from the working directory, and the "." in
    // it is removed.
    SenthikIncludeFile relative("dir/./main", "x");
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(str(relative.includingFullPath), cwd + "/dir/main");
    EXPECT_EQ(str(relative.resolvedPath), cwd + "/dir/x");
    // An empty name is stored as null and has no resolved path, so both fields need a null test
    // before use.
    SenthikIncludeFile empty("/proj/main", "");
    EXPECT_EQ(empty.includeName, nullptr);
    EXPECT_EQ(empty.resolvedPath, nullptr);
    // A name of 5000 characters is not joined with the folder; the resolved path is the name
    // itself.
    const std::string longName(5000, 'n');
    SenthikIncludeFile tooLong("/proj/main", longName.c_str());
    EXPECT_EQ(str(tooLong.resolvedPath), longName);
}

TEST(SenthikIncludes, RenameIncludeFiles)
{
    SenthikData data;
    data.includeFiles->append(new SenthikIncludeFile("/proj/a/main", "..\\common\\x"));
    data.includeFiles->append(new SenthikIncludeFile("/proj/a/main", "other\\y"));
    // The calls that return false have to leave the names alone, because the successful call below
    // still looks for the old text. An empty new name is refused although ".." occurs in the first
    // record.
    EXPECT_FALSE(data.renameIncludeFiles(nullptr, "new"));
    EXPECT_FALSE(data.renameIncludeFiles("..", ""));
    EXPECT_FALSE(data.renameIncludeFiles("nomatch", "new"));
    // Replaces just the matched text and then resolves again: "..\common\x" becomes "../shared\x"
    // with its last backslash kept, and from /proj/a that gives /proj/shared/x.
    EXPECT_TRUE(data.renameIncludeFiles("..\\common", "../shared"));
    const SenthikIncludeFile* first = data.includeFiles->first();
    EXPECT_EQ(str(first->includeName), "../shared\\x");
    EXPECT_EQ(str(first->resolvedPath), "/proj/shared/x");
    // next continues from the position that first set, so nothing may walk this list in between.
    const SenthikIncludeFile* second = data.includeFiles->next();
    EXPECT_EQ(str(second->includeName), "other\\y");
    EXPECT_EQ(str(second->resolvedPath), "/proj/a/other/y");
}

} // namespace
