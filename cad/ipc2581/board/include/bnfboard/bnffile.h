// The board model of a Bnf file: layers, graphics, padstacks, components with pins, and nets, all
// referring to one another by name, rooted in the file object that checks the model and writes it.
//
// Names are resolved only by the check and the writer: every reference becomes the position of the
// first record of that exact name in its list (-1 when there is none).
#ifndef BNFBOARD_BNFFILE_H
#define BNFBOARD_BNFFILE_H

#include <xnf/graphic.h>
#include <xnf/logger.h>
#include <xnf/stream.h>
#include <xnf/xstring.h>

#include <cstdint>

namespace Xnf {

class CBnfFile;

// An item set made on first use: the converter gives items to few records of a kind, and an empty set
// is a hundred bytes in every pin, pad and padstack of a board.
using CItemsOnUse = COnUse<CItemSet>;

class CBnfLayer : public CNamed {
public:
    CBnfLayer(const char *name, int32_t type, int32_t number, const char *title)
        : CNamed(name), m_type(type), m_number(number), m_title(title)
    {
    }
    CBnfLayer(const CBnfLayer &other);
    CBnfLayer &operator=(const CBnfLayer &) = delete;

    CItemSet &Items() { return m_items.Get(); }

    bool m_used = false;
    CGraphic m_graphic;
    int32_t m_type;
    int32_t m_number;
    CString m_title;
    CString m_function{"<UNKNOWN>"};

private:
    CItemsOnUse m_items;
};

enum : int32_t { ePART_NORMAL = 1, ePART_CLEARANCE = 2 };

// A named graphic placed on a named layer.
class CBnfGraphicPart : public CPooled {
public:
    CBnfGraphicPart(const char *graphic, const char *layer, int32_t kind)
        : m_graphic(graphic), m_layer(layer), m_kind(kind)
    {
    }
    CBnfGraphicPart(const CBnfGraphicPart &other)
        : m_graphic(other.m_graphic), m_layer(other.m_layer), m_kind(other.m_kind), m_items(other.m_items)
    {
    }
    CBnfGraphicPart &operator=(const CBnfGraphicPart &) = delete;

    static CBnfGraphicPart *AddTo(CList<CBnfGraphicPart *> &parts, const char *graphic, const char *layer,
                                  int32_t kind);
    // Empties the target and refills it with deep copies of the source's parts; answers the target.
    static CList<CBnfGraphicPart *> &CopyList(COwnedList<CBnfGraphicPart> &target, CList<CBnfGraphicPart *> &source);

    CItemSet &Items() { return m_items.Get(); }

    CString m_graphic;
    CString m_layer;
    int32_t m_kind;

private:
    CItemsOnUse m_items;
};

using CBnfPartList = COwnedList<CBnfGraphicPart>;

// A part list made on first use: most pins of a board have no parts of their own (their pads are in
// their padstacks). Counting an unmade list answers 0 and makes nothing; using it as a list makes it.
class CPartsOnUse {
public:
    CPartsOnUse() = default;
    CPartsOnUse(const CPartsOnUse &) = delete;
    CPartsOnUse &operator=(const CPartsOnUse &) = delete;
    ~CPartsOnUse() { delete m_held; }

    CBnfPartList &Get()
    {
        if (!m_held)
            m_held = new CHeld;
        return m_held->list;
    }
    operator CBnfPartList &() { return Get(); }
    operator CList<CBnfGraphicPart *> &() { return Get(); }
    int32_t GetCount() const { return m_held ? m_held->list.GetCount() : 0; }
    CBnfGraphicPart *&ElementAt(int32_t index) { return Get().ElementAt(index); }

private:
    struct CHeld : CPooled {
        CBnfPartList list;
    };
    CHeld *m_held = nullptr;
};

class CBnfPadstack : public CNamed {
public:
    explicit CBnfPadstack(const char *name) : CNamed(name) {}
    CBnfPadstack(const CBnfPadstack &) = delete;
    CBnfPadstack &operator=(const CBnfPadstack &) = delete;

    CItemSet &Items() { return m_items.Get(); }

    CBnfPartList m_parts;
    bool m_used = false;

private:
    CItemsOnUse m_items;
};

// A name-value pair that may also be drawn as text on a layer. Where and how it is drawn is kept in
// a record of its own, made only when some of it differs from nothing (0 and no layer): most
// attributes of a board (the ID of every pin and net) are never drawn.
class CBnfAttribute : public CNamed {
public:
    CBnfAttribute(double x, double y, double height, double angle, int32_t mirror, uint8_t alignment, uint8_t font,
                  int32_t kind, int32_t placed, const char *name, const char *value, uint8_t flag, const char *layer);
    CBnfAttribute(const CBnfAttribute &other);
    CBnfAttribute &operator=(const CBnfAttribute &) = delete;
    ~CBnfAttribute() { delete m_drawn; }

    static CBnfAttribute *AddTo(CList<CBnfAttribute *> &list, double x, double y, double height, double angle,
                                int32_t mirror, uint8_t alignment, uint8_t font, int32_t kind, int32_t placed,
                                const char *name, const char *value, uint8_t flag, const char *layer);
    // Kind 1, not placed, placement 0.
    static CBnfAttribute *AddTo(CList<CBnfAttribute *> &list, const char *name, const char *value);
    // First attribute whose name and value equal the texts (null matches any) and, in the first form,
    // whose kind equals the kind.
    static CBnfAttribute *Find(CList<CBnfAttribute *> &list, const char *name, const char *value, int32_t kind);
    static CBnfAttribute *Find(CList<CBnfAttribute *> &list, const char *name, const char *value);

    bool IsPlaced() const { return m_placed != -1; }
    double X() const { return m_drawn ? m_drawn->x : 0.0; }
    double Y() const { return m_drawn ? m_drawn->y : 0.0; }
    double Height() const { return m_drawn ? m_drawn->height : 0.0; }
    double Angle() const { return m_drawn ? m_drawn->angle : 0.0; }
    int32_t Mirror() const { return m_drawn ? m_drawn->mirror : 0; }
    uint8_t Alignment() const { return m_drawn ? m_drawn->alignment : 0; }
    uint8_t Font() const { return m_drawn ? m_drawn->font : 0; }
    uint8_t Flag() const { return m_drawn ? m_drawn->flag : 0; }
    const CString &Layer() const;

    CString m_value;
    int32_t m_kind;
    int32_t m_placed;

private:
    struct CDrawn : CPooled {
        double x, y, height, angle;
        int32_t mirror;
        uint8_t alignment, font, flag;
        CString layer;
    };
    static CBnfAttribute *FindFirst(CList<CBnfAttribute *> &list, const char *name, const char *value,
                                    const int32_t *kind);

    CDrawn *m_drawn = nullptr;
};

using CBnfAttributeList = COwnedList<CBnfAttribute>;

class CBnfPin : public CNamed {
public:
    CBnfPin(const char *name, const char *padstack, double x, double y, double rotation)
        : CNamed(name), m_padstack(padstack), m_x(x), m_y(y), m_rotation(rotation)
    {
    }
    CBnfPin(const CBnfPin &other);
    CBnfPin &operator=(const CBnfPin &) = delete;

    CItemSet &Items() { return m_items.Get(); }

    CPartsOnUse m_parts;
    CPartsOnUse m_secondParts;
    CString m_padstack;
    double m_x, m_y, m_rotation;
    int32_t m_mirror = 0;
    bool m_absolute = false;
    double m_scale = 1.0;
    CBnfAttributeList m_attributes;

private:
    CItemsOnUse m_items;
};

class CBnfComponentList;

class CBnfComponent : public CNamed {
public:
    CBnfComponent(const char *name, CBnfFile *owner) : CNamed(name), m_owner(owner) {}
    CBnfComponent(const CBnfComponent &other);
    CBnfComponent &operator=(const CBnfComponent &) = delete;

    static CBnfPin *AddPin(CList<CBnfPin *> &pins, const char *name, const char *padstack, double x, double y,
                           double rotation);
    // A new list (owned by the caller) of deep copies of every component of the source; each copy's
    // owner is the source list's owner.
    static CBnfComponentList *CopyList(CBnfComponentList &source);

    CBnfFile *m_owner;
    int32_t m_code = 1;
    double m_x = 0.0, m_y = 0.0, m_rotation = 0.0;
    int32_t m_mirror = 0;
    double m_scale = 1.0;
    CBnfPartList m_packageParts;
    CBnfPartList m_boardParts;
    CBnfAttributeList m_attributes;
    COwnedList<CBnfPin> m_pins;
    bool m_bottom = false;
    CItemSet m_items;
};

class CBnfComponentList : public COwnedList<CBnfComponent> {
public:
    explicit CBnfComponentList(CBnfFile *owner) : m_owner(owner) {}
    CBnfFile *m_owner;
};

// A graphic of a net on a layer.
class CBnfNetGraphic : public CGraphic {
public:
    CBnfNetGraphic(const char *name, const char *layer) : CGraphic(name), m_layer(layer) {}
    // Drawings cloned; name, layer, code, box-valid flag and box copied; used flag off.
    CBnfNetGraphic(const CBnfNetGraphic &other);
    CBnfNetGraphic &operator=(const CBnfNetGraphic &) = delete;

    int32_t m_code = 1; // first: it fits behind the graphic's last field
    CString m_layer;
};

struct CBnfPinRef : CPooled {
    CBnfPinRef(const char *component, const char *pin) : m_component(component), m_pin(pin) {}
    CString m_component;
    CString m_pin;
};

struct CBnfVia : CPooled {
    CBnfVia(const char *padstack, double x, double y, double rotation, int32_t mirror, double scale)
        : m_padstack(padstack), m_x(x), m_y(y), m_rotation(rotation), m_mirror(mirror), m_scale(scale)
    {
    }
    CString m_padstack;
    double m_x, m_y, m_rotation;
    int32_t m_mirror;
    double m_scale;
};

class CBnfNet : public CNamed {
public:
    CBnfNet(const char *name, CBnfFile *owner) : CNamed(name), m_owner(owner) {}
    CBnfNet(const CBnfNet &) = delete;
    CBnfNet &operator=(const CBnfNet &) = delete;

    static CBnfPinRef *AddPinRef(CBnfNet *net, const char *component, const char *pin);
    static CBnfNetGraphic *AddNetGraphic(CList<CBnfNetGraphic *> &list, const char *name, const char *layer);
    static CBnfVia *AddVia(CBnfNet *net, const char *padstack, double x, double y, double rotation, int32_t mirror,
                           double scale);
    static CBnfNetGraphic *FindNetGraphic(CList<CBnfNetGraphic *> &list, const char *name)
    {
        return list.FindByName(name);
    }

    CBnfFile *m_owner;
    COwnedList<CBnfNetGraphic> m_netGraphics;
    COwnedList<CBnfPinRef> m_pinRefs;
    COwnedList<CBnfNetGraphic> m_pending;
    COwnedList<CBnfVia> m_vias;
    CBnfAttributeList m_attributes;

    CItemSet &Items() { return m_items.Get(); }

private:
    CItemsOnUse m_items;
};

class CBnfNetList : public COwnedList<CBnfNet> {
public:
    explicit CBnfNetList(CBnfFile *owner) : m_owner(owner) {}
    CBnfFile *m_owner;
};

class CBnfFile {
public:
    CBnfFile();
    ~CBnfFile();
    CBnfFile(const CBnfFile &) = delete;
    CBnfFile &operator=(const CBnfFile &) = delete;

    CLogger &GetLogger() { return m_logger; }

    CGraphic *AddGraphic(const char *name);
    CBnfLayer *AddLayer(const char *name, int32_t type, int32_t number, const char *title);
    CBnfLayer *AddLayerCopy(const CBnfLayer *layer);
    CBnfPadstack *AddPadstack(const char *name);
    CBnfComponent *AddComponent(const char *name);
    CBnfNet *AddNet(const char *name);

    void CheckIntegrity();
    // Cuts a placed clearance graphic out of the filled copper of every net graphic on the layer.
    void AddClearance(CGraphic &clearance, const char *layer);

    // Checks the model (once), writes the file and seals it with the checksum; true when complete.
    // Any non-zero forced value is written as 1.
    bool Write(const char *path, const char *producer, int forced);
    void WriteContents(const char *producer, int forced);
    static CString Timestamp();

    bool m_checked = false;
    CStream m_stream;
    CList<CString> m_headerTexts;
    COwnedList<CBnfLayer> m_layers;
    COwnedList<CGraphic> m_graphics;
    COwnedList<CBnfPadstack> m_padstacks;
    CBnfComponentList m_components{this};
    CBnfNetList m_nets{this};
    int32_t m_clearanceCount = 0;
    int32_t m_currentNet = 0;
    int32_t m_currentComponent = 0;
    bool m_clearancesEnabled = true;
    CBox m_box;
    CLogger m_logger;
    double m_reals[3] = {1.0, 0.0, 0.0};
};

} // namespace Xnf

#endif
