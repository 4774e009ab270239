/* Reference records shared within one parse. A name is usually referred to many times (a port by
 * every pin of its cell's instances, an instance by every pin of it on a net); the tree is read only
 * once it is made, so every reference to one identifier can be the same nameRef record, and every
 * name reference form around it (portNameRef, instanceNameRef, ... of the choice shape; cellNameRef,
 * viewNameRef, ... of the holder shape) the same record of that shape, which holds nothing but the
 * nameRef. Such a nameRef record carries two more words, the shared form records made around it.
 * The names are found through a table keyed by their text (compared exactly), kept in the general
 * heap for the parse and given back at its end and whenever the pool is freed. */
#include "edifparse.h"

#include <string.h>

typedef struct SharedName {
    EIS_nameRef nameRef; /* first: a pointer to it is a pointer to the nameRef */
    void *choice;        /* the form record of the choice shape around it, or NULL */
    void *holder;        /* the form record of the holder shape around it, or NULL */
} SharedName;

static SharedName **g_table; /* open addressing, a power of two slots, at most half of them used */
static size_t g_capacity;
static size_t g_count;

static size_t text_hash(const char *text)
{
    size_t hash = 2166136261u;
    for (const unsigned char *p = (const unsigned char *)text; *p; ++p)
        hash = (hash ^ *p) * 16777619u;
    return hash;
}

void edif_share_reset(EngineContext *context)
{
    EngineContext_Free(context, g_table);
    g_table = NULL;
    g_capacity = g_count = 0;
}

/* Room for one more name; 0 when the table cannot grow (the name is then not shared). */
static int make_room(EngineContext *context)
{
    if ((g_count + 1) * 2 <= g_capacity)
        return 1;
    const size_t capacity = g_capacity ? g_capacity * 2 : 4096;
    if (capacity * sizeof *g_table > INT32_MAX)
        return 0;
    SharedName **table = (SharedName **)EngineContext_Alloc(context, (int32_t)(capacity * sizeof *table));
    if (!table)
        return 0;
    for (size_t i = 0; i < g_capacity; ++i) {
        SharedName *name = g_table[i];
        if (!name)
            continue;
        size_t slot = text_hash(name->nameRef.uval.text) & (capacity - 1);
        while (table[slot])
            slot = (slot + 1) & (capacity - 1);
        table[slot] = name;
    }
    EngineContext_Free(context, g_table);
    g_table = table;
    g_capacity = capacity;
    return 1;
}

/* The identifier's text was the pool's last text: a shared name that holds it already lets it go. */
static void give_back_text(char *text)
{
    if (text != (char *)edif_pool_limit)
        return;
    const size_t length = strlen(text) + 1;
    memset(text, 0, length); /* the pool's room is zero until it is handed out */
    edif_pool_limit += length;
}

EIS_nameRef *edif_shared_nameRef(EngineContext *context, char *text)
{
    const int room = text && make_room(context); /* a text the pool could not hold is not shared */
    size_t slot = 0;
    if (room) {
        slot = text_hash(text) & (g_capacity - 1);
        for (SharedName *name; (name = g_table[slot]) != NULL; slot = (slot + 1) & (g_capacity - 1)) {
            if (strcmp(name->nameRef.uval.text, text) == 0) {
                give_back_text(text);
                return &name->nameRef;
            }
        }
    }
    SharedName *name = (SharedName *)edif_carve(context, sizeof *name);
    if (!name)
        return NULL;
    name->nameRef.utype = EDIF_TYPE_IDENTIFIER;
    name->nameRef.uval.text = text;
    if (room) {
        g_table[slot] = name;
        ++g_count;
    }
    return &name->nameRef;
}

/* Every identifier nameRef the parser makes is a SharedName (a nameRef of a name record is not). */
static SharedName *shared(const void *nameRef)
{
    const EIS_nameRef *record = (const EIS_nameRef *)nameRef;
    return record && record->utype == EDIF_TYPE_IDENTIFIER && edif_texts_in_pool ? (SharedName *)nameRef : NULL;
}

void *edif_shared_form(const void *nameRef, int holder)
{
    SharedName *name = shared(nameRef);
    return name ? (holder ? name->holder : name->choice) : NULL;
}

void edif_share_form(const void *nameRef, int holder, void *form)
{
    SharedName *name = shared(nameRef);
    if (name)
        *(holder ? &name->holder : &name->choice) = form;
}
