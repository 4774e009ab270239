// Names in record lines: every name a writer quotes reads back whole, as it was, through each form
// the readers use (a keyed line, the text after a key, a tokenizer's closing quote).
#include <qvplatform/recordname.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Names of test programs and folders as users give them.
const char *const kNames[] = {
    "plain.senthik",
    "Pr\xC3\xBC" "fung.senthik",              // ü
    "caf\xC3\xA9 \xC3\xB8l.senthik",          // é, ø and a blank
    "\xE8\xA9\xA6\xE9\xA8\x93.senthik",       // CJK letters
    "two  blanks.senthik",
    "say \"hi\".senthik",
    "\"quoted\"",
    " lead and trail ",
    "C:\\tests\\odd ! name.svf",
    "/b/x\tab\"\".gen",
};

TEST(RecordName, EveryQuotedNameReadsBackWhole)
{
    for (const char *name : kNames) {
        SCOPED_TRACE(name);
        const std::string quoted = qvp::quotedName(name);
        EXPECT_EQ(quoted, "\"" + std::string(name) + "\"");
        const struct {
            std::string line;
            const char *key;
        } lines[] = {{"SENTHIK_FILE " + quoted, "SENTHIK_FILE"}, {"    SVF_FILE    " + quoted + " \r", "SVF_FILE"},
                     {"\tGEN_FILE\t" + quoted, "GEN_FILE"}};
        for (const auto &l : lines) {
            std::string back;
            EXPECT_TRUE(qvp::keyedName(l.line, l.key, back)) << l.line;
            EXPECT_EQ(back, name) << l.line;
            // A tokenizer that stands at the opening quote ends the name at the line's last quote.
            const size_t open = l.line.find('"');
            EXPECT_EQ(qvp::closingQuote(l.line, open), l.line.rfind('"')) << l.line;
            EXPECT_EQ(l.line.substr(open + 1, qvp::closingQuote(l.line, open) - open - 1), name);
        }
        EXPECT_EQ(qvp::nameAsWritten(quoted + "\t\r"), name);
    }
}

TEST(RecordName, UnquotedAndMalformedLines)
{
    const struct {
        const char *text;
        const char *name;
    } cases[] = {
        {"NONE", "NONE"},
        {"  NONE \r", "NONE"},
        {"\"NONE\"", "NONE"},
        {"x5.senthik", "x5.senthik"},
        {"a b.gen ", "a b.gen"},         // an older writer's name without quotes: the text as it stands
        {"\"unended quote", "unended quote"}, // the rest of the line
        {"\"unended \r", "unended "},
        {"\"", ""},
        {"\"\"", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qvp::nameAsWritten(c.text), c.name) << c.text;

    std::string name = "kept";
    EXPECT_FALSE(qvp::keyedName("SENTHIK_FILEX \"a\"", "SENTHIK_FILE", name)); // another key
    EXPECT_FALSE(qvp::keyedName("GEN_FILE \"a\"", "SENTHIK_FILE", name));
    EXPECT_FALSE(qvp::keyedName("SENTHIK_FILE", "SENTHIK_FILE", name)); // no name
    EXPECT_FALSE(qvp::keyedName("SENTHIK_FILE  \r", "SENTHIK_FILE", name));
    EXPECT_EQ(name, "kept");
    EXPECT_EQ(qvp::closingQuote("KEY \"a", 4), std::string::npos);
    EXPECT_EQ(qvp::closingQuote("\"a\" \"b\"", 4), 6u);
}

} // namespace
