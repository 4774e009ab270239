/*
 * Builds, copies, queries and writes the trees that make up a drawing file: graphics that own
 * drawings, item sets that own items and child sets, and lists of attributes. Drawings enter a
 * graphic through Add, where the typed factories and AddCopy all end, and leave it by deletion or
 * through RemoveAt, which hands the pointer back. A shape holds two graphics, so copying,
 * transforming, hit testing and writing recurse between graphic and shape. Item sets are read in
 * order with a cursor or consumed from the front, and their calls return a set so that they can be
 * chained. The list writers put a count before the entries.
 */
#include <xnf/graphic.h>

#include <cstring>

namespace Xnf {

// ---- graphic ----

CGraphic::CGraphic(const char *name) : CNamed(name) {}

// Copies the drawings and the name only. The cached box is not taken over, so the new graphic
// works out its own on the first GetBox.
CGraphic::CGraphic(const CGraphic &other) : CNamed()
{
    AddCopies(&other);
    m_name = other.m_name;
}

// Appends clones of the other graphic's drawings and keeps those already here. Returns its
// argument, so a null source gives null and changes nothing.
const CGraphic *CGraphic::AddCopies(const CGraphic *other)
{
    if (!other)
        return nullptr;
    auto &drawings = const_cast<CList<CDrawing *> &>(other->m_drawings);
    for (int32_t i = 0; i < drawings.GetCount(); ++i)
        AddCopy(drawings.ElementAt(i));
    return other;
}

CCircle *CGraphic::AddCircle(uint32_t flags, double width, double x, double y, double radius)
{
    auto *circle = new CCircle(x, y, radius);
    circle->m_flags = flags;
    circle->m_width = width;
    Add(circle);
    return circle;
}

// Shorthand for a solid line of width 0.
CCircle *CGraphic::AddCircle(double x, double y, double radius)
{
    return AddCircle(eSOLIDLINE, 0.0, x, y, radius);
}

CRect *CGraphic::AddRect(double cx, double cy, double sx, double sy, double rotation)
{
    auto *rect = new CRect(cx, cy, sx, sy, rotation);
    Add(rect);
    return rect;
}

CRect *CGraphic::AddRect(uint32_t flags, double width, double cx, double cy, double sx, double sy, double rotation)
{
    // The flags and width can be set after the rectangle has been added because the graphic stores
    // the pointer, not a copy. The shorter overload leaves both as the CRect constructor set them.
    CRect *rect = AddRect(cx, cy, sx, sy, rotation);
    rect->m_flags = flags;
    rect->m_width = width;
    return rect;
}

CDot *CGraphic::AddDot(double x, double y)
{
    auto *dot = new CDot(x, y);
    Add(dot);
    return dot;
}

CPoly *CGraphic::AddPoly(uint32_t flags, double width)
{
    auto *poly = new CPoly(flags, width);
    Add(poly);
    return poly;
}

CBezier *CGraphic::AddBezier(uint32_t flags, double width)
{
    auto *bezier = new CBezier(flags, width);
    Add(bezier);
    return bezier;
}

CShape *CGraphic::AddShape()
{
    auto *shape = new CShape;
    Add(shape);
    return shape;
}

CBox &CGraphic::GetBox()
{
    // The box is computed once. Calling Get creates it, so Made is true from then on and later
    // calls return the stored box without visiting the drawings. CopyDrawings drops it, which
    // makes the next call measure again.
    if (!m_box.Made()) {
        CBox &box = m_box.Get().box;
        for (int32_t i = 0; i < m_drawings.GetCount(); ++i)
            box.Union(m_drawings.ElementAt(i)->GetBox());
    }
    return m_box.Get().box;
}

// Get creates the box if there is none yet, so a box set here is what GetBox returns, and the
// drawings are not measured.
void CGraphic::SetBox(const CBox &box)
{
    m_box.Get().box = box;
}

// Passes ownership to the caller: the drawing is taken off the list but not deleted. The pointer
// has to be fetched first, because after the removal the index no longer refers to it.
CDrawing *CGraphic::RemoveAt(int32_t index)
{
    CDrawing *drawing = m_drawings.GetAt(index);
    m_drawings.RemoveAt(index);
    return drawing;
}

CGraphic::~CGraphic()
{
    Clear();
}

// The graphic owns what is added, since Clear and the destructor delete it. A null drawing is not
// stored.
CDrawing *CGraphic::Add(CDrawing *drawing)
{
    return m_drawings.AddIfNotNull(drawing);
}

// Stores a clone, so the original stays with its owner. Null in gives null out.
CDrawing *CGraphic::AddCopy(const CDrawing *drawing)
{
    return drawing ? Add(drawing->Clone()) : nullptr;
}

// Appends to the present drawings, so a caller that wants a replacement has to clear first, as
// Assign does. The name is taken over, while the used mark and the cached box are reset because
// they described the old content.
void CGraphic::CopyDrawings(CGraphic &other)
{
    for (int32_t i = 0; i < other.m_drawings.GetCount(); ++i)
        AddCopy(other.m_drawings.ElementAt(i));
    m_name = other.m_name;
    m_used = false;
    m_box.Drop();
}

void CGraphic::Assign(CGraphic &other)
{
    // Without this test, assigning a graphic to itself would delete its drawings in Clear before
    // they could be copied.
    if (&other == this)
        return;
    Clear();
    CopyDrawings(other);
}

void CGraphic::Clear()
{
    DeleteElements(m_drawings);
}

bool CGraphic::HitTest(const CPoint &point)
{
    for (int32_t i = 0; i < m_drawings.GetCount(); ++i) {
        if (m_drawings.ElementAt(i)->HitTest(point))
            return true;
    }
    return false;
}

void CGraphic::RemoveInvalid()
{
    // The index moves on only when a drawing is kept. After a deletion the next drawing has slid
    // into slot i, and advancing would skip it.
    for (int32_t i = 0; i < m_drawings.GetCount();) {
        if (m_drawings.ElementAt(i)->Validate())
            ++i;
        else
            DeleteAt(m_drawings, i);
    }
}

void CGraphic::Transform(double dx, double dy, double rotation, int32_t mirror, double scale)
{
    for (int32_t i = 0; i < m_drawings.GetCount(); ++i)
        m_drawings.ElementAt(i)->Transform(dx, dy, rotation, mirror, scale);
}

// Writes the count and then the drawings in list order. The graphic's name is not written.
void CGraphic::Write(CStream &stream)
{
    stream.WriteInt(m_drawings.GetCount());
    for (int32_t i = 0; i < m_drawings.GetCount(); ++i)
        m_drawings.ElementAt(i)->Write(stream);
}

// ---- shape ----

CShape::CShape() : m_outlines("OutLines"), m_cutouts("CutOuts") {}

// Both graphics are filled by Assign, which clones every drawing, so the two shapes share nothing.
// The casts are needed because Assign takes a non-const reference.
CShape::CShape(const CShape &other) : CDrawing(other), m_outlines("OutLines"), m_cutouts("CutOuts")
{
    m_outlines.Assign(const_cast<CGraphic &>(other.m_outlines));
    m_cutouts.Assign(const_cast<CGraphic &>(other.m_cutouts));
}

// Invalid drawings are removed from both graphics, but the shape itself always counts as valid.
// CGraphic::RemoveInvalid therefore keeps a shape even when its outlines end up empty.
bool CShape::Validate()
{
    m_cutouts.RemoveInvalid();
    m_outlines.RemoveInvalid();
    return true;
}

// Only the outlines are measured; cutouts add nothing to the box.
CBox &CShape::GetBox()
{
    for (int32_t i = 0; i < m_outlines.GetCount(); ++i)
        Box().Union(m_outlines.DrawingAt(i)->GetBox());
    return Box();
}

// A point hits the shape when it hits an outline and no cutout that counts as a hole. A cutout
// counts if it is filled or is itself a shape; a point on an unfilled cutout still hits. Testing
// the outlines first saves the cutout loop for points outside.
bool CShape::HitTest(const CPoint &point)
{
    if (!m_outlines.HitTest(point))
        return false;
    for (int32_t i = 0; i < m_cutouts.GetCount(); ++i) {
        CDrawing *cutout = m_cutouts.DrawingAt(i);
        if ((cutout->IsFilled() || cutout->TypeId() == eXNF_SHAPE) && cutout->HitTest(point))
            return false;
    }
    return true;
}

void CShape::Transform(double dx, double dy, double rotation, int32_t mirror, double scale)
{
    m_cutouts.Transform(dx, dy, rotation, mirror, scale);
    m_outlines.Transform(dx, dy, rotation, mirror, scale);
}

// The type comes first, then the outlines and the cutouts, each starting with its own count. A
// reader must take them in this order, as nothing in the stream labels the two lists.
void CShape::Write(CStream &stream)
{
    stream.WriteInt(eXNF_SHAPE);
    m_outlines.Write(stream);
    m_cutouts.Write(stream);
}

// ---- items ----

CItemText::CItemText(const char *text)
{
    size_t length = text ? std::strlen(text) : 0;
    // One extra byte holds the terminator, so a null or empty text still gets a valid one-byte
    // string. The memory comes from the pool and must go back through PoolFree, as the destructor
    // does.
    m_text = static_cast<char *>(PoolAllocate(length + 1));
    if (length)
        std::memcpy(m_text, text, length);
    m_text[length] = '\0';
}

CItemText::~CItemText()
{
    PoolFree(m_text);
}

CItemSet::~CItemSet()
{
    Clear();
    m_name.Empty();
    m_readCursor = 0;
    m_deleted = false;
    m_current = this;
}

// Makes a deep copy: items are cloned and child sets copied recursively. The read cursor is
// carried over, but m_current is pointed at this set, since the other's pointer would lead into
// the other's tree.
void CItemSet::Assign(const CItemSet &other)
{
    if (&other == this)
        return;
    m_name = other.m_name;
    m_readCursor = other.m_readCursor;
    m_deleted = other.m_deleted;
    auto &items = const_cast<CList<CItem *> &>(other.m_items);
    for (int32_t i = 0; i < items.GetCount(); ++i)
        m_items.Append(items.ElementAt(i)->Clone());
    auto &children = const_cast<CList<CItemSet *> &>(other.m_children);
    for (int32_t i = 0; i < children.GetCount(); ++i)
        m_children.Append(new CItemSet(*children.ElementAt(i)));
    m_current = this;
}

void CItemSet::Clear()
{
    DeleteElements(m_items);
    DeleteElements(m_children);
}

CItemSet *CItemSet::AddText(const char *text)
{
    m_items.Append(new CItemText(text));
    return this;
}

CItemSet *CItemSet::AddChild(const char *name)
{
    auto *child = new CItemSet(name);
    m_children.Append(child);
    return child;
}

// Also sweeps: children marked deleted are really deleted as the search passes them, while those
// behind the match stay until a later search gets that far. If no child has the name, the set
// itself is returned instead of null, so a caller must compare the result with the set to notice a
// miss.
CItemSet *CItemSet::FindChild(const char *name)
{
    for (int32_t i = 0; i < m_children.GetCount();) {
        CItemSet *child = m_children.ElementAt(i);
        if (child->m_deleted) {
            // The current pointer must be cleared before the child is deleted, or it would dangle.
            if (m_current == child)
                m_current = nullptr;
            DeleteAt(m_children, i);
            continue;
        }
        if (child->m_name == name)
            return child;
        ++i;
    }
    return this;
}

// The cursor moves only when the next item is an integer; otherwise value becomes 0 and the item
// stays for the next call. With the items 7 and "a", the first NextInt gives 7, the second gives
// 0, and NextText then still reads "a".
CItemSet *CItemSet::NextInt(int32_t &value)
{
    CItem *item = m_items.GetAt(m_readCursor);
    if (item && item->Type() == 1) {
        ++m_readCursor;
        value = item->IntValue();
    } else {
        value = 0;
    }
    return this;
}

CItemSet *CItemSet::AddInt(int32_t value)
{
    m_items.Append(new CItemInt(value));
    return this;
}

// Falls back to the set itself when there is no such child, so chained calls never meet null.
CItemSet *CItemSet::ChildAt(int32_t index)
{
    CItemSet *child = m_children.GetAt(index);
    return child ? child : this;
}

// Unlike NextInt, this removes the integer it reads and always looks at the front of the list. A
// first item of another type is left in place and value is 0.
CItemSet *CItemSet::TakeFirstInt(int32_t &value)
{
    CItem *item = m_items.GetAt(0);
    value = 0;
    if (item && item->Type() == 1) {
        value = item->IntValue();
        DeleteAt(m_items, 0);
    }
    return this;
}

CItemSet *CItemSet::TakeFirstText(CString &text)
{
    CItem *item = m_items.GetAt(0);
    text.Empty();
    if (item && item->Type() == 4) {
        text = item->Text();
        DeleteAt(m_items, 0);
    }
    return this;
}

CItemSet *CItemSet::NextText(CString &text)
{
    CItem *item = m_items.GetAt(m_readCursor);
    text.Empty();
    if (item && item->Type() == 4) {
        text = item->Text();
        ++m_readCursor;
    }
    return this;
}

// ---- attributes ----

CAttribute::CAttribute(double x, double y, double height, double angle, int32_t mirror, uint8_t alignment,
                       int32_t font, int32_t kind, int32_t display, const char *name, const char *value,
                       int32_t extra)
    : CNamed(name), m_value(value), m_kind(kind), m_display(display), m_alignment(alignment)
{
    SetX(x);
    SetY(y);
    SetHeight(height);
    SetAngle(angle);
    SetMirror(mirror);
    SetFont(font);
    SetExtra(extra);
}

void CAttribute::Write(CStream &stream)
{
    stream.WriteText(m_name).WriteText(m_value).WriteChar(m_kind).WriteChar(m_display);
    // A display of -1 ends the record here, so a reader must check that field before expecting
    // position, size and font. Attributes made by AddAttribute take this short form.
    if (m_display == -1)
        return;
    stream.WriteDouble(X()).WriteDouble(Y()).WriteDouble(Height()).WriteDouble(Angle());
    stream.WriteInt(Mirror()).WriteChar(m_alignment).WriteChar(Font()).WriteChar(Extra());
}

void CAttributeList::Write(CStream &stream)
{
    stream.WriteInt(GetCount());
    for (int32_t i = 0; i < GetCount(); ++i)
        ElementAt(i)->Write(stream);
}

namespace {

// A null argument means that field is not compared, and with all three null the first attribute
// matches. Kind is passed by pointer so that every integer, 0 included, can be searched for.
CAttribute *FindFirst(CAttributeList &list, const char *name, const char *value, const int32_t *kind)
{
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        CAttribute *attribute = list.ElementAt(i);
        if ((!name || attribute->m_name == name) && (!value || attribute->m_value == value) &&
            (!kind || attribute->m_kind == *kind))
            return attribute;
    }
    return nullptr;
}

} // namespace

CAttribute *CAttributeList::FindByNames(const char *name, const char *value)
{
    return FindFirst(*this, name, value, nullptr);
}

CAttribute *CAttributeList::FindByNamesAndId(const char *name, const char *value, int32_t kind)
{
    return FindFirst(*this, name, value, &kind);
}

CAttribute *CAttributeList::AddAttribute(const char *name, const char *value)
{
    auto *attribute = new CAttribute(0.0, 0.0, 0.0, 0.0, 0, 0, 0, eATTR_PLAIN, -1, name, value, 0);
    Append(attribute);
    return attribute;
}

// Drops attributes of kind eATTR_NONE, counts the rest on top of the inherited numbers, and logs
// each broken rule without stopping. The low bits govern IDs: 0x1 asks for exactly one, 0x4 for at
// most one, 0x2 for none. With rules 0x1, one inherited ID and one in the list make ids 2, which
// logs "More than one ID attribute found".
void CAttributeList::CheckAttributes(CLogger &logger, const char *label, uint32_t rules, int32_t inheritedIds,
                                     int32_t inheritedDevices, int32_t inheritedPinnames)
{
    int32_t ids = inheritedIds, devices = inheritedDevices, pinnames = inheritedPinnames;
    for (int32_t i = 0; i < GetCount();) {
        int32_t kind = ElementAt(i)->m_kind;
        if (kind == eATTR_NONE) {
            RemoveAt(i);
            continue;
        }
        if (kind == eATTR_ID)
            ++ids;
        else if (kind == eATTR_DEVICE)
            ++devices;
        else if (kind == eATTR_PINNAME)
            ++pinnames;
        ++i;
    }
    if ((rules & 0x1) && ids == 0)
        logger.Print(LogError, "%s: No ID Attr defined.", label);
    if ((rules & 0x5) && ids > 1)
        logger.Print(LogError, "%s: More than one ID attribute found", label);
    if ((rules & 0x2) && ids > 0)
        logger.Print(LogError, "%s: No ID attribute allowed", label);
    // Devices may number up to two: 0x8 asks for one or two, 0x20 for at most two, 0x10 for none.
    // For pin names 0x40 asks for exactly one, 0x100 for at most one and 0x80 for none.
    if ((rules & 0x8) && devices == 0)
        logger.Print(LogError, "%s: No device attribute found", label);
    if ((rules & 0x28) && devices > 2)
        logger.Print(LogError, "%s: More than two device attributes found", label);
    if ((rules & 0x10) && devices > 0)
        logger.Print(LogError, "%s: No device attribute allowed", label);
    if ((rules & 0x40) && pinnames == 0)
        logger.Print(LogError, "%s: No pinname attribute found", label);
    if ((rules & 0x140) && pinnames > 1)
        logger.Print(LogError, "%s: More than one pinname attribute found", label);
    if ((rules & 0x80) && pinnames > 0)
        logger.Print(LogError, "%s: No pinname attribute allowed", label);
}

} // namespace Xnf
