// The DxDesigner interpretation of an EDIF 2 0 0 tree: the walk from the design to its top cell,
// symbol definitions from view interfaces, sheets from schematic pages, placed symbols with pins and
// attributes, back-annotation, graphics, nets and connectivity, and the netlist nets that join sheet
// nets across pages, schematics and hierarchy levels.
#ifndef DXEDIF_DXEDIF_H
#define DXEDIF_DXEDIF_H

#include "edifreader.h"

#include <xnf/snf.h>

#include <dxedif/nameindex.h>

namespace dxedif {
struct NameTexts;
}

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Option bits of Interpret.
enum : int {
    DXEDIF_SKIP_EXPORTER_CHECK = 0x1,
    DXEDIF_ALLOW_ARRAYS = 0x10,
    // The figures of nets are read (with every check and message) but not kept in the model: for
    // callers that only make a netlist of it, to which the wire drawings add nothing.
    DXEDIF_NETS_UNDRAWN = 0x100,
    // Placed parts do not keep their reference key (library, cell, view and instance name) as the
    // first text of their property set: the interpretation finds them by it all the same (it is the
    // end of their key), and nothing else reads it. For callers that only make a netlist of the model.
    DXEDIF_REFERENCES_UNKEPT = 0x200,
};

// Symbol kinds that the interpretation gives placed symbols.
enum : int32_t {
    DXEDIF_BLOCK = 0,
    DXEDIF_PART = -1,
    DXEDIF_PORT_SYMBOL = -2,
    DXEDIF_GLOBAL_SYMBOL = -3,
    DXEDIF_GRAPHIC_ONLY = -4,
    DXEDIF_RIPPER = -5,
};

// The nets of a sheet by name beside its list: the first net of a name in list order. Nets are
// appended, renamed and deleted through it, so that it follows the list; a sheet whose net count
// differs from the one it follows is indexed again from the list. Most names belong to one net: the
// first net of each name is keyed by a view of its own name, the later nets of a name wait, in list
// order, in a list of their own. Order numbers are needed only to put a renamed net in its place
// among the others of its new name: they are taken from the list at the first rename.
class SheetNetIndex {
public:
    Xnf::CNet *Find(Xnf::CSheet &sheet, const char *name);
    void Append(Xnf::CSheet &sheet, Xnf::CNet *net);
    void Rename(Xnf::CSheet &sheet, Xnf::CNet *net, const char *name);
    // Unlinks the net from the sheet and deletes it; null does nothing.
    void Delete(Xnf::CSheet &sheet, Xnf::CNet *net);
    // Room for that many more names without a regrowth.
    void Reserve(Xnf::CSheet &sheet, size_t nets);

private:
    using Nets = std::vector<Xnf::CNet *, Xnf::CPoolAllocator<Xnf::CNet *>>;
    void Follow(Xnf::CSheet &sheet);
    // Puts the net in under its name: at the end of its name's nets, or in its place by list order.
    void Add(Xnf::CSheet &sheet, Xnf::CNet *net, bool last);
    // Takes the net out (its name still the indexed one).
    void Remove(Xnf::CNet *net);

    int32_t m_count = -1; // the sheet's net count the index follows
    uint64_t m_next = 0;  // the order number of the next appended net, once numbered
    Xnf::CPoolHashMap<const Xnf::CNet *, uint64_t> m_order;
    dxedif::NameIndex<Xnf::CNet *> m_first;
    Xnf::CPoolHashMap<std::string, Nets> m_later;
};

class CDxEdifInterpreter {
public:
    // A figure group style of a library's technology.
    struct Style {
        std::string name;
        double pathWidth = 1.0;
        double textHeight = 0.0;
        uint8_t visible = 1;
        double borderWidth = 0.0;
    };
    struct StyleSet {
        std::string library;
        std::vector<Style> styles;
    };
    // A link a ripper pin made: the net it names, the ripper instance and the bus member index.
    struct RipperLink {
        std::string net;
        std::string instance;
        int32_t member = -1;
    };
    // One pair of the group of connected sheet nets.
    struct GroupEntry {
        Xnf::CNet *net;
        Xnf::CSheet *sheet;
    };
    // The model's netlist nets while BuildNetlistNets adds to them: the first of each name, and the
    // members they hold (sheet key, net key).
    struct NetlistNetIndex {
        dxedif::NameIndex<Xnf::CNlNet *> nets;
        dxedif::NameIndex<uint32_t> sheets;                 // a sheet key's place in `members`
        std::vector<dxedif::NameIndex<char>> members;       // per sheet key, its net keys held
    };

    // The most sheets a conversion makes: blocks that place other blocks several times over
    // multiply their pages, and a small file could otherwise ask for millions of sheets.
    static constexpr size_t kMaxSheets = 100000;

    static constexpr int kOffpage = 0;
    static constexpr int kHierarchical = 1;
    static constexpr int kGlobal = 2;

    CDxEdifInterpreter() = default;
    CDxEdifInterpreter(const CDxEdifInterpreter &) = delete;
    CDxEdifInterpreter &operator=(const CDxEdifInterpreter &) = delete;

    // Fills the model from the tree; -1 when the conversion was aborted (the model keeps what was
    // built). The pages it reads only once give their part of the tree back to the tree pool as
    // they are read, so a tree is interpreted once.
    int Interpret(Xnf::CSnfFile *model, EIS_edif *edif, EngineContext *context, int options);
    // Called by Interpret once the tree has been read to the end, before the netlist nets are made
    // (which read only the model): the owner may free the tree there, so that the netlist nets
    // take its memory instead of fresh memory. The interpretation keeps no pointer into the tree
    // past the call.
    void SetTreeRead(std::function<void()> treeRead) { m_treeRead = std::move(treeRead); }

    // The design walk.
    int CheckExporter();
    int ReadDesign();
    int ReadTopLibrary(bool arrays);
    int ReadCell(EIS_cell *cell, EIS_library *library, bool arrays);
    int ReadView(EIS_view *view, EIS_library *library, EIS_cell *cell, bool arrays);
    int ReadInterface(EIS_interface *interface, EIS_library *library, EIS_cell *cell, EIS_view *view, bool arrays);
    int ReadContents(EIS_contents *contents, int viewKind, EIS_library *library, EIS_cell *cell, EIS_view *view,
                     Xnf::CSymbol *parent, bool definitionBuilt, bool arrays);
    int ReadPage(EIS_page *page, EIS_library *library, EIS_cell *cell, EIS_view *view, int32_t schematicIndex,
                 Xnf::CSymbol *parent, std::vector<Xnf::CSheet *> &sheets, bool arrays);
    int LoadInstanceView(const char *library, const char *cell, const char *view, bool definitionFound,
                         Xnf::CSymbol *symbol, bool arrays);

    // Placed symbols, pins and attributes: -1 aborts, 0 partly read, 1 done.
    int ReadInstance(EIS_instance *instance, Xnf::CSheet *sheet, EIS_library *library, EIS_cell *cell,
                     EIS_view *view, const char *parentKey, bool arrays);
    void ReadPortInstance(EIS_portInstance *portInstance, Xnf::CSymbol *symbol, const char *library);
    void ReadProperty(EIS_property *property, Xnf::CAttributeList &attributes, const char *library);
    void ApplyInstanceBackAnnotate(EIS_instanceBackAnnotate *annotate);
    void ApplyPortBackAnnotate(EIS_portBackAnnotate *annotate);

    // Graphics, displays and placement.
    void LoadLibraryStyles(EIS_library *library, const char *libraryName);
    const Style *FindStyle(const char *libraryName, const char *styleName) const;
    void ReadFigure(EIS_figure *figure, Xnf::CGraphic &graphic, const char *libraryName, bool netFigure);
    void ReadAnnotate(EIS_annotate *annotate, Xnf::CGraphic &graphic, const char *libraryName);
    Xnf::CText *MakeDisplayText(EIS_display *display, const char *libraryName);
    Xnf::CAttribute *MakeDisplayAttribute(EIS_display *display, const char *libraryName);
    void ReadTransform(EIS_transform *transform, Xnf::CSymbol *symbol);
    void ReadPageSize(EIS_pageSize *pageSize, Xnf::CSheet *sheet);
    void ReadSymbolPortImplementation(EIS_portImplementation *implementation, Xnf::CSymbolDef *definition,
                                      const char *libraryName);

    // Nets, labels and connectivity.
    int ReadNet(EIS_net *net, Xnf::CSheet *sheet, EIS_library *library, EIS_cell *cell, EIS_view *view,
                Xnf::CNet *parent, bool arrays);
    int ReadJoined(EIS_joined *joined, Xnf::CSheet *sheet, Xnf::CNet *net, EIS_library *library, EIS_cell *cell,
                   EIS_view *view, bool ripperMode, bool arrays);
    int ReadPortRef(EIS_portRef *portRef, Xnf::CSheet *sheet, Xnf::CNet *net, EIS_library *library,
                    EIS_cell *cell, EIS_view *view, bool ripperMode, bool arrays);
    int ReadGlobalPortRef(Xnf::CSheet *sheet, Xnf::CNet *net, EIS_globalPortRef *globalPortRef,
                          EIS_library *library, EIS_cell *cell, EIS_view *view, bool arrays);
    int ReadPortImplementation(Xnf::CSheet *sheet, EIS_portImplementation *implementation, EIS_library *library,
                               EIS_cell *cell, EIS_view *view, bool arrays);
    int ReadNetBundle(EIS_netBundle *bundle, Xnf::CSheet *sheet, EIS_library *library, EIS_cell *cell,
                      EIS_view *view, bool arrays);
    void BuildNetlistNets();
    void CollectNetGroup(std::vector<GroupEntry> &group, Xnf::CNet *net, Xnf::CSheet *sheet);
    GroupEntry FindLabelledNet(const char *label, int kind, int32_t schematicIndex, Xnf::CSheet *within);
    // The name of a group's netlist net: its first net's name, or, when an earlier netlist net has
    // that name, one made from the group's place (warned).
    std::string GroupName(const GroupEntry &first, const NetlistNetIndex &index);
    // Removes a trailing "_" and the schematic index from a global net's name, with the underscores
    // right before it.
    static void StripGlobalSuffix(Xnf::CString &value, int32_t index);

    // State, readable by callers and tests.
    double MinimumTextHeight() const { return m_minTextHeight; }
    const std::vector<StyleSet> &StyleSets() const { return m_styleSets; }
    int32_t SchematicCounter() const { return m_schematicCounter; }

private:
    Xnf::CLogger &Log() { return m_model->Logger(); }
    // The array message and -1 unless arrays are let through.
    int ArrayName(bool arrays);
    // The texts of an instance or page name; an array name gives the array message (-1 unless
    // arrays are let through) and empty texts.
    int DefinedName(const EIS_instanceNameDef *def, bool arrays, dxedif::NameTexts &names);
    EIS_library *FindLibrary(const char *name);
    // Applies a style item (pathWidth, borderWidth, textHeight, visible) to a style.
    void ApplyStyleItem(Style &style, intptr_t type, void *item);
    // The style of a figure or display: by name, or a base style with overrides; false when the
    // named style does not exist.
    bool ResolveStyle(intptr_t type, void *choice, const char *libraryName, Style &style);
    // Style, justification, orientation and origin of a display; false when its style is missing.
    struct Placement {
        Style style;
        uint8_t alignment = 33;
        double rotation = 0.0;
        int32_t mirror = 0;
        double x = 0.0;
        double y = 0.0;
    };
    bool DisplayPlacement(EIS_display *display, const char *libraryName, Placement &placement);
    void AddDesignators(EIS_designator *designator, Xnf::CAttributeList &attributes, const char *library);
    Xnf::CSymbol *FindPlacedSymbol(const std::string &key);
    bool BackAnnotationKey(std::vector<std::string> &path, EIS_viewRef *viewRef, std::string &key);
    Xnf::CSheet *NewSheet(std::string key, std::string display);
    Xnf::CNet *NewNet(Xnf::CSheet *sheet, const char *name, const char *display);
    // The sheet's nets by name (SheetNetIndex).
    Xnf::CNet *NetByName(Xnf::CSheet *sheet, const char *name);
    void AppendNet(Xnf::CSheet *sheet, Xnf::CNet *net);
    void ReserveNets(Xnf::CSheet *sheet, size_t nets);
    void RenameNet(Xnf::CSheet *sheet, Xnf::CNet *net, const char *name);
    void DeleteNet(Xnf::CSheet *sheet, Xnf::CNet *net);
    // First symbol of the sheet by key name, or by the first text of its item set (reference key);
    // side indexes rebuilt when the sheet's symbol count changed.
    Xnf::CSymbol *SymbolByKey(Xnf::CSheet *sheet, const char *key);
    // "library::cell::view" of a page, kept for the view asked for last (every reference of a page
    // asks for the same one).
    const std::string &PageViewKey(const EIS_library *library, const EIS_cell *cell, const EIS_view *view);
    Xnf::CSymbol *SymbolByReference(Xnf::CSheet *sheet, const std::string &reference);
    // The model's first symbol definition of that key (byte for byte), through an index that takes
    // in the definitions appended since it was last asked.
    Xnf::CSymbolDef *SymbolDefByKey(const char *key);
    void AddTerminal(Xnf::CSheet *sheet, Xnf::CNet *net, const std::string &targetKey, const char *portName,
                     const char *instanceName, int32_t member, bool ripperMode, bool link);

    double m_minTextHeight = 1000000.0;
    bool m_netFigure = false;
    bool m_netsUndrawn = false; // DXEDIF_NETS_UNDRAWN
    bool m_referencesUnkept = false; // DXEDIF_REFERENCES_UNKEPT
    // With DXEDIF_REFERENCES_UNKEPT, per sheet: where in the keys of its placed parts their reference
    // key begins (behind the key of the block that places the sheet and a backslash), and the places
    // in its symbol list of the parts that keep no reference text; emptied with the symbol indexes.
    struct UnkeptReferences {
        size_t start = 0;
        std::vector<bool> parts;
    };
    std::unordered_map<const Xnf::CSheet *, UnkeptReferences> m_unkeptReferences;
    // The reference key of the symbol at that place of the sheet's list, as the reference index reads it.
    std::string_view ReferenceText(const Xnf::CSheet *sheet, Xnf::CSymbol *symbol, int32_t place);
    std::vector<RipperLink> m_ripperLinks; // newest first
    std::vector<StyleSet> m_styleSets;
    Xnf::CSnfFile *m_model = nullptr;
    int32_t m_schematicCounter = 0;
    EngineContext *m_context = nullptr;
    EIS_edif *m_edif = nullptr;
    std::string m_cellName, m_libraryName, m_viewName;
    int32_t m_cellKind = 0;
    int32_t m_viewKind = 0;
    std::string m_designLibrary, m_designCell;
    std::unordered_set<std::string> m_sheetKeys;
    std::unordered_map<std::string, int> m_nextSuffix; // per repeated sheet key, the suffix it took last
    // The views whose contents are being read, outermost first: a view that an instance inside
    // them places again would be read without end.
    std::vector<const EIS_view *> m_openViews;
    // The names of the block instances whose views are being read, outermost first, and the place
    // of each sheet: that instance path joined with "/", or the schematic's name on the top level.
    std::vector<std::string> m_instancePath;
    std::unordered_map<const Xnf::CSheet *, std::string> m_sheetPlaces;

    // The indexes' nodes come from the model's record pool.
    struct SymbolIndex {
        int32_t count = -1;
        dxedif::NameIndex<Xnf::CSymbol *> symbols;
    };
    struct SymbolIndexes {
        std::unordered_map<const Xnf::CSheet *, SymbolIndex> sheets;
        // The sheet asked for last (a page's references all ask for one sheet).
        const Xnf::CSheet *lastSheet = nullptr;
        SymbolIndex *last = nullptr;
        void clear() { *this = SymbolIndexes{}; }
    };
    SymbolIndexes m_keyIndex;
    SymbolIndexes m_referenceIndex;
    struct DefinitionIndex {
        const Xnf::CSnfFile *model = nullptr;
        int32_t count = 0; // the model's definitions taken in
        dxedif::NameIndex<Xnf::CSymbolDef *> byKey;
    };
    DefinitionIndex m_definitionIndex; // emptied by every Interpret
    // The library, cell and view that LoadInstanceView found for a library, cell and view name
    // (found ones only), keyed by the three names as given; emptied by every Interpret.
    struct PlacedView {
        EIS_library *library;
        EIS_cell *cell;
        EIS_view *view;
    };
    dxedif::NameIndex<PlacedView> m_placedViews;
    std::deque<std::string> m_placedViewKeys;
    std::string m_lookupKey;
    // The cells of a library by name in one case, as the tree's search by name finds them: the
    // first in its list of each name, none past a cell without a name record. Made on first use,
    // emptied with the placed views.
    struct CellIndex {
        dxedif::NameIndex<EIS_cell *> cells;
        std::deque<std::string> names;
    };
    std::unordered_map<const EIS_library *, CellIndex> m_cellIndexes;
    std::string m_foldedName;
    EIS_cell *CellByName(const EIS_library *library, const char *name);
    std::unordered_map<const Xnf::CSheet *, SheetNetIndex> m_netIndex;
    // While BuildNetlistNets runs: the nets with off-page and with global labels, in model order.
    bool m_labelled = false;
    std::vector<GroupEntry> m_labelledNets[3];
    std::unordered_set<const Xnf::CSheet *> m_blockSheets; // the sheets with blocks placed

    struct PageViewCache {
        const EIS_library *library = nullptr;
        const EIS_cell *cell = nullptr;
        const EIS_view *view = nullptr;
        bool valid = false;
        std::string key;
    };
    PageViewCache m_pageView; // emptied by every Interpret
    std::string m_targetKey;  // the reference key a port reference names (ReadPortRef)
    // The top cell's view whose pages are read once: they give their tree back as they are read.
    const EIS_view *m_onceView = nullptr;
    std::function<void()> m_treeRead;
};

#endif
