/* VURU parse tree: the module-wide tree, the builders that the grammar's rules call, and the free
 * routines. Internal to the library (the semantic check and the query interface use it too).
 *
 * Ownership: every builder owns what it is handed from the call on. On success the values move
 * into the new node (collecting lists and statement records are freed); on failure the builder
 * frees everything it was given and returns null. Allocation failures are reported as
 * "Memory allocation error" through the context. Every free routine accepts null. Nodes, texts,
 * reals and list arrays are blocks of the VURU pool (vurupool.h): they are freed with the free
 * routines here or VuruPool_Free, not with free(). */
#ifndef QV_VURUTREE_H
#define QV_VURUTREE_H

#include "vuru.h"
#include "vurupool.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The one tree of the process (VuruGetInfo hands out its address). */
extern VuruTree vuruTree;

/* The current reference: the reason of the last top-level header's creation log (builders' own
 * copy, or null). Every later board and component gets a copy. */
extern char *vuruCurrentReference;
/* Sets the current reference to a copy of reason; 0 when memory runs out. */
int vuru_set_current_reference(EngineContext *context, const char *reason);
void vuru_clear_current_reference(void);

/* A PPA element while the operand is built: a serial or a parallel group. */
enum { VuruPpaItem_Serial = 1, VuruPpaItem_Parallel = 2 };
typedef struct VuruPpaItem {
    uint32_t kind;
    void *group; /* VuruSerialGroup or VuruParallelGroup */
} VuruPpaItem;

/* ---- Lists ---- */
/* A list with room for step slots, holding item when it is not null. */
VuruList *mklist(EngineContext *context, void *item, uint32_t step);
/* Appends item; on failure frees item and the list (shallowly) and returns null. */
VuruList *addtolist(EngineContext *context, VuruList *list, void *item);
/* Removes and returns the item at the 1-based position (null when there is none). */
void *removefromlist(EngineContext *context, VuruList *list, int32_t position);
/* Frees the items (shallowly, as plain blocks), the array and the list. */
void freelist(EngineContext *context, VuruList *list);
/* Frees the array and the list, not the items. */
void vuru_list_release(EngineContext *context, VuruList *list);

/* ---- Builders ---- */
VuruStatement *mkstatement(EngineContext *context, uint32_t kind, void *value);
VuruStatement *mkstatementvalue(EngineContext *context, uint32_t kind, int32_t value); /* the int32 kinds */
VuruHeader *mkheader(EngineContext *context, VuruLog *creationLog, VuruList *changeLogs);
VuruLog *mklog(EngineContext *context, char *date, char *author, char *tool, char *reason);
VuruBoard *mkboard(EngineContext *context, char *name, const char *reference, VuruList *statements);
VuruComponent *mkcomponent(EngineContext *context, char *name, const char *reference, VuruList *statements);
VuruBoardChain *mkboardchain(EngineContext *context, char *name, VuruList *tapStatements, VuruList *partChain);
VuruPartChainEntry *mkpartchainentry(EngineContext *context, int32_t position, char *part, char *component,
                                     char *tms, char *tck, char *trst);
VuruNetMapEntry *mknetmapentry(EngineContext *context, char *component, VuruPinRef *pin, VuruList *nets);
VuruPin *mkpin(EngineContext *context, char *number, char *name, uint32_t type, char *family);
/* bus: the bus name with its index list (a VuruSequence record from mknamedlist). */
VuruPin *mkbuspin(EngineContext *context, VuruList *numbers, VuruSequence *bus, uint32_t type, char *family);
/* A pin reference: with withList set, a name followed by an index list (form 1 for one integer,
 * form 2 otherwise; an empty or missing list fails); else form 3 (name may be null for "-"). */
VuruPinRef *newpinref(EngineContext *context);
VuruPinRef *mkpinref(EngineContext *context, char *name, VuruList *indices, int withList);
VuruIndexItem *mkindexitem(EngineContext *context, uint32_t kind, int32_t value, int32_t last, char *name);
VuruCell *mkcell(EngineContext *context, char *name, VuruList *statements);
VuruCellMode *mkcellmode(EngineContext *context, VuruTag *mode, char *select, VuruTag *capture, VuruList *outputs);
VuruTag *mktag(EngineContext *context, uint32_t kind, char *text);
VuruInstructionRegister *mkinstructionregister(EngineContext *context, char *name, VuruList *statements);
VuruBoundaryScanRegister *mkbsregister(EngineContext *context, char *name, VuruList *statements);
VuruBypassRegister *mkbypassregister(EngineContext *context, char *name, VuruList *statements);
VuruIdRegister *mkidregister(EngineContext *context, char *name, VuruList *statements);
VuruDataRegister *mkdataregister(EngineContext *context, char *name, VuruList *statements);
VuruBistRegister *mkbistregister(EngineContext *context, char *name, VuruList *statements);
VuruInstruction *mkinstruction(EngineContext *context, VuruTag *instruction, char *code, char *register_,
                               VuruTag *mode, VuruList *registers);
VuruChainCell *mkchaincell(EngineContext *context, int32_t position, char *cell, VuruPinRef *pin, VuruList *inputs,
                           VuruList *outputs, VuruList *functions, VuruList *controlCells, VuruList *disableValues);
VuruCapture *mkcapture(EngineContext *context, char *value, VuruList *statusList);
VuruPreload *mkpreload(EngineContext *context, char *register_, char *value);
/* A two-field record: a VuruCaptureStatus (value, description) or a VuruParallelGroup (name, pins);
 * the two share one layout. On failure it returns null and leaves the two values to the caller,
 * which knows their types (so does mknamedlist). */
void *mkpair(EngineContext *context, char *first, void *second);
/* A VuruSequence (name, list); also the name-and-indices pair of a bus pin. */
VuruSequence *mknamedlist(EngineContext *context, char *name, VuruList *list);
VuruBitl *mkbitl(EngineContext *context, uint32_t kind, void *operand);
VuruBitl *mkppabitl(EngineContext *context, VuruPpa *ppa);
VuruBitlOperand *mkbitloperand(EngineContext *context, char *tap, int32_t number, char *value);
VuruPpa *mkppa(EngineContext *context, VuruPpaItem *first);
VuruPpa *addppaitem(EngineContext *context, VuruPpa *ppa, VuruPpaItem *item);
VuruPpaItem *mkppaitem(EngineContext *context, uint32_t kind, void *group);
/* One signal list of a serial group: a statement of kind 9 to 13 holding a list of pin names. */
VuruStatement *mkserialpins(EngineContext *context, uint32_t signal, VuruList *pins);
/* Adds a signal list to the group (a new group when group is null). */
VuruSerialGroup *addserialpins(EngineContext *context, VuruSerialGroup *group, VuruStatement *pins);
VuruSerialGroup *nameserialgroup(EngineContext *context, char *name, VuruSerialGroup *group);
VuruGlobalFamily *mkglobalfamily(EngineContext *context, char *name);
VuruPinFamily *mkpinfamily(EngineContext *context, char *name);
/* The first text grown by the second (the second is freed); null when either is null or memory
 * runs out (both are freed then). */
char *concatstring(EngineContext *context, char *text, char *more);

/* ---- Free routines (each accepts null) ---- */
void freetext(EngineContext *context, void *text);
void freetextlist(EngineContext *context, VuruList *list);
void freeheader(EngineContext *context, VuruHeader *header);
void freelog(EngineContext *context, VuruLog *log);
void freeboard(EngineContext *context, VuruBoard *board);
void freecomponent(EngineContext *context, VuruComponent *component);
void freeboardchain(EngineContext *context, VuruBoardChain *chain);
void freepartchainentry(EngineContext *context, VuruPartChainEntry *entry);
void freenetmapentry(EngineContext *context, VuruNetMapEntry *entry);
void freenetmap(EngineContext *context, VuruList *entries);
void freepin(EngineContext *context, VuruPin *pin);
void freepinlist(EngineContext *context, VuruList *pins);
void freepinref(EngineContext *context, VuruPinRef *ref);
void freepinreflist(EngineContext *context, VuruList *refs);
void freeindexitem(EngineContext *context, VuruIndexItem *item);
void freeindexlist(EngineContext *context, VuruList *items);
void freecell(EngineContext *context, VuruCell *cell);
void freecellmode(EngineContext *context, VuruCellMode *mode);
void freecellmodelist(EngineContext *context, VuruList *modes);
void freetag(EngineContext *context, VuruTag *tag);
void freetaglist(EngineContext *context, VuruList *tags);
void freeinstructionregister(EngineContext *context, VuruInstructionRegister *reg);
void freebsregister(EngineContext *context, VuruBoundaryScanRegister *reg);
void freebypassregister(EngineContext *context, VuruBypassRegister *reg);
void freeidregister(EngineContext *context, VuruIdRegister *reg);
void freedataregister(EngineContext *context, VuruDataRegister *reg);
void freebistregister(EngineContext *context, VuruBistRegister *reg);
void freeinstruction(EngineContext *context, VuruInstruction *instruction);
void freeinstructionlist(EngineContext *context, VuruList *instructions);
void freechaincell(EngineContext *context, VuruChainCell *cell);
void freechaincelllist(EngineContext *context, VuruList *cells);
void freecapture(EngineContext *context, VuruCapture *capture);
void freecapturestatus(EngineContext *context, VuruCaptureStatus *status);
void freecapturestatuslist(EngineContext *context, VuruList *list);
void freepreload(EngineContext *context, VuruPreload *preload);
void freeparallelgroup(EngineContext *context, VuruParallelGroup *group);
void freeserialgroup(EngineContext *context, VuruSerialGroup *group);
void freeppa(EngineContext *context, VuruPpa *ppa);
void freeppaitem(EngineContext *context, VuruPpaItem *item);
void freebitl(EngineContext *context, VuruBitl *bitl);
void freebitloperand(EngineContext *context, VuruBitlOperand *operand);
void freebitloperandlist(EngineContext *context, VuruList *operands);
void freesequence(EngineContext *context, VuruSequence *sequence);
void freeglobalfamily(EngineContext *context, VuruGlobalFamily *family);
void freepinfamily(EngineContext *context, VuruPinFamily *family);
void freerange(EngineContext *context, VuruRange *range);
/* Statement records with their values. A block statement has the meaning of VuruStatementKind;
 * a TAP statement (board TAP) holds a net name; a signal statement (serial group) a name list. */
void freestatement(EngineContext *context, VuruStatement *statement);
void freestatementlist(EngineContext *context, VuruList *statements);
void freetapstatement(EngineContext *context, VuruStatement *statement);
void freetapstatementlist(EngineContext *context, VuruList *statements);
void freesignalstatement(EngineContext *context, VuruStatement *statement);
/* A list of lists of pins (board and component pinLists) and of netlist maps. */
void freepinlists(EngineContext *context, VuruList *lists);
void freenetmaps(EngineContext *context, VuruList *maps);

/* Frees the tree's boards, components and pin families, each list from its last item to its first;
 * the lists are null afterwards. */
void vuru_tree_free_lists(EngineContext *context);
/* Adds a pin family to the tree's pinFamilies (0 on failure: the family is freed). */
int vuru_tree_add_pinfamily(EngineContext *context, VuruPinFamily *family);
/* Appends node to the list in *slot (created with step 1 when null). 0 on failure: the node is freed
 * with freeNode and the list stays as it was. */
int vuru_list_append(EngineContext *context, VuruList **slot, void *node, void (*freeNode)(EngineContext *, void *));

#ifdef __cplusplus
}
#endif

#endif
