/* Netlist database of the tellvar library and its C interface.
 *
 * A database holds boards; a board holds components (library types), parts (placed instances),
 * nets, board ports and the terminals that attach ports to nets. The database keeps one cursor
 * per kind of record (board, component, part, net, net-alias entry, component port, part port,
 * board port, terminal); nearly every function reads or changes the current record of one kind.
 *
 * Handles are opaque record pointers; 0 means "none". Texts passed in are copied; texts returned
 * point into the database and stay valid until the field is set again or the record is removed.
 * A null database, a missing current record or a missing current board gives 0 or no action and
 * no message. Functions that take a context do nothing when it is null, except the text writers
 * of parts, nets and ports. Handles passed to the ...ByPTR, ...PTR... and merge functions are
 * trusted. No function throws. */
#ifndef QV_NLDB_H
#define QV_NLDB_H

#include <stddef.h>
#include <stdint.h>

#include "enginecontext.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The attribute gives a symbol default ELF visibility, so it stays exported even when the shared
   library is built with hidden visibility as the default. A function declared here without this
   prefix would still link inside such a library but could not be found by callers outside it. */
#define NLDB_API __attribute__((visibility("default")))

/* The caller's message context, passed to every call that may allocate or report. The first three
 * fields have the layout of EngineCounters, whose leading word holds the engine pointer here. */
typedef struct NldbContext {
    /* The pointer has to stay the first field. Anything placed before it would move both counters
       away from the offsets they share with EngineCounters, and the checks below would stop a
       64-bit build. */
    EngineContext *engine; /* messageCallback, messageUserData and verbosity are used */
    /* This is a running total, not the result of one call. To learn whether a particular call
       reported an error, compare the value before and after it: 3 before and 4 after means one new
       error. */
    int32_t errorCount;    /* +1 for every error sent and every allocation failure reported */
    int32_t warningCount;  /* +1 for every warning that passes the filter */
    /* With 0 here no warning passes, so warningCount does not rise either. An unchanged
       warningCount therefore shows a clean run only when the mode is 1 or 2. */
    int32_t warningMode;   /* 0 suppresses warnings; 1 and 2 allow them */
} NldbContext;

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
#ifdef __cplusplus
/* The fields take 8 + 3 * 4 = 20 bytes, and the 8-byte alignment of the pointer pads the struct to
   24. One more int32_t at the end would fill that padding at offset 20 and leave the size
   unchanged, so this check alone does not notice such an addition. */
static_assert(sizeof(NldbContext) == 24, "NldbContext is 24 bytes");
static_assert(offsetof(NldbContext, engine) == 0, "engine at 0");
static_assert(offsetof(NldbContext, errorCount) == 8, "errorCount at 8");
static_assert(offsetof(NldbContext, warningCount) == 12, "warningCount at 12");
static_assert(offsetof(NldbContext, warningMode) == 16, "warningMode at 16");
/* The literal offsets above pin only this struct. These two checks compare it with EngineCounters
   itself, so a change on that side also breaks the build. They stand in the C++ branch only; a C
   translation unit relies on the literal offsets. */
static_assert(offsetof(NldbContext, errorCount) == offsetof(EngineCounters, errorCount), "EngineCounters layout");
static_assert(offsetof(NldbContext, warningCount) == offsetof(EngineCounters, warningCount), "EngineCounters layout");
#else
/* C11 spells the keyword _Static_assert, and static_assert in C before C23 is a macro from
   assert.h, hence the second set. Both sets apply to 64-bit pointers only: with a 4-byte pointer
   the struct would be 4 + 12 = 16 bytes and the counters would start at 4. */
_Static_assert(sizeof(NldbContext) == 24, "NldbContext is 24 bytes");
_Static_assert(offsetof(NldbContext, errorCount) == 8, "errorCount at 8");
_Static_assert(offsetof(NldbContext, warningCount) == 12, "warningCount at 12");
_Static_assert(offsetof(NldbContext, warningMode) == 16, "warningMode at 16");
#endif
#endif

/* Opaque handles. A board port has the layout of a part port; its part link is null. */
typedef struct NldbDatabase NldbDatabase;
typedef struct NldbBoard NldbBoard;
typedef struct NldbComponent NldbComponent;
/* Each kind of record has its own struct tag, so a C++ compiler rejects a part handle where a
   component handle is wanted. Casting handles to void pointers or integers gives up that check,
   and the functions that trust their handles have no other. */
typedef struct NldbPart NldbPart;
typedef struct NldbNet NldbNet;
typedef struct NldbNetAlias NldbNetAlias;
typedef struct NldbTerminal NldbTerminal;
typedef struct NldbPPort NldbPPort;
/* This names the same struct as NldbPPort, so the compiler accepts either handle in place of the
   other. The caller must keep the two kinds apart, for instance when choosing between
   NLDB_SelectPPortByPTR and NLDB_SelectBPortByPTR. */
typedef struct NldbPPort NldbBPort;
typedef struct NldbCPort NldbCPort;

/* Netlist type of a board. */
#define NLDB_NETLIST_KXL_1_0 0x01u
/* These values are single bits that combine in one word. A KXL 2.0 netlist whose case is ignored
   is 0x04 | 0x1000 = 0x1004, so compare with a mask and not with ==, which would miss 0x1004 when
   looking for 0x04. */
#define NLDB_NETLIST_KXL_1_1 0x02u
#define NLDB_NETLIST_KXL_2_0 0x04u
#define NLDB_NETLIST_BNET 0x10u
/* This bit is separate from the three version bits. A word of 0x04 does not contain it, since 0x04
   & 0x20 is 0, so code that tests for KXL in general must not expect the version bit alone to
   satisfy this mask. */
#define NLDB_NETLIST_KXL 0x20u
#define NLDB_NETLIST_EDIF 0x40u
#define NLDB_NETLIST_DESIGN_ADAPTER 0x100u
#define NLDB_NETLIST_DESIGN_COMPONENT 0x200u
#define NLDB_NETLIST_DESIGN_PARALLEL_IO 0x400u
/* The number 0x1000 also appears as NLDB_DEVICE_BSCAN_BYPASS and NLDB_TERMINAL_HIDDEN. The words
   are all plain uint32_t, so the compiler does not notice a mask from the wrong group; the
   function called decides which meaning applies. */
#define NLDB_NETLIST_IGNORE_CASE 0x1000u
#define NLDB_NETLIST_INSERT_FRONT 0x2000u
#define NLDB_NETLIST_BOTTOM_PARTS_FRONT 0x8000u

/* Type of components and parts. */
#define NLDB_DEVICE_BSCAN 0x1u
#define NLDB_DEVICE_CONNECTOR 0x2u
#define NLDB_DEVICE_PARALLEL 0x4u
#define NLDB_DEVICE_PULLUP 0x8u
#define NLDB_DEVICE_PULLDOWN 0x10u
#define NLDB_DEVICE_TRANSPARENT 0x20u
#define NLDB_DEVICE_RESISTOR 0x40u
#define NLDB_DEVICE_ICT 0x80u
#define NLDB_DEVICE_FLASH 0x100u
#define NLDB_DEVICE_CAPACITOR 0x800u
/* The more specific BSCAN bits do not include NLDB_DEVICE_BSCAN. A device that is to match both
   masks needs both bits, here 0x1 | 0x1000 = 0x1001; with 0x1000 alone a test for 0x1 fails. */
#define NLDB_DEVICE_BSCAN_BYPASS 0x1000u
#define NLDB_DEVICE_BSCAN_SPECIAL_BIDIR 0x2000u
#define NLDB_DEVICE_BSCAN_PLD 0x4000u
#define NLDB_DEVICE_BSCAN_INACTIVE 0x10000u

/* Net type bits known to the database. */
#define NLDB_NET_POWER 0x4u
/* Joining this with NLDB_NET_POWER gives 0xC, and NLDB_CheckCurrentNetType with that mask asks for
   both bits: a net of type 0x4 gives 4 & 12 = 4, not 12, and so 0. Test the bits one by one when
   either is enough. */
#define NLDB_NET_GROUND 0x8u
/* The net type word also carries bits that are not named in this group, such as the flagged tester
   bit 0x8000 that QVKxlPort reports. Change single bits with NLDB_ModifyCurrentNetType, because
   writing a whole new value drops them. */
#define NLDB_NET_POWER_NEG 0x1000000u
#define NLDB_NET_POWER_REF 0x2000000u

/* Port directions. */
#define NLDB_DIR_INPUT 1u
#define NLDB_DIR_OUTPUT 2u
/* INOUT is INPUT | OUTPUT, 1 | 2 = 3, so the direction can be handled as a mask. A test for INPUT
   also succeeds on an INOUT port; compare the value with 1 to find ports that are input only. */
#define NLDB_DIR_INOUT 3u

/* Terminal type bit that hides a terminal from the merging walks. */
#define NLDB_TERMINAL_HIDDEN 0x1000u

/* ---- Lifecycle and files ---- */
NLDB_API NldbDatabase *NLDB_InitDatabase(NldbContext *context);
/* The address of the handle is passed, not the handle, which gives the function access to the
   caller's variable. Other copies of the handle, and record handles or texts taken from this
   database, are out of its reach and must not be used afterwards. */
NLDB_API void NLDB_FreeDatabase(NldbContext *context, NldbDatabase **database);
NLDB_API NldbDatabase *NLDB_CopyDatabase(NldbContext *context, NldbDatabase *database);
/* KXL reader and writer: 0 done, 4 error (reported), 8 null context or database. */
NLDB_API int32_t NLDB_KxlParse(NldbContext *context, NldbDatabase *database, const char *fileName, uint32_t reserved);
/* Here 0 means success, the reverse of the create and select calls, where 0 means failure. Testing
   the result like a boolean would take the error codes 4 and 8 for success. */
NLDB_API int32_t NLDB_KxlCreateFile(NldbContext *context, NldbDatabase *database, const char *fileName,
                                    uint32_t options);

/* ---- Walking lists: the newly current record, 0 when none ---- */
NLDB_API NldbBoard *NLDB_SelectFirstBoard(NldbDatabase *database);
NLDB_API NldbBoard *NLDB_SelectLastBoard(NldbDatabase *database);
/* A walk starts with a First call and repeats Next until it gives 0. The position is the cursor in
   the database, so a nested walk over the same kind loses the outer position. Boards have no
   select by handle here; to come back to one, keep its ID and use NLDB_SelectBoardByID. */
NLDB_API NldbBoard *NLDB_SelectNextBoard(NldbDatabase *database);
NLDB_API NldbBoard *NLDB_SelectPrevBoard(NldbDatabase *database);
NLDB_API NldbComponent *NLDB_SelectFirstComponent(NldbDatabase *database);
NLDB_API NldbComponent *NLDB_SelectLastComponent(NldbDatabase *database);
NLDB_API NldbComponent *NLDB_SelectNextComponent(NldbDatabase *database);
NLDB_API NldbComponent *NLDB_SelectPrevComponent(NldbDatabase *database);
NLDB_API NldbPart *NLDB_SelectFirstPart(NldbDatabase *database);
NLDB_API NldbPart *NLDB_SelectLastPart(NldbDatabase *database);
/* To nest a walk over parts or to call code that may move the part cursor, save
   NLDB_GetCurrentPartPTR first and put it back with NLDB_SelectPartByPTR. The saved handle must
   not belong to a part that was removed in between. */
NLDB_API NldbPart *NLDB_SelectNextPart(NldbDatabase *database);
NLDB_API NldbPart *NLDB_SelectPrevPart(NldbDatabase *database);
NLDB_API NldbNet *NLDB_SelectFirstNet(NldbDatabase *database);
NLDB_API NldbNet *NLDB_SelectLastNet(NldbDatabase *database);
NLDB_API NldbNet *NLDB_SelectNextNet(NldbDatabase *database);
NLDB_API NldbNet *NLDB_SelectPrevNet(NldbDatabase *database);
NLDB_API NldbNetAlias *NLDB_SelectFirstNetAlias(NldbDatabase *database);
NLDB_API NldbNetAlias *NLDB_SelectLastNetAlias(NldbDatabase *database);
/* The net-alias cursor can be neither read as a handle nor set from one in this interface. A loop
   over alias entries therefore cannot restore its place by handle after other code has moved this
   cursor. */
NLDB_API NldbNetAlias *NLDB_SelectNextNetAlias(NldbDatabase *database);
NLDB_API NldbNetAlias *NLDB_SelectPrevNetAlias(NldbDatabase *database);
NLDB_API NldbTerminal *NLDB_SelectFirstTerminal(NldbDatabase *database);
NLDB_API NldbTerminal *NLDB_SelectLastTerminal(NldbDatabase *database);
NLDB_API NldbTerminal *NLDB_SelectNextTerminal(NldbDatabase *database);
NLDB_API NldbTerminal *NLDB_SelectPrevTerminal(NldbDatabase *database);
NLDB_API NldbPPort *NLDB_SelectFirstPPort(NldbDatabase *database);
NLDB_API NldbPPort *NLDB_SelectLastPPort(NldbDatabase *database);
NLDB_API NldbPPort *NLDB_SelectNextPPort(NldbDatabase *database);
NLDB_API NldbPPort *NLDB_SelectPrevPPort(NldbDatabase *database);
NLDB_API NldbCPort *NLDB_SelectFirstCPort(NldbDatabase *database);
NLDB_API NldbCPort *NLDB_SelectLastCPort(NldbDatabase *database);
NLDB_API NldbCPort *NLDB_SelectNextCPort(NldbDatabase *database);
NLDB_API NldbCPort *NLDB_SelectPrevCPort(NldbDatabase *database);
NLDB_API NldbBPort *NLDB_SelectFirstBPort(NldbDatabase *database);
NLDB_API NldbBPort *NLDB_SelectLastBPort(NldbDatabase *database);
NLDB_API NldbBPort *NLDB_SelectNextBPort(NldbDatabase *database);
NLDB_API NldbBPort *NLDB_SelectPrevBPort(NldbDatabase *database);
NLDB_API NldbTerminal *NLDB_SelectFirstTerminalFromCurrentNetAlias(NldbDatabase *database);
/* The starting point is the net-alias cursor, not the net cursor, so an alias entry must be
   current first. The terminal cursor it sets is the same one that the plain terminal walk uses,
   and a walk in progress there loses its place. */
NLDB_API NldbTerminal *NLDB_SelectLastTerminalFromCurrentNetAlias(NldbDatabase *database);

/* ---- Walking with merging: 1 or 0 ---- */
NLDB_API int NLDB_SelectFirstNetUseMerging(NldbDatabase *database);
NLDB_API int NLDB_SelectLastNetUseMerging(NldbDatabase *database);
/* The merging walks give only 1 or 0, unlike the plain walks, which give the record. Read the net
   with NLDB_GetCurrentNetPTR after a 1; casting the result to a handle would give the address 1. */
NLDB_API int NLDB_SelectNextNetUseMerging(NldbDatabase *database);
NLDB_API int NLDB_SelectPrevNetUseMerging(NldbDatabase *database);
NLDB_API int NLDB_SelectFirstTerminalUseMerging(NldbDatabase *database);
NLDB_API int NLDB_SelectLastTerminalUseMerging(NldbDatabase *database);
/* Terminals with NLDB_TERMINAL_HIDDEN are passed over here. Keep to one family of calls within a
   loop, since mixing in the plain NLDB_SelectNextTerminal can bring up terminals that the merging
   walk leaves out. */
NLDB_API int NLDB_SelectNextTerminalUseMerging(NldbDatabase *database);
NLDB_API int NLDB_SelectPrevTerminalUseMerging(NldbDatabase *database);
NLDB_API int NLDB_SelectNetFromCurrentTerminalUseMerging(NldbDatabase *database);
NLDB_API int NLDB_SelectNetByIDUseMerging(NldbDatabase *database, const char *id);
NLDB_API uint32_t NLDB_GetCurrentNetTypeUseMerging(NldbDatabase *database);
NLDB_API void NLDB_SetCurrentNetTypeUseMerging(NldbDatabase *database, uint32_t type);
/* The on argument works as in the other Modify calls: bits are added or removed and the rest of
   the word is kept. NLDB_SetCurrentNetTypeUseMerging instead takes a complete value, so a bit
   missing from it is lost. */
NLDB_API void NLDB_ModifyCurrentNetTypeUseMerging(NldbDatabase *database, uint32_t bits, int on);
NLDB_API int NLDB_CheckCurrentNetTypeUseMerging(NldbDatabase *database, uint32_t bits);
NLDB_API int NLDB_CheckCurrentNetAnyPowerGroundUseMerging(NldbDatabase *database);

/* ---- Merging: 1 or 0; *result receives net A first, then the survivor ---- */
NLDB_API int NLDB_MergeNetsByPTR(NldbDatabase *database, NldbNet *netA, NldbNet *netB, NldbNet **result);

/* ---- Selecting by key: nonzero when a record is current afterwards (1 when the current record
 * already matched, else the handle of the match), 0 otherwise (the cursor is then null) ---- */
NLDB_API uintptr_t NLDB_SelectBoardByID(NldbDatabase *database, const char *id);
/* Test the result only against 0. It can be 1 rather than a handle, so fetch the handle with
   NLDB_GetCurrentComponentPTR. Storing it in a 32-bit int is also wrong on 64-bit platforms: a
   handle whose low 32 bits are 0 would look like a miss. */
NLDB_API uintptr_t NLDB_SelectComponentByID(NldbDatabase *database, const char *id);
NLDB_API uintptr_t NLDB_SelectPartByID(NldbDatabase *database, const char *id);
/* A miss leaves no net current, and later calls on the current net then do nothing without a
   message. Save the old handle before a search that may fail if the work on that net is to go on;
   NLDB_SelectNetByPTR brings it back. */
NLDB_API uintptr_t NLDB_SelectNetByID(NldbDatabase *database, const char *id);
NLDB_API uintptr_t NLDB_SelectBPortByID(NldbDatabase *database, const char *id);
NLDB_API uintptr_t NLDB_SelectPPortFromCurrentPartByID(NldbDatabase *database, const char *id);
NLDB_API uintptr_t NLDB_SelectPPortFromCurrentPartByNR(NldbDatabase *database, const char *nr);
NLDB_API uintptr_t NLDB_SelectPPortFromCurrentPartByIDandNR(NldbDatabase *database, const char *id, const char *nr);
/* The component port comes as a handle and not from the component-port cursor, so a caller can
   look up the matching port of one part after another without selecting the component port again. */
NLDB_API uintptr_t NLDB_SelectPPortFromCurrentPartByCPort(NldbDatabase *database, NldbCPort *cport);
NLDB_API uintptr_t NLDB_SelectCPortFromCurrentComponentByID(NldbDatabase *database, const char *id);
NLDB_API uintptr_t NLDB_SelectCPortFromCurrentComponentByNR(NldbDatabase *database, const char *nr);
NLDB_API uintptr_t NLDB_SelectCPortFromCurrentComponentByIDandNR(NldbDatabase *database, const char *id,
                                                                  const char *nr);

/* ---- Selecting by handle: the cursor is set without any check; the handle is returned ---- */
NLDB_API NldbComponent *NLDB_SelectComponentByPTR(NldbDatabase *database, NldbComponent *component);
/* Since nothing is checked, a handle of a removed part or of another database is accepted here and
   does its damage in a later call that reads the record. A null handle simply leaves no part
   current. */
NLDB_API NldbPart *NLDB_SelectPartByPTR(NldbDatabase *database, NldbPart *part);
NLDB_API NldbNet *NLDB_SelectNetByPTR(NldbDatabase *database, NldbNet *net);
NLDB_API NldbPPort *NLDB_SelectPPortByPTR(NldbDatabase *database, NldbPPort *pport);
NLDB_API NldbBPort *NLDB_SelectBPortByPTR(NldbDatabase *database, NldbBPort *bport);
NLDB_API NldbCPort *NLDB_SelectCPortByPTR(NldbDatabase *database, NldbCPort *cport);
NLDB_API NldbTerminal *NLDB_SelectTerminalByPTR(NldbDatabase *database, NldbTerminal *terminal);

/* ---- Selecting along links ---- */
NLDB_API NldbComponent *NLDB_SelectComponentFromCurrentPart(NldbDatabase *database);
/* Following a link moves the part cursor, so doing this inside a walk over parts changes where
   NLDB_SelectNextPart continues. NLDB_GetCurrentPPortPartPTR reads the same link as a handle
   without selecting the part. */
NLDB_API NldbPart *NLDB_SelectPartFromCurrentPPort(NldbDatabase *database);
NLDB_API NldbCPort *NLDB_SelectCPortFromCurrentPPort(NldbDatabase *database);
NLDB_API NldbTerminal *NLDB_SelectTerminalFromCurrentPPort(NldbDatabase *database);
NLDB_API NldbTerminal *NLDB_SelectTerminalFromCurrentBPort(NldbDatabase *database);
NLDB_API NldbComponent *NLDB_SelectComponentFromCurrentCPort(NldbDatabase *database);
NLDB_API int NLDB_SelectNetFromCurrentTerminal(NldbDatabase *database);
/* A terminal can belong to a part port or to a board port, and each case has its own call and its
   own cursor. The result is 1 or 0, unlike most calls of this group, which return the handle. */
NLDB_API int NLDB_SelectPPortFromCurrentTerminal(NldbDatabase *database);
NLDB_API int NLDB_SelectBPortFromCurrentTerminal(NldbDatabase *database);

/* ---- Creating: 1 when the new record was made current, 0 on failure ---- */
NLDB_API int NLDB_CreateBoard(NldbContext *context, NldbDatabase *database, const char *id, const char *sourceFile,
                              uint32_t netlistType);
NLDB_API int NLDB_CreateComponent(NldbContext *context, NldbDatabase *database, const char *id);
/* The new part replaces the previous current part, so the Set calls that follow act on it. If the
   result is 0 and is ignored, those calls may write to whatever is then current or do nothing;
   check it before filling in fields. */
NLDB_API int NLDB_CreatePart(NldbContext *context, NldbDatabase *database, const char *id);
NLDB_API int NLDB_CreatePartAndAddToBottom(NldbContext *context, NldbDatabase *database, const char *id);
NLDB_API int NLDB_CreateNet(NldbContext *context, NldbDatabase *database, const char *id);
NLDB_API int NLDB_CreatePPort(NldbContext *context, NldbDatabase *database, const char *id, const char *nr);
/* A board port is created from its ID alone, while part and component ports also take a number.
   Lookups of board ports in this interface use only the ID as well. */
NLDB_API int NLDB_CreateBPort(NldbContext *context, NldbDatabase *database, const char *id);
NLDB_API int NLDB_CreateCPort(NldbContext *context, NldbDatabase *database, const char *id, const char *nr);
NLDB_API int NLDB_CreateTerminal(NldbContext *context, NldbDatabase *database);
/* Create a part without moving the part cursor: the new handle, 0 on failure. */
NLDB_API NldbPart *NLDB_CreatePartPTR(NldbContext *context, NldbDatabase *database, const char *id);
/* As the cursor stays where it was, a following NLDB_SetCurrentPartType would still change the
   earlier part. Select the new handle with NLDB_SelectPartByPTR first, or use the functions that
   take a part handle. */
NLDB_API NldbPart *NLDB_CreatePartPTRAndAddToBottom(NldbContext *context, NldbDatabase *database, const char *id);

/* ---- Creating with links: 1 or 0 ---- */
NLDB_API int NLDB_CreateFullCPort(NldbContext *context, NldbDatabase *database, const char *id, const char *nr,
                                  uint32_t direction);
NLDB_API int NLDB_CreateFullPPort(NldbContext *context, NldbDatabase *database, const char *id, const char *nr,
                                  uint32_t direction);
NLDB_API int NLDB_CreateFullBPort(NldbContext *context, NldbDatabase *database, const char *id, uint32_t direction);
/* The terminal variants take the port's ID and direction because they deal with the port and its
   terminal together. The one for board ports has no number argument, the one for part ports below
   does. */
NLDB_API int NLDB_CreateFullBTerminal(NldbContext *context, NldbDatabase *database, const char *id,
                                      uint32_t direction);
NLDB_API int NLDB_CreateFullPTerminal(NldbContext *context, NldbDatabase *database, const char *id, const char *nr,
                                      uint32_t direction);

/* ---- Removing: the record that followed the removed one (now current), or 0 ---- */
NLDB_API NldbBoard *NLDB_RemoveCurrentBoard(NldbContext *context, NldbDatabase *database);
/* Do not call Next after a removal, because the following record is already current. With A, B, C
   and A removed, B is current, and a further Next would go to C and skip B. A removal loop should
   go on with the returned handle and step only past records it keeps. */
NLDB_API NldbComponent *NLDB_RemoveCurrentComponent(NldbContext *context, NldbDatabase *database);
NLDB_API NldbPart *NLDB_RemoveCurrentPart(NldbContext *context, NldbDatabase *database);
/* The result 0 can mean that the last net was removed or that there was nothing to remove, so it
   is no sign of failure. Handles and texts of the removed net are dead in either kind of loop and
   must be dropped before this call. */
NLDB_API NldbNet *NLDB_RemoveCurrentNet(NldbContext *context, NldbDatabase *database);
NLDB_API NldbTerminal *NLDB_RemoveCurrentTerminal(NldbContext *context, NldbDatabase *database);
NLDB_API NldbPPort *NLDB_RemoveCurrentPPort(NldbContext *context, NldbDatabase *database);
NLDB_API NldbCPort *NLDB_RemoveCurrentCPort(NldbContext *context, NldbDatabase *database);
NLDB_API NldbBPort *NLDB_RemoveCurrentBPort(NldbContext *context, NldbDatabase *database);

/* ---- Reading fields of the current record (0 when there is none) ---- */
NLDB_API const char *NLDB_GetCurrentBoardID(NldbDatabase *database);
NLDB_API const char *NLDB_GetCurrentBoardDesignRevision(NldbDatabase *database);
/* A result of 0 stands both for a word with no bits set and for no current board. Where the
   difference matters, make sure that the board was selected before reading the value. */
NLDB_API uint32_t NLDB_GetCurrentBoardNetlistType(NldbDatabase *database);
NLDB_API uint32_t NLDB_GetCurrentBoardNumberOfComponents(NldbDatabase *database);
NLDB_API uint32_t NLDB_GetCurrentBoardNumberOfParts(NldbDatabase *database);
NLDB_API uint32_t NLDB_GetCurrentBoardNumberOfNets(NldbDatabase *database);
NLDB_API uint32_t NLDB_GetCurrentBoardNumberOfBPorts(NldbDatabase *database);

/* The pointer may be null, either because no component is current or because a null text was
   stored. Check it before strcmp or strlen, and copy the text if it is needed after the field is
   written again or the component is removed. */
NLDB_API const char *NLDB_GetCurrentComponentID(NldbDatabase *database);
NLDB_API const char *NLDB_GetCurrentComponentID2(NldbDatabase *database);
NLDB_API uint32_t NLDB_GetCurrentComponentLibInfoType(NldbDatabase *database);
NLDB_API NldbComponent *NLDB_GetCurrentComponentPTR(NldbDatabase *database);
NLDB_API uint32_t NLDB_GetCurrentComponentNumberOfCPorts(NldbDatabase *database);
NLDB_API uint32_t NLDB_GetCurrentComponentType(NldbDatabase *database);

NLDB_API const char *NLDB_GetCurrentPartID(NldbDatabase *database);
NLDB_API const char *NLDB_GetCurrentPartID2(NldbDatabase *database);
NLDB_API NldbPart *NLDB_GetCurrentPartPTR(NldbDatabase *database);
NLDB_API uint32_t NLDB_GetCurrentPartNumberOfPPorts(NldbDatabase *database);
NLDB_API uint32_t NLDB_GetCurrentPartNumberOfCPorts(NldbDatabase *database);
NLDB_API uint32_t NLDB_GetCurrentPartType(NldbDatabase *database);
NLDB_API const char *NLDB_GetCurrentPartComponentID(NldbDatabase *database);
/* This is the type of the linked component, while NLDB_GetCurrentPartType reads the part's own
   word. The two are stored separately and can differ, so code must ask for the one it means. */
NLDB_API uint32_t NLDB_GetCurrentPartComponentType(NldbDatabase *database);
NLDB_API NldbComponent *NLDB_GetCurrentPartComponentPTR(NldbDatabase *database);
NLDB_API NldbPPort *NLDB_GetCurrentPartFirstPPortPTR(NldbDatabase *database);

NLDB_API const char *NLDB_GetCurrentNetID(NldbDatabase *database);
NLDB_API const char *NLDB_GetCurrentNetID2(NldbDatabase *database);
NLDB_API NldbNet *NLDB_GetCurrentNetPTR(NldbDatabase *database);
NLDB_API uint32_t NLDB_GetCurrentNetNumberOfTerminals(NldbDatabase *database);
NLDB_API uint32_t NLDB_GetCurrentNetType(NldbDatabase *database);
NLDB_API uint32_t NLDB_GetCurrentNetNumberOfAliasNets(NldbDatabase *database);
NLDB_API const char *NLDB_GetCurrentNetAliasNetID(NldbDatabase *database);

NLDB_API uint32_t NLDB_GetCurrentTerminalType(NldbDatabase *database);
NLDB_API NldbTerminal *NLDB_GetCurrentTerminalPTR(NldbDatabase *database);
NLDB_API const char *NLDB_GetCurrentTerminalNetID(NldbDatabase *database);
NLDB_API NldbNet *NLDB_GetCurrentTerminalNetPTR(NldbDatabase *database);
NLDB_API NldbPPort *NLDB_GetCurrentTerminalPPortPTR(NldbDatabase *database);
NLDB_API const char *NLDB_GetCurrentTerminalPortID(NldbDatabase *database);
NLDB_API const char *NLDB_GetCurrentTerminalPortNR(NldbDatabase *database);
/* A board port has a null part link, so a terminal attached to one has no part ID to give. Callers
   that print part and port must be ready for a null text here. */
NLDB_API const char *NLDB_GetCurrentTerminalPortPartID(NldbDatabase *database);
NLDB_API uint32_t NLDB_GetCurrentTerminalPortDirection(NldbDatabase *database);
NLDB_API uint32_t NLDB_GetCurrentTerminalPortType(NldbDatabase *database);

NLDB_API const char *NLDB_GetCurrentPPortID(NldbDatabase *database);
NLDB_API const char *NLDB_GetCurrentPPortNR(NldbDatabase *database);
/* Use the handle to remember a port across calls that move the cursor. It is valid only as long as
   the port exists; removing the port makes it unusable without any notice. */
NLDB_API NldbPPort *NLDB_GetCurrentPPortPTR(NldbDatabase *database);
NLDB_API uint32_t NLDB_GetCurrentPPortDirection(NldbDatabase *database);
NLDB_API uint32_t NLDB_GetCurrentPPortType(NldbDatabase *database);
NLDB_API NldbTerminal *NLDB_GetCurrentPPortTerminalPTR(NldbDatabase *database);
NLDB_API const char *NLDB_GetCurrentPPortNetID(NldbDatabase *database);
NLDB_API NldbNet *NLDB_GetCurrentPPortNetPTR(NldbDatabase *database);
NLDB_API const char *NLDB_GetCurrentPPortPartID(NldbDatabase *database);
NLDB_API NldbPart *NLDB_GetCurrentPPortPartPTR(NldbDatabase *database);
NLDB_API const char *NLDB_GetCurrentPPortCPortID(NldbDatabase *database);
NLDB_API const char *NLDB_GetCurrentPPortCPortNR(NldbDatabase *database);
NLDB_API NldbCPort *NLDB_GetCurrentPPortCPortPTR(NldbDatabase *database);

NLDB_API const char *NLDB_GetCurrentCPortID(NldbDatabase *database);
NLDB_API const char *NLDB_GetCurrentCPortNR(NldbDatabase *database);
NLDB_API NldbCPort *NLDB_GetCurrentCPortPTR(NldbDatabase *database);
NLDB_API uint32_t NLDB_GetCurrentCPortDirection(NldbDatabase *database);
NLDB_API uint32_t NLDB_GetCurrentCPortType(NldbDatabase *database);
NLDB_API const char *NLDB_GetCurrentCPortComponentID(NldbDatabase *database);
NLDB_API NldbComponent *NLDB_GetCurrentCPortComponentPTR(NldbDatabase *database);

NLDB_API const char *NLDB_GetCurrentBPortID(NldbDatabase *database);
NLDB_API NldbBPort *NLDB_GetCurrentBPortPTR(NldbDatabase *database);
NLDB_API uint32_t NLDB_GetCurrentBPortDirection(NldbDatabase *database);
NLDB_API uint32_t NLDB_GetCurrentBPortType(NldbDatabase *database);
NLDB_API NldbTerminal *NLDB_GetCurrentBPortTerminalPTR(NldbDatabase *database);
NLDB_API const char *NLDB_GetCurrentBPortNetID(NldbDatabase *database);
NLDB_API NldbNet *NLDB_GetCurrentBPortNetPTR(NldbDatabase *database);

/* ---- Flags ---- */
NLDB_API uint32_t NLDB_IsCurrentNetAlreadyHandled(NldbDatabase *database);
/* The mark is kept in the database and not by the caller, so two passes that use it share it. A
   pass has to start from cleared marks, or nets marked by an earlier pass look finished already;
   passing 0 clears the mark of one net. */
NLDB_API void NLDB_SetCurrentNetAlreadyHandled(NldbDatabase *database, uint32_t value);
NLDB_API uint32_t NLDB_IsCurrentNetAliasAlreadyHandled(NldbDatabase *database);
NLDB_API void NLDB_SetCurrentNetAliasAlreadyHandled(NldbDatabase *database, uint32_t value);
NLDB_API void NLDB_ResetAllNetsTempFlag(NldbDatabase *database);
NLDB_API uint32_t NLDB_IsCurrentTerminalPortSelfSensing(NldbDatabase *database);

/* ---- Writing texts of the current record (a null text stores null) ---- */
NLDB_API void NLDB_SetCurrentBoardID(NldbContext *context, NldbDatabase *database, const char *text);
NLDB_API void NLDB_SetCurrentBoardDesignRevision(NldbContext *context, NldbDatabase *database, const char *text);
NLDB_API void NLDB_SetCurrentComponentID(NldbContext *context, NldbDatabase *database, const char *text);
NLDB_API void NLDB_SetCurrentComponentID2(NldbContext *context, NldbDatabase *database, const char *text);
NLDB_API void NLDB_SetCurrentPartID(NldbContext *context, NldbDatabase *database, const char *text);
NLDB_API void NLDB_SetCurrentPartID2(NldbContext *context, NldbDatabase *database, const char *text);
/* The text is copied, so the caller's buffer may be reused at once. The pointer from an earlier
   NLDB_GetCurrentNetID becomes invalid with this call; a caller that still needs the old name has
   to copy it first. */
NLDB_API void NLDB_SetCurrentNetID(NldbContext *context, NldbDatabase *database, const char *text);
NLDB_API void NLDB_SetCurrentNetID2(NldbContext *context, NldbDatabase *database, const char *text);
NLDB_API void NLDB_SetCurrentPPortID(NldbContext *context, NldbDatabase *database, const char *text);
NLDB_API void NLDB_SetCurrentPPortNR(NldbContext *context, NldbDatabase *database, const char *text);
NLDB_API void NLDB_SetCurrentCPortID(NldbContext *context, NldbDatabase *database, const char *text);
NLDB_API void NLDB_SetCurrentCPortNR(NldbContext *context, NldbDatabase *database, const char *text);
NLDB_API void NLDB_SetCurrentBPortID(NldbContext *context, NldbDatabase *database, const char *text);

/* ---- Writing values ---- */
NLDB_API void NLDB_SetCurrentBoardNetlistType(NldbDatabase *database, uint32_t value);
/* Bits are added to the word: 0x04 with 0x1000 added gives 0x1004. There is no matching call to
   remove them, so to clear a bit read the word, mask it and write it back with
   NLDB_SetCurrentBoardNetlistType. */
NLDB_API void NLDB_AddCurrentBoardNetlistType(NldbDatabase *database, uint32_t bits);
NLDB_API void NLDB_SetCurrentComponentLibInfoType(NldbDatabase *database, uint32_t value);
NLDB_API void NLDB_SetCurrentComponentType(NldbDatabase *database, uint32_t value);
NLDB_API void NLDB_SetCurrentPartType(NldbDatabase *database, uint32_t value);
/* The value goes to the component behind the current part. Components are shared library types, so
   the change is seen through every part linked to the same component; use NLDB_SetCurrentPartType
   to change one instance. */
NLDB_API void NLDB_SetCurrentPartComponentType(NldbDatabase *database, uint32_t value);
NLDB_API void NLDB_SetCurrentNetType(NldbDatabase *database, uint32_t value);
NLDB_API void NLDB_SetCurrentTerminalType(NldbDatabase *database, uint32_t value);
NLDB_API void NLDB_SetCurrentPPortDirection(NldbDatabase *database, uint32_t value);
NLDB_API void NLDB_SetCurrentPPortType(NldbDatabase *database, uint32_t value);
NLDB_API void NLDB_SetCurrentPPortSelfSensing(NldbDatabase *database, uint32_t value);
/* This writes the direction of the linked component port, not of the part port. Other parts whose
   ports link to the same component port see the change too. */
NLDB_API void NLDB_SetCurrentPPortCPortDirection(NldbDatabase *database, uint32_t value);
NLDB_API void NLDB_SetCurrentPPortCPortType(NldbDatabase *database, uint32_t value);
NLDB_API void NLDB_SetCurrentPPortCPortSelfSensing(NldbDatabase *database, uint32_t value);
NLDB_API void NLDB_SetCurrentCPortDirection(NldbDatabase *database, uint32_t value);
NLDB_API void NLDB_SetCurrentCPortType(NldbDatabase *database, uint32_t value);
NLDB_API void NLDB_SetCurrentBPortDirection(NldbDatabase *database, uint32_t value);
NLDB_API void NLDB_SetCurrentBPortType(NldbDatabase *database, uint32_t value);
/* The part is given as a handle, so the part cursor plays no role. NLDB_SetCurrentPPortPart below
   writes the same link but takes the part from the cursor. */
NLDB_API void NLDB_SetCurrentPPortPartPTR(NldbDatabase *database, NldbPart *part);

/* ---- Writing links from cursors (no list changes) ---- */
NLDB_API void NLDB_SetCurrentPartComponent(NldbDatabase *database);
/* Both the terminal and the net must be current before this call. Only the link is written: the
   terminal does not move into the net's list, so a walk over the net's terminals does not find it
   because of this call. */
NLDB_API void NLDB_SetCurrentTerminalNet(NldbDatabase *database);
NLDB_API void NLDB_SetCurrentTerminalPPort(NldbDatabase *database);
NLDB_API void NLDB_SetCurrentTerminalBPort(NldbDatabase *database);
NLDB_API void NLDB_SetCurrentPPortPart(NldbDatabase *database);
NLDB_API void NLDB_SetCurrentPPortCPort(NldbDatabase *database);
/* The port-to-terminal link and the terminal-to-port link have separate calls. When joining the
   two by hand, also use NLDB_SetCurrentTerminalPPort, so that following the link from either side
   leads to the other. */
NLDB_API void NLDB_SetCurrentPPortTerminal(NldbDatabase *database);
NLDB_API void NLDB_SetCurrentCPortComponent(NldbDatabase *database);
NLDB_API void NLDB_SetCurrentBPortTerminal(NldbDatabase *database);

/* ---- Testing bits: 1 when every bit of the mask is set ---- */
NLDB_API int NLDB_CheckCurrentBoardNetlistType(NldbDatabase *database, uint32_t mask);
NLDB_API int NLDB_CheckCurrentComponentType(NldbDatabase *database, uint32_t mask);
NLDB_API int NLDB_CheckCurrentPartType(NldbDatabase *database, uint32_t mask);
NLDB_API int NLDB_CheckCurrentPartComponentType(NldbDatabase *database, uint32_t mask);
NLDB_API int NLDB_CheckCurrentNetType(NldbDatabase *database, uint32_t mask);
NLDB_API int NLDB_CheckCurrentTerminalType(NldbDatabase *database, uint32_t mask);
/* The mask test treats direction as bits: for an INOUT port, 3 & 1 = 1, so the test for INPUT
   gives 1. Read the direction and compare it when INOUT ports are to be left out. */
NLDB_API int NLDB_CheckCurrentPPortDirection(NldbDatabase *database, uint32_t mask);
NLDB_API int NLDB_CheckCurrentPPortType(NldbDatabase *database, uint32_t mask);
NLDB_API int NLDB_CheckCurrentCPortDirection(NldbDatabase *database, uint32_t mask);
NLDB_API int NLDB_CheckCurrentCPortType(NldbDatabase *database, uint32_t mask);
NLDB_API int NLDB_CheckCurrentBPortDirection(NldbDatabase *database, uint32_t mask);
NLDB_API int NLDB_CheckCurrentBPortType(NldbDatabase *database, uint32_t mask);
NLDB_API int NLDB_CheckCurrentNetAnyPowerGround(NldbDatabase *database);

/* ---- Testing the cursor ---- */
NLDB_API int NLDB_CheckCurrentComponent(NldbDatabase *database);
/* The plain getters return 0 both for a zero field and for no record. This test separates the two
   cases before a value such as a type of 0 is taken at its word. */
NLDB_API int NLDB_CheckCurrentPart(NldbDatabase *database);
NLDB_API int NLDB_CheckCurrentNet(NldbDatabase *database);
NLDB_API int NLDB_CheckCurrentCPort(NldbDatabase *database);
NLDB_API int NLDB_CheckCurrentPPort(NldbDatabase *database);
NLDB_API int NLDB_CheckCurrentBPort(NldbDatabase *database);
NLDB_API int NLDB_CheckCurrentTerminal(NldbDatabase *database);

/* ---- Changing bits: on non-zero adds the mask, else removes it ---- */
NLDB_API void NLDB_ModifyCurrentComponentType(NldbDatabase *database, uint32_t mask, int on);
/* Example: a net of type 0x4 with mask 0x8 and on = 1 becomes 0xC, and with the same mask and on =
   0 it returns to 0x4. Bits outside the mask are kept, which NLDB_SetCurrentNetType does not do. */
NLDB_API void NLDB_ModifyCurrentNetType(NldbDatabase *database, uint32_t mask, int on);
NLDB_API void NLDB_ModifyCurrentTerminalType(NldbDatabase *database, uint32_t mask, int on);
/* Adding OUTPUT to an INPUT port gives 1 | 2 = 3, which is INOUT, and removing INPUT from that
   leaves 2. Removing both leaves 0, which is none of the named directions. */
NLDB_API void NLDB_ModifyCurrentPPortDirection(NldbDatabase *database, uint32_t mask, int on);
NLDB_API void NLDB_ModifyCurrentCPortDirection(NldbDatabase *database, uint32_t mask, int on);
NLDB_API void NLDB_ModifyCurrentBPortDirection(NldbDatabase *database, uint32_t mask, int on);

/* ---- Board-wide values of the current board ---- */
NLDB_API uint32_t NLDB_GetCumulativeComponentType(NldbDatabase *database);
/* The board cursor decides which board is looked at, not the part cursor. A result of 0 also comes
   back when no board is current. */
NLDB_API uint32_t NLDB_GetCumulativePartType(NldbDatabase *database);
NLDB_API uint32_t NLDB_GetCumulativeNetType(NldbDatabase *database);
NLDB_API uint32_t NLDB_GetNumberOfIctParts(NldbDatabase *database);
NLDB_API uint32_t NLDB_GetNumberOfBScanParts(NldbDatabase *database);

/* ---- Part and component predicates ---- */
NLDB_API int NLDB_CurrentComponentIsBST(NldbDatabase *database);
NLDB_API int NLDB_CurrentComponentIsFlash(NldbDatabase *database);
NLDB_API int NLDB_CurrentComponentIsICT(NldbDatabase *database);
NLDB_API int NLDB_CurrentComponentIsConnector(NldbDatabase *database);
NLDB_API int NLDB_CurrentPartIsBST(NldbDatabase *database);
NLDB_API int NLDB_CurrentPartIsActiveBST(NldbDatabase *database);
NLDB_API int NLDB_CurrentPartIsFlash(NldbDatabase *database);
NLDB_API int NLDB_CurrentPartIsICT(NldbDatabase *database);
NLDB_API int NLDB_CurrentPartIsConnector(NldbDatabase *database);

/* ---- Duplicate checks ---- */
NLDB_API uintptr_t NLDB_CheckForNetDuplicity(NldbDatabase *database, int checkBefore);
/* The result is as wide as a pointer, so keep it in a uintptr_t and compare it with 0; an int
   could cut off the upper half. The port and terminal checks below return a plain int. */
NLDB_API uintptr_t NLDB_CheckForPartDuplicity(NldbDatabase *database, int checkBefore);
NLDB_API uintptr_t NLDB_CheckForComponentDuplicity(NldbDatabase *database, int checkBefore);
NLDB_API uintptr_t NLDB_CheckForBPortDuplicity(NldbDatabase *database, int checkBefore);
NLDB_API int NLDB_CheckForPPortDuplicity(NldbDatabase *database, int byId, int checkBefore);
NLDB_API int NLDB_CheckForCPortDuplicity(NldbDatabase *database, int byId, int checkBefore);
NLDB_API int NLDB_CheckForTerminalDuplicity(NldbDatabase *database, int byId, int allNets);

/* ---- Texts of codes (constant texts) ---- */
NLDB_API const char *NLDB_ConvertDirectionToString(uint32_t direction);
/* The returned text is a constant: do not free it or write to it. No database is needed, since the
   code is passed in directly. */
NLDB_API const char *NLDB_ConvertDeviceTypeToString(uint32_t type);
NLDB_API const char *NLDB_ConvertNetlistTypeToString(uint32_t netlistType);

/* ---- Handle functions that work without cursors ---- */
NLDB_API NldbPart *NLDB_GetPartPTRByID(NldbDatabase *database, const char *id);
/* The part is named by handle and the port is returned without becoming current. That makes a
   lookup possible in the middle of a walk, where NLDB_SelectPPortFromCurrentPartByID would move
   the port cursor and set it to null on a miss. */
NLDB_API NldbPPort *NLDB_GetPPortPTRFromPartPTRByID(NldbDatabase *database, NldbPart *part, const char *id);
NLDB_API NldbPPort *NLDB_GetPPortPTRFromPartPTRByNR(NldbDatabase *database, NldbPart *part, const char *nr);
NLDB_API NldbPPort *NLDB_GetPPortPTRFromPartPTRByIDandNR(NldbDatabase *database, NldbPart *part, const char *id,
                                                          const char *nr);
/* There is no database argument, so the part and component cursors are neither used nor changed.
   Both handles are trusted; the caller must make sure that they belong to the same database,
   because a link across databases would dangle once one of them is freed. */
NLDB_API void NLDB_SetPartPTRComponentPTR(NldbContext *context, NldbPart *part, NldbComponent *component);
NLDB_API NldbComponent *NLDB_GetPartPTRComponentPTR(NldbContext *context, NldbPart *part);
/* The current part's port list becomes the chain that starts at firstPort (the chain is taken out
 * of the list that held it; ports of the part that are not in the chain are removed with their
 * cascade). */
NLDB_API void NLDB_SetCurrentPartPPortListPTR(NldbDatabase *database, NldbPPort *firstPort);
/* The chain that starts at firstPort is taken out of the list that held it and linked behind the
 * part's last port. */
NLDB_API void NLDB_AppendPartPTRPPortListPTR(NldbContext *context, NldbPart *part, NldbPPort *firstPort);

#ifdef __cplusplus
}
#endif

#endif
