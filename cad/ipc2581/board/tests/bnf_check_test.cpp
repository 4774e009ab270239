// The board integrity check and the clearance passes, on small models built here.
#include "xnftest.h"

#include <bnfboard/bnffile.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Xnf;
using xnftest::Kept;

namespace {

// Messages of one level prefix, in order.
std::vector<std::string> Lines(CLogger &logger, const std::string &prefix)
{
    std::vector<std::string> lines;
    for (const std::string &line : Kept(logger)) {
        // Searching backwards from position 0 can match nowhere but at the start of the line, so
        // this is a prefix test that doesn't scan the rest of the text.
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    }
    return lines;
}

// A board whose every record is sound: layer TOP, graphic PAD, padstack P, component U1 with an ID
// and pin 1 on P, net N with a via and a reference to U1/1.
void SoundBoard(CBnfFile &file)
{
    file.AddLayer("TOP", 1, 1, "Top");
    file.AddGraphic("PAD")->AddCircle(0, 0, 1);
    // The part names its graphic and layer by string, so "PAD" and "TOP" must match the two
    // records added just above for the padstack to be sound.
    CBnfGraphicPart::AddTo(file.AddPadstack("P")->m_parts, "PAD", "TOP", ePART_NORMAL);
    CBnfComponent *u1 = file.AddComponent("U1");
    // The ID must stay the first attribute of U1: the case without an ID turns the attribute at
    // index 0 into a plain one.
    CBnfAttribute::AddTo(u1->m_attributes, "REFERENCE", "U1")->m_kind = eATTR_ID;
    CBnfPin *pin = CBnfComponent::AddPin(u1->m_pins, "1", "P", 0, 0, 0);
    CBnfAttribute::AddTo(pin->m_attributes, "ID", "1")->m_kind = eATTR_ID;
    CBnfNet *net = file.AddNet("N");
    // The reference is a pair of names, component then pin, and resolves because U1 and its pin
    // "1" were added before.
    CBnfNet::AddPinRef(net, "U1", "1");
    CBnfNet::AddVia(net, "P", 5, 5, 0, 0, 1);
    CBnfAttribute::AddTo(net->m_attributes, "ID", "N")->m_kind = eATTR_ID;
}

} // namespace

TEST(BnfCheck, MessagesAndTheModelLeftBehind)
{
    // One row of the table: a change made to a sound board, the messages the check must then log,
    // and a look at what is left of the model.
    struct Case {
        const char *what;
        std::function<void(CBnfFile &)> build;
        // Full lines with their "ERR: " prefix, in the order logged. The length of this list is
        // also the expected error count.
        std::vector<std::string> errors;
        // Debug messages are compared by number, not by text.
        int debugs;
        // May be null when the messages alone matter; the loop tests for that before calling it.
        std::function<void(CBnfFile &)> after;
    };
    const Case cases[] = {
        {"sound board", [](CBnfFile &) {}, {}, 0,
         [](CBnfFile &f) {
             EXPECT_EQ(f.m_layers.GetCount(), 1);
             EXPECT_EQ(f.m_graphics.GetCount(), 1);
             EXPECT_EQ(f.m_padstacks.GetCount(), 1);
             EXPECT_EQ(f.m_nets.ElementAt(0)->m_vias.GetCount(), 1);
         }},
        {"layer kept for its own drawings",
         [](CBnfFile &f) {
             // No part or net names SILK, so its own circle is what keeps it. EMPTY has neither a
             // user nor a drawing and goes, which accounts for the one debug message.
             f.AddLayer("SILK", 3, 2, "Silk")->m_graphic.AddCircle(0, 0, 1);
             f.AddLayer("EMPTY", 2, 3, "Empty");
         },
         {}, 1, // "Layer ("EMPTY"): Removed (not used)"
         [](CBnfFile &f) {
             EXPECT_NE(f.m_layers.FindByName("SILK"), nullptr);
             EXPECT_EQ(f.m_layers.FindByName("EMPTY"), nullptr);
         }},
        {"part with a missing graphic tags nothing",
         [](CBnfFile &f) {
             // The sole user of DOC is a part whose graphic doesn't exist. Such a part doesn't
             // mark its layer as used, so the layer is gone by the time the components are checked
             // and the part is reported for its layer as well.
             f.AddLayer("DOC", 2, 2, "Doc");
             CBnfGraphicPart::AddTo(f.m_components.ElementAt(0)->m_boardParts, "NOGRAPHIC", "DOC", 1);
         },
         // Nothing tagged DOC, so it was removed as unused before the part check looked for it.
         {"ERR: Component(U1): Layer (\"DOC\") not found"},
         1 + 2, // DOC removed; "Graphic not found" and "Graphic Part removed" at debug level
         [](CBnfFile &f) {
             EXPECT_EQ(f.m_layers.FindByName("DOC"), nullptr);
             EXPECT_EQ(f.m_components.ElementAt(0)->m_boardParts.GetCount(), 0);
         }},
        {"graphic without valid drawings vanishes with its parts",
         [](CBnfFile &f) {
             // A circle of radius 0 doesn't count as a valid drawing, which leaves BAD with none.
             // The graphic and the part that names it both go, without an error and with two debug
             // messages.
             f.AddGraphic("BAD")->AddCircle(0, 0, 0);
             CBnfGraphicPart::AddTo(f.m_components.ElementAt(0)->m_packageParts, "BAD", "TOP", 1);
         },
         {}, 2,
         [](CBnfFile &f) {
             EXPECT_EQ(f.m_graphics.FindByName("BAD"), nullptr);
             EXPECT_EQ(f.m_components.ElementAt(0)->m_packageParts.GetCount(), 0);
         }},
        {"via with a missing padstack",
         [](CBnfFile &f) { CBnfNet::AddVia(f.m_nets.ElementAt(0), "GONE", 0, 0, 0, 0, 1); },
         {"ERR: Net (\"N\"): Padstack (\"GONE\") from via not found",
          "ERR: Net(\"N\"): Padstack (\"GONE\") for via not found"},
         0, [](CBnfFile &f) { EXPECT_EQ(f.m_nets.ElementAt(0)->m_vias.GetCount(), 1); }},
        {"component without an ID",
         [](CBnfFile &f) { f.m_components.ElementAt(0)->m_attributes.ElementAt(0)->m_kind = eATTR_PLAIN; },
         {"ERR: Component(\"U1\"): No ID attribute found"}, 0, nullptr},
        {"pins: an empty padstack name is silent, a missing one is not",
         [](CBnfFile &f) {
             // Both new pins get an ID attribute like pin 1 of the sound board, so the padstack
             // name is what sets them apart: empty for pin 2, unknown for pin 3.
             CBnfComponent *u1 = f.m_components.ElementAt(0);
             CBnfAttribute::AddTo(CBnfComponent::AddPin(u1->m_pins, "2", "", 0, 0, 0)->m_attributes, "ID", "2")
                 ->m_kind = eATTR_ID;
             CBnfAttribute::AddTo(CBnfComponent::AddPin(u1->m_pins, "3", "NOPE", 0, 0, 0)->m_attributes, "ID", "3")
                 ->m_kind = eATTR_ID;
         },
         {"ERR: Component(\"U1\"),Pin(\"3\"): Padstack (\"NOPE\") not found"}, 1, nullptr},
        {"illegal layer type",
         [](CBnfFile &f) { f.m_layers.ElementAt(0)->m_type = 7; },
         {"ERR: Layer(\"Top\"): Illegal Type"}, 0,
         [](CBnfFile &f) { EXPECT_EQ(f.m_layers.ElementAt(0)->m_type, 2); }},
        {"placed attribute on an unknown layer",
         [](CBnfFile &f) {
             // This attribute has a position, a height and a layer name, so it starts out as
             // placed, at index 1 behind the ID.
             CBnfAttribute::AddTo(f.m_components.ElementAt(0)->m_attributes, 1, 1, 1, 0, 0, 0x21, 0, 1, 0, "VALUE",
                                  "1k", 0, "NOLAYER");
             // Kind 0 with an empty value. No message is expected on its account, yet the list
             // shrinks.
             CBnfAttribute::AddTo(f.m_components.ElementAt(0)->m_attributes, "GONE", "")->m_kind = 0;
         },
         {"ERR: Component(\"U1\"): Layer(\"NOLAYER\") not found"}, 0,
         [](CBnfFile &f) {
             CBnfAttributeList &attributes = f.m_components.ElementAt(0)->m_attributes;
             // Three attributes went into the check and two come out. The one now at index 1 is
             // not placed, although VALUE was added there with coordinates.
             ASSERT_EQ(attributes.GetCount(), 2);
             EXPECT_FALSE(attributes.ElementAt(1)->IsPlaced());
         }},
        {"net references and attributes",
         [](CBnfFile &f) {
             CBnfNet *net = f.m_nets.ElementAt(0);
             // U9 fails at the component and U1/9 one step later at the pin, so the two references
             // give different messages.
             CBnfNet::AddPinRef(net, "U9", "1");
             CBnfNet::AddPinRef(net, "U1", "9");
             // The expected errors don't follow the order of these additions: the layer of the net
             // graphic is reported first, then the references, then the attributes.
             CBnfNet::AddNetGraphic(net->m_netGraphics, "CU", "INNER")->AddCircle(0, 0, 1);
             CBnfAttribute::AddTo(net->m_attributes, "DEV", "x")->m_kind = eATTR_DEVICE;
             CBnfAttribute::AddTo(net->m_attributes, "PIN", "x")->m_kind = eATTR_PINNAME;
         },
         {"ERR: Net(\"N\"): Layer(\"INNER\") not found", "ERR: Net(\"N\"): Component(\"U9\") not found",
          "ERR: Net(\"N\"): Component(\"U1\"),Pin(\"9\") not found", "ERR: Net(\"N\"): No device attribute allowed",
          "ERR: Net(\"N\"): No pinname attribute allowed"},
         0,
         [](CBnfFile &f) {
             // Of three references the two unresolved ones are dropped, leaving one.
             EXPECT_EQ(f.m_nets.ElementAt(0)->m_pinRefs.GetCount(), 1);
             EXPECT_EQ(f.m_nets.ElementAt(0)->m_netGraphics.GetCount(), 1); // kept, written with layer -1
         }},
        {"padstack whose parts all go; pins keep the name",
         [](CBnfFile &f) {
             // Q has a single part, and that part names an unknown layer. Losing it leaves the
             // padstack empty, so the padstack is removed too.
             CBnfGraphicPart::AddTo(f.AddPadstack("Q")->m_parts, "PAD", "NOLAYER", 1);
             CBnfComponentList &components = f.m_components;
             CBnfAttribute::AddTo(CBnfComponent::AddPin(components.ElementAt(0)->m_pins, "2", "Q", 0, 0, 0)
                                      ->m_attributes,
                                  "ID", "2")
                 ->m_kind = eATTR_ID;
         },
         {"ERR: Padstack(Q): Layer (\"NOLAYER\") not found"},
         3, // part removed, padstack removed, the pin's padstack not found: all at debug level
         [](CBnfFile &f) { EXPECT_EQ(f.m_padstacks.FindByName("Q"), nullptr); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh board for each case, because the check removes and alters records and does its
        // work once per file.
        CBnfFile file;
        file.GetLogger().SetKeep(true);
        // The sound records come first since the cases reach them by index, for example component
        // 0 and net 0.
        SoundBoard(file);
        c.build(file);
        file.CheckIntegrity();
        // Comparing whole lists makes an extra, a missing or a reordered error fail, not just a
        // wrong text.
        EXPECT_EQ(Lines(file.GetLogger(), "ERR: "), c.errors);
        EXPECT_EQ(file.GetLogger().GetErrorCount(), static_cast<int>(c.errors.size()));
        EXPECT_EQ(file.GetLogger().GetDebugCount(), c.debugs);
        // Calling an empty std::function would throw, so rows with a null look-back are skipped
        // here.
        if (c.after)
            c.after(file);
    }
}

TEST(BnfCheck, StepsLogInOrderAndRunOnce)
{
    xnftest::TempDir dir;
    CBnfFile file;
    file.GetLogger().SetKeep(true);
    SoundBoard(file);
    file.CheckIntegrity();
    // The order carries meaning: tagging comes before the checks, and layers are checked before
    // components, so an untagged layer is already gone when a component part looks for it. The
    // total is 0 because the one padstack has a normal part and no clearance.
    EXPECT_EQ(Lines(file.GetLogger(), "LOG: "),
              (std::vector<std::string>{"LOG: Starting integrity check", "LOG: Tagging objects used by Components",
                                        "LOG: Tagging objects used by Nets", "LOG: Processing clearance pads from vias",
                                        "LOG: Processing clearance pads from component pins",
                                        "LOG: Total clearances processed: 0", "LOG: Tagging objects used by Padstacks",
                                        "LOG: Checking Layers", "LOG: Checking Graphics", "LOG: Checking Padstacks",
                                        "LOG: Checking Components", "LOG: Checking Nets",
                                        "LOG: Removing unused Graphics", "LOG: Finished integrity check"}));
    // The check has already run by hand, so a single start message after two writes shows that
    // neither write repeats it.
    ASSERT_TRUE(file.Write(dir.file("a.bnf").c_str(), "x", false));
    ASSERT_TRUE(file.Write(dir.file("b.bnf").c_str(), "x", false));
    int checks = 0;
    for (const std::string &line : Kept(file.GetLogger()))
        checks += line == "LOG: Starting integrity check";
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(Lines(file.GetLogger(), "LOG: Writing").back(), "LOG: Writing Nets");
}

namespace {

// A net with filled copper on TOP and a via whose padstack carries a clearance of the given size.
struct ClearanceBoard {
    CBnfFile file;
    // Points at a record held by the net inside the file; this struct doesn't own it.
    CBnfNetGraphic *copper;
    ClearanceBoard()
    {
        file.GetLogger().SetKeep(true);
        file.AddLayer("TOP", 1, 1, "Top");
        file.AddGraphic("PAD")->AddCircle(0, 0, 0.2);
        // GND must stay net 0, because the helper for vias adds to the net at that index. Tests
        // that want more nets add them afterwards.
        CBnfNet *net = file.AddNet("GND");
        copper = CBnfNet::AddNetGraphic(net->m_netGraphics, "CU", "TOP");
    }
    // A padstack with a normal pad and a square clearance of side `side`, used by a via at (x, y).
    void Via(const char *name, double side, double x, double y, const char *layer = "TOP")
    {
        // The graphic's name is derived from the padstack's, V1 giving V1_CLR, so a name should be
        // used once per board.
        std::string graphic = std::string(name) + "_CLR";
        file.AddGraphic(graphic.c_str())->AddRect(0, 0, side, side, 0);
        CBnfPadstack *padstack = file.AddPadstack(name);
        CBnfGraphicPart::AddTo(padstack->m_parts, "PAD", "TOP", ePART_NORMAL);
        CBnfGraphicPart::AddTo(padstack->m_parts, graphic.c_str(), layer, ePART_CLEARANCE);
        CBnfNet::AddVia(file.m_nets.ElementAt(0), name, x, y, 0, 0, 1);
    }
    // Here (x0, y0) is the lowest corner, whereas the clearance rectangles are given by their
    // centre. The returned pointer lets a test recognise this very polygon after the check.
    CPoly *FilledSquare(double x0, double y0, double side, uint32_t fill = eSOLIDFILL)
    {
        CPoly *poly = copper->AddPoly(eSOLIDLINE | fill, 0);
        poly->AddPoint(x0, y0);
        poly->AddPoint(x0 + side, y0);
        poly->AddPoint(x0 + side, y0 + side);
        poly->AddPoint(x0, y0 + side);
        poly->Close();
        return poly;
    }
};

} // namespace

TEST(BnfClearance, CutsFilledCopperAtTheBoxCorners)
{
    ClearanceBoard board;
    // A clearance box of side 1 at its centre would have its corners within this circle, so the
    // lack of a fill is what spares it from V4.
    board.copper->AddCircle(50, 50, 1); // unfilled, index 0
    // V1 spans 4 to 6 on both axes and V3 spans 7.5 to 8.5, so both have their corners inside this
    // square.
    CPoly *plane = board.FilledSquare(0, 0, 10);
    // It spans 20 to 21, while the box of V2 runs from 18.5 to 22.5. The two overlap, but no box
    // corner lies in the square, and corners are what decide.
    CPoly *small = board.FilledSquare(20, 20, 1);
    board.Via("V1", 2, 5, 5);   // inside the plane: cuts it
    board.Via("V2", 4, 20.5, 20.5); // holds the small square whole, no corner inside: no cut
    board.Via("V3", 1, 8, 8);   // the plane again: same shape, more cut-outs
    board.Via("V4", 1, 50, 50); // the unfilled circle: never cut
    board.Via("V5", 1, 5, 5, "BOTTOM"); // a layer no net uses: counted, nothing cut
    board.file.CheckIntegrity();

    // The total counts clearances handled, not cuts made: V2, V4 and V5 are included although they
    // change nothing.
    EXPECT_EQ(Lines(board.file.GetLogger(), "LOG: Total").back(), "LOG: Total clearances processed: 5");
    CBnfNetGraphic *copper = board.file.m_nets.ElementAt(0)->m_netGraphics.ElementAt(0);
    // Still three drawings, so the cut plane was replaced in its place and nothing was appended.
    ASSERT_EQ(copper->GetCount(), 3);
    EXPECT_EQ(copper->DrawingAt(0)->TypeId(), eXNF_CIRCLE);
    ASSERT_EQ(copper->DrawingAt(1)->TypeId(), eXNF_SHAPE); // the plane, at its old index
    auto *shape = static_cast<CShape *>(copper->DrawingAt(1));
    ASSERT_EQ(shape->m_outlines.GetCount(), 1);
    // The same object as before: the polygon moves into the shape as its outline and is not
    // copied.
    EXPECT_EQ(shape->m_outlines.DrawingAt(0), plane);
    // The cuts of V1 and V3 gather in one shape. A second clearance must therefore recognise
    // copper that has already become a shape.
    ASSERT_EQ(shape->m_cutouts.GetCount(), 2);
    auto *cut = static_cast<CRect *>(shape->m_cutouts.DrawingAt(0));
    EXPECT_EQ(cut->m_cx, 5); // placed at the via
    EXPECT_EQ(cut->m_sx, 2);
    EXPECT_EQ(static_cast<CRect *>(shape->m_cutouts.DrawingAt(1))->m_cx, 8);
    // The pointer is unchanged, so V2 left the small square alone.
    EXPECT_EQ(copper->DrawingAt(2), small);
    // Clearance parts leave the padstacks; the normal pads stay.
    for (int i = 0; i < board.file.m_padstacks.GetCount(); ++i)
        EXPECT_EQ(board.file.m_padstacks.ElementAt(i)->m_parts.GetCount(), 1);
}

TEST(BnfClearance, ComponentPartsPinsAndProgress)
{
    ClearanceBoard board;
    // Large enough to be hit by every clearance below, so the list of cut-outs records the order
    // and place of them all.
    CPoly *plane = board.FilledSquare(0, 0, 100);
    board.file.AddGraphic("CLR")->AddRect(0, 0, 1, 1, 0);
    CBnfPadstack *padstack = board.file.AddPadstack("P");
    CBnfGraphicPart::AddTo(padstack->m_parts, "PAD", "TOP", ePART_NORMAL);
    CBnfGraphicPart::AddTo(padstack->m_parts, "CLR", "TOP", ePART_CLEARANCE);
    for (int c = 0; c < 21; ++c) {
        CBnfComponent *component = board.file.AddComponent(("U" + std::to_string(c)).c_str());
        component->m_x = 10;
        component->m_y = 20;
        // The pin's offset is added to the component's position: 10 + 1 and 20 + 2.
        CBnfComponent::AddPin(component->m_pins, "1", "P", 1, 2, 0); // relative: at (11, 22)
        CBnfPin *absolute = CBnfComponent::AddPin(component->m_pins, "2", "P", 30, 40, 0);
        // An absolute pin ignores the component's position and stays at (30, 40).
        absolute->m_absolute = true;
        if (c == 0) {
            CBnfGraphicPart::AddTo(component->m_packageParts, "CLR", "TOP", ePART_CLEARANCE); // at (10, 20)
            // Centred on the corner of the plane, this box spans -0.5 to 0.5 and has one corner
            // inside the copper. That is enough for a cut.
            CBnfGraphicPart::AddTo(component->m_boardParts, "CLR", "TOP", ePART_CLEARANCE);   // at (0, 0)
            CBnfGraphicPart::AddTo(component->m_boardParts, "NONE", "TOP", ePART_CLEARANCE);  // no graphic
            CBnfGraphicPart::AddTo(component->m_boardParts, "PAD", "TOP", ePART_NORMAL);
        }
    }
    // Together with GND this makes 41 nets. The expected marks fit one per twenty records,
    // beginning with the first: three for 41 nets, two for 21 components, and the sequence starts
    // again for the second loop.
    for (int n = 1; n < 41; ++n)
        board.file.AddNet(("N" + std::to_string(n)).c_str());

    struct Recorder {
        std::vector<std::string> progress;
        LogSink sink;
    } recorder;
    recorder.sink.userData = &recorder;
    // The lambda captures nothing, so it can serve as a plain function pointer; the recorder
    // reaches it through the user data.
    recorder.sink.callback = [](void *user, const LogMessage *message) {
        if (message->kind == 3)
            static_cast<Recorder *>(user)->progress.push_back(message->text);
        return 0;
    };
    board.file.GetLogger().SetSink(&recorder.sink);
    board.file.GetLogger().SetConsoleOutput(true);
    board.file.CheckIntegrity();

    // 41 nets: bar, slash, minus; 21 components: bar, slash.
    EXPECT_EQ(recorder.progress, (std::vector<std::string>{"|", "/", "-", "|", "/"}));
    // Progress marks go to the sink but must not be among the kept lines, so a line made of one
    // such character fails.
    for (const std::string &line : Kept(board.file.GetLogger()))
        EXPECT_EQ(line.size() == 1 && std::string("|/-\\").find(line[0]) != std::string::npos, false) << line;
    // 21 components with two pins give 42, and the package part and board part of U0 add two. The
    // part without a graphic and the normal part are not counted.
    EXPECT_EQ(Lines(board.file.GetLogger(), "LOG: Total").back(), "LOG: Total clearances processed: 44");
    CBnfComponent *first = board.file.m_components.ElementAt(0);
    EXPECT_EQ(first->m_packageParts.GetCount(), 0);
    // Three board parts went in and the normal one remains, so the clearance part whose graphic
    // doesn't exist is removed as well.
    ASSERT_EQ(first->m_boardParts.GetCount(), 1);
    EXPECT_EQ(first->m_boardParts.ElementAt(0)->m_kind, ePART_NORMAL);
    auto *shape = static_cast<CShape *>(board.copper->DrawingAt(0));
    ASSERT_EQ(shape->TypeId(), eXNF_SHAPE);
    EXPECT_EQ(shape->m_outlines.DrawingAt(0), plane);
    ASSERT_EQ(shape->m_cutouts.GetCount(), 44);
    // Gives the centre of cut-out i. Within a component the parts come before the pins, which
    // fixes the indexes 0 to 3 used below.
    auto centre = [&](int i) {
        auto *rect = static_cast<CRect *>(shape->m_cutouts.DrawingAt(i));
        return std::make_pair(rect->m_cx, rect->m_cy);
    };
    EXPECT_EQ(centre(0), std::make_pair(10.0, 20.0)); // package part
    EXPECT_EQ(centre(1), std::make_pair(0.0, 0.0));   // board part
    EXPECT_EQ(centre(2), std::make_pair(11.0, 22.0)); // relative pin
    EXPECT_EQ(centre(3), std::make_pair(30.0, 40.0)); // absolute pin
}

TEST(BnfClearance, DisabledKeepsComponentClearanceParts)
{
    xnftest::TempDir dir;
    ClearanceBoard board;
    board.FilledSquare(0, 0, 10);
    board.Via("V1", 2, 5, 5);
    CBnfComponent *u1 = board.file.AddComponent("U1");
    // Borrows the graphic that the via helper made for V1, giving it a user outside the padstack.
    CBnfGraphicPart::AddTo(u1->m_packageParts, "V1_CLR", "TOP", ePART_CLEARANCE);
    // Must be set before the write, which runs the check itself when nobody has called it yet.
    board.file.m_clearancesEnabled = false;
    ASSERT_TRUE(board.file.Write(dir.file("d.bnf").c_str(), "x", false));
    EXPECT_EQ(Lines(board.file.GetLogger(), "LOG: No").back(), "LOG: No clearances processed (disabled)");
    // The via's box lies inside the plane and would cut it if clearances were on; here the plane
    // stays a polygon.
    EXPECT_EQ(board.copper->DrawingAt(0)->TypeId(), eXNF_POLY);
    ASSERT_EQ(u1->m_packageParts.GetCount(), 1);
    EXPECT_EQ(board.file.m_padstacks.ElementAt(0)->m_parts.GetCount(), 1); // padstack clearances go either way
    EXPECT_NE(board.file.m_graphics.FindByName("V1_CLR"), nullptr);        // kept: the component part uses it
}
