// Include directives: nesting, refusals, line counting, names.
#include "vurutest.h"

#include <unistd.h>

using namespace vurutest;

namespace {

// Include names are relative to the working directory: each test runs inside its own folder.
class VuruInclude : public ::testing::Test {
protected:
    void SetUp() override
    {
        char buffer[4096];
        ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
        // Kept before the chdir below, because TearDown needs the old directory to return to.
        previous = buffer;
        ASSERT_EQ(chdir(folder.path().c_str()), 0);
    }
    void TearDown() override
    {
        VuruDestroy(&context);
        // TearDown runs before the members are destroyed, so the process has left the test folder
        // by the time folder goes away.
        EXPECT_EQ(chdir(previous.c_str()), 0);
    }
    // A null component list gives an empty vector, so a parse that stored no component can be
    // compared like the others.
    std::vector<std::string> componentNames()
    {
        std::vector<std::string> names;
        const VuruList *list = VuruGetInfo()->components;
        for (int i = 0; list && i < list->count; ++i)
            names.push_back(item<VuruComponent>(list, i)->name);
        return names;
    }

    Folder folder;
    std::string previous;
    Context context{3};
};

TEST_F(VuruInclude, ElevenNestedFilesAreReadAndATwelfthIsRefused)
{
    folder.write("main.vuru", "VURU\n#include \"i1.vuru\"\nEND VURU\n");
    // i1 to i12 each add one component and include the next number. i13 is not written, so opening
    // i12 would show up twice: as C12 in the names and as a further report about a file that
    // cannot be opened.
    for (int i = 1; i <= 12; ++i)
        folder.write("i" + std::to_string(i) + ".vuru",
                     "COMPONENT C" + std::to_string(i) + " END COMPONENT\n#include \"i" + std::to_string(i + 1) +
                         ".vuru\"\n");
    ASSERT_EQ(VuruParse(&context, "main.vuru"), 0);
    std::vector<std::string> expected;
    for (int i = 1; i <= 11; ++i)
        expected.push_back("C" + std::to_string(i));
    EXPECT_EQ(componentNames(), expected);
    // main line 2 holds the first directive; each file's own directive is its second line.
    ASSERT_EQ(context.errors().size(), 2u);
    // The comparison starts at the line feed, which leaves the line number in front of it out of
    // the check. A message without a line feed would make substr throw.
    EXPECT_EQ(context.errors()[0].substr(context.errors()[0].find('\n')),
              "\n            File nesting limit (10) exceeded");
    EXPECT_EQ(context.errors()[1].substr(context.errors()[1].find('\n')), "\n            Ignoring #include directive");
    // A refused directive is reported but not counted as a syntax error, which agrees with the
    // return value 0 above.
    EXPECT_EQ(VuruGetSyntaxErrors(), 0);
}

TEST_F(VuruInclude, MissingFileAndIllegalDirectiveAreReportedAndIgnored)
{
    folder.write("main.vuru", "VURU\n#include nothere.vuru trailing words\n#define X 1\n"
                              "COMPONENT A END COMPONENT\nEND VURU\n");
    ASSERT_EQ(VuruParse(&context, "main.vuru"), 0);
    EXPECT_EQ(componentNames(), std::vector<std::string>{"A"});
    EXPECT_EQ(context.errors(),
              (std::vector<std::string>{"syntax error >> line 2\n            Couldn't open #include file nothere.vuru",
                                        "syntax error >> line 2\n            Ignoring #include directive",
                                        "syntax error >> line 3\n            Illegal directive #define - Ignoring"}));
}

TEST_F(VuruInclude, LastLineWithoutLineFeedIsFollowed)
{
    // END VURU stands in tail.vuru alone, so the parse can return 0 only if the directive is
    // followed.
    folder.write("main.vuru", "VURU\nCOMPONENT A END COMPONENT\n#include \"tail.vuru\"");
    folder.write("tail.vuru", "COMPONENT B END COMPONENT\nEND VURU\n");
    ASSERT_EQ(VuruParse(&context, "main.vuru"), 0) << ::testing::PrintToString(context.texts());
    EXPECT_EQ(componentNames(), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(context.errors().empty());
}

TEST_F(VuruInclude, LineNumbersCountIncludedLines)
{
    // Line 3 of main.vuru comes after two included lines and one step at the entry and the end of
    // the included file: it is counted as line 7.
    folder.write("main.vuru", "VURU\n#include two.vuru\nFOO\nEND VURU\n");
    folder.write("two.vuru", "COMPONENT A\nEND COMPONENT\n");
    // FOO breaks the grammar, hence 4 instead of 0. Its line is 3 in main.vuru, plus 2 included
    // lines, plus the 2 steps: 7.
    EXPECT_EQ(VuruParse(&context, "main.vuru"), 4);
    EXPECT_EQ(context.errors(), std::vector<std::string>{"syntax error >> line 7 near \"FOO\""});
}

TEST_F(VuruInclude, NestedFileResumesWhereItWasLeftAndBackslashSeparates)
{
    // The file holds a doubled backslash inside quotes here and a single one without quotes in
    // outer.vuru; both lead into sub. The inner name repeats sub because names are not relative to
    // the including file.
    folder.write("main.vuru", "VURU\n#include \"sub\\\\outer.vuru\"\nEND VURU\n");
    folder.write("sub/outer.vuru", "COMPONENT A END COMPONENT\n#include sub\\inner.vuru\nCOMPONENT C END COMPONENT\n");
    folder.write("sub/inner.vuru", "COMPONENT B END COMPONENT\n");
    ASSERT_EQ(VuruParse(&context, "main.vuru"), 0) << ::testing::PrintToString(context.texts());
    EXPECT_EQ(componentNames(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(VuruInclude, FirstTokenFromAnIncludedFileAndCrLfInIncludedFiles)
{
    // main.vuru has no opening VURU of its own, so VuruParse and FileIsVuru both have to follow
    // the directive to find it.
    folder.write("main.vuru", "#include \"head.vuru\"\r\nCOMPONENT A END COMPONENT\r\nEND VURU\r\n");
    folder.write("head.vuru", "VURU\r\n");
    ASSERT_EQ(VuruParse(&context, "main.vuru"), 0) << ::testing::PrintToString(context.texts());
    EXPECT_EQ(componentNames(), std::vector<std::string>{"A"});
    EXPECT_EQ(FileIsVuru(&context, "main.vuru"), 1);
}

TEST_F(VuruInclude, SelfInclusionStopsAtTheNestingLimit)
{
    folder.write("self.vuru", "#include self.vuru\n");
    folder.write("main.vuru", "VURU COMPONENT A END COMPONENT\n#include self.vuru\nEND VURU\n");
    ASSERT_EQ(VuruParse(&context, "main.vuru"), 0);
    // One directive is refused, that of the innermost copy, and it gives two messages: the limit
    // and the ignored directive. The outer copies hold nothing after their directive and just end.
    EXPECT_EQ(context.errors().size(), 2u);
}

} // namespace
