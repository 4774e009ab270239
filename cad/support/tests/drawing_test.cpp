// Drawings and geometry: exact quarter turns, the winding test, validation, transforms, bezier path
// building, arcs, and the record of each kind.
#include "xnftest.h"

#include <xnf/drawing.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace Xnf;
using xnftest::Bytes;
using xnftest::Written;

namespace {

// An encoder of our own for the expected records (little-endian host).
struct Expect {
    Bytes bytes;
    // Appends the four bytes of the value in host order. Like the other encoders it returns the
    // object, so an expected record can be written as one chain in field order.
    Expect &i32(int32_t v)
    {
        unsigned char b[4];
        std::memcpy(b, &v, 4);
        bytes.insert(bytes.end(), b, b + 4);
        return *this;
    }
    Expect &f64(double v)
    {
        unsigned char b[8];
        std::memcpy(b, &v, 8);
        bytes.insert(bytes.end(), b, b + 8);
        return *this;
    }
    Expect &u8(int v)
    {
        bytes.push_back(static_cast<unsigned char>(v));
        return *this;
    }
    // A 32-bit length, then the characters without a terminating zero: Ab becomes 2, 0, 0, 0 and
    // the two letters.
    Expect &text(const char *t)
    {
        i32(static_cast<int32_t>(std::strlen(t)));
        bytes.insert(bytes.end(), t, t + std::strlen(t));
        return *this;
    }
};

// Runs the drawing's own Write and returns the raw bytes, so a comparison covers field order and
// sizes as well as values.
Bytes Record(CDrawing &drawing)
{
    return Written([&](CStream &s) { drawing.Write(s); });
}

} // namespace

TEST(XnfGeometry, RotationIsExactNearQuarterTurns)
{
    // The angle in degrees and where it must take the point (1,0).
    struct Case {
        double angle, x, y;
    };
    const Case exact[] = {{90, 0, 1}, {90.004, 0, 1}, {450, 0, 1}, {-90, 0, -1}, {180, -1, 0},
                          {-270, 0, 1}, {0, 1, 0},    {360, 1, 0}};
    for (const Case &c : exact) {
        double x = 1, y = 0;
        RotatePoint(x, y, c.angle);
        // Compared without a tolerance on purpose. The plain cosine of 90 degrees in doubles is
        // about 6e-17, not 0, so this passes only if angles near a quarter turn are snapped;
        // 90.004 is close enough, and 450 and -270 count as 90.
        EXPECT_EQ(x, c.x) << c.angle;
        EXPECT_EQ(y, c.y) << c.angle;
    }
    double x = 1, y = 0;
    RotatePoint(x, y, 45);
    EXPECT_NEAR(x, std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(y, std::sqrt(0.5), 1e-9);
    // RotatePoint changes its arguments in place, so the start point has to be set again.
    x = 1, y = 0;
    RotatePoint(x, y, NAN); // no crash; the general formula
    EXPECT_TRUE(std::isnan(x));
}

TEST(XnfGeometry, BoxesWindingAndAngles)
{
    // The arguments are centre and size, and a negative size is stored as its absolute value.
    CBox box(1, 2, -4, -6);
    EXPECT_EQ(box.width, 4);
    EXPECT_EQ(box.height, 6);
    CBox empty;
    empty.Union(CBox());
    EXPECT_TRUE(empty.IsEmpty());
    // An empty box takes over the other box entirely; it does not stretch from the origin to reach
    // it. In the other direction, an empty argument leaves the box unchanged.
    empty.Union(box);
    EXPECT_EQ(empty.cx, 1);
    EXPECT_EQ(empty.height, 6);
    box.Union(CBox());
    EXPECT_EQ(box.width, 4);
    box.Union(CBox(10, 2, 2, 2)); // left -1 .. right 11, bottom -1 .. top 5
    EXPECT_EQ(box.cx, 5);
    EXPECT_EQ(box.width, 12);
    EXPECT_EQ(box.cy, 2);
    EXPECT_EQ(box.height, 6);

    // Positive means that the three points turn counter-clockwise, negative that they turn
    // clockwise.
    EXPECT_GT(Orientation({0, 0}, {1, 0}, {0, 1}), 0);
    EXPECT_LT(Orientation({0, 0}, {1, 0}, {0, -1}), 0);

    CPoly triangle; // the edge that the path leaves out is the one right of the point
    triangle.AddPoint(0, 4);
    triangle.AddPoint(0, 0);
    triangle.AddPoint(4, 0);
    CPoint inside{1, 1};
    EXPECT_FALSE(triangle.HitTest(inside)); // no closing edge is implied
    EXPECT_FALSE(PointInPolygon(inside, &triangle));
    // Appends a copy of the first point, so three points become four and the edge from (4,0) to
    // (0,4) exists. That edge is the line x + y = 4, which leaves (1,1) inside and (3,3) outside.
    triangle.Close();
    EXPECT_EQ(triangle.m_points.GetCount(), 4);
    EXPECT_TRUE(triangle.HitTest(inside));
    EXPECT_TRUE(PointInPolygon(inside, &triangle));
    EXPECT_FALSE(triangle.HitTest({3, 3}));
    CCircle circle(0, 0, 1);
    EXPECT_FALSE(PointInPolygon({0, 0}, &circle)); // not a point path

    CPoly two;
    two.AddPoint(0, 0);
    two.AddPoint(1, 1);
    // Two points enclose nothing, so Close leaves them as they are.
    two.Close();
    EXPECT_EQ(two.m_points.GetCount(), 2);

    // The angle of the first point seen from the second, in radians and counted from 0 upwards:
    // straight down gives three quarters of a turn, not minus one quarter. The expected values are
    // multiples of 3.1415926535, and with EXPECT_DOUBLE_EQ the full M_PI would not match.
    EXPECT_DOUBLE_EQ(AngleOf({0, 1}, {0, 0}), 1.57079632675);
    EXPECT_DOUBLE_EQ(AngleOf({0, -1}, {0, 0}), 4.71238898025);
    EXPECT_DOUBLE_EQ(AngleOf({-1, 0}, {0, 0}), 3.1415926535);
    EXPECT_NEAR(AngleOf({-1, -1}, {0, 0}), 3.1415926535 + M_PI / 4, 1e-9);
}

TEST(XnfDrawing, ValidationHitsAndBoxes)
{
    CCircle zero(0, 0, 0);
    EXPECT_FALSE(zero.Validate());
    CCircle circle(0, 0, 2);
    circle.SetWidth(-3);
    // A negative width does not make the circle invalid; it ends up as 3. A zero radius, as above,
    // does.
    EXPECT_TRUE(circle.Validate());
    EXPECT_EQ(circle.m_width, 3);
    EXPECT_TRUE(circle.HitTest({1, 1}));
    EXPECT_FALSE(circle.HitTest({2, 0})); // the rim is outside
    EXPECT_EQ(circle.GetBox().width, 4);

    // Height 0 makes a text invalid, and so does an empty string; only the third one has both a
    // height and characters.
    CText flat(0, 0, 0, 0, 0, 33, 0, "T");
    CText blank(0, 0, 1, 0, 0, 33, 0, "");
    CText good(0, 0, 1, 0, 0, 33, 0, "T");
    EXPECT_FALSE(flat.Validate());
    EXPECT_FALSE(blank.Validate());
    EXPECT_TRUE(good.Validate());
    // A valid text is not hit even at its own position.
    EXPECT_FALSE(good.HitTest({0, 0}));

    CPoly one;
    one.AddPoint(5, 5);
    EXPECT_FALSE(one.Validate());
    // Set by hand so that the next line can show that GetBox keeps what is stored when there are
    // too few points to compute a box from.
    one.Box() = CBox(1, 1, 1, 1);
    EXPECT_EQ(one.GetBox().cx, 1); // fewer than two points: unchanged

    CRect square(0, 0, 2, 2, 0);
    EXPECT_TRUE(square.HitTest({1, 1})); // edges count as inside
    EXPECT_FALSE(square.HitTest({1.01, 0}));
    // Turned by 45 degrees, the square of side 2 reaches about 1.414 along the axes, so (1.3,0) is
    // inside. The point (0.8,0.8) lies about 1.131 from the centre towards the middle of a side,
    // which is only 1 away.
    CRect diamond(0, 0, 2, 2, 45);
    EXPECT_TRUE(diamond.HitTest({1.3, 0}));
    EXPECT_FALSE(diamond.HitTest({0.8, 0.8}));
    // A quarter turn swaps the sides: 2 by 4 gives a box 4 wide and 2 high around the same centre.
    CRect tall(1, 1, 2, 4, 90);
    CBox box = tall.GetBox();
    EXPECT_EQ(box.cx, 1);
    EXPECT_EQ(box.width, 4);
    EXPECT_EQ(box.height, 2);

    CBezier empty;
    EXPECT_FALSE(empty.Validate()); // control data [0]
}

TEST(XnfDrawing, TransformMirrorsRotatesScalesThenMoves)
{
    CPoly poly;
    poly.AddPoint(1, 2);
    poly.SetWidth(1);
    // The arguments are move, angle, mirror and scale, which is not the order in which they are
    // applied. Mirror 1 negates y and mirror 2 negates x.
    poly.Transform(10, 0, 90, 1, 2);
    EXPECT_EQ(poly.m_points.ElementAt(0).x, 14); // (1,-2) -> (2,1) -> (4,2) -> (14,2)
    EXPECT_EQ(poly.m_points.ElementAt(0).y, 2);
    EXPECT_EQ(poly.m_width, 1); // line widths are not scaled

    CRect rect(1, 0, 2, 4, 30);
    // One mirror reverses the sense of the rectangle's own angle before the turn is added: 30
    // becomes -30, and with 90 that is 60. The centre (1,0) turns to (0,1) and scales to (0,3).
    rect.Transform(0, 0, 90, 1, 3);
    EXPECT_EQ(rect.m_angle, 60);
    EXPECT_EQ(rect.m_cx, 0);
    EXPECT_EQ(rect.m_cy, 3);
    EXPECT_EQ(rect.m_sx, 6);
    CRect both(0, 0, 1, 1, 30);
    // Mirror 3 is both mirrors at once; the two reversals cancel and the angle stays 30.
    both.Transform(0, 0, 0, 3, 1);
    EXPECT_EQ(both.m_angle, 30);

    CCircle circle(1, 1, 1);
    circle.Transform(0, 0, 0, 2, 2.5);
    // The centre is mirrored and scaled with the drawing, 1 to -1 to -2.5, and the radius is
    // scaled by the same factor.
    EXPECT_EQ(circle.m_cx, -2.5);
    EXPECT_EQ(circle.m_radius, 2.5);

    CText text(1, 1, 2, 0, 0, 33, 0, "T");
    text.Transform(0, 0, 0, 1, 1);
    text.Transform(0, 0, 0, 1, 1);
    EXPECT_EQ(text.m_mirror, 2);
    EXPECT_EQ(text.m_y, 1);
    text.Transform(0, 0, 45, 2, 0.5);
    EXPECT_EQ(text.m_mirror, 3);
    EXPECT_EQ(text.m_angle, 45);
    EXPECT_EQ(text.m_height, 1);
}

TEST(XnfDrawing, BezierPathBuilding)
{
    CBezier bezier;
    // The control list holds run lengths that alternate between curves and lines, beginning with
    // curves. The path has one start point, three more for each curve and one more for each line:
    // here 1 + 3 = 4 points and the control list [1].
    bezier.AddCurve({0, 0}, {1, 1}, {2, 1}, {3, 0});
    EXPECT_EQ(bezier.m_points.GetCount(), 4);
    EXPECT_EQ(bezier.m_control.GetCount(), 1);
    EXPECT_EQ(bezier.m_control.ElementAt(0), 1);
    EXPECT_TRUE(bezier.Validate());
    // The line starts where the path ends, so only its far end is added and a line run is opened.
    // The LineTo that follows lengthens that run instead of opening another.
    bezier.AddLine({3, 0}, {5, 0});
    EXPECT_EQ(bezier.m_points.GetCount(), 5);
    ASSERT_EQ(bezier.m_control.GetCount(), 2);
    EXPECT_EQ(bezier.m_control.ElementAt(1), 1);
    bezier.LineTo(6, 0);
    EXPECT_EQ(bezier.m_control.ElementAt(1), 2);
    // A curve that starts elsewhere: a curve run is opened, a straight segment leads to its start
    // (a line run), then the curve takes a new curve run.
    bezier.AddCurve({7, 0}, {8, 1}, {9, 1}, {10, 0});
    EXPECT_EQ(bezier.m_points.GetCount(), 10);
    ASSERT_EQ(bezier.m_control.GetCount(), 5);
    // Read as one curve, two lines, no curves, one line, one curve. The zero keeps the alternation
    // intact, since the joining line came after another drawing call had opened a curve run. The
    // points agree: 1 + 3 * 2 + 3 = 10.
    const int runs[] = {1, 2, 0, 1, 1};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(bezier.m_control.ElementAt(i), runs[i]) << i;

    std::unique_ptr<CDrawing> copy(bezier.Clone());
    auto *clone = static_cast<CBezier *>(copy.get());
    clone->LineTo(11, 0); // the copy's current entry is its own
    // The path ended in a curve run, so the line opens a sixth entry in the copy, while the
    // original keeps its five.
    EXPECT_EQ(clone->m_control.GetCount(), 6);
    EXPECT_EQ(clone->m_control.Last(), 1);
    EXPECT_EQ(bezier.m_control.GetCount(), 5);

    // Appending drawings: a polyline joins where the path ends; other kinds add nothing.
    CBezier joined;
    joined.AddCurve({0, 0}, {0, 1}, {1, 1}, {1, 0});
    auto *poly = new CPoly;
    poly->AddPoint(1, 0);
    poly->AddPoint(2, 0);
    poly->AddPoint(2, 2);
    // The polyline begins at (1,0), the end of the curve, so that point is not repeated: 4 + 2 = 6
    // points and a line run of 2.
    joined.AppendDrawing(poly);
    EXPECT_EQ(joined.m_points.GetCount(), 6);
    EXPECT_EQ(joined.m_control.ElementAt(1), 2);
    joined.AppendDrawing(new CCircle(0, 0, 1));
    EXPECT_EQ(joined.m_points.GetCount(), 6);
    auto *tail = new CBezier;
    tail->AddCurve({2, 2}, {3, 3}, {4, 3}, {5, 2});
    tail->AddLine({5, 2}, {6, 2});
    // The tail begins at (2,2), where the path ends, so no joining line is needed. It adds three
    // points for its curve and one for its line, and the runs become [1, 2, 1, 1].
    joined.AppendDrawing(tail);
    EXPECT_EQ(joined.m_points.GetCount(), 10);
    ASSERT_EQ(joined.m_control.GetCount(), 4);
    EXPECT_EQ(joined.m_control.ElementAt(2), 1);
    EXPECT_EQ(joined.m_control.ElementAt(3), 1);
    EXPECT_EQ(joined.m_points.Last().x, 6);
}

TEST(XnfDrawing, ArcsBecomeCirclesOrCubicSegments)
{
    struct Case {
        CPoint start, end;
        bool clockwise;
        // One cubic covers at most 2pi/3, so the count is the swept angle divided by that and
        // rounded up. Three quarters of a circle is about 4.71 against 2.09, which gives 3.
        int segments;
    };
    const Case cases[] = {
        {{1, 0}, {-1, 0}, false, 2}, // half circle: pi > 2pi/3
        {{1, 0}, {0, 1}, false, 1},  // quarter
        {{1, 0}, {0, 1}, true, 3},   // the long way round
        {{0, 1}, {1, 0}, true, 1},
    };
    for (const Case &c : cases) {
        std::unique_ptr<CDrawing> drawing(ArcToDrawing(c.start, {0, 0}, c.end, c.clockwise));
        ASSERT_EQ(drawing->TypeId(), eXNF_BEZIER);
        auto *bezier = static_cast<CBezier *>(drawing.get());
        // A single entry means a pure curve path with no line runs, so the number of points must
        // be one start plus three for each segment.
        ASSERT_EQ(bezier->m_control.GetCount(), 1);
        EXPECT_EQ(bezier->m_control.ElementAt(0), c.segments);
        ASSERT_EQ(bezier->m_points.GetCount(), 1 + 3 * c.segments);
        EXPECT_NEAR(bezier->m_points.Last().x, c.end.x, 1e-9);
        EXPECT_NEAR(bezier->m_points.Last().y, c.end.y, 1e-9);
        // The middle of each cubic lies on the circle.
        for (int s = 0; s < c.segments; ++s) {
            // Neighbouring segments share a point: segment s starts at index 3s, and its end at 3s
            // + 3 is the start of the next.
            CPoint p0 = bezier->m_points.ElementAt(3 * s), c1 = bezier->m_points.ElementAt(3 * s + 1);
            CPoint c2 = bezier->m_points.ElementAt(3 * s + 2), p3 = bezier->m_points.ElementAt(3 * s + 3);
            // The cubic at its halfway parameter, where the four points have the weights 1, 3, 3
            // and 1 over 8. The circle is centred on the origin with radius 1, so the distance
            // from the origin must be about 1.
            double mx = (p0.x + 3 * c1.x + 3 * c2.x + p3.x) / 8, my = (p0.y + 3 * c1.y + 3 * c2.y + p3.y) / 8;
            EXPECT_NEAR(std::hypot(mx, my), 1.0, 2e-3);
        }
    }
    // Equal start and end points mean a whole circle, not an empty arc. The radius is the distance
    // from (3,4) to the centre (1,1), the square root of 13.
    std::unique_ptr<CDrawing> full(ArcToDrawing(3, 4, 1, 1, 3, 4, false));
    ASSERT_EQ(full->TypeId(), eXNF_CIRCLE);
    auto *circle = static_cast<CCircle *>(full.get());
    EXPECT_EQ(circle->m_cx, 1);
    EXPECT_DOUBLE_EQ(circle->m_radius, std::hypot(2, 3));
}

TEST(XnfDrawing, RecordsOfEachKind)
{
    CPoly poly(eDASHLINE | eSOLIDFILL, 0.5);
    poly.AddPoint(1, 2);
    poly.AddPoint(3, 4);
    // Type, flags, width, number of points, then the coordinates in pairs.
    EXPECT_EQ(Record(poly), Expect().i32(12).i32(0x22).f64(0.5).i32(2).f64(1).f64(2).f64(3).f64(4).bytes);

    CBezier bezier;
    bezier.AddLine({0, 0}, {1, 0});
    // After the points come the number of control entries and the entries themselves. A path that
    // begins with a line still has a curve run in front, with length 0, so the list is [0, 1].
    EXPECT_EQ(Record(bezier), Expect().i32(13).i32(1).f64(0).i32(2).f64(0).f64(0).f64(1).f64(0).i32(2).i32(0).i32(1).bytes);

    CCircle circle(1, 2, 3);
    circle.SetFillStyle(eHORHATCH);
    circle.SetFillStyle(eVERHATCH); // replaces its group only
    circle.SetCapStyle(eROUNDCAP);
    // 0x1 is the default solid line, 0x80 the vertical hatch and 0x2000 the round cap. Nothing of
    // the first hatch remains, and the line style is untouched.
    EXPECT_EQ(circle.m_flags, 0x2081u);
    EXPECT_EQ(Record(circle), Expect().i32(11).i32(0x2081).f64(0).f64(1).f64(2).f64(3).bytes);

    CRect rect(1, 2, 3, 4, 5);
    // Replaces the default solid line bit instead of adding to it, so the flags end as 0x8004 and
    // not 0x8005.
    rect.SetLineStyle(eDOTLINE);
    rect.SetJointStyle(eROUNDJOINT);
    EXPECT_EQ(Record(rect), Expect().i32(14).i32(0x8004).f64(0).f64(1).f64(2).f64(3).f64(4).f64(5).bytes);

    CText text(1, 2, 3, 4, 2, 0x21, 4, "Ab");
    text.SetWidth(9); // neither flags nor width are written
    // The string follows the type directly. The mirror takes four bytes, while the alignment and
    // the font type take one byte each.
    EXPECT_EQ(Record(text), Expect().i32(15).text("Ab").f64(1).f64(2).f64(3).f64(4).i32(2).u8(0x21).u8(4).bytes);
}
