// The two DSP emulation libraries on the simulated emulation logic, through the run time's service
// table over the simulated board. Each library is loaded from its file, as the run time does.
#include <targets/frame.h>
#include <vexa/vexaservices.h>

#include <boardsim/board.h>
#include <pirrel/pirrelsim.h>

#include "debug/emulation.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// start and open get a bare board file name, such as bf5xx.board, and look for it beneath this
// directory.
const std::string kData = QV_SOURCE_DIR "/data";

// The exports of one library.
struct Library {
    // Null when the file could not be loaded. start asserts on it before any of the pointers below
    // is called.
    void *dl = nullptr;
    // Each pointer keeps its null default when the library has no export of that name, so a null
    // here means a missing function. KeysChooseTheLayout relies on this for orvask's
    // SetBreakpoint.
    int32_t (*Init)(void **, const RunTimeServices *, const char *, const char *) = nullptr;
    int32_t (*InitEx)(void **, const RunTimeServices *, const char *, const char *, const char *, int32_t) = nullptr;
    int32_t (*Close)(void **) = nullptr;
    int32_t (*EnterDebug)(void *) = nullptr;
    int32_t (*ReadRegister)(void *, int32_t, uint32_t *) = nullptr;
    int32_t (*WriteRegister)(void *, int32_t, uint32_t) = nullptr;
    int32_t (*ReadPC)(void *, uint32_t *) = nullptr;
    int32_t (*ReadMemory32)(void *, uint32_t, uint32_t *) = nullptr;
    int32_t (*WriteMemory16)(void *, uint32_t, uint32_t) = nullptr;
    int32_t (*LoadMemory)(void *, uint32_t, const uint8_t *, uint32_t) = nullptr;
    int32_t (*SaveMemory)(void *, uint32_t, uint8_t *, uint32_t) = nullptr;
    int32_t (*RunProgram)(void *, uint32_t, const uint8_t *, uint32_t, uint32_t, uint32_t) = nullptr;
    int32_t (*SetBreakpoint)(void *, uint32_t) = nullptr;
    int32_t (*GetErrorMessage)(void *, char *, int32_t) = nullptr;
    const ProcessorRecord *const *(*GetInfo)(void) = nullptr;

    // RTLD_NOW makes an unresolved symbol fail here instead of at the first call into it.
    // RTLD_LOCAL keeps the exports out of the global symbol scope, which matters because both
    // libraries export the same names. After a failed load no symbol is looked up, and the error
    // text is left for start to print.
    explicit Library(const char *file)
    {
        dl = dlopen(file, RTLD_NOW | RTLD_LOCAL);
        if (!dl)
            return;
        bind(Init, "Init");
        bind(InitEx, "InitEx");
        bind(Close, "Close");
        bind(EnterDebug, "EnterDebug");
        bind(ReadRegister, "ReadRegister");
        bind(WriteRegister, "WriteRegister");
        bind(ReadPC, "ReadPC");
        bind(ReadMemory32, "ReadMemory32");
        bind(WriteMemory16, "WriteMemory16");
        bind(LoadMemory, "LoadMemory");
        bind(SaveMemory, "SaveMemory");
        bind(RunProgram, "RunProgram");
        bind(SetBreakpoint, "SetBreakpoint");
        bind(GetErrorMessage, "GetErrorMessage");
        bind(GetInfo, "GetInfo");
    }
    ~Library()
    {
        if (dl)
            dlclose(dl);
    }
    // F is deduced from the member, so the cast follows the declaration above and the compiler
    // cannot check it against the library: a wrong signature there shows only when the function is
    // called. A name that is not found gives null without any failure here.
    template <class F>
    void bind(F &f, const char *name)
    {
        f = reinterpret_cast<F>(dlsym(dl, name));
    }
};

class Emulation : public ::testing::Test {
protected:
    // The order matters: the simulator table comes first, the board is opened through it, and only
    // then are the services attached to that session. An earlier board is closed at the start, so
    // a loop may open one board after another.
    void open(const std::string &board, int32_t version = 4)
    {
        closeBoard();
        table = SflInit("boardsim", 0);
        ASSERT_NE(table, nullptr);
        const std::string text = "board=" + kData + "/" + board;
        // The board error is evaluated only when the comparison fails, so it belongs to this open.
        ASSERT_EQ(SFL_OP(table, open_sfl)(text.c_str()), 0) << PirrelSim_BoardError();
        services = vexasim::attachServices(version);
        ASSERT_NE(services, nullptr);
    }
    // The library's handle is closed while the simulated session it works on is still open, then
    // the session, then its table. With no handle and no table this does nothing, so TearDown may
    // follow a test that closed its own board. Nothing here sets handle to null, so the test on a
    // second call depends on Close doing that through the pointer it is given.
    void closeBoard()
    {
        if (handle)
            lib->Close(&handle);
        if (table) {
            SFL_OP(table, close_sfl)();
            SflExit(table);
            table = nullptr;
        }
    }
    // Google Test also runs this after a fatal assertion, so a board left open by a failed test
    // does not reach the next one.
    void TearDown() override { closeBoard(); }
    // Loads the board and makes a handle for the device U1, through InitEx when a key is given and
    // through plain Init otherwise. lib changes before open closes the previous board, so a handle
    // made by the other library has to be closed by the test first, as the loops over both
    // libraries do.
    void start(Library &l, const std::string &board, const char *key = nullptr)
    {
        lib = &l;
        ASSERT_NE(l.dl, nullptr) << dlerror();
        open(board);
        ASSERT_EQ(key ? l.InitEx(&handle, services, key, nullptr, "U1", 0) : l.Init(&handle, services, nullptr, "U1"), 0);
    }
    // Looks the board up in the current session each time, so it may be used only between open and
    // closeBoard. References taken from it or from core and logic do not outlive closeBoard.
    boardsim::Board &board() { return *static_cast<boardsim::Board *>(PirrelSim_SessionBoard(nullptr)); }
    boardsim::Processor &core() { return *board().processor("U1"); }
    // The cast result is dereferenced without a test, so the board's U1 must have this emulation
    // logic. EnterDebugChecksTheCoreState guards its calls for nodebug.board with its modelled
    // flag.
    boardsim::debug::Emulation &logic()
    {
        return *dynamic_cast<boardsim::debug::Emulation *>(board().findDevice("U1")->debugLogic());
    }
    std::string message()
    {
        char text[2048] = {};
        EXPECT_EQ(lib->GetErrorMessage(handle, text, sizeof text), 0);
        return text;
    }
    // Gives the logged service calls that start with the prefix, cut before " = " so that a
    // comparison covers the call and not its result. The whole log is cleared afterwards, also the
    // lines that did not match, so a test that needs two prefixes from the same stretch must read
    // serviceLog itself first.
    std::vector<std::string> calls(const std::string &prefix = "")
    {
        std::vector<std::string> out;
        // rfind with position 0 can match only at the start of the line, and an empty prefix
        // matches each line. A line without " = " is kept whole, since substr accepts npos as its
        // length.
        for (const std::string &l : vexasim::serviceLog())
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l.substr(0, l.find(" = ")));
        vexasim::clearServiceLog();
        return out;
    }
    // Empties the bus, run and service logs after entry, so that a test counts only the traffic of
    // its own accesses and not that of EnterDebug.
    void enter()
    {
        ASSERT_EQ(lib->EnterDebug(handle), 0) << message();
        core().clearBusLog();
        logic().clearRunLog();
        vexasim::clearServiceLog();
    }

    // Loaded at the first use and kept until the program ends, so the function pointers stay valid
    // across tests and any state inside the library carries over between them.
    static Library &xanthel()
    {
        static Library l(QV_XANTHEL_FILE);
        return l;
    }
    static Library &orvask()
    {
        static Library l(QV_ORVASK_FILE);
        return l;
    }

    // The library that closes the handle and supplies message(); it has to be the one that created
    // the handle.
    Library *lib = nullptr;
    SflHandle table = nullptr;
    const RunTimeServices *services = nullptr;
    void *handle = nullptr;
};

// Reads the layout back from the service log of Init or InitEx. orvask gets the unit key in lower
// case, and must then define the same ten variables and eight opcodes as xanthel does from plain
// Init.
TEST_F(Emulation, KeysChooseTheLayout)
{
    EXPECT_STREQ(orvask().GetInfo()[0]->key, "BLACKFIN");
    EXPECT_STREQ(xanthel().GetInfo()[0]->key, "BF60x - BLACKFIN");
    EXPECT_EQ(orvask().SetBreakpoint, nullptr);
    struct Case {
        const char *what;
        Library &library;
        const char *board;
        const char *key;
        size_t variables;
        std::vector<std::string> instructions;
        const char *dbgctlCells;
    } cases[] = {
        {"orvask Init", orvask(), "bf5xx.board", nullptr, 9,
         {"00010", "01100", "00100", "01000", "10100", "10100", "11110"}, "U1.[0..15]"},
        {"orvask unit key", orvask(), "bf60x.board", "bf60x - blackfin", 10,
         {"111110001011111", "00101", "111110110011111", "111110010011111", "111110100011111", "111111010011111",
          "111111010011111", "111111111011111"},
         "U1.[1..16]"},
        {"xanthel Init", xanthel(), "bf60x.board", nullptr, 10,
         {"111110001011111", "00101", "111110110011111", "111110010011111", "111110100011111", "111111010011111",
          "111111010011111", "111111111011111"},
         "U1.[1..16]"},
    };
    // start leaves the definitions in the service log, and they are parsed straight from there
    // because calls would clear it.
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        start(c.library, c.board, c.key);
        std::vector<std::string> opcodes;
        size_t variables = 0;
        std::string dbgctl;
        for (const std::string &line : vexasim::serviceLog()) {
            if (line.rfind("DefineGroup", 0) == 0 || line.rfind("DefineVariable", 0) == 0) {
                ++variables;
                // Takes the text between the first comma, space and quote and the closing quote
                // and bracket. For a line DefineGroup("U1.DBGCTL", "U1.[0..15]") the separator is
                // at 23, the cells start at 26 and the end mark is at 36, so 36 - 23 - 3 = 10
                // characters are kept: U1.[0..15].
                if (line.find("\"U1.DBGCTL\"") != std::string::npos)
                    dbgctl = line.substr(line.find(", \"") + 3, line.find("\")") - line.find(", \"") - 3);
            }
            if (line.rfind("DefineInstruction", 0) == 0) {
                // The opcode is the quoted argument after the instruction name. Searching from the
                // QV_BLACKFIN prefix skips the arguments before it, the next quote closes the
                // name, and the one after that opens the opcode.
                const size_t nameEnd = line.find('"', line.find("QV_BLACKFIN"));
                const size_t q = line.find('"', nameEnd + 1) + 1;
                opcodes.push_back(line.substr(q, line.find('"', q) - q));
            }
        }
        EXPECT_EQ(variables, c.variables);
        EXPECT_EQ(opcodes, c.instructions);
        EXPECT_EQ(dbgctl, c.dbgctlCells);
        // This comes last because calls empties the log. With two single variables, the other
        // seven of nine or eight of ten must be groups.
        EXPECT_EQ(calls("DefineVariable").size(), 2u) << "EMUDOF and EMUDIF are single cells";
        closeBoard();
    }
}

// The same library is run with and without the unit key. Without it EnterDebug must work on an
// already linked board and never select the SDU_CTL instruction; with it the link must be made by
// EnterDebug, once, and not already by InitEx.
TEST_F(Emulation, TheUnitIsLinkedOnlyForTheUnitKey)
{
    start(xanthel(), "bf60xlinked.board");
    ASSERT_EQ(xanthel().EnterDebug(handle), 0) << message();
    EXPECT_TRUE(calls("SelectInstruction(\"\", \"U1\", \"QV_BLACKFIN_SDU_CTL\")").empty());
    EXPECT_TRUE(logic().inEmulation());
    closeBoard();

    start(xanthel(), "bf60x.board", "BF60x - BLACKFIN");
    EXPECT_FALSE(logic().linked());
    ASSERT_EQ(xanthel().EnterDebug(handle), 0) << message();
    EXPECT_EQ(calls("SelectInstruction(\"\", \"U1\", \"QV_BLACKFIN_SDU_CTL\")").size(), 1u);
    EXPECT_TRUE(logic().linked());
    // The set-up write of 0x0AD0 reached the bus through R0 and P0.
    EXPECT_EQ(core().read(0xFFC00200, 2), 0x0AD0u);
}

// What a functional test sees on a bad board: every fault is a failure with its own code, and
// nothing reaches the core before a successful EnterDebug.
TEST_F(Emulation, EnterDebugChecksTheCoreState)
{
    enum Fault { None, CoreInReset, NeverHalts, ReadFault, WriteFault };
    // One row holds the fault to set and the expected result and error code of EnterDebug, a read
    // and a write. Rows with a failed entry expect 1005 from both accesses, the code of an
    // operation refused for want of EnterDebug, while a bus fault lets the entry succeed and gives
    // 1006 only on the side that faults.
    struct Case {
        const char *name;
        bool unit; // xanthel on the linked unit, else orvask
        const char *board;
        Fault fault;
        int32_t enter, enterCode, read, readCode, write, writeCode;
    } cases[] = {
        {"good core", false, "bf5xx.board", None, 0, 0, 0, 0, 0, 0},
        {"no debug system (device in BYPASS)", false, "nodebug.board", None, 2, 1001, 2, 1005, 2, 1005},
        {"core in reset", false, "bf5xx.board", CoreInReset, 2, 1003, 2, 1005, 2, 1005},
        {"never halts (no emulation)", false, "bf5xx.board", NeverHalts, 2, 1001, 2, 1005, 2, 1005},
        {"bus fault on read", false, "bf5xx.board", ReadFault, 0, 0, 2, 1006, 0, 0},
        {"bus fault on write", false, "bf5xx.board", WriteFault, 0, 0, 0, 0, 2, 1006},
        {"unit: bus fault on read", true, "bf60xlinked.board", ReadFault, 0, 0, 2, 1006, 0, 0},
        {"unit: bus fault on write", true, "bf60xlinked.board", WriteFault, 0, 0, 0, 0, 2, 1006},
    };
    // The two addresses are 0x1000 apart and a fault region covers four bytes, so a fault on one
    // side cannot disturb the access on the other.
    constexpr uint32_t kRead = 0xFFA00000, kWrite = 0xFFA01000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Library &l = c.unit ? xanthel() : orvask();
        start(l, c.board);
        // The cast from a void pointer is right only while the library's handle begins with its
        // DebugHandle part. It gives the test the error code, which the exports bound here do not
        // return.
        auto *h = static_cast<qvtarget::DebugHandle *>(handle);
        // Before EnterDebug the data register holds no answer: every operation on the core is refused.
        const auto refusedWithoutEntry = [&] {
            // 0x77 is a marker: it must still be there after the refused reads, which shows that
            // they did not touch the out value.
            uint32_t v = 0x77;
            uint8_t block[4] = {};
            // A braced list is evaluated from left to right, so the message checked below is the
            // one left by LoadMemory.
            const int32_t results[] = {l.ReadMemory32(handle, kRead, &v), l.ReadRegister(handle, 1, &v),
                                       l.ReadPC(handle, &v), l.WriteRegister(handle, 1, 5),
                                       l.WriteMemory16(handle, kWrite, 1), l.SaveMemory(handle, kRead, block, 4),
                                       l.LoadMemory(handle, kWrite, block, 4)};
            for (int32_t r : results)
                EXPECT_EQ(r, 2);
            EXPECT_EQ(v, 0x77u);
            EXPECT_EQ(message(), "Error: Run function EnterDebug() first.");
        };
        refusedWithoutEntry();
        // Stored in the model directly, not through the library, so the later read is checked
        // against a value that the library had no part in. It is done before the fault region is
        // added.
        core().write(kRead, 0x12345678, 4);
        const bool modelled = std::string(c.board) != "nodebug.board"; // a device with emulation logic
        if (modelled) {
            EXPECT_TRUE(logic().runLog().empty()) << "nothing stuffed";
            logic().knobs().coreInReset = c.fault == CoreInReset;
            logic().knobs().noEmulation = c.fault == NeverHalts;
        }
        if (c.fault == ReadFault)
            core().addFaultRegion(kRead, kRead + 3);
        if (c.fault == WriteFault)
            core().addFaultRegion(kWrite, kWrite + 3);

        h->errorCode = 0; // to see what EnterDebug sets
        EXPECT_EQ(l.EnterDebug(handle), c.enter);
        EXPECT_EQ(h->errorCode, c.enterCode);
        // The reset state must be seen before any instruction is put into the core, hence the
        // empty run log and no selection of EMUIR. The other failed entries share one message and
        // code 1001.
        if (c.fault == CoreInReset) {
            EXPECT_EQ(message(), "Error: Core is in reset state");
            EXPECT_TRUE(logic().runLog().empty()) << "nothing stuffed";
            EXPECT_TRUE(calls("SelectInstruction(\"\", \"U1\", \"QV_BLACKFIN_EMUIR\")").empty());
        } else if (c.enter) {
            EXPECT_EQ(message(), "Failed to initialize target into debug mode");
        }
        if (c.enter) {
            // A failed EnterDebug must leave the handle as closed as it was before the call.
            refusedWithoutEntry();
        }
        h->errorCode = 0; // to see what each access sets
        uint32_t v = 0x77;
        EXPECT_EQ(l.ReadMemory32(handle, kRead, &v), c.read);
        EXPECT_EQ(h->errorCode, c.readCode);
        EXPECT_EQ(v, c.read ? 0x77u : 0x12345678u) << "a failed read leaves the out value alone";
        h->errorCode = 0;
        EXPECT_EQ(l.WriteMemory16(handle, kWrite, 0xBEEF), c.write);
        EXPECT_EQ(h->errorCode, c.writeCode);
        // Nothing else in this test stores at kWrite, so a failed write is expected to leave 0
        // there.
        EXPECT_EQ(core().read(kWrite, 2), c.write ? 0u : 0xBEEFu);
        if (c.fault == ReadFault || c.fault == WriteFault) {
            // Blocks fail too, and the next access after a fault is answered again.
            const uint32_t at = c.fault == ReadFault ? kRead : kWrite;
            // The array is the source for LoadMemory and the destination for SaveMemory. Its eight
            // bytes start in the four faulting ones, and at + 4 is the first address beyond them,
            // so the read there must succeed.
            uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
            EXPECT_EQ(c.fault == ReadFault ? l.SaveMemory(handle, at, block, 8) : l.LoadMemory(handle, at, block, 8),
                      2);
            EXPECT_EQ(message(), "Error: Core fault on memory access");
            EXPECT_EQ(l.ReadMemory32(handle, at + 4, &v), 0) << message();
        }
        closeBoard();
    }
}

// A register number is eight times the group plus the index: 9 is group 1 index 1, 31 is group 3
// index 7 and 63 is group 7 index 7. Writes are checked in the model and reads against values
// placed in the model or written before, so that an error made alike in both directions would
// show.
TEST_F(Emulation, RegistersOfAllGroups)
{
    for (Library *l : {&orvask(), &xanthel()}) {
        start(*l, l == &orvask() ? "bf5xx.board" : "bf60xlinked.board");
        enter();
        // The immediate loads reach groups 0 to 3; reads reach every group.
        for (int32_t n : {0, 9, 15, 31}) {
            SCOPED_TRACE(n);
            // Each register gets a value that contains its own number, so a write that lands in
            // the wrong one is seen.
            ASSERT_EQ(l->WriteRegister(handle, n, 0xA5000000u + static_cast<uint32_t>(n)), 0) << message();
            uint64_t v = 0;
            core().readRegister(static_cast<unsigned>(n), &v);
            EXPECT_EQ(v, 0xA5000000u + static_cast<uint32_t>(n));
        }
        core().writeRegister(63, 0x6363F00D);
        uint32_t v = 0;
        ASSERT_EQ(l->ReadRegister(handle, 63, &v), 0) << message();
        EXPECT_EQ(v, 0x6363F00Du) << "group 7 index 7";
        ASSERT_EQ(l->ReadRegister(handle, 9, &v), 0);
        EXPECT_EQ(v, 0xA5000009u);
        // 64 is the first number past group 7, and -1 covers the lower bound.
        for (int32_t bad : {64, -1}) {
            EXPECT_EQ(l->ReadRegister(handle, bad, &v), 2);
            EXPECT_EQ(message(), "Error: Invalid register number");
            EXPECT_EQ(l->WriteRegister(handle, bad, 1), 2);
        }
        // Groups 4 to 7 are out of the loads' reach: refused, and nothing in groups 0 to 3 changes.
        for (int32_t high : {32, 41, 63}) {
            SCOPED_TRACE(high);
            EXPECT_EQ(l->WriteRegister(handle, high, 0x0BADBAD0), 2);
            EXPECT_EQ(message(), "Error: Invalid register number");
            uint64_t low = 0;
            // Masking with 31 gives the register that a write would hit if the upper group bit
            // were lost: 32 becomes 0, 41 becomes 9 and 63 becomes 31.
            core().readRegister(static_cast<unsigned>(high & 31), &low);
            EXPECT_NE(low, 0x0BADBAD0u);
        }
        core().setPc(0x0FF01234);
        ASSERT_EQ(l->ReadPC(handle, &v), 0);
        EXPECT_EQ(v, 0x0FF01234u);
        closeBoard();
    }
}

// Checks the bus traffic as well as the data, since the right bytes could also be moved with wrong
// widths or with extra accesses.
TEST_F(Emulation, MemoryAccessesAndBlocks)
{
    start(orvask(), "bf5xx.board");
    enter();
    // The expected state shows where the alignment is checked: the value is already in R0,
    // register 0, and the address in P0, register 8, but no store has been made.
    EXPECT_EQ(orvask().WriteMemory16(handle, 0x1001, 0xBEEF), 2);
    EXPECT_EQ(message(), "Error: Incorrect address allignment");
    uint64_t r0 = 0, p0 = 0;
    core().readRegister(0, &r0);
    core().readRegister(8, &p0);
    EXPECT_EQ(r0, 0xBEEFu);
    EXPECT_EQ(p0, 0x1001u);
    EXPECT_TRUE(core().busLog().empty()) << "no store";

    const uint8_t six[] = {1, 2, 3, 4, 5, 6};
    // Six bytes from 0x1003 split into one byte up to the word boundary, the word at 0x1004 and
    // one byte at 0x1008. The word carries the bytes 2, 3, 4 and 5 with the lowest address in the
    // lowest byte, hence 0x05040302.
    ASSERT_EQ(orvask().LoadMemory(handle, 0x1003, six, 6), 0) << message();
    const auto &log = core().busLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_TRUE(log[0].write && log[0].address == 0x1003 && log[0].bytes == 1);
    EXPECT_TRUE(log[1].write && log[1].address == 0x1004 && log[1].bytes == 4 && log[1].value == 0x05040302u);
    EXPECT_TRUE(log[2].write && log[2].address == 0x1008 && log[2].bytes == 1);
    // DBGCTL is put back after the block (its EMUDAT width bits were cleared for it).
    const std::vector<std::string> sets = calls("SetVariableText(\"U1.DBGCTL\"");
    ASSERT_EQ(sets.size(), 2u);
    // The two texts differ only in the eighth digit from the right, so the second one must restore
    // exactly what the first one cleared.
    EXPECT_EQ(sets[0], "SetVariableText(\"U1.DBGCTL\", \"0b0000000001100111\")");
    EXPECT_EQ(sets[1], "SetVariableText(\"U1.DBGCTL\", \"0b0000000011100111\")");

    const std::vector<uint8_t> model = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC};
    core().writeBlock(0x2000, model.data(), model.size());
    core().clearBusLog();
    std::vector<uint8_t> out(model.size());
    ASSERT_EQ(orvask().SaveMemory(handle, 0x2000, out.data(), 12), 0) << message();
    EXPECT_EQ(out, model);
    // Twelve bytes are three words; a fourth load would mean that the library reads ahead past the
    // end of the block.
    ASSERT_EQ(core().busLog().size(), 3u) << "exactly the block's words are loaded";
    EXPECT_EQ(core().busLog()[2].address, 0x2008u);

    uint32_t v = 0;
    ASSERT_EQ(orvask().ReadMemory32(handle, 0x2004, &v), 0);
    // The bytes 55, 66, 77 and 88 lie at 0x2004 upwards, and the lowest address is the lowest
    // byte.
    EXPECT_EQ(v, 0x88776655u);
}

// EnterDebug is not called before the first two requests, so a function that is not implemented
// must say so instead of asking for EnterDebug.
TEST_F(Emulation, UnsupportedAndErrorMessages)
{
    start(xanthel(), "bf60xlinked.board");
    const uint8_t none[1] = {0};
    EXPECT_EQ(xanthel().RunProgram(handle, 0, none, 1, 0, 0), 2);
    EXPECT_EQ(message(), "Error: Function not implemented");
    EXPECT_EQ(xanthel().SetBreakpoint(handle, 0x100), 2);
    EXPECT_EQ(message(), "Error: Function not implemented");

    for (int32_t version : {1, 2}) {
        SCOPED_TRACE(version);
        closeBoard();
        // open is used directly because start always takes the default service version, and the
        // message depends on it: version 1 gives the code alone, version 2 also the error text.
        open("bf60xlinked.board", version);
        ASSERT_EQ(xanthel().Init(&handle, services, nullptr, "U1"), 0);
        // The percent signs must come out unchanged, which fails if the text is ever used as a
        // format string.
        vexasim::injectStatus("Scan", 5, "%s%n broke");
        EXPECT_EQ(xanthel().EnterDebug(handle), 2);
        EXPECT_EQ(message(), version == 1 ? "VEXA error 5 occurred" : "VEXA error '%s%n broke' (code 5) occurred");
        // Eight bytes hold seven characters and the terminator, so a truncated message is still
        // terminated and the call still returns 0.
        char small[8];
        EXPECT_EQ(xanthel().GetErrorMessage(handle, small, sizeof small), 0);
        EXPECT_EQ(std::string(small), "VEXA er");
    }
}

} // namespace
