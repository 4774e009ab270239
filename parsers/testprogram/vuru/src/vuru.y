/* VURU grammar (LALR(1), byacc).
 *
 * Every rule that completes a statement or a block calls a tree builder (vurutree.h).
 *
 * Labels: a label is a name read with the lexer's name mode on, where a word that spells a keyword
 * other than END is a name. The empty rule `nm` turns name mode on; it is placed only where the
 * parser reduces it without a lookahead (a state with that one reduction), so that the token it
 * concerns is read after it. When a lookahead is already held, `nm` changes nothing.
 *
 * Errors: byacc reports "syntax error", then pops states until one shifts `error`. Every `error`
 * form below sends its detail text and stops the parse, so a file has at most one syntax error.
 * Values left on the stack are freed by the %destructor routines. An action that hands a value to
 * a builder takes it off the stack first (TAKE), so that a failed builder, which frees what it was
 * given, leaves nothing to be freed twice. */
%{
#include <stdlib.h>
#include <string.h>

#include "vurulexer.h"
#include "vuruparser.h"
#include "vurutree.h"

/* The value stack starts with 150 entries and doubles; only failing memory stops it growing. */
#define YYINITSTACKSIZE 150
#define YY_NO_LEAKS /* the stack is freed after each parse */
#define YYMAXDEPTH 0x7FFFFFFF

#define CTX vuruParserContext

/* The value of a stack entry, leaving null in its place. */
#define TAKE(v) __extension__({ __typeof__(v) taken_ = (v); (v) = NULL; taken_; })

#define NAMEMODE() do { if (yychar == YYEMPTY) vuruLexer.nameMode = 1; } while (0)
#define DETAIL(text) do { VuruParser_ErrorDetail(text); YYABORT; } while (0)
#define NEED(v) do { if (!(v)) YYABORT; } while (0)

typedef void (*FreeItem)(EngineContext *, void *);

/* Adapters that free a list item of a known type. */
#define ITEM_FREER(fn, type) \
    static void fn##_item(EngineContext *context, void *item) { fn(context, (type *)item); }
ITEM_FREER(freetext, void)
ITEM_FREER(freestatement, VuruStatement)
ITEM_FREER(freetapstatement, VuruStatement)
ITEM_FREER(freepin, VuruPin)
ITEM_FREER(freeindexitem, VuruIndexItem)
ITEM_FREER(freelog, VuruLog)
ITEM_FREER(freepartchainentry, VuruPartChainEntry)
ITEM_FREER(freenetmapentry, VuruNetMapEntry)
ITEM_FREER(freepinref, VuruPinRef)
ITEM_FREER(freecellmode, VuruCellMode)
ITEM_FREER(freetag, VuruTag)
ITEM_FREER(freeinstruction, VuruInstruction)
ITEM_FREER(freechaincell, VuruChainCell)
ITEM_FREER(freecapturestatus, VuruCaptureStatus)
ITEM_FREER(freebitl, VuruBitl)
ITEM_FREER(freebitloperand, VuruBitlOperand)
ITEM_FREER(freeboard, VuruBoard)
ITEM_FREER(freecomponent, VuruComponent)

/* A new list holding item (freed when the list cannot be made). */
static VuruList *startlist(void *item, uint32_t step, FreeItem freeItem)
{
    VuruList *list = mklist(CTX, item, step);
    if (!list)
        freeItem(CTX, item);
    return list;
}

/* A new list holding item even when item is null ("-" in a list of cell values). */
static VuruList *startlistwithnull(void *item, FreeItem freeItem)
{
    VuruList *list = mklist(CTX, NULL, 1);
    if (list && !vuru_list_append(CTX, &list, item, freeItem)) {
        freelist(CTX, list);
        return NULL;
    }
    if (!list)
        freeItem(CTX, item);
    return list;
}

/* Appends to the list on the stack; on failure the item is freed and the list stays there. */
#define EXTEND(result, list, item, freeItem) \
    do { \
        if (!vuru_list_append(CTX, &(list), (item), (freeItem))) \
            YYABORT; \
        (result) = TAKE(list); \
    } while (0)

/* The text of an integer token (its record is freed). */
static char *numbertext(VuruNumber *number)
{
    char *text = number->text;
    VuruPool_Free(CTX, number);
    return text;
}

static int32_t numbervalue(VuruNumber *number)
{
    const int32_t value = number->value;
    VuruPool_Free(CTX, number->text);
    VuruPool_Free(CTX, number);
    return value;
}

/* An integer token as a context-allocated double. */
static double *numberreal(VuruNumber *number)
{
    double *real = (double *)VuruPool_Alloc(CTX, (int32_t)sizeof(double));
    if (real)
        *real = (double)number->value;
    VuruPool_Free(CTX, number->text);
    VuruPool_Free(CTX, number);
    return real;
}

static VuruStatement *blockstatement(uint32_t kind, void *value)
{
    return mkstatement(CTX, kind, value);
}

/* A statement whose value is a name (board TAP lines). */
static VuruStatement *tapstatement(uint32_t signal, char *name)
{
    VuruStatement *statement = mkstatement(CTX, 0, NULL);
    if (!statement) {
        VuruPool_Free(CTX, name);
        return NULL;
    }
    statement->kind = signal;
    statement->value.pointer = name;
    return statement;
}

static VuruRange *newrange(double *minimum, double *typical, double *maximum)
{
    VuruRange *range = (VuruRange *)VuruPool_Alloc(CTX, (int32_t)sizeof(VuruRange));
    if (!range) {
        VuruPool_Free(CTX, minimum);
        VuruPool_Free(CTX, typical);
        VuruPool_Free(CTX, maximum);
        return NULL;
    }
    range->minimum = minimum;
    range->typical = typical;
    range->maximum = maximum;
    return range;
}

static void droprange(EngineContext *context, VuruRange *range)
{
    freerange(context, range);
    VuruPool_Free(context, range);
}

/* A repeated statement replaces the earlier values. */
static void setrange(VuruRange *field, VuruRange *range)
{
    freerange(CTX, field);
    *field = *range;
    VuruPool_Free(CTX, range);
}

static void setpair(double **first, double **second, VuruRange *range)
{
    VuruPool_Free(CTX, *first);
    VuruPool_Free(CTX, *second);
    *first = range->minimum;
    *second = range->typical;
    VuruPool_Free(CTX, range);
}

static void setreal(double **field, double *value)
{
    VuruPool_Free(CTX, *field);
    *field = value;
}

/* The bits pieces of a data element joined into one text, in one pass. */
static char *joinpieces(VuruList *pieces)
{
    size_t length = 0;
    for (int32_t i = 0; i < pieces->count; ++i)
        length += strlen((const char *)pieces->items[i]);
    char *text = NULL;
    if (length + 1 <= (size_t)INT32_MAX)
        text = (char *)VuruPool_Alloc(CTX, (int32_t)(length + 1));
    else
        EngineContext_OutOfMemory(CTX);
    if (text) {
        size_t at = 0;
        for (int32_t i = 0; i < pieces->count; ++i) {
            const size_t piece = strlen((const char *)pieces->items[i]);
            memcpy(text + at, pieces->items[i], piece);
            at += piece;
        }
        text[at] = '\0';
    }
    freetextlist(CTX, pieces);
    return text;
}

static void freebitllist(EngineContext *context, VuruList *list)
{
    if (!list)
        return;
    for (int32_t i = list->count; i > 0; --i)
        freebitl(context, (VuruBitl *)list->items[i - 1]);
    vuru_list_release(context, list);
}

static VuruCaptureStatus *mkcapturestatus(char *value, char *description)
{
    VuruCaptureStatus *status = (VuruCaptureStatus *)mkpair(CTX, value, description);
    if (!status) {
        VuruPool_Free(CTX, value);
        VuruPool_Free(CTX, description);
    }
    return status;
}

static VuruParallelGroup *mkparallelgroup(char *name, VuruList *pins)
{
    VuruParallelGroup *group = (VuruParallelGroup *)mkpair(CTX, name, pins);
    if (!group) {
        VuruPool_Free(CTX, name);
        freepinreflist(CTX, pins);
    }
    return group;
}

static VuruSequence *mksequence(char *name, VuruList *instructions)
{
    VuruSequence *sequence = mknamedlist(CTX, name, instructions);
    if (!sequence) {
        VuruPool_Free(CTX, name);
        freebitllist(CTX, instructions);
    }
    return sequence;
}

static VuruSequence *mkbusname(char *name, VuruList *indices)
{
    VuruSequence *bus = mknamedlist(CTX, name, indices);
    if (!bus) {
        VuruPool_Free(CTX, name);
        freeindexlist(CTX, indices);
    }
    return bus;
}

static void freebusname(EngineContext *context, VuruSequence *bus)
{
    if (!bus)
        return;
    VuruPool_Free(context, bus->name);
    freeindexlist(context, bus->instructions);
    VuruPool_Free(context, bus);
}

static void freelist_of(EngineContext *context, VuruList *list, FreeItem freeItem)
{
    if (!list)
        return;
    for (int32_t i = list->count; i > 0; --i)
        freeItem(context, list->items[i - 1]);
    vuru_list_release(context, list);
}

static void freenumber(EngineContext *context, VuruNumber *number)
{
    if (!number)
        return;
    VuruPool_Free(context, number->text);
    VuruPool_Free(context, number);
}

int yylex(void);
void yyerror(const char *message);
%}

%union {
    char *text;
    VuruNumber *number;
    double *real;
    int32_t integer;
    VuruRange *range;
    VuruStatement *statement;   /* a block statement */
    VuruStatement *tapstatement; /* a board TAP line */
    VuruStatement *signal;      /* a signal list of a serial group */
    VuruList *statements;       /* of block statements */
    VuruList *tapstatements;    /* of board TAP lines */
    VuruList *texts;
    VuruList *pins;
    VuruList *indices;
    VuruList *logs;
    VuruList *partentries;
    VuruList *netentries;
    VuruList *pinrefs;
    VuruList *modes;
    VuruList *tags;
    VuruList *instructions;
    VuruList *chaincells;
    VuruList *statuses;
    VuruList *bitls;
    VuruList *operands;
    VuruHeader *header;
    VuruLog *log;
    VuruBoard *board;
    VuruComponent *component;
    VuruBoardChain *boardchain;
    VuruPartChainEntry *partentry;
    VuruNetMapEntry *netentry;
    VuruPin *pin;
    VuruSequence *bus;
    VuruPinRef *pinref;
    VuruIndexItem *index;
    VuruCell *cell;
    VuruCellMode *mode;
    VuruTag *tag;
    VuruInstructionRegister *ireg;
    VuruBoundaryScanRegister *bsreg;
    VuruBypassRegister *bypreg;
    VuruIdRegister *idreg;
    VuruDataRegister *datareg;
    VuruBistRegister *bistreg;
    VuruInstruction *instruction;
    VuruChainCell *chaincell;
    VuruCapture *capture;
    VuruCaptureStatus *status;
    VuruSequence *sequence;
    VuruBitl *bitl;
    VuruBitlOperand *operand;
    VuruPpa *ppa;
    VuruPpaItem *ppaitem;
    VuruSerialGroup *serial;
    VuruParallelGroup *parallel;
    VuruPinFamily *pinfamily;
    VuruGlobalFamily *globalfamily;
}

%destructor { VuruPool_Free(CTX, $$); } <text> <real>
%destructor { freenumber(CTX, $$); } <number>
%destructor { droprange(CTX, $$); } <range>
%destructor { freestatement(CTX, $$); } <statement>
%destructor { freetapstatement(CTX, $$); } <tapstatement>
%destructor { freesignalstatement(CTX, $$); } <signal>
%destructor { freestatementlist(CTX, $$); } <statements>
%destructor { freetapstatementlist(CTX, $$); } <tapstatements>
%destructor { freetextlist(CTX, $$); } <texts>
%destructor { freepinlist(CTX, $$); } <pins>
%destructor { freeindexlist(CTX, $$); } <indices>
%destructor { freelist_of(CTX, $$, freelog_item); } <logs>
%destructor { freelist_of(CTX, $$, freepartchainentry_item); } <partentries>
%destructor { freenetmap(CTX, $$); } <netentries>
%destructor { freepinreflist(CTX, $$); } <pinrefs>
%destructor { freecellmodelist(CTX, $$); } <modes>
%destructor { freetaglist(CTX, $$); } <tags>
%destructor { freeinstructionlist(CTX, $$); } <instructions>
%destructor { freechaincelllist(CTX, $$); } <chaincells>
%destructor { freecapturestatuslist(CTX, $$); } <statuses>
%destructor { freebitllist(CTX, $$); } <bitls>
%destructor { freebitloperandlist(CTX, $$); } <operands>
%destructor { freeheader(CTX, $$); } <header>
%destructor { freelog(CTX, $$); } <log>
%destructor { freeboard(CTX, $$); } <board>
%destructor { freecomponent(CTX, $$); } <component>
%destructor { freeboardchain(CTX, $$); } <boardchain>
%destructor { freepartchainentry(CTX, $$); } <partentry>
%destructor { freenetmapentry(CTX, $$); } <netentry>
%destructor { freepin(CTX, $$); } <pin>
%destructor { freebusname(CTX, $$); } <bus>
%destructor { freepinref(CTX, $$); } <pinref>
%destructor { freeindexitem(CTX, $$); } <index>
%destructor { freecell(CTX, $$); } <cell>
%destructor { freecellmode(CTX, $$); } <mode>
%destructor { freetag(CTX, $$); } <tag>
%destructor { freeinstructionregister(CTX, $$); } <ireg>
%destructor { freebsregister(CTX, $$); } <bsreg>
%destructor { freebypassregister(CTX, $$); } <bypreg>
%destructor { freeidregister(CTX, $$); } <idreg>
%destructor { freedataregister(CTX, $$); } <datareg>
%destructor { freebistregister(CTX, $$); } <bistreg>
%destructor { freeinstruction(CTX, $$); } <instruction>
%destructor { freechaincell(CTX, $$); } <chaincell>
%destructor { freecapture(CTX, $$); } <capture>
%destructor { freecapturestatus(CTX, $$); } <status>
%destructor { freesequence(CTX, $$); } <sequence>
%destructor { freebitl(CTX, $$); } <bitl>
%destructor { freebitloperand(CTX, $$); } <operand>
%destructor { freeppa(CTX, $$); } <ppa>
%destructor { freeppaitem(CTX, $$); } <ppaitem>
%destructor { freeserialgroup(CTX, $$); } <serial>
%destructor { freeparallelgroup(CTX, $$); } <parallel>
%destructor { freepinfamily(CTX, $$); } <pinfamily>
%destructor { freeglobalfamily(CTX, $$); } <globalfamily>

/* Keywords (one token for the spellings that are one keyword, see vurulexer.c). */
%token K_BPV K_CMT K_CNF K_DRS K_ITP K_PPA K_RST K_TAP K_WTN K_ALTERED_REGISTERS K_BIST_REGISTER
%token K_BOARD K_BOARD_LEVEL_CHAIN K_BOARD_LEVEL_TAP K_BOUNDARY_SCAN_REGISTER K_BYPASS K_BYPASS_REGISTER
%token K_CAPTURE K_CAPTURE_STATUS_LIST K_CELL K_CHAIN_LIST K_CHANGE_LOG K_CLAMP K_CLOCK K_CLOCK_FREQUENCY
%token K_COMPONENT K_CONCATENATION K_COVERAGE K_CREATION_LOG K_DATA_INPUTS K_DATA_OUTPUTS K_DATA_REGISTER
%token K_DATA_SELECT K_VURU K_VURU_HEADER K_END K_EXTERNAL K_EXTEST K_GLOBAL_FAMILY K_GND K_HIGHZ K_HIZ
%token K_HOLD_TIME K_IDCODE K_IDENTIFICATION_REGISTER K_IEEE_1149_1_1990 K_ILLEGAL_VECTORS K_IN
%token K_INIT_UPDATE K_INPUT_CURRENT K_INPUT_VOLTAGE K_INSTRUCTION_LIST K_INSTRUCTION_REGISTER K_INTERNAL
%token K_INTEST K_IO K_IOZ K_JTAG_V2_0 K_LENGTH K_MANUFACTURER_IDCODE K_MIN_DURATION K_MODE_LIST K_NC
%token K_NETLIST_MAP K_NO K_OUT K_OUTPUT_CURRENT K_OUTPUT_VOLTAGE K_OUTZ K_P K_PARALLEL_OUTPUTS
%token K_PARTNUMBER_IDCODE K_PART_CHAIN K_PIN_LIST K_PIN_FAMILY K_PRELOAD K_PRIVATE K_PURPOSE K_PWR
%token K_R0 K_R1 K_R2 K_R3 K_RUNBIST K_SAMPLE K_SAMPLE_PRELOAD K_SELECT K_SETUP_TIME K_SI K_STANDARD K_T
%token K_TCK K_TCK_STOP_AT_ONE K_TDI K_TDO K_TEMPERATURE_RANGE K_TEST_FREQUENCY K_TEST_SEQUENCE K_TMS
%token K_TPHL K_TPLH K_TRST K_UNKNOWN K_UPDATE K_USERCODE K_USERCODE_REGISTER K_VCC_VOLTAGE
%token K_VERSION_IDCODE K_WHITESPACE K_Z K_YES K_FLASH

%token <text> V_NAME V_STRING
%token <number> V_INTEGER
%token <real> V_REAL

%type <text> name optname pinnumber nitem value cvalue svalue cstring select pelem piece tapname
%type <integer> stdname standard pintype cinteger cyesno tapsig0 tapsig
%type <real> number cnumber nd
%type <range> cnd3 cnd2
%type <statement> bstmt cstmt cellstmt regstmt
%type <tapstatement> tapline
%type <signal> siglist
%type <statements> bstmts cstmts cellstmts regstmts
%type <tapstatements> taplines boardtap
%type <texts> namelist cnamelist nitems plist pelems regs bits
%type <pins> pins pinlist
%type <indices> indexitems pinnumbers pinrest
%type <index> indexitem pinnumberitem
%type <logs> changelogs
%type <partentries> chainentries partchain
%type <netentries> maplines netlistmap
%type <pinrefs> pinrefs
%type <modes> modes
%type <tags> outputs cellvalues
%type <instructions> instrlines
%type <chaincells> chainlines
%type <statuses> statlines capturestatus
%type <bitls> bitls
%type <operands> rstelems wtnelems dataelems
%type <header> header
%type <log> creationlog logbody
%type <board> board
%type <component> component
%type <boardchain> boardchain
%type <partentry> pcline
%type <netentry> mapline
%type <pin> pindef
%type <pinref> pinref clockref cclock
%type <cell> cell
%type <mode> modeline
%type <tag> mode cellvalue capture instr
%type <ireg> ireg
%type <bsreg> bsreg
%type <bypreg> bypreg
%type <idreg> idreg
%type <datareg> datareg
%type <bistreg> bistreg
%type <instruction> instrline
%type <chaincell> chainline
%type <status> statline
%type <sequence> sequence illegal
%type <bitl> bitl
%type <operand> rstelem wtnelem dataelem
%type <ppa> ppaoperand
%type <ppaitem> ppaelem
%type <serial> serial siglists
%type <parallel> parallel
%type <pinfamily> pinfamily
%type <globalfamily> globalfamily

%start file

%%

/* ---- File ---- */

file
    : /* empty */
    | K_VURU blocks K_END K_VURU
    | error { DETAIL("File must start with VURU and end with END VURU"); }
    ;

blocks
    : block
    | blocks block
    | error { DETAIL("Board, component, technology, header or END VURU expected"); }
    | blocks error { DETAIL("Board, component, technology, header or END VURU expected"); }
    ;

block
    : board { NEED(vuru_list_append(CTX, &vuruTree.boards, TAKE($1), freeboard_item)); }
    | component { NEED(vuru_list_append(CTX, &vuruTree.components, TAKE($1), freecomponent_item)); }
    | pinfamily { NEED(vuru_tree_add_pinfamily(CTX, TAKE($1))); }
    | header
        {
            VuruHeader *header = TAKE($1);
            freeheader(CTX, vuruTree.header);
            vuruTree.header = header;
            if (header->creationLog)
                NEED(vuru_set_current_reference(CTX, header->creationLog->reason));
        }
    ;

/* The empty rule that turns name mode on for the next token. */
nm
    : /* empty */ { NAMEMODE(); }
    ;

name
    : V_NAME { $$ = TAKE($1); }
    | V_STRING { $$ = TAKE($1); }
    ;

optname
    : name { $$ = TAKE($1); }
    | '-' { $$ = NULL; }
    ;

/* ---- Values ---- */

value
    : V_INTEGER { $$ = numbertext(TAKE($1)); }
    | V_STRING { $$ = TAKE($1); }
    | error { DETAIL("Only an integer value or a double-quoted string is allowed"); }
    ;

cvalue
    : value { $$ = TAKE($1); }
    | ':' value { $$ = TAKE($2); }
    ;

/* A value at the start of a line, where the list of lines has the error form. */
svalue
    : V_INTEGER { $$ = numbertext(TAKE($1)); }
    | V_STRING { $$ = TAKE($1); }
    ;

cstring
    : V_STRING { $$ = TAKE($1); }
    | ':' V_STRING { $$ = TAKE($2); }
    ;

cinteger
    : V_INTEGER { $$ = numbervalue(TAKE($1)); }
    | ':' V_INTEGER { $$ = numbervalue(TAKE($2)); }
    ;

cyesno
    : K_YES { $$ = 1; }
    | K_NO { $$ = 0; }
    | ':' K_YES { $$ = 1; }
    | ':' K_NO { $$ = 0; }
    ;

number
    : V_REAL { $$ = TAKE($1); }
    | V_INTEGER { NEED($$ = numberreal(TAKE($1))); }
    | error { DETAIL("Float or integer expected"); }
    ;

cnumber
    : number { $$ = TAKE($1); }
    | ':' number { $$ = TAKE($2); }
    ;

nd
    : V_REAL { $$ = TAKE($1); }
    | V_INTEGER { NEED($$ = numberreal(TAKE($1))); }
    | '-' { $$ = NULL; }
    | error { DETAIL("Float or integer or dash expected"); }
    ;

cnd3
    : nd nd nd { NEED($$ = newrange(TAKE($1), TAKE($2), TAKE($3))); }
    | ':' nd nd nd { NEED($$ = newrange(TAKE($2), TAKE($3), TAKE($4))); }
    ;

cnd2
    : nd nd { NEED($$ = newrange(TAKE($1), TAKE($2), NULL)); }
    | ':' nd nd { NEED($$ = newrange(TAKE($2), TAKE($3), NULL)); }
    ;

/* A name list: one item, or items in brackets separated by commas or not; every item a label. */
cnamelist
    : nm namelist { $$ = TAKE($2); }
    | nm ':' nm namelist { $$ = TAKE($4); }
    ;

namelist
    : nitem { NEED($$ = startlist(TAKE($1), 1, freetext_item)); }
    | '[' nm nitems ']' { $$ = TAKE($3); }
    ;

nitems
    : nitem nm { NEED($$ = startlist(TAKE($1), 1, freetext_item)); }
    | nitems nitem nm { EXTEND($$, $1, TAKE($2), freetext_item); }
    | nitems ',' nm nitem nm { EXTEND($$, $1, TAKE($4), freetext_item); }
    ;

nitem
    : name { $$ = TAKE($1); }
    | V_INTEGER { $$ = numbertext(TAKE($1)); }
    ;

indexitems
    : indexitem { NEED($$ = startlist(TAKE($1), 1, freeindexitem_item)); }
    | indexitems ',' indexitem { EXTEND($$, $1, TAKE($3), freeindexitem_item); }
    ;

indexitem
    : V_INTEGER { NEED($$ = mkindexitem(CTX, VuruIndex_Integer, numbervalue(TAKE($1)), 0, NULL)); }
    | V_INTEGER ':' V_INTEGER
        {
            const int32_t first = numbervalue(TAKE($1));
            NEED($$ = mkindexitem(CTX, VuruIndex_Range, first, numbervalue(TAKE($3)), NULL));
        }
    ;

/* A pin reference (its first word is a label where it stands); name mode is turned on again after
 * its name, for the word that follows. */
pinref
    : name nm pinrest
        {
            VuruList *indices = TAKE($3);
            NEED($$ = mkpinref(CTX, TAKE($1), indices, indices != NULL));
        }
    | V_INTEGER { NEED($$ = mkpinref(CTX, numbertext(TAKE($1)), NULL, 0)); }
    | '-' { NEED($$ = mkpinref(CTX, NULL, NULL, 0)); }
    ;

pinrest
    : /* empty */ { $$ = NULL; }
    | '(' indexitems ')' { $$ = TAKE($2); }
    ;

/* ---- Header ---- */

header
    : K_VURU_HEADER creationlog changelogs K_END K_VURU_HEADER
        { NEED($$ = mkheader(CTX, TAKE($2), TAKE($3))); }
    ;

creationlog
    : K_CREATION_LOG logbody { $$ = TAKE($2); }
    | error { DETAIL("CREATIONLOG expected"); }
    ;

changelogs
    : /* empty */ { NEED($$ = mklist(CTX, NULL, 1)); }
    | changelogs K_CHANGE_LOG logbody { EXTEND($$, $1, TAKE($3), freelog_item); }
    | changelogs error { DETAIL("CHANGELOG or END VURU_HEADER expected"); }
    ;

logbody
    : V_STRING V_STRING V_STRING V_STRING { NEED($$ = mklog(CTX, TAKE($1), TAKE($2), TAKE($3), TAKE($4))); }
    | ':' V_STRING V_STRING V_STRING V_STRING { NEED($$ = mklog(CTX, TAKE($2), TAKE($3), TAKE($4), TAKE($5))); }
    ;

/* ---- Boards ---- */

board
    : K_BOARD nm name bstmts K_END K_BOARD
        { NEED($$ = mkboard(CTX, TAKE($3), vuruCurrentReference, TAKE($4))); }
    ;

bstmts
    : bstmt { NEED($$ = startlist(TAKE($1), 1, freestatement_item)); }
    | bstmts bstmt { EXTEND($$, $1, TAKE($2), freestatement_item); }
    | error { DETAIL("Board section or END BOARD expected"); }
    | bstmts error { DETAIL("Board section or END BOARD expected"); }
    ;

bstmt
    : pinlist { NEED($$ = blockstatement(VuruStmt_PinList, TAKE($1))); }
    | header { NEED($$ = blockstatement(VuruStmt_Header, TAKE($1))); }
    | boardchain { NEED($$ = blockstatement(VuruStmt_BoardLevelChain, TAKE($1))); }
    | sequence { NEED($$ = blockstatement(VuruStmt_TestSequence, TAKE($1))); }
    | illegal { NEED($$ = blockstatement(VuruStmt_IllegalVectors, TAKE($1))); }
    | pinfamily { NEED($$ = blockstatement(VuruStmt_PinFamily, TAKE($1))); }
    | globalfamily { NEED($$ = blockstatement(VuruStmt_GlobalFamily, TAKE($1))); }
    | netlistmap { NEED($$ = blockstatement(VuruStmt_NetlistMap, TAKE($1))); }
    ;

boardchain
    : K_BOARD_LEVEL_CHAIN nm name boardtap partchain K_END K_BOARD_LEVEL_CHAIN
        { NEED($$ = mkboardchain(CTX, TAKE($3), TAKE($4), TAKE($5))); }
    ;

boardtap
    : K_BOARD_LEVEL_TAP taplines K_END K_BOARD_LEVEL_TAP { $$ = TAKE($2); }
    | error { DETAIL("Board tap expected"); }
    ;

/* The first TAP line has the list's error form in its place, each further line the signal's. */
taplines
    : tapsig0 nm name
        {
            VuruStatement *statement = tapstatement($1, TAKE($3));
            NEED(statement);
            NEED($$ = startlist(statement, 1, freetapstatement_item));
        }
    | taplines tapline { EXTEND($$, $1, TAKE($2), freetapstatement_item); }
    | error { DETAIL("TAP map error"); }
    ;

tapline
    : tapsig nm name { NEED($$ = tapstatement($1, TAKE($3))); }
    ;

tapsig
    : tapsig0 { $$ = $1; }
    | error { DETAIL("TDI, TDO, TMS, TCK or TRST expected"); }
    ;

tapsig0
    : K_TDI { $$ = VuruSignal_Tdi; }
    | K_TDO { $$ = VuruSignal_Tdo; }
    | K_TMS { $$ = VuruSignal_Tms; }
    | K_TCK { $$ = VuruSignal_Tck; }
    | K_TRST { $$ = VuruSignal_Trst; }
    ;

partchain
    : K_PART_CHAIN chainentries K_END K_PART_CHAIN { $$ = TAKE($2); }
    | error { DETAIL("Part chain expected"); }
    ;

chainentries
    : pcline { NEED($$ = startlist(TAKE($1), 1, freepartchainentry_item)); }
    | chainentries pcline { EXTEND($$, $1, TAKE($2), freepartchainentry_item); }
    | error { DETAIL("Chain element or END PART_CHAIN expected"); }
    | chainentries error { DETAIL("Chain element or END PART_CHAIN expected"); }
    ;

pcline
    : V_INTEGER nm name nm name nm name nm name nm optname
        {
            const int32_t position = numbervalue(TAKE($1));
            NEED($$ = mkpartchainentry(CTX, position, TAKE($3), TAKE($5), TAKE($7), TAKE($9), TAKE($11)));
        }
    ;

netlistmap
    : K_NETLIST_MAP maplines K_END K_NETLIST_MAP { $$ = TAKE($2); }
    ;

maplines
    : mapline { NEED($$ = startlist(TAKE($1), 1, freenetmapentry_item)); }
    | maplines mapline { EXTEND($$, $1, TAKE($2), freenetmapentry_item); }
    | error { DETAIL("Netlist map error - name expected"); }
    | maplines error { DETAIL("Netlist map error - name expected"); }
    ;

mapline
    : name nm pinref nm namelist { NEED($$ = mknetmapentry(CTX, TAKE($1), TAKE($3), TAKE($5))); }
    ;

/* ---- Components ---- */

component
    : K_COMPONENT nm name cstmts K_END K_COMPONENT
        { NEED($$ = mkcomponent(CTX, TAKE($3), vuruCurrentReference, TAKE($4))); }
    ;

cstmts
    : /* empty */ { $$ = NULL; }
    | cstmts cstmt
        {
            if ($1)
                EXTEND($$, $1, TAKE($2), freestatement_item);
            else
                NEED($$ = startlist(TAKE($2), 1, freestatement_item));
        }
    | cstmts error { DETAIL("Data section expected"); }
    ;

cstmt
    : pinlist { NEED($$ = blockstatement(VuruStmt_PinList, TAKE($1))); }
    | standard { NEED($$ = mkstatementvalue(CTX, VuruStmt_Standard, $1)); }
    | header { NEED($$ = blockstatement(VuruStmt_Header, TAKE($1))); }
    | cell { NEED($$ = blockstatement(VuruStmt_Cell, TAKE($1))); }
    | ireg { NEED($$ = blockstatement(VuruStmt_InstructionRegister, TAKE($1))); }
    | bsreg { NEED($$ = blockstatement(VuruStmt_BoundaryScanRegister, TAKE($1))); }
    | bypreg { NEED($$ = blockstatement(VuruStmt_BypassRegister, TAKE($1))); }
    | idreg { NEED($$ = blockstatement(VuruStmt_IdentificationRegister, TAKE($1))); }
    | K_USERCODE_REGISTER nm name regstmts K_END K_USERCODE_REGISTER
        {
            VuruIdRegister *reg = mkidregister(CTX, TAKE($3), TAKE($4));
            NEED(reg);
            NEED($$ = blockstatement(VuruStmt_UsercodeRegister, reg));
        }
    | bistreg { NEED($$ = blockstatement(VuruStmt_BistRegister, TAKE($1))); }
    | datareg { NEED($$ = blockstatement(VuruStmt_DataRegister, TAKE($1))); }
    | sequence { NEED($$ = blockstatement(VuruStmt_TestSequence, TAKE($1))); }
    | illegal { NEED($$ = blockstatement(VuruStmt_IllegalVectors, TAKE($1))); }
    | pinfamily { NEED($$ = blockstatement(VuruStmt_PinFamily, TAKE($1))); }
    | globalfamily { NEED($$ = blockstatement(VuruStmt_GlobalFamily, TAKE($1))); }
    ;

standard
    : K_STANDARD stdname { $$ = $2; }
    | K_STANDARD ':' stdname { $$ = $3; }
    ;

stdname
    : K_IEEE_1149_1_1990 { $$ = VuruStandard_Ieee1149_1_1990; }
    | K_JTAG_V2_0 { $$ = VuruStandard_JtagV2_0; }
    | K_UNKNOWN { $$ = VuruStandard_Unknown; }
    | error { DETAIL("Standard name expected"); }
    ;

/* ---- Pins ---- */

pinlist
    : K_PIN_LIST nm pins K_END K_PIN_LIST { $$ = TAKE($3); }
    ;

pins
    : pindef nm { NEED($$ = startlist(TAKE($1), 1, freepin_item)); }
    | pins pindef nm { EXTEND($$, $1, TAKE($2), freepin_item); }
    | error { DETAIL("Pin definition or END PIN_LIST expected"); }
    | pins error { DETAIL("Pin definition or END PIN_LIST expected"); }
    ;

pindef
    : pinnumber nm optname pintype nm optname { NEED($$ = mkpin(CTX, TAKE($1), TAKE($3), $4, TAKE($6))); }
    | '(' pinnumbers ')' nm name '(' indexitems ')' pintype nm optname
        {
            VuruSequence *bus = mkbusname(TAKE($5), TAKE($7));
            NEED(bus);
            NEED($$ = mkbuspin(CTX, TAKE($2), bus, $9, TAKE($11)));
        }
    ;

pinnumber
    : name { $$ = TAKE($1); }
    | V_INTEGER { $$ = numbertext(TAKE($1)); }
    ;

pinnumbers
    : pinnumberitem { NEED($$ = startlist(TAKE($1), 1, freeindexitem_item)); }
    | pinnumbers ',' pinnumberitem { EXTEND($$, $1, TAKE($3), freeindexitem_item); }
    ;

pinnumberitem
    : name { NEED($$ = mkindexitem(CTX, VuruIndex_Name, 0, 0, TAKE($1))); }
    | indexitem { $$ = TAKE($1); }
    ;

pintype
    : K_IN { $$ = VuruPin_In; }
    | K_OUT { $$ = VuruPin_Out; }
    | K_OUTZ { $$ = VuruPin_Outz; }
    | K_IO { $$ = VuruPin_Io; }
    | K_IOZ { $$ = VuruPin_Ioz; }
    | K_NC { $$ = VuruPin_Nc; }
    | K_PWR { $$ = VuruPin_Pwr; }
    | K_GND { $$ = VuruPin_Gnd; }
    | K_TMS { $$ = VuruPin_Tms; }
    | K_TDI { $$ = VuruPin_Tdi; }
    | K_TDO { $$ = VuruPin_Tdo; }
    | K_TCK { $$ = VuruPin_Tck; }
    | K_TRST { $$ = VuruPin_Trst; }
    | error { DETAIL("Unknown pin type"); }
    ;

/* ---- Cells ---- */

cell
    : K_CELL nm name cellstmts K_END K_CELL { NEED($$ = mkcell(CTX, TAKE($3), TAKE($4))); }
    ;

cellstmts
    : cellstmt { NEED($$ = startlist(TAKE($1), 1, freestatement_item)); }
    | cellstmts cellstmt { EXTEND($$, $1, TAKE($2), freestatement_item); }
    | error { DETAIL("Cell specification error"); }
    | cellstmts error { DETAIL("Cell specification error"); }
    ;

cellstmt
    : K_INIT_UPDATE cvalue { NEED($$ = blockstatement(VuruStmt_InitUpdate, TAKE($2))); }
    | K_DATA_INPUTS cnamelist { NEED($$ = blockstatement(VuruStmt_DataInputs, TAKE($2))); }
    | K_DATA_OUTPUTS cnamelist { NEED($$ = blockstatement(VuruStmt_DataOutputs, TAKE($2))); }
    | K_DATA_SELECT cnamelist { NEED($$ = blockstatement(VuruStmt_DataSelect, TAKE($2))); }
    | K_MODE_LIST modes K_END K_MODE_LIST { NEED($$ = blockstatement(VuruStmt_ModeList, TAKE($2))); }
    ;

modes
    : /* empty */ { NEED($$ = mklist(CTX, NULL, 1)); }
    | modes modeline { EXTEND($$, $1, TAKE($2), freecellmode_item); }
    | modes error { DETAIL("Mode element expected"); }
    ;

modeline
    : mode select capture outputs { NEED($$ = mkcellmode(CTX, TAKE($1), TAKE($2), TAKE($3), TAKE($4))); }
    ;

mode
    : K_INTERNAL { NEED($$ = mktag(CTX, VuruMode_Internal, NULL)); }
    | K_EXTERNAL { NEED($$ = mktag(CTX, VuruMode_External, NULL)); }
    | K_SAMPLE { NEED($$ = mktag(CTX, VuruMode_Sample, NULL)); }
    | K_PRIVATE { NEED($$ = mktag(CTX, VuruMode_Private, NULL)); }
    | K_HIGHZ { NEED($$ = mktag(CTX, VuruMode_Highz, NULL)); }
    | K_HIZ { NEED($$ = mktag(CTX, VuruMode_Hiz, NULL)); }
    | '-' { NEED($$ = mktag(CTX, VuruMode_None, NULL)); }
    | name { NEED($$ = mktag(CTX, VuruMode_User, TAKE($1))); }
    ;

select
    : '-' { $$ = NULL; }
    | K_SELECT cvalue { $$ = TAKE($2); }
    | value { $$ = TAKE($1); }
    ;

capture
    : cellvalue { $$ = TAKE($1); }
    ;

outputs
    : cellvalue { NEED($$ = startlistwithnull(TAKE($1), freetag_item)); }
    | '[' cellvalues ']' { $$ = TAKE($2); }
    ;

cellvalues
    : cellvalue { NEED($$ = startlistwithnull(TAKE($1), freetag_item)); }
    | cellvalues cellvalue { EXTEND($$, $1, TAKE($2), freetag_item); }
    ;

/* A cell value; "-" is no tag. */
cellvalue
    : name { NEED($$ = mktag(CTX, VuruValue_Name, TAKE($1))); }
    | K_UPDATE { NEED($$ = mktag(CTX, VuruValue_Upd, NULL)); }
    | V_INTEGER { NEED($$ = mktag(CTX, VuruValue_Number, numbertext(TAKE($1)))); }
    | K_SI { NEED($$ = mktag(CTX, VuruValue_Si, NULL)); }
    | K_Z { NEED($$ = mktag(CTX, VuruValue_Z, NULL)); }
    | '-' { $$ = NULL; }
    ;

/* ---- Registers ---- */

ireg
    : K_INSTRUCTION_REGISTER nm name regstmts K_END K_INSTRUCTION_REGISTER
        { NEED($$ = mkinstructionregister(CTX, TAKE($3), TAKE($4))); }
    ;

bsreg
    : K_BOUNDARY_SCAN_REGISTER nm name regstmts K_END K_BOUNDARY_SCAN_REGISTER
        { NEED($$ = mkbsregister(CTX, TAKE($3), TAKE($4))); }
    ;

bypreg
    : K_BYPASS_REGISTER nm name regstmts K_END K_BYPASS_REGISTER
        { NEED($$ = mkbypassregister(CTX, TAKE($3), TAKE($4))); }
    ;

idreg
    : K_IDENTIFICATION_REGISTER nm name regstmts K_END K_IDENTIFICATION_REGISTER
        { NEED($$ = mkidregister(CTX, TAKE($3), TAKE($4))); }
    ;

bistreg
    : K_BIST_REGISTER nm name regstmts K_END K_BIST_REGISTER
        { NEED($$ = mkbistregister(CTX, TAKE($3), TAKE($4))); }
    ;

datareg
    : K_DATA_REGISTER nm name regstmts K_END K_DATA_REGISTER
        { NEED($$ = mkdataregister(CTX, TAKE($3), TAKE($4))); }
    ;

regstmts
    : regstmt { NEED($$ = startlist(TAKE($1), 1, freestatement_item)); }
    | regstmts regstmt { EXTEND($$, $1, TAKE($2), freestatement_item); }
    | error { DETAIL("Register section expected"); }
    | regstmts error { DETAIL("Register section expected"); }
    ;

regstmt
    : K_PURPOSE cstring { NEED($$ = blockstatement(VuruStmt_Purpose, TAKE($2))); }
    | K_LENGTH cinteger { NEED($$ = mkstatementvalue(CTX, VuruStmt_Length, $2)); }
    | K_CAPTURE cvalue
        {
            VuruCapture *capture = mkcapture(CTX, TAKE($2), NULL);
            NEED(capture);
            NEED($$ = blockstatement(VuruStmt_Capture, capture));
        }
    | K_CAPTURE cvalue capturestatus
        {
            VuruCapture *capture = mkcapture(CTX, TAKE($2), TAKE($3));
            NEED(capture);
            NEED($$ = blockstatement(VuruStmt_Capture, capture));
        }
    | K_INSTRUCTION_LIST instrlines K_END K_INSTRUCTION_LIST
        { NEED($$ = blockstatement(VuruStmt_InstructionList, TAKE($2))); }
    | K_CHAIN_LIST chainlines K_END K_CHAIN_LIST { NEED($$ = blockstatement(VuruStmt_ChainList, TAKE($2))); }
    | K_MANUFACTURER_IDCODE cvalue { NEED($$ = blockstatement(VuruStmt_ManufacturerIdcode, TAKE($2))); }
    | K_PARTNUMBER_IDCODE cvalue { NEED($$ = blockstatement(VuruStmt_PartnumberIdcode, TAKE($2))); }
    | K_VERSION_IDCODE cvalue { NEED($$ = blockstatement(VuruStmt_VersionIdcode, TAKE($2))); }
    | K_CONCATENATION cnamelist { NEED($$ = blockstatement(VuruStmt_Concatenation, TAKE($2))); }
    | K_PRELOAD nm name cvalue
        {
            VuruPreload *preload = mkpreload(CTX, TAKE($3), TAKE($4));
            NEED(preload);
            NEED($$ = blockstatement(VuruStmt_Preload, preload));
        }
    | K_COVERAGE cnumber { NEED($$ = blockstatement(VuruStmt_Coverage, TAKE($2))); }
    | K_CLOCK cclock { NEED($$ = blockstatement(VuruStmt_Clock, TAKE($2))); }
    | K_MIN_DURATION cnumber { NEED($$ = blockstatement(VuruStmt_MinDuration, TAKE($2))); }
    | K_ALTERED_REGISTERS cnamelist { NEED($$ = blockstatement(VuruStmt_AlteredRegisters, TAKE($2))); }
    | K_PARALLEL_OUTPUTS cyesno { NEED($$ = mkstatementvalue(CTX, VuruStmt_ParallelOutputs, $2)); }
    ;

capturestatus
    : K_CAPTURE_STATUS_LIST statlines K_END K_CAPTURE_STATUS_LIST { $$ = TAKE($2); }
    ;

statlines
    : statline { NEED($$ = startlist(TAKE($1), 1, freecapturestatus_item)); }
    | statlines statline { EXTEND($$, $1, TAKE($2), freecapturestatus_item); }
    | error { DETAIL("Capture status list expected"); }
    | statlines error { DETAIL("Capture status list expected"); }
    ;

statline
    : svalue cstring { NEED($$ = mkcapturestatus(TAKE($1), TAKE($2))); }
    ;

/* The clock pin reference: its words are read as they come, and name mode is off after it. */
cclock
    : clockref { $$ = TAKE($1); }
    | ':' clockref { $$ = TAKE($2); }
    ;

clockref
    : name { NEED($$ = mkpinref(CTX, TAKE($1), NULL, 0)); }
    | name '(' indexitems ')' { NEED($$ = mkpinref(CTX, TAKE($1), TAKE($3), 1)); }
    | V_INTEGER { NEED($$ = mkpinref(CTX, numbertext(TAKE($1)), NULL, 0)); }
    | '-' { NEED($$ = mkpinref(CTX, NULL, NULL, 0)); }
    ;

instrlines
    : instrline { NEED($$ = startlist(TAKE($1), 1, freeinstruction_item)); }
    | instrlines instrline { EXTEND($$, $1, TAKE($2), freeinstruction_item); }
    | error { DETAIL("Instruction specification error"); }
    | instrlines error { DETAIL("Instruction specification error"); }
    ;

instrline
    : instr value nm optname mode nm regs
        { NEED($$ = mkinstruction(CTX, TAKE($1), TAKE($2), TAKE($4), TAKE($5), TAKE($7))); }
    ;

instr
    : K_EXTEST { NEED($$ = mktag(CTX, VuruInstr_Extest, NULL)); }
    | K_BYPASS { NEED($$ = mktag(CTX, VuruInstr_Bypass, NULL)); }
    | K_SAMPLE_PRELOAD { NEED($$ = mktag(CTX, VuruInstr_SamplePreload, NULL)); }
    | K_PRELOAD { NEED($$ = mktag(CTX, VuruInstr_SamplePreload, NULL)); }
    | K_INTEST { NEED($$ = mktag(CTX, VuruInstr_Intest, NULL)); }
    | K_RUNBIST { NEED($$ = mktag(CTX, VuruInstr_Runbist, NULL)); }
    | K_IDCODE { NEED($$ = mktag(CTX, VuruInstr_Idcode, NULL)); }
    | K_USERCODE { NEED($$ = mktag(CTX, VuruInstr_Usercode, NULL)); }
    | K_CLAMP { NEED($$ = mktag(CTX, VuruInstr_Clamp, NULL)); }
    | K_HIGHZ { NEED($$ = mktag(CTX, VuruInstr_Highz, NULL)); }
    | K_SAMPLE
        {
            char *text = VuruPool_StrDup(CTX, "SAMPLE");
            NEED(text);
            NEED($$ = mktag(CTX, VuruInstr_User, text));
        }
    | K_HIZ
        {
            char *text = VuruPool_StrDup(CTX, "HIZ");
            NEED(text);
            NEED($$ = mktag(CTX, VuruInstr_User, text));
        }
    | name { NEED($$ = mktag(CTX, VuruInstr_User, TAKE($1))); }
    ;

regs
    : namelist { $$ = TAKE($1); }
    | '-' { NEED($$ = mklist(CTX, NULL, 1)); }
    ;

chainlines
    : chainline { NEED($$ = startlist(TAKE($1), 1, freechaincell_item)); }
    | chainlines chainline { EXTEND($$, $1, TAKE($2), freechaincell_item); }
    | error { DETAIL("Chain element expected"); }
    | chainlines error { DETAIL("Chain element expected"); }
    ;

chainline
    : V_INTEGER nm name nm pinref nm plist nm plist nm plist nm plist nm plist
        {
            const int32_t position = numbervalue(TAKE($1));
            NEED($$ = mkchaincell(CTX, position, TAKE($3), TAKE($5), TAKE($7), TAKE($9), TAKE($11), TAKE($13),
                                  TAKE($15)));
        }
    ;

/* A parameter list of a chain cell: one element, or elements side by side in brackets. */
plist
    : pelem { NEED($$ = startlist(TAKE($1), 1, freetext_item)); }
    | '[' nm pelems ']' { $$ = TAKE($3); }
    ;

pelems
    : pelem nm { NEED($$ = startlist(TAKE($1), 1, freetext_item)); }
    | pelems pelem nm { EXTEND($$, $1, TAKE($2), freetext_item); }
    | error { DETAIL("Pin name list expected"); }
    | pelems error { DETAIL("Pin name list expected"); }
    ;

pelem
    : V_INTEGER { $$ = numbertext(TAKE($1)); }
    | name { $$ = TAKE($1); }
    | '-' { NEED($$ = VuruPool_StrDup(CTX, "-")); }
    ;

/* ---- Sequences ---- */

sequence
    : K_TEST_SEQUENCE nm name bitls K_END K_TEST_SEQUENCE { NEED($$ = mksequence(TAKE($3), TAKE($4))); }
    ;

illegal
    : K_ILLEGAL_VECTORS nm name bitls K_END K_ILLEGAL_VECTORS { NEED($$ = mksequence(TAKE($3), TAKE($4))); }
    ;

bitls
    : bitl { NEED($$ = startlist(TAKE($1), 100, freebitl_item)); }
    | bitls bitl { EXTEND($$, $1, TAKE($2), freebitl_item); }
    | error { DETAIL("BITL instruction expected"); }
    | bitls error { DETAIL("BITL instruction expected"); }
    ;

bitl
    : K_RST '(' nm rstelems ')' { NEED($$ = mkbitl(CTX, VuruBitl_Rst, TAKE($4))); }
    | K_WTN '(' nm wtnelems ')' { NEED($$ = mkbitl(CTX, VuruBitl_Wtn, TAKE($4))); }
    | K_DRS '(' nm dataelems ')' { NEED($$ = mkbitl(CTX, VuruBitl_Drs, TAKE($4))); }
    | K_BPV '(' nm dataelems ')' { NEED($$ = mkbitl(CTX, VuruBitl_Bpv, TAKE($4))); }
    | K_CNF '(' nm dataelems ')' { NEED($$ = mkbitl(CTX, VuruBitl_Cnf, TAKE($4))); }
    | K_TAP '(' nm dataelems ')' { NEED($$ = mkbitl(CTX, VuruBitl_Tap, TAKE($4))); }
    | K_ITP '(' nm dataelems ')' { NEED($$ = mkbitl(CTX, VuruBitl_Itp, TAKE($4))); }
    | K_PPA '(' ppaoperand ')' { NEED($$ = mkppabitl(CTX, TAKE($3))); }
    | K_CMT '(' V_STRING ')' { NEED($$ = mkbitl(CTX, VuruBitl_Cmt, TAKE($3))); }
    ;

tapname
    : name { $$ = TAKE($1); }
    | V_INTEGER { $$ = numbertext(TAKE($1)); }
    ;

rstelems
    : rstelem { NEED($$ = startlist(TAKE($1), 1, freebitloperand_item)); }
    | rstelems ';' nm rstelem { EXTEND($$, $1, TAKE($4), freebitloperand_item); }
    ;

/* The register word is checked, not stored. */
rstelem
    : tapname ',' rreg { NEED($$ = mkbitloperand(CTX, TAKE($1), 0, NULL)); }
    ;

rreg
    : K_R0
    | K_R1
    | K_R2
    | K_R3
    | error { DETAIL("Only R0,R1,R2,R3 allowed in RST instruction"); }
    ;

wtnelems
    : wtnelem { NEED($$ = startlist(TAKE($1), 1, freebitloperand_item)); }
    | wtnelems ';' nm wtnelem { EXTEND($$, $1, TAKE($4), freebitloperand_item); }
    ;

wtnelem
    : tapname ',' V_INTEGER { NEED($$ = mkbitloperand(CTX, TAKE($1), 0, numbertext(TAKE($3)))); }
    ;

dataelems
    : dataelem { NEED($$ = startlist(TAKE($1), 1, freebitloperand_item)); }
    | dataelems ';' nm dataelem { EXTEND($$, $1, TAKE($4), freebitloperand_item); }
    ;

dataelem
    : tapname ',' V_INTEGER ',' bits
        {
            const int32_t number = numbervalue(TAKE($3));
            char *bits = joinpieces(TAKE($5));
            NEED(bits);
            NEED($$ = mkbitloperand(CTX, TAKE($1), number, bits));
        }
    ;

/* Bits pieces written side by side; they are joined into one text. */
bits
    : piece { NEED($$ = startlist(TAKE($1), 1, freetext_item)); }
    | bits piece { EXTEND($$, $1, TAKE($2), freetext_item); }
    ;

piece
    : V_INTEGER { $$ = numbertext(TAKE($1)); }
    | name { $$ = TAKE($1); }
    ;

ppaoperand
    : ppaelem { NEED($$ = mkppa(CTX, TAKE($1))); }
    | ppaoperand ';' ppaelem
        {
            VuruPpa *ppa = addppaitem(CTX, TAKE($1), TAKE($3));
            NEED(ppa);
            $$ = ppa;
        }
    ;

ppaelem
    : serial { NEED($$ = mkppaitem(CTX, VuruPpaItem_Serial, TAKE($1))); }
    | parallel { NEED($$ = mkppaitem(CTX, VuruPpaItem_Parallel, TAKE($1))); }
    ;

serial
    : K_T ',' nm name siglists { NEED($$ = nameserialgroup(CTX, TAKE($4), TAKE($5))); }
    ;

siglists
    : siglist { NEED($$ = addserialpins(CTX, NULL, TAKE($1))); }
    | siglists siglist { NEED($$ = addserialpins(CTX, TAKE($1), TAKE($2))); }
    ;

siglist
    : '(' tapsig0 ':' nm nitems ')' { NEED($$ = mkserialpins(CTX, (uint32_t)$2, TAKE($5))); }
    ;

parallel
    : K_P ',' name ',' V_INTEGER ',' nm pinrefs
        {
            freenumber(CTX, TAKE($5));
            NEED($$ = mkparallelgroup(TAKE($3), TAKE($8)));
        }
    | K_P ',' V_INTEGER ',' V_INTEGER ',' nm pinrefs
        {
            freenumber(CTX, TAKE($5));
            NEED($$ = mkparallelgroup(numbertext(TAKE($3)), TAKE($8)));
        }
    ;

pinrefs
    : pinref { NEED($$ = startlist(TAKE($1), 1, freepinref_item)); }
    | pinrefs ',' nm pinref { EXTEND($$, $1, TAKE($4), freepinref_item); }
    | error { DETAIL("Pin reference expected"); }
    | pinrefs error { DETAIL("Pin reference expected"); }
    ;

/* ---- Families ---- */

globalfamily
    : K_GLOBAL_FAMILY nm name
        {
            freeglobalfamily(CTX, vuruCurrentGlobalFamily);
            vuruCurrentGlobalFamily = mkglobalfamily(CTX, TAKE($3));
            NEED(vuruCurrentGlobalFamily);
        }
      gstmts K_END K_GLOBAL_FAMILY
        {
            $$ = vuruCurrentGlobalFamily;
            vuruCurrentGlobalFamily = NULL;
        }
    ;

gstmts
    : gstmt
    | gstmts gstmt
    | error { DETAIL("Global element expected"); }
    | gstmts error { DETAIL("Global element expected"); }
    ;

gstmt
    : K_TEST_FREQUENCY cnd3 { setrange(&vuruCurrentGlobalFamily->testFrequency, TAKE($2)); }
    | K_CLOCK_FREQUENCY cnd3 { setrange(&vuruCurrentGlobalFamily->clockFrequency, TAKE($2)); }
    | K_TEMPERATURE_RANGE cnd3 { setrange(&vuruCurrentGlobalFamily->temperatureRange, TAKE($2)); }
    | K_TCK_STOP_AT_ONE cyesno
        {
            vuruCurrentGlobalFamily->tckStopAtOne = $2;
            vuruCurrentGlobalFamily->tckStopAtOneGiven = 1;
        }
    | standard { /* accepted and dropped */ }
    ;

pinfamily
    : K_PIN_FAMILY nm name
        {
            freepinfamily(CTX, vuruCurrentPinFamily);
            vuruCurrentPinFamily = mkpinfamily(CTX, TAKE($3));
            NEED(vuruCurrentPinFamily);
        }
      pfstmts K_END K_PIN_FAMILY
        {
            $$ = vuruCurrentPinFamily;
            vuruCurrentPinFamily = NULL;
        }
    ;

pfstmts
    : pfstmt
    | pfstmts pfstmt
    | error { DETAIL("Pin-family element expected"); }
    | pfstmts error { DETAIL("Pin-family element expected"); }
    ;

pfstmt
    : K_SETUP_TIME cnumber { setreal(&vuruCurrentPinFamily->setupTime, TAKE($2)); }
    | K_HOLD_TIME cnumber { setreal(&vuruCurrentPinFamily->holdTime, TAKE($2)); }
    | K_TPLH cnd3 { setrange(&vuruCurrentPinFamily->tplh, TAKE($2)); }
    | K_TPHL cnd3 { setrange(&vuruCurrentPinFamily->tphl, TAKE($2)); }
    | K_INPUT_CURRENT cnd2 { setpair(&vuruCurrentPinFamily->iil, &vuruCurrentPinFamily->iih, TAKE($2)); }
    | K_INPUT_VOLTAGE cnd2 { setpair(&vuruCurrentPinFamily->vil, &vuruCurrentPinFamily->vih, TAKE($2)); }
    | K_OUTPUT_CURRENT cnd2 { setpair(&vuruCurrentPinFamily->iol, &vuruCurrentPinFamily->ioh, TAKE($2)); }
    | K_OUTPUT_VOLTAGE cnd2 { setpair(&vuruCurrentPinFamily->vol, &vuruCurrentPinFamily->voh, TAKE($2)); }
    | K_VCC_VOLTAGE cnd3 { setrange(&vuruCurrentPinFamily->vcc, TAKE($2)); }
    ;

%%

int yylex(void)
{
    const int token = VuruLexer_NextToken();
    switch (token) {
    case V_NAME:
    case V_STRING: yylval.text = vuruLexer.value.text; break;
    case V_INTEGER: yylval.number = vuruLexer.value.number; break;
    case V_REAL: yylval.real = vuruLexer.value.real; break;
    default: yylval.text = NULL; break;
    }
    vuruLexer.value.text = NULL;
    return token;
}

void yyerror(const char *message)
{
    VuruParser_SyntaxError(message);
}

int VuruParser_Parse(void)
{
    const int result = yyparse();
    /* A family block that the parse left open is freed with it. */
    freeglobalfamily(CTX, vuruCurrentGlobalFamily);
    vuruCurrentGlobalFamily = NULL;
    freepinfamily(CTX, vuruCurrentPinFamily);
    vuruCurrentPinFamily = NULL;
    return result == 0 ? 0 : 1;
}
