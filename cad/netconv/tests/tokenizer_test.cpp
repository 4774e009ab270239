// Keyword tokenizer, quoted text and the two message outputs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "netconv/converter_messages.h"

namespace {

// Codes 1 to 5 are what the expected lists below refer to. A word that matches no entry comes back
// as -1, and the token that meets the end of the file as -2. The count is passed apart from the
// table, so an entry added here needs kCount raised with it.
const KeywordEntry kTable[] = {{"(", 1}, {")", 2}, {"\"", 3}, {"net", 4}, {"name", 5}};
constexpr int kCount = 5;

// A file in memory holding the text; closed by the fixture.
class Tokens : public ::testing::Test {
protected:
    // The delimiters, comment character, look-ahead and line count are not part of the stream, so
    // each new file must start with both resets; otherwise a pending character or line number of
    // the previous text would carry over. The rewind after the write brings the stream back to its
    // first byte before anything is read.
    void open(const std::string &text, const char *delimiters = "\"()", int comment = '@')
    {
        file_ = fmemopen(nullptr, text.size() + 1, "w+");
        ASSERT_NE(file_, nullptr);
        std::fwrite(text.data(), 1, text.size(), file_);
        std::rewind(file_);
        SetDelimiters(delimiters);
        SetCommentChar(comment);
        ResetTokenizer();
        ResetLineCounter();
    }
    // fmemopen needs room for the text; the extra byte is never read because the size is the text's
    std::pair<int, std::string> next(int capacity = 516)
    {
        std::vector<char> buffer(static_cast<size_t>(capacity));
        const int code = NextToken(file_, buffer.data(), capacity, kTable, kCount);
        return {code, buffer.data()};
    }
    // The token that comes with the end-of-file code is stored before the loop stops, because it
    // can still carry a word: "net" with nothing after it gives the single entry {-2, "net"},
    // while "a" and a line feed give {-1, "a"} and then {-2, ""}.
    std::vector<std::pair<int, std::string>> all(int capacity = 516)
    {
        std::vector<std::pair<int, std::string>> tokens;
        for (;;) {
            auto t = next(capacity);
            tokens.push_back(t);
            if (t.first == Keyword_EndOfFile)
                return tokens;
        }
    }
    void TearDown() override
    {
        if (file_)
            std::fclose(file_);
    }
    FILE *file_ = nullptr;
};

using TokenList = std::vector<std::pair<int, std::string>>;

} // namespace

TEST_F(Tokens, EdgeCases)
{
    struct Case {
        const char *name;
        std::string input;
        int capacity;
        TokenList tokens;
        int lastLine;
    };
    // A capacity counts the terminating NUL, so 516 holds 515 characters and 600 w's come out as
    // 515 and 85. With capacity 16, fifteen w's fill the buffer and leave the comment character
    // pending; the next call meets it before storing anything and returns an empty token. White
    // space before a comment character avoids that, because the comment is then passed over while
    // the white space is skipped.
    const std::vector<Case> cases = {
        {"delimiters are tokens of their own", "(net (name R1)) x", 516,
         {{1, "("}, {4, "net"}, {1, "("}, {5, "name"}, {-1, "R1"}, {2, ")"}, {2, ")"}, {-2, "x"}}, 1},
        {"the last token before end of file comes with -2", "net", 516, {{-2, "net"}}, 1},
        {"an empty file", "", 516, {{-2, ""}}, 1},
        {"a comment after white space skips the rest of its line only", "a @ (net)\nb\n", 516,
         {{-1, "a"}, {-1, "b"}, {-2, ""}}, 2},
        {"a comment inside a word ends the word", "b@rest (x\n(c\n", 516, {{-1, "b"}, {1, "("}, {-1, "c"}, {-2, ""}},
         2},
        {"a comment right after a delimiter ends that token", "(@x\ny\n", 516, {{1, "("}, {-1, "y"}, {-2, ""}}, 2},
        {"a comment where a word begins gives an empty token", std::string(15, 'w') + "@c\nz\n", 16,
         {{-1, std::string(15, 'w')}, {-1, ""}, {-1, "z"}, {-2, ""}}, 2},
        {"a long word comes out in pieces", std::string(600, 'w') + " ", 516,
         {{-1, std::string(515, 'w')}, {-1, std::string(85, 'w')}, {-2, ""}}, 1},
        {"CR LF counts one line per line", "a\r\nb\r\n\r\nc @x\r\nd\r\n", 516,
         {{-1, "a"}, {-1, "b"}, {-1, "c"}, {-1, "d"}, {-2, ""}}, 5},
        {"a byte-order mark at the start is no part of the first word", "\xEF\xBB\xBFnet \xEF\xBB\xBFnet\n", 516,
         {{4, "net"}, {-1, "\xEF\xBB\xBFnet"}, {-2, ""}}, 1},
        {"a mark alone", "\xEF\xBB\xBF", 516, {{-2, ""}}, 1},
        {"the start of a mark is read as it stands", "\xEF\xBBx (\n", 516, {{-1, "\xEF\xBBx"}, {1, "("}, {-2, ""}},
         1},
        {"a cut mark", "\xEF\xBB", 516, {{-2, "\xEF\xBB"}}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(c.input);
        // The tokens must be read before the line counter is compared, since lastLine is the count
        // after the whole text was consumed. A final line feed starts no new line: five lines that
        // each end in CR LF leave the counter at 5.
        EXPECT_EQ(all(c.capacity), c.tokens);
        EXPECT_EQ(GetLineCounter(), c.lastLine);
    }
}

TEST_F(Tokens, ByteOrderMarkIsPassedOverInEveryPass)
{
    open("\xEF\xBB\xBFN1:a;\nN1:b;\n", "\":;", '^');
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        TokenList names;
        // The length filter picks out the two names from the one-character tokens around them. If
        // the mark stuck to the first name, that token would have five bytes, fail the filter and
        // leave one entry in the list.
        for (auto t = next(); t.first != Keyword_EndOfFile; t = next())
            if (t.second.size() == 2)
                names.push_back(t);
        EXPECT_EQ(names, (TokenList{{-1, "N1"}, {-1, "N1"}}));
        std::rewind(file_);
        // Rewinding alone moves just the stream; the reset makes the tokenizer treat the next read
        // as the top of the file again, which is where a byte-order mark is passed over.
        ResetTokenizer();
        ResetLineCounter();
    }
}

TEST_F(Tokens, NextTokenWithKeepsParenthesesAndTheCommentCharacter)
{
    open("\" Net-(R1-Pad2)@x\" y");
    EXPECT_EQ(next(), (std::pair<int, std::string>{3, "\""}));
    char buffer[516];
    // With the quote as the one delimiter, the parentheses stay inside the word, and the comment
    // character does not end it either. The blank after the opening quote is still skipped as
    // leading white space, so the text starts at "Net".
    EXPECT_EQ(NextTokenWith(file_, buffer, 516, kTable, kCount, "\""), -1);
    EXPECT_STREQ(buffer, "Net-(R1-Pad2)@x");
    EXPECT_EQ(NextTokenWith(file_, buffer, 516, kTable, kCount, "\""), 3);
}

TEST_F(Tokens, LineCounterStandsAtEachWordsLine)
{
    // A word that ends its line is on that line; the end of the file is on the last line (the
    // last word before the end of the file comes with -2 and the line of the end).
    const std::pair<const char *, std::vector<int>> cases[] = {
        {"a\r\nb\r\n\r\nc @x\r\nd\r\n", {1, 2, 4, 5, 5}},
        {"a\nb\n\nc @x\nd\n", {1, 2, 4, 5, 5}},
        {"a\nb\n\nc @x\nd", {1, 2, 4, 5}},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        open(text);
        std::vector<int> lines;
        // In the last text the word d touches the end of the file, so it comes with -2 and leaves
        // the loop without being recorded. The push after the loop supplies its line, 5, which is
        // why that list has four numbers instead of five.
        for (auto t = next(); t.first != Keyword_EndOfFile; t = next())
            lines.push_back(GetLineCounter());
        lines.push_back(GetLineCounter());
        EXPECT_EQ(lines, expected);
        std::fclose(file_);
        // Cleared right after the close so that TearDown cannot close the same stream twice if the
        // next open fails.
        file_ = nullptr;
    }
    open("x\ny\n");
    // SkipLine counts the line feed as soon as it consumes it, so the counter is 2 before the y is
    // read. Token reading differs: there a line feed counts once the character after it is read.
    SkipLine(file_);
    EXPECT_EQ(GetLineCounter(), 2);
    SetLineCounter(40);
    EXPECT_EQ(GetLineCounter(), 40);
}

TEST_F(Tokens, QuotedTextRunsToTheClosingQuoteOnItsLine)
{
    struct Case {
        std::string input;
        std::string text;
        bool ended;
        std::string after; // the next token
    };
    // The result is true when the text stops at a quote or at a line end, and false when the file
    // ends first. A backslash disappears before a quote or another backslash but stays before
    // other characters, so the two characters \n remain as they are. The CR of a CR LF is dropped
    // from an unclosed text.
    const std::vector<Case> cases = {
        {"\"Net-(U1-Pad2) a b\")", "Net-(U1-Pad2) a b", true, ")"},
        {"\"say \\\"hi\\\" \\\\ \\n\" x", "say \"hi\" \\ \\n", true, "x"},
        {"\"open to the line end\r\nnext", "open to the line end", true, "next"},
        {"\"\" y", "", true, "y"},
        {"\"unclosed at the end", "unclosed at the end", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        open(c.input);
        // The opening quote has to be consumed as an ordinary token first, because NextQuotedText
        // starts with the character after it.
        ASSERT_EQ(next().first, 3);
        std::string text;
        EXPECT_EQ(NextQuotedText(file_, text), c.ended);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(next().second, c.after);
    }
}

TEST(LookupKeyword, CaseSensitiveFirstEntry)
{
    // "pin" stands twice to show that the search stops at the first match: the result is 7, and
    // the entry with 9 is not reached.
    const KeywordEntry table[] = {{"pin", 7}, {"Pin", 8}, {"pin", 9}};
    EXPECT_EQ(LookupKeyword(table, 3, "pin"), 7);
    EXPECT_EQ(LookupKeyword(table, 3, "Pin"), 8);
    EXPECT_EQ(LookupKeyword(table, 3, "PIN"), -1);
    EXPECT_EQ(LookupKeyword(table, 3, ""), -1);
}

TEST(ConverterMessages, ConsoleLinesByType)
{
    // The error, warning and debug messages take their line number from the tokenizer's shared
    // counter, so it is set to a known value here and reset at the end of the test for those that
    // follow.
    SetLineCounter(7);
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "text\n"},
        {1, "Status,  -text\n"},
        {2, "Error,   - Line:7  -text\n"},
        {3, "Warning,   - Line:7  -text\n"},
        {4, ""},
        {9, "Unknown,  -text\n"},
    };
    for (const auto &[type, line] : cases) {
        testing::internal::CaptureStdout();
        FormatConverterMessage(type, "%s", "text");
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), line) << type;
    }
    // Type 4 gave no output in the table above because debugging was off; with it on, the same
    // type prints its prefix and line.
    SetConverterDebug(1);
    testing::internal::CaptureStdout();
    FormatConverterMessage(4, "%s %d", "text", 5);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Debug,   - Line:7  -text 5\n");
    SetConverterDebug(0);

    testing::internal::CaptureStdout();
    FormatConverterMessage(0, "%s", std::string(5000, 'x').c_str());
    FormatConverterMessage(2, "%s", std::string(5000, 'y').c_str());
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    // The limit covers the whole line with its prefix and line feed. The plain text keeps 4,094
    // x's plus the line feed; the error head takes 20 characters, which leaves 4,074 y's before
    // the line feed.
    const std::string expectedText = std::string(4094, 'x') + "\n";
    const std::string errorHead = "Error,   - Line:7  -";
    const std::string expectedError = errorHead + std::string(4094 - errorHead.size(), 'y') + "\n";
    EXPECT_EQ(out, expectedText + expectedError) << "each line is cut to 4,095 characters and keeps its end";
    ResetLineCounter();
}

namespace {
std::vector<EngineMessage> g_delivered;
std::vector<std::string> g_texts;
int record(void *, const EngineMessage *m)
{
    g_delivered.push_back(*m);
    // The text is copied into a string of its own, since copying the message copies just the
    // pointer and the test compares the texts after the callback has returned.
    g_texts.push_back(m->text);
    return 0;
}
} // namespace

TEST(ConverterMessages, LibraryVariantDeliversKinds)
{
    SelectConverterOutput(ConverterOutput_Library);
    testing::internal::CaptureStdout();
    FormatConverterMessage(2, "dropped"); // no context registered yet
    EngineContext engine{};
    engine.messageCallback = record;
    // The messages sent before this registration and after the context is taken away must vanish,
    // neither delivered nor printed. The count of six deliveries and the empty console capture
    // below prove both.
    RegisterConverterEngineContext(&engine);
    SetConverterDebug(1);
    SetLineCounter(7);
    for (int type : {0, 1, 2, 3, 4, 9})
        FormatConverterMessage(type, "m%d", type);
    // The context is a local object, so it is unregistered before it goes out of scope. Debug and
    // the output choice are put back as well, because they are shared with the other tests in this
    // program.
    RegisterConverterEngineContext(nullptr);
    FormatConverterMessage(2, "dropped");
    SetConverterDebug(0);
    SelectConverterOutput(ConverterOutput_Console);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(g_delivered.size(), 6u);
    // The kinds line up with types 0, 1, 2, 3, 4 and 9 in that order: plain, status and unknown
    // messages share kind 4, while error, warning and debug get 0, 1 and 3.
    const int kinds[] = {4, 4, 0, 1, 3, 4};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(g_delivered[i].kind, kinds[i]);
        EXPECT_EQ(g_delivered[i].level, 0);
        EXPECT_EQ(g_delivered[i].number, 0);
        EXPECT_EQ(g_delivered[i].value, 0);
    }
    EXPECT_EQ(g_texts, (std::vector<std::string>{"m0\n", "Status,  -m1\n", "Error,   - Line:7  -m2\n",
                                                 "Warning,   - Line:7  -m3\n", "Debug,   - Line:7  -m4\n",
                                                 "Unknown,  -m9\n"}));
}

TEST(ConverterMessages, ConsoleSinkWritesTheText)
{
    char buffer[64] = {};
    FILE *stream = fmemopen(buffer, sizeof buffer, "w");
    EngineMessage message{};
    // The %s must arrive unchanged, which shows that the text is written as data and not used as a
    // format. The second call, with a null text, must add nothing.
    message.text = "written %s\n";
    ConsoleSinkPrint(stream, &message);
    message.text = nullptr;
    ConsoleSinkPrint(stream, &message);
    std::fclose(stream);
    EXPECT_STREQ(buffer, "written %s\n");
}

namespace {

// The tokenizer as first written, one character at a time from a text: the reference that the
// tokenizer's tokens, codes, faults and line numbers are held against.
class ReferenceTokenizer {
public:
    ReferenceTokenizer(std::string text, std::string delimiters, int comment)
        : text_(std::move(text)), delimiters_(std::move(delimiters)), comment_(comment)
    {
    }
    int nextToken(char *buffer, int capacity, const KeywordEntry *table, int count)
    {
        return read(buffer, capacity, table, count, delimiters_.c_str(), true);
    }
    int nextTokenWith(char *buffer, int capacity, const KeywordEntry *table, int count, const char *delimiters)
    {
        return read(buffer, capacity, table, count, delimiters, false);
    }
    // Reading starts at the pending character look_, not at a fresh one. Both a quote and a line
    // feed return true, and *closed tells them apart. The line feed stays in look_, so the next
    // token skips it as white space. A NUL byte sets the fault but is kept in the text.
    bool quoted(std::string &text, bool escapes, bool *closed)
    {
        *closed = false;
        text.clear();
        fault_ = TokenFault_None;
        for (;;) {
            const int c = look_;
            if (c == 0)
                fault_ = TokenFault_Nul;
            if (c == EOF)
                return false;
            if (c == '\n') {
                if (!text.empty() && text.back() == '\r')
                    text.pop_back();
                return true;
            }
            if (c == '"') {
                look_ = readChar();
                *closed = true;
                return true;
            }
            if (escapes && c == '\\') {
                const int next = readChar();
                if (next == '"' || next == '\\') {
                    text.push_back(static_cast<char>(next));
                    look_ = readChar();
                } else {
                    // The character after an ordinary backslash is handed back to the loop instead
                    // of being stored here, so a line feed or the end of the file behind a
                    // backslash still ends the text.
                    text.push_back('\\');
                    look_ = next;
                }
                continue;
            }
            text.push_back(static_cast<char>(c));
            look_ = readChar();
        }
    }
    // The pending character look_ and the last fault are left as they were; just the characters
    // after look_ are consumed. The line feed is counted here at once, and clearing the flag keeps
    // readChar from counting it a second time.
    void skipLine()
    {
        int c;
        do {
            c = readChar();
        } while (c != EOF && c != '\n');
        if (c == '\n') {
            ++line_;
            afterLineFeed_ = false;
        }
    }
    int line() const { return line_; }
    int fault() const { return fault_; }

private:
    // The cast makes byte 0xFF come back as 255; as a negative char it could not be told from EOF.
    int getc() { return at_ < text_.size() ? static_cast<unsigned char>(text_[at_++]) : EOF; }
    int readChar()
    {
        const int c = getc();
        if (c == EOF)
            return c;
        // A line feed is counted when the next character arrives, so a word that ends its line
        // still belongs to it. In "a\nb" the line is 1 after the line feed and 2 once b is read;
        // at the end of the file no character arrives and the count stays.
        if (afterLineFeed_)
            ++line_;
        afterLineFeed_ = c == '\n';
        return c;
    }
    static bool white(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
    static bool delimiter(int c, const char *delimiters)
    {
        // The test for c > 0 is needed because strchr also finds the terminating NUL of the set,
        // which would turn each zero byte into a delimiter.
        return c > 0 && delimiters && std::strchr(delimiters, c) != nullptr;
    }
    bool comment(int c) const { return comment_ >= 0 && c != EOF && c == comment_; }
    void restOfLine()
    {
        int c;
        do {
            c = readChar();
        } while (c != EOF && c != '\n');
        look_ = c;
    }
    int read(char *buffer, int capacity, const KeywordEntry *table, int count, const char *delimiters,
             bool commentsInWords)
    {
        fault_ = TokenFault_None;
        if (fromTop_) {
            fromTop_ = false;
            // The mark is passed over just when no byte has been read yet. After a SkipLine, at_
            // has moved on, unless the text is empty, so a mark further down remains part of its
            // word.
            if (at_ == 0 && look_ == ' ' && text_.compare(0, 3, "\xEF\xBB\xBF") == 0)
                at_ = 3;
        }
        while (white(look_)) {
            look_ = readChar();
            // A comment that follows white space is skipped in both kinds of call; commentsInWords
            // governs the loop further down. restOfLine leaves the line feed in look_, which is
            // white, so the loop goes on and takes several comment lines in a row.
            if (comment(look_))
                restOfLine();
        }
        const bool first = delimiter(look_, delimiters);
        int stored = 0;
        while (stored < capacity - 1) {
            if (commentsInWords && comment(look_)) {
                restOfLine();
                break;
            }
            if (look_ == EOF || white(look_))
                break;
            // A token that starts with a delimiter stops after that one character, and a word
            // stops in front of a delimiter, which stays in look_ for the next call.
            if (stored > 0 && (first || delimiter(look_, delimiters)))
                break;
            if (look_ == 0)
                fault_ = TokenFault_Nul;
            buffer[stored++] = static_cast<char>(look_);
            look_ = readChar();
        }
        // The buffer is full and the pending character would have continued the word. 515 w's
        // followed by a blank fill a capacity of 516 without this fault; 600 w's raise it on the
        // first piece. A NUL fault found earlier is not overwritten.
        if (stored == capacity - 1 && fault_ == TokenFault_None && look_ != EOF && !white(look_) &&
            !(commentsInWords && comment(look_)) && !(stored > 0 && (first || delimiter(look_, delimiters))))
            fault_ = TokenFault_TooLong;
        buffer[stored] = '\0';
        // The end of the file is tested before the table, so a keyword that touches it comes back
        // as -2 and the caller must look at the text itself.
        if (look_ == EOF)
            return Keyword_EndOfFile;
        for (int i = 0; i < count; ++i)
            if (table[i].text && table[i].text[0] == buffer[0] && std::strcmp(table[i].text, buffer) == 0)
                return table[i].code;
        return Keyword_None;
    }

    std::string text_;
    size_t at_ = 0;
    std::string delimiters_;
    int comment_;
    // The blank stands for a character not read yet: the first call skips it as white space and so
    // fetches the first real one. This also makes a comment character at the very top count as one
    // after white space.
    int look_ = ' ';
    int line_ = 1;
    bool afterLineFeed_ = false;
    bool fromTop_ = true;
    int fault_ = TokenFault_None;
};

} // namespace

// Texts drawn at random from white space, delimiters, comment characters, words, NUL bytes, bytes
// past 127 and a byte-order mark, read with every kind of call, delimiter set, comment character
// (also one that is white space or a delimiter) and capacity: each call gives what the reference gives.
TEST_F(Tokens, EveryCallGivesWhatTheReferenceTokenizerGives)
{
    // The NUL is appended as a single char, because inside the literal it would end the string.
    const std::string alphabet = std::string(" \t\n\r\v\f()\"{}:;@^ab1Z-_") + '\0' + "\xE9\xFF";
    const char *const delimiterSets[] = {"\"()", "{}", "\":;", "", "(\""};
    const int comments[] = {'@', '^', CommentChar_None, ' ', '('};
    const int capacities[] = {1, 2, 3, 5, 16, 516};
    // The fixed seed makes a failing round repeatable. Taking remainders of the generator's
    // numbers keeps the texts the same with each standard library, which the library's
    // distribution classes do not promise.
    std::mt19937 random(2026);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        std::string text = random() % 4 == 0 ? "\xEF\xBB\xBF" : "";
        const size_t length = random() % 120;
        for (size_t i = 0; i < length; ++i)
            text.push_back(random() % 8 == 0 ? 'w' : alphabet[random() % alphabet.size()]);
        const char *delimiters = delimiterSets[random() % 5];
        const int comment = comments[random() % 5];
        if (file_)
            std::fclose(file_);
        file_ = nullptr;
        open(text, delimiters, comment);
        ReferenceTokenizer reference(text, delimiters, comment);
        for (int call = 0; call < 200; ++call) {
            const int capacity = capacities[random() % 6];
            // Both buffers start filled with x and are one byte longer than the capacity passed.
            // Comparing them whole therefore shows a write past the terminator or past the
            // capacity, not just a different token.
            std::vector<char> got(static_cast<size_t>(capacity) + 1, 'x'), want(got);
            // Five of the eight values choose NextToken; the other three calls get one each, so
            // they are mixed in at random points and must share look-ahead and line state
            // correctly.
            const int kind = static_cast<int>(random() % 8);
            int codeGot = 0, codeWant = 0;
            std::string quotedGot, quotedWant;
            bool closedGot = false, closedWant = false;
            if (kind < 5) {
                codeGot = NextToken(file_, got.data(), capacity, kTable, kCount);
                codeWant = reference.nextToken(want.data(), capacity, kTable, kCount);
            } else if (kind == 5) {
                codeGot = NextTokenWith(file_, got.data(), capacity, kTable, kCount, "\"");
                codeWant = reference.nextTokenWith(want.data(), capacity, kTable, kCount, "\"");
            } else if (kind == 6) {
                const bool escapes = random() % 2 == 0;
                codeGot = NextQuotedText(file_, quotedGot, escapes, &closedGot);
                codeWant = reference.quoted(quotedWant, escapes, &closedWant);
            } else {
                SkipLine(file_);
                reference.skipLine();
            }
            ASSERT_EQ(codeGot, codeWant) << "call " << call << " kind " << kind;
            ASSERT_EQ(got, want) << "call " << call << " text " << ::testing::PrintToString(text) << " delimiters "
                                 << delimiters << " comment " << comment << " capacity " << capacity;
            ASSERT_EQ(quotedGot, quotedWant) << "call " << call;
            ASSERT_EQ(closedGot, closedWant) << "call " << call;
            ASSERT_EQ(LastTokenFault(), reference.fault()) << "call " << call;
            ASSERT_EQ(GetLineCounter(), reference.line()) << "call " << call;
            // An empty token with the end-of-file code means nothing is left, so the round stops
            // before its 200 calls are used up. An end-of-file code with text does not stop it,
            // and the next call must then agree on the empty token.
            if (kind < 6 && codeGot == Keyword_EndOfFile && got[0] == '\0')
                break;
        }
    }
}
