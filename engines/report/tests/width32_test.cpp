// The 32-bit build libimbrel.so (this program links it in place of libimbrel_64.so): its extra
// entry VbImbrel_Execute runs the same code as Imbrel_Execute and returns its value, and the
// build names its own file in reports and messages.
#include "reporttest.h"

#include <dlfcn.h>

namespace reporttest {
namespace {

class Width32 : public ReportTest {};

TEST_F(Width32, ItIsTheLibraryUnderTest)
{
    Dl_info where{};
    ASSERT_NE(dladdr(reinterpret_cast<const void *>(&VbImbrel_Execute), &where), 0);
    EXPECT_EQ(std::filesystem::path(where.dli_fname).filename(), "libimbrel.so");
    char buffer[256];
    const std::string version = imbrel_LibVersion(buffer, sizeof buffer);
    EXPECT_EQ(version.rfind("libimbrel.so 1.2.0.0 - ", 0), 0u) << version;
    EXPECT_NE(version.find(" Linux32/"), std::string::npos) << version;
}

TEST_F(Width32, VisualBasicEntryIsTheSameRun)
{
    write("t.svf", "SDR 8 TDI (00);\n");
    const std::string err = write("t.err", "SYNTAX_VERSION 1.0\nDESIGN board\nTEST INTER\nINPUT_FILES\n"
                                           "SVF_FILE t.svf\nEND_INPUT_FILES\nERRORS 0\nEND_ERRORS\n");
    // A report made, by each entry.
    ImbrelInfo a = info(err, path("a.txt"));
    ASSERT_EQ(run(a), 0);
    const int32_t resultA = ctx.result;
    ImbrelInfo b = info(err, path("b.txt"));
    ctx.result = -1;
    EXPECT_EQ(VbImbrel_Execute(&ctx, &b), 0);
    EXPECT_EQ(ctx.result, resultA);
    const std::string report = readFile(path("a.txt"));
    EXPECT_EQ(readFile(path("b.txt")), report);
    EXPECT_EQ(report.rfind("!SVF execution report created by libimbrel.so version " + versionStamp() + "\n", 0), 0u)
        << report;

    // A run that fails, by each entry: the same value, result word and message.
    for (auto entry : {&Imbrel_Execute, &VbImbrel_Execute}) {
        messages.clear();
        ImbrelInfo none = info(err, "");
        none.reportFile = nullptr;
        ctx.result = -1;
        EXPECT_EQ(entry(&ctx, &none), 2);
        EXPECT_EQ(ctx.result, 2);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, "libimbrel.so: report file not specified");
    }
}

} // namespace
} // namespace reporttest
