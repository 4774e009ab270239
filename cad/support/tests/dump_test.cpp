// The two diagnostic dumps of every drawing kind and of graphics.
#include "xnftest.h"

#include <xnf/graphic.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Xnf;
using xnftest::Printed;

TEST(XnfDump, EveryKindInBothForms)
{
    // The four bits add up to 0x5041, the 20545 in the typed dump. The expression form leaves out
    // the solid line style, whereas the bezier's dashed one is printed.
    auto poly = std::make_unique<CPoly>(eSOLIDLINE | eHORHATCH | eSQUARECAP | eTRIANGLEJOINT, 0.5);
    poly->AddPoint(1, 2);
    auto bezier = std::make_unique<CBezier>(eDASHLINE | eROUNDCAP, 1.0);
    // A path of one line has the control list [0, 1], which both dumps print entry by entry.
    bezier->AddLine({0, 0}, {1, 0});
    // The expression of a rectangle has two width entries: first the line width, 0, then the side
    // length, 3. A reader of that text has to tell them apart by their order.
    auto rect = std::make_unique<CRect>(1, 2, 3, 4, 5);
    rect->SetFillStyle(eCROSSHATCH);
    rect->SetJointStyle(eROUNDJOINT);
    struct Case {
        // Not owned: the drawings belong to the unique_ptrs and locals of this test, which outlive
        // the table.
        CDrawing *drawing;
        const char *typed;
        const char *expr; // at indent 1
    };
    CCircle circle(1, 2, 3);
    // The tab shows how the forms differ: the typed dump prints it raw after the length 3, the
    // expression writes it as backslash and t. The alignment 0x0A is 10, horizontal centre plus
    // top, which the expression joins into CENTERTOP.
    CText text(1, 2, 3, 4, 1, 0x0A, 2, "a\tb");
    // With mirror 0 and this alignment and font value, the expression has no mirror, just or
    // fontType entry, although the typed dump prints a line for the mirror and the values of the
    // other two.
    CText right(0, 0, 1, 0, 0, eALIGNRIGHT, 8, "r");
    const Case cases[] = {
        {poly.get(),
         "\n-- Poly[2] --\n32 12 eXNF_POLY\n32 20545 eSOLIDLINE | eHORHATCH | eSQUARECAP | eTRIANGLEJOINT\n"
         "64 0.500000 Width\n32 1 NrOfPoints\n64 1.000000 X\n64 2.000000 Y\n",
         "\t(poly\n\t\t(fillStyle HORHATCH)\n\t\t(capStyle SQUARECAP)\n\t\t(jointStyle TRIANGLEJOINT)\n"
         "\t\t(width 0.500000)\n\t\t(pt 1.000000 2.000000)\n\t)\n"},
        {bezier.get(),
         "\n-- Bezier[2] --\n32 13 eXNF_BEZIER\n32 8194 eDASHLINE | eROUNDCAP\n64 1.000000 Width\n32 2 NrOfPoints\n"
         "64 0.000000 X\n64 0.000000 Y\n64 1.000000 X\n64 0.000000 Y\n32 2 NrOfControlData entries\n32 0\n32 1\n",
         "\t(bezier\n\t\t(lineStyle DASHLINE)\n\t\t(capStyle ROUNDCAP)\n\t\t(width 1.000000)\n"
         "\t\t(pt 0.000000 0.000000)\n\t\t(pt 1.000000 0.000000)\n\t\t(ctrl 0)\n\t\t(ctrl 1)\n\t)\n"},
        {&circle,
         "\n-- Circle[2] --\n32 11 eXNF_CIRCLE\n32 1 eSOLIDLINE\n64 0.000000 Width\n64 1.000000 X\n"
         "64 2.000000 Y\n64 3.000000 Rad\n",
         "\t(circle\n\t\t(width 0.000000)\n\t\t(pt  1.000000 2.000000)\n\t\t(radius 3.000000)\n\t)\n"},
        {rect.get(),
         "\n-- Rect[2] --\n32 14 eXNF_RECT\n32 34817 eSOLIDLINE | eCROSSHATCH | eROUNDJOINT\n64 0.000000 Width\n"
         "64 1.000000 CX\n64 2.000000 CY\n64 3.000000 SX\n64 4.000000 SY\n64 5.000000 Rot\n",
         "\t(rect\n\t\t(fillStyle CROSSHATCH)\n\t\t(jointStyle ROUNDJOINT)\n\t\t(width 0.000000)\n"
         "\t\t(center 1.000000 2.000000)\n\t\t(width 3.000000)\n\t\t(height 4.000000)\n\t\t(angle  5.000000)\n\t)\n"},
        {&text,
         "\n-- Text[2] --\n32 15 eXNF_TEXT\n32 3\n 8 x 3 \"a\tb\"\n64 1.000000 X\n64 2.000000 Y\n"
         "64 3.000000 Height\n64 4.000000 Rot\n32 1 eMIRRORX\n 8 10 eALIGNHCENTER | eALIGNTOP\n 8 2 eFT_UNDERLINE\n",
         "\t(text \"a\\tb\"\n\t\t(pt  1.000000 2.000000)\n\t\t(height 3.000000)\n\t\t(angle  4.000000)\n"
         "\t\t(mirror X)\n\t\t(just CENTERTOP)\n\t\t(fontType UNDERLINE)\n\t)\n"},
        {&right, // no vertical bit: the alignment line runs into the font line
         "\n-- Text[2] --\n32 15 eXNF_TEXT\n32 1\n 8 x 1 \"r\"\n64 0.000000 X\n64 0.000000 Y\n"
         "64 1.000000 Height\n64 0.000000 Rot\n32 0 eNOMIRROR\n 8 16 eALIGNRIGHT |  8 8 eFT_FIXED_PITCH\n",
         "\t(text \"r\"\n\t\t(pt  0.000000 0.000000)\n\t\t(height 1.000000)\n\t\t(angle  0.000000)\n\t)\n"},
    };
    for (const Case &c : cases) {
        // The 2 is only echoed in the title, while the 1 passed to DumpExpr is the number of tabs
        // before the outer bracket; inner entries get one more.
        EXPECT_EQ(Printed([&](FILE *f) { c.drawing->Dump(f, 2, false); }), c.typed);
        EXPECT_EQ(Printed([&](FILE *f) { c.drawing->DumpExpr(f, 1); }), c.expr);
    }
    EXPECT_EQ(Printed([&](FILE *f) { poly->Dump(f, 0, true); }), "\n-- Poly[0] --\n");
}

TEST(XnfDump, GraphicsAndShapes)
{
    CGraphic empty("E\n");
    // Without drawings the closing bracket stays on the same line. The line break in the name is
    // written as backslash and n, so a name cannot split the output.
    EXPECT_EQ(Printed([&](FILE *f) { empty.DumpExpr(f, 0); }), "(graphic \"E\\n\")\n");

    CGraphic graphic("G");
    // A shape holds two graphics of its own, outlines and cut-outs, so dumping it goes through the
    // graphic's dump again one level down.
    auto *shape = new CShape;
    shape->m_outlines.Add(new CCircle(0, 0, 1));
    graphic.Add(shape);
    graphic.Add(new CCircle(1, 1, 1));
    // The short form of a graphic still prints the number of drawings, here 2, but not the
    // drawings themselves.
    EXPECT_EQ(Printed([&](FILE *f) { graphic.Dump(f, 3, true); }), "\n-- Graphic(\"G\")[3] --\n32 2 NrOfDrawings\n");
    // The short form is handed down to both inner graphics, so the circle among the outlines
    // appears only as a count of 1. The inner graphics are numbered 0 whatever the shape's own
    // index is, and an end line closes the shape.
    EXPECT_EQ(Printed([&](FILE *f) { shape->Dump(f, 2, true); }),
              "\n-- Shape[2] --\n32 10 eXNF_SHAPE\n\n-- Graphic(\"OutLines\")[0] --\n32 1 NrOfDrawings\n"
              "\n-- Graphic(\"CutOuts\")[0] --\n32 0 NrOfDrawings\n\n-- End of Shape[2] --\n");
    std::string full = Printed([&](FILE *f) { graphic.Dump(f, 0, false); });
    // Searches for the places where one level meets the next, not the whole text. The index is the
    // position within the containing graphic: the circle inside the outlines is 0 again, and the
    // one after the shape is 1.
    EXPECT_NE(full.find("\n-- Shape[0] --\n32 10 eXNF_SHAPE\n\n-- Graphic(\"OutLines\")[0] --\n32 1 NrOfDrawings\n"
                        "\n-- Circle[0] --\n"),
              std::string::npos);
    EXPECT_NE(full.find("\n-- End of Shape[0] --\n\n-- Circle[1] --\n"), std::string::npos);

    // Each level adds one tab: the shape at 1, outLines at 2, its graphic at 3 and the circle at
    // 4. The empty CutOuts graphic is still printed, closed on its own line.
    EXPECT_EQ(Printed([&](FILE *f) { graphic.DumpExpr(f, 0); }),
              "(graphic \"G\"\n"
              "\t(shape\n"
              "\t\t(outLines\n"
              "\t\t\t(graphic \"OutLines\"\n"
              "\t\t\t\t(circle\n\t\t\t\t\t(width 0.000000)\n\t\t\t\t\t(pt  0.000000 0.000000)\n"
              "\t\t\t\t\t(radius 1.000000)\n\t\t\t\t)\n"
              "\t\t\t)\n"
              "\t\t)\n"
              "\t\t(cutOuts\n"
              "\t\t\t(graphic \"CutOuts\")\n"
              "\t\t)\n"
              "\t)\n"
              "\t(circle\n\t\t(width 0.000000)\n\t\t(pt  1.000000 1.000000)\n\t\t(radius 1.000000)\n\t)\n"
              ")\n");
}
