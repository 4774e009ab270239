/* Reference records shared within one parse. A name is usually referred to many times, and mostly
 * by references close to each other in the file (the pins of one part on the nets listed after it,
 * the same few port names in every instance of a part); the tree is read only once it is made, so
 * those references can be one nameRef record, and the name reference form around it (portNameRef,
 * instanceNameRef, ... of the choice shape; cellNameRef, viewNameRef, ... of the holder shape) one
 * record of that shape, which holds nothing but the nameRef. Such a nameRef record carries two more
 * words, the form records made around it. The names are found through a small cache keyed by their
 * text (compared exactly): a name found there is shared, one that is not (or no longer) there is
 * made afresh and takes the cache slot, so that the cache costs no memory that grows with the file
 * and its look-ups stay in the processor's caches. */
#include "edifparse.h"

#include <string.h>

typedef struct SharedName {
    EIS_nameRef nameRef; /* first: a pointer to it is a pointer to the nameRef */
    void *choice;        /* the form record of the choice shape around it, or NULL */
    void *holder;        /* the form record of the holder shape around it, or NULL */
} SharedName;

enum { CACHE_SLOTS = 4096 };

static SharedName *g_cache[CACHE_SLOTS];
static SharedName *g_last; /* the name the parser's last identifier nameRef is */

static size_t text_hash(const char *text)
{
    size_t hash = 2166136261u;
    for (const unsigned char *p = (const unsigned char *)text; *p; ++p)
        hash = (hash ^ *p) * 16777619u;
    return hash ^ (hash >> 15);
}

void edif_share_reset(EngineContext *context)
{
    (void)context;
    memset(g_cache, 0, sizeof g_cache);
    g_last = NULL;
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
    g_last = NULL;
    SharedName **slot = text ? &g_cache[text_hash(text) & (CACHE_SLOTS - 1)] : NULL;
    if (slot && *slot && strcmp((*slot)->nameRef.uval.text, text) == 0) {
        give_back_text(text);
        g_last = *slot;
        return &g_last->nameRef;
    }
    SharedName *name = (SharedName *)edif_carve(context, sizeof *name);
    if (!name)
        return NULL;
    name->nameRef.utype = EDIF_TYPE_IDENTIFIER;
    name->nameRef.uval.text = text;
    if (slot) /* a text the pool could not hold is not shared */
        *slot = name;
    g_last = name;
    return &name->nameRef;
}

/* A name reference form is built right after its nameRef: only that one can be a shared name. */
static SharedName *shared(const void *nameRef)
{
    return g_last && nameRef == &g_last->nameRef ? g_last : NULL;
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
