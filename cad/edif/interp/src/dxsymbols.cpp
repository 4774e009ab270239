// Placed symbols, their pins and attributes, property values, and back-annotation of reference
// designators and pin numbers.
#include <dxedif/dxedif.h>

#include "treewalk.h"

using namespace dxedif;
using Xnf::CAttribute;
using Xnf::CAttributeList;
using Xnf::CSheet;
using Xnf::CSymbol;
using Xnf::CSymbolPin;

namespace {

// The first value of a typed value's list (file order): a plain value, or a display form with its
// displays. Nested values and other items are passed over.
template <typename Value, typename Display, typename DisplaySeq, typename Seq>
const Value *FirstValue(Seq *list, intptr_t valueType, intptr_t displayType, Value *Display::*value,
                        DisplaySeq *Display::*seq, std::vector<EIS_display *> &displays, bool &display, bool &found)
{
    // The loop stops at the first usable item, so a list holding a plain value and then a display
    // form gives the plain value and leaves display and displays as the caller set them. A display
    // item without content is skipped. The result can be null although found is true, when the
    // item is there but holds no value; callers must test both.
    for (Seq *e : InOrder(list)) {
        if (e->utype == valueType) {
            found = true;
            return static_cast<Value *>(e->uval.ref);
        }
        if (e->utype == displayType && e->uval.ref) {
            auto *d = static_cast<Display *>(e->uval.ref);
            displays = DisplayList(d->*seq);
            display = found = true;
            return d->*value;
        }
    }
    return nullptr;
}

// The value text of a property and, for a display form, its displays; false for value kinds that
// give no text.
bool PropertyValue(const EIS_typedValue *value, std::string &text, std::vector<EIS_display *> &displays, bool &display)
{
    // text and displays count only when the result is true: several cases below write a default
    // text before they know whether a value was found.
    if (!value || !value->uval.ref)
        return false;
    // FirstValue only ever sets these flags to true, so both must start out false here.
    display = false;
    bool found = false;
    switch (value->utype) {
    case EDIF_TYPE_boolean: {
        const EIS_booleanValue *b = FirstValue(static_cast<EIS_boolean *>(value->uval.ref)->boolean_SEQ,
                                               EDIF_TYPE_booleanValue, EDIF_TYPE_booleanDisplay,
                                               &EIS_booleanDisplay::booleanValue,
                                               &EIS_booleanDisplay::booleanDisplay_SEQ, displays, display, found);
        // A boolean item that is present but has no value inside reads as "false", while a list
        // without a boolean item fails through found.
        text = b && b->utype == EDIF_TYPE_true ? "true" : "false";
        return found;
    }
    case EDIF_TYPE_integer: {
        const EIS_integerValue *v = FirstValue(static_cast<EIS_integer *>(value->uval.ref)->integer_SEQ,
                                               EDIF_TYPE_integerValue, EDIF_TYPE_integerDisplay,
                                               &EIS_integerDisplay::integerValue,
                                               &EIS_integerDisplay::integerDisplay_SEQ, displays, display, found);
        text = std::to_string(v ? static_cast<long long>(v->integer) : 0LL);
        return found;
    }
    case EDIF_TYPE_number: {
        const EIS_numberValue *v = FirstValue(static_cast<EIS_number *>(value->uval.ref)->number_SEQ,
                                              EDIF_TYPE_numberValue, EDIF_TYPE_numberDisplay,
                                              &EIS_numberDisplay::numberValue, &EIS_numberDisplay::numberDisplay_SEQ,
                                              displays, display, found);
        const EIS_scaledInteger *s = v ? v->scaledInteger : nullptr;
        // The exponent form is kept as text rather than computed, so no precision is lost: integer
        // 5 with integer2 -3 becomes "e 5 -3". Any other scaled integer is written as its plain
        // whole number.
        if (s && s->utype == EDIF_TYPE_e && s->uval.ref) {
            auto *e10 = static_cast<EIS_e *>(s->uval.ref);
            text = "e " + std::to_string(static_cast<long long>(e10->integer)) + " " +
                   std::to_string(static_cast<long long>(e10->integer2));
        } else {
            text = std::to_string(s ? static_cast<long long>(s->uval.value) : 0LL);
        }
        return found;
    }
    case EDIF_TYPE_point: {
        const EIS_pointValue *v = FirstValue(static_cast<EIS_point *>(value->uval.ref)->point_SEQ,
                                             EDIF_TYPE_pointValue, EDIF_TYPE_pointDisplay,
                                             &EIS_pointDisplay::pointValue, &EIS_pointDisplay::pointDisplay_SEQ,
                                             displays, display, found);
        // x and y start at zero so that they have defined values even if PointOf sets neither. The
        // casts below cut fractions towards zero, so 10.9 and -2.9 give "10 -2".
        double x = 0, y = 0;
        PointOf(v, x, y);
        text = std::to_string(static_cast<long long>(x)) + " " + std::to_string(static_cast<long long>(y));
        return found;
    }
    case EDIF_TYPE_string: {
        // Written out instead of using FirstValue because the displays come from StringDisplays,
        // which takes the whole string display and not a sequence member. The order rule is the
        // same: the first plain or display form wins, and a string without text counts as an empty
        // value, not as a failure.
        for (EIS_string_SEQ *e : InOrder(static_cast<EIS_string *>(value->uval.ref)->string_SEQ)) {
            if (e->utype == EDIF_TYPE_stringValue) {
                auto *v = static_cast<EIS_stringValue *>(e->uval.ref);
                text = v ? Text(v->text) : "";
                return true;
            }
            if (e->utype == EDIF_TYPE_stringDisplay && e->uval.ref) {
                auto *d = static_cast<EIS_stringDisplay *>(e->uval.ref);
                text = d->stringValue ? Text(d->stringValue->text) : "";
                displays = StringDisplays(d);
                display = true;
                return true;
            }
        }
        return false;
    }
    default:
        return false;
    }
}

// The text of a designator and, for the display form, its displays.
const char *DesignatorText(const EIS_designator *designator, std::vector<EIS_display *> *displays)
{
    // The returned pointer refers to text held by the parsed tree; nothing is copied, so it must
    // not outlive the tree. Null means that there is no designator, no value, or a value of
    // another kind.
    const EIS_designator_ASS *value = designator ? designator->designator_ASS : nullptr;
    if (!value || !value->uval.ref)
        return nullptr;
    if (value->utype == EDIF_TYPE_stringValue)
        return static_cast<EIS_stringValue *>(value->uval.ref)->text;
    if (value->utype == EDIF_TYPE_stringDisplay) {
        auto *display = static_cast<EIS_stringDisplay *>(value->uval.ref);
        // displays is written only for the display form, and only if the caller wants it;
        // back-annotation passes null because it changes text and leaves placement alone.
        if (displays)
            *displays = StringDisplays(display);
        return display->stringValue ? display->stringValue->text : nullptr;
    }
    return nullptr;
}

} // namespace

// Turns one designator into attributes named DESIGNATOR: one for each display that can be made
// into an attribute, or a single one for the plain form. The caller must pass a designator that is
// not null. ReadInstance uses it for symbols and ReadPortInstance for pins. The origin stored here
// is what ApplyInstanceBackAnnotate later looks for to replace the text.
void CDxEdifInterpreter::AddDesignators(EIS_designator *designator, CAttributeList &attributes, const char *library)
{
    std::vector<EIS_display *> displays;
    const char *text = DesignatorText(designator, &displays);
    if (designator->designator_ASS && designator->designator_ASS->utype == EDIF_TYPE_stringDisplay) {
        for (EIS_display *display : displays) {
            CAttribute *attribute = MakeDisplayAttribute(display, library);
            if (!attribute)
                continue;
            attribute->m_name = "DESIGNATOR";
            attribute->m_value = text;
            attribute->m_origin = EDIF_TYPE_designator;
            // The search runs before the append, so the first attribute becomes the identifier and
            // later ones see it and stay ordinary. A designator with two displays on an empty list
            // thus gives one attribute of kind eATTR_ID and one without it.
            if (!attributes.FindByNamesAndId(nullptr, nullptr, Xnf::eATTR_ID)) {
                attribute->m_kind = Xnf::eATTR_ID;
                attribute->m_display = 3;
            }
            attributes.Append(attribute);
        }
    } else if (designator->designator_ASS) {
        auto *attribute = new CAttribute();
        attribute->m_name = "DESIGNATOR";
        attribute->m_value = text;
        attribute->m_origin = EDIF_TYPE_designator;
        if (!attributes.FindByNamesAndId(nullptr, nullptr, Xnf::eATTR_ID))
            attribute->m_kind = Xnf::eATTR_ID;
        attributes.Append(attribute);
    }
}

// Places one instance on the sheet: names the symbol, loads the view it refers to, reads its
// items, then works out its kind. Returns 1 when the instance was read, 0 when it names no usable
// view, and -1 when its name cannot be read or the load fails. The symbol joins the sheet early,
// so it stays there after a 0 and after a failed load.
int CDxEdifInterpreter::ReadInstance(EIS_instance *instance, CSheet *sheet, EIS_library *library, EIS_cell *cell,
                                     EIS_view *view, const char *parentKey, bool arrays)
{
    NameTexts names;
    if (DefinedName(instance->instanceNameDef, arrays, names) == -1)
        return -1;
    const std::string &name = names.name;
    const std::string libraryName = LibraryName(library);
    const std::string cellName = CellName(cell);
    const std::string viewName = ViewName(view);
    const std::string reference = Key({libraryName, cellName, viewName, name});
    // The key is the path of placements from the outside in, joined by backslashes: a parent key P
    // and a reference R give P\R, and a top-level instance has just R. BackAnnotationKey must
    // build the same form, or FindPlacedSymbol will not find the symbol.
    std::string key = parentKey ? std::string(parentKey) + "\\" + reference : reference;

    auto *symbol = new CSymbol("", "", "", 0.0, 0.0, 0.0, 0);
    // Append's result less one serves as the symbol's index on the sheet, and the same index
    // addresses the flags in unkept->parts.
    const size_t place = static_cast<size_t>(sheet->m_symbols.Append(symbol) - 1);
    symbol->m_name = key.c_str();
    // Unkept, the reference is read from the end of the key (a sheet's parts all have the key of
    // the block that places it in front); a part whose key does not begin where the sheet's others
    // do keeps its text.
    UnkeptReferences *unkept = m_referencesUnkept ? &m_unkeptReferences[sheet] : nullptr;
    // The first part to be flagged fixes the start for its sheet. With a parent key of 10
    // characters the start is 11, past the backslash; without a parent it is 0. Until some part is
    // flagged, the list stays empty and the next part sets the start again.
    if (unkept && unkept->parts.empty())
        unkept->start = key.size() - reference.size();
    // Both tests must hold before the text is dropped: the reference has to begin at the common
    // start, and the stored name must have the full length of the key, since the reference is
    // later read from its end.
    if (unkept && unkept->start == key.size() - reference.size() &&
        static_cast<size_t>(symbol->m_name.GetLength()) == key.size()) {
        // Parts that kept their text leave gaps, so the list grows to this index and the entries
        // in between stay false.
        if (unkept->parts.size() <= place)
            unkept->parts.resize(place + 1);
        unkept->parts[place] = true;
    } else {
        symbol->Properties().AddText(reference.c_str());
    }

    std::string placedLibrary, placedCell, placedView;
    // Without a readable view reference there is nothing to load, and the instance's own
    // designators, properties and pins are not read either.
    if (!instance->instance_ASS || instance->instance_ASS->utype != EDIF_TYPE_viewRef ||
        !ViewRefNames(static_cast<EIS_viewRef *>(instance->instance_ASS->uval.ref), placedLibrary, placedCell,
                      placedView))
        return 0;
    // A reference without a library means the library of the placing instance. BackAnnotationKey
    // applies the same default while descending, and the two must agree.
    if (placedLibrary.empty())
        placedLibrary = libraryName;
    const std::string definitionKey = Key({placedLibrary, placedCell, placedView});
    symbol->m_definition = definitionKey.c_str();
    // Taken before the load, so it tells whether the definition already existed. The definition
    // itself is looked up again afterwards, because the load may have added it.
    bool found = SymbolDefByKey(definitionKey.c_str()) != nullptr;
    // The path holds this instance only while its view is being loaded, under its display name if
    // it has one. The pop comes before the result is tested, so a failed load leaves the path
    // balanced too.
    m_instancePath.push_back(names.display.empty() ? name : names.display);
    const int loaded =
        LoadInstanceView(placedLibrary.c_str(), placedCell.c_str(), placedView.c_str(), found, symbol, arrays);
    m_instancePath.pop_back();
    if (loaded == -1)
        return -1;

    // This has to run before the kind is chosen below: port instances add the pins whose count
    // separates a part from a mere graphic.
    for (EIS_instance_SEQ *item : InOrder(instance->instance_SEQ)) {
        if (!item->uval.ref)
            continue;
        switch (item->utype) {
        case EDIF_TYPE_designator:
            AddDesignators(static_cast<EIS_designator *>(item->uval.ref), symbol->m_attributes, libraryName.c_str());
            break;
        case EDIF_TYPE_portInstance:
            ReadPortInstance(static_cast<EIS_portInstance *>(item->uval.ref), symbol, libraryName.c_str());
            break;
        case EDIF_TYPE_property:
            ReadProperty(static_cast<EIS_property *>(item->uval.ref), symbol->m_attributes, libraryName.c_str());
            break;
        case EDIF_TYPE_transform:
            ReadTransform(static_cast<EIS_transform *>(item->uval.ref), symbol);
            break;
        default:
            break;
        }
    }

    // Without a definition the kind cannot be derived; the symbol keeps the one it has, and the
    // instance still counts as read.
    Xnf::CSymbolDef *definition = SymbolDefByKey(definitionKey.c_str());
    if (!definition)
        return 1;
    int32_t cellKind = 0, viewKind = 0;
    // The two kinds are the first two integers of the definition's properties, read through a
    // shared cursor. It is set to zero before, so that earlier reads do not shift the result, and
    // again after, so that the next reader starts at the front.
    definition->m_properties.m_readCursor = 0;
    definition->m_properties.NextInt(cellKind)->NextInt(viewKind);
    definition->m_properties.m_readCursor = 0;
    // The pair of kinds selects the symbol kind; a pair not listed, such as 0 and 0, leaves it
    // unchanged.
    if (cellKind == 2 && viewKind == 7) {
        symbol->m_kind = DXEDIF_RIPPER;
    } else if (cellKind == 0 && viewKind == 7) {
        // A symbol already marked as a block stays one, whatever its pins. Otherwise one pin is
        // enough to make it a part.
        if (symbol->m_kind != DXEDIF_BLOCK)
            symbol->m_kind = symbol->m_pins.GetCount() > 0 ? DXEDIF_PART : DXEDIF_GRAPHIC_ONLY;
    } else if (cellKind == 0 && viewKind == 2) {
        // The property's text name is matched here, which works because names given by renaming
        // are stored by their display text. The symbol then gets a pin named after the instance.
        if (definition->m_attributes.FindByNames("Global Signal Name", nullptr)) {
            symbol->m_kind = DXEDIF_GLOBAL_SYMBOL;
            symbol->AddPin(name.c_str());
        } else {
            symbol->m_kind = DXEDIF_GRAPHIC_ONLY;
        }
    }
    return 1;
}

// Adds the pin that a port instance names to the symbol and gives it the designators found there.
// The name comes from a plain port name or from a port reference, which may nest further
// references. Names of other kinds, such as array members, end the call before any pin is added.
void CDxEdifInterpreter::ReadPortInstance(EIS_portInstance *portInstance, CSymbol *symbol, const char *library)
{
    const EIS_portInstance_ASS *port = portInstance->portInstance_ASS;
    if (!port || !port->uval.ref)
        return;
    std::string pinName;
    if (port->utype == EDIF_TYPE_portNameRef) {
        auto *ref = static_cast<EIS_portNameRef *>(port->uval.ref);
        if (ref->utype != EDIF_TYPE_nameRef)
            return;
        const char *text = NameRefText(static_cast<EIS_nameRef *>(ref->uval.ref));
        if (!text)
            return;
        pinName = text;
    } else if (port->utype == EDIF_TYPE_portRef) {
        auto *portRef = static_cast<EIS_portRef *>(port->uval.ref);
        auto refName = [](const EIS_portRef *r) -> const char * {
            if (!r->portNameRef || r->portNameRef->utype != EDIF_TYPE_nameRef)
                return nullptr;
            return NameRefText(static_cast<EIS_nameRef *>(r->portNameRef->uval.ref));
        };
        const char *own = refName(portRef);
        if (!own)
            return;
        pinName = own;
        const char *member = nullptr;
        // The loop moves r inside its body and ends at the first link that is not a port
        // reference. Each step overwrites member, so the innermost name remains: A holding B
        // holding C leaves C, and B is not used.
        for (const EIS_portRef *r = portRef; r->portRef_OPT && r->portRef_OPT->utype == EDIF_TYPE_portRef &&
                                             r->portRef_OPT->uval.ref;) {
            r = static_cast<EIS_portRef *>(r->portRef_OPT->uval.ref);
            member = refName(r);
        }
        // For A holding B, pin B is found or added under its name as written, and "A" in upper
        // case is added to its referenced pins. The code below then adds pin A as well, so both
        // exist on the symbol.
        if (member) {
            std::string upper = Upper(pinName);
            CSymbolPin *pin = symbol->m_pins.FindByName(member);
            if (!pin)
                pin = symbol->AddPin(member);
            pin->RefPins().Append(Xnf::CString(upper.c_str()));
        }
    } else {
        return;
    }
    const std::string upper = Upper(pinName);
    CSymbolPin *pin = symbol->AddPin(upper.c_str());
    // An empty name still gives a pin, but one without a pin id.
    if (!upper.empty())
        pin->AddPinId();
    for (EIS_designator *designator : ItemsOf<EIS_designator>(portInstance->portInstance_SEQ, EDIF_TYPE_designator))
        AddDesignators(designator, pin->Attributes(), library);
}

// Reads one property into an attribute list, for placed symbols as well as for back-annotation of
// symbols and pins. A name already in the list is updated in place, so the last value read wins; a
// new name adds one attribute, or one for each display that can be made into an attribute.
void CDxEdifInterpreter::ReadProperty(EIS_property *property, CAttributeList &attributes, const char *library)
{
    // A renamed property is known by its text: identifiers cannot hold names such as
    // "Global Signal Name".
    NameTexts names;
    if (property->propertyNameDef)
        names = NameDefTexts(property->propertyNameDef->nameDef);
    const std::string name = names.display.empty() ? names.name : names.display;
    std::string text;
    std::vector<EIS_display *> displays;
    bool display = false;
    // A value that gives no text drops the property before the list is touched, so an earlier
    // value of the same name survives.
    if (!PropertyValue(property->typedValue, text, displays, display))
        return;
    // Only the text changes here; kind and display settings stay, and displays of the new value
    // are not used. If VALUE was read as 10k with two displays, it has two attributes, and an
    // annotation of 22k must reach both or the sheet would show two values.
    if (attributes.FindByNames(name.c_str(), nullptr)) {
        // Every attribute of the name takes the new value, the last one of the list included.
        for (int32_t i = 0; i < attributes.GetCount(); ++i) {
            CAttribute *attribute = attributes.ElementAt(i);
            if (attribute->m_name == name.c_str())
                attribute->m_value = text.c_str();
        }
        return;
    }
    if (!display) {
        auto *attribute = new CAttribute();
        attribute->m_name = name.c_str();
        attribute->m_value = text.c_str();
        attributes.Append(attribute);
        return;
    }
    for (EIS_display *d : displays) {
        CAttribute *attribute = MakeDisplayAttribute(d, library);
        if (!attribute)
            continue;
        attribute->m_name = name.c_str();
        attribute->m_value = text.c_str();
        attributes.Append(attribute);
    }
}

// Searches the sheets in order and returns the first symbol whose name is the key, or null. The
// key must have the form ReadInstance gave to m_name. Each annotation repeats this search over all
// sheets until it hits.
CSymbol *CDxEdifInterpreter::FindPlacedSymbol(const std::string &key)
{
    for (int32_t i = 0; i < m_model->m_sheets.GetCount(); ++i) {
        if (CSymbol *symbol = m_model->m_sheets.ElementAt(i)->m_symbols.FindByName(key.c_str()))
            return symbol;
    }
    return nullptr;
}

// The key of the placed symbol that an instance path names: path holds the instance names from the
// innermost to the outermost, the view reference the view that places the outermost.
bool CDxEdifInterpreter::BackAnnotationKey(std::vector<std::string> &path, EIS_viewRef *viewRef, std::string &key)
{
    // Parts of the view reference that are missing fall back to the names held by the interpreter,
    // so a reference without any view starts at that view. A view reference that is present but
    // unreadable fails instead of falling back.
    std::string library, cell, view;
    if (viewRef && !ViewRefNames(viewRef, library, cell, view))
        return false;
    if (library.empty())
        library = m_libraryName;
    if (cell.empty())
        cell = m_cellName;
    if (view.empty())
        view = m_viewName;
    key.clear();
    // Runs from the outermost name down to index 0; testing before the decrement keeps the
    // unsigned index from wrapping. A path of R1, U5 first looks for U5 in the starting view, then
    // takes R1 in the view that U5 places, and the key becomes the reference of U5, a backslash
    // and the reference of R1.
    for (size_t n = path.size(); n-- > 0;) {
        EIS_library *lib = FindLibrary(library.c_str());
        EIS_cell *c = lib ? find_cell_in_library_SEQ(m_context, lib->library_SEQ, cell.c_str()) : nullptr;
        EIS_view *v = c ? find_view_in_cell_SEQ(m_context, c->cell_SEQ, view.c_str()) : nullptr;
        if (!v)
            return false;
        // The key is built from the names of the definitions that were found, not from the texts
        // used to search for them.
        std::string searchedLibrary = NameDefTexts(lib->libraryNameDef->nameDef).name;
        std::string searchedCell = NameDefTexts(c->cellNameDef->nameDef).name;
        std::string searchedView = NameDefTexts(v->viewNameDef->nameDef).name;
        if (n == path.size() - 1)
            key = Key({searchedLibrary, searchedCell, searchedView, path[n]});
        else
            key += "\\" + Key({searchedLibrary, searchedCell, searchedView, path[n]});
        // The instance is needed only to learn which view comes next. The first one of that name
        // on any page is taken, and only plain names are compared, so an instance defined as an
        // array is not matched.
        EIS_instance *match = nullptr;
        for (EIS_contents *contents : ItemsOf<EIS_contents>(v->view_SEQ, EDIF_TYPE_contents)) {
            if (!contents->contents_SEQ)
                return false;
            for (EIS_page *page : ItemsOf<EIS_page>(contents->contents_SEQ, EDIF_TYPE_page)) {
                if (!page->page_SEQ)
                    return false;
                for (EIS_instance *instance : ItemsOf<EIS_instance>(page->page_SEQ, EDIF_TYPE_instance)) {
                    if (instance->instanceNameDef && instance->instanceNameDef->utype == EDIF_TYPE_nameDef &&
                        NameDefTexts(static_cast<EIS_nameDef *>(instance->instanceNameDef->uval.ref)).name == path[n]) {
                        match = instance;
                        break;
                    }
                }
                if (match)
                    break;
            }
            if (match)
                break;
        }
        // The innermost instance needs no further descent. Whether it was matched is not tested
        // here; the caller finds out when it looks for a placed symbol with the finished key.
        if (n == 0)
            break;
        if (!match || !match->instance_ASS || match->instance_ASS->utype != EDIF_TYPE_viewRef)
            return false;
        std::string nextLibrary;
        if (!ViewRefNames(static_cast<EIS_viewRef *>(match->instance_ASS->uval.ref), nextLibrary, cell, view))
            return false;
        // A view reference without a library stays in the library just searched, not in the one
        // the path started from.
        library = nextLibrary.empty() ? searchedLibrary : nextLibrary;
    }
    // An empty path never enters the loop and is reported as a failure here.
    return !key.empty();
}

namespace {

// Follows an instance reference: the names from the innermost out, and the view reference at its end.
bool InstancePath(const EIS_instanceRef *ref, std::vector<std::string> &path, EIS_viewRef *&viewRef)
{
    // Stays null when the reference ends without a view, which makes BackAnnotationKey use its
    // default names. Names are appended to path, so the caller passes it empty.
    viewRef = nullptr;
    while (ref) {
        const EIS_instanceNameRef *name = ref->instanceNameRef;
        if (!name || name->utype != EDIF_TYPE_nameRef)
            return false;
        const char *text = NameRefText(static_cast<EIS_nameRef *>(name->uval.ref));
        if (!text)
            return false;
        path.push_back(text);
        const EIS_instanceRef_OPT *next = ref->instanceRef_OPT;
        // Cleared before the next link is examined, so that only a nested instance reference keeps
        // the loop going.
        ref = nullptr;
        if (next && next->uval.ref) {
            if (next->utype == EDIF_TYPE_instanceRef)
                ref = static_cast<EIS_instanceRef *>(next->uval.ref);
            else if (next->utype == EDIF_TYPE_viewRef)
                viewRef = static_cast<EIS_viewRef *>(next->uval.ref);
        }
    }
    return true;
}

} // namespace

// Applies new designators and properties to one placed symbol. The instance reference is turned
// into a path, the path into a key, and the key into the symbol, so the sheets must already be
// filled by ReadInstance. If any of these steps fails, the annotation is ignored without a report.
void CDxEdifInterpreter::ApplyInstanceBackAnnotate(EIS_instanceBackAnnotate *annotate)
{
    std::vector<std::string> path;
    EIS_viewRef *viewRef = nullptr;
    std::string key;
    if (!annotate->instanceRef || !InstancePath(annotate->instanceRef, path, viewRef) ||
        !BackAnnotationKey(path, viewRef, key))
        return;
    CSymbol *symbol = FindPlacedSymbol(key);
    if (!symbol)
        return;
    for (EIS_instanceBackAnnotate_SEQ *item : InOrder(annotate->instanceBackAnnotate_SEQ)) {
        if (!item->uval.ref)
            continue;
        if (item->utype == EDIF_TYPE_designator) {
            const char *text = DesignatorText(static_cast<EIS_designator *>(item->uval.ref), nullptr);
            // A designator without text ends the whole annotation; items already applied stay, and
            // later ones are not read.
            if (!text)
                return;
            if (!symbol->m_attributes.FindByNamesAndId(nullptr, nullptr, Xnf::eATTR_ID)) {
                auto *id = new CAttribute();
                id->m_name = "ID";
                id->m_value = text;
                id->m_kind = Xnf::eATTR_ID;
                id->m_display = 3;
                symbol->m_attributes.Append(id);
            } else {
                // A designator shown in several places has one attribute for each, and all of them
                // take the new text: two attributes reading U? both become U5. Attributes from
                // properties have another origin and are left alone.
                for (int32_t i = 0; i < symbol->m_attributes.GetCount(); ++i) {
                    CAttribute *attribute = symbol->m_attributes.ElementAt(i);
                    if (attribute->m_origin == EDIF_TYPE_designator) {
                        attribute->m_value = text;
                        attribute->m_display = 3;
                    }
                }
            }
        } else if (item->utype == EDIF_TYPE_property) {
            ReadProperty(static_cast<EIS_property *>(item->uval.ref), symbol->m_attributes, "");
        }
    }
}

// Does for one pin what ApplyInstanceBackAnnotate does for a symbol. The port reference must give
// a plain port name and lead straight to an instance reference; a nested port reference is not
// followed here.
void CDxEdifInterpreter::ApplyPortBackAnnotate(EIS_portBackAnnotate *annotate)
{
    const EIS_portRef *portRef = annotate->portRef;
    if (!portRef || !portRef->portNameRef || portRef->portNameRef->utype != EDIF_TYPE_nameRef)
        return;
    const char *portName = NameRefText(static_cast<EIS_nameRef *>(portRef->portNameRef->uval.ref));
    if (!portName || !portRef->portRef_OPT || portRef->portRef_OPT->utype != EDIF_TYPE_instanceRef)
        return;
    std::vector<std::string> path;
    EIS_viewRef *viewRef = nullptr;
    std::string key;
    if (!InstancePath(static_cast<EIS_instanceRef *>(portRef->portRef_OPT->uval.ref), path, viewRef) ||
        !BackAnnotationKey(path, viewRef, key))
        return;
    CSymbol *symbol = FindPlacedSymbol(key);
    if (!symbol)
        return;
    for (EIS_portBackAnnotate_SEQ *item : InOrder(annotate->portBackAnnotate_SEQ)) {
        if (!item->uval.ref)
            continue;
        CSymbolPin *pin = symbol->m_pins.FindByName(portName);
        if (item->utype == EDIF_TYPE_designator) {
            const char *text = DesignatorText(static_cast<EIS_designator *>(item->uval.ref), nullptr);
            // The two kinds of item treat an unknown pin differently: a designator ends the
            // annotation, while a property is merely passed over.
            if (!pin)
                return;
            // An existing identifier only has its text replaced, so the display settings of a pin
            // number stay. A pin without one gets a new attribute with no display set here.
            if (CAttribute *id = pin->Attributes().FindByNamesAndId(nullptr, nullptr, Xnf::eATTR_ID)) {
                id->m_value = text;
            } else {
                auto *attribute = new CAttribute();
                attribute->m_name = "ID";
                attribute->m_value = text;
                attribute->m_kind = Xnf::eATTR_ID;
                pin->Attributes().Append(attribute);
            }
        } else if (item->utype == EDIF_TYPE_property && pin) {
            ReadProperty(static_cast<EIS_property *>(item->uval.ref), pin->Attributes(), "");
        }
    }
}
