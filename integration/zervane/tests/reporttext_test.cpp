// The report text builder: the two modes, lines that continue across messages, and growth.
#include "reporttext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zervane::ReportTextBuilder;

// Kind 0 is shown highlighted and kind 2 as normal text; the Modes rows show that kinds 1, 3 and 4
// leave nothing in the report.
struct Message {
    int kind;
    const char* text;
};

// One builder takes the messages in order, so a line left open by one message is continued by the
// next. The line left open at the end stays open here, because FinishReportText is not called.
// EXPECT is used since an ASSERT cannot stand in a function that returns a value.
std::string build(const char* format, uint32_t colour, const std::vector<Message>& messages)
{
    ReportTextBuilder builder;
    EXPECT_TRUE(builder.prepare(zervane::IsHtmlReportFormat(format), colour));
    for (const Message& m : messages) {
        // Braces zero the remaining fields, so a row decides nothing but kind and text.
        EngineMessage message{};
        message.kind = m.kind;
        message.text = m.text;
        zervane::AppendReportText(&builder, &message);
    }
    return builder.text();
}

TEST(ReportTextBuilder, Modes)
{
    // The format name is matched without regard to case. In plain mode "\r\n" comes out as "\n"
    // and characters stay as they are. In HTML mode each character of the table becomes its
    // decimal code, so '<' is "&#60;", and a line end becomes the closing tags with "<br />".
    const struct {
        const char* what;
        const char* format;
        std::vector<Message> messages;
        std::string expected;
    } cases[] = {
        {"plain lines, no tags, no entities", "txt", {{2, "a<b c\r\n"}, {0, "err!\n"}, {2, "\n"}},
         "a<b c\nerr!\n\n"},
        {"highlighted line with an entity", "HTML", {{0, "a<b\n"}},
         "<tt><font color=\"#123456\">a&#60;b</font></tt><br />"},
        {"an empty normal line", "html", {{2, "\n"}}, "<tt></tt><br />"},
        {"an open line continues across kinds", "Htm", {{2, "abc"}, {0, "d\n"}}, "<tt>abcd</tt><br />"},
        {"other kinds and empty texts never appear", "xml", {{1, "warn\n"}, {3, "step\n"}, {4, "log\n"}, {2, ""}},
         ""},
        {"every entity of the table", "html", {{2, " &<>\"'`!@$%()=+{}[]\n"}},
         "<tt>&#160;&#38;&#60;&#62;&#34;&#39;&#96;&#33;&#64;&#36;&#37;&#40;&#41;&#61;&#43;&#123;&#125;&#91;&#93;"
         "</tt><br />"},
        {"an empty highlighted line, then a normal one", "html", {{0, "\n"}, {2, "x\n"}},
         "<tt><font color=\"#123456\"></font></tt><br /><tt>x</tt><br />"},
    };
    // The colour's top byte does not reach the markup: 0xAB123456 is written as "#123456".
    for (const auto& c : cases)
        EXPECT_EQ(build(c.format, 0xAB123456u, c.messages), c.expected) << c.what;
}

// Count of the occurrences of part in text.
size_t occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The end of the capture closes the markup of a line left open (a program's last line without a line
// end), keeping its text as it is: no line break is added, and in plain mode nothing at all.
TEST(ReportTextBuilder, FinishClosesTheLineLeftOpen)
{
    const struct {
        const char* what;
        const char* format;
        std::vector<Message> messages;
        std::string expected;
    } cases[] = {
        {"a normal line", "html", {{2, "abc"}}, "<tt>abc</tt>"},
        {"a highlighted line", "HTML", {{2, "ok\n"}, {0, "ERROR: verify failed (0x1F)"}},
         "<tt>ok</tt><br /><tt><font color=\"#123456\">ERROR:&#160;verify&#160;failed&#160;&#40;0x1F&#41;</font></tt>"},
        {"a highlighted line in two messages", "html", {{0, "ERR"}, {0, "OR"}},
         "<tt><font color=\"#123456\">ERROR</font></tt>"},
        {"a normal line continued by a highlighted message", "htm", {{2, "ab"}, {0, "c"}}, "<tt>abc</tt>"},
        {"every line closed already", "xml", {{0, "x\n"}}, "<tt><font color=\"#123456\">x</font></tt><br />"},
        {"plain: the line as it is", "txt", {{2, "a\n"}, {0, "b <c>"}}, "a\nb <c>"},
        {"nothing captured", "html", {}, ""},
    };
    // Each row gets a fresh builder, since an open line is state that would run into the next row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReportTextBuilder builder;
        ASSERT_TRUE(builder.prepare(zervane::IsHtmlReportFormat(c.format), 0x123456));
        for (const Message& m : c.messages) {
            EngineMessage message{};
            message.kind = m.kind;
            message.text = m.text;
            zervane::AppendReportText(&builder, &message);
        }
        ASSERT_TRUE(zervane::FinishReportText(builder));
        const std::string text = builder.text();
        EXPECT_EQ(text, c.expected);
        // The builder counts its length itself, so it must agree with the text after the closing
        // tags were appended too.
        EXPECT_EQ(builder.length, text.size());
        // An opened tag without its partner would format whatever report follows, so the pairs are
        // counted apart from the exact comparison.
        EXPECT_EQ(occurrences(text, "<tt>"), occurrences(text, "</tt>"));
        EXPECT_EQ(occurrences(text, "<font "), occurrences(text, "</font>"));
        // Finishing twice adds nothing.
        ASSERT_TRUE(zervane::FinishReportText(builder));
        EXPECT_EQ(std::string(builder.text()), c.expected);
    }
}

TEST(ReportTextBuilder, GrowsWithoutLosingBytes)
{
    ReportTextBuilder builder;
    ASSERT_TRUE(builder.prepare(true, 0));
    // The small start capacity makes the first line already force growth: "line&#160;0" with its
    // opening tags is far longer than 10 bytes.
    EXPECT_EQ(builder.capacity, 10u);
    std::string expected;
    for (int i = 0; i < 2000; ++i) {
        // Multiples of 7 get no line end, so the following message continues their line. The last
        // index, 1999, leaves 4 when divided by 7, so the run ends on a closed line and needs no
        // finishing.
        const std::string line = "line " + std::to_string(i) + (i % 7 ? "\n" : "");
        EngineMessage message{};
        message.kind = i % 3 ? 2 : 0;
        message.text = line.c_str();
        zervane::AppendReportText(&builder, &message);
    }
    // The expectation: a line takes the open and close texts of the message that opened it.
    bool open = false;
    // The kind of the opening message is remembered until the line closes. Message 0 is
    // highlighted and left open; message 1 is normal but lands in the same line, which therefore
    // closes with "</font></tt><br />".
    bool highlighted = false;
    for (int i = 0; i < 2000; ++i) {
        if (!open) {
            highlighted = i % 3 == 0;
            expected += highlighted ? "<tt><font color=\"#000000\">" : "<tt>";
            open = true;
        }
        expected += "line&#160;" + std::to_string(i);
        if (i % 7) {
            expected += highlighted ? "</font></tt><br />" : "</tt><br />";
            open = false;
        }
    }
    EXPECT_EQ(builder.length, expected.size());
    EXPECT_EQ(std::string(builder.text()), expected);
    // The buffer must hold at least one byte more than the text's length.
    EXPECT_GE(builder.capacity, builder.length + 1);
}

} // namespace
