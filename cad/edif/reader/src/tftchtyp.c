/* Fetch by item type over the typed lists of the tree. */
#include "edifreader.h"

/* Every typed list element has this shape. */
typedef struct Element {
    intptr_t utype;
    EdifWord uval;
    struct Element *next;
} Element;

/* Returns the first element of the type, counting the given node itself, so a caller looking for
   the next match has to pass e->next. A null list is reported as fatal, while a type that is not
   there gives a silent null. */
static void *fetch(EngineContext *context, void *node, int type)
{
    Element *e = (Element *)node;
    if (!e) {
        edif_report_error(context, EDIF_SEVERITY_FATAL, EDIF_NULL_POINTER_SPECIFIED);
        return NULL;
    }
    /* Type -4 matches no utype here: it asks for the last element, whatever its type. */
    if (type == -4) {
        while (e->next)
            e = e->next;
        return e;
    }
    for (; e; e = e->next)
        if (e->utype == type)
            return e;
    return NULL;
}

#define EDIF_FETCH(list)                                                                           \
    EIS_##list *fetch_##list(EngineContext *context, EIS_##list *node, int type)                   \
    {                                                                                              \
        return (EIS_##list *)fetch(context, node, type);                                           \
    }

EDIF_FETCH(cell_SEQ)
EDIF_FETCH(edif_SEQ)
EDIF_FETCH(interface_SEQ)
EDIF_FETCH(library_SEQ)
EDIF_FETCH(status_SEQ)
EDIF_FETCH(view_SEQ)
EDIF_FETCH(written_SEQ)
