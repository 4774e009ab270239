/* The parser's side of the grammar: the parse entry, the token feed, the syntax-error message, the
 * version and level checks, keyword aliases, at-most-once items, duplicate library and cell names
 * and the root store. */
#include "edifparse.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

EngineContext *edif_parse_context;
int edif_result;
int edif_item_type;
int edif_texts_in_pool;

static int g_keywordLevel;
static unsigned g_once[EDIF_TYPE_COUNT]; /* used at-most-once items of the open construct of each type */

extern EdifWord edif_yylval;
extern int edif_yychar;

static void names_reset(void);

int edif_parse(EngineContext *context)
{
    edif_parse_context = context;
    edif_result = 1;
    g_keywordLevel = 0;
    memset(g_once, 0, sizeof g_once);
    edif_share_reset(context);
    names_reset();
    edif_texts_in_pool = 1;
    const int parsed = edif_yyparse();
    edif_texts_in_pool = 0;
    edif_share_reset(context);
    names_reset();
    if (parsed == 2)
        return EDIF_READ_STACK_EXHAUSTED;
    return parsed == 0 ? edif_result : EDIF_READ_ABANDONED;
}

int edif_yylex(void)
{
    const int kind = eKit_lex(edif_parse_context);
    edif_yylval = edif_token_value;
    return kind;
}

void edif_yyerror(const char *message)
{
    (void)message; /* the reader words its own message */
    edif_syntax_error(edif_parse_context, edif_yychar);
}

/* The keyword of a construct kind as the messages name it: the token name without "TK_". */
static const char *keyword_of(int kind)
{
    const char *name = edif_token_name(kind);
    return name ? name + 3 : "";
}

void edif_syntax_error(EngineContext *context, int lookahead)
{
    const char *text = lookahead > 0 ? edif_scanner_text() : "";
    int depth = edif_construct_depth();
    if (depth > 1 && edif_construct_at(depth) == lookahead)
        --depth; /* the keyword just read is the offending token: name the construct around it */
    if (depth > 0 && *text)
        edif_messagef(context, EDIF_SEVERITY_ERROR, 1, EDIF_KIND_MAIN, "Syntax error, \"%s\" in construct '%s'", text,
                      keyword_of(edif_construct_at(depth)));
    else if (depth > 0)
        edif_messagef(context, EDIF_SEVERITY_ERROR, 1, EDIF_KIND_MAIN,
                      "Syntax error in construct '%s', probably missing ')'", keyword_of(edif_construct_at(depth)));
    else if (*text)
        edif_messagef(context, EDIF_SEVERITY_ERROR, 1, EDIF_KIND_MAIN, "Syntax error, \"%s\"", text);
    else
        edif_message(context, EDIF_SEVERITY_ERROR, "Syntax error", 1, EDIF_KIND_MAIN);
}

intptr_t edif_start_items(EngineContext *context, int type)
{
    const intptr_t saved = g_once[type];
    g_once[type] = 0;
    if (edif_opens_scope(type))
        edif_scope_open(context);
    return saved;
}

void edif_end_items(EngineContext *context, int type, intptr_t saved)
{
    (void)context;
    g_once[type] = (unsigned)saved;
    if (edif_opens_scope(type))
        edif_scope_close();
}

void edif_once(EngineContext *context, int type, int index, const char *item, const char *construct)
{
    if (g_once[type] & (1u << index))
        edif_messagef(context, EDIF_SEVERITY_ERROR, 1, EDIF_KIND_MAIN,
                      "Syntax error, '%s' used more than once in construct '%s'", item, construct);
    g_once[type] |= 1u << index;
}

int edif_check_version(EngineContext *context, intptr_t a, intptr_t b, intptr_t c)
{
    if (100 * (int64_t)a + 10 * (int64_t)b + c <= 200)
        return 0;
    edif_messagef(context, EDIF_SEVERITY_ERROR, 1, EDIF_KIND_MAIN, "EDIF Version %d %d %d not supported", (int)a,
                  (int)b, (int)c);
    return 1;
}

int edif_check_level(EngineContext *context, intptr_t level)
{
    if (level == 0)
        return 0;
    edif_messagef(context, EDIF_SEVERITY_ERROR, 1, EDIF_KIND_MAIN,
                  level == 1 || level == 2 ? "EDIF level %d not supported" : "EDIF level %d does not exist", (int)level);
    return 1;
}

int edif_check_keyword_level(EngineContext *context, intptr_t level)
{
    if (level == 0 || level == 1) {
        g_keywordLevel = (int)level;
        return 0;
    }
    edif_messagef(context, EDIF_SEVERITY_ERROR, 1, EDIF_KIND_MAIN,
                  level == 2 || level == 3 ? "Keyword level %d not supported" : "Keyword level %d does not exist",
                  (int)level);
    return 1;
}

static int in_table(const char *const *table, const char *name)
{
    for (; **table; ++table)
        if (edif_same_text(NULL, *table, name))
            return 1;
    return 0;
}

void edif_check_keyword_reference(EngineContext *context, const char *name)
{
    if (!in_table(edif_keyword_table, name) && !edif_alias_kind(name))
        edif_messagef(context, EDIF_SEVERITY_ERROR, 1, EDIF_KIND_MAIN, "KeywordName '%s' has not been defined",
                      name ? name : "");
}

void edif_keyword_alias(EngineContext *context, const char *name, const EIS_keywordNameRef *reference)
{
    const char *keyword = reference ? reference->identifier : NULL;
    if (!name || !keyword)
        return;
    const char *refusal = NULL;
    const char *subject = name;
    if (g_keywordLevel < 1)
        refusal = "KeywordAlias may only be used with keywordLevel > 0";
    else if (in_table(edif_keyword_table, name))
        refusal = "KeywordName '%s' already exists as an EDIF keyword";
    else if (in_table(edif_constant_table, name))
        refusal = "KeywordName '%s' already exists as an EDIF constant";
    else if (!in_table(edif_keyword_table, keyword)) {
        refusal = "KeywordName reference '%s' should be an EDIF keyword";
        subject = keyword;
    } else if (edif_alias_kind(name))
        refusal = "KeywordName '%s' has already been defined as a keywordAlias";
    if (refusal) {
        edif_messagef(context, EDIF_SEVERITY_ERROR, 1, EDIF_KIND_MAIN, refusal, subject);
        return;
    }
    edif_add_keyword_alias(context, name, keyword);
}

void edif_add_keyword_alias(EngineContext *context, const char *alias, const char *keyword)
{
    for (int kind = TK_FIRST; kind <= TK_LAST; ++kind) {
        if (edif_same_text(context, edif_token_name(kind) + 3, keyword)) {
            edif_alias_add(context, alias, kind);
            return;
        }
    }
}

/* The names of the libraries or cells of the list checked last, by a hash of their letters in one
 * case (names compare ignoring case), so that each new item is checked against them at once instead
 * of walking the whole list: a library of thousands of cells would otherwise cost a walk per cell.
 * The lists grow at their head, so the table covers the list up to the head it was last given; the
 * items in front of that head are taken in when the next item is checked. A different list (another
 * library's cells, the libraries) is taken in whole. Without memory for the table the list is
 * walked, as the table would have done. */
static struct {
    const void *list; /* the head the table covers, items from it on taken in */
    int listType;
    const char **slots; /* the names, open-addressed; null slots are empty */
    size_t capacity;    /* a power of two, or 0 */
    size_t count;
} g_names;

static void names_reset(void)
{
    free(g_names.slots);
    memset(&g_names, 0, sizeof g_names);
}

static size_t name_hash(const char *name)
{
    size_t hash = 2166136261u;
    for (const unsigned char *p = (const unsigned char *)name; *p; ++p)
        hash = (hash ^ (size_t)toupper(*p)) * 16777619u;
    return hash ^ (hash >> 15);
}

static const char *item_name(int library, const EIS_edif_SEQ *e)
{
    return library ? edif_library_item_name((int)e->utype, e->uval.ref) : edif_cell_item_name((int)e->utype, e->uval.ref);
}

/* The name held that equals this one ignoring case, or null. */
static const char *names_find(EngineContext *context, const char *name)
{
    if (!g_names.capacity)
        return NULL;
    for (size_t at = name_hash(name) & (g_names.capacity - 1); g_names.slots[at]; at = (at + 1) & (g_names.capacity - 1)) {
        if (edif_same_text(context, name, g_names.slots[at]))
            return g_names.slots[at];
    }
    return NULL;
}

/* Adds a name (one equal to a held name is already answered by it); 0 without memory. */
static int names_add(EngineContext *context, const char *name)
{
    if (!name || names_find(context, name))
        return 1;
    if ((g_names.count + 1) * 2 > g_names.capacity) {
        const size_t capacity = g_names.capacity ? g_names.capacity * 2 : 64;
        const char **slots = (const char **)calloc(capacity, sizeof *slots);
        if (!slots)
            return 0;
        for (size_t i = 0; i < g_names.capacity; ++i) {
            const char *held = g_names.slots[i];
            if (!held)
                continue;
            size_t at = name_hash(held) & (capacity - 1);
            while (slots[at])
                at = (at + 1) & (capacity - 1);
            slots[at] = held;
        }
        free(g_names.slots);
        g_names.slots = slots;
        g_names.capacity = capacity;
    }
    size_t at = name_hash(name) & (g_names.capacity - 1);
    while (g_names.slots[at])
        at = (at + 1) & (g_names.capacity - 1);
    g_names.slots[at] = name;
    ++g_names.count;
    return 1;
}

/* Takes in the list's items of the wanted type: those in front of the covered head, or all of a list
 * the table does not cover. 0 without memory (the table is then left empty). */
static int names_follow(EngineContext *context, int listType, int library, const void *list)
{
    const int wanted = library ? EDIF_TYPE_library : EDIF_TYPE_cell;
    const EIS_edif_SEQ *end = NULL;
    if (g_names.listType == listType && g_names.capacity) {
        const EIS_edif_SEQ *e = (const EIS_edif_SEQ *)list;
        while (e && e != g_names.list)
            e = e->next;
        if (e || !g_names.list)
            end = (const EIS_edif_SEQ *)g_names.list;
        else
            names_reset();
    } else {
        names_reset();
    }
    g_names.listType = listType;
    for (const EIS_edif_SEQ *e = (const EIS_edif_SEQ *)list; e != end; e = e->next) {
        if (e->utype == wanted && !names_add(context, item_name(library, e))) {
            names_reset();
            return 0;
        }
    }
    g_names.list = list;
    return 1;
}

void edif_check_duplicate(EngineContext *context, int listType, int itemType, const void *item, const void *list)
{
    /* Both lists are typed lists of the same shape: utype, uval, next. */
    const int library = listType == EDIF_TYPE_edif;
    const int wanted = library ? EDIF_TYPE_library : EDIF_TYPE_cell;
    const char *name = library ? edif_library_item_name(itemType, item) : edif_cell_item_name(itemType, item);
    if (!name)
        return;
    int found = 0;
    if (names_follow(context, listType, library, list)) {
        found = names_find(context, name) != NULL;
    } else {
        for (const EIS_edif_SEQ *e = (const EIS_edif_SEQ *)list; e && !found; e = e->next)
            found = e->utype == wanted && edif_same_text(context, name, item_name(library, e));
    }
    if (found)
        edif_messagef(context, EDIF_SEVERITY_ERROR, 1, EDIF_KIND_MAIN,
                      library ? "Syntax error, Library '%s' already exists" : "Syntax error, Cell '%s' already exists",
                      name);
}

void *edif_box(EngineContext *context, int32_t value)
{
    int32_t *cell = (int32_t *)edif_malloc(context, sizeof *cell);
    if (cell)
        *cell = value;
    return cell;
}

int edif_store_root(EngineContext *context, EIS_edif *edif)
{
    EISRoot *root = retrieve_EISRoot(context);
    EISRoot_SEQ *head = store_EISRoot_SEQ(context, edif, retrieve_EISRoot_EISRoot_SEQ(context, root));
    if (!head) {
        edif_report_error(context, EDIF_SEVERITY_FATAL, EDIF_STORE_FAILED);
        return EDIF_STORE_FAILED;
    }
    fill_EISRoot_EISRoot_SEQ(context, root, head);
    return EDIF_NO_ERROR;
}
