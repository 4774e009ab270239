/* The BSDL access library bevrik (file libbevrik_64.so, also reachable as libbevrik.so): the
 * entry points that callers resolve by name, for IEEE 1149.1 device data.
 *
 * A handle from readBsdl owns everything handed out for it; freeBsdl releases it. Iteration:
 * each First function returns the first entry (or null), the matching Next function the
 * following one (or null); the library keeps the position per handle (per instruction for the
 * opcode patterns). Texts stay valid until freeBsdl, except the IDCODE and USERCODE pattern
 * texts, which stay valid until the next call of a pattern function on the same handle. */
#ifndef QV_BEVRIK_H
#define QV_BEVRIK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A port or one element of a vector port. */
typedef struct BsdlPortId {
    const char *name;
    int32_t indexed; /* 1 for an element of a vector port */
    int32_t index;
} BsdlPortId;

typedef void *BsdlHandle;
typedef void *BsdlPin;
typedef void *BsdlInstruction;
typedef void *BsdlCell;

/* Pin functions (bsdlGetPinFunction). */
enum { BSDL_PIN_OTHER = 0, BSDL_PIN_TDI = 1, BSDL_PIN_TDO = 2, BSDL_PIN_TCK = 3, BSDL_PIN_TMS = 4, BSDL_PIN_TRST = 5 };
/* Pin types (bsdlGetPinType). */
enum { BSDL_PIN_IN = 1, BSDL_PIN_OUT = 2, BSDL_PIN_INOUT = 3, BSDL_PIN_BUFFER = 4, BSDL_PIN_LINKAGE = 5 };
/* Cell functions (bsdlGetCellFunction). */
enum {
    BSDL_CELL_INPUT = 1, BSDL_CELL_OUTPUT2 = 2, BSDL_CELL_OUTPUT3 = 3, BSDL_CELL_CONTROL = 4,
    BSDL_CELL_CONTROLR = 5, BSDL_CELL_INTERNAL = 6, BSDL_CELL_CLOCK = 7, BSDL_CELL_BIDIR = 8,
    BSDL_CELL_BIDIR_IN = 9, BSDL_CELL_BIDIR_OUT = 10, BSDL_CELL_OBSERVE_ONLY = 11
};
/* Safe and disable values (bsdlGetCellSafeBit, bsdlGetCellDisableValue). */
enum { BSDL_VALUE_X = 0, BSDL_VALUE_0 = 1, BSDL_VALUE_1 = 2 };

/* file: a BSDL description or a ZOLVANE program-control file (known by its content, whatever
 * iscMode says); option selects the pin map constant (null or "": the PHYSICAL_PIN_MAP default);
 * iscMode 1 reads a description with its IEEE 1532 attributes (0 leaves them out with a warning;
 * the components of a program-control file are always read with them); context is an
 * EngineContext (or null) that receives every error and warning with its line. Null only when
 * the file cannot be read. */
BsdlHandle readBsdl(const char *file, const char *option, int32_t reserved, int32_t iscMode, void *context);
int32_t freeBsdl(BsdlHandle handle);
int32_t bsdl_check(BsdlHandle handle); /* 0 when the description is usable, else the error count */
int32_t bsdlGetNumErrors(BsdlHandle handle);
int32_t bsdlGetNumWarnings(BsdlHandle handle);
int32_t bsdlGetMessageCount(BsdlHandle handle);
/* Text of message i ("file(line): text"); line 0 when about the whole file. */
const char *bsdlGetMessage(BsdlHandle handle, int32_t i, int32_t *line, int32_t *isError);
const char *bsdlFileName(BsdlHandle handle);

/* device */
const char *bsdlComponentName(BsdlHandle handle);
int32_t bsdlStandard1149_6(BsdlHandle handle);
int32_t bsdlGetBSRLength(BsdlHandle handle);
int32_t bsdlGetInstructionLength(BsdlHandle handle);
double bsdlGetTckFrequency(BsdlHandle handle); /* Hz; 0 when not given */
const BsdlPortId *bsdlGetTrstPortId(BsdlHandle handle);

/* pins */
BsdlPin bsdlGetFirstPin(BsdlHandle handle);
BsdlPin bsdlGetNextPin(BsdlHandle handle);
int32_t bsdlGetPinFunction(BsdlPin pin);
const char *bsdlGetPinPhysicalName(BsdlPin pin);
int32_t bsdlGetPinType(BsdlPin pin);
const BsdlPortId *bsdlGetPinPortID(BsdlPin pin);

/* instructions */
BsdlInstruction bsdlGetFirstInstruction(BsdlHandle handle);
BsdlInstruction bsdlGetNextInstruction(BsdlHandle handle);
const char *bsdlGetInstructionName(BsdlInstruction instruction);
int32_t bsdlIsInstrPreload(BsdlInstruction instruction);
const char *bsdlGetInstrRegisterName(BsdlInstruction instruction, int32_t preload);
int32_t bsdlGetInstrRegisterLength(BsdlInstruction instruction);
const char *bsdlGetInstrCaptureValue(BsdlInstruction instruction);
const char *bsdlGetFirstInstrPattern(BsdlInstruction instruction);
const char *bsdlGetNextInstrPattern(BsdlInstruction instruction);

/* capture and codes; letter replaces the X (don't care) bits of the IDCODE and USERCODE texts */
const char *bsdlGetFirstInstructionCapture(BsdlHandle handle);
const char *bsdlGetNextInstructionCapture(BsdlHandle handle);
const char *bsdlGetFirstIdcodePattern(BsdlHandle handle, int32_t letter);
const char *bsdlGetNextIdcodePattern(BsdlHandle handle, int32_t letter);
const char *bsdlGetFirstUsercodePattern(BsdlHandle handle, int32_t letter);
const char *bsdlGetNextUsercodePattern(BsdlHandle handle, int32_t letter);

/* boundary register cells, in the order of the file */
int32_t bsdlGetCellCount(BsdlHandle handle);
BsdlCell bsdlGetFirstCellEntry(BsdlHandle handle);
BsdlCell bsdlGetNextCellEntry(BsdlHandle handle);
int32_t bsdlGetCellNumber(BsdlCell cell);
int32_t bsdlGetCellFunction(BsdlCell cell);
const char *bsdlGetCellType(BsdlCell cell);
const BsdlPortId *bsdlGetCellPort(BsdlCell cell); /* null for a cell without port */
int32_t bsdlGetCellSafeBit(BsdlCell cell);
int32_t bsdlGetCellDisableValue(BsdlCell cell);
int32_t bsdlGetCellControlCell(BsdlCell cell);

/* IEEE 1149.6 (AIO_PIN_BEHAVIOR of a description with AIO_COMPONENT_CONFORMANCE; nothing for an
 * IEEE 1149.1 description). Three nested iterations, the positions kept per handle:
 * bsdlAioFirstPinBehavior / bsdlAioNextPinBehavior step through the entries of the attribute;
 * bsdlAioNextACPort gives the AC pins of the current entry one after the other (the first on its
 * first call after the entry was taken); bsdlAioNextInputCell gives the cells that read the
 * current AC pin (input, clock and observe_only cells), likewise. Records stay valid until
 * freeBsdl. */
typedef struct BsdlAioPinBehavior {
    int32_t index;        /* position in AIO_PIN_BEHAVIOR, from 0 */
    int32_t acPortCount;
    int32_t line;         /* line of the entry in the file */
    const char *behavior; /* the text after the colon ("HP_Time=22.5e-9") */
} BsdlAioPinBehavior;

typedef struct BsdlAioACPort {
    int32_t behavior; /* index of its pin behaviour */
    int32_t index;    /* position in that behaviour */
    int32_t inputCellCount;
    BsdlPortId port;
    const char *physicalName; /* null when the pin map gives none */
} BsdlAioACPort;

typedef struct BsdlAioInputCell {
    int32_t behavior;
    int32_t acPort;
    int32_t cellFunction;
    int32_t cellNumber; /* the fourth integer: the boundary cell */
} BsdlAioInputCell;

void *bsdlAioFirstPinBehavior(BsdlHandle handle); /* BsdlAioPinBehavior or null */
void *bsdlAioNextPinBehavior(BsdlHandle handle);
void *bsdlAioNextACPort(BsdlHandle handle);       /* BsdlAioACPort or null */
void *bsdlAioNextInputCell(BsdlHandle handle);    /* BsdlAioInputCell or null */

/* IEEE 1532: program control and in-system configuration data.
 *
 * Records are read word by word by some callers: every field is one word as wide as a pointer.
 * They stay owned by the handle until freeBsdl; the Free functions accept them and do nothing.
 * The iterations keep one current entry per level (TAP, program part, action, procedure, flow,
 * block, activity); choosing an entry at one level starts the levels below it afresh. The ISC
 * functions answer for the component of the current program part (for a plain description read
 * with iscMode 1, for that description). */
typedef struct BsdlYostrelProgPart {
    intptr_t kind;              /* 1: an IEEE 1532 program part */
    const char *name;
    const char *entity;         /* entity of the component's description */
    const char *dataFile;       /* data reference as written, or null */
    const char *outputFile;     /* output reference as written, or null */
    const void *iscDefinitions; /* non-null when the component has ISC_FLOW/ISC_ACTION data */
} BsdlYostrelProgPart;

typedef struct BsdlYostrelComponent {
    const char *name;
    const char *holdInstruction; /* held while the other components are programmed */
    const char *bsdlFile;        /* path of the description as read */
    const char *holdValue;       /* its register value, or null */
    const char *entity;
    intptr_t chainPosition;      /* 0 nearest TDI */
} BsdlYostrelComponent;

typedef struct BsdlIscAction {
    const char *name;
    const char *option;    /* or null */
    intptr_t procedureCount;
    intptr_t line;
    intptr_t number;       /* fifth word: position in ISC_ACTION, from 1 */
} BsdlIscAction;

/* Flags: 0x10 optional, 0x20 recommended, 0x40 proprietary (a vendor's procedure; runs as a plain one). */
typedef struct BsdlIscProcedure {
    const char *name;
    const char *dataName; /* or null */
    intptr_t flags;
    intptr_t flowCount;
    intptr_t line;
} BsdlIscProcedure;

/* Flags: 0x20 unprocessed data, 0x40 the flow stops on a failure. */
typedef struct BsdlIscFlow {
    const char *name;
    const char *dataName; /* or null */
    intptr_t flags;
    intptr_t blockCount;
    intptr_t line;        /* fifth word */
} BsdlIscFlow;

/* mark: 0 a scan activity, 1 loop head (maxPasses, unconditionalPasses), 2 loop end. */
typedef struct BsdlIscActivity {
    const char *instruction; /* null for loop marks */
    intptr_t mark;
    intptr_t maxPasses;
    intptr_t unconditionalPasses;
    intptr_t waitTck;
    intptr_t waitUs;
} BsdlIscActivity;

/* Flags: 0x1 literal, 0x2 variable, 0x4 from the data file, 0x8 echoed to the output file,
 * 0x10 add, 0x20 subtract, 0x30 shift up, 0x40 shift down, 0x50 complement (variables). */
typedef struct BsdlIscUpdateStream {
    intptr_t length;
    intptr_t flags;
    const char *literal; /* hexadecimal, most significant digit first; or null */
    intptr_t variable;
    intptr_t operand;
} BsdlIscUpdateStream;

/* options: 0x1 the bits go into the data CRC, 0x2 a failure asks for another loop pass. */
typedef struct BsdlIscCaptureStream {
    intptr_t length;
    const BsdlIscUpdateStream *expected; /* null: nothing expected */
    intptr_t save;                       /* 1: captured bits to the output file */
    const BsdlIscUpdateStream *mask;     /* or null */
    intptr_t count;                      /* 1: evaluated bits (under the mask) to the output file */
    intptr_t options;
} BsdlIscCaptureStream;

int32_t bsdl_check_yostrel(BsdlHandle handle); /* 0 for a usable program-control file */
const char *bsdlYostrelDesignName(BsdlHandle handle);
const char *bsdlYostrelRevision(BsdlHandle handle);
int32_t bsdlYostrelFrequency(BsdlHandle handle); /* kHz, 0 when not given */
int32_t bsdlYostrelNbrOfTaps(BsdlHandle handle);
int32_t bsdlYostrelFirstTap(BsdlHandle handle); /* board TAP number, -1 at the end */
int32_t bsdlYostrelNextTap(BsdlHandle handle);
int32_t bsdlYostrelCurrTap(BsdlHandle handle);  /* the current board TAP, -1 when none */
int32_t bsdlYostrelSelectTap(BsdlHandle handle, int32_t tap); /* 0 selected, 1 no such TAP */
const BsdlYostrelComponent *bsdlYostrelSelectComponent(BsdlHandle handle, const char *name);
const char *bsdlYostrelComponentInstr(BsdlHandle handle);
int32_t bsdlYostrelNbrOfProgParts(BsdlHandle handle);
const BsdlYostrelProgPart *bsdlYostrelFirstProgPart(BsdlHandle handle);
const BsdlYostrelProgPart *bsdlYostrelNextProgPart(BsdlHandle handle);
const BsdlYostrelProgPart *bsdlYostrelSelectProgPart(BsdlHandle handle, const char *name);
const char *bsdlYostrelProgPartName(BsdlHandle handle);
const char *bsdlYostrelProgInFile(BsdlHandle handle);

int32_t bsdlIscPinBehavior(BsdlHandle handle); /* 0 none, 1 HIGHZ, 2 CLAMP */
const char *bsdlIscBlankUserStream(BsdlHandle handle);
const uint32_t *bsdlIscSecurity(BsdlHandle handle); /* five words, or null */
const char *bsdlIscDesignWarning(BsdlHandle handle);
int32_t bsdlIscNbrOfActions(BsdlHandle handle);
const BsdlIscAction *bsdlIscFirstAction(BsdlHandle handle);
const BsdlIscAction *bsdlIscNextAction(BsdlHandle handle);
const BsdlIscAction *bsdlIscSelectAction(BsdlHandle handle, const char *name, const char *option);
int32_t bsdlIscNbrOfProcedures(BsdlHandle handle);
const BsdlIscProcedure *bsdlIscFirstProc(BsdlHandle handle);
const BsdlIscProcedure *bsdlIscNextProc(BsdlHandle handle);
const BsdlIscProcedure *bsdlIscSelectProc(BsdlHandle handle, const char *name, const char *dataName);
const BsdlIscProcedure *bsdlIscGetProc(BsdlHandle handle, const char *name, const char *dataName);
void bsdlIscFreeProc(const BsdlIscProcedure *procedure);
int32_t bsdlIscNbrOfFlows(BsdlHandle handle);
const BsdlIscFlow *bsdlIscFirstFlow(BsdlHandle handle);
const BsdlIscFlow *bsdlIscNextFlow(BsdlHandle handle);
void bsdlIscFreeFlow(const BsdlIscFlow *flow);
int32_t bsdlIscNbrOfFlowBlocks(BsdlHandle handle);
int32_t bsdlIscFirstFlowBlock(BsdlHandle handle); /* -1 initialize, -2 terminate, n repeat; 0 at the end */
int32_t bsdlIscNextFlowBlock(BsdlHandle handle);
int32_t bsdlIscNbrOfActivities(BsdlHandle handle);
const BsdlIscActivity *bsdlIscFirstActivity(BsdlHandle handle);
const BsdlIscActivity *bsdlIscNextActivity(BsdlHandle handle);
void bsdlIscFreeActivity(const BsdlIscActivity *activity);
int32_t bsdlIscNbrOfUpdateStreams(BsdlHandle handle);
const BsdlIscUpdateStream *bsdlIscFirstUpdateStream(BsdlHandle handle);
const BsdlIscUpdateStream *bsdlIscNextUpdateStream(BsdlHandle handle);
int32_t bsdlIscNbrOfCaptureStreams(BsdlHandle handle);
const BsdlIscCaptureStream *bsdlIscFirstCaptureStream(BsdlHandle handle);
const BsdlIscCaptureStream *bsdlIscNextCaptureStream(BsdlHandle handle);

#ifdef __cplusplus
}
#endif

#endif
