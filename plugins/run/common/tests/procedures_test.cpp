// The procedure records of the PLD runs and ProcList::contains.
#include <pldprocedures.h>

#include <gtest/gtest.h>

namespace {

// Action and procedure decide equality; the symbol does not take part. The comparison is case
// sensitive, so "Verify" and "verify" are different procedures.
TEST(ProcedureRecords, EqualityIgnoresTheSymbol)
{
    const struct {
        SVFProc a, b;
        bool equal;
    } cases[] = {
        {{"Program", "Verify", "v"}, {"Program", "Verify", ""}, true},
        {{"Program", "Verify", "v"}, {"Program", "Verify", "v"}, true},
        {{"Program", "Verify", "v"}, {"Erase", "Verify", "v"}, false},
        {{"Program", "Verify", "v"}, {"Program", "verify", "v"}, false},
        {{"", "", ""}, {"", "", "x"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.a.getAction() + "/" + c.a.getProc() + " " + c.b.getAction() + "/" + c.b.getProc()).toStdString());
        EXPECT_EQ(c.a == c.b, c.equal);
        // The same three texts are put into RXMProc records, so one table holds both record types
        // to the same rule.
        EXPECT_EQ(RXMProc(c.a.getAction(), c.a.getProc(), c.a.getSymbol()) ==
                      RXMProc(c.b.getAction(), c.b.getProc(), c.b.getSymbol()),
                  c.equal);
    }
    // The constructor without a symbol must leave it empty.
    const RXMProc moved("Program", "Verify");
    EXPECT_TRUE(moved.getSymbol().isEmpty());
}

TEST(ProcedureRecords, Contains)
{
    // The two lists share only Program/Verify. Erase/Blank Check is in the first alone, so a
    // lookup that mixed up the lists would fail.
    const SVFProcList svf{{"Program", "Verify", "v"}, {"Erase", "Blank Check", "b"}};
    const RXMProcList rxm{{"Program", "Verify", "v"}};
    const ProcList isc{{"program()", "proc_verify()"}};
    // Each row is asked through the static function and, for the SVF list, through the member as
    // well, so the two ways of asking cannot drift apart.
    const struct {
        QString action, proc;
        bool inSvf, inRxm;
    } cases[] = {
        {"Program", "Verify", true, true},
        {"Erase", "Blank Check", true, false},
        {"Erase", "Verify", false, false}, // both fields must match in one record
        {"", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.action + "/" + c.proc).toStdString());
        EXPECT_EQ(ProcList::contains(svf, c.action, c.proc), c.inSvf);
        EXPECT_EQ(svf.contains(c.action, c.proc), c.inSvf);
        EXPECT_EQ(ProcList::contains(rxm, c.action, c.proc), c.inRxm);
        // An empty list contains nothing, not even the record with two empty texts from the last
        // row.
        EXPECT_FALSE(ProcList::contains(SVFProcList(), c.action, c.proc));
    }
    EXPECT_TRUE(ProcList::contains(isc, "program()", "proc_verify()"));
    EXPECT_TRUE(isc.contains("program()", "proc_verify()"));
}

} // namespace
