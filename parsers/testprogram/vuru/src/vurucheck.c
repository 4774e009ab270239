/* VURU semantic check: the driver, the name tables, the checks of headers, pin families, boards,
 * pin lists, pin references and test sequences, and the component checks (registers,
 * instructions, cells, boundary-scan chains).
 *
 * Every check returns a bit set (VuruCheck_Warning, VuruCheck_Error) combined upwards with OR.
 * All tables live for one run of VuruCheck; the scope tables for one board or component. */
#include "vurucheck.h"
#include "vurutree.h"

#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* ---- Name tables: 101 buckets, newest entry first in its bucket ---- */

#define VURU_BUCKETS 101

/* One name in a bucket chain. The entry owns its copy of the name, while the payload stays the
   property of whoever added it, so tableFree releases the first and leaves the second alone.
   Payloads here are pins, cells and instructions of the tree, register types stored as integers,
   or null where just the presence of the name counts. */
typedef struct VuruNameEntry {
    char *name;
    /* Starts at 1 and rises by one for each further tableAdd of the same name. A value above 1
       therefore marks a duplicate, which is what reportDuplicates looks for among pin names and
       pin numbers. */
    int32_t count;
    /* Set by the first tableAdd of a name and left as it is by later ones. If two pins are called
       A1, lookups return the first pin. */
    void *payload;
    struct VuruNameEntry *next;
} VuruNameEntry;

/* A table filled with zero bytes is a valid empty table, so tableNew needs no setup beyond calloc. */
typedef struct VuruNameTable {
    VuruNameEntry *buckets[VURU_BUCKETS];
} VuruNameTable;

/* Multiplies by 31 and adds each character, in unsigned arithmetic so that overflow wraps in a
   defined way. "AB" gives 65 * 31 + 66 = 2081, and 2081 % 101 = 61. The empty string lands in
   bucket 0. */
static uint32_t nameHash(const char *name)
{
    uint32_t h = 0;
    /* The characters are read as signed char whatever plain char is on the platform, so a name
       with bytes above 127 gets the same bucket everywhere. This matters beyond lookup:
       reportDuplicates walks the buckets in order, so the hash decides the order of its messages. */
    for (const signed char *p = (const signed char *)name; *p; ++p)
        h = h * 31u + (uint32_t)(int32_t)*p;
    return h % VURU_BUCKETS;
}

/* Null when memory runs out. tableFind and tableAdd accept a null table and return null for it, so
   a failed allocation can be left to show up at the next tableAdd, as VuruCheck does with the
   definitions table. */
static VuruNameTable *tableNew(void)
{
    return (VuruNameTable *)calloc(1, sizeof(VuruNameTable));
}

/* Accepts null, which lets scopeClose and freeTables run after a setup that failed half way. The
   caller has to clear its own pointer afterwards, or a second release would free the same memory
   twice. */
static void tableFree(VuruNameTable *table)
{
    if (!table)
        return;
    for (int i = 0; i < VURU_BUCKETS; ++i) {
        VuruNameEntry *entry = table->buckets[i];
        while (entry) {
            /* Read before the entry is freed, since the link lies inside the memory being
               released. */
            VuruNameEntry *next = entry->next;
            free(entry->name);
            free(entry);
            entry = next;
        }
    }
    free(table);
}

/* Matches exact, case-sensitive text. Null means an unknown name, a null name or a null table. An
   entry with a null payload is still found, so a test for presence has to look at the entry and
   not at its payload. */
static VuruNameEntry *tableFind(const VuruNameTable *table, const char *name)
{
    if (!table || !name)
        return NULL;
    for (VuruNameEntry *entry = table->buckets[nameHash(name)]; entry; entry = entry->next) {
        if (strcmp(entry->name, name) == 0)
            return entry;
    }
    return NULL;
}

/* Adds a name (or raises its count); the entry, or null when memory runs out. */
static VuruNameEntry *tableAdd(VuruNameTable *table, const char *name, void *payload)
{
    if (!table || !name)
        return NULL;
    /* A known name just gains a count: the new payload is dropped and the caller gets the first
       entry back. Callers that treat a duplicate as an error at once therefore call tableFind
       themselves before adding. */
    VuruNameEntry *entry = tableFind(table, name);
    if (entry) {
        ++entry->count;
        return entry;
    }
    entry = (VuruNameEntry *)malloc(sizeof(VuruNameEntry));
    if (!entry)
        return NULL;
    entry->name = strdup(name);
    /* Nothing is linked into the table until both allocations have succeeded, so a failure here
       leaves the table unchanged. */
    if (!entry->name) {
        free(entry);
        return NULL;
    }
    entry->count = 1;
    entry->payload = payload;
    const uint32_t bucket = nameHash(name);
    entry->next = table->buckets[bucket];
    table->buckets[bucket] = entry;
    return entry;
}

/* ---- TAP signal map: (net, chain, signal) in insertion order ---- */

typedef struct VuruTapUse {
    /* Net and chain are borrowed pointers into the tree, or an empty literal for a chain without a
       name. Nothing is copied, so the map must be used up while the tree still exists. */
    const char *net;
    const char *chain;
    /* Index 0 to 4 in the order TDI, TDO, TMS, TCK, TRST, as set by the signals array in
       checkBoardChains. */
    int32_t signal;
    /* The position at insertion. It breaks ties in compareTapUse, because qsort promises no order
       for equal elements. */
    int32_t order;
} VuruTapUse;

/* A growing array. All fields zero is a valid empty map, since realloc of a null pointer
   allocates. The items belong to the owner of the map, checkBoard, which frees them when the board
   is done. */
typedef struct VuruTapMap {
    VuruTapUse *items;
    int32_t count;
    int32_t capacity;
} VuruTapMap;

/* Appends one use of a net and returns 1, or returns 0 when memory runs out, in which case the
   entries collected so far stay intact. */
static int tapMapAdd(VuruTapMap *map, const char *net, const char *chain, int32_t signal)
{
    if (map->count == map->capacity) {
        /* Capacity goes 16, 32, 64 and so on, so the 17th entry causes the second allocation. */
        const int32_t capacity = map->capacity ? map->capacity * 2 : 16;
        /* The result goes into a separate variable because a failed realloc leaves the old block
           allocated. Assigning it straight to map->items would lose that block, which checkBoard
           still has to free. */
        VuruTapUse *items = (VuruTapUse *)realloc(map->items, (size_t)capacity * sizeof(VuruTapUse));
        if (!items)
            return 0;
        map->items = items;
        map->capacity = capacity;
    }
    map->items[map->count] = (VuruTapUse){net, chain, signal, map->count};
    ++map->count;
    return 1;
}

/* Sorts by net name so that all uses of one net become neighbours, which reportSharedNets depends
   on. Within a net the insertion order is kept, so the chains are listed in the order of the
   board. */
static int compareTapUse(const void *a, const void *b)
{
    const VuruTapUse *x = (const VuruTapUse *)a;
    const VuruTapUse *y = (const VuruTapUse *)b;
    const int c = strcmp(x->net, y->net);
    if (c != 0)
        return c;
    return x->order < y->order ? -1 : x->order > y->order;
}

/* ---- The state of one run ---- */

static struct {
    /* Where err, warn and the log calls send their text. It must be set before any check runs;
       VuruCheckValue swaps it for the length of one call so that it also works outside a run. */
    EngineContext *context;
    /* Pin name to VuruPin, for the current board or component. A bus is entered once under its bus
       name. */
    VuruNameTable *pinNames;
    /* Pin number to VuruPin, for the current board or component. Each number of a bus has its own
       entry, and all of them lead to the same bus pin. */
    VuruNameTable *pinNumbers;
    /* Cell name to VuruCell, filled by checkCells and read by checkChain, so the cells have to be
       checked before the boundary-scan registers. */
    VuruNameTable *cellNames;
    VuruNameTable *componentNames;
    VuruNameTable *boardNames;
    /* Net names collected by checkNetlistMap. They are what validateTapNet and checkPartChainEntry
       look names up in, so the netlists of a board come before its chains. */
    VuruNameTable *netNames;
    VuruNameTable *familyNames;
    /* Names of the boards met so far, and later of the components. VuruCheck replaces the table
       between the two loops, so a board and a component may share a name. */
    VuruNameTable *definitions;
    VuruNameTable *registers; /* name -> type, as payload (intptr) */
    /* Pin groups defined by the PPA instructions of the test sequence being checked. It is null
       outside checkSequences. */
    VuruNameTable *groupNames;
    /* Whether the tree lists any components. Without them, checkNetlistMap and checkPartChainEntry
       report the absent table instead of reporting each component name as undefined. */
    int hasComponents;
    /* The number of non-empty sets of pin lists checked in this scope. At zero, checkBitl has no
       pins to compare PPA groups with and skips them. */
    int pinListChecks;
    /* Set once the warning about absent pin lists has been given, so that it appears once per
       sequence and not for each PPA instruction. */
    int ppaWarned;
    /* The number of groups defined so far in the sequence. While it is zero, checkBitl does not
       look up the group names that other instructions use. */
    int32_t groupCount;
    /* True while a component with standard 1 or 2 is checked. It turns several absent parts, such
       as cells, pin lists or mandatory instructions, into errors. It is false during the board
       checks. */
    int standardConforming;
    /* The component being checked, for checkModeAgainstCells, which needs its cells but is called
       with just an instruction. It is null outside checkComponent. */
    VuruComponent *component;
} check;

static uint32_t err(const char *format, ...) __attribute__((format(printf, 1, 2)));
static uint32_t warn(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* Formats the message, sends it to the context by kind and returns the matching result bit. Text
   beyond 2047 characters is cut off by vsnprintf. */
static uint32_t sendV(int32_t kind, const char *format, va_list args)
{
    char text[2048];
    vsnprintf(text, sizeof text, format, args);
    /* The finished text is passed as an argument to "%s" and not as the format. Names from the
       checked input may contain percent signs, which would otherwise be read as conversions a
       second time. */
    if (kind == EngineMessage_Error)
        EngineContext_Error(check.context, "%s", text);
    else
        EngineContext_Warning(check.context, "%s", text);
    return kind == EngineMessage_Error ? VuruCheck_Error : VuruCheck_Warning;
}

/* Returns the error bit, so that "r |= err(...)" reports and records in one step. A caller that
   drops the result sends the text but must set the bit itself, as reportSharedNets does. */
static uint32_t err(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const uint32_t r = sendV(EngineMessage_Error, format, args);
    va_end(args);
    return r;
}

static uint32_t warn(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const uint32_t r = sendV(EngineMessage_Warning, format, args);
    va_end(args);
    return r;
}

/* Counts as an error, so running out of memory during a check makes VuruCheck end with the error
   result. */
static uint32_t outOfMemory(void)
{
    EngineContext_OutOfMemory(check.context);
    return VuruCheck_Error;
}

/* Treats an absent list as an empty one, so the loops need no null test of the list. Elements
   inside a list can still be null, and the loops have to test them one by one. */
static int32_t listCount(const VuruList *list)
{
    return list ? list->count : 0;
}

static const char *orNoname(const char *name)
{
    return name ? name : "(noname)";
}

/* Removes white space in place: "01 10" becomes "0110". The write position can never pass the read
   position, so no second buffer is needed. The text must be writable, and as callers pass strings
   of the tree, the change stays there. */
void VuruStripValue(char *text)
{
    if (!text)
        return;
    char *out = text;
    for (const char *p = text; *p; ++p) {
        if (!isspace((unsigned char)*p))
            *out++ = *p;
    }
    *out = '\0';
}

/* ---- Scope ---- */

static int scopeOpen(void)
{
    /* Creates the three tables of one board or component. A failure may leave some of them set and
       others null, so the caller must run scopeClose in that case too, as checkBoard and
       checkComponent do. */
    check.pinNames = tableNew();
    check.pinNumbers = tableNew();
    check.cellNames = tableNew();
    return check.pinNames && check.pinNumbers && check.cellNames;
}

/* Also resets the pin list count, so that a board or component without pin lists does not inherit
   the count of the one before. Clearing the pointers lets freeTables call this again without
   effect. */
static void scopeClose(void)
{
    tableFree(check.pinNames);
    tableFree(check.pinNumbers);
    tableFree(check.cellNames);
    check.pinNames = check.pinNumbers = check.cellNames = NULL;
    check.pinListChecks = 0;
}

/* ---- Pin references ---- */

static int busHasIndex(const VuruPin *bus, int32_t index)
{
    /* Whether the bus declares the index, as a single integer or inside a range. Items of another
       kind declare nothing. */
    const VuruList *indices = bus->numbers.busIndices;
    for (int32_t i = 0; i < listCount(indices); ++i) {
        const VuruIndexItem *item = (const VuruIndexItem *)indices->items[i];
        if (!item)
            continue;
        if (item->kind == VuruIndex_Integer && item->value.integer == index)
            return 1;
        if (item->kind == VuruIndex_Range) {
            /* A range may be written in either direction: 7 to 0 and 0 to 7 both give lo 0 and hi
               7. */
            const int32_t lo = item->value.integer < item->last ? item->value.integer : item->last;
            const int32_t hi = item->value.integer < item->last ? item->last : item->value.integer;
            if (index >= lo && index <= hi)
                return 1;
        }
    }
    return 0;
}

/* Resolves a reference against the pin tables of the current scope. It returns 0 when the
   reference is good, else a code from 1 to 6, and reason then points at a static text that must
   not be freed. Outside a board or component check the tables are null, so a name in a known form
   gives code 2, "Undefined name". */
int32_t VuruResolvePinRef(const VuruPinRef *ref, const char **reason)
{
    /* Indexed by the code set below, so the order of the texts and the codes must change together.
       Entry 0 is a filler, because reason stays null for code 0. */
    static const char *const reasons[] = {"-",
                                          "Referenced name is a bus, not a single pin",
                                          "Undefined name",
                                          "Not a bus reference",
                                          "Not a member of bus (can be out of range)",
                                          "Not a bus name, is a pin name",
                                          "Unknown bus qualifier"};
    int32_t code = 0;
    if (reason)
        *reason = NULL;
    /* An absent reference gives 0, the same as a good one. A caller for which the name is
       mandatory has to test for it before the call, as checkNetlistMap and checkBistRegisters do. */
    if (!ref || !ref->name)
        return 0;
    /* The name is looked up as a pin name first, and pin numbers are tried only when that fails. A
       pin name therefore hides an equal pin number. */
    const VuruNameEntry *byName = tableFind(check.pinNames, ref->name);
    const VuruPin *pin = byName ? (const VuruPin *)byName->payload : NULL;
    if (ref->form == VuruPinRef_Plain) {
        /* A bus named without an index stands for several pins, hence code 1. A pin number is
           accepted as it stands, even when it belongs to a bus. */
        if (pin)
            code = pin->form == VuruPinForm_Bus ? 1 : 0;
        else
            code = tableFind(check.pinNumbers, ref->name) ? 0 : 2;
    } else if (ref->form == VuruPinRef_OneIndex || ref->form == VuruPinRef_IndexList) {
        /* An index makes sense only on a bus name. Code 5 means that the text exists just as a pin
           number, and code 2 that it is not known at all. */
        if (!pin)
            code = tableFind(check.pinNumbers, ref->name) ? 5 : 2;
        else if (pin->form != VuruPinForm_Bus || listCount(pin->numbers.busIndices) == 0)
            code = 3;
        else if (ref->form == VuruPinRef_OneIndex)
            code = busHasIndex(pin, ref->index.index) ? 0 : 4;
        else {
            const VuruList *items = ref->index.indices;
            /* Every index of the list must belong to the bus; the loop ends at the first one that
               does not. With a bus 0 to 7, the list 1, 9, 3 gives code 4 at 9. */
            for (int32_t i = 0; i < listCount(items) && code == 0; ++i) {
                const VuruIndexItem *item = (const VuruIndexItem *)items->items[i];
                if (!item)
                    continue;
                if (item->kind == VuruIndex_Integer)
                    code = busHasIndex(pin, item->value.integer) ? 0 : 4;
                else if (item->kind == VuruIndex_Range) {
                    const int32_t lo = item->value.integer < item->last ? item->value.integer : item->last;
                    const int32_t hi = item->value.integer < item->last ? item->last : item->value.integer;
                    /* The counter has 64 bits because hi may be the largest 32-bit value, where a
                       32-bit counter would overflow at the last increment. */
                    for (int64_t k = lo; k <= hi && code == 0; ++k)
                        code = busHasIndex(pin, (int32_t)k) ? 0 : 4;
                } else
                    code = 4;
            }
        }
    } else
        code = 6;
    if (reason && code != 0)
        *reason = reasons[code];
    return code;
}

/* The pin a resolved reference names: by name, else by number. */
static VuruPin *lookupPin(const char *name)
{
    /* Looks in the same order as VuruResolvePinRef, names before numbers, so after a reference has
       resolved this returns the pin that was judged there. A number of a bus returns the bus pin. */
    VuruNameEntry *entry = tableFind(check.pinNames, name);
    if (!entry)
        entry = tableFind(check.pinNumbers, name);
    return entry ? (VuruPin *)entry->payload : NULL;
}

/* The looser test for plain text: unlike VuruResolvePinRef it also accepts the name of a bus. */
static int isPinOrNumber(const char *name)
{
    return tableFind(check.pinNames, name) || tableFind(check.pinNumbers, name);
}

/* ---- Header and families ---- */

static uint32_t checkLog(const VuruLog *log)
{
    /* An absent log passes without a message. In a log that exists, each empty field gives its own
       warning, so one log can yield four. */
    uint32_t r = 0;
    if (!log)
        return 0;
    if (!log->date)
        r |= warn("Log without date");
    if (!log->author)
        r |= warn("Log without Creator/Editor");
    if (!log->tool)
        r |= warn("Log without Tool name");
    if (!log->reason)
        r |= warn("Log without Reason description");
    return r;
}

/* An absent header passes. The creation log and the change logs go through the same checks, and
   none of them can raise more than a warning. */
static uint32_t checkHeader(const VuruHeader *header)
{
    uint32_t r = 0;
    if (!header)
        return 0;
    r |= checkLog(header->creationLog);
    for (int32_t i = 0; i < listCount(header->changeLogs); ++i)
        r |= checkLog((const VuruLog *)header->changeLogs->items[i]);
    return r;
}

static uint32_t checkPinFamilies(void)
{
    /* Gives at most one message per family, as the conditions are chained. Of two families with
       the same name the second is reported, since the first is already in the table when the
       second is reached. */
    uint32_t r = 0;
    const VuruList *families = vuruTree.pinFamilies;
    for (int32_t i = 0; i < listCount(families); ++i) {
        const VuruPinFamily *family = (const VuruPinFamily *)families->items[i];
        if (!family)
            r |= err("Missing pin family in familylist");
        else if (!family->name)
            r |= err("Pinfamily name undefined");
        else if (tableFind(check.familyNames, family->name))
            r |= err("Pinfamily \"%s\" is multiple defined", family->name);
        else if (!tableAdd(check.familyNames, family->name, NULL))
            r |= outOfMemory();
    }
    return r;
}

/* A family without a name is an error, yet its frequencies are still checked, under the name
   "(noname)". A missing frequency limit is just a warning. */
static uint32_t checkGlobalFamilies(const VuruList *families)
{
    uint32_t r = 0;
    for (int32_t i = 0; i < listCount(families); ++i) {
        const VuruGlobalFamily *family = (const VuruGlobalFamily *)families->items[i];
        if (!family) {
            r |= err("Missing global performance section");
            continue;
        }
        if (!family->name)
            r |= err("Missing name in Globalperformance");
        const char *name = orNoname(family->name);
        if (!family->testFrequency.minimum)
            r |= warn("TFMin undefined in global performance \"%s\"", name);
        if (!family->testFrequency.typical)
            r |= warn("TFTyp undefined in global performance \"%s\"", name);
        if (!family->testFrequency.maximum)
            r |= warn("TFMax undefined in global performance \"%s\"", name);
    }
    return r;
}

/* ---- Pin lists ---- */

static uint32_t checkPinFamily(const VuruPin *pin)
{
    /* Compares the data of the pin's family with what the pin type needs. The pin must have a
       family name, which checkPinList tests before the call. If the tree defines no families at
       all, the reference is not checked. */
    uint32_t r = 0;
    if (listCount(vuruTree.pinFamilies) == 0)
        return 0;
    const VuruPinFamily *family = NULL;
    /* Takes the first family with the name; a second one of the same name has already been
       reported by checkPinFamilies. */
    for (int32_t i = 0; i < vuruTree.pinFamilies->count && !family; ++i) {
        const VuruPinFamily *f = (const VuruPinFamily *)vuruTree.pinFamilies->items[i];
        if (f && f->name && strcmp(f->name, pin->family) == 0)
            family = f;
    }
    /* An undefined family is an error that fails the check. */
    if (!family)
        return err("Undefined Pinfamily : \"%s\"", pin->family);
    const char *f = family->name;
    const char *p = pin->name ? pin->name : "";
    const uint32_t t = pin->type;
    /* Input and output overlap on purpose: IO and IOZ pins are in both groups and need both sets
       of levels, so an IO pin with an empty family gets eight warnings from the two blocks. A
       power pin is in neither. */
    const int input = t == VuruPin_In || t == VuruPin_Io || t == VuruPin_Ioz || t == VuruPin_Tms ||
                      t == VuruPin_Tdi || t == VuruPin_Tck || t == VuruPin_Trst;
    const int output = t == VuruPin_Out || t == VuruPin_Outz || t == VuruPin_Io || t == VuruPin_Ioz ||
                       t == VuruPin_Tdo;
    if (input) {
        if (!family->iil) r |= warn("Iil undefined in family \"%s\" for pin %s", f, p);
        if (!family->iih) r |= warn("Iih undefined in family \"%s\" for pin %s", f, p);
        if (!family->vil) r |= warn("Vil undefined in family \"%s\" for pin %s", f, p);
        if (!family->vih) r |= warn("Vih undefined in family \"%s\" for pin %s", f, p);
    }
    if (output) {
        if (!family->iol) r |= warn("Iol undefined in family \"%s\" for pin %s", f, p);
        if (!family->ioh) r |= warn("Ioh undefined in family \"%s\" for pin %s", f, p);
        if (!family->vol) r |= warn("Vol undefined in family \"%s\" for pin %s", f, p);
        if (!family->voh) r |= warn("Voh undefined in family \"%s\" for pin %s", f, p);
    }
    /* Power pins need the supply limits and nothing else, so they return before the timing checks. */
    if (t == VuruPin_Pwr) {
        if (!family->vcc.minimum) r |= warn("VccMin undefined in family \"%s\" for powerpin %s", f, p);
        if (!family->vcc.typical) r |= warn("VccTyp undefined in family \"%s\" for powerpin %s", f, p);
        if (!family->vcc.maximum) r |= warn("VccMax undefined in family \"%s\" for powerpin %s", f, p);
        return r;
    }
    /* A narrower set than the input group above: TCK and TRST need input levels but no setup and
       hold times. */
    if (t == VuruPin_Tdi || t == VuruPin_Tms || t == VuruPin_In || t == VuruPin_Io || t == VuruPin_Ioz) {
        if (!family->setupTime) r |= warn("SetupTime undefined in family \"%s\" for pin %s", f, p);
        if (!family->holdTime) r |= warn("HoldTime undefined in family \"%s\" for pin %s", f, p);
    }
    /* The same types as the output group above, here for the delays in both directions with three
       limits each. */
    if (t == VuruPin_Tdo || t == VuruPin_Out || t == VuruPin_Io || t == VuruPin_Ioz || t == VuruPin_Outz) {
        if (!family->tplh.minimum) r |= warn("tpLHMin undefined in family \"%s\" for pin %s", f, p);
        if (!family->tplh.typical) r |= warn("tpLHTyp undefined in family \"%s\" for pin %s", f, p);
        if (!family->tplh.maximum) r |= warn("tpLHMax undefined in family \"%s\" for pin %s", f, p);
        if (!family->tphl.minimum) r |= warn("tpHLMin undefined in family \"%s\" for pin %s", f, p);
        if (!family->tphl.typical) r |= warn("tpHLTyp undefined in family \"%s\" for pin %s", f, p);
        if (!family->tphl.maximum) r |= warn("tpHLMax undefined in family \"%s\" for pin %s", f, p);
    }
    return r;
}

/* A single "-" is how a list spells an entry that is deliberately left open, so it counts as empty
   just like a null or zero-length text. */
static int emptyText(const char *text)
{
    return !text || text[0] == '\0' || strcmp(text, "-") == 0;
}

/* Whether some cell of the register's chain names the pin. */
static int chainNamesPin(const VuruBoundaryScanRegister *reg, const char *name)
{
    /* Compares the pin name and ignores an index. For a bus, one chain cell that refers to any of
       its bits is therefore enough. */
    for (int32_t i = 0; i < listCount(reg->chain); ++i) {
        const VuruChainCell *cell = (const VuruChainCell *)reg->chain->items[i];
        if (cell && cell->pin && cell->pin->name && strcmp(cell->pin->name, name) == 0)
            return 1;
    }
    return 0;
}

/* Enters one number of a bus with the bus pin as payload, so that a lookup by that number leads
   back to the bus. A number used twice raises the count, and reportDuplicates names it later. */
static uint32_t addBusNumber(const char *text, VuruPin *pin)
{
    return tableAdd(check.pinNumbers, text, pin) ? 0 : outOfMemory();
}

/* Enters all numbers of the bus and checks that there are as many numbers as indexes. With numbers
   12 to 9 and indexes 0 to 3 both counts are 4. With indexes 0 to 4 the result is an error, 4
   against 5. */
static uint32_t checkBusPin(VuruPin *pin)
{
    uint32_t r = 0;
    int64_t numbers = 0;
    const VuruList *list = pin->numbers.busNumbers;
    char text[32];
    for (int32_t i = 0; i < listCount(list); ++i) {
        const VuruIndexItem *item = (const VuruIndexItem *)list->items[i];
        if (!item)
            continue;
        if (item->kind == VuruIndex_Name) {
            if (item->value.name)
                r |= addBusNumber(item->value.name, pin);
            ++numbers;
        } else if (item->kind == VuruIndex_Range) {
            /* Number ranges are walked in the direction in which they are written, so 12 to 9
               enters 12, 11, 10 and 9. */
            const int32_t step = item->value.integer <= item->last ? 1 : -1;
            /* Ends after the last number has been entered, so both ends belong to the range and a
               range with equal ends runs once. */
            for (int64_t k = item->value.integer;; k += step) {
                snprintf(text, sizeof text, "%lld", (long long)k);
                r |= addBusNumber(text, pin);
                ++numbers;
                if (k == item->last)
                    break;
            }
        } else {
            snprintf(text, sizeof text, "%d", item->value.integer);
            r |= addBusNumber(text, pin);
            ++numbers;
        }
    }
    int64_t indices = 0;
    const VuruList *idx = pin->numbers.busIndices;
    for (int32_t i = 0; i < listCount(idx); ++i) {
        const VuruIndexItem *item = (const VuruIndexItem *)idx->items[i];
        if (!item)
            continue;
        /* A single index is treated as a range of length one, so that one loop below serves both
           kinds. Items of other kinds are skipped and not counted. */
        int32_t lo = item->value.integer, hi = item->value.integer;
        if (item->kind == VuruIndex_Range) {
            lo = item->value.integer < item->last ? item->value.integer : item->last;
            hi = item->value.integer < item->last ? item->last : item->value.integer;
        } else if (item->kind != VuruIndex_Integer)
            continue;
        for (int64_t k = lo; k <= hi; ++k) {
            /* An index met before in this bus (in an earlier item). */
            int seen = 0;
            /* Looks only at earlier items, so a clash is reported once, at the later item. With
               the items 0 to 3 and 2 to 5, indexes 2 and 3 are reported while the second item is
               handled. */
            for (int32_t j = 0; j < i && !seen; ++j) {
                const VuruIndexItem *other = (const VuruIndexItem *)idx->items[j];
                if (!other)
                    continue;
                if (other->kind == VuruIndex_Integer)
                    seen = other->value.integer == k;
                else if (other->kind == VuruIndex_Range) {
                    const int32_t a = other->value.integer < other->last ? other->value.integer : other->last;
                    const int32_t b = other->value.integer < other->last ? other->last : other->value.integer;
                    seen = k >= a && k <= b;
                }
            }
            if (seen)
                r |= err("Bus Index %d multiple defined in bus %s", (int32_t)k, pin->name ? pin->name : "");
        }
        /* Computed in 64 bits, as the width of a very large range does not fit into 32. Repeated
           indexes count again: 0 to 3 and 2 to 5 give 8. */
        indices += (int64_t)hi - lo + 1;
    }
    if (numbers != indices)
        r |= err("Number of pins in bus %s not equal to bus size (%d vs %d)", pin->name ? pin->name : "",
                 (int32_t)numbers, (int32_t)indices);
    return r;
}

/* Gives one error per name, however often it occurs. The format must contain exactly one "%s" for
   the name. It has to run after all pins are entered, because the counts are not final before
   that. */
static uint32_t reportDuplicates(const VuruNameTable *table, const char *format)
{
    uint32_t r = 0;
    for (int i = 0; i < VURU_BUCKETS; ++i) {
        for (const VuruNameEntry *entry = table->buckets[i]; entry; entry = entry->next) {
            if (entry->count > 1)
                r |= err(format, entry->name);
        }
    }
    return r;
}

/* Enters the pins of one list into the scope tables, then checks what needs the whole list:
   duplicates and the TAP pins. The tables belong to the board or component and not to the list, so
   a name repeated in another list of the same scope counts as a duplicate too. */
static uint32_t checkPinList(VuruList *pins, const VuruComponent *component)
{
    uint32_t r = 0;
    int32_t tapCounts[5] = {0, 0, 0, 0, 0}; /* TMS, TDI, TDO, TCK, TRST */
    if (listCount(pins) == 0)
        return err("Missing pinlist in pinlists");
    for (int32_t i = 0; i < pins->count; ++i) {
        VuruPin *pin = (VuruPin *)pins->items[i];
        if (!pin)
            continue;
        const int emptyName = emptyText(pin->name);
        const int bus = pin->form == VuruPinForm_Bus;
        /* A bus keeps its numbers in a list, so the single number is neither read nor demanded for
           it. */
        const int emptyNumber = !bus && emptyText(pin->numbers.number);
        if (emptyName && emptyNumber)
            r |= err("Pin with illegal empty pin name and empty pin number");
        else if (emptyNumber)
            r |= err("Illegal empty pin number for pin with pin name \"%s\"", pin->name);
        else if (emptyName && !bus)
            r |= err("Illegal empty pin name for pin with pin number \"%s\"", pin->numbers.number);
        /* The pin is entered even after an error above, so that later references to it do not
           cause follow-up errors about an undefined name. */
        if (pin->name && !tableAdd(check.pinNames, pin->name, pin))
            r |= outOfMemory();
        /* A bus enters its numbers through checkBusPin, any other pin enters its one number here. */
        if (bus)
            r |= checkBusPin(pin);
        else if (pin->numbers.number && !tableAdd(check.pinNumbers, pin->numbers.number, pin))
            r |= outOfMemory();
        /* This test has to come before the counting below, which uses the type as an index. The
           TAP types must be five consecutive values ending at 13, in the order given at tapCounts,
           or the index would leave the array. */
        if (pin->type > 13)
            r |= err("Illegal pintype at pin \"%s\" pinname \"%s\"",
                     pin->numbers.number ? pin->numbers.number : "", pin->name ? pin->name : "");
        else if (pin->type >= VuruPin_Tms)
            ++tapCounts[pin->type - VuruPin_Tms];
        /* Applies only to components, and to the types from IN to IOZ: such a pin is expected in
           the chain of each boundary-scan register. Boards pass a null component and skip this. */
        if (component && pin->type >= VuruPin_In && pin->type <= VuruPin_Ioz && pin->name) {
            const VuruList *regs = component->boundaryScanRegisters;
            /* Without a register list the pin gets one warning. With registers it gets one for
               each register whose chain does not name it. */
            if (!regs)
                r |= warn("Pin \"%s\" has BST type but is not specified in the Boundary-Scan Register", pin->name);
            for (int32_t k = 0; k < listCount(regs); ++k) {
                const VuruBoundaryScanRegister *reg = (const VuruBoundaryScanRegister *)regs->items[k];
                if (reg && !chainNamesPin(reg, pin->name))
                    r |= warn("Pin \"%s\" has BST type but is not specified in the Boundary-Scan Register",
                              pin->name);
            }
        }
        if (pin->family)
            r |= checkPinFamily(pin);
    }
    /* Runs after the loop, when the counts are complete. A name used three times has a count of 3
       and still gives one message. */
    r |= reportDuplicates(check.pinNames, "Pin name \"%s\" is multiple defined");
    r |= reportDuplicates(check.pinNumbers, "Pin number \"%s\" is multiple defined");
    static const char *const words[5] = {"TMS", "TDI", "TDO", "TCK", "TRST"};
    /* Fixes the order of the messages. TRST is missing from the list because a device may do
       without that pin, while the other four are mandatory. */
    static const int order[4] = {1, 2, 0, 3}; /* TDI, TDO, TMS, TCK */
    for (int k = 0; k < 4; ++k) {
        if (tapCounts[order[k]] == 0)
            r |= err("Missing %s-controller pin in current device", words[order[k]]);
    }
    /* Here TRST is included: it may be absent, but like the others it must not occur twice. */
    static const int multiple[5] = {1, 2, 0, 3, 4};
    for (int k = 0; k < 5; ++k) {
        if (tapCounts[multiple[k]] > 1)
            r |= err("Multiple %s-controller pins in current device", words[multiple[k]]);
    }
    return r;
}

static uint32_t checkPinLists(VuruList *lists, const VuruComponent *component)
{
    uint32_t r = 0;
    /* Absent pin lists are an error just for a component that claims the standard. A board passes
       a null component and gets no message. */
    if (listCount(lists) == 0) {
        if (component && check.standardConforming)
            r |= err("Missing pin list");
        return r;
    }
    for (int32_t i = 0; i < lists->count; ++i)
        r |= checkPinList((VuruList *)lists->items[i], component);
    /* Tells checkBitl that pins are known in this scope. The pin lists must therefore be checked
       before the test sequences, or PPA groups would not be checked at all. */
    ++check.pinListChecks;
    return r;
}

/* ---- Test sequences ---- */

static uint32_t addGroupName(const char *name)
{
    /* Registers a group of a PPA instruction. A name can be defined once per sequence; a second
       definition is an error and leaves the first in place. */
    if (!name)
        return err("Missing Pingroup name in BITL PPA instruction");
    if (tableFind(check.groupNames, name))
        return err("Redefinition of \"%s\" in PPA instruction", name);
    /* Raised for new names only. From the first group on, checkBitl requires each group it meets
       in other instructions to be known. */
    ++check.groupCount;
    return tableAdd(check.groupNames, name, NULL) ? 0 : outOfMemory();
}

/* Collects a pin name of one group; a second use is reported. */
static uint32_t groupPin(VuruNameTable *seen, const char *pin, const char *group)
{
    /* The seen table belongs to one group, so the same pin may appear in several groups but just
       once in each. A null pin is ignored. */
    if (!pin)
        return 0;
    if (tableFind(seen, pin))
        return err("Multiple references to pin \"%s\" in PPA group \"%s\"", pin, group ? group : "");
    return tableAdd(seen, pin, NULL) ? 0 : outOfMemory();
}

/* Registers the group name, warns about undefined signals and then checks each pin for double use
   and for being known. It goes on after an error, so that one call reports all problems of the
   group. */
static uint32_t checkSerialGroup(const VuruSerialGroup *group)
{
    uint32_t r = addGroupName(group->name);
    const char *name = group->name ? group->name : "";
    /* The order must match words, which names the first four. TRST comes last so that the loop
       over four leaves it out: it may be undefined without a warning. */
    const VuruList *lists[5] = {group->tdi, group->tdo, group->tms, group->tck, group->trst};
    static const char *const words[4] = {"TDI", "TDO", "TMS", "TCK"};
    for (int k = 0; k < 4; ++k) {
        if (!lists[k])
            r |= warn("%s undefined in serial PPA assignment \"%s\"", words[k], name);
    }
    /* One table for all five lists, so a pin used for both TDI and TCK of the same group is found
       as a double use. */
    VuruNameTable *seen = tableNew();
    if (!seen)
        return r | outOfMemory();
    for (int k = 0; k < 5; ++k) {
        for (int32_t i = 0; i < listCount(lists[k]); ++i) {
            const char *pin = (const char *)lists[k]->items[i];
            if (!pin)
                continue;
            r |= groupPin(seen, pin, group->name);
            /* The list holds plain text and not references, so the simple test for a known name or
               number is used here. The parallel groups use VuruResolvePinRef instead. */
            if (!isPinOrNumber(pin))
                r |= err("Undefined pin \"%s\" in PPA inst (grp \"%s\")", pin, name);
        }
    }
    tableFree(seen);
    return r;
}

static uint32_t checkParallelGroup(const VuruParallelGroup *group)
{
    uint32_t r = addGroupName(group->name);
    const char *name = group->name ? group->name : "";
    VuruNameTable *seen = tableNew();
    if (!seen)
        return r | outOfMemory();
    /* Entries without a name are skipped. For the others, double use and resolution are judged
       separately, so one entry can give two errors. */
    for (int32_t i = 0; i < listCount(group->pins); ++i) {
        const VuruPinRef *ref = (const VuruPinRef *)group->pins->items[i];
        if (!ref || !ref->name)
            continue;
        r |= groupPin(seen, ref->name, group->name);
        const char *reason = NULL;
        if (VuruResolvePinRef(ref, &reason) != 0)
            r |= err("Illegal pin reference \"%s\" in PPA inst (grp \"%s\"), Reason: %s", ref->name, name,
                     reason ? reason : "Unknown error");
    }
    tableFree(seen);
    return r;
}

/* Checks one instruction of a sequence. It depends on what came before: PPA instructions fill the
   group table, and the other instructions look their groups up in it, so a group must be defined
   before it is used in the same sequence. */
static uint32_t checkBitl(const VuruBitl *bitl)
{
    /* Indexed by bitl->kind, so the order of the words must follow the VuruBitl values. */
    static const char *const words[] = {"", "RST", "", "WTN", "BPV", "CNF", "TAP", "ITP", "PPA", "CMT", "DRS"};
    uint32_t r = 0;
    if (!bitl)
        return err("Missing BITL instruction in list");
    switch (bitl->kind) {
    case VuruBitl_Rst:
    case VuruBitl_Wtn:
    case VuruBitl_Bpv:
    case VuruBitl_Cnf:
    case VuruBitl_Tap:
    case VuruBitl_Itp:
    case VuruBitl_Drs: {
        /* What operand points to depends on the kind: a list of operands here, a comment for CMT
           and a VuruPpa for PPA. Reading it under the wrong kind would misinterpret the memory. */
        const VuruList *operands = (const VuruList *)bitl->operand;
        for (int32_t i = 0; i < listCount(operands); ++i) {
            const VuruBitlOperand *op = (const VuruBitlOperand *)operands->items[i];
            if (!op)
                continue;
            /* RST just needs a name. The other kinds also compare it with the known groups, but
               only once the sequence has defined at least one. Before that there is nothing to
               compare with, and the name is accepted. */
            if (bitl->kind == VuruBitl_Rst) {
                if (!op->tap)
                    r |= err("Missing TAP name in BITL RST instruction");
            } else if (!op->tap)
                r |= err("Missing TAP/Group name in BITL %s instruction", words[bitl->kind]);
            else if (check.groupCount > 0 && !tableFind(check.groupNames, op->tap))
                r |= err("Undefined pingroup \"%s\" in BITL %s reference", op->tap, words[bitl->kind]);
        }
        break;
    }
    case VuruBitl_Cmt:
        if (!bitl->operand)
            r |= warn("BITL CMT instruction with NULL comment");
        break;
    case VuruBitl_Ppa: {
        const VuruPpa *ppa = (const VuruPpa *)bitl->operand;
        /* An instruction without any group ends the check here; at least one of the two lists must
           have an entry. */
        if (!ppa || (listCount(ppa->serialGroups) == 0 && listCount(ppa->parallelGroups) == 0))
            return err("Missing/empty PPA instruction in BITL list");
        /* Without pin lists the pins of a group cannot be judged. The groups are then not
           registered either, so groupCount stays 0 and later references to them pass. */
        if (check.pinListChecks == 0) {
            if (!check.ppaWarned) {
                check.ppaWarned = 1;
                r |= warn("There are not defined any pin lists in this device for which reason a PPA "
                          "consistency check is undefined");
            }
            break;
        }
        /* Serial and parallel groups share one name table, so a parallel group may not reuse the
           name of a serial one in the same sequence. */
        for (int32_t i = 0; i < listCount(ppa->serialGroups); ++i) {
            const VuruSerialGroup *group = (const VuruSerialGroup *)ppa->serialGroups->items[i];
            if (group)
                r |= checkSerialGroup(group);
        }
        for (int32_t i = 0; i < listCount(ppa->parallelGroups); ++i) {
            const VuruParallelGroup *group = (const VuruParallelGroup *)ppa->parallelGroups->items[i];
            if (group)
                r |= checkParallelGroup(group);
        }
        break;
    }
    default:
        r |= err("Unknown BITL instruction");
        break;
    }
    return r;
}

/* Serves both test sequences and illegal vectors; the flag changes the wording, and a name is
   mandatory only for test sequences. Each sequence gets a fresh group table, so groups do not
   carry over from one sequence to the next. */
static uint32_t checkSequences(const VuruList *sequences, int illegal)
{
    uint32_t r = 0;
    for (int32_t i = 0; i < listCount(sequences); ++i) {
        const VuruSequence *sequence = (const VuruSequence *)sequences->items[i];
        if (!sequence) {
            r |= err(illegal ? "Missing illegal vector" : "Missing testsequence");
            continue;
        }
        if (!illegal && !sequence->name)
            r |= err("Missing name in Testsequence");
        const char *name = orNoname(sequence->name);
        if (listCount(sequence->instructions) == 0) {
            r |= err("Missing vectors in %ssequence \"%s\"", illegal ? "Illegal" : "Test", name);
            continue;
        }
        check.groupNames = tableNew();
        if (!check.groupNames)
            return r | outOfMemory();
        /* The order of the list is kept, because the check of an instruction depends on the groups
           defined by those before it. */
        for (int32_t k = 0; k < sequence->instructions->count; ++k)
            r |= checkBitl((const VuruBitl *)sequence->instructions->items[k]);
        tableFree(check.groupNames);
        check.groupNames = NULL;
        /* The flag and the count are reset together with the table. A count left above zero would
           make the next sequence reject groups before it has defined any. */
        check.ppaWarned = 0;
        check.groupCount = 0;
    }
    return r;
}

/* ---- Boards ---- */

static uint32_t checkNetlistMap(const VuruList *map)
{
    uint32_t r = 0;
    /* Checks each connection of a netlist and collects the net names on the way. The pins of the
       board and the component names must already be known. */
    if (listCount(map) == 0)
        return err("Missing Netlist or netlist elements");
    for (int32_t i = 0; i < map->count; ++i) {
        const VuruNetMapEntry *entry = (const VuruNetMapEntry *)map->items[i];
        if (!entry) {
            r |= err("Missing Net description");
            continue;
        }
        /* At most one message about the component per entry. If the tree has no components, the
           absent table is reported instead of an undefined name. */
        if (!entry->component)
            r |= err("Cannot reference a component without name");
        else if (!check.hasComponents)
            r |= err("No Component table, cannot compare componentnames");
        else if (!tableFind(check.componentNames, entry->component))
            r |= err("Component \"%s\" in net description is not defined", entry->component);
        /* The name has to be tested first, since VuruResolvePinRef gives 0 for a reference without
           one. */
        if (!entry->pin || !entry->pin->name) {
            r |= err("Unspecified piname in net description with component \"%s\"",
                     entry->component ? entry->component : "\"Unspecified component\"");
        } else {
            const char *reason = NULL;
            if (VuruResolvePinRef(entry->pin, &reason) != 0)
                r |= err("Invalid pin reference (%s) in net, Reason: %s", entry->pin->name,
                         reason ? reason : "unknown error");
        }
        if (listCount(entry->nets) == 0)
            r |= err("Missing net names in Netdescription");
        for (int32_t k = 0; k < listCount(entry->nets); ++k) {
            const char *net = (const char *)entry->nets->items[k];
            /* A net normally occurs in many entries, so an existing name is no error here. The
               tableFind also makes sure that a null result of tableAdd can mean just one thing, a
               lack of memory. */
            if (net && !tableFind(check.netNames, net) && !tableAdd(check.netNames, net, NULL))
                r |= outOfMemory();
        }
    }
    return r;
}

/* Accepts a net collected from the netlists without comment. A name known only as a pin name or
   number sets the warning bit but sends no text. Anything else is an error. */
static uint32_t validateTapNet(const char *name)
{
    if (!name)
        return err("Cannot verify a null name in validation of netnames in a TAP");
    if (tableFind(check.netNames, name))
        return 0;
    if (isPinOrNumber(name))
        return VuruCheck_Warning;
    return err("Net \"%s\" is not a valid net or connector name", name);
}

/* Checks one part of a board chain. The first three tests return at once, because without a
   component name or a component table there is nothing to compare. After that the checks go on and
   add up. */
static uint32_t checkPartChainEntry(const VuruPartChainEntry *entry)
{
    uint32_t r = 0;
    if (!entry)
        return err("Missing component/part reference");
    if (!entry->component)
        return err("Cannot reference a component without name");
    if (!check.hasComponents)
        return err("No Reference table, cannot compare componentnames");
    if (!tableFind(check.componentNames, entry->component))
        r |= err("Referenced component \"%s\" not defined", entry->component);
    if (!entry->tms)
        r |= warn("TMS net not defined in component/part chain");
    if (!entry->tck)
        r |= warn("TCK net not defined in component/part chain");
    /* A null name is skipped here: TMS and TCK have already got a warning above, and an absent
       TRST is accepted in silence. */
    const char *names[3] = {entry->tms, entry->tck, entry->trst};
    static const char *const words[3] = {"TMS", "TCK", "TRST"};
    for (int k = 0; k < 3; ++k) {
        if (names[k] && !tableFind(check.netNames, names[k]) && !isPinOrNumber(names[k]))
            r |= err("%s name \"%s\" in part chain not defined as net or connector", words[k], names[k]);
    }
    return r;
}

/* Checks the chains of a board in two passes, first the names against each other and then the
   contents. The second pass also fills the map for reportSharedNets. Net names must have been
   collected before, or validateTapNet would reject them. */
static uint32_t checkBoardChains(const VuruList *chains, VuruTapMap *map)
{
    uint32_t r = 0;
    if (listCount(chains) == 0)
        return err("Missing BoardTAP list or TAPelements");
    for (int32_t i = 0; i < chains->count; ++i) {
        const VuruBoardChain *chain = (const VuruBoardChain *)chains->items[i];
        if (!chain || !chain->name)
            continue;
        /* Compares with earlier chains only and stops at the first match, so a name used three
           times gives two errors. */
        for (int32_t k = 0; k < i; ++k) {
            const VuruBoardChain *other = (const VuruBoardChain *)chains->items[k];
            if (other && other->name && strcmp(other->name, chain->name) == 0) {
                r |= err("Board tap %s multiple defined", chain->name);
                break;
            }
        }
    }
    for (int32_t i = 0; i < chains->count; ++i) {
        const VuruBoardChain *chain = (const VuruBoardChain *)chains->items[i];
        if (!chain) {
            r |= err("Missing TAP entry");
            continue;
        }
        /* The position in this array is the signal number stored in the map. TRST is last because
           words and the loop over four cover the mandatory signals only. */
        const char *signals[5] = {chain->tdi, chain->tdo, chain->tms, chain->tck, chain->trst};
        static const char *const words[4] = {"TDI", "TDO", "TMS", "TCK"};
        for (int k = 0; k < 4; ++k) {
            if (!signals[k])
                r |= err("Missing %s connector in board TAP", words[k]);
        }
        /* Absent signals are skipped, as a missing one has been reported above or, for TRST, is
           allowed. */
        for (int k = 0; k < 5; ++k) {
            if (signals[k])
                r |= validateTapNet(signals[k]);
        }
        if (chain->partChain) {
            if (chain->partChain->count == 0)
                r |= err("Missing component/part reference list");
            for (int32_t k = 0; k < chain->partChain->count; ++k)
                r |= checkPartChainEntry((const VuruPartChainEntry *)chain->partChain->items[k]);
        }
        for (int k = 0; k < 5; ++k) {
            if (!signals[k])
                continue;
            /* Unnamed chains go into the map with an empty name, because reportSharedNets takes
               the length of the chain name and needs a string. */
            if (!tapMapAdd(map, signals[k], chain->name ? chain->name : "", k)) {
                r |= outOfMemory();
                break;
            }
        }
    }
    return r;
}

/* Nets used by more than one TAP signal: an error (the tree is then destroyed), so the lines are
 * sent as errors and counted. */
static uint32_t reportSharedNets(VuruTapMap *map)
{
    uint32_t r = 0;
    int headed = 0;
    if (map->count == 0)
        return 0;
    /* Brings equal nets together, so that one pass over neighbours finds each shared net. */
    qsort(map->items, (size_t)map->count, sizeof(VuruTapUse), compareTapUse);
    /* Handles one run of equal nets per step and then jumps to its end. For the sorted nets A, A,
       B the first run has a length of 2 and is reported; the second has a length of 1 and is not. */
    for (int32_t i = 0; i < map->count;) {
        int32_t end = i + 1;
        while (end < map->count && strcmp(map->items[end].net, map->items[i].net) == 0)
            ++end;
        if (end - i > 1) {
            /* The heading is sent once, before the first shared net, and not at all if there is
               none. */
            if (!headed) {
                headed = 1;
                err("Pins used in several tap definitions :");
            }
            /* Room for the fixed text around the net name, which takes 15 characters plus the
               terminator, so 32 is ample. Each chain adds its name and 4 more: two quotes, a comma
               and a space. Changing the formats below means changing these sums. */
            size_t size = strlen(map->items[i].net) + 32;
            for (int32_t k = i; k < end; ++k)
                size += strlen(map->items[k].chain) + 4;
            char *line = (char *)malloc(size);
            if (!line)
                return r | outOfMemory();
            size_t at = (size_t)snprintf(line, size, "pin \"%s\" in taps ", map->items[i].net);
            /* Each call continues where the last one stopped. The return value of snprintf can be
               added as it is because the size computed above means that nothing is cut off. */
            for (int32_t k = i; k < end; ++k)
                at += (size_t)snprintf(line + at, size - at, "\"%s\", ", map->items[k].chain);
            err("%s", line);
            free(line);
            r |= VuruCheck_Error;
        }
        i = end;
    }
    return r;
}

/* Checks one board in its own scope. The order matters: the pin lists fill the pin tables, the
   netlists use them and collect the nets, the chains use both and fill the map, and the shared
   nets are judged at the end. Problems in one part do not stop the following parts. */
static uint32_t checkBoard(VuruBoard *board)
{
    uint32_t r = 0;
    VuruTapMap map = {NULL, 0, 0};
    if (!board)
        return err("Missing Board in boardlist");
    /* scopeClose also runs after the failure, since some of the tables may have been created. */
    if (!scopeOpen()) {
        scopeClose();
        return outOfMemory();
    }
    if (!board->name)
        r |= err("Checking unknown VURU board");
    else {
        EngineContext_Log(check.context, "Checking VURU board: %s", board->name);
        /* The name is searched before it is added, because tableAdd would accept a duplicate and
           just raise its count. */
        if (tableFind(check.definitions, board->name))
            r |= err("Board \"%s\" is multiple defined", board->name);
        else if (!tableAdd(check.definitions, board->name, NULL))
            r |= outOfMemory();
    }
    r |= checkHeader(board->header);
    r |= checkGlobalFamilies(board->globalFamilies);
    /* The null component switches off the checks that apply to components only, such as the
       comparison of pins with the boundary-scan register. */
    r |= checkPinLists(board->pinLists, NULL);
    for (int32_t i = 0; i < listCount(board->netlistMaps); ++i)
        r |= checkNetlistMap((const VuruList *)board->netlistMaps->items[i]);
    r |= checkBoardChains(board->chains, &map);
    r |= checkSequences(board->testSequences, 0);
    r |= checkSequences(board->illegalVectors, 1);
    /* Must come after checkBoardChains, which fills the map, and before the items are freed. */
    r |= reportSharedNets(&map);
    EngineContext_Log(check.context, "Done");
    free(map.items);
    scopeClose();
    return r;
}

/* The component checks (below). */
static uint32_t checkComponent(VuruComponent *component);

/* ---- Driver ---- */

static void freeTables(void)
{
    /* Releases everything a run may hold, whatever state it is in: tables that were never created
       are null and are skipped. Both exits of VuruCheck after the setup pass through here. */
    scopeClose();
    tableFree(check.componentNames);
    tableFree(check.boardNames);
    tableFree(check.netNames);
    tableFree(check.familyNames);
    tableFree(check.definitions);
    tableFree(check.groupNames);
    tableFree(check.registers);
    check.componentNames = check.boardNames = check.netNames = check.familyNames = NULL;
    check.definitions = check.groupNames = check.registers = NULL;
}

static int buildTables(void)
{
    check.componentNames = tableNew();
    check.boardNames = tableNew();
    check.netNames = tableNew();
    check.familyNames = tableNew();
    if (!check.componentNames || !check.boardNames || !check.netNames || !check.familyNames)
        return 0;
    /* Depends on the number of entries and not on their names, so a list with an unnamed component
       still counts as a component table. */
    check.hasComponents = listCount(vuruTree.components) > 0;
    /* All component names are gathered before any board is checked, because netlists and part
       chains refer to components that are themselves checked after the boards. Duplicates are no
       failure here; checkComponent reports them through the definitions table. */
    for (int32_t i = 0; i < listCount(vuruTree.components); ++i) {
        const VuruComponent *c = (const VuruComponent *)vuruTree.components->items[i];
        if (c && c->name && !tableAdd(check.componentNames, c->name, NULL))
            return 0;
    }
    for (int32_t i = 0; i < listCount(vuruTree.boards); ++i) {
        const VuruBoard *b = (const VuruBoard *)vuruTree.boards->items[i];
        if (b && b->name && !tableAdd(check.boardNames, b->name, NULL))
            return 0;
    }
    return 1;
}

/* Runs the whole check on vuruTree. It returns 8 without a context, 4 after syntax errors, a
   failed setup or any error, and otherwise the warning bit or 0. After an error found by the
   checks the tree is destroyed, so a caller must not go on using pointers into it. */
uint32_t VuruCheck(EngineContext *context)
{
    if (!context)
        return 8;
    /* With syntax errors the tree is not checked further; the function just logs their number and
       gives up. */
    const int32_t syntax = VuruGetSyntaxErrors();
    if (syntax != 0) {
        EngineContext_Log(context, "%s", "");
        EngineContext_Log(context, "VURU Status :");
        EngineContext_Log(context, "   Sum of syntax errors       : %d", syntax);
        VuruQuery_ResetCursors();
        return 4;
    }
    /* The counters are set to zero for the run and the old values are added back at each exit
       below. With 3 errors before and 2 in this run, the context ends with 5. */
    const int32_t savedErrors = EngineContext_GetErrorCount(context);
    const int32_t savedWarnings = EngineContext_GetWarningCount(context);
    EngineContext_SetErrorCount(context, 0);
    EngineContext_SetWarningCount(context, 0);
    /* Clears whatever an earlier run left behind. Null table pointers are what allows freeTables
       to run at any point from here on. */
    memset(&check, 0, sizeof check);
    check.context = context;
    EngineContext_Debug(context, "VURU global semantic check");
    uint32_t r = 0;
    if (!buildTables()) {
        freeTables();
        EngineContext_SetErrorCount(context, savedErrors + EngineContext_GetErrorCount(context));
        EngineContext_SetWarningCount(context, savedWarnings + EngineContext_GetWarningCount(context));
        VuruQuery_ResetCursors();
        return 4;
    }
    if (vuruTree.header || vuruTree.pinFamilies) {
        r |= checkHeader(vuruTree.header);
        r |= checkPinFamilies();
    }
    for (int32_t i = 0; i < listCount(vuruTree.boards); ++i) {
        /* Created with the first board. If the allocation fails, the table stays null and the
           first tableAdd of a board name reports the lack of memory. */
        if (i == 0)
            check.definitions = tableNew();
        r |= checkBoard((VuruBoard *)vuruTree.boards->items[i]);
    }
    /* Board names are dropped before the components start, so the same name may be used once for a
       board and once for a component. */
    tableFree(check.definitions);
    check.definitions = NULL;
    for (int32_t i = 0; i < listCount(vuruTree.components); ++i) {
        if (i == 0)
            check.definitions = tableNew();
        r |= checkComponent((VuruComponent *)vuruTree.components->items[i]);
    }
    freeTables();
    EngineContext_SetErrorCount(context, savedErrors + EngineContext_GetErrorCount(context));
    EngineContext_SetWarningCount(context, savedWarnings + EngineContext_GetWarningCount(context));
    check.context = NULL;
    /* Warnings alone keep the tree. A single error bit from any check destroys it, which is why
       each check must pass its result up with OR. */
    if (r & VuruCheck_Error) {
        VuruDestroy(context);
        VuruQuery_ResetCursors();
        return 4;
    }
    return r & VuruCheck_Warning;
}

uint32_t vuru_check(EngineContext *context)
{
    return VuruCheck(context);
}


/* ---- Values ---- */

static int inBinary(int c)
{
    /* X is a binary digit here as well as the letter of the "0x" prefix. That double role explains
       the special cases in VuruClassifyValue. */
    return c == '0' || c == '1' || c == 'x' || c == 'X';
}

static int hasHexPrefix(const char *t, size_t n)
{
    return n >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
}

/* Tells how a value is written: 1 decimal, 2 octal, 3 hexadecimal, 5 binary, and 0 for null, empty
   or illegal text. VuruValueBits takes the result as its kind. The order of the tests decides the
   ambiguous cases, so they cannot be rearranged freely: suffixes come first, then prefixes, then
   plain digits. */
int32_t VuruClassifyValue(const char *t)
{
    if (!t)
        return 0;
    const size_t n = strlen(t);
    if (n == 0)
        return 0;
    /* A single character has neither prefix nor suffix: "1" and "x" are binary, "7" is decimal and
       "F" is illegal. */
    if (n == 1) {
        if (inBinary(t[0]))
            return 5;
        return isdigit((unsigned char)t[0]) ? 1 : 0;
    }
    const char last = (char)toupper((unsigned char)t[n - 1]);
    if (last == 'B') {
        /* A final B after "0x" may be a binary suffix or a hexadecimal digit. If all characters
           between are binary digits, the suffix reading wins: "0x1B" is binary with the digits 0,
           x, 1. "0x2B" is hexadecimal, because 2 is no binary digit. */
        if (hasHexPrefix(t, n)) {
            int allBinary = 1;
            for (size_t i = 2; i + 1 < n; ++i) {
                if (!isxdigit((unsigned char)t[i]) && !inBinary(t[i]))
                    return 0;
                if (!inBinary(t[i]))
                    allBinary = 0;
            }
            return (allBinary || n <= 3) ? 5 : 3;
        }
        /* Without the prefix, B can only be the binary suffix, so "101B" is binary and "12B" is
           illegal. */
        for (size_t i = 0; i + 1 < n; ++i) {
            if (!inBinary(t[i]))
                return 0;
        }
        return 5;
    }
    if (last == 'D') {
        /* After "0x" the final D is itself a hexadecimal digit: "0x1D" is hexadecimal. Without the
           prefix it marks a decimal value, as in "101D", which would be binary without the suffix. */
        if (hasHexPrefix(t, n)) {
            for (size_t i = 2; i + 1 < n; ++i) {
                if (!isxdigit((unsigned char)t[i]))
                    return 0;
            }
            return 3;
        }
        for (size_t i = 0; i + 1 < n; ++i) {
            if (!isdigit((unsigned char)t[i]))
                return 0;
        }
        return 1;
    }
    /* Text starting with 00 or 01 is read as binary if its digits allow it, else as octal, else as
       decimal: "0110" is binary, "0017" octal and "0019" decimal. */
    if (t[0] == '0' && (t[1] == '0' || t[1] == '1')) {
        if (n < 3)
            return 5;
        int allBinary = 1, allOctal = 1;
        for (size_t i = 2; i < n; ++i) {
            const int c = (unsigned char)t[i];
            if (!isdigit(c) && !inBinary(c))
                return 0;
            if (!inBinary(c))
                allBinary = 0;
            if (c < '0' || c > '7')
                allOctal = 0;
        }
        return allBinary ? 5 : allOctal ? 2 : 1;
    }
    if (t[0] == '0' && (t[1] == 'T' || t[1] == 't')) {
        for (size_t i = 2; i < n; ++i) {
            if (t[i] != '0' && t[i] != '1' && t[i] != '2')
                return 0;
        }
        return 4;
    }
    /* The binary reading is preferred here too: "0x11" counts as the four binary digits 0, x, 1,
       1, while "0x1F" is hexadecimal. A bare "0x" is binary. */
    if (hasHexPrefix(t, n)) {
        int allBinary = 1;
        for (size_t i = 2; i < n; ++i) {
            if (!isxdigit((unsigned char)t[i]) && !inBinary(t[i]))
                return 0;
            if (!inBinary(t[i]))
                allBinary = 0;
        }
        return (allBinary || n <= 2) ? 5 : 3;
    }
    if (t[0] == 'x' || t[0] == 'X') {
        for (size_t i = 1; i < n; ++i) {
            if (!inBinary(t[i]))
                return 0;
        }
        return 5;
    }
    /* A leading 0 or 1 leaves the base open until the other digits are seen: "1010" is binary,
       while "12" and "07" are decimal. */
    if (t[0] == '1' || t[0] == '0') {
        int allBinary = 1;
        for (size_t i = 1; i < n; ++i) {
            if (!isdigit((unsigned char)t[i]) && !inBinary(t[i]))
                return 0;
            if (!inBinary(t[i]))
                allBinary = 0;
        }
        return allBinary ? 5 : 1;
    }
    /* What is left starts with some other character, so only plain decimal digits such as "25" are
       accepted. */
    for (size_t i = 0; i < n; ++i) {
        if (!isdigit((unsigned char)t[i]))
            return 0;
    }
    return 1;
}

/* The number of bits up to the highest set one, at least 1: 0 gives 1, 5 (binary 101) gives 3 and
   8 gives 4. */
static int32_t bitsOf(uint64_t v)
{
    int32_t bits = 1;
    while (v >>= 1)
        ++bits;
    return bits;
}

/* The larger of both values, with the first one limited to the 32-bit range. It makes a number
   with fewer bits than the register count as padded to the register length, so just a number that
   is too wide can differ from it. */
static int32_t larger(int64_t a, int32_t b)
{
    if (a > INT32_MAX)
        a = INT32_MAX;
    return a > b ? (int32_t)a : b;
}

/* The number of register bits a value takes up, for a kind from VuruClassifyValue. Numbers are
   padded to the given length by larger, while binary text counts its digits exactly. For length 4,
   decimal "5" gives 4 and fits, decimal "20" needs 5 and does not, and binary "101" gives 3 and
   does not. */
int32_t VuruValueBits(const char *t, int32_t kind, int32_t length)
{
    const int64_t n = t ? (int64_t)strlen(t) : 0;
    switch (kind) {
    case 1: {
        /* Decimal digits (a value too large for 64 bits counts 64 bits). */
        uint64_t v = 0;
        int overflow = 0;
        for (const char *p = t; *p && isdigit((unsigned char)*p); ++p) {
            const uint64_t d = (uint64_t)(*p - '0');
            /* Tests before multiplying, since unsigned arithmetic would wrap without a sign of it.
               Once the flag is set the value no longer matters, as 64 bits are returned. */
            if (v > (UINT64_MAX - d) / 10)
                overflow = 1;
            else
                v = v * 10 + d;
        }
        return larger(overflow ? 64 : bitsOf(v), length);
    }
    case 2:
        /* Three bits for each digit after the leading zero: "0017" has 4 characters and gives 3 *
           4 - 3 = 9. */
        return larger(3 * n - 3, length);
    case 3:
        /* Four bits per digit without the two characters of the prefix: "0x1F" gives 4 * 4 - 8 =
           8. */
        return larger(hasHexPrefix(t, (size_t)n) ? 4 * n - 8 : 4 * n, length);
    case 4: {
        const char *p = t;
        int negative = 0;
        if (*p == '-') {
            negative = 1;
            ++p;
        }
        uint64_t v = 0;
        int overflow = 0;
        for (; *p; ++p) {
            uint64_t d;
            if (*p == '0' || *p == '1')
                d = (uint64_t)(*p - '0');
            else if (*p == 'X' || *p == 'x')
                d = 2;
            else
                break;
            if (v > (UINT64_MAX - d) / 3)
                overflow = 1;
            else
                v = v * 3 + d;
        }
        (void)negative; /* the magnitude counts */
        return larger(overflow ? 64 : bitsOf(v), length);
    }
    case 5:
        /* Each binary digit is one bit and the suffix does not count: "101B" gives 3 and "101"
           gives 3 as well. The given length plays no part, so leading zeros have to be written
           out. */
        return (int32_t)(n > 0 && (t[n - 1] == 'b' || t[n - 1] == 'B') ? n - 1 : n);
    default:
        return (int32_t)n;
    }
}

/* Checks the characters and the width of one value for a register of the given length. The text
   should have no white space, as a blank is an illegal character here; callers in this check strip
   it first. It can be called outside a run because it brings its own context. */
uint32_t VuruCheckValue(EngineContext *context, int32_t length, const char *name, const char *value, int32_t use)
{
    /* The context of a running check is put aside and restored on both ways out. Without that,
       later messages of the run would go to the context of this call. */
    EngineContext *saved = check.context;
    check.context = context;
    uint32_t r = 0;
    if (!name || !value) {
        r = err("No register name");
        check.context = saved;
        return r;
    }
    const int32_t kind = VuruClassifyValue(value);
    const int instruction = use == VuruUse_Instruction;
    if (kind == 0) {
        /* Values of 128 characters or more are left out of the message, which then names only the
           register or instruction. */
        if (strlen(value) >= 128)
            r |= err(instruction ? "Instruction value of \"%s\" contains illegal characters"
                                 : "Capture value of \"%s\" contains illegal characters",
                     name);
        else if (instruction)
            r |= err("Instruction value \"%s\" of \"%s\" contains illegal characters", value, name);
        else
            r |= err("Capture value \"%s\" of \"%s\" contains illegal characters", value, name);
    }
    /* Also runs for a value with illegal characters, whose length is then simply the number of its
       characters. Such a value can therefore give two errors. */
    const int32_t bits = VuruValueBits(value, kind, length);
    if (bits != length) {
        /* The use doubles as the index, so the order of the texts must follow the VuruUse values.
           A use outside 0 to 3 falls back to the first text. */
        static const char *const formats[4] = {
            "Capture length of \"%s\" not equal to register length (%d vs %d)",
            "Length of preload in bist register \"%s\" not equal to target register length (%d vs %d)",
            "Capture status length in \"%s\" not equal to register length (%d vs %d)",
            "Instruction length in \"%s\" not equal to register length (%d vs %d)"};
        char text[2048];
        snprintf(text, sizeof text, formats[use >= 0 && use <= 3 ? use : 0], name, length, bits);
        r |= err("%s", text);
    }
    check.context = saved;
    return r;
}

/* ---- Component: registers ---- */

static const char *instructionWord(const VuruInstruction *in)
{
    /* Indexed by the instruction kind after the range test, so the order must follow the VuruInstr
       values. User instructions return their own name before the table is read. */
    static const char *const words[] = {"UNKNOWN", "EXTEST", "BYPASS", "SAMPLE/PRELOAD", "INTEST", "RUNBIST",
                                        "IDCODE",  "USERCODE", "",     "CLAMP",          "HIGHZ"};
    if (!in || in->kind < 1 || in->kind > 10)
        return "UNKNOWN";
    if (in->kind == VuruInstr_User)
        return in->userName ? in->userName : "USERINST";
    return words[in->kind];
}

static const char *modeWord(uint32_t kind, const char *name)
{
    /* Indexed by the mode kind, so the order must follow the VuruMode values. A user mode shows
       its own name, and any kind above 6 is shown as unknown instead of being used as an index. */
    static const char *const words[] = {"UNKNOWN", "INTERNAL", "EXTERNAL", "SAMPLE", "PRIVATE", "HIGHZ", "HIZ"};
    if (kind == VuruMode_User)
        return name ? name : "UNKNOWN";
    return kind <= 6 ? words[kind] : "UNKNOWN";
}

static const char *pinWord(uint32_t type)
{
    /* Covers the pin types up to 5, from IN to IOZ. TAP, power and other types are shown as
       unknown. */
    static const char *const words[] = {"UNKNOWN", "IN", "OUT", "OUTZ", "IO", "IOZ"};
    return type <= 5 ? words[type] : "UNKNOWN";
}

/* The register table of the current component: name -> type 1 to 7. */
static uint32_t buildRegisters(const VuruComponent *c)
{
    /* Must run before the register checks, which look names up here. The table belongs to one
       component, and checkComponent frees it at the end. */
    check.registers = tableNew();
    if (!check.registers)
        return 0;
    /* The position in this array plus one is the type: 1 instruction, 2 boundary-scan, 3 bypass, 4
       identification, 5 usercode, 6 BIST, 7 data. checkInstructions and checkAltered use these
       numbers directly, so the order must not change without them. */
    const VuruList *lists[7] = {c->instructionRegisters, c->boundaryScanRegisters, c->bypassRegisters,
                                c->idRegisters, c->usercodeRegisters, c->bistRegisters, c->dataRegisters};
    for (int t = 0; t < 7; ++t) {
        for (int32_t i = 0; i < listCount(lists[t]); ++i) {
            /* Every register node starts with its name. */
            const char *const *reg = (const char *const *)lists[t]->items[i];
            if (!reg || !*reg)
                continue;
            /* The first register keeps the name, and a later one of any type just causes an
               informational message. Lookups by name return the type of the first. */
            if (tableFind(check.registers, *reg))
                EngineContext_Info(check.context, "Name conflict with register \"%s\"", *reg);
            else if (!tableAdd(check.registers, *reg, (void *)(intptr_t)(t + 1)))
                return outOfMemory();
        }
    }
    return 0;
}

/* Returns -1 for a null name, 0 for an unknown one, else the type 1 to 7. Callers that just need a
   known register test for a value above 0. checkInstructions tells -1 and 0 apart. */
static int32_t registerType(const char *name)
{
    if (!name)
        return -1;
    const VuruNameEntry *entry = tableFind(check.registers, name);
    return entry ? (int32_t)(intptr_t)entry->payload : 0;
}

/* The length of the first register with the name, or -1 for a null or unknown name. The lists are
   searched in the same order as in buildRegisters, so with a name used twice the type and the
   length come from the same register. */
static int32_t registerLength(const VuruComponent *c, const char *name)
{
    if (!name)
        return -1;
#define VURU_FIND_LENGTH(list, type)                                                                        \
    for (int32_t i = 0; i < listCount(list); ++i) {                                                         \
        const type *reg = (const type *)(list)->items[i];                                                   \
        if (reg && reg->name && strcmp(reg->name, name) == 0)                                               \
            return reg->length;                                                                             \
    }
    VURU_FIND_LENGTH(c->instructionRegisters, VuruInstructionRegister)
    VURU_FIND_LENGTH(c->boundaryScanRegisters, VuruBoundaryScanRegister)
    VURU_FIND_LENGTH(c->bypassRegisters, VuruBypassRegister)
    VURU_FIND_LENGTH(c->idRegisters, VuruIdRegister)
    VURU_FIND_LENGTH(c->usercodeRegisters, VuruIdRegister)
    VURU_FIND_LENGTH(c->bistRegisters, VuruBistRegister)
    VURU_FIND_LENGTH(c->dataRegisters, VuruDataRegister)
#undef VURU_FIND_LENGTH
    return -1;
}

/* Strips the value before it is judged, so "0110 1001" is accepted for 8 bits. The stripped text
   replaces the original in the tree. */
static uint32_t checkCapture(int32_t length, const char *name, char *value, int32_t use)
{
    VuruStripValue(value);
    return VuruCheckValue(check.context, length, name, value, use);
}

/* Checks the listed capture states against the register length, each one like a capture value. A
   missing value and a missing description are separate errors, both with the index of the entry,
   counted from 0. */
static uint32_t checkStatusList(const VuruList *list, int32_t length, const char *word, const char *name)
{
    uint32_t r = 0;
    for (int32_t i = 0; i < listCount(list); ++i) {
        VuruCaptureStatus *status = (VuruCaptureStatus *)list->items[i];
        if (!status)
            continue;
        if (!status->value)
            r |= err("Capture status value nr %d is null in %s register \"%s\"", i, word, name);
        else
            r |= checkCapture(length, name, status->value, VuruUse_CaptureStatus);
        if (!status->description)
            r |= err("Capture status description %d is null in %s register \"%s\"", i, word, name);
    }
    return r;
}

static uint32_t checkModeAgainstCells(const VuruInstruction *in)
{
    /* An instruction in EXTERNAL, HIGHZ or HIZ mode requires that mode in each cell that has a
       list of modes. Cells without such a list are passed over, and other modes are not compared
       at all. */
    uint32_t r = 0;
    if (in->modeKind != VuruMode_External && in->modeKind != VuruMode_Highz && in->modeKind != VuruMode_Hiz)
        return 0;
    const VuruList *cells = check.component->cells;
    for (int32_t i = 0; i < listCount(cells); ++i) {
        const VuruCell *cell = (const VuruCell *)cells->items[i];
        if (!cell || !cell->modes)
            continue;
        int found = 0;
        for (int32_t k = 0; k < cell->modes->count && !found; ++k) {
            const VuruCellMode *mode = (const VuruCellMode *)cell->modes->items[k];
            found = mode && mode->kind == in->modeKind;
        }
        if (!found)
            r |= err("Mode \"%s\" (inst %s) not supported by cell \"%s\"", modeWord(in->modeKind, in->modeName),
                     instructionWord(in), cell->name ? cell->name : "");
    }
    return r;
}

/* Checks the instructions one by one, then whether the mandatory ones are there. It gives up at
   the first instruction that meets an error already recorded, so the user sees the first problem
   and not its consequences. */
static uint32_t checkInstructions(const VuruList *list, int32_t length)
{
    uint32_t r = 0;
    int bypass = 0, allOnes = 0, extest = 0, sample = 0;
    if (listCount(list) == 0)
        return err("Missing instruction list in Instruction register");
    /* Instruction code to instruction, to find codes used twice. The payload is the earlier
       instruction, whose name goes into the warning. */
    VuruNameTable *codes = tableNew();
    if (!codes)
        return outOfMemory();
    int stopped = 0;
    for (int32_t i = 0; i < list->count && !stopped; ++i) {
        VuruInstruction *in = (VuruInstruction *)list->items[i];
        if (!in) {
            r |= err("Missing contents in instruction number %d", i);
            continue;
        }
        if (in->kind < 1 || in->kind > 10) {
            r |= err("Instruction number %d is unknown", i);
            continue;
        }
        const char *word = instructionWord(in);
        const int user = in->kind == VuruInstr_User;
        if (!in->code)
            r |= warn("No instruction value in inst number %d", i);
        /* The extra registers of an instruction must be known by name. A null entry is tolerated
           in a user instruction. */
        for (int32_t k = 0; k < listCount(in->registers); ++k) {
            const char *name = (const char *)in->registers->items[k];
            if (!name) {
                if (!user)
                    r |= err("Registerlist number %d is null", k);
            } else if (registerType(name) <= 0)
                r |= err("No register \"%s\" specified", name);
        }
        if (in->code) {
            /* Stripped before both the value check and the table lookup, so that "01 10" and
               "0110" are found to be identical. Codes are compared as text, so the same number
               written in two bases is not noticed. */
            VuruStripValue(in->code);
            r |= VuruCheckValue(check.context, length, word, in->code, VuruUse_Instruction);
            const VuruNameEntry *earlier = tableFind(codes, in->code);
            if (earlier)
                r |= warn("Instructions %s and %s with identical code", instructionWord(earlier->payload), word);
            else if (!tableAdd(codes, in->code, in))
                r |= outOfMemory();
        }
        /* Looks at all errors so far, not just those of this instruction. An error from the mode
           and register tests of instruction 2 thus ends the loop at this point of instruction 3. */
        if (r & VuruCheck_Error) {
            stopped = 1;
            break;
        }
        int32_t t = -1;
        int undefined = 0;
        if (!user) {
            /* A result of 0 means that a register is named but unknown. The type tests below are
               then skipped, and the single message after the switch is given. With no register
               named the result is -1, which fails the type tests instead. */
            t = registerType(in->register_);
            undefined = t == 0;
            r |= checkModeAgainstCells(in);
        }
        const uint32_t mode = in->modeKind;
        /* Each case compares the mode and the register type the instruction demands; the numbers
           are those of buildRegisters. The counters feed the checks for mandatory instructions
           after the loop. */
        switch (in->kind) {
        case VuruInstr_Extest:
            ++extest;
            if (mode != VuruMode_External)
                r |= err("The EXTEST instruction must run in EXTERNAL mode");
            if (!undefined && t != 2)
                r |= err("Illegal register connected between TDI and TDO with an extest instruction");
            break;
        case VuruInstr_Bypass:
            ++bypass;
            /* Searches the stripped text for a '0' and does not convert the value, so "1111"
               counts as all ones and "1101" does not. */
            if (in->code && !strchr(in->code, '0'))
                ++allOnes;
            if (mode != VuruMode_Sample)
                r |= err("The BYPASS instruction must run in SAMPLE mode");
            if (!undefined && t != 3)
                r |= err("Illegal register connected between TDI and TDO with a bypass instruction");
            break;
        case VuruInstr_SamplePreload:
            ++sample;
            if (mode != VuruMode_Sample)
                r |= err("The SAMPLE/PRELOAD instruction must run in SAMPLE mode");
            if (!undefined && t != 2)
                r |= err("Illegal register connected between TDI and TDO with a sample/preload instruction");
            break;
        case VuruInstr_Intest:
            if (mode != VuruMode_Internal)
                r |= err("The INTEST instruction must run in INTERNAL mode");
            if (!undefined && t != 2)
                r |= err("Illegal register connected between TDI and TDO with an intest instruction");
            break;
        case VuruInstr_Runbist:
            if (mode != VuruMode_Internal)
                r |= err("The RUNBIST instruction must run in INTERNAL mode");
            /* RUNBIST may connect a boundary-scan, BIST or data register, unlike the other
               instructions, which are tied to one or two types. */
            if (!undefined && t != 2 && t != 6 && t != 7)
                r |= err("Illegal register connected between TDI and TDO with a runbist instruction");
            break;
        case VuruInstr_Idcode:
            if (mode != VuruMode_Sample)
                r |= err("The IDCODE instruction must run in SAMPLE mode");
            if (!undefined && t != 4)
                r |= err("Illegal register connected between TDI and TDO with an idcode instruction");
            break;
        case VuruInstr_Usercode:
            if (mode != VuruMode_Sample)
                r |= err("The USERCODE instruction must run in SAMPLE mode");
            /* USERCODE accepts an identification register as well as a usercode register. */
            if (!undefined && t != 4 && t != 5)
                r |= err("Illegal register (name = '%s', type = %d) connected between TDI and TDO with an "
                         "usercode instruction",
                         in->register_ ? in->register_ : "", t);
            break;
        case VuruInstr_User:
            if (!in->userName)
                r |= err("Missing name in Userinstruction");
            break;
        case VuruInstr_Clamp:
            if (mode != VuruMode_External)
                r |= err("The CLAMP instruction must run in EXTERNAL mode");
            if (!undefined && t != 3)
                r |= err("The CLAMP instruction requires the Bypass register between TDI and TDO");
            break;
        case VuruInstr_Highz:
            /* HIGHZ prescribes just the bypass register; its mode is not compared here but against
               the cells, in checkModeAgainstCells. */
            if (!undefined && t != 3)
                r |= err("The HIGHZ instruction requires the Bypass register between TDI and TDO");
            break;
        default:
            break;
        }
        /* The name cannot be null here, since registerType gives -1 and not 0 for a null name. */
        if (undefined)
            r |= err("Instruction \"%s\" is accessing an undefined register \"%s\"", word, in->register_);
    }
    tableFree(codes);
    /* After an early end the counters are incomplete, so the mandatory instructions cannot be
       judged. They are demanded only of a component that claims the standard. */
    if (stopped || !check.standardConforming)
        return r;
    /* Several BYPASS codes are allowed as long as one of them is all ones. */
    if (bypass > 0 && allOnes == 0)
        r |= warn("No ByPass instructions with the required instruction value {111..1}");
    if (!extest)
        r |= err("Missing mandatory EXTEST instructions");
    if (!bypass)
        r |= err("Missing mandatory BYPASS instructions");
    if (!sample)
        r |= err("Missing mandatory SAMPLE/PRELOAD instructions");
    return r;
}

static uint32_t checkInstructionRegisters(const VuruList *list)
{
    uint32_t r = 0;
    /* A component that does not claim the standard may have no instruction register. If there is
       one, it is checked in full either way. */
    if (!list)
        return check.standardConforming ? err("Missing Instruction-register list") : 0;
    if (list->count == 0)
        return check.standardConforming ? err("Missing Instruction register") : 0;
    if (list->count > 1)
        r |= err("More than 1 Instruction register");
    /* With more than one register each of them is still checked, after the error about their
       number. */
    for (int32_t i = 0; i < list->count; ++i) {
        VuruInstructionRegister *reg = (VuruInstructionRegister *)list->items[i];
        if (!reg)
            continue;
        if (!reg->name)
            r |= err("Missing Instruction-register name in register number %d", i);
        const char *name = orNoname(reg->name);
        if (!reg->purpose)
            r |= warn("Missing Instruction-register purpose in \"%s\"", name);
        if (reg->length < 2)
            r |= err("Instruction-register length is < 2 in \"%s\"", name);
        /* The list of capture states is looked at only if there is a capture value. Without the
           value one error covers both. */
        if (reg->captureValue) {
            r |= checkCapture(reg->length, name, reg->captureValue, VuruUse_Capture);
            r |= checkStatusList(reg->captureStatus, reg->length, "Instruction", name);
        } else
            r |= err("Instruction-register capture missing in \"%s\"", name);
        r |= checkInstructions(reg->instructions, reg->length);
    }
    return r;
}

/* ---- Component: cells ---- */

static uint32_t checkCells(const VuruList *cells)
{
    /* Checks the cell definitions and enters them by name for checkChain. An unnamed cell is
       skipped after its error, because the messages and the table need a name. */
    uint32_t r = 0;
    if (listCount(cells) == 0)
        return check.standardConforming ? err("Missing cell list") : 0;
    for (int32_t i = 0; i < cells->count; ++i) {
        VuruCell *cell = (VuruCell *)cells->items[i];
        if (!cell) {
            r |= err("Missing cell declaration");
            continue;
        }
        if (!cell->name) {
            r |= err("Missing Cell name");
            continue;
        }
        /* The first definition stays in the table, so chain cells are judged against it even when
           the name is defined twice. */
        if (tableFind(check.cellNames, cell->name))
            r |= err("Cell \"%s\" multiple defined", cell->name);
        else if (!tableAdd(check.cellNames, cell->name, cell))
            r |= outOfMemory();
        /* One non-empty list out of inputs, outputs and select is enough. */
        if (listCount(cell->dataInputs) == 0 && listCount(cell->dataOutputs) == 0 &&
            listCount(cell->dataSelect) == 0)
            r |= err("Cell definition without I/O in cell \"%s\"", cell->name);
        for (int32_t k = 0; k < listCount(cell->modes); ++k) {
            const VuruCellMode *mode = (const VuruCellMode *)cell->modes->items[k];
            if (!mode)
                continue;
            /* HIZ needs at least one output that is Z or a number starting with 0 or 1; the other
               outputs may be anything the test further down allows. An empty list of outputs
               fails. */
            if (mode->kind == VuruMode_Hiz) {
                int ok = 0;
                for (int32_t o = 0; o < listCount(mode->outputs) && !ok; ++o) {
                    const VuruTag *out = (const VuruTag *)mode->outputs->items[o];
                    ok = out && (out->kind == VuruValue_Z ||
                                 (out->kind == VuruValue_Number && out->text &&
                                  (out->text[0] == '1' || out->text[0] == '0')));
                }
                if (!ok)
                    r |= err("Cell mode HIZ with wrong PO data (not 1,0,Z) in cell \"%s\"", cell->name);
            } else if (mode->kind == VuruMode_User) {
                if (!mode->name)
                    r |= err("Missing User-mode name in cell \"%s\"", cell->name);
            } else if (mode->kind < 1 || mode->kind > 5)
                r |= err("Unknown mode in cell \"%s\"", cell->name);
            const char *word = modeWord(mode->kind, mode->name);
            const VuruTag *capture = mode->capture;
            /* A capture may be left out in HIZ mode only. If one is given, its kind must be known,
               and a name or number must come with its text. */
            if (!capture) {
                if (mode->kind != VuruMode_Hiz)
                    r |= err("Missing capture for mode \"%s\" in cell \"%s\"", word, cell->name);
            } else if (capture->kind == VuruValue_Upd || capture->kind == VuruValue_Si) {
            } else if (capture->kind == VuruValue_Name) {
                if (!capture->text)
                    r |= err("Missing capture-mode name in cell \"%s\" at mode \"%s\"", cell->name, word);
            } else if (capture->kind == VuruValue_Number) {
                if (!capture->text)
                    r |= err("Missing capture-mode value in cell \"%s\" at mode \"%s\"", cell->name, word);
            } else
                r |= err("Unknown capture type in cell \"%s\" at mode \"%s\"", cell->name, word);
            for (int32_t o = 0; o < listCount(mode->outputs); ++o) {
                const VuruTag *out = (const VuruTag *)mode->outputs->items[o];
                if (out && (out->kind < VuruValue_Upd || out->kind > VuruValue_Z || out->kind == 3))
                    r |= err("Unknown mode in cell \"%s\"", cell->name);
            }
        }
    }
    return r;
}

/* ---- Component: boundary-scan chain ---- */

typedef struct ChainContext {
    /* What the helper checks need to know about the chain being checked, bundled so that each
       takes one pointer. */
    const VuruList *chain;
    const char *reg;
    /* The number of entries in the chain and not the length stated by the register. Control cell
       references must lie below it. */
    int32_t length;
} ChainContext;

/* The first entry of a parameter list, or null if the list is absent or empty. Several checks read
   a leading "-" as "nothing given". */
static const char *firstText(const VuruList *list)
{
    return listCount(list) > 0 ? (const char *)list->items[0] : NULL;
}

/* False for null, so it may be used on the result of firstText without another test. */
static int dash(const char *text)
{
    return text && strcmp(text, "-") == 0;
}

/* For cells that must not have inputs: an error unless the list is empty or starts with "-". The
   pin may be null and then the message speaks of an internal cell; poAttached does the same for
   outputs. */
static uint32_t piAttached(const VuruChainCell *cell, const VuruPin *pin, const ChainContext *cc)
{
    if (listCount(cell->inputs) == 0 || dash(firstText(cell->inputs)))
        return 0;
    return pin ? err("PI parameters attached to %s pin at chain position %d in BoundaryScan register \"%s\"",
                     pinWord(pin->type), cell->position, cc->reg)
               : err("PI parameters attached to internal cell at chain position %d in BoundaryScan register \"%s\"",
                     cell->position, cc->reg);
}

static uint32_t poAttached(const VuruChainCell *cell, const VuruPin *pin, const ChainContext *cc)
{
    if (listCount(cell->outputs) == 0 || dash(firstText(cell->outputs)))
        return 0;
    return pin ? err("PO parameters attached to %s pin at chain position %d in BoundaryScan register \"%s\"",
                     pinWord(pin->type), cell->position, cc->reg)
               : err("PO parameters attached to internal cell at chain position %d in BoundaryScan register \"%s\"",
                     cell->position, cc->reg);
}

/* A driving cell must name its outputs. If there are some but not as many as the cell definition
   has, that is just a warning. The pin may be null, but the definition must not be. */
static uint32_t poCount(const VuruChainCell *cell, const VuruCell *def, const VuruPin *pin, const ChainContext *cc)
{
    if (listCount(cell->outputs) == 0)
        return pin ? err("Missing PO parameters for %s pin at chain position %d in BoundaryScan register \"%s\"",
                         pinWord(pin->type), cell->position, cc->reg)
                   : err("Missing PO parameters for internal cell at chain position %d in BoundaryScan register "
                         "\"%s\"",
                         cell->position, cc->reg);
    if (listCount(cell->outputs) != listCount(def->dataOutputs))
        return warn("Cell output list does not match list of PO parameters at chain position %d in BoundaryScan "
                    "register \"%s\" (cell \"%s\")",
                    cell->position, cc->reg, def->name);
    return 0;
}

/* The counterpart for inputs, with a look at each entry: it must be a known pin number, and the
   pin behind it must have the same type as the pin of the cell. The pin must not be null. Entries
   of "-" count for the length but are not looked up. */
static uint32_t piCheck(const VuruChainCell *cell, const VuruCell *def, const VuruPin *pin, const ChainContext *cc)
{
    uint32_t r = 0;
    if (listCount(cell->inputs) == 0)
        return err("Missing PI parameters for %s pin at chain position %d in BoundaryScan register \"%s\"",
                   pinWord(pin->type), cell->position, cc->reg);
    if (listCount(cell->inputs) != listCount(def->dataInputs))
        r |= warn("Cell input list does not match list of PI parameters at chain position %d in BoundaryScan "
                  "register \"%s\" (cell \"%s\")",
                  cell->position, cc->reg, def->name);
    for (int32_t i = 0; i < cell->inputs->count; ++i) {
        const char *name = (const char *)cell->inputs->items[i];
        if (!name || dash(name))
            continue;
        const VuruNameEntry *e = tableFind(check.pinNumbers, name);
        if (!e)
            r |= err("Undefined pin at chain position %d (\"%s\" \"%s\")", cell->position, "PI", name);
        else if (((const VuruPin *)e->payload)->type != pin->type)
            r |= err("Type mismatch for %s pin at chain position %d (\"%s\" \"%s\")",
                     pinWord(((const VuruPin *)e->payload)->type), cell->position, "PI", name);
    }
    return r;
}

/* PO types of an IN pin; sets *threeState when an output names an OUTZ or IOZ pin. */
static uint32_t poTypes(const VuruChainCell *cell, int *threeState)
{
    /* Only ever sets the flag and never clears it, so the caller has to start with 0. The flag
       decides whether the cell must name a control cell and disable values. */
    uint32_t r = 0;
    for (int32_t i = 0; i < listCount(cell->outputs); ++i) {
        const char *name = (const char *)cell->outputs->items[i];
        if (!name || dash(name))
            continue;
        const VuruNameEntry *e = tableFind(check.pinNumbers, name);
        if (!e) {
            r |= err("Undefined pin at chain position %d (\"PO\" \"%s\")", cell->position, name);
            continue;
        }
        const uint32_t t = ((const VuruPin *)e->payload)->type;
        if (t == VuruPin_In)
            r |= err("Type mismatch for %s pin at chain position %d (\"PO\" \"%s\")", pinWord(t), cell->position,
                     name);
        if (t == VuruPin_Outz || t == VuruPin_Ioz)
            *threeState = 1;
    }
    return r;
}

static uint32_t piTypes(const VuruChainCell *cell)
{
    /* The inputs of an output cell must be known pin numbers that do not belong to OUT or OUTZ
       pins. This is looser than piCheck, which demands one exact type. */
    uint32_t r = 0;
    for (int32_t i = 0; i < listCount(cell->inputs); ++i) {
        const char *name = (const char *)cell->inputs->items[i];
        if (!name || dash(name))
            continue;
        const VuruNameEntry *e = tableFind(check.pinNumbers, name);
        if (!e) {
            r |= err("Undefined pin at chain position %d (\"PI\" \"%s\")", cell->position, name);
            continue;
        }
        const uint32_t t = ((const VuruPin *)e->payload)->type;
        if (t == VuruPin_Out || t == VuruPin_Outz)
            r |= err("Type mismatch for %s pin at chain position %d (\"PI\" \"%s\")", pinWord(t), cell->position,
                     name);
    }
    return r;
}

static uint32_t controlPresence(const VuruChainCell *cell, const VuruPin *pin, const ChainContext *cc)
{
    /* A list that exists must start with a real entry. A cell without any list passes here;
       disableCount then reports it if disable values are given without control cells. */
    if (!cell->controlCells || (cell->controlCells->count > 0 && !dash(firstText(cell->controlCells))))
        return 0;
    return pin ? err("Missing control-parameter definition for %s pin at chain position %d in BoundaryScan "
                     "register \"%s\"",
                     pinWord(pin->type), cell->position, cc->reg)
               : err("Missing control-parameter definition for internal cell at chain position %d in "
                     "BoundaryScan register \"%s\"",
                     cell->position, cc->reg);
}

static int controlIndex(const char *text, int32_t *value)
{
    /* strtol leaves end at the start of the text when it finds no number, which is how "abc" is
       told apart from "0". */
    char *end = NULL;
    const long v = strtol(text, &end, 10);
    *value = (int32_t)v;
    return end != text;
}

/* Each control entry must be a chain position from 0 to the chain length minus 1. In a chain of 8
   cells, "7" is accepted while "8" and "-1" are errors. Entries of "-" are skipped. */
static uint32_t controlReferences(const VuruChainCell *cell, const ChainContext *cc)
{
    uint32_t r = 0;
    for (int32_t i = 0; i < listCount(cell->controlCells); ++i) {
        const char *text = (const char *)cell->controlCells->items[i];
        int32_t v = 0;
        if (!text || dash(text))
            continue;
        if (!controlIndex(text, &v) || v < 0 || v >= cc->length)
            r |= err("Illegal reference Control Cell \"%s\" at chain position %d", text, cell->position);
    }
    return r;
}

/* Looks at the cells that the control entries point to: if such a cell has a pin of its own, the
   pin must be of type IN, IO or IOZ. Entries that are no valid position are passed over in
   silence, as controlReferences reports them. */
static uint32_t controlPinTypes(const VuruChainCell *cell, int32_t at, const ChainContext *cc)
{
    uint32_t r = 0;
    for (int32_t i = 0; i < listCount(cell->controlCells); ++i) {
        const char *text = (const char *)cell->controlCells->items[i];
        int32_t v = 0;
        if (!text || dash(text) || !controlIndex(text, &v) || v < 0 || v >= cc->length)
            continue;
        /* The chain cell at that position, searched outwards from this one. */
        const VuruChainCell *found = NULL;
        const int32_t n = cc->chain->count;
        /* The list need not be sorted by position, so it is searched. In a chain of 5 starting at
           index 2 the order is 2, 3, 1, 4, 0. The target is normally close by, which keeps the
           search short. */
        for (int32_t d = 0; d < n && !found; ++d) {
            const int32_t up = at + d, down = at - d;
            const VuruChainCell *a = up < n ? (const VuruChainCell *)cc->chain->items[up] : NULL;
            const VuruChainCell *b = (d > 0 && down >= 0) ? (const VuruChainCell *)cc->chain->items[down] : NULL;
            if (a && a->position == v)
                found = a;
            else if (b && b->position == v)
                found = b;
            if (up >= n && down < 0)
                break;
        }
        /* A control cell without a pin is the usual internal cell and needs no check. */
        if (!found || !found->pin || !found->pin->name)
            continue;
        const VuruNameEntry *e = tableFind(check.pinNames, found->pin->name);
        if (!e)
            continue;
        const uint32_t t = ((const VuruPin *)e->payload)->type;
        if (t != VuruPin_In && t != VuruPin_Io && t != VuruPin_Ioz)
            r |= err("Wrong pin type in CDOutput (element \"%s\" -> pin \"%s\") at chain position %d", text,
                     found->pin->name, cell->position);
    }
    return r;
}

static uint32_t disableCount(const VuruChainCell *cell, const VuruPin *pin, const ChainContext *cc)
{
    /* Disable values and control cells belong together by index, so both lists must have the same
       length. An absent list, or one that starts with "-", is reported as missing. */
    if (listCount(cell->disableValues) > 0 && !dash(firstText(cell->disableValues))) {
        if (!cell->controlCells || cell->controlCells->count != cell->disableValues->count)
            return err("Number of control parameters is not matching number of disable-values at chain position "
                       "%d in BoundaryScan register \"%s\"",
                       cell->position, cc->reg);
        return 0;
    }
    return pin ? err("Missing disable-value definition for %s pin at chain position %d in BoundaryScan register "
                     "\"%s\"",
                     pinWord(pin->type), cell->position, cc->reg)
               : err("Missing disable-value definition for internal cell at chain position %d in BoundaryScan "
                     "register \"%s\"",
                     cell->position, cc->reg);
}

/* Brings the disable values of cells with the same control cell into line, because one control
   cell can have just one disabling state. A 0 against a 1 is an error, and an X takes over the
   known value of the other cell. The change is written into the tree, in this cell or in the
   earlier one. */
static uint32_t disableValues(VuruChainCell *cell, int32_t at, const ChainContext *cc)
{
    uint32_t r = 0;
    /* The shorter of both lists limits the loop, since a difference in length is an error reported
       elsewhere and must not lead to reading past the end. */
    const int32_t pairs = listCount(cell->disableValues) < listCount(cell->controlCells)
                              ? listCount(cell->disableValues)
                              : listCount(cell->controlCells);
    for (int32_t i = 0; i < pairs; ++i) {
        char *value = (char *)cell->disableValues->items[i];
        const char *control = (const char *)cell->controlCells->items[i];
        if (!value)
            continue;
        /* The length is tested first, so exactly one character is left. That also keeps strchr
           from matching the terminator of its own list. */
        if (strlen(value) != 1 || !strchr("01Xx-", value[0])) {
            r |= err("Illegal control disable value \"%s\" at chain position %d", value, cell->position);
            continue;
        }
        if (value[0] == '-')
            continue;
        /* Lower case is normalised in the tree, so that the comparisons below know one spelling of
           X. */
        if (value[0] == 'x')
            value[0] = 'X';
        if (!control || dash(control))
            continue;
        /* Walks back over all earlier cells and does not stop at the first match. If three cells
           share a control cell with X, X, 1, the third turns both earlier values into 1. */
        for (int32_t k = at - 1; k >= 0; --k) {
            VuruChainCell *earlier = (VuruChainCell *)cc->chain->items[k];
            if (!earlier)
                continue;
            for (int32_t c = 0; c < listCount(earlier->controlCells); ++c) {
                const char *other = (const char *)earlier->controlCells->items[c];
                if (!other || dash(other) || strcmp(other, control) != 0)
                    continue;
                /* The earlier cell may have fewer disable values than control cells, so the index
                   must be tested before the value is read. */
                if (c >= listCount(earlier->disableValues))
                    continue;
                char *e = (char *)earlier->disableValues->items[c];
                if (!e || !e[0])
                    continue;
                /* Read afresh for each comparison, because an X in this cell may have been
                   replaced by a value from a cell met just before. */
                const char E = e[0], D = value[0];
                if ((E == '1' && D == '0') || (E == '0' && D == '1'))
                    r |= err("Mismatch disable value at chain positions %d and %d", earlier->position,
                             cell->position);
                else if (E == '0' && D == 'X')
                    value[0] = '0';
                else if (E == 'X' && D != 'X')
                    e[0] = D;
                else if (D == 'X' && (E == '0' || E == '1' || E == 'X'))
                    value[0] = E;
            }
        }
    }
    return r;
}

/* Checks each cell of a chain: its definition, its pin, its position and then the parameters that
   the pin type calls for. The pin and cell tables must be complete. The positions are judged as a
   whole after the loop. */
static uint32_t checkChain(const VuruList *chain, const char *reg)
{
    uint32_t r = 0;
    if (listCount(chain) == 0)
        return err("Missing Boundary scan chain");
    ChainContext cc = {chain, reg, chain->count};
    /* Both start at 0, so lowest can leave 0 only through a negative position. */
    int32_t lowest = 0, highest = 0;
    /* Positions already used, with the number written out as text because the tables take names as
       keys. */
    VuruNameTable *positions = tableNew();
    if (!positions)
        return outOfMemory();
    for (int32_t i = 0; i < chain->count; ++i) {
        VuruChainCell *cell = (VuruChainCell *)chain->items[i];
        if (!cell)
            continue;
        if (cell->position < lowest)
            lowest = cell->position;
        if (cell->position > highest)
            highest = cell->position;
        const VuruCell *def = NULL;
        if (!cell->cell)
            r |= err("Missing cell name at chain position %d of BoundaryScan register \"%s\"", cell->position, reg);
        else {
            const VuruNameEntry *e = tableFind(check.cellNames, cell->cell);
            if (!e)
                r |= err("Using undefined cell \"%s\" in BoundaryScan chain at position %d of register \"%s\"",
                         cell->cell, cell->position, reg);
            else
                def = (const VuruCell *)e->payload;
        }
        VuruPin *pin = NULL;
        /* A cell whose pin is absent or "-" is internal and keeps a null pin. A reference that
           does not resolve is an error, and the cell is then treated as an internal one as well. */
        if (cell->pin && cell->pin->name && !dash(cell->pin->name)) {
            const char *reason = NULL;
            if (VuruResolvePinRef(cell->pin, &reason) != 0)
                r |= err("Invalid chain pin reference \"%s\" at position %d in BoundaryScan register \"%s\", "
                         "Reason: %s",
                         cell->pin->name, cell->position, reg, reason ? reason : "unknown error");
            else
                pin = lookupPin(cell->pin->name);
            /* A chain cell serves one pin, so a list of bus indexes gets a warning even when it
               resolves. */
            if (cell->pin->form == VuruPinRef_IndexList)
                r |= warn("Reference to multiple bus elements from chain pin (%s) at position %d in BoundaryScan "
                          "register \"%s\"",
                          cell->pin->name, cell->position, reg);
        }
        char key[32];
        snprintf(key, sizeof key, "%d", cell->position);
        if (tableFind(positions, key))
            r |= err("Chain position %d multiple defined in BoundaryScan register \"%s\"", cell->position, reg);
        else if (!tableAdd(positions, key, NULL))
            r |= outOfMemory();
        /* The checks below compare the cell with its definition and read its name, so they are
           skipped when the cell name is missing or unknown. The position has been recorded before
           this point. */
        if (!def)
            continue;
        int threeState = 0;
        const uint32_t type = pin ? pin->type : 0;
        /* An internal cell may have neither inputs nor outputs, but it may name control cells. */
        if (!pin) {
            r |= piAttached(cell, NULL, &cc);
            r |= poAttached(cell, NULL, &cc);
            r |= controlPinTypes(cell, i, &cc);
            r |= controlReferences(cell, &cc);
        } else if (type == VuruPin_In) {
            r |= piCheck(cell, def, pin, &cc);
            /* The outputs of an IN pin decide how it goes on: if one of them is an OUTZ or IOZ
               pin, control cells and disable values are required, else just the control references
               are checked. */
            r |= poTypes(cell, &threeState);
            if (threeState) {
                    r |= controlPresence(cell, pin, &cc);
                    r |= controlReferences(cell, &cc);
                    r |= disableCount(cell, pin, &cc);
            }
            else {
                    r |= controlPinTypes(cell, i, &cc);
                    r |= controlReferences(cell, &cc);
            }
        } else if (type == VuruPin_Out || type == VuruPin_Outz) {
            int observe = 0;
            /* An upper-case copy, so that the search for OBSERVE_ONLY ignores case without
               changing the definition. If the copy fails, the cell is treated as an ordinary
               output cell. */
            char *upper = def->name ? strdup(def->name) : NULL;
            for (char *p = upper; p && *p; ++p)
                *p = (char)toupper((unsigned char)*p);
            /* The cell counts as observe-only if its name says so and one of its inputs is the
               number of an OUT or OUTZ pin. The first such input settles it. */
            for (int32_t k = 0; k < listCount(cell->inputs) && upper && strstr(upper, "OBSERVE_ONLY"); ++k) {
                const char *name = (const char *)cell->inputs->items[k];
                const VuruNameEntry *e = name ? tableFind(check.pinNumbers, name) : NULL;
                const uint32_t t = e ? ((const VuruPin *)e->payload)->type : 0;
                if (t == VuruPin_Out || t == VuruPin_Outz) {
                    r |= warn("Observe-only cell for %s pin at chain position %d (\"PI\" \"%s\")", pinWord(t),
                              cell->position, name);
                    observe = 1;
                    break;
                }
            }
            free(upper);
            if (observe) {
                /* Changed before piCheck, which compares the type of each input pin with this one.
                   The change stays in the tree, so later cells of the same pin take the IO branch.
                   The local type keeps the old value, which is why the observe test comes first. */
                pin->type = VuruPin_Io;
                r |= piCheck(cell, def, pin, &cc);
                r |= poCount(cell, def, pin, &cc);
                r |= controlPinTypes(cell, i, &cc);
                r |= controlReferences(cell, &cc);
            } else if (type == VuruPin_Out) {
                    r |= poCount(cell, def, pin, &cc);
                    r |= piTypes(cell);
                    r |= controlPinTypes(cell, i, &cc);
                    r |= controlReferences(cell, &cc);
            }
            else {
                    /* An OUTZ pin needs outputs, a control cell and a disable value, and must not
                       have inputs. */
                    r |= poCount(cell, def, pin, &cc);
                    r |= piAttached(cell, pin, &cc);
                    r |= controlPresence(cell, pin, &cc);
                    r |= controlReferences(cell, &cc);
                    r |= disableCount(cell, pin, &cc);
            }
        } else if (type == VuruPin_Io) {
            r |= piCheck(cell, def, pin, &cc);
            r |= poCount(cell, def, pin, &cc);
            r |= controlPinTypes(cell, i, &cc);
            r |= controlReferences(cell, &cc);
        } else if (type == VuruPin_Ioz) {
            /* IOZ combines both directions with three-state control, so it gets the input, output
               and control checks together. */
            r |= piCheck(cell, def, pin, &cc);
            r |= poCount(cell, def, pin, &cc);
            r |= controlPresence(cell, pin, &cc);
            r |= controlPinTypes(cell, i, &cc);
            r |= controlReferences(cell, &cc);
            r |= disableCount(cell, pin, &cc);
        } else
            continue;
        /* Reached only for pins of the types handled above and for internal cells; other pin types
           leave through the continue before it. */
        r |= disableValues(cell, i, &cc);
    }
    tableFree(positions);
    /* Together with the test for double positions this ensures that a chain without null entries
       uses each position from 0 to count - 1 once. Four cells at 0, 1, 2, 4 have a highest
       position of 4 and give an error, as it must be 3. */
    if (lowest < 0)
        r |= err("Lowest chain position in BoundaryScan register \"%s\" is %d: must be 0", reg, lowest);
    else if (highest != chain->count - 1)
        r |= err("Highest chain position in BoundaryScan register \"%s\" is %d: must be %d", reg, highest,
                 chain->count - 1);
    return r;
}

/* ---- Component: other registers ---- */

static uint32_t checkBoundaryScanRegisters(const VuruList *list)
{
    /* Checks the frame of each register here and hands the cells to checkChain. The cells must
       have been entered by checkCells before. */
    uint32_t r = 0;
    if (listCount(list) == 0)
        return check.standardConforming ? err("Missing BoundaryScan-register list") : 0;
    if (list->count > 1)
        r |= err("More than 1 BoundaryScan register");
    for (int32_t i = 0; i < list->count; ++i) {
        const VuruBoundaryScanRegister *reg = (const VuruBoundaryScanRegister *)list->items[i];
        if (!reg)
            continue;
        if (!reg->chain) {
            r |= err("Missing BoundaryScan-register list");
            continue;
        }
        if (!reg->name)
            r |= err("Missing BoundaryScan-register name");
        const char *name = orNoname(reg->name);
        if (!reg->purpose)
            r |= warn("Missing BoundaryScan-register purpose in \"%s\"", name);
        if (reg->length == 0)
            r |= err("BoundaryScan length is 0 in \"%s\"", name);
        /* The stated length and the number of cells must agree. checkChain works with the number
           of cells, so it runs even if they differ. */
        if (reg->length != reg->chain->count)
            r |= err("BoundaryScan-register length %d unequal to chain length %d in \"%s\"", reg->length,
                     reg->chain->count, name);
        r |= checkChain(reg->chain, name);
    }
    return r;
}

/* The bypass register is expected to be one bit long and to capture '0'. Departures from this give
   warnings, while a missing name or a second register is an error. */
static uint32_t checkBypassRegisters(const VuruList *list)
{
    uint32_t r = 0;
    if (listCount(list) == 0)
        return check.standardConforming ? err("Missing Bypass-register list") : 0;
    if (list->count > 1)
        r |= err("More than 1 Bypass register");
    for (int32_t i = 0; i < list->count; ++i) {
        VuruBypassRegister *reg = (VuruBypassRegister *)list->items[i];
        if (!reg)
            continue;
        if (!reg->name)
            r |= err("Missing Bypass-register name");
        const char *name = orNoname(reg->name);
        if (!reg->purpose)
            r |= warn("Missing Bypass-register purpose in \"%s\"", name);
        if (reg->length > 1)
            r |= warn("Bypass-register length more than one in \"%s\"", name);
        if (reg->captureValue) {
            r |= checkCapture(reg->length, name, reg->captureValue, VuruUse_Capture);
            /* Looks at the text after checkCapture has stripped it. Each character other than '0'
               gives its own warning, so "11" gives two. */
            for (const char *p = reg->captureValue; *p; ++p) {
                if (*p != '0')
                    r |= warn("Bypass-register capture value in \"%s\" is not '0'", name);
            }
        } else
            r |= warn("Missing Bypass-register capture in \"%s\"", name);
    }
    return r;
}

/* Reports the names that are no registers of this component. The format must take two strings,
   first the unknown name and then the register that lists it. */
static uint32_t checkConcatenation(const VuruList *names, const char *format, const char *reg)
{
    uint32_t r = 0;
    for (int32_t i = 0; i < listCount(names); ++i) {
        const char *name = (const char *)names->items[i];
        if (name && registerType(name) <= 0) {
            /* Formatted here first, because the format is a parameter and err is declared to have
               its formats checked by the compiler. */
            char text[2048];
            snprintf(text, sizeof text, format, name, reg);
            r |= err("%s", text);
        }
    }
    return r;
}

/* Serves identification and usercode registers, which share one node type. The flag selects the
   wording and switches off the demand for manufacturer, part number and version. An empty list is
   accepted, even from a component that claims the standard. */
static uint32_t checkIdRegisters(const VuruList *list, int usercode)
{
    uint32_t r = 0;
    if (listCount(list) == 0)
        return 0;
    if (list->count > 1)
        r |= err(usercode ? "More than 1 UserCode register" : "More than 1 Identification register");
    for (int32_t i = 0; i < list->count; ++i) {
        VuruIdRegister *reg = (VuruIdRegister *)list->items[i];
        if (!reg) {
            if (usercode)
                r |= err("Missing Usercode register in register list");
            continue;
        }
        if (!reg->name)
            r |= err(usercode ? "Missing UserCode-register name" : "Missing Identification-register name");
        const char *name = orNoname(reg->name);
        if (!reg->purpose)
            r |= usercode ? warn("Missing UserCode-register purpose in \"%s\"", name)
                          : warn("Mising Identification-register purpose in IR \"%s\"", name);
        /* A length of 0 is an error, any other length than 32 a warning. The capture value is
           judged against the stated length and not against 32. */
        if (reg->length == 0)
            r |= usercode ? err("UserCode-register length is 0 in \"%s\"", name)
                          : err("Zero Identification-register length in \"%s\"", name);
        else if (reg->length != 32)
            r |= usercode ? warn("UserCode register \"%s\" with illegal length (%d)", name, reg->length)
                          : warn("Identification register \"%s\" with illegal length (%d)", name, reg->length);
        if (reg->captureValue) {
            r |= checkCapture(reg->length, name, reg->captureValue, VuruUse_Capture);
            r |= checkStatusList(reg->captureStatus, reg->length, usercode ? "UserCode" : "Identification", name);
        }
        if (!usercode) {
            if (!reg->manufacturer)
                r |= err("Missing Manufacturer in Identification register \"%s\"", name);
            if (!reg->partNumber)
                r |= err("Missing PartNumber in Identification register \"%s\"", name);
            if (!reg->version)
                r |= err("Missing version code in Identification register \"%s\"", name);
        }
        r |= checkConcatenation(reg->concatenation,
                                usercode ? "Unknown register concatenation \"%s\" in UC reg \"%s\""
                                         : "Unknown register concatenation \"%s\" in ID reg \"%s\"",
                                name);
    }
    return r;
}

/* A register may alter only boundary-scan and data registers, types 2 and 7 of buildRegisters.
   Unknown names and other types get separate texts, and both formats take the altered name and
   then the register. */
static uint32_t checkAltered(const VuruList *names, const char *unknown, const char *illegal, const char *reg)
{
    uint32_t r = 0;
    for (int32_t i = 0; i < listCount(names); ++i) {
        const char *name = (const char *)names->items[i];
        if (!name)
            continue;
        const int32_t t = registerType(name);
        char text[2048];
        if (t <= 0) {
            snprintf(text, sizeof text, unknown, name, reg);
            r |= err("%s", text);
        } else if (t != 2 && t != 7) {
            snprintf(text, sizeof text, illegal, name, reg);
            r |= err("%s", text);
        }
    }
    return r;
}

/* Takes the whole component and not just its list, because the preload value has to be compared
   with the length of another register. The BIST clock is resolved against the pin tables, so the
   pin lists come first. */
static uint32_t checkBistRegisters(const VuruComponent *c)
{
    uint32_t r = 0;
    const VuruList *list = c->bistRegisters;
    if (listCount(list) == 0)
        return 0;
    if (list->count > 1)
        r |= err("More than 1 BIST register");
    for (int32_t i = 0; i < list->count; ++i) {
        VuruBistRegister *reg = (VuruBistRegister *)list->items[i];
        if (!reg) {
            r |= err("Missing BIST register in register list");
            continue;
        }
        if (!reg->name)
            r |= err("Missing BIST-register name");
        const char *name = orNoname(reg->name);
        if (!reg->purpose)
            r |= warn("Missing BIST-register purpose in \"%s\"", name);
        if (reg->length == 0)
            r |= err("BIST-register length is 0 in \"%s\"", name);
        if (reg->captureValue) {
            r |= checkCapture(reg->length, name, reg->captureValue, VuruUse_Capture);
            r |= checkStatusList(reg->captureStatus, reg->length, "BIST", name);
        } else
            r |= err("Missing BIST-register capture in \"%s\"", name);
        if (reg->preload) {
            if (!reg->preload->register_)
                r |= err("Missing preload name in BIST register \"%s\"", name);
            else if (registerType(reg->preload->register_) <= 0)
                r |= err("Unknown preload register \"%s\" in BIST register \"%s\"", reg->preload->register_, name);
            if (!reg->preload->value)
                r |= warn("Missing preload value in BIST register \"%s\"", name);
            else {
                /* The preload goes into the target register, so it is that length which counts and
                   not the length of the BIST register. With a missing or unknown target the result
                   is -1 and the value is not checked, as the name has already been reported. */
                const int32_t length = registerLength(c, reg->preload->register_);
                if (length >= 0)
                    r |= checkCapture(length, reg->preload->register_, reg->preload->value, VuruUse_Preload);
            }
        }
        /* Coverage is a pointer, which allows a missing figure to be told apart from a coverage of
           0. */
        if (!reg->coverage)
            r |= warn("BIST coverage is undefined in \"%s\"", name);
        else if (*reg->coverage < 0)
            r |= warn("BIST coverage is less than 0 in \"%s\"", name);
        if (!reg->clock || !reg->clock->name)
            r |= warn("BIST clock is undefined in register \"%s\"", name);
        else {
            /* The clock has to be a single pin. A bus name is an error through the resolution, and
               a list of bus indexes that resolves still gets a warning. */
            const char *reason = NULL;
            if (VuruResolvePinRef(reg->clock, &reason) != 0)
                r |= err("Invalid clock pin reference \"%s\" in BIST register \"%s\", Reason: %s", reg->clock->name,
                         name, reason ? reason : "unknown error");
            if (reg->clock->form == VuruPinRef_IndexList) {
                r |= warn("Reference to multiple bus elements from clock pin (%s)", reg->clock->name);
                r |= warn("in BIST register \"%s\"", name);
            }
        }
        if (!reg->minDuration)
            r |= warn("Unspecified minimumduration in BIST reg \"%s\"", name);
        r |= checkAltered(reg->alteredRegisters, "Unknown altered register \"%s\" in BIST register \"%s\"",
                          "Illegal register alteration \"%s\" in BIST reg \"%s\"", name);
        r |= checkConcatenation(reg->concatenation, "Unknown register concatenation \"%s\" in BIST reg \"%s\"", name);
    }
    return r;
}

/* Unlike the other register types, data registers may occur in any number. Each needs a capture
   value; the states, alterations and concatenations are checked as for the BIST register. */
static uint32_t checkDataRegisters(const VuruList *list)
{
    uint32_t r = 0;
    for (int32_t i = 0; i < listCount(list); ++i) {
        VuruDataRegister *reg = (VuruDataRegister *)list->items[i];
        if (!reg) {
            r |= err("Missing Data register in register list");
            continue;
        }
        if (!reg->name)
            r |= err("Missing name in Data register");
        const char *name = orNoname(reg->name);
        if (!reg->purpose)
            r |= warn("Missing Data-register purpose in \"%s\"", name);
        if (reg->length == 0)
            r |= err("Data-register length is 0 in \"%s\"", name);
        if (reg->captureValue) {
            r |= checkCapture(reg->length, name, reg->captureValue, VuruUse_Capture);
            r |= checkStatusList(reg->captureStatus, reg->length, "Data", name);
        } else
            r |= err("Missing Data-register capture in \"%s\"", name);
        r |= checkAltered(reg->alteredRegisters, "Unknown altered register \"%s\" in DATA register \"%s\"",
                          "Illegal register alteration \"%s\" in Data reg \"%s\"", name);
        r |= checkConcatenation(reg->concatenation, "Unknown register concatenation \"%s\" in DATA reg \"%s\"", name);
    }
    return r;
}

/* Checks one component in its own scope. Each step leaves data for the next: buildRegisters the
   register types, the pin lists the pin tables, checkCells the cell table for the chain. All state
   set here is cleared at the end, so that the next component starts afresh. */
static uint32_t checkComponent(VuruComponent *component)
{
    uint32_t r = 0;
    if (!component)
        return err("Missing Component in componentlist");
    /* Nothing but the scope has been set at this point, so closing it is all the cleanup needed. */
    if (!scopeOpen()) {
        scopeClose();
        return outOfMemory();
    }
    check.component = component;
    if (!component->name)
        r |= err("VURU semantic check on unspecified component");
    else {
        EngineContext_Debug(check.context, "VURU semantic check on \"%s\"", component->name);
        if (tableFind(check.definitions, component->name))
            r |= err("Component \"%s\" is multiple defined", component->name);
        else if (!tableAdd(check.definitions, component->name, NULL))
            r |= outOfMemory();
    }
    r |= checkHeader(component->header);
    r |= buildRegisters(component);
    /* A standard of 0 is legal but does not claim conformance, so the checks for mandatory parts
       stay off. Only 1 and 2 switch them on. */
    if (component->standard < 0 || component->standard > 2)
        r |= err("Illegal standard");
    /* Must be set before the checks below, which read it to decide whether an absent part is an
       error. */
    check.standardConforming = component->standard == 1 || component->standard == 2;
    r |= checkPinLists(component->pinLists, component);
    r |= checkInstructionRegisters(component->instructionRegisters);
    r |= checkCells(component->cells);
    r |= checkBoundaryScanRegisters(component->boundaryScanRegisters);
    r |= checkBypassRegisters(component->bypassRegisters);
    r |= checkIdRegisters(component->idRegisters, 0);
    r |= checkIdRegisters(component->usercodeRegisters, 1);
    r |= checkBistRegisters(component);
    r |= checkDataRegisters(component->dataRegisters);
    /* Comes after the pin lists, because PPA groups refer to pins and are skipped while no pin
       list has been counted. */
    r |= checkSequences(component->testSequences, 0);
    r |= checkSequences(component->illegalVectors, 1);
    r |= checkGlobalFamilies(component->globalFamilies);
    tableFree(check.registers);
    check.registers = NULL;
    check.standardConforming = 0;
    check.component = NULL;
    scopeClose();
    return r;
}
