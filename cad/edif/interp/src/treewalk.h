// Reading the typed EDIF tree: items of a list in file order, name texts, points and the value
// texts that the interpretation takes from the records.
#pragma once

#include "edifreader.h"

#include <algorithm>
#include <string>
#include <vector>

namespace dxedif {

// The reader keeps its item lists newest first; these give the items in file order.
// (One walk with room for a short list made at once: the links of a long list lie among its items,
// so a second walk would fetch them again.)
template <typename Element>
std::vector<Element *> InOrder(Element *list)
{
    std::vector<Element *> out;
    out.reserve(16);
    for (Element *e = list; e; e = e->next)
        out.push_back(e);
    std::reverse(out.begin(), out.end());
    return out;
}

// The records of one type in a typed list, in file order.
template <typename Record, typename Element>
std::vector<Record *> ItemsOf(Element *list, intptr_t type)
{
    std::vector<Record *> out;
    out.reserve(8);
    for (Element *e = list; e; e = e->next) {
        if (e->utype == type && e->uval.ref)
            out.push_back(static_cast<Record *>(e->uval.ref));
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// The first record of a type in file order, or null.
template <typename Record, typename Element>
Record *FirstOf(Element *list, intptr_t type)
{
    Record *found = nullptr;
    for (Element *e = list; e; e = e->next) {
        if (e->utype == type && e->uval.ref)
            found = static_cast<Record *>(e->uval.ref);
    }
    return found;
}

inline std::string Text(const char *text)
{
    return text ? text : "";
}

// EDIF name and display text of a name definition (identifier, name, or rename).
struct NameTexts {
    std::string name;
    std::string display;
    EIS_name *nameRecord = nullptr;             // the name form, with its displays
    EIS_stringDisplay *renameDisplay = nullptr; // a rename's display form
};

inline NameTexts NameDefTexts(const EIS_nameDef *def)
{
    NameTexts out;
    if (!def)
        return out;
    switch (def->utype) {
    case EDIF_TYPE_IDENTIFIER:
        out.name = Text(def->uval.text);
        break;
    case EDIF_TYPE_name:
        out.nameRecord = static_cast<EIS_name *>(def->uval.ref);
        if (out.nameRecord)
            out.name = Text(out.nameRecord->identifier);
        break;
    case EDIF_TYPE_rename: {
        auto *rename = static_cast<EIS_rename *>(def->uval.ref);
        if (!rename)
            break;
        if (EIS_rename_ASS *first = rename->rename_ASS) {
            if (first->utype == EDIF_TYPE_IDENTIFIER)
                out.name = Text(first->uval.text);
            else if (first->utype == EDIF_TYPE_name && first->uval.ref)
                out.name = Text(static_cast<EIS_name *>(first->uval.ref)->identifier);
        }
        if (EIS_rename_ASS2 *second = rename->rename_ASS2) {
            if (second->utype == EDIF_TYPE_STRING) {
                out.display = Text(second->uval.text);
            } else if (second->utype == EDIF_TYPE_stringDisplay && second->uval.ref) {
                out.renameDisplay = static_cast<EIS_stringDisplay *>(second->uval.ref);
                if (out.renameDisplay->stringValue)
                    out.display = Text(out.renameDisplay->stringValue->text);
            }
        }
        break;
    }
    default:
        break;
    }
    return out;
}

inline std::string LibraryName(const EIS_library *library)
{
    return library && library->libraryNameDef ? NameDefTexts(library->libraryNameDef->nameDef).name : "";
}

inline std::string CellName(const EIS_cell *cell)
{
    return cell && cell->cellNameDef ? NameDefTexts(cell->cellNameDef->nameDef).name : "";
}

inline std::string ViewName(const EIS_view *view)
{
    return view && view->viewNameDef ? NameDefTexts(view->viewNameDef->nameDef).name : "";
}

// The text of a name reference (identifier or name); null for any other form.
inline const char *NameRefText(const EIS_nameRef *ref)
{
    if (!ref)
        return nullptr;
    if (ref->utype == EDIF_TYPE_IDENTIFIER)
        return ref->uval.text ? ref->uval.text : "";
    if (ref->utype == EDIF_TYPE_name && ref->uval.ref) {
        const char *id = static_cast<EIS_name *>(ref->uval.ref)->identifier;
        return id ? id : "";
    }
    return nullptr;
}

// The three names of a view reference; false when the view or cell name is missing or a library
// reference has no name. An absent library reference leaves the library name empty.
inline bool ViewRefNames(const EIS_viewRef *viewRef, std::string &library, std::string &cell, std::string &view)
{
    const char *viewName = viewRef && viewRef->viewNameRef ? NameRefText(viewRef->viewNameRef->nameRef) : nullptr;
    if (!viewName || !viewRef->viewRef_OPT || !viewRef->viewRef_OPT->cellRef)
        return false;
    const EIS_cellRef *cellRef = viewRef->viewRef_OPT->cellRef;
    const char *cellName = cellRef->cellNameRef ? NameRefText(cellRef->cellNameRef->nameRef) : nullptr;
    if (!cellName)
        return false;
    library.clear();
    if (cellRef->cellRef_OPT && cellRef->cellRef_OPT->libraryRef) {
        const EIS_libraryRef *libraryRef = cellRef->cellRef_OPT->libraryRef;
        const char *libraryName = libraryRef->libraryNameRef ? NameRefText(libraryRef->libraryNameRef->nameRef) : nullptr;
        if (!libraryName)
            return false;
        library = libraryName;
    }
    view = viewName;
    cell = cellName;
    return true;
}

// The displays of a name form, in file order.
inline std::vector<EIS_display *> NameDisplays(const EIS_name *name)
{
    std::vector<EIS_display *> out;
    if (name) {
        for (EIS_name_SEQ *e : InOrder(name->name_SEQ))
            if (e->uval)
                out.push_back(e->uval);
    }
    return out;
}

inline std::vector<EIS_display *> StringDisplays(const EIS_stringDisplay *display)
{
    std::vector<EIS_display *> out;
    if (display) {
        for (EIS_stringDisplay_SEQ *e : InOrder(display->stringDisplay_SEQ))
            if (e->uval)
                out.push_back(e->uval);
    }
    return out;
}

// Displays of the value displays: every one ends in a list of display records.
template <typename Seq>
std::vector<EIS_display *> DisplayList(Seq *list)
{
    std::vector<EIS_display *> out;
    for (Seq *e : InOrder(list))
        if (e->uval)
            out.push_back(e->uval);
    return out;
}

inline bool PointOf(const EIS_pointValue *value, double &x, double &y)
{
    if (!value || !value->pt || !value->pt->integerValue || !value->pt->integerValue2)
        return false;
    x = static_cast<double>(value->pt->integerValue->integer);
    y = static_cast<double>(value->pt->integerValue2->integer);
    return true;
}

inline std::string Key(std::initializer_list<std::string> parts)
{
    std::string key;
    bool first = true;
    for (const std::string &part : parts) {
        if (!first)
            key += "::";
        key += part;
        first = false;
    }
    return key;
}

inline std::string Upper(std::string text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

inline bool SameNoCase(const std::string &a, const char *b)
{
    return edif_same_name(a.c_str(), b ? b : "") != 0;
}

} // namespace dxedif
