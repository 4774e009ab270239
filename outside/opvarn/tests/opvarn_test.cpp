// The GEN data library read through its calls, on a GEN file of the GEN/VDF writer and a hand-made one.
#include "opvarn/opvarn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the handle calls from outside, as a client library would use them. The first test walks a
// file with two TAPs in order and checks the cursor rules on the way, so its lines depend on the
// selections made before them. The second covers parenthesised opcodes and a frequency that is not
// a number, the third the failure answers and messages in the context.
const std::string kBoardGen = QV_SOURCE_DIR "/../../../scanaccess/viz/tests/data/vizboard.gen";

std::vector<std::string> messages;
int collect(void *, const EngineMessage *m)
{
    messages.push_back(m->text ? m->text : "");
    return 0;
}

// Null becomes a visible text, since building a std::string from a null pointer is undefined and
// would hide which check failed.
std::string text(const char *s)
{
    return s ? s : "(null)";
}

TEST(Opvarn, WalksTapsComponentsAndInstructionsInFileOrder)
{
    EngineContext ctx{};
    const uint32_t h = GenRead(kBoardGen.c_str(), &ctx);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(ctx.result, 0);
    EXPECT_EQ(text(GenFile(h)), kBoardGen);
    EXPECT_EQ(GenTaps(h), 2);
    ASSERT_EQ(GenFirstTap(h), 1);
    EXPECT_EQ(GenTapFrequency(h), 10400);
    EXPECT_EQ(text(GenTapName(h)), "U2:U1");
    EXPECT_EQ(GenTapNbrOfComponents(h), 2);
    ASSERT_EQ(GenFirstComponent(h), 1);
    EXPECT_EQ(text(GenComponentName(h)), "U1");
    EXPECT_EQ(GenComponentIrLength(h), 4);
    EXPECT_EQ(text(GenComponentIrCapture(h)), "1010"); // 0101 read from its end
    EXPECT_EQ(GenNbrOfInstructions(h), 12);
    EXPECT_EQ(text(GenFirstInstruction(h)), "BYPASS");
    EXPECT_EQ(GenInstructionId(h), GenKind_Bypass);
    // The file lists BYPASS twice with different opcodes; both entries are kept and come in turn.
    EXPECT_EQ(text(GenNextInstruction(h)), "BYPASS");
    EXPECT_EQ(text(GenInstructionValue(h)), "0111"); // 1110 read from its end
    EXPECT_EQ(text(GenNextInstruction(h)), "EXTEST");
    EXPECT_EQ(text(GenDataReg(h)), "BSREG");
    EXPECT_EQ(GenDataRegLength(h), 8);
    EXPECT_EQ(text(GenDataRegDefault(h)), "1XX00X1X"); // X1X00XX1: cell 0 first
    EXPECT_EQ(text(GenNextInstruction(h)), "SAMPLE");
    EXPECT_EQ(text(GenInstructionValue(h)), "1000");
    EXPECT_EQ(GenInstructionId(h), GenKind_Sample);
    EXPECT_EQ(text(GenNextInstruction(h)), "SAMPLE/PRELOAD");
    EXPECT_EQ(GenInstructionId(h), GenKind_SamplePreload);
    EXPECT_EQ(text(GenNextInstruction(h)), "IDCODE");
    EXPECT_EQ(text(GenDataRegDefault(h)), "11110110000010100000000000001000");
    EXPECT_EQ(GenNextComponent(h), 2);
    EXPECT_EQ(GenTapComponentsNbr(h), 2);
    EXPECT_EQ(text(GenComponentName(h)), "U2");
    EXPECT_EQ(text(GenComponentIrCapture(h)), "10X");
    EXPECT_EQ(GenInstructionId(h), -1) << "a new component selects no instruction";
    EXPECT_EQ(GenNextComponent(h), -1);
    ASSERT_EQ(GenNextTap(h), 2);
    EXPECT_EQ(GenTapFrequency(h), 25000);
    EXPECT_EQ(GenComponentName(h), nullptr) << "a new TAP selects no component";
    // The failed step leaves TAP 2 selected.
    EXPECT_EQ(GenNextTap(h), -1);
    EXPECT_EQ(GenSelectTap(h, 3), 0);
    ASSERT_EQ(GenSelectTap(h, 1), 1);
    EXPECT_EQ(GenCurrTap(h), 1);
    GenDestroy(h);
    // A destroyed handle is answered like an unknown one.
    EXPECT_EQ(GenTaps(h), -1);
    EXPECT_EQ(GenFile(h), nullptr);
}

TEST(Opvarn, PrivateOpcodesAndFrequenciesThatAreNoNumber)
{
    const uint32_t h = GenRead(QV_SOURCE_DIR "/data/private.gen", nullptr);
    ASSERT_NE(h, 0u);
    // Four is the number given in the file, although this is the first TAP of the set.
    ASSERT_EQ(GenFirstTap(h), 4);
    EXPECT_EQ(GenTapFrequency(h), -1);
    ASSERT_EQ(GenFirstComponent(h), 1);
    GenFirstInstruction(h);
    // The instruction before has a plain opcode, so the private bit must come from the parentheses
    // of its own entry.
    EXPECT_EQ(GenInstructionId(h) & GenId_Private, 0);
    EXPECT_EQ(text(GenNextInstruction(h)), "SECRET");
    EXPECT_EQ(GenInstructionId(h), int(GenId_Private) | int(GenKind_Other));
    EXPECT_EQ(text(GenInstructionValue(h)), "011");
    EXPECT_EQ(text(GenNextInstruction(h)), "EXTEST");
    EXPECT_EQ(GenInstructionId(h), GenKind_Extest);
    EXPECT_EQ(GenNextInstruction(h), nullptr);
    GenDestroy(h);
}

TEST(Opvarn, ReadFailuresGoThroughTheContext)
{
    messages.clear();
    EngineContext ctx{};
    ctx.messageCallback = collect;
    ctx.verbosity = 3;
    EXPECT_EQ(GenRead(QV_SOURCE_DIR "/data/missing.gen", &ctx), 0u);
    EXPECT_EQ(ctx.result, 1);
    EXPECT_FALSE(messages.empty());
    // Set back to 0, so that the 1 expected below has to come from the second call.
    ctx.result = 0;
    EXPECT_EQ(GenRead(nullptr, &ctx), 0u);
    EXPECT_EQ(ctx.result, 1);
}

} // namespace
