/*
 * Checks the DALVORN debug-access library against a simulated board. One test looks at the core
 * list; the rest share a fixture that opens a board session and holds the handle they work on.
 * They drive a core through the library and then look at the board model directly, so a result
 * code is compared with what really happened to memory, registers and run state. A handle is made
 * with Init and must enter debug before memory can be read. Faults come from three places: the
 * chain, the bus and results injected by name.
 */
#include "dalvorn/dalvorn.h"
#include "dalvorn/dalvornsim.h"

#include <boardsim/board.h>
#include <pirrel/pirrelsim.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <cstdlib>

#include <map>
#include <string>
#include <utility>

// The list is the one the README documents, null-terminated, and each call hands out its own copy.
TEST(Dalvorn, ListHoldsTheDocumentedCores)
{
    DalvornUProc** list = DALVORN_GetUProcList();
    ASSERT_NE(list, nullptr);
    // Keyed by name, so the checks below don't depend on the order of the list.
    std::map<std::string, std::pair<int, int>> widths;
    std::map<std::string, std::uint32_t> capabilities;
    for (DalvornUProc** p = list; *p; ++p) {
        ASSERT_NE((*p)->key, nullptr);
        EXPECT_EQ((*p)->reserved, nullptr);
        EXPECT_NE((*p)->description, nullptr);
        widths[(*p)->key] = {(*p)->dataWidth, (*p)->addressWidth};
        capabilities[(*p)->key] = (*p)->capabilities;
    }
    const std::uint32_t no64 = DALVORN_CAP_ALL & ~(DALVORN_CAP_WRITE_MEMORY64 | DALVORN_CAP_READ_MEMORY64);
    EXPECT_EQ(capabilities["CORTEXA53"], DALVORN_CAP_ALL);
    EXPECT_EQ(capabilities["ARM7"], no64);
    // C166 lacks the 64-bit write but keeps the 64-bit read, which a later test uses on this core.
    EXPECT_EQ(capabilities["C166"], DALVORN_CAP_ALL & ~(DALVORN_CAP_WRITE_MEMORY64 | DALVORN_CAP_RUN_PROGRAM));
    const std::map<std::string, std::pair<int, int>> expected = {
        {"ARM7", {32, 32}}, {"ARM9", {32, 32}}, {"CORTEXM", {32, 32}}, {"C166", {16, 24}}, {"CORTEXA53", {64, 64}}};
    // Comparing whole maps also fails on a core that is missing or not expected, not just on wrong
    // widths.
    EXPECT_EQ(widths, expected);

    DalvornUProc** second = DALVORN_GetUProcList();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, list);
    // The first list is freed before the second is read, so the second must not lean on storage
    // owned by the first.
    DALVORN_FreeUProcList(list);
    EXPECT_STREQ(second[0]->key, "ARM7");
    DALVORN_FreeUProcList(second);
    DALVORN_FreeUProcList(nullptr);
}

namespace {

// The processor U1 of data/cpu.board behind the scan-function library's open session.
class DalvornAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the library is initialised and opened, so the board path is in place by then;
        // the 1 replaces a value inherited from the environment.
        setenv("PIRREL_BOARD", QV_SOURCE_DIR "/data/cpu.board", 1);
        table = SflInit("boardsim", 0);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(SFL_OP(table, open_sfl)(""), 0) << PirrelSim_BoardError();
        DalvornSim_Reset();
    }
    // Undoes the setup in reverse: the handle goes before the session it works through, and the
    // session before its function table.
    void TearDown() override
    {
        DALVORN_Close(handle);
        SFL_OP(table, close_sfl)();
        SflExit(table);
    }
    // Returns the text of the handle's latest failure; it also works with a null handle after a
    // failed Init. The code starts at -1, so the check for 0 shows that the call really stored
    // one.
    std::string error()
    {
        std::int32_t code = -1;
        const std::string text = DALVORN_GetErrorMessage(handle, &code);
        EXPECT_EQ(code, 0);
        return text;
    }
    // Reaches the board model behind the open session without going through DALVORN, to prepare
    // state or check effects. The lookup is done on each call, so after a session is reopened it
    // finds the new board's U1. The result is dereferenced unchecked: a session must be open and
    // its board must have a U1.
    boardsim::Processor& cpu()
    {
        return *static_cast<boardsim::Board*>(PirrelSim_SessionBoard(nullptr))->processor("U1");
    }

    SflHandle table = nullptr;
    DalvornHandle handle = nullptr;
};

TEST_F(DalvornAccess, DebugEntryChecksTheDeviceThroughTheChain)
{
    EXPECT_EQ(DALVORN_Init(&handle, "Z80", "cpu", "U1"), 2);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(error(), "unknown core 'Z80'");

    // The third row asks for U1 but breaks U2, and still fails: entry checks the other device on
    // the chain too. The good row comes last, because the halted check after the loop relies on
    // it.
    struct Case {
        const char* device;
        const char* fault;
        std::int32_t result;
        std::string text;
    } cases[] = {
        {"U9", nullptr, 2, "device 'U9' is not on the board"},
        {"U2", nullptr, 2, "device 'U2' has no debug access"},
        {"U1", "broken U2", 2, "device 'U2' does not answer its IDCODE (read 0xffffffff, expected 0x6435041)"},
        {"U1", nullptr, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        PirrelSim_ClearFaults();
        if (c.fault) {
            ASSERT_EQ(PirrelSim_AddFault(c.fault), 0);
        }
        // Init overwrites the handle, so the previous one is closed first. On the first pass it is
        // still null from the refused Init.
        DALVORN_Close(handle);
        // Init succeeds even for U9, which is not on the board; the device is judged when debug is
        // entered.
        ASSERT_EQ(DALVORN_Init(&handle, "CORTEXM", "cpu", c.device), 0);
        EXPECT_EQ(DALVORN_EnterDebug(handle), c.result);
        if (c.result) {
            EXPECT_EQ(error(), c.text);
        }
    }
    EXPECT_TRUE(cpu().halted());
}

TEST_F(DalvornAccess, AccessesFollowTheirWidthAndTheInjectedFaults)
{
    ASSERT_EQ(DALVORN_Init(&handle, "C166", "cpu", "U1"), 0); // 16-bit data
    std::uint64_t v = 0;
    EXPECT_EQ(DALVORN_ReadMemory32LL(handle, 0, &v), 1) << "not halted yet";
    EXPECT_EQ(error(), "the core is not in debug mode");
    ASSERT_EQ(DALVORN_EnterDebug(handle), 0);

    EXPECT_EQ(DALVORN_WriteMemory32LL(handle, 0x100, 0xA1B2C3D4), 0);
    // 0x1FF needs nine bits. It is refused rather than cut to 0xFF: the next read still finds 0xD4
    // in the low byte.
    EXPECT_EQ(DALVORN_WriteMemory8LL(handle, 0x100, 0x1FF), 1) << "a value wider than the access";
    // Sixteen bits at 0x100 are the low half of 0xA1B2C3D4, as the low bytes come first in memory.
    EXPECT_EQ(DALVORN_ReadMemoryLL(handle, 0x100, &v), 0);
    EXPECT_EQ(v, 0xC3D4u) << "the plain access has the core's width";
    EXPECT_EQ(DALVORN_ReadMemory64LL(handle, 0x100, &v), 0);
    EXPECT_EQ(v, 0xA1B2C3D4u);
    EXPECT_EQ(DALVORN_WriteRegisterLL(handle, 16, 1), 1);
    EXPECT_EQ(error(), "the core has no register 16");

    // Bit 0 is held at 1, so the stored byte 0xD4 reads as 0xD5.
    DalvornSim_SetStuckDataBit(0, 1);
    EXPECT_EQ(DALVORN_ReadMemory8LL(handle, 0x100, &v), 0);
    EXPECT_EQ(v, 0xD5u);
    DalvornSim_SetStuckDataBit(-1, 0);

    // The second call after arming answers 2 without running.
    ASSERT_EQ(DalvornSim_InjectResult("DALVORN_WriteMemory16LL", 2, 1), 0);
    // A name that is not a known call is refused with 1.
    EXPECT_EQ(DalvornSim_InjectResult("DALVORN_Nothing", 1, 0), 1);
    EXPECT_EQ(DALVORN_WriteMemory16LL(handle, 0x200, 0x1111), 0);
    EXPECT_EQ(DALVORN_WriteMemory16LL(handle, 0x202, 0x2222), 2);
    EXPECT_EQ(error(), "DALVORN_WriteMemory16LL failed (injected)");
    // Four bytes cover both writes: had the injected call run, this would read 0x22221111.
    EXPECT_EQ(cpu().read(0x200, 4), 0x1111u);

    // With the text lost the code stays at -1, so error(), which expects 0, can't be used here.
    DalvornSim_SetErrorTextLost(1);
    std::int32_t code = -1;
    DALVORN_GetErrorMessage(handle, &code);
    EXPECT_EQ(code, -1);

    // The newest line is at count - 1, and the injected call is logged with its result. Fetching
    // error texts adds no line: three from the end is still the byte read, followed by the two
    // 16-bit writes.
    const std::string last = DalvornSim_CallLogLine(DalvornSim_CallLogCount() - 1);
    EXPECT_EQ(last, "DALVORN_WriteMemory16LL(0x202, 0x2222) = 2");
    EXPECT_EQ(std::string(DalvornSim_CallLogLine(DalvornSim_CallLogCount() - 3)), "DALVORN_ReadMemory8LL(0x100) -> 0xd5 = 0");
}

// Memory goes over the processor's bus: a faulting region of the board fails the access (1) and
// the text names it; accesses beside the region, and blocks up to it, still work.
TEST_F(DalvornAccess, BusFaultRegionsFailTheAccess)
{
    ASSERT_EQ(DALVORN_Init(&handle, "CORTEXA53", "cpu", "U1"), 0);
    ASSERT_EQ(DALVORN_EnterDebug(handle), 0);
    // Fills the last eight bytes below the faulting region, 0x1FF8 to 0x1FFF, straight on the
    // board.
    cpu().write(0x1FF8, 0x1122334455667788, 8);
    cpu().addFaultRegion(0x2000, 0x2FFF);
    std::vector<std::uint8_t> block(16, 0xEE);
    const std::vector<std::uint8_t> image(16, 0x5A);
    std::uint64_t v = 7;
    // Order matters: save must run before load, which overwrites the bytes at 0x1FF8 that save is
    // checked against. Both move 16 bytes in steps of 8 on this 64-bit core, so the first step
    // succeeds and the second faults at 0x2000. The read across starts at 0x1FFC and reaches four
    // bytes into the region; its text names the start of the access, not the first bad byte.
    struct Case {
        const char* what;
        std::function<std::int32_t()> call;
        std::string text;
    } cases[] = {
        {"read 8", [&] { return DALVORN_ReadMemory8LL(handle, 0x2FFF, &v); }, "bus fault reading 1 byte at 0x2fff"},
        {"read 64 across", [&] { return DALVORN_ReadMemory64LL(handle, 0x1FFC, &v); }, "bus fault reading 8 bytes at 0x1ffc"},
        {"write 32", [&] { return DALVORN_WriteMemory32LL(handle, 0x2004, 1); }, "bus fault writing 4 bytes at 0x2004"},
        {"write plain", [&] { return DALVORN_WriteMemoryLL(handle, 0x2000, 1); }, "bus fault writing 8 bytes at 0x2000"},
        {"save", [&] { return DALVORN_SaveMemoryLL(handle, 0x1FF8, block.data(), 16); }, "bus fault reading 8 bytes at 0x2000"},
        {"load", [&] { return DALVORN_LoadMemoryLL(handle, 0x1FF8, image.data(), 16); }, "bus fault writing 8 bytes at 0x2000"},
        {"run", [&] { return DALVORN_RunProgramLL(handle, 0x2FF0, image.data(), 16, 0x2FF0, 0x3000); },
         "bus fault writing 8 bytes at 0x2ff0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), 1);
        EXPECT_EQ(error(), c.text);
        EXPECT_EQ(v, 7u) << "a failed read hands out nothing";
    }
    EXPECT_EQ(cpu().runCount(), 0u) << "the program was not run";
    // The lowest byte of 0x1122334455667788 is stored first, so the block begins with 0x88.
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin(), block.begin() + 8),
              (std::vector<std::uint8_t>{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}))
        << "the bytes before the fault were read";
    EXPECT_EQ(cpu().read(0x1FF8, 8), 0x5A5A5A5A5A5A5A5Au) << "and written";
    // 0x3000 is the first address past the region, whose end 0x2FFF is inclusive.
    EXPECT_EQ(DALVORN_ReadMemory32LL(handle, 0x3000, &v), 0);
    EXPECT_TRUE(cpu().busLog().back().address == 0x3000 && !cpu().busLog().back().faulted) << "the bus carried it";
}

// Every access meets a lost TDO as the dispatcher's scans would: on a chain with a device ahead of
// the processor's TAP (UA, nearer TDI) and one behind it (U2), a TDO lost at any of the three
// (open or held low) fails debug entry from the start, and every access after a good entry, each
// naming the device; the core is left as it was, and the same handle works once the chain is good.
// The table has one row per capability bit, so every access the dispatcher offers is tried.
TEST_F(DalvornAccess, EveryAccessNeedsTheWholeChain)
{
    // Swaps the fixture's session for one on the longer chain. This comes before Init, so the
    // handle belongs to the new session, which the teardown then closes.
    SFL_OP(table, close_sfl)();
    ASSERT_EQ(SFL_OP(table, open_sfl)("board=" QV_SOURCE_DIR "/data/chain.board"), 0) << PirrelSim_BoardError();
    ASSERT_EQ(DALVORN_Init(&handle, "CORTEXA53", "chain", "U1"), 0);
    std::uint64_t v = 0;
    std::uint8_t block[12] = {};
    const std::uint8_t image[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The values written here differ from the 0x1111 and 0x2222 seeded before each call, so a
    // write that slipped through would show.
    const struct {
        std::uint32_t capability;
        std::function<std::int32_t()> call;
    } accesses[] = {
        {DALVORN_CAP_EXIT_DEBUG, [&] { return DALVORN_ExitDebug(handle); }},
        {DALVORN_CAP_GET_DEBUG_ID, [&] { return DALVORN_GetDebugIDLL(handle, &v); }},
        {DALVORN_CAP_WRITE_REGISTER, [&] { return DALVORN_WriteRegisterLL(handle, 3, 0x5A5A); }},
        {DALVORN_CAP_READ_REGISTER, [&] { return DALVORN_ReadRegisterLL(handle, 3, &v); }},
        {DALVORN_CAP_WRITE_PC, [&] { return DALVORN_WritePCLL(handle, 0x100); }},
        {DALVORN_CAP_READ_PC, [&] { return DALVORN_ReadPCLL(handle, &v); }},
        {DALVORN_CAP_WRITE_MEMORY8, [&] { return DALVORN_WriteMemory8LL(handle, 0x100, 0x5A); }},
        {DALVORN_CAP_WRITE_MEMORY16, [&] { return DALVORN_WriteMemory16LL(handle, 0x100, 0x5A5A); }},
        {DALVORN_CAP_WRITE_MEMORY32, [&] { return DALVORN_WriteMemory32LL(handle, 0x100, 0x5A5A5A5A); }},
        {DALVORN_CAP_WRITE_MEMORY64, [&] { return DALVORN_WriteMemory64LL(handle, 0x100, 0x5A5A5A5A); }},
        {DALVORN_CAP_WRITE_MEMORY, [&] { return DALVORN_WriteMemoryLL(handle, 0x100, 0x5A5A5A5A); }},
        {DALVORN_CAP_LOAD_MEMORY, [&] { return DALVORN_LoadMemoryLL(handle, 0x100, image, sizeof image); }},
        {DALVORN_CAP_SAVE_MEMORY, [&] { return DALVORN_SaveMemoryLL(handle, 0x100, block, sizeof block); }},
        {DALVORN_CAP_READ_MEMORY8, [&] { return DALVORN_ReadMemory8LL(handle, 0x100, &v); }},
        {DALVORN_CAP_READ_MEMORY16, [&] { return DALVORN_ReadMemory16LL(handle, 0x100, &v); }},
        {DALVORN_CAP_READ_MEMORY32, [&] { return DALVORN_ReadMemory32LL(handle, 0x100, &v); }},
        {DALVORN_CAP_READ_MEMORY64, [&] { return DALVORN_ReadMemory64LL(handle, 0x100, &v); }},
        {DALVORN_CAP_READ_MEMORY, [&] { return DALVORN_ReadMemoryLL(handle, 0x100, &v); }},
        {DALVORN_CAP_SET_BREAKPOINT, [&] { return DALVORN_SetBreakpointLL(handle, 0x104); }},
        {DALVORN_CAP_RUN_PROGRAM, [&] { return DALVORN_RunProgramLL(handle, 0x100, image, sizeof image, 0x100, 0x108); }},
    };
    // Entering debug has no row because the loop below calls it itself.
    std::uint32_t covered = DALVORN_CAP_ENTER_DEBUG;
    for (const auto& a : accesses)
        covered |= a.capability;
    EXPECT_EQ(covered, std::uint32_t(DALVORN_CAP_ALL)) << "an access without a row";

    for (const char* lost : {"UA", "U1", "U2"})
        for (const char* held : {"", " 0"}) {
            const std::string fault = std::string("broken ") + lost + held;
            // Stops before the value read, which may differ between an open line and one held low;
            // rfind at position 0 then tests that the text starts with this.
            const std::string named = std::string("device '") + lost + "' does not answer its IDCODE (read ";
            SCOPED_TRACE(fault);
            PirrelSim_ClearFaults();
            ASSERT_EQ(PirrelSim_AddFault(fault.c_str()), 0);
            // The passes for an earlier fault put the core in debug, so it is released here;
            // otherwise the check that a failed entry leaves it running would mean nothing.
            cpu().setHalted(false);
            EXPECT_EQ(DALVORN_EnterDebug(handle), 2) << "from the start";
            EXPECT_EQ(error().rfind(named, 0), 0u) << error();
            EXPECT_FALSE(cpu().halted());
            for (const auto& a : accesses) {
                SCOPED_TRACE(a.capability);
                PirrelSim_ClearFaults();
                // Entered again for each row, since the exit row ends by leaving debug. The fault
                // is added only after entry and seeding have worked on the good chain.
                ASSERT_EQ(DALVORN_EnterDebug(handle), 0) << error();
                ASSERT_EQ(DALVORN_WriteMemory64LL(handle, 0x100, 0x1111), 0) << error();
                ASSERT_EQ(DALVORN_WriteRegisterLL(handle, 3, 0x2222), 0) << error();
                ASSERT_EQ(PirrelSim_AddFault(fault.c_str()), 0);
                // Taken afresh each time, as the run row raises the count when it succeeds on the
                // good chain.
                const std::uint32_t runs = cpu().runCount();
                EXPECT_EQ(a.call(), 2) << "after the loss";
                EXPECT_EQ(error().rfind(named, 0), 0u) << error();
                EXPECT_TRUE(cpu().halted()) << "the core was let run";
                // Read from the board model, which the broken chain does not affect.
                EXPECT_EQ(cpu().read(0x100, 8), 0x1111u) << "memory written";
                std::uint64_t r = 0;
                EXPECT_TRUE(cpu().readRegister(3, &r) && r == 0x2222) << "register written";
                EXPECT_EQ(cpu().runCount(), runs) << "the program was run";
                PirrelSim_ClearFaults();
                // Repeated without entering debug again, so the loss must not have cost the handle
                // its debug state.
                EXPECT_EQ(a.call(), 0) << "on the good chain again: " << error();
            }
        }
}

} // namespace
