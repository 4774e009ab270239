// Keyword tokenizer and message output of the netlist converters.
#include "netconv/converter_messages.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Tokenizer state: one file is read at a time in a process.
int g_lookAhead = ' ';
int g_line = 1;
bool g_afterLineFeed = false; // the last character read was a line feed
char *g_delimiters = nullptr;
int g_commentChar = CommentChar_None;
int g_tokenFault = TokenFault_None; // of the last token read
bool g_fromTop = true; // no token read since ResetTokenizer: a byte-order mark may stand first

// Message output.
int g_output = ConverterOutput_Console;
EngineContext *g_engine = nullptr;
bool g_debug = false;

// What each character is to the tokenizer, for one delimiter set and the comment character.
enum : unsigned char { kWhite = 1, kDelimiter = 2, kComment = 4, kNul = 8 };

struct CharClasses {
    unsigned char of[256];
    void build(const char *delimiters)
    {
        std::memset(of, 0, sizeof of);
        for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'})
            of[c] |= kWhite;
        if (delimiters)
            for (const unsigned char *d = reinterpret_cast<const unsigned char *>(delimiters); *d; ++d)
                of[*d] |= kDelimiter;
        if (g_commentChar != CommentChar_None)
            of[g_commentChar] |= kComment;
        of[0] |= kNul;
    }
};

// The classes of the stored delimiter set, and of the set last given to NextTokenWith (kept with a
// copy of its text, so that a new text in the same place is seen).
CharClasses g_stored;
CharClasses g_given;
std::string g_givenText;
bool g_givenValid = false;
bool g_storedValid = false;

const CharClasses &classesOf(const char *delimiters, bool stored)
{
    if (stored) {
        if (!g_storedValid) {
            g_stored.build(delimiters);
            g_storedValid = true;
        }
        return g_stored;
    }
    const char *text = delimiters ? delimiters : "";
    if (!g_givenValid || g_givenText != text) {
        g_givenText = text;
        g_given.build(text);
        g_givenValid = true;
    }
    return g_given;
}

// The reading position of one call: the tokenizer's state in locals while a token is read, put
// back when it is complete. Every line feed is counted here, once, when the character after it is
// read: a token that ends its line (its look-ahead is the line feed) is still on that line, and the
// end of a file whose last line ends with a line feed is on that last line, not one past it.
struct Cursor {
    FILE *file;
    int lookAhead = g_lookAhead;
    int line = g_line;
    bool afterLineFeed = g_afterLineFeed;
#if defined(__GLIBC__)
    // The stream's buffer is read in place (as getc does), through pointers kept here, so that
    // storing a character does not make the compiler read the stream's own pointer again.
    unsigned char *at;
    unsigned char *end;
    explicit Cursor(FILE *f)
        : file(f), at(reinterpret_cast<unsigned char *>(f->_IO_read_ptr)),
          end(reinterpret_cast<unsigned char *>(f->_IO_read_end))
    {
    }
    int next()
    {
        if (at < end)
            return *at++;
        file->_IO_read_ptr = reinterpret_cast<char *>(at);
        const int c = getc_unlocked(file);
        at = reinterpret_cast<unsigned char *>(file->_IO_read_ptr);
        end = reinterpret_cast<unsigned char *>(file->_IO_read_end);
        return c;
    }
    void release() { file->_IO_read_ptr = reinterpret_cast<char *>(at); }
#else
    explicit Cursor(FILE *f) : file(f) {}
    int next() { return getc_unlocked(file); }
    void release() {}
#endif
    ~Cursor()
    {
        release();
        g_lookAhead = lookAhead;
        g_line = line;
        g_afterLineFeed = afterLineFeed;
    }
    int read()
    {
        const int c = next();
        if (c == EOF)
            return c;
        line += afterLineFeed;
        afterLineFeed = c == '\n';
        return c;
    }
    // Reads the rest of the line after a comment character, its line feed included; the look-ahead
    // is then that line feed (white space) or end of file.
    void restOfLine()
    {
        int c;
        do {
            c = read();
        } while (c != EOF && c != '\n');
        lookAhead = c;
    }
};

// Reads one character (see Cursor).
inline int readChar(FILE *file)
{
    const int c = getc_unlocked(file);
    if (c == EOF)
        return c;
    if (g_afterLineFeed)
        ++g_line;
    g_afterLineFeed = c == '\n';
    return c;
}

// Passes over a UTF-8 byte-order mark at the very start of the file: editors put it there, and it
// is no part of the first word. Anything else that begins there is read as it stands.
void skipByteOrderMark(FILE *file)
{
    if (std::ftell(file) != 0)
        return;
    static const unsigned char kMark[3] = {0xEF, 0xBB, 0xBF};
    int i = 0;
    for (; i < 3; ++i) {
        const int c = getc_unlocked(file);
        if (c == kMark[i])
            continue;
        if (c != EOF && i == 0)
            ungetc(c, file);
        else if (i > 0)
            std::fseek(file, 0, SEEK_SET);
        return;
    }
}

inline int lookupKeyword(const KeywordEntry *table, int count, const char *text, size_t length)
    __attribute__((always_inline));

int readToken(FILE *file, char *buffer, int capacity, const KeywordEntry *table, int count, const char *delimiters,
              bool storedDelimiters)
{
    g_tokenFault = TokenFault_None;
    if (!file || !buffer || capacity < 1)
        return Keyword_EndOfFile;
    if (g_fromTop) {
        g_fromTop = false;
        if (g_lookAhead == ' ')
            skipByteOrderMark(file);
    }
    // Comments end words with the stored delimiters (NextToken) only.
    const bool commentsInWords = storedDelimiters;
    const unsigned char *const of = classesOf(delimiters, storedDelimiters).of;
    const auto classOf = [of](int c) { return c == EOF ? 0 : of[static_cast<unsigned char>(c)]; };
    Cursor at(file);
    // 1. white space and the comments behind it
    while (at.lookAhead != EOF && (classOf(at.lookAhead) & kWhite)) {
        at.lookAhead = at.read();
        if (classOf(at.lookAhead) & kComment)
            at.restOfLine();
    }
    // 2. a delimiter is a token of one character
    const bool firstIsDelimiter = classOf(at.lookAhead) & kDelimiter;
    if (firstIsDelimiter && capacity >= 2 && !(commentsInWords && (classOf(at.lookAhead) & kComment))) {
        // what the loop below does with it: store it, read the next character, and (with room for
        // more) pass over a comment that begins there
        buffer[0] = static_cast<char>(at.lookAhead);
        buffer[1] = '\0';
        at.lookAhead = at.read();
        if (capacity > 2 && commentsInWords && (classOf(at.lookAhead) & kComment))
            at.restOfLine();
        if (at.lookAhead == EOF)
            return Keyword_EndOfFile;
        return lookupKeyword(table, count, buffer, 1);
    }
    // 3. collect
    int stored = 0;
    while (stored < capacity - 1) {
        const unsigned char k = classOf(at.lookAhead);
        if (commentsInWords && (k & kComment)) {
            at.restOfLine();
            break;
        }
        if (at.lookAhead == EOF || (k & kWhite))
            break;
        if (stored > 0 && (firstIsDelimiter || (k & kDelimiter)))
            break;
        if (k & kNul)
            g_tokenFault = TokenFault_Nul;
        buffer[stored++] = static_cast<char>(at.lookAhead);
        at.lookAhead = at.read();
        if (firstIsDelimiter || (k & kNul))
            continue;
        // The rest of a word: characters that are neither white space, nor a delimiter, nor the
        // comment character, read without the line count (none of them is a line feed; the one
        // that ends the word is counted as read() counts it).
        const unsigned char stops = kWhite | kDelimiter | kComment | kNul;
        int c = at.lookAhead;
        bool readMore = false;
        while (c != EOF && stored < capacity - 1 && !(of[c] & stops)) {
            buffer[stored++] = static_cast<char>(c);
            c = at.next();
            readMore = true;
        }
        if (readMore) {
            if (c != EOF)
                at.afterLineFeed = c == '\n';
            at.lookAhead = c;
        }
    }
    // a word that goes on past the capacity: what the loop would have stored next
    if (stored == capacity - 1 && g_tokenFault == TokenFault_None && at.lookAhead != EOF) {
        const unsigned char k = classOf(at.lookAhead);
        if (!(k & kWhite) && !(commentsInWords && (k & kComment)) && !(stored > 0 && (firstIsDelimiter || (k & kDelimiter))))
            g_tokenFault = TokenFault_TooLong;
    }
    // 4. terminate and look up
    buffer[stored] = '\0';
    if (at.lookAhead == EOF)
        return Keyword_EndOfFile;
    // a NUL byte stored ends the text that the table is held against
    return lookupKeyword(table, count, buffer,
                         g_tokenFault == TokenFault_Nul ? std::strlen(buffer) : static_cast<size_t>(stored));
}

// The keyword table looked up last, indexed by the first byte of its texts: the entries that begin
// with a byte, in table order, with their lengths, so that a lookup compares only those of the
// token's length; for each first byte the lengths (up to 31, and 31 for longer ones) that its entries
// have, so that most words are told to be no keyword at once, and the code of each one-character
// keyword. The index serves the table in that place of that length whose first and last entries are
// those it was built from; the readers' tables are constant arrays, and a table made again in the
// same place differs in one of these.
struct KeywordIndex {
    const KeywordEntry *table = nullptr;
    int count = -1;
    KeywordEntry first{}, last{};
    struct Candidate {
        int entry;
        size_t length;
    };
    std::vector<Candidate> order;
    int start[257] = {};
    uint32_t lengths[256] = {};
    int single[256] = {};
};

inline bool sameEntry(const KeywordEntry &a, const KeywordEntry &b)
{
    return a.text == b.text && a.code == b.code;
}

inline uint32_t lengthBit(size_t length)
{
    return uint32_t{1} << (length < 31 ? length : 31);
}

KeywordIndex g_keywordIndex;

// Builds the index of the table anew.
void indexKeywords(const KeywordEntry *table, int count)
{
    KeywordIndex &index = g_keywordIndex;
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    index.table = table;
    index.count = count;
    if (n > 0) {
        index.first = table[0];
        index.last = table[n - 1];
    }
    int counts[256] = {};
    std::memset(index.lengths, 0, sizeof index.lengths);
    for (int &code : index.single)
        code = Keyword_None;
    for (size_t i = n; i-- > 0;) // the first entry of a text is the one that answers
        if (const char *text = table[i].text) {
            const unsigned char b = static_cast<unsigned char>(text[0]);
            ++counts[b];
            index.lengths[b] |= lengthBit(std::strlen(text));
            if (text[0] && !text[1])
                index.single[b] = table[i].code;
        }
    index.start[0] = 0;
    for (int b = 0; b < 256; ++b)
        index.start[b + 1] = index.start[b] + counts[b];
    index.order.assign(static_cast<size_t>(index.start[256]), KeywordIndex::Candidate{0, 0});
    int fill[256];
    std::memcpy(fill, index.start, sizeof fill);
    for (size_t i = 0; i < n; ++i)
        if (const char *text = table[i].text)
            index.order[static_cast<size_t>(fill[static_cast<unsigned char>(text[0])]++)] =
                KeywordIndex::Candidate{static_cast<int>(i), std::strlen(text)};
}

inline const KeywordIndex &keywordIndex(const KeywordEntry *table, int count)
{
    const KeywordIndex &index = g_keywordIndex;
    if (__builtin_expect(index.table != table || index.count != count ||
                             (count > 0 && (!sameEntry(index.first, table[0]) || !sameEntry(index.last, table[count - 1]))),
                         0))
        indexKeywords(table, count);
    return index;
}

// The code of the first entry whose text is the token's (`length` bytes; see LookupKeyword). Made
// part of each token's reading, which calls it once a token.
inline int lookupKeyword(const KeywordEntry *table, int count, const char *text, size_t length)
{
    if (!table || !text)
        return Keyword_None;
    const KeywordIndex &index = keywordIndex(table, count);
    const unsigned char first = static_cast<unsigned char>(text[0]);
    if (!(index.lengths[first] & lengthBit(length)))
        return Keyword_None;
    if (length == 1)
        return index.single[first];
    for (int k = index.start[first]; k < index.start[first + 1]; ++k) {
        const KeywordIndex::Candidate &c = index.order[static_cast<size_t>(k)];
        if (c.length == length && std::memcmp(table[c.entry].text, text, length) == 0)
            return table[c.entry].code;
    }
    return Keyword_None;
}

int kindOfType(int type)
{
    switch (type) {
    case ConverterMessage_Error:
        return EngineMessage_Error;
    case ConverterMessage_Warning:
        return EngineMessage_Warning;
    case ConverterMessage_Debug:
        return EngineMessage_Progress;
    default:
        return EngineMessage_Log;
    }
}

} // namespace

extern "C" {

int SetDelimiters(const char *delimiters)
{
    const char *text = delimiters ? delimiters : "";
    const size_t n = std::strlen(text);
    char *copy = static_cast<char *>(std::malloc(n + 1));
    if (!copy)
        return -1;
    std::memcpy(copy, text, n + 1);
    std::free(g_delimiters);
    g_delimiters = copy;
    g_storedValid = false;
    return 0;
}

int SetCommentChar(int character)
{
    g_commentChar = character < 0 ? CommentChar_None : (character & 0xFF);
    g_storedValid = g_givenValid = false;
    return 0;
}

void ResetTokenizer(void)
{
    g_lookAhead = ' ';
    g_fromTop = true;
}

void ResetLineCounter(void)
{
    g_line = 1;
    g_afterLineFeed = false;
}

void SetLineCounter(int line)
{
    g_line = line;
}

int GetLineCounter(void)
{
    return g_line;
}

int NextToken(FILE *file, char *buffer, int capacity, const KeywordEntry *table, int count)
{
    return readToken(file, buffer, capacity, table, count, g_delimiters, true);
}

int NextTokenWith(FILE *file, char *buffer, int capacity, const KeywordEntry *table, int count,
                  const char *delimiters)
{
    return readToken(file, buffer, capacity, table, count, delimiters, false);
}

void SkipLine(FILE *file)
{
    if (!file)
        return;
    int c;
    do {
        c = readChar(file);
    } while (c != EOF && c != '\n');
    // the skipped line feed is passed: what is read next is on the next line
    if (c == '\n') {
        ++g_line;
        g_afterLineFeed = false;
    }
}

int LastTokenFault(void)
{
    return g_tokenFault;
}

int ReportTokenFault(int capacity)
{
    switch (g_tokenFault) {
    case TokenFault_Nul:
        FormatConverterMessage(ConverterMessage_Error, "Illegal NUL character in a word.");
        return 1;
    case TokenFault_TooLong:
        FormatConverterMessage(ConverterMessage_Error, "Word longer than %d characters.", capacity - 1);
        return 1;
    default:
        return 0;
    }
}

int LookupKeyword(const KeywordEntry *table, int count, const char *text)
{
    return lookupKeyword(table, count, text, text ? std::strlen(text) : 0);
}
void FormatConverterMessage(int type, const char *format, ...)
{
    if (type == ConverterMessage_Debug && !g_debug)
        return;
    char text[ConverterMessage_MaxLength + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format ? format : "", args);
    va_end(args);

    char line[ConverterMessage_MaxLength + 64];
    switch (type) {
    case ConverterMessage_Text:
        std::snprintf(line, sizeof line, "%s\n", text);
        break;
    case ConverterMessage_Status:
        std::snprintf(line, sizeof line, "Status,  -%s\n", text);
        break;
    case ConverterMessage_Error:
        std::snprintf(line, sizeof line, "Error,   - Line:%d  -%s\n", g_line, text);
        break;
    case ConverterMessage_Warning:
        std::snprintf(line, sizeof line, "Warning,   - Line:%d  -%s\n", g_line, text);
        break;
    case ConverterMessage_Debug:
        std::snprintf(line, sizeof line, "Debug,   - Line:%d  -%s\n", g_line, text);
        break;
    default:
        std::snprintf(line, sizeof line, "Unknown,  -%s\n", text);
        break;
    }
    // A line holds at most 4,095 characters; a cut line keeps its line end.
    if (std::strlen(line) > ConverterMessage_MaxLength) {
        line[ConverterMessage_MaxLength - 1] = '\n';
        line[ConverterMessage_MaxLength] = '\0';
    }
    if (g_output == ConverterOutput_Library)
        SendConverterMessage(type, line);
    else
        PrintConverterText(type, line);
}

void PrintConverterText(int, const char *line)
{
    if (line)
        std::fputs(line, stdout);
}

void SendConverterMessage(int type, const char *line)
{
    if (!g_engine || !g_engine->messageCallback || !line)
        return;
    EngineMessage message{};
    message.kind = kindOfType(type);
    message.text = line;
    g_engine->messageCallback(g_engine->messageUserData, &message);
}

void SelectConverterOutput(int output)
{
    g_output = output == ConverterOutput_Library ? ConverterOutput_Library : ConverterOutput_Console;
}

void RegisterConverterEngineContext(EngineContext *context)
{
    g_engine = context;
}

void SetConverterDebug(int on)
{
    g_debug = on != 0;
}

int ConverterDebugEnabled(void)
{
    return g_debug ? 1 : 0;
}

int ConsoleSinkPrint(void *userData, const EngineMessage *message)
{
    if (userData && message && message->text)
        std::fprintf(static_cast<FILE *>(userData), "%s", message->text);
    return 0;
}

} // extern "C"

bool NextQuotedText(FILE *file, std::string &text)
{
    return NextQuotedText(file, text, true, nullptr);
}

bool NextQuotedText(FILE *file, std::string &text, bool escapes, bool *closed)
{
    if (closed)
        *closed = false;
    text.clear();
    g_tokenFault = TokenFault_None;
    if (!file)
        return false;
    Cursor at(file);
    for (;;) {
        const int c = at.lookAhead;
        if (c == 0)
            g_tokenFault = TokenFault_Nul;
        if (c == EOF)
            return false;
        if (c == '\n') {
            if (!text.empty() && text.back() == '\r')
                text.pop_back();
            return true; // an unclosed text ends with its line; the line feed stays the look-ahead
        }
        if (c == '"') {
            at.lookAhead = at.read();
            if (closed)
                *closed = true;
            return true;
        }
        if (escapes && c == '\\') {
            const int next = at.read();
            if (next == '"' || next == '\\') {
                text.push_back(static_cast<char>(next));
                at.lookAhead = at.read();
            } else {
                text.push_back('\\');
                at.lookAhead = next;
            }
            continue;
        }
        text.push_back(static_cast<char>(c));
        at.lookAhead = at.read();
    }
}
