// The board model's records and the support library operations the converter adds: graphic copies
// and boxes, list insertion and deep copies, item set copies.
#include "xnftest.h"

#include <bnfboard/bnffile.h>
#include <bnfboard/nameindex.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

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
    EXPECT_FALSE(copy.BoxValid());
    // A kept box goes when the drawings are replaced: the next one is that of the new drawings.
    CGraphic again(drawn);
    again.AddCircle(100, 0, 1);
    EXPECT_EQ(again.GetBox().width, 102);
    again.Assign(drawn);
    EXPECT_FALSE(again.BoxValid());
    EXPECT_EQ(again.GetBox().width, 6);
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
    EXPECT_EQ(pin->m_parts.GetCount(), 0);
    CBnfGraphicPart::AddTo(pin->m_secondParts, "S", "BOTTOM", ePART_CLEARANCE)->Items().AddText("kept");
    pin->Items().AddChild("K")->AddText("v");
    CBnfAttribute *id = CBnfAttribute::AddTo(u1->m_attributes, "REFERENCE", "U1");
    id->m_kind = 2;
    CBnfAttribute::AddTo(u1->m_attributes, 1, 2, 3, 4, 0, 0x21, 0, 1, 0, "VALUE", "10k", 7, "TOP");
    EXPECT_EQ(CBnfAttribute::Find(u1->m_attributes, nullptr, "U1", 2), id);
    EXPECT_EQ(CBnfAttribute::Find(u1->m_attributes, "REFERENCE", nullptr, 1), nullptr);
    EXPECT_EQ(CBnfAttribute::Find(u1->m_attributes, "VALUE", nullptr)->Flag(), 7);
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
    // Part lists and item sets made on first use are copied deeply; the unmade ones stay empty.
    CBnfPin &pinCopy = *c->m_pins.ElementAt(0);
    EXPECT_EQ(pinCopy.m_parts.GetCount(), 0);
    ASSERT_EQ(pinCopy.m_secondParts.GetCount(), 1);
    EXPECT_NE(pinCopy.m_secondParts.ElementAt(0), pin->m_secondParts.ElementAt(0));
    EXPECT_STREQ(pinCopy.m_secondParts.ElementAt(0)->m_layer.GetBuffer(), "BOTTOM");
    EXPECT_EQ(pinCopy.m_secondParts.ElementAt(0)->m_kind, ePART_CLEARANCE);
    ASSERT_EQ(pinCopy.m_secondParts.ElementAt(0)->Items().m_items.GetCount(), 1);
    EXPECT_STREQ(pinCopy.m_secondParts.ElementAt(0)->Items().m_items.ElementAt(0)->Text(), "kept");
    CItemSet *k = pinCopy.Items().FindChild("K");
    ASSERT_NE(k, &pinCopy.Items());
    EXPECT_NE(k, pin->Items().FindChild("K"));
    EXPECT_STREQ(k->m_items.ElementAt(0)->Text(), "v");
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
    ASSERT_TRUE(moved->BoxValid());
    EXPECT_EQ(moved->GetBox().width, 4);
    EXPECT_FALSE(moved->m_used);
    EXPECT_STREQ(moved->m_layer.GetBuffer(), "TOP");
    EXPECT_EQ(CBnfNet::AddVia(net, "VIA", 1, 2, 0, 0, 1)->m_x, 1);
    EXPECT_STREQ(CBnfNet::AddPinRef(net, "U1", "1")->m_pin.GetBuffer(), "1");
}

// An attribute answers every drawing value it was made with, whichever one alone differs from zero
// (a negative zero included), and so does its copy.
TEST(BnfModel, AttributeDrawingValuesSurviveAndCopy)
{
    struct Case {
        double x, y, height, angle;
        int32_t mirror;
        uint8_t alignment, font, flag;
        const char *layer;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0, ""},     {1.5, 0, 0, 0, 0, 0, 0, 0, ""}, {0, -2, 0, 0, 0, 0, 0, 0, ""},
        {0, 0, 3, 0, 0, 0, 0, 0, ""},     {0, 0, 0, 90, 0, 0, 0, 0, ""},  {0, 0, 0, 0, 2, 0, 0, 0, ""},
        {0, 0, 0, 0, 0, 0x21, 0, 0, ""},  {0, 0, 0, 0, 0, 0, 4, 0, ""},   {0, 0, 0, 0, 0, 0, 0, 7, ""},
        {0, 0, 0, 0, 0, 0, 0, 0, "SILK"}, {-0.0, 0, 0, -0.0, 0, 0, 0, 0, ""},
    };
    for (const Case &c : cases) {
        const CBnfAttribute made(c.x, c.y, c.height, c.angle, c.mirror, c.alignment, c.font, eATTR_PLAIN, -1, "N",
                                 "V", c.flag, c.layer);
        const CBnfAttribute copy(made);
        for (const CBnfAttribute *a : {&made, &copy}) {
            SCOPED_TRACE(std::string(a == &made ? "made " : "copy ") + c.layer);
            EXPECT_EQ(a->X(), c.x);
            EXPECT_EQ(std::signbit(a->X()), std::signbit(c.x));
            EXPECT_EQ(a->Y(), c.y);
            EXPECT_EQ(a->Height(), c.height);
            EXPECT_EQ(a->Angle(), c.angle);
            EXPECT_EQ(std::signbit(a->Angle()), std::signbit(c.angle));
            EXPECT_EQ(a->Mirror(), c.mirror);
            EXPECT_EQ(a->Alignment(), c.alignment);
            EXPECT_EQ(a->Font(), c.font);
            EXPECT_EQ(a->Flag(), c.flag);
            EXPECT_STREQ(a->Layer().c_str(), c.layer);
            EXPECT_STREQ(a->m_value.c_str(), "V");
        }
    }
}

// The name indexes of the check and the writer answer what a walk of the list answers: the first
// record of a name and its position, nothing for a name no record has; long pin lists go through an
// index of their own, short ones are walked.
TEST(BnfNameIndex, AnswersWhatAWalkOfTheListAnswers)
{
    CBnfFile file;
    // Duplicates, prefixes of one another, an empty name, a long one, names differing past eight bytes.
    const char *names[] = {"U1",        "U10",       "U1",        "",
                           "u1",        "U1 ",       "ABCDEFGH1", "ABCDEFGH2",
                           "ABCDEFGH1", "A-very-long-component-name-of-some-length-0001",
                           "A-very-long-component-name-of-some-length-0002"};
    for (const char *name : names)
        file.AddComponent(name);
    for (int i = 0; i < 3000; ++i) // enough records to grow the table several times
        file.AddComponent(("R" + std::to_string(i % 2000)).c_str());
    CNameIndex<CBnfComponent> index(file.m_components);
    std::vector<std::string> probes(std::begin(names), std::end(names));
    for (const char *missing : {"U", "U100", "ABCDEFGH", "ABCDEFGH3", "R2000", "R-1", " U1"})
        probes.emplace_back(missing);
    for (int i = 0; i < 2000; i += 7)
        probes.push_back("R" + std::to_string(i));
    for (const std::string &probe : probes) {
        const int32_t walked = file.m_components.FindIndex(probe.c_str());
        EXPECT_EQ(index.IndexOf(probe.c_str()), walked) << probe;
        EXPECT_EQ(index.Find(probe.c_str()), walked < 0 ? nullptr : file.m_components.ElementAt(walked)) << probe;
    }
    EXPECT_EQ(index.IndexOf(static_cast<const char *>(nullptr)), file.m_components.FindIndex(""));

    // Pin positions: a list of 8 and one of 40 with a repeated name.
    CBnfComponent *small = file.AddComponent("SMALL"), *large = file.AddComponent("LARGE");
    for (int p = 0; p < 8; ++p)
        CBnfComponent::AddPin(small->m_pins, std::to_string(p).c_str(), "", 0, 0, 0);
    for (int p = 0; p < 40; ++p)
        CBnfComponent::AddPin(large->m_pins, p == 30 ? "7" : ("P" + std::to_string(p)).c_str(), "", 0, 0, 0);
    CListPositions<CBnfPin> positions;
    for (CBnfComponent *component : {small, large}) {
        for (const char *pin : {"0", "7", "P0", "P29", "P39", "P30", "P40", ""})
            EXPECT_EQ(positions.IndexOf(component->m_pins, pin), component->m_pins.FindIndex(pin))
                << component->m_name.c_str() << " " << pin;
    }
}

// Look-ups in the order of the list (and near it) answer what the walks answer: a record next to the
// last answer is taken only when it is the first of its name, and the answers follow the list when
// records were removed and the index refreshed.
TEST(BnfNameIndex, LookupsNearTheLastAnswerAreThoseOfTheWalk)
{
    CBnfFile file;
    const char *names[] = {"A", "B", "A", "C", "", "B", "D", "", "E", "C", "F", "G"};
    for (const char *name : names)
        file.AddComponent(name);
    CNameIndex<CBnfComponent> index(file.m_components);
    // One filled record by record in the list's order, as the reader fills its indexes while it
    // appends, with look-ups between the additions.
    CNameIndex<CBnfComponent> grown;
    grown.KeepOrder();
    for (int32_t i = 0; i < file.m_components.GetCount(); ++i) {
        grown.Add(file.m_components.ElementAt(i), i);
        EXPECT_EQ(grown.IndexOf(names[i]), file.m_components.FindIndex(names[i])) << "growing: " << names[i];
    }
    struct Case {
        const char *what;
        std::vector<const char *> probes;
    };
    const Case cases[] = {
        {"forward, one by one", {"A", "B", "A", "C", "", "B", "D", "", "E", "C", "F", "G"}},
        {"backward", {"G", "F", "E", "D", "C", "B", "A"}},
        {"a repeat behind the last answer", {"B", "A", "C", "C", "B"}},
        {"steps of two and missing names", {"A", "A", "C", "X", "D", "E", "Z", "G", "G"}},
        {"empty and null names", {"", "D", nullptr, "E", ""}},
    };
    auto check = [&](const Case &c) {
        for (const char *probe : c.probes) {
            const int32_t walked = file.m_components.FindIndex(probe);
            int32_t position = -2;
            EXPECT_EQ(index.Find(CString(probe), position),
                      walked < 0 ? nullptr : file.m_components.ElementAt(walked))
                << c.what << ": " << (probe ? probe : "(null)");
            EXPECT_EQ(position, walked) << c.what << ": " << (probe ? probe : "(null)");
            EXPECT_EQ(index.IndexOf(probe), walked) << c.what << ": " << (probe ? probe : "(null)");
        }
    };
    for (const Case &c : cases) {
        check(c);
        for (const char *probe : c.probes)
            EXPECT_EQ(grown.IndexOf(probe), file.m_components.FindIndex(probe))
                << "grown, " << c.what << ": " << (probe ? probe : "(null)");
    }
    // The first "A", "C" and "" go: their second records answer from then on.
    file.m_components.DeleteAt(4);
    file.m_components.DeleteAt(3);
    file.m_components.DeleteAt(0);
    index.Refresh(file.m_components);
    for (const Case &c : cases)
        check(c);
}

// Records whose hashes all collide are still told apart by the caller's test, in the order added.
TEST(BnfNameIndex, CollidingHashesAreToldApartByTheTest)
{
    CFlatIndex<CBnfPinRef> table;
    std::vector<std::unique_ptr<CBnfPinRef>> references;
    for (int i = 0; i < 100; ++i) {
        references.push_back(std::make_unique<CBnfPinRef>("U1", std::to_string(i % 50).c_str()));
        const std::string pin = std::to_string(i % 50);
        auto same = [&](const CBnfPinRef &r) { return r.m_pin == pin.c_str(); };
        EXPECT_EQ(table.Add(42, references.back().get(), i, same), i < 50) << i; // the first of each stays
    }
    EXPECT_EQ(table.Size(), 50u);
    for (int i = 0; i < 60; ++i) {
        const std::string pin = std::to_string(i);
        const auto *entry = table.Find(42, [&](const CBnfPinRef &r) { return r.m_pin == pin.c_str(); });
        if (i >= 50) {
            EXPECT_EQ(entry, nullptr) << i;
            continue;
        }
        ASSERT_NE(entry, nullptr) << i;
        EXPECT_EQ(entry->record, references[static_cast<size_t>(i)].get());
        EXPECT_EQ(entry->position, i);
    }
    EXPECT_EQ(table.Find(7, [](const CBnfPinRef &) { return true; }), nullptr); // another hash: not there
}
