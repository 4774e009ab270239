// Tokenizer of KXL netlist files (see kxl_token_reader.h).
#include "kxl_token_reader.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace kxl {

namespace {

// Cuts a file, read in blocks, into words classed as numbers, keywords or identifiers. next()
// copies runs of ordinary characters straight from the buffer and leaves line ends and refills to
// get() and getSlow(), which also keep the line count. A byte of class bits per character decides
// where a run stops; open() sets the space and line-end bits, setBreakChars() the break bits. The
// look-ahead reads only what is already buffered, and the fill counter tells it when its
// remembered positions no longer apply.
constexpr size_t kBufferSize = 64 * 1024;

struct KeywordEntry {
    const char *text;
    int code;
};

// Texts must be upper case, because only the input side of a comparison is folded. None may be
// longer than kLongestKeyword, which sizes the lookup table, and at most 255 entries fit because
// index + 1 is stored in a byte.
const KeywordEntry kKeywords[] = {
    {"DESIGN", KwDesign},
    {"END_DESIGN", KwEndDesign},
    {"DESIGN_ADAPTER", KwDesignAdapter},
    {"END_DESIGN_ADAPTER", KwEndDesignAdapter},
    {"DESIGN_COMPONENT", KwDesignComponent},
    {"END_DESIGN_COMPONENT", KwEndDesignComponent},
    {"DESIGN_PARALLEL_IO", KwDesignParallelIo},
    {"END_DESIGN_PARALLEL_IO", KwEndDesignParallelIo},
    {"PART_LIST", KwPartList},
    {"END_PART_LIST", KwEndPartList},
    {"NETLIST", KwNetlist},
    {"END_NETLIST", KwEndNetlist},
    {"NET_LIST", KwNetList},
    {"END_NET_LIST", KwEndNetList},
    {"GROUND", KwGround},
    {"POWER", KwPower},
    {"POWER_NEG", KwPowerNeg},
    {"POWER_REF", KwPowerRef},
    {"INPUT", KwInput},
    {"OUTPUT", KwOutput},
    {"INOUT", KwInout},
    {"-", KwDash},
    {";", KwSemicolon},
    {":", KwColon},
    {",", KwComma},
    {"DESIGN_REVISION", KwDesignRevision},
    {"KXL_SYNTAX_VERSION", KwSyntaxVersion},
    {"1.0", KwVersion10},
    {"1.1", KwVersion11},
    {"2.0", KwVersion20},
};

constexpr size_t kLongestKeyword = 22; // END_DESIGN_PARALLEL_IO
constexpr size_t kKeywordCount = sizeof kKeywords / sizeof kKeywords[0];

// Keywords by length and first character, so that a word is compared with few of them.
struct KeywordTable {
    // first[length][c]: 1 + index of the first keyword of that length beginning with c (or 0);
    // next[i]: 1 + index of the following one of the same length and first character.
    unsigned char first[kLongestKeyword + 1][128] = {};
    unsigned char next[kKeywordCount] = {};
    KeywordTable()
    {
        // Going backwards leaves each chain in table order. For length 9 and 'P' the chain is
        // PART_LIST (index 8), POWER_NEG (16), POWER_REF (17): first[9]['P'] is 9, next[8] is 17,
        // next[16] is 18 and next[17] is 0.
        for (size_t i = kKeywordCount; i-- > 0;) {
            const size_t length = std::strlen(kKeywords[i].text);
            const unsigned char c = static_cast<unsigned char>(kKeywords[i].text[0]);
            next[i] = first[length][c];
            first[length][c] = static_cast<unsigned char>(i + 1);
        }
    }
};
const KeywordTable kKeywordTable;

bool equalNoCase(const char *a, const char *b, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z')
            x = static_cast<unsigned char>(x - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

int keywordOf(const char *text, size_t length)
{
    if (length == 0 || length > kLongestKeyword)
        return KwNone;
    unsigned char c = static_cast<unsigned char>(text[0]);
    if (c >= 'a' && c <= 'z')
        c = static_cast<unsigned char>(c - 'a' + 'A');
    // The table has columns for 0 to 127 only, so a larger byte must not reach the index below.
    if (c >= 128)
        return KwNone;
    for (unsigned k = kKeywordTable.first[length][c]; k; k = kKeywordTable.next[k - 1])
        if (equalNoCase(text, kKeywords[k - 1].text, length))
            return kKeywords[k - 1].code;
    return KwNone;
}

const char *keywordText(int code)
{
    for (const KeywordEntry &k : kKeywords)
        if (k.code == code)
            return k.text;
    return "";
}

KxlTokenReader::KxlTokenReader()
{
    setBreakChars(";");
}

KxlTokenReader::~KxlTokenReader()
{
    close();
}

bool KxlTokenReader::open(const char *fileName)
{
    // Closing first means that a failed open leaves the reader closed, not still on the earlier
    // file.
    close();
    if (!fileName)
        return false;
    FILE *f = std::fopen(fileName, "r");
    if (!f)
        return false;
    // On POSIX systems fopen() in read mode can succeed on a folder, so the type is checked on the
    // open descriptor.
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(f);
        return false;
    }
    buffer_ = static_cast<unsigned char *>(std::malloc(kBufferSize));
    if (!buffer_) {
        std::fclose(f);
        return false;
    }
    file_ = f;
    fileSize_ = S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    // Only the space bit is replaced, so break characters chosen before open() survive. isspace()
    // follows the locale in force at this moment.
    for (int c = 0; c < 256; ++c)
        class_[c] = static_cast<unsigned char>((class_[c] & ~kSpace) | (std::isspace(c) ? kSpace : 0));
    class_['\r'] |= kLineEnd;
    class_['\n'] |= kLineEnd;
    startOfFile();
    return true;
}

void KxlTokenReader::close()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    fileSize_ = 0;
    std::free(buffer_);
    buffer_ = nullptr;
    pos_ = len_ = 0;
    // Makes the look-ahead memos stale, since their positions refer to the buffer just freed.
    ++fills_;
}

bool KxlTokenReader::rewind()
{
    if (!file_ || std::fseek(file_, 0, SEEK_SET) != 0)
        return false;
    std::clearerr(file_);
    startOfFile();
    return true;
}

void KxlTokenReader::startOfFile()
{
    ++fills_;
    pos_ = len_ = 0;
    atEnd_ = false;
    // EOF is usually -1 and can itself be pushed back as a value, so "none" needs a different
    // number.
    pending_ = -2;
    afterNewline_ = false;
    line_ = 1;
}

void KxlTokenReader::setBreakChars(const char *chars)
{
    size_t n = chars ? std::strlen(chars) : 0;
    if (n >= sizeof breaks_)
        n = sizeof breaks_ - 1;
    std::memcpy(breaks_, chars, n);
    breaks_[n] = '\0';
    // Zero is excluded because strchr() would find the terminator of breaks_ and turn NUL bytes
    // into break characters.
    for (int c = 0; c < 256; ++c)
        class_[c] = static_cast<unsigned char>((class_[c] & ~kBreak) | (c > 0 && std::strchr(breaks_, c) ? kBreak : 0));
}

bool KxlTokenReader::fill()
{
    if (atEnd_ || !file_)
        return false;
    // Overwrites the whole buffer, so pointers handed out by a look-ahead are valid only until
    // this call. A short read is still used; only a read of zero bytes ends the text.
    len_ = std::fread(buffer_, 1, kBufferSize, file_);
    pos_ = 0;
    ++fills_;
    if (len_ == 0) {
        atEnd_ = true; // end of file or a read error: the text ends here
        return false;
    }
    return true;
}

int KxlTokenReader::rawByte()
{
    if (pos_ >= len_ && !fill())
        return EOF;
    return buffer_[pos_++];
}

// get() past the end of the buffer, or for a line end.
int KxlTokenReader::getSlow()
{
    int c = rawByte();
    if (c == '\r') {
        // The CR may be the last byte of the buffer, and its LF then the first byte of the next
        // block. A CR without LF is returned as it is and does not advance the line count.
        if (pos_ >= len_)
            fill();
        if (pos_ < len_ && buffer_[pos_] == '\n') {
            ++pos_;
            c = '\n';
        }
    }
    // The count rises at the following read, so line() still names the line that this line feed
    // ends.
    if (c == '\n')
        afterNewline_ = true;
    return c;
}

bool KxlTokenReader::next(KxlWord &word, bool forceQuoted)
{
    word.length = 0;
    word.text[0] = '\0';
    word.quoted = false;
    word.keyword = KwNone;
    word.kind = WordKind::EndOfFile;

    // The loops below take runs of ordinary characters straight from the buffer; line ends,
    // carriage returns, the buffer's end and a pushed-back character go through get().
    int c;
    for (;;) {
        // Blanks may be skipped directly only when no line feed waits to be counted; otherwise
        // get() must run first. The test for exactly kSpace also stops at line ends and at blanks
        // that serve as break characters.
        if (pending_ == -2 && !afterNewline_)
            while (pos_ < len_ && class_[buffer_[pos_]] == kSpace)
                ++pos_;
        c = get();
        if (c == EOF)
            return false;
        if (isSpace(c))
            continue;
        if (c == comment_) {
            while (c != '\n' && c != EOF) {
                if (pending_ == -2)
                    while (pos_ < len_ && !(class_[buffer_[pos_]] & kLineEnd))
                        ++pos_;
                c = get();
            }
            if (c == EOF)
                return false;
            continue;
        }
        break;
    }

    size_t n = 0;
    if (c == '"' && (quoted_ || forceQuoted)) {
        word.quoted = true;
        for (;;) {
            if (pending_ == -2) {
                while (pos_ < len_ && n < KxlWord::kMaxLength) {
                    const unsigned char b = buffer_[pos_];
                    if (b == '"' || (class_[b] & kLineEnd))
                        break;
                    word.text[n++] = static_cast<char>(b);
                    ++pos_;
                }
            }
            c = get();
            if (c == EOF || c == '"' || c == '\n')
                break;
            // The word is full but its closing quote has not come. The character goes back and
            // starts the next word, which is read by the ordinary rules.
            if (n == KxlWord::kMaxLength) {
                unget(c);
                break;
            }
            word.text[n++] = static_cast<char>(c);
        }
    } else if (isBreakChar(c)) {
        word.text[n++] = static_cast<char>(c);
    } else {
        word.text[n++] = static_cast<char>(c);
        for (;;) {
            if (pending_ == -2) {
                // A class of zero means neither space, break character nor line end. If the loop
                // stops because the buffer ran out, get() below refills it and the same word
                // continues.
                while (pos_ < len_ && n < KxlWord::kMaxLength && !class_[buffer_[pos_]])
                    word.text[n++] = static_cast<char>(buffer_[pos_++]);
                if (pos_ < len_ || n == KxlWord::kMaxLength)
                    break; // the separator (or the character past the limit) stays unread
            }
            c = get();
            if (c == EOF)
                break;
            if (isSpace(c) || isBreakChar(c) || n == KxlWord::kMaxLength) {
                unget(c);
                break;
            }
            word.text[n++] = static_cast<char>(c);
        }
    }
    word.text[n] = '\0';
    word.length = n;

    // Quoted words are classified too, so "12" in quotes is a Number and a quoted POWER is a
    // Keyword with quoted set. An empty quoted word becomes an Identifier. 1.0 is no Number
    // because of its point, but it is found as a keyword.
    bool digits = n > 0;
    for (size_t i = 0; i < n && digits; ++i)
        digits = word.text[i] >= '0' && word.text[i] <= '9';
    if (digits) {
        word.kind = WordKind::Number;
    } else if ((word.keyword = keywordOf(word.text, n)) != KwNone) {
        word.kind = WordKind::Keyword;
    } else {
        word.kind = WordKind::Identifier;
    }
    return true;
}

int KxlTokenReader::peekQuotedAfter(const char *marks, PeekMemo &memo, const char **texts, size_t *lengths,
                                    int most) const
{
    if (most > PeekMemo::kMost)
        most = PeekMemo::kMost;
    // Memorised positions hold only for the same buffer contents. If the reader has passed the
    // point where scanning stopped, the scan restarts at the reading position.
    if (memo.fill != fills_ || memo.scanned < pos_) {
        memo.fill = fills_;
        memo.scanned = pos_;
        memo.count = 0;
    }
    int kept = 0; // the words whose marks have not been read yet
    for (int n = 0; n < memo.count; ++n) {
        if (memo.mark[n] < pos_)
            continue;
        memo.mark[kept] = memo.mark[n];
        memo.start[kept] = memo.start[n];
        memo.length[kept] = memo.length[n];
        ++kept;
    }
    memo.count = kept;

    // The window is 400 bytes or what is left: with pos_ 100 and len_ 350 it ends at 350, with
    // len_ 65536 at 500.
    const size_t end = len_ - pos_ > 400 ? pos_ + 400 : len_;
    const char *b = reinterpret_cast<const char *>(buffer_);
    const char mark1 = marks[0], mark2 = marks[0] ? marks[1] : '\0';
    size_t i = memo.scanned;
    for (; i < end && memo.count < most; ++i) {
        // With a single mark mark2 is zero, and the extra test keeps NUL bytes in the text from
        // counting as marks.
        if (b[i] != mark1 && (b[i] != mark2 || !mark2))
            continue;
        size_t j = i + 1;
        while (j < end && (b[j] == ' ' || b[j] == '\t' || b[j] == '\n' || b[j] == '\r'))
            ++j;
        if (j >= end || b[j] != '"')
            continue;
        const size_t start = j + 1;
        size_t k = start;
        while (k < end && b[k] != '"' && b[k] != '\n')
            ++k;
        if (k >= end || b[k] != '"')
            break; // the next look starts at this mark again
        memo.mark[memo.count] = i;
        memo.start[memo.count] = start;
        memo.length[memo.count] = k - start;
        ++memo.count;
        // Continues behind the closing quote, so a mark inside the quoted word is not taken for a
        // new one.
        i = k;
    }
    memo.scanned = i;
    const int found = memo.count < most ? memo.count : most;
    for (int n = 0; n < found; ++n) {
        // These point into the buffer and have no terminator, so the length must be used with
        // them.
        texts[n] = b + memo.start[n];
        lengths[n] = memo.length[n];
    }
    return found;
}

} // namespace kxl
