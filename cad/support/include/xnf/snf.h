// The schematic model of an Snf file (sheets, symbol definitions, placed symbols and pins, nets and
// the netlist) and the file object that owns it, checks it and writes it.
//
// Objects refer to one another by name inside the model; the writer turns every name into an index.
// Every object owns what it holds.
#ifndef XNF_SNF_H
#define XNF_SNF_H

#include <xnf/graphic.h>
#include <xnf/logger.h>
#include <xnf/stream.h>
#include <xnf/xstring.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace Xnf {

class CSnfFile;

// A placed symbol's pin. A model holds one per pin of every placed part, and most pins never have
// a drawing, referenced pins, properties or inherited marks: those parts are made on first use (a
// pin without them reads, checks and writes as one whose parts are empty), so that a pin costs
// little more than its name and attributes. The attribute list and those parts share one record
// made on first use, so that a pin holds one pointer for both.
//
// The attribute list is made on first use as well (Attributes()). Most pins of a converted design
// have one attribute only, which repeats the pin's name (the pin-name attribute "PinID"). A pin given
// it through AddPinId, while it has no other attribute, keeps a mark instead of the record: the
// record is made, first in the list, when the attributes are first asked for, and FirstValueOfKind
// answers without making it. A pin is its own node in its symbol's list.
class CSymbolPin : public CNamed, public CListNode {
public:
    explicit CSymbolPin(const char *name = nullptr) : CNamed(name) {}
    explicit CSymbolPin(const CString &name) : CNamed(name) {}
    CSymbolPin(const CSymbolPin &) = delete;
    CSymbolPin &operator=(const CSymbolPin &) = delete;

    // The attributes, made on first use, with the pin-name attribute made first when it is still a
    // mark.
    CAttributeList &Attributes()
    {
        CAttributeList &attributes = m_parts.Get().list;
        if (m_pinIdOnUse)
            MakePinId();
        return attributes;
    }
    // Whether the pin has an attribute (the mark included); makes nothing.
    bool HasAttributes() const { return m_pinIdOnUse || (m_parts.Made() && m_parts.Made()->list.GetCount() > 0); }
    // Appends the attribute named "PinID" of kind eATTR_PINNAME, shown (display 0) at the defaults,
    // whose value is the pin's name: as a mark when the pin has no attribute yet, else as a record.
    // The value is the name at the time the record is made (a pin is not renamed once it has one).
    void AddPinId();
    // Whether the pin-name attribute is a mark still (no record made).
    bool HasPinIdMark() const { return m_pinIdOnUse; }
    // The value of the first attribute of that kind, the pin-name attribute of a mark included, or
    // null when there is none; makes nothing.
    const char *FirstValueOfKind(int32_t kind) const;

    // The parts made on first use.
    CGraphic &Graphic() { return Extras().m_graphic; }
    CList<CString> &RefPins() { return Extras().m_refPins; }
    CItemSet &Properties() { return Extras().m_properties; }
    // The indexes of the definition pin's attributes that the pin inherits.
    CList<int32_t> &Inherited() { return Extras().m_inherited; }
    // Whether those parts have been made.
    bool HasExtras() const { return MadeExtras() != nullptr; }
    int32_t RefPinCount() const { return MadeExtras() ? MadeExtras()->m_refPins.GetCount() : 0; }
    int32_t InheritedCount() const { return MadeExtras() ? MadeExtras()->m_inherited.GetCount() : 0; }

    int32_t m_defPinIndex = -1;

private:
    struct CExtras : CPooled {
        CGraphic m_graphic;
        CList<CString> m_refPins;
        CItemSet m_properties;
        CList<int32_t> m_inherited;
    };
    // The parts made on first use, in one record behind one pointer: the attribute list (most pins
    // have none, or only the pin-name mark) and, behind a pointer of its own, the rarer extras.
    struct CParts : CPooled {
        CAttributeList list;
        COnUse<CExtras> extras;
    };
    CExtras &Extras() { return m_parts.Get().extras.Get(); }
    const CExtras *MadeExtras() const { return m_parts.Made() ? m_parts.Made()->extras.Made() : nullptr; }
    void MakePinId();

    // Beside the definition pin's index, in its padding.
    bool m_pinIdOnUse = false;
    COnUse<CParts> m_parts;
};
static_assert(sizeof(CSymbolPin) == 48, "a pin takes six words, its list links included");

// A placed symbol. Its drawing and the inherited marks of its attributes are made on first use, as
// a pin's are: most placed parts of a converted design have neither (a symbol without them checks
// and writes as one whose parts are empty). So are the sheet a block places and the scale, which a
// part does not have (read as empty and 1 until made). Its property set is made on first use too, as a net's
// is: a model made for a netlist gives most symbols none.
class CSymbol : public CNamed {
public:
    CSymbol(const char *name = nullptr, const char *definition = nullptr, const char *sheetBelow = nullptr,
            double x = 0.0, double y = 0.0, double rotation = 0.0, int32_t mirror = 0);
    ~CSymbol();
    CSymbol(const CSymbol &) = delete;
    CSymbol &operator=(const CSymbol &) = delete;

    CSymbolPin *AddPin(const char *name);
    CSymbolPin *AddPin(const CString &name) { return AddPin(name.c_str()); }
    CSymbolPin *PinAt(int32_t index) { return m_pins.GetAt(index); }

    // The parts made on first use.
    CGraphic &Graphic() { return m_extras.Get().m_graphic; }
    // The indexes of the definition's attributes that the symbol inherits.
    CList<int32_t> &Inherited() { return m_extras.Get().m_inherited; }
    // The key of the sheet that a block symbol places, and the scale.
    CString &SheetBelow() { return m_extras.Get().m_sheetBelow; }
    double &Scale() { return m_extras.Get().m_scale; }
    // Whether those parts have been made.
    bool HasExtras() const { return m_extras.Made() != nullptr; }
    int32_t InheritedCount() const { return m_extras.Made() ? m_extras.Made()->m_inherited.GetCount() : 0; }
    // The sheet below and the scale as read without making anything.
    const char *SheetBelowText() const { return m_extras.Made() ? m_extras.Made()->m_sheetBelow.c_str() : ""; }
    double ScaleValue() const { return m_extras.Made() ? m_extras.Made()->m_scale : 1.0; }
    // The property set, made on first use, and whether it has been made (one not made reads as an
    // empty set).
    CItemSet &Properties() { return m_properties.Get(); }
    bool HasProperties() const { return m_properties.Made() != nullptr; }

    CString m_definition;
    double m_x, m_y, m_rotation;
    int32_t m_mirror;
    int32_t m_kind = -1; // -1 component, 0 sheet symbol; others are the producer's and kept
    CAttributeList m_attributes;
    CList<CSymbolPin *> m_pins;

private:
    struct CExtras : CPooled {
        CGraphic m_graphic;
        CList<int32_t> m_inherited;
        CString m_sheetBelow;
        double m_scale = 1.0;
    };
    COnUse<CExtras> m_extras;
    COnUse<CItemSet> m_properties;
};
static_assert(sizeof(CSymbol) == 128, "a placed symbol takes sixteen words, its rarer parts made on first use");

class CPinDef : public CNamed {
public:
    explicit CPinDef(const char *name = nullptr) : CNamed(name) {}
    CPinDef(const CPinDef &) = delete;
    CPinDef &operator=(const CPinDef &) = delete;

    CGraphic m_graphic;
    CAttributeList m_attributes;
    CItemSet m_properties;
};

class CSymbolDef : public CNamed {
public:
    explicit CSymbolDef(const char *name = nullptr) : CNamed(name) {}
    ~CSymbolDef() { DeleteElements(m_pins); }
    CSymbolDef(const CSymbolDef &) = delete;
    CSymbolDef &operator=(const CSymbolDef &) = delete;

    CGraphic m_graphic;
    CAttributeList m_attributes;
    CList<CPinDef *> m_pins;
    CBox m_box;
    CItemSet m_properties;
};

// A sheet net. Its property set is made on first use: a model holds many nets, and few of them get
// properties (in a converter that gives every net a few named child sets, such as label lists, those
// sets come with the property set, so that a net without any costs none of them). The member names
// of a bus, the trailing text and the drawing are made on first use as well (a model made for a
// netlist keeps no drawings of its nets; a net without one checks and writes as one whose drawing
// is empty).
class CNet : public CNamed {
public:
    explicit CNet(const char *name = nullptr) : CNamed(name) {}
    ~CNet() { DeleteElements(m_terminals); }
    CNet(const CNet &) = delete;
    CNet &operator=(const CNet &) = delete;

    CNamePair *AddTerminal(const char *symbol, const char *pin);
    // The same for a symbol of the net's own sheet: the terminal's symbol text views the symbol's
    // key instead of copying it (CString::ViewTag), so the symbol must keep its key while the
    // terminal lives (as a sheet's symbols do: they are made with their key and go with the sheet).
    CNamePair *AddTerminal(const CSymbol &symbol, const char *pin);
    CNamePair *FindTerminal(const char *symbol, const char *pin);
    bool HasTerminal(const char *symbol, const char *pin) { return FindTerminal(symbol, pin) != nullptr; }
    bool IsBus() const { return RefNetCount() > 0; }

    // The property set, made on first use with the first child sets (below) in it.
    CItemSet &Properties();
    // Whether the property set has been made; a net without one reads as having empty properties
    // (with the first child sets, empty).
    bool HasProperties() const { return m_properties.Made() != nullptr; }
    // Names the child sets, in order, that the property set starts with when it is made: a list ended
    // by null that outlives the net (static texts). Without a list the set starts empty.
    void SetFirstChildSets(const char *const *names) { m_firstChildSets = names; }
    // The names of a bus's member nets, and the trailing text: made on first use.
    CList<CString> &RefNets() { return m_extras.Get().m_refNets; }
    CString &TrailingText() { return m_extras.Get().m_trailingText; }
    int32_t RefNetCount() const { return m_extras.Made() ? m_extras.Made()->m_refNets.GetCount() : 0; }
    // The drawing, made on first use, and whether it has been made.
    CGraphic &Graphic() { return m_graphic.Get(); }
    bool HasGraphic() const { return m_graphic.Made() != nullptr; }
    // The drawing's number of drawings; makes nothing.
    int32_t DrawingCount() const { return m_graphic.Made() ? m_graphic.Made()->GetCount() : 0; }

    int32_t m_kind = 1;
    // Set once a walk over the connectivity has taken the net (beside the kind, in its padding).
    bool m_visited = false;
    bool m_secondFlag = false;
    CList<CNamePair *> m_terminals;
    CAttributeList m_attributes;

private:
    struct CExtras : CPooled {
        CList<CString> m_refNets;
        CString m_trailingText;
    };
    COnUse<CExtras> m_extras;
    COnUse<CItemSet> m_properties;
    COnUse<CGraphic> m_graphic;
    const char *const *m_firstChildSets = nullptr;
};
static_assert(sizeof(CNet) == 104, "a net takes thirteen words, its drawing made on first use");

class CSheet : public CNamed {
public:
    explicit CSheet(const char *name = nullptr, const char *title = nullptr) : CNamed(name), m_title(title) {}
    ~CSheet();
    CSheet(const CSheet &) = delete;
    CSheet &operator=(const CSheet &) = delete;

    CGraphic m_border;
    CBox m_box;
    CString m_title;
    CList<CSymbol *> m_symbols;
    CList<CNet *> m_nets;
    int32_t m_first = 0;
    int32_t m_second = -1;
    double m_scale = 1.0;
    CItemSet m_properties;
    CString m_producerText1;
    CString m_producerText2;
    bool m_read = false;
};

class CNlNet : public CNamed {
public:
    explicit CNlNet(const char *name = nullptr) : CNamed(name) {}
    ~CNlNet() { DeleteElements(m_members); }
    CNlNet(const CNlNet &) = delete;
    CNlNet &operator=(const CNlNet &) = delete;

    CList<CNamePair *> m_members;
};

// A side index for many AddNlNetMember calls in a row: the members held and the first netlist net
// of each name. Built from the model's netlist nets; valid while they change only through the calls
// that are given the index. Its keys view the texts of the model's own records (no copies).
struct CNlNetIndex {
    explicit CNlNetIndex(CSnfFile &model);

    struct Member {
        std::string_view sheet;
        std::string_view net;
        bool operator==(const Member &) const = default;
    };
    struct MemberHash {
        size_t operator()(const Member &member) const noexcept;
    };

    CPoolHashSet<Member, MemberHash> m_members;
    CPoolHashMap<std::string_view, CNlNet *> m_nets;
};

class CSnfFile {
public:
    explicit CSnfFile(LogSink *sink = nullptr);
    ~CSnfFile();
    CSnfFile(const CSnfFile &) = delete;
    CSnfFile &operator=(const CSnfFile &) = delete;

    void CheckIntegrity();
    // Checks the model (once) and writes the file; true when the file is complete. A path that
    // cannot be opened gives false without a message.
    bool Write(const char *path, const char *producer, bool flag);
    static void Timestamp(CString &text);

    // Null and no change when any netlist net holds the member already; otherwise the netlist net of
    // that name (made when missing) gets the member and is returned.
    CNlNet *AddNetlistMember(const char *netlistNet, const char *sheet, const char *net);
    CNlNet *AddNlNetMember(const char *netlistNet, const char *sheet, const char *net)
    {
        return AddNetlistMember(netlistNet, sheet, net);
    }
    // The same, with the two searches answered by the index (which it keeps up to date).
    CNlNet *AddNlNetMember(const char *netlistNet, const char *sheet, const char *net, CNlNetIndex &index);
    // Appends a new definition of that key (an existing one is not looked for).
    CSymbolDef *AddSymbolDef(const char *key);
    void RemoveSheet(int32_t index) { DeleteAt(m_sheets, index); }
    CLogger &Logger() { return m_logger; }
    bool IsChecked() const { return m_checked; }

    CList<CString> m_headerLines;
    CStream m_stream;
    bool m_checked = false;
    CString m_topSheet;
    CList<CSheet *> m_sheets;
    CList<CSymbolDef *> m_symbolDefs;
    CList<CNlNet *> m_nlNets;
    CLogger m_logger;
    int32_t m_headerFlag = 0;
    int32_t m_inheritanceMode = 2;
    int32_t m_currentNet = 0;
    int32_t m_currentSheet = 0;

private:
    // Name look-ups of one check or write (snf.cpp): the first element of each name, by index.
    class CLookups;
    CLookups *m_lookups = nullptr;

    CNlNet *AppendMember(CNlNet *nlNet, const char *netlistNet, const char *sheet, const char *net);
    void CheckSymbol(CSheet &sheet, CSymbol &symbol);
    void CheckNet(CSheet &sheet, CNet &net);
    bool CheckMember(CNlNet &nlNet, CNamePair &member);
    void Inherit(CAttributeList &definition, CAttributeList &own, CList<int32_t> &inherited, int32_t counts[3]);
    void WriteContents(const char *producer, bool flag);
    void WriteSymbolDef(CSymbolDef &definition);
    void WriteSheet(CSheet &sheet);
    void WriteSymbol(CSymbol &symbol);
    void WriteNet(CSheet &sheet, CNet &net);
    void WriteNlNet(CNlNet &nlNet);
};

// Writes a list of int32 values with its count.
void WriteIntList(CStream &stream, CList<int32_t> &values);

} // namespace Xnf

#endif
