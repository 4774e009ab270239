/* Text routines of the reader: copies into the tree pool, comparison without regard to case, and
 * the name text of a name definition. */
#include "ediftree.h"
#include "edifpool.h"

#include <ctype.h>
#include <string.h>

/* Copies text into the pool and finds the name inside a name definition. strsave measures its text
   and leaves the copying to edif_save_text, which takes room from the back of the newest block
   while records fill it from the front. The name look-ups all end in name_text, which returns the
   tree's own text and not a copy; they differ in whether a null record on the way is reported. */
char *strsave(EngineContext *context, const char *text)
{
    if (!text)
        return NULL;
    return edif_save_text(context, text, strlen(text));
}

char *edif_save_text(EngineContext *context, const char *text, size_t length)
{
    char *copy;
    /* The strict comparison keeps a byte for the terminator: a text of 5 needs 6 bytes of room. */
    if (length < (size_t)(edif_pool_limit - edif_pool_cursor)) {
        edif_pool_limit -= length + 1;
        copy = (char *)edif_pool_limit;
    } else {
        /* A text that does not fit goes through edif_malloc like a record, so its size is rounded
           up to a multiple of 8. */
        copy = (char *)edif_malloc(context, length + 1);
        if (!copy) {
            edif_report_error(context, EDIF_SEVERITY_FATAL, EDIF_CANNOT_ALLOCATE);
            return NULL;
        }
    }
    /* Exactly length bytes are taken, so the source needs no terminator at that point. */
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

int edif_same_text(EngineContext *context, const char *first, const char *second)
{
    (void)context;
    if (!first || !second)
        return 0;
    for (; *first && *second; ++first, ++second)
        if (toupper((unsigned char)*first) != toupper((unsigned char)*second))
            return 0;
    /* At least one text has ended here, so this holds only if both have: "abc" against "abcd"
       compares the terminator with 'D' and gives 0. */
    return toupper((unsigned char)*first) == toupper((unsigned char)*second);
}

/* The identifier of a name record; a missing record is reported when a context is given. */
static const char *name_identifier(EngineContext *context, int report, const EIS_name *name)
{
    if (!name) {
        if (report)
            edif_report_error(context, EDIF_SEVERITY_FATAL, EDIF_NULL_POINTER_SPECIFIED);
        return NULL;
    }
    return name->identifier;
}

static const char *name_text(EngineContext *context, int report, const void *record)
{
    const EdifChoice *choice = (const EdifChoice *)record;
    /* A null record is quietly no name, even with report set; reports are for null records further
       in. */
    if (!choice)
        return NULL;
    switch (choice->utype) {
    case EDIF_TYPE_IDENTIFIER:
        return choice->uval.text;
    case EDIF_TYPE_name:
        return name_identifier(context, report, (const EIS_name *)choice->uval.ref);
    case EDIF_TYPE_rename: {
        const EIS_rename *rename = (const EIS_rename *)choice->uval.ref;
        if (!rename || !rename->rename_ASS) {
            if (report)
                edif_report_error(context, EDIF_SEVERITY_FATAL, EDIF_NULL_POINTER_SPECIFIED);
            return NULL;
        }
        /* The first part decides: a rename of A_0 to the string "A<0>" is known as A_0. */
        const EIS_rename_ASS *first = rename->rename_ASS;
        if (first->utype == EDIF_TYPE_IDENTIFIER)
            return first->uval.text;
        if (first->utype == EDIF_TYPE_name)
            return name_identifier(context, report, (const EIS_name *)first->uval.ref);
        return NULL;
    }
    default:
        return NULL;
    }
}

const char *edif_nameDef_text(EngineContext *context, const void *record)
{
    return name_text(context, 1, record);
}

const char *edif_nameDef_text_quiet(const void *record)
{
    /* The null context is never used, because report is 0. */
    return name_text(NULL, 0, record);
}

const char *edif_library_item_name(int type, const void *item)
{
    const EIS_library *library = (const EIS_library *)item;
    /* The type is tested before any field is read, since item may be a record of another kind. */
    if (type != EDIF_TYPE_library || !library || !library->libraryNameDef)
        return NULL;
    return edif_nameDef_text_quiet(library->libraryNameDef->nameDef);
}

const char *edif_cell_item_name(int type, const void *item)
{
    const EIS_cell *cell = (const EIS_cell *)item;
    if (type != EDIF_TYPE_cell || !cell || !cell->cellNameDef)
        return NULL;
    return edif_nameDef_text_quiet(cell->cellNameDef->nameDef);
}
