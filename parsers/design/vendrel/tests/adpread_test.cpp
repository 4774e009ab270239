// The ADP reader: versions and their columns, keywords, errors with their exact texts, and what a
// failed read leaves.
#include "adptestsupport.h"

#include <clocale>

namespace {

using AdpRead = VendrelFiles;

// Result, error texts and model dump of one read, all held by value, so an Outcome stays valid
// after its model is destroyed.
struct Outcome
{
    // 0 for a good read and 4 for a failed one; the 8 for a null sink or model is checked apart,
    // in MissingNamesAndFilesAndModels.
    int32_t result;
    std::vector<std::string> errors;
    std::string model;
};

// Reads content from a file into a model made for this call, so that no columns, flags or devices
// of an earlier case can change the outcome. The sink, in contrast, is shared by the cases of a
// test.
Outcome readText(VendrelFiles &files, CaptureSink &capture, const QByteArray &content)
{
    // The checks here are EXPECT and not ASSERT because gtest's ASSERT macros return without a
    // value, which a function returning Outcome can't do.
    AdpModel *model = nullptr;
    EXPECT_EQ(AdpModel_Create(&capture.sink, &model), 0);
    // Cleared after the creation and right before the read, so that errors holds what this read
    // reports and nothing from an earlier case.
    capture.messages.clear();
    Outcome outcome;
    outcome.result = AdpFile_Read(&capture.sink, model, files.file("in.adp", content).constData());
    outcome.errors = capture.texts(0);
    // Taken after failed reads too, which lets the error cases check that the model is empty, and
    // before the destroy, which ends the life of the lists dump() walks.
    outcome.model = dump(model);
    AdpModel_Destroy(&capture.sink, &model);
    return outcome;
}

const QByteArray kIcAndPins = "IC_LIST TAP\n U1 XC9536\nEND_IC_LIST\n";

TEST_F(AdpRead, GoodFilesByVersion)
{
    // Some cases check more than their name says. "no version" has the lines "J1 12" and "J1",
    // which lack the adapter columns and leave no entry, and it repeats USE_PIN_NRS without harm.
    // "2.0" breaks lines after "B2 U1" and "B9", so an entry may go on in the next line there, and
    // its B9/U9 stands in no IC_LIST.
    const struct
    {
        const char *name;
        QByteArray content;
        // Expected dump() text. A list ends in "] " with its blank, and a pin entry begins with a
        // line break, so a model with pins but no lists starts with "\n".
        std::string model;
    } cases[] = {
        {"no version",
         "! Adapter\nTEST_ADAPTER\n IC_LIST TAP\n  U1 XC9536 PUT_IN_BYPASS\n  U2 XC9572 USE_PIN_NRS USE_PIN_NRS\n END_IC_LIST\n"
         " IC_LIST PAR\n  J9 CONN USE_PIN_NAMES PUT_IN_EXTEST\n END_IC_LIST\n PINLIST\n  J1 12 U1 A3 ! c\n  J1 12\n  J1\n"
         "  - 7 J9 1\n END_PINLIST\nEND_TEST_ADAPTER\n",
         "TAP[U1:XC9536:bypass U2:XC9572:nrs] PAR[J9:CONN:names:extest] \n-|J1|12|-|U1|A3\n-|-|7|-|J9|1"},
        {"2.0: both boards",
         "ADPVERSION 2.0\nTEST_ADAPTER\nIC_LIST TAP\nB1 U1 T\nB2 U1\nT\nEND_IC_LIST\nPINLIST\nUB J1 1 B1 U1 A3\nUB J1 2 B9\nU9 A4\n"
         "END_PINLIST\nEND_TEST_ADAPTER\n",
         "TAP[B1/U1:T B2/U1:T] \nUB|J1|1|B1|U1|A3\nUB|J1|2|B9|U9|A4"},
        {"2.1: UUT board only, any adapter device",
         "ADPVERSION 2.1\nTEST_ADAPTER\nUSE_BOARD_TYPES\nPINLIST\nUB J1 1 U9 A3\n\"U B\" \"J 1\" \"1\" \"U;9\" \"A 3\"\n"
         "END_PINLIST\nEND_TEST_ADAPTER\n",
         "\nUB|J1|1|-|U9|A3\nU B|J 1|1|-|U;9|A 3"},
        {"2.10 counts as 2.1", "ADPVERSION 2.10\nTEST_ADAPTER\nPINLIST\nUB J1 1 U9 A3\nEND_PINLIST\nEND_TEST_ADAPTER\n",
         "\nUB|J1|1|-|U9|A3"},
        {"2.2: adapter board only",
         "ADPVERSION 2.2\nTEST_ADAPTER\nIC_LIST PAR\nB1 U1 T\nEND_IC_LIST\nPINLIST\nJ1 1 B1 U1 A3\nJ1 2 - U7 A4\n"
         "END_PINLIST\nEND_TEST_ADAPTER\n",
         "PAR[B1/U1:T] \n-|J1|1|B1|U1|A3\n-|J1|2|-|U7|A4"},
        {"2.3: pin-numbering keyword once",
         "ADPVERSION 2.3\nTEST_ADAPTER\nUSE_PIN_NRS\nUSE_PIN_NRS\nPINLIST\nUB J1 1 B1 U1 A3\nEND_PINLIST\nEND_TEST_ADAPTER\n",
         "\nUB|J1|1|B1|U1|A3"},
        {"later versions are ignored",
         "ADPVERSION 2.2\nTEST_ADAPTER\nADPVERSION 1.0\nIC_LIST TAP\nB1 U1 T\nEND_IC_LIST\nEND_TEST_ADAPTER\n",
         "TAP[B1/U1:T] "},
        {"unknown version: no columns", "ADPVERSION 3.0\nTEST_ADAPTER\n" + kIcAndPins + "END_TEST_ADAPTER\n",
         "TAP[U1:XC9536] "},
        {"PAR and TAP as type names", "TEST_ADAPTER\nIC_LIST TAP\nU1 PAR\nU2 tap\nEND_IC_LIST\nEND_TEST_ADAPTER\n",
         "TAP[U1:PAR U2:tap] "},
        {"empty lists are not kept", "TEST_ADAPTER\nIC_LIST PAR\nEND_IC_LIST\nEND_TEST_ADAPTER\n", ""},
        {"comments only", "! one\n! two\n", ""},
        {"empty file", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = readText(*this, capture, c.content);
        EXPECT_EQ(outcome.result, 0);
        // The streamed part is evaluated when the check fails, which means errors has an element,
        // so front() isn't called on an empty vector.
        EXPECT_TRUE(outcome.errors.empty()) << outcome.errors.front();
        EXPECT_EQ(outcome.model, c.model);
    }
}

// A read stops at its first error: the result is 4, there is exactly one error text, and the model
// is empty even if devices were read before the error.
TEST_F(AdpRead, ErrorsEndTheReadWithTheirTexts)
{
    const QByteArray head = "TEST_ADAPTER\n";
    const struct
    {
        const char *name;
        QByteArray content;
        // Compared as a whole, so adding or removing a line break in content means changing the
        // number here too.
        const char *error;
    } cases[] = {
        {"not TEST_ADAPTER", "FOO\n", "ADP file: (line 1) Incorrect use of 'FOO'; 'TEST_ADAPTER' expected"},
        {"second body", head + "END_TEST_ADAPTER\nTEST_ADAPTER\n",
         "ADP file: (line 3) Incorrect use of 'TEST_ADAPTER'; End-Of-File expected"},
        {"text after the body", head + "END_TEST_ADAPTER\nX\n",
         "ADP file: (line 3) Incorrect use of 'X'; End-Of-File expected"},
        {"unknown body word", head + "U1\n",
         "ADP file: (line 2) Incorrect use of 'U1'; 'IC_LIST', 'PINLIST' or 'END_TEST_ADAPTER' expected"},
        {"end of file in the body", head, "ADP file: (line 1) Unexpected End-Of-File"},
        {"list kind", head + "IC_LIST FOO\n", "ADP file: (line 2) Incorrect use of 'FOO'; 'PAR' or 'TAP' expected"},
        {"keyword for a device", head + "IC_LIST TAP\nPINLIST\n",
         "ADP file: (line 3) Incorrect use of keyword 'PINLIST'; device specification or 'END_IC_LIST' expected"},
        {"END_IC_LIST as type", head + "IC_LIST TAP\nU1 END_IC_LIST\n",
         "ADP file: (line 3) Incorrect use of keyword 'END_IC_LIST'; device type specification expected"},
        {"keyword as type", head + "IC_LIST TAP\nU1 PINLIST\n",
         "ADP file: (line 3) Incorrect use of keyword 'PINLIST'; device type specification or 'END_IC_LIST' expected"},
        {"end of file in a list", head + "IC_LIST TAP\nU1 T\n", "ADP file: (line 3) Unexpected End-Of-File"},
        {"token character as a name", head + "IC_LIST TAP\n; T\n", "ADP file: (line 3) ';' ? name expected"},
        {"forbidden word after a board", "ADPVERSION 2.2\n" + head + "IC_LIST TAP\nB1 END_IC_LIST\n",
         "ADP file: (line 4) Unexpected 'END_IC_LIST' encountered"},
        {"quoted empty name", "ADPVERSION 2.2\n" + head + "IC_LIST TAP\n\"\" U1 T\n", "ADP file: (line 4) Name expected"},
        {"device in two lists", head + "IC_LIST TAP\nU1 T\nEND_IC_LIST\nIC_LIST PAR\nU1 P\nEND_IC_LIST\n",
         "ADP file: (line 6) Device 'U1' is already specified before"},
        {"device with board twice", "ADPVERSION 2.0\n" + head + "IC_LIST TAP\nB1 U1 T\nB1 U1 T\n",
         "ADP file: (line 5) Device 'U1(B1)' is already specified before"},
        {"type of a TAP device in a PAR list", head + "IC_LIST TAP\nU1 T\nEND_IC_LIST\nIC_LIST PAR\nU2 T\n",
         "ADP file: (line 6) Device Type 'T' is already specified as BScan device"},
        {"type of a PAR device in a TAP list", head + "IC_LIST PAR\nU1 T\nEND_IC_LIST\nIC_LIST TAP\nU2 T\n",
         "ADP file: (line 6) Device Type 'T' is already specified as non-BScan device"},
        {"bypass and extest", head + "IC_LIST TAP\nU1 XC9536 PUT_IN_BYPASS PUT_IN_EXTEST\n",
         "ADP file: (line 3) Incorrect combination of mode settings"},
        {"pin numbers and names", head + "IC_LIST TAP\nU1 XC9536 USE_PIN_NAMES\nUSE_PIN_NRS\n",
         "ADP file: (line 4) Incorrect combination of mode settings"},
        {"USE_PIN_NRS in 2.2", "ADPVERSION 2.2\n" + head + "USE_PIN_NRS\n",
         "ADP file: (line 3) USE_PIN_NRS keyword is not supported in this syntax version"},
        {"USE_PIN_NAMES without version", head + "USE_PIN_NAMES\n",
         "ADP file: (line 2) USE_PIN_NAMES keyword is not supported in this syntax version"},
        {"USE_PIN_NAMES after USE_PIN_NRS", "ADPVERSION 2.3\n" + head + "USE_PIN_NRS\nUSE_PIN_NAMES\n",
         "ADP file: (line 4) USE_PIN_NRS keyword is already set"},
        {"USE_PIN_NRS after USE_PIN_NAMES", "ADPVERSION 2.3\n" + head + "USE_PIN_NAMES\nUSE_PIN_NRS\n",
         "ADP file: (line 4) USE_PIN_NAMES keyword is already set"},
        {"USE_BOARD_TYPES without version", head + "USE_BOARD_TYPES\n",
         "ADP file: (line 2) USE_BOARD_TYPES keyword is not supported in this syntax version"},
        {"IC_LIST after PINLIST", head + "PINLIST\nEND_PINLIST\nIC_LIST TAP\n",
         "ADP file: (line 4) IC_LIST's must be given prior to PINLIST"},
        {"unknown adapter device without version", head + kIcAndPins + "PINLIST\nJ1 12 U9 A3\n",
         "ADP file: (line 6) Device 'U9' is not specified in IC_LIST"},
        {"adapter pin missing", head + kIcAndPins + "PINLIST\nJ1 12 U1\nEND_PINLIST\n",
         "ADP file: (line 5) Unexpected End-Of-Line"},
        {"end of file in the pin list", head + kIcAndPins + "PINLIST\nJ1 12 U1 A\n",
         "ADP file: (line 6) Unexpected End-Of-File"},
        {"forbidden word in a pin line", head + kIcAndPins + "PINLIST\nJ1 END_PINLIST\n",
         "ADP file: (line 6) Unexpected 'END_PINLIST' encountered"},
        {"keyword where a pin line starts", head + kIcAndPins + "PINLIST\nIC_LIST\n",
         "ADP file: (line 6) Incorrect use of keyword 'IC_LIST'; pin specification or 'END_PINLIST' expected"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = readText(*this, capture, c.content);
        EXPECT_EQ(outcome.result, 4);
        // Comparing the whole vector also catches a second message that follows from the first
        // error.
        EXPECT_EQ(outcome.errors, std::vector<std::string>{c.error});
        EXPECT_EQ(outcome.model, "");
    }
}

// Two kinds of failure are told apart. A missing or unreadable file gives 4 and an error text; a
// null sink, model or model address gives 8.
TEST_F(AdpRead, MissingNamesAndFilesAndModels)
{
    AdpModel *model = nullptr;
    ASSERT_EQ(AdpModel_Create(&capture.sink, &model), 0);
    EXPECT_EQ(AdpFile_Read(&capture.sink, model, nullptr), 4);
    EXPECT_EQ(AdpFile_Read(&capture.sink, model, name("none.adp").constData()), 4);
    // There is no sink to report to here, so the return value is the sole sign of the failure.
    EXPECT_EQ(AdpFile_Read(nullptr, model, "x"), 8);
    // Gives no error text although the sink is valid: the list checked below has three texts,
    // which belong to the three calls that return 4.
    EXPECT_EQ(AdpFile_Read(&capture.sink, nullptr, "x"), 8);
    EXPECT_EQ(AdpFile_Write(&capture.sink, model, nullptr), 4);
    EXPECT_EQ(capture.texts(0), (std::vector<std::string>{"Unspecified ADP file name",
                                                          "Unable to open ADP file '" + path("none.adp").toStdString() + "'",
                                                          "Unspecified ADP file name"}));
    // The sink's counter has to agree with the texts, so the calls that return 8 don't count as
    // reported errors.
    EXPECT_EQ(capture.context.errorCount, 3);
    EXPECT_EQ(AdpModel_Create(nullptr, &model), 8);
    EXPECT_EQ(AdpModel_Destroy(&capture.sink, nullptr), 8);
    // Takes the address of the pointer in order to set it to null, which the next check relies on.
    EXPECT_EQ(AdpModel_Destroy(&capture.sink, &model), 0);
    EXPECT_EQ(model, nullptr);
}

// Three reads go into one model, to show what one read hands on to the next: version, columns and
// devices after success, flags and version after failure.
TEST_F(AdpRead, InfoNamesTheFileAndASecondReadAdds)
{
    AdpModel *model = nullptr;
    ASSERT_EQ(AdpModel_Create(&capture.sink, &model), 0);
    const QByteArray first = file("a.adp", "ADPVERSION 2.2\nTEST_ADAPTER\nIC_LIST TAP\nB1 U1 T\nEND_IC_LIST\nEND_TEST_ADAPTER\n");
    ASSERT_EQ(AdpFile_Read(&capture.sink, model, first.constData()), 0);
    // The name in the text is the full path as passed in, not just the file name.
    EXPECT_EQ(capture.texts(3), std::vector<std::string>{"Reading Adapter File: '" + first.toStdString() + "'"});
    EXPECT_EQ(capture.messages[0].level, 4);
    // The second file has no version: the first one's columns still hold, and its devices count.
    const QByteArray second = file("b.adp", "TEST_ADAPTER\nIC_LIST PAR\nB2 U2 P\nEND_IC_LIST\nPINLIST\nJ1 1 B1 U1 A\n"
                                            "END_PINLIST\nEND_TEST_ADAPTER\n");
    ASSERT_EQ(AdpFile_Read(&capture.sink, model, second.constData()), 0);
    // "B2 U2 P" has been split into board, device and type, which needs the adapter board column
    // of version 2.2; without it, B2 would be the device and U2 its type.
    EXPECT_EQ(dump(model), "TAP[B1/U1:T] PAR[B2/U2:P] \n-|J1|1|B1|U1|A");
    // The text of the first file's version is still there, because the second file gave none to
    // replace it.
    EXPECT_STREQ(model->version, "2.2");

    // A failure clears both lists; flags and version stay.
    const QByteArray bad = file("c.adp", "TEST_ADAPTER\nUSE_BOARD_TYPES\nFOO\n");
    EXPECT_EQ(AdpFile_Read(&capture.sink, model, bad.constData()), 4);
    // The lists added by the two good reads are gone as well, not just what the third file
    // brought. A caller that needs them uses AdpFile_ReadOrKeep.
    EXPECT_EQ(dump(model), "");
    EXPECT_EQ(model->useBoardTypes, 1);
    EXPECT_EQ(model->adpBoardColumn, 1);
    AdpModel_Destroy(&capture.sink, &model);
}

// The second file sets a version, both board columns and a flag, completes one list and ends
// inside another. After AdpFile_Read these settings would stay and the lists would be empty; here
// the model has to be as it was before the call.
TEST_F(AdpRead, ReadOrKeepPutsTheModelBack)
{
    AdpModel *model = nullptr;
    ASSERT_EQ(AdpModel_Create(&capture.sink, &model), 0);
    // The QByteArray from file() is a temporary that lives until the end of the full expression,
    // so the pointer from constData() holds for the whole call.
    ASSERT_EQ(AdpFile_Read(&capture.sink, model, file("a.adp", "TEST_ADAPTER\n" + kIcAndPins + "END_TEST_ADAPTER\n").constData()), 0);
    // A copy as text, which stays unchanged whatever the next read does to the model.
    const std::string before = dump(model);
    EXPECT_EQ(AdpFile_ReadOrKeep(&capture.sink, model,
                                 file("b.adp", "ADPVERSION 2.3\nTEST_ADAPTER\nUSE_PIN_NRS\nIC_LIST TAP\nB U2 T\nEND_IC_LIST\n"
                                               "IC_LIST PAR\nB U3 T\n")
                                     .constData()),
              4);
    EXPECT_EQ(dump(model), before);
    // Null because the first file has no ADPVERSION; the "2.3" of the failed file must not remain.
    EXPECT_EQ(model->version, nullptr);
    EXPECT_EQ(model->usePinNrs, 0);
    // The columns have to go back together with the version, or the next file without a version
    // would be read with boards.
    EXPECT_EQ(model->uutBoardColumn, 0);
    AdpModel_Destroy(&capture.sink, &model);
}

// In a German locale the decimal separator is a comma, so a conversion that follows the locale
// would stop at the point and take "2.1" for 2. That would select the six columns of 2.0, and the
// five words of the pin line wouldn't fit.
TEST_F(AdpRead, VersionIsReadInTheCLocale)
{
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "scripts/setup generates the locale de_DE.UTF-8";
    // Makes sure the locale is really in effect; with a point as separator the test would pass
    // without proving anything.
    ASSERT_EQ(std::localeconv()->decimal_point[0], ',');
    const Outcome outcome = readText(*this, capture, "ADPVERSION 2.1\nTEST_ADAPTER\nPINLIST\nUB J1 1 U9 A3\nEND_PINLIST\nEND_TEST_ADAPTER\n");
    // The locale belongs to the whole process, so it is set back before the results are checked
    // and before other tests run.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.model, "\nUB|J1|1|-|U9|A3");
}

// A device's own keyword decides first. Without one, the model's USE_PIN_NAMES gives names, and
// otherwise a device in a PAR list uses numbers and one in a TAP list doesn't. For an empty or
// unknown device the model's flag decides.
TEST_F(AdpRead, PinNumberingRule)
{
    AdpModel *model = nullptr;
    ASSERT_EQ(AdpModel_Create(&capture.sink, &model), 0);
    ASSERT_EQ(AdpFile_Read(&capture.sink, model,
                           file("a.adp", "ADPVERSION 2.2\nTEST_ADAPTER\nIC_LIST TAP\nB1 T1 X\nB1 N1 Y USE_PIN_NRS\nEND_IC_LIST\n"
                                         "IC_LIST PAR\nB1 P1 Z\nB2 T1 W\nB2 Q1 V USE_PIN_NAMES\nEND_IC_LIST\nEND_TEST_ADAPTER\n")
                               .constData()),
              0);
    // These cases run while both flags of the model are clear, so true can come just from the
    // device or its list. A null or empty board means that the first device with the name counts:
    // T1 is in both lists, and the TAP one is found first.
    const struct
    {
        const char *board;
        const char *device;
        bool expected;
    } cases[] = {
        {nullptr, "T1", false}, // first T1 is in a TAP list
        {"B2", "T1", true},     // with the board: the PAR one
        {"", "P1", true},       // PAR list
        {nullptr, "N1", true},  // own USE_PIN_NRS
        {nullptr, "Q1", false}, // own USE_PIN_NAMES in a PAR list
        {nullptr, "ZZ", false}, // not found
        {"B9", "P1", false},    // not found with that board
        {nullptr, "", false},   // empty device: the model's flag
    };
    for (const auto &c : cases)
        EXPECT_EQ(AdpModel_UsesPinNumbers(&capture.sink, model, c.board, c.device), c.expected) << c.device;
    // Set directly in the model because a file of version 2.2 can't do it: the reader refuses
    // USE_PIN_NRS as a body keyword there.
    model->usePinNrs = 1;
    EXPECT_TRUE(AdpModel_UsesPinNumbers(&capture.sink, model, nullptr, "ZZ"));
    EXPECT_TRUE(AdpModel_UsesPinNumbers(&capture.sink, model, nullptr, ""));
    // Q1's own USE_PIN_NAMES wins over the model's USE_PIN_NRS.
    EXPECT_FALSE(AdpModel_UsesPinNumbers(&capture.sink, model, nullptr, "Q1"));
    model->usePinNrs = 0;
    model->usePinNames = 1;
    // P1 used numbers above because it is in a PAR list; the model's USE_PIN_NAMES goes before the
    // kind of the list.
    EXPECT_FALSE(AdpModel_UsesPinNumbers(&capture.sink, model, nullptr, "P1"));
    AdpModel_Destroy(&capture.sink, &model);
}

} // namespace
