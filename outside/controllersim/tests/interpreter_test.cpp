// Program execution of the simulated controllers on the simulated board: small programs assembled
// here byte by byte from the program-memory encoding (clocks, operand groups, mask and bank bytes,
// scan data bytes), run through the controller's registers, with the result memory and the error
// register checked against values worked out from the board file's IDCODEs and the drive data.
#include <controllersim/controllersim.h>

#include <qvplatform/clock.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace controllersim;
namespace clk = qvp::clock;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kU1 = 0x4BA00477; // TAP 1, nearest TDI
constexpr std::uint32_t kU2 = 0x16435041; // TAP 1, nearest TDO
constexpr std::uint32_t kU3 = 0x2BA01477; // TAP 2

// Program bytes as the controller reads them.
struct Asm {
    Bytes b;
    bool banks = true;

    std::uint32_t here() const { return static_cast<std::uint32_t>(b.size()); }
    void clocks(const char* tms)
    {
        for (; *tms; ++tms)
            b.push_back(*tms == '1' ? 0x81 : 0x80);
    }
    void groups(std::uint32_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<std::uint8_t>(0x80 + 2 * ((v >> (6 * i)) & 0x3F)));
    }
    void op(std::uint8_t code, std::uint32_t value, int n)
    {
        b.push_back(code);
        groups(value, n);
    }
    void select(unsigned mask)
    {
        b.push_back(0xDC);
        b.push_back(static_cast<std::uint8_t>(0x80 + 2 * mask));
        b.push_back(static_cast<std::uint8_t>(0x80 + 2 * mask));
    }
    // An instruction with an address operand, behind its bank instruction on banked controllers.
    void to(std::uint8_t code, std::uint32_t address)
    {
        if (banks) {
            b.push_back(0xDE);
            groups(address / 262144, 1);
            groups(address / 262144, 1);
        }
        op(code, address % 262144, 3);
    }
    void data(std::uint8_t value, int n)
    {
        b.insert(b.end(), static_cast<std::size_t>(n), value);
    }
    // Reset, Run-Test/Idle, then Capture-DR.
    void resetToCaptureDr()
    {
        clocks("11111");
        clocks("0");
        clocks("10");
    }
    void patch(std::uint32_t at, std::uint32_t address)
    {
        Asm a;
        a.banks = banks;
        a.to(0xE8, address);
        std::copy(a.b.begin(), a.b.end(), b.begin() + at);
    }
};

Bytes bitsOf(std::uint64_t value, int bits)
{
    Bytes out(static_cast<std::size_t>((bits + 7) / 8), 0);
    for (int i = 0; i < bits; ++i)
        if ((value >> i) & 1u)
            out[static_cast<std::size_t>(i / 8)] |= static_cast<std::uint8_t>(1u << (i % 8));
    return out;
}

struct Interp : ::testing::Test {
    Simulator sim;
    Controller* c = nullptr;

    void SetUp() override
    {
        setenv("QV_SHARED_DATA_DIR", QV_SHARED_DATA_DIR, 1);
        clk::useVirtualClock();
    }

    Controller* make(const std::string& options)
    {
        std::string error;
        const std::string text = "PCI58X2EX_0 pci board=" QV_SOURCE_DIR "/tests/data/boards/two-taps.board pod=0 " + options + "\n";
        EXPECT_TRUE(sim.loadText(text, "", &error)) << error;
        c = sim.find("PCI58X2EX_0");
        return c;
    }

    void memories(const Asm& program, const Bytes& dvm, const Bytes& evm, const Bytes& xvm = {})
    {
        c->setMemory(0, 0, program.b);
        c->setMemory(1, 0, dvm);
        c->setMemory(3, 0, evm);
        c->setMemory(4, 0, xvm.empty() ? Bytes(evm.size(), 0) : xvm);
    }

    // Starts the program (run mode 0, 4 or 8) with the TAPs enabled and polls until it is no longer
    // running; returns the status.
    int start(unsigned runMode = 0, unsigned taps = 1, std::uint32_t address = 0)
    {
        c->setCounter(0, address);
        c->writeRegister(2, static_cast<std::uint8_t>(taps << 4));
        c->writeRegister(1, 0);
        c->writeRegister(0, static_cast<std::uint8_t>(3 | runMode));
        return poll();
    }
    int poll()
    {
        for (int i = 0; i < 100000; ++i) {
            const int status = c->readRegister(0) & 3;
            if (status != 3)
                return status;
            clk::yield();
        }
        return 3;
    }
    // The result bytes (the controller keeps result byte j at address j + 1).
    Bytes rvm(std::size_t size) const { return c->memory(5, 1, static_cast<std::uint32_t>(size)); }
};

// Reads the 64 IDCODE bits of TAP 1 (U2's first) with every bit compared.
Asm idcodeProgram(bool banks, unsigned select = 1, int bits = 64, std::uint8_t dataByte = 0x40)
{
    Asm a;
    a.banks = banks;
    a.select(select);
    a.resetToCaptureDr();
    a.data(dataByte, bits);
    a.clocks("110");
    a.b.push_back(0xC6);
    return a;
}

} // namespace

TEST_F(Interp, IdcodeReadComparesEveryBitWithTheExpectedMemory)
{
    struct Case {
        const char* type;
        const char* fault;
        std::uint32_t u1;     // the IDCODE the board's U1 answers with
        std::uint8_t error;
    };
    const Case cases[] = {
        {"QV5822", "", kU1, 0x00},
        {"QV5820", "", kU1, 0x00},
        {"QV5822", "idcode U1 0x4BA00476", 0x4BA00476, 0x10},
        {"QV5820", "idcode U1 0xCBA00577", 0xCBA00577, 0x10},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.type) + " " + k.fault);
        make(std::string("type=") + k.type);
        std::string error;
        if (*k.fault) {
            ASSERT_TRUE(c->addBoardFault(k.fault, &error)) << error;
        }
        const bool banks = std::string(k.type) != "QV5820";
        memories(idcodeProgram(banks), {}, bitsOf((std::uint64_t(kU1) << 32) | kU2, 64));
        EXPECT_EQ(start(), 0);
        EXPECT_EQ(c->readRegister(1), k.error);
        // Result bits lie at the expected bits' positions: U1's bits are bits 32 to 63.
        EXPECT_EQ(rvm(8), bitsOf(std::uint64_t(kU1 ^ k.u1) << 32, 64));
        EXPECT_EQ(c->programStats().compares, 64u);
        EXPECT_EQ(c->programStats().fault, "");
    }
}

TEST_F(Interp, PodWiringEnablesAndGangedTaps)
{
    // Pod TAP 1 reaches board TAP 2 (U3), pod TAP 2 board TAP 1 (U2 nearest TDO).
    make("wiring=2,1,none,none");
    memories(idcodeProgram(true, 1, 32), {}, bitsOf(kU3, 32));
    EXPECT_EQ(start(0, 1), 0);
    EXPECT_EQ(c->readRegister(1), 0);

    // A TAP that is selected but not enabled takes no clocks and compares nothing.
    memories(idcodeProgram(true, 1, 32), {}, bitsOf(0, 32));
    EXPECT_EQ(start(0, 0), 0);
    EXPECT_EQ(c->readRegister(1), 0);
    EXPECT_EQ(rvm(4), bitsOf(0, 32));

    // Both pod TAPs selected and enabled: a bit fails when it fails on either, and the error
    // register names the TAP it failed on.
    memories(idcodeProgram(true, 3, 32), {}, bitsOf(kU3, 32));
    EXPECT_EQ(start(0, 3), 0);
    EXPECT_EQ(c->readRegister(1), 0x20);
    EXPECT_EQ(rvm(4), bitsOf(kU3 ^ kU2, 32));
}

namespace {

// A bypass test: both devices of TAP 1 in BYPASS, then a called data block with a vector-count
// loop shifting 10 bits per vector from the drive memory and comparing all of them.
// With drivePoints every vector ends as the compiler's vector loops do: a drive point (0x9C), a
// compare point (0xCE), then the end of the vector (0xE0).
Asm bypassProgram(bool banks, bool drivePoints = false)
{
    Asm a;
    a.banks = banks;
    a.to(0xE8, 0); // patched below
    const std::uint32_t block = a.here();
    a.clocks("10"); // Run-Test/Idle to Capture-DR
    a.data(0x42, 10);
    a.clocks("110");
    if (drivePoints) {
        a.b.push_back(0x9C);
        a.b.push_back(0xCE);
    }
    a.to(0xE0, block);
    a.b.push_back(0xC8);
    const std::uint32_t start = a.here();
    a.select(1);
    a.clocks("11111");
    a.clocks("0");
    a.clocks("1100"); // to Capture-IR
    a.data(0x01, 9);  // BYPASS into both instruction registers
    a.clocks("110");
    a.op(0xD0, 2, 2); // three vectors
    a.to(0xEE, block);
    a.b.push_back(0xC6);
    a.patch(0, start);
    return a;
}

const std::uint8_t kDrive[3] = {0x5A, 0xC3, 0xFF};

// Drive and expected memories: a vector takes two bytes; the expected bits are the drive bits
// two places later (two bypass bits, captured as 0, come out first).
void bypassMemories(Bytes* dvm, Bytes* evm)
{
    for (int v = 0; v < 3; ++v) {
        const unsigned drive = kDrive[v] | (unsigned(v + 1) << 8);
        const unsigned expected = (drive << 2) & 0x3FF;
        dvm->push_back(static_cast<std::uint8_t>(drive));
        dvm->push_back(static_cast<std::uint8_t>(drive >> 8));
        evm->push_back(static_cast<std::uint8_t>(expected));
        evm->push_back(static_cast<std::uint8_t>(expected >> 8));
    }
}

} // namespace

TEST_F(Interp, VectorsAlignOnByteBoundariesAndMaskedBitsDoNotFail)
{
    make("type=QV5822");
    Bytes dvm, evm;
    bypassMemories(&dvm, &evm);
    memories(bypassProgram(true), dvm, evm);
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(c->readRegister(1), 0);
    EXPECT_EQ(rvm(6), Bytes(6, 0));
    EXPECT_EQ(c->programStats().compares, 30u);

    // A wrong expected bit in vector 2 (bit 5) fails exactly there; masked, it does not count.
    evm[2] ^= 0x20;
    memories(bypassProgram(true), dvm, evm);
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(c->readRegister(1), 0x10);
    EXPECT_EQ(rvm(6), (Bytes{0, 0, 0x20, 0, 0, 0}));
    Bytes xvm(6, 0);
    xvm[2] = 0x20;
    memories(bypassProgram(true), dvm, evm, xvm);
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(c->readRegister(1), 0);
    EXPECT_EQ(rvm(6), Bytes(6, 0));
}

TEST_F(Interp, RunModesHaltAtEveryDrivePoint)
{
    make("type=QV5822");
    Bytes dvm, evm;
    bypassMemories(&dvm, &evm);
    // Without drive points the run goes through: the compare point and the vector end are no stops.
    memories(bypassProgram(true), dvm, evm);
    EXPECT_EQ(start(4), 0);
    EXPECT_EQ(c->programStats().stops, 0u);
    evm[2] ^= 0x20; // vector 2 fails
    for (unsigned mode : {4u, 8u}) {
        SCOPED_TRACE(mode);
        memories(bypassProgram(true, true), dvm, evm);
        std::vector<int> errors;
        int status = start(mode);
        while (status == (mode == 8 ? 2 : 1)) {
            errors.push_back(c->readRegister(1));
            c->writeRegister(1, 0);
            c->writeRegister(0, static_cast<std::uint8_t>(3 | mode));
            status = poll();
        }
        EXPECT_EQ(status, 0);
        EXPECT_EQ(errors, (std::vector<int>{0, 0x10, 0}));
        EXPECT_EQ(c->readRegister(1), 0);
        EXPECT_EQ(rvm(6), (Bytes{0, 0, 0x20, 0, 0, 0})); // the same result memory as a straight run
    }
}

TEST_F(Interp, BanksReachTheWholeProgramMemoryOnQV58x2Only)
{
    // The IDCODE read as a data block in bank 1, called from bank 0.
    auto program = [](bool banks) {
        Asm a = idcodeProgram(banks);
        a.b.back() = 0xC8; // return instead of the end
        Asm main;
        main.banks = banks;
        main.to(0xEE, 0x40010);
        main.b.push_back(0xC6);
        main.b.resize(0x40010, 0x80);
        main.b.insert(main.b.end(), a.b.begin(), a.b.end());
        return main;
    };
    make("type=QV5822");
    memories(program(true), {}, bitsOf((std::uint64_t(kU1) << 32) | kU2, 64));
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(c->readRegister(1), 0);
    EXPECT_EQ(c->programStats().compares, 64u);

    // A QV5820 has one bank: the bank instruction trips the watchdog.
    make("type=QV5820");
    memories(program(true), {}, bitsOf((std::uint64_t(kU1) << 32) | kU2, 64));
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(c->readRegister(1), 0x04);
    EXPECT_NE(c->programStats().fault.find("bank"), std::string::npos);
    // Nor does it know the QV58x2 start entries 0xD6 and 0xF6, which a QV58x2 passes over.
    for (const char* type : {"QV5820", "QV5822"}) {
        SCOPED_TRACE(type);
        make(std::string("type=") + type);
        Asm a;
        a.op(0xD6, 0, 2);
        a.op(0xF6, 0, 4);
        a.b.push_back(0xC6);
        memories(a, {}, {});
        EXPECT_EQ(start(), 0);
        EXPECT_EQ(c->readRegister(1), std::string(type) == "QV5820" ? 0x04 : 0x00);
    }
}

TEST_F(Interp, JumpsOnTheErrorStatus)
{
    // After the IDCODE read: a conditional jump to the end; falling through meets an unknown
    // instruction, which trips the watchdog (bit 2).
    struct Case {
        bool goodExpected;
        bool clearFirst; // 0xA0 before the jump
        std::uint8_t jump;
        std::uint8_t error;
    };
    const Case cases[] = {
        {true, false, 0xEA, 0x04},  // no error: no jump
        {false, false, 0xEA, 0x10}, // error: jump to the end
        {false, false, 0xEC, 0x14}, // error: no jump on "clear"
        {true, false, 0xEC, 0x00},  // no error: jump on "clear"
        {false, true, 0xEA, 0x14},  // 0xA0 clears the status, the failing TAP stays in the register
    };
    make("type=QV5822");
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.jump) * 10 + k.goodExpected);
        Asm a = idcodeProgram(true);
        a.b.pop_back();
        if (k.clearFirst)
            a.b.push_back(0xA0);
        const std::uint32_t jumpAt = a.here();
        a.to(k.jump, 0);
        a.b.push_back(0x82);
        const std::uint32_t end = a.here();
        a.b.push_back(0xC6);
        Asm fix;
        fix.to(k.jump, end);
        std::copy(fix.b.begin(), fix.b.end(), a.b.begin() + jumpAt);
        memories(a, {}, bitsOf((std::uint64_t(k.goodExpected ? kU1 : ~kU1) << 32) | kU2, 64));
        EXPECT_EQ(start(), 0);
        EXPECT_EQ(c->readRegister(1), k.error);
    }
}

TEST_F(Interp, TrstPulseResetsTheTap)
{
    make("type=QV5820");
    for (bool pulse : {true, false}) {
        SCOPED_TRACE(pulse);
        Asm a;
        a.banks = false;
        a.select(1);
        a.clocks("11111");
        a.clocks("0");
        a.clocks("1100");
        a.data(0x01, 9); // BYPASS
        a.clocks("110");
        if (pulse) {
            a.b.push_back(0x84);
            a.clocks("00");
            a.b.push_back(0x84);
        }
        a.clocks("0"); // Run-Test/Idle (from Test-Logic-Reset after the pulse)
        a.clocks("10");
        a.data(0x40, 64);
        a.clocks("110");
        a.b.push_back(0xC6);
        memories(a, {}, bitsOf((std::uint64_t(kU1) << 32) | kU2, 64));
        EXPECT_EQ(start(), 0);
        EXPECT_EQ(c->readRegister(1), pulse ? 0 : 0x10);
    }
}

TEST_F(Interp, RepeatLoopsReuseTheirVectorsAndWaitsTakeVirtualTime)
{
    make("type=QV5822");
    Asm a;
    a.select(1);
    a.clocks("11111");
    a.clocks("0");
    a.op(0xD2, 2, 2); // three passes
    const std::uint32_t top = a.here();
    a.clocks("0");
    a.op(0xFA, 0, 4);
    a.op(0xFE, 0, 4);
    a.clocks("10");
    a.data(0x40, 64);
    a.clocks("110");
    a.op(0xF0, 250, 4);
    a.b.push_back(0xB2); // 250 microseconds
    a.op(0xF0, 1000, 4);
    a.b.push_back(0xB0); // 1000 TCKs
    a.to(0xE2, top);
    a.b.push_back(0xC6);
    memories(a, {}, bitsOf((std::uint64_t(kU1) << 32) | kU2, 64));
    const std::int64_t before = clk::nowUs();
    c->setCounter(0, 0);
    c->writeRegister(2, 0x10);
    c->writeRegister(0, 3);
    EXPECT_EQ(c->readRegister(0) & 3, 3); // running while the waits last
    EXPECT_EQ(poll(), 0);
    EXPECT_GE(clk::nowUs() - before, 750);
    EXPECT_EQ(c->readRegister(1), 0);
    EXPECT_EQ(c->programStats().compares, 192u);
    EXPECT_GE(c->programStats().tcks, 3000u);
    EXPECT_EQ(rvm(8), Bytes(8, 0));
}

TEST_F(Interp, PodTypeOneTakesThreeDataBytesToFillItsPipeline)
{
    // The program section for pod type 1 carries three bytes after each scan entry (from
    // Capture-xR or Exit2-xR): on pod type 1 they reach no TAP, on pod type 0 they shift three bits
    // too many and the compares meet the wrong bits.
    Asm padded;
    padded.select(1);
    padded.resetToCaptureDr();
    padded.data(0x01, 3);
    padded.data(0x40, 64);
    padded.clocks("110");
    padded.b.push_back(0xC6);
    const Bytes expected = bitsOf((std::uint64_t(kU1) << 32) | kU2, 64);
    make("type=QV5822 pod=1");
    memories(padded, {}, expected);
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(c->readRegister(1), 0);
    EXPECT_EQ(c->programStats().scanBits, 64u);
    make("type=QV5822 pod=0");
    memories(padded, {}, expected);
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(c->readRegister(1), 0x10);
    // A control byte ends the filling: Pause-DR to Exit2-DR and on to Update-DR stays a TAP move.
    Asm update;
    update.select(1);
    update.resetToCaptureDr();
    update.data(0x01, 3);
    update.data(0x40, 64);
    update.clocks("10");   // Pause-DR
    update.clocks("110");  // Exit2-DR, Update-DR, Run-Test/Idle
    update.clocks("10");   // Capture-DR again: the next three data bytes fill the pipeline
    update.data(0x00, 3);
    update.data(0x40, 64);
    update.clocks("110");
    update.b.push_back(0xC6);
    Bytes twice = expected;
    twice.insert(twice.end(), expected.begin(), expected.end());
    make("type=QV5822 pod=1");
    memories(update, {}, twice);
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(c->readRegister(1), 0);
    EXPECT_EQ(c->programStats().compares, 128u);
}

TEST_F(Interp, BadProgramsTripTheWatchdog)
{
    struct Case {
        Bytes program;
        const char* reason;
    };
    const Case cases[] = {
        {{0xC8}, "return without a call"},
        {{0x82}, "unknown instruction"},
        {{0xDC, 0x82, 0x84}, "bad TAP mask"},
        {{0xD0, 0x80}, "bad operand"}, // an operand group without bit 7
        {{0xE8, 0x80, 0x80, 0x80}, "neither ended"},
    };
    make("type=QV5822 watchdog=100000");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.reason);
        Asm a;
        a.b = k.program;
        if (k.program[0] == 0xD0)
            a.b.push_back(0x00);
        memories(a, {}, {});
        EXPECT_EQ(start(), 0);
        EXPECT_EQ(c->readRegister(1), 0x04);
        EXPECT_NE(c->programStats().fault.find(k.reason), std::string::npos) << c->programStats().fault;
    }
    // A board file that cannot be read ends every run with the watchdog.
    std::string error;
    ASSERT_TRUE(sim.loadText("PCI58X2EX_0 pci board=/nonexistent.board\n", "", &error)) << error;
    c = sim.find("PCI58X2EX_0");
    memories(idcodeProgram(true), {}, {});
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(c->readRegister(1), 0x04);
}
