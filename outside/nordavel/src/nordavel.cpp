// The VXI library stand-in over the simulated controllers. Built three times from this source:
// the session generation (NORDAVEL_SESSIONS=1), the older generation (NORDAVEL_SESSIONS=0), and an
// older build that lacks DrvBoardValid (NORDAVEL_WITHOUT_BOARDVALID) for the missing-entry case.
#include "nordavel.h"

#include <controllersim/controllersim.h>

#define NORDAVEL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using controllersim::Controller;
using controllersim::Simulator;

Simulator& sim()
{
    return Simulator::instance();
}

} // namespace

#if NORDAVEL_SESSIONS

NORDAVEL_EXPORT void* OpenSession(uint16_t interfaceIndex, uint16_t logicalAddress)
{
    Controller* c = nullptr;
    // The controller pointer itself is the session handle, which is why the later calls can cast
    // it straight back; a failed open gives null.
    return sim().vxiOpen(interfaceIndex, logicalAddress, &c) == 0 ? c : nullptr;
}

NORDAVEL_EXPORT int CloseSession(void* session)
{
    if (!session)
        return -1;
    sim().vxiClose(static_cast<Controller*>(session));
    return 0;
}

// The trailing comma is part of the macro: the shared Drv* definitions below then get a leading
// session parameter here and none at all in the older generation.
#define SESSION_ARG void* session,
#define SESSION_CONTROLLER static_cast<Controller*>(session)

#else

namespace {
// Every Drv* call of this generation works on this one controller. It is null before a selection
// and after close_board.
Controller* g_board = nullptr; // the controller that set_vxi_address selected
}

NORDAVEL_EXPORT int set_vxi_address(uint16_t logicalAddress)
{
    // A second selection is refused until close_board, since overwriting the pointer would lose a
    // controller that was never closed.
    if (g_board)
        return -1;
    Controller* c = nullptr;
    if (sim().vxiOpen(0, logicalAddress, &c) != 0)
        return -1;
    // Stored only after a successful open, so a failed selection can be tried again.
    g_board = c;
    return 0;
}

NORDAVEL_EXPORT void close_board(void)
{
    if (g_board)
        sim().vxiClose(g_board);
    // Clearing the pointer allows a new selection and makes a repeated close do nothing.
    g_board = nullptr;
}

#define SESSION_ARG
#define SESSION_CONTROLLER g_board

#endif

NORDAVEL_EXPORT int DrvSetAddress(SESSION_ARG NordavelAddressRequest* request)
{
    return request ? sim().vxiSetAddress(SESSION_CONTROLLER, request->code, request->value) : -1;
}

NORDAVEL_EXPORT int DrvReadRegister(SESSION_ARG NordavelRegisterRequest* request)
{
    // The value read goes back into the caller's own request, next to the register number.
    return request ? sim().vxiReadRegister(SESSION_CONTROLLER, request->reg, &request->value) : -1;
}

NORDAVEL_EXPORT int DrvWriteRegister(SESSION_ARG NordavelRegisterRequest* request)
{
    return request ? sim().vxiWriteRegister(SESSION_CONTROLLER, request->reg, request->value) : -1;
}

NORDAVEL_EXPORT int DrvWriteImmAddr(SESSION_ARG uint32_t value)
{
    return sim().vxiWriteImmAddr(SESSION_CONTROLLER, value);
}

NORDAVEL_EXPORT int DrvReadImmAddr(SESSION_ARG uint32_t* value)
{
    return value ? sim().vxiReadImmAddr(SESSION_CONTROLLER, value) : -1;
}

NORDAVEL_EXPORT int DrvWriteMemory(SESSION_ARG void* block)
{
    return block ? sim().vxiWriteMemory(SESSION_CONTROLLER, block) : -1;
}

NORDAVEL_EXPORT int DrvReadMemory(SESSION_ARG void* block)
{
    return block ? sim().vxiReadMemory(SESSION_CONTROLLER, block) : -1;
}

NORDAVEL_EXPORT int DrvPresetImmMem(SESSION_ARG uint32_t value, uint32_t count)
{
    return sim().vxiPresetImmMem(SESSION_CONTROLLER, value, count);
}

#if !NORDAVEL_WITHOUT_BOARDVALID
#if NORDAVEL_SESSIONS
NORDAVEL_EXPORT int DrvBoardValid(void* session, uint32_t* valid)
{
    return valid ? sim().vxiBoardValid(SESSION_CONTROLLER, valid) : -1;
}
#else
// The older entry has an extra trailing argument, ignored here, so this function cannot share one
// definition through SESSION_ARG.
NORDAVEL_EXPORT int DrvBoardValid(uint32_t* valid, uint32_t)
{
    return valid ? sim().vxiBoardValid(SESSION_CONTROLLER, valid) : -1;
}
#endif
#endif
