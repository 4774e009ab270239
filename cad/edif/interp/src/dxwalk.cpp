// The design walk: exporter check, design, top library and cell, views, interfaces (symbol
// definitions), contents and pages (sheets), and the views that instances place.
#include <dxedif/dxedif.h>

#include "treewalk.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <strings.h>

using namespace dxedif;
using Xnf::CAttribute;
using Xnf::CSheet;
using Xnf::CSymbol;
using Xnf::CSymbolDef;

namespace {

// Cell types in the order of the constant group.
constexpr intptr_t kGeneric = 0, kTie = 1, kRipper = 2;
// View types in the order of the constant group.
constexpr intptr_t kGraphicType = 2, kNetlistType = 5, kSchematicType = 7;

// Keeps a view on the list of open views while its contents are read.
class OpenView {
public:
    // The view goes on the end of the list, and the destructor takes off the last entry whatever
    // it is. Guards on one list must therefore end in the reverse order of their making, as scoped
    // locals do.
    OpenView(std::vector<const EIS_view *> &open, const EIS_view *view) : m_open(open) { m_open.push_back(view); }
    // Running as a destructor, this also covers the early returns with -1, so a failed read leaves
    // no stale view on the list.
    ~OpenView() { m_open.pop_back(); }
    // A copy would pop a second time for a single push and take another view off the list.
    OpenView(const OpenView &) = delete;
    OpenView &operator=(const OpenView &) = delete;

private:
    std::vector<const EIS_view *> &m_open;
};

// The definition attribute that names the part.
void AddDeviceAttribute(CSymbolDef *definition, const std::string &viewName)
{
    // Both ReadInterface and ReadContents call this for definitions they add, so a definition that
    // already carries the attribute keeps it unchanged.
    if (definition->m_attributes.FindByNamesAndId(nullptr, nullptr, Xnf::eATTR_DEVICE))
        return;
    definition->m_attributes.Append(
        new CAttribute(0.0, 0.0, 0.0, 0.0, 0, 1, 0, Xnf::eATTR_DEVICE, 0, "DEVICE", viewName.c_str(), 0));
}

// Writes kind only for the three known types. On success the value is 0, 1 or 2, which lets
// ReadCell use it directly as an index into its table of log lines.
bool CellKindOf(intptr_t type, int32_t &kind)
{
    if (type == kGeneric || type == kTie || type == kRipper) {
        kind = static_cast<int32_t>(type);
        return true;
    }
    return false;
}

} // namespace

// Decides whether an array name may pass; the name itself is not read. With arrays allowed the
// caller goes on with the empty names it already has, otherwise the conversion ends here with -1.
int CDxEdifInterpreter::ArrayName(bool arrays)
{
    if (arrays)
        return 0;
    Log().Print(Xnf::LogFatal, "keyword array is not supported, aborting conversion");
    return -1;
}

// The result is cleared first, so a missing name record, an allowed array or a record of another
// type returns 0 with empty texts. The caller has to cope with an empty name; -1 comes back only
// for an array that is not allowed.
int CDxEdifInterpreter::DefinedName(const EIS_instanceNameDef *def, bool arrays, NameTexts &names)
{
    names = NameTexts{};
    if (def && def->utype == EDIF_TYPE_array)
        return ArrayName(arrays);
    if (def && def->utype == EDIF_TYPE_nameDef)
        names = NameDefTexts(static_cast<EIS_nameDef *>(def->uval.ref));
    return 0;
}

// Gives null once Interpret has dropped the tree, so it is of use only while the tree is being
// read.
EIS_library *CDxEdifInterpreter::FindLibrary(const char *name)
{
    return m_edif ? find_library_in_edif_SEQ(m_context, m_edif->edif_SEQ, name) : nullptr;
}

// Looks a definition up through an index that is brought up to date on demand. Code that adds a
// definition to the model need not tell the index; the next lookup picks it up.
CSymbolDef *CDxEdifInterpreter::SymbolDefByKey(const char *key)
{
    DefinitionIndex &index = m_definitionIndex;
    const int32_t count = m_model->m_symbolDefs.GetCount();
    // Another model, or fewer definitions than were indexed, makes the index start over. Growth
    // alone does not, so the index relies on new definitions being appended behind those it has
    // seen.
    if (index.model != m_model || count < index.count) {
        index.byKey.Clear();
        index.count = 0;
        index.model = m_model;
    }
    // Takes in just the definitions added since the last lookup: with 5 indexed and 8 in the
    // model, elements 5, 6 and 7 are inserted.
    for (; index.count < count; ++index.count) {
        CSymbolDef *definition = m_model->m_symbolDefs.ElementAt(index.count);
        index.byKey.Insert(definition->m_name.c_str(), definition);
    }
    CSymbolDef *const *found = index.byKey.Find(key ? key : "");
    return found ? *found : nullptr;
}

namespace {

// A name in the one case the tree's name comparison folds to.
void FoldCase(const char *text, std::string &folded)
{
    // The caller's string is overwritten, not appended to, because CellByName passes the same
    // member string for one lookup after another.
    folded.clear();
    // The cast to unsigned char matters: toupper is undefined for negative values, which a plain
    // char above 127 can have.
    for (const char *p = text; *p; ++p)
        folded += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
}

} // namespace

// The first call for a library walks its items once and indexes the cells by folded name; later
// calls fold the wanted name and look it up. The index is keyed by the library's address, so it
// must be cleared before the tree goes away, as Interpret does.
EIS_cell *CDxEdifInterpreter::CellByName(const EIS_library *library, const char *name)
{
    if (!library || !name)
        return nullptr;
    // An index that turns out empty still stays in the map, so a library without usable cells is
    // not walked again.
    auto [at, made] = m_cellIndexes.try_emplace(library);
    CellIndex &index = at->second;
    if (made) {
        for (const EIS_library_SEQ *e = library->library_SEQ; e; e = e->next) {
            if (e->utype != EDIF_TYPE_cell)
                continue;
            auto *cell = static_cast<EIS_cell *>(e->uval.ref);
            if (!cell || !cell->cellNameDef)
                break; // the search ends at a cell without a name record
            const char *text = edif_nameDef_text_quiet(cell->cellNameDef->nameDef);
            if (!text)
                continue;
            // The folded text is put into the index's own list of names first, and that element,
            // not a temporary, is handed over as the key.
            index.names.emplace_back();
            FoldCase(text, index.names.back());
            index.cells.Insert(index.names.back(), cell);
        }
    }
    FoldCase(name, m_foldedName);
    EIS_cell *const *found = index.cells.Find(m_foldedName);
    return found ? *found : nullptr;
}

// Runs the conversion in a fixed order: exporter check, design reference, top library and cell,
// then the netlist nets. Any step that fails has already logged its reason and ends the run with
// -1. What was added to the model up to then is not taken out here.
int CDxEdifInterpreter::Interpret(Xnf::CSnfFile *model, EIS_edif *edif, EngineContext *context, int options)
{
    m_model = model;
    m_edif = edif;
    m_context = context;
    // These caches hold pointers into the tree and the model of an earlier run. They are emptied
    // before the argument checks, so that even a call that fails at once leaves none of them
    // behind.
    m_pageView = PageViewCache{};
    m_definitionIndex = DefinitionIndex{};
    m_placedViews.Clear();
    m_placedViewKeys.clear();
    m_cellIndexes.clear();
    m_onceView = nullptr;
    m_netsUndrawn = (options & DXEDIF_NETS_UNDRAWN) != 0;
    m_referencesUnkept = (options & DXEDIF_REFERENCES_UNKEPT) != 0;
    m_unkeptReferences.clear();
    if (!m_model)
        return -1;
    if (!edif) {
        Log().Print(Xnf::LogFatal, "The edif struct pointer seems to be NULL, aborting conversion");
        return -1;
    }
    if (!(options & DXEDIF_SKIP_EXPORTER_CHECK) && CheckExporter() == -1)
        return -1;
    if (ReadDesign() == -1)
        return -1;
    if (ReadTopLibrary((options & DXEDIF_ALLOW_ARRAYS) != 0) == -1)
        return -1;
    Log().Print(Xnf::LogLog, "Generating Netlist");
    // The nets and symbols by name and by reference key are not read from here on: their records go
    // back to the pool before the netlist nets are made, which take many of them again.
    m_netIndex.clear();
    m_referenceIndex.clear();
    m_unkeptReferences.clear();
    // With a tree-read callback set, the tree pointer and the lookup caches into the tree are
    // dropped before the callback runs. BuildNetlistNets comes after it and so has to manage with
    // what was gathered during the walk.
    if (m_treeRead) {
        m_edif = nullptr;
        m_placedViews.Clear();
        m_placedViewKeys.clear();
        m_cellIndexes.clear();
        m_pageView = PageViewCache{};
        m_treeRead();
    }
    BuildNetlistNets();
    return 0;
}

// Follows status, written and program to the exporter's name. A file that lacks one of these
// records is accepted; a file that names its exporter must name one of the two known ones, in any
// letter case.
int CDxEdifInterpreter::CheckExporter()
{
    auto *status = FirstOf<EIS_status>(m_edif->edif_SEQ, EDIF_TYPE_status);
    auto *written = status ? FirstOf<EIS_written>(status->status_SEQ, EDIF_TYPE_written) : nullptr;
    auto *program = written ? FirstOf<EIS_program>(written->written_SEQ, EDIF_TYPE_program) : nullptr;
    if (!program)
        return 0;
    const char *name = program->text ? program->text : "";
    bool dx = strcasecmp(name, "DxDesigner Edif Exporter") == 0;
    bool xdx = !dx && strcasecmp(name, "xDX Designer Edif Exporter") == 0;
    if (!dx && !xdx) {
        Log().Print(Xnf::LogFatal, "This edif file is not a DxDesigner edif file, aborting conversion");
        return -1;
    }
    // Both exporters need a version record, but its text is examined only for the DxDesigner one.
    if (!program->program_OPT || !program->program_OPT->version) {
        Log().Print(Xnf::LogFatal, "No version information found for this DxDesigner edif file, aborting conversion");
        return -1;
    }
    if (xdx)
        return 0;
    const char *version = program->program_OPT->version->text ? program->program_OPT->version->text : "";
    int major = 0, minor = 0, patch = 0;
    // Room for the two characters that %2s may store and the terminating zero.
    char word[3] = {};
    // All four fields must be read. "EE7.9.5 ab" gives 7, 9, 5 and "ab"; "EE7.9.5" alone gives
    // three fields and is turned down. The word is required but its content is not looked at.
    if (std::sscanf(version, "EE%d.%d.%d %2s", &major, &minor, &patch, word) != 4) {
        Log().Print(Xnf::LogFatal, "Wrong version information found for this DxDesigner edif file, aborting conversion");
        return -1;
    }
    // Compares field by field, so 7.9.3, 7.10.0 and 8.0.0 pass while 7.9.2 and 7.8.9 do not. The
    // minor number counts as a number, not as a decimal fraction.
    if (major > 7 || (major == 7 && minor > 9) || (major == 7 && minor == 9 && patch >= 3))
        return 0;
    Log().Print(Xnf::LogFatal, "This version supports only edif files from EE7.9.3 or higher");
    return -1;
}

// Finds which cell of which library is the top of the design and keeps the two names for
// ReadTopLibrary. The chain of references is checked link by link, each with its own message,
// before the next link is followed.
int CDxEdifInterpreter::ReadDesign()
{
    // Logs and yields -1 in one expression, so each check below can return it directly. The text
    // goes through "%s" and is never taken as a format itself.
    auto fatal = [this](const char *text) {
        Log().Print(Xnf::LogFatal, "%s", text);
        return -1;
    };
    if (!m_edif->edif_SEQ)
        return fatal("The edif sequence pointer from the edif struct seems to be NULL, aborting conversion");
    auto *design = FirstOf<EIS_design>(m_edif->edif_SEQ, EDIF_TYPE_design);
    if (!design)
        return 0;
    std::string name = design->designNameDef ? NameDefTexts(design->designNameDef->nameDef).name : "";
    Log().Print(Xnf::LogLog, "Design name: (\"%s\")", name.c_str());
    // A design without a name is only worth a warning: the name is logged here and not used to
    // find the cell.
    if (name.empty())
        Log().Print(Xnf::LogWarning, "Design has no name");
    EIS_cellRef *cellRef = design->cellRef;
    if (!cellRef)
        return fatal("The cellRef pointer from the design struct seems to be NULL, aborting conversion");
    if (!cellRef->cellNameRef)
        return fatal("The cellnameRef pointer from the cellRef struct seems to be NULL, aborting conversion");
    const char *cellName = NameRefText(cellRef->cellNameRef->nameRef);
    if (!cellName)
        return fatal("The nameRef pointer from the cellRef struct seems to be NULL, aborting conversion");
    m_designCell = cellName;
    // The reference has to name its library; there is no fallback to a library that encloses it.
    if (!cellRef->cellRef_OPT || !cellRef->cellRef_OPT->libraryRef)
        return fatal("The cellRef_OPT pointer from the cellRef struct seems to be NULL, aborting conversion");
    EIS_libraryRef *libraryRef = cellRef->cellRef_OPT->libraryRef;
    if (!libraryRef->libraryNameRef)
        return fatal("The libraryRef pointer from the cellRef_OPT struct seems to be NULL, aborting conversion");
    const char *libraryName = NameRefText(libraryRef->libraryNameRef->nameRef);
    if (!libraryName)
        return fatal("The nameRef pointer from the libraryNameRef struct seems to be NULL, aborting conversion");
    m_designLibrary = libraryName;
    return 0;
}

// Resolves the names left by ReadDesign and starts the walk at the top cell. The library's styles
// are loaded before the cell, whose views are then read under that library.
int CDxEdifInterpreter::ReadTopLibrary(bool arrays)
{
    EIS_library *library = FindLibrary(m_designLibrary.c_str());
    if (!library) {
        Log().Print(Xnf::LogFatal, "Top library not found in edif file, aborting conversion");
        return -1;
    }
    m_libraryName = LibraryName(library);
    Log().Print(Xnf::LogLog, "Reading Library (\"%s\")", m_libraryName.c_str());
    LoadLibraryStyles(library, m_libraryName.c_str());
    EIS_cell *cell = find_cell_in_library_SEQ(m_context, library->library_SEQ, m_designCell.c_str());
    if (!cell) {
        Log().Print(Xnf::LogFatal, "Top cell not found in edif file, aborting conversion");
        return -1;
    }
    return ReadCell(cell, library, arrays);
}

// Reads the views first and the view maps after them, since back annotations change instances and
// ports that the views have to bring in beforehand. The first view that fails ends the cell, and
// the maps are then not applied.
int CDxEdifInterpreter::ReadCell(EIS_cell *cell, EIS_library *library, bool arrays)
{
    m_cellName = CellName(cell);
    static const char *const kCellLines[] = {"GENERIC Cell (\"%s\")", "TIE Cell (\"%s\")", "RIPPER Cell (\"%s\")"};
    if (CellKindOf(cell->cellType, m_cellKind))
        Log().Print(Xnf::LogLog, kCellLines[m_cellKind], m_cellName.c_str());
    else
        Log().Print(Xnf::LogWarning, "UNKNOWN TYPE Cell (\"%s\")", m_cellName.c_str());
    const std::vector<EIS_view *> views = ItemsOf<EIS_view>(cell->cell_SEQ, EDIF_TYPE_view);
    // The last view read is read only once: a view map, read after the views, searches their pages
    // again, and an instance that places a view open for reading aborts before its pages are read;
    // an earlier view may be placed by a later one.
    m_onceView = nullptr;
    if (!FirstOf<EIS_viewMap>(cell->cell_SEQ, EDIF_TYPE_viewMap)) {
        for (const EIS_view *view : views) {
            // Netlist views are passed over because ReadView leaves them before their contents.
            // With a graphic, a schematic and a netlist view in this order, the schematic one is
            // kept.
            if (view->viewType != kNetlistType)
                m_onceView = view;
        }
    }
    for (EIS_view *view : views) {
        if (ReadView(view, library, cell, arrays) == -1)
            return -1;
    }
    for (EIS_viewMap *map : ItemsOf<EIS_viewMap>(cell->cell_SEQ, EDIF_TYPE_viewMap)) {
        for (EIS_viewMap_SEQ *item : InOrder(map->viewMap_SEQ)) {
            if (!item->uval.ref)
                continue;
            if (item->utype == EDIF_TYPE_instanceBackAnnotate)
                ApplyInstanceBackAnnotate(static_cast<EIS_instanceBackAnnotate *>(item->uval.ref));
            else if (item->utype == EDIF_TYPE_portBackAnnotate)
                ApplyPortBackAnnotate(static_cast<EIS_portBackAnnotate *>(item->uval.ref));
        }
    }
    return 0;
}

// Sets the view kind that the interface and contents readers go by, then builds the symbol
// definition, then reads the contents. The definition must come first because graphic contents are
// added to it.
int CDxEdifInterpreter::ReadView(EIS_view *view, EIS_library *library, EIS_cell *cell, bool arrays)
{
    m_viewName = ViewName(view);
    switch (view->viewType) {
    case kGraphicType:
        m_viewKind = 2;
        Log().Print(Xnf::LogLog, "  GRAPHIC View (\"%s\")", m_viewName.c_str());
        break;
    case kNetlistType:
        Log().Print(Xnf::LogWarning, "  NETLIST_NEW View (\"%s\")", m_viewName.c_str());
        // A netlist view gets no symbol definition and no contents; it returns before the view
        // kind is touched and is not an error.
        return 0;
    case kSchematicType:
        m_viewKind = 7;
        Log().Print(Xnf::LogLog, "  SCHEMATIC View (\"%s\")", m_viewName.c_str());
        break;
    default:
        m_viewKind = 8;
        Log().Print(Xnf::LogLog, "  UNKNOWN View (\"%s\")", m_viewName.c_str());
        break;
    }
    if (ReadInterface(view->interface, library, cell, view, arrays) == -1)
        return -1;
    // Open from here to the end of the contents, so that LoadInstanceView can tell when an
    // instance further down places this same view.
    OpenView open(m_openViews, view);
    for (EIS_contents *contents : ItemsOf<EIS_contents>(view->view_SEQ, EDIF_TYPE_contents)) {
        if (ReadContents(contents, m_viewKind, library, cell, view, nullptr, false, arrays) == -1)
            return -1;
    }
    return 0;
}

// Builds the symbol definition in two passes over the items: ports, bundles and properties first,
// then the symbol's drawing. The port implementations in the drawing thus get a definition that
// already holds its pins. A missing interface still gives a definition, without pins or drawing.
int CDxEdifInterpreter::ReadInterface(EIS_interface *interface, EIS_library *library, EIS_cell *cell,
                                      EIS_view *view, bool arrays)
{
    const std::string libraryName = LibraryName(library);
    const std::string viewName = ViewName(view);
    // ReadContents builds its lookup key from the same three names in the same order; the two must
    // stay alike or graphic contents would end up in a second definition.
    CSymbolDef *definition = m_model->AddSymbolDef(Key({libraryName, CellName(cell), viewName}).c_str());
    AddDeviceAttribute(definition, viewName);
    EIS_interface_SEQ *items = interface ? interface->interface_SEQ : nullptr;
    for (EIS_interface_SEQ *item : InOrder(items)) {
        if (!item->uval.ref)
            continue;
        if (item->utype == EDIF_TYPE_port) {
            auto *port = static_cast<EIS_port *>(item->uval.ref);
            NameTexts names;
            if (port->portNameDef && port->portNameDef->utype == EDIF_TYPE_array) {
                // An array port ends the conversion only in a view named "2" and with arrays not
                // allowed. In the other cases the pin is still made, with an empty name.
                if (viewName == "2" && ArrayName(arrays) == -1)
                    return -1;
            } else if (port->portNameDef) {
                names = NameDefTexts(static_cast<EIS_nameDef *>(port->portNameDef->uval.ref));
                // Port names are put in upper case, while bundle names further down stay as the
                // file has them.
                names.name = Upper(names.name);
            }
            auto *pin = new Xnf::CPinDef(names.name.c_str());
            definition->m_pins.Append(pin);
            if (!names.display.empty())
                pin->m_properties.AddText(names.display.c_str());
            std::vector<EIS_designator *> designators = ItemsOf<EIS_designator>(port->port_SEQ, EDIF_TYPE_designator);
            if (!designators.empty()) {
                // Where a port has several designators the last one counts.
                EIS_designator_ASS *value = designators.back()->designator_ASS;
                const char *text = nullptr;
                // The text stands either directly in a string value or one level deeper, in the
                // string value of a string display.
                if (value && value->utype == EDIF_TYPE_stringValue && value->uval.ref)
                    text = static_cast<EIS_stringValue *>(value->uval.ref)->text;
                else if (value && value->utype == EDIF_TYPE_stringDisplay && value->uval.ref) {
                    auto *display = static_cast<EIS_stringDisplay *>(value->uval.ref);
                    text = display->stringValue ? display->stringValue->text : nullptr;
                }
                auto *id = new CAttribute();
                id->m_name = "ID";
                id->m_value = text;
                id->m_kind = Xnf::eATTR_ID;
                pin->m_attributes.Append(id);
            }
        } else if (item->utype == EDIF_TYPE_portBundle) {
            auto *bundle = static_cast<EIS_portBundle *>(item->uval.ref);
            NameTexts names;
            if (bundle->portNameDef && bundle->portNameDef->utype == EDIF_TYPE_array) {
                // Unlike for a single port, the view's name plays no part here: an array bundle is
                // refused in every view unless arrays are allowed.
                if (ArrayName(arrays) == -1)
                    return -1;
            } else if (bundle->portNameDef) {
                names = NameDefTexts(static_cast<EIS_nameDef *>(bundle->portNameDef->uval.ref));
            }
            auto *pin = new Xnf::CPinDef(names.name.c_str());
            definition->m_pins.Append(pin);
            if (!names.display.empty())
                pin->m_properties.AddText(names.display.c_str());
        } else if (item->utype == EDIF_TYPE_property) {
            ReadProperty(static_cast<EIS_property *>(item->uval.ref), definition->m_attributes, libraryName.c_str());
        }
    }
    for (EIS_symbol *symbol : ItemsOf<EIS_symbol>(items, EDIF_TYPE_symbol)) {
        for (EIS_symbol_SEQ *item : InOrder(symbol->symbol_SEQ)) {
            if (!item->uval.ref)
                continue;
            if (item->utype == EDIF_TYPE_annotate)
                ReadAnnotate(static_cast<EIS_annotate *>(item->uval.ref), definition->m_graphic, libraryName.c_str());
            else if (item->utype == EDIF_TYPE_figure)
                ReadFigure(static_cast<EIS_figure *>(item->uval.ref), definition->m_graphic, libraryName.c_str(), false);
            else if (item->utype == EDIF_TYPE_portImplementation)
                ReadSymbolPortImplementation(static_cast<EIS_portImplementation *>(item->uval.ref), definition,
                                             libraryName.c_str());
        }
    }
    // Cell kind first, view kind second: both are plain integers without a name, so their order is
    // what tells them apart. They come from the members set by the caller, which must be set
    // before this method is called.
    definition->m_properties.AddInt(m_cellKind);
    definition->m_properties.AddInt(m_viewKind);
    return 0;
}

// What is read depends on the view kind: kind 2 adds comment graphics and figures to the symbol
// definition, kind 7 turns pages into sheets, and other kinds yield nothing. Parent is the symbol
// that places the view, or null for a view of the top cell.
int CDxEdifInterpreter::ReadContents(EIS_contents *contents, int viewKind, EIS_library *library, EIS_cell *cell,
                                     EIS_view *view, CSymbol *parent, bool definitionBuilt, bool arrays)
{
    int32_t schematicIndex = 0;
    // Counts each reading of schematic contents, so a view placed twice gets two numbers. All
    // sheets of one reading share the number.
    if (viewKind == 7)
        schematicIndex = ++m_schematicCounter;
    const std::string libraryName = LibraryName(library);
    CSymbolDef *definition = nullptr;
    if (viewKind == 2) {
        const std::string key = Key({libraryName, CellName(cell), ViewName(view)});
        definition = SymbolDefByKey(key.c_str());
        // Makes up for a definition that is not in the model yet, so that the graphics below have
        // a place to go.
        if (!definition) {
            definition = m_model->AddSymbolDef(key.c_str());
            AddDeviceAttribute(definition, ViewName(view));
        }
    }
    std::vector<CSheet *> sheets;
    for (EIS_contents_SEQ *item : InOrder(contents->contents_SEQ)) {
        if (!item->uval.ref)
            continue;
        // With the definition already built by an earlier reading, its graphics are skipped;
        // otherwise each further instance of the part would add the same drawing again.
        if (item->utype == EDIF_TYPE_commentGraphics && viewKind == 2 && !definitionBuilt) {
            auto *graphics = static_cast<EIS_commentGraphics *>(item->uval.ref);
            for (EIS_commentGraphics_SEQ *g : InOrder(graphics->commentGraphics_SEQ)) {
                if (g->utype == EDIF_TYPE_annotate && g->uval.ref)
                    ReadAnnotate(static_cast<EIS_annotate *>(g->uval.ref), definition->m_graphic, libraryName.c_str());
                else if (g->utype == EDIF_TYPE_property && g->uval.ref)
                    ReadProperty(static_cast<EIS_property *>(g->uval.ref), definition->m_attributes,
                                 libraryName.c_str());
            }
        } else if (item->utype == EDIF_TYPE_figure && viewKind == 2 && !definitionBuilt) {
            ReadFigure(static_cast<EIS_figure *>(item->uval.ref), definition->m_graphic, libraryName.c_str(), false);
        } else if (item->utype == EDIF_TYPE_page && viewKind == 7) {
            if (ReadPage(static_cast<EIS_page *>(item->uval.ref), library, cell, view, schematicIndex, parent, sheets,
                         arrays) == -1) {
                // The sheets read so far stay in the model.
                for (CSheet *sheet : sheets)
                    m_model->m_sheets.AddFront(sheet);
                return -1;
            }
        }
    }
    // Each sheet goes to the front, so pages read as A, B, C stand as C, B, A in the model.
    for (CSheet *sheet : sheets)
        m_model->m_sheets.AddFront(sheet);
    return 0;
}

// Makes a sheet whose key is not in use yet and records the key. Three pages with key K become K,
// K_1 and K_2. The caller has to hand the returned sheet on to the model.
CSheet *CDxEdifInterpreter::NewSheet(std::string key, std::string display)
{
    // Sheet keys stay unique in the model: a repeated page key takes the first free suffix. Keys
    // are never given up, so the search for a key goes on from the suffix it found last time.
    if (m_sheetKeys.count(key)) {
        int &next = m_nextSuffix[key];
        // The stored suffix starts at 0, so the first try is _1. The test in the loop is still
        // needed, as a page may carry a name such as K_1 of its own.
        for (int n = next + 1;; ++n) {
            std::string suffix = "_" + std::to_string(n);
            if (!m_sheetKeys.count(key + suffix)) {
                next = n;
                key += suffix;
                // The shown title takes the same suffix, so that repeated pages can be told apart
                // there too.
                display += suffix;
                break;
            }
        }
    }
    m_sheetKeys.insert(key);
    return new CSheet(key.c_str(), display.c_str());
}

// Reads a page in three passes over its items: instances, ports, graphics and size first, nets
// second, net bundles last. While doing so it may give parts of the tree back to the pool, so a
// record must not be used again once its pass is over.
int CDxEdifInterpreter::ReadPage(EIS_page *page, EIS_library *library, EIS_cell *cell, EIS_view *view,
                                 int32_t schematicIndex, CSymbol *parent, std::vector<CSheet *> &sheets, bool arrays)
{
    // Ripper links belong to one page; those of the page before must not reach this one.
    m_ripperLinks.clear();
    NameTexts names;
    if (DefinedName(page->instanceNameDef, arrays, names) == -1)
        return -1;
    if (names.display.empty())
        names.display = names.name;
    const std::string libraryName = LibraryName(library);
    // Tested before the sheet is made, so the number of keys stops at the limit. Sheets of placed
    // views count as well, since their keys go into the same set.
    if (m_sheetKeys.size() >= kMaxSheets) {
        Log().Print(Xnf::LogFatal, "More than %zu sheets, aborting conversion", kMaxSheets);
        return -1;
    }
    CSheet *sheet = NewSheet(Key({CellName(cell), ViewName(view), names.name}), names.display);
    sheet->m_first = schematicIndex;
    // Listed before the items are read: if one of them fails, ReadContents still finds this sheet
    // in the list and adds it to the model.
    sheets.push_back(sheet);
    // The place of a sheet is the schematic's name when no instance path is open, and otherwise
    // the path itself: instances A and B give "A/B".
    if (m_instancePath.empty()) {
        const NameTexts schematic = view && view->viewNameDef ? NameDefTexts(view->viewNameDef->nameDef) : NameTexts{};
        m_sheetPlaces[sheet] = schematic.display.empty() ? schematic.name : schematic.display;
    } else {
        std::string &place = m_sheetPlaces[sheet];
        for (const std::string &instance : m_instancePath)
            place += (place.empty() ? "" : "/") + instance;
    }
    // The placing symbol becomes a block that points to the sheet below. With several pages each
    // one overwrites the link, so the last page read remains.
    if (parent) {
        parent->m_kind = DXEDIF_BLOCK;
        parent->SheetBelow() = sheet->m_name;
    }
    const std::string parentKey = parent ? parent->m_name.c_str() : "";
    // The items in file order, taken from the list once: nets are read after the other items and
    // bundles last, and the list's links lie among the items. Their records and types side by side
    // (a type fits 16 bits), ten bytes an item on a page of a hundred thousand.
    struct Items {
        std::vector<void *> records;
        std::vector<uint16_t> types;
        size_t size() const { return records.size(); }
        bool empty() const { return records.empty(); }
    } items;
    static_assert(EDIF_TYPE_COUNT <= 0x10000, "an item's type fits 16 bits");
    size_t firstNet = 0, firstBundle = 0, nets = 0;
    {
        // The list's order goes before the items are read (on a large page it is as long as they).
        const std::vector<EIS_page_SEQ *> order = InOrder(page->page_SEQ);
        items.records.reserve(order.size());
        items.types.reserve(order.size());
        // The length of the list stands for "none found". Skipped records can only make the items
        // fewer, so a loop that starts at this value does not run.
        firstNet = firstBundle = order.size();
        for (EIS_page_SEQ *item : order) {
            if (!item->uval.ref)
                continue;
            nets += item->utype == EDIF_TYPE_net;
            if (item->utype == EDIF_TYPE_net && firstNet == order.size())
                firstNet = items.size();
            else if (item->utype == EDIF_TYPE_netBundle && firstBundle == order.size())
                firstBundle = items.size();
            items.records.push_back(item->uval.ref);
            items.types.push_back(static_cast<uint16_t>(item->utype));
        }
    }
    // A page of the view read once gives its tree back behind the reading: everything made after a
    // record that is still to be read (or the first item) up to the item before which every item has
    // been read. Nothing else reads a page's items (the views that instances place, and the
    // connectors and ports of the page's view, lie outside the page).
    const uint32_t first = view == m_onceView && !parent && !items.empty() ? edif_pool_slab_number(items.records[0]) : 0;
    auto slabOf = [&](size_t i) { return first ? edif_pool_slab_number(items.records[i]) : 0; };
    // The argument end is the number of items counted as read, so the bound is the record of item
    // end - 1. Nothing happens while end is 0 or the starting slab is unknown.
    auto giveBack = [&](uint32_t after, size_t end) {
        if (first && after && end > 0)
            edif_pool_give_back(m_context, after, items.records[end - 1]);
    };
    // Moves up to each net or bundle passed over in the first pass. With instance, net, instance,
    // the step after the last one gives back only what was made after the net's record, which is
    // still to be read.
    uint32_t after = first;
    for (size_t i = 0; i < items.size(); ++i) {
        switch (items.types[i]) {
        case EDIF_TYPE_commentGraphics: {
            auto *graphics = static_cast<EIS_commentGraphics *>(items.records[i]);
            for (EIS_annotate *annotate : ItemsOf<EIS_annotate>(graphics->commentGraphics_SEQ, EDIF_TYPE_annotate))
                ReadAnnotate(annotate, sheet->m_border, libraryName.c_str());
            break;
        }
        case EDIF_TYPE_instance:
            // A null key tells ReadInstance that there is no placing symbol, which an empty string
            // could not make clear.
            if (ReadInstance(static_cast<EIS_instance *>(items.records[i]), sheet, library, cell, view,
                             parent ? parentKey.c_str() : nullptr, arrays) == -1)
                return -1;
            break;
        case EDIF_TYPE_pageSize:
            ReadPageSize(static_cast<EIS_pageSize *>(items.records[i]), sheet);
            break;
        case EDIF_TYPE_portImplementation:
            if (ReadPortImplementation(sheet, static_cast<EIS_portImplementation *>(items.records[i]), library, cell,
                                       view, arrays) == -1)
                return -1;
            break;
        default:
            break;
        }
        if (items.types[i] == EDIF_TYPE_net || items.types[i] == EDIF_TYPE_netBundle)
            after = slabOf(i); // read later
        else
            giveBack(after, i + 1);
    }
    // Room in the sheet's net index for the page's nets at once (grown one by one, each regrowth
    // would take fresh memory).
    ReserveNets(sheet, nets);
    // The nets are read now, so the start goes back to the first item and just the bundles hold it
    // up.
    after = first;
    // Starts at the earlier of the two, because a bundle that lies before the first net must also
    // be seen and keep its records.
    for (size_t i = std::min(firstNet, firstBundle); i < items.size(); ++i) {
        if (items.types[i] == EDIF_TYPE_netBundle) {
            after = slabOf(i);
        } else if (items.types[i] == EDIF_TYPE_net) {
            // Done before the net is read, with i as the end: the bound is the item before it, and
            // the net's own record stays out of it.
            giveBack(after, i);
            if (ReadNet(static_cast<EIS_net *>(items.records[i]), sheet, library, cell, view, nullptr, arrays) == -1)
                return -1;
        }
    }
    // The last net has been read by now, so everything behind the last bundle, or the whole page
    // if there is none, can go.
    giveBack(after, items.size());
    for (size_t i = firstBundle; i < items.size(); ++i) {
        if (items.types[i] != EDIF_TYPE_netBundle)
            continue;
        // Everything before this bundle has been read, earlier bundles included, so the range can
        // start at the first item again.
        giveBack(first, i);
        if (ReadNetBundle(static_cast<EIS_netBundle *>(items.records[i]), sheet, library, cell, view, arrays) == -1)
            return -1;
    }
    Log().Print(Xnf::LogLog, "\tAdded Sheet: (\"%s\" = \"%s\")", sheet->m_title.c_str(), sheet->m_name.c_str());
    return 0;
}

// Reads the view that an instance names and, through ReadContents, the sheets below it. A library,
// cell or view that is not found returns 0, so the instance simply has nothing below it; -1 means
// that the conversion must stop. With definitionFound set, the interface is not read again.
int CDxEdifInterpreter::LoadInstanceView(const char *libraryName, const char *cellName, const char *viewName,
                                         bool definitionFound, CSymbol *symbol, bool arrays)
{
    // The instances of a part name its library, cell and view again and again: once found, the
    // records are taken from the index instead of the tree's name searches (which a missing name
    // still goes through every time, as it may report).
    m_lookupKey.assign(libraryName ? libraryName : "");
    m_lookupKey += '\n'; // no name holds a line end
    m_lookupKey += cellName ? cellName : "";
    m_lookupKey += '\n';
    m_lookupKey += viewName ? viewName : "";
    EIS_library *library = nullptr;
    EIS_cell *cell = nullptr;
    EIS_view *view = nullptr;
    if (const PlacedView *placed = m_placedViews.Find(m_lookupKey)) {
        library = placed->library;
        cell = placed->cell;
        view = placed->view;
        // The styles are asked for on this path too, so a view taken from the index is read under
        // the same library styles as one that was searched for.
        LoadLibraryStyles(library, LibraryName(library).c_str());
    } else {
        library = FindLibrary(libraryName);
        if (!library)
            return 0;
        LoadLibraryStyles(library, LibraryName(library).c_str());
        cell = CellByName(library, cellName);
        if (!cell)
            return 0;
        view = fetch_view_from_cell_SEQ(m_context, cell->cell_SEQ, viewName);
        if (!view)
            return 0;
        // Kept only when the search met no other view first: the search reads the names of the
        // views it passes, and one of them could report a broken name again next time.
        const EIS_cell_SEQ *first = cell->cell_SEQ;
        while (first && first->utype != EDIF_TYPE_view)
            first = first->next;
        if (first && first->uval.ref == view) {
            // The key is copied to a list of its own before it is inserted, because m_lookupKey is
            // overwritten by the next call.
            m_placedViewKeys.push_back(m_lookupKey);
            m_placedViews.Insert(m_placedViewKeys.back(), PlacedView{library, cell, view});
        }
    }
    // Both kinds must be set before ReadInterface, which writes them into the definition.
    CellKindOf(cell->cellType, m_cellKind);
    switch (view->viewType) {
    case kGraphicType:
        m_viewKind = 2;
        break;
    case kSchematicType:
        m_viewKind = 7;
        break;
    case kNetlistType:
        return 0;
    default:
        m_viewKind = 8;
        break;
    }
    if (!definitionFound && ReadInterface(view->interface, library, cell, view, arrays) == -1)
        return -1;
    // Compares view records, not names. If view A places B and B places A again, the list holds A
    // and B, the search finds A and the run stops instead of descending without end.
    if (std::find(m_openViews.begin(), m_openViews.end(), view) != m_openViews.end()) {
        Log().Print(Xnf::LogFatal, "View (\"%s\") of cell (\"%s\") places itself, aborting conversion",
                    ViewName(view).c_str(), CellName(cell).c_str());
        return -1;
    }
    OpenView open(m_openViews, view);
    // Copied because reading the contents can come back to this method for instances further down,
    // which would change the member between two contents records.
    const int viewKind = m_viewKind;
    for (EIS_contents *contents : ItemsOf<EIS_contents>(view->view_SEQ, EDIF_TYPE_contents)) {
        // The symbol becomes the parent of the pages read here. The flag passes on whether the
        // definition existed, so its graphics are added just when the interface was read above.
        if (ReadContents(contents, viewKind, library, cell, view, symbol, definitionFound, arrays) == -1)
            return -1;
    }
    return 0;
}
