// Tokenizer of KXL netlist files.
//
// The file is read as 8-bit text through a block buffer, one character at a time with one character
// of look-ahead; CR LF pairs read as a single line feed, as a text-mode stream would deliver them.
// Words are separated by whitespace (isspace in the C locale) and by the break characters of the
// syntax in use; a break character met where a word begins is a word of its own. A comment begins
// with the comment character where a word could begin and runs to the end of its line. With quoted
// words allowed, a double quote where a word begins opens a word that runs to the next double quote,
// the end of the line or the end of the file (neither quote belongs to the word). A word holds at
// most 1,024 characters; the rest of a longer run is the next word.
//
// Line numbers start at 1 and grow by one for each character read after a line feed (reaching the
// end of the file after a line feed counts as such a read).
#ifndef QV_KXL_TOKEN_READER_H
#define QV_KXL_TOKEN_READER_H

#include <cstddef>
#include <cstdio>

namespace kxl {

// Keyword codes; the order matters only for the ranges the grammar tests.
enum Keyword : int {
    KwNone = 0,
    KwDesign = 1000,
    KwEndDesign,
    KwDesignAdapter,
    KwEndDesignAdapter,
    KwDesignComponent,
    KwEndDesignComponent,
    KwDesignParallelIo,
    KwEndDesignParallelIo,
    KwPartList,
    KwEndPartList,
    KwNetlist,
    KwEndNetlist,
    KwNetList,
    KwEndNetList,
    KwGround,
    KwPower,
    KwPowerNeg,
    KwPowerRef,
    KwInput,
    KwOutput,
    KwInout,
    KwDash,
    KwSemicolon,
    KwColon,
    KwComma,
    KwDesignRevision,
    KwSyntaxVersion,
    KwVersion10,
    KwVersion11,
    KwVersion20,
};

enum class WordKind { EndOfFile, Keyword, Number, Identifier };

struct KxlWord {
    static constexpr size_t kMaxLength = 1024;
    char text[kMaxLength + 1];
    size_t length = 0;
    WordKind kind = WordKind::EndOfFile;
    int keyword = KwNone;
    bool quoted = false;

    bool isEof() const { return kind == WordKind::EndOfFile; }
    bool is(int code) const { return kind == WordKind::Keyword && keyword == code; }
    bool empty() const { return length == 0; }
};

// The keyword of a text (compared without regard to case), or KwNone.
int keywordOf(const char *text, size_t length);
// The keyword's text as the format spells it.
const char *keywordText(int code);

class KxlTokenReader {
public:
    KxlTokenReader();
    ~KxlTokenReader();
    KxlTokenReader(const KxlTokenReader &) = delete;
    KxlTokenReader &operator=(const KxlTokenReader &) = delete;

    // Opens a regular file for reading; false when it cannot be opened (a folder cannot).
    bool open(const char *fileName);
    void close();
    // Back to the first character of the file, line 1.
    bool rewind();

    void setCommentChar(int c) { comment_ = c; }
    // The break characters (at most 7), e.g. ";,:".
    void setBreakChars(const char *chars);
    void setQuotedWords(bool allowed) { quoted_ = allowed; }
    bool isBreakChar(int c) const { return c >= 0 && (class_[c] & kBreak); }

    // Reads the next word and classifies it. `forceQuoted` allows a quoted word for this read
    // whatever the setting. Returns false at the end of the file (the word is then EndOfFile).
    bool next(KxlWord &word, bool forceQuoted = false);

    long line() const { return line_; }
    // The size of the open file when it is a regular file, else 0.
    size_t fileSize() const { return fileSize_; }

    // Looks ahead in the buffered text, without reading, for the first words of the next terminals:
    // quoted words that follow a ',' or a ':' (blanks and line ends between). Up to `most` of them,
    // within a short stretch; comments and escapes are not recognised, so what this finds is only
    // good for loading memory ahead of time. Returns the number found.
    int peekTerminalStarts(const char **texts, size_t *lengths, int most) const
    {
        return peekQuotedAfter(",:", terminalPeek_, texts, lengths, most);
    }
    // In the same way, the first word of the next net: a quoted word that follows a ';'.
    bool peekNextNet(const char **text, size_t *length) const
    {
        return peekQuotedAfter(";", netPeek_, text, length, 1) == 1;
    }

private:
    enum : unsigned char { kSpace = 1, kBreak = 2, kLineEnd = 4 };

    // The next character, with CR LF read as LF and the line count kept.
    int get()
    {
        if (pending_ != -2) {
            int c = pending_;
            pending_ = -2;
            return c;
        }
        if (afterNewline_) {
            ++line_;
            afterNewline_ = false;
        }
        if (pos_ < len_) {
            int c = buffer_[pos_++];
            if (c != '\r' && c != '\n')
                return c;
            pos_--;
        }
        return getSlow();
    }
    int getSlow();
    // What one kind of look-ahead found in the buffer's current contents, so that the next look
    // goes on scanning where this one stopped: the words found from `scanned` back (by the
    // positions of their marks, their starts and lengths).
    struct PeekMemo {
        static constexpr int kMost = 4;
        unsigned long fill = ~0ul;
        size_t scanned = 0;
        int count = 0;
        size_t mark[kMost], start[kMost], length[kMost];
    };
    int peekQuotedAfter(const char *marks, PeekMemo &memo, const char **texts, size_t *lengths, int most) const;
    void unget(int c) { pending_ = c; }
    int rawByte();
    bool fill();
    void startOfFile(); // reading starts again at the first byte of line 1
    bool isSpace(int c) const { return c >= 0 && (class_[c] & kSpace); }

    FILE *file_ = nullptr;
    size_t fileSize_ = 0;
    unsigned char *buffer_ = nullptr;
    size_t pos_ = 0;
    size_t len_ = 0;
    bool atEnd_ = false;
    unsigned long fills_ = 0; // counts the buffer's refills and rewinds
    mutable PeekMemo terminalPeek_, netPeek_;
    int pending_ = -2; // pushed-back character, -2 when none
    bool afterNewline_ = false;
    long line_ = 1;
    int comment_ = '!';
    char breaks_[8] = ";";
    bool quoted_ = false;
    // Per byte: whitespace (isspace when the file was opened), break character and line end bits.
    unsigned char class_[256] = {};
};

} // namespace kxl

#endif
