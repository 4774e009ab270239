// The operations the schematic converters use on the model: netlist members, front insertion, pair
// and attribute lists, item sets as queues, text operations, the dot drawing and arcs through points.
#include "xnftest.h"

#include <xnf/snf.h>

#include <gmock/gmock.h>

using namespace xnftest;
using ::testing::ElementsAre;

namespace {

// Walks the list with ElementAt, which moves the list's cursor, so a test that cares about the
// cursor must read CursorIndex before it calls this.
std::vector<std::string> Names(Xnf::CList<Xnf::CSheet *> &list)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        out.push_back(list.ElementAt(i)->m_name.c_str());
    return out;
}

// The cast gives null for a drawing that is not a point path, and the result is then an empty
// vector. Two such drawings would compare equal, so a test has to check the type before it
// compares points.
std::vector<std::pair<double, double>> Points(Xnf::CDrawing *drawing)
{
    std::vector<std::pair<double, double>> out;
    auto *path = dynamic_cast<Xnf::CPointPath *>(drawing);
    if (path)
        for (int32_t i = 0; i < path->m_points.GetCount(); ++i)
            out.emplace_back(path->m_points.ElementAt(i).x, path->m_points.ElementAt(i).y);
    return out;
}

} // namespace

TEST(XnfDesignModel, NetlistMembersBelongToTheFirstNetlistNet)
{
    // The plain form and the form with a side index (built over a list that already holds a net).
    for (bool indexed : {false, true}) {
        SCOPED_TRACE(indexed);
        Xnf::CSnfFile model;
        model.AddNlNetMember("N0", "S0", "Z");
        // Built after N0 has its member, so the index has to pick up nets that were there before
        // it. The N9 and N0 calls below depend on that in the indexed pass; the plain pass leaves
        // the index unused.
        Xnf::CNlNetIndex index(model);
        auto add = [&](const char *name, const char *sheet, const char *net) {
            return indexed ? model.AddNlNetMember(name, sheet, net, index) : model.AddNlNetMember(name, sheet, net);
        };
        // The pair S0/Z already belongs to N0, so the call returns null. The count of 2 further
        // down shows that no empty N9 is left behind.
        EXPECT_EQ(add("N9", "S0", "Z"), nullptr);
        Xnf::CNlNet *n1 = add("N1", "S1", "A");
        ASSERT_NE(n1, nullptr);
        EXPECT_EQ(add("N2", "S1", "A"), nullptr);
        EXPECT_EQ(model.m_nlNets.FindByName("N2"), nullptr);
        // A known net name with a new pair adds a member to that net and returns the same pointer,
        // so N1 ends with the members S1/A and S2/B.
        EXPECT_EQ(add("N1", "S2", "B"), n1);
        EXPECT_EQ(add("N0", "S2", "C"), model.m_nlNets.ElementAt(0));
        EXPECT_EQ(model.m_nlNets.GetCount(), 2);
        EXPECT_EQ(n1->m_members.GetCount(), 2);
        EXPECT_TRUE(n1->m_members.ContainsPair("S2", "B"));
        // Pairs are matched with regard to case: B is a member, b is not.
        EXPECT_FALSE(n1->m_members.ContainsPair("S2", "b"));
    }

    Xnf::CSnfFile model;
    // Symbol definitions follow another rule than netlist nets: a second K is a new object, and a
    // lookup by name returns the earlier one.
    Xnf::CSymbolDef *first = model.AddSymbolDef("K");
    Xnf::CSymbolDef *second = model.AddSymbolDef("K");
    EXPECT_NE(first, second);
    EXPECT_EQ(model.m_symbolDefs.FindByName("K"), first);
}

TEST(XnfDesignModel, AddFrontReversesAndKeepsTheCursor)
{
    Xnf::CList<Xnf::CSheet *> sheets;
    Xnf::CSheet a("A"), b("B"), c("C");
    EXPECT_EQ(sheets.AddFront(nullptr), nullptr);
    EXPECT_EQ(sheets.GetCount(), 0);
    sheets.AddFront(&a);
    sheets.AddFront(&b);
    // The list is B, A here. Adding C in front moves A from index 1 to 2, and the cursor index
    // must go up with it or it would name B while the cursor stands on A.
    EXPECT_EQ(sheets.ElementAt(1), &a); // cursor on A at 1
    sheets.AddFront(&c);
    EXPECT_EQ(sheets.CursorIndex(), 2);
    EXPECT_THAT(Names(sheets), ElementsAre("C", "B", "A"));
    EXPECT_EQ(sheets.ElementAt(2), &a);
    // The sheets are locals of this test and the list holds plain pointers to them, so only the
    // nodes are dropped. DeleteElements, which the pair lists below use, is for elements made with
    // new.
    sheets.RemoveAllNodes();
}

TEST(XnfDesignModel, PairAndAttributeLists)
{
    Xnf::CList<Xnf::CNamePair *> from, to;
    from.Append(new Xnf::CNamePair("U1", "1"));
    from.Append(new Xnf::CNamePair("U2", "2"));
    // A null pair gives null and adds nothing, which the count of 2 after the real copies
    // confirms.
    EXPECT_EQ(to.AddPairCopy(nullptr), nullptr);
    to.AddPairCopies(from);
    ASSERT_EQ(to.GetCount(), 2);
    // The copies are objects of their own. Both lists are deleted below, so a shared pointer would
    // be deleted twice.
    EXPECT_NE(to.ElementAt(0), from.ElementAt(0));
    EXPECT_TRUE(to.ContainsPair("U2", "2"));
    Xnf::DeleteElements(from);
    Xnf::DeleteElements(to);

    Xnf::CAttributeList attributes;
    Xnf::CAttribute *plain = attributes.AddAttribute("Global Signal Name", "GND");
    // An attribute made from a name and a value alone gets these defaults: plain kind, display -1,
    // alignment and origin 0.
    EXPECT_EQ(plain->m_kind, Xnf::eATTR_PLAIN);
    EXPECT_EQ(plain->m_display, -1);
    EXPECT_EQ(plain->m_alignment, 0);
    EXPECT_EQ(plain->m_origin, 0);
    attributes.Append(new Xnf::CAttribute(0, 0, 0, 0, 0, 33, 0, Xnf::eATTR_ID, -1, "ID", "first"));
    attributes.Append(new Xnf::CAttribute(0, 0, 0, 0, 0, 33, 0, Xnf::eATTR_ID, -1, "ID", "second"));
    // A null name or value matches anything, so only the kind decides here, and the earlier of the
    // two eATTR_ID entries wins. Giving a value as well, as in the next line, reaches the later
    // one; a kind that is not in the list gives null.
    EXPECT_STREQ(attributes.FindByNamesAndId(nullptr, nullptr, Xnf::eATTR_ID)->m_value.c_str(), "first");
    EXPECT_STREQ(attributes.FindByNamesAndId(nullptr, "second", Xnf::eATTR_ID)->m_value.c_str(), "second");
    EXPECT_EQ(attributes.FindByNamesAndId(nullptr, nullptr, Xnf::eATTR_DEVICE), nullptr);
}

// A terminal of a symbol views the symbol's key; a copy of it (nets merged) owns its text and so
// outlives the symbol.
TEST(XnfDesignModel, TerminalsViewTheirSymbolsKeyAndCopiesOwnTheirs)
{
    // Made with new so that it can be destroyed before the copied terminal is read.
    auto *symbol = new Xnf::CSymbol("TOP::SCH::P0::I1234", "D");
    Xnf::CNet net("N1"), merged("N2");
    Xnf::CNamePair *terminal = net.AddTerminal(*symbol, "P1");
    // Compares two char pointers, so it is the addresses that must match, not just the text: the
    // terminal uses the symbol's own buffer.
    EXPECT_EQ(terminal->m_name.c_str(), symbol->m_name.c_str());
    EXPECT_STREQ(terminal->m_second.c_str(), "P1");
    EXPECT_TRUE(net.HasTerminal("TOP::SCH::P0::I1234", "P1"));
    merged.m_terminals.AddPairCopies(net.m_terminals);
    // The copies had to be made before this point, while the viewed text still existed. From here
    // on the terminal in net must not be read; the checks use merged only.
    delete symbol;
    ASSERT_EQ(merged.m_terminals.GetCount(), 1);
    EXPECT_STREQ(merged.m_terminals.ElementAt(0)->m_name.c_str(), "TOP::SCH::P0::I1234");
}

TEST(XnfDesignModel, ItemSetsAsQueues)
{
    Xnf::CItemSet set("s");
    set.AddText("A")->AddInt(5)->AddText("B");
    Xnf::CString text("x");
    set.NextText(text);
    EXPECT_STREQ(text.c_str(), "A");
    // The cursor now stands on the integer 5. A read of the wrong type clears the output and
    // leaves the cursor where it is, so the third call fails in the same way and the cursor stays
    // at 1.
    set.NextText(text);
    EXPECT_STREQ(text.c_str(), "");
    set.NextText(text);
    EXPECT_STREQ(text.c_str(), "");
    EXPECT_EQ(set.m_readCursor, 1);

    int32_t value = -1;
    set.TakeFirstInt(value); // the first item is a text: nothing taken
    // The output is overwritten with 0 even though nothing was taken, so 0 alone does not tell a
    // stored zero from a mismatch.
    EXPECT_EQ(value, 0);
    EXPECT_EQ(set.m_items.GetCount(), 3);
    // Taking removes items from the front: A, then 5, which leaves B. The read cursor belongs to
    // NextText and keeps its 1 although the list has become shorter.
    set.TakeFirstText(text)->TakeFirstInt(value);
    EXPECT_STREQ(text.c_str(), "A");
    EXPECT_EQ(value, 5);
    ASSERT_EQ(set.m_items.GetCount(), 1);
    EXPECT_STREQ(set.m_items.ElementAt(0)->Text(), "B");
    EXPECT_EQ(set.m_readCursor, 1);
    // The first call takes B, the second meets an empty set and clears the text; without the
    // clearing B would still be there.
    set.TakeFirstText(text)->TakeFirstText(text);
    EXPECT_STREQ(text.c_str(), "");

    Xnf::CItemSet net("net");
    net.AddChild("Offpage");
    net.AddChild("Hierarchical");
    Xnf::CItemSet *global = net.AddChild("Global");
    EXPECT_EQ(net.ChildAt(2), global);
    // An index past the end or below zero gives the set itself instead of null.
    EXPECT_EQ(net.ChildAt(3), &net);
    EXPECT_EQ(net.ChildAt(-1), &net);

    Xnf::CItemInt item(256);
    // 256 is 0x100, so its low byte is 0. BoolValue reads it as false while IntValue keeps the
    // whole number, so the two must not be swapped for a nonzero test.
    EXPECT_FALSE(item.BoolValue());
    EXPECT_EQ(item.IntValue(), 256);
    std::unique_ptr<Xnf::CItem> copy(item.Clone());
    EXPECT_EQ(copy->Type(), 1);
    EXPECT_EQ(copy->IntValue(), 256);
}

TEST(XnfDesignModel, TextOperations)
{
    Xnf::CString upper("ab_1z\xe9");
    upper.MakeUpper();
    // Only a to z change; the byte 0xE9, outside ASCII, is left alone.
    EXPECT_STREQ(upper.c_str(), "AB_1Z\xe9");

    struct Strip {
        const char *text;
        const char *left;
        // The number of characters cut from the end. In 1200 the run of two zeros goes and the 2
        // stops it; 000 is used up completely.
        int removed;
    } strips[] = {{"1200", "12", 2}, {"000", "", 3}, {"", "", 0}, {"VCC_3", "VCC_3", 0}};
    for (const Strip &k : strips) {
        Xnf::CString s(k.text);
        EXPECT_EQ(s.StripTrailing('0'), k.removed) << k.text;
        EXPECT_STREQ(s.c_str(), k.left);
    }

    struct Compare {
        const char *mine;
        const char *other;
        bool caseSensitive;
        // The result is exactly -1, 0 or 1, and a null other counts as empty text. Bytes compare
        // as unsigned: 0xE9 is 233 and sorts after a (97), whereas as a signed char it would be
        // -23 and sort before it.
        int result;
    } compares[] = {
        {"", nullptr, true, 0}, {"a", "", true, 1},    {"", "a", false, -1},  {"a", "B", false, -1},
        {"a", "A", true, 1},    {"A", "a", false, 0},  {"\xe9", "a", true, 1}, {"abc", "abc", true, 0},
    };
    for (const Compare &k : compares)
        EXPECT_EQ(Xnf::CString(k.mine).Compare(k.other, k.caseSensitive), k.result) << k.mine << " " << (k.other ? k.other : "null");
}

TEST(XnfDesignModel, DotDrawing)
{
    Xnf::CGraphic graphic;
    Xnf::CDot *dot = graphic.AddDot(2, 3);
    EXPECT_EQ(dot->m_flags, 1u);
    // Mirror 2 negates x, then the move is added: (2,3) becomes (-2,3) and then (-1,4).
    dot->Transform(1, 1, 0, 2, 1);
    EXPECT_EQ(dot->m_x, -1.0);
    EXPECT_EQ(dot->m_y, 4.0);
    std::unique_ptr<Xnf::CDrawing> clone(dot->Clone());
    EXPECT_EQ(clone->TypeId(), 16);
    EXPECT_EQ(static_cast<Xnf::CDot *>(clone.get())->m_x, -1.0);

    Bytes dotBytes = Written([&](Xnf::CStream &s) { dot->Write(s); });
    Bytes circleBytes = Written([](Xnf::CStream &s) { Xnf::CCircle(1, 2, 3).Write(s); });
    // A dot's record is a 4-byte type and two doubles, 4 + 16 = 20, so its flags are not written.
    // The circle has type, flags and four doubles, 8 + 32 = 40.
    EXPECT_EQ(dotBytes.size(), 20u);
    EXPECT_EQ(circleBytes.size(), 40u);
    EXPECT_EQ(dotBytes[0], 16);

    // With true as the last argument only the title line is printed; the number in brackets is the
    // index passed in.
    EXPECT_EQ(Printed([&](FILE *f) { dot->Dump(f, 2, true); }), "\n-- Dot[2] --\n");
    EXPECT_EQ(Printed([&](FILE *f) { dot->Dump(f, 2, false); }),
              "\n-- Dot[2] --\n32 16 eXNF_DOT\n64 -1.000000 X\n64 4.000000 Y\n");
    EXPECT_EQ(Printed([&](FILE *f) { dot->DumpExpr(f, 1); }), "\t(dot\n\t\t(pt  -1.000000 4.000000)\n\t)\n");

    Xnf::CRect *rect = graphic.AddRect(0xA001, 2.5, 1, 2, 3, 4, 0);
    EXPECT_EQ(rect->m_flags, 0xA001u);
    EXPECT_EQ(rect->m_width, 2.5);
    EXPECT_EQ(graphic.GetCount(), 2);
}

TEST(XnfDesignModel, ArcsThroughThreePoints)
{
    // Start (0,0) and end (2,0) are the same for both cases, with centre (1,0) and radius 1. The
    // middle point picks the side: through (1,1) the arc runs over the top, clockwise, and through
    // (1,-1) underneath, counter-clockwise.
    struct Case {
        double m[2];
        bool clockwise;
    } arcs[] = {{{1, 1}, true}, {{1, -1}, false}};
    for (const Case &k : arcs) {
        std::unique_ptr<Xnf::CDrawing> arc(Xnf::ArcThroughPoints(0, 0, k.m[0], k.m[1], 2, 0));
        std::unique_ptr<Xnf::CDrawing> expected(Xnf::ArcToDrawing(0, 0, 1, 0, 2, 0, k.clockwise));
        ASSERT_EQ(arc->TypeId(), Xnf::eXNF_BEZIER);
        EXPECT_EQ(Points(arc.get()), Points(expected.get())) << k.m[1];
    }
    // Start and end coincide, so the result is a full circle with the middle point opposite the
    // start: (0,0) and (2,0) span a diameter, which gives centre (1,0) and radius 1.
    std::unique_ptr<Xnf::CDrawing> circle(Xnf::ArcThroughPoints(0, 0, 2, 0, 0, 0));
    ASSERT_EQ(circle->TypeId(), Xnf::eXNF_CIRCLE);
    auto *c = static_cast<Xnf::CCircle *>(circle.get());
    EXPECT_EQ(c->m_cx, 1.0);
    EXPECT_EQ(c->m_cy, 0.0);
    EXPECT_EQ(c->m_radius, 1.0);
    // Three points on one line: the straight path through them.
    std::unique_ptr<Xnf::CDrawing> line(Xnf::ArcThroughPoints(0, 0, 1, 1, 2, 2));
    using P = std::pair<double, double>;
    EXPECT_THAT(Points(line.get()), ElementsAre(P{0, 0}, P{1, 1}, P{2, 2}));

    Xnf::CBezier fresh;
    // With no points there is no start to return to, so nothing is added.
    fresh.Close();
    EXPECT_EQ(fresh.m_points.GetCount(), 0);
    Xnf::CBezier open;
    open.LineTo(0, 0);
    open.LineTo(1, 0);
    open.LineTo(1, 1);
    // The path ends at (1,1), away from its start, so closing appends (0,0) as a fourth point.
    open.Close();
    EXPECT_THAT(Points(&open), ElementsAre(P{0, 0}, P{1, 0}, P{1, 1}, P{0, 0}));
}
