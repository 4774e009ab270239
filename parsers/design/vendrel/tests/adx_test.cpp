// ADX files and the ADX parser object: reader errors, writer bytes, the conversion list operations,
// and writing what the object holds.
#include "adptestsupport.h"
#include "vendrelobjects.h"

namespace {

using OwnedAdx = std::unique_ptr<QViAdxParser, DestroyParser>;

// One line per entry with its four columns. Boards aren't shown, as an ADX line has none. An
// absent text and a stored "-" both show as "-".
std::string dumpAdx(const AdxModel *model)
{
    std::string out;
    for (const AdpPin *p = model->entries; p; p = p->next) {
        out += text(p->uutDevice) + "|" + text(p->uutPinNr) + "|" + text(p->adpDevice) + "|" + text(p->adpPinId);
        // Shows a comment if the reader should keep one; the "! c" in the first case below must
        // not appear.
        if (p->comment)
            out += " !" + std::string(p->comment);
        out += "\n";
    }
    return out;
}

using AdxRead = VendrelFiles;

// An ADX body is a plain list of four-column lines without versions or lists. A failed read gives
// 4 and an empty model, as with ADP files, but not every failure has a text.
TEST_F(AdxRead, LinesAndErrors)
{
    const QByteArray head = "! x\nTEST_ADAPTER_XREF\n";
    const struct
    {
        const char *name;
        QByteArray content;
        int32_t result;
        // Kept apart from result because a line with two columns, or with "-" as adapter device,
        // fails with 4 and no error text.
        std::vector<std::string> errors;
        std::string model;
    } cases[] = {
        {"four columns", head + "U1 5 J2 A3\n- 6 J2 A4 ! c\nEND_TEST_ADAPTER_XREF\n", 0, {}, "U1|5|J2|A3\n-|6|J2|A4\n"},
        {"empty file", "", 0, {}, ""},
        {"missing fourth column", head + "U1 5 J2\n", 4, {"ADX file: (line 2) Unexpected End-Of-Line"}, ""},
        {"two columns only", head + "U1 5\nEND_TEST_ADAPTER_XREF\n", 4, {}, ""},
        {"adapter device '-'", head + "U1 5 - A3\nEND_TEST_ADAPTER_XREF\n", 4, {}, ""},
        {"not the keyword", "FOO\n", 4, {"ADX file: (line 1) Incorrect use of 'FOO'; 'TEST_ADAPTER_XREF' expected"}, ""},
        {"second body", head + "END_TEST_ADAPTER_XREF\nTEST_ADAPTER_XREF\n", 4,
         {"ADX file: (line 4) Incorrect use of 'TEST_ADAPTER_XREF'; End-Of-File expected"}, ""},
        {"end of file in the body", head + "U1 5 J2 A3\n", 4, {"ADX file: (line 3) Unexpected End-Of-File"}, ""},
        {"forbidden word", head + "U1 END_TEST_ADAPTER_XREF\n", 4,
         {"ADX file: (line 3) Unexpected 'END_TEST_ADAPTER_XREF' encountered"}, ""},
        {"token character", head + "U1 ; J2 A3\n", 4, {"ADX file: (line 3) ';' ? name expected"}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AdxModel *model = nullptr;
        ASSERT_EQ(AdxModel_Create(&capture.sink, &model), 0);
        // The sink is shared by the cases, so the texts of the case before have to go.
        capture.messages.clear();
        EXPECT_EQ(AdxFile_Read(&capture.sink, model, file("in.adx", c.content).constData()), c.result);
        EXPECT_EQ(capture.texts(0), c.errors);
        // In "end of file in the body" a complete entry was read before the failure, and it must
        // be gone too.
        EXPECT_EQ(dumpAdx(model), c.model);
        AdxModel_Destroy(&capture.sink, &model);
    }
    AdxModel *model = nullptr;
    EXPECT_EQ(AdxModel_Create(nullptr, &model), 8);
    EXPECT_EQ(AdxFile_Read(&capture.sink, nullptr, "x"), 8);
}

// Follows one object through parse, write, a failed parse and a second good parse, to show which
// of these change its entries.
TEST_F(AdxRead, WriterBytesAndObjectRoundTrip)
{
    // The object works with the sink of the fixture, which outlives it: the local parser is
    // destroyed first.
    OwnedAdx parser(QVAdxParser::create(&capture.sink));
    ASSERT_TRUE(parser);
    ASSERT_TRUE(parser->parse(QString::fromLocal8Bit(
        file("in.adx", "TEST_ADAPTER_XREF\nU1 5 J2 A3\n- 16 J2 A4\nU100 7 J3 B1\nEND_TEST_ADAPTER_XREF\n"))));
    EXPECT_EQ(capture.texts(3).front(), "Reading Adapter Cross-reference File: '" + path("in.adx").toStdString() + "'");
    EXPECT_TRUE(parser->hasEntries());
    QList<QVAdpConnection> connections;
    parser->getConnections(connections);
    ASSERT_EQ(connections.size(), 3);
    // The "-" of the file comes out as an empty text. Comparing with QString() doesn't tell a null
    // string from an empty one.
    EXPECT_EQ(connections[1].uutDevice, QString());
    EXPECT_EQ(connections[1].adpPinId, "A4");
    EXPECT_TRUE(connections[1].uutPinIsNumber);
    // True for "A4" as well, so the flag doesn't depend on whether the text consists of digits.
    EXPECT_TRUE(connections[1].adpPinIsNumber);

    // Given without an extension; the file is then found as "out.adx". The later write to
    // "again.adx" shows that an extension already there isn't added twice.
    ASSERT_TRUE(parser->write(path("out")));
    // There are no headings, so the longest text alone sets a width, plus two blanks: "U100" makes
    // the first column 6 wide and "16" the second 4.
    EXPECT_EQ(readFile(path("out.adx")), "! Test-Adapter Cross-Reference File\n"
                                         "! Needed for compatibility with old diagnostics tools\n"
                                         "\n"
                                         "TEST_ADAPTER_XREF\n"
                                         "\n"
                                         "U1    5   J2  A3\n"
                                         "-     16  J2  A4\n"
                                         "U100  7   J3  B1\n"
                                         "\n"
                                         "END_TEST_ADAPTER_XREF\n");
    // A failed parse leaves the object as it was.
    EXPECT_FALSE(parser->parse(QString::fromLocal8Bit(file("bad.adx", "TEST_ADAPTER_XREF\nU9 1 J9 Z\nU1 5\n"))));
    ASSERT_TRUE(parser->write(path("again.adx")));
    // The failed file has one good line for U9. Equal bytes prove that neither this line got in
    // nor the three older entries were lost, unlike with AdxFile_Read, which empties its model on
    // failure.
    EXPECT_EQ(readFile(path("again.adx")), readFile(path("out.adx")));
    // A second parse adds.
    ASSERT_TRUE(parser->parse(QString::fromLocal8Bit(file("more.adx", "TEST_ADAPTER_XREF\nU9 1 J9 Z\nEND_TEST_ADAPTER_XREF\n"))));
    parser->getConnections(connections);
    // 3 entries plus 1. The list still held the three from the call above, so getConnections
    // replaces its content; adding to it would give 7.
    EXPECT_EQ(connections.size(), 4);
}

// The list goes out and back: the object collects its adapter devices and pins, the caller sets
// flags and new pin numbers, and the object applies them to its entries.
TEST_F(AdxRead, ConversionList)
{
    OwnedAdx parser(QVAdxParser::create(&capture.sink));
    ASSERT_TRUE(parser->parse(QString::fromLocal8Bit(
        file("in.adx", "TEST_ADAPTER_XREF\nU1 5 J2 A3\nU1 6 J2 A4\nU2 1 J3 B1\nU2 2 J4 C1\nEND_TEST_ADAPTER_XREF\n"))));
    Convert2PIOList list;
    // Must be gone after the extraction, which shows that the list is filled anew.
    list.append(Convert2PIODevice("stale", 2));
    ASSERT_TRUE(parser->extractAdapterDeviceAndPinList(list));
    // Four entries name three adapter devices: the two lines with J2 become one device with the
    // pins A3 and A4, and the order follows the file.
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].partName, "J2");
    EXPECT_EQ(list[0].deviceFlags, 0);
    ASSERT_EQ(list[0].pins.size(), 2);
    EXPECT_EQ(list[0].pins[1], Convert2PIOPin("A4"));
    EXPECT_EQ(list[2].partName, "J4");

    // J2 converted (flags 2), J3 kept as parallel I/O device but renamed pins (flags 3), J4 not
    // converted (flags 1).
    list[0].deviceFlags = 2;
    list[0].pins[0].pioPinNumber = "7";
    list[0].pins[0].pinRemark = "was A3";
    list[1].deviceFlags = 3;
    list[1].pins[0].pioPinNumber = "12";
    list[2].deviceFlags = 1;
    // Has a new number in spite of flags 1, to prove that the flags decide and the number is then
    // ignored.
    list[2].pins[0].pioPinNumber = "99";
    ASSERT_TRUE(parser->convertToParallelIO(list));
    ASSERT_TRUE(parser->write(path("pio.adx")));
    // J2 becomes ICT with flags 2, and its A3 becomes 7 with the remark as comment; A4 got no new
    // number and keeps its text. J3 keeps its name but gets pin 12. J4 keeps both, so the 99
    // doesn't appear.
    EXPECT_TRUE(readFile(path("pio.adx")).contains("U1  5  ICT  7 ! was A3\n"
                                                   "U1  6  ICT  A4\n"
                                                   "U2  1  J3   12\n"
                                                   "U2  2  J4   C1\n"));
    // The connection list is not rebuilt.
    QList<QVAdpConnection> connections;
    parser->getConnections(connections);
    // Still J2 although the file just written says ICT: the conversion shows in what is written
    // and not in the connections.
    EXPECT_EQ(connections[0].adpDevice, "J2");
}

// The entries come from the caller here and not from a file; the conversion has to work on them
// just the same.
TEST_F(AdxRead, SetConnectionsThenConvertThenWriteKeepsBoth)
{
    OwnedAdx parser(QVAdxParser::create(&capture.sink));
    EXPECT_FALSE(parser->hasEntries());
    QVAdpConnection a;
    a.uutDevice = "U1";
    a.uutPinNr = "1";
    a.adpDevice = "J1";
    a.adpPinId = "P1";
    // A copy of a, so b differs in UUT pin and adapter device alone and has the same adapter pin
    // P1.
    QVAdpConnection b = a;
    b.uutPinNr = "2";
    b.adpDevice = "J5";
    parser->setConnections({a, b});
    EXPECT_TRUE(parser->hasEntries());
    // Names J1 but not J5, so b must come through the conversion unchanged.
    Convert2PIOList list = {Convert2PIODevice("J1", 2)};
    list[0].pins.append(Convert2PIOPin("P1"));
    list[0].pins[0].pioPinNumber = "3";
    ASSERT_TRUE(parser->convertToParallelIO(list));
    ASSERT_TRUE(parser->write(path("out.adx")));

    // A new object without entries: what it returns can come from the written file alone.
    OwnedAdx fresh(QVAdxParser::create(&capture.sink));
    ASSERT_TRUE(fresh->parse(path("out.adx")));
    QList<QVAdpConnection> read;
    fresh->getConnections(read);
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].adpDevice, "ICT");
    EXPECT_EQ(read[0].adpPinId, "3");
    EXPECT_EQ(read[1].adpDevice, "J5");
    EXPECT_EQ(read[1].uutPinNr, "2");

    // Connections without a UUT device are written with "-" in a column of their own.
    QVAdpConnection c = a;
    c.uutDevice.clear();
    parser->setConnections({c});
    ASSERT_TRUE(parser->write(path("dash.adx")));
    // Two blanks after "-" mean that the first column is 1 character wide, so the entries with
    // "U1" are gone and setConnections replaces them. J1 and P1 stay as given, so the earlier
    // conversion isn't applied to entries set after it.
    EXPECT_TRUE(readFile(path("dash.adx")).contains("\n-  1  J1  P1\n"));
}

} // namespace
