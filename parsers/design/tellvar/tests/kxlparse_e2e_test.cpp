// End to end: a KXL board with its NIF, DIF and ADP files beside it and a MIF file of models,
// read and merged by the parser object with the real delvik and vendrel loaded by name.
#include "kxlparse_test_support.h"

#include <QtCore/QDir>

namespace {

bool netHas(NldbDatabase *db, const char *net, uint32_t bits)
{
    return NLDB_SelectNetByID(db, net) && NLDB_CheckCurrentNetType(db, bits);
}

// The first net of the merge group that holds the net named.
NldbNet *groupOf(NldbDatabase *db, const char *net)
{
    if (!NLDB_SelectNetByIDUseMerging(db, net))
        return nullptr;
    return NLDB_GetCurrentNetPTR(db);
}

// KXL 2.0 with board ports and directions, as an adapter design.
constexpr uint32_t kWriteOptions = 0x8 | 0x4 | 0x2 | 0x200;

std::vector<std::string> importNotes(const TestSink &sink)
{
    std::vector<std::string> out;
    for (const std::string &n : sink.notes())
        if (n.rfind("Reading and checking ", 0) == 0 && n.find(" KXL file") == std::string::npos)
            out.push_back(n);
    return out;
}

} // namespace

TEST(KxlParseEndToEnd, BoardWithAuxiliaryFilesAndModels)
{
    TestSink sink;
    KxlPtr kxl(CreateQVKxlParse(&sink.sink));
    ASSERT_TRUE(kxl);
    const QString folder = kxlParseData("");
    ASSERT_TRUE(kxl->load(folder + "./../kxlparse/board.kxl")) << testing::PrintToString(sink.errors());
    EXPECT_TRUE(kxl->hasNifOrDifFile());
    EXPECT_TRUE(kxl->hasAdpFile());
    EXPECT_TRUE(kxl->importNifDifFiles()) << testing::PrintToString(sink.errors());
    EXPECT_TRUE(kxl->importAdpFile()) << testing::PrintToString(sink.errors());
    EXPECT_TRUE(kxl->loadMif(kxlParseData("models.mif")));
    EXPECT_TRUE(kxl->applyModels({"Z1"}, {"RMOD"}));
    EXPECT_TRUE(sink.errors().empty()) << testing::PrintToString(sink.errors());

    const std::string clean = QDir::cleanPath(folder).toStdString();
    EXPECT_EQ(importNotes(sink), (std::vector<std::string>{"Reading and checking NIF file '" + clean + "/board.nif'",
                                                      "Reading and checking DIF file '" + clean + "/board.dif'",
                                                      "Reading and checking ADP file '" + clean + "/board.adp'"}));

    NldbDatabase *db = QVKxlParse_database(kxl.get());
    // Net kinds of the NIF file, also on the net that the transparent T2 merged into GND.
    EXPECT_TRUE(netHas(db, "VCC", NLDB_NET_POWER));
    EXPECT_TRUE(netHas(db, "GND", NLDB_NET_GROUND));
    EXPECT_FALSE(netHas(db, "SIG1", NLDB_NET_POWER | NLDB_NET_GROUND));
    // Resistor R1 joins SIG1 and SIG2; R2 does not join SIG4 with VCC; T1 joins SIG3 and SIG4;
    // T2 joins SIG10 with GND regardless; the pack joins by its pairs 1-8 and 2-7 only.
    EXPECT_EQ(groupOf(db, "SIG1"), groupOf(db, "SIG2"));
    EXPECT_NE(groupOf(db, "SIG4"), groupOf(db, "VCC"));
    EXPECT_EQ(groupOf(db, "SIG3"), groupOf(db, "SIG4"));
    EXPECT_EQ(groupOf(db, "SIG10"), groupOf(db, "GND"));
    EXPECT_EQ(groupOf(db, "SIG5"), groupOf(db, "SIG6"));
    EXPECT_EQ(groupOf(db, "SIG7"), groupOf(db, "SIG8"));
    EXPECT_NE(groupOf(db, "SIG5"), groupOf(db, "SIG7"));
    // Device types of the DIF file.
    ASSERT_TRUE(NLDB_SelectPartByID(db, "R1"));
    EXPECT_EQ(NLDB_GetCurrentPartType(db), 0x40u);
    ASSERT_TRUE(NLDB_SelectPartByID(db, "T1"));
    EXPECT_EQ(NLDB_GetCurrentPartType(db), 0x20u);
    // The adapter device with its component; through A1 X1 SIG9 and SIG11 are one group.
    ASSERT_TRUE(NLDB_SelectPartByID(db, "A1"));
    EXPECT_STREQ(NLDB_GetCurrentPartComponentID(db), "ADAPT");
    EXPECT_EQ(groupOf(db, "SIG9"), groupOf(db, "SIG11"));
    EXPECT_EQ(groupOf(db, "NewNet_A1_X1_0"), groupOf(db, "SIG9"));

    // Receiving pins reached from driving pins, through the joins and the adapter.
    QList<QVKxlPort> ports;
    EXPECT_TRUE(kxl->connectedPorts(QVKxlPort{"U1", "Y", "1"}, ports, false, true));
    EXPECT_EQ(portsText(ports), "U2:A:1:d1:t0 ");
    EXPECT_TRUE(kxl->connectedPorts(QVKxlPort{"U1", "Y2", "2"}, ports, false, true));
    EXPECT_EQ(portsText(ports), "U2:A2:2:d1:t0 ");
    EXPECT_TRUE(kxl->connectedPorts(QVKxlPort{"U1", "Y3", "3"}, ports, false, true));
    EXPECT_EQ(portsText(ports), "U3:A:1:d1:t0 ");
    EXPECT_TRUE(kxl->connectedPorts(QVKxlPort{"U1", "Y5", "5"}, ports, false, true));
    EXPECT_EQ(portsText(ports), "U3:B:2:d1:t0 ");
    EXPECT_TRUE(kxl->connectedPorts(QVKxlPort{"U1", "Y6", "6"}, ports, false, true)); // joined by the model
    EXPECT_EQ(portsText(ports), "U2:C:4:d1:t0 ");
    EXPECT_TRUE(kxl->connectedPorts(QVKxlPort{"U1", "Y4", "4"}, ports, false, true));
    std::sort(ports.begin(), ports.end(), [](const QVKxlPort &a, const QVKxlPort &b) { return portText(a) < portText(b); });
    EXPECT_EQ(portsText(ports), "U2:B:3:d1:t0 U3:C:3:d1:t0 ");

    // Pins on power and ground nets (GND with its merged SIG10).
    QList<QVKxlPort> low, high;
    EXPECT_TRUE(kxl->collectTiedPorts(low, high, false, false));
    EXPECT_EQ(portsText(high), "U1:VCC:14:d0:t0 U2:VCC:14:d0:t0 R2::1:d0:t0 ");
    EXPECT_EQ(portsText(low), "U1:GND:7:d0:t0 U2:GND:7:d0:t0 U3:GND:7:d0:t0 T2::1:d0:t0 T2::2:d0:t0 U3:D:4:d1:t0 ");

    // The whole result as KXL.
    ScratchDir scratch;
    const std::string out = scratch.file("result.kxl");
    ASSERT_EQ(NLDB_SelectFirstBoard(db) != nullptr, true);
    EXPECT_EQ(NLDB_KxlCreateFile(&sink.tc.ctx, db, out.c_str(), kWriteOptions), 0) << testing::PrintToString(sink.errors());
    EXPECT_EQ(readFile(out), readFile(kxlParseData("result_golden.kxl").toStdString()));
}
