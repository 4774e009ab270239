// Styles, figures, displays and annotations turned into drawings.
#include "interp_test_support.h"

#include "../src/treewalk.h"

#include <gmock/gmock.h>

using namespace interptest;
using ::testing::ElementsAre;

namespace {

// Runs small EDIF texts through the reader and the interpreter and checks the drawings, line
// widths and text heights that come out. The first test converts a whole symbol and looks at the
// finished definition and its pin. The second interprets once, then passes single figures of the
// same tree to ReadFigure, as net figures and as others. The last looks at the stored styles
// themselves. The minimum text height links them: the styles set it during interpretation, and net
// line widths depend on it.
const char *kStyles = "(figureGroup WIRE (pathWidth 1) (textHeight 30))"
                      " (figureGroup SMALL (textHeight 5))"
                      " (figureGroup BODY (pathWidth 2) (borderWidth 3))"
                      " (figureGroup LABEL (textHeight 40) (visible (false)))";

// The order of the figures here fixes the drawing indexes that the first test uses. The port is
// declared as a but implemented as A, and the pin is still expected to get the display text of the
// port.
const char *kSymbolCell =
    "(cell TOP (cellType GENERIC)"
    " (view SYM (viewType GRAPHIC) (interface (port (rename a \"Pin A\"))"
    "  (symbol"
    "   (figure (figureGroupOverride NOPE (pathWidth 3)) (path (pointList (pt 0 0) (pt 1 1))))"
    "   (figure (figureGroupOverride BODY (borderWidth 4) (textHeight 20))"
    "     (rectangle (pt 0 0) (pt 4 -2)) (polygon (pointList (pt 0 0) (pt 1 0) (pt 1 1))))"
    "   (figure WIRE (path (pointList (pt 0 0) (pt 5 0))) (circle (pt 0 0) (pt 2 0)) (dot (pt 2 3))"
    "     (openShape (curve (pt 0 0) (arc (pt 0 0) (pt 1 1) (pt 2 0))))"
    "     (shape (curve (pt 0 0) (pt 1 0) (pt 1 1))))"
    "   (portImplementation (name A (display WIRE (origin (pt 0 1)))) (figure WIRE (dot (pt 7 7))))"
    "   (annotate (stringDisplay \"T\" (display LABEL (justify CENTERCENTER) (orientation R180))))))))"
    "(cell OTHER (cellType GENERIC) (view SCH (viewType SCHEMATIC) (interface) (contents (page P1))))";

// Walks from library lib through cell TOP and view SYM to the figures of its first symbol, in file
// order. No step checks for null, so the file must hold all of these; EdifFile supplies the
// library.
std::vector<EIS_figure *> SymbolFigures(EIS_edif *edif)
{
    using namespace dxedif;
    EIS_library *lib = find_library_in_edif_SEQ(nullptr, edif->edif_SEQ, "lib");
    EIS_cell *cell = find_cell_in_library_SEQ(nullptr, lib->library_SEQ, "TOP");
    EIS_view *view = find_view_in_cell_SEQ(nullptr, cell->cell_SEQ, "SYM");
    EIS_symbol *symbol = FirstOf<EIS_symbol>(view->interface->interface_SEQ, EDIF_TYPE_symbol);
    return ItemsOf<EIS_figure>(symbol->symbol_SEQ, EDIF_TYPE_figure);
}

} // namespace

TEST(DxGraphics, SymbolFiguresBecomeDrawingsOfTheDefinition)
{
    Folder folder;
    Conversion c;
    ASSERT_EQ(c.Run(folder.write("f.edf", EdifFile(kGoodStatus, kStyles, kSymbolCell,
                                                   "(design d (cellRef TOP (libraryRef lib)))"))),
              0);
    // textHeight 5 never lowers the minimum; 30 and the override's 20 do.
    EXPECT_EQ(c.interpreter.MinimumTextHeight(), 20.0);
    // The key joins library, cell and view name with double colons.
    Xnf::CSymbolDef *def = c.model.m_symbolDefs.FindByName("lib::TOP::SYM");
    ASSERT_NE(def, nullptr);
    std::vector<int32_t> types;
    for (int32_t i = 0; i < def->m_graphic.GetCount(); ++i)
        types.push_back(def->m_graphic.DrawingAt(i)->TypeId());
    // The figure whose base style is missing is skipped; the annotate is a text.
    EXPECT_THAT(types, ElementsAre(Xnf::eXNF_RECT, Xnf::eXNF_POLY, Xnf::eXNF_POLY, Xnf::eXNF_CIRCLE, Xnf::eXNF_DOT,
                                   Xnf::eXNF_BEZIER, Xnf::eXNF_BEZIER, Xnf::eXNF_TEXT));
    auto *rect = static_cast<Xnf::CRect *>(def->m_graphic.DrawingAt(0));
    EXPECT_EQ(rect->m_flags, 0xA001u);
    EXPECT_EQ(rect->m_width, 4.0); // the override's border width
    // The corners (0,0) and (4,-2) give the centre (2,-1) and the size 4 by 2; the size stays
    // positive though the second corner lies lower.
    EXPECT_EQ(rect->m_cx, 2.0);
    EXPECT_EQ(rect->m_cy, -1.0);
    EXPECT_EQ(rect->m_sx, 4.0);
    EXPECT_EQ(rect->m_sy, 2.0);
    auto *polygon = static_cast<Xnf::CPoly *>(def->m_graphic.DrawingAt(1));
    EXPECT_EQ(polygon->m_points.GetCount(), 4); // closed
    auto *path = static_cast<Xnf::CPoly *>(def->m_graphic.DrawingAt(2));
    EXPECT_EQ(path->m_points.GetCount(), 2);
    // The style's own path width: figures of a symbol are not widened as net figures are.
    EXPECT_EQ(path->m_width, 1.0);
    auto *circle = static_cast<Xnf::CCircle *>(def->m_graphic.DrawingAt(3));
    EXPECT_EQ(circle->m_flags, 1u);
    // The two points are the ends of a diameter, so (0,0) and (2,0) give centre x 1 and radius 1.
    EXPECT_EQ(circle->m_cx, 1.0);
    EXPECT_EQ(circle->m_radius, 1.0);
    auto *dot = static_cast<Xnf::CDot *>(def->m_graphic.DrawingAt(4));
    EXPECT_EQ(dot->m_x, 2.0);
    EXPECT_EQ(dot->m_y, 3.0);
    auto *shape = static_cast<Xnf::CBezier *>(def->m_graphic.DrawingAt(6));
    EXPECT_EQ(shape->m_points.GetCount(), 4); // three points and the closing one
    auto *text = static_cast<Xnf::CText *>(def->m_graphic.DrawingAt(7));
    EXPECT_STREQ(text->m_text.c_str(), "T");
    EXPECT_EQ(text->m_alignment, 12);
    EXPECT_EQ(text->m_angle, 180.0);
    EXPECT_EQ(text->m_height, 0.0); // an invisible style

    // The pin's display holds its name-list text; its figure is drawn into the pin definition.
    Xnf::CPinDef *pin = def->m_pins.FindByName("A");
    ASSERT_NE(pin, nullptr);
    // The name's display comes first, then the dot of the port's figure.
    ASSERT_EQ(pin->m_graphic.GetCount(), 2);
    auto *label = static_cast<Xnf::CText *>(pin->m_graphic.DrawingAt(0));
    EXPECT_STREQ(label->m_text.c_str(), "Pin A");
    // The display names WIRE without an override, so it takes that style's height of 30.
    EXPECT_EQ(label->m_height, 30.0);
    EXPECT_EQ(pin->m_graphic.DrawingAt(1)->TypeId(), Xnf::eXNF_DOT);
}

// A net path narrower than a tenth of the minimum text height is drawn at a fifth of it; other
// paths keep their width. With a minimum of 30 the limit is 3 and the wider width 6.
TEST(DxGraphics, NetFigurePathsWidenWithTheMinimumTextHeight)
{
    Folder folder;
    Conversion c;
    const std::string styles = "(figureGroup WIRE (pathWidth 1) (textHeight 30)) (figureGroup THICK (borderWidth 2))";
    const std::string cell =
        "(cell TOP (cellType GENERIC) (view SYM (viewType GRAPHIC) (interface (symbol"
        " (figure WIRE (path (pointList (pt 0 0) (pt 5 0))))"
        " (figure THICK (path (pointList (pt 0 0) (pt 5 0))))"
        " (figure (figureGroupOverride THICK (borderWidth 4)) (path (pointList (pt 0 0) (pt 5 0))))))))";
    EIS_edif *edif = c.Read(folder.write("f.edf", EdifFile(kGoodStatus, styles, cell)));
    ASSERT_NE(edif, nullptr);
    // Must come before the ReadFigure calls, which need the styles and the minimum height gathered
    // here. Reading and interpreting are separate steps because the tree is used again below.
    ASSERT_EQ(c.interpreter.Interpret(&c.model, edif, &c.context, 0), 0);
    EXPECT_EQ(c.interpreter.MinimumTextHeight(), 30.0);
    std::vector<EIS_figure *> figures = SymbolFigures(edif);
    ASSERT_EQ(figures.size(), 3u);
    // The figure number counts in file order: 0 is WIRE, 1 is THICK and 2 is THICK with its border
    // width overridden.
    struct Case {
        size_t figure;
        bool net;
        double width;
    } cases[] = {
        {0, true, 6.0}, {0, false, 1.0}, // path width 1 below 0.1 * 30
        {1, true, 6.0}, {1, false, 2.0}, // border width 2 below 3
        {2, true, 4.0}, {2, false, 4.0}, // border width 4 is wide enough
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.figure << " net " << k.net);
        Xnf::CGraphic graphic;
        // A fresh graphic for each case keeps the count at one. The library name is in upper case,
        // the form in which styles are looked up.
        c.interpreter.ReadFigure(figures[k.figure], graphic, "LIB", k.net);
        ASSERT_EQ(graphic.GetCount(), 1);
        EXPECT_EQ(graphic.DrawingAt(0)->m_width, k.width);
    }
}

TEST(DxGraphics, SmallTextHeightsLeaveTheMinimum)
{
    Folder folder;
    Conversion c;
    ASSERT_EQ(c.Run(folder.write("f.edf", EdifFile(kGoodStatus, "(figureGroup SMALL (textHeight 5))", TopCell("")))), 0);
    // The value that stands while no style has lowered it; a height of 5 is too small to count.
    EXPECT_EQ(c.interpreter.MinimumTextHeight(), 1000000.0);
    ASSERT_EQ(c.interpreter.StyleSets().size(), 1u);
    EXPECT_EQ(c.interpreter.StyleSets()[0].styles[0].textHeight, 5.0);
    // Compares addresses: the look-up returns the stored style itself, not a copy. It matches
    // exactly, so the lower-case names of the next check find nothing.
    EXPECT_EQ(c.interpreter.FindStyle("LIB", "SMALL"), &c.interpreter.StyleSets()[0].styles[0]);
    EXPECT_EQ(c.interpreter.FindStyle("lib", "small"), nullptr);
}
