// The board integrity check and the clearance passes.
#include "lookups.h"

namespace Xnf {

namespace {

const char kProgress[] = "|/-\\";

// "Component(\"U1\")" and the like.
CString Owner(const char *word, const CString &name, bool quoted)
{
    CString text(word);
    text += quoted ? "(\"" : "(";
    text += name;
    text += quoted ? "\")" : ")";
    return text;
}

// The owner a message names ("Component(\"U1\"),Pin(\"3\")"), spelt only when a message needs it:
// the check passes every record, and almost none has anything to report.
class OwnerText {
public:
    OwnerText(const char *word, const CString &name, bool quoted) : m_first{word, &name, quoted} {}
    // The outer owner, a comma, then this one.
    OwnerText(const OwnerText &outer, const char *word, const CString &name, bool quoted)
        : m_first(outer.m_first), m_second{word, &name, quoted}, m_nested(true)
    {
    }
    const char *c_str() const
    {
        if (m_text.IsEmpty()) {
            m_text = Owner(m_first.word, *m_first.name, m_first.quoted);
            if (m_nested)
                m_text = m_text + "," + Owner(m_second.word, *m_second.name, m_second.quoted);
        }
        return m_text.c_str();
    }

private:
    struct Piece {
        const char *word = "";
        const CString *name = nullptr;
        bool quoted = false;
    };
    Piece m_first, m_second;
    bool m_nested = false;
    mutable CString m_text;
};

bool Overlap(const CBox &a, const CBox &b)
{
    double dx = a.cx > b.cx ? a.cx - b.cx : b.cx - a.cx;
    double dy = a.cy > b.cy ? a.cy - b.cy : b.cy - a.cy;
    return dx <= (a.width + b.width) / 2 && dy <= (a.height + b.height) / 2;
}

bool IsCopperKind(const CDrawing *drawing)
{
    int32_t type = drawing->TypeId();
    return type == eXNF_CIRCLE || type == eXNF_POLY || type == eXNF_BEZIER || type == eXNF_RECT;
}

using Lookups = CBoardLookups;

struct Placement {
    double x, y, rotation;
    int32_t mirror;
    double scale;
};

class Checker {
public:
    explicit Checker(CBnfFile &file) : m_file(file), m_log(file.GetLogger()) {}
    void Run(Lookups &look);

private:
    void TagPart(Lookups &look, CBnfGraphicPart &part);
    void TagParts(Lookups &look, CList<CBnfGraphicPart *> &parts);
    void TagParts(Lookups &look, CPartsOnUse &parts)
    {
        if (parts.GetCount() > 0)
            TagParts(look, parts.Get());
    }
    void TagAttributes(Lookups &look, CList<CBnfAttribute *> &attributes);
    void CheckParts(Lookups &look, CBnfPartList &parts, const OwnerText &owner);
    void CheckParts(Lookups &look, CPartsOnUse &parts, const OwnerText &owner)
    {
        if (parts.GetCount() > 0)
            CheckParts(look, parts.Get(), owner);
    }
    void CheckAttributes(Lookups &look, CBnfAttributeList &attributes, const OwnerText &owner, uint32_t rules);
    void Progress(int32_t index, int &turn);
    void ViaClearances(Lookups &look);
    void ComponentClearances(Lookups &look);
    void Place(Lookups &look, CBnfGraphicPart &part, std::initializer_list<Placement> placements);

    CBnfFile &m_file;
    CLogger &m_log;
};

void Checker::TagPart(Lookups &look, CBnfGraphicPart &part)
{
    CGraphic *graphic = look.graphics.Find(part.m_graphic);
    CBnfLayer *layer = look.layers.Find(part.m_layer);
    if (graphic && layer) {
        graphic->m_used = true;
        layer->m_used = true;
    }
}

void Checker::TagParts(Lookups &look, CList<CBnfGraphicPart *> &parts)
{
    for (int32_t i = 0; i < parts.GetCount(); ++i)
        TagPart(look, *parts.ElementAt(i));
}

void Checker::TagAttributes(Lookups &look, CList<CBnfAttribute *> &attributes)
{
    for (int32_t i = 0; i < attributes.GetCount(); ++i) {
        if (CBnfLayer *layer = look.layers.Find(attributes.ElementAt(i)->Layer()))
            layer->m_used = true;
    }
}

void Checker::CheckParts(Lookups &look, CBnfPartList &parts, const OwnerText &owner)
{
    for (int32_t i = 0; i < parts.GetCount();) {
        CBnfGraphicPart &part = *parts.ElementAt(i);
        bool layer = look.layers.Find(part.m_layer) != nullptr;
        bool graphic = look.graphics.Find(part.m_graphic) != nullptr;
        if (!layer)
            m_log.Print(LogError, "%s: Layer (\"%s\") not found", owner.c_str(), part.m_layer.c_str());
        if (!graphic)
            m_log.Print(LogDebug, "%s: Graphic (\"%s\") not found", owner.c_str(), part.m_graphic.c_str());
        if (layer && graphic) {
            ++i;
            continue;
        }
        m_log.Print(LogDebug, "%s: Graphic Part (\"%s\",\"%s\") removed", owner.c_str(), part.m_layer.c_str(),
                    part.m_graphic.c_str());
        parts.DeleteAt(i);
    }
}

void Checker::CheckAttributes(Lookups &look, CBnfAttributeList &attributes, const OwnerText &owner, uint32_t rules)
{
    int ids = 0, devices = 0, pinnames = 0;
    for (int32_t i = 0; i < attributes.GetCount();) {
        CBnfAttribute &attribute = *attributes.ElementAt(i);
        if (attribute.IsPlaced() && !look.layers.Find(attribute.Layer())) {
            attribute.m_placed = -1;
            m_log.Print(LogError, "%s: Layer(\"%s\") not found", owner.c_str(), attribute.Layer().c_str());
        }
        if (attribute.m_kind == 0) {
            attributes.DeleteAt(i);
            continue;
        }
        ids += attribute.m_kind == 2;
        devices += attribute.m_kind == 3;
        pinnames += attribute.m_kind == 4;
        ++i;
    }
    if ((rules & 0x01) && ids == 0)
        m_log.Print(LogError, "%s: No ID attribute found", owner.c_str());
    if ((rules & 0x05) && ids >= 2)
        m_log.Print(LogError, "%s: More than one ID attribute found", owner.c_str());
    if ((rules & 0x02) && ids > 0)
        m_log.Print(LogError, "%s: No ID attribute allowed", owner.c_str());
    if ((rules & 0x08) && devices == 0)
        m_log.Print(LogError, "%s: No device attribute found", owner.c_str());
    if ((rules & 0x10) && devices > 0)
        m_log.Print(LogError, "%s: No device attribute allowed", owner.c_str());
    if ((rules & 0x40) && pinnames == 0)
        m_log.Print(LogError, "%s: No pinname attribute found", owner.c_str());
    if ((rules & 0x140) && pinnames >= 2)
        m_log.Print(LogError, "%s: More than one pinname attribute found", owner.c_str());
    if ((rules & 0x80) && pinnames > 0)
        m_log.Print(LogError, "%s: No pinname attribute allowed", owner.c_str());
}

void Checker::Progress(int32_t index, int &turn)
{
    if (index % 20 == 0)
        m_log.Print(LogProgress, "%c", kProgress[turn++ % 4]);
}

void Checker::Place(Lookups &look, CBnfGraphicPart &part, std::initializer_list<Placement> placements)
{
    CGraphic *graphic = look.graphics.Find(part.m_graphic);
    if (!graphic)
        return;
    CGraphic copy(*graphic);
    for (const Placement &p : placements)
        copy.Transform(p.x, p.y, p.rotation, p.mirror, p.scale);
    copy.GetBox();
    m_file.AddClearance(copy, part.m_layer.c_str());
    ++m_file.m_clearanceCount;
}

void Checker::ViaClearances(Lookups &look)
{
    m_log.Print(LogLog, "Processing clearance pads from vias");
    int turn = 0;
    for (int32_t n = 0; n < m_file.m_nets.GetCount(); ++n) {
        m_file.m_currentNet = n;
        Progress(n, turn);
        CBnfNet &net = *m_file.m_nets.ElementAt(n);
        for (int32_t v = 0; v < net.m_vias.GetCount(); ++v) {
            CBnfVia &via = *net.m_vias.ElementAt(v);
            CBnfPadstack *padstack = look.padstacks.Find(via.m_padstack);
            if (!padstack)
                continue;
            for (int32_t p = 0; p < padstack->m_parts.GetCount(); ++p) {
                CBnfGraphicPart &part = *padstack->m_parts.ElementAt(p);
                if (part.m_kind == ePART_CLEARANCE)
                    Place(look, part, {{via.m_x, via.m_y, via.m_rotation, via.m_mirror, via.m_scale}});
            }
        }
    }
}

void Checker::ComponentClearances(Lookups &look)
{
    m_log.Print(LogLog, "Processing clearance pads from component pins");
    int turn = 0;
    for (int32_t n = 0; n < m_file.m_components.GetCount(); ++n) {
        m_file.m_currentComponent = n;
        Progress(n, turn);
        CBnfComponent &component = *m_file.m_components.ElementAt(n);
        Placement placed{component.m_x, component.m_y, component.m_rotation, component.m_mirror, component.m_scale};
        for (int32_t i = 0; i < component.m_packageParts.GetCount();) {
            CBnfGraphicPart &part = *component.m_packageParts.ElementAt(i);
            if (part.m_kind != ePART_CLEARANCE) {
                ++i;
                continue;
            }
            Place(look, part, {placed});
            component.m_packageParts.DeleteAt(i);
        }
        for (int32_t i = 0; i < component.m_boardParts.GetCount();) {
            CBnfGraphicPart &part = *component.m_boardParts.ElementAt(i);
            if (part.m_kind != ePART_CLEARANCE) {
                ++i;
                continue;
            }
            Place(look, part, {});
            component.m_boardParts.DeleteAt(i);
        }
        for (int32_t p = 0; p < component.m_pins.GetCount(); ++p) {
            CBnfPin &pin = *component.m_pins.ElementAt(p);
            CBnfPadstack *padstack = look.padstacks.Find(pin.m_padstack);
            if (!padstack)
                continue;
            Placement own{pin.m_x, pin.m_y, pin.m_rotation, pin.m_mirror, pin.m_scale};
            for (int32_t i = 0; i < padstack->m_parts.GetCount(); ++i) {
                CBnfGraphicPart &part = *padstack->m_parts.ElementAt(i);
                if (part.m_kind != ePART_CLEARANCE)
                    continue;
                if (pin.m_absolute)
                    Place(look, part, {own});
                else
                    Place(look, part, {own, placed});
            }
        }
    }
}

void Checker::Run(Lookups &look)
{
    m_log.Print(LogLog, "Starting integrity check");

    m_log.Print(LogLog, "Tagging objects used by Components");
    for (int32_t c = 0; c < m_file.m_components.GetCount(); ++c) {
        m_file.m_currentComponent = c;
        CBnfComponent &component = *m_file.m_components.ElementAt(c);
        TagParts(look, component.m_packageParts);
        TagParts(look, component.m_boardParts);
        TagAttributes(look, component.m_attributes);
        for (int32_t p = 0; p < component.m_pins.GetCount(); ++p) {
            CBnfPin &pin = *component.m_pins.ElementAt(p);
            TagAttributes(look, pin.m_attributes);
            if (CBnfPadstack *padstack = look.padstacks.Find(pin.m_padstack))
                padstack->m_used = true;
            else if (!pin.m_padstack.IsEmpty())
                m_log.Print(LogError, "Component(\"%s\"),Pin(\"%s\"): Padstack (\"%s\") not found",
                            component.m_name.c_str(), pin.m_name.c_str(), pin.m_padstack.c_str());
            TagParts(look, pin.m_parts);
            TagParts(look, pin.m_secondParts);
        }
    }

    m_log.Print(LogLog, "Tagging objects used by Nets");
    for (int32_t n = 0; n < m_file.m_nets.GetCount(); ++n) {
        m_file.m_currentNet = n;
        CBnfNet &net = *m_file.m_nets.ElementAt(n);
        for (int32_t g = 0; g < net.m_netGraphics.GetCount(); ++g) {
            if (CBnfLayer *layer = look.layers.Find(net.m_netGraphics.ElementAt(g)->m_layer))
                layer->m_used = true;
        }
        for (int32_t v = 0; v < net.m_vias.GetCount(); ++v) {
            CBnfVia &via = *net.m_vias.ElementAt(v);
            if (CBnfPadstack *padstack = look.padstacks.Find(via.m_padstack))
                padstack->m_used = true;
            else
                m_log.Print(LogError, "Net (\"%s\"): Padstack (\"%s\") from via not found", net.m_name.c_str(),
                            via.m_padstack.c_str());
        }
    }

    if (m_file.m_clearancesEnabled) {
        ViaClearances(look);
        ComponentClearances(look);
        m_log.Print(LogLog, "Total clearances processed: %d", m_file.m_clearanceCount);
    } else {
        m_log.Print(LogLog, "No clearances processed (disabled)");
    }

    for (int32_t i = 0; i < m_file.m_padstacks.GetCount();) {
        CBnfPadstack &padstack = *m_file.m_padstacks.ElementAt(i);
        if (padstack.m_used) {
            ++i;
            continue;
        }
        m_log.Print(LogDebug, "Padstack (\"%s\"): Removed (not used)", padstack.m_name.c_str());
        m_file.m_padstacks.DeleteAt(i);
    }

    m_log.Print(LogLog, "Tagging objects used by Padstacks");
    for (int32_t i = 0; i < m_file.m_padstacks.GetCount(); ++i)
        TagParts(look, m_file.m_padstacks.ElementAt(i)->m_parts);

    for (int32_t i = 0; i < m_file.m_padstacks.GetCount(); ++i) {
        CBnfPartList &parts = m_file.m_padstacks.ElementAt(i)->m_parts;
        for (int32_t p = 0; p < parts.GetCount();) {
            if (parts.ElementAt(p)->m_kind == ePART_CLEARANCE)
                parts.DeleteAt(p);
            else
                ++p;
        }
    }

    for (int32_t n = 0; n < m_file.m_nets.GetCount(); ++n) {
        CBnfNet &net = *m_file.m_nets.ElementAt(n);
        net.m_netGraphics.AppendAll(net.m_pending);
        net.m_pending.Clear();
    }

    for (int32_t i = 0; i < m_file.m_layers.GetCount(); ++i) {
        CBnfLayer &layer = *m_file.m_layers.ElementAt(i);
        if (layer.m_graphic.GetCount() > 0)
            layer.m_used = true;
    }

    m_log.Print(LogLog, "Checking Layers");
    for (int32_t i = 0; i < m_file.m_layers.GetCount();) {
        CBnfLayer &layer = *m_file.m_layers.ElementAt(i);
        if (layer.m_used) {
            ++i;
            continue;
        }
        m_log.Print(LogDebug, "Layer (\"%s\"): Removed (not used)", layer.m_name.c_str());
        m_file.m_layers.DeleteAt(i);
    }
    for (int32_t i = 0; i < m_file.m_layers.GetCount(); ++i) {
        CBnfLayer &layer = *m_file.m_layers.ElementAt(i);
        if (layer.m_type < 1 || layer.m_type > 5) {
            m_log.Print(LogError, "Layer(\"%s\"): Illegal Type", layer.m_title.c_str());
            layer.m_type = 2;
        }
        layer.m_graphic.RemoveInvalid();
    }

    m_log.Print(LogLog, "Checking Graphics");
    for (int32_t i = 0; i < m_file.m_graphics.GetCount();) {
        CGraphic &graphic = *m_file.m_graphics.ElementAt(i);
        graphic.RemoveInvalid();
        if (graphic.GetCount() > 0)
            ++i;
        else
            m_file.m_graphics.DeleteAt(i);
    }

    // Layers and graphics may have lost records (the check adds none): look them up afresh then.
    look.layers.Refresh(m_file.m_layers);
    look.graphics.Refresh(m_file.m_graphics);
    m_log.Print(LogLog, "Checking Padstacks");
    for (int32_t i = 0; i < m_file.m_padstacks.GetCount();) {
        CBnfPadstack &padstack = *m_file.m_padstacks.ElementAt(i);
        CheckParts(look, padstack.m_parts, OwnerText("Padstack", padstack.m_name, false));
        if (padstack.m_parts.GetCount() > 0) {
            ++i;
            continue;
        }
        m_log.Print(LogDebug, "Padstack (\"%s\"): Removed (no pads inside)", padstack.m_name.c_str());
        m_file.m_padstacks.DeleteAt(i);
    }

    // So may the padstacks; components are never removed.
    look.padstacks.Refresh(m_file.m_padstacks);
    m_log.Print(LogLog, "Checking Components");
    look.recorded = false;
    look.pinPadstacks.clear();
    look.pinRefPositions.clear();
    // Sized once: grown step by step, each step would copy the positions into fresh memory.
    size_t pins = 0, references = 0;
    for (int32_t c = 0; c < m_file.m_components.GetCount(); ++c)
        pins += static_cast<size_t>(m_file.m_components.ElementAt(c)->m_pins.GetCount());
    for (int32_t n = 0; n < m_file.m_nets.GetCount(); ++n)
        references += static_cast<size_t>(m_file.m_nets.ElementAt(n)->m_pinRefs.GetCount());
    look.pinPadstacks.reserve(pins);
    look.pinRefPositions.reserve(2 * references);
    for (int32_t c = 0; c < m_file.m_components.GetCount(); ++c) {
        m_file.m_currentComponent = c;
        CBnfComponent &component = *m_file.m_components.ElementAt(c);
        CheckAttributes(look, component.m_attributes, OwnerText("Component", component.m_name, true), 0xA1);
        const OwnerText partOwner("Component", component.m_name, false);
        CheckParts(look, component.m_packageParts, partOwner);
        CheckParts(look, component.m_boardParts, partOwner);
        for (int32_t p = 0; p < component.m_pins.GetCount(); ++p) {
            CBnfPin &pin = *component.m_pins.ElementAt(p);
            const OwnerText pinOwner(OwnerText("Component", component.m_name, true), "Pin", pin.m_name, true);
            CheckAttributes(look, pin.m_attributes, pinOwner, 0x111);
            int32_t padstack = -1;
            const bool found = look.padstacks.Find(pin.m_padstack, padstack) != nullptr;
            look.pinPadstacks.push_back(padstack);
            if (!found && !pin.m_padstack.IsEmpty())
                m_log.Print(LogDebug, "Component(\"%s\"),Pin(\"%s\"): Padstack(\"%s\") not found",
                            component.m_name.c_str(), pin.m_name.c_str(), pin.m_padstack.c_str());
            const OwnerText pinPartOwner(partOwner, "Pin", pin.m_name, false);
            CheckParts(look, pin.m_parts, pinPartOwner);
            CheckParts(look, pin.m_secondParts, pinPartOwner);
        }
    }

    m_log.Print(LogLog, "Checking Nets");
    for (int32_t n = 0; n < m_file.m_nets.GetCount(); ++n) {
        m_file.m_currentNet = n;
        CBnfNet &net = *m_file.m_nets.ElementAt(n);
        const OwnerText owner("Net", net.m_name, true);
        for (int32_t g = 0; g < net.m_netGraphics.GetCount(); ++g) {
            CBnfNetGraphic &graphic = *net.m_netGraphics.ElementAt(g);
            graphic.RemoveInvalid();
            if (!look.layers.Find(graphic.m_layer))
                m_log.Print(LogError, "%s: Layer(\"%s\") not found", owner.c_str(), graphic.m_layer.c_str());
        }
        for (int32_t r = 0; r < net.m_pinRefs.GetCount();) {
            CBnfPinRef &reference = *net.m_pinRefs.ElementAt(r);
            int32_t position = -1, pin = -1;
            CBnfComponent *component = look.components.Find(reference.m_component, position);
            if (!component) {
                m_log.Print(LogError, "Net(\"%s\"): Component(\"%s\") not found", net.m_name.c_str(),
                            reference.m_component.c_str());
            } else if ((pin = look.pins.IndexOf(component->m_pins, reference.m_pin.c_str())) < 0) {
                m_log.Print(LogError, "Net(\"%s\"): Component(\"%s\"),Pin(\"%s\") not found", net.m_name.c_str(),
                            reference.m_component.c_str(), reference.m_pin.c_str());
            } else {
                look.pinRefPositions.push_back(position);
                look.pinRefPositions.push_back(pin);
                ++r;
                continue;
            }
            net.m_pinRefs.DeleteAt(r);
        }
        for (int32_t v = 0; v < net.m_vias.GetCount();) {
            CBnfVia &via = *net.m_vias.ElementAt(v);
            if (look.padstacks.Find(via.m_padstack)) {
                ++v;
                continue;
            }
            m_log.Print(LogError, "Net(\"%s\"): Padstack (\"%s\") for via not found", net.m_name.c_str(),
                        via.m_padstack.c_str());
            net.m_vias.DeleteAt(v);
        }
        CheckAttributes(look, net.m_attributes, owner, 0x91);
    }

    m_log.Print(LogLog, "Removing unused Graphics");
    for (int32_t i = 0; i < m_file.m_graphics.GetCount();) {
        if (m_file.m_graphics.ElementAt(i)->m_used)
            ++i;
        else
            m_file.m_graphics.DeleteAt(i);
    }

    look.Refresh(m_file);
    look.recorded = true;
    m_log.Print(LogLog, "Finished integrity check");
    m_file.m_checked = true;
}

} // namespace

void CheckWith(CBnfFile &file, CBoardLookups &look)
{
    Checker(file).Run(look);
}

void CBnfFile::CheckIntegrity()
{
    CBoardLookups look(*this);
    CheckWith(*this, look);
}

void CBnfFile::AddClearance(CGraphic &clearance, const char *layer)
{
    const CBox box = clearance.GetBox();
    const CPoint corners[4] = {{box.cx - box.width / 2, box.cy + box.height / 2},
                               {box.cx - box.width / 2, box.cy - box.height / 2},
                               {box.cx + box.width / 2, box.cy + box.height / 2},
                               {box.cx + box.width / 2, box.cy - box.height / 2}};
    auto containsCorner = [&](CDrawing *drawing) {
        for (const CPoint &corner : corners) {
            if (drawing->HitTest(corner))
                return true;
        }
        return false;
    };
    for (int32_t n = 0; n < m_nets.GetCount(); ++n) {
        CBnfNet &net = *m_nets.ElementAt(n);
        for (int32_t g = 0; g < net.m_netGraphics.GetCount(); ++g) {
            CBnfNetGraphic &copper = *net.m_netGraphics.ElementAt(g);
            if (!(copper.m_layer == layer) || !Overlap(copper.GetBox(), box))
                continue;
            for (int32_t k = 0; k < copper.GetCount(); ++k) {
                CDrawing *drawing = copper.DrawingAt(k);
                if (drawing->TypeId() == eXNF_SHAPE) {
                    auto *shape = static_cast<CShape *>(drawing);
                    for (int32_t o = 0; o < shape->m_outlines.GetCount(); ++o) {
                        CDrawing *outline = shape->m_outlines.DrawingAt(o);
                        if (outline->IsFilled() && IsCopperKind(outline) && containsCorner(outline))
                            shape->m_cutouts.AddCopies(&clearance);
                    }
                } else if (IsCopperKind(drawing) && drawing->IsFilled() && containsCorner(drawing)) {
                    auto *shape = new CShape;
                    shape->m_outlines.Add(copper.RemoveAt(k));
                    shape->m_cutouts.AddCopies(&clearance);
                    copper.InsertAt(k, shape);
                }
            }
        }
    }
}

} // namespace Xnf
