/* Fetch by name: libraries, cells, views and ports. */
#include "edifreader.h"

#include <string.h>

int edif_same_name(const char *first, const char *second)
{
    if (!first || !second || strlen(first) != strlen(second))
        return 0;
    return edif_same_text(NULL, first, second);
}

/* The library (cell) items of a list, the later one of a name first. */
static EIS_library *library_in(EngineContext *context, EIS_edif_SEQ *list, const char *name)
{
    for (EIS_edif_SEQ *e = list; e; e = e->next) {
        e = fetch_edif_SEQ(context, e, EDIF_TYPE_library);
        if (!e)
            return NULL;
        EIS_library *library = (EIS_library *)e->uval.ref;
        if (!library || !library->libraryNameDef)
            return NULL;
        if (edif_same_name(edif_nameDef_text_quiet(library->libraryNameDef->nameDef), name))
            return library;
    }
    return NULL;
}

static EIS_cell *cell_in(EngineContext *context, EIS_library_SEQ *list, const char *name)
{
    for (EIS_library_SEQ *e = list; e; e = e->next) {
        e = fetch_library_SEQ(context, e, EDIF_TYPE_cell);
        if (!e)
            return NULL;
        EIS_cell *cell = (EIS_cell *)e->uval.ref;
        if (!cell || !cell->cellNameDef)
            return NULL;
        if (edif_same_name(edif_nameDef_text_quiet(cell->cellNameDef->nameDef), name))
            return cell;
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
    return list ? library_in(context, list, name) : NULL;
}

EIS_cell *fetch_cell_from_library_SEQ(EngineContext *context, EIS_library_SEQ *list, const char *name)
{
    return list ? cell_in(context, list, name) : NULL;
}

EIS_view *fetch_view_from_cell_SEQ(EngineContext *context, EIS_cell_SEQ *list, const char *name)
{
    return view_in(context, list, name, 1);
}

EIS_library *find_library_in_edif_SEQ(EngineContext *context, EIS_edif_SEQ *list, const char *name)
{
    return list ? library_in(context, list, name) : NULL;
}

EIS_cell *find_cell_in_library_SEQ(EngineContext *context, EIS_library_SEQ *list, const char *name)
{
    return list ? cell_in(context, list, name) : NULL;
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
