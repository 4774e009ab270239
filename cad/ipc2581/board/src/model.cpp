/*
 * Creates, copies and tears down the records of a board held in memory. Each adder allocates one
 * record, appends it to a list and returns the same pointer, so the caller can go on filling in
 * the record that the list holds. Records refer to each other by name, and the adders store those
 * names without looking them up; positions are worked out only when the board is written. The copy
 * constructors take plain fields in the initialiser list and, where a record has child lists to
 * append, do that in the body.
 */
#include <bnfboard/bnffile.h>

#include <cmath>

namespace Xnf {

namespace {

template <typename T>
void CopyElements(COwnedList<T> &target, CList<T *> &source)
{
    // Clearing first makes this a replacement rather than an addition, and it means source must
    // not be the same list as target: its elements would be gone before they were read.
    target.Clear();
    target.AppendAll(source);
}

} // namespace

// Members are listed by hand, so a field added to the class has to be added here too, or copies
// silently miss it.
CBnfLayer::CBnfLayer(const CBnfLayer &other)
    : CNamed(other.m_name), m_used(other.m_used), m_graphic(other.m_graphic), m_type(other.m_type),
      m_number(other.m_number), m_title(other.m_title), m_function(other.m_function), m_items(other.m_items)
{
}

CBnfGraphicPart *CBnfGraphicPart::AddTo(CList<CBnfGraphicPart *> &parts, const char *graphic, const char *layer,
                                        int32_t kind)
{
    auto *part = new CBnfGraphicPart(graphic, layer, kind);
    parts.Append(part);
    return part;
}

CList<CBnfGraphicPart *> &CBnfGraphicPart::CopyList(COwnedList<CBnfGraphicPart> &target,
                                                    CList<CBnfGraphicPart *> &source)
{
    // Copying a list onto itself must do nothing, because CopyElements empties the target before
    // it reads the source.
    if (&target != &source)
        CopyElements(target, source);
    return target;
}

CBnfAttribute::CBnfAttribute(double x, double y, double height, double angle, int32_t mirror, uint8_t alignment,
                             uint8_t font, int32_t kind, int32_t placed, const char *name, const char *value,
                             uint8_t flag, const char *layer)
    : CNamed(name), m_value(value), m_kind(kind), m_placed(placed)
{
    // With nothing but zeros and a null or empty layer there is no need for a CDrawn. The signbit
    // tests are there because -0.0 == 0.0 holds: an x of -0.0 passes the first comparison, but its
    // sign bit makes the whole condition false, so the block is allocated and the sign survives.
    if (x == 0.0 && y == 0.0 && height == 0.0 && angle == 0.0 && mirror == 0 && alignment == 0 && font == 0 &&
        flag == 0 && (!layer || !*layer) && !std::signbit(x) && !std::signbit(y) && !std::signbit(height) &&
        !std::signbit(angle))
        return;
    // The values are matched to CDrawn by position, so their order must follow its declaration.
    m_drawn = new CDrawn{{}, x, y, height, angle, mirror, alignment, font, flag, CString(layer)};
}

// The copy gets a CDrawn of its own, or none if the other has none, so the two attributes do not
// share one block.
CBnfAttribute::CBnfAttribute(const CBnfAttribute &other)
    : CNamed(other.m_name), m_value(other.m_value), m_kind(other.m_kind), m_placed(other.m_placed),
      m_drawn(other.m_drawn ? new CDrawn(*other.m_drawn) : nullptr)
{
}

const CString &CBnfAttribute::Layer() const
{
    // The result is a reference, so the empty case needs a string that outlives the call; a local
    // one would dangle.
    static const CString kNone;
    return m_drawn ? m_drawn->layer : kNone;
}

CBnfAttribute *CBnfAttribute::AddTo(CList<CBnfAttribute *> &list, double x, double y, double height, double angle,
                                    int32_t mirror, uint8_t alignment, uint8_t font, int32_t kind, int32_t placed,
                                    const char *name, const char *value, uint8_t flag, const char *layer)
{
    auto *attribute = new CBnfAttribute(x, y, height, angle, mirror, alignment, font, kind, placed, name, value, flag,
                                        layer);
    list.Append(attribute);
    return attribute;
}

CBnfAttribute *CBnfAttribute::AddTo(CList<CBnfAttribute *> &list, const char *name, const char *value)
{
    // Placement is all zeros with a null layer, so the constructor returns before it allocates a
    // CDrawn. The kind is 1 and placed is -1.
    return AddTo(list, 0, 0, 0, 0, 0, 0, 0, 1, -1, name, value, 0, nullptr);
}

CBnfAttribute *CBnfAttribute::Find(CList<CBnfAttribute *> &list, const char *name, const char *value, int32_t kind)
{
    // The kind goes by address so that every value, 0 included, is a real condition; a null
    // pointer stands for any kind.
    return FindFirst(list, name, value, &kind);
}

CBnfAttribute *CBnfAttribute::Find(CList<CBnfAttribute *> &list, const char *name, const char *value)
{
    return FindFirst(list, name, value, nullptr);
}

// A null name, value or kind leaves that condition out, and the ones given must all hold. The
// first match in list order wins; an empty list or no match gives null.
CBnfAttribute *CBnfAttribute::FindFirst(CList<CBnfAttribute *> &list, const char *name, const char *value,
                                        const int32_t *kind)
{
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        CBnfAttribute *attribute = list.ElementAt(i);
        if ((!name || attribute->m_name == name) && (!value || attribute->m_value == value) &&
            (!kind || attribute->m_kind == *kind))
            return attribute;
    }
    return nullptr;
}

CBnfPin::CBnfPin(const CBnfPin &other)
    : CNamed(other.m_name), m_padstack(other.m_padstack), m_x(other.m_x), m_y(other.m_y),
      m_rotation(other.m_rotation), m_mirror(other.m_mirror), m_absolute(other.m_absolute), m_scale(other.m_scale),
      m_items(other.m_items)
{
    // The cast is needed because the source lists are handed on as non-const.
    auto &source = const_cast<CBnfPin &>(other);
    // Get() is called on the copy only when there are parts to add, so a pin without parts leaves
    // its m_parts alone.
    if (source.m_parts.GetCount() > 0)
        m_parts.Get().AppendAll(source.m_parts);
    if (source.m_secondParts.GetCount() > 0)
        m_secondParts.Get().AppendAll(source.m_secondParts);
    m_attributes.AppendAll(source.m_attributes);
}

// m_owner is taken over unchanged, so a copy meant for another owner must have it set afterwards.
CBnfComponent::CBnfComponent(const CBnfComponent &other)
    : CNamed(other.m_name), m_owner(other.m_owner), m_code(other.m_code), m_x(other.m_x), m_y(other.m_y),
      m_rotation(other.m_rotation), m_mirror(other.m_mirror), m_scale(other.m_scale), m_bottom(other.m_bottom),
      m_items(other.m_items)
{
    auto &source = const_cast<CBnfComponent &>(other);
    m_packageParts.AppendAll(source.m_packageParts);
    m_boardParts.AppendAll(source.m_boardParts);
    m_attributes.AppendAll(source.m_attributes);
    m_pins.AppendAll(source.m_pins);
}

CBnfPin *CBnfComponent::AddPin(CList<CBnfPin *> &pins, const char *name, const char *padstack, double x, double y,
                               double rotation)
{
    auto *pin = new CBnfPin(name, padstack, x, y, rotation);
    pins.Append(pin);
    return pin;
}

CBnfComponentList *CBnfComponent::CopyList(CBnfComponentList &source)
{
    auto *copy = new CBnfComponentList(source.m_owner);
    copy->AppendAll(source);
    // Every element in the new list ends up with the list's owner, whatever owner it carried
    // before. The list itself is handed to the caller.
    for (int32_t i = 0; i < copy->GetCount(); ++i)
        copy->ElementAt(i)->m_owner = source.m_owner;
    return copy;
}

CBnfNetGraphic::CBnfNetGraphic(const CBnfNetGraphic &other)
    : CGraphic(other), m_code(other.m_code), m_layer(other.m_layer)
{
    // An invalid box is neither read nor passed on.
    if (other.BoxValid())
        SetBox(const_cast<CBnfNetGraphic &>(other).GetBox());
}

CBnfPinRef *CBnfNet::AddPinRef(CBnfNet *net, const char *component, const char *pin)
{
    auto *reference = new CBnfPinRef(component, pin);
    net->m_pinRefs.Append(reference);
    return reference;
}

CBnfNetGraphic *CBnfNet::AddNetGraphic(CList<CBnfNetGraphic *> &list, const char *name, const char *layer)
{
    auto *graphic = new CBnfNetGraphic(name, layer);
    list.Append(graphic);
    return graphic;
}

CBnfVia *CBnfNet::AddVia(CBnfNet *net, const char *padstack, double x, double y, double rotation, int32_t mirror,
                         double scale)
{
    auto *via = new CBnfVia(padstack, x, y, rotation, mirror, scale);
    net->m_vias.Append(via);
    return via;
}

CBnfFile::CBnfFile() = default;

CBnfFile::~CBnfFile()
{
    // Clearing by hand fixes the order, from the records that refer to others down to the layers,
    // instead of leaving it to the order in which the members are declared.
    m_nets.Clear();
    m_components.Clear();
    m_padstacks.Clear();
    m_graphics.Clear();
    m_layers.Clear();
    m_stream.Close();
}

CGraphic *CBnfFile::AddGraphic(const char *name)
{
    auto *graphic = new CGraphic(name);
    m_graphics.Append(graphic);
    return graphic;
}

CBnfLayer *CBnfFile::AddLayer(const char *name, int32_t type, int32_t number, const char *title)
{
    auto *layer = new CBnfLayer(name, type, number, title);
    m_layers.Append(layer);
    return layer;
}

CBnfLayer *CBnfFile::AddLayerCopy(const CBnfLayer *layer)
{
    // A null layer adds nothing and gives null. A copy keeps its name, so a layer copied within
    // one file shares a name with the original, and look-ups by name answer with the earlier one.
    if (!layer)
        return nullptr;
    auto *copy = new CBnfLayer(*layer);
    m_layers.Append(copy);
    return copy;
}

CBnfPadstack *CBnfFile::AddPadstack(const char *name)
{
    auto *padstack = new CBnfPadstack(name);
    m_padstacks.Append(padstack);
    return padstack;
}

CBnfComponent *CBnfFile::AddComponent(const char *name)
{
    // The component keeps a pointer back to this file, as a net does, so neither may be used after
    // the file is gone.
    auto *component = new CBnfComponent(name, this);
    m_components.Append(component);
    return component;
}

CBnfNet *CBnfFile::AddNet(const char *name)
{
    auto *net = new CBnfNet(name, this);
    m_nets.Append(net);
    return net;
}

CString CBnfFile::Timestamp()
{
    return FileTimestamp();
}

} // namespace Xnf
