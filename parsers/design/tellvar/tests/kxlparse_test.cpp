// The KXL parser object: factory and contract, port-type codes, level queries, stepping,
// connection editing, models, messages from files and copying.
#include "kxlparse_test_support.h"

#include "normalizepath.h"

namespace {

// U1 drives N1, which U2, U3 and U4 share; GNDN is a ground net; N2..N4 for series parts.
const char *const kBoard = R"(KXL_SYNTAX_VERSION "2.0";
DESIGN_ADAPTER "Q"
PART_LIST
    U1 IC; U2 IC; U3 IC; U4 IC; R1 RES; R2 RES; R3 RES3; J1 CONN;
END_PART_LIST
NET_LIST
    N1: U1 A 1 OUTPUT, U2 A 1, U2 B 2, U3 C 3, U3 D 4 INPUT, U4 Y 9 OUTPUT;
    GNDN GROUND: U4 G 7 OUTPUT, R1 - 2, R2 - 2;
    N2: U1 B 2, R1 - 1, R3 - 1, J1 - 1;
    N3: R2 - 1, R3 - 2, J1 - 2;
    N4: R3 - 3, - BP1 BP1 INPUT;
    N5: U1 C 5;
END_NET_LIST
END_DESIGN_ADAPTER
)";

// Each test gets a fresh object that has loaded kBoard, and edits it both through kxl and through
// direct NLDB calls on db. Both sides work on one database with one set of current selections, so
// every helper that selects a part or net moves the selection that a later call may rely on.
struct KxlParseBoard : ::testing::Test {
    // Must stay declared before kxl: the object is created with a pointer to this sink, and
    // members are destroyed in reverse order, so the sink is still there when the object goes.
    TestSink sink;
    ScratchDir scratch;
    KxlPtr kxl{CreateQVKxlParse(&sink.sink)};
    NldbDatabase *db = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(kxl);
        writeFile(scratch.file("board.kxl"), kBoard);
        ASSERT_TRUE(kxl->load(QString::fromStdString(scratch.file("board.kxl"))))
            << testing::PrintToString(sink.errors());
        // Taken only after the load has succeeded. The messages of the load are then dropped so
        // that a test sees only those of its own calls; clearing the log does not reset
        // ctx.errorCount.
        db = QVKxlParse_database(kxl.get());
        sink.tc.log.messages.clear();
    }
    QString file(const std::string &name, const std::string &content)
    {
        writeFile(scratch.file(name), content);
        return QString::fromStdString(scratch.file(name));
    }
    // Gives the net that stands for the whole merge group, so two existing nets are joined exactly
    // when their results are equal. An unknown name gives nullptr. The net found stays selected.
    NldbNet *group(const char *net)
    {
        return NLDB_SelectNetByIDUseMerging(db, net) ? NLDB_GetCurrentNetPTR(db) : nullptr;
    }
    // An unknown net gives 0xFFFFFFFF, which the wiring test compares against to show that a net
    // exists.
    uint32_t netType(const char *net) { return NLDB_SelectNetByID(db, net) ? NLDB_GetCurrentNetType(db) : 0xFFFFFFFFu; }
    // The port of a part as the stepping operations read it.
    QVKxlPort port(const char *part, const char *id)
    {
        if (!NLDB_SelectPartByID(db, part))
            return {};
        // The walk covers the ports of the part just selected and ends at the first port with a
        // null device. Where two ports share an ID, the first one is returned.
        for (QVKxlPort p = kxl->firstPPort(); !p.device.isNull(); p = kxl->nextPPort())
            if (p.port == QLatin1String(id))
                return p;
        return {};
    }
};

} // namespace

TEST(KxlParseContract, FactoryInterfaceAndNormalizePath)
{
    // Without a sink the factory gives no object at all.
    EXPECT_EQ(CreateQVKxlParse(nullptr), nullptr);
    TestSink sink;
    KxlPtr kxl(CreateQVKxlParse(&sink.sink));
    ASSERT_TRUE(kxl);
    // The interface name is matched exactly, including case, and the answer is the object's own
    // address.
    EXPECT_EQ(kxl->queryInterface("QViKxlParse"), static_cast<void *>(kxl.get()));
    EXPECT_EQ(kxl->queryInterface("QViAuxParser"), nullptr);
    EXPECT_EQ(kxl->queryInterface("qvikxlparse"), nullptr);
    // No board yet: no copy.
    EXPECT_EQ(kxl->clone(), nullptr);
    // An empty name is a failure for load, but for the two imports below it means that there is
    // nothing to import: they succeed, and none of the three writes a message.
    EXPECT_FALSE(kxl->load(QString()));
    EXPECT_TRUE(kxl->importNifDif(QString(), QString()));
    EXPECT_TRUE(kxl->importAdp(QString()));
    EXPECT_TRUE(sink.tc.log.messages.empty());

    // Backslashes count as separators, and empty, "." and trailing parts vanish. For example
    // "/x/y/../../z" loses y and x to the two ".." steps and becomes "/z".
    const struct {
        const char *in, *out;
    } cases[] = {{"a/./b/../c", "a/c"}, {"a//b", "a/b"}, {"a\\b\\c", "a/b/c"}, {"/x/y/../../z", "/z"}, {"a\\.\\b\\", "a/b"}, {"", ""}};
    for (const auto &c : cases)
        EXPECT_EQ(normalizePath(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST_F(KxlParseBoard, SteppingOnAnEmptyBoardGivesNullsAndZeros)
{
    TestSink emptySink;
    KxlPtr empty(CreateQVKxlParse(&emptySink.sink));
    ASSERT_TRUE(empty->load(file("empty.kxl", "KXL_SYNTAX_VERSION \"2.0\";\nDESIGN_ADAPTER \"E\"\nEND_DESIGN_ADAPTER\n")));
    // Preset to something other than the expected result, here and below, so that a zero or a null
    // string proves that the call wrote its output argument.
    int count = 7;
    QString component = "x";
    EXPECT_TRUE(empty->firstComponent(&count).isNull());
    EXPECT_EQ(count, 0);
    count = 7;
    EXPECT_TRUE(empty->firstPart(component, &count).isNull());
    EXPECT_TRUE(component.isNull());
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(empty->firstNet().isNull());
    EXPECT_TRUE(empty->nextNet().isNull());
    for (const QVKxlPort &p : {empty->firstCPort(), empty->firstPPort(), empty->firstTerminal()}) {
        EXPECT_TRUE(p.device.isNull() && p.port.isNull() && p.number.isNull());
        // None of the three can be negative in a valid port, so a sum of 0 shows that all of them
        // are 0.
        EXPECT_EQ(p.direction + p.type + p.testerFlagged, 0);
    }
    EXPECT_FALSE(empty->isCurrentPartBScan());
    QString g = "x";
    count = 3;
    EXPECT_TRUE(empty->firstModel(g, &count).isNull());
    EXPECT_TRUE(g.isNull());
    EXPECT_EQ(count, 0);

    // The loaded board: parts with their components, and a board-port terminal.
    EXPECT_EQ(kxl->firstPart(component, &count), "U1");
    EXPECT_EQ(component, "IC");
    // The net is selected directly in the database and the object's terminal walk follows that
    // selection. The first terminal of N4 is R3 pin 3, the second the board port BP1, which has
    // neither device nor number.
    ASSERT_TRUE(NLDB_SelectNetByID(db, "N4"));
    QVKxlPort t = kxl->firstTerminal();
    t = kxl->nextTerminal();
    EXPECT_EQ(portText(t), ":BP1::d1:t0");
}

TEST_F(KxlParseBoard, PortTypeCodesBothWays)
{
    // interface code -> direction written (-1: left alone; the port starts as OUTPUT)
    const int directions[19] = {-1, 1, 2, 1, 1, 1, 1, 2, 3, 1, 2, -1, -1, 1, 1, 1, 1, 1, 2};
    // Runs one past the table: code 19 is not a known code, must read back as type 0 and leaves
    // the direction alone. The tests against 18 also keep the index inside the table.
    for (int code = 0; code <= 19; ++code) {
        const QString id = QString("P%1").arg(code);
        const QString nr = QString::number(100 + code);
        ASSERT_TRUE(NLDB_SelectPartByID(db, "U1"));
        // Direction 2 is the starting value, so a code marked -1 must still show 2. Code 8, for
        // example, has 3 in the table and must change it to 3.
        ASSERT_TRUE(NLDB_CreateFullPPort(&sink.tc.ctx, db, id.toLatin1().constData(), nr.toLatin1().constData(), 2));
        ASSERT_TRUE(kxl->definePartPin("U1", id, nr, code, false)) << code;
        const QVKxlPort p = port("U1", id.toLatin1().constData());
        EXPECT_EQ(p.type, code <= 18 ? code : 0) << code;
        const int direction = code <= 18 ? directions[code] : -1;
        EXPECT_EQ(p.direction, direction < 0 ? 2 : direction) << code;
        EXPECT_EQ(p.number, nr);
    }
    // Stored codes that read as one interface code.
    for (const auto &[stored, code] : std::vector<std::pair<uint32_t, int>>{{20, 7}, {42, 10}, {3, 0}, {99, 0}}) {
        ASSERT_TRUE(NLDB_SelectPartByID(db, "U1") && NLDB_SelectPPortFromCurrentPartByID(db, "C"));
        // Writes the raw stored value past definePartPin, so only the reading side of the mapping
        // is tested: 20 must read as 7, while 3 and 99 have no interface code and read as 0.
        NLDB_SetCurrentPPortType(db, stored);
        EXPECT_EQ(port("U1", "C").type, code) << stored;
    }
    // An existing number takes the new ID; code 15 makes the net and its group GROUND.
    EXPECT_TRUE(kxl->connectPinsTransparent("R3", "1", "2")); // N2 and N3 one group
    // J1 pin 1 lies on N2 and had no ID in the file, so its port is renamed to GX. N3 is touched
    // only through the group made by R3.
    EXPECT_TRUE(kxl->definePartPin("J1", "GX", "1", 15, true));
    EXPECT_EQ(port("J1", "GX").number, "1");
    EXPECT_NE(netType("N2") & NLDB_NET_GROUND, 0u);
    EXPECT_NE(netType("N3") & NLDB_NET_GROUND, 0u);
    // A pin without terminal gets a new net.
    EXPECT_TRUE(kxl->definePartPin("U2", "NEW", "77", 1, false));
    // The name is built from part, pin number and a counter. Bit 0x100000 marks a net made by
    // definePartPin, unlike the 0x40000 of a net made by connectParts.
    EXPECT_NE(netType("NewNet_U2_77_0") & 0x100000, 0u);
    // An unknown part is refused here and not created, whereas connectParts creates it.
    EXPECT_FALSE(kxl->definePartPin("U99", "A", "1", 6, false));
}

TEST_F(KxlParseBoard, ConnectedPortsByLevelFilters)
{
    // Besides the types, these calls write directions by the code table: 7 gives 2, 6 gives 1 and
    // 8 gives 3. U3 D and U4 Y keep type 0 and the direction from the file, which is what sets the
    // two filters apart.
    ASSERT_TRUE(kxl->definePartPin("U1", "A", "1", 7, false)); // driving
    ASSERT_TRUE(kxl->definePartPin("U2", "A", "1", 6, false)); // receiving
    ASSERT_TRUE(kxl->definePartPin("U2", "B", "2", 7, false)); // driving
    ASSERT_TRUE(kxl->definePartPin("U3", "C", "3", 8, false)); // bidirectional
    const QVKxlPort source{"U1", "A", "1"};
    // The type filter drops U3 D, which has direction 1 but type 0; the direction filter keeps it.
    // Both drop the drivers U2 B and U4 Y. With both set the result is that of the type filter,
    // and without filters all pins but the source are listed.
    const struct {
        bool byType, byDirection;
        const char *expected;
    } cases[] = {
        {true, false, "U2:A:1:d1:t6 U3:C:3:d3:t8 "},
        {false, true, "U2:A:1:d1:t6 U3:C:3:d3:t8 U3:D:4:d1:t0 "},
        {true, true, "U2:A:1:d1:t6 U3:C:3:d3:t8 "},
        {false, false, "U2:A:1:d1:t6 U2:B:2:d2:t7 U3:C:3:d3:t8 U3:D:4:d1:t0 U4:Y:9:d2:t0 "},
    };
    QList<QVKxlPort> ports;
    for (const auto &c : cases) {
        // The same list is passed every time, so the expected texts also show that a call replaces
        // what an earlier one left in it.
        EXPECT_TRUE(kxl->connectedPorts(source, ports, c.byType, c.byDirection));
        EXPECT_EQ(portsText(ports), c.expected) << c.byType << c.byDirection;
    }
    // A source of type 0 that drives by direction only: byType wins when both are set.
    const QVKxlPort untyped{"U4", "Y", "9"};
    EXPECT_FALSE(kxl->connectedPorts(untyped, ports, true, false));
    EXPECT_TRUE(kxl->connectedPorts(untyped, ports, false, true));
    // The call before filled the list, so the check after this one shows that a refused source
    // also empties it.
    EXPECT_FALSE(kxl->connectedPorts(untyped, ports, true, true));
    EXPECT_TRUE(ports.empty());
    // A source on a ground net.
    EXPECT_FALSE(kxl->connectedPorts(QVKxlPort{"U4", "G", "7"}, ports, false, false));
    // The pin is an output and no filter is set, so the ground net alone rules it out as a source.
    EXPECT_TRUE(ports.empty());
    // A self-sensing source lists itself, without the filter.
    ASSERT_TRUE(kxl->definePartPin("U1", "A", "1", 7, true));
    // As type 7 with direction 2 the source would not pass the filter as a receiver. The last
    // argument of definePartPin, now true, is what brings it into its own list.
    EXPECT_TRUE(kxl->connectedPorts(source, ports, true, false));
    EXPECT_EQ(portsText(ports), "U1:A:1:d2:t7 U2:A:1:d1:t6 U3:C:3:d3:t8 ");
    // Marks: a not-listed member is left out; a sensing source is no source.
    EXPECT_TRUE(kxl->markPinNotListed("U2", "A", "1"));
    EXPECT_TRUE(kxl->connectedPorts(source, ports, true, false));
    EXPECT_EQ(portsText(ports), "U1:A:1:d2:t7 U3:C:3:d3:t8 ");
    EXPECT_TRUE(kxl->markPinSense0("U1", "A", "1"));
    EXPECT_FALSE(kxl->connectedPorts(source, ports, true, false));
    // An unknown part is refused even without filters.
    EXPECT_FALSE(kxl->connectedPorts(QVKxlPort{"U9", "A", "1"}, ports, false, false));
}

TEST_F(KxlParseBoard, TiedPortsOverAMergedPair)
{
    // R1 joins nothing (pin 2 on ground); the transparent R2 merges N3 into GNDN.
    EXPECT_TRUE(kxl->connectPinsTransparent("R2", "1", "2"));
    // N5 is neither power nor ground; the mark alone puts U1 C into the high list.
    EXPECT_TRUE(kxl->markPinSense1("U1", "C", "5"));
    QList<QVKxlPort> low, high;
    EXPECT_TRUE(kxl->collectTiedPorts(low, high, false, false));
    // The pins of GNDN itself come first, in file order, followed by those of the merged N3. Pins
    // written with "-" in the file have an empty port ID.
    EXPECT_EQ(portsText(low), "U4:G:7:d2:t0 R1::2:d0:t0 R2::2:d0:t0 R2::1:d0:t0 R3::2:d0:t0 J1::2:d0:t0 ");
    EXPECT_EQ(portsText(high), "U1:C:5:d0:t0 ");
    // The handled flag is stored on the nets in the database, so no net may keep it after the
    // call, or a later walk would take that net for done.
    for (bool n = NLDB_SelectFirstNet(db); n; n = NLDB_SelectNextNet(db))
        EXPECT_EQ(NLDB_IsCurrentNetAlreadyHandled(db), 0u) << NLDB_GetCurrentNetID(db);
    // With the direction filter the ground pins without direction drop out.
    EXPECT_TRUE(kxl->collectTiedPorts(low, high, false, true));
    // U4 G does have a direction, but as an output (2) it is no receiver either, so nothing is
    // left.
    EXPECT_EQ(portsText(low), "");
}

TEST_F(KxlParseBoard, WiringCreatesMissingPartsPortsAndNets)
{
    // U9 is not on the board, so this one call has to create the part, a component, a port and a
    // net before it can join that net with N5, where U1 pin 5 lies.
    EXPECT_TRUE(kxl->connectParts("U9", "3", "U1", "5"));
    ASSERT_TRUE(NLDB_SelectPartByID(db, "U9"));
    EXPECT_STREQ(NLDB_GetCurrentPartComponentID(db), "NewComp_U9_0");
    // This form of the call passes numbers only, so the new port has number 3 and an empty ID.
    EXPECT_EQ(port("U9", "").number, "3");
    EXPECT_NE(netType("NewNet_U9_3_0") & 0x40000, 0u);
    EXPECT_EQ(group("NewNet_U9_3_0"), group("N5"));
    // Two new ports with number 2 of R5: the second net counts on.
    EXPECT_TRUE(kxl->connectParts("R5", "a", "2", "U1", QString(), "5"));
    EXPECT_TRUE(kxl->connectParts("R5", "b", "2", "U1", QString(), "5"));
    // The sentinel of netType serves here as a check that both nets exist under these names.
    EXPECT_NE(netType("NewNet_R5_2_0"), 0xFFFFFFFFu);
    EXPECT_NE(netType("NewNet_R5_2_1"), 0xFFFFFFFFu);
    // Tester wiring marks both sides; the board-port form joins the board net.
    EXPECT_TRUE(kxl->connectPartsTesterFlagged("T7", "1", "T7", "2"));
    EXPECT_NE(netType("NewNet_T7_1_0") & 0x2000, 0u);
    EXPECT_NE(netType("NewNet_T7_2_0") & 0x8000, 0u);
    EXPECT_TRUE(kxl->connectBoardPort("BP1", "U1", "5"));
    // BP1 is on N4 and U1 pin 5 on N5. A board port that does not exist is refused, not created as
    // a missing part would be.
    EXPECT_EQ(group("N4"), group("N5"));
    EXPECT_FALSE(kxl->connectBoardPort("NOPE", "U1", "5"));
}

TEST_F(KxlParseBoard, SeriesAndTesterJoins)
{
    // A refused join must leave the database exactly as it was, so the whole description is
    // compared and not only the nets concerned.
    const std::string before = describe(db);
    EXPECT_FALSE(kxl->joinComponentPinsResistor("RES3")); // three CPorts
    EXPECT_EQ(describe(db), before);
    // R1 pin 2 is on ground: no join, but R1 is typed.
    EXPECT_FALSE(kxl->connectPinsResistor("R1", "1", "2"));
    // The return value tells about the join only: the part type is written although the call
    // reported false.
    ASSERT_TRUE(NLDB_SelectPartByID(db, "R1"));
    EXPECT_EQ(NLDB_GetCurrentPartType(db), 0x40u);
    EXPECT_NE(group("N2"), group("GNDN"));
    // The same two pins that the resistor form left apart are joined here, because a transparent
    // join does not stop at a ground net.
    EXPECT_TRUE(kxl->connectPinsTransparent("R1", "1", "2"));
    EXPECT_EQ(group("N2"), group("GNDN"));
    // Tester joins mark the first net 0x2000 and the second 0x4000 or 0x8000.
    EXPECT_TRUE(kxl->connectPinsTester("R3", "2", "3"));
    EXPECT_NE(netType("N3") & 0x2000, 0u);
    EXPECT_NE(netType("N4") & 0x4000, 0u);
    // The plain tester form must set 0x4000 and not 0x8000, which belongs to the flagged form used
    // below.
    EXPECT_EQ(netType("N4") & 0x8000, 0u);
    ASSERT_TRUE(NLDB_SelectPartByID(db, "R3"));
    EXPECT_EQ(NLDB_GetCurrentPartType(db), 0x80u);
    // Addressed by component, so the call goes over the IC parts. Only U1 has terminals on both
    // pins, C 5 on N5 and B 2 on N2, and one joined part is enough for success.
    EXPECT_TRUE(kxl->connectComponentPinsTesterFlagged("IC", "C", "5", "B", "2"));
    EXPECT_NE(netType("N5") & 0x2000, 0u);
    EXPECT_NE(netType("N2") & 0x8000, 0u);
    // A net marked 0x800 is never joined.
    ASSERT_TRUE(NLDB_SelectNetByID(db, "N1"));
    NLDB_ModifyCurrentNetType(db, 0x800, 1);
    // Pin 1 lies on the marked N1 and pin 5 on N5.
    EXPECT_FALSE(kxl->connectParts("U1", "1", "U1", "5"));
    EXPECT_FALSE(kxl->joinPartPinsTransparent("U1")); // more than two ports
    // CONN has exactly two ports, which the join by component needs.
    EXPECT_TRUE(kxl->joinComponentPinsTransparent("CONN"));
}

TEST_F(KxlParseBoard, NetKindsMarksAndBScanParts)
{
    // GNDN starts as ground. The kinds exclude each other, so each setter must clear the bits of
    // the others; the mask covers all four, and after setNetSignal none of them is left.
    EXPECT_TRUE(kxl->setNetPower("GNDN"));
    EXPECT_EQ(netType("GNDN") & (0x4 | 0x8 | 0x1000000 | 0x2000000), 0x4u);
    EXPECT_TRUE(kxl->setNetPowerRef("GNDN"));
    EXPECT_EQ(netType("GNDN") & (0x4 | 0x8 | 0x1000000 | 0x2000000), 0x2000000u);
    EXPECT_TRUE(kxl->setNetSignal("GNDN"));
    EXPECT_EQ(netType("GNDN") & (0x4 | 0x8 | 0x1000000 | 0x2000000), 0u);
    EXPECT_FALSE(kxl->setNetGround("NOPE"));
    ASSERT_TRUE(NLDB_SelectNetByID(db, "N5"));
    // Both questions are about the currently selected net, N5, which comes from the file.
    EXPECT_TRUE(kxl->isNetOfPinType1() == false && kxl->isNetGenerated() == false);

    EXPECT_TRUE(kxl->markPinDrive1("U1", "C", "5"));
    // The mark is set on a pin but kept as bit 0x20 on its net, which is why the pin LONE below,
    // having no net, cannot be marked.
    EXPECT_NE(netType("N5") & 0x20, 0u);
    ASSERT_TRUE(NLDB_SelectPartByID(db, "U1") && NLDB_CreateFullPPort(&sink.tc.ctx, db, "LONE", "60", 0));
    EXPECT_FALSE(kxl->markPinDrive1("U1", "60")); // no terminal

    EXPECT_TRUE(kxl->markBScanPart("U2"));
    ASSERT_TRUE(NLDB_SelectPartByID(db, "U2"));
    EXPECT_TRUE(kxl->isCurrentPartBScan());
    // The part shares its component with U1, U3 and U4, and the type is written on that component.
    EXPECT_EQ(NLDB_GetCurrentPartComponentType(db), 0x1u);
    EXPECT_FALSE(kxl->markBScanPart("U77"));
    // The list holds exactly one text, so the refusals above (unknown net, pin without terminal)
    // reported nothing; only the unknown BScan part counts as an error.
    EXPECT_EQ(sink.errors(), (std::vector<std::string>{"BScan device 'U77' not in netlist file"}));
    EXPECT_EQ(sink.tc.ctx.errorCount, 1);
}

TEST_F(KxlParseBoard, ModelsAppliedInThreePasses)
{
    EXPECT_FALSE(kxl->applyModels({"R2"}, {"J"})); // no models loaded
    // The sign between the pins gives the kind of join: "=" is transparent and "-" is a resistor.
    ASSERT_TRUE(kxl->loadMif(file("m.mif", "MODEL_GROUP g MODEL J 1=2 END_MODEL MODEL R 1-2 END_MODEL END_MODEL_GROUP\n"
                                           "MODEL_GROUP h MODEL T 2>3 END_MODEL MODEL J23 2=3 END_MODEL END_MODEL_GROUP\n")));
    QStringList groups;
    kxl->modelGroups(groups);
    EXPECT_EQ(groups, (QStringList{"g", "h"}));
    QString modelGroup;
    int pairs = 0;
    EXPECT_EQ(kxl->firstModel(modelGroup, &pairs), "J");
    EXPECT_EQ(modelGroup, "g");
    EXPECT_EQ(pairs, 1);
    // The count is optional; a null pointer is accepted.
    EXPECT_EQ(kxl->nextModel(modelGroup, nullptr), "R");

    const std::string before = describe(db);
    // Parts and models are paired by position, so two parts with one model are refused before
    // anything is changed.
    EXPECT_FALSE(kxl->applyModels({"R3", "R2"}, {"J23"}));
    EXPECT_EQ(describe(db), before);
    EXPECT_FALSE(kxl->applyModel("R3", "NOPE"));
    // The transparent pair 2=3 comes first although its model is listed second; the resistor pair
    // 1-2 then joins N2, and R3 ends typed as a resistor.
    EXPECT_TRUE(kxl->applyModels({"R3", "R3"}, {"R", "J23"}));
    // Pins 1, 2 and 3 of R3 lie on N2, N3 and N4. The pair 2=3 merges N3 with N4 and 1-2 adds N2,
    // so the outer two nets meet only if both models were applied.
    EXPECT_EQ(group("N2"), group("N4"));
    ASSERT_TRUE(NLDB_SelectPartByID(db, "R3"));
    EXPECT_EQ(NLDB_GetCurrentPartType(db), 0x40u);
    // The model is not closed, so the load fails, and J23 from the file loaded before can no
    // longer be applied.
    EXPECT_FALSE(kxl->loadMif(file("bad.mif", "MODEL_GROUP g MODEL J 1=2")));
    EXPECT_FALSE(kxl->applyModel("R3", "J23"));
}

TEST_F(KxlParseBoard, TextsFromFilesAreNeverFormats)
{
    // Used as a format, "%s%n" would read and write through arguments that were never passed. It
    // is put into the file names as well as the contents, since both end up in messages.
    const QString nif = file("n%s%n.nif", "N1 PWR;\nN2 %s%n;\n");
    const QString dif = file("d%s%n.dif", "CELL a;\nR_PACK rp1 %s%n END_R_PACK\n");
    EXPECT_FALSE(kxl->importNifDif(dif, nif));
    const std::vector<std::string> notes = sink.notes();
    // Both files are read although the import fails, the NIF file first, even though the DIF name
    // is the first argument.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], "Reading and checking NIF file '" + nif.toStdString() + "'");
    EXPECT_EQ(notes[1], "Reading and checking DIF file '" + dif.toStdString() + "'");
    const std::vector<std::string> errors = sink.errors();
    ASSERT_GE(errors.size(), 2u);
    // The exact wording is left open; it is enough that one message carries the characters
    // unchanged.
    bool sawPercent = false;
    for (const std::string &e : errors)
        sawPercent |= e.find("%s%n") != std::string::npos;
    EXPECT_TRUE(sawPercent) << testing::PrintToString(errors);
}

TEST_F(KxlParseBoard, CloneOutlivesItsSource)
{
    ASSERT_TRUE(kxl->loadMif(file("m.mif", "MODEL_GROUP g MODEL J 1=2 END_MODEL END_MODEL_GROUP\n")));
    KxlPtr copy(kxl->clone());
    ASSERT_TRUE(copy);
    // The source goes before the copy is used, so the board and the models must be the copy's own.
    // db was taken from the source and is not used after this point.
    kxl.reset();
    QString component;
    EXPECT_EQ(copy->firstPart(component, nullptr), "U1");
    QString modelGroup;
    EXPECT_EQ(copy->firstModel(modelGroup, nullptr), "J");
    // The copy can also be edited, and the edited copy can be copied again.
    EXPECT_TRUE(copy->applyModel("R2", "J"));
    KxlPtr second(copy->clone());
    EXPECT_TRUE(second);
}

TEST_F(KxlParseBoard, AdpFileThatFailsIsNamed)
{
    const QString adp = file("bad%s.adp", "TEST_ADAPTER\nIC_LIST FOO\n");
    EXPECT_FALSE(kxl->importAdp(adp));
    const std::vector<std::string> errors = sink.errors();
    ASSERT_FALSE(errors.empty());
    // The line naming the file comes last, after any messages about its content. The "%s" in the
    // name must appear unchanged.
    EXPECT_EQ(errors.back(), "Unable to parse '" + adp.toStdString() + "'");
    EXPECT_EQ(sink.notes().front(), "Reading and checking ADP file '" + adp.toStdString() + "'");
}

// A file in a folder whose name holds non-ASCII letters is named in the messages as the folder
// is spelled (UTF-8), not as its bytes read one by one.
TEST_F(KxlParseBoard, MissingFileInANonAsciiFolderIsNamedInUtf8)
{
    // The literal is split after \xbc because a hex escape takes in every hex digit that follows,
    // and the f of "fung" is one. The folder is never created, so the file cannot be opened.
    const std::string folder = scratch.file("Pr\xc3\xbc" "fung \xc3\xa9\xc3\xb8");
    const QString adp = QString::fromUtf8(folder + "/fehlt.adp");
    EXPECT_FALSE(kxl->importAdp(adp));
    ASSERT_FALSE(sink.notes().empty());
    // The note is written even for a missing file, so it comes before the outcome of reading is
    // known.
    EXPECT_EQ(sink.notes().front(), "Reading and checking ADP file '" + folder + "/fehlt.adp'");
    ASSERT_FALSE(sink.errors().empty());
    EXPECT_EQ(sink.errors().back(), "Unable to parse '" + folder + "/fehlt.adp'");
}

TEST_F(KxlParseBoard, NifKindReachesTheWholeMergeGroup)
{
    ASSERT_TRUE(kxl->connectPinsTransparent("R3", "1", "2")); // N2 and N3 one group
    // Only N3 is named in the file; N2 gets the kind through the group. NOSUCH is not on the board
    // and is passed over without an error or a failed import.
    EXPECT_TRUE(kxl->importNifDif(QString(), file("g.nif", "N3 GND;\nN5 PWR;\nNOSUCH GND;\n")));
    EXPECT_NE(netType("N2") & NLDB_NET_GROUND, 0u);
    EXPECT_NE(netType("N3") & NLDB_NET_GROUND, 0u);
    EXPECT_NE(netType("N5") & NLDB_NET_POWER, 0u);
    EXPECT_TRUE(sink.errors().empty());
}
