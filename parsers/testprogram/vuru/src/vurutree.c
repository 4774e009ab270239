/* VURU parse tree: lists, builders and free routines (see vurutree.h). */
#include "vurutree.h"

#include <stdint.h>
#include <string.h>

/* Holds the parse result and the memory rules for its nodes. Builder functions take over the
   pieces they are given, whether they succeed or fail, with mkpair and mknamedlist as exceptions
   that leave them to the caller on failure. Block builders get a list of statement records, move
   the values into the new node, set the moved pointers to null and then free the list with
   whatever is left in it. Free routines mirror the builders and walk down from a node to its
   children. Pin families go to the shared vuruTree instead of the block that declared them. */
VuruTree vuruTree;
char *vuruCurrentReference;

/* mkpair allocates a capture status and its result may be used as a parallel group, so a size
   difference between the two would make one of them overrun or misread the block. */
_Static_assert(sizeof(VuruCaptureStatus) == sizeof(VuruParallelGroup), "mkpair builds both records");
/* The second pointer of the pair must lie at the same offset in both records, because mkpair
   stores it through description and a parallel group reads it back through pins. */
_Static_assert(offsetof(VuruCaptureStatus, description) == offsetof(VuruParallelGroup, pins),
               "mkpair builds both records");

/* Builders set just the fields they have values for, and mklist does not set the count of an empty
   list. They therefore depend on VuruPool_Alloc handing out zeroed memory. The result is null when
   allocation fails. */
#define NEW(context, type) ((type *)VuruPool_Alloc((context), (int32_t)sizeof(type)))

/* The common signature lets freeitems, freeslot and appendto dispose of a node without knowing its
   type. The routine passed must match what the list really holds, as the compiler cannot check a
   void pointer. */
typedef void (*FreeItem)(EngineContext *, void *);

/* Adapters that free a list item of a known type: FREE_ITEM(freepin, VuruPin) defines
 * freepin_item(context, item), which frees the item with freepin(context, (VuruPin *)item). */
#define FREE_ITEM(freeName, type) \
    static void freeName##_item(EngineContext *context, void *item) { freeName(context, (type *)item); }

/* Calling a typed free routine through a FreeItem pointer by casting the function would be
   undefined behaviour in C. These small adapters have the exact signature and convert the item
   instead. */
FREE_ITEM(freebistregister, VuruBistRegister)
FREE_ITEM(freebitl, VuruBitl)
FREE_ITEM(freebitloperand, VuruBitlOperand)
FREE_ITEM(freeboard, VuruBoard)
FREE_ITEM(freeboardchain, VuruBoardChain)
FREE_ITEM(freebsregister, VuruBoundaryScanRegister)
FREE_ITEM(freebypassregister, VuruBypassRegister)
FREE_ITEM(freecapturestatus, VuruCaptureStatus)
FREE_ITEM(freecell, VuruCell)
FREE_ITEM(freecellmode, VuruCellMode)
FREE_ITEM(freecomponent, VuruComponent)
FREE_ITEM(freechaincell, VuruChainCell)
FREE_ITEM(freedataregister, VuruDataRegister)
FREE_ITEM(freeglobalfamily, VuruGlobalFamily)
FREE_ITEM(freeidregister, VuruIdRegister)
FREE_ITEM(freeindexitem, VuruIndexItem)
FREE_ITEM(freeinstruction, VuruInstruction)
FREE_ITEM(freeinstructionregister, VuruInstructionRegister)
FREE_ITEM(freelog, VuruLog)
FREE_ITEM(freenetmap, VuruList)
FREE_ITEM(freenetmapentry, VuruNetMapEntry)
FREE_ITEM(freeparallelgroup, VuruParallelGroup)
FREE_ITEM(freepartchainentry, VuruPartChainEntry)
FREE_ITEM(freepin, VuruPin)
FREE_ITEM(freepinfamily, VuruPinFamily)
FREE_ITEM(freepinlist, VuruList)
FREE_ITEM(freepinref, VuruPinRef)
FREE_ITEM(freesequence, VuruSequence)
FREE_ITEM(freeserialgroup, VuruSerialGroup)
FREE_ITEM(freestatement, VuruStatement)
FREE_ITEM(freetag, VuruTag)
FREE_ITEM(freetapstatement, VuruStatement)

#undef FREE_ITEM

/* ---------------------------------------------------------------------------------------------- */
/* Lists                                                                                           */
/* ---------------------------------------------------------------------------------------------- */

/* The array of a list holds step slots, doubled as often as needed to hold count items: appending
 * grows it only when it is full, so building a list of n items costs O(n) copying in all. The
 * observable fields (count, step, items) behave as a list that grows by step slots. */
static int64_t listCapacity(int32_t count, uint32_t step)
{
    /* A step of 0 counts as 1, since doubling zero would never reach count and the loop would not
       end. */
    int64_t capacity = step ? step : 1;
    while (capacity < count)
        capacity *= 2;
    /* The result is step times a power of two and at least count. With step 3, a count of 0 to 3
       gives 3, 4 to 6 gives 6, and 7 gives 12. A list is therefore full exactly when its count
       equals this value. */
    return capacity;
}

/* A list's first step slots lie in its own block, right after the list record; a list that
 * outgrows them moves its items to an array of their own. */
static void **inlineslots(VuruList *list)
{
    /* The address is computed from the record, so it is valid for lists made by mklist, which
       allocates the record and the slots as one block. Comparing items with it tells whether the
       array is a block of its own. */
    return (void **)(list + 1);
}

/* The items array grown to slots entries, or null after the report (the list is unchanged). */
static void **growitems(EngineContext *context, VuruList *list, int64_t slots)
{
    /* The pool takes its size as int32_t, so the byte count is checked in 64 bits before the cast.
       With 8-byte pointers the limit is 268435455 slots. */
    if (slots * (int64_t)sizeof(void *) > INT32_MAX) {
        EngineContext_OutOfMemory(context);
        return NULL;
    }
    /* An array of its own can be resized directly. The inline slots are the middle of the list's
       block, and passing their address to the pool as if it were a block would corrupt it. */
    if (list->items != inlineslots(list))
        return (void **)VuruPool_Realloc(context, list->items, (int32_t)(slots * sizeof(void *)));
    /* A null old pointer asks for a fresh array, and the items are copied by hand. The inline
       slots stay behind unused until the list record is freed. The caller stores the returned
       pointer in list->items; this function does not. */
    void **grown = (void **)VuruPool_Realloc(context, NULL, (int32_t)(slots * sizeof(void *)));
    if (grown)
        memcpy(grown, list->items, (size_t)list->count * sizeof(void *));
    return grown;
}

/* Frees the items array (unless it is the inline one) and the list record. */
void vuru_list_release(EngineContext *context, VuruList *list)
{
    if (!list)
        return;
    /* The items themselves are not touched here: callers free them or have moved them elsewhere
       first. The array goes before the record, because the record is needed to find it. */
    if (list->items != inlineslots(list))
        VuruPool_Free(context, list->items);
    VuruPool_Free(context, list);
}

/* Makes a list with room for step items in a single allocation. A null item gives an empty list,
   so null cannot be stored as the first entry this way. On failure the item is not freed and stays
   with the caller, which appendto relies on. */
VuruList *mklist(EngineContext *context, void *item, uint32_t step)
{
    /* A zero step would leave no inline slot for the first item. */
    if (step == 0)
        step = 1;
    /* The size of the record is subtracted on the right side, so the test covers record and slots
       together without overflowing the int32_t size passed to the pool below. */
    if ((int64_t)step * (int64_t)sizeof(void *) > INT32_MAX - (int64_t)sizeof(VuruList)) {
        EngineContext_OutOfMemory(context);
        return NULL;
    }
    VuruList *list = (VuruList *)VuruPool_Alloc(context, (int32_t)(sizeof(VuruList) + step * sizeof(void *)));
    if (!list)
        return NULL;
    list->step = step;
    list->items = inlineslots(list);
    if (item) {
        list->items[0] = item;
        list->count = 1;
    }
    return list;
}

/* Adds an item at the end and returns the list. When the array cannot grow, the item and the whole
   list are freed and the result is null, so a caller must replace its list pointer with the
   result. appendto differs here: it keeps the list. */
VuruList *addtolist(EngineContext *context, VuruList *list, void *item)
{
    if (!list)
        return NULL;
    /* Growth happens just when the count reaches step times a power of two: with step 1 at 1, 2, 4
       and 8 items, with step 4 at 4, 8 and 16. No capacity is stored, so code that changes count
       must keep the array at least listCapacity slots long. */
    if (list->count > 0 && list->count == listCapacity(list->count, list->step)) {
        void **grown = growitems(context, list, (int64_t)list->count * 2);
        if (!grown) {
            /* The item and the list entries are released as plain blocks here, without a
               type-specific routine. Nodes that own further blocks are handled by appendto, which
               takes the matching free routine. */
            VuruPool_Free(context, item);
            freelist(context, list);
            return NULL;
        }
        list->items = grown;
    }
    list->items[list->count++] = item;
    return list;
}

/* Takes out the item at a position counted from 1 and hands it to the caller, who now owns it.
   Position 0, a negative position, one past the count or a null list gives null and changes
   nothing. */
void *removefromlist(EngineContext *context, VuruList *list, int32_t position)
{
    if (!list || position < 1 || position > list->count)
        return NULL;
    void *item = list->items[position - 1];
    /* Closes the gap and keeps the order. Removing position 2 of 3 moves one pointer, from index 2
       to index 1; removing the last position moves none. */
    memmove(list->items + position - 1, list->items + position, (size_t)(list->count - position) * sizeof(void *));
    list->count--;
    /* The array shrinks when the count falls on a capacity step. With step 1, going from 5 items
       to 4 cuts the array from 8 slots to 4, and the next append doubles it again. Inline slots
       belong to the list's block and are left alone. */
    if (list->count > 0 && list->count == listCapacity(list->count, list->step) &&
        list->items != inlineslots(list)) {
        void **shrunk = (void **)VuruPool_Realloc(context, list->items, (int32_t)(list->count * sizeof(void *)));
        /* A failed shrink does no harm: the old, larger array stays in use and still has the slots
           that listCapacity expects. */
        if (shrunk)
            list->items = shrunk;
    }
    return item;
}

/* Releases the items as single blocks, then the list. This suits texts; an item that owns other
   blocks needs freeitems with its own routine, or its children would be lost. */
void freelist(EngineContext *context, VuruList *list)
{
    if (!list)
        return;
    for (int32_t i = 0; i < list->count; ++i)
        VuruPool_Free(context, list->items[i]);
    vuru_list_release(context, list);
}

/* Frees every item with its own routine, from the last to the first, then the list. */
static void freeitems(EngineContext *context, VuruList *list, FreeItem freeItem)
{
    /* A null list is accepted, so the free routines below can pass optional list fields without
       testing them first. */
    if (!list)
        return;
    for (int32_t i = list->count; i > 0; --i)
        freeItem(context, list->items[i - 1]);
    vuru_list_release(context, list);
}

/* Empties a slot before its items are freed, so that nothing reaches the list while it goes. */
static void freeslot(EngineContext *context, VuruList **slot, FreeItem freeItem)
{
    /* The global slot is already null while the items are being freed, so code that looks at
       vuruTree in the meantime finds no list instead of a half-freed one. */
    VuruList *list = *slot;
    *slot = NULL;
    freeitems(context, list, freeItem);
}

/* Frees the three global lists and leaves their slots null, so a second call finds nothing to do.
   The tree's header is not handled here; VuruDestroy frees it separately before calling this. */
void vuru_tree_free_lists(EngineContext *context)
{
    freeslot(context, &vuruTree.boards, freeboard_item);
    freeslot(context, &vuruTree.components, freecomponent_item);
    freeslot(context, &vuruTree.pinFamilies, freepinfamily_item);
}

/* Appends a node to a list slot, creating the list with step 1. On failure the node is freed and
 * the list is left as it was. */
static int appendto(EngineContext *context, VuruList **slot, void *node, FreeItem freeNode)
{
    if (!*slot) {
        *slot = mklist(context, node, 1);
        /* mklist did not take the node when it failed, so it is freed here to keep the promise
           that the node is consumed in both outcomes. The slot is null again, as it was before. */
        if (!*slot) {
            freeNode(context, node);
            return 0;
        }
        return 1;
    }
    VuruList *list = *slot;
    /* The same full test as in addtolist, written out again because the failure rule differs: here
       the list belongs to a tree or a node being built and must survive a failed append. */
    if (list->count > 0 && list->count == listCapacity(list->count, list->step)) {
        void **grown = growitems(context, list, (int64_t)list->count * 2);
        if (!grown) {
            /* The array and the count were not changed, so the list remains usable and its owner
               can free it in the normal way. */
            freeNode(context, node);
            return 0;
        }
        list->items = grown;
    }
    list->items[list->count++] = node;
    return 1;
}

/* Makes appendto available outside this file under the same contract: 1 when the node was stored,
   0 when it was freed with freeNode. In neither case may the caller free the node afterwards. */
int vuru_list_append(EngineContext *context, VuruList **slot, void *node, void (*freeNode)(EngineContext *, void *))
{
    return appendto(context, slot, node, freeNode);
}

/* ---------------------------------------------------------------------------------------------- */
/* Free routines                                                                                   */
/* ---------------------------------------------------------------------------------------------- */


void freetext(EngineContext *context, void *text)
{
    VuruPool_Free(context, text);
}

/* Texts are single blocks, so the plain freelist is enough. Lists of nodes go through freeitems
   instead. */
void freetextlist(EngineContext *context, VuruList *list)
{
    freelist(context, list);
}

/* Ranges are embedded in the family records, so just the three bounds are freed and not the range
   itself. The pointers are cleared because the record lives on after this call, and a second call
   must not free them again. */
void freerange(EngineContext *context, VuruRange *range)
{
    if (!range)
        return;
    VuruPool_Free(context, range->minimum);
    VuruPool_Free(context, range->typical);
    VuruPool_Free(context, range->maximum);
    range->minimum = range->typical = range->maximum = NULL;
}

void freelog(EngineContext *context, VuruLog *log)
{
    if (!log)
        return;
    VuruPool_Free(context, log->date);
    VuruPool_Free(context, log->author);
    VuruPool_Free(context, log->tool);
    VuruPool_Free(context, log->reason);
    VuruPool_Free(context, log);
}

/* Frees the creation log, the change logs and the header record. mkheader makes sure the
   change-log list exists even when it is empty. */
void freeheader(EngineContext *context, VuruHeader *header)
{
    if (!header)
        return;
    freelog(context, header->creationLog);
    freeitems(context, header->changeLogs, freelog_item);
    VuruPool_Free(context, header);
}

void freeindexitem(EngineContext *context, VuruIndexItem *item)
{
    if (!item)
        return;
    /* Just a name item owns a block. In the other kinds the value is an integer, which must not be
       handed to the pool as an address. */
    if (item->kind == VuruIndex_Name)
        VuruPool_Free(context, item->value.name);
    VuruPool_Free(context, item);
}

void freeindexlist(EngineContext *context, VuruList *items)
{
    freeitems(context, items, freeindexitem_item);
}

void freepinref(EngineContext *context, VuruPinRef *ref)
{
    if (!ref)
        return;
    VuruPool_Free(context, ref->name);
    /* The index list exists in one form only. A reference with a single index stores the number
       itself in the same index member, so freeing it as a list would follow an integer as a
       pointer. */
    if (ref->form == VuruPinRef_IndexList)
        freeindexlist(context, ref->index.indices);
    VuruPool_Free(context, ref);
}

void freepinreflist(EngineContext *context, VuruList *refs)
{
    freeitems(context, refs, freepinref_item);
}

/* Frees the fields of both pin forms without looking at form. mkpin sets the single number and
   mkbuspin the two bus lists, and the fields of the other form are expected to be null from the
   allocation. */
void freepin(EngineContext *context, VuruPin *pin)
{
    if (!pin)
        return;
    VuruPool_Free(context, pin->name);
    VuruPool_Free(context, pin->numbers.number);
    freeindexlist(context, pin->numbers.busNumbers);
    freeindexlist(context, pin->numbers.busIndices);
    VuruPool_Free(context, pin->family);
    VuruPool_Free(context, pin);
}

void freepinlist(EngineContext *context, VuruList *pins)
{
    freeitems(context, pins, freepin_item);
}

/* The outer list holds whole pin lists, one for each pin-list statement, so its items are lists
   and are freed through freepinlist. */
void freepinlists(EngineContext *context, VuruList *lists)
{
    freeitems(context, lists, freepinlist_item);
}

void freepartchainentry(EngineContext *context, VuruPartChainEntry *entry)
{
    if (!entry)
        return;
    VuruPool_Free(context, entry->component);
    VuruPool_Free(context, entry->part);
    VuruPool_Free(context, entry->tms);
    VuruPool_Free(context, entry->tck);
    VuruPool_Free(context, entry->trst);
    VuruPool_Free(context, entry);
}

void freeboardchain(EngineContext *context, VuruBoardChain *chain)
{
    if (!chain)
        return;
    VuruPool_Free(context, chain->name);
    VuruPool_Free(context, chain->tdi);
    VuruPool_Free(context, chain->tdo);
    VuruPool_Free(context, chain->tms);
    VuruPool_Free(context, chain->tck);
    VuruPool_Free(context, chain->trst);
    freeitems(context, chain->partChain, freepartchainentry_item);
    VuruPool_Free(context, chain);
}

/* Frees one entry with its pin reference and its net names. The pin may be a structured reference
   with an index list, hence freepinref; the nets are plain texts. */
void freenetmapentry(EngineContext *context, VuruNetMapEntry *entry)
{
    if (!entry)
        return;
    VuruPool_Free(context, entry->component);
    freepinref(context, entry->pin);
    freetextlist(context, entry->nets);
    VuruPool_Free(context, entry);
}

void freenetmap(EngineContext *context, VuruList *entries)
{
    freeitems(context, entries, freenetmapentry_item);
}

/* Works on two levels: a board keeps a list of maps, and each map is itself a list of entries. */
void freenetmaps(EngineContext *context, VuruList *maps)
{
    freeitems(context, maps, freenetmap_item);
}

void freetag(EngineContext *context, VuruTag *tag)
{
    if (!tag)
        return;
    VuruPool_Free(context, tag->text);
    VuruPool_Free(context, tag);
}

void freetaglist(EngineContext *context, VuruList *tags)
{
    freeitems(context, tags, freetag_item);
}

/* The capture tag and the output tags own their texts and are freed as tags. The tag that named
   the mode no longer exists, since mkcellmode took it apart. */
void freecellmode(EngineContext *context, VuruCellMode *mode)
{
    if (!mode)
        return;
    VuruPool_Free(context, mode->name);
    VuruPool_Free(context, mode->select);
    freetag(context, mode->capture);
    freetaglist(context, mode->outputs);
    VuruPool_Free(context, mode);
}

void freecellmodelist(EngineContext *context, VuruList *modes)
{
    freeitems(context, modes, freecellmode_item);
}

void freecell(EngineContext *context, VuruCell *cell)
{
    if (!cell)
        return;
    VuruPool_Free(context, cell->name);
    VuruPool_Free(context, cell->initUpdate);
    freetextlist(context, cell->dataInputs);
    freetextlist(context, cell->dataOutputs);
    freetextlist(context, cell->dataSelect);
    freecellmodelist(context, cell->modes);
    VuruPool_Free(context, cell);
}

/* The description is one text here. A parallel group has the same layout but a list in that place,
   so a record from mkpair must be freed by the routine for the type it was made for. */
void freecapturestatus(EngineContext *context, VuruCaptureStatus *status)
{
    if (!status)
        return;
    VuruPool_Free(context, status->value);
    VuruPool_Free(context, status->description);
    VuruPool_Free(context, status);
}

void freecapturestatuslist(EngineContext *context, VuruList *list)
{
    freeitems(context, list, freecapturestatus_item);
}

/* Applies while the capture is still held by a statement. Once setcapture has moved its two parts
   into a register, the capture record is gone and the register frees them. */
void freecapture(EngineContext *context, VuruCapture *capture)
{
    if (!capture)
        return;
    freecapturestatuslist(context, capture->statusList);
    VuruPool_Free(context, capture->value);
    VuruPool_Free(context, capture);
}

void freepreload(EngineContext *context, VuruPreload *preload)
{
    if (!preload)
        return;
    VuruPool_Free(context, preload->register_);
    VuruPool_Free(context, preload->value);
    VuruPool_Free(context, preload);
}

void freeinstruction(EngineContext *context, VuruInstruction *instruction)
{
    if (!instruction)
        return;
    VuruPool_Free(context, instruction->userName);
    VuruPool_Free(context, instruction->code);
    VuruPool_Free(context, instruction->register_);
    VuruPool_Free(context, instruction->modeName);
    freetextlist(context, instruction->registers);
    VuruPool_Free(context, instruction);
}

void freeinstructionlist(EngineContext *context, VuruList *instructions)
{
    freeitems(context, instructions, freeinstruction_item);
}

/* The pin is freed as a reference with its own children; the five lists after it hold plain texts. */
void freechaincell(EngineContext *context, VuruChainCell *cell)
{
    if (!cell)
        return;
    VuruPool_Free(context, cell->cell);
    freepinref(context, cell->pin);
    freetextlist(context, cell->inputs);
    freetextlist(context, cell->outputs);
    freetextlist(context, cell->functions);
    freetextlist(context, cell->controlCells);
    freetextlist(context, cell->disableValues);
    VuruPool_Free(context, cell);
}

void freechaincelllist(EngineContext *context, VuruList *cells)
{
    freeitems(context, cells, freechaincell_item);
}

/* Frees the register with its status list and its instructions. Instructions are nodes with
   children of their own, so they go through their own list routine. */
void freeinstructionregister(EngineContext *context, VuruInstructionRegister *reg)
{
    if (!reg)
        return;
    VuruPool_Free(context, reg->name);
    VuruPool_Free(context, reg->purpose);
    VuruPool_Free(context, reg->captureValue);
    freecapturestatuslist(context, reg->captureStatus);
    freeinstructionlist(context, reg->instructions);
    VuruPool_Free(context, reg);
}

void freebsregister(EngineContext *context, VuruBoundaryScanRegister *reg)
{
    if (!reg)
        return;
    VuruPool_Free(context, reg->name);
    VuruPool_Free(context, reg->purpose);
    freechaincelllist(context, reg->chain);
    VuruPool_Free(context, reg);
}

void freebypassregister(EngineContext *context, VuruBypassRegister *reg)
{
    if (!reg)
        return;
    VuruPool_Free(context, reg->name);
    VuruPool_Free(context, reg->purpose);
    VuruPool_Free(context, reg->captureValue);
    freecapturestatuslist(context, reg->captureStatus);
    VuruPool_Free(context, reg);
}

/* Serves identification and usercode registers alike, as both use the same record and mkcomponent
   just files them in different lists. */
void freeidregister(EngineContext *context, VuruIdRegister *reg)
{
    if (!reg)
        return;
    VuruPool_Free(context, reg->name);
    VuruPool_Free(context, reg->purpose);
    VuruPool_Free(context, reg->captureValue);
    freecapturestatuslist(context, reg->captureStatus);
    VuruPool_Free(context, reg->manufacturer);
    VuruPool_Free(context, reg->partNumber);
    VuruPool_Free(context, reg->version);
    freetextlist(context, reg->concatenation);
    VuruPool_Free(context, reg);
}

void freedataregister(EngineContext *context, VuruDataRegister *reg)
{
    if (!reg)
        return;
    VuruPool_Free(context, reg->name);
    VuruPool_Free(context, reg->purpose);
    VuruPool_Free(context, reg->captureValue);
    freecapturestatuslist(context, reg->captureStatus);
    freetextlist(context, reg->alteredRegisters);
    freetextlist(context, reg->concatenation);
    VuruPool_Free(context, reg);
}

/* Preload and clock are nodes with children and need their own routines. Coverage and minimum
   duration are pointers to separately allocated numbers, so they are freed like texts. */
void freebistregister(EngineContext *context, VuruBistRegister *reg)
{
    if (!reg)
        return;
    VuruPool_Free(context, reg->name);
    VuruPool_Free(context, reg->purpose);
    freepreload(context, reg->preload);
    VuruPool_Free(context, reg->captureValue);
    freecapturestatuslist(context, reg->captureStatus);
    VuruPool_Free(context, reg->coverage);
    freepinref(context, reg->clock);
    VuruPool_Free(context, reg->minDuration);
    freetextlist(context, reg->alteredRegisters);
    freetextlist(context, reg->concatenation);
    VuruPool_Free(context, reg);
}

void freebitloperand(EngineContext *context, VuruBitlOperand *operand)
{
    if (!operand)
        return;
    VuruPool_Free(context, operand->tap);
    VuruPool_Free(context, operand->value);
    VuruPool_Free(context, operand);
}

void freebitloperandlist(EngineContext *context, VuruList *operands)
{
    freeitems(context, operands, freebitloperand_item);
}

void freeserialgroup(EngineContext *context, VuruSerialGroup *group)
{
    if (!group)
        return;
    VuruPool_Free(context, group->name);
    freetextlist(context, group->tdi);
    freetextlist(context, group->tdo);
    freetextlist(context, group->tms);
    freetextlist(context, group->tck);
    freetextlist(context, group->trst);
    VuruPool_Free(context, group);
}

/* The second field holds pin references with possible index lists. Freeing it like the description
   of a capture status would lose them. */
void freeparallelgroup(EngineContext *context, VuruParallelGroup *group)
{
    if (!group)
        return;
    VuruPool_Free(context, group->name);
    freepinreflist(context, group->pins);
    VuruPool_Free(context, group);
}

void freeppa(EngineContext *context, VuruPpa *ppa)
{
    if (!ppa)
        return;
    freeitems(context, ppa->serialGroups, freeserialgroup_item);
    freeitems(context, ppa->parallelGroups, freeparallelgroup_item);
    VuruPool_Free(context, ppa);
}

/* Frees the wrapper together with the group inside it. addppaitem frees just the wrapper once it
   has taken the group out, so the two must not be mixed up. */
void freeppaitem(EngineContext *context, VuruPpaItem *item)
{
    if (!item)
        return;
    /* The group pointer is untyped and kind alone tells what it points to. Anything other than the
       serial kind is treated as a parallel group, as in mkppaitem and addppaitem. */
    if (item->kind == VuruPpaItem_Serial)
        freeserialgroup(context, (VuruSerialGroup *)item->group);
    else
        freeparallelgroup(context, (VuruParallelGroup *)item->group);
    VuruPool_Free(context, item);
}

void freebitl(EngineContext *context, VuruBitl *bitl)
{
    if (!bitl)
        return;
    /* The operand is untyped, so kind decides how it is freed: a comment kind holds one block, the
       PPA kind a VuruPpa, and the remaining kinds a list of operands. mkbitl makes the same choice
       when it fails; a new kind with another operand type needs both changed. */
    switch (bitl->kind) {
    case VuruBitl_Cmt:
        VuruPool_Free(context, bitl->operand);
        break;
    case VuruBitl_Ppa:
        freeppa(context, (VuruPpa *)bitl->operand);
        break;
    default:
        freebitloperandlist(context, (VuruList *)bitl->operand);
        break;
    }
    VuruPool_Free(context, bitl);
}

void freesequence(EngineContext *context, VuruSequence *sequence)
{
    if (!sequence)
        return;
    VuruPool_Free(context, sequence->name);
    /* The items are freed as VuruBitl nodes. mkbuspin receives this same record with index items
       in the list, and for that reason does not free it with this routine. */
    freeitems(context, sequence->instructions, freebitl_item);
    VuruPool_Free(context, sequence);
}

void freeglobalfamily(EngineContext *context, VuruGlobalFamily *family)
{
    if (!family)
        return;
    VuruPool_Free(context, family->name);
    freerange(context, &family->testFrequency);
    freerange(context, &family->clockFrequency);
    freerange(context, &family->temperatureRange);
    VuruPool_Free(context, family);
}

/* The single limits are separate blocks and freed one by one, while the three ranges are embedded
   and emptied by freerange before the record goes. */
void freepinfamily(EngineContext *context, VuruPinFamily *family)
{
    if (!family)
        return;
    VuruPool_Free(context, family->name);
    VuruPool_Free(context, family->setupTime);
    VuruPool_Free(context, family->holdTime);
    freerange(context, &family->tplh);
    freerange(context, &family->tphl);
    VuruPool_Free(context, family->iil);
    VuruPool_Free(context, family->iih);
    VuruPool_Free(context, family->vil);
    VuruPool_Free(context, family->vih);
    VuruPool_Free(context, family->iol);
    VuruPool_Free(context, family->ioh);
    VuruPool_Free(context, family->vol);
    VuruPool_Free(context, family->voh);
    freerange(context, &family->vcc);
    VuruPool_Free(context, family);
}

/* Frees a board with everything it owns. Pin families declared inside the board are not here,
   because mkboard moved them to vuruTree.pinFamilies. */
void freeboard(EngineContext *context, VuruBoard *board)
{
    if (!board)
        return;
    VuruPool_Free(context, board->name);
    VuruPool_Free(context, board->reference);
    freeheader(context, board->header);
    freepinlists(context, board->pinLists);
    freeitems(context, board->chains, freeboardchain_item);
    freenetmaps(context, board->netlistMaps);
    freeitems(context, board->testSequences, freesequence_item);
    /* Illegal vectors are stored as sequences too, so the same routine fits both lists. */
    freeitems(context, board->illegalVectors, freesequence_item);
    freeitems(context, board->globalFamilies, freeglobalfamily_item);
    VuruPool_Free(context, board);
}

/* Frees a component with everything it owns. As with boards, its pin families live in vuruTree and
   outlast it. A list field added to the component must be added here and in mkcomponent. */
void freecomponent(EngineContext *context, VuruComponent *component)
{
    if (!component)
        return;
    VuruPool_Free(context, component->name);
    VuruPool_Free(context, component->reference);
    freeheader(context, component->header);
    freepinlists(context, component->pinLists);
    freeitems(context, component->instructionRegisters, freeinstructionregister_item);
    freeitems(context, component->cells, freecell_item);
    freeitems(context, component->boundaryScanRegisters, freebsregister_item);
    freeitems(context, component->bypassRegisters, freebypassregister_item);
    freeitems(context, component->idRegisters, freeidregister_item);
    freeitems(context, component->usercodeRegisters, freeidregister_item);
    freeitems(context, component->bistRegisters, freebistregister_item);
    freeitems(context, component->dataRegisters, freedataregister_item);
    freeitems(context, component->testSequences, freesequence_item);
    freeitems(context, component->illegalVectors, freesequence_item);
    freeitems(context, component->globalFamilies, freeglobalfamily_item);
    VuruPool_Free(context, component);
}

/* The value of a block statement, by its kind. */
static void freestatementvalue(EngineContext *context, uint32_t kind, void *value)
{
    /* This choice must agree with the type the value had when the statement was built. mkstatement
       uses it to clean up after a failed allocation, and freestatement uses it for values that no
       node has taken. */
    switch (kind) {
    case VuruStmt_PinList: freepinlist(context, (VuruList *)value); break;
    case VuruStmt_BoardLevelChain: freeboardchain(context, (VuruBoardChain *)value); break;
    case VuruStmt_TestSequence:
    case VuruStmt_IllegalVectors: freesequence(context, (VuruSequence *)value); break;
    case VuruStmt_PinFamily: freepinfamily(context, (VuruPinFamily *)value); break;
    case VuruStmt_GlobalFamily: freeglobalfamily(context, (VuruGlobalFamily *)value); break;
    case VuruStmt_NetlistMap: freenetmap(context, (VuruList *)value); break;
    case VuruStmt_Cell: freecell(context, (VuruCell *)value); break;
    case VuruStmt_InstructionRegister: freeinstructionregister(context, (VuruInstructionRegister *)value); break;
    case VuruStmt_BoundaryScanRegister: freebsregister(context, (VuruBoundaryScanRegister *)value); break;
    case VuruStmt_BypassRegister: freebypassregister(context, (VuruBypassRegister *)value); break;
    case VuruStmt_IdentificationRegister:
    case VuruStmt_UsercodeRegister: freeidregister(context, (VuruIdRegister *)value); break;
    case VuruStmt_BistRegister: freebistregister(context, (VuruBistRegister *)value); break;
    case VuruStmt_DataRegister: freedataregister(context, (VuruDataRegister *)value); break;
    case VuruStmt_DataInputs:
    case VuruStmt_DataOutputs:
    case VuruStmt_DataSelect:
    case VuruStmt_Concatenation:
    case VuruStmt_AlteredRegisters: freetextlist(context, (VuruList *)value); break;
    case VuruStmt_ModeList: freecellmodelist(context, (VuruList *)value); break;
    case VuruStmt_Header: freeheader(context, (VuruHeader *)value); break;
    /* These kinds hold an integer and own nothing. Without these cases they would reach the
       default branch, where the number would be freed as an address. Another kind built with
       mkstatementvalue has to be listed here too. */
    case VuruStmt_Standard:
    case VuruStmt_Length:
    case VuruStmt_ParallelOutputs: break; /* int32 values */
    case VuruStmt_Capture: freecapture(context, (VuruCapture *)value); break;
    case VuruStmt_InstructionList: freeinstructionlist(context, (VuruList *)value); break;
    case VuruStmt_ChainList: freechaincelllist(context, (VuruList *)value); break;
    case VuruStmt_Preload: freepreload(context, (VuruPreload *)value); break;
    case VuruStmt_Clock: freepinref(context, (VuruPinRef *)value); break;
    default: VuruPool_Free(context, value); break; /* texts and reals */
    }
}

/* A value that was moved into a node was set to null first, so that it is not freed a second time
   here. Values that were ignored or rejected are still in place and go with the statement. */
void freestatement(EngineContext *context, VuruStatement *statement)
{
    if (!statement)
        return;
    freestatementvalue(context, statement->kind, statement->value.pointer);
    VuruPool_Free(context, statement);
}

void freestatementlist(EngineContext *context, VuruList *statements)
{
    freeitems(context, statements, freestatement_item);
}

/* Frees a statement whose kind is a signal code and whose value is one text. freestatement would
   read the signal code as a block statement kind and could pick the wrong routine. */
void freetapstatement(EngineContext *context, VuruStatement *statement)
{
    if (!statement)
        return;
    VuruPool_Free(context, statement->value.pointer);
    VuruPool_Free(context, statement);
}

void freetapstatementlist(EngineContext *context, VuruList *statements)
{
    freeitems(context, statements, freetapstatement_item);
}

/* Same record as a tap statement, but the value is a list of pin names, as built by mkserialpins. */
void freesignalstatement(EngineContext *context, VuruStatement *statement)
{
    if (!statement)
        return;
    freetextlist(context, (VuruList *)statement->value.pointer);
    VuruPool_Free(context, statement);
}

/* ---------------------------------------------------------------------------------------------- */
/* Builders                                                                                        */
/* ---------------------------------------------------------------------------------------------- */

int vuru_set_current_reference(EngineContext *context, const char *reason)
{
    /* The copy is made before the old text is freed, so a reason that points to the current
       reference is still readable, and a failed copy leaves the old reference in place. A null
       reason clears the reference and counts as success. */
    char *copy = reason ? VuruPool_StrDup(context, reason) : NULL;
    if (reason && !copy)
        return 0;
    VuruPool_Free(context, vuruCurrentReference);
    vuruCurrentReference = copy;
    return 1;
}

/* Needs no context, so the pool is called with a null one. The reader calls this when a parse
   begins and again when it ends, so a reference does not carry over to the next file. */
void vuru_clear_current_reference(void)
{
    VuruPool_Free(NULL, vuruCurrentReference);
    vuruCurrentReference = NULL;
}

/* Wraps a pointer value together with its kind. The value belongs to the statement from here on;
   if the record cannot be allocated, the value is freed by its kind and the caller must not use it
   again. */
VuruStatement *mkstatement(EngineContext *context, uint32_t kind, void *value)
{
    VuruStatement *statement = NEW(context, VuruStatement);
    if (!statement) {
        freestatementvalue(context, kind, value);
        return NULL;
    }
    statement->kind = kind;
    statement->value.pointer = value;
    return statement;
}

/* The variant for integer values. Nothing has to be freed on failure, and kind should be one that
   freestatementvalue treats as an integer. */
VuruStatement *mkstatementvalue(EngineContext *context, uint32_t kind, int32_t value)
{
    VuruStatement *statement = NEW(context, VuruStatement);
    if (!statement)
        return NULL;
    statement->kind = kind;
    statement->value.integer = value;
    return statement;
}

/* Takes over the four texts. They are freed when the record cannot be made, so the caller can
   forget them in both cases. */
VuruLog *mklog(EngineContext *context, char *date, char *author, char *tool, char *reason)
{
    VuruLog *log = NEW(context, VuruLog);
    if (!log) {
        VuruPool_Free(context, date);
        VuruPool_Free(context, author);
        VuruPool_Free(context, tool);
        VuruPool_Free(context, reason);
        return NULL;
    }
    log->date = date;
    log->author = author;
    log->tool = tool;
    log->reason = reason;
    return log;
}

VuruHeader *mkheader(EngineContext *context, VuruLog *creationLog, VuruList *changeLogs)
{
    /* A missing list is replaced by an empty one, so readers of a finished header find a list with
       count 0 and not null. */
    if (!changeLogs)
        changeLogs = mklist(context, NULL, 1);
    /* When the empty list could not be made, the header is not attempted, and both failures share
       the cleanup below. */
    VuruHeader *header = changeLogs ? NEW(context, VuruHeader) : NULL;
    if (!header) {
        freelog(context, creationLog);
        freeitems(context, changeLogs, freelog_item);
        return NULL;
    }
    header->creationLog = creationLog;
    header->changeLogs = changeLogs;
    return header;
}

/* Frees the collecting list with its statement records (values still held are freed with them;
 * values that moved into the node were set to null). */
static void dropstatements(EngineContext *context, VuruList *statements)
{
    freestatementlist(context, statements);
}

/* Moves a statement's value into a list field; 0 when that fails (the value is freed). */
static int movetolist(EngineContext *context, VuruList **field, VuruStatement *statement, FreeItem freeValue)
{
    void *value = statement->value.pointer;
    /* The pointer is cleared before the append, because appendto frees the value when it fails. If
       the statement still held it, dropstatements would free it a second time. */
    statement->value.pointer = NULL;
    return appendto(context, field, value, freeValue);
}

/* Moves a statement's header into a node, in place of the one it had. */
static void moveheader(EngineContext *context, VuruHeader **field, VuruStatement *statement)
{
    /* A block has room for one header, so when several are given the last one stays and the
       earlier ones are freed. */
    freeheader(context, *field);
    *field = (VuruHeader *)statement->value.pointer;
    statement->value.pointer = NULL;
}

/* Copies the reference, when there is one, into a new node's field; 0 when the copy fails. */
static int setreference(EngineContext *context, char **field, const char *reference)
{
    /* No reference is a valid case and leaves the field null. The text is copied because the
       caller keeps its own, while the node must be able to free the field when it goes. */
    if (!reference)
        return 1;
    *field = VuruPool_StrDup(context, reference);
    return *field != NULL;
}

/* Builds a board from its statements. Name and statements are consumed in every outcome; reference
   is just read. Statements that may occur repeatedly are collected in lists in source order, while
   a repeated header replaces the earlier one. */
VuruBoard *mkboard(EngineContext *context, char *name, const char *reference, VuruList *statements)
{
    VuruBoard *board = NEW(context, VuruBoard);
    if (board && !setreference(context, &board->reference, reference)) {
        /* Releasing the bare record is enough at this point: the copy failed, and the name is not
           stored yet. It is freed in the shared branch below. */
        VuruPool_Free(context, board);
        board = NULL;
    }
    if (!board) {
        VuruPool_Free(context, name);
        freestatementlist(context, statements);
        return NULL;
    }
    /* From here on the board owns the name, so the failure path in the loop frees it through
       freeboard and not directly. */
    board->name = name;
    int32_t count = statements ? statements->count : 0;
    for (int32_t i = 0; i < count; ++i) {
        VuruStatement *statement = (VuruStatement *)statements->items[i];
        int ok = 1;
        switch (statement->kind) {
        case VuruStmt_Header: moveheader(context, &board->header, statement); break;
        case VuruStmt_PinList: ok = movetolist(context, &board->pinLists, statement, freepinlist_item); break;
        case VuruStmt_BoardLevelChain:
            ok = movetolist(context, &board->chains, statement, freeboardchain_item);
            break;
        case VuruStmt_NetlistMap: ok = movetolist(context, &board->netlistMaps, statement, freenetmap_item); break;
        case VuruStmt_TestSequence:
            ok = movetolist(context, &board->testSequences, statement, freesequence_item);
            break;
        case VuruStmt_IllegalVectors:
            ok = movetolist(context, &board->illegalVectors, statement, freesequence_item);
            break;
        case VuruStmt_GlobalFamily:
            ok = movetolist(context, &board->globalFamilies, statement, freeglobalfamily_item);
            break;
        case VuruStmt_PinFamily:
            /* Pin families are shared by the whole tree and go straight to the global list. If a
               later statement fails, the board is freed but the families moved so far stay there
               until the tree is freed. */
            ok = movetolist(context, &vuruTree.pinFamilies, statement, freepinfamily_item);
            break;
        default: break; /* ignored without a message; the value is freed with the statement */
        }
        if (!ok) {
            /* The statements still hold the values that were not moved, and the board holds those
               that were. Freeing both covers each value once, and the value whose append failed
               was freed by appendto. */
            dropstatements(context, statements);
            freeboard(context, board);
            return NULL;
        }
    }
    dropstatements(context, statements);
    return board;
}

/* Builds a component in the same way as mkboard, with the register and cell lists added. One
   difference matters: a statement kind it does not know makes the whole component fail, where a
   board silently drops it. */
VuruComponent *mkcomponent(EngineContext *context, char *name, const char *reference, VuruList *statements)
{
    VuruComponent *component = NEW(context, VuruComponent);
    if (component && !setreference(context, &component->reference, reference)) {
        VuruPool_Free(context, component);
        component = NULL;
    }
    if (!component) {
        VuruPool_Free(context, name);
        freestatementlist(context, statements);
        return NULL;
    }
    component->name = name;
    int32_t count = statements ? statements->count : 0;
    for (int32_t i = 0; i < count; ++i) {
        VuruStatement *statement = (VuruStatement *)statements->items[i];
        int ok = 1;
        switch (statement->kind) {
        case VuruStmt_Header: moveheader(context, &component->header, statement); break;
        case VuruStmt_Standard:
            /* An integer is copied and not moved, so the statement needs no clearing. With several
               such statements the last value remains. */
            component->standard = statement->value.integer;
            break;
        case VuruStmt_PinList:
            ok = movetolist(context, &component->pinLists, statement, freepinlist_item);
            break;
        case VuruStmt_InstructionRegister:
            ok = movetolist(context, &component->instructionRegisters, statement,
                            freeinstructionregister_item);
            break;
        case VuruStmt_Cell: ok = movetolist(context, &component->cells, statement, freecell_item); break;
        case VuruStmt_BoundaryScanRegister:
            ok = movetolist(context, &component->boundaryScanRegisters, statement, freebsregister_item);
            break;
        case VuruStmt_BypassRegister:
            ok = movetolist(context, &component->bypassRegisters, statement, freebypassregister_item);
            break;
        case VuruStmt_IdentificationRegister:
            ok = movetolist(context, &component->idRegisters, statement, freeidregister_item);
            break;
        case VuruStmt_UsercodeRegister:
            /* The same record type as the identification registers, but kept in a separate list,
               since the record itself does not say which of the two it is. */
            ok = movetolist(context, &component->usercodeRegisters, statement, freeidregister_item);
            break;
        case VuruStmt_BistRegister:
            ok = movetolist(context, &component->bistRegisters, statement, freebistregister_item);
            break;
        case VuruStmt_DataRegister:
            ok = movetolist(context, &component->dataRegisters, statement, freedataregister_item);
            break;
        case VuruStmt_TestSequence:
            ok = movetolist(context, &component->testSequences, statement, freesequence_item);
            break;
        case VuruStmt_IllegalVectors:
            ok = movetolist(context, &component->illegalVectors, statement, freesequence_item);
            break;
        case VuruStmt_GlobalFamily:
            ok = movetolist(context, &component->globalFamilies, statement, freeglobalfamily_item);
            break;
        case VuruStmt_PinFamily:
            ok = movetolist(context, &vuruTree.pinFamilies, statement, freepinfamily_item);
            break;
        default:
            /* Setting ok to 0 sends this case through the same cleanup as a failed append, so the
               partly built component and the remaining statements are freed. */
            EngineContext_Error(context, "Internal error in mkcomponent");
            ok = 0;
            break;
        }
        if (!ok) {
            dropstatements(context, statements);
            freecomponent(context, component);
            return NULL;
        }
    }
    dropstatements(context, statements);
    return component;
}

/* Builds a board chain from signal statements that carry one text each. The kinds here are signal
   codes, so the list is freed with the tap routines and not with dropstatements. */
VuruBoardChain *mkboardchain(EngineContext *context, char *name, VuruList *tapStatements, VuruList *partChain)
{
    VuruBoardChain *chain = NEW(context, VuruBoardChain);
    if (!chain) {
        VuruPool_Free(context, name);
        freetapstatementlist(context, tapStatements);
        freeitems(context, partChain, freepartchainentry_item);
        return NULL;
    }
    /* Name and part chain are stored before the loop, so that freeboardchain can release them if a
       signal is rejected. */
    chain->name = name;
    chain->partChain = partChain;
    int32_t count = tapStatements ? tapStatements->count : 0;
    for (int32_t i = 0; i < count; ++i) {
        VuruStatement *statement = (VuruStatement *)tapStatements->items[i];
        /* The switch just picks the target field, which keeps the replace step below in one place.
           A null field afterwards means the kind is not one of the five signals. */
        char **field = NULL;
        switch (statement->kind) {
        case VuruSignal_Tdi: field = &chain->tdi; break;
        case VuruSignal_Tdo: field = &chain->tdo; break;
        case VuruSignal_Tms: field = &chain->tms; break;
        case VuruSignal_Tck: field = &chain->tck; break;
        case VuruSignal_Trst: field = &chain->trst; break;
        default: break;
        }
        if (!field) {
            EngineContext_Error(context, "Invalid pintype in boardtap");
            freetapstatementlist(context, tapStatements);
            freeboardchain(context, chain);
            return NULL;
        }
        /* A signal given twice keeps the later text. The statement is then emptied, because the
           list is freed right after the loop and would take the text with it. */
        VuruPool_Free(context, *field);
        *field = (char *)statement->value.pointer;
        statement->value.pointer = NULL;
    }
    freetapstatementlist(context, tapStatements);
    return chain;
}

/* The order of the text parameters is part before component, while the record is filled the other
   way round. Both are char pointers, so swapped arguments would compile without a warning. */
VuruPartChainEntry *mkpartchainentry(EngineContext *context, int32_t position, char *part, char *component,
                                     char *tms, char *tck, char *trst)
{
    VuruPartChainEntry *entry = NEW(context, VuruPartChainEntry);
    if (!entry) {
        VuruPool_Free(context, part);
        VuruPool_Free(context, component);
        VuruPool_Free(context, tms);
        VuruPool_Free(context, tck);
        VuruPool_Free(context, trst);
        return NULL;
    }
    entry->component = component;
    entry->part = part;
    entry->position = position;
    entry->tms = tms;
    entry->tck = tck;
    entry->trst = trst;
    return entry;
}

/* Takes over the component name, the pin reference and the net list. On failure each is freed by
   its own type. */
VuruNetMapEntry *mknetmapentry(EngineContext *context, char *component, VuruPinRef *pin, VuruList *nets)
{
    VuruNetMapEntry *entry = NEW(context, VuruNetMapEntry);
    if (!entry) {
        VuruPool_Free(context, component);
        freepinref(context, pin);
        freetextlist(context, nets);
        return NULL;
    }
    entry->component = component;
    entry->pin = pin;
    entry->nets = nets;
    return entry;
}

/* Builds a pin with a single number. The form tells readers to use numbers.number; the two bus
   lists are left unset. */
VuruPin *mkpin(EngineContext *context, char *number, char *name, uint32_t type, char *family)
{
    VuruPin *pin = NEW(context, VuruPin);
    if (!pin) {
        VuruPool_Free(context, number);
        VuruPool_Free(context, name);
        VuruPool_Free(context, family);
        return NULL;
    }
    pin->name = name;
    pin->form = VuruPinForm_Single;
    pin->numbers.number = number;
    pin->type = type;
    pin->family = family;
    return pin;
}

/* Builds a bus pin. The bus argument is a VuruSequence used just to carry a name and an index
   list, as mknamedlist can make it; both are moved into the pin and the carrier is freed. */
VuruPin *mkbuspin(EngineContext *context, VuruList *numbers, VuruSequence *bus, uint32_t type, char *family)
{
    VuruPin *pin = bus ? NEW(context, VuruPin) : NULL;
    if (!pin) {
        freeindexlist(context, numbers);
        if (bus) {
            VuruPool_Free(context, bus->name);
            /* The carrier's list holds index items, so it is taken apart by hand. freesequence
               would treat the items as instructions and read the wrong fields. */
            freeindexlist(context, bus->instructions);
            VuruPool_Free(context, bus);
        }
        VuruPool_Free(context, family);
        return NULL;
    }
    pin->name = bus->name;
    pin->form = VuruPinForm_Bus;
    pin->numbers.busNumbers = numbers;
    pin->numbers.busIndices = bus->instructions;
    pin->type = type;
    pin->family = family;
    VuruPool_Free(context, bus);
    return pin;
}

VuruPinRef *newpinref(EngineContext *context)
{
    return NEW(context, VuruPinRef);
}

/* Builds a pin reference in its simplest form. withList tells whether an index list was given:
   without one the reference is plain, and any list passed is freed. With one, a null or empty list
   is an error that frees the arguments and gives null. */
VuruPinRef *mkpinref(EngineContext *context, char *name, VuruList *indices, int withList)
{
    if (withList && (!indices || indices->count == 0)) {
        VuruPool_Free(context, name);
        freeindexlist(context, indices);
        return NULL;
    }
    VuruPinRef *ref = newpinref(context);
    if (!ref) {
        VuruPool_Free(context, name);
        freeindexlist(context, indices);
        return NULL;
    }
    ref->name = name;
    if (!withList) {
        ref->form = VuruPinRef_Plain;
        freeindexlist(context, indices);
        return ref;
    }
    VuruIndexItem *first = (VuruIndexItem *)indices->items[0];
    /* A list of one integer, such as 5, becomes index 5 with no list. A single range such as 0 to
       7, or a single name, keeps its list, since one number could not express it. */
    if (indices->count == 1 && first->kind == VuruIndex_Integer) {
        ref->form = VuruPinRef_OneIndex;
        /* The number must be read before the next line, because first points into the list that is
           freed there. */
        ref->index.index = first->value.integer;
        freeindexlist(context, indices); /* the one-item list is not kept */
    } else {
        ref->form = VuruPinRef_IndexList;
        ref->index.indices = indices;
    }
    return ref;
}

/* Makes an index entry from arguments of which just some apply to the kind. A range from 3 to 7
   stores 3 and last 7, an integer 3 stores 3 and last 0, and a name stores the text. */
VuruIndexItem *mkindexitem(EngineContext *context, uint32_t kind, int32_t value, int32_t last, char *name)
{
    VuruIndexItem *item = NEW(context, VuruIndexItem);
    if (!item) {
        VuruPool_Free(context, name);
        return NULL;
    }
    item->kind = kind;
    if (kind == VuruIndex_Name) {
        item->value.name = name;
    } else {
        item->value.integer = value;
        item->last = kind == VuruIndex_Range ? last : 0;
        /* The name is consumed even when the kind has no use for it, so the caller has one rule
           for all kinds. */
        VuruPool_Free(context, name);
    }
    return item;
}

/* A tag pairs a kind with a text and owns the text. mkcellmode and mkinstruction later take such
   tags apart and keep the contents. */
VuruTag *mktag(EngineContext *context, uint32_t kind, char *text)
{
    VuruTag *tag = NEW(context, VuruTag);
    if (!tag) {
        VuruPool_Free(context, text);
        return NULL;
    }
    tag->kind = kind;
    tag->text = text;
    return tag;
}

VuruCellMode *mkcellmode(EngineContext *context, VuruTag *mode, char *select, VuruTag *capture, VuruList *outputs)
{
    /* A missing mode is handled like a failed allocation: the other arguments are freed and the
       result is null. */
    VuruCellMode *cellMode = mode ? NEW(context, VuruCellMode) : NULL;
    if (!cellMode) {
        freetag(context, mode);
        VuruPool_Free(context, select);
        freetag(context, capture);
        freetaglist(context, outputs);
        return NULL;
    }
    cellMode->kind = mode->kind;
    /* The text of the tag is kept for a user-defined mode only. For the other kinds the code in
       kind says enough, so name stays null and the text is freed on the next lines. */
    cellMode->name = mode->kind == VuruMode_User ? mode->text : NULL;
    if (mode->kind != VuruMode_User)
        VuruPool_Free(context, mode->text);
    /* Just the tag record is freed. freetag would also free the text, which may now belong to
       cellMode->name. */
    VuruPool_Free(context, mode);
    cellMode->select = select;
    cellMode->capture = capture;
    cellMode->outputs = outputs;
    return cellMode;
}

/* Reports a statement that does not belong to the block; it is freed with the collecting list. */
static void illegalstatement(EngineContext *context, VuruStatement *statement, const char *block, const char *name)
{
    /* This only reports. The value stays in the statement so that dropstatements can free it by
       kind, and the builder goes on with the next statement, so one wrong statement does not cost
       the whole block. */
    EngineContext_Error(context, "Illegal statement (Type %d) in %s %s", (int)statement->kind, block,
                        name ? name : "");
}

/* Replaces a text field (the earlier value is freed). */
static void settext(EngineContext *context, char **field, VuruStatement *statement)
{
    VuruPool_Free(context, *field);
    *field = (char *)statement->value.pointer;
    statement->value.pointer = NULL;
}

/* The same replacement for a number held in its own block. A null field can thus mean that no
   value was given, which a plain double could not show. */
static void setreal(EngineContext *context, double **field, VuruStatement *statement)
{
    VuruPool_Free(context, *field);
    *field = (double *)statement->value.pointer;
    statement->value.pointer = NULL;
}

/* A repeated list statement replaces the earlier list as a whole; the entries are not joined. */
static void settextlist(EngineContext *context, VuruList **field, VuruStatement *statement)
{
    freetextlist(context, *field);
    *field = (VuruList *)statement->value.pointer;
    statement->value.pointer = NULL;
}

/* Takes a CAPTURE statement apart into its value and status list. */
static void setcapture(EngineContext *context, char **value, VuruList **status, VuruStatement *statement)
{
    /* The capture is detached from the statement first, because its record is freed at the end and
       dropstatements must not find it again. */
    VuruCapture *capture = (VuruCapture *)statement->value.pointer;
    statement->value.pointer = NULL;
    /* An earlier CAPTURE is replaced completely. If the second one has a value but no status list,
       the status list of the first is gone as well and the field becomes null. */
    VuruPool_Free(context, *value);
    freecapturestatuslist(context, *status);
    *value = capture->value;
    *status = capture->statusList;
    /* Frees the empty shell only. freecapture would also release the two parts that now belong to
       the register. */
    VuruPool_Free(context, capture);
}

/* Builds a cell from its statements, with later ones replacing earlier ones of the same kind. A
   statement that does not belong in a cell is reported and skipped, so the cell is still returned. */
VuruCell *mkcell(EngineContext *context, char *name, VuruList *statements)
{
    VuruCell *cell = NEW(context, VuruCell);
    if (!cell) {
        VuruPool_Free(context, name);
        freestatementlist(context, statements);
        return NULL;
    }
    cell->name = name;
    int32_t count = statements ? statements->count : 0;
    for (int32_t i = 0; i < count; ++i) {
        VuruStatement *statement = (VuruStatement *)statements->items[i];
        switch (statement->kind) {
        case VuruStmt_InitUpdate: settext(context, &cell->initUpdate, statement); break;
        case VuruStmt_DataInputs: settextlist(context, &cell->dataInputs, statement); break;
        case VuruStmt_DataOutputs: settextlist(context, &cell->dataOutputs, statement); break;
        case VuruStmt_DataSelect: settextlist(context, &cell->dataSelect, statement); break;
        case VuruStmt_ModeList:
            /* The mode list is a list of nodes, so it cannot go through settextlist, which would
               free just the outer blocks of an earlier list. */
            freecellmodelist(context, cell->modes);
            cell->modes = (VuruList *)statement->value.pointer;
            statement->value.pointer = NULL;
            break;
        default: illegalstatement(context, statement, "Cell", name); break;
        }
    }
    dropstatements(context, statements);
    return cell;
}

/* The statements every register may hold; 0 when the kind is not one of them. */
static int commonregister(EngineContext *context, VuruStatement *statement, char **purpose, int32_t *length)
{
    /* The register builders call this first and skip their own switch when it returns 1. Purpose
       is a text that is moved, length an integer that is copied, and in both cases the last
       statement counts. */
    switch (statement->kind) {
    case VuruStmt_Purpose: settext(context, purpose, statement); return 1;
    case VuruStmt_Length: *length = statement->value.integer; return 1;
    default: return 0;
    }
}

/* Builds an instruction register. The pattern is shared by the register builders: shared
   statements first, then the kinds special to the register, then a report for anything else. An
   empty or null statement list gives a register with just its name. */
VuruInstructionRegister *mkinstructionregister(EngineContext *context, char *name, VuruList *statements)
{
    VuruInstructionRegister *reg = NEW(context, VuruInstructionRegister);
    if (!reg) {
        VuruPool_Free(context, name);
        freestatementlist(context, statements);
        return NULL;
    }
    reg->name = name;
    int32_t count = statements ? statements->count : 0;
    for (int32_t i = 0; i < count; ++i) {
        VuruStatement *statement = (VuruStatement *)statements->items[i];
        if (commonregister(context, statement, &reg->purpose, &reg->length))
            continue;
        switch (statement->kind) {
        case VuruStmt_Capture: setcapture(context, &reg->captureValue, &reg->captureStatus, statement); break;
        case VuruStmt_InstructionList:
            /* The earlier list is freed together with its instruction nodes before the new one
               takes its place. */
            freeinstructionlist(context, reg->instructions);
            reg->instructions = (VuruList *)statement->value.pointer;
            statement->value.pointer = NULL;
            break;
        default: illegalstatement(context, statement, "Instructionregister", name); break;
        }
    }
    dropstatements(context, statements);
    return reg;
}

/* Beyond purpose and length this register accepts a chain list only, so a CAPTURE statement here
   is reported as illegal. */
VuruBoundaryScanRegister *mkbsregister(EngineContext *context, char *name, VuruList *statements)
{
    VuruBoundaryScanRegister *reg = NEW(context, VuruBoundaryScanRegister);
    if (!reg) {
        VuruPool_Free(context, name);
        freestatementlist(context, statements);
        return NULL;
    }
    reg->name = name;
    int32_t count = statements ? statements->count : 0;
    for (int32_t i = 0; i < count; ++i) {
        VuruStatement *statement = (VuruStatement *)statements->items[i];
        if (commonregister(context, statement, &reg->purpose, &reg->length))
            continue;
        if (statement->kind == VuruStmt_ChainList) {
            /* As with instructions, a second chain list replaces the first, and its cells are
               freed with their pins and text lists. */
            freechaincelllist(context, reg->chain);
            reg->chain = (VuruList *)statement->value.pointer;
            statement->value.pointer = NULL;
        } else {
            illegalstatement(context, statement, "BoundaryScanregister", name);
        }
    }
    dropstatements(context, statements);
    return reg;
}

/* Accepts purpose, length and capture. Other kinds are reported and their values freed with the
   statement list. */
VuruBypassRegister *mkbypassregister(EngineContext *context, char *name, VuruList *statements)
{
    VuruBypassRegister *reg = NEW(context, VuruBypassRegister);
    if (!reg) {
        VuruPool_Free(context, name);
        freestatementlist(context, statements);
        return NULL;
    }
    reg->name = name;
    int32_t count = statements ? statements->count : 0;
    for (int32_t i = 0; i < count; ++i) {
        VuruStatement *statement = (VuruStatement *)statements->items[i];
        if (commonregister(context, statement, &reg->purpose, &reg->length))
            continue;
        if (statement->kind == VuruStmt_Capture)
            setcapture(context, &reg->captureValue, &reg->captureStatus, statement);
        else
            illegalstatement(context, statement, "ByPassregister", name);
    }
    dropstatements(context, statements);
    return reg;
}

/* Used for both identification and usercode registers, which is why its message names the two
   together. mkcomponent later files the result by the statement kind it arrives under. */
VuruIdRegister *mkidregister(EngineContext *context, char *name, VuruList *statements)
{
    VuruIdRegister *reg = NEW(context, VuruIdRegister);
    if (!reg) {
        VuruPool_Free(context, name);
        freestatementlist(context, statements);
        return NULL;
    }
    reg->name = name;
    int32_t count = statements ? statements->count : 0;
    for (int32_t i = 0; i < count; ++i) {
        VuruStatement *statement = (VuruStatement *)statements->items[i];
        if (commonregister(context, statement, &reg->purpose, &reg->length))
            continue;
        switch (statement->kind) {
        case VuruStmt_Capture: setcapture(context, &reg->captureValue, &reg->captureStatus, statement); break;
        case VuruStmt_ManufacturerIdcode: settext(context, &reg->manufacturer, statement); break;
        case VuruStmt_PartnumberIdcode: settext(context, &reg->partNumber, statement); break;
        case VuruStmt_VersionIdcode: settext(context, &reg->version, statement); break;
        case VuruStmt_Concatenation: settextlist(context, &reg->concatenation, statement); break;
        default: illegalstatement(context, statement, "ID or USERCODE register", name); break;
        }
    }
    dropstatements(context, statements);
    return reg;
}

/* Builds a data register. The number of parallel outputs is copied as an integer; the altered
   registers and the concatenation are moved in as text lists. */
VuruDataRegister *mkdataregister(EngineContext *context, char *name, VuruList *statements)
{
    VuruDataRegister *reg = NEW(context, VuruDataRegister);
    if (!reg) {
        VuruPool_Free(context, name);
        freestatementlist(context, statements);
        return NULL;
    }
    reg->name = name;
    int32_t count = statements ? statements->count : 0;
    for (int32_t i = 0; i < count; ++i) {
        VuruStatement *statement = (VuruStatement *)statements->items[i];
        if (commonregister(context, statement, &reg->purpose, &reg->length))
            continue;
        switch (statement->kind) {
        case VuruStmt_Capture: setcapture(context, &reg->captureValue, &reg->captureStatus, statement); break;
        case VuruStmt_ParallelOutputs: reg->parallelOutputs = statement->value.integer; break;
        case VuruStmt_AlteredRegisters: settextlist(context, &reg->alteredRegisters, statement); break;
        case VuruStmt_Concatenation: settextlist(context, &reg->concatenation, statement); break;
        default: illegalstatement(context, statement, "Dataregister", name); break;
        }
    }
    dropstatements(context, statements);
    return reg;
}

/* Accepts the widest set of statements among the register builders. Preload and clock have no
   shared helper, so their cases free the old node, take the new one and clear the statement in
   place. */
VuruBistRegister *mkbistregister(EngineContext *context, char *name, VuruList *statements)
{
    VuruBistRegister *reg = NEW(context, VuruBistRegister);
    if (!reg) {
        VuruPool_Free(context, name);
        freestatementlist(context, statements);
        return NULL;
    }
    reg->name = name;
    int32_t count = statements ? statements->count : 0;
    for (int32_t i = 0; i < count; ++i) {
        VuruStatement *statement = (VuruStatement *)statements->items[i];
        if (commonregister(context, statement, &reg->purpose, &reg->length))
            continue;
        switch (statement->kind) {
        case VuruStmt_Preload:
            freepreload(context, reg->preload);
            reg->preload = (VuruPreload *)statement->value.pointer;
            statement->value.pointer = NULL;
            break;
        case VuruStmt_Capture: setcapture(context, &reg->captureValue, &reg->captureStatus, statement); break;
        case VuruStmt_Coverage: setreal(context, &reg->coverage, statement); break;
        case VuruStmt_Clock:
            /* The clock is a pin reference that may own an index list, so the earlier one needs
               freepinref and not a plain pool free. */
            freepinref(context, reg->clock);
            reg->clock = (VuruPinRef *)statement->value.pointer;
            statement->value.pointer = NULL;
            break;
        case VuruStmt_MinDuration: setreal(context, &reg->minDuration, statement); break;
        case VuruStmt_ParallelOutputs: reg->parallelOutputs = statement->value.integer; break;
        case VuruStmt_AlteredRegisters: settextlist(context, &reg->alteredRegisters, statement); break;
        case VuruStmt_Concatenation: settextlist(context, &reg->concatenation, statement); break;
        default: illegalstatement(context, statement, "BISTregister", name); break;
        }
    }
    dropstatements(context, statements);
    return reg;
}

/* Merges an instruction tag and a mode tag into one node. Both tags must be present; if either is
   null, the remaining arguments are freed and the result is null. */
VuruInstruction *mkinstruction(EngineContext *context, VuruTag *instruction, char *code, char *register_,
                               VuruTag *mode, VuruList *registers)
{
    VuruInstruction *node = (instruction && mode) ? NEW(context, VuruInstruction) : NULL;
    if (!node) {
        freetag(context, instruction);
        VuruPool_Free(context, code);
        VuruPool_Free(context, register_);
        freetag(context, mode);
        freetextlist(context, registers);
        return NULL;
    }
    node->kind = instruction->kind;
    /* The instruction text is kept for every kind, unlike the mode text below, which is kept for
       user-defined modes only. */
    node->userName = instruction->text;
    node->code = code;
    node->register_ = register_;
    node->modeKind = mode->kind;
    node->modeName = mode->kind == VuruMode_User ? mode->text : NULL;
    if (mode->kind != VuruMode_User)
        VuruPool_Free(context, mode->text);
    node->registers = registers;
    /* The tag records are empty shells now: their texts were moved into the node or freed above,
       so just the records are released. */
    VuruPool_Free(context, instruction);
    VuruPool_Free(context, mode);
    return node;
}

/* Takes over the cell name, the pin reference and the five text lists. The lists have the same
   type, so the compiler cannot notice two of them being swapped in a call. */
VuruChainCell *mkchaincell(EngineContext *context, int32_t position, char *cell, VuruPinRef *pin, VuruList *inputs,
                           VuruList *outputs, VuruList *functions, VuruList *controlCells, VuruList *disableValues)
{
    VuruChainCell *node = NEW(context, VuruChainCell);
    if (!node) {
        VuruPool_Free(context, cell);
        freepinref(context, pin);
        freetextlist(context, inputs);
        freetextlist(context, outputs);
        freetextlist(context, functions);
        freetextlist(context, controlCells);
        freetextlist(context, disableValues);
        return NULL;
    }
    node->position = position;
    node->cell = cell;
    node->pin = pin;
    node->inputs = inputs;
    node->outputs = outputs;
    node->functions = functions;
    node->controlCells = controlCells;
    node->disableValues = disableValues;
    return node;
}

/* The result is an intermediate record. It travels as the value of a statement until setcapture
   splits it up inside a register builder. */
VuruCapture *mkcapture(EngineContext *context, char *value, VuruList *statusList)
{
    VuruCapture *capture = NEW(context, VuruCapture);
    if (!capture) {
        VuruPool_Free(context, value);
        freecapturestatuslist(context, statusList);
        return NULL;
    }
    capture->value = value;
    capture->statusList = statusList;
    return capture;
}

/* Takes over both texts. Unlike a capture, the preload node is kept as it is: mkbistregister moves
   it whole into the register. */
VuruPreload *mkpreload(EngineContext *context, char *register_, char *value)
{
    VuruPreload *preload = NEW(context, VuruPreload);
    if (!preload) {
        VuruPool_Free(context, register_);
        VuruPool_Free(context, value);
        return NULL;
    }
    preload->register_ = register_;
    preload->value = value;
    return preload;
}

/* Builds a capture status or a parallel group, whichever the caller takes the result for. The type
   of second must fit that use, a text for the first and a pin reference list for the second, since
   the free routine chosen later depends on it. */
void *mkpair(EngineContext *context, char *first, void *second)
{
    VuruCaptureStatus *pair = NEW(context, VuruCaptureStatus);
    if (!pair)
        return NULL; /* the caller frees the two values by their types */
    pair->value = first;
    pair->description = (char *)second;
    return pair;
}

/* Gives a list a name. The list may hold instructions for a test sequence or index items for a bus
   on its way to mkbuspin, so this function cannot know how to free it and leaves both arguments to
   the caller on failure. */
VuruSequence *mknamedlist(EngineContext *context, char *name, VuruList *list)
{
    VuruSequence *sequence = NEW(context, VuruSequence);
    if (!sequence)
        return NULL; /* the caller frees the name and the list by their types */
    sequence->name = name;
    sequence->instructions = list;
    return sequence;
}

VuruBitl *mkbitl(EngineContext *context, uint32_t kind, void *operand)
{
    VuruBitl *bitl = NEW(context, VuruBitl);
    if (!bitl) {
        /* The operand is consumed even on failure. These branches must match those of freebitl,
           which frees the same operand later when the node was built. */
        if (kind == VuruBitl_Cmt)
            VuruPool_Free(context, operand);
        else if (kind == VuruBitl_Ppa)
            freeppa(context, (VuruPpa *)operand);
        else
            freebitloperandlist(context, (VuruList *)operand);
        return NULL;
    }
    bitl->kind = kind;
    bitl->operand = operand;
    return bitl;
}

VuruBitl *mkppabitl(EngineContext *context, VuruPpa *ppa)
{
    return mkbitl(context, VuruBitl_Ppa, ppa);
}

/* Takes over both texts; the number is stored by value and needs no cleanup. */
VuruBitlOperand *mkbitloperand(EngineContext *context, char *tap, int32_t number, char *value)
{
    VuruBitlOperand *operand = NEW(context, VuruBitlOperand);
    if (!operand) {
        VuruPool_Free(context, tap);
        VuruPool_Free(context, value);
        return NULL;
    }
    operand->tap = tap;
    operand->number = number;
    operand->value = value;
    return operand;
}

VuruPpaItem *mkppaitem(EngineContext *context, uint32_t kind, void *group)
{
    /* A null group is refused, so an item that exists has a group. The cleanup branch passes the
       null on to the group's free routine, which returns at once. */
    VuruPpaItem *item = group ? NEW(context, VuruPpaItem) : NULL;
    if (!item) {
        if (kind == VuruPpaItem_Serial)
            freeserialgroup(context, (VuruSerialGroup *)group);
        else
            freeparallelgroup(context, (VuruParallelGroup *)group);
        return NULL;
    }
    item->kind = kind;
    item->group = group;
    return item;
}

/* Moves the group out of an item and into the list for its kind. The ppa and the item are both
   consumed: the result is the same ppa, or null after both were freed, so the caller must continue
   with the returned pointer. */
VuruPpa *addppaitem(EngineContext *context, VuruPpa *ppa, VuruPpaItem *item)
{
    if (!ppa || !item) {
        freeppa(context, ppa);
        freeppaitem(context, item);
        return NULL;
    }
    /* The list and the free routine are chosen together from the kind, and before the item is
       freed, because kind cannot be read afterwards. */
    VuruList **slot = item->kind == VuruPpaItem_Serial ? &ppa->serialGroups : &ppa->parallelGroups;
    FreeItem freeGroup =
        item->kind == VuruPpaItem_Serial ? freeserialgroup_item : freeparallelgroup_item;
    void *group = item->group;
    VuruPool_Free(context, item);
    if (!appendto(context, slot, group, freeGroup)) {
        /* The group was freed by appendto when it failed, so just the ppa with the groups added
           earlier is left to release. */
        freeppa(context, ppa);
        return NULL;
    }
    return ppa;
}

/* Starts a ppa with its first item. Adding goes through addppaitem, which frees the new ppa if the
   append fails, so the result can be returned without a further check. */
VuruPpa *mkppa(EngineContext *context, VuruPpaItem *first)
{
    VuruPpa *ppa = first ? NEW(context, VuruPpa) : NULL;
    if (!ppa) {
        freeppaitem(context, first);
        return NULL;
    }
    return addppaitem(context, ppa, first);
}

/* Stores a signal code in the kind field of a statement record. Such a statement must be freed
   with freesignalstatement, as freestatement would read the code as a block statement kind. */
VuruStatement *mkserialpins(EngineContext *context, uint32_t signal, VuruList *pins)
{
    VuruStatement *statement = NEW(context, VuruStatement);
    if (!statement) {
        freetextlist(context, pins);
        return NULL;
    }
    statement->kind = signal;
    statement->value.pointer = pins;
    return statement;
}

/* Adds the pin list of one signal to a serial group and returns the group. A null group starts a
   new one, so the first call needs no special builder. A missing or empty pin list or an unknown
   signal frees the group and gives null. */
VuruSerialGroup *addserialpins(EngineContext *context, VuruSerialGroup *group, VuruStatement *pins)
{
    if (!pins) {
        freeserialgroup(context, group);
        return NULL;
    }
    VuruList *list = (VuruList *)pins->value.pointer;
    if (!list || list->count == 0) {
        freesignalstatement(context, pins);
        freeserialgroup(context, group);
        return NULL;
    }
    if (!group) {
        group = NEW(context, VuruSerialGroup);
        if (!group) {
            freesignalstatement(context, pins);
            return NULL;
        }
    }
    /* The signal name is collected along with the field because the redefinition message needs it. */
    VuruList **field = NULL;
    const char *signalName = "";
    switch (pins->kind) {
    case VuruSignal_Tdi: field = &group->tdi; signalName = "TDI"; break;
    case VuruSignal_Tdo: field = &group->tdo; signalName = "TDO"; break;
    case VuruSignal_Tms: field = &group->tms; signalName = "TMS"; break;
    case VuruSignal_Tck: field = &group->tck; signalName = "TCK"; break;
    case VuruSignal_Trst: field = &group->trst; signalName = "TRST"; break;
    default: break;
    }
    if (!field) {
        freesignalstatement(context, pins);
        freeserialgroup(context, group);
        return NULL;
    }
    /* The first list wins here, the opposite of the block builders, where the last one stays. If
       TDI comes twice, the second list is reported and freed, and the group goes on with the
       first. */
    if (*field) {
        EngineContext_Info(context, "Redefinition of %s list in PPA instruction", signalName);
        freesignalstatement(context, pins);
        return group;
    }
    *field = list;
    /* The list now belongs to the group, so only the statement record is freed.
       freesignalstatement would take the list with it. */
    VuruPool_Free(context, pins);
    return group;
}

/* Gives a finished serial group its name and replaces an earlier one. A null group is passed on as
   null after the name is freed, so a failure in addserialpins needs no test in between. */
VuruSerialGroup *nameserialgroup(EngineContext *context, char *name, VuruSerialGroup *group)
{
    if (!group) {
        VuruPool_Free(context, name);
        return NULL;
    }
    VuruPool_Free(context, group->name);
    group->name = name;
    return group;
}

/* Makes a family that has just a name. Its three ranges are embedded and start without bounds, so
   freeglobalfamily can be used on it before they are filled. */
VuruGlobalFamily *mkglobalfamily(EngineContext *context, char *name)
{
    VuruGlobalFamily *family = NEW(context, VuruGlobalFamily);
    if (!family) {
        VuruPool_Free(context, name);
        return NULL;
    }
    family->name = name;
    return family;
}

/* The same start for a pin family: a name and otherwise unset limits, which freepinfamily can
   release at any stage of filling. */
VuruPinFamily *mkpinfamily(EngineContext *context, char *name)
{
    VuruPinFamily *family = NEW(context, VuruPinFamily);
    if (!family) {
        VuruPool_Free(context, name);
        return NULL;
    }
    family->name = name;
    return family;
}

/* Appends more to text and returns the result. Both arguments are consumed, and text may move when
   it grows, so the caller must use the returned pointer. If either is null, the other is freed and
   the result is null. */
char *concatstring(EngineContext *context, char *text, char *more)
{
    if (!text || !more) {
        VuruPool_Free(context, text);
        VuruPool_Free(context, more);
        return NULL;
    }
    const size_t length = strlen(text);
    const size_t extra = strlen(more);
    char *grown = NULL;
    /* One extra byte is for the closing NUL. The sum is tested before the cast because the pool
       size is an int32_t. */
    if (length + extra + 1 <= (size_t)INT32_MAX)
        grown = (char *)VuruPool_Realloc(context, text, (int32_t)(length + extra + 1));
    else
        EngineContext_OutOfMemory(context);
    if (!grown) {
        /* A failed resize leaves the old block allocated, so text must still be freed here. The
           same holds when the joined text was too long and no resize was tried. */
        VuruPool_Free(context, text);
        VuruPool_Free(context, more);
        return NULL;
    }
    /* Copies the closing NUL along with the text. For AB and CD the block has 5 bytes, and 3 bytes
       are written from offset 2. */
    memcpy(grown + length, more, extra + 1);
    VuruPool_Free(context, more);
    return grown;
}

/* Adds a family to the global list directly, without a board or component statement. It returns 1
   on success and 0 after freeing the family, so the caller must give up its pointer in both cases. */
int vuru_tree_add_pinfamily(EngineContext *context, VuruPinFamily *family)
{
    return appendto(context, &vuruTree.pinFamilies, family, freepinfamily_item);
}
