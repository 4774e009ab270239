// The IPC-2581 reader's placement: components, padstack layer pads, layer features with their sets and
// net features, holes, cavities and padstacks.
#include "readertest.h"

using namespace readertest;

namespace {

// A dictionary with a unit circle C1 and a user rectangle U1, and a package P whose pin 1 is a circle
// of diameter 1 at (2, 0) and whose outline is a contour.
const char kContent[] =
    "<Content><DictionaryStandard><EntryStandard id=\"C1\"><Circle diameter=\"1\"/></EntryStandard>"
    "</DictionaryStandard><DictionaryUser><EntryUser id=\"U1\"><RectCenter width=\"1\" height=\"2\"/></EntryUser>"
    "</DictionaryUser></Content>";
const char kPackage[] =
    "<Package name=\"P\"><Outline><Polygon><PolyBegin x=\"0\" y=\"0\"/><PolyStepSegment x=\"1\" y=\"0\"/></Polygon>"
    "</Outline><Pin number=\"1\"><Location x=\"2\" y=\"0\"/><Circle diameter=\"1\"/></Pin></Package>";

std::string Document(const std::string &step, const std::string &bom = "")
{
    return kContent + bom + "<Ecad name=\"e\"><CadData><Layer name=\"TOP\" layerFunction=\"SIGNAL\"/>"
                            "<Layer name=\"BOT_COPPER\" layerFunction=\"SIGNAL\"/><Step name=\"s\">" +
           step + "</Step></CadData></Ecad>";
}

std::string Attributes(CList<CBnfAttribute *> &attributes)
{
    std::string text;
    for (int32_t i = 0; i < attributes.GetCount(); ++i) {
        CBnfAttribute *a = attributes.ElementAt(i);
        text += (i ? " " : "") + std::string(a->m_name.c_str()) + "=" + a->m_value.c_str() + "/" +
                std::to_string(a->m_kind);
    }
    return text;
}

std::string Layers(CList<CBnfGraphicPart *> &parts)
{
    std::string text;
    for (int32_t i = 0; i < parts.GetCount(); ++i)
        text += (i ? " " : "") + std::string(parts.ElementAt(i)->m_layer.c_str());
    return text;
}

} // namespace

TEST(Ipc2581Placement, Components)
{
    struct Case {
        const char *what;
        std::string component;
        double rotation;
        int32_t mirror;
        bool bottom;
        const char *packageLayers;
        const char *attributes;
        const char *message;
    };
    const std::string at = "<Location x=\"3\" y=\"4\"/>";
    const Case cases[] = {
        {"bottom side", "layerRef=\"BOTTOM\"><Xform rotation=\"90\"/>" + at, -90, 2, true, "comp_bottom",
         "REFERENCE=U1/2 package=P/1 DeviceType=IC/3", nullptr},
        {"neither side", "layerRef=\"INT_1\"><Xform rotation=\"90\"/>" + at, 90, 0, false, "comp_top",
         "REFERENCE=U1/2 package=P/1 DeviceType=IC/3", "WAR: ReadComponent U1 on layer INT_1, don't know if it is TOP or BOTTOM"},
        {"mirror TRUE changes nothing", "layerRef=\"TOP\"><Xform mirror=\"TRUE\"/>", 0, 0, false, "comp_top",
         "REFERENCE=U1/2 package=P/1 DeviceType=IC/3", nullptr},
        {"no placement", "layerRef=\"TOP\"><Location x=\"0.0\" y=\"0.0\"/>", 0, 0, false, "", "", nullptr},
        {"bad location", "layerRef=\"TOP\"><Location x=\"1,5\" y=\"0\"/>", 0, 0, false, "", "",
         "ERR: location x,y: 1,5 could not be converted"},
        // The side a layer record gives holds over the layer's name.
        {"side BOTTOM", "layerRef=\"B.Cu\"><Xform rotation=\"90\"/>" + at, -90, 2, true, "comp_bottom",
         "REFERENCE=U1/2 package=P/1 DeviceType=IC/3", nullptr},
        {"side top", "layerRef=\"BOTTOM_ASSY\"><Xform rotation=\"90\"/>" + at, 90, 0, false, "comp_top",
         "REFERENCE=U1/2 package=P/1 DeviceType=IC/3", nullptr},
        {"side INTERNAL", "layerRef=\"In1.Cu\"><Xform rotation=\"90\"/>" + at, 90, 0, false, "comp_top",
         "REFERENCE=U1/2 package=P/1 DeviceType=IC/3",
         "WAR: ReadComponent U1 on layer In1.Cu, don't know if it is TOP or BOTTOM"},
    };
    for (const Case &c : cases) {
        Fixture f;
        f.reader.ReadCadData(f.Parse("<CadData><Layer name=\"B.Cu\" layerFunction=\"CONDUCTOR\" side=\"BOTTOM\"/>"
                                     "<Layer name=\"BOTTOM_ASSY\" layerFunction=\"DOCUMENT\" side=\"top\"/>"
                                     "<Layer name=\"In1.Cu\" layerFunction=\"CONDUCTOR\" side=\"INTERNAL\"/>"
                                     "</CadData>"));
        f.board->AddComponent("U1"); // as the BOM leaves it
        f.reader.ReadPackage(f.Parse(kPackage));
        EXPECT_EQ(f.reader.ReadComponent(f.Parse("<Component refDes=\"U1\" packageRef=\"P\" part=\"IC\" " + c.component +
                                                 "</Component>")),
                  1)
            << c.what;
        CBnfComponent *u1 = f.board->m_components.ElementAt(0);
        EXPECT_EQ(u1->m_rotation, c.rotation) << c.what;
        EXPECT_EQ(u1->m_mirror, c.mirror) << c.what;
        EXPECT_EQ(u1->m_bottom, c.bottom) << c.what;
        EXPECT_EQ(Layers(u1->m_packageParts), c.packageLayers) << c.what;
        EXPECT_EQ(Attributes(u1->m_attributes), c.attributes) << c.what;
        if (c.message) {
            EXPECT_TRUE(f.Has(c.message)) << c.what;
        } else {
            EXPECT_EQ(f.Problems(), "") << c.what;
        }
        if (*c.packageLayers) {
            EXPECT_EQ(u1->m_x, c.what[0] == 'm' ? 0.0 : 3.0) << c.what;
            CItemSet *partName = u1->m_items.FindChild("PARTNAME");
            ASSERT_NE(partName, nullptr) << c.what;
            EXPECT_STREQ(partName->m_items.ElementAt(0)->Text(), "IC");
        }
    }

    // Read twice: no attribute twice; an unknown component is created with its REFERENCE.
    Fixture f;
    f.reader.ReadPackage(f.Parse(kPackage));
    const std::string element = "<Component refDes=\"U2\" packageRef=\"P\" part=\"IC\" layerRef=\"TOP\">" + at +
                                "<NonstandardAttribute/></Component>";
    f.reader.ReadComponent(f.Parse(element));
    f.reader.ReadComponent(f.Parse(element));
    EXPECT_TRUE(f.Has("WAR: ReadComponent did not find component from BOM: U2"));
    EXPECT_TRUE(f.Has("WAR: ReadComponent unknown keyword: nonstandardattribute"));
    EXPECT_EQ(Attributes(f.board->m_components.ElementAt(0)->m_attributes),
              "REFERENCE=U2/2 package=P/1 DeviceType=IC/3");
    // Without package: a filled square of the smallest size seen (none yet: 100) on the component's layer.
    Fixture g;
    EXPECT_EQ(g.reader.ReadComponent(g.Parse("<Component refDes=\"R1\" layerRef=\"TOP\">" + at + "</Component>")), 1);
    EXPECT_TRUE(g.Has("LOG: Component R1 on layer TOP, has no drawing."));
    CBnfComponent *r1 = g.board->m_components.ElementAt(0);
    EXPECT_EQ(Attributes(r1->m_attributes), "REFERENCE=R1/2 package=NONE/1 DeviceType=NONE/3");
    ASSERT_EQ(r1->m_boardParts.GetCount(), 1);
    EXPECT_EQ(Layers(r1->m_boardParts), "TOP");
    EXPECT_EQ(Describe(*g.Graphic(r1->m_boardParts.ElementAt(0)->m_graphic.c_str())), "R[0x21 w0](3,4)100x100a0");
    // Failures: no refDes or layer; no children.
    EXPECT_EQ(g.reader.ReadComponent(g.Parse("<Component layerRef=\"TOP\">" + at + "</Component>")), 0);
    EXPECT_EQ(g.reader.ReadComponent(g.Parse("<Component refDes=\"R1\">" + at + "</Component>")), 0);
    EXPECT_EQ(g.reader.ReadComponent(g.Parse("<Component refDes=\"R1\" layerRef=\"TOP\"/>")), 0);
}

TEST(Ipc2581Placement, LayerPadsAndPinPlacement)
{
    const std::string pad = "<LayerPad layerRef=\"TOP\"><Location x=\"5\" y=\"5\"/><StandardPrimitiveRef id=\"C1\"/>";
    DocumentRead read = ReadDocumentText(Document(
        std::string(kPackage) +
            // two pads of one padstack without pin: one via, made with the first
            "<PadStack net=\"N1\">" + pad + "</LayerPad><LayerPad layerRef=\"NEW\"><StandardPrimitiveRef id=\"C1\"/>"
            "<UserPrimitiveRef id=\"U1\"/><UserPrimitiveRef id=\"U9\"/></LayerPad></PadStack>"
            // a pin of a BOM component: placement and padstack recorded, no pin yet
            "<PadStack net=\"N2\">" + pad + "<PinRef componentRef=\"U1\" pin=\"1\"/></LayerPad></PadStack>"
            // a component the BOM does not list: created with its pin
            "<PadStack net=\"N2\"><LayerPad layerRef=\"BOT_COPPER\"><PinRef componentRef=\"X1\" pin=\"2\"/>"
            "</LayerPad></PadStack>"
            "<Component refDes=\"U1\" packageRef=\"P\" part=\"IC\" layerRef=\"TOP\"><Location x=\"5\" y=\"5\"/></Component>",
        "<Bom name=\"b\"><BomItem OEMDesignNumberRef=\"x\"><RefDes name=\"U1\"/></BomItem></Bom>"));
    CBnfFile &board = *read.board;
    ASSERT_EQ(board.m_padstacks.GetCount(), 3);
    CBnfNet *n1 = board.m_nets.FindByName("N1");
    ASSERT_NE(n1, nullptr);
    ASSERT_EQ(n1->m_vias.GetCount(), 1);
    EXPECT_EQ(n1->m_vias.ElementAt(0)->m_padstack, "0");
    CBnfPadstack *first = board.m_padstacks.ElementAt(0);
    ASSERT_EQ(first->m_parts.GetCount(), 3); // circle on TOP, circle and user rectangle on NEW
    EXPECT_EQ(Layers(first->m_parts), "TOP NEW NEW");
    ASSERT_NE(board.m_layers.FindByName("NEW"), nullptr);
    EXPECT_TRUE(read.Has("ERR: UserPrimitiveRef U9 could not be found"));
    // The net graphic is moved, filled, and the board holds a used copy of the same name.
    CBnfNetGraphic *placed = n1->m_netGraphics.ElementAt(0);
    EXPECT_EQ(Describe(*placed), "C[0x21 w0](5,5)r0.5 C[0x21 w0](5,5)r0.5");
    EXPECT_EQ(placed->m_layer, "TOP");
    CGraphic *copy = board.m_graphics.FindByName(placed->m_name.c_str());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->m_used);
    EXPECT_EQ(Describe(*copy), Describe(*placed));

    // U1 pin 1: created by the component, tied to padstack "1", which gains the package pin's pad at (5, 5).
    CBnfComponent *u1 = board.m_components.FindByName("U1");
    ASSERT_EQ(u1->m_pins.GetCount(), 1);
    CBnfPin *pin = u1->m_pins.ElementAt(0);
    EXPECT_EQ(pin->m_padstack, "1");
    EXPECT_TRUE(pin->m_absolute);
    CBnfPadstack *second = board.m_padstacks.ElementAt(1);
    ASSERT_EQ(second->m_parts.GetCount(), 2);
    EXPECT_EQ(Layers(second->m_parts), "TOP comp_top");
    EXPECT_EQ(Describe(*board.m_graphics.FindByName(second->m_parts.ElementAt(1)->m_graphic.c_str())),
              "C[0x21 w0](5,5)r0.5");
    EXPECT_EQ(board.m_nets.FindByName("N2")->m_vias.GetCount(), 0);
    // X1 was not in the BOM: created on the bottom side with its pin.
    CBnfComponent *x1 = board.m_components.FindByName("X1");
    ASSERT_NE(x1, nullptr);
    EXPECT_TRUE(x1->m_bottom);
    EXPECT_TRUE(read.Has("LOG: ReadLayerPad: adding component X1 that did not occur in the BOM"));
    ASSERT_EQ(x1->m_pins.GetCount(), 1);
    EXPECT_EQ(Attributes(x1->m_pins.ElementAt(0)->m_attributes), "ID=2/2");

    // Before the component element the BOM component has no pin: only placement and padstack are kept.
    DocumentRead early = ReadDocumentText(Document(
        "<PadStack net=\"N2\">" + pad + "<PinRef componentRef=\"U1\" pin=\"1\"/></LayerPad></PadStack>",
        "<Bom name=\"b\"><BomItem OEMDesignNumberRef=\"x\"><RefDes name=\"U1\"/></BomItem></Bom>"));
    EXPECT_EQ(early.board->m_components.FindByName("U1")->m_pins.GetCount(), 0);
    EXPECT_STREQ(early.reader->GetPinPadstack("U1_1"), "0");
    ipc2581::PinPlacement placement;
    early.reader->GetPinPlacement("U1_1", placement);
    EXPECT_EQ(placement.x, 5.0);
    EXPECT_EQ(placement.scale, 1.0);
}

TEST(Ipc2581Placement, PadsFindTheFirstPadstackAndGraphicOfTheirName)
{
    const std::string bom = "<Bom name=\"b\"><BomItem OEMDesignNumberRef=\"x\"><RefDes name=\"U1\"/></BomItem></Bom>";
    const std::string pad = "<LayerFeature layerRef=\"TOP\"><Set net=\"N1\"><Pad><StandardPrimitiveRef id=\"C1\"/>"
                            "<PinRef componentRef=\"U1\" pin=\"1\"/></Pad></Set></LayerFeature>";
    const std::string component = "<Component refDes=\"U1\" packageRef=\"P\" part=\"IC\" layerRef=\"TOP\">"
                                  "<Location x=\"5\" y=\"5\"/></Component>";
    // The component names a padstack after its pin; a logical net may have named one "U1_1" before:
    // the pad of that pin goes to the first of that name either way.
    struct Case {
        const char *what;
        std::string step;
        int32_t padstacks;
    };
    const Case cases[] = {
        {"component", std::string(kPackage) + component + pad, 1},
        {"logical net first", "<LogicalNet name=\"N1\"><PinRef componentRef=\"U1\" pin=\"1\"/></LogicalNet>" +
                                  std::string(kPackage) + component + pad,
         2},
        {"pad without component", pad, 1},
    };
    for (const Case &c : cases) {
        DocumentRead read = ReadDocumentText(Document(c.step, bom));
        CBnfFile &board = *read.board;
        ASSERT_EQ(board.m_padstacks.GetCount(), c.padstacks) << c.what;
        for (int32_t i = 0; i < c.padstacks; ++i) {
            EXPECT_STREQ(board.m_padstacks.ElementAt(i)->m_name.c_str(), "U1_1") << c.what;
            EXPECT_EQ(board.m_padstacks.ElementAt(i)->m_parts.GetCount(), i == 0 ? 1 : 0) << c.what << " " << i;
        }
        CBnfComponent *u1 = board.m_components.FindByName("U1");
        ASSERT_NE(u1, nullptr) << c.what;
        ASSERT_EQ(u1->m_pins.GetCount(), 1) << c.what;
        EXPECT_EQ(u1->m_pins.ElementAt(0)->m_padstack, "U1_1") << c.what;
        // The pad's part names a board graphic: a used copy of the net graphic.
        CBnfNet *net = board.m_nets.FindByName("N1");
        ASSERT_NE(net, nullptr) << c.what;
        CBnfNetGraphic *placed = net->m_netGraphics.ElementAt(net->m_netGraphics.GetCount() - 1);
        CGraphic *copy = board.m_graphics.FindByName(placed->m_name.c_str());
        ASSERT_NE(copy, nullptr) << c.what;
        EXPECT_TRUE(copy->m_used) << c.what;
    }

    // A user primitive renamed to its id "2" holds the name that the pad's net graphic gets next: the
    // board keeps that graphic and makes no copy of the pad under the same name.
    DocumentRead renamed = ReadDocumentText(
        "<Content><DictionaryStandard><EntryStandard id=\"C1\"><Circle diameter=\"1\"/></EntryStandard>"
        "</DictionaryStandard><DictionaryUser><EntryUser id=\"2\"><RectCenter width=\"1\" height=\"2\"/>"
        "</EntryUser></DictionaryUser></Content><Ecad name=\"e\"><CadData><Layer name=\"TOP\" "
        "layerFunction=\"SIGNAL\"/><Step name=\"s\"><LayerFeature layerRef=\"TOP\"><Set net=\"N1\"><Pad>"
        "<UserPrimitiveRef id=\"2\"/><PinRef componentRef=\"U1\" pin=\"1\"/></Pad></Set></LayerFeature></Step>"
        "</CadData></Ecad>");
    CBnfFile &board = *renamed.board;
    CBnfNet *net = board.m_nets.FindByName("N1");
    ASSERT_NE(net, nullptr);
    ASSERT_EQ(net->m_netGraphics.GetCount(), 1);
    EXPECT_EQ(net->m_netGraphics.ElementAt(0)->m_name, "2");
    int32_t named = 0;
    for (int32_t i = 0; i < board.m_graphics.GetCount(); ++i)
        named += board.m_graphics.ElementAt(i)->m_name == "2" ? 1 : 0;
    EXPECT_EQ(named, 1);
    EXPECT_EQ(board.m_graphics.GetCount(), 2);
}

TEST(Ipc2581Placement, LayerFeatures)
{
    const std::string square = "<Polygon><PolyBegin x=\"0\" y=\"0\"/><PolyStepSegment x=\"1\" y=\"0\"/></Polygon>";
    const std::string circlePad = "<Pad><Location x=\"1\" y=\"0\"/><StandardPrimitiveRef id=\"C1\"/></Pad>";
    DocumentRead read = ReadDocumentText(Document(
        "<LayerFeature layerRef=\"TOP\">"
        "<Set net=\"unused\">" + circlePad + "</Set><!-- read and dropped like the sets around it -->"
        "<Set net=\"Unused\"><ColorRef id=\"c\"/>" + circlePad +
        "</Set><Set net=\"UNUSED\">" + circlePad + "</Set>"
        "<Set net=\"GND\"><Features>" + square + "</Features></Set>"
        "<Set><Features><Line startX=\"0\" startY=\"0\" endX=\"0\" endY=\"1\"/></Features></Set>"
        "<Set net=\"SIG\"><Features><Location x=\"5\" y=\"5\"/><ColorRef id=\"c\"/><RectCenter width=\"1\" height=\"1\"/>" +
        square + "<StandardPrimitiveRef id=\"C1\"/></Features></Set>"
        "<Set net=\"SIG\"><Pad><StandardPrimitiveRef id=\"C1\"/><PinRef componentRef=\"A1\" pin=\"1\"/>"
        "<PinRef componentRef=\"A2\" pin=\"3\"/></Pad></Set>"
        "<Set net=\"SIG\"><Pad><StandardPrimitiveRef id=\"NONE\"/></Pad><Pad pin=\"Q1.1\"/></Set>"
        "<Set><Hole name=\"h\" diameter=\"0.3\" x=\"1.0\" y=\"2.0\"/><Features><Circle diameter=\"2\"/></Features>"
        "<Hole name=\"h\" diameter=\"0.3\" x=\"1,5\" y=\"2.0\"/></Set>"
        "<Other/></LayerFeature>"
        "<LayerFeature layerRef=\"BOT_COPPER\"><Set net=\"GND\"><Pad pin=\"U1.7\"><StandardPrimitiveRef id=\"C1\"/>"
        "</Pad></Set></LayerFeature><LayerFeature layerRef=\"NOWHERE\"/>"));
    CBnfFile &board = *read.board;
    // unused/Unused pads (and the set after the hole) are drawn on the layer; UNUSED is a net.
    EXPECT_EQ(Describe(board.m_layers.FindByName("TOP")->m_graphic),
              "C[0x21 w0](1,0)r0.5 C[0x21 w0](1,0)r0.5 P[0x1 w0](0,0)(0,1) C[0x21 w0](0,0)r1");
    ASSERT_NE(board.m_nets.FindByName("UNUSED"), nullptr);
    EXPECT_EQ(board.m_nets.FindByName("unused"), nullptr);
    // GND: one net graphic on TOP with one curve, and its ID attribute.
    CBnfNet *gnd = board.m_nets.FindByName("GND");
    ASSERT_NE(gnd, nullptr);
    EXPECT_EQ(Attributes(gnd->m_attributes), "ID=GND/2");
    EXPECT_EQ(gnd->m_netGraphics.ElementAt(0)->m_layer, "TOP");
    EXPECT_EQ(Describe(*gnd->m_netGraphics.ElementAt(0)), "B[0x1 w0](0,0)(1,0)");
    EXPECT_TRUE(read.Has("LOG: Creating net GND while reading a netfeature on layer TOP"));
    // The located net feature moves its rectangle and reference, not its polygon; colorref draws nothing.
    CBnfNet *sig = board.m_nets.FindByName("SIG");
    ASSERT_GE(sig->m_netGraphics.GetCount(), 3);
    EXPECT_EQ(Describe(*sig->m_netGraphics.ElementAt(0)), "R[0x21 w0](5,5)1x1a0");
    EXPECT_EQ(Describe(*sig->m_netGraphics.ElementAt(1)), "B[0x1 w0](0,0)(1,0)");
    EXPECT_EQ(Describe(*sig->m_netGraphics.ElementAt(2)), "C[0x21 w0](5,5)r0.5");
    // Two pinrefs: the error, the second one tied to the padstack.
    EXPECT_TRUE(read.Has("ERR: ReadNetFeature cannot handle more than one pin"));
    EXPECT_EQ(board.m_components.FindByName("A1"), nullptr);
    CBnfComponent *a2 = board.m_components.FindByName("A2");
    ASSERT_NE(a2, nullptr);
    EXPECT_EQ(a2->m_pins.ElementAt(0)->m_padstack, "A2_3");
    // A primitive that cannot be found ends the set (the pad after it is not read).
    EXPECT_TRUE(read.Has("FTL: StandardPrimitiveRef NONE could not be found"));
    EXPECT_TRUE(read.Has("FTL: ReadFeatures for a net function failed"));
    EXPECT_TRUE(read.Has("ERR: ReadSet function failed"));
    EXPECT_EQ(board.m_components.FindByName("Q1"), nullptr);
    // Holes: the filled circle on HOLELAYER, the decimal comma refused.
    EXPECT_EQ(Describe(board.m_layers.FindByName("HOLELAYER")->m_graphic), "C[0x21 w0](1,2)r0.15");
    EXPECT_TRUE(read.Has("FTL: hole x,y: 1,5 could not be converted"));
    EXPECT_TRUE(read.Has("ERR: ReadHole function failed"));
    // U1.7 on BOT_COPPER: component on the bottom, pin 7, padstack U1_7 holding the pad's net graphic.
    CBnfComponent *u1 = board.m_components.FindByName("U1");
    ASSERT_NE(u1, nullptr);
    EXPECT_TRUE(u1->m_bottom);
    ASSERT_EQ(u1->m_pins.GetCount(), 1);
    EXPECT_EQ(u1->m_pins.ElementAt(0)->m_name, "7");
    CBnfPadstack *padstack = board.m_padstacks.FindByName("U1_7");
    ASSERT_NE(padstack, nullptr);
    EXPECT_EQ(padstack->m_parts.ElementAt(0)->m_graphic, gnd->m_netGraphics.Last()->m_name);
    EXPECT_EQ(padstack->m_parts.ElementAt(0)->m_layer, "BOT_COPPER");
    // The board holds a used copy of the pad, so the padstack's part resolves.
    CGraphic *pad = board.m_graphics.FindByName(padstack->m_parts.ElementAt(0)->m_graphic.c_str());
    ASSERT_NE(pad, nullptr);
    EXPECT_TRUE(pad->m_used);
    EXPECT_EQ(Describe(*pad), "C[0x21 w0](0,0)r0.5");
    EXPECT_TRUE(read.Has("ERR: ReadCadDataStep could not find layer NOWHERE"));
    EXPECT_TRUE(read.Has("WAR: ReadLayerFeature unknown keyword: #comment"));
    EXPECT_TRUE(read.Has("WAR: ReadLayerFeature unknown keyword: other"));
}

TEST(Ipc2581Placement, HolesCavitiesAndPadstacks)
{
    struct Case {
        const char *element;
        int result;
        const char *drawing;
        const char *problem;
    };
    const Case cases[] = {
        {"<Hole diameter=\"0.3\" x=\"0.0\" y=\"0.0\"/>", 1, "C[0x21 w0](0,0)r0.15", ""},
        {"<Hole diameter=\"x\" x=\"0.0\" y=\"0.0\"/>", 0, "", "FTL: diameter: x could not be converted"},
        {"<Hole diameter=\"1\" x=\"1\" y=\"2mm\"/>", 0, "", "FTL: hole x,y: 2mm could not be converted"},
        {"<SlotCavity><Location x=\"9\" y=\"9\"/><Polygon><PolyBegin x=\"0\" y=\"0\"/><PolyStepSegment x=\"1\" y=\"0\"/>"
         "</Polygon><Line startX=\"0\" startY=\"0\" endX=\"1\" endY=\"1\"/><ColorRef id=\"c\"/></SlotCavity>",
         1, "B[0x21 w0](0,0)(1,0)", "WAR: ReadFigure_LineOnLayer function skipped"},
        {"<Slot><Location x=\"a\" y=\"0\"/><Contour><Polygon><PolyBegin x=\"0\" y=\"0\"/></Polygon></Contour><Other/></Slot>",
         1, "B[0x21 w0](0,0)", "ERR: location x,y: a could not be converted|WAR: ReadCavity unknown keyword: other"},
    };
    for (const Case &c : cases) {
        Fixture g;
        CBnfLayer layer("HOLELAYER", 4, 0, "HOLELAYER");
        XmlNode element = g.Parse(c.element);
        CString name = element.Name();
        int result = name == "Hole" ? g.reader.ReadHole(element, layer) : g.reader.ReadCavity(element, layer);
        EXPECT_EQ(result, c.result) << c.element;
        EXPECT_EQ(Describe(layer.m_graphic), c.drawing) << c.element;
        EXPECT_EQ(g.Problems(), c.problem) << c.element;
    }

    DocumentRead read = ReadDocumentText(Document(
        "<PadStack/>"
        "<PadStack net=\"A\"><LayerPad layerRef=\"TOP\"><StandardPrimitiveRef id=\"C1\"/></LayerPad>"
        "<LayerPad layerRef=\"\"/><LayerPad layerRef=\"TOP\"/></PadStack>"
        "<PadStack net=\"A\"><LayerHole name=\"h\" diameter=\"0.5\" x=\"3\" y=\"3\"><Span/><Other/></LayerHole>"
        "<LayerHole name=\"h\" diameter=\"0.5\" x=\"4\" y=\"4\"/></PadStack>"
        "<PadStack net=\"B\"/>"));
    CBnfFile &board = *read.board;
    EXPECT_TRUE(read.Has("ERR: ReadPadStack function failed"));
    ASSERT_EQ(board.m_padstacks.GetCount(), 3);
    EXPECT_EQ(board.m_padstacks.ElementAt(0)->m_parts.GetCount(), 1); // the pad before the failing one stays
    EXPECT_EQ(board.m_padstacks.ElementAt(2)->m_name, "2");
    EXPECT_TRUE(read.Has("WAR: ReadLayerHole unknown keyword: other"));
    EXPECT_TRUE(read.Has("LOG: ReadPadStack->get_childNodes net B returns not any item"));
    EXPECT_EQ(Describe(board.m_layers.FindByName("HOLELAYER")->m_graphic), "C[0x21 w0](3,3)r0.25");
    ASSERT_NE(board.m_nets.FindByName("B"), nullptr);
}

// Parts with more pins than a short walk: pins named twice in the package are one pin, pins a pad
// names are found whether the component got them from its package or from an earlier pad, and a net
// takes each pin reference once.
TEST(Ipc2581Placement, PartsWithManyPins)
{
    std::string package = "<Package name=\"BGA\">";
    for (int p = 0; p < 40; ++p)
        package += "<Pin number=\"P" + std::to_string(p) + "\"><Location x=\"" + std::to_string(p) +
                   "\" y=\"0\"/><Circle diameter=\"1\"/></Pin>";
    package += "<Pin number=\"P3\"><Location x=\"9\" y=\"9\"/></Pin></Package>";
    std::string pads;
    auto pad = [&](const std::string &pin, const char *net = "N1", const char *component = "U1") {
        pads += std::string("<Set net=\"") + net + "\"><Pad><Location x=\"1\" y=\"1\"/><StandardPrimitiveRef id=\"C1\"/>"
                "<PinRef componentRef=\"" + component + "\" pin=\"" + pin + "\"/></Pad></Set>";
    };
    for (int p = 39; p >= 0; --p)
        pad("P" + std::to_string(p));
    for (const char *pin : {"X", "P17", "X", "Y"})
        pad(pin);
    // A net of a few pins (walked, not indexed): a reference is the same only in component and pin.
    for (const auto &[pin, component] : std::initializer_list<std::pair<const char *, const char *>>{
             {"P1", "U1"}, {"P10", "U1"}, {"P1", "U1"}, {"P1", "U10"}, {"P10", "U1"}, {"P1", "U10"}})
        pad(pin, "N2", component);
    DocumentRead read = ReadDocumentText(Document(
        package + "<Component refDes=\"U1\" packageRef=\"BGA\" part=\"IC\" layerRef=\"TOP\"><Location x=\"5\" y=\"5\"/>"
                  "</Component><LayerFeature layerRef=\"TOP\">" + pads + "</LayerFeature>",
        "<Bom name=\"b\"><BomItem OEMDesignNumberRef=\"x\"><RefDes name=\"U1\"/></BomItem></Bom>"));
    CBnfComponent *u1 = read.board->m_components.FindByName("U1");
    ASSERT_NE(u1, nullptr);
    ASSERT_EQ(u1->m_pins.GetCount(), 42); // P0..P39 from the package, then X and Y from the pads
    EXPECT_EQ(u1->m_pins.ElementAt(40)->m_name, "X");
    EXPECT_EQ(u1->m_pins.ElementAt(41)->m_name, "Y");
    EXPECT_EQ(u1->m_pins.ElementAt(3)->m_name, "P3");
    EXPECT_EQ(u1->m_pins.ElementAt(17)->m_padstack, "U1_P17");
    EXPECT_EQ(u1->m_pins.ElementAt(40)->m_padstack, "U1_X");
    CBnfNet *n1 = read.board->m_nets.FindByName("N1");
    ASSERT_NE(n1, nullptr);
    ASSERT_EQ(n1->m_pinRefs.GetCount(), 42);
    EXPECT_EQ(n1->m_pinRefs.ElementAt(0)->m_pin, "P39");
    EXPECT_EQ(n1->m_pinRefs.Last()->m_pin, "Y");
    CBnfNet *n2 = read.board->m_nets.FindByName("N2");
    ASSERT_NE(n2, nullptr);
    std::vector<std::string> refs;
    for (int32_t i = 0; i < n2->m_pinRefs.GetCount(); ++i)
        refs.push_back(std::string(n2->m_pinRefs.ElementAt(i)->m_component.c_str()) + "/" +
                       n2->m_pinRefs.ElementAt(i)->m_pin.c_str());
    EXPECT_EQ(refs, (std::vector<std::string>{"U1/P1", "U1/P10", "U10/P1"}));
    CBnfPadstack *p17 = read.board->m_padstacks.FindByName("U1_P17");
    ASSERT_NE(p17, nullptr);
    EXPECT_EQ(p17->m_parts.GetCount(), 2); // the pad read twice for P17
}
