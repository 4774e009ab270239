// Every character of the connection files' pattern grammar, read by every reader of CON files on
// the simulated board: the bit it shifts, seen in the path parts' instruction and boundary latches,
// and, where the reader compares (the compilers' infrastructure tests), the value it expects, seen
// in which program fails on the good board.
#include "conreaders.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

namespace conreaders {
namespace {

// What the connection format gives each character: the bit it drives, and the TDO value it
// expects ('-': none; a pattern of characters that expect nothing is not compared at all).
struct Character {
    char c, drive, expect;
};

const Character kCharacters[] = {
    {'0', '0', '0'}, {'1', '0', '1'}, {'2', '0', '-'}, {'3', '0', '-'}, {'4', '0', '-'}, {'5', '1', '-'},
    {'6', '0', '0'}, {'7', '0', '1'}, {'8', '1', '0'}, {'9', '1', '1'}, {'H', '1', '-'}, {'L', '0', '-'},
    {'X', '0', '-'}, {'h', '1', '-'}, {'l', '0', '-'}, {'x', '0', '-'},
};

void PrintTo(const Character& k, std::ostream* out)
{
    *out << "'" << k.c << "' drives " << k.drive << ", expects " << k.expect;
}

bool isCompiler(Reader reader)
{
    return reader == Reader::Quorvel5820 || reader == Reader::Quorvel58x2;
}

class PatternCharacter : public ConnectionReaders,
                         public ::testing::WithParamInterface<std::tuple<Reader, Character>> {};

// Each path part is written with one character on both sides of board TAP 1 (P1 ahead, P2 behind:
// the same text either way round), first in its instruction, then in its boundary cells.
//
// Instruction: IR ccc, and DR bits (written L) as many as the instruction that ccc drives selects,
// BYPASS (1 bit) for 111, EXTEST (2 boundary cells) for 000. A reader that shifts other bits puts
// the parts into the other instruction and the data path no longer fits: the scan interface's
// chain check and the SVF player's IDCODE compare fail, the IEEE 1532 engine's verify fails, and the
// compilers' ident program (drive only through the path) reads U1's IDCODE out of place. The
// compilers' capture program compares ccc with the parts' capture 001, which no pattern of one
// character expects: it fails exactly when the character expects a value.
//
// Data: IR LHL (SAMPLE) and DR cc: the data scan leaves cc's drive bits in the parts' update
// latches. In SAMPLE the cells capture their inputs, which are pulled down (00): the compilers'
// ident program fails exactly when the character expects 1.
TEST_P(PatternCharacter, ShiftsAndExpectsWhatTheConnectionFormatGivesIt)
{
    const auto [reader, k] = GetParam();
    const std::string c(1, k.c), ir = c + c + c;
    {
        SCOPED_TRACE("instruction " + ir);
        const std::string dr = k.drive == '1' ? "L" : "LL";
        writeCon("TESTER_CHANNEL TAP1\n  IR_SHIFT " + ir + " TAP1 " + ir + " END_IR_SHIFT\n  DR_SHIFT " + dr +
                 " TAP1 " + dr + " END_DR_SHIFT\nEND_TESTER_CHANNEL\n");
        const ReaderRun r = runThrough(reader, {"capture", "ident"});
        if (isCompiler(reader)) {
            EXPECT_EQ(r.failures, k.expect == '-' ? std::vector<std::string>{} : std::vector<std::string>{"capture"})
                << r.why;
        } else {
            EXPECT_TRUE(r.passed) << r.why;
            const char* selected = k.drive == '1' ? "BYPASS" : "EXTEST";
            EXPECT_EQ(instruction("P1"), selected);
            EXPECT_EQ(instruction("P2"), selected);
        }
    }
    {
        SCOPED_TRACE("data " + c + c);
        writeCon("TESTER_CHANNEL TAP1\n  IR_SHIFT LHL TAP1 LHL END_IR_SHIFT\n  DR_SHIFT " + c + c + " TAP1 " + c + c +
                 " END_DR_SHIFT\nEND_TESTER_CHANNEL\n");
        const ReaderRun r = runThrough(reader, {"ident"});
        if (isCompiler(reader))
            EXPECT_EQ(r.failures, k.expect == '1' ? std::vector<std::string>{"ident"} : std::vector<std::string>{})
                << r.why;
        else
            EXPECT_TRUE(r.passed) << r.why;
        const std::string left(2, k.drive);
        EXPECT_EQ(latches("P1"), left);
        EXPECT_EQ(latches("P2"), left);
    }
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<Reader, Character>>& info)
{
    const char c = std::get<1>(info.param).c;
    return std::string(readerName(std::get<0>(info.param))) + "_" + (c >= 'a' && c <= 'z' ? "lower_" : "") + c;
}

INSTANTIATE_TEST_SUITE_P(EveryReader, PatternCharacter,
                         ::testing::Combine(::testing::ValuesIn(allReaders()), ::testing::ValuesIn(kCharacters)),
                         caseName);

} // namespace
} // namespace conreaders
