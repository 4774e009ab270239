// Null handling over every exported function that takes a database or a context: a null database
// or a null context gives 0 or no action and no message. The text writers of parts, nets and ports
// work with a null context; those of boards and components do not; NLDB_FreeDatabase with a null
// context leaves the handle alone.
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "nldb_test_support.h"

namespace {

// Elements of the database that populated built last, for the table rows that pass a pointer
// argument. The rows are lambdas without captures, so they reach these through the global g. The
// pointers are good only until that database is freed; populated sets them again for the next one.
struct Handles {
    NldbComponent *component = nullptr;
    NldbPart *part = nullptr;
    NldbNet *net = nullptr;
    NldbPPort *pport = nullptr;
    NldbPPort *bport = nullptr;
    NldbCPort *cport = nullptr;
    NldbTerminal *terminal = nullptr;
    // Output slot for the NLDB_MergeNetsByPTR row, which passes its address. The two nets that row
    // passes are both g.net.
    NldbNet *outNet = nullptr;
} g;

using Call = uintptr_t (*)(NldbContext *, NldbDatabase *);

// One exported function with fixed sample arguments. The flags say which null test runs the row:
// takesDatabase for the null database, takesContext for the null context, and both for a function
// such as NLDB_CreateNet.
struct Entry {
    // Also serves as a key: the null context test compares it with NLDB_FreeDatabase and looks it
    // up in kWorkWithoutContext, so the spelling must match in those places.
    const char *name;
    bool takesContext;
    bool takesDatabase;
    // The test supplies both the context and the database; a row passes on what its function takes
    // and ignores the rest.
    Call call;
};

// Wraps an expression that has a result. The cast to uintptr_t lets pointers, counts and yes/no
// values all be compared with 0. Without captures the lambda converts to the function pointer type
// Call, and the casts to void stop warnings about unused parameters in rows that need just c or d.
#define R(expr) [](NldbContext *c, NldbDatabase *d) -> uintptr_t { (void)c; (void)d; return (uintptr_t)(expr); }
// Wraps a function without a result and returns a fixed 0, so the check of the result holds for
// these rows by construction. The messages, the counters and the comparison of states are what
// test them.
#define V(expr) [](NldbContext *c, NldbDatabase *d) -> uintptr_t { (void)c; (void)d; expr; return 0; }

// The 278 rows split into 39 that take both a context and a database, 235 that take only a
// database and 4 that take only a context: NLDB_InitDatabase and the three near the end that work
// on g.part. A new row changes the totals asserted in the tests below. The sample text X is not an
// ID on the small board, so a writer that takes effect leaves a text that differs from the old
// one.
const Entry kEntries[] = {
    {"NLDB_InitDatabase", true, false, R(NLDB_InitDatabase(c))},
    {"NLDB_FreeDatabase", true, true, V(NLDB_FreeDatabase(c, &d))},
    {"NLDB_CopyDatabase", true, true, R(NLDB_CopyDatabase(c, d))},
    {"NLDB_SelectFirstBoard", false, true, R(NLDB_SelectFirstBoard(d))},
    {"NLDB_SelectLastBoard", false, true, R(NLDB_SelectLastBoard(d))},
    {"NLDB_SelectNextBoard", false, true, R(NLDB_SelectNextBoard(d))},
    {"NLDB_SelectPrevBoard", false, true, R(NLDB_SelectPrevBoard(d))},
    {"NLDB_SelectFirstComponent", false, true, R(NLDB_SelectFirstComponent(d))},
    {"NLDB_SelectLastComponent", false, true, R(NLDB_SelectLastComponent(d))},
    {"NLDB_SelectNextComponent", false, true, R(NLDB_SelectNextComponent(d))},
    {"NLDB_SelectPrevComponent", false, true, R(NLDB_SelectPrevComponent(d))},
    {"NLDB_SelectFirstPart", false, true, R(NLDB_SelectFirstPart(d))},
    {"NLDB_SelectLastPart", false, true, R(NLDB_SelectLastPart(d))},
    {"NLDB_SelectNextPart", false, true, R(NLDB_SelectNextPart(d))},
    {"NLDB_SelectPrevPart", false, true, R(NLDB_SelectPrevPart(d))},
    {"NLDB_SelectFirstNet", false, true, R(NLDB_SelectFirstNet(d))},
    {"NLDB_SelectLastNet", false, true, R(NLDB_SelectLastNet(d))},
    {"NLDB_SelectNextNet", false, true, R(NLDB_SelectNextNet(d))},
    {"NLDB_SelectPrevNet", false, true, R(NLDB_SelectPrevNet(d))},
    {"NLDB_SelectFirstNetAlias", false, true, R(NLDB_SelectFirstNetAlias(d))},
    {"NLDB_SelectLastNetAlias", false, true, R(NLDB_SelectLastNetAlias(d))},
    {"NLDB_SelectNextNetAlias", false, true, R(NLDB_SelectNextNetAlias(d))},
    {"NLDB_SelectPrevNetAlias", false, true, R(NLDB_SelectPrevNetAlias(d))},
    {"NLDB_SelectFirstTerminal", false, true, R(NLDB_SelectFirstTerminal(d))},
    {"NLDB_SelectLastTerminal", false, true, R(NLDB_SelectLastTerminal(d))},
    {"NLDB_SelectNextTerminal", false, true, R(NLDB_SelectNextTerminal(d))},
    {"NLDB_SelectPrevTerminal", false, true, R(NLDB_SelectPrevTerminal(d))},
    {"NLDB_SelectFirstPPort", false, true, R(NLDB_SelectFirstPPort(d))},
    {"NLDB_SelectLastPPort", false, true, R(NLDB_SelectLastPPort(d))},
    {"NLDB_SelectNextPPort", false, true, R(NLDB_SelectNextPPort(d))},
    {"NLDB_SelectPrevPPort", false, true, R(NLDB_SelectPrevPPort(d))},
    {"NLDB_SelectFirstCPort", false, true, R(NLDB_SelectFirstCPort(d))},
    {"NLDB_SelectLastCPort", false, true, R(NLDB_SelectLastCPort(d))},
    {"NLDB_SelectNextCPort", false, true, R(NLDB_SelectNextCPort(d))},
    {"NLDB_SelectPrevCPort", false, true, R(NLDB_SelectPrevCPort(d))},
    {"NLDB_SelectFirstBPort", false, true, R(NLDB_SelectFirstBPort(d))},
    {"NLDB_SelectLastBPort", false, true, R(NLDB_SelectLastBPort(d))},
    {"NLDB_SelectNextBPort", false, true, R(NLDB_SelectNextBPort(d))},
    {"NLDB_SelectPrevBPort", false, true, R(NLDB_SelectPrevBPort(d))},
    {"NLDB_SelectFirstTerminalFromCurrentNetAlias", false, true, R(NLDB_SelectFirstTerminalFromCurrentNetAlias(d))},
    {"NLDB_SelectLastTerminalFromCurrentNetAlias", false, true, R(NLDB_SelectLastTerminalFromCurrentNetAlias(d))},
    {"NLDB_SelectFirstNetUseMerging", false, true, R(NLDB_SelectFirstNetUseMerging(d))},
    {"NLDB_SelectLastNetUseMerging", false, true, R(NLDB_SelectLastNetUseMerging(d))},
    {"NLDB_SelectNextNetUseMerging", false, true, R(NLDB_SelectNextNetUseMerging(d))},
    {"NLDB_SelectPrevNetUseMerging", false, true, R(NLDB_SelectPrevNetUseMerging(d))},
    {"NLDB_SelectFirstTerminalUseMerging", false, true, R(NLDB_SelectFirstTerminalUseMerging(d))},
    {"NLDB_SelectLastTerminalUseMerging", false, true, R(NLDB_SelectLastTerminalUseMerging(d))},
    {"NLDB_SelectNextTerminalUseMerging", false, true, R(NLDB_SelectNextTerminalUseMerging(d))},
    {"NLDB_SelectPrevTerminalUseMerging", false, true, R(NLDB_SelectPrevTerminalUseMerging(d))},
    {"NLDB_SelectNetFromCurrentTerminalUseMerging", false, true, R(NLDB_SelectNetFromCurrentTerminalUseMerging(d))},
    {"NLDB_SelectNetByIDUseMerging", false, true, R(NLDB_SelectNetByIDUseMerging(d, "X"))},
    {"NLDB_GetCurrentNetTypeUseMerging", false, true, R(NLDB_GetCurrentNetTypeUseMerging(d))},
    {"NLDB_SetCurrentNetTypeUseMerging", false, true, V(NLDB_SetCurrentNetTypeUseMerging(d, 1u))},
    {"NLDB_ModifyCurrentNetTypeUseMerging", false, true, V(NLDB_ModifyCurrentNetTypeUseMerging(d, 1u, 1))},
    {"NLDB_CheckCurrentNetTypeUseMerging", false, true, R(NLDB_CheckCurrentNetTypeUseMerging(d, 1u))},
    {"NLDB_CheckCurrentNetAnyPowerGroundUseMerging", false, true, R(NLDB_CheckCurrentNetAnyPowerGroundUseMerging(d))},
    {"NLDB_MergeNetsByPTR", false, true, R(NLDB_MergeNetsByPTR(d, g.net, g.net, &g.outNet))},
    {"NLDB_SelectBoardByID", false, true, R(NLDB_SelectBoardByID(d, "X"))},
    {"NLDB_SelectComponentByID", false, true, R(NLDB_SelectComponentByID(d, "X"))},
    {"NLDB_SelectPartByID", false, true, R(NLDB_SelectPartByID(d, "X"))},
    {"NLDB_SelectNetByID", false, true, R(NLDB_SelectNetByID(d, "X"))},
    {"NLDB_SelectBPortByID", false, true, R(NLDB_SelectBPortByID(d, "X"))},
    {"NLDB_SelectPPortFromCurrentPartByID", false, true, R(NLDB_SelectPPortFromCurrentPartByID(d, "X"))},
    {"NLDB_SelectPPortFromCurrentPartByNR", false, true, R(NLDB_SelectPPortFromCurrentPartByNR(d, "X"))},
    {"NLDB_SelectPPortFromCurrentPartByIDandNR", false, true, R(NLDB_SelectPPortFromCurrentPartByIDandNR(d, "X", "X"))},
    {"NLDB_SelectPPortFromCurrentPartByCPort", false, true, R(NLDB_SelectPPortFromCurrentPartByCPort(d, g.cport))},
    {"NLDB_SelectCPortFromCurrentComponentByID", false, true, R(NLDB_SelectCPortFromCurrentComponentByID(d, "X"))},
    {"NLDB_SelectCPortFromCurrentComponentByNR", false, true, R(NLDB_SelectCPortFromCurrentComponentByNR(d, "X"))},
    {"NLDB_SelectCPortFromCurrentComponentByIDandNR", false, true, R(NLDB_SelectCPortFromCurrentComponentByIDandNR(d, "X", "X"))},
    {"NLDB_SelectComponentByPTR", false, true, R(NLDB_SelectComponentByPTR(d, g.component))},
    {"NLDB_SelectPartByPTR", false, true, R(NLDB_SelectPartByPTR(d, g.part))},
    {"NLDB_SelectNetByPTR", false, true, R(NLDB_SelectNetByPTR(d, g.net))},
    {"NLDB_SelectPPortByPTR", false, true, R(NLDB_SelectPPortByPTR(d, g.pport))},
    {"NLDB_SelectBPortByPTR", false, true, R(NLDB_SelectBPortByPTR(d, g.bport))},
    {"NLDB_SelectCPortByPTR", false, true, R(NLDB_SelectCPortByPTR(d, g.cport))},
    {"NLDB_SelectTerminalByPTR", false, true, R(NLDB_SelectTerminalByPTR(d, g.terminal))},
    {"NLDB_SelectComponentFromCurrentPart", false, true, R(NLDB_SelectComponentFromCurrentPart(d))},
    {"NLDB_SelectPartFromCurrentPPort", false, true, R(NLDB_SelectPartFromCurrentPPort(d))},
    {"NLDB_SelectCPortFromCurrentPPort", false, true, R(NLDB_SelectCPortFromCurrentPPort(d))},
    {"NLDB_SelectTerminalFromCurrentPPort", false, true, R(NLDB_SelectTerminalFromCurrentPPort(d))},
    {"NLDB_SelectTerminalFromCurrentBPort", false, true, R(NLDB_SelectTerminalFromCurrentBPort(d))},
    {"NLDB_SelectComponentFromCurrentCPort", false, true, R(NLDB_SelectComponentFromCurrentCPort(d))},
    {"NLDB_SelectNetFromCurrentTerminal", false, true, R(NLDB_SelectNetFromCurrentTerminal(d))},
    {"NLDB_SelectPPortFromCurrentTerminal", false, true, R(NLDB_SelectPPortFromCurrentTerminal(d))},
    {"NLDB_SelectBPortFromCurrentTerminal", false, true, R(NLDB_SelectBPortFromCurrentTerminal(d))},
    {"NLDB_CreateBoard", true, true, R(NLDB_CreateBoard(c, d, "X", "X", 1u))},
    {"NLDB_CreateComponent", true, true, R(NLDB_CreateComponent(c, d, "X"))},
    {"NLDB_CreatePart", true, true, R(NLDB_CreatePart(c, d, "X"))},
    {"NLDB_CreatePartAndAddToBottom", true, true, R(NLDB_CreatePartAndAddToBottom(c, d, "X"))},
    {"NLDB_CreateNet", true, true, R(NLDB_CreateNet(c, d, "X"))},
    {"NLDB_CreatePPort", true, true, R(NLDB_CreatePPort(c, d, "X", "X"))},
    {"NLDB_CreateBPort", true, true, R(NLDB_CreateBPort(c, d, "X"))},
    {"NLDB_CreateCPort", true, true, R(NLDB_CreateCPort(c, d, "X", "X"))},
    {"NLDB_CreateTerminal", true, true, R(NLDB_CreateTerminal(c, d))},
    {"NLDB_CreatePartPTR", true, true, R(NLDB_CreatePartPTR(c, d, "X"))},
    {"NLDB_CreatePartPTRAndAddToBottom", true, true, R(NLDB_CreatePartPTRAndAddToBottom(c, d, "X"))},
    {"NLDB_CreateFullCPort", true, true, R(NLDB_CreateFullCPort(c, d, "X", "X", 1u))},
    {"NLDB_CreateFullPPort", true, true, R(NLDB_CreateFullPPort(c, d, "X", "X", 1u))},
    {"NLDB_CreateFullBPort", true, true, R(NLDB_CreateFullBPort(c, d, "X", 1u))},
    {"NLDB_CreateFullBTerminal", true, true, R(NLDB_CreateFullBTerminal(c, d, "X", 1u))},
    {"NLDB_CreateFullPTerminal", true, true, R(NLDB_CreateFullPTerminal(c, d, "X", "X", 1u))},
    {"NLDB_RemoveCurrentBoard", true, true, R(NLDB_RemoveCurrentBoard(c, d))},
    {"NLDB_RemoveCurrentComponent", true, true, R(NLDB_RemoveCurrentComponent(c, d))},
    {"NLDB_RemoveCurrentPart", true, true, R(NLDB_RemoveCurrentPart(c, d))},
    {"NLDB_RemoveCurrentNet", true, true, R(NLDB_RemoveCurrentNet(c, d))},
    {"NLDB_RemoveCurrentTerminal", true, true, R(NLDB_RemoveCurrentTerminal(c, d))},
    {"NLDB_RemoveCurrentPPort", true, true, R(NLDB_RemoveCurrentPPort(c, d))},
    {"NLDB_RemoveCurrentCPort", true, true, R(NLDB_RemoveCurrentCPort(c, d))},
    {"NLDB_RemoveCurrentBPort", true, true, R(NLDB_RemoveCurrentBPort(c, d))},
    {"NLDB_GetCurrentBoardID", false, true, R(NLDB_GetCurrentBoardID(d))},
    {"NLDB_GetCurrentBoardDesignRevision", false, true, R(NLDB_GetCurrentBoardDesignRevision(d))},
    {"NLDB_GetCurrentBoardNetlistType", false, true, R(NLDB_GetCurrentBoardNetlistType(d))},
    {"NLDB_GetCurrentBoardNumberOfComponents", false, true, R(NLDB_GetCurrentBoardNumberOfComponents(d))},
    {"NLDB_GetCurrentBoardNumberOfParts", false, true, R(NLDB_GetCurrentBoardNumberOfParts(d))},
    {"NLDB_GetCurrentBoardNumberOfNets", false, true, R(NLDB_GetCurrentBoardNumberOfNets(d))},
    {"NLDB_GetCurrentBoardNumberOfBPorts", false, true, R(NLDB_GetCurrentBoardNumberOfBPorts(d))},
    {"NLDB_GetCurrentComponentID", false, true, R(NLDB_GetCurrentComponentID(d))},
    {"NLDB_GetCurrentComponentID2", false, true, R(NLDB_GetCurrentComponentID2(d))},
    {"NLDB_GetCurrentComponentLibInfoType", false, true, R(NLDB_GetCurrentComponentLibInfoType(d))},
    {"NLDB_GetCurrentComponentPTR", false, true, R(NLDB_GetCurrentComponentPTR(d))},
    {"NLDB_GetCurrentComponentNumberOfCPorts", false, true, R(NLDB_GetCurrentComponentNumberOfCPorts(d))},
    {"NLDB_GetCurrentComponentType", false, true, R(NLDB_GetCurrentComponentType(d))},
    {"NLDB_GetCurrentPartID", false, true, R(NLDB_GetCurrentPartID(d))},
    {"NLDB_GetCurrentPartID2", false, true, R(NLDB_GetCurrentPartID2(d))},
    {"NLDB_GetCurrentPartPTR", false, true, R(NLDB_GetCurrentPartPTR(d))},
    {"NLDB_GetCurrentPartNumberOfPPorts", false, true, R(NLDB_GetCurrentPartNumberOfPPorts(d))},
    {"NLDB_GetCurrentPartNumberOfCPorts", false, true, R(NLDB_GetCurrentPartNumberOfCPorts(d))},
    {"NLDB_GetCurrentPartType", false, true, R(NLDB_GetCurrentPartType(d))},
    {"NLDB_GetCurrentPartComponentID", false, true, R(NLDB_GetCurrentPartComponentID(d))},
    {"NLDB_GetCurrentPartComponentType", false, true, R(NLDB_GetCurrentPartComponentType(d))},
    {"NLDB_GetCurrentPartComponentPTR", false, true, R(NLDB_GetCurrentPartComponentPTR(d))},
    {"NLDB_GetCurrentPartFirstPPortPTR", false, true, R(NLDB_GetCurrentPartFirstPPortPTR(d))},
    {"NLDB_GetCurrentNetID", false, true, R(NLDB_GetCurrentNetID(d))},
    {"NLDB_GetCurrentNetID2", false, true, R(NLDB_GetCurrentNetID2(d))},
    {"NLDB_GetCurrentNetPTR", false, true, R(NLDB_GetCurrentNetPTR(d))},
    {"NLDB_GetCurrentNetNumberOfTerminals", false, true, R(NLDB_GetCurrentNetNumberOfTerminals(d))},
    {"NLDB_GetCurrentNetType", false, true, R(NLDB_GetCurrentNetType(d))},
    {"NLDB_GetCurrentNetNumberOfAliasNets", false, true, R(NLDB_GetCurrentNetNumberOfAliasNets(d))},
    {"NLDB_GetCurrentNetAliasNetID", false, true, R(NLDB_GetCurrentNetAliasNetID(d))},
    {"NLDB_GetCurrentTerminalType", false, true, R(NLDB_GetCurrentTerminalType(d))},
    {"NLDB_GetCurrentTerminalPTR", false, true, R(NLDB_GetCurrentTerminalPTR(d))},
    {"NLDB_GetCurrentTerminalNetID", false, true, R(NLDB_GetCurrentTerminalNetID(d))},
    {"NLDB_GetCurrentTerminalNetPTR", false, true, R(NLDB_GetCurrentTerminalNetPTR(d))},
    {"NLDB_GetCurrentTerminalPPortPTR", false, true, R(NLDB_GetCurrentTerminalPPortPTR(d))},
    {"NLDB_GetCurrentTerminalPortID", false, true, R(NLDB_GetCurrentTerminalPortID(d))},
    {"NLDB_GetCurrentTerminalPortNR", false, true, R(NLDB_GetCurrentTerminalPortNR(d))},
    {"NLDB_GetCurrentTerminalPortPartID", false, true, R(NLDB_GetCurrentTerminalPortPartID(d))},
    {"NLDB_GetCurrentTerminalPortDirection", false, true, R(NLDB_GetCurrentTerminalPortDirection(d))},
    {"NLDB_GetCurrentTerminalPortType", false, true, R(NLDB_GetCurrentTerminalPortType(d))},
    {"NLDB_GetCurrentPPortID", false, true, R(NLDB_GetCurrentPPortID(d))},
    {"NLDB_GetCurrentPPortNR", false, true, R(NLDB_GetCurrentPPortNR(d))},
    {"NLDB_GetCurrentPPortPTR", false, true, R(NLDB_GetCurrentPPortPTR(d))},
    {"NLDB_GetCurrentPPortDirection", false, true, R(NLDB_GetCurrentPPortDirection(d))},
    {"NLDB_GetCurrentPPortType", false, true, R(NLDB_GetCurrentPPortType(d))},
    {"NLDB_GetCurrentPPortTerminalPTR", false, true, R(NLDB_GetCurrentPPortTerminalPTR(d))},
    {"NLDB_GetCurrentPPortNetID", false, true, R(NLDB_GetCurrentPPortNetID(d))},
    {"NLDB_GetCurrentPPortNetPTR", false, true, R(NLDB_GetCurrentPPortNetPTR(d))},
    {"NLDB_GetCurrentPPortPartID", false, true, R(NLDB_GetCurrentPPortPartID(d))},
    {"NLDB_GetCurrentPPortPartPTR", false, true, R(NLDB_GetCurrentPPortPartPTR(d))},
    {"NLDB_GetCurrentPPortCPortID", false, true, R(NLDB_GetCurrentPPortCPortID(d))},
    {"NLDB_GetCurrentPPortCPortNR", false, true, R(NLDB_GetCurrentPPortCPortNR(d))},
    {"NLDB_GetCurrentPPortCPortPTR", false, true, R(NLDB_GetCurrentPPortCPortPTR(d))},
    {"NLDB_GetCurrentCPortID", false, true, R(NLDB_GetCurrentCPortID(d))},
    {"NLDB_GetCurrentCPortNR", false, true, R(NLDB_GetCurrentCPortNR(d))},
    {"NLDB_GetCurrentCPortPTR", false, true, R(NLDB_GetCurrentCPortPTR(d))},
    {"NLDB_GetCurrentCPortDirection", false, true, R(NLDB_GetCurrentCPortDirection(d))},
    {"NLDB_GetCurrentCPortType", false, true, R(NLDB_GetCurrentCPortType(d))},
    {"NLDB_GetCurrentCPortComponentID", false, true, R(NLDB_GetCurrentCPortComponentID(d))},
    {"NLDB_GetCurrentCPortComponentPTR", false, true, R(NLDB_GetCurrentCPortComponentPTR(d))},
    {"NLDB_GetCurrentBPortID", false, true, R(NLDB_GetCurrentBPortID(d))},
    {"NLDB_GetCurrentBPortPTR", false, true, R(NLDB_GetCurrentBPortPTR(d))},
    {"NLDB_GetCurrentBPortDirection", false, true, R(NLDB_GetCurrentBPortDirection(d))},
    {"NLDB_GetCurrentBPortType", false, true, R(NLDB_GetCurrentBPortType(d))},
    {"NLDB_GetCurrentBPortTerminalPTR", false, true, R(NLDB_GetCurrentBPortTerminalPTR(d))},
    {"NLDB_GetCurrentBPortNetID", false, true, R(NLDB_GetCurrentBPortNetID(d))},
    {"NLDB_GetCurrentBPortNetPTR", false, true, R(NLDB_GetCurrentBPortNetPTR(d))},
    {"NLDB_IsCurrentNetAlreadyHandled", false, true, R(NLDB_IsCurrentNetAlreadyHandled(d))},
    {"NLDB_SetCurrentNetAlreadyHandled", false, true, V(NLDB_SetCurrentNetAlreadyHandled(d, 1u))},
    {"NLDB_IsCurrentNetAliasAlreadyHandled", false, true, R(NLDB_IsCurrentNetAliasAlreadyHandled(d))},
    {"NLDB_SetCurrentNetAliasAlreadyHandled", false, true, V(NLDB_SetCurrentNetAliasAlreadyHandled(d, 1u))},
    {"NLDB_ResetAllNetsTempFlag", false, true, V(NLDB_ResetAllNetsTempFlag(d))},
    {"NLDB_IsCurrentTerminalPortSelfSensing", false, true, R(NLDB_IsCurrentTerminalPortSelfSensing(d))},
    {"NLDB_SetCurrentBoardID", true, true, V(NLDB_SetCurrentBoardID(c, d, "X"))},
    {"NLDB_SetCurrentBoardDesignRevision", true, true, V(NLDB_SetCurrentBoardDesignRevision(c, d, "X"))},
    {"NLDB_SetCurrentComponentID", true, true, V(NLDB_SetCurrentComponentID(c, d, "X"))},
    {"NLDB_SetCurrentComponentID2", true, true, V(NLDB_SetCurrentComponentID2(c, d, "X"))},
    {"NLDB_SetCurrentPartID", true, true, V(NLDB_SetCurrentPartID(c, d, "X"))},
    {"NLDB_SetCurrentPartID2", true, true, V(NLDB_SetCurrentPartID2(c, d, "X"))},
    {"NLDB_SetCurrentNetID", true, true, V(NLDB_SetCurrentNetID(c, d, "X"))},
    {"NLDB_SetCurrentNetID2", true, true, V(NLDB_SetCurrentNetID2(c, d, "X"))},
    {"NLDB_SetCurrentPPortID", true, true, V(NLDB_SetCurrentPPortID(c, d, "X"))},
    {"NLDB_SetCurrentPPortNR", true, true, V(NLDB_SetCurrentPPortNR(c, d, "X"))},
    {"NLDB_SetCurrentCPortID", true, true, V(NLDB_SetCurrentCPortID(c, d, "X"))},
    {"NLDB_SetCurrentCPortNR", true, true, V(NLDB_SetCurrentCPortNR(c, d, "X"))},
    {"NLDB_SetCurrentBPortID", true, true, V(NLDB_SetCurrentBPortID(c, d, "X"))},
    {"NLDB_SetCurrentBoardNetlistType", false, true, V(NLDB_SetCurrentBoardNetlistType(d, 1u))},
    {"NLDB_AddCurrentBoardNetlistType", false, true, V(NLDB_AddCurrentBoardNetlistType(d, 1u))},
    {"NLDB_SetCurrentComponentLibInfoType", false, true, V(NLDB_SetCurrentComponentLibInfoType(d, 1u))},
    {"NLDB_SetCurrentComponentType", false, true, V(NLDB_SetCurrentComponentType(d, 1u))},
    {"NLDB_SetCurrentPartType", false, true, V(NLDB_SetCurrentPartType(d, 1u))},
    {"NLDB_SetCurrentPartComponentType", false, true, V(NLDB_SetCurrentPartComponentType(d, 1u))},
    {"NLDB_SetCurrentNetType", false, true, V(NLDB_SetCurrentNetType(d, 1u))},
    {"NLDB_SetCurrentTerminalType", false, true, V(NLDB_SetCurrentTerminalType(d, 1u))},
    {"NLDB_SetCurrentPPortDirection", false, true, V(NLDB_SetCurrentPPortDirection(d, 1u))},
    {"NLDB_SetCurrentPPortType", false, true, V(NLDB_SetCurrentPPortType(d, 1u))},
    {"NLDB_SetCurrentPPortSelfSensing", false, true, V(NLDB_SetCurrentPPortSelfSensing(d, 1u))},
    {"NLDB_SetCurrentPPortCPortDirection", false, true, V(NLDB_SetCurrentPPortCPortDirection(d, 1u))},
    {"NLDB_SetCurrentPPortCPortType", false, true, V(NLDB_SetCurrentPPortCPortType(d, 1u))},
    {"NLDB_SetCurrentPPortCPortSelfSensing", false, true, V(NLDB_SetCurrentPPortCPortSelfSensing(d, 1u))},
    {"NLDB_SetCurrentCPortDirection", false, true, V(NLDB_SetCurrentCPortDirection(d, 1u))},
    {"NLDB_SetCurrentCPortType", false, true, V(NLDB_SetCurrentCPortType(d, 1u))},
    {"NLDB_SetCurrentBPortDirection", false, true, V(NLDB_SetCurrentBPortDirection(d, 1u))},
    {"NLDB_SetCurrentBPortType", false, true, V(NLDB_SetCurrentBPortType(d, 1u))},
    {"NLDB_SetCurrentPPortPartPTR", false, true, V(NLDB_SetCurrentPPortPartPTR(d, g.part))},
    {"NLDB_SetCurrentPartComponent", false, true, V(NLDB_SetCurrentPartComponent(d))},
    {"NLDB_SetCurrentTerminalNet", false, true, V(NLDB_SetCurrentTerminalNet(d))},
    {"NLDB_SetCurrentTerminalPPort", false, true, V(NLDB_SetCurrentTerminalPPort(d))},
    {"NLDB_SetCurrentTerminalBPort", false, true, V(NLDB_SetCurrentTerminalBPort(d))},
    {"NLDB_SetCurrentPPortPart", false, true, V(NLDB_SetCurrentPPortPart(d))},
    {"NLDB_SetCurrentPPortCPort", false, true, V(NLDB_SetCurrentPPortCPort(d))},
    {"NLDB_SetCurrentPPortTerminal", false, true, V(NLDB_SetCurrentPPortTerminal(d))},
    {"NLDB_SetCurrentCPortComponent", false, true, V(NLDB_SetCurrentCPortComponent(d))},
    {"NLDB_SetCurrentBPortTerminal", false, true, V(NLDB_SetCurrentBPortTerminal(d))},
    {"NLDB_CheckCurrentBoardNetlistType", false, true, R(NLDB_CheckCurrentBoardNetlistType(d, 1u))},
    {"NLDB_CheckCurrentComponentType", false, true, R(NLDB_CheckCurrentComponentType(d, 1u))},
    {"NLDB_CheckCurrentPartType", false, true, R(NLDB_CheckCurrentPartType(d, 1u))},
    {"NLDB_CheckCurrentPartComponentType", false, true, R(NLDB_CheckCurrentPartComponentType(d, 1u))},
    {"NLDB_CheckCurrentNetType", false, true, R(NLDB_CheckCurrentNetType(d, 1u))},
    {"NLDB_CheckCurrentTerminalType", false, true, R(NLDB_CheckCurrentTerminalType(d, 1u))},
    {"NLDB_CheckCurrentPPortDirection", false, true, R(NLDB_CheckCurrentPPortDirection(d, 1u))},
    {"NLDB_CheckCurrentPPortType", false, true, R(NLDB_CheckCurrentPPortType(d, 1u))},
    {"NLDB_CheckCurrentCPortDirection", false, true, R(NLDB_CheckCurrentCPortDirection(d, 1u))},
    {"NLDB_CheckCurrentCPortType", false, true, R(NLDB_CheckCurrentCPortType(d, 1u))},
    {"NLDB_CheckCurrentBPortDirection", false, true, R(NLDB_CheckCurrentBPortDirection(d, 1u))},
    {"NLDB_CheckCurrentBPortType", false, true, R(NLDB_CheckCurrentBPortType(d, 1u))},
    {"NLDB_CheckCurrentNetAnyPowerGround", false, true, R(NLDB_CheckCurrentNetAnyPowerGround(d))},
    {"NLDB_CheckCurrentComponent", false, true, R(NLDB_CheckCurrentComponent(d))},
    {"NLDB_CheckCurrentPart", false, true, R(NLDB_CheckCurrentPart(d))},
    {"NLDB_CheckCurrentNet", false, true, R(NLDB_CheckCurrentNet(d))},
    {"NLDB_CheckCurrentCPort", false, true, R(NLDB_CheckCurrentCPort(d))},
    {"NLDB_CheckCurrentPPort", false, true, R(NLDB_CheckCurrentPPort(d))},
    {"NLDB_CheckCurrentBPort", false, true, R(NLDB_CheckCurrentBPort(d))},
    {"NLDB_CheckCurrentTerminal", false, true, R(NLDB_CheckCurrentTerminal(d))},
    {"NLDB_ModifyCurrentComponentType", false, true, V(NLDB_ModifyCurrentComponentType(d, 1u, 1))},
    {"NLDB_ModifyCurrentNetType", false, true, V(NLDB_ModifyCurrentNetType(d, 1u, 1))},
    {"NLDB_ModifyCurrentTerminalType", false, true, V(NLDB_ModifyCurrentTerminalType(d, 1u, 1))},
    {"NLDB_ModifyCurrentPPortDirection", false, true, V(NLDB_ModifyCurrentPPortDirection(d, 1u, 1))},
    {"NLDB_ModifyCurrentCPortDirection", false, true, V(NLDB_ModifyCurrentCPortDirection(d, 1u, 1))},
    {"NLDB_ModifyCurrentBPortDirection", false, true, V(NLDB_ModifyCurrentBPortDirection(d, 1u, 1))},
    {"NLDB_GetCumulativeComponentType", false, true, R(NLDB_GetCumulativeComponentType(d))},
    {"NLDB_GetCumulativePartType", false, true, R(NLDB_GetCumulativePartType(d))},
    {"NLDB_GetCumulativeNetType", false, true, R(NLDB_GetCumulativeNetType(d))},
    {"NLDB_GetNumberOfIctParts", false, true, R(NLDB_GetNumberOfIctParts(d))},
    {"NLDB_GetNumberOfBScanParts", false, true, R(NLDB_GetNumberOfBScanParts(d))},
    {"NLDB_CurrentComponentIsBST", false, true, R(NLDB_CurrentComponentIsBST(d))},
    {"NLDB_CurrentComponentIsFlash", false, true, R(NLDB_CurrentComponentIsFlash(d))},
    {"NLDB_CurrentComponentIsICT", false, true, R(NLDB_CurrentComponentIsICT(d))},
    {"NLDB_CurrentComponentIsConnector", false, true, R(NLDB_CurrentComponentIsConnector(d))},
    {"NLDB_CurrentPartIsBST", false, true, R(NLDB_CurrentPartIsBST(d))},
    {"NLDB_CurrentPartIsActiveBST", false, true, R(NLDB_CurrentPartIsActiveBST(d))},
    {"NLDB_CurrentPartIsFlash", false, true, R(NLDB_CurrentPartIsFlash(d))},
    {"NLDB_CurrentPartIsICT", false, true, R(NLDB_CurrentPartIsICT(d))},
    {"NLDB_CurrentPartIsConnector", false, true, R(NLDB_CurrentPartIsConnector(d))},
    {"NLDB_CheckForNetDuplicity", false, true, R(NLDB_CheckForNetDuplicity(d, 1))},
    {"NLDB_CheckForPartDuplicity", false, true, R(NLDB_CheckForPartDuplicity(d, 1))},
    {"NLDB_CheckForComponentDuplicity", false, true, R(NLDB_CheckForComponentDuplicity(d, 1))},
    {"NLDB_CheckForBPortDuplicity", false, true, R(NLDB_CheckForBPortDuplicity(d, 1))},
    {"NLDB_CheckForPPortDuplicity", false, true, R(NLDB_CheckForPPortDuplicity(d, 1, 1))},
    {"NLDB_CheckForCPortDuplicity", false, true, R(NLDB_CheckForCPortDuplicity(d, 1, 1))},
    {"NLDB_CheckForTerminalDuplicity", false, true, R(NLDB_CheckForTerminalDuplicity(d, 1, 1))},
    {"NLDB_GetPartPTRByID", false, true, R(NLDB_GetPartPTRByID(d, "X"))},
    {"NLDB_GetPPortPTRFromPartPTRByID", false, true, R(NLDB_GetPPortPTRFromPartPTRByID(d, g.part, "X"))},
    {"NLDB_GetPPortPTRFromPartPTRByNR", false, true, R(NLDB_GetPPortPTRFromPartPTRByNR(d, g.part, "X"))},
    {"NLDB_GetPPortPTRFromPartPTRByIDandNR", false, true, R(NLDB_GetPPortPTRFromPartPTRByIDandNR(d, g.part, "X", "X"))},
    {"NLDB_SetPartPTRComponentPTR", true, false, V(NLDB_SetPartPTRComponentPTR(c, g.part, g.component))},
    {"NLDB_GetPartPTRComponentPTR", true, false, R(NLDB_GetPartPTRComponentPTR(c, g.part))},
    {"NLDB_SetCurrentPartPPortListPTR", false, true, V(NLDB_SetCurrentPartPPortListPTR(d, g.pport))},
    {"NLDB_AppendPartPTRPPortListPTR", true, false, V(NLDB_AppendPartPTRPPortListPTR(c, g.part, g.pport))},
};

#undef R
#undef V

// A board with every cursor set and one merge group (N1 merged into N2).
NldbDatabase *populated(NldbContext *ctx)
{
    // The caller owns the result and must free it with NLDB_FreeDatabase and a real context.
    NldbDatabase *db = NLDB_InitDatabase(ctx);
    // Building the board selects and creates elements in its own order and leaves the cursors
    // wherever its last calls put them, so the ones the tests rely on are chosen below.
    buildSmallBoard(ctx, db);
    // A select call returns the found element itself, which is why the result can be cast to a net
    // pointer. Used as a condition, the same value reads as found or not found.
    NldbNet *n1 = reinterpret_cast<NldbNet *>(NLDB_SelectNetByID(db, "N1"));
    NldbNet *n2 = reinterpret_cast<NldbNet *>(NLDB_SelectNetByID(db, "N2"));
    NldbNet *out = nullptr;
    // N2 is passed first and N1 second; N1 is the one merged in. The group puts alias entries and
    // merged marks into the state text, so a call that upset them would show.
    EXPECT_EQ(1, NLDB_MergeNetsByPTR(db, n2, n1, &out));
    // The alias and the terminal are taken from the lists of the current net, so N2 has to be
    // current before the next two calls.
    NLDB_SelectNetByID(db, "N2");
    NLDB_SelectFirstNetAlias(db);
    NLDB_SelectFirstTerminal(db);
    // The same order holds for parts: U1 must be current before its first port can be selected.
    NLDB_SelectPartByID(db, "U1");
    NLDB_SelectFirstPPort(db);
    // Goes from U1 to its component IC, so the component port selected next belongs to the
    // component of the current part. The last test relies on this when it expects IC as the
    // current component.
    NLDB_SelectComponentFromCurrentPart(db);
    NLDB_SelectFirstCPort(db);
    // J is the only port of the small board, so the first one is a definite choice.
    NLDB_SelectFirstBPort(db);
    // Saved after the last selection, so the handles agree with the cursors: g.part is U1, g.net
    // is N2 and g.component is IC.
    g.component = db->curComponent;
    g.part = db->curPart;
    g.net = db->curNet;
    g.pport = db->curPPort;
    g.bport = db->curBPort;
    g.cport = db->curCPort;
    g.terminal = db->curTerminal;
    // Clears what an earlier call could have stored, so that no pointer into a freed database is
    // carried over.
    g.outNet = nullptr;
    return db;
}

// Adds to describe what that text leaves out, so that two snapshots taken around a call differ if
// the call touched any of it. The addresses in it make a snapshot comparable only with another of
// the same living database, not between databases or runs.
std::string state(NldbDatabase *db)
{
    // Nine pointers of up to 18 characters (0x and 16 digits), eight spaces and the end mark need
    // 9 * 18 + 8 + 1 = 171 bytes, so 256 are enough.
    char cursors[256];
    // Moving a cursor changes no list, so describe alone would miss it; the nine addresses make it
    // visible.
    std::snprintf(cursors, sizeof cursors, "%p %p %p %p %p %p %p %p %p", (void *)db->curBoard,
                  (void *)db->curComponent, (void *)db->curPart, (void *)db->curNet, (void *)db->curAlias,
                  (void *)db->curCPort, (void *)db->curPPort, (void *)db->curBPort, (void *)db->curTerminal);
    std::string s = describe(db) + cursors;
    // Only the first board is read from here on, which is enough for a database from populated
    // because it has just one; firstBoard must not be null. A net adds its handled flag and its
    // second name, for example h0~ for flag 0 and no ID2.
    for (NldbNet *n = db->firstBoard->firstNet; n; n = n->next)
        s += " h" + std::to_string(n->handled) + (n->ID2 ? n->ID2 : "~");
    // NLDB_SetCurrentPartID2 takes effect without a context, and its row expects a changed state.
    // As describe does not print ID2, this is where the change can show.
    for (NldbPart *p = db->firstBoard->firstPart; p; p = p->next)
        s += std::string(" ") + (p->ID2 ? p->ID2 : "~");
    // For components the check runs the other way: NLDB_SetCurrentComponentID2 must do nothing
    // with a null context, and a text written all the same would give it away here.
    for (NldbComponent *c = db->firstBoard->firstComponent; c; c = c->next)
        s += std::string(" ") + (c->ID2 ? c->ID2 : "~");
    // Does the same for NLDB_SetCurrentBoardDesignRevision, whose text describe does not print.
    s += std::string(" ") + (db->firstBoard->designRevision ? db->firstBoard->designRevision : "~");
    return s;
}

// Thirteen text writers in the table take a context; these nine still write when it is null. The
// four left out set the board ID, the design revision and the component's ID and ID2. The null
// context test demands a changed state for a name in this set and an unchanged one for the others,
// so a function whose behaviour moves from one side to the other must be added or removed here.
const std::set<std::string> kWorkWithoutContext = {
    "NLDB_SetCurrentPartID", "NLDB_SetCurrentPartID2", "NLDB_SetCurrentNetID",  "NLDB_SetCurrentNetID2",
    "NLDB_SetCurrentPPortID", "NLDB_SetCurrentPPortNR", "NLDB_SetCurrentCPortID", "NLDB_SetCurrentCPortNR",
    "NLDB_SetCurrentBPortID",
};

} // namespace

// Runs the rows that take a database with a valid context and a null database, so that a zero can
// be put down to the missing database. No database is built here: g may be empty or hold pointers
// into one already freed, so a function has to turn back before it uses such an argument.
TEST(NldbNullHandling, NullDatabaseGivesZeroAndNoMessage)
{
    size_t count = 0;
    for (const Entry &e : kEntries) {
        // The four rows with only a context have no database argument that could be null.
        if (!e.takesDatabase)
            continue;
        // Counted after the filter, so the total at the end is the number of calls made.
        ++count;
        // A new context for each row starts with an empty log and zero counters, so a failure
        // belongs to the row whose name is printed.
        TestContext tc;
        EXPECT_EQ(0u, e.call(&tc.ctx, nullptr)) << e.name;
        EXPECT_TRUE(tc.log.messages.empty()) << e.name;
        // The log alone would not be enough: a message can be counted without being delivered, as
        // happens when the engine has no callback.
        EXPECT_EQ(0, tc.ctx.errorCount) << e.name;
    }
    // That is the 278 rows less the 4 that take only a context. The total counts rows, so a newly
    // exported function needs both a row and a higher number here.
    EXPECT_EQ(274u, count); // every exported function with a database argument
}

// Runs the rows that take a context with a null one, against a filled database, and compares
// snapshots from before and after the call. Nine rows must change the state; the other 34 must
// return 0 and leave it as it was. Either way the database must still pass the invariant check.
TEST(NldbNullHandling, NullContextGivesZeroAndChangesNothing)
{
    size_t count = 0;
    for (const Entry &e : kEntries) {
        if (!e.takesContext)
            continue;
        ++count;
        // This context builds and frees the database; only the call under test gets a null one.
        TestContext tc;
        // Built anew for each row, because the nine working writers change it and because the
        // handles in g and the addresses in a snapshot belong to one database.
        NldbDatabase *db = populated(&tc.ctx);
        ASSERT_NE(nullptr, db);
        // Drops whatever the set-up may have logged, so that the check below sees only what came
        // later.
        tc.log.messages.clear();
        // Taken as late as possible: between the two snapshots only the tested call may touch the
        // database.
        const std::string before = state(db);
        // A second variable for the handle, so that db still leads to the database whatever the
        // call does to the handle.
        NldbDatabase *handle = db;
        uintptr_t result;
        // Called directly because the table row passes the address of the lambda's own parameter,
        // and a handle cleared there would not be seen here. The function gives no result, so
        // result is set to 0 by hand to suit the common check below.
        if (std::strcmp(e.name, "NLDB_FreeDatabase") == 0) {
            NLDB_FreeDatabase(nullptr, &handle);
            result = 0;
            // The snapshot that follows reads the same database, so it must still be alive as
            // well.
            EXPECT_EQ(db, handle) << "the handle stays";
        } else {
            // Of the rows without a database argument, NLDB_InitDatabase ignores db, and the other
            // three work on g.part, which lies in this same database, so the snapshots cover them
            // too.
            result = e.call(nullptr, db);
        }
        const std::string after = state(db);
        // For a set, count is 0 or 1, so it serves as a yes or no. The lookup turns the name into
        // a std::string and compares the characters, not the addresses.
        if (kWorkWithoutContext.count(e.name)) {
            // The new text X differs from the old one, so a write must show. Renaming U1 to X, for
            // example, changes the part's own line and the terminals that print its ID.
            EXPECT_NE(before, after) << e.name << " works without a context";
        } else {
            // A nonzero result from an init, copy or create row would mean that it claimed success
            // without a context.
            EXPECT_EQ(0u, result) << e.name;
            EXPECT_EQ(before, after) << e.name;
        }
        EXPECT_TRUE(tc.log.messages.empty()) << e.name;
        // Checked for the nine working writers as well: their state has changed, and the
        // comparison alone cannot tell a sound change from a broken one.
        EXPECT_TRUE(invariantsHold(db)) << e.name;
        // With a real context the database is released and the handle cleared, in contrast to the
        // call with a null context above.
        NLDB_FreeDatabase(&tc.ctx, &db);
        EXPECT_EQ(nullptr, db);
    }
    // That is 39 rows with both arguments and 4 with only a context.
    EXPECT_EQ(43u, count); // every exported function with a context argument
}

// Shows with exact values what the table test shows by comparison: with a null context the names
// of the board and the component stay, while a part can still be renamed.
TEST(NldbNullHandling, BoardAndComponentTextWritersNeedAContext)
{
    TestContext tc;
    // Leaves BRD, IC and U1 current, the three elements that the calls below address.
    NldbDatabase *db = populated(&tc.ctx);
    NLDB_SetCurrentBoardID(nullptr, db, "NEW");
    NLDB_SetCurrentComponentID(nullptr, db, "NEW");
    // The getter reads through the current board, the one the writer was asked to rename, so the
    // old text shows that the call had no effect.
    EXPECT_STREQ("BRD", NLDB_GetCurrentBoardID(db));
    EXPECT_STREQ("IC", NLDB_GetCurrentComponentID(db));
    // No part on the small board is called U9, so the rename cannot collide with another one.
    NLDB_SetCurrentPartID(nullptr, db, "U9");
    EXPECT_STREQ("U9", NLDB_GetCurrentPartID(db));
    // g.part was saved before the rename, so equal pointers mean that the part was renamed in
    // place and not replaced by a new one.
    EXPECT_EQ(g.part, NLDB_GetPartPTRByID(db, "U9")) << "the renamed part is found by its new name";
    // The old name must be gone from the lookup too; a leftover entry would still lead to the
    // part.
    EXPECT_EQ(nullptr, NLDB_GetPartPTRByID(db, "U1"));
    // Needs the real context, as a null one would leave the database in place.
    NLDB_FreeDatabase(&tc.ctx, &db);
}
