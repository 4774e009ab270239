// Graphics (named, owned lists of drawings), the composite shape, item sets (named property trees)
// and attributes with the counting rules of the integrity check.
#ifndef XNF_GRAPHIC_H
#define XNF_GRAPHIC_H

#include <xnf/drawing.h>
#include <xnf/logger.h>
#include <xnf/stream.h>
#include <xnf/xstring.h>

#include <bit>
#include <cstdint>
#include <cstdio>

namespace Xnf {

class CShape;

class CGraphic : public CNamed {
public:
    explicit CGraphic(const char *name = nullptr);
    // Clones of the other's drawings and its name; used flag off, box not valid.
    CGraphic(const CGraphic &other);
    virtual ~CGraphic();
    CGraphic &operator=(const CGraphic &) = delete;

    // Appends the drawing (when not null) and takes it over; returns it.
    CDrawing *Add(CDrawing *drawing);
    // Appends a clone; null for null (the argument stays the caller's).
    CDrawing *AddCopy(const CDrawing *drawing);
    // Appends clones of the other's drawings behind the present ones and takes its name.
    void CopyDrawings(CGraphic &other);
    void Assign(CGraphic &other);
    void Clear();
    CDrawing *DrawingAt(int32_t index) { return m_drawings.GetAt(index); }
    int32_t GetCount() const { return m_drawings.GetCount(); }
    bool HitTest(const CPoint &point);
    void RemoveInvalid();
    void Transform(double dx, double dy, double rotation, int32_t mirror, double scale);
    void Write(CStream &stream);
    void Dump(FILE *file, int32_t index, bool headerOnly);
    void DumpExpr(FILE *file, int32_t indent);
    void SetUsed(bool used) { m_used = used; }

    // Appends clones of the other's drawings, in order; the name stays. Answers the other.
    const CGraphic *AddCopies(const CGraphic *other);
    CCircle *AddCircle(uint32_t flags, double width, double x, double y, double radius);
    CCircle *AddCircle(double x, double y, double radius);
    CRect *AddRect(double cx, double cy, double sx, double sy, double rotation);
    CRect *AddRect(uint32_t flags, double width, double cx, double cy, double sx, double sy, double rotation);
    CDot *AddDot(double x, double y);
    CPoly *AddPoly(uint32_t flags, double width);
    CBezier *AddBezier(uint32_t flags, double width);
    CShape *AddShape();
    // The bounding box of the drawings, computed once and kept from then on.
    CBox &GetBox();
    // Whether the box has been computed (or set) and is kept.
    bool BoxValid() const { return m_box.Made() != nullptr; }
    // Keeps the box given as the graphic's box.
    void SetBox(const CBox &box);
    // Unlinks the drawing at a valid index and hands it over; it is not destroyed.
    CDrawing *RemoveAt(int32_t index);
    void InsertAt(int32_t index, CDrawing *drawing) { m_drawings.InsertAt(index, drawing); }

    CList<CDrawing *> m_drawings;

private:
    // The box lives in a record of its own, made when it is first asked for: a board holds a graphic
    // per pad and trace, and few of them are ever asked for their box.
    struct CKeptBox : CPooled {
        CBox box;
    };
    COnUse<CKeptBox> m_box;

public:
    // Last, so that a derived record's first small field fills the padding behind it.
    bool m_used = false;
};

class CShape : public CDrawing {
public:
    CShape();
    CShape(const CShape &other);

    CDrawing *Clone() const override { return new CShape(*this); }
    int32_t TypeId() const override { return eXNF_SHAPE; }
    bool Validate() override;
    CBox &GetBox() override;
    bool HitTest(const CPoint &point) override;
    void Transform(double dx, double dy, double rotation, int32_t mirror, double scale) override;
    void Write(CStream &stream) override;
    void Dump(FILE *file, int32_t index, bool headerOnly) override;
    void DumpExpr(FILE *file, int32_t indent) override;

    CGraphic m_outlines;
    CGraphic m_cutouts;
};

class CItem : public CPooled {
public:
    virtual ~CItem() = default;
    virtual int32_t Type() const = 0;
    virtual CItem *Clone() const = 0;
    virtual bool BoolValue() const { return false; }
    virtual int32_t IntValue() const { return 0; }
    virtual double RealValue() const { return 0.0; }
    virtual double SecondRealValue() const { return 0.0; }
    virtual const char *Text() const { return nullptr; }
};

class CItemText : public CItem {
public:
    explicit CItemText(const char *text);
    ~CItemText() override;
    CItemText(const CItemText &) = delete;
    CItemText &operator=(const CItemText &) = delete;
    int32_t Type() const override { return 4; }
    CItem *Clone() const override { return new CItemText(m_text); }
    const char *Text() const override { return m_text; }

private:
    char *m_text;
};

class CItemInt : public CItem {
public:
    explicit CItemInt(int32_t value) : m_value(value) {}
    int32_t Type() const override { return 1; }
    CItem *Clone() const override { return new CItemInt(m_value); }
    // The lowest byte decides.
    bool BoolValue() const override { return (m_value & 0xFF) != 0; }
    int32_t IntValue() const override { return m_value; }

private:
    int32_t m_value;
};

class CItemSet : public CNamed {
public:
    CItemSet() : m_current(this) {}
    explicit CItemSet(const char *name) : CNamed(name), m_current(this) {}
    explicit CItemSet(const CString &name) : CNamed(name), m_current(this) {}
    CItemSet(const CItemSet &other) : CNamed(), m_current(this) { Assign(other); }
    ~CItemSet();
    CItemSet &operator=(const CItemSet &) = delete;

    // Copies the name and flags and appends clones of the other's items and copies of its child
    // sets (recursively); what the set holds already stays.
    void Assign(const CItemSet &other);

    void Clear();
    CItemSet *AddText(const char *text);
    CItemSet *AddText(const CString &text) { return AddText(text.c_str()); }
    CItemSet *AddChild(const char *name);
    CItemSet *AddChild(const CString &name) { return AddChild(name.c_str()); }
    // The first child of that name (deleted children are purged on the way); the set itself when
    // none matches.
    CItemSet *FindChild(const char *name);
    CItemSet *NextInt(int32_t &value);
    CItemSet *AddInt(int32_t value);
    // The child at the index; the set itself for an index outside the children.
    CItemSet *ChildAt(int32_t index);
    // Remove the first item when it is of the kind asked and hand over its value; otherwise 0 or an
    // empty text and no change. The read cursor stays.
    CItemSet *TakeFirstInt(int32_t &value);
    CItemSet *TakeFirstText(CString &text);
    // The text at the read cursor, which moves on; an empty text and no move at the end or on an
    // item that is not a text.
    CItemSet *NextText(CString &text);

    CList<CItem *> m_items;
    CList<CItemSet *> m_children;
    int32_t m_readCursor = 0;
    bool m_deleted = false;
    CItemSet *m_current;
};

enum AttributeKind : int32_t { eATTR_NONE = 0, eATTR_PLAIN = 1, eATTR_ID = 2, eATTR_DEVICE = 3, eATTR_PINNAME = 4 };

// A name-value pair that may be shown as text. Where and how it is shown (position, height, angle,
// mirror, font and the producer's extra code) is kept in a record of its own, made only when one of
// those values is set to something other than 0: a model holds an attribute for every pin, most of
// them never placed. The alignment, a byte, stays in the attribute.
class CAttribute : public CNamed {
public:
    CAttribute(double x = 0.0, double y = 0.0, double height = 0.0, double angle = 0.0, int32_t mirror = 0,
               uint8_t alignment = 33, int32_t font = 0, int32_t kind = eATTR_PLAIN, int32_t display = -1,
               const char *name = nullptr, const char *value = nullptr, int32_t extra = 0);
    CAttribute(const CAttribute &) = default;
    CAttribute &operator=(const CAttribute &) = delete;

    void Write(CStream &stream);

    double X() const { return m_placed.Made() ? m_placed.Made()->x : 0.0; }
    double Y() const { return m_placed.Made() ? m_placed.Made()->y : 0.0; }
    double Height() const { return m_placed.Made() ? m_placed.Made()->height : 0.0; }
    double Angle() const { return m_placed.Made() ? m_placed.Made()->angle : 0.0; }
    int32_t Mirror() const { return m_placed.Made() ? m_placed.Made()->mirror : 0; }
    int32_t Font() const { return m_placed.Made() ? m_placed.Made()->font : 0; }
    int32_t Extra() const { return m_placed.Made() ? m_placed.Made()->extra : 0; }
    void SetX(double x) { Set(&CPlaced::x, x); }
    void SetY(double y) { Set(&CPlaced::y, y); }
    void SetHeight(double height) { Set(&CPlaced::height, height); }
    void SetAngle(double angle) { Set(&CPlaced::angle, angle); }
    void SetMirror(int32_t mirror) { Set(&CPlaced::mirror, mirror); }
    void SetFont(int32_t font) { Set(&CPlaced::font, font); }
    void SetExtra(int32_t extra) { Set(&CPlaced::extra, extra); }
    // Whether the record of the shown values has been made.
    bool HasPlacement() const { return m_placed.Made() != nullptr; }

    CString m_value;
    int32_t m_kind;
    int32_t m_display;
    // Type code of the input construct the attribute was made from (0 when none).
    int32_t m_origin = 0;
    uint8_t m_alignment;

private:
    struct CPlaced : CPooled {
        double x = 0.0, y = 0.0, height = 0.0, angle = 0.0;
        int32_t mirror = 0, font = 0, extra = 0;
    };
    // Stores the value, making the record for a value that is not 0 (bit for bit, so that -0.0 is
    // kept); a 0 without a record is what the record would say.
    template <typename T>
    void Set(T CPlaced::*field, T value)
    {
        if (!m_placed.Made() && IsZero(value))
            return;
        m_placed.Get().*field = value;
    }
    static bool IsZero(double value) { return std::bit_cast<uint64_t>(value) == 0; }
    static bool IsZero(int32_t value) { return value == 0; }

    COnUse<CPlaced> m_placed;
};
static_assert(sizeof(CAttribute) == 56, "an attribute takes seven words");

class CAttributeList : public CList<CAttribute *> {
public:
    CAttributeList() = default;
    ~CAttributeList() { Clear(); }

    void Clear() { DeleteElements(*this); }
    void Write(CStream &stream);
    // First attribute whose name and value equal the texts; a null text matches any.
    CAttribute *FindByNames(const char *name, const char *value);
    CAttribute *FindByNamesAndId(const char *name, const char *value, int32_t kind);
    // Appends a plain, unplaced attribute (alignment 0) holding copies of the texts.
    CAttribute *AddAttribute(const char *name, const char *value);
    void RemoveAt(int32_t index) { DeleteAt<CAttribute>(*this, index); }
    // Counts the ID, device and pinname attributes (from the inherited counts), drops kind-0
    // attributes, and reports every broken rule of the flags with the label.
    void CheckAttributes(CLogger &logger, const char *label, uint32_t rules, int32_t inheritedIds,
                         int32_t inheritedDevices, int32_t inheritedPinnames);
};

} // namespace Xnf

#endif
