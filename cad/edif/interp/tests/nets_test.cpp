// Sheet nets, labels and the netlist nets that join them.
#include "interp_test_support.h"

#include <gmock/gmock.h>

#include <map>

using namespace interptest;
using ::testing::ElementsAre;

namespace {

std::vector<std::string> Terminals(Xnf::CNet *net)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < net->m_terminals.GetCount(); ++i) {
        Xnf::CNamePair *t = net->m_terminals.ElementAt(i);
        out.push_back(std::string(t->m_name.c_str()) + "." + t->m_second.c_str());
    }
    return out;
}

std::vector<std::string> NetlistNets(Xnf::CSnfFile &model)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < model.m_nlNets.GetCount(); ++i) {
        Xnf::CNlNet *nl = model.m_nlNets.ElementAt(i);
        std::string line = std::string(nl->m_name.c_str()) + ":";
        for (int32_t m = 0; m < nl->m_members.GetCount(); ++m)
            line += std::string(" ") + nl->m_members.ElementAt(m)->m_name.c_str() + "/" +
                    nl->m_members.ElementAt(m)->m_second.c_str();
        out.push_back(line);
    }
    return out;
}

} // namespace

TEST(DxNets, ConnectivityFixtureJoinsSheetNets)
{
    Conversion c;
    ASSERT_EQ(c.Run(FixturePath("connectivity.edf")), 0);
    // Off-page connectors join the pages of one schematic only; a global port joins any page; a
    // block pin joins the net inside each placement of the block; the ripper's member joins DATA0.
    EXPECT_THAT(NetlistNets(c.model),
                ElementsAre("N1: TOP::SCH::P2/N1 TOP::SCH::P1/N1", "VCC: TOP::SCH::P2/VCC_1 TOP::SCH::P1/VCC",
                            "DATA0: TOP::SCH::P2/DATA0", "BIO: TOP::SCH::P1/BIO BLK::BLK::S1/INNER",
                            "B2IO: TOP::SCH::P1/B2IO BLK::BLK::S1_1/INNER", "M1: SUB::SUB::Q1/M1"));

    Xnf::CSheet *p1 = c.Sheet("TOP::SCH::P1");
    Xnf::CNet *vcc = p1->m_nets.FindByName("VCC");
    // The power symbol whose definition carries the signal is tied through its first pin.
    EXPECT_THAT(Terminals(vcc), ElementsAre("lib::TOP::SCH::V1.V1", "lib::TOP::SCH::R1.B"));
    Xnf::CSymbol *v1 = c.Symbol("TOP::SCH::P1", "lib::TOP::SCH::V1");
    ASSERT_NE(v1->m_attributes.FindByNames("Global Signal Name", "VCC"), nullptr);
    // The global net's ID loses the schematic index suffix.
    Xnf::CNet *vcc1 = c.Sheet("TOP::SCH::P2")->m_nets.FindByName("VCC_1");
    EXPECT_STREQ(vcc1->m_attributes.FindByNamesAndId(nullptr, nullptr, Xnf::eATTR_ID)->m_value.c_str(), "VCC");
    // A net figure is drawn into the net's graphic.
    EXPECT_EQ(p1->m_nets.FindByName("N1")->DrawingCount(), 1);

    // The bundle member joined by the ripper was merged into DATA0 and removed; the bundle lists
    // DATA0 and is a bus.
    Xnf::CSheet *p2 = c.Sheet("TOP::SCH::P2");
    EXPECT_EQ(p2->m_nets.FindByName("D0"), nullptr);
    Xnf::CNet *data0 = p2->m_nets.FindByName("DATA0");
    EXPECT_THAT(Terminals(data0),
                ElementsAre("lib::TOP::SCH::RP1.RIPPER", "lib::TOP::SCH::R4.A", "lib::TOP::SCH::R4.B"));
    Xnf::CNet *bus = p2->m_nets.FindByName("BUS");
    ASSERT_NE(bus, nullptr);
    EXPECT_TRUE(bus->IsBus());
    EXPECT_STREQ(bus->RefNets().ElementAt(0).c_str(), "DATA0");
}

// The owner may free the tree once the sheets are read: the netlist nets and the messages are the
// same as with the tree kept (the sanitizer build reports any read of the freed tree).
TEST(DxNets, NetlistNetsAreMadeFromTheModelAlone)
{
    Conversion kept;
    ASSERT_EQ(kept.Run(FixturePath("connectivity.edf")), 0);
    Conversion freed;
    int calls = 0;
    freed.interpreter.SetTreeRead([&] {
        ++calls;
        EXPECT_EQ(freed.model.m_nlNets.GetCount(), 0);
        edif_reset_names(&freed.context);
    });
    ASSERT_EQ(freed.Run(FixturePath("connectivity.edf")), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(NetlistNets(freed.model), NetlistNets(kept.model));
    EXPECT_EQ(freed.Texts(), kept.Texts());
}

TEST(DxNets, GroupsOfOneNameStaySeparateNets)
{
    Conversion c;
    ASSERT_EQ(c.Run(FixturePath("samenames.edf")), 0);
    // The net that crosses pages through its connector is one net; LOCAL in two schematics (three
    // pages of SCH2), INNER in each placement of the block and DEEP in the block inside it are nets
    // of their own, named from their place (schematic, block instance path) once the name is taken.
    EXPECT_THAT(NetlistNets(c.model),
                ElementsAre("LOCAL: TOP::SCH2::Q3/LOCAL", "SCH2/LOCAL: TOP::SCH2::Q2/LOCAL",
                            "SCH2/LOCAL_1: TOP::SCH2::Q1/LOCAL", "CROSS: TOP::SCH::P2/CROSS TOP::SCH::P1/CROSS",
                            "INNER: TOP::SCH::P2/INNER", "SCH/LOCAL: TOP::SCH::P1/LOCAL",
                            "IO1: TOP::SCH::P1/IO1 BLK::BLK::S1/IO", "IO2: TOP::SCH::P1/IO2 BLK::BLK::S1_1/IO",
                            "B2/INNER: BLK::BLK::S1_1/INNER", "DEEP: SUBB::SUBB::T1_1/DEEP",
                            "B1/INNER: BLK::BLK::S1/INNER", "B1/U1/DEEP: SUBB::SUBB::T1/DEEP"));
    EXPECT_THAT(c.Texts(1), // warnings
                ElementsAre("WAR: Net name (\"LOCAL\") is used by another net, net on sheet (\"TOP::SCH2::Q2\") renamed "
                            "to (\"SCH2/LOCAL\")",
                            "WAR: Net name (\"LOCAL\") is used by another net, net on sheet (\"TOP::SCH2::Q1\") renamed "
                            "to (\"SCH2/LOCAL_1\")",
                            "WAR: Net name (\"LOCAL\") is used by another net, net on sheet (\"TOP::SCH::P1\") renamed "
                            "to (\"SCH/LOCAL\")",
                            "WAR: Net name (\"INNER\") is used by another net, net on sheet (\"BLK::BLK::S1_1\") renamed "
                            "to (\"B2/INNER\")",
                            "WAR: Net name (\"INNER\") is used by another net, net on sheet (\"BLK::BLK::S1\") renamed "
                            "to (\"B1/INNER\")",
                            "WAR: Net name (\"DEEP\") is used by another net, net on sheet (\"SUBB::SUBB::T1\") renamed "
                            "to (\"B1/U1/DEEP\")"));
}

TEST(DxNets, LabelsAndEmptyPortNames)
{
    Folder folder;
    const std::string cells =
        "(cell RES (cellType GENERIC) (view RES (viewType SCHEMATIC) (interface (port A) (port B))))\n"
        "(cell TOP (cellType GENERIC) (view SCH (viewType SCHEMATIC) (interface (port (rename H \"HIER\")))"
        " (contents (offPageConnector OPC) (offPageConnector BUSY (unused))"
        "  (page P1"
        "   (instance R1 (viewRef RES (cellRef RES)) (portInstance A) (portInstance B))"
        "   (portImplementation (name H (display WIRE)) (instance L1 (viewRef RES (cellRef RES))))"
        "   (net N1 (joined (portRef (member X 0) (instanceRef R1)) (portRef a (instanceRef R1))"
        "                   (portRef OPC) (portRef h) (portRef BUSY) (portRef NONE)))"
        "   (net (name N2 (display WIRE)) (joined (portRef B (instanceRef R1)))"
        "     (net INNER (joined (portRef A (instanceRef R1)))))))))";
    Conversion c;
    ASSERT_EQ(c.Run(folder.write("f.edf", EdifFile(kGoodStatus, "(figureGroup WIRE (textHeight 10))", cells))), 0)
        << testing::PrintToString(c.Texts());
    Xnf::CSheet *sheet = c.Sheet("TOP::SCH::P1");
    Xnf::CNet *n1 = sheet->m_nets.FindByName("N1");
    // The member reference (empty port name) adds nothing; port names are raised.
    EXPECT_THAT(Terminals(n1), ElementsAre("lib::TOP::SCH::R1.A"));
    auto labels = [&](int kind) {
        std::vector<std::string> out;
        Xnf::CItemSet *set = n1->Properties().ChildAt(kind);
        for (int32_t i = 0; i < set->m_items.GetCount(); ++i)
            out.push_back(set->m_items.ElementAt(i)->Text());
        return out;
    };
    // A connector with items is not a connector; an interface port is found ignoring case.
    EXPECT_THAT(labels(CDxEdifInterpreter::kOffpage), ElementsAre("OPC"));
    EXPECT_THAT(labels(CDxEdifInterpreter::kHierarchical), ElementsAre("h"));
    EXPECT_TRUE(labels(CDxEdifInterpreter::kGlobal).empty());

    // A nested net makes no net of its own; a name display is a LABEL.
    Xnf::CNet *n2 = sheet->m_nets.FindByName("N2");
    EXPECT_THAT(Terminals(n2), ElementsAre("lib::TOP::SCH::R1.B"));
    EXPECT_EQ(sheet->m_nets.FindByName("INNER"), nullptr);
    ASSERT_NE(n2->m_attributes.FindByNames("LABEL", "N2"), nullptr);
    // A net that never got a label has no label sets made, not even by the netlist nets' reads.
    EXPECT_FALSE(n2->HasProperties());

    // The label symbol: kind -2, its port name first in its item set, the label attribute with the
    // port's display text.
    Xnf::CSymbol *label = c.Symbol("TOP::SCH::P1", "lib::TOP::SCH::L1");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->m_kind, DXEDIF_PORT_SYMBOL);
    Xnf::CString first;
    label->Properties().NextText(first);
    EXPECT_STREQ(first.c_str(), "H");
    EXPECT_NE(label->m_attributes.FindByNames("LABEL", "HIER"), nullptr);
}

TEST(DxNets, GlobalPortSuffix)
{
    struct Case {
        const char *value;
        int32_t index;
        const char *result;
    } cases[] = {
        {"VCC_3", 3, "VCC"}, {"VDD33", 3, "VDD33"}, {"VCC3", 3, "VCC3"}, {"VCC_13", 3, "VCC_13"},
        {"NET_12", 12, "NET"}, {"GND__1", 1, "GND"},  {"_1", 1, ""},      {"VCC_3", 1, "VCC_3"},
    };
    for (const Case &k : cases) {
        Xnf::CString value(k.value);
        CDxEdifInterpreter::StripGlobalSuffix(value, k.index);
        EXPECT_STREQ(value.c_str(), k.result) << k.value << " on " << k.index;
    }
}

TEST(DxNets, LabelledBundleGetsASymbolPerMember)
{
    Folder folder;
    const std::string cells =
        "(cell LBL (cellType GENERIC) (view LBL (viewType GRAPHIC) (interface (port P))))\n"
        "(cell TOP (cellType GENERIC) (view SCH (viewType SCHEMATIC) (interface)"
        " (contents (offPageConnector (rename DBUS \"D[1:0]\"))"
        "  (page P1"
        "   (portImplementation DBUS (instance L1 (viewRef LBL (cellRef LBL))))"
        "   (netBundle (name dbus (display WIRE)) (listOfNets (net D1 (joined)) (net D0 (joined))))"
        "   (netBundle OTHER (listOfNets (net E0 (joined))))))))";
    Conversion c;
    ASSERT_EQ(c.Run(folder.write("f.edf", EdifFile(kGoodStatus, "(figureGroup WIRE (textHeight 10))", cells))), 0)
        << testing::PrintToString(c.Texts());
    Xnf::CSheet *sheet = c.Sheet("TOP::SCH::P1");
    // The label symbol L1 names the bundle (ignoring case): each member gets a port symbol keyed by
    // the symbol count before it; the other bundle is not labelled.
    std::vector<std::string> symbols;
    for (int32_t i = 0; i < sheet->m_symbols.GetCount(); ++i) {
        Xnf::CSymbol *s = sheet->m_symbols.ElementAt(i);
        Xnf::CString first;
        s->Properties().NextText(first);
        symbols.push_back(std::string(s->m_name.c_str()) + "=" + first.c_str() + "@" + std::to_string(s->m_kind));
    }
    EXPECT_THAT(symbols, ElementsAre("lib::TOP::SCH::L1=DBUS@-2", "1=D1@-2", "2=D0@-2"));
    Xnf::CNet *bus = sheet->m_nets.FindByName("dbus");
    ASSERT_NE(bus, nullptr);
    EXPECT_TRUE(bus->IsBus());
    EXPECT_STREQ(bus->RefNets().ElementAt(0).c_str(), "D0"); // members are put in front
    EXPECT_STREQ(bus->RefNets().ElementAt(1).c_str(), "D1");
    ASSERT_NE(bus->m_attributes.FindByNames(nullptr, "dbus"), nullptr); // the name display, unnamed
    EXPECT_EQ(bus->Properties().m_children.GetCount(), 0);
    EXPECT_EQ(sheet->m_nets.FindByName("D0")->Properties().m_children.GetCount(), 3);
    // The bundles make no netlist nets; their members do.
    EXPECT_EQ(c.model.m_nlNets.FindByName("dbus"), nullptr);
    EXPECT_NE(c.model.m_nlNets.FindByName("D0"), nullptr);
}

// The sheet's nets by name: the first of each name in list order through appends, renames (into a
// name whose first net comes later or earlier in the list) and deletes. The names are longer than a
// text kept in place, so that a key left viewing a renamed or deleted net's text would be read after
// its buffer went (the sanitizer build reports that).
TEST(DxNets, SheetNetIndexKeepsTheFirstNetOfEachNameInListOrder)
{
    const std::string a = "NET_NAME_LONGER_A", b = "NET_NAME_LONGER_B", c = "NET_NAME_LONGER_C";
    Xnf::CSheet sheet("S");
    SheetNetIndex index;
    auto add = [&](const std::string &name) {
        auto *net = new Xnf::CNet(name.c_str());
        index.Append(sheet, net);
        return net;
    };
    Xnf::CNet *a1 = add(a), *b1 = add(b), *a2 = add(a), *c1 = add(c), *b2 = add(b);
    EXPECT_EQ(index.Find(sheet, a.c_str()), a1);
    EXPECT_EQ(index.Find(sheet, b.c_str()), b1);

    index.Delete(sheet, a1); // the next of the name comes first
    EXPECT_EQ(index.Find(sheet, a.c_str()), a2);
    index.Rename(sheet, a2, b.c_str()); // between b1 and b2 in the list
    EXPECT_EQ(index.Find(sheet, a.c_str()), nullptr);
    EXPECT_EQ(index.Find(sheet, b.c_str()), b1);
    index.Delete(sheet, b1);
    EXPECT_EQ(index.Find(sheet, b.c_str()), a2);
    index.Delete(sheet, a2);
    EXPECT_EQ(index.Find(sheet, b.c_str()), b2);

    index.Rename(sheet, c1, b.c_str()); // before b2: it takes the name's first place
    EXPECT_EQ(index.Find(sheet, b.c_str()), c1);
    EXPECT_EQ(index.Find(sheet, c.c_str()), nullptr);
    index.Delete(sheet, c1);
    EXPECT_EQ(index.Find(sheet, b.c_str()), b2);

    // A net put in the list past the index is found once the index sees the count change.
    auto *direct = new Xnf::CNet(c.c_str());
    sheet.m_nets.Append(direct);
    EXPECT_EQ(index.Find(sheet, c.c_str()), direct);
    EXPECT_EQ(sheet.m_nets.GetCount(), 2);
}

namespace {

// A page of parts R0.. of two pins, net Nk joining Rk.A and R(k+1).B, large enough to fill several
// of the tree's slabs (one block each under the sanitizer, 2 MiB past the first 1.6 MB otherwise).
// The first nets and a bundle come before the parts, the other nets among them: nets and bundles
// are read after the parts, so what lies before them in the file is read later.
constexpr int kLargePageParts =
#if defined(__SANITIZE_ADDRESS__)
    2000;
#else
    25000;
#endif

std::string LargePageItems()
{
    std::string items;
    auto net = [&](int k) {
        items += "(net N" + std::to_string(k) + " (joined (portRef A (instanceRef R" + std::to_string(k) +
                 ")) (portRef B (instanceRef R" + std::to_string(k + 1) + "))))\n";
    };
    for (int k = 0; k < 5; ++k)
        net(k);
    items += "(netBundle BUS (listOfNets (net D0 (joined (portRef A (instanceRef R0))))))\n";
    for (int i = 0; i < kLargePageParts; ++i) {
        items += "(instance R" + std::to_string(i) + " (viewRef RES (cellRef RES)) (designator \"U" +
                 std::to_string(i) + "\") (portInstance A) (portInstance B))\n";
        if (i >= 5 && i + 1 < kLargePageParts)
            net(i);
    }
    return items;
}

// Each net Nk of a sheet made from LargePageItems joins the pins of its parts; "" when all do.
std::string LargePageFault(Xnf::CSheet *sheet, const std::string &keyPrefix)
{
    if (!sheet)
        return "no sheet";
    std::map<std::string, Xnf::CNet *> nets;
    for (int32_t i = 0; i < sheet->m_nets.GetCount(); ++i)
        nets.emplace(sheet->m_nets.ElementAt(i)->m_name.c_str(), sheet->m_nets.ElementAt(i));
    for (int k = 0; k + 1 < kLargePageParts; ++k) {
        Xnf::CNet *net = nets["N" + std::to_string(k)];
        const std::vector<std::string> expected = {keyPrefix + "R" + std::to_string(k) + ".A",
                                                   keyPrefix + "R" + std::to_string(k + 1) + ".B"};
        if (!net || Terminals(net) != expected)
            return "net N" + std::to_string(k) + (net ? ": " + testing::PrintToString(Terminals(net)) : "");
    }
    Xnf::CNet *member = nets["D0"];
    if (!member || Terminals(member) != std::vector<std::string>{keyPrefix + "R0.A"})
        return "bundle member D0";
    return "";
}

} // namespace

// The pages of the last view of the top cell are read once: their tree goes back to the pool as it
// is read (the sanitizer build poisons what went back, other builds unmap it here), and the model is
// the same. A view placed again by a later view, and the views a view map searches, keep their
// pages: reading them again would fault.
TEST(DxNets, PagesReadOnceGiveTheirTreeBackAsTheyAreRead)
{
    Folder folder;
    const std::string parts =
        "(cell RES (cellType GENERIC) (view RES (viewType SCHEMATIC) (interface (port A) (port B))))\n";
    // The top cell: the view SCH with the large page, then what follows it in the cell.
    const auto file = [&](const std::string &afterSch) {
        return EdifFile(kGoodStatus, "",
                        parts + "(cell TOP (cellType GENERIC) (view SCH (viewType SCHEMATIC) (interface)"
                                " (contents (page P1 " + LargePageItems() + ")))" + afterSch + ")\n");
    };
    {
        Conversion c;
        ASSERT_EQ(c.Run(folder.write("once.edf", file(""))), 0);
        EXPECT_GT(edif_pool_info().slabsGivenBack, 0);
        EXPECT_EQ(LargePageFault(c.Sheet("TOP::SCH::P1"), "lib::TOP::SCH::"), "");
        EXPECT_EQ(c.model.m_nlNets.GetCount(), kLargePageParts);
    }
    {
        // SCH is read at the top and again as the block B1 of SCH2.
        Conversion c;
        ASSERT_EQ(c.Run(folder.write("again.edf", file(" (view SCH2 (viewType SCHEMATIC) (interface) (contents"
                                                        " (page Q1 (instance B1 (viewRef SCH (cellRef TOP))))))"))),
                  0);
        EXPECT_EQ(LargePageFault(c.Sheet("TOP::SCH::P1"), "lib::TOP::SCH::"), "");
        EXPECT_EQ(LargePageFault(c.Sheet("TOP::SCH::P1_1"), "lib::TOP::SCH2::B1\\lib::TOP::SCH::"), "");
    }
    {
        Conversion c;
        ASSERT_EQ(c.Run(folder.write("mapped.edf", file(" (viewMap (instanceBackAnnotate (instanceRef R1 (viewRef SCH"
                                                         " (cellRef TOP (libraryRef lib)))) (designator \"C7\")))"))),
                  0);
        EXPECT_EQ(LargePageFault(c.Sheet("TOP::SCH::P1"), "lib::TOP::SCH::"), "");
        Xnf::CSymbol *r1 = c.Symbol("TOP::SCH::P1", "lib::TOP::SCH::R1");
        ASSERT_NE(r1, nullptr);
        Xnf::CAttribute *id = r1->m_attributes.FindByNamesAndId(nullptr, nullptr, Xnf::eATTR_ID);
        ASSERT_NE(id, nullptr);
        EXPECT_STREQ(id->m_value.c_str(), "C7");
    }
}
