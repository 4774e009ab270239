// The token reader: file-name completion, token codes, the single-character token set, cutting at
// the capacity, comments, line-bound and quoted reads, keyword arrays and the input stack.
#include "capturesink.h"
#include "keywordfile.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <utility>

namespace {

// Feeds small files to the token reader and compares the code and text of each read, then checks
// the keyword and string functions it works with. The fixture's open writes the content and
// creates the reader over it, and next turns a Read value into one of the four read calls. Results
// at or above 0 are keyword codes; below that, -1 is a plain token, -2 the end of the input, -4 a
// line end, -5 a token of digits and -6 a quoted token without its closing quote. Most reading
// tests share the fixture's keyword list and capture sink.
enum Read { Word, OnLine, Quoted, QuotedOnLine };

struct Token
{
    int32_t code;
    std::string text;
    bool operator==(const Token &) const = default;
};

// GoogleTest prints a token through this operator when a comparison fails; it has to be in the
// namespace of Token to be found.
std::ostream &operator<<(std::ostream &os, const Token &t)
{
    return os << "{" << t.code << ",\"" << t.text << "\"}";
}

class TokenReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Add receives the address of the pointer because the first entry sets the head of the
        // list. Readers get the head by value, so the list has to be filled before open is called.
        ASSERT_EQ(KeywordList_Add(&capture.sink, &keywords, "END_TEST_ADAPTER", 101), 1);
        ASSERT_EQ(KeywordList_Add(&capture.sink, &keywords, "PINLIST", 104), 1);
    }
    void TearDown() override { KeywordList_Free(&capture.sink, &keywords); }

    QString path(const QString &name) const { return dir.filePath(name); }

    // Opens content as a reader with ";" as token set and "!" comments to the end of the line.
    TokenReader *open(const QByteArray &content, const char *tokenSet = ";")
    {
        // Each call overwrites the same in.txt, so a test that opens twice destroys its first
        // reader before the second call.
        writeFile(path("in.txt"), content);
        TokenReader *reader = TokenReader_Create(&capture.sink, QFile::encodeName(path("in.txt")).constData(),
                                                 nullptr, TokenMode_Text, keywords, tokenSet);
        if (reader) {
            TokenReader_SetComment(&capture.sink, reader, "!", nullptr, 0);
            TokenReader_Reset(reader);
        }
        return reader;
    }

    // The capacity includes the terminating null: with 5, a read returns at most 4 characters.
    Token next(TokenReader *reader, Read how, int32_t capacity = 64)
    {
        // The buffer starts without any null character, so the empty text expected for line and
        // file ends also shows that the reader writes the terminator itself.
        std::vector<char> buffer(static_cast<size_t>(capacity), 'Z');
        int32_t code = 0;
        switch (how) {
        case Word: code = TokenReader_NextWord(&capture.sink, reader, buffer.data(), capacity); break;
        case OnLine: code = TokenReader_NextWordOnLine(&capture.sink, reader, buffer.data(), capacity); break;
        case Quoted: code = TokenReader_NextQuoted(&capture.sink, reader, buffer.data(), capacity); break;
        case QuotedOnLine: code = TokenReader_NextQuotedOnLine(&capture.sink, reader, buffer.data(), capacity); break;
        }
        return {code, std::string(buffer.data())};
    }

    QTemporaryDir dir;
    CaptureSink capture;
    KeywordList *keywords = nullptr;
};

// The extension is compared without regard to case, so "board.ADP" stays as it is, while
// "board.txt" has another extension and becomes "board.txt.adp". A dot before the last slash or
// backslash belongs to a folder: "dir.old/board" still gets ".adp". A null extension leaves the
// name unchanged.
TEST(CompleteName, DefaultExtensionIsAppendedUnlessTheNameHasIt)
{
    const struct
    {
        const char *name;
        const char *extension;
        const char *expected;
    } cases[] = {
        {"board", "adp", "board.adp"},
        {"board.ADP", "adp", "board.ADP"},
        {"board.adp", "adp", "board.adp"},
        {"board.txt", "adp", "board.txt.adp"},
        {"dir.old/board", "adp", "dir.old/board.adp"},
        {"dir.old\\board", "adp", "dir.old\\board.adp"},
        {"dir/board.gen", "gen", "dir/board.gen"},
        {"board.txt", nullptr, "board.txt"},
        {"board", nullptr, "board"},
    };
    for (const auto &c : cases) {
        char *completed = TokenReader_CompleteName(c.name, c.extension);
        ASSERT_NE(completed, nullptr);
        EXPECT_STREQ(completed, c.expected) << c.name;
        // The completed name is a separate allocation that the caller owns, even when nothing was
        // appended.
        std::free(completed);
    }
    EXPECT_EQ(TokenReader_CompleteName(nullptr, "adp"), nullptr);
}

TEST_F(TokenReaderTest, CreateOpensTheCompletedNameOrFailsWithoutMessage)
{
    writeFile(path("board.adp"), "X");
    const QByteArray base = QFile::encodeName(path("board"));
    TokenReader *reader = TokenReader_Create(&capture.sink, base.constData(), "adp", TokenMode_Text, keywords, ";");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(QString::fromLocal8Bit(TokenReader_FileName(reader)), path("board.adp"));
    EXPECT_STREQ(TokenReader_TokenSet(reader), ";");
    // Lines count from 1, and this already holds before the first read.
    EXPECT_EQ(TokenReader_LineNumber(reader), 1);
    TokenReader_Destroy(&capture.sink, reader);

    // Failure shows only as a null reader, for a missing file as for a null name; a caller that
    // wants a message has to send it itself.
    EXPECT_EQ(TokenReader_Create(&capture.sink, base.constData(), "gen", TokenMode_Text, keywords, ";"), nullptr);
    EXPECT_EQ(TokenReader_Create(&capture.sink, nullptr, "gen", TokenMode_Text, keywords, ";"), nullptr);
    EXPECT_TRUE(capture.messages.empty());
}

// Each row gives a file, the reads to make on it and the tokens they must return. Keywords match
// in any case, but the text comes back as spelled: "PinList" gives 104 with "PinList". Only tokens
// made of digits alone give -5, so "U12" is -1 and "007" is -5.
TEST_F(TokenReaderTest, TokenSequences)
{
    const struct
    {
        const char *name;
        QByteArray content;
        // A line-bound read does not pass the line end: in "PIN1 ! rest" it gives -4 again and
        // again, until a plain word read moves on to "X". A quoted token that meets the line end
        // gives -6 with the text so far, and the line end is still there for the next read, which
        // gives -4.
        std::vector<Read> reads;
        // Quotes change the lookup but not the digit test: a quoted "PINLIST" is -1 where the
        // plain word is 104, yet a quoted "34" is still -5. An empty pair of quotes is a token, -1
        // with empty text, and must not be taken for the end of the file, -2.
        std::vector<Token> expected;
        // With capacity 5, a plain "ABCDEFGHIJ" comes in pieces, "ABCD", "EFGH" and "IJ", so
        // nothing is lost. A quoted "ABCDEFG" gives "ABCD" and drops the rest, and the next read
        // returns "H".
        int32_t capacity;
    } cases[] = {
        {"codes", "12 U12 end_test_adapter PinList 007", {Word, Word, Word, Word, Word, Word},
         {{-5, "12"}, {-1, "U12"}, {101, "end_test_adapter"}, {104, "PinList"}, {-5, "007"}, {-2, ""}}, 64},
        {"single-character tokens", "a;b ;;c", {Word, Word, Word, Word, Word, Word},
         {{-1, "a"}, {-1, ";"}, {-1, "b"}, {-1, ";"}, {-1, ";"}, {-1, "c"}}, 64},
        {"cut at the capacity", "ABCDEFGHIJ K", {Word, Word, Word, Word, Word},
         {{-1, "ABCD"}, {-1, "EFGH"}, {-1, "IJ"}, {-1, "K"}, {-2, ""}}, 5},
        {"comment lines give no token", "! only a comment\n  ! another\nPIN1 ! rest\nX", {Word, Word, Word},
         {{-1, "PIN1"}, {-1, "X"}, {-2, ""}}, 64},
        {"line-bound read ends at the comment's line end", "PIN1 ! rest\nX", {Word, OnLine, OnLine, Word, OnLine},
         {{-1, "PIN1"}, {-4, ""}, {-4, ""}, {-1, "X"}, {-2, ""}}, 64},
        {"a comment line at the start is a line end", "! c\nA", {OnLine, Word}, {{-4, ""}, {-1, "A"}}, 64},
        {"CR LF line ends", "A B\r\nC", {Word, OnLine, OnLine, Word}, {{-1, "A"}, {-1, "B"}, {-4, ""}, {-1, "C"}}, 64},
        {"quoted tokens keep blanks and token characters", "\"a b;c\" \"34\" 12 \"\"",
         {Quoted, Quoted, Quoted, Quoted, Quoted}, {{-1, "a b;c"}, {-5, "34"}, {-5, "12"}, {-1, ""}, {-2, ""}}, 64},
        {"a quote ends a plain token", "ab\"cd\"ef", {Quoted, Quoted, Quoted},
         {{-1, "ab"}, {-1, "cd"}, {-1, "ef"}}, 64},
        {"quoted keywords are not looked up", "\"PINLIST\" PINLIST", {Quoted, Quoted}, {{-1, "PINLIST"}, {104, "PINLIST"}}, 64},
        {"quoted token cut by the line end", "\"abc\nd", {QuotedOnLine, QuotedOnLine, Quoted},
         {{-6, "abc"}, {-4, ""}, {-1, "d"}}, 64},
        {"quoted token cut by the end of the file", "\"abc", {Quoted, Quoted}, {{-6, "abc"}, {-2, ""}}, 64},
        {"quoted token longer than the capacity", "\"ABCDEFG\" H", {Quoted, Quoted}, {{-1, "ABCD"}, {-1, "H"}}, 5},
        {"plain reads keep quotes", "\"a b\"", {Word, Word}, {{-1, "\"a"}, {-1, "b\""}}, 64},
        {"empty file", "", {Word, Word, OnLine}, {{-2, ""}, {-2, ""}, {-2, ""}}, 64},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TokenReader *reader = open(c.content);
        ASSERT_NE(reader, nullptr);
        std::vector<Token> got;
        for (Read how : c.reads)
            got.push_back(next(reader, how, c.capacity));
        EXPECT_EQ(got, c.expected);
        // The reader keeps the code of its latest read, so it must equal the last one collected.
        EXPECT_EQ(reader->lastResult, got.back().code);
        TokenReader_Destroy(&capture.sink, reader);
    }
}

TEST_F(TokenReaderTest, LineNumbersFollowTheLineFeeds)
{
    TokenReader *reader = open("A\n\n! x\nB C\nD");
    ASSERT_NE(reader, nullptr);
    std::vector<std::pair<std::string, int32_t>> got;
    for (int i = 0; i < 4; ++i) {
        const Token t = next(reader, Word);
        got.emplace_back(t.text, TokenReader_LineNumber(reader));
    }
    const std::vector<std::pair<std::string, int32_t>> expected = {{"A", 1}, {"B", 4}, {"C", 4}, {"D", 5}};
    EXPECT_EQ(got, expected);
    TokenReader_Destroy(&capture.sink, reader);
}

TEST_F(TokenReaderTest, CommentEndSetAndToEndOfLineFlag)
{
    // With an end set, the start character followed by its end character is skipped alone.
    TokenReader *reader = open("A #* B # rest\nC");
    ASSERT_NE(reader, nullptr);
    // This replaces the "!" comments that open has set. "#*" is skipped as a pair, so "B" is still
    // read, while the later "#" without "*" hides "rest" up to the line end.
    TokenReader_SetComment(&capture.sink, reader, "#", "*", 0);
    EXPECT_EQ(next(reader, Word), (Token{-1, "A"}));
    EXPECT_EQ(next(reader, Word), (Token{-1, "B"}));
    EXPECT_EQ(next(reader, Word), (Token{-1, "C"}));
    TokenReader_Destroy(&capture.sink, reader);

    // With the flag, a doubled start character does not start a rest-of-line comment by itself.
    reader = open("!!X Y\nZ");
    ASSERT_NE(reader, nullptr);
    TokenReader_SetComment(&capture.sink, reader, "!", nullptr, 1);
    // The whole first line gives no token, "X" and "Y" included, so the first word read is "Z".
    EXPECT_EQ(next(reader, Word), (Token{-1, "Z"}));
    TokenReader_Destroy(&capture.sink, reader);
}

// "Begin" matches both of the first two entries without regard to case, and the search from the
// end finds code 2 before code 1. "12" returns -5 and not 3, because the digit test wins over the
// array.
TEST_F(TokenReaderTest, KeywordArrayIsSearchedFromTheLastEntry)
{
    const TokenKeyword array[] = {{"BEGIN", 1}, {"begin", 2}, {"12", 3}, {"End", 4}};
    writeFile(path("arr.txt"), "Begin 12 END other");
    TokenReader *reader = TokenReaderCore_Create(nullptr, nullptr, QFile::encodeName(path("arr.txt")).constData(),
                                                 nullptr, TokenMode_Binary, nullptr, array, 4, nullptr);
    ASSERT_NE(reader, nullptr);
    char buffer[32];
    EXPECT_EQ(TokenReaderCore_Next(reader, buffer, sizeof buffer, 0), 2);
    EXPECT_EQ(TokenReaderCore_Next(reader, buffer, sizeof buffer, 0), -5);
    EXPECT_EQ(TokenReaderCore_Next(reader, buffer, sizeof buffer, 0), 4);
    EXPECT_EQ(TokenReaderCore_Next(reader, buffer, sizeof buffer, 0), -1);
    EXPECT_EQ(TokenReaderCore_Next(reader, buffer, sizeof buffer, 0), -2);
    TokenReaderCore_Destroy(reader);
}

// Reaching the end of the pushed file is not reported: the read after "I2" returns "O2" from the
// file below, and -2 comes only when that one is finished as well.
TEST_F(TokenReaderTest, PushedFileIsReadFirstThenTheFileBelowGoesOn)
{
    writeFile(path("inner.txt"), "I1\nI2");
    TokenReader *reader = open("O1\nO2 O3");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(next(reader, Word).text, "O1");
    // The pushed name is completed like that of a new reader, so "inner" with "txt" opens
    // inner.txt.
    ASSERT_EQ(TokenReaderCore_Push(reader, QFile::encodeName(path("inner")).constData(), "txt"), 1);
    EXPECT_EQ(next(reader, Word).text, "I1");
    EXPECT_EQ(next(reader, Word).text, "I2");
    EXPECT_EQ(TokenReader_LineNumber(reader), 2);
    EXPECT_EQ(next(reader, Word).text, "O2");
    // Each file keeps its own line count. This 2 is the line of "O2" in in.txt, while the 2 before
    // it was the line of "I2" in inner.txt.
    EXPECT_EQ(TokenReader_LineNumber(reader), 2);
    EXPECT_EQ(QString::fromLocal8Bit(TokenReader_FileName(reader)), path("in.txt"));
    EXPECT_EQ(next(reader, Word).text, "O3");
    EXPECT_EQ(next(reader, Word).code, -2);
    // A failed push returns 0, and the reader can still be destroyed as usual.
    EXPECT_EQ(TokenReaderCore_Push(reader, "/nonexistent/x", nullptr), 0);
    TokenReader_Destroy(&capture.sink, reader);
}

// Add returns 0 and leaves the list null for a null word, a negative code or a null list address.
// Negative codes would be mistaken for the reader's own results and for the -1 of a failed Find.
// Code 0 is allowed, so a caller must test Find against -1 and not against 0.
TEST(KeywordList, AddRefusesBadEntriesAndFindIgnoresCase)
{
    CaptureSink capture;
    KeywordList *list = nullptr;
    EXPECT_EQ(KeywordList_Add(&capture.sink, &list, nullptr, 1), 0);
    EXPECT_EQ(KeywordList_Add(&capture.sink, &list, "A", -1), 0);
    EXPECT_EQ(KeywordList_Add(&capture.sink, nullptr, "A", 1), 0);
    EXPECT_EQ(list, nullptr);
    ASSERT_EQ(KeywordList_Add(&capture.sink, &list, "Alpha", 7), 1);
    ASSERT_EQ(KeywordList_Add(&capture.sink, &list, "ALPHA", 8), 1);
    ASSERT_EQ(KeywordList_Add(&capture.sink, &list, "beta", 0), 1);
    // Words that differ only in case are both kept, and the first one added wins, giving 7 and not
    // 8. The keyword array works the other way round, from its last entry.
    EXPECT_EQ(KeywordList_Find(list, "alpha"), 7);
    EXPECT_EQ(KeywordList_Find(list, "BETA"), 0);
    EXPECT_EQ(KeywordList_Find(list, "gamma"), -1);
    EXPECT_EQ(KeywordList_Find(list, nullptr), -1);
    // "beta" is the third node, so entries are linked in the order they were added.
    EXPECT_EQ(list->next->next->code, 0);
    KeywordList_Free(&capture.sink, &list);
    EXPECT_EQ(list, nullptr);
    EXPECT_TRUE(capture.messages.empty());
}

// Two null pointers do not count as equal, so a result of 0 can also mean that a text is absent. A
// common start is not enough either: "ab" and "abc" differ.
TEST(ReaderBaseStrings, EqualityNeedsTwoTexts)
{
    EXPECT_EQ(ReaderBase_StrEqual(nullptr, nullptr), 0);
    EXPECT_EQ(ReaderBase_StrEqual("", nullptr), 0);
    EXPECT_EQ(ReaderBase_StrEqual("ab", "ab"), 1);
    EXPECT_EQ(ReaderBase_StrEqual("ab", "AB"), 0);
    EXPECT_EQ(ReaderBase_StrEqualNoCase("ab", "AB"), 1);
    EXPECT_EQ(ReaderBase_StrEqualNoCase(nullptr, nullptr), 0);
    EXPECT_EQ(ReaderBase_StrEqualNoCase("ab", "abc"), 0);
    EXPECT_EQ(ReaderBase_StrDup(nullptr, nullptr), nullptr);
    char *copy = ReaderBase_StrDup(nullptr, "x");
    EXPECT_STREQ(copy, "x");
    // The copy belongs to the caller and is released with ReaderBase_Free, given the same null
    // first argument as the StrDup call.
    ReaderBase_Free(nullptr, copy);
}

} // namespace
