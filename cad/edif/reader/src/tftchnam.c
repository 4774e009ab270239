/* Fetch by name: libraries, cells, views and ports. */
#include "edifreader.h"

#include <string.h>

int edif_same_name(const char *first, const char *second)
{
    if (!first || !second || strlen(first) != strlen(second))
        return 0;
    return edif_same_text(NULL, first, second);
}

/* A typed list element, and the one-word name definition record (libraryNameDef, cellNameDef)
 * that is the first field of a library and of a cell record. */
typedef struct Element {
    intptr_t utype;
    EdifWord uval;
    struct Element *next;
} Element;
typedef struct NameHolder {
    const void *nameDef;
} NameHolder;

/* The library (cell) items of a list, the later one of a name first; stops at an item without its
 * record or name definition. */
static void *named_item(const void *list, int type, const char *name)
{
    for (const Element *e = (const Element *)list; e; e = e->next) {
        if (e->utype != type)
            continue;
        void *record = e->uval.ref;
        const NameHolder *def = record ? *(const NameHolder *const *)record : NULL;
        if (!def)
            return NULL;
        if (edif_same_name(edif_nameDef_text_quiet(def->nameDef), name))
            return record;
    }
    return NULL;
}

static EIS_view *view_in(EngineContext *context, EIS_cell_SEQ *list, const char *name, int report)
{
    if (!list) {
        if (report)
            edif_report_error(context, EDIF_SEVERITY_FATAL, EDIF_NULL_POINTER_SPECIFIED);
        return NULL;
    }
    for (EIS_cell_SEQ *e = list; e; e = e->next) {
        e = fetch_cell_SEQ(context, e, EDIF_TYPE_view);
        if (!e)
            break;
        EIS_view *view = (EIS_view *)retrieve_cell_SEQ_uval(context, e, EDIF_TYPE_view);
        if (view && view->viewNameDef &&
            edif_same_name(report ? edif_nameDef_text(context, view->viewNameDef->nameDef)
                                  : edif_nameDef_text_quiet(view->viewNameDef->nameDef),
                           name))
            return view;
    }
    if (report)
        edif_report_error(context, EDIF_SEVERITY_FATAL, EDIF_VIEW_NOT_FOUND);
    return NULL;
}

EIS_library *fetch_library_from_edif_SEQ(EngineContext *context, EIS_edif_SEQ *list, const char *name)
{
    (void)context;
    return (EIS_library *)named_item(list, EDIF_TYPE_library, name);
}

EIS_cell *fetch_cell_from_library_SEQ(EngineContext *context, EIS_library_SEQ *list, const char *name)
{
    (void)context;
    return (EIS_cell *)named_item(list, EDIF_TYPE_cell, name);
}

EIS_view *fetch_view_from_cell_SEQ(EngineContext *context, EIS_cell_SEQ *list, const char *name)
{
    return view_in(context, list, name, 1);
}

EIS_library *find_library_in_edif_SEQ(EngineContext *context, EIS_edif_SEQ *list, const char *name)
{
    return fetch_library_from_edif_SEQ(context, list, name);
}

EIS_cell *find_cell_in_library_SEQ(EngineContext *context, EIS_library_SEQ *list, const char *name)
{
    return fetch_cell_from_library_SEQ(context, list, name);
}

EIS_view *find_view_in_cell_SEQ(EngineContext *context, EIS_cell_SEQ *list, const char *name)
{
    return view_in(context, list, name, 0);
}

void *fetch_port_from_interface_SEQ(EngineContext *context, EIS_interface_SEQ *list, const char *name)
{
    (void)context;
    /* Every item from the given element on is read as a port: its first part a portNameDef in
     * the nameDef form. */
    for (EIS_interface_SEQ *e = list; e; e = e->next) {
        EIS_port *port = (EIS_port *)e->uval.ref;
        if (!port || !port->portNameDef || port->portNameDef->utype != EDIF_TYPE_nameDef)
            continue;
        if (edif_same_name(edif_nameDef_text_quiet(port->portNameDef->uval.ref), name))
            return port;
    }
    return NULL;
}
