// The ADP parser object: the lists built by parse, the warning pass, the pin-numbering rule, and
// writing what the object holds after edits.
#include "adptestsupport.h"
#include "vendrelobjects.h"

namespace {

using OwnedAdp = std::unique_ptr<QViAdpParser, DestroyParser>;

// Gives each test its own parsers on the captured message sink, and getters that return the lists
// by value for use inside expectations.
class AdpParser : public VendrelFiles
{
protected:
    // The deleter is DestroyParser, since the parser's destructor is private and a plain delete
    // would not compile.
    OwnedAdp make() { return OwnedAdp(QVAdpParser::create(&capture.sink)); }
    QList<QVAdpDevice> devicesOf(QViAdpParser &parser)
    {
        QList<QVAdpDevice> list;
        parser.getDevices(list);
        return list;
    }
    QList<QVAdpConnection> connectionsOf(QViAdpParser &parser)
    {
        QList<QVAdpConnection> list;
        parser.getConnections(list);
        return list;
    }
};

// One word per device, as board/name:type:mode:tapNumber, with the board and slash left out when
// empty. U3 on B1 with type P, mode 2 in a PAR list reads "B1/U3:P:2:-1".
std::string describe(const QList<QVAdpDevice> &devices)
{
    std::string out;
    for (const QVAdpDevice &d : devices)
        out += (d.board.isEmpty() ? "" : d.board.toStdString() + "/") + d.name.toStdString() + ":" + d.type.toStdString()
               + ":" + std::to_string(d.mode) + ":" + std::to_string(d.tapNumber) + " ";
    return out;
}

// One line per connection, with the six texts separated by bars and then two letters: UUT pin,
// then adapter pin, each n for a number and s otherwise.
std::string describe(const QList<QVAdpConnection> &connections)
{
    std::string out;
    for (const QVAdpConnection &c : connections)
        out += c.uutBoard.toStdString() + "|" + c.uutDevice.toStdString() + "|" + c.uutPinNr.toStdString() + "|"
               + c.adpBoard.toStdString() + "|" + c.adpDevice.toStdString() + "|" + c.adpPinId.toStdString()
               + (c.uutPinIsNumber ? " n" : " s") + (c.adpPinIsNumber ? "n" : "s") + "\n";
    return out;
}

// The file mixes PAR and TAP lists, uses U3 on two boards and names an undeclared device, so tap
// numbering, lookup by board and the warning pass are all covered by one parse.
TEST_F(AdpParser, ListsFlagsAndWarnings)
{
    OwnedAdp parser = make();
    ASSERT_TRUE(parser);
    ASSERT_TRUE(parser->parse(path("a.adp").isEmpty() ? QString() : QString::fromLocal8Bit(file("a.adp",
        "ADPVERSION 2.2\nTEST_ADAPTER\nUSE_BOARD_TYPES\n"
        "IC_LIST PAR\nB1 U3 P PUT_IN_EXTEST\nB1 U4 P2 PUT_IN_BYPASS\nEND_IC_LIST\n"
        "IC_LIST TAP\nB1 U1 T PUT_IN_BYPASS\nEND_IC_LIST\nIC_LIST TAP\nB1 U2 T\nEND_IC_LIST\n"
        "IC_LIST PAR\nB2 U3 P\nEND_IC_LIST\n"
        "PINLIST\nJ1 1 B1 U1 A1\nJ1 2 B2 U3 A2\nJ1 3 B9 U9 A3\nEND_PINLIST\nEND_TEST_ADAPTER\n"))));
    // The lists are PAR, TAP, TAP, PAR, giving -1, 1, 2, -1. Modes show 2 for PUT_IN_EXTEST, 1 for
    // PUT_IN_BYPASS and 0 for neither, and are kept even for devices that were reported as
    // ignored.
    EXPECT_EQ(describe(devicesOf(*parser)), "B1/U3:P:2:-1 B1/U4:P2:1:-1 B1/U1:T:1:1 B1/U2:T:0:2 B2/U3:P:0:-1 ");
    // U1 on B1 is in a TAP list and reads s, U3 on B2 is in a PAR list and reads n, and the
    // undeclared U9 reads s. The first letter is the default of the connection, because the ADP
    // parse does not assign uutPinIsNumber.
    EXPECT_EQ(describe(connectionsOf(*parser)), "|J1|1|B1|U1|A1 ns\n|J1|2|B2|U3|A2 nn\n|J1|3|B9|U9|A3 ns\n");
    EXPECT_TRUE(parser->useBoardTypes());
    EXPECT_FALSE(parser->uutBoardColumn());
    EXPECT_TRUE(parser->adpBoardColumn());
    // Warnings for the first IC list only.
    EXPECT_EQ(capture.texts(1), (std::vector<std::string>{"PUT_IN_EXTEST at Device 'U3' ('B1') ignored",
                                                          "PUT_IN_BYPASS at Device 'U4' ('B1') ignored"}));
    // U1 in the second list has PUT_IN_BYPASS too; a count of 2 shows that it was not reported.
    EXPECT_EQ(capture.context.warningCount, 2);

    OwnedAdp plain = make();
    ASSERT_TRUE(plain->parse(QString::fromLocal8Bit(file("b.adp", "TEST_ADAPTER\nIC_LIST TAP\nU3 T PUT_IN_EXTEST\nEND_IC_LIST\n"
                                                                  "END_TEST_ADAPTER\n"))));
    // Without a board the message drops the part in parentheses.
    EXPECT_EQ(capture.texts(1).back(), "PUT_IN_EXTEST at Device 'U3' ignored");
}

// Works on an object that never parsed a file: create already supplies an empty model for
// addDevice to append to.
TEST_F(AdpParser, ContainsDeviceComparesBoardAndNameExactly)
{
    OwnedAdp parser = make();
    QVAdpDevice u1;
    u1.name = "U1";
    u1.type = "T";
    parser->addDevice(u1);
    QVAdpDevice probe;
    probe.name = "U1";
    // The probe has no type while the stored device has type T, so the type takes no part in the
    // comparison.
    EXPECT_TRUE(parser->containsDevice(probe));
    probe.name = "u1";
    EXPECT_FALSE(parser->containsDevice(probe));
    probe.name = "U1";
    probe.board = "B";
    EXPECT_FALSE(parser->containsDevice(probe));
    EXPECT_EQ(parser->queryInterface("QViAdpParser"), static_cast<void *>(parser.get()));
    EXPECT_EQ(parser->queryInterface("QViAuxParser"), nullptr);
    EXPECT_EQ(parser->queryInterface("QViAdxParser"), nullptr);
}

// Compares files written before and after the failures, which also covers model content that the
// lists do not show.
TEST_F(AdpParser, FailedParseKeepsListsAndWhatIsWritten)
{
    OwnedAdp parser = make();
    ASSERT_TRUE(parser->parse(QString::fromLocal8Bit(
        file("a.adp", "TEST_ADAPTER\nIC_LIST TAP\nU1 T USE_PIN_NRS\nEND_IC_LIST\nPINLIST\nJ1 1 U1 A\nEND_PINLIST\nEND_TEST_ADAPTER\n"))));
    ASSERT_TRUE(parser->write(path("before.adp")));
    // This file breaks off inside the PINLIST, after a version, a board and a device that differ
    // from the first file. Any of them leaking into the model would change the second write.
    EXPECT_FALSE(parser->parse(QString::fromLocal8Bit(
        file("b.adp", "ADPVERSION 2.3\nTEST_ADAPTER\nIC_LIST TAP\nB U2 T\nEND_IC_LIST\nPINLIST\nX\n"))));
    // A null name is a separate way to fail: it is reported as a message and leaves the object as
    // it was.
    EXPECT_FALSE(parser->parse(QString()));
    EXPECT_EQ(capture.texts(0).back(), "Unspecified ADP file name");
    EXPECT_EQ(describe(devicesOf(*parser)), "U1:T:0:1 ");
    ASSERT_TRUE(parser->write(path("after.adp")));
    EXPECT_EQ(readFile(path("after.adp")), readFile(path("before.adp")));
    // The per-device keyword exists only in the model, so finding it shows that the model itself
    // survived.
    EXPECT_NE(readFile(path("after.adp")).indexOf("U1      T  USE_PIN_NRS"), -1);
}

// Reads the same file once through the object and once through the C functions and expects
// identical bytes. The 2.1 source has a UUT board column, and U7 in its pin list is not a declared
// device.
TEST_F(AdpParser, UneditedWriteIsTheModelWriter)
{
    const QByteArray content = "ADPVERSION 2.1\nTEST_ADAPTER\nIC_LIST TAP\nU1 T\nEND_IC_LIST\nPINLIST\nUB J1 1 U1 A\n"
                               "UB J2 2 U7 B\nEND_PINLIST\nEND_TEST_ADAPTER\n";
    OwnedAdp parser = make();
    ASSERT_TRUE(parser->parse(QString::fromLocal8Bit(file("a.adp", content))));
    ASSERT_TRUE(parser->write(path("object.adp")));
    AdpModel *model = nullptr;
    ASSERT_EQ(AdpModel_Create(&capture.sink, &model), 0);
    ASSERT_EQ(AdpFile_Read(&capture.sink, model, name("a.adp").constData()), 0);
    ASSERT_EQ(AdpFile_Write(&capture.sink, model, name("model.adp").constData()), 0);
    AdpModel_Destroy(&capture.sink, &model);
    EXPECT_EQ(readFile(path("object.adp")), readFile(path("model.adp")));
}

// Edits through the object are written, with the version that allows the columns they need; a
// fresh object reads back the same lists.
TEST_F(AdpParser, EditsAreWrittenWithTheVersionTheyNeed)
{
    // This device needs the adapter board column, and the connection below needs the UUT board
    // column. Used alone or together they lead to different versions.
    QVAdpDevice boardDevice;
    boardDevice.board = "B1";
    boardDevice.name = "U5";
    boardDevice.type = "T5";
    boardDevice.mode = 2;
    boardDevice.tapNumber = 1;
    QVAdpConnection uutBoardConnection;
    uutBoardConnection.uutBoard = "UB";
    uutBoardConnection.uutDevice = "J4";
    uutBoardConnection.uutPinNr = "4";
    uutBoardConnection.adpDevice = "U1";
    uutBoardConnection.adpPinId = "A4";

    const QByteArray plain = "TEST_ADAPTER\nIC_LIST TAP\nU1 T\nEND_IC_LIST\nPINLIST\nJ1 1 U1 A\nEND_PINLIST\nEND_TEST_ADAPTER\n";
    const QByteArray v21 = "ADPVERSION 2.1\nTEST_ADAPTER\nIC_LIST TAP\nU1 T\nEND_IC_LIST\nEND_TEST_ADAPTER\n";
    // USE_PIN_NRS stands outside any IC list here, so it is a model-wide keyword and requires 2.3
    // on its own.
    const QByteArray v23 = "ADPVERSION 2.3\nTEST_ADAPTER\nUSE_PIN_NRS\nIC_LIST TAP\nB0 U1 T\nEND_IC_LIST\nEND_TEST_ADAPTER\n";
    const struct
    {
        const char *name;
        QByteArray source;
        std::function<void(QViAdpParser &)> edit;
        const char *version; // written version, null for none
    } cases[] = {
        {"no edit", plain, [](QViAdpParser &) {}, nullptr},
        {"device with a board", plain, [&](QViAdpParser &p) { p.addDevice(boardDevice); }, "2.2"},
        {"connection with a UUT board", plain, [&](QViAdpParser &p) { p.addConnection(uutBoardConnection); }, "2.1"},
        {"both", plain,
         [&](QViAdpParser &p) {
             p.addDevice(boardDevice);
             p.addConnection(uutBoardConnection);
         },
         "2.0"},
        {"board types flag", plain, [](QViAdpParser &p) { p.setUseBoardTypes(true); }, "2.0"},
        {"UUT board column flag", plain, [](QViAdpParser &p) { p.setUutBoardColumn(true); }, "2.1"},
        {"2.1 and an adapter board", v21, [](QViAdpParser &p) { p.setAdpBoardColumn(true); }, "2.0"},
        {"2.3 allows everything", v23, [&](QViAdpParser &p) { p.addConnection(uutBoardConnection); }, "2.3"},
        {"set lists", plain,
         [&](QViAdpParser &p) {
             // The new lists start with a PAR device followed by TAP numbers 1 and 2, so the
             // rebuild has to create three IC lists in that order for the numbers to read back the
             // same.
             QVAdpDevice par;
             par.name = "J9";
             par.type = "CONN";
             par.tapNumber = -1;
             QVAdpDevice tap2 = boardDevice;
             tap2.tapNumber = 2;
             tap2.name = "U6";
             p.setDevices({par, boardDevice, tap2});
             p.setConnections({uutBoardConnection});
         },
         "2.0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OwnedAdp parser = make();
        ASSERT_TRUE(parser->parse(QString::fromLocal8Bit(file("src.adp", c.source))));
        c.edit(*parser);
        ASSERT_TRUE(parser->write(path("edited.adp")));
        const QByteArray written = readFile(path("edited.adp"));
        // The search includes the indentation and line end, so the version must match exactly. A
        // null version means that the unedited, unversioned source must stay without the line.
        if (c.version)
            EXPECT_NE(written.indexOf(QByteArray("    ADPVERSION  ") + c.version + "\n"), -1) << written.toStdString();
        else
            EXPECT_EQ(written.indexOf("ADPVERSION"), -1);

        // A new object has no state from the edits, so whatever it reports must have come from the
        // written file.
        OwnedAdp fresh = make();
        ASSERT_TRUE(fresh->parse(path("edited.adp"))) << capture.texts(0).back() << "\n" << written.toStdString();
        // Absent boards come back as "-" in a version with a board column.
        QList<QVAdpDevice> expectedDevices = devicesOf(*parser);
        QList<QVAdpConnection> expectedConnections = connectionsOf(*parser);
        // Adjusts the copies only for columns the fresh object saw in the file; boards that are
        // set stay as they are.
        for (QVAdpDevice &d : expectedDevices) {
            if (d.board.isEmpty() && fresh->adpBoardColumn())
                d.board = "-";
        }
        for (QVAdpConnection &k : expectedConnections) {
            if (k.uutBoard.isEmpty() && fresh->uutBoardColumn())
                k.uutBoard = "-";
            if (k.adpBoard.isEmpty() && fresh->adpBoardColumn())
                k.adpBoard = "-";
        }
        EXPECT_EQ(describe(devicesOf(*fresh)), describe(expectedDevices));
        // In " nn" the match is at the space, so the letter two places on is the adapter flag and
        // the text becomes " n?". Both strings are masked alike, which leaves the UUT flag and the
        // six texts to be compared.
        std::string got = describe(connectionsOf(*fresh)), want = describe(expectedConnections);
        // The pin-numbering flag is the reader's to compute; compare the texts.
        for (std::string *s : {&got, &want})
            for (size_t at = s->find(" n"); at != std::string::npos; at = s->find(" n", at + 1))
                s->replace(at + 2, 1, "?");
        EXPECT_EQ(got, want);
        EXPECT_EQ(fresh->useBoardTypes(), parser->useBoardTypes());
    }
}

// Puts a new TAP device in front of a parsed PAR device that has a keyword, then replaces the
// whole device list, so the model lists are cleared and rebuilt.
TEST_F(AdpParser, SetDevicesKeepsPerDevicePinKeywords)
{
    OwnedAdp parser = make();
    ASSERT_TRUE(parser->parse(QString::fromLocal8Bit(
        file("a.adp", "TEST_ADAPTER\nIC_LIST PAR\nU1 T USE_PIN_NAMES\nEND_IC_LIST\nEND_TEST_ADAPTER\n"))));
    QList<QVAdpDevice> devices = devicesOf(*parser);
    QVAdpDevice extra;
    extra.name = "U2";
    extra.type = "T2";
    extra.tapNumber = 1;
    devices.prepend(extra);
    // The devices passed in do not carry the keyword; the rebuild finds it by name and board. U1
    // keeps both, so its keyword returns, while U2 has no earlier entry.
    parser->setDevices(devices);
    ASSERT_TRUE(parser->write(path("out.adp")));
    const QByteArray written = readFile(path("out.adp"));
    EXPECT_NE(written.indexOf("U1      T  USE_PIN_NAMES\n"), -1) << written.toStdString();
    // U2 comes first in the new list, so its TAP list is created before the PAR list, although the
    // source had only a PAR list.
    EXPECT_LT(written.indexOf("IC_LIST TAP"), written.indexOf("IC_LIST PAR"));
}

// Covers both parser classes, since each create has its own check for a null host.
TEST_F(AdpParser, FactoryRefusesNullHost)
{
    EXPECT_EQ(QVAdpParser::create(nullptr), nullptr);
    EXPECT_EQ(QVAdxParser::create(nullptr), nullptr);
}

} // namespace
