// Graphics, shapes, item sets and attributes: ownership of copies, the shape's cut-outs, the item
// tree's reads, the attribute record and the counting rules.
#include "xnftest.h"

#include <xnf/graphic.h>

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using namespace Xnf;
using xnftest::Kept;
using xnftest::Bytes;
using xnftest::Written;

// Builds small drawings, item sets and attribute lists in memory and compares their state, and the
// bytes they write, with values worked out by hand. Copies and clones are changed after they are
// made, so that anything still shared with the source would show. Written runs a Write call and
// hands back the bytes, and the size sums spell out the layout field by field. Steps within a test
// build on each other, so later counts depend on everything added before.
TEST(XnfGraphic, CopiesAreOwnedAndKeepTheirOrder)
{
    CGraphic target("target");
    EXPECT_EQ(target.AddCopy(nullptr), nullptr);
    EXPECT_EQ(target.Add(nullptr), nullptr);
    EXPECT_EQ(target.GetCount(), 0);
    target.Add(new CCircle(0, 0, 1));

    CGraphic source("source");
    CCircle local(5, 5, 5);
    CDrawing *copy = source.AddCopy(&local);
    ASSERT_NE(copy, &local);
    source.Add(new CRect(0, 0, 1, 1, 0));
    // Set by hand so that the false expected below can only come from CopyDrawings.
    target.m_used = true;
    target.CopyDrawings(source);
    ASSERT_EQ(target.GetCount(), 3);
    EXPECT_EQ(target.DrawingAt(0)->TypeId(), eXNF_CIRCLE); // the existing drawing stays in front
    EXPECT_EQ(static_cast<CCircle *>(target.DrawingAt(1))->m_cx, 5);
    EXPECT_NE(target.DrawingAt(1), source.DrawingAt(0));
    EXPECT_STREQ(target.m_name.GetBuffer(), "source");
    EXPECT_FALSE(target.m_used);

    target.Assign(source);
    EXPECT_EQ(target.GetCount(), 2);
    // Add accepts a circle of radius 0 and a text without characters, which makes 4 drawings;
    // RemoveInvalid drops both again.
    target.Add(new CCircle(0, 0, 0));
    target.Add(new CText(0, 0, 1, 0, 0, 33, 0, ""));
    target.RemoveInvalid();
    EXPECT_EQ(target.GetCount(), 2);
    target.Transform(1, 0, 0, 0, 1);
    EXPECT_EQ(static_cast<CCircle *>(target.DrawingAt(0))->m_cx, 6);
    EXPECT_EQ(static_cast<CCircle *>(source.DrawingAt(0))->m_cx, 5);
    EXPECT_TRUE(target.HitTest({6.5, 5}));
    EXPECT_FALSE(target.HitTest({-9, -9}));
    target.SetUsed(true);
    EXPECT_TRUE(target.m_used);

    // 4 bytes for the count, 40 for the circle and 56 for the rectangle, 100 in all; the name is
    // not written.
    EXPECT_EQ(Written([&](CStream &s) { target.Write(s); }).size(), 4u + (4 + 4 + 8 * 4) + (4 + 4 + 8 * 6));
}

TEST(XnfGraphic, ShapeHitsRespectFilledCutOuts)
{
    auto shapeWith = [](uint32_t cutoutFill) {
        auto *shape = new CShape;
        shape->m_outlines.Add(new CCircle(0, 0, 2));
        auto *hole = new CCircle(0, 0, 1);
        hole->SetFillStyle(cutoutFill);
        shape->m_cutouts.Add(hole);
        return shape;
    };
    CGraphic graphic;
    CShape *open = static_cast<CShape *>(graphic.Add(shapeWith(0)));
    CShape *filled = static_cast<CShape *>(graphic.Add(shapeWith(eSOLIDFILL)));
    EXPECT_STREQ(open->m_outlines.m_name.GetBuffer(), "OutLines");
    EXPECT_STREQ(open->m_cutouts.m_name.GetBuffer(), "CutOuts");
    // (0, 0) lies in the outline of radius 2 and in the hole of radius 1. An unfilled hole is
    // ignored, a filled one takes the point away. 1.5 is past the hole but within the outline.
    EXPECT_TRUE(open->HitTest({0, 0}));
    EXPECT_FALSE(filled->HitTest({0, 0}));
    EXPECT_TRUE(filled->HitTest({1.5, 0}));
    EXPECT_FALSE(filled->HitTest({3, 0}));
    // A nested shape as cut-out counts whatever its flags.
    auto *nested = new CShape;
    nested->m_outlines.Add(new CCircle(0, 0, 1));
    open->m_cutouts.Add(nested);
    // Only the nested shape causes this miss, as the first hole of open is still unfilled.
    EXPECT_FALSE(open->HitTest({0, 0}));

    std::unique_ptr<CDrawing> copy(open->Clone());
    auto *clone = static_cast<CShape *>(copy.get());
    EXPECT_EQ(clone->m_cutouts.GetCount(), 2);
    EXPECT_NE(clone->m_cutouts.DrawingAt(0), open->m_cutouts.DrawingAt(0));
    // The clone moves to centre 10, so 11.5 falls between its hole and its outline. The original
    // still answers at 1.5.
    clone->Transform(10, 0, 0, 0, 1);
    EXPECT_TRUE(clone->HitTest({11.5, 0}));
    EXPECT_TRUE(open->HitTest({1.5, 0}));

    // The box grows from the stored box with each outline drawing; validation empties bad parts.
    open->m_outlines.Add(new CCircle(5, 0, 1));
    // The outlines span -2 to 2 and 4 to 6 in x, together -2 to 6: centre 2, width 8.
    CBox box = open->GetBox();
    EXPECT_EQ(box.cx, 2);
    EXPECT_EQ(box.width, 8);
    open->m_cutouts.Add(new CCircle(0, 0, -1));
    EXPECT_TRUE(open->Validate());
    EXPECT_EQ(open->m_cutouts.GetCount(), 2);

    CShape plain;
    plain.m_outlines.Add(new CCircle(1, 2, 3));
    Bytes bytes = Written([&](CStream &s) { plain.Write(s); });
    // Type, outline count, one circle of 40 bytes and the cut-out count make 52 bytes. An empty
    // cut-out list still writes its count.
    ASSERT_EQ(bytes.size(), 4u + 4 + (4 + 4 + 8 * 4) + 4);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[4], 1);
    EXPECT_EQ(bytes[8], 11);
}

TEST(XnfItemSet, ChildrenAndReads)
{
    CItemSet set("props");
    EXPECT_EQ(set.AddText("one")->AddText(CString("two")), &set);
    set.AddText(static_cast<const char *>(nullptr));
    ASSERT_EQ(set.m_items.GetCount(), 3);
    EXPECT_STREQ(set.m_items.ElementAt(2)->Text(), "");
    std::unique_ptr<CItem> clone(set.m_items.ElementAt(0)->Clone());
    EXPECT_NE(clone->Text(), set.m_items.ElementAt(0)->Text());
    EXPECT_STREQ(clone->Text(), "one");
    EXPECT_EQ(clone->Type(), 4);

    // Starts at 99 so that the 0 is seen to be written. The next item is the text "one", not a
    // number, so the cursor stays on it.
    int32_t value = 99;
    EXPECT_EQ(set.NextInt(value), &set);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(set.m_readCursor, 0);

    CItemSet *type = set.AddChild("TYPE");
    type->AddText("PORT");
    CItemSet *gone = set.AddChild("OLD");
    // FindChild takes children marked m_deleted out of the list, and must then reset m_current so
    // that it does not keep pointing at the removed child.
    set.m_current = gone;
    EXPECT_EQ(set.FindChild("TYPE"), type);
    EXPECT_EQ(set.FindChild("type"), &set); // missing: the set itself
    gone->m_deleted = true;
    EXPECT_EQ(set.FindChild("OLD"), &set);
    EXPECT_EQ(set.m_children.GetCount(), 1);
    EXPECT_EQ(set.m_current, nullptr);
}

TEST(XnfAttribute, RecordAndSearches)
{
    CAttribute hidden(0, 0, 0, 0, 0, 33, 0, eATTR_ID, -1, "ID", "U1");
    EXPECT_EQ(Written([&](CStream &s) { hidden.Write(s); }),
              (Bytes{2, 0, 0, 0, 'I', 'D', 2, 0, 0, 0, 'U', '1', 2, 0xFF}));
    CAttribute shown(1, 2, 3, 4, 1, 0x21, 2, eATTR_PLAIN, 3, "", "", 0x105);
    Bytes bytes = Written([&](CStream &s) { shown.Write(s); });
    // Two empty strings of 4 bytes each, 2 single bytes, four doubles, 4 more bytes and 3 single
    // ones: 49. The -1 of the hidden attribute ended its record before the doubles. 0x105 is cut
    // to its low byte, 0x05.
    ASSERT_EQ(bytes.size(), 4u + 4 + 2 + 32 + 4 + 3);
    EXPECT_EQ(bytes[9], 3);
    EXPECT_EQ(bytes[bytes.size() - 3], 0x21);
    EXPECT_EQ(bytes[bytes.size() - 1], 0x05);

    CAttributeList list;
    list.Append(new CAttribute(0, 0, 0, 0, 0, 33, 0, eATTR_PLAIN, -1, "A", "1"));
    list.Append(new CAttribute(0, 0, 0, 0, 0, 33, 0, eATTR_DEVICE, -1, "A", "2"));
    // A null argument matches anything and the first match in list order wins; arguments that are
    // given must all match.
    EXPECT_EQ(list.FindByNames("A", nullptr), list.ElementAt(0));
    EXPECT_EQ(list.FindByNames(nullptr, "2"), list.ElementAt(1));
    EXPECT_EQ(list.FindByNames("A", "3"), nullptr);
    EXPECT_EQ(list.FindByNamesAndId("A", nullptr, eATTR_DEVICE), list.ElementAt(1));
    EXPECT_EQ(list.FindByNamesAndId(nullptr, nullptr, eATTR_ID), nullptr);
    EXPECT_EQ(Written([&](CStream &s) { list.Write(s); }).size(), 4u + 2 * (4 + 1 + 4 + 1 + 2));
}

// The shown values live in a record made for the first value that is not 0: an attribute without one
// writes zeros, -0.0 is a value of its own, and a copy owns its record.
TEST(XnfAttribute, ShownValuesKeptApartFromTheRecord)
{
    // Cuts out the four doubles. The offset of 10 holds only while name and value are empty, and
    // the attribute must be a shown one, hence the 3 in the constructors.
    auto doubles = [](CAttribute &attribute) {
        Bytes bytes = Written([&](CStream &s) { attribute.Write(s); });
        return Bytes(bytes.begin() + 4 + 4 + 2, bytes.begin() + 4 + 4 + 2 + 32);
    };
    CAttribute zeros(0, 0, 0, 0, 0, 33, 0, eATTR_PLAIN, 3);
    zeros.SetX(0.0);
    zeros.SetFont(0);
    EXPECT_FALSE(zeros.HasPlacement());
    EXPECT_EQ(doubles(zeros), Bytes(32, 0));

    CAttribute negative(0, 0, 0, -0.0, 0, 33, 0, eATTR_PLAIN, 3);
    EXPECT_TRUE(negative.HasPlacement());
    // -0.0 compares equal to 0.0, so the bytes are checked: the sign bit sits in the last byte of
    // the fourth double.
    EXPECT_EQ(doubles(negative).back(), 0x80);

    CAttribute placed(0, 0, 0, 0, 0, 33, 0, eATTR_PLAIN, 3, "N", "V");
    placed.SetY(2.5);
    placed.SetMirror(3);
    CAttribute copy(placed);
    // Changed after copying: with a shared record the copy would lose its 2.5 here.
    placed.SetY(0.0);
    EXPECT_EQ(std::make_tuple(copy.X(), copy.Y(), copy.Mirror()), std::make_tuple(0.0, 2.5, 3));
    EXPECT_EQ(placed.Y(), 0.0);
}

TEST(XnfAttribute, CheckAttributesRules)
{
    // The rules are bits, and inherited counts are added to those of the list. In the 0x20 row two
    // devices plus one inherited make three, one too many. 161 is 0x80 + 0x20 + 0x1 and 148 is
    // 0x80 + 0x10 + 0x4, so those rows combine rules.
    struct Case {
        uint32_t rules;
        std::vector<int> kinds;
        int ids, devices, pinnames; // inherited
        const char *message;        // null: no error
    };
    const Case cases[] = {
        {0x1, {}, 0, 0, 0, "L: No ID Attr defined."},
        {0x1, {2}, 1, 0, 0, "L: More than one ID attribute found"}, // an inherited ID counts
        {0x4, {2, 2}, 0, 0, 0, "L: More than one ID attribute found"},
        {0x4, {}, 0, 0, 0, nullptr},
        {0x2, {2}, 0, 0, 0, "L: No ID attribute allowed"},
        {0x8, {1, 4}, 0, 0, 0, "L: No device attribute found"},
        {0x20, {3, 3}, 1, 1, 0, "L: More than two device attributes found"},
        {0x10, {}, 0, 1, 0, "L: No device attribute allowed"},
        {0x40, {0, 0}, 0, 0, 0, "L: No pinname attribute found"},
        {0x100, {4, 4}, 0, 0, 0, "L: More than one pinname attribute found"},
        {0x80, {4}, 0, 0, 0, "L: No pinname attribute allowed"},
        {161, {2, 3, 1}, 0, 0, 0, nullptr},
        {148, {1}, 0, 0, 0, nullptr},
    };
    for (const Case &c : cases) {
        CLogger logger;
        logger.SetKeep(true);
        CAttributeList list;
        for (int kind : c.kinds)
            list.Append(new CAttribute(0, 0, 0, 0, 0, 33, 0, kind, -1, "n", "v"));
        list.CheckAttributes(logger, "L", c.rules, c.ids, c.devices, c.pinnames);
        std::vector<std::string> expected;
        if (c.message)
            expected.push_back(std::string("ERR: ") + c.message);
        EXPECT_EQ(Kept(logger), expected) << c.rules;
        EXPECT_EQ(logger.GetErrorCount(), c.message ? 1 : 0) << c.rules;
    }

    // Kind 0 attributes leave the list and the file.
    CLogger logger;
    CAttributeList list;
    list.Append(new CAttribute(0, 0, 0, 0, 0, 33, 0, 0, -1, "x"));
    // Two in a row: a loop that stepped on after removing "x" would skip "y" and leave it in the
    // list.
    list.Append(new CAttribute(0, 0, 0, 0, 0, 33, 0, 0, -1, "y"));
    list.Append(new CAttribute(0, 0, 0, 0, 0, 33, 0, 1, -1, "z"));
    list.CheckAttributes(logger, "L", 0, 0, 0, 0);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_STREQ(list.ElementAt(0)->m_name.GetBuffer(), "z");
}
