/* Retrieve one field of a record; a missing record is reported. */
#include "edifreader.h"

/* Read accessors that step through the parsed tree one field at a time without changing it. Each
   accessor puts its record through missing() before touching it, so a null record costs a fatal
   message and a return of NULL, or 0 for a utype. Pointers handed back are the ones stored in the
   tree, not copies. The macros generate the accessors of the list elements, where the type tag
   tells a caller which item type to ask for. */
static int missing(EngineContext *context, const void *record)
{
    if (record)
        return 0;
    edif_report_error(context, EDIF_SEVERITY_FATAL, EDIF_NULL_POINTER_SPECIFIED);
    return 1;
}

/* The list name is pasted into both the function and the record type: EDIF_UTYPE(cell_SEQ) defines
   retrieve_cell_SEQ_utype, which takes an EIS_cell_SEQ. */
#define EDIF_UTYPE(list)                                                                           \
    int retrieve_##list##_utype(EngineContext *context, EIS_##list *node)                          \
    {                                                                                              \
        return missing(context, node) ? 0 : (int)node->utype;                                      \
    }
/* NULL comes back both at the end of a list and for a null node, but the second is also reported,
   so a walk has to stop at the first NULL instead of stepping on from it. */
#define EDIF_NEXT(list)                                                                            \
    EIS_##list *retrieve_##list##_##list(EngineContext *context, EIS_##list *node)                 \
    {                                                                                              \
        return missing(context, node) ? NULL : node->next;                                         \
    }

EDIF_UTYPE(cell_SEQ)
EDIF_UTYPE(edif_SEQ)
EDIF_UTYPE(interface_SEQ)
EDIF_UTYPE(status_SEQ)
EDIF_UTYPE(view_SEQ)
EDIF_UTYPE(written_SEQ)
EDIF_NEXT(cell_SEQ)
EDIF_NEXT(edif_SEQ)
EDIF_NEXT(interface_SEQ)
EDIF_NEXT(status_SEQ)
EDIF_NEXT(view_SEQ)
EDIF_NEXT(written_SEQ)

static int one_of(int type, const int *types, int count)
{
    for (int i = 0; i < count; ++i)
        if (types[i] == type)
            return 1;
    return 0;
}

/* The item of an element when type is one of the list's item types; the element's own type is not
 * compared. */
#define EDIF_UVAL(list, ...)                                                                       \
    void *retrieve_##list##_uval(EngineContext *context, EIS_##list *node, int type)               \
    {                                                                                              \
        static const int types[] = {__VA_ARGS__};                                                  \
        if (missing(context, node))                                                                \
            return NULL;                                                                           \
        return one_of(type, types, (int)(sizeof types / sizeof types[0])) ? node->uval.ref : NULL; \
    }

/* A type outside the list gives NULL without a message: asking a library_SEQ element for
   EDIF_TYPE_view does so, while EDIF_TYPE_cell returns its pointer whatever the element holds. The
   caller must therefore know the element's type before casting the result. */
EDIF_UVAL(edif_SEQ, EDIF_TYPE_comment, EDIF_TYPE_design, EDIF_TYPE_external, EDIF_TYPE_library, EDIF_TYPE_status,
          EDIF_TYPE_userData)
EDIF_UVAL(library_SEQ, EDIF_TYPE_cell, EDIF_TYPE_comment, EDIF_TYPE_status, EDIF_TYPE_userData)
EDIF_UVAL(cell_SEQ, EDIF_TYPE_comment, EDIF_TYPE_property, EDIF_TYPE_status, EDIF_TYPE_userData, EDIF_TYPE_view,
          EDIF_TYPE_viewMap)
EDIF_UVAL(interface_SEQ, EDIF_TYPE_arrayRelatedInfo, EDIF_TYPE_comment, EDIF_TYPE_designator, EDIF_TYPE_joined,
          EDIF_TYPE_mustJoin, EDIF_TYPE_parameter, EDIF_TYPE_permutable, EDIF_TYPE_port, EDIF_TYPE_portBundle,
          EDIF_TYPE_property, EDIF_TYPE_protectionFrame, EDIF_TYPE_simulate, EDIF_TYPE_symbol, EDIF_TYPE_timing,
          EDIF_TYPE_userData, EDIF_TYPE_weakJoined)

EIS_libraryNameDef *retrieve_library_libraryNameDef(EngineContext *context, EIS_library *library)
{
    return missing(context, library) ? NULL : library->libraryNameDef;
}

EIS_nameDef *retrieve_libraryNameDef_nameDef(EngineContext *context, EIS_libraryNameDef *def)
{
    return missing(context, def) ? NULL : def->nameDef;
}

EIS_viewNameDef *retrieve_view_viewNameDef(EngineContext *context, EIS_view *view)
{
    return missing(context, view) ? NULL : view->viewNameDef;
}

EIS_nameDef *retrieve_viewNameDef_nameDef(EngineContext *context, EIS_viewNameDef *def)
{
    return missing(context, def) ? NULL : def->nameDef;
}

EIS_portNameDef *retrieve_port_portNameDef(EngineContext *context, EIS_port *port)
{
    return missing(context, port) ? NULL : port->portNameDef;
}

/* Unlike the list accessors above, this one does compare the requested type with the stored one. */
void *retrieve_portNameDef_uval(EngineContext *context, EIS_portNameDef *def, int type)
{
    if (missing(context, def))
        return NULL;
    /* A definition holding an array, asked for EDIF_TYPE_nameDef, yields NULL and no message. A
       stored type other than these two yields NULL even when the request matches it. */
    if (def->utype != type || (type != EDIF_TYPE_nameDef && type != EDIF_TYPE_array))
        return NULL;
    return def->uval.ref;
}

EIS_instanceNameDef *retrieve_page_instanceNameDef(EngineContext *context, EIS_page *page)
{
    return missing(context, page) ? NULL : page->instanceNameDef;
}

const char *retrieve_name_TV_identifier(EngineContext *context, EIS_name *name)
{
    return missing(context, name) ? NULL : name->identifier;
}
