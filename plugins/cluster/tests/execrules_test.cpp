// The execution dialog's rules without widgets: the first-run merge of default options, the flash
// operation texts and the "I/O Pins" tab rule.
#include <qvtestexecrules.h>

#include <gtest/gtest.h>

namespace {

TEST(TestExecRules, DefaultOptionsMergeIntoOtherParams)
{
    struct Case {
        QStringList defaults;
        QString typed;
        QString merged;
        bool noLogo;
        bool verbose;
    } cases[] = {
        {{"-h", "-v3", "-t1"}, "", "-t1", true, true},
        {{"-t1", "-x"}, "-x  -y", "-x -y -t1", false, false}, // runs of blanks become one
        {{"-T1"}, "-t1", "-t1 -T1", false, false},            // case-sensitive comparison
        {{"--no-help"}, "", "", true, false},                 // holds "-h" inside
        {{}, "", "", false, false},
        {{"-a", "-a"}, "", "-a", false, false},
    };
    for (const Case& c : cases) {
        QString other = c.typed;
        bool noLogo = false, verbose = false;
        mergeDefaultOptions(c.defaults, other, noLogo, verbose);
        EXPECT_EQ(other, c.merged) << c.typed.toStdString();
        EXPECT_EQ(noLogo, c.noLogo) << c.typed.toStdString();
        EXPECT_EQ(verbose, c.verbose) << c.typed.toStdString();
    }
    // A second instrument change merges again without duplicating words.
    QString other;
    bool noLogo = false, verbose = false;
    mergeDefaultOptions({"-t1", "-g2"}, other, noLogo, verbose);
    mergeDefaultOptions({"-g2", "-t1", "-k"}, other, noLogo, verbose);
    EXPECT_EQ(other, "-t1 -g2 -k");
}

TEST(TestExecRules, FlashOperationsWithOneTitleNameTheirFile)
{
    const QStringList texts = flashOperationTexts({
        {" Program ", "p1", "prog1.stk"},
        {"program", "p2", "prog2.stk"},
        {"", "Erase", "erase.stk"},
        {"Prog", "p3", "prog3.stk"}, // an earlier text begins with it
        {"Verify", "v", "verify.stk"},
    });
    EXPECT_EQ(texts, (QStringList{"Program", "program (prog2.stk)", "Erase", "Prog (prog3.stk)", "Verify"}));
    EXPECT_EQ(flashOperTexts(texts).last(), "Test Infrastructure");
    EXPECT_EQ(flashOperTexts({}), QStringList{"Test Infrastructure"});
}

TEST(TestExecRules, IoPinsTabOnlyOutsideTesterModeWithPodBlockAndParallelIo)
{
    for (int bits = 0; bits < 16; ++bits) {
        const bool tester = bits & 1, flag28 = bits & 2, pio = bits & 4, noPio = bits & 8;
        EXPECT_EQ(ioPinsTabEnabled(tester, flag28, pio, noPio), bits == 6) << bits;
    }
}

} // namespace
