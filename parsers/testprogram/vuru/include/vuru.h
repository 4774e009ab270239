/* VURU reader (erkastin_64): the parse tree that callers read through VuruGetInfo, its code values,
 * and the plain C entry points.
 *
 * The library keeps one parse tree per process. VuruParse adds the boards, components and pin
 * families of a file to it; VuruDestroy frees it; VuruGetInfo hands out the tree itself, so the
 * node layouts below are part of the interface (native layout, fields in this order).
 *
 * Conventions of every node:
 * - texts are NUL-terminated 8-bit strings owned by the node that holds them; an absent optional
 *   value is a null pointer; names written as numbers in the file are stored as the number's text;
 * - physical values (times, currents, voltages, frequencies, coverage, durations) are pointers to a
 *   double; "-" (not given) leaves the pointer null;
 * - a node owns everything it points to; nothing is shared between two nodes;
 * - every list is a VuruList of pointers in source order.
 *
 * Result codes of the entry points: 0 success, 4 failure already reported through the context,
 * 8 missing context. One thread at a time may use the library. */
#ifndef QV_VURU_H
#define QV_VURU_H

#include <stdint.h>

#include "enginecontext.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QV_VURU_BUILD)
#define VURU_EXPORT __attribute__((visibility("default")))
#else
#define VURU_EXPORT
#endif

/* ---- Code values ---------------------------------------------------------------------------- */

/* VuruStatementKind: the kind of a block statement (VuruStatement.kind). */
typedef enum VuruStatementKind {
    VuruStmt_PinList = 1,
    VuruStmt_BoardLevelChain = 2,
    VuruStmt_TestSequence = 3,
    VuruStmt_PinFamily = 4,
    VuruStmt_GlobalFamily = 5,
    VuruStmt_NetlistMap = 6,
    VuruStmt_Cell = 7,
    VuruStmt_InstructionRegister = 8,
    VuruStmt_BoundaryScanRegister = 9,
    VuruStmt_BypassRegister = 10,
    VuruStmt_IdentificationRegister = 11,
    VuruStmt_UsercodeRegister = 12,
    VuruStmt_BistRegister = 13,
    VuruStmt_DataRegister = 14,
    VuruStmt_InitUpdate = 15,
    VuruStmt_DataInputs = 16,
    VuruStmt_DataOutputs = 17,
    VuruStmt_DataSelect = 18,
    VuruStmt_ModeList = 19,
    VuruStmt_Header = 20,
    VuruStmt_Standard = 21,
    VuruStmt_Purpose = 22,
    VuruStmt_Length = 23,
    VuruStmt_Capture = 24,
    VuruStmt_InstructionList = 25,
    VuruStmt_ChainList = 26,
    VuruStmt_ManufacturerIdcode = 27,
    VuruStmt_PartnumberIdcode = 28,
    VuruStmt_VersionIdcode = 29,
    VuruStmt_Concatenation = 30,
    VuruStmt_Preload = 31,
    VuruStmt_Coverage = 32,
    VuruStmt_Clock = 33,
    VuruStmt_MinDuration = 34,
    VuruStmt_AlteredRegisters = 35,
    VuruStmt_ParallelOutputs = 36,
    VuruStmt_IllegalVectors = 37
} VuruStatementKind;

/* Inside a BOARD_LEVEL_TAP block and a PPA serial group the codes 9 to 13 name TAP signals. */
typedef enum VuruTapSignal {
    VuruSignal_Tms = 9,
    VuruSignal_Tdi = 10,
    VuruSignal_Tdo = 11,
    VuruSignal_Tck = 12,
    VuruSignal_Trst = 13
} VuruTapSignal;

/* VuruStandard (VuruComponent.standard). */
typedef enum VuruStandard {
    VuruStandard_Unknown = 0,
    VuruStandard_Ieee1149_1_1990 = 1,
    VuruStandard_JtagV2_0 = 2
} VuruStandard;

/* VuruPinType (VuruPin.type). */
typedef enum VuruPinType {
    VuruPin_In = 1,
    VuruPin_Out = 2,
    VuruPin_Outz = 3,
    VuruPin_Io = 4,
    VuruPin_Ioz = 5,
    VuruPin_Nc = 6,
    VuruPin_Pwr = 7,
    VuruPin_Gnd = 8,
    VuruPin_Tms = 9,
    VuruPin_Tdi = 10,
    VuruPin_Tdo = 11,
    VuruPin_Tck = 12,
    VuruPin_Trst = 13
} VuruPinType;

/* VuruPinForm (VuruPin.form). */
typedef enum VuruPinForm { VuruPinForm_Bus = 1, VuruPinForm_Single = 3 } VuruPinForm;

/* VuruPinRefForm (VuruPinRef.form). */
typedef enum VuruPinRefForm {
    VuruPinRef_OneIndex = 1,  /* index holds the one bus index */
    VuruPinRef_IndexList = 2, /* indices holds a list of VuruIndexItem */
    VuruPinRef_Plain = 3      /* no index */
} VuruPinRefForm;

/* VuruIndexItem.kind. */
typedef enum VuruIndexKind { VuruIndex_Integer = 1, VuruIndex_Name = 2, VuruIndex_Range = 3 } VuruIndexKind;

/* VuruModeKind: cell modes and instruction modes. */
typedef enum VuruModeKind {
    VuruMode_Internal = 1,
    VuruMode_External = 2,
    VuruMode_Sample = 3,
    VuruMode_Private = 4,
    VuruMode_Highz = 5,
    VuruMode_Hiz = 6,
    VuruMode_User = 32, /* a user-defined mode, its name given */
    VuruMode_None = 64  /* "-" */
} VuruModeKind;

/* VuruValueKind: the kind of a cell value tag (capture and outputs of a cell mode). */
typedef enum VuruValueKind {
    VuruValue_Upd = 1,
    VuruValue_Si = 2,
    VuruValue_Name = 4,
    VuruValue_Number = 5,
    VuruValue_Z = 6
} VuruValueKind;

/* VuruInstructionKind (VuruInstruction.kind). */
typedef enum VuruInstructionKind {
    VuruInstr_Extest = 1,
    VuruInstr_Bypass = 2,
    VuruInstr_SamplePreload = 3,
    VuruInstr_Intest = 4,
    VuruInstr_Runbist = 5,
    VuruInstr_Idcode = 6,
    VuruInstr_Usercode = 7,
    VuruInstr_User = 8, /* userName holds the name (also for the words SAMPLE and HIZ) */
    VuruInstr_Clamp = 9,
    VuruInstr_Highz = 10
} VuruInstructionKind;

/* VuruBitlKind (VuruBitl.kind); 2 is not used. */
typedef enum VuruBitlKind {
    VuruBitl_Rst = 1,
    VuruBitl_Wtn = 3,
    VuruBitl_Bpv = 4,
    VuruBitl_Cnf = 5,
    VuruBitl_Tap = 6,
    VuruBitl_Itp = 7,
    VuruBitl_Ppa = 8,
    VuruBitl_Cmt = 9,
    VuruBitl_Drs = 10
} VuruBitlKind;

/* ---- Nodes ---------------------------------------------------------------------------------- */

/* A growable list of pointers. step is the growth step in slots (1 for every list except the BITL
 * instruction list of a sequence, which uses 100). */
typedef struct VuruList {
    int32_t count;
    uint32_t step;
    void **items;
} VuruList;

/* One statement of a block while it is collected; builders sort statements into node fields. */
typedef struct VuruStatement {
    uint32_t kind; /* VuruStatementKind, or a VuruTapSignal inside a board TAP or a serial group */
    union {
        void *pointer;   /* every other kind */
        int32_t integer; /* LENGTH, STANDARD and PARALLEL_OUTPUTS */
    } value;
} VuruStatement;

/* CREATION_LOG and CHANGE_LOG: the four quoted strings in the order written. */
typedef struct VuruLog {
    char *date;
    char *author;
    char *tool;
    char *reason;
} VuruLog;

typedef struct VuruHeader {
    VuruLog *creationLog; /* may be null */
    VuruList *changeLogs; /* of VuruLog; an empty list when there is no CHANGE_LOG */
} VuruHeader;

/* A minimum, typical and maximum value; each may be null ("-"). */
typedef struct VuruRange {
    double *minimum;
    double *typical;
    double *maximum;
} VuruRange;

/* VuruIndexItem: one bus index, pin number or range. */
typedef struct VuruIndexItem {
    uint32_t kind; /* VuruIndexKind */
    union {
        int32_t integer; /* kinds 1 and 3 (the first of the range) */
        char *name;      /* kind 2 */
    } value;
    int32_t last; /* the range end (kind 3); 0 otherwise */
} VuruIndexItem;

/* A reference to a pin by name or number, optionally with bus indices. */
typedef struct VuruPinRef {
    uint32_t form; /* VuruPinRefForm */
    char *name;    /* pin or bus name, or a pin number's text; null for "-" */
    union {
        int32_t index;     /* form 1 */
        VuruList *indices; /* form 2: of VuruIndexItem */
    } index;
} VuruPinRef;

typedef struct VuruPinNumbers {
    char *number;         /* a single pin's number; null for a bus */
    VuruList *busNumbers; /* of VuruIndexItem: the bus's pin numbers */
    VuruList *busIndices; /* of VuruIndexItem: the index list after the bus name */
} VuruPinNumbers;

typedef struct VuruPin {
    char *name; /* null for "-" */
    uint32_t form; /* VuruPinForm */
    VuruPinNumbers numbers;
    uint32_t type; /* VuruPinType */
    char *family;  /* null for "-" */
} VuruPin;

typedef struct VuruPartChainEntry {
    char *component;
    char *part;
    int32_t position;
    char *tms;
    char *tck;
    char *trst; /* null for "-" */
} VuruPartChainEntry;

typedef struct VuruBoardChain {
    char *name;
    char *tdi;
    char *tdo;
    char *tms;
    char *tck;
    char *trst;
    VuruList *partChain; /* of VuruPartChainEntry */
} VuruBoardChain;

typedef struct VuruNetMapEntry {
    char *component;
    VuruPinRef *pin;
    VuruList *nets; /* of texts */
} VuruNetMapEntry;

/* A cell value: kind is a VuruValueKind in capture and outputs, a VuruModeKind or
 * VuruInstructionKind while a line is built. */
typedef struct VuruTag {
    uint32_t kind;
    char *text;
} VuruTag;

typedef struct VuruCellMode {
    char *name;      /* user mode names only */
    uint32_t kind;   /* VuruModeKind */
    char *select;    /* null for "-" */
    VuruTag *capture; /* null for "-" */
    VuruList *outputs; /* of VuruTag (an entry is null for "-") */
} VuruCellMode;

typedef struct VuruCell {
    char *name;
    char *initUpdate;
    VuruList *dataInputs;  /* of texts */
    VuruList *dataOutputs; /* of texts */
    VuruList *dataSelect;  /* of texts */
    VuruList *modes;       /* of VuruCellMode */
} VuruCell;

typedef struct VuruCaptureStatus {
    char *value;
    char *description;
} VuruCaptureStatus;

/* The value of a CAPTURE statement until a register builder takes it apart. */
typedef struct VuruCapture {
    VuruList *statusList; /* of VuruCaptureStatus, or null */
    char *value;
} VuruCapture;

typedef struct VuruPreload {
    char *register_; /* the target register's name ("register" is a reserved word) */
    char *value;
} VuruPreload;

typedef struct VuruInstruction {
    uint32_t kind; /* VuruInstructionKind */
    char *userName;
    char *code;
    char *register_; /* the register between TDI and TDO; null for "-" */
    uint32_t modeKind; /* VuruModeKind */
    char *modeName;
    VuruList *registers; /* of texts; an empty list for "-" */
} VuruInstruction;

typedef struct VuruChainCell {
    int32_t position;
    char *cell;
    VuruPinRef *pin; /* form 3 with a null name for "-" */
    VuruList *inputs;        /* of texts; "-" is stored as the text "-" */
    VuruList *outputs;
    VuruList *functions;
    VuruList *controlCells;
    VuruList *disableValues;
} VuruChainCell;

typedef struct VuruInstructionRegister {
    char *name;
    char *purpose;
    int32_t length;
    char *captureValue;
    VuruList *captureStatus; /* of VuruCaptureStatus */
    VuruList *instructions;  /* of VuruInstruction */
} VuruInstructionRegister;

typedef struct VuruBoundaryScanRegister {
    char *name;
    char *purpose;
    int32_t length;
    VuruList *chain; /* of VuruChainCell */
} VuruBoundaryScanRegister;

typedef struct VuruBypassRegister {
    char *name;
    char *purpose;
    int32_t length;
    char *captureValue;
    VuruList *captureStatus;
} VuruBypassRegister;

/* IDENTIFICATION_REGISTER and USERCODE_REGISTER. */
typedef struct VuruIdRegister {
    char *name;
    char *purpose;
    int32_t length;
    char *captureValue;
    VuruList *captureStatus;
    char *manufacturer;
    char *partNumber;
    char *version;
    VuruList *concatenation; /* of texts */
} VuruIdRegister;

typedef struct VuruDataRegister {
    char *name;
    char *purpose;
    int32_t length;
    char *captureValue;
    VuruList *captureStatus;
    int32_t parallelOutputs;
    VuruList *alteredRegisters;
    VuruList *concatenation;
} VuruDataRegister;

typedef struct VuruBistRegister {
    char *name;
    char *purpose;
    int32_t length;
    VuruPreload *preload;
    char *captureValue;
    VuruList *captureStatus;
    double *coverage;
    VuruPinRef *clock;
    double *minDuration;
    int32_t parallelOutputs;
    VuruList *alteredRegisters;
    VuruList *concatenation;
} VuruBistRegister;

/* One BITL element: TAP (or group) name, number and value (see VuruBitl). */
typedef struct VuruBitlOperand {
    char *tap;
    int32_t number;
    char *value; /* WTN: the count's text; DRS, BPV, CNF, TAP, ITP: the bits; RST: null */
} VuruBitlOperand;

/* operand: a VuruList of VuruBitlOperand for RST, WTN, DRS, BPV, CNF, TAP and ITP; the comment
 * text for CMT; a VuruPpa for PPA. */
typedef struct VuruBitl {
    uint32_t kind; /* VuruBitlKind */
    void *operand;
} VuruBitl;

typedef struct VuruSerialGroup {
    char *name;
    VuruList *tdi; /* of pin names */
    VuruList *tdo;
    VuruList *tms;
    VuruList *tck;
    VuruList *trst;
} VuruSerialGroup;

typedef struct VuruParallelGroup {
    char *name;
    VuruList *pins; /* of VuruPinRef */
} VuruParallelGroup;

typedef struct VuruPpa {
    VuruList *serialGroups;   /* of VuruSerialGroup, or null */
    VuruList *parallelGroups; /* of VuruParallelGroup, or null */
} VuruPpa;

/* TEST_SEQUENCE and ILLEGAL_VECTORS. */
typedef struct VuruSequence {
    char *name;
    VuruList *instructions; /* of VuruBitl, step 100 */
} VuruSequence;

typedef struct VuruGlobalFamily {
    char *name;
    VuruRange testFrequency;
    VuruRange clockFrequency;
    int32_t tckStopAtOne;      /* YES 1, NO 0 */
    int32_t tckStopAtOneGiven; /* 1 once TCK_STOP_AT_ONE is given */
    VuruRange temperatureRange;
} VuruGlobalFamily;

typedef struct VuruPinFamily {
    char *name;
    double *setupTime;
    double *holdTime;
    VuruRange tplh;
    VuruRange tphl;
    double *iil;
    double *iih;
    double *vil;
    double *vih;
    double *iol;
    double *ioh;
    double *vol;
    double *voh;
    VuruRange vcc;
} VuruPinFamily;

typedef struct VuruBoard {
    char *name;
    char *reference;
    VuruHeader *header;
    VuruList *pinLists;       /* of VuruList of VuruPin */
    VuruList *chains;         /* of VuruBoardChain */
    VuruList *netlistMaps;    /* of VuruList of VuruNetMapEntry */
    VuruList *testSequences;  /* of VuruSequence */
    VuruList *illegalVectors; /* of VuruSequence */
    VuruList *globalFamilies; /* of VuruGlobalFamily */
} VuruBoard;

typedef struct VuruComponent {
    char *name;
    char *reference;
    VuruHeader *header;
    int32_t standard; /* VuruStandard */
    VuruList *pinLists;              /* of VuruList of VuruPin */
    VuruList *instructionRegisters;  /* of VuruInstructionRegister */
    VuruList *cells;                 /* of VuruCell */
    VuruList *boundaryScanRegisters; /* of VuruBoundaryScanRegister */
    VuruList *bypassRegisters;       /* of VuruBypassRegister */
    VuruList *idRegisters;           /* of VuruIdRegister */
    VuruList *usercodeRegisters;     /* of VuruIdRegister */
    VuruList *bistRegisters;         /* of VuruBistRegister */
    VuruList *dataRegisters;         /* of VuruDataRegister */
    VuruList *testSequences;         /* of VuruSequence */
    VuruList *illegalVectors;        /* of VuruSequence */
    VuruList *globalFamilies;        /* of VuruGlobalFamily */
} VuruComponent;

/* The module's parse tree. */
typedef struct VuruTree {
    VuruHeader *header;     /* the last top-level VURU_HEADER */
    VuruList *boards;       /* of VuruBoard */
    VuruList *components;   /* of VuruComponent */
    VuruList *pinFamilies;  /* of VuruPinFamily: every PIN_FAMILY block, in file order */
} VuruTree;

/* ---- Entry points --------------------------------------------------------------------------- */

/* Empties the four slots of the tree (without freeing them) and returns 0; 8 without a context. */
VURU_EXPORT int32_t VuruInitialize(EngineContext *context);
/* Parses a file into the tree: 0 without error, 4 when not (the tree is destroyed), 8 without a
 * context. */
VURU_EXPORT int32_t VuruParse(EngineContext *context, const char *path);
/* 1 when the file's first token is the keyword VURU, else 0. */
VURU_EXPORT int32_t FileIsVuru(EngineContext *context, const char *path);
VURU_EXPORT VuruTree *VuruGetInfo(void);
VURU_EXPORT int32_t VuruGetSyntaxErrors(void);
VURU_EXPORT void VuruSetSyntaxErrors(int32_t count);
/* Sets the program name that begins syntax-error reports: 0, or 8 without a context or name. */
VURU_EXPORT int32_t VuruSetProgName(EngineContext *context, const char *name);
/* Frees the whole tree and the program name; nothing without a context. */
VURU_EXPORT void VuruDestroy(EngineContext *context);
/* Checks the meaning of the parsed tree: 0 clean, 1 warnings only, 4 syntax errors recorded or
 * errors found (the tree is then destroyed), 8 without a context. */
VURU_EXPORT uint32_t VuruCheck(EngineContext *context);

/* The same operations under their lower-case names. */
VURU_EXPORT int32_t vuru_initialize(EngineContext *context);
VURU_EXPORT int32_t vuru_parse(EngineContext *context, const char *path);
VURU_EXPORT int32_t file_is_vuru(EngineContext *context, const char *path);
VURU_EXPORT VuruTree *vuru_get_info(void);
VURU_EXPORT int32_t vuru_get_syntax_errors(void);
VURU_EXPORT void vuru_set_syntax_errors(int32_t count);
VURU_EXPORT int32_t vuru_set_prog_name(EngineContext *context, const char *name);
VURU_EXPORT void vuru_destroy(EngineContext *context);
VURU_EXPORT uint32_t vuru_check(EngineContext *context);

/* ---- Query interface ----------------------------------------------------------------------- */

/* Buffers handed to vuru_current_component_instruction2text and
 * vuru_get_current_component_register_type_selected must hold at least this many bytes: at most
 * this many are written, the NUL included (longer names are cut). */
#define VURU_QUERY_BUFFER_SIZE 256

/* Cursor queries over the checked tree: the component walk, instructions, registers, pins and
 * chain cells of the current component. Texts are the tree's own (valid until VuruDestroy).
 * Changing the current component, deleting it, VuruDestroy and a failing VuruCheck clear the
 * instruction, pin, chain-cell and register cursors; select them again. Fast-parse names are
 * malloc'ed and freed with the two free operations. */
VURU_EXPORT int32_t vuru_nr_components(void);
VURU_EXPORT int32_t vuru_get_first_component(void);
VURU_EXPORT int32_t vuru_get_next_component(void);
VURU_EXPORT VuruComponent *vuru_get_current_component_entry(void);
VURU_EXPORT const char *vuru_get_current_component_name(void);
VURU_EXPORT int32_t vuru_open_component(EngineContext *context, const char *name);
VURU_EXPORT int32_t vuru_delete_current_component(EngineContext *context);
VURU_EXPORT const char *vuru_get_current_component_bsd_ref(void);
VURU_EXPORT int32_t vuru_get_current_component_standard(EngineContext *context);
VURU_EXPORT double vuru_get_current_component_highest_frequency(void);
VURU_EXPORT const char *vuru_get_current_component_extest_instruction(void);
VURU_EXPORT const char *vuru_get_current_component_bypass_instruction(void);
VURU_EXPORT const char *vuru_get_current_component_clamp_instruction(void);
VURU_EXPORT const char *vuru_get_current_component_highz_instruction(void);
VURU_EXPORT const char *vuru_get_current_component_ident_instruction(void);
VURU_EXPORT const char *vuru_get_current_component_sample_preload_instruction(void);
VURU_EXPORT int32_t vuru_get_current_component_first_instruction(void);
VURU_EXPORT int32_t vuru_get_current_component_next_instruction(void);
VURU_EXPORT const char *vuru_get_current_component_current_instruction_code(void);
VURU_EXPORT const char *vuru_get_current_component_current_instruction_name(void);
VURU_EXPORT char *vuru_current_component_instruction2text(EngineContext *context, int32_t kind, char *buffer);
VURU_EXPORT const char *vuru_get_current_component_register_selected(void);
VURU_EXPORT char *vuru_get_current_component_register_type_selected(EngineContext *context, char *buffer);
VURU_EXPORT int32_t vuru_get_current_component_instruction_register_length(void);
VURU_EXPORT const char *vuru_get_current_component_instruction_register_capture_code(void);
VURU_EXPORT int32_t vuru_open_current_component_boundary_scan_register(EngineContext *context);
VURU_EXPORT int32_t vuru_get_current_component_boundary_scan_register_length(void);
VURU_EXPORT const char *vuru_get_current_component_usercode_register_capture_code(void);
VURU_EXPORT const char *vuru_get_current_component_idcode_register_capture_code(void);
VURU_EXPORT int32_t vuru_get_current_component_register_length(EngineContext *context, const char *name);
VURU_EXPORT const char *vuru_get_current_component_register_capture_code(EngineContext *context, const char *name);
VURU_EXPORT int32_t vuru_nr_current_component_pins(void);
VURU_EXPORT const char *vuru_get_current_component_first_pin_name(void);
VURU_EXPORT const char *vuru_get_current_component_next_pin_name(void);
VURU_EXPORT const char *vuru_get_current_component_first_pin_nr(void);
VURU_EXPORT const char *vuru_get_current_component_next_pin_nr(void);
VURU_EXPORT const char *vuru_get_current_component_current_pin_name(void);
VURU_EXPORT const char *vuru_get_current_component_current_pin_nr(void);
VURU_EXPORT int32_t vuru_get_current_component_current_pin_direction(EngineContext *context);
VURU_EXPORT int32_t vuru_find_current_component_pin(EngineContext *context, const char *name);
VURU_EXPORT const char *vuru_find_current_component_pin_name(EngineContext *context, const char *number);
VURU_EXPORT const char *vuru_get_current_component_pin_nr(EngineContext *context, const char *name);
VURU_EXPORT const char *vuru_get_current_component_tap_pin_name(EngineContext *context, int32_t type);
VURU_EXPORT const char *vuru_get_current_component_pin_id(EngineContext *context, int32_t type);
VURU_EXPORT const char *vuru_get_current_component_pin_id_special(EngineContext *context, int32_t type);
VURU_EXPORT int32_t vuru_get_current_component_trst_available(EngineContext *context);
VURU_EXPORT int32_t vuru_get_current_component_pin_type(EngineContext *context, const char *name);
VURU_EXPORT const char *vuru_get_current_component_pin_name_by_position(EngineContext *context, int32_t position);
VURU_EXPORT int32_t vuru_get_current_component_first_cell(EngineContext *context);
VURU_EXPORT int32_t vuru_get_current_component_next_cell(EngineContext *context);
VURU_EXPORT int32_t vuru_get_current_component_current_cell_position(EngineContext *context);
VURU_EXPORT const char *vuru_get_current_component_current_cell_name(EngineContext *context);
VURU_EXPORT int32_t vuru_get_current_component_current_cell_CD_output(EngineContext *context);
VURU_EXPORT int32_t vuru_get_current_component_current_cell_CD_value(EngineContext *context);
VURU_EXPORT int32_t vuru_get_current_component_current_cell_function_list(EngineContext *context, const char **names,                                                                int32_t *functions, int32_t capacity);
VURU_EXPORT char *vuru_fast_parse(EngineContext *context, const char *path);
VURU_EXPORT int32_t vuru_fast_parse_info(EngineContext *context, const char *path, char ***names);
VURU_EXPORT void vuru_free_fast_parse_component_name(EngineContext *context, char *name);
VURU_EXPORT void vuru_free_fast_parse_component_names(EngineContext *context, int32_t count, char **names);
VURU_EXPORT int32_t file_is_flash(EngineContext *context, const char *path);

#ifdef __cplusplus
}
#endif

#endif
