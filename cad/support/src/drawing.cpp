/*
 * Moves, checks and writes the drawing elements of the export library, and computes boxes and hits
 * for paths, circles and rectangles. The Transform methods pass their points through
 * TransformPoint, so kinds moved together stay aligned; paths and turned rectangles share one
 * winding test. Arcs are not stored as such: ArcToDrawing makes them a CCircle or the cubic curves
 * of a CBezier. A CBezier keeps a point list and a list of segment counts, which its Add methods
 * must advance together and Write stores one after the other. Shape angles are degrees, while the
 * arc code works in radians.
 */
#include <xnf/drawing.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Xnf {

namespace {

// The literals in AngleOf and ArcToDrawing are multiples of this same shortened value (half, one
// and a half, two, two thirds), so a change of precision has to reach them too.
constexpr double kPi = 3.1415926535;

// Needs at least one point, since the first one seeds all four limits. Points (0,0) and (4,2) give
// centre (2,1), width 4 and height 2.
CBox BoxOfPoints(CList<CPoint> &points)
{
    CPoint first = points.ElementAt(0);
    double left = first.x, right = first.x, bottom = first.y, top = first.y;
    for (int32_t i = 1; i < points.GetCount(); ++i) {
        const CPoint &p = points.ElementAt(i);
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        bottom = std::min(bottom, p.y);
        top = std::max(top, p.y);
    }
    return CBox((left + right) / 2, (bottom + top) / 2, right - left, top - bottom);
}

// 1 flips y, 2 flips x, 3 flips both; any other value leaves the point alone.
void MirrorPoint(double &x, double &y, int32_t mirror)
{
    if (mirror == 1 || mirror == 3)
        y = -y;
    if (mirror == 2 || mirror == 3)
        x = -x;
}

// The transform steps of every kind, applied to one point.
void TransformPoint(double &x, double &y, double dx, double dy, double rotation, int32_t mirror, double scale)
{
    // The order matters: mirror, rotate and scale work about the origin, and the move comes last,
    // so dx and dy are not scaled. Point (1,0) with rotation 90, scale 2 and dx 10 goes to (0,1),
    // (0,2) and then (10,2).
    MirrorPoint(x, y, mirror);
    if (rotation != 0.0)
        RotatePoint(x, y, rotation);
    if (scale != 1.0) {
        x *= scale;
        y *= scale;
    }
    if (dx != 0.0 || dy != 0.0) {
        x += dx;
        y += dy;
    }
}

// Exact comparison without tolerance: points that differ in the last bit count as different.
bool SamePoint(const CPoint &a, const CPoint &b)
{
    return a.x == b.x && a.y == b.y;
}

} // namespace

// ---- geometry ----

CBox::CBox(double cx_, double cy_, double width_, double height_)
    : cx(cx_), cy(cy_), width(std::fabs(width_)), height(std::fabs(height_))
{
}

// An empty box adds nothing, and an empty receiver takes the other box whole, so its own centre
// never stretches the result.
void CBox::Union(const CBox &other)
{
    if (other.IsEmpty())
        return;
    if (IsEmpty()) {
        *this = other;
        return;
    }
    double left = std::min(cx - width / 2, other.cx - other.width / 2);
    double right = std::max(cx + width / 2, other.cx + other.width / 2);
    double bottom = std::min(cy - height / 2, other.cy - other.height / 2);
    double top = std::max(cy + height / 2, other.cy + other.height / 2);
    *this = CBox((left + right) / 2, (bottom + top) / 2, right - left, top - bottom);
}

void RotatePoint(double &x, double &y, double angle)
{
    // Whole hundredths of a degree select the exact cases below; fmod keeps the sign, which is why
    // each quarter turn is tested in two forms (270 and -90). Angles under a hundredth leave the
    // point as it is, and 90.005 gives 9000, an exact quarter turn. A non-finite value must not be
    // cast to long, so it takes the general branch through 1.
    double hundredths = std::fmod(std::trunc(angle * 100.0), 36000.0);
    long k = std::isfinite(hundredths) ? static_cast<long>(hundredths) : 1;
    double ox = x, oy = y;
    if (k == 0)
        return;
    // Quarter turns only swap and negate coordinates, so axis-parallel shapes pick up no rounding
    // from sine and cosine.
    if (k == 9000 || k == -27000) {
        x = -oy;
        y = ox;
    } else if (k == 18000 || k == -18000) {
        x = -ox;
        y = -oy;
    } else if (k == 27000 || k == -9000) {
        x = oy;
        y = -ox;
    } else {
        double r = angle / 180.0 * kPi;
        x = ox * std::cos(r) - oy * std::sin(r);
        y = ox * std::sin(r) + oy * std::cos(r);
    }
}

// Twice the signed area of the triangle: positive when c lies left of the direction a to b,
// negative on the right, zero on the line.
double Orientation(const CPoint &a, const CPoint &b, const CPoint &c)
{
    return (c.y - a.y) * (b.x - a.x) - (b.y - a.y) * (c.x - a.x);
}

// Winding number test: upward edges with the point on their left add one, downward edges with it
// on their right take one away. Only edges between neighbours in the list are seen, so a closed
// outline must repeat its first point at the end. An edge includes its lower end but not its upper
// one, so a ray through a shared corner is not counted twice, and horizontal edges drop out.
bool PointInPolygon(const CPoint &point, CList<CPoint> &points)
{
    int winding = 0;
    for (int32_t i = 0; i + 1 < points.GetCount(); ++i) {
        CPoint a = points.ElementAt(i);
        CPoint b = points.ElementAt(i + 1);
        if (a.y <= point.y && point.y < b.y && Orientation(a, b, point) > 0)
            ++winding;
        else if (b.y <= point.y && point.y < a.y && Orientation(a, b, point) < 0)
            --winding;
    }
    return winding != 0;
}

// Any drawing that is not a point path, null included, answers false. For a CBezier the control
// points count as polygon corners, so the test is against that polygon and not the curve.
bool PointInPolygon(const CPoint &point, CDrawing *drawing)
{
    auto *path = dynamic_cast<CPointPath *>(drawing);
    return path && PointInPolygon(point, path->m_points);
}

// Radians, from just above minus a quarter turn up to three quarters. Straight below the centre
// gives 4.71, but slightly right of that gives about -1.57; callers that subtract two angles must
// allow for this jump. A point equal to the centre takes the first branch and also gives 4.71.
double AngleOf(const CPoint &point, const CPoint &centre)
{
    if (point.x == centre.x)
        return point.y > centre.y ? 1.57079632675 : 4.71238898025;
    if (point.y == centre.y)
        return point.x > centre.x ? 0.0 : kPi;
    double angle = std::atan((point.y - centre.y) / (point.x - centre.x));
    if (point.x < centre.x)
        angle += kPi;
    return angle;
}

// The caller owns the result. The radius comes from start alone; end supplies only an angle, so
// the drawn arc finishes at that angle on start's radius. Equal start and end mean the full
// circle.
CDrawing *ArcToDrawing(const CPoint &start, const CPoint &centre, const CPoint &end, bool clockwise)
{
    double radius = std::hypot(start.x - centre.x, start.y - centre.y);
    if (SamePoint(start, end))
        return new CCircle(centre.x, centre.y, radius);
    double f = AngleOf(start, centre);
    double g = AngleOf(end, centre);
    double sweep = 0.0;
    if (!clockwise) {
        // The sweep is positive counter-clockwise and negative clockwise, wrapped by a full turn
        // where the end angle lies on the other side. From 3/2 pi to 0 counter-clockwise, g < f
        // gives 2 pi - 3/2 pi, a quarter turn.
        if (g > f)
            sweep = g - f;
        else if (g < f)
            sweep = 6.283185307 - (f - g);
    } else {
        if (g < f)
            sweep = g - f;
        else if (g > f)
            sweep = -(6.283185307 - (g - f));
    }
    // Splits the arc into pieces of at most a third of a turn: a half circle gives 1.5, hence two
    // pieces of 90 degrees. The added one keeps n above zero for the division.
    int n = static_cast<int>(std::fabs(sweep) / 2.0943951023333334) + 1;
    double s = sweep / n;
    auto *bezier = new CBezier(eSOLIDLINE, 0.0);
    auto at = [&](double angle) { return CPoint{centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)}; };
    for (int i = 0; i < n; ++i) {
        double a = f + i * s;
        CPoint p0 = at(a), p1 = at(a + s / 3), p2 = at(a + 2 * s / 3), p3 = at(a + s);
        // Solves for the control points that make the cubic pass through p1 and p2 at parameters
        // 1/3 and 2/3, so each piece meets the arc in four places.
        CPoint c1{(-5 * p0.x + 18 * p1.x - 9 * p2.x + 2 * p3.x) / 6, (-5 * p0.y + 18 * p1.y - 9 * p2.y + 2 * p3.y) / 6};
        CPoint c2{(2 * p0.x - 9 * p1.x + 18 * p2.x - 5 * p3.x) / 6, (2 * p0.y - 9 * p1.y + 18 * p2.y - 5 * p3.y) / 6};
        bezier->AddCurve(p0, c1, c2, p3);
    }
    return bezier;
}

CDrawing *ArcToDrawing(double startX, double startY, double centreX, double centreY, double endX, double endY,
                       bool clockwise)
{
    return ArcToDrawing(CPoint{startX, startY}, CPoint{centreX, centreY}, CPoint{endX, endY}, clockwise);
}

CDrawing *ArcThroughPoints(double x1, double y1, double x2, double y2, double x3, double y3)
{
    // Equal first and last points leave the circle open, so the second point is taken as the
    // opposite end of a diameter: (0,0) and (4,0) give centre (2,0) and radius 2.
    if (x1 == x3 && y1 == y3) {
        auto *circle = new CCircle(x1 + (x2 - x1) * 0.5, y1 + (y2 - y1) * 0.5, std::hypot(x2 - x1, y2 - y1) * 0.5);
        return circle;
    }
    // Denominators of the circumcentre formula, equal in size and opposite in sign; they vanish
    // when the points lie on one line, and must be tested before the divisions below.
    double dx = 2 * (x2 * (y1 - y3) + x1 * (y3 - y2) + x3 * (y2 - y1));
    double dy = 2 * (y2 * (x1 - x3) + y1 * (x3 - x2) + y3 * (x2 - x1));
    if (dx == 0.0 || dy == 0.0) {
        // Three points on one line have no circle: draw the straight path through them.
        auto *path = new CBezier(eSOLIDLINE, 0.0);
        path->LineTo(x1, y1);
        path->LineTo(x2, y2);
        path->LineTo(x3, y3);
        return path;
    }
    double s1 = x1 * x1 + y1 * y1, s2 = x2 * x2 + y2 * y2, s3 = x3 * x3 + y3 * y3;
    double cx = ((y3 - y2) * s1 + (y1 - y3) * s2 + (y2 - y1) * s3) / dx;
    double cy = ((x3 - x2) * s1 + (x1 - x3) * s2 + (x2 - x1) * s3) / dy;
    bool clockwise;
    if (x3 != x1) {
        // Height of the chord at x2. A middle point above a chord drawn left to right means a
        // clockwise arc; below it, or drawn right to left, the sense turns round.
        double yc = y1 + (x2 - x1) * (y3 - y1) / (x3 - x1);
        if (y2 > yc)
            clockwise = x1 < x3;
        else if (y2 < yc)
            clockwise = x1 > x3;
        else
            clockwise = true;
    } else if (x2 < x1) {
        // Vertical chord: passing on the left while going up is clockwise, passing on the right
        // while going up is not.
        clockwise = y1 < y3;
    } else if (x2 > x1) {
        clockwise = y1 > y3;
    } else {
        clockwise = true;
    }
    return ArcToDrawing(x1, y1, cx, cy, x3, y3, clockwise);
}

// ---- base ----

void CDrawing::WriteHead(CStream &stream)
{
    // Common start of the path, circle and rectangle records; dots and texts write their type
    // alone, without flags and width.
    stream.WriteInt(TypeId()).WriteInt(static_cast<int32_t>(m_flags)).WriteDouble(m_width);
}

// ---- point paths ----

CPointPath::CPointPath(const CPointPath &other) : CDrawing(other)
{
    // The cast is needed because indexed access moves the cursor of the source list; its values
    // stay unchanged.
    m_points.CopyValues(const_cast<CList<CPoint> &>(other.m_points));
}

CBox &CPointPath::GetBox()
{
    // With fewer than two points the stored box is returned as it was. Curve control points are
    // included, so the box can be larger than the curve, and the line width is not added.
    if (m_points.GetCount() >= 2)
        Box() = BoxOfPoints(m_points);
    return Box();
}

bool CPointPath::HitTest(const CPoint &point)
{
    return PointInPolygon(point, m_points);
}

void CPointPath::Transform(double dx, double dy, double rotation, int32_t mirror, double scale)
{
    for (int32_t i = 0; i < m_points.GetCount(); ++i) {
        // The reference edits the stored point in place. Moving the control points moves the curve
        // exactly, so CBezier needs no separate handling; the line width is not scaled.
        CPoint &p = m_points.ElementAt(i);
        TransformPoint(p.x, p.y, dx, dy, rotation, mirror, scale);
    }
}

void CPointPath::WritePath(CStream &stream)
{
    WriteHead(stream);
    stream.WriteInt(m_points.GetCount());
    for (int32_t i = 0; i < m_points.GetCount(); ++i) {
        const CPoint &p = m_points.ElementAt(i);
        stream.WriteDouble(p.x).WriteDouble(p.y);
    }
}

// ---- polyline ----

void CPoly::Close()
{
    // Appends without looking whether the path is closed already, so a second call adds the point
    // again.
    if (m_points.GetCount() >= 3)
        m_points.AppendValue(CPoint(m_points.ElementAt(0)));
}

bool CPoly::Validate()
{
    // Validation also normalises: a negative width is made positive before the element is judged.
    m_width = std::fabs(m_width);
    return m_points.GetCount() >= 2;
}

// ---- bezier ----

CBezier::CBezier(uint32_t flags, double width) : CPointPath(flags, width)
{
    // Entries count segments in alternating runs, curves first. Two lines and then a curve read 0,
    // 2, 1: the leading zero stands for the absent curves.
    m_control.AppendValue(0);
}

CBezier::CBezier(const CBezier &other) : CPointPath(other), m_atStart(other.m_atStart), m_lineRun(other.m_lineRun)
{
    m_control.CopyValues(const_cast<CList<int32_t> &>(other.m_control));
}

// The kind of a run follows only from its position in the list, so the new entry and the flip of
// m_lineRun belong together.
void CBezier::StartRun()
{
    m_control.AppendValue(0);
    m_lineRun = !m_lineRun;
}

void CBezier::AddCurve(const CPoint &start, const CPoint &control1, const CPoint &control2, const CPoint &end)
{
    if (m_lineRun)
        StartRun();
    if (m_atStart) {
        m_points.AppendValue(start);
        m_atStart = false;
    } else if (!SamePoint(start, m_points.Last())) {
        // A gap is bridged by a straight line, which leaves the path in a line run; StartRun then
        // returns to curves. A second, detached curve turns the counts 1 into 1, 1, 1.
        AddPoint(start);
        StartRun();
    }
    m_points.AppendValue(control1);
    m_points.AppendValue(control2);
    m_points.AppendValue(end);
    ++CurrentEntry();
}

void CBezier::AddLine(const CPoint &start, const CPoint &end)
{
    if (!m_lineRun)
        StartRun();
    if (m_atStart) {
        m_points.AppendValue(start);
        m_atStart = false;
    } else if (!SamePoint(start, m_points.Last())) {
        m_points.AppendValue(start);
        // The bridging line is a segment of its own: after one line, a detached one takes the
        // entry from 1 to 3.
        ++CurrentEntry();
    }
    m_points.AppendValue(end);
    ++CurrentEntry();
}

// The first point only fixes where the path begins and counts no segment; later ones draw a line
// from the current end.
void CBezier::AddPoint(const CPoint &point)
{
    if (m_atStart) {
        m_points.AppendValue(point);
        m_atStart = false;
    } else {
        AddLine(m_points.Last(), point);
    }
}

void CBezier::Close()
{
    if (m_atStart || m_points.GetCount() == 0)
        return;
    CPoint first = m_points.ElementAt(0);
    LineTo(first.x, first.y);
}

// Takes ownership: the drawing is deleted at the end even when its kind adds nothing, so it must
// be on the heap and must not be this path. Null is harmless.
void CBezier::AppendDrawing(CDrawing *drawing)
{
    if (auto *poly = dynamic_cast<CPoly *>(drawing)) {
        for (int32_t i = 0; i < poly->m_points.GetCount(); ++i) {
            const CPoint &p = poly->m_points.ElementAt(i);
            // The first point joins the path where it ends already: no zero-length segment.
            if (i == 0 && !m_atStart && SamePoint(p, m_points.Last()))
                continue;
            AddPoint(p);
        }
    } else if (auto *bezier = dynamic_cast<CBezier *>(drawing); bezier && bezier->m_points.GetCount() > 0) {
        CList<CPoint> &points = bezier->m_points;
        int32_t at = 0; // index of the current point of the source path
        bool line = false;
        for (int32_t r = 0; r < bezier->m_control.GetCount(); ++r, line = !line) {
            int32_t count = bezier->m_control.ElementAt(r);
            for (int32_t k = 0; k < count; ++k) {
                if (line && at + 1 < points.GetCount()) {
                    AddLine(points.ElementAt(at), points.ElementAt(at + 1));
                    at += 1;
                } else if (!line && at + 3 < points.GetCount()) {
                    AddCurve(points.ElementAt(at), points.ElementAt(at + 1), points.ElementAt(at + 2),
                             points.ElementAt(at + 3));
                    at += 3;
                }
            }
        }
        // A source without segments still hands over its start point, but only to a path that has
        // none yet.
        if (at == 0 && m_atStart)
            AddPoint(points.ElementAt(0));
    }
    delete drawing;
}

bool CBezier::Validate()
{
    m_width = std::fabs(m_width);
    // A single zero entry means no segment was ever added, even if a start point is there.
    return !(m_control.GetCount() == 1 && m_control.ElementAt(0) == 0);
}

void CBezier::Write(CStream &stream)
{
    WritePath(stream);
    stream.WriteInt(m_control.GetCount());
    for (int32_t i = 0; i < m_control.GetCount(); ++i)
        stream.WriteInt(m_control.ElementAt(i));
}

// ---- circle ----

bool CCircle::Validate()
{
    m_width = std::fabs(m_width);
    // A NaN radius fails as well, because the comparison is then false.
    return m_radius > 0.0;
}

CBox &CCircle::GetBox()
{
    return Box() = CBox(m_cx, m_cy, 2 * m_radius, 2 * m_radius);
}

bool CCircle::HitTest(const CPoint &point)
{
    double dx = point.x - m_cx, dy = point.y - m_cy;
    // Comparing squares saves the root; a point exactly on the circle counts as outside.
    return dx * dx + dy * dy - m_radius * m_radius < 0.0;
}

void CCircle::Transform(double dx, double dy, double rotation, int32_t mirror, double scale)
{
    TransformPoint(m_cx, m_cy, dx, dy, rotation, mirror, scale);
    if (scale != 1.0)
        m_radius *= scale;
}

void CCircle::Write(CStream &stream)
{
    WriteHead(stream);
    stream.WriteDouble(m_cx).WriteDouble(m_cy).WriteDouble(m_radius);
}

// ---- rectangle ----

bool CRect::Validate()
{
    m_width = std::fabs(m_width);
    return true;
}

CBox &CRect::GetBox()
{
    const CPoint corners[4] = {{m_cx + m_sx / 2, m_cy + m_sy / 2},
                               {m_cx - m_sx / 2, m_cy + m_sy / 2},
                               {m_cx - m_sx / 2, m_cy - m_sy / 2},
                               {m_cx + m_sx / 2, m_cy - m_sy / 2}};
    CList<CPoint> points;
    for (CPoint c : corners) {
        // Corners turn about the rectangle's own centre, so they are taken relative to it and
        // shifted back. A 4 by 2 rectangle at 90 degrees gets a box 2 wide and 4 high.
        c.x -= m_cx;
        c.y -= m_cy;
        RotatePoint(c.x, c.y, m_angle);
        points.AppendValue(CPoint{c.x + m_cx, c.y + m_cy});
    }
    return Box() = BoxOfPoints(points);
}

bool CRect::HitTest(const CPoint &point)
{
    // The upright case includes all four edges.
    if (m_angle == 0.0) {
        return m_cx - m_sx / 2 <= point.x && point.x <= m_cx + m_sx / 2 && m_cy - m_sy / 2 <= point.y &&
               point.y <= m_cy + m_sy / 2;
    }
    // The first corner is repeated because the winding test does not close the outline itself. The
    // corners run clockwise, so an inside point winds to -1, which still counts as inside.
    const CPoint corners[5] = {{-m_sx / 2, -m_sy / 2}, {-m_sx / 2, m_sy / 2}, {m_sx / 2, m_sy / 2},
                               {m_sx / 2, -m_sy / 2}, {-m_sx / 2, -m_sy / 2}};
    CList<CPoint> points;
    for (CPoint c : corners) {
        RotatePoint(c.x, c.y, m_angle);
        points.AppendValue(CPoint{c.x + m_cx, c.y + m_cy});
    }
    return PointInPolygon(point, points);
}

void CRect::Transform(double dx, double dy, double rotation, int32_t mirror, double scale)
{
    // Flipping one axis reverses the sense of the angle; flipping both is a half turn, which a
    // rectangle does not show. This must precede the added rotation, as in TransformPoint: angle
    // 30, mirror 1 and rotation 90 give 60.
    if (mirror == 1 || mirror == 2)
        m_angle = -m_angle;
    TransformPoint(m_cx, m_cy, dx, dy, rotation, mirror, scale);
    // The sum is not brought back under 360; RotatePoint reduces it when it picks its case.
    if (rotation != 0.0)
        m_angle += rotation;
    if (scale != 1.0) {
        m_sx *= scale;
        m_sy *= scale;
    }
}

void CRect::Write(CStream &stream)
{
    WriteHead(stream);
    stream.WriteDouble(m_cx).WriteDouble(m_cy).WriteDouble(m_sx).WriteDouble(m_sy).WriteDouble(m_angle);
}

// ---- text ----

bool CText::Validate()
{
    // Unlike the shapes, a text does not have its width touched here.
    return m_height > 0.0 && !m_text.IsEmpty();
}

void CText::Transform(double dx, double dy, double rotation, int32_t mirror, double scale)
{
    // The bits are crossed against the argument: 1, which flips y, sets bit 2, and 2, which flips
    // x, sets bit 1.
    if (mirror == 1)
        m_mirror |= 2;
    else if (mirror == 2)
        m_mirror |= 1;
    else if (mirror == 3)
        m_mirror |= 3;
    TransformPoint(m_x, m_y, dx, dy, rotation, mirror, scale);
    if (rotation != 0.0)
        m_angle += rotation;
    if (scale != 1.0)
        m_height *= scale;
}

void CDot::Transform(double dx, double dy, double rotation, int32_t mirror, double scale)
{
    // A dot has only a position, so rotation and scale merely carry it about the origin.
    TransformPoint(m_x, m_y, dx, dy, rotation, mirror, scale);
}

void CDot::Write(CStream &stream)
{
    stream.WriteInt(eXNF_DOT).WriteDouble(m_x).WriteDouble(m_y);
}

void CText::Write(CStream &stream)
{
    stream.WriteInt(eXNF_TEXT).WriteText(m_text);
    stream.WriteDouble(m_x).WriteDouble(m_y).WriteDouble(m_height).WriteDouble(m_angle);
    // Mirror bits go out as an integer, alignment and font as single characters; a reader depends
    // on this order and these widths.
    stream.WriteInt(m_mirror).WriteChar(m_alignment).WriteChar(m_font);
}

} // namespace Xnf
