// ISC data file reader: a state table over the tokens of the file, the CRC span and file check,
// and the queries on a read file.
#include "iscdata.h"

#include "messages.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

namespace zolvane {


// An odd number of digits is allowed: "ABC" gives 12 bits with the bytes BC and 0A. False on a
// character that is not a hex digit, with out then partly filled.
bool BitString::fromHex(const std::string &digits, BitString &out)
{
    out = BitString(static_cast<uint32_t>(digits.size() * 4));
    // the last digit gives bits 0 to 3, the one before it bits 4 to 7, ...
    size_t byte = 0;
    const char *d = digits.data();
    uint8_t *bytes = out.data.data();
    for (size_t i = digits.size(); i > 0; i -= 2, ++byte) {
        const int low = hexDigitValue(d[i - 1]);
        const int high = i >= 2 ? hexDigitValue(d[i - 2]) : 0;
        if (low < 0 || high < 0)
            return false;
        bytes[byte] = static_cast<uint8_t>(low | (high << 4));
        // The last step of an odd count. Going on would take 2 from an unsigned 1 and wrap round.
        if (i < 2)
            break;
    }
    return true;
}

std::string BitString::toHex() const
{
    static const char kDigits[] = "0123456789ABCDEF";
    // Rounded up, so 9 bits take three digits; bits missing from the top digit count as 0.
    const uint32_t n = (bits + 3) / 4;
    std::string s(n, '0');
    for (uint32_t d = 0; d < n; ++d) {
        int v = 0;
        for (uint32_t k = 0; k < 4 && d * 4 + k < bits; ++k)
            if (get(d * 4 + k))
                v |= 1 << k;
        // Digit d holds bits 4d to 4d+3 and the lowest digit is written last, which makes this the
        // reverse of fromHex.
        s[n - 1 - d] = kDigits[v];
    }
    return s;
}

namespace {

// CRC-16/X-25 a byte at a time: the reflected polynomial 0x8408, bits least significant first.
struct CrcTable {
    uint16_t entry[256];
    CrcTable()
    {
        for (unsigned i = 0; i < 256; ++i) {
            uint16_t crc = static_cast<uint16_t>(i);
            // Eight shifts, one for each bit of the index. Index 1 runs through 8408, 4204, 2102,
            // 1081, 8C48, 4624 and 2312 to 1189.
            for (int k = 0; k < 8; ++k)
                crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
            entry[i] = crc;
        }
    }
};

const CrcTable kCrcTable;

// The low byte of the CRC, combined with the character, picks the table entry that replaces eight
// single-bit steps.
inline uint16_t crcStep(uint16_t crc, unsigned char c)
{
    return static_cast<uint16_t>((crc >> 8) ^ kCrcTable.entry[(crc ^ c) & 0xFF]);
}

} // namespace

// Carriage returns are left out, so a text gives the same CRC with either kind of line ending. The
// CRC starts at FFFF and is inverted at the end: "123456789" gives 906E and an empty text 0.
uint16_t iscCrc(const char *text, size_t length)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i)
        if (text[i] != '\r')
            crc = crcStep(crc, static_cast<unsigned char>(text[i]));
    return static_cast<uint16_t>(~crc);
}

namespace {

constexpr const char *kKeyword = "IEEE_1532_Data";

// One line with its line feed (appended to a last line without one). False at the end of the
// file with nothing read.
bool readLine(FILE *f, std::string &line)
{
    line.clear();
    // fgets takes up to 1025 characters at a time, so a longer line is put together from several
    // pieces.
    char piece[1026];
    while (std::fgets(piece, sizeof piece, f)) {
        line += piece;
        if (!line.empty() && line.back() == '\n')
            return true;
    }
    if (line.empty())
        return false;
    line.push_back('\n');
    return true;
}

// The CRC over the span of the file text: everything up to the end of the outermost
// parenthesised group, then white space and comments, up to the first other character.
struct CrcSpan {
    // Kept uninverted between lines; value() inverts a copy, so it can be asked for without
    // disturbing the sum.
    uint16_t crc = 0xFFFF;
    // Above 0 inside the group, and 0 once the outermost group has closed.
    int depth = -1; // -1 until the first "("

    void hash(unsigned char c) { crc = crcStep(crc, c); }
    // Hashes a line; the position of the character that ends the span, or npos.
    size_t feed(const std::string &line)
    {
        // Starts anew with the call, because a comment ends with its line. For this reason feed()
        // must be given whole lines.
        bool comment = false;
        const size_t n = line.size();
        const char *p = line.data();
        for (size_t i = 0; i < n; ++i) {
            // the common case: inside the group, a run of characters that mean nothing here
            if (depth > 0 && !comment) {
                // Stops at the characters that need a closer look: a carriage return, which is not
                // hashed, parentheses, and a dash that may open a comment.
                while (i < n) {
                    const char d = p[i];
                    if (d == '\r' || d == '(' || d == ')' || d == '-')
                        break;
                    crc = crcStep(crc, static_cast<unsigned char>(d));
                    ++i;
                }
                // The line ended within the run, so there is no character left to look at below.
                if (i == n)
                    break;
            }
            const char c = p[i];
            if (c == '\r')
                continue;
            const bool dash2 = c == '-' && i + 1 < n && p[i + 1] == '-';
            // After the group, white space and comments are still hashed. The first other
            // character ends the span unhashed, and its position tells the caller where the CRC
            // text begins.
            if (depth == 0) {
                if (!comment && dash2)
                    comment = true;
                else if (!comment && !(c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f'))
                    return i;
            } else if (!comment) {
                // Parentheses in a comment do not count. The first "(" takes the depth from -1 to
                // 1, and a ")" before it changes nothing.
                if (dash2)
                    comment = true;
                else if (c == '(')
                    depth = depth < 0 ? 1 : depth + 1;
                else if (c == ')' && depth > 0)
                    --depth;
            }
            // Hashes the parentheses too, so the ")" that closes the outermost group is still part
            // of the CRC.
            hash(static_cast<unsigned char>(c));
        }
        return std::string::npos;
    }
    uint16_t value() const { return static_cast<uint16_t>(~crc); }
};

std::string shownNameOf(const char *path)
{
    if (!path || !*path)
        return "data file";
    return baseName(path);
}

// Thrown after the message has been sent; readIscDataFile catches it and adds none of its own.
struct ReadFailed {};

constexpr size_t kLineLimit = 0x7FFFFFFF / 4;

// Splits the file into tokens, holding one line at a time in buf_ with pos_ at the next unread
// character. The FILE is borrowed: readIscDataFile opens and closes it. Syntax errors leave by
// ReadFailed, so the callers need not test for them.
class DataReader {
public:
    DataReader(FILE *f, std::string shown, EngineContext *ctx) : f_(f), shown_(std::move(shown)), ctx_(ctx) {}

    long line() const { return line_; }

    // Next token, false at the end of the file.
    bool next(std::string &tok)
    {
        if (!skip())
            return false;
        const char c = buf_[pos_];
        if (c == '(' || c == ')' || c == ',') {
            tok.assign(1, c);
            ++pos_;
            return true;
        }
        // A word runs up to white space, a parenthesis, a comma or "--". A single dash belongs to
        // the word, so "A-B" is one token. As skip() has passed blanks and comments, the word has
        // at least one character.
        size_t j = pos_;
        const char *b = buf_.data();
        const size_t n = buf_.size();
        while (j < n) {
            const char d = b[j];
            if (d == ' ' || d == '\t' || d == '\n' || d == '\r' || d == '\v' || d == '\f' || d == '(' || d == ')' ||
                d == ',' || (d == '-' && j + 1 < n && b[j + 1] == '-'))
                break;
            ++j;
        }
        tok.assign(buf_, pos_, j - pos_);
        pos_ = j;
        return true;
    }

    // Skips white space and comments; false at the end of the file.
    bool skip()
    {
        for (;;) {
            if (pos_ >= buf_.size()) {
                if (!readLine(f_, buf_))
                    return false;
                ++line_;
                pos_ = 0;
                if (buf_.size() > kLineLimit) { // its length would not fit the line count of the reader
                    sendError(ctx_, "iscDataRead %s %d", messageText(11), 101);
                    throw ReadFailed();
                }
                continue;
            }
            const char c = buf_[pos_];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
                continue;
            }
            if (c == '-' && pos_ + 1 < buf_.size() && buf_[pos_ + 1] == '-') {
                // A comment reaches to the end of its line, so the rest of the buffer counts as
                // read and the next pass fetches a new line.
                pos_ = buf_.size();
                continue;
            }
            return true;
        }
    }

    // what and detail are message numbers; line is passed in because an error may belong to an
    // earlier line than the current one.
    [[noreturn]] void fail(int what, int detail, long line)
    {
        sendError(ctx_, "'%s': %s %s %ld", shown_.c_str(), messageText(what), messageText(detail), line);
        throw ReadFailed();
    }
    [[noreturn]] void endOfFile() { fail(4, 102, line_); }
    [[noreturn]] void unexpected(const std::vector<const char *> &keywords)
    {
        sendError(ctx_, "'%s': %s %s %ld", shown_.c_str(), messageText(13), messageText(102), line_);
        // The opening quote comes from the format below. The keywords "creator" and "entity" are
        // shown as "creator" or "entity"; after six the list is cut.
        std::string list;
        for (size_t i = 0; i < keywords.size() && i < 6; ++i)
            list += std::string(keywords[i]) + (i + 1 < keywords.size() && i + 1 < 6 ? "\" or \"" : "\"");
        sendError(ctx_, " %s: \"%s", messageText(101), list.c_str());
        throw ReadFailed();
    }

    // For places where a token must follow: the end of the file is an error here, whereas next()
    // leaves that decision to its caller.
    std::string token()
    {
        std::string tok;
        if (!next(tok))
            endOfFile();
        return tok;
    }

    // "text" { & "text" }
    std::string quoted()
    {
        // Joins the parts with nothing between them: "AB" & "CD" gives ABCD. A "&" may be followed
        // by blanks, comments or a new line before the next part.
        std::string out;
        for (;;) {
            if (!skip())
                endOfFile();
            if (buf_[pos_] != '"')
                badQuote();
            // The search covers the current line, so a closing quote on a later line is not found
            // and the text is refused.
            const size_t close = buf_.find('"', pos_ + 1);
            if (close == std::string::npos)
                badQuote();
            out.append(buf_, pos_ + 1, close - pos_ - 1);
            pos_ = close + 1;
            // The end of the file after a complete text is no error here; parse() meets it at its
            // next token. A character other than "&" stays unread for the same reason.
            if (!skip() || buf_[pos_] != '&')
                return out;
            ++pos_;
        }
    }
    [[noreturn]] void badQuote()
    {
        sendError(ctx_, "'%s': %s %s %ld", shown_.c_str(), messageText(13), messageText(102), line_);
        sendError(ctx_, " %s : \"\"\"", messageText(101));
        throw ReadFailed();
    }

    // ( vector {, vector} ) or ( )
    void vectorList(std::vector<BitString> &out)
    {
        std::string tok = token();
        if (tok != "(") {
            sendError(ctx_, "'%s': %s %s %ld", shown_.c_str(), messageText(13), messageText(102), line_);
            sendError(ctx_, " %s : \"(\"", messageText(101));
            throw ReadFailed();
        }
        // Remembered because a list can run over many lines; a bad digit is reported with the line
        // of the opening parenthesis.
        const long listLine = line_;
        std::string digits;
        for (;;) {
            tok = token();
            if (tok == ")" || tok == ",") {
                // Empty places add no vector: "( )" gives none and "(A,,B)" gives two.
                if (!digits.empty()) {
                    out.emplace_back();
                    // The result needs no test, as the digits were checked before they were added.
                    BitString::fromHex(digits, out.back());
                    digits.clear();
                }
                if (tok == ")")
                    return;
                continue;
            }
            for (char c : tok)
                if (!std::isxdigit(static_cast<unsigned char>(c)))
                    fail(13, 105, listLine);
            // Digits are gathered until a comma or the closing parenthesis, so a vector may be
            // broken by blanks or lines: "12 34" is the vector 1234.
            digits += tok;
        }
    }

    // Reads "(", then entries of an action, a procedure, an optional data name in parentheses and
    // the flag words, parted by commas, up to ")". At least one entry is needed.
    void overrides(std::vector<IscOverride> &out)
    {
        if (token() != "(")
            unexpected({"("});
        for (;;) {
            IscOverride o;
            o.actionName = token();
            o.procedureName = token();
            // Punctuation is a token too, so without this test a missing name would take the comma
            // or parenthesis after it.
            if (o.actionName == "(" || o.actionName == ")" || o.actionName == "," || o.procedureName == "(" ||
                o.procedureName == ")" || o.procedureName == ",")
                unexpected({"action procedure"});
            std::string tok = token();
            if (tok == "(") {
                tok = token();
                // "( )" counts as no data name, the same as leaving the parentheses out, which
                // matters to findIscOverride.
                if (tok != ")") {
                    o.hasDataName = true;
                    o.dataName = tok;
                    if (token() != ")")
                        unexpected({")"});
                }
                tok = token();
            }
            // Flag words may be missing or follow one another in whatever order; their bits add
            // up.
            while (tok != "," && tok != ")") {
                if (strcasecmp(tok.c_str(), "ON") == 0)
                    o.flags |= IscOverride_On;
                else if (strcasecmp(tok.c_str(), "OFF") == 0)
                    o.flags |= IscOverride_Off;
                else if (strcasecmp(tok.c_str(), "optional") == 0)
                    o.flags |= IscOverride_Optional;
                else if (strcasecmp(tok.c_str(), "recommended") == 0)
                    o.flags |= IscOverride_Recommended;
                else
                    unexpected({"ON", "OFF", "optional", "recommended", ",", ")"});
                tok = token();
            }
            out.push_back(std::move(o));
            if (tok == ")")
                return;
        }
    }

private:
    FILE *f_;
    std::string shown_;
    EngineContext *ctx_;
    std::string buf_;
    size_t pos_ = 0;
    long line_ = 0;
};

enum Action { None, CreationDate, Creator, Entity, Override, OpenUnprocessed, OpenBlock, NameBlock, Initialize, Repeat,
              Terminate, DataCrc, End };

// One alternative of a state. A state is the index of its first alternative, and the alternatives
// run on from there to the entry marked last; next is the state that follows a match.
struct StateEntry {
    const char *keyword;
    Action action;
    bool last;
    int next;
};

// As states may start in the middle of a run, leading entries can be skipped: state 8 accepts
// creation_date, creator, entity or ")", and after creator, state 10 accepts just the last two.
// The next values are plain indices, so inserting an entry means renumbering them, kEndState and
// the index comments.
const StateEntry kStates[] = {
    {"IEEE_1532_Data", None, true, 1},  // 0
    {"(", None, true, 2},               // 1
    {"header", None, true, 3},          // 2
    {"(", None, true, 4},               // 3
    {"std_version", None, true, 5},     // 4
    {"STD_1532_2000", None, false, 8},  // 5
    {"STD_1532_2001", None, false, 8},  // 6
    {"STD_1532_2002", None, true, 8},   // 7
    {"creation_date", CreationDate, false, 9},
    {"creator", Creator, false, 10},    // 9
    {"entity", Entity, false, 12},      // 10
    {")", None, true, 14},              // 11
    {",", Entity, false, 12},           // 12
    {")", None, true, 14},              // 13
    {"override", Override, false, 15},  // 14
    {"unprocessed", OpenUnprocessed, false, 17},
    {"data", OpenBlock, true, 18},      // 16
    {"data", NameBlock, true, 18},      // 17
    {"(", None, true, 19},              // 18
    {"initialize", Initialize, false, 20},
    {"repeat", Repeat, false, 20},      // 20
    {"terminate", Terminate, false, 22},
    {"data_CRC", None, false, 24},      // 22
    {")", None, true, 26},              // 23
    {"(", DataCrc, true, 25},           // 24
    {")", None, true, 23},              // 25
    {",", None, false, 15},             // 26
    {")", None, true, 28},              // 27
    {"", None, false, 29},              // 28
    {"end", End, true, 29},             // 29: the read ends with success
};
constexpr int kEndState = 29;

// Ignores case and compares as many characters as the keyword has, so a longer token that begins
// with the keyword matches too.
bool keywordMatches(const char *keyword, const std::string &tok)
{
    const size_t n = std::strlen(keyword);
    return tok.size() >= n && strncasecmp(tok.c_str(), keyword, n) == 0;
}

void parse(DataReader &r, IscDataFile &file)
{
    int state = 0;
    // Points into file.blocks. It stays valid while a block is filled, because the vector grows
    // only where the pointer is set again, and the states let no entry come before a block is
    // opened.
    IscDataBlock *block = nullptr;
    int32_t repeat = 0;
    std::string tok;
    for (;;) {
        if (!r.next(tok)) {
            // The file may end here only if the alternatives of the state run on to kEndState with
            // none marked last before it. That holds for state 28, after the outermost ")";
            // elsewhere the file is cut short.
            for (int e = state;; ++e) {
                if (e == kEndState)
                    return;
                if (kStates[e].last)
                    break;
            }
            r.endOfFile();
        }
        int match = -1;
        // The first alternative that fits wins, so the order of the table entries counts.
        for (int e = state; e < kEndState; ++e) {
            if (keywordMatches(kStates[e].keyword, tok)) {
                match = e;
                break;
            }
            if (kStates[e].last)
                break;
        }
        if (match < 0) {
            // Gathers the same alternatives again, for the message that names what was expected.
            std::vector<const char *> alternatives;
            for (int e = state; e < kEndState; ++e) {
                alternatives.push_back(kStates[e].keyword);
                if (kStates[e].last)
                    break;
            }
            r.unexpected(alternatives);
        }
        switch (kStates[match].action) {
        case CreationDate:
            file.creationDate = r.token();
            break;
        case Creator:
            file.creator = r.quoted();
            break;
        case Entity:
            file.entities.push_back(r.token());
            break;
        case Override:
            r.overrides(file.overrides);
            break;
        case OpenUnprocessed:
        case OpenBlock:
            file.blocks.emplace_back();
            block = &file.blocks.back();
            // An unprocessed block gets its name later, from the "data" keyword that must follow
            // (NameBlock); a plain one is named at once.
            block->unprocessed = kStates[match].action == OpenUnprocessed;
            repeat = 0;
            if (kStates[match].action == OpenBlock)
                block->name = r.token();
            break;
        case NameBlock:
            block->name = r.token();
            break;
        case Initialize:
        case Repeat:
        case Terminate: {
            IscDataEntry entry;
            // The repeat entries of a block are numbered 1, 2, 3 and so on; -1 marks the
            // initialize entry and -2 the terminate entry.
            entry.kind = kStates[match].action == Initialize ? -1 : kStates[match].action == Terminate ? -2 : ++repeat;
            r.vectorList(entry.vectors);
            block->entries.push_back(std::move(entry));
            break;
        }
        case DataCrc:
            // Read as hexadecimal; a token that does not start with a hex digit gives 0.
            block->dataCrc = static_cast<uint32_t>(std::strtoul(r.token().c_str(), nullptr, 16));
            break;
        case None:
        case End:
            break;
        }
        state = kStates[match].next;
        if (state == kEndState)
            return;
    }
}

} // namespace

// Case is ignored, and of several blocks with the same name the first is returned.
const IscDataBlock *IscDataFile::findBlock(const std::string &name) const
{
    for (const IscDataBlock &b : blocks)
        if (strcasecmp(b.name.c_str(), name.c_str()) == 0)
            return &b;
    return nullptr;
}

// Reads from the start of the file wherever it stands, and leaves the position behind the last
// line read.
uint16_t computeIscDataCrc(FILE *file)
{
    std::rewind(file);
    CrcSpan span;
    std::string line;
    while (readLine(file, line)) {
        const size_t end = span.feed(line);
        // Stops with the line on which the outermost group closes. If other text follows on that
        // line, the CRC ends before it; otherwise the line feed is still included.
        if (end != std::string::npos || span.depth == 0)
            break;
    }
    return span.value();
}

// Returns 0 when the CRC fits. A wrong or absent CRC is an error with 2 if strict, else a warning
// with 1. An empty file or a missing keyword gives 2 in both modes.
int checkIscDataCrc(FILE *file, const std::string &shown, EngineContext *ctx, bool strict)
{
    std::rewind(file);
    CrcSpan span;
    std::string line;
    long lineNo = 0;
    if (!readLine(file, line)) {
        sendError(ctx, "'%s': %s %s %ld", shown.c_str(), messageText(4), messageText(102), lineNo);
        return 2;
    }
    bool keyword = false;
    const size_t kwLength = std::strlen(kKeyword);
    do {
        ++lineNo;
        const size_t end = span.feed(line);
        if (!keyword) {
            // The keyword must begin a line, after blanks or tabs. Lines without it are passed
            // over until the first "(" has been seen, since the group may not open before the
            // keyword.
            const size_t b = line.find_first_not_of(" \t");
            if (b != std::string::npos && line.size() - b >= kwLength &&
                strncasecmp(line.c_str() + b, kKeyword, kwLength) == 0)
                keyword = true;
            else if (span.depth >= 0) {
                sendError(ctx, "'%s': %s %s %ld", shown.c_str(), messageText(13), messageText(102), lineNo);
                sendError(ctx, " %s: \"%s\"", messageText(101), kKeyword);
                return 2;
            }
        }
        if (end != std::string::npos) {
            // The span ended at the first character after the group, so the CRC of the file is
            // read from there as hexadecimal.
            const unsigned long read = std::strtoul(line.c_str() + end, nullptr, 16);
            if (read == span.value())
                return 0;
            if (strict)
                sendError(ctx, "'%s': %s %s %ld", shown.c_str(), messageText(14), messageText(102), lineNo);
            else
                sendWarning(ctx, "'%s': %s %s %ld", shown.c_str(), messageText(14), messageText(102), lineNo);
            // expected (computed) first, then the value the file holds
            sendAtLevel(ctx, 3, "                           %s: %04lx, %s: %04lx", messageText(106),
                        static_cast<unsigned long>(span.value()), "file value", read);
            return strict ? 2 : 1;
        }
    } while (readLine(file, line));
    // The file ended with nothing after the group, or with the group still open, so there is no
    // value to compare. The message gives the computed one.
    if (strict) {
        sendError(ctx, "%s", "");
        sendError(ctx, "'%s': %s, %s: %04lx", shown.c_str(), messageText(504), messageText(519),
                  static_cast<unsigned long>(span.value()));
        return 2;
    }
    sendWarning(ctx, "'%s': %s, %s: %04lx", shown.c_str(), messageText(504), messageText(519),
                static_cast<unsigned long>(span.value()));
    return 1;
}

// Checks strictly, so the result is 0 or 2; a null path or a file that cannot be opened gives 2 as
// well.
int checkIscDataFileCrc(const char *path, EngineContext *ctx)
{
    FILE *f = path ? std::fopen(path, "r") : nullptr;
    if (!f) {
        sendError(ctx, "'%s': %s", path ? path : "", messageText(2));
        return 2;
    }
    const int r = checkIscDataCrc(f, shownNameOf(path), ctx, true);
    std::fclose(f);
    return r;
}

// Returns a file that the caller frees with freeIscDataFile, or null after a message. Opening, CRC
// check and parsing run under the reader semaphore.
IscDataFile *readIscDataFile(EngineContext *ctx, const char *path, uint32_t options)
{
    const std::string shown = shownNameOf(path);
    if (!readerSemaphore().take(true)) {
        sendError(ctx, "ZolvaneDll: semaphore %s 202", messageText(11));
        return nullptr;
    }
    IscDataFile *file = new (std::nothrow) IscDataFile();
    FILE *f = nullptr;
    if (!file) {
        sendError(ctx, "%s", messageText(10));
    } else if (!path || !(f = std::fopen(path, "r"))) {
        sendError(ctx, "'%s': %s", path ? path : "", messageText(2));
        delete file;
        file = nullptr;
    } else {
        bool ok = true;
        // Without IscRead_StrictCrc a wrong or absent CRC gives 1, which is a warning, and the
        // file is still read; only 2 stops it.
        if (!(options & IscRead_NoCrcCheck))
            ok = checkIscDataCrc(f, shown, ctx, (options & IscRead_StrictCrc) != 0) != 2;
        if (ok) {
            // The CRC check has read through the file, so parsing has to go back to the start.
            std::rewind(f);
            DataReader reader(f, shown, ctx);
            try {
                parse(reader, *file);
            } catch (const ReadFailed &) {
                ok = false;
            } catch (const std::bad_alloc &) {
                sendError(ctx, "%s", messageText(10));
                ok = false;
            }
        }
        // Parsing may have filled part of the data; it is deleted, so the caller gets a complete
        // file or null.
        if (!ok) {
            delete file;
            file = nullptr;
        }
        std::fclose(f);
    }
    readerSemaphore().give();
    return file;
}

// Null is accepted, as delete ignores it.
void freeIscDataFile(IscDataFile *file)
{
    delete file;
}

// Not a truth value: 0 means the entity is listed, case ignored, and -1 means it is not or an
// argument is null.
int iscDataHasEntity(const IscDataFile *file, const char *name)
{
    if (!file || !name)
        return -1;
    for (const std::string &e : file->entities)
        if (strcasecmp(e.c_str(), name) == 0)
            return 0;
    return -1;
}

// Gives the flags of the first override that fits, or 0 if there is none. An override that fits
// but has no flag words gives 0 too.
uint32_t findIscOverride(const IscDataFile *file, const char *action, const char *procedure, const char *dataName)
{
    if (!file || !action || !procedure)
        return 0;
    const bool wantData = dataName && *dataName;
    for (const IscOverride &o : file->overrides) {
        if (strcasecmp(o.actionName.c_str(), action) != 0 || strcasecmp(o.procedureName.c_str(), procedure) != 0)
            continue;
        // Both sides must agree on having a data name: an override for "proc(x)" does not answer a
        // query for plain "proc", nor the other way round.
        if (wantData ? (o.hasDataName && strcasecmp(o.dataName.c_str(), dataName) == 0) : !o.hasDataName)
            return o.flags;
    }
    return 0;
}

} // namespace zolvane
