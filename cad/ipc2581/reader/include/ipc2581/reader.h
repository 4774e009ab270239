// The IPC-2581 document reader: loads one document, checks its root and revision, reads its sections
// into the board model and strips a prefix common to all component names.
#ifndef IPC2581_READER_H
#define IPC2581_READER_H

#include <bnfboard/bnffile.h>
#include <bnfboard/nameindex.h>
#include <ipc2581/pinkeys.h>
#include <ipc2581/xmldom.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace ipc2581 {

// Texts keyed by name, looked up by a view of the name (no copy for a look-up).
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return Xnf::HashText(text); }
};
template <typename V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

class CIpc2581Reader {
public:
    explicit CIpc2581Reader(Xnf::CBnfFile *board);

    // 1 when the document was read, 0 when it was not (the reason is logged at FTL).
    int ReadDocument(const char *path, bool force, bool keepComponentNames, bool stepGiven, const char *stepName);

    // Support operations.
    int readAttrTextFromDOMNode(const XmlNode &element, const char *name, Xnf::CString &text);
    // The attribute's text as readAttrTextFromDOMNode reads it ("" when there is none): the
    // document's own text when it is ASCII, else the converted text kept in `spare`.
    const char *AttrText(const XmlNode &element, const char *name, Xnf::CString &spare);
    int ReadRevisionAttribute(const XmlNode &root, const char *name, Xnf::CString &text);
    static double ParseDouble(const char *text, bool &success);
    static int32_t ParseInt(const char *text, bool &success);
    static bool ContainsNoCase(const Xnf::CString &text, const char *part);
    static Xnf::CString TextBeforeDot(const Xnf::CString &text);
    static Xnf::CString TextAfterDot(const Xnf::CString &text);
    // Adds a reference to that component and pin to the net unless its list holds one (byte for byte;
    // looked up in an index per list that takes in the references appended since the last call); true
    // when added.
    bool AddPinRefOnce(Xnf::CBnfNet &net, const char *component, const char *pin);
    static void FillGraphic(Xnf::CGraphic &graphic);
    void FillGraphicByName(const char *name);

    const char *GetPrimitiveName(const char *key) const { return Get(m_primitiveMap, key); }
    const char *GetUserPrimitiveName(const char *key) const { return Get(m_userPrimitiveMap, key); }
    const char *GetPinPadstack(const char *key) const;
    void GetPinPlacement(const char *key, PinPlacement &placement) const;
    uint8_t IsBomComponent(const char *name) const;
    void SetPrimitiveName(const char *key, const char *name);
    void SetPinPadstack(const char *key, const char *name);
    void SetPinPlacement(const char *key, const PinPlacement &placement);
    // Forgets what was recorded per pin key and frees its memory, for a caller that is done with the
    // document before it goes on (as the converter before its check and writer).
    void ForgetPinKeys() { m_pinKeys.Clear(); }
    void SetBomComponent(const char *name, uint8_t value) { m_bomComponentSet[name] = value; }

    // Section readers.
    int ReadLogisticHeader(const XmlNode &element);
    int ReadHistoryRecord(const XmlNode &element);
    int ReadBom(const XmlNode &element);
    int ReadBomHeader(const XmlNode &element);
    int ReadBomItem(const XmlNode &element);
    int ReadEcad(const XmlNode &element);
    int ReadCadData(const XmlNode &element);
    void SetLayerType(const char *name, const char *function);
    int ReadStackup(const XmlNode &element);
    int ReadCadDataStep(const XmlNode &element);
    int ReadDatum(const XmlNode &element);
    int ReadLogicalNet(const XmlNode &element);
    int ReadPhyNetGroup(const XmlNode &element);
    int ReadPhyNet(const XmlNode &element);

    // Content section and dictionaries.
    int ReadContent(const XmlNode &element);
    int ReadDictionary(const XmlNode &element, int kind);
    int ReadStandardGraphic(const XmlNode &element, int kind);
    // Reads the figures of `element` into `target` (created on the first figure when null); mode 1
    // ignores the location and xform children, mode 0 applies them.
    int readOneGraphic(const XmlNode &element, Xnf::CGraphic *target, uint8_t mode);
    // The same; with `userSpecial` (a dictionary EntryUser), a UserSpecial child's figures are read
    // into the target as well.
    int ReadGraphicList(const XmlNode &element, Xnf::CGraphic *target, uint8_t mode, bool userSpecial);
    // The figures of a UserSpecial: those of a figure list, and outlines and polygons.
    int ReadUserSpecial(const XmlNode &element, Xnf::CGraphic &graphic);
    int GetLineDescriptionOfDrawing(const XmlNode &element, Xnf::CDrawing *drawing);

    // Figure readers: 1 on success, 0 when an attribute does not convert.
    int ReadFigure_Circle(const XmlNode &element, Xnf::CGraphic &graphic);
    int ReadFigure_RectCenter(const XmlNode &element, Xnf::CGraphic &graphic, int fill);
    int ReadFigure_Oval(const XmlNode &element, Xnf::CGraphic &graphic);
    int ReadFigure_Thermal(const XmlNode &element, Xnf::CGraphic &graphic);
    int ReadFigure_Arc(const XmlNode &element, Xnf::CGraphic &graphic);
    int ReadFigure_Line(const XmlNode &element, Xnf::CGraphic *graphic, Xnf::CPoly *poly);
    int ReadFigure_Polygon(const XmlNode &element, Xnf::CBezier &curve);
    int ReadFigure_PolyBegin(const XmlNode &element, Xnf::CBezier &curve);
    int ReadFigure_PolyStepSegment(const XmlNode &element, Xnf::CBezier &curve);
    int ReadFigure_PolyStepCurve(const XmlNode &element, Xnf::CBezier &curve);
    int ReadFigure_PolySingleLine(const XmlNode &element, Xnf::CBezier &curve);
    int ReadFigure_LineDescription(const XmlNode &element, Xnf::CDrawing &drawing);
    int ReadFigure_Contour(const XmlNode &element, Xnf::CGraphic &graphic, int fillMode);
    int ReadFigure_ContourOnLayer(const XmlNode &element, Xnf::CBnfLayer &layer);
    int readOneBezier(const XmlNode &element, Xnf::CGraphic &graphic);
    int ReadFigure_UserSpecial(const XmlNode &element, Xnf::CGraphic &graphic);
    int ReadFigure_Butterfly(const XmlNode &element, Xnf::CGraphic &graphic);
    int ReadFigure_Diamond(const XmlNode &element, Xnf::CGraphic &graphic);
    int ReadFigure_Donut(const XmlNode &element, Xnf::CGraphic &graphic);
    int ReadFigure_Ellipse(const XmlNode &element, Xnf::CGraphic &graphic);
    int ReadFigure_Hexagon(const XmlNode &element, Xnf::CGraphic &graphic);
    int ReadFigure_Moire(const XmlNode &element, Xnf::CGraphic &graphic);
    int ReadFigure_Octagon(const XmlNode &element, Xnf::CGraphic &graphic);
    int ReadFigure_RectCham(const XmlNode &element, Xnf::CGraphic &graphic);
    int ReadFigure_RectCorner(const XmlNode &element, Xnf::CGraphic &graphic);
    int ReadFigure_RectRound(const XmlNode &element, Xnf::CGraphic &graphic);
    int ReadFigure_Triangle(const XmlNode &element, Xnf::CGraphic &graphic);

    // Packages, pins, land patterns and the board profile.
    int ReadPackage(const XmlNode &element);
    int ReadFigure_AssemblyDrawing(const XmlNode &element, Xnf::CGraphic &graphic);
    int ReadPinGraphics(const XmlNode &element, Xnf::CBnfPin &pin);
    int ReadPinPadGraphic(const XmlNode &element, Xnf::CBnfPin &pin);
    int ReadLandPattern(const XmlNode &element, Xnf::CBnfComponent &package);
    int ReadPadGraphic(const XmlNode &element, Xnf::CBnfComponent *package, Xnf::CBnfLayer *layer);
    int ReadProfile(const XmlNode &element);

    // Component placement, padstack layer pads, layer features, holes and padstacks.
    int ReadComponent(const XmlNode &element);
    int ReadLayerPad(const XmlNode &element, Xnf::CBnfNet &net, Xnf::CBnfPadstack &padstack);
    int ReadLayerFeature(const XmlNode &element, Xnf::CBnfLayer &layer);
    int ReadSet(const XmlNode &element, Xnf::CBnfLayer &layer);
    int ReadFeatures(const XmlNode &element, Xnf::CBnfLayer &layer);
    int ReadNetFeature(const XmlNode &element, Xnf::CBnfLayer &layer, Xnf::CBnfNet &net);
    int ReadHole(const XmlNode &element, Xnf::CBnfLayer &holeLayer);
    int ReadCavity(const XmlNode &element, Xnf::CBnfLayer &holeLayer);
    int ReadLayerHole(const XmlNode &element);
    int ReadPadStack(const XmlNode &element);

    Xnf::CBnfComponentList &Packages() { return m_packages; }
    double SmallestCircle() const { return m_smallestCircle; }

    // Frees the look-up tables that only speed up reading (they are built again on use).
    void ReleaseLookups();
    // Room in the pin-key table for the pins of the components from this element on.
    void ReservePinKeys(const XmlNode &first);
    // The prefix all component names share (at most the shortest name less two characters).
    Xnf::CString GetCommonComponentPrefix();
    void StripComponentPrefix(int length);
    void StripNetPinPrefix(int length);

    const Xnf::CString &Revision() const { return m_revision; }

private:
    // The first record of each name in a list that only grows while the document is read; records
    // appended since the last lookup are taken in on the next one.
    // `near`: names are mostly looked up in the order of the list (nets of sets, components of pads),
    // so the index keeps the records by position and tries those next to the last answer first.
    template <class T>
    class NameIndex {
    public:
        NameIndex() = default;
        explicit NameIndex(bool near) : m_near(near)
        {
            if (near)
                m_index.KeepOrder();
        }
        T *Find(Xnf::CList<T *> &list, const char *name)
        {
            int32_t count = list.GetCount();
            if (m_seen > count)
                Release();
            for (; m_seen < count; ++m_seen)
                m_index.Add(list.ElementAt(m_seen), m_seen);
            return m_index.Find(name);
        }
        // After a record was renamed: build the index afresh on the next lookup.
        void Reset() { m_seen = INT32_MAX; }
        // Frees the table; the next lookup builds it afresh.
        void Release()
        {
            m_index = Xnf::CNameIndex<T>();
            if (m_near)
                m_index.KeepOrder();
            m_seen = 0;
        }

    private:
        Xnf::CNameIndex<T> m_index;
        int32_t m_seen = 0;
        bool m_near = false;
    };

    // The transform that location and xform children of a pad or net feature set.
    struct PendingTransform {
        double x = 0.0, y = 0.0, rotation = 0.0, scale = 1.0;
        int32_t mirror = 0;
        bool pending = false;
    };
    void ReadPadLocation(const XmlNode &location, PendingTransform &transform);
    void ReadPadXform(const XmlNode &xform, PendingTransform &transform);
    // A primitive reference copied into a new net graphic of the net; null (logged at `level`) when the
    // id is missing or unknown.
    Xnf::CBnfNetGraphic *ReadPrimitiveRef(const XmlNode &reference, bool standard, Xnf::CBnfNet &net,
                                          const char *layer, const PendingTransform &transform, int level);
    Xnf::CBnfComponent *FindComponent(const char *name) { return m_componentIndex.Find(m_board->m_components, name); }
    Xnf::CBnfComponent *FindPackage(const char *name) { return m_packageIndex.Find(m_packages, name); }
    // The first pin of that name of a component or package: a short list is walked, a long one has
    // an index of its own, so that a part with thousands of pins is not walked once per pin.
    Xnf::CBnfPin *FindPin(Xnf::CBnfComponent &component, const char *name);
    Xnf::CBnfPadstack *FindPadstack(const char *name) { return m_padstackIndex.Find(m_board->m_padstacks, name); }
    Xnf::CBnfLayer *FindLayer(const char *name) { return m_layerIndex.Find(m_board->m_layers, name); }
    Xnf::CGraphic *FindGraphic(const char *name) { return m_graphicIndex.Find(m_board->m_graphics, name); }
    // A component the document names before any component element: REFERENCE attribute, side from the layer.
    Xnf::CBnfComponent *AddPlacedComponent(const char *name, const char *layer);
    // The side a layer record gave (side="TOP" or "BOTTOM", any case): 1 bottom, 0 top, -1 none.
    int RecordedSide(const char *layer) const;
    // Whether a layer is on the bottom: the side its layer record gave, else its name holding
    // `nameRule` ("bot" or "bottom") in any letter case.
    bool IsBottomLayer(const char *layer, const char *nameRule) const;
    Xnf::CBnfLayer *FindOrAddLayer(const char *name);
    // The key of a component's pin ("component_pin") in m_key.
    std::string_view PinKey(const char *component, const char *pin);
    // The first padstack of the name recorded under the entry; null when none is recorded or none has it.
    Xnf::CBnfPadstack *RecordedPadstack(PinKeyEntry &entry)
    {
        if (entry.padstack && !entry.found)
            entry.found = FindPadstack(entry.padstack);
        return entry.found;
    }
    // The graphic a dictionary entry's id names (standard or user dictionary); null when none.
    Xnf::CGraphic *FindPrimitive(const char *id, bool standard);
    // After a graphic was renamed: the first graphic of a name may have changed.
    void GraphicRenamed(const char *name);
    // A new padstack named by the entry's key, recorded under it.
    Xnf::CBnfPadstack *AddKeyPadstack(PinKeyEntry &entry);
    // Whether a board graphic has the name that m_graphicCounter just gave a net graphic.
    bool OnBoard(const char *counted);
    static Xnf::CBnfPin *AddAbsolutePin(Xnf::CBnfComponent &component, const char *name);

    static const char *Get(const TextMap<std::string> &map, const char *key);
    // The children of an element with lowered names; logs the empty case with the reader's text.
    CChildRange Children(const XmlNode &element, const char *emptyText);
    Xnf::CBnfNet *FindOrAddNet(const char *name);
    Xnf::CLogger &Log() { return m_board->GetLogger(); }
    // A new board graphic named by the graphic counter.
    Xnf::CGraphic *NewGraphic();
    // Reads the attributes of an xform element into the values given; false (logged) when one does
    // not convert (the values read before it keep what they were set to).
    bool ReadXform(const XmlNode &xform, double &rotation, int32_t &mirror, double &scale);
    // Reads the named attributes as numbers (times the scale factor); false when one does not convert.
    bool ReadNumbers(const XmlNode &element, std::initializer_list<const char *> names, double *values,
                     bool scaled = true);
    // Applies the xform children of a figure to its drawing and adds the drawing to the graphic.
    void AddFigure(const XmlNode &figure, Xnf::CGraphic &graphic, Xnf::CDrawing *drawing);
    void Lower(double size)
    {
        if (size < m_smallestCircle)
            m_smallestCircle = size;
    }
    // One figure of a figure list (the figure table, rectcenter, contour, line, polyline) read into
    // the graphic; `failure` is the text its failure is logged with.
    int ReadListedFigure(const char *name, const XmlNode &child, Xnf::CGraphic &graphic,
                         const char *&failure);
    int ReadCutRectangle(const XmlNode &element, Xnf::CGraphic &graphic, const char *cutName, bool round);
    int ReadRegularPolygon(const XmlNode &element, Xnf::CGraphic &graphic, int corners, double start);
    int ReadPinPads(const XmlNode &element, Xnf::CBnfPin &pin, bool absolute);
    Xnf::CBnfPin *FindOrAddPin(Xnf::CBnfComponent &package, const char *name, bool *created = nullptr);

    Xnf::CBnfFile *m_board;
    Xnf::CString m_revision;
    TextMap<std::string> m_primitiveMap;
    TextMap<std::string> m_userPrimitiveMap;
    // The graphics the dictionaries' ids name, once looked up (standard, user).
    TextMap<Xnf::CGraphic *> m_primitiveFound[2];
    CPinKeys m_pinKeys;
    std::string m_key; // the pin key being looked up
    // Every board graphic was named by m_graphicCounter (one name per graphic made, never a copy's
    // but for the board copy of a net graphic): a net graphic just named cannot be on the board.
    bool m_graphicNamesCounted = true;
    int32_t m_graphicsMade = 0; // board graphics the reader added
    int32_t m_padstacksMade = 0; // padstacks the reader added
    bool m_unrecordedKeyPadstacks = false; // a padstack was named by a pin key with nothing recorded under it
    TextMap<uint8_t> m_bomComponentSet;
    Xnf::CBnfComponentList m_packages;
    NameIndex<Xnf::CBnfNet> m_netIndex{true};
    struct PinRefIndex {
        int32_t count = 0; // the references of the list taken in
        Xnf::CFlatIndex<Xnf::CBnfPinRef> keys; // by component and pin
    };
    std::unordered_map<const Xnf::CList<Xnf::CBnfPinRef *> *, PinRefIndex> m_pinRefIndex;
    const Xnf::CList<Xnf::CBnfPinRef *> *m_lastPinRefList = nullptr;
    PinRefIndex *m_lastPinRefIndex = nullptr;
    // The index of a list's references, with the references appended since the last call taken in.
    PinRefIndex &PinRefsOf(Xnf::CList<Xnf::CBnfPinRef *> &references);
    NameIndex<Xnf::CBnfComponent> m_componentIndex{true};
    NameIndex<Xnf::CBnfComponent> m_packageIndex;
    std::unordered_map<const Xnf::CList<Xnf::CBnfPin *> *, NameIndex<Xnf::CBnfPin>> m_pinIndex;
    NameIndex<Xnf::CBnfPadstack> m_padstackIndex{true};
    NameIndex<Xnf::CBnfLayer> m_layerIndex;
    NameIndex<Xnf::CGraphic> m_graphicIndex;
    int32_t m_graphicCounter = 0;
    double m_smallestCircle = 100.0;
    double m_scaleFactor = 1.0;
    bool m_force = false;
    bool m_stepFilter = false;
    Xnf::CString m_stepName;
    Xnf::CString m_stepNameRead; // the step name converted as the document's texts are
    bool m_stepFound = false;    // a step was read under the step filter
    PinPlacement m_defaultPinPlacement;
    std::unordered_map<std::string, bool> m_layerBottom; // layer name -> bottom, for layers whose record gave a side
    std::unordered_set<std::string> m_escapedTexts; // texts whose escaped characters were warned
};

} // namespace ipc2581

#endif
