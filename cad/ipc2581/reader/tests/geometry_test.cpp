// The IPC-2581 reader's geometry: the content section and its dictionaries, figure lists with their
// placements and primitive references, the single figures, packages, pads and the board profile.
#include "readertest.h"

#include <functional>

using namespace readertest;

namespace {

// The segment lies off the origin and along one axis, so that each kind of placement leaves a
// different result: a turn by 90 gives (0,1)(0,2), a mirror gives (-1,0)(-2,0) and a scale of 2
// gives (2,0)(4,0). A line through the origin or one symmetric about it could hide a placement
// that was lost or applied twice.
const char kLine[] = "<Line startX=\"1\" startY=\"0\" endX=\"2\" endY=\"0\"/>";

} // namespace

// Feeds lists of figures and placements to readOneGraphic and compares the drawings and the
// messages left behind. The cases pin down when a Location or Xform takes effect: together with
// the next figure that is read, or after the walk if no figure follows it.
TEST(Ipc2581Geometry, FigureListPlacements)
{
    struct Case {
        const char *what;
        std::string children;
        // Passed on to readOneGraphic: with 0 the Location and Xform children move the drawings,
        // with 1 they are read over and the figures stay where their own attributes put them.
        uint8_t mode;
        // The text that Describe gives for the whole graphic, drawings in order and separated by a
        // blank: a letter for the kind, the flags in hex and the line width in brackets, then the
        // geometry. A circle of diameter 1 at the origin reads C[0x21 w0](0,0)r0.5.
        const char *drawings;
        // The messages in the order they were logged, joined by '|' and led by their level. An
        // empty text demands that the case logs no problem, so a new warning in the reader makes
        // such a case fail.
        const char *problems;
    };
    const std::string line = kLine, circle = "<Circle diameter=\"1\"/>";
    // A placement is used up by the figure after it: one Location before two circles moves the
    // first to (1,2) and leaves the second at (0,0). When a second Location follows, the first
    // circle moves again, 1+1 and 2+2, and ends at (2,4). In the case "0 and 0.0" the first line
    // is turned twice, 90 + 90 = 180 degrees, hence (-1,0)(-2,0), and the second once.
    const Case cases[] = {
        {"xform then line", "<Xform rotation=\"90\"/>" + line, 0, "P[0x1 w0](0,1)(0,2)", ""},
        {"line then xform: applied after the walk", line + "<Xform rotation=\"90\"/>", 0, "P[0x1 w0](0,1)(0,2)", ""},
        {"location, circle, circle", "<Location x=\"1.0\" y=\"2.0\"/>" + circle + circle, 0,
         "C[0x21 w0](1,2)r0.5 C[0x21 w0](0,0)r0.5", ""},
        {"every drawing present moves", "<Location x=\"1.0\" y=\"2.0\"/>" + circle + "<Location x=\"1.0\" y=\"2.0\"/>" + circle,
         0, "C[0x21 w0](2,4)r0.5 C[0x21 w0](1,2)r0.5", ""},
        // x and y both "0.0" set no placement; "0" does, and the pending rotation then turns both lines.
        {"0.0 and 0.0", "<Xform rotation=\"90\"/>" + line + line + "<Location x=\"0.0\" y=\"0.0\"/>", 0,
         "P[0x1 w0](0,1)(0,2) P[0x1 w0](1,0)(2,0)", ""},
        {"0 and 0.0", "<Xform rotation=\"90\"/>" + line + line + "<Location x=\"0\" y=\"0.0\"/>", 0,
         "P[0x1 w0](-1,0)(-2,0) P[0x1 w0](0,1)(0,2)", ""},
        {"location that does not convert", "<Location x=\"1,5\" y=\"0\"/>" + line, 0, "P[0x1 w0](1,0)(2,0)",
         "ERR: location x,y: 1,5 could not be converted"},
        {"mirror TRUE", "<Xform mirror=\"TRUE\"/>" + line, 0, "P[0x1 w0](-1,0)(-2,0)", ""},
        {"mirror yes", "<Xform mirror=\"yes\"/>" + line, 0, "P[0x1 w0](1,0)(2,0)",
         "ERR: Xform mirror: yes could not be converted"},
        {"rotation and scale that do not convert", "<Xform rotation=\"a\"/><Xform scale=\"b\"/>" + line, 0,
         "P[0x1 w0](1,0)(2,0)", "ERR: Xform Rotation: a could not be converted|ERR: Xform Scale: b could not be converted"},
        {"scale", "<Xform scale=\"2\"/>" + line, 0, "P[0x1 w0](2,0)(4,0)", ""},
        {"mode 1 ignores placements", "<Location x=\"5\" y=\"5\"/><Xform rotation=\"90\"/>" + line, 1,
         "P[0x1 w0](1,0)(2,0)", ""},
        {"unknown primitive, the walk goes on", "<StandardPrimitiveRef id=\"NONE\"/>" + circle, 0, "C[0x21 w0](0,0)r0.5",
         "ERR: StandardPrimitiveRef NONE could not be found"},
        {"reference without id", "<StandardPrimitiveRef/><UserPrimitiveRef/>", 0, "",
         "ERR: StandardPrimitiveRef has no identity|ERR: UserPrimitiveRef has no identity"},
        {"failing figure", "<Circle diameter=\"x\"/>" + line, 0, "P[0x1 w0](1,0)(2,0)",
         "ERR: ReadFigure_Circle function failed"},
        {"other children", "<UserSpecial/><Marking/>", 0, "",
         "WAR: readOneGraphic userspecial not implemented|WAR: readOneGraphic unknown keyword: marking"},
    };
    // The fixture is made anew for each case, because the messages and the board's graphics pile
    // up in it and would otherwise show up in the expectations of the next case.
    for (const Case &c : cases) {
        Fixture f;
        CGraphic graphic("g");
        // The return value is left unchecked here, since the table is about what was drawn and
        // logged; results are compared in the FigureReaders test.
        f.reader.readOneGraphic(f.Parse("<Pad>" + c.children + "</Pad>"), &graphic, c.mode);
        EXPECT_EQ(Describe(graphic), c.drawings) << c.what;
        EXPECT_EQ(f.Problems(), c.problems) << c.what;
    }
}

// With a null target the reader has to supply the graphic itself. It does so on the board once
// there is a figure to hold, and names it by a running number, so the first one is called "0". A
// list with nothing but a Location must leave the board as it was.
TEST(Ipc2581Geometry, FigureListWithoutTargetMakesANumberedGraphic)
{
    Fixture f;
    f.reader.readOneGraphic(f.Parse("<Pad><Location x=\"1\" y=\"1\"/></Pad>"), nullptr, 0);
    EXPECT_EQ(f.board->m_graphics.GetCount(), 0); // no figure: no graphic
    EXPECT_EQ(f.reader.readOneGraphic(f.Parse(std::string("<Pad>") + kLine + "</Pad>"), nullptr, 0), 1);
    ASSERT_EQ(f.board->m_graphics.GetCount(), 1);
    EXPECT_EQ(f.board->m_graphics.ElementAt(0)->m_name, "0");
    // An empty list counts as read: the result is 1 although nothing was drawn, so callers can't
    // take 1 as a sign that a graphic exists.
    EXPECT_EQ(f.reader.readOneGraphic(f.Parse("<Pad/>"), nullptr, 0), 1);
}

// Reads a whole content section and follows it from the layers through the two dictionaries to the
// use of their entries. The order matters: the entries have to be registered by the first read
// before the references in the second half can find them in the same reader.
TEST(Ipc2581Geometry, ContentAndDictionaries)
{
    DocumentRead read = ReadDocumentText(
        "<Content><FunctionMode mode=\"ASSEMBLY\"/><StepRef name=\"s\"/><LayerRef name=\"L1\"/><BomRef name=\"b\"/>"
        "<DictionaryStandard units=\"MM\">"
        "<EntryStandard id=\"C1\"><Circle diameter=\"1\"/></EntryStandard><EntryStandard id=\"EMPTY\"/>"
        "<Other/></DictionaryStandard>"
        "<DictionaryUser units=\"INCH\"><EntryUser id=\"U1\"><RectCenter width=\"1\" height=\"2\"/></EntryUser>"
        "</DictionaryUser><DictionaryColor/><Mystery/></Content>");
    CBnfFile &board = *read.board;
    CBnfLayer *l1 = board.m_layers.FindByName("L1");
    ASSERT_NE(l1, nullptr);
    EXPECT_EQ(l1->m_type, 2);
    EXPECT_EQ(l1->m_number, 3);
    EXPECT_EQ(l1->m_function, "<UNKNOWN>");
    // No LayerRef in the text names this layer. It has to be there after the read all the same,
    // with its own type and function.
    CBnfLayer *holes = board.m_layers.FindByName("HOLELAYER");
    EXPECT_EQ(holes->m_type, 4);
    EXPECT_EQ(holes->m_function, "THROUGHHOLES");

    EXPECT_TRUE(read.Has("LOG: Reading DictionaryStandard units: MM"));
    // The dictionary holds two entries but the total is 1, because the entry without a figure is
    // not counted.
    EXPECT_TRUE(read.Has("LOG: Standard dictionary: 1 drawings, User dictionary: 0 drawings"));
    EXPECT_TRUE(read.Has("WAR: ReadDictionary, don't know what to do with other"));
    EXPECT_TRUE(read.Has("LOG: Reading DictionaryUser units: INCH"));
    // A user entry raises both totals: the standard one goes from 1 to 2 and the user one from 0
    // to 1. The message therefore doesn't give two separate counts.
    EXPECT_TRUE(read.Has("LOG: Standard dictionary: 2 drawings, User dictionary: 1 drawings"));
    EXPECT_TRUE(read.Has("WAR: ReadContent, don't know what to do with mystery"));
    // C1 is graphic "0"; EMPTY's graphic "1" stays unregistered; U1 is named by its id.
    ASSERT_EQ(board.m_graphics.GetCount(), 3);
    // A standard entry is looked up by its id but yields the name of its numbered graphic, while a
    // user entry yields its own id. Code that needs the graphic must go through the returned name,
    // not through the id from the file.
    EXPECT_STREQ(read.reader->GetPrimitiveName("C1"), "0");
    EXPECT_EQ(read.reader->GetPrimitiveName("EMPTY"), nullptr);
    EXPECT_EQ(board.m_graphics.ElementAt(1)->m_name, "1");
    EXPECT_EQ(board.m_graphics.ElementAt(1)->GetCount(), 0);
    EXPECT_EQ(board.m_graphics.ElementAt(2)->m_name, "U1");
    EXPECT_STREQ(read.reader->GetUserPrimitiveName("U1"), "U1");

    // References copy the dictionary drawings and take the placement after them.
    read.board->GetLogger().SetKeep(true);
    // The nodes are handles into this document, so it has to outlive the call of readOneGraphic
    // that walks them.
    XmlDocument document;
    ASSERT_TRUE(document.LoadText("<Pad><Location x=\"1\" y=\"0\"/><StandardPrimitiveRef id=\"C1\"/>"
                                  "<UserPrimitiveRef id=\"U1\"/><UserPrimitiveRef id=\"U9\"/></Pad>"));
    CGraphic graphic("g");
    read.reader->readOneGraphic(document.Root(), &graphic, 0);
    // The Location is spent on the first reference: the copy of C1 moves to (1,0), and the
    // rectangle from U1 stays at the origin. The unknown U9 adds no drawing and doesn't undo the
    // two before it.
    EXPECT_EQ(Describe(graphic), "C[0x21 w0](1,0)r0.5 R[0x21 w0](0,0)1x2a0");
    EXPECT_EQ(Describe(*board.m_graphics.ElementAt(0)), "C[0x21 w0](0,0)r0.5"); // the entry is not moved
    auto messages = Kept(read.board->GetLogger());
    EXPECT_NE(std::find(messages.begin(), messages.end(), "ERR: UserPrimitiveRef U9 could not be found"),
              messages.end());
}

// A user dictionary entry may wrap its figures in a UserSpecial, and these must come out as they
// would without the wrapper. The test covers a wrapper with many figure kinds, one with a
// placement behind it, one with a failing figure, the direct form, and a standard entry where the
// wrapper is refused.
TEST(Ipc2581Geometry, UserPrimitivesWrappedInUserSpecial)
{
    // Three points and no return to the start. The expected texts list just these three, which
    // shows that the readers don't add a closing point of their own.
    const std::string square = "<PolyBegin x=\"0\" y=\"0\"/><PolyStepSegment x=\"1\" y=\"0\"/>"
                               "<PolyStepSegment x=\"1\" y=\"1\"/>";
    DocumentRead read = ReadDocumentText(
        "<Content><DictionaryStandard><EntryStandard id=\"S1\"><UserSpecial><Circle diameter=\"1\"/></UserSpecial>"
        "</EntryStandard></DictionaryStandard><DictionaryUser>"
        // The wrapped form, as exporters write it: every figure kind of a user primitive.
        "<EntryUser id=\"W\"><UserSpecial>"
        "<Line startX=\"0\" startY=\"0\" endX=\"2\" endY=\"0\"><LineDesc lineWidth=\"0.1\"/></Line>"
        "<Arc startX=\"1\" startY=\"0\" endX=\"1\" endY=\"0\" centerX=\"0\" centerY=\"0\"/>"
        "<Polyline>" + square + "</Polyline>"
        "<Outline><Polygon>" + square + "</Polygon><LineDesc lineWidth=\"0.2\"/></Outline>"
        "<Polygon>" + square + "</Polygon>"
        "<Circle diameter=\"3\"/><RectCenter width=\"1\" height=\"2\"/><Other/></UserSpecial></EntryUser>"
        // The wrapper with a location after it, a wrapper whose figure fails, and the direct form.
        "<EntryUser id=\"M\"><UserSpecial><Circle diameter=\"1\"/></UserSpecial><Location x=\"5\" y=\"0\"/>"
        "</EntryUser>"
        "<EntryUser id=\"BAD\"><UserSpecial><Circle diameter=\"x\"/></UserSpecial></EntryUser>"
        "<EntryUser id=\"D\"><Circle diameter=\"2\"/></EntryUser>"
        "</DictionaryUser></Content>");
    CBnfFile &board = *read.board;
    // W, M and D are counted, in both totals as user entries are. S1 is missing because its
    // wrapper is not read in a standard entry, and BAD because its circle failed.
    EXPECT_TRUE(read.Has("LOG: Standard dictionary: 3 drawings, User dictionary: 3 drawings"));
    CGraphic *wrapped = board.m_graphics.FindByName("W");
    ASSERT_NE(wrapped, nullptr);
    // The arc ends where it starts, at (1,0) about the origin, so it is stored as a full circle of
    // radius 1 and not as a curve. Its flags are 0x1 against 0x21 for the Circle figure. The
    // Outline becomes a shape in S{...|...}, where holes would stand after the bar; here there are
    // none.
    EXPECT_EQ(Describe(*wrapped), "P[0x1001 w0.1](0,0)(2,0) C[0x1 w0](0,0)r1 B[0x21 w0](0,0)(1,0)(1,1) "
                                  "S{B[0x1801 w0.2](0,0)(1,0)(1,1)|} B[0x21 w0](0,0)(1,0)(1,1) "
                                  "C[0x21 w0](0,0)r1.5 R[0x21 w0](0,0)1x2a0");
    EXPECT_EQ(Describe(*board.m_graphics.FindByName("M")), "C[0x21 w0](5,0)r0.5");
    EXPECT_EQ(Describe(*board.m_graphics.FindByName("D")), "C[0x21 w0](0,0)r1");
    // The failure of one figure keeps the whole entry out of the dictionary, so a later reference
    // finds no name instead of a half-read graphic.
    EXPECT_EQ(read.reader->GetUserPrimitiveName("BAD"), nullptr);
    // Outside a dictionary EntryUser a UserSpecial is not read.
    EXPECT_EQ(read.reader->GetPrimitiveName("S1"), nullptr);
    std::vector<std::string> problems;
    // A search with rfind from position 0 can match at the very start alone, so this tests for the
    // prefix. The progress messages are left out, and the rest is compared as a list, which also
    // fixes the order of the messages.
    for (const std::string &m : read.messages)
        if (m.rfind("LOG: ", 0) != 0)
            problems.push_back(m);
    EXPECT_EQ(problems, (std::vector<std::string>{"WAR: readOneGraphic userspecial not implemented",
                                                  "WAR: ReadUserSpecial unknown keyword: other",
                                                  "ERR: ReadFigure_Circle function failed",
                                                  "ERR: ReadUserSpecial function failed"}));

    // A reference to a wrapped user primitive resolves like one to a standard primitive.
    XmlDocument document;
    // The entry M already carries its own shift to (5,0). The reference copies it in that state
    // and adds the Location on top: 5+1 and 0+1 give (6,1).
    ASSERT_TRUE(document.LoadText("<Features><Location x=\"1\" y=\"1\"/><UserPrimitiveRef id=\"M\"/></Features>"));
    CGraphic graphic("g");
    EXPECT_EQ(read.reader->readOneGraphic(document.Root(), &graphic, 0), 1);
    EXPECT_EQ(Describe(graphic), "C[0x21 w0](6,1)r0.5");
}

// Runs different reader methods through one table by wrapping them in a common signature. Besides
// the drawings it checks the result code, and on failure also what remains in the graphic, since
// the readers may leave partial work behind.
TEST(Ipc2581Geometry, FigureReaders)
{
    using Reader = std::function<int(CIpc2581Reader &, const XmlNode &, CGraphic &)>;
    const Reader list = [](CIpc2581Reader &r, const XmlNode &e, CGraphic &g) { return r.readOneGraphic(e, &g, 0); };
    // The last argument is the contour mode. It changes the flags of the curves inside the shape:
    // the cases expect 0x2801 or 0x1801 from mode 2 and 0x1020 or 0x20 from mode 1.
    const Reader contour2 = [](CIpc2581Reader &r, const XmlNode &e, CGraphic &g) {
        return r.ReadFigure_Contour(e, g, 2);
    };
    const Reader contour1 = [](CIpc2581Reader &r, const XmlNode &e, CGraphic &g) {
        return r.ReadFigure_Contour(e, g, 1);
    };
    const Reader polygon = [](CIpc2581Reader &r, const XmlNode &e, CGraphic &g) {
        // ReadFigure_Polygon adds points to a curve it is given and doesn't create one, so an
        // empty curve is put into the graphic first. That is why a failed polygon still shows up
        // as "B[0x1 w0]", with the points that were read before the failure.
        auto *curve = g.AddBezier(eSOLIDLINE, 0.0);
        return r.ReadFigure_Polygon(e, *curve);
    };
    const std::string square = "<PolyBegin x=\"0\" y=\"0\"/><PolyStepSegment x=\"1\" y=\"0\"/>";
    struct Case {
        const char *what;
        Reader read;
        std::string element;
        int result;
        const char *drawings;
        const char *problems;
    };
    // In a contour, a line description belongs to the polygon before it: width 3 ahead of the
    // first polygon has no effect, width 2 goes to the first, and the second keeps 0. An oval is
    // drawn as a thick line whose width is the shorter side and whose ends lie (4 - 1) / 2 = 1.5
    // from the middle; a LineDesc inside it doesn't change the width. A thermal gives its outer
    // circle with the inner one as hole, radius 1 and 0.5 for the diameters 2 and 1.
    const Case cases[] = {
        {"a line adds one two-point poly", list, std::string("<P>") + kLine + "</P>", 1, "P[0x1 w0](1,0)(2,0)", ""},
        {"line with a line description", list,
         "<P><Line startX=\"0\" startY=\"0\" endX=\"1\" endY=\"1\"><LineDesc lineEnd=\"ROUND\" lineWidth=\"0.2\"/>"
         "</Line></P>",
         1, "P[0x2001 w0.2](0,0)(1,1)", ""},
        {"second polybegin after a segment is passed over", polygon,
         "<Polygon>" + square + "<PolyBegin x=\"5\" y=\"5\"/><PolyStepSegment x=\"1\" y=\"1\"/></Polygon>", 1,
         "B[0x1 w0](0,0)(1,0)(1,1)", ""},
        {"a step curve to the current point adds nothing", polygon,
         "<Polygon><PolyBegin x=\"1\" y=\"0\"/><PolyStepCurve x=\"1\" y=\"0\" centerX=\"0\" centerY=\"0\"/></Polygon>", 1,
         "B[0x1 w0](1,0)", ""},
        {"a step curve before any point", polygon,
         "<Polygon><PolyStepCurve x=\"1\" y=\"0\" centerX=\"0\" centerY=\"0\"/></Polygon>", 0, "B[0x1 w0]",
         "ERR: ReadFigure_Polygon PolyStepCurve function failed"},
        {"line in a polygon joins the curve; unknown children", polygon,
         "<Polygon>" + square + "<Line startX=\"1\" startY=\"1\" endX=\"0\" endY=\"1\"/><LineDescRef id=\"x\"/></Polygon>",
         1, "B[0x1 w0](0,0)(1,0)(1,1)(0,1)", "WAR: ReadFigure_Polygon unknown keyword: linedescref"},
        {"bad segment", polygon, "<Polygon>" + square + "<PolyStepSegment x=\"a\" y=\"0\"/></Polygon>", 0,
         "B[0x1 w0](0,0)(1,0)", "ERR: ReadFigure_Polygon polystepsegment function failed"},
        {"polyline is filled", list, "<P><Polyline>" + square + "</Polyline></P>", 1, "B[0x21 w0](0,0)(1,0)", ""},
        {"contour mode 2, width 0", contour2,
         "<Contour><Polygon>" + square + "</Polygon><LineDesc lineEnd=\"ROUND\" lineWidth=\"0\"/></Contour>", 1,
         "S{B[0x2801 w0.0001](0,0)(1,0)|}", ""},
        {"contour mode 2, width 0.00", contour2,
         "<Contour><Polygon>" + square + "</Polygon><LineDesc lineWidth=\"0.00\"/></Contour>", 1,
         "S{B[0x1801 w0](0,0)(1,0)|}", ""},
        {"contour mode 1, width 0", contour1,
         "<Contour><Polygon>" + square + "</Polygon><Cutout>" + square + "</Cutout><LineDesc lineWidth=\"0\"/></Contour>",
         1, "S{B[0x1020 w0](0,0)(1,0)|B[0x1020 w0](0,0)(1,0)}", ""},
        {"line description before and between polygons", contour1,
         "<Contour><LineDesc lineWidth=\"3\"/><Polygon>" + square + "</Polygon><LineDesc lineWidth=\"2\"/><Polygon>" +
             square + "</Polygon></Contour>",
         1, "S{B[0x1020 w2](0,0)(1,0) B[0x20 w0](0,0)(1,0)|}", ""},
        {"a width that is no number ends the contour", contour1,
         "<Contour><Polygon>" + square + "</Polygon><LineDesc lineWidth=\"wide\"/><Polygon>" + square +
             "</Polygon></Contour>",
         1, "S{B[0x1020 w0](0,0)(1,0)|}", "ERR: Width: wide could not be converted"},
        {"failing contour polygon is dropped", contour1,
         "<Contour><Polygon><PolyBegin x=\"q\" y=\"0\"/></Polygon><Mark/></Contour>", 0, "S{|}",
         "ERR: ReadFigure_Polygon polybegin function failed|ERR: ReadEntryStandard function failed|"
         "WAR: ReadFigure_Contour unknown keyword: mark"},
        {"thermal 2/1", list,
         "<P><Thermal shape=\"ROUND\" outerDiameter=\"2\" innerDiameter=\"1\" spokeCount=\"4\" gap=\"0.1\" "
         "spokeStartAngle=\"45\"/></P>",
         1, "S{C[0x20 w0](0,0)r1|C[0x20 w0](0,0)r0.5}", ""},
        {"thermal with a bad spoke count leaves an empty shape", list,
         "<P><Thermal outerDiameter=\"2\" innerDiameter=\"1\" spokeCount=\"x\"/></P>", 0, "S{|}",
         "ERR: ReadFigure_Thermal function failed"},
        {"oval 4 by 1", list, "<P><Oval width=\"4\" height=\"1\"><LineDesc lineWidth=\"9\"/></Oval></P>", 1,
         "B[0x2001 w1](-1.5,0)(1.5,0)", ""},
        {"oval 1 by 4", list, "<P><Oval width=\"1\" height=\"4\"/></P>", 1, "B[0x2001 w1](0,-1.5)(0,1.5)", ""},
    };
    for (const Case &c : cases) {
        Fixture f;
        CGraphic graphic("g");
        // The reader has to run before the two comparisons below, which look at what it left in
        // the graphic and in the log.
        EXPECT_EQ(c.read(f.reader, f.Parse(c.element), graphic), c.result) << c.what;
        EXPECT_EQ(Describe(graphic), c.drawings) << c.what;
        EXPECT_EQ(f.Problems(), c.problems) << c.what;
    }
}

// Checks how the direction of an arc decides the number of curve points, that the end point is
// met, and how the smallest size seen by a reader is kept.
TEST(Ipc2581Geometry, ArcsAndSmallestCircle)
{
    // From (1,0) about the origin to (0,1): clockwise is the long way round (three segments).
    struct Case {
        // Null leaves the attribute out of the element, which is a case of its own: without it the
        // arc runs clockwise, as with "true".
        const char *clockwise;
        // A chain of n cubic segments that share their end points has 3n + 1 points. The long way
        // round covers 270 degrees in three segments, so 10 points; the short way is a single
        // quarter with 4.
        int points;
    };
    const Case cases[] = {{nullptr, 10}, {"true", 10}, {"False", 4}, {"FALSE", 4}, {"false", 4}};
    for (const Case &c : cases) {
        Fixture f;
        CGraphic graphic("g");
        std::string attribute = c.clockwise ? std::string(" clockwise=\"") + c.clockwise + "\"" : "";
        ASSERT_EQ(f.reader.ReadFigure_Arc(f.Parse("<Arc startX=\"1\" startY=\"0\" endX=\"0\" endY=\"1\" centerX=\"0\" "
                                                  "centerY=\"0\"" + attribute + "/>"),
                                          graphic),
                  1);
        auto *arc = dynamic_cast<CBezier *>(graphic.DrawingAt(0));
        ASSERT_NE(arc, nullptr);
        EXPECT_EQ(arc->m_points.GetCount(), c.points) << (c.clockwise ? c.clockwise : "(none)");
        const CPoint &end = arc->m_points.Last();
        // The end point may come out of trigonometric functions, so it is compared with a
        // tolerance and not for equality.
        EXPECT_NEAR(end.x, 0.0, 1e-9);
        EXPECT_NEAR(end.y, 1.0, 1e-9);
    }
    Fixture f;
    CGraphic graphic("g");
    EXPECT_EQ(f.reader.ReadFigure_Arc(f.Parse("<Arc startX=\"1\" startY=\"0\" endX=\"1\" endY=\"0\" centerX=\"x\"/>"),
                                      graphic),
              0);
    // 100 is the value before any figure has been measured. The arc that failed above has not
    // changed it.
    EXPECT_EQ(f.reader.SmallestCircle(), 100.0);
    f.reader.readOneGraphic(f.Parse("<P><RectCenter width=\"10\" height=\"20\"/><Circle diameter=\"5\"/>"
                                    "<RectCenter width=\"30\" height=\"40\"/></P>"),
                            &graphic, 0);
    // The value is a running minimum that takes in rectangles as well as circles. The circle of 5
    // lowers it below the 10 of the first rectangle, and the larger rectangle after it doesn't
    // raise it again.
    EXPECT_EQ(f.reader.SmallestCircle(), 5.0);
}

// Covers the figures that are computed from a few sizes instead of listed points, and the
// substitutes drawn for kinds without a full rendering. It also checks the figure's own Xform and
// the smallest size that the reader records.
TEST(Ipc2581Geometry, FiguresDrawnFromTheirAttributes)
{
    struct Case {
        std::string element;
        const char *drawings;
        // The expected smallest size is the shorter side or the diameter; for a donut it is the
        // outer diameter. A figure that fails leaves the starting value of 100.
        double smallest;
        const char *problems;
    };
    // The corners follow from the attributes: RectCorner has its centre at ((1+3)/2, (1+2)/2) =
    // (2,1.5) and measures 2 by 1. The length of a hexagon or octagon is the distance between
    // opposite corners, so 2 puts the corners at radius 1. The ellipse has its control points at
    // 0.552285 of each half axis, which gives 2 x 0.552285 = 1.10457 in x. Closed outlines repeat
    // their first point at the end.
    const Case cases[] = {
        // As the real documents write it: the figure's own xform turns it about its origin.
        {"<RectCenter width=\"0.05\" height=\"0.025\"><Xform rotation=\"90\"/><FillDescRef id=\"f\"/></RectCenter>",
         "R[0x21 w0](0,0)0.05x0.025a90", 0.025, ""},
        {"<Circle diameter=\"2\"><Xform mirror=\"no\"/></Circle>", "C[0x21 w0](0,0)r1", 2,
         "ERR: Xform mirror: no could not be converted"},
        {"<RectCorner lowerLeftX=\"1\" lowerLeftY=\"1\" upperRightX=\"3\" upperRightY=\"2\"/>",
         "R[0x21 w0](2,1.5)2x1a0", 1, ""},
        {"<Diamond width=\"2\" height=\"4\"/>", "B[0x21 w0](0,-2)(1,0)(0,2)(-1,0)(0,-2)", 2, ""},
        {"<Triangle base=\"2\" height=\"2\"/>", "B[0x21 w0](-1,-1)(1,-1)(0,1)(-1,-1)", 2, ""},
        {"<Hexagon length=\"2\"/>",
         "B[0x21 w0](1,0)(0.5,0.866025)(-0.5,0.866025)(-1,0)(-0.5,-0.866025)(0.5,-0.866025)(1,0)", 2, ""},
        {"<Octagon length=\"2\"><Xform rotation=\"-22.5\"/></Octagon>",
         "B[0x21 w0](1,0)(0.707107,0.707107)(0,1)(-0.707107,0.707107)(-1,0)(-0.707107,-0.707107)(0,-1)"
         "(0.707107,-0.707107)(1,0)",
         2, ""},
        {"<Ellipse width=\"4\" height=\"2\"/>",
         "B[0x21 w0](2,0)(2,0.552285)(1.10457,1)(0,1)(-1.10457,1)(-2,0.552285)(-2,0)(-2,-0.552285)(-1.10457,-1)"
         "(0,-1)(1.10457,-1)(2,-0.552285)(2,0)",
         2, ""},
        {"<RectCham width=\"4\" height=\"2\" chamfer=\"0.5\" lowerLeft=\"TRUE\" upperRight=\"no\"/>",
         "B[0x21 w0](2,-1)(2,1)(-2,1)(-2,-0.5)(-1.5,-1)(2,-1)", 2, ""},
        {"<Donut shape=\"ROUND\" outerDiameter=\"2\" innerDiameter=\"1\"/>", "S{C[0x20 w0](0,0)r1|C[0x20 w0](0,0)r0.5}",
         2, ""},
        {"<Donut shape=\"SQUARE\" outerDiameter=\"2\" innerDiameter=\"1\"/>",
         "S{R[0x20 w0](0,0)2x2a0|R[0x20 w0](0,0)1x1a0}", 2, ""},
        {"<Donut shape=\"STAR\" outerDiameter=\"2\" innerDiameter=\"1\"/>", "", 100,
         "ERR: ReadFigure_Donut function failed"},
        {"<Butterfly shape=\"SQUARE\" side=\"3\"/>", "R[0x21 w0](0,0)3x3a0", 3,
         "WAR: Figure Butterfly drawn as its outer outline"},
        {"<Butterfly shape=\"ROUND\" diameter=\"3\"/>", "C[0x21 w0](0,0)r1.5", 3,
         "WAR: Figure Butterfly drawn as its outer outline"},
        {"<Moire diameter=\"4\" ringWidth=\"0.1\"/>", "C[0x21 w0](0,0)r2", 4, "WAR: Figure Moire drawn as its outer outline"},
        {"<Triangle base=\"x\" height=\"2\"/>", "", 100, "ERR: ReadFigure_Triangle function failed"},
    };
    for (const Case &c : cases) {
        Fixture f;
        CGraphic graphic("g");
        f.reader.readOneGraphic(f.Parse("<P>" + c.element + "</P>"), &graphic, 0);
        EXPECT_EQ(Describe(graphic), c.drawings) << c.element;
        EXPECT_EQ(f.reader.SmallestCircle(), c.smallest) << c.element;
        EXPECT_EQ(f.Problems(), c.problems) << c.element;
    }
    // The turned rectangle's box is 0.025 wide and 0.05 high.
    Fixture f;
    CGraphic graphic("g");
    f.reader.readOneGraphic(f.Parse("<P>" + cases[0].element + "</P>"), &graphic, 0);
    // Describe shows the rectangle's own width and height with the angle beside them, whereas the
    // box is that of the turned figure, so the two sides change places.
    CBox &box = graphic.DrawingAt(0)->GetBox();
    EXPECT_NEAR(box.width, 0.025, 1e-12);
    EXPECT_NEAR(box.height, 0.05, 1e-12);

    // Rounded corners: the rounded one is cut, the others stay; the outline is closed.
    CGraphic round("r");
    f.reader.readOneGraphic(
        f.Parse("<P><RectRound width=\"4\" height=\"2\" radius=\"0.5\" upperRight=\"true\"/></P>"), &round, 0);
    auto *outline = dynamic_cast<CBezier *>(round.DrawingAt(0));
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->m_flags, 0x21u);
    std::string points = Describe(outline);
    // With radius 0.5 the corner at (2,1) gives way to a curve between (2,0.5) and (1.5,1), while
    // the other three corners remain as points.
    for (const char *corner : {"(2,-1)", "(-2,1)", "(-2,-1)", "(2,0.5)", "(1.5,1)"})
        EXPECT_NE(points.find(corner), std::string::npos) << corner << " in " << points;
    EXPECT_EQ(points.find("(2,1)"), std::string::npos) << points;
    // The text "(2,-1)" has six characters, so finding its last occurrence at size - 6 means that
    // the outline ends on this corner.
    EXPECT_TRUE(points.rfind("(2,-1)") == points.size() - 6) << points;
}

// Two readers that draw into an existing graphic without building a shape: the contour reader that
// works directly on a layer, and the reader for a UserSpecial outside the dictionary.
TEST(Ipc2581Geometry, ContourOnLayerAndUserSpecial)
{
    Fixture f;
    CBnfLayer layer("L", 1, 3, "L");
    const std::string square = "<PolyBegin x=\"0\" y=\"0\"/><PolyStepSegment x=\"1\" y=\"0\"/>";
    EXPECT_EQ(f.reader.ReadFigure_ContourOnLayer(
                  f.Parse("<Contour><LineDesc lineWidth=\"1\"/><Polygon>" + square + "</Polygon><Cutout>" + square +
                          "</Cutout><Arc/><LineDesc lineEnd=\"ROUND\" lineWidth=\"0.5\"/><Other/></Contour>"),
                  layer),
              1);
    // On a layer the cutout becomes an ordinary filled curve beside the polygon, not a hole in it.
    // The third curve stems from the Arc without attributes: it has no points, but the line
    // description after it finds it as the current curve and sets its width to 0.5. The first
    // description comes before any curve and gives the FTL message below.
    EXPECT_EQ(Describe(layer.m_graphic), "B[0x21 w0](0,0)(1,0) B[0x21 w0](0,0)(1,0) B[0x2001 w0.5]");
    EXPECT_EQ(f.Problems(), "FTL: ReadFigure_LineDescription PolyStepCurve function failed, the contour is NULL|"
                            "WAR: ReadFigure_ContourOnLayer unknown keyword: other");

    Fixture g;
    CGraphic graphic("g");
    EXPECT_EQ(g.reader.ReadFigure_UserSpecial(
                  g.Parse("<UserSpecial id=\"u\"><Line startX=\"0\" startY=\"0\" endX=\"1\" endY=\"0\"/>"
                          "<Arc startX=\"1\" startY=\"0\" endX=\"1\" endY=\"0\" centerX=\"0\" centerY=\"0\"/>"
                          "<Circle/></UserSpecial>"),
                  graphic),
              1);
    EXPECT_EQ(Describe(graphic), "P[0x1 w0](0,0)(1,0) C[0x1 w0](0,0)r1");
    // This reader takes the line and the arc but not a circle, which it reports and passes over
    // with a result of 1. The wrapped form in a user dictionary does accept circles.
    EXPECT_EQ(g.Problems(), "WAR: readOneBezier (CBGraphic) unknown keyword: circle");
}

// Reads four packages in a row with one reader and checks the records that build up: parts of the
// body, pins from Pin elements and from land-pattern pads, and what is left when an element in the
// middle fails.
TEST(Ipc2581Geometry, Packages)
{
    const std::string circle = "<Circle diameter=\"1\"/>";
    const std::string outline =
        "<Outline><Polygon><PolyBegin x=\"0\" y=\"0\"/><PolyStepSegment x=\"1\" y=\"0\"/></Polygon></Outline>";
    Fixture f;
    XmlNode step = f.Parse(
        "<Step>"
        "<Package name=\"P1\">" + outline + "<Pin number=\"1\" name=\"A1\"><Location x=\"2\" y=\"0\"/>" + circle +
        "</Pin><Pin number=\"\" name=\"A2\">" + circle + "</Pin><PickupPoint/></Package>"
        "<Package name=\"P1\"><AssemblyDrawing>" + outline + "<Marking/></AssemblyDrawing>"
        "<LandPattern><Pad pin=\"3\"><Location x=\"1\" y=\"1\"/>" + circle + "</Pad><Pad>" + circle +
        "</Pad><Pad pin=\"4\"><Circle diameter=\"bad\"/></Pad><Pad pin=\"5\">" + circle + "</Pad></LandPattern>"
        "<Pin number=\"6\">" + circle + "</Pin></Package>"
        "<Package name=\"\"/><Package name=\"P2\"><Pin/><Pin number=\"7\"/></Package>"
        "</Step>");
    std::vector<int> results;
    for (const XmlNode &package : step.Children())
        results.push_back(f.reader.ReadPackage(package));
    // A package without a name fails and makes no record. P2 fails on its first pin but its record
    // remains, so the two failures differ in what they leave behind.
    EXPECT_EQ(results, (std::vector<int>{1, 1, 0, 0}));
    ASSERT_EQ(f.reader.Packages().GetCount(), 2); // two elements of one name fill one record
    CBnfComponent *p1 = f.reader.Packages().ElementAt(0);
    EXPECT_EQ(p1->m_name, "P1");
    EXPECT_EQ(f.reader.Packages().ElementAt(1)->m_pins.GetCount(), 0); // a pin without number or name ends it

    // Outline, assembly drawing and the pin-less land-pattern pad are package parts on comp_top.
    ASSERT_EQ(p1->m_packageParts.GetCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(p1->m_packageParts.ElementAt(i)->m_layer, "comp_top");
        EXPECT_EQ(p1->m_packageParts.ElementAt(i)->m_kind, 1);
    }
    // A part holds the name of its graphic and not the graphic itself, which has to be looked up
    // on the board.
    EXPECT_EQ(Describe(*f.Graphic(p1->m_packageParts.ElementAt(0)->m_graphic.c_str())),
              "S{B[0x801 w0](0,0)(1,0)|}");

    // Pins in order: 1 (number before name), A2, 3 (made by the land pattern), 6; pin 4 failed and ended
    // the land pattern before pin 5; the package went on to pin 6.
    std::vector<std::string> names;
    for (int32_t i = 0; i < p1->m_pins.GetCount(); ++i)
        names.push_back(p1->m_pins.ElementAt(i)->m_name.c_str());
    // An empty number counts as missing, so the second pin falls back to its name A2. Pin 4 is in
    // the list although its figure failed: the record is made before the pad is read and is not
    // taken back.
    EXPECT_EQ(names, (std::vector<std::string>{"1", "A2", "3", "4", "6"}));
    CBnfPin *pin1 = p1->m_pins.ElementAt(0);
    EXPECT_FALSE(pin1->m_absolute);
    ASSERT_EQ(pin1->m_parts.GetCount(), 1);
    ASSERT_EQ(pin1->m_secondParts.GetCount(), 1);
    // The pin keeps its circle twice: in m_parts without the Location, around the origin, and in
    // m_secondParts with it, at (2,0). Swapping the two lists would shift the pin or lose its
    // place.
    EXPECT_EQ(Describe(*f.Graphic(pin1->m_parts.ElementAt(0)->m_graphic.c_str())), "C[0x21 w0](0,0)r0.5");
    EXPECT_EQ(Describe(*f.Graphic(pin1->m_secondParts.ElementAt(0)->m_graphic.c_str())), "C[0x21 w0](2,0)r0.5");
    CBnfPin *pin3 = p1->m_pins.ElementAt(2);
    // Pins made by a land-pattern pad are marked absolute and carry their number as an ID
    // attribute; pin 1, which comes from a Pin element, is not absolute.
    EXPECT_TRUE(pin3->m_absolute);
    ASSERT_EQ(pin3->m_attributes.GetCount(), 1);
    EXPECT_EQ(pin3->m_attributes.ElementAt(0)->m_name, "ID");
    EXPECT_EQ(pin3->m_attributes.ElementAt(0)->m_value, "3");
    EXPECT_EQ(pin3->m_attributes.ElementAt(0)->m_kind, eATTR_ID);
    EXPECT_EQ(pin3->m_attributes.ElementAt(0)->m_placed, -1);
    EXPECT_EQ(Describe(*f.Graphic(pin3->m_secondParts.ElementAt(0)->m_graphic.c_str())), "C[0x21 w0](1,1)r0.5");

    std::string problems = f.Problems();
    for (const char *message :
         {"WAR: ReadPackage unknown keyword: pickuppoint", "WAR: ReadFigure_AssemblyDrawing unknown keyword: marking",
          "FTL: readOneGraphic function failed while reading Pin 4",
          "ERR: Reading landpattern PadGraphic function failed",
          "ERR: ReadLandPattern > ReadGraphic for a layer function failed"})
        EXPECT_NE(problems.find(message), std::string::npos) << message << " in " << problems;
}

// Covers pads that are drawn straight onto a layer, without a package, and the board profile,
// which becomes a graphic of the board.
TEST(Ipc2581Geometry, SetPadsAndProfile)
{
    Fixture f;
    CBnfLayer layer("TOP", 1, 3, "TOP");
    XmlNode pads = f.Parse("<Set><Pad pin=\"U1.7\"><Location x=\"1\" y=\"0\"/><Circle diameter=\"1\"/></Pad>"
                           "<Pad><RectCenter width=\"1\" height=\"1\"/></Pad><Pad><Circle diameter=\"?\"/></Pad></Set>");
    std::vector<int> results;
    for (const XmlNode &pad : pads.Children())
        results.push_back(f.reader.ReadPadGraphic(pad, nullptr, &layer));
    // The third pad has a diameter that doesn't convert and adds no drawing, yet it returns 1 like
    // the others. The result therefore doesn't tell whether something was drawn.
    EXPECT_EQ(results, (std::vector<int>{1, 1, 1}));
    // Both pads are drawn on the set's layer, the one without pin as well.
    EXPECT_EQ(Describe(layer.m_graphic), "C[0x21 w0](1,0)r0.5 R[0x21 w0](0,0)1x1a0");
    EXPECT_TRUE(f.Has("ERR: Reading landpattern PadGraphic function without pin ID failed"));

    Fixture p;
    const std::string path = "<PolyBegin x=\"0\" y=\"0\"/><PolyStepSegment x=\"4\" y=\"0\"/>";
    EXPECT_EQ(p.reader.ReadProfile(p.Parse("<Profile><Polygon>" + path + "</Polygon><Cutout>" + path +
                                           "</Cutout><Other/></Profile>")),
              1);
    ASSERT_EQ(p.board->m_graphics.GetCount(), 1);
    // Polygon and cutout end up in one shape, the outline before the bar and the cutout as hole
    // after it. Both keep the flags 0x1, unlike the filled curves that a polygon gives on a layer.
    EXPECT_EQ(Describe(*p.board->m_graphics.ElementAt(0)), "S{B[0x1 w0](0,0)(4,0)|B[0x1 w0](0,0)(4,0)}");
    EXPECT_EQ(p.Problems(), "WAR: ReadProfile unknown keyword: other");
    EXPECT_EQ(p.reader.ReadProfile(p.Parse("<Profile/>")), 1);
    EXPECT_EQ(p.board->m_graphics.GetCount(), 1); // an empty profile makes no graphic
}
