// The IO client model driven straight through the TAP: the path register, IO scans of several
// lengths in both layouts, and a client on another path.
#include <boardsim/board.h>

#include "../debug/cerberus.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using boardsim::BitVector;

const std::string kBsdl = std::string(QV_SOURCE_DIR) + "/../../../functest/targets/cerberus/tests/data/cerberus.bsd";

struct Client {
    std::unique_ptr<boardsim::Board> board;
    boardsim::Tap *tap = nullptr;

    explicit Client(const std::string &personality)
    {
        std::string error;
        board = boardsim::Board::fromText("tap 1\ndevice U1 " + kBsdl + " idcode 0x101E9083\nprocessor U1\ndebug U1 cerberus " +
                                              personality + "\n",
                                          "/tmp", "c.board", &error);
        EXPECT_NE(board, nullptr) << error;
        tap = &board->tap(1);
        tap->goTo(boardsim::TapState::TestLogicReset);
    }
    boardsim::Processor &core() { return *board->processor("U1"); }
    void path(unsigned value)
    {
        tap->scanIr(BitVector::fromString("11000000"));
        tap->scanDr(BitVector::fromU64(value, 3));
        tap->scanIr(BitVector::fromString("11000001"));
    }
    // One IO scan of length bits; the answer as a value (bit 0 = the first bit out).
    uint64_t io(uint64_t word, size_t length) { return tap->scanDr(BitVector::fromU64(word, length)).toU64(0, length); }
};

// A read's answer: bits 5.. hold one wait bit, a 0, the data.
uint64_t data(uint64_t answer, unsigned bits) { return (answer >> 7) & ((uint64_t(1) << bits) - 1); }

TEST(BoardSimCerberus, ScansOfAnyLengthInBothLayouts)
{
    Client c166("c166");
    c166.core().write(0x1234, 0xBEEF, 2);
    c166.path(2);
    // Address, then a read on 32 bits and on 16 bits (the answer cut where the register ends).
    c166.io(0x80000071u | (0x1234u << 7), 32);
    EXPECT_EQ(data(c166.io(0xFFFFFFF3u, 32), 16), 0xBEEFu);
    EXPECT_EQ(c166.io(0xFFF3u, 16) >> 7, 0xBEEFu & 0x1FF);
    // A write of code 2 shifted on 40 bits, fewer than the register's 64: the word's layout
    // counts from the first bit.
    c166.io((0x1234ull << 15) | 0x72 | (0xFFull << 32), 40);
    EXPECT_EQ(c166.core().read(0x1234, 2), 0x1234u);
    // DBGSR: bit 0 halts.
    c166.io(0x80000071u | (0xF0FCu << 7), 32);
    c166.io((9u << 15) | 0x72, 32);
    EXPECT_TRUE(c166.core().halted());

    // Another path: reads never end, writes change nothing.
    c166.path(1);
    EXPECT_EQ(c166.io(0xFFFFFFF3u, 32) >> 5, 0x7FFFFFFu);
    c166.io((0x5555u << 15) | 0x72, 32);
    EXPECT_EQ(c166.core().read(0x1234, 2), 0x1234u);

    // TriCore: the value lies right below the last bit. The register holds the last 56 bits
    // shifted in: a longer scan's first bits (another device's, passing through) are not part of
    // the command.
    Client tricore("tricore wait 3");
    tricore.path(1);
    for (size_t lead : {0u, 4u}) {
        const size_t length = 56 + lead;
        const uint32_t at = 0x2000 + static_cast<uint32_t>(lead);
        const uint64_t address = (uint64_t(at) << 23) | (uint64_t(0x7FFFF) << 4) | 1;
        // The bits that pass through first (no read code: a read answers from its fourth bit on).
        const uint64_t junk = lead ? 0x6 : 0;
        tricore.io(((address & ((uint64_t(1) << 55) - 1)) << lead) | junk, length);
        const uint64_t write = (uint64_t(0xCAFE0000 + at) << 23) | 2;
        tricore.io((write << lead) | (junk >> 1), length);
        EXPECT_EQ(tricore.core().read(at, 4), 0xCAFE0000u + at) << length;
        const uint64_t answer = tricore.io((uint64_t(1) << 56) - 1 - 0xA, 56); // code 5
        EXPECT_EQ((answer >> 5) & 0xF, 0x7u) << "three wait bits, then a 0";
        EXPECT_EQ((answer >> 9) & 0xFFFFFFFF, 0xCAFE0000u + at) << length;
    }
    // The first group: its program-counter address reaches the program counter.
    tricore.core().setPc(0x80000042);
    tricore.io(uint64_t(0xF881FE08) << 23 | (uint64_t(0x7FFFF) << 4) | 1, 56);
    EXPECT_EQ((tricore.io((uint64_t(1) << 56) - 1 - 0xA, 56) >> 9) & 0xFFFFFFFF, 0x80000042u);
}

// Beside other devices (plain devices of the same BSDL in BYPASS, one nearer TDI, one nearer TDO)
// the registers hold their own bits: path 2 is path 2, a write lands, and a read answers after
// the bits that came first, as that many more wait bits.
TEST(BoardSimCerberus, OtherDevicesOnTheChain)
{
    std::string error;
    auto board = boardsim::Board::fromText("tap 1\ndevice UA " + kBsdl + "\ndevice U1 " + kBsdl +
                                               " idcode 0x101E9083\ndevice UC " + kBsdl +
                                               "\nprocessor U1\ndebug U1 cerberus c166\n",
                                           "/tmp", "c.board", &error);
    ASSERT_NE(board, nullptr) << error;
    boardsim::Tap &tap = board->tap(1);
    tap.goTo(boardsim::TapState::TestLogicReset);
    board->processor("U1")->write(0x1234, 0xBEEF, 2);
    // Instruction bits in shift order: UC's (nearest TDO) first, then U1's, then UA's.
    auto ir = [&](const char *u1) {
        tap.scanIr(BitVector::fromString(std::string("11111111") + u1 + "11111111"));
    };
    // Data bits: UC's bypass bit, U1's register, UA's bypass bit; U1's part of what comes out.
    auto dr = [&](uint64_t word, size_t length) {
        BitVector in(length + 2);
        for (size_t i = 0; i < length; ++i)
            in.set(1 + i, (word >> i) & 1u);
        const BitVector out = tap.scanDr(in);
        return out.toU64(1, length);
    };
    ir("11000000");
    dr(2, 3);
    auto *model = dynamic_cast<boardsim::debug::Cerberus *>(board->findDevice("U1")->debugLogic());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->ioPath(), 2u);
    ir("11000001");
    dr(0x80000071u | (0x1234u << 7), 64);
    // The read's answer: two bits of the other devices came first, two more wait bits.
    const uint64_t answer = dr(0xFFFFFFFFFFFFFFF3ull, 64);
    EXPECT_EQ((answer >> 5) & 0x7, 0x7u) << "three wait bits";
    EXPECT_EQ((answer >> 8) & 1, 0u) << "then a 0";
    EXPECT_EQ((answer >> 9) & 0xFFFF, 0xBEEFu);
    dr((0x5A5Au << 15) | 0x72, 64);
    EXPECT_EQ(board->processor("U1")->read(0x1234, 2), 0x5A5Au);
}

} // namespace
