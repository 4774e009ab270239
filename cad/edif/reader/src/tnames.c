/* The optional name check: every name is defined once in its scope and every reference finds its
 * definition. It only reports; the tree is the same with the check on or off. */
#include "edifparse.h"

#include <ctype.h>
#include <string.h>

/* Checks names with a stack of open scopes, where every scope is itself the record of a defined
   name. A definition goes into the buckets of the current scope and also into the slot one level
   up, so that the next edif_scope_open enters it. References are looked up by kind and name in a
   scope and then along its parent links, which are not the enclosing scopes. The texts of names
   and references are remembered first and used by a later call, and qualified references must be
   resolved from the innermost outwards, since each one searches the record its qualifier resolved
   to. */
enum { BUCKETS = 40, SLOTS = 256, MAX_LEVEL = SLOTS - 1 };

typedef struct Bucket {
    int count;
    int capacity;
    EdifName **entries;
} Bucket;

struct EdifName {
    int kind;
    int line;
    const char *name;
    /* Where a lookup goes on after this scope. It is null except for an instance whose viewRef was
       resolved. */
    EdifName *parent;
    Bucket buckets[BUCKETS];
};

static int g_on;
/* Indexed by level. Slot 0 stays null, so level 0 has no scope to define or search in, and slots 1
   to 255 hold the open scopes. */
static EdifName *g_slots[SLOTS];
static int g_level;
static int g_excess;       /* levels opened past the scope stack, not checked */
static int g_deepReported; /* the overflow is reported once per read */
static const char *g_definitionText;
static const char *g_referenceText;
/* Kept by kind because a nested reference overwrites g_referenceText before the outer one is
   resolved. */
static const char *g_referenceTexts[TK_LAST + 1];
/* The scope that held the latest definition of each kind, which is where an unqualified reference
   of that kind is searched. */
static EdifName *g_definitionScope[TK_LAST + 1];
/* The record each reference type last resolved to, or null if it was not found or not looked up. */
static EdifName *g_resolved[EDIF_TYPE_COUNT];

/* Every bucket array from the general heap, so that a reset can give them back. */
static EdifName ***g_arrays;
static int g_arrayCount;
static int g_arraySize;

/* Opening and closing a scope both do nothing while the check is off, so a change in the middle of
   a read would unbalance the levels. */
void edif_names_enable(int on)
{
    g_on = on;
}

/* Frees the bucket arrays only, since the records come from edif_malloc. All pointers to records
   and texts are cleared with them, so nothing from one read is reached in the next. The on/off
   setting is kept. */
void edif_reset_scopes(EngineContext *context)
{
    for (int i = 0; i < g_arrayCount; ++i)
        EngineContext_Free(context, g_arrays[i]);
    EngineContext_Free(context, g_arrays);
    g_arrays = NULL;
    g_arrayCount = g_arraySize = 0;
    memset(g_slots, 0, sizeof g_slots);
    memset(g_referenceTexts, 0, sizeof g_referenceTexts);
    memset(g_definitionScope, 0, sizeof g_definitionScope);
    memset(g_resolved, 0, sizeof g_resolved);
    g_level = g_excess = g_deepReported = 0;
    g_definitionText = g_referenceText = NULL;
}

/* Uses only the first and last letter in upper case, so spellings that differ in case share a
   bucket: "ab" and "AB" both add 65 + 66 = 131 to the kind before the remainder by 40 is taken. */
static int bucket_of(int kind, const char *name)
{
    const size_t length = name ? strlen(name) : 0;
    const int first = length ? toupper((unsigned char)name[0]) : 0;
    const int last = length ? toupper((unsigned char)name[length - 1]) : 0;
    return (kind + last + first) % BUCKETS;
}

static const char *kind_name(int kind)
{
    const char *name = edif_token_name(kind);
    return name ? name + 3 : "";
}

EdifName *edif_find_name(EngineContext *context, int kind, const char *name, int length, EdifName *scope)
{
    (void)length;
    /* Anonymous records have an empty name and are therefore never found. */
    if (!name || !*name)
        return NULL;
    const int index = bucket_of(kind, name);
    for (; scope; scope = scope->parent) {
        const Bucket *b = &scope->buckets[index];
        for (int i = 0; i < b->count; ++i)
            if (b->entries[i]->kind == kind && edif_same_text(context, b->entries[i]->name, name))
                return b->entries[i];
    }
    return NULL;
}

/* Capacity goes 4, 8, 16 and so on. The list of arrays is grown before the new array is allocated,
   so that every array can be recorded for the reset. */
static int make_room(EngineContext *context, Bucket *b)
{
    if (b->count < b->capacity)
        return 1;
    if (g_arrayCount == g_arraySize) {
        EdifName ***grown = (EdifName ***)EngineContext_Realloc(context, g_arrays,
                                                                (int32_t)((g_arraySize + 64) * sizeof *g_arrays));
        if (!grown)
            return 0;
        g_arrays = grown;
        g_arraySize += 64;
    }
    const int capacity = b->capacity ? b->capacity * 2 : 4;
    EdifName **entries = (EdifName **)EngineContext_Alloc(context, (int32_t)(capacity * sizeof *entries));
    if (!entries)
        return 0;
    if (b->count)
        memcpy(entries, b->entries, b->count * sizeof *entries);
    /* The old array stays in the list of arrays and is given back at the reset. */
    g_arrays[g_arrayCount++] = entries;
    b->entries = entries;
    b->capacity = capacity;
    return 1;
}

/* The first letter of the kind is printed apart in upper case, so cellName starts the message as
   "CellName". The line number is where the scope's own name was defined, not where the name in
   question was. */
static void report(EngineContext *context, const char *format, int kind, const char *name, const EdifName *scope)
{
    const char *kindText = kind_name(kind);
    edif_messagef(context, EDIF_SEVERITY_ERROR, 1, EDIF_KIND_MAIN, format, toupper((unsigned char)kindText[0]),
                  kindText[0] ? kindText + 1 : "", name ? name : "", kind_name(scope->kind),
                  scope->name ? scope->name : "", scope->line);
}

/* Returns 1 only when the bucket cannot grow. The name is kept by pointer, so its text must
   outlive the record. The buckets are not set here, so the record relies on zeroed memory from
   edif_malloc. */
int edif_define_name(EngineContext *context, int kind, const char *name, EdifName *parent)
{
    EdifName *record = (EdifName *)edif_malloc(context, sizeof *record);
    if (!record)
        return 0; /* reported by the pool; the definition is skipped */
    record->kind = kind;
    record->line = edif_scanner_line();
    record->name = name ? name : "";
    record->parent = parent;
    /* The outermost name has no scope to be entered in; it only becomes the scope of level 1. */
    if (g_level == 0) {
        g_slots[1] = record;
        return 0;
    }
    EdifName *scope = g_slots[g_level];
    if (!scope)
        return 0;
    Bucket *b = &scope->buckets[bucket_of(kind, record->name)];
    if (!make_room(context, b)) {
        edif_message(context, EDIF_SEVERITY_FATAL, "Out of memory", 0, EDIF_KIND_MAIN);
        return 1;
    }
    /* Done before the duplicate check, so a repeated name still gets a scope of its own. At level
       255 there is no slot above to fill. */
    if (g_level < MAX_LEVEL)
        g_slots[g_level + 1] = record;
    /* The search must come before the record is added, or each name would find itself. */
    if (*record->name && edif_find_name(context, kind, record->name, (int)strlen(record->name), scope))
        report(context, "%c%s '%s' already used in %s-scope ('%s', line %d)", kind, record->name, scope);
    b->entries[b->count++] = record;
    return 0;
}

EdifName *edif_resolve_name(EngineContext *context, int kind, const char *name, EdifName *scope)
{
    /* A null scope gives no message: when a qualifier was not found, only the qualifier is
       reported and not every name that depends on it. */
    if (!scope)
        return NULL;
    EdifName *found = edif_find_name(context, kind, name, name ? (int)strlen(name) : 0, scope);
    if (!found)
        report(context, "%c%s '%s' not found in %s-scope ('%s', line %d)", kind, name, scope);
    return found;
}

/* Past the last slot g_slots no longer matches the open construct, so nothing is checked until the
   excess levels are closed. */
static int checking(void)
{
    return g_on && g_excess == 0;
}

void edif_remember_definition(const void *nameDef)
{
    g_definitionText = edif_nameDef_text_quiet(nameDef);
}

void edif_remember_reference(const void *nameRef)
{
    g_referenceText = edif_nameDef_text_quiet(nameRef);
}

void edif_define(EngineContext *context, int kind)
{
    if (!checking())
        return;
    g_definitionScope[kind] = g_slots[g_level];
    edif_define_name(context, kind, g_definitionText, NULL);
}

void edif_reference(int kind)
{
    g_referenceTexts[kind] = g_referenceText;
}

void edif_resolve_plain(EngineContext *context, int kind)
{
    if (checking())
        edif_resolve_name(context, kind, g_referenceTexts[kind], g_slots[g_level]);
}

/* With a resolved viewRef as parent, a name missing in the instance is searched in the view: a
   port referenced through the instance is found among the names of that view. */
void edif_define_instance(EngineContext *context, const void *instanceChoice)
{
    if (!checking())
        return;
    const EdifChoice *choice = (const EdifChoice *)instanceChoice;
    EdifName *parent = choice && choice->utype == EDIF_TYPE_viewRef ? g_resolved[EDIF_TYPE_viewRef] : NULL;
    g_definitionScope[TK_instanceName] = g_slots[g_level];
    edif_define_name(context, TK_instanceName, g_definitionText, parent);
}

/* The scope a qualified reference is looked up in; *lookup is cleared when it is not looked up. */
static EdifName *qualified_scope(int type, const void *record, int *lookup)
{
    *lookup = 1;
    const EdifChoice *choice = NULL;
    const void *single = NULL;
    int kind = 0, self = type;
    switch (type) {
    case EDIF_TYPE_libraryRef:
        return g_definitionScope[TK_libraryName];
    case EDIF_TYPE_cellRef:
        single = ((const EIS_cellRef *)record)->cellRef_OPT;
        return single ? g_resolved[EDIF_TYPE_libraryRef] : g_definitionScope[TK_cellName];
    case EDIF_TYPE_viewRef:
        single = ((const EIS_viewRef *)record)->viewRef_OPT;
        return single ? g_resolved[EDIF_TYPE_cellRef] : g_definitionScope[TK_viewName];
    case EDIF_TYPE_logicRef:
        single = ((const EIS_logicRef *)record)->logicRef_OPT;
        return single ? g_resolved[EDIF_TYPE_libraryRef] : g_definitionScope[TK_logicName];
    case EDIF_TYPE_figureGroupRef:
        single = ((const EIS_figureGroupRef *)record)->figureGroupRef_OPT;
        return single ? g_resolved[EDIF_TYPE_libraryRef] : g_definitionScope[TK_figureGroupName];
    case EDIF_TYPE_instanceRef:
        choice = (const EdifChoice *)((const EIS_instanceRef *)record)->instanceRef_OPT;
        kind = TK_instanceName;
        break;
    case EDIF_TYPE_portRef:
        choice = (const EdifChoice *)((const EIS_portRef *)record)->portRef_OPT;
        kind = TK_portName;
        break;
    case EDIF_TYPE_netRef:
        choice = (const EdifChoice *)((const EIS_netRef *)record)->netRef_OPT;
        kind = TK_netName;
        break;
    default:
        *lookup = 0;
        return NULL;
    }
    if (!choice)
        return g_definitionScope[kind];
    /* A reference nested in one of its own type is not looked up, and its resolved record becomes
       null. */
    if (choice->utype == self) {
        *lookup = 0;
        return NULL;
    }
    return choice->utype == EDIF_TYPE_instanceRef || choice->utype == EDIF_TYPE_viewRef ? g_resolved[choice->utype]
                                                                                       : NULL;
}

static int reference_kind(int type)
{
    switch (type) {
    case EDIF_TYPE_libraryRef:
        return TK_libraryName;
    case EDIF_TYPE_cellRef:
        return TK_cellName;
    case EDIF_TYPE_viewRef:
        return TK_viewName;
    case EDIF_TYPE_instanceRef:
        return TK_instanceName;
    case EDIF_TYPE_portRef:
        return TK_portName;
    case EDIF_TYPE_netRef:
        return TK_netName;
    case EDIF_TYPE_logicRef:
        return TK_logicName;
    default:
        /* Also reached for types that qualified_scope does not look up; the kind is then unused. */
        return TK_figureGroupName;
    }
}

void edif_resolve_qualified(EngineContext *context, int type, const void *record)
{
    if (!checking() || !record)
        return;
    int lookup;
    EdifName *scope = qualified_scope(type, record, &lookup);
    const int kind = reference_kind(type);
    g_resolved[type] = lookup ? edif_resolve_name(context, kind, g_referenceTexts[kind], scope) : NULL;
}

int edif_opens_scope(int type)
{
    switch (type) {
    case EDIF_TYPE_edif:
    case EDIF_TYPE_external:
    case EDIF_TYPE_library:
    case EDIF_TYPE_cell:
    case EDIF_TYPE_view:
    case EDIF_TYPE_design:
    case EDIF_TYPE_instance:
    case EDIF_TYPE_net:
    case EDIF_TYPE_netBundle:
    case EDIF_TYPE_port:
    case EDIF_TYPE_portBundle:
    case EDIF_TYPE_offPageConnector:
    case EDIF_TYPE_page:
    case EDIF_TYPE_figureGroup:
    case EDIF_TYPE_logicPort:
    case EDIF_TYPE_logicValue:
    case EDIF_TYPE_simulate:
    case EDIF_TYPE_property:
        return 1;
    default:
        return 0;
    }
}

void edif_scope_open(EngineContext *context)
{
    if (!g_on)
        return;
    if (g_excess || g_level >= MAX_LEVEL) {
        if (!g_deepReported) {
            g_deepReported = 1;
            edif_message(context, EDIF_SEVERITY_ERROR, "Name scopes nested deeper than 255 levels", 1, EDIF_KIND_MAIN);
        }
        /* From level 255, two opens make the excess 2 and two closes bring it back to 0, with the
           level still at 255. */
        ++g_excess;
        return;
    }
    ++g_level;
}

void edif_scope_close(void)
{
    if (!g_on)
        return;
    /* The excess is undone first, in reverse order of opening. The slot is not cleared when its
       level closes. */
    if (g_excess)
        --g_excess;
    else if (g_level > 0)
        --g_level;
}

void edif_anonymous_open(EngineContext *context, int kind)
{
    /* Puts a fresh record in the next slot, so the scope opened below does not reuse the one left
       by an earlier sibling. */
    if (checking())
        edif_define_name(context, kind, "", NULL);
    edif_scope_open(context);
}

void edif_anonymous_close(EngineContext *context)
{
    (void)context;
    edif_scope_close();
}

/* Steps back to the surrounding scope for a while. The matching close returns to the same record,
   as its slot is still filled, provided no name was defined in between. */
void edif_net_instance_open(EngineContext *context)
{
    (void)context;
    edif_scope_close();
}

void edif_net_instance_close(EngineContext *context)
{
    edif_scope_open(context);
}
