// The board model's records and the support library operations the converter adds: graphic copies
// and boxes, list insertion and deep copies, item set copies.
#include "xnftest.h"

#include <bnfboard/bnffile.h>

#include <gtest/gtest.h>

using namespace Xnf;

TEST(BnfSupport, AdditionsOfTheConverter)
{
    // GetBox of an empty graphic is (0,0,0,0) and stays so once computed.
    CGraphic empty("E");
    EXPECT_TRUE(empty.GetBox().IsEmpty());
    empty.AddCircle(5, 5, 1);
    EXPECT_TRUE(empty.GetBox().IsEmpty());
    CGraphic drawn("D");
    drawn.AddRect(0, 0, 2, 2, 0);
    drawn.AddCircle(eSOLIDFILL, 0.5, 4, 0, 1);
    CBox box = drawn.GetBox();
    EXPECT_EQ(box.cx, 2);
    EXPECT_EQ(box.width, 6);
    EXPECT_EQ(static_cast<CCircle *>(drawn.DrawingAt(1))->m_flags, eSOLIDFILL);

    // InsertAt: at the count appends, past it does nothing; the cursor stays on the element moved up.
    CList<int32_t> list;
    list.InsertAt(0, 1);                          // empty list, index 0: appended
    list.InsertAt(1, 3);
    list.InsertAt(1, 2);
    EXPECT_EQ(list.CursorIndex(), 2);
    EXPECT_EQ(list.LastWalkSteps(), 1);
    list.InsertAt(5, 9);
    list.InsertAt(-1, 9);
    ASSERT_EQ(list.GetCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list.ElementAt(i), i + 1);
    COwnedList<CBnfLayer> layers;
    EXPECT_EQ(layers.FindIndex("TOP"), -1); // an empty list
    EXPECT_EQ(layers.FindIndex(CString("")), -1);
    EXPECT_EQ(layers.FindByName(""), nullptr);

    // Graphic copy, AddCopies, RemoveAt/InsertAt.
    drawn.m_used = true;
    CGraphic copy(drawn);
    EXPECT_STREQ(copy.m_name.GetBuffer(), "D");
    EXPECT_FALSE(copy.m_used);
    EXPECT_FALSE(copy.m_boxValid);
    ASSERT_EQ(copy.GetCount(), 2);
    EXPECT_NE(copy.DrawingAt(0), drawn.DrawingAt(0));
    EXPECT_EQ(copy.AddCopies(nullptr), nullptr);
    EXPECT_EQ(copy.AddCopies(&drawn), &drawn);
    EXPECT_EQ(copy.GetCount(), 4);
    CDrawing *taken = copy.RemoveAt(0);
    EXPECT_EQ(copy.GetCount(), 3);
    copy.InsertAt(2, taken);
    EXPECT_EQ(copy.DrawingAt(2), taken);
    CPoly *poly = copy.AddPoly(eDASHLINE, 2);
    EXPECT_EQ(poly->m_width, 2);
    EXPECT_EQ(copy.AddBezier(1, 0)->TypeId(), eXNF_BEZIER);
    CShape *shape = copy.AddShape();
    EXPECT_STREQ(shape->m_outlines.m_name.GetBuffer(), "OutLines");
    EXPECT_EQ(copy.GetCount(), 7);

    // Assign of nested item sets copies the whole tree and shares no item.
    CItemSet source("ROOT");
    source.AddText("a");
    source.AddChild("CHILD")->AddText(CString("b"))->AddChild("GRAND")->AddText("c");
    CItemSet target("OLD");
    target.AddText("kept");
    target.Assign(source);
    EXPECT_STREQ(target.m_name.GetBuffer(), "ROOT");
    ASSERT_EQ(target.m_items.GetCount(), 2);
    EXPECT_STREQ(target.m_items.ElementAt(1)->Text(), "a");
    EXPECT_NE(target.m_items.ElementAt(1), source.m_items.ElementAt(0));
    CItemSet *child = target.FindChild("CHILD");
    ASSERT_NE(child, &target);
    EXPECT_NE(child, source.FindChild("CHILD"));
    EXPECT_EQ(child->m_current, child);
    CItemSet *grand = child->FindChild("GRAND");
    ASSERT_NE(grand, child);
    EXPECT_STREQ(grand->m_items.ElementAt(0)->Text(), "c");
    EXPECT_NE(grand->m_items.ElementAt(0), source.FindChild("CHILD")->FindChild("GRAND")->m_items.ElementAt(0));
}

TEST(BnfModel, RecordsAndLookups)
{
    CBnfFile file;
    CBnfComponent *u1 = file.AddComponent("U1");
    EXPECT_EQ(u1->m_owner, &file);
    EXPECT_EQ(u1->m_code, 1);
    EXPECT_EQ(u1->m_x, 0);
    EXPECT_EQ(u1->m_mirror, 0);
    EXPECT_EQ(u1->m_scale, 1.0);
    CBnfPin *pin = CBnfComponent::AddPin(u1->m_pins, "1", "PAD", 1, 2, 90);
    EXPECT_EQ(pin->m_mirror, 0);
    EXPECT_EQ(pin->m_scale, 1.0);
    EXPECT_FALSE(pin->m_absolute);
    EXPECT_EQ(pin->m_rotation, 90);
    CBnfAttribute *id = CBnfAttribute::AddTo(u1->m_attributes, "REFERENCE", "U1");
    id->m_kind = 2;
    CBnfAttribute::AddTo(u1->m_attributes, 1, 2, 3, 4, 0, 0x21, 0, 1, 0, "VALUE", "10k", 7, "TOP");
    EXPECT_EQ(CBnfAttribute::Find(u1->m_attributes, nullptr, "U1", 2), id);
    EXPECT_EQ(CBnfAttribute::Find(u1->m_attributes, "REFERENCE", nullptr, 1), nullptr);
    EXPECT_EQ(CBnfAttribute::Find(u1->m_attributes, "VALUE", nullptr)->m_flag, 7);
    EXPECT_FALSE(id->IsPlaced());
    CBnfGraphicPart::AddTo(u1->m_packageParts, "G", "TOP", ePART_NORMAL);

    CBnfComponent *twin = file.AddComponent("U1");
    EXPECT_EQ(file.m_components.FindByName("U1"), u1); // the first of two names
    EXPECT_EQ(file.m_components.FindIndex("u1"), -1);   // letter case counts
    EXPECT_NE(twin, u1);

    std::unique_ptr<CBnfComponentList> copies(CBnfComponent::CopyList(file.m_components));
    ASSERT_EQ(copies->GetCount(), 2);
    CBnfComponent *c = copies->ElementAt(0);
    EXPECT_NE(c, u1);
    EXPECT_EQ(c->m_owner, &file);
    ASSERT_EQ(c->m_pins.GetCount(), 1);
    EXPECT_NE(c->m_pins.ElementAt(0), pin);
    EXPECT_STREQ(c->m_pins.ElementAt(0)->m_padstack.GetBuffer(), "PAD");
    EXPECT_EQ(c->m_attributes.GetCount(), 2);
    EXPECT_STREQ(c->m_packageParts.ElementAt(0)->m_layer.GetBuffer(), "TOP");

    CBnfPartList parts;
    CBnfGraphicPart::AddTo(parts, "OLD", "L", 1);
    CBnfGraphicPart::CopyList(parts, u1->m_packageParts);
    ASSERT_EQ(parts.GetCount(), 1);
    EXPECT_STREQ(parts.ElementAt(0)->m_graphic.GetBuffer(), "G");

    CBnfLayer *top = file.AddLayer("TOP", 1, 1, "Top");
    EXPECT_STREQ(top->m_function.GetBuffer(), "<UNKNOWN>");
    top->m_graphic.AddCircle(0, 0, 1);
    top->m_used = true;
    EXPECT_EQ(file.AddLayerCopy(nullptr), nullptr);
    CBnfLayer *layerCopy = file.AddLayerCopy(top);
    EXPECT_EQ(file.m_layers.GetCount(), 2);
    EXPECT_TRUE(layerCopy->m_used);
    EXPECT_EQ(layerCopy->m_graphic.GetCount(), 1);
    EXPECT_NE(layerCopy->m_graphic.DrawingAt(0), top->m_graphic.DrawingAt(0));

    CBnfNet *net = file.AddNet("GND");
    EXPECT_EQ(net->m_owner, &file);
    CBnfNetGraphic *copper = CBnfNet::AddNetGraphic(net->m_pending, "CU", "TOP");
    EXPECT_EQ(copper->m_code, 1);
    copper->AddCircle(0, 0, 2);
    copper->GetBox();
    copper->m_used = true;
    EXPECT_EQ(CBnfNet::FindNetGraphic(net->m_pending, "CU"), copper);
    net->m_netGraphics.AppendAll(net->m_pending);
    CBnfNetGraphic *moved = net->m_netGraphics.ElementAt(0);
    EXPECT_TRUE(moved->m_boxValid);
    EXPECT_EQ(moved->m_box.width, 4);
    EXPECT_FALSE(moved->m_used);
    EXPECT_STREQ(moved->m_layer.GetBuffer(), "TOP");
    EXPECT_EQ(CBnfNet::AddVia(net, "VIA", 1, 2, 0, 0, 1)->m_x, 1);
    EXPECT_STREQ(CBnfNet::AddPinRef(net, "U1", "1")->m_pin.GetBuffer(), "1");
}
