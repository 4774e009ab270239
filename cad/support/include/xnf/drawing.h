// Drawings and geometry of the CAD export support library: the box, point rotation, the
// winding-number test, arcs turned into drawings, and the drawing primitives (polyline, bezier
// path, circle, rotated rectangle, text). Units are the producer's; angles are in degrees except
// inside ArcToDrawing and AngleOf.
#ifndef XNF_DRAWING_H
#define XNF_DRAWING_H

#include <xnf/stream.h>
#include <xnf/xstring.h>

#include <cstdint>
#include <cstdio>

namespace Xnf {

// Style bits of a drawing's flags.
enum : uint32_t {
    eSOLIDLINE = 0x1,
    eDASHLINE = 0x2,
    eDOTLINE = 0x4,
    eDASHDOTLINE = 0x8,
    eDASHDOTDOTLINE = 0x10,
    eSOLIDFILL = 0x20,
    eHORHATCH = 0x40,
    eVERHATCH = 0x80,
    eHORVERHATCH = 0x100,
    eDOWNHATCH = 0x200,
    eUPHATCH = 0x400,
    eCROSSHATCH = 0x800,
    eSQUARECAP = 0x1000,
    eROUNDCAP = 0x2000,
    eTRIANGLEJOINT = 0x4000,
    eROUNDJOINT = 0x8000,
};
inline constexpr uint32_t kFillBits = 0xFE0;

// Text alignment bits and fonts.
enum : uint8_t {
    eALIGNLEFT = 0x1,
    eALIGNTOP = 0x2,
    eALIGNVCENTER = 0x4,
    eALIGNHCENTER = 0x8,
    eALIGNRIGHT = 0x10,
    eALIGNBOTTOM = 0x20,
};
enum : int32_t { eFT_NORMAL = 0, eFT_OVERLINE = 1, eFT_UNDERLINE = 2, eFT_STRIKEOUT = 4, eFT_FIXED_PITCH = 8 };

// Type ids of the drawing kinds.
enum : int32_t { eXNF_SHAPE = 10, eXNF_CIRCLE = 11, eXNF_POLY = 12, eXNF_BEZIER = 13, eXNF_RECT = 14, eXNF_TEXT = 15, eXNF_DOT = 16 };

struct CBox {
    CBox() = default;
    // Width and height are kept non-negative.
    CBox(double cx, double cy, double width, double height);
    bool IsEmpty() const { return width == 0.0 && height == 0.0; }
    void Union(const CBox &other);

    double cx = 0.0;
    double cy = 0.0;
    double width = 0.0;
    double height = 0.0;
};

void RotatePoint(double &x, double &y, double angle);
double Orientation(const CPoint &a, const CPoint &b, const CPoint &c);
bool PointInPolygon(const CPoint &point, CList<CPoint> &points);
// Angle of the point about the centre, in radians, between -pi/2 and 3pi/2.
double AngleOf(const CPoint &point, const CPoint &centre);

class CDrawing;
// A new circle (start equals end) or bezier path for the arc; owned by the caller.
CDrawing *ArcToDrawing(const CPoint &start, const CPoint &centre, const CPoint &end, bool clockwise);
CDrawing *ArcToDrawing(double startX, double startY, double centreX, double centreY, double endX, double endY,
                       bool clockwise);
// Whether the point lies inside the point path of a polyline or bezier drawing (false for others).
bool PointInPolygon(const CPoint &point, CDrawing *drawing);

class CDrawing : public CPooled {
public:
    CDrawing(uint32_t flags = eSOLIDLINE, double width = 0.0) : m_flags(flags), m_width(width) {}

    virtual CDrawing *Clone() const = 0;
    virtual int32_t TypeId() const = 0;
    virtual bool Validate() = 0;
    virtual CBox &GetBox() = 0;
    virtual bool HitTest(const CPoint &point) = 0;
    virtual void Transform(double dx, double dy, double rotation, int32_t mirror, double scale) = 0;
    virtual void Write(CStream &stream) = 0;
    virtual void Dump(FILE *file, int32_t index, bool headerOnly) = 0;
    virtual void DumpExpr(FILE *file, int32_t indent) = 0;
    virtual void SetFillStyle(uint32_t value) { m_flags = (m_flags & ~kFillBits) | value; }
    virtual void SetLineStyle(uint32_t value) { m_flags = (m_flags & ~0x1Fu) | value; }
    virtual void SetCapStyle(uint32_t value) { m_flags = (m_flags & ~0x3000u) | value; }
    virtual void SetJointStyle(uint32_t value) { m_flags = (m_flags & ~0xC000u) | value; }
    virtual ~CDrawing() = default;

    void SetWidth(double width) { m_width = width; }
    bool IsFilled() const { return (m_flags & kFillBits) != 0; }
    // The box that GetBox computes and answers (empty at first). It is kept in a record of its own,
    // made when first asked for: most drawings of a model are never asked for their box.
    CBox &Box() { return m_box.Get().box; }

    uint32_t m_flags;
    double m_width;

protected:
    CDrawing(const CDrawing &) = default;
    CDrawing &operator=(const CDrawing &) = delete;
    // Type id, flags and width: the head of every record but the text's and the shape's.
    void WriteHead(CStream &stream);

private:
    struct CKeptBox : CPooled {
        CBox box;
    };
    COnUse<CKeptBox> m_box;
};

// The kinds drawn along a point path (polyline and bezier): box, hit test and transform over the
// points.
class CPointPath : public CDrawing {
public:
    CBox &GetBox() override;
    bool HitTest(const CPoint &point) override;
    void Transform(double dx, double dy, double rotation, int32_t mirror, double scale) override;

    CList<CPoint> m_points;

protected:
    CPointPath(uint32_t flags, double width) : CDrawing(flags, width) {}
    CPointPath(const CPointPath &other);
    // Type id, flags, width, the point count and the points.
    void WritePath(CStream &stream);
};

class CPoly : public CPointPath {
public:
    explicit CPoly(uint32_t flags = eSOLIDLINE, double width = 0.0) : CPointPath(flags, width) {}
    CPoly(const CPoly &other) = default;

    void AddPoint(double x, double y) { m_points.AppendValue(CPoint{x, y}); }
    void AddPoint(const CPoint &point) { m_points.AppendValue(point); }
    void Close();

    CDrawing *Clone() const override { return new CPoly(*this); }
    int32_t TypeId() const override { return eXNF_POLY; }
    bool Validate() override;
    void Write(CStream &stream) override { WritePath(stream); }
    void Dump(FILE *file, int32_t index, bool headerOnly) override;
    void DumpExpr(FILE *file, int32_t indent) override;
};

class CBezier : public CPointPath {
public:
    explicit CBezier(uint32_t flags = eSOLIDLINE, double width = 0.0);
    CBezier(const CBezier &other);

    void AddCurve(const CPoint &start, const CPoint &control1, const CPoint &control2, const CPoint &end);
    void AddLine(const CPoint &start, const CPoint &end);
    void AddPoint(const CPoint &point);
    void LineTo(double x, double y) { AddPoint(CPoint{x, y}); }
    // A straight segment back to the first point, unless a new path waits for its first point.
    void Close();
    // Appends a polyline's points as straight segments or a bezier path's segments in their order,
    // then deletes the drawing; other kinds add nothing.
    void AppendDrawing(CDrawing *drawing);

    CDrawing *Clone() const override { return new CBezier(*this); }
    int32_t TypeId() const override { return eXNF_BEZIER; }
    bool Validate() override;
    void Write(CStream &stream) override;
    void Dump(FILE *file, int32_t index, bool headerOnly) override;
    void DumpExpr(FILE *file, int32_t indent) override;

    CList<int32_t> m_control;
    bool m_atStart = true;
    bool m_lineRun = false;

private:
    void StartRun();
    int32_t &CurrentEntry() { return m_control.Last(); }
};

class CCircle : public CDrawing {
public:
    CCircle(double cx, double cy, double radius) : m_cx(cx), m_cy(cy), m_radius(radius) {}

    CDrawing *Clone() const override { return new CCircle(*this); }
    int32_t TypeId() const override { return eXNF_CIRCLE; }
    bool Validate() override;
    CBox &GetBox() override;
    bool HitTest(const CPoint &point) override;
    void Transform(double dx, double dy, double rotation, int32_t mirror, double scale) override;
    void Write(CStream &stream) override;
    void Dump(FILE *file, int32_t index, bool headerOnly) override;
    void DumpExpr(FILE *file, int32_t indent) override;

    double m_cx, m_cy, m_radius;
};

class CRect : public CDrawing {
public:
    CRect(double cx, double cy, double sx, double sy, double angle)
        : m_cx(cx), m_cy(cy), m_sx(sx), m_sy(sy), m_angle(angle)
    {
    }

    CDrawing *Clone() const override { return new CRect(*this); }
    int32_t TypeId() const override { return eXNF_RECT; }
    bool Validate() override;
    CBox &GetBox() override;
    bool HitTest(const CPoint &point) override;
    void Transform(double dx, double dy, double rotation, int32_t mirror, double scale) override;
    void Write(CStream &stream) override;
    void Dump(FILE *file, int32_t index, bool headerOnly) override;
    void DumpExpr(FILE *file, int32_t indent) override;

    double m_cx, m_cy, m_sx, m_sy, m_angle;
};

class CText : public CDrawing {
public:
    CText(double x, double y, double height, double angle, int32_t mirror, uint8_t alignment, int32_t font,
          const char *text)
        : m_x(x), m_y(y), m_height(height), m_angle(angle), m_mirror(mirror), m_alignment(alignment),
          m_font(font), m_text(text)
    {
    }
    CText(const CText &other) = default;

    CDrawing *Clone() const override { return new CText(*this); }
    int32_t TypeId() const override { return eXNF_TEXT; }
    bool Validate() override;
    CBox &GetBox() override { return Box(); }
    bool HitTest(const CPoint &) override { return false; }
    void Transform(double dx, double dy, double rotation, int32_t mirror, double scale) override;
    void Write(CStream &stream) override;
    void Dump(FILE *file, int32_t index, bool headerOnly) override;
    void DumpExpr(FILE *file, int32_t indent) override;

    double m_x, m_y, m_height, m_angle;
    int32_t m_mirror;
    uint8_t m_alignment;
    int32_t m_font;
    CString m_text;
};

// A point mark: writes only its type id and position, never style or width.
class CDot : public CDrawing {
public:
    CDot(double x, double y) : m_x(x), m_y(y) {}

    CDrawing *Clone() const override { return new CDot(m_x, m_y); }
    int32_t TypeId() const override { return eXNF_DOT; }
    bool Validate() override { return true; }
    CBox &GetBox() override { return Box(); }
    bool HitTest(const CPoint &) override { return false; }
    void Transform(double dx, double dy, double rotation, int32_t mirror, double scale) override;
    void Write(CStream &stream) override;
    void Dump(FILE *file, int32_t index, bool headerOnly) override;
    void DumpExpr(FILE *file, int32_t indent) override;

    double m_x, m_y;
};

// The arc from start through middle to end: a circle when start and end meet (start and middle
// then span its diameter), a straight path when the three points are on one line, else the arc
// about the centre of the three points. Owned by the caller.
CDrawing *ArcThroughPoints(double x1, double y1, double x2, double y2, double x3, double y3);

// Shared pieces of the dumps.
namespace dump {
void Indent(FILE *file, int32_t indent);
void Quoted(FILE *file, const char *text);
void StyleLine(FILE *file, uint32_t flags);
void StyleExpr(FILE *file, uint32_t flags, int32_t indent);
} // namespace dump

} // namespace Xnf

#endif
