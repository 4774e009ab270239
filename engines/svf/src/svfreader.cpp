// The SVF statement reader: lines, tokens, statements and their persistent settings.
#include "svftoken.h"

#include <qvplatform/clock.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <string_view>
#include <vector>

namespace svf {

namespace {

// The limit counts the text without its line end. It holds for lines from the file and for lines
// handed over in memory alike, and readSvfLine turns a longer line into a syntax error.
constexpr size_t kMaxLine = 500;
// The read size: large enough that the reads cost little beside the statements, small enough
// that the buffer's fresh pages (each one a page fault when first filled) cost little at start.
constexpr size_t kFileChunk = 1 << 14;

struct KeywordName {
    const char *name;
    int kw;
};

// The keywords (upper case).
constexpr KeywordName kKeywords[] = {
    {"ABSENT", K_ABSENT},   {"CLOCK", K_CLOCK},       {"DRCAPTURE", K_DRCAPTURE},
    {"DREXIT1", K_DREXIT1}, {"DREXIT2", K_DREXIT2},   {"DRPAUSE", K_DRPAUSE},
    {"DRSELECT", K_DRSELECT}, {"DRSHIFT", K_DRSHIFT}, {"DRUPDATE", K_DRUPDATE},
    {"ENDDR", K_ENDDR},     {"ENDIR", K_ENDIR},       {"ENDSTATE", K_ENDSTATE},
    {"FLAG", K_FLAG},       {"FREQUENCY", K_FREQUENCY}, {"HDR", K_HDR},
    {"HIR", K_HIR},         {"HZ", K_HZ},             {"IDLE", K_IDLE},
    {"IN", K_IN},           {"INOUT", K_INOUT},       {"IRCAPTURE", K_IRCAPTURE},
    {"IREXIT1", K_IREXIT1}, {"IREXIT2", K_IREXIT2},   {"IRPAUSE", K_IRPAUSE},
    {"IRSELECT", K_IRSELECT}, {"IRSHIFT", K_IRSHIFT}, {"IRUPDATE", K_IRUPDATE},
    {"KHZ", K_KHZ},         {"MASK", K_MASK},         {"MAXIMUM", K_MAXIMUM},
    {"MHZ", K_MHZ},         {"MSEC", K_MSEC},         {"OFF", K_OFF},
    {"ON", K_ON},           {"OUT", K_OUT},           {"PIO", K_PIO},
    {"PIOMAP", K_PIOMAP},   {"QV1247_CORRECTION", K_CORRECTION}, {"RESET", K_RESET},
    {"RUNTEST", K_RUNTEST}, {"SCK", K_SCK},           {"SDR", K_SDR},
    {"SEC", K_SEC},         {"SIR", K_SIR},           {"SMASK", K_SMASK},
    {"STATE", K_STATE},     {"TCK", K_TCK},           {"TDI", K_TDI},
    {"TDO", K_TDO},         {"TDR", K_TDR},           {"TIR", K_TIR},
    {"TRST", K_TRST},       {"US", K_US},             {"USEC", K_USEC},
    {"Z", K_Z},
};

constexpr size_t kKeywordCount = std::size(kKeywords);
// keywordOf gives up on longer tokens before any compare, so a new keyword with more characters
// than this is not found until the number is raised.
constexpr size_t kLongestKeyword = 17; // QV1247_CORRECTION

// The first eight characters of a keyword (upper case), packed in a word, the first in the lowest
// byte.
constexpr uint64_t packedName(std::string_view name)
{
    // Characters beyond the eighth are left out and missing ones stay zero. "HZ" gives 0x48 | 0x5A
    // << 8 = 0x5A48.
    uint64_t head = 0;
    for (size_t i = 0; i < name.size() && i < 8; ++i)
        head |= static_cast<uint64_t>(static_cast<unsigned char>(name[i])) << (8 * i);
    return head;
}

// The keywords of up to eight characters (all but a few) in a table by a hash of their packed
// head: the product with a factor chosen so that no two of them share a place. A token is one look
// and one compare. The few longer keywords are compared one by one. Built by the compiler: nothing
// to set up when the library is loaded.
constexpr uint64_t kKeywordHashFactor = 0xd160ba2bce2c373dull;
// The shift keeps the top seven bits of the product, 0 to 127. KeywordIndex takes its table size
// from the same constant, so a hash cannot point outside the table.
constexpr unsigned kKeywordHashShift = 57; // 128 places

constexpr size_t keywordHash(uint64_t head)
{
    return static_cast<size_t>((head * kKeywordHashFactor) >> kKeywordHashShift);
}

// The lookup data for keywordOf: names of up to eight characters sit in hashed at the place their
// head gives, longer ones are listed by their index in kKeywords. A name is in one of the two, not
// in both.
struct KeywordIndex {
    struct Hashed {
        uint64_t head = 0;
        size_t length = 0; // 0: an empty place
        int kw = K_WORD;
    };
    std::array<Hashed, size_t(1) << (64 - kKeywordHashShift)> hashed{};
    std::array<size_t, kKeywordCount> longer{}; // in kKeywords
    size_t longerCount = 0;
    bool shared = false; // two keywords in one place (the factor must then be chosen again)
};

constexpr KeywordIndex makeKeywordIndex()
{
    KeywordIndex x;
    for (size_t k = 0; k < kKeywordCount; ++k) {
        const std::string_view name = kKeywords[k].name;
        if (name.size() > 8) {
            x.longer[x.longerCount++] = k;
            continue;
        }
        KeywordIndex::Hashed &h = x.hashed[keywordHash(packedName(name))];
        // Tested before the place is written: the assignment below overwrites an earlier keyword
        // there, which would then silently stop being recognised. The static_assert after the
        // table turns this flag into a build error.
        x.shared = x.shared || h.length != 0;
        h = {packedName(name), name.size(), kKeywords[k].kw};
    }
    return x;
}

constexpr KeywordIndex kKeywordIndex = makeKeywordIndex();
static_assert(!kKeywordIndex.shared, "two keywords share a place of the hash table: choose another factor");

// Changes only a to z, whatever the locale. The keyword table is upper case, so "sdr" and "Sdr"
// both match SDR.
char upperChar(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// A token of more than eight characters against the few keywords that long (out of line: the
// common short token then needs no registers saved for this).
[[gnu::noinline]] int longerKeywordOf(const char *p, size_t n, uint64_t head)
{
    for (size_t k = 0; k < kKeywordIndex.longerCount; ++k) {
        const KeywordName &name = kKeywords[kKeywordIndex.longer[k]];
        // The length is compared first, so the loop below cannot run past the end of the name. The
        // equal head already settles the first eight characters, which is why that loop starts at
        // 8: for "DRCAPTURE" only the final E is left to compare.
        if (std::char_traits<char>::length(name.name) != n || packedName(name.name) != head)
            continue;
        size_t i = 8;
        while (i < n && upperChar(p[i]) == name.name[i])
            ++i;
        if (i >= n)
            return name.kw;
    }
    return K_WORD;
}

// Classes a token as a bracket, semicolon, number, keyword or K_WORD. The order matters:
// one-character tokens and numbers are settled before the table is touched, and anything not found
// there is K_WORD, which is no error by itself.
int keywordOf(const char *p, size_t n)
{
    if (n == 1) {
        if (*p == '(')
            return K_LPAREN;
        if (*p == ')')
            return K_RPAREN;
        if (*p == ';')
            return K_SEMI;
    }
    if (n == 0)
        return K_WORD;
    // The first digit alone decides, so "2F" and "1E6" are both K_NUMBER. Whoever needs a real
    // number must check the rest of the token, as parseSvfNumber does.
    if (p[0] >= '0' && p[0] <= '9')
        return K_NUMBER;
    if (n > kLongestKeyword)
        return K_WORD;
    // The first eight characters, upper case, packed in a register as the table packs them: no
    // byte-wise store that a wide load would have to wait for.
    const size_t headLen = std::min<size_t>(n, 8);
    uint64_t head = 0;
    for (size_t i = 0; i < headLen; ++i)
        head |= static_cast<uint64_t>(static_cast<unsigned char>(upperChar(p[i]))) << (8 * i);
    if (n > 8)
        return longerKeywordOf(p, n, head);
    // One place can be reached by many different heads, so the head must be compared as well as
    // the hash. The length rules out an empty place and a token whose extra characters are zero
    // bytes, which pack to the same head as the shorter keyword.
    const KeywordIndex::Hashed &h = kKeywordIndex.hashed[keywordHash(head)];
    return h.length == n && h.head == head ? h.kw : K_WORD;
}

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Characters that end a word: blanks and the one-character tokens "(", ")" and ";".
struct WordEnds {
    std::array<bool, 256> at{};
    WordEnds()
    {
        for (const char c : {' ', '\t', '(', ')', ';'})
            at[static_cast<unsigned char>(c)] = true;
    }
    bool operator()(char c) const { return at[static_cast<unsigned char>(c)]; }
};

const WordEnds kEndsWord;

// The next token, as nextSvfToken gives it: "(", ")", ";" and a number that stand next on the
// current line (the most frequent tokens of a scan statement) are taken here, without its call.
// None of them is a word, so none ends a comment-mode line.
inline int nextToken(Run &run, Token &tok)
{
    // Only text left on the current line is handled here. With no line read, or nothing but blanks
    // left on it, the call falls through to nextSvfToken, which alone reads lines. run.pos is not
    // moved before a token is taken, so that function starts from the same place.
    if (run.lineRead) {
        const std::string_view l = run.line;
        size_t pos = run.pos;
        while (pos < l.size() && isBlank(l[pos]))
            ++pos;
        if (pos < l.size()) {
            const char c = l[pos];
            size_t end = pos + 1;
            int kw;
            if (c == '(')
                kw = K_LPAREN;
            else if (c == ')')
                kw = K_RPAREN;
            else if (c == ';')
                kw = K_SEMI;
            else if (c >= '0' && c <= '9') {
                // A number runs to the next blank, bracket or semicolon, the same end rule as in
                // nextSvfToken. The two must agree, or a token would depend on which of them read
                // it.
                kw = K_NUMBER;
                while (end < l.size() && !kEndsWord(l[end]))
                    ++end;
            } else
                return nextSvfToken(run, tok);
            tok.p = l.data() + pos;
            tok.n = end - pos;
            tok.kw = kw;
            while (end < l.size() && isBlank(l[end]))
                ++end;
            run.pos = end;
            return 0;
        }
    }
    return nextSvfToken(run, tok);
}

// One line of the SVF file from the read buffer. The text is taken without its line end;
// *tooLong is set for a line of more than kMaxLine characters.
enum class FileLine { Line, End, ReadError };

// Hands out lines as views into the read buffer instead of copies. A call that has to refill the
// buffer moves its contents, so the view in run.line and token pointers into it hold only until
// the next line is read.
FileLine fileLine(Run &run, bool *tooLong)
{
    *tooLong = false;
    if (!run.fileBuf)
        run.fileBuf.reset(new char[kFileChunk]);
    for (;;) {
        const char *start = run.fileBuf.get() + run.fileBufPos;
        const size_t avail = run.fileBufLen - run.fileBufPos;
        const char *nl = avail ? static_cast<const char *>(std::memchr(start, '\n', avail)) : nullptr;
        // At the end of the file, text without a closing newline still counts as a line. Once that
        // is used up, avail is 0 and the next call reports End.
        if (nl || (run.fileEof && avail > 0)) {
            const size_t len = nl ? static_cast<size_t>(nl - start) : avail;
            size_t textLen = len;
            // Strips all trailing carriage returns, so files with CR LF line ends read like those
            // with LF. The length limit applies to what remains.
            while (textLen > 0 && (start[textLen - 1] == '\r' || start[textLen - 1] == '\n'))
                --textLen;
            if (textLen > kMaxLine)
                *tooLong = true;
            else
                run.line = std::string_view(start, textLen);
            run.fileBufPos += nl ? len + 1 : len;
            return FileLine::Line;
        }
        if (run.fileEof)
            return FileLine::End;
        // A line longer than the limit is known as such without reading it to its end.
        if (avail > kMaxLine + 2) {
            *tooLong = true;
            // The 2 in the test leaves room for a CR and LF after a line of full length. The
            // position is not moved on, as readSvfLine ends the reading with a syntax error.
            return FileLine::Line;
        }
        // The unfinished line moves to the front so that its rest can be read in behind it. At
        // most 502 characters are left at this point, so the read below always has room and a
        // count of 0 means that no more data came, not that none was asked for.
        std::memmove(run.fileBuf.get(), start, avail);
        run.fileBufPos = 0;
        run.fileBufLen = avail;
        errno = 0;
        const size_t got = std::fread(run.fileBuf.get() + avail, 1, kFileChunk - avail, run.svfFile);
        run.fileBufLen += got;
        // A failed read is no end of file: the rest of the program was never seen.
        if (std::ferror(run.svfFile)) {
            run.readErrno = errno;
            return FileLine::ReadError;
        }
        if (got == 0)
            run.fileEof = true;
    }
}

// Reports only the end of the text, which inside a statement means that the statement is cut off.
// The other codes pass through without a message because readSvfLine or pollAbort has already
// written one.
int readFail(Run &run, int r)
{
    if (r == kEndOfText)
        svfError(run.ctx, "%s %6ld : Error\t: illegal end of file", kSvfLine, run.lineNumber);
    return r;
}

// RUNTEST, FREQUENCY and the correction switch end with 10 on any read failure; an abort stays 32
// and a file that cannot be read stays 2.
int readFail10(Run &run, int r)
{
    readFail(run, r);
    return r == kAborted || r == kFileError ? r : kSyntax;
}

int syntax(Run &run, const char *what)
{
    svfError(run.ctx, "%s %6ld : Error\t: %s", kSvfLine, run.lineNumber, what);
    return kSyntax;
}

// A stable state read from a statement, with the RESET rule.
int stableState(Run &run, int kw)
{
    // The keyword must already be known as a state, since NO_STATE would be handed back unchanged.
    // Callers store or use the returned state, not the keyword's own, because RESET may have
    // become IDLE.
    const int st = stateOfKeyword(kw);
    if (st == RESET) {
        if (run.resetToIdle) {
            svfWarning(run.ctx, "%s %6ld : %s %s", kSvfLine, run.lineNumber, "RESET state may cause problems",
                       "Changed to IDLE");
            return IDLE;
        }
        svfWarning(run.ctx, "%s %6ld : %s", kSvfLine, run.lineNumber, "RESET state may cause problems");
    }
    return st;
}

int expectSemicolon(Run &run)
{
    Token tok;
    const int r = nextToken(run, tok);
    if (r)
        return readFail(run, r);
    if (tok.kw != K_SEMI)
        return syntax(run, "semicolon expected");
    return 0;
}

int expectSemicolon10(Run &run)
{
    Token tok;
    const int r = nextToken(run, tok);
    if (r)
        return readFail10(run, r);
    if (tok.kw != K_SEMI)
        return syntax(run, "semicolon expected");
    return 0;
}

const int8_t *hexTable()
{
    // Gives 0 to 15 for a hexadecimal digit in either case and -1 for all other characters. The
    // sign matters: readHexValue ORs table values together and sees from a negative result that
    // one of them was no digit.
    static int8_t t[256];
    static bool done = false;
    if (!done) {
        std::fill(std::begin(t), std::end(t), static_cast<int8_t>(-1));
        for (int i = 0; i < 10; ++i)
            t['0' + i] = static_cast<int8_t>(i);
        for (int i = 0; i < 6; ++i) {
            t['a' + i] = static_cast<int8_t>(10 + i);
            t['A' + i] = static_cast<int8_t>(10 + i);
        }
        done = true;
    }
    return t;
}

// A bracketed hexadecimal value into a pattern of the segment's length.
int readHexValue(Run &run, Pattern &pat, uint32_t length)
{
    // The opening bracket and the pattern are read with raw set. Digits such as "A5F" class as
    // K_WORD, and without raw such a word would end a comment-mode line in the middle of the
    // pattern.
    Token tok;
    int r = nextSvfToken(run, tok, true);
    if (r)
        return readFail(run, r);
    if (tok.kw != K_LPAREN)
        return syntax(run, "opening bracket expected");
    const int8_t *hex = hexTable();
    std::string_view digits;
    // The common case, the digits and ")" on the line of "(": taken from the line as they stand.
    // Anything else (blanks, comments, line ends, characters that are no digits) is read token
    // by token.
    const std::string_view line = run.line;
    size_t end = run.pos;
    while (end < line.size() && hex[static_cast<unsigned char>(line[end])] >= 0)
        ++end;
    // The bracket must follow the digits directly, otherwise nothing is consumed here and the loop
    // below starts again from run.pos. nextSvfToken has already skipped blanks after "(", so "(
    // A5)" still takes this path.
    if (end > run.pos && end < line.size() && line[end] == ')') {
        digits = line.substr(run.pos, end - run.pos);
        ++end;
        while (end < line.size() && isBlank(line[end]))
            ++end;
        run.pos = end;
    } else {
        // Digits are copied here because a pattern may span lines, and reading the next line can
        // overwrite the buffer that earlier tokens point into. Brackets or semicolons in the
        // pattern are appended too and then reported as illegal characters.
        std::string &collected = run.hexDigits;
        collected.clear();
        for (;;) {
            r = nextSvfToken(run, tok, true);
            if (r)
                return readFail(run, r);
            if (tok.kw == K_RPAREN)
                break;
            collected.append(tok.p, tok.n);
        }
        digits = collected;
    }
    // "()" gives no value at all: taken as zeros, an empty MASK would turn the compare off.
    if (digits.empty() && length > 0)
        return syntax(run, "empty pattern");
    // Leading zeros are dropped before the length check, so a pattern may be written wider than
    // the segment: "(000F)" has one counted digit and fits a length of 4.
    size_t first = 0;
    while (first < digits.size() && digits[first] == '0')
        ++first;
    // The first character that is no hexadecimal digit, from the left, is the one reported.
    const auto illegal = [&]() {
        for (size_t i = first; i < digits.size(); ++i) {
            if (hex[static_cast<unsigned char>(digits[i])] < 0) {
                svfError(run.ctx, "%s %6ld : Error\t: illegal character '%c' in pattern", kSvfLine, run.lineNumber,
                         digits[i]);
                return true;
            }
        }
        return false;
    };
    const size_t count = digits.size() - first;
    // The limit is the length rounded up to whole digits: 10 bits allow (10 + 3) / 4 = 3 digits.
    // An illegal character is reported in preference to the excess length. With length 0 the
    // digits are checked but not stored, and the pattern becomes all zeros.
    if (length == 0 || count > (static_cast<size_t>(length) + 3) / 4) {
        if (illegal())
            return kSyntax;
        if (length > 0)
            return syntax(run, "shift pattern too long");
    }
    // There are at least two words even for short lengths. The vector grows but does not shrink,
    // so its size can exceed what the current length needs; the segment's length is the measure.
    // Clearing first gives the upper words zeros when fewer digits are written.
    const size_t words = std::max<size_t>((static_cast<size_t>(length) + 15) / 16, 2);
    if (pat.w.size() < words)
        pat.w.resize(words);
    std::fill(pat.w.begin(), pat.w.begin() + static_cast<std::ptrdiff_t>(words), 0);
    if (length > 0) {
        // The last digit is the lowest four bits of the first word; each word is put together
        // from its four digits in a register and stored once. A character that is no digit
        // (-1 in the table) is found after the packing, which then counts for nothing.
        uint16_t *w = pat.w.data();
        const unsigned char *d = reinterpret_cast<const unsigned char *>(digits.data());
        size_t i = digits.size();
        int bad = 0;
        size_t k = 0;
        // Works from the right in groups of four digits. For "12345" the first pass stores 0x2345
        // in word 0, and the single digit left over goes to word 1 as 0x0001 below.
        for (; i >= first + 4; i -= 4) {
            const int a = hex[d[i - 1]], b = hex[d[i - 2]], c = hex[d[i - 3]], e = hex[d[i - 4]];
            bad |= a | b | c | e;
            w[k++] = static_cast<uint16_t>(static_cast<unsigned>(a) | static_cast<unsigned>(b) << 4 |
                                           static_cast<unsigned>(c) << 8 | static_cast<unsigned>(e) << 12);
        }
        if (i > first) {
            unsigned v = 0;
            for (unsigned shiftBy = 0; i > first; shiftBy += 4) {
                const int h = hex[d[--i]];
                bad |= h;
                v |= static_cast<unsigned>(h) << shiftBy;
            }
            w[k] = static_cast<uint16_t>(v);
        }
        if (bad < 0 && illegal())
            return kSyntax;
    }
    pat.defined = true;
    return 0;
}

// Puts all four patterns at their defaults for a new length: TDI and TDO zero, both masks all
// ones, so every bit is compared and cared for until a mask is given. None counts as defined
// afterwards, which makes readShift insist on a new TDI.
void resetSegment(Segment &s, uint32_t length)
{
    const size_t words = std::max<size_t>((static_cast<size_t>(length) + 15) / 16, 2);
    for (Pattern *p : {&s.tdi, &s.tdo, &s.mask, &s.smask}) {
        if (p->w.size() < words)
            p->w.resize(words);
        p->defined = false;
    }
    std::fill(s.tdi.w.begin(), s.tdi.w.begin() + static_cast<std::ptrdiff_t>(words), 0);
    std::fill(s.tdo.w.begin(), s.tdo.w.begin() + static_cast<std::ptrdiff_t>(words), 0);
    std::fill(s.mask.w.begin(), s.mask.w.begin() + static_cast<std::ptrdiff_t>(words), 0xFFFF);
    std::fill(s.smask.w.begin(), s.smask.w.begin() + static_cast<std::ptrdiff_t>(words), 0xFFFF);
}

// SIR under a CNN connection: the IR length must not vary.
int checkIrLength(Run &run, uint32_t length)
{
    const uint32_t hir = run.seg[HIR].length, tir = run.seg[TIR].length;
    // Without a total so far, the first SIR fixes it from its own length and the headers then in
    // force. With HIR 4, TIR 2 and SIR 10 the total is 16, and a later SIR 8 under the same
    // headers fails, as 16 - 4 - 2 = 10.
    if (run.totalIrLength == 0)
        run.totalIrLength = hir + tir + length;
    if (!run.cnnFile)
        return 0;
    // Compared as signed 64-bit values: headers longer than the total give a negative number that
    // matches no length, where unsigned arithmetic would wrap round.
    if (static_cast<int64_t>(length) != static_cast<int64_t>(run.totalIrLength) - hir - tir) {
        EngineContext *ctx = run.ctx;
        svfError(ctx, "%s %6ld : IR length varies, not allowed with indirect TAP connections", kSvfLine,
                 run.lineNumber);
        svfError(ctx, "\t\tCurrent IR Header length:  %d", static_cast<int>(hir));
        svfError(ctx, "\t\tCurrent IR Trailer length: %d", static_cast<int>(tir));
        svfError(ctx, "\t\tCurrent IR Shift length:   %d", static_cast<int>(length));
        svfError(ctx, "\t\tCurrent total IR length:   %d", static_cast<int>(hir + tir + length));
        if (run.infoIrLength)
            svfError(ctx, "\t\tSpecified total IR length: %d", static_cast<int>(run.totalIrLength));
        else
            svfError(ctx, "\t\tPrevious total IR length:  %d", static_cast<int>(run.totalIrLength));
        return kIrLength;
    }
    if (run.infoIrLength && static_cast<int64_t>(length) != static_cast<int64_t>(run.infoIrLength) - hir - tir) {
        svfWarning(run.ctx, "%s %6ld : Warning\t: Incorrect IR length specified", kSvfLine, run.lineNumber);
        svfWarning(run.ctx, "\t\tActual total IR length:    %d", static_cast<int>(hir + tir + length));
        svfWarning(run.ctx, "\t\tSpecified total IR length: %d", static_cast<int>(run.infoIrLength));
        // Cleared after the warning, so that the same disagreement is not reported again at every
        // following SIR.
        run.infoIrLength = 0;
    }
    return 0;
}

// Reads HIR, HDR, TIR, TDR, SIR and SDR, which share one syntax. All six update their persistent
// segment; SIR and SDR then scan it, while the headers and trailers only keep it for later scans
// and count neither as statements nor as tests.
int readShift(Run &run, SegmentId id)
{
    const bool scan = id == SIR || id == SDR;
    if (scan)
        ++run.statementCounter;
    Token tok;
    int r = nextToken(run, tok);
    if (r)
        return readFail(run, r);
    if (!tok.isDigitStart())
        return syntax(run, "length expected");
    uint64_t value = 0;
    for (size_t i = 0; i < tok.n && tok.p[i] >= '0' && tok.p[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint64_t>(tok.p[i] - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however many digits
        // follow, and the length also fits a signed 32-bit int.
        if (value > 0x7FFFFFFFu)
            return syntax(run, "length expected");
    }
    const auto length = static_cast<uint32_t>(value);
    if (scan && length == 0)
        return syntax(run, "illegal shift length 0");
    if (id == SIR) {
        if ((r = checkIrLength(run, length)) != 0)
            return r;
    }
    Segment &seg = run.seg[id];
    // TDO holds for one statement only, while TDI, MASK and SMASK stay in force as long as the
    // length does. After "SDR 8 TDI(FF);" the statement "SDR 8 TDO(3C);" shifts FF again and
    // compares; without a TDO nothing is marked for comparison.
    seg.tdo.defined = false;
    try {
        // The second condition covers a segment that has no words yet although its length already
        // agrees, as the patterns must exist before they are used.
        if (length != seg.length || seg.tdi.w.empty())
            resetSegment(seg, length);
    } catch (const std::bad_alloc &) {
        // The comma keeps the message of syntax() but returns kNoMemory in place of its code.
        return syntax(run, "memory alloc failed"), kNoMemory;
    }
    // Tells a pattern repeated within this statement, an error, from one carried over from an
    // earlier statement. The defined flags cannot do that, as they outlast the statement.
    bool seen[4] = {false, false, false, false};
    for (;;) {
        r = nextToken(run, tok);
        if (r)
            return readFail(run, r);
        if (tok.kw == K_SEMI)
            break;
        int which = -1;
        Pattern *pat = nullptr;
        switch (tok.kw) {
        case K_TDI: which = 0, pat = &seg.tdi; break;
        case K_TDO: which = 1, pat = &seg.tdo; break;
        case K_MASK: which = 2, pat = &seg.mask; break;
        case K_SMASK: which = 3, pat = &seg.smask; break;
        default: return syntax(run, "\"TDI\", \"TDO\", \"MASK\", \"SMASK\" or \";\" expected");
        }
        if (seen[which]) {
            static const char *const again[] = {"TDI already defined", "TDO already defined", "MASK already defined",
                                                "SMASK already defined"};
            return syntax(run, again[which]);
        }
        seen[which] = true;
        try {
            if ((r = readHexValue(run, *pat, length)) != 0)
                return r;
        } catch (const std::bad_alloc &) {
            return syntax(run, "memory alloc failed"), kNoMemory;
        }
    }
    // A length above 0 needs a TDI from this statement or from an earlier one of the same length.
    // Since resetSegment clears the flag, a change from 8 to 16 bits without a new TDI ends here.
    if (length > 0 && !seg.tdi.defined)
        return syntax(run, "TDI must be defined at start and after length change");
    seg.length = length;
    if (!scan)
        return 0;
    const bool tdoGiven = seg.tdo.defined;
    setSvfStopState(run, id == SIR);
    r = id == SIR ? scanSvfIr(run, tdoGiven) : scanSvfDr(run, tdoGiven);
    // Only the three results handled here end the run. Any other still counts the statement and
    // lets the file go on; runSvfStatements looks at errorCount when the file ends.
    if (r == kScanLibrary) {
        if (run.ctx)
            run.ctx->result = r;
        return r;
    }
    if (r == kNoMemory) {
        svfError(run.ctx, "Error: Unable to allocate memory");
        return r;
    }
    if (r == kWriteError)
        return r;
    // This count also decides whether TRST ABSENT may still be given, see readTrst.
    ++run.testStatements;
    return 0;
}

int readEndState(Run &run, bool ir)
{
    Token tok;
    int r = nextSvfToken(run, tok);
    if (r)
        return readFail(run, r);
    // The check uses the keyword's own state and comes before stableState, so the RESET warning is
    // given only for a state that is accepted. The new end state is stored after the semicolon has
    // been read, so a broken statement leaves the old one.
    const int st = stateOfKeyword(tok.kw);
    if (!isStable(st))
        return syntax(run, "stable state expected");
    const int s = stableState(run, tok.kw);
    if ((r = expectSemicolon(run)) != 0)
        return r;
    (ir ? run.endIr : run.endDr) = s;
    return 0;
}

void setMinTime(Run &run, double seconds)
{
    if (seconds >= 4000) {
        svfWarning(run.ctx, "%s %6ld : Max supported value 4000 sec, truncated!", kSvfLine, run.lineNumber);
        seconds = 4000;
    }
    // With the cap at 4000 s the product is at most 4000000000, so the cast is in range even for
    // the infinite value parseSvfNumber gives for huge numbers. Times below a microsecond are
    // raised to 1, because 0 is what readRuntest stores when no time is set.
    const double us = seconds * 1000000.0;
    run.minTimeUs = us < 1 ? 1 : static_cast<uint64_t>(us);
}

// Collects the whole statement in run before anything is executed. "RUNTEST IDLE 100 TCK 1E-3 SEC
// ENDSTATE DRPAUSE;" sets the run state to IDLE, the count to 100, the minimum time to 1000
// microseconds and the end state to DRPAUSE, then calls runSvfRuntest.
int readRuntest(Run &run)
{
    ++run.statementCounter;
    Token tok;
    int r = nextSvfToken(run, tok);
    if (r)
        return readFail10(run, r);
    if (isStable(stateOfKeyword(tok.kw))) {
        const int st = stableState(run, tok.kw);
        // A run state also becomes the end state unless ENDSTATE follows. Both persist, so a later
        // RUNTEST that names no state uses them again.
        run.runState = run.runEndState = st;
        if ((r = nextSvfToken(run, tok)) != 0)
            return readFail10(run, r);
    }
    double value = 0;
    if (!tok.isDigitStart() || !parseSvfNumber(tok.p, tok.n, value))
        return syntax(run, "run_count/min_time or stable state expected");
    if (!(value > 0))
        return syntax(run, "run_count/min_time greater than zero");
    if ((r = nextSvfToken(run, tok)) != 0)
        return readFail10(run, r);
    bool haveMin = false;
    bool haveCount = false;
    if (tok.kw == K_SCK)
        return syntax(run, "\"SCK\" units not supported");
    if (tok.kw == K_TCK) {
        // The bounds are tested on the double, since casting a value outside the range of long is
        // undefined. A fraction such as 0.5 becomes one clock and not none.
        run.runCount = value >= 2147483647.0 ? 2147483647L : std::max(1L, static_cast<long>(value));
        haveCount = true;
    } else if (tok.kw == K_SEC) {
        setMinTime(run, value);
        haveMin = true;
    } else {
        return syntax(run, "\"TCK\", \"SEC\" expected");
    }
    if ((r = nextSvfToken(run, tok)) != 0)
        return readFail10(run, r);
    // A second number is a minimum time and is accepted only after a clock count; after "SEC" it
    // falls to the closing checks and is an error.
    if (haveCount && tok.kw == K_NUMBER) {
        double t = 0;
        if (!parseSvfNumber(tok.p, tok.n, t) || !(t > 0))
            return syntax(run, "min_time greater than zero");
        if ((r = nextSvfToken(run, tok)) != 0)
            return readFail10(run, r);
        if (tok.kw != K_SEC)
            return syntax(run, "\"SEC\" expected");
        setMinTime(run, t);
        haveMin = true;
        if ((r = nextSvfToken(run, tok)) != 0)
            return readFail10(run, r);
    }
    if (haveMin && tok.kw == K_MAXIMUM)
        return syntax(run, "\"MAXIMUM\" not supported");
    if (tok.kw == K_ENDSTATE) {
        if ((r = nextSvfToken(run, tok)) != 0)
            return readFail10(run, r);
        if (!isStable(stateOfKeyword(tok.kw)))
            return syntax(run, "stable state expected");
        run.runEndState = stableState(run, tok.kw);
        if ((r = expectSemicolon10(run)) != 0)
            return r;
    } else if (tok.kw != K_SEMI) {
        return syntax(run, haveMin ? "\"ENDSTATE\" or \";\" expected" : "\"min_time\", \"ENDSTATE\" or \";\" expected");
    }
    r = runSvfRuntest(run);
    // Count and time belong to this one statement and are cleared even when it failed, unlike the
    // run and end states.
    run.runCount = 0;
    run.minTimeUs = 0;
    if (r == 0)
        ++run.testStatements;
    return r;
}

int readState(Run &run)
{
    ++run.statementCounter;
    int path[24];
    int count = 0;
    Token tok;
    for (;;) {
        const int r = nextSvfToken(run, tok);
        if (r)
            return readFail(run, r);
        if (tok.kw == K_SEMI)
            break;
        const int st = stateOfKeyword(tok.kw);
        if (st == NO_STATE)
            return syntax(run, "TAP state or semicolon expected");
        // Tested before the store, so the 24th state still fits and the 25th is refused.
        if (count == 24) {
            svfError(run.ctx, "%s %6ld : Error\t: too many states, %d allowed", kSvfLine, run.lineNumber, 24);
            return kSyntax;
        }
        // States on the way need not be stable, so only RESET goes through stableState, for its
        // warning and the possible change to IDLE. The last state is checked after the loop, and
        // nothing moves until the complete path has been read.
        path[count++] = st == RESET ? stableState(run, tok.kw) : st;
    }
    if (count == 0 || !isStable(path[count - 1]))
        return syntax(run, "last state must be a stable state");
    const int r = moveSvfStates(run, path, count);
    if (r == 0)
        ++run.testStatements;
    return r;
}

// The TRST action is carried out before the semicolon is checked. Once ABSENT has been accepted,
// each later TRST statement is an error, a second ABSENT included.
int readTrst(Run &run)
{
    Token tok;
    int r = nextSvfToken(run, tok);
    if (r)
        return readFail(run, r);
    if (run.trstAbsent)
        return syntax(run, "TRST is already defined as ABSENT");
    SflHandle t = run.sfl;
    const uint32_t tap = run.testerTap;
    switch (tok.kw) {
    case K_ON:
        if (run.trstRestricted) {
            svfWarning(run.ctx, "%s %6ld : TRST reset not allowed (ignored)", kSvfLine, run.lineNumber);
            break;
        }
        // set_trst_level is called only for library versions that have it. A controller that
        // cannot hold the level answers SFL_NOT_SUPPORTED and gets the reset call instead, as do
        // older versions.
        if (run.version >= SFL_VERSION_TRST_LEVEL) {
            r = SFL_OP(t, set_trst_level)(tap, 0);
            if (r == SFL_NOT_SUPPORTED)
                r = SFL_OP(t, trst_reset)(tap);
        } else {
            r = SFL_OP(t, trst_reset)(tap);
        }
        if (r != SFL_DONE) {
            svfError(run.ctx, "%s %6ld : Error\t: executing TRST ON failed; %s", kSvfLine, run.lineNumber,
                     sflText(run, r).c_str());
            return kScanLibrary;
        }
        run.state = RESET; // the TAP is held in, or pulsed to, Test-Logic-Reset
        break;
    case K_OFF:
        // Releasing is less strict than asserting: only SFL_FAILED is an error, so a controller
        // without level control passes. In the cases skipped here ON did not set a level either,
        // so there is none to release.
        if (!run.trstRestricted && run.version >= SFL_VERSION_TRST_LEVEL) {
            r = SFL_OP(t, set_trst_level)(tap, 1);
            if (r == SFL_FAILED) {
                svfError(run.ctx, "%s %6ld : Error\t: executing TRST OFF failed; %s", kSvfLine, run.lineNumber,
                         sflText(run, r).c_str());
                return kScanLibrary;
            }
        }
        break;
    case K_Z:
        break;
    case K_ABSENT:
        if (run.testStatements > 0)
            return syntax(run, "TRST ABSENT should be the first SVF command");
        run.trstAbsent = true;
        break;
    default:
        return syntax(run, "ON, OFF, Z or ABSENT expected");
    }
    return expectSemicolon(run);
}

// Works in kHz throughout: "FREQUENCY 1E6 HZ;" gives 1000, and fractions are cut off, so 1.5E3 HZ
// gives 1. Without a value the statement selects maxTck.
int readFrequency(Run &run)
{
    ++run.statementCounter;
    Token tok;
    int r = nextSvfToken(run, tok);
    if (r)
        return readFail10(run, r);
    double khz = 0;
    if (tok.kw == K_SEMI) {
        khz = run.maxTck;
    } else {
        double value = 0;
        if (!tok.isDigitStart() || !parseSvfNumber(tok.p, tok.n, value))
            return syntax(run, "frequency value expected or semicolon");
        if (!(value > 0))
            return syntax(run, "frequency value must be greater than zero");
        // Copied because the token points into the current line, and the unit may stand on the
        // next one, whose reading can overwrite the buffer.
        const std::string written = tok.text();
        if ((r = nextSvfToken(run, tok)) != 0)
            return readFail10(run, r);
        if (tok.kw == K_HZ) {
            khz = value / 1000.0;
        } else if (tok.kw == K_KHZ || tok.kw == K_MHZ) {
            khz = tok.kw == K_KHZ ? value : value * 1000.0;
            svfWarning(run.ctx, "%s %6ld : Warning\t: HZ expected after frequency value", kSvfLine, run.lineNumber);
        } else {
            return syntax(run, "HZ expected after frequency value");
        }
        if (khz < 1) {
            khz = 1;
            if (!(run.flags & SVF_FLAG_IGNORE_FREQUENCY))
                svfWarning(run.ctx,
                           "%s %6ld : Warning\t: Frequency value of %s is unsupported, minimum frequency is 1.0E3 HZ",
                           kSvfLine, run.lineNumber, written.c_str());
        }
        if ((r = expectSemicolon10(run)) != 0)
            return r;
    }
    // The upper bound is tested first, since casting a larger or infinite double to uint32_t is
    // undefined.
    uint32_t value = khz >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(khz);
    if (run.flags & SVF_FLAG_IGNORE_FREQUENCY) {
        // The warning is limited to requests below maxTck: a request at or above it would have
        // ended at maxTck anyway.
        if (value < run.maxTck)
            svfWarning(run.ctx, "%s %6ld : Warning\t: FREQUENCY statement ignored", kSvfLine, run.lineNumber);
        return 0;
    }
    if (value > run.maxTck) {
        value = run.maxTck;
        if ((run.flags & SVF_FLAG_ANNOUNCE_FREQUENCY_LIMIT) && !run.frequencyLimitNoted) {
            svfNote(run.ctx, "%s %6ld : Note\t: Frequency limited to %d kHz", kSvfLine, run.lineNumber,
                    static_cast<int>(value));
            run.frequencyLimitNoted = true;
        }
    }
    // The library is called only for a change. An answer that is neither SFL_DONE nor SFL_FAILED
    // is accepted too: no note is written, but the value is remembered, so the same request is not
    // repeated.
    if (value != run.currentTck) {
        r = SFL_OP(run.sfl, set_scan_frequency)(value);
        if (r == SFL_FAILED) {
            svfError(run.ctx, "Error: Setting frequency %d kHz failed; %s", static_cast<int>(value),
                     sflText(run, r).c_str());
            return kScanLibrary;
        }
        if (r == SFL_DONE) {
            svfNote(run.ctx, "%s %6ld : Note\t: Frequency set to %d kHz", kSvfLine, run.lineNumber,
                    static_cast<int>(value));
            run.controllerTck = -1;
        }
        run.currentTck = value;
    }
    return 0;
}

// Does not read a semicolon itself. One that follows on a comment-mode line is dropped by
// runSvfStatements. A value other than ON or OFF gives a message but lets the file go on.
int readCorrection(Run &run)
{
    Token tok;
    int r = nextSvfToken(run, tok);
    if (r)
        return readFail10(run, r);
    if (tok.kw != K_ON && tok.kw != K_OFF) {
        svfError(run.ctx, "%s %6ld : Warning\t: Flag value ON or OFF expected", kSvfLine, run.lineNumber);
        return 0;
    }
    const bool on = tok.kw == K_ON;
    // Correction on means a flag length of 2 and off means 1, set for all TAPs. correctionOn
    // follows only when the library reports success, and runSvfStatements uses it to set the
    // length back to 2 at the end of the file.
    r = SFL_OP(run.sfl, scan_flag_length)(SFL_ALL_TAPS, on ? 2 : 1);
    if (r == SFL_FAILED) {
        svfError(run.ctx, "Error: Switching QV1247 correction failed; %s", sflText(run, r).c_str());
        return kScanLibrary;
    }
    if (r == SFL_DONE)
        run.correctionOn = on;
    return 0;
}

int readFlag(Run &run)
{
    Token tok;
    int r = nextSvfToken(run, tok);
    if (r)
        return r;
    uint64_t length = 0;
    // The token must consist of digits alone and fit 32 bits. Clearing digits ends the loop at the
    // first failure, so length cannot overflow, and both failures give the same message.
    bool digits = tok.n > 0;
    for (size_t i = 0; i < tok.n && digits; ++i) {
        if (tok.p[i] < '0' || tok.p[i] > '9')
            digits = false;
        else if ((length = length * 10 + static_cast<uint64_t>(tok.p[i] - '0')) > 0xFFFFFFFFu)
            digits = false;
    }
    if (!digits)
        return syntax(run, "length expected");
    r = nextSvfToken(run, tok);
    if (r)
        return r;
    if (tok.kw != K_SEMI)
        return syntax(run, "semicolon expected");
    // Sets the length for the TAP under test only, where readCorrection sets it for all TAPs.
    r = SFL_OP(run.sfl, scan_flag_length)(run.testerTap, static_cast<uint32_t>(length));
    if (r == SFL_FAILED) {
        svfError(run.ctx, "Error: Setting flag length failed; %s", sflText(run, r).c_str());
        return kScanLibrary;
    }
    return 0;
}

// PIO and PIOMAP without PIO: read up to ";" and skip.
int skipPio(Run &run, bool piomap)
{
    if (!piomap)
        ++run.statementCounter;
    svfWarning(run.ctx, piomap ? "%s %6ld : PIOMAP statements ignored" : "%s %6ld : PIO statements ignored", kSvfLine,
               run.lineNumber);
    Token tok;
    for (;;) {
        // raw keeps unknown words from ending a comment-mode line, so everything up to the
        // semicolon is passed over whatever it says.
        const int r = nextSvfToken(run, tok, true);
        if (r) {
            if (r == kAborted || r == kFileError)
                return r;
            svfError(run.ctx, "%s %6ld : Error\t: could not read PIO(MAP) statement", kSvfLine, run.lineNumber);
            return kSyntax;
        }
        if (tok.kw == K_SEMI)
            return 0;
    }
}

} // namespace

// A keyword that names no TAP state gives NO_STATE. The readers rely on this to tell a state from
// other words without a separate test.
int stateOfKeyword(int kw)
{
    switch (kw) {
    case K_RESET: return RESET;
    case K_IDLE: return IDLE;
    case K_DRPAUSE: return DRPAUSE;
    case K_IRPAUSE: return IRPAUSE;
    case K_DRSELECT: return DRSELECT;
    case K_DRCAPTURE: return DRCAPTURE;
    case K_DRSHIFT: return DRSHIFT;
    case K_DREXIT1: return DREXIT1;
    case K_DREXIT2: return DREXIT2;
    case K_DRUPDATE: return DRUPDATE;
    case K_IRSELECT: return IRSELECT;
    case K_IRCAPTURE: return IRCAPTURE;
    case K_IRSHIFT: return IRSHIFT;
    case K_IREXIT1: return IREXIT1;
    case K_IREXIT2: return IREXIT2;
    case K_IRUPDATE: return IRUPDATE;
    default: return NO_STATE;
    }
}

// Accepts an unsigned number with an optional fraction and exponent, filling the whole token. The
// shape is checked by hand because from_chars would also take forms such as "1." or "inf". On
// false, value may be left untouched.
bool parseSvfNumber(const char *p, size_t n, double &value)
{
    size_t i = 0;
    auto digits = [&] {
        const size_t s = i;
        while (i < n && p[i] >= '0' && p[i] <= '9')
            ++i;
        return i > s;
    };
    if (!digits())
        return false;
    if (i < n && p[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < n && (p[i] == 'E' || p[i] == 'e')) {
        ++i;
        if (i < n && (p[i] == '+' || p[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    if (i != n)
        return false;
    const auto res = std::from_chars(p, p + n, value);
    if (res.ec == std::errc::result_out_of_range) {
        // Out of range either way: a number too large to hold is larger than any limit; one too
        // small to hold is still above zero, the smallest value there is. The power of ten of its
        // first significant digit tells which.
        const char *end = std::find_if(p, p + n, [](char c) { return c == 'E' || c == 'e'; });
        const char *point = std::find(p, end, '.');
        // The power of ten of the first significant digit, before the exponent is applied: 2 for
        // "123", -3 for "0.001". "1E400" gives 0 + 400 and so infinity; "0.001E-400" gives -3 -
        // 400 and so the smallest positive value.
        long lead = 0;
        for (const char *d = p; d < end; ++d) {
            if (*d != '.' && *d != '0') {
                lead = d < point ? static_cast<long>(point - d - 1) : -static_cast<long>(d - point);
                break;
            }
        }
        long exponent = 0;
        if (end < p + n) {
            const char *d = end + 1;
            const bool negative = *d == '-';
            if (*d == '+' || *d == '-')
                ++d;
            // Stops adding digits once the exponent reaches 100000, which keeps it far from
            // overflow. The lead is bounded by the length of the token, so for tokens from a line
            // of at most 500 characters the sign of the sum is still right.
            for (; d < p + n && exponent < 100000; ++d)
                exponent = exponent * 10 + (*d - '0');
            if (negative)
                exponent = -exponent;
        }
        value = lead + exponent < 0 ? std::numeric_limits<double>::denorm_min() : HUGE_VAL;
        return true;
    }
    return res.ec == std::errc() && res.ptr == p + n;
}

// Called once for each line read. Reading the clock for each would be waste, so it is read every
// kClockLines lines, or at the next line when waited is set; the callback and the progress report
// then come only if more than 750 ms have passed.
int pollAbort(Run &run)
{
    if (!run.waited && ++run.linesSinceClock < Run::kClockLines)
        return 0;
    run.linesSinceClock = 0;
    run.waited = false;
    const int64_t now = qvp::clock::nowMs();
    if (now - run.lastPollMs <= 750)
        return 0;
    EngineContext *ctx = run.ctx;
    if (ctx && ctx->pollCallback && ctx->pollCallback(ctx->pollUserData) == EnginePoll_Stop) {
        svfError(ctx, "SVF Aborted !");
        return kAborted;
    }
    svfProgress(ctx, run.lineNumber);
    run.lastPollMs = now;
    return 0;
}

int readSvfLine(Run &run)
{
    bool tooLong = false;
    if (run.lines) {
        // Lines in memory end with a null pointer. Before the increment below, lineNumber is the
        // index of the next line; after it, the number of the current line counted from 1, as
        // messages show it. At the end it is not raised, so a further call reports the end again.
        const char *l = run.lines[run.lineNumber];
        if (!l) {
            svfProgress(run.ctx, run.lineNumber);
            return kEndOfText;
        }
        size_t len = std::strlen(l);
        while (len > 0 && (l[len - 1] == '\r' || l[len - 1] == '\n'))
            --len;
        if (len > kMaxLine)
            tooLong = true;
        else
            run.line = std::string_view(l, len);
    } else {
        const FileLine got = fileLine(run, &tooLong);
        if (got == FileLine::ReadError) {
            svfError(run.ctx, "Error: Unable to read file '%s'; %s", run.svfName.c_str(),
                     std::strerror(run.readErrno));
            return kFileError;
        }
        if (got == FileLine::End) {
            svfProgress(run.ctx, run.lineNumber);
            return kEndOfText;
        }
    }
    ++run.lineNumber;
    // A UTF-8 byte-order mark that an editor put before the first line is no part of a statement.
    if (run.lineNumber == 1 && !tooLong && run.line.starts_with("\xEF\xBB\xBF"))
        run.line.remove_prefix(3);
    if (const int r = pollAbort(run); r != 0)
        return r;
    if (tooLong) {
        svfError(run.ctx, "%s %6ld : Error\t: maximum line length of %ld exceeded", kSvfLine, run.lineNumber,
                 static_cast<long>(kMaxLine));
        return kSyntax;
    }
    // Reached only when the line is usable. Comment mode ends with its line, and lineRead tells
    // the token readers that run.line and run.pos may be used.
    run.pos = 0;
    run.commentMode = false;
    run.lineRead = true;
    return 0;
}

// Gives the next token across line ends, skipping blank lines and comments. With raw set, unknown
// words on a comment-mode line are returned like any others. The token is a view into the line and
// must be copied if it is needed after another line has been read.
int nextSvfToken(Run &run, Token &tok, bool raw)
{
    for (;;) {
        if (!run.lineRead) {
            if (const int r = readSvfLine(run); r != 0)
                return r;
        }
        const std::string_view l = run.line;
        const size_t len = l.size();
        size_t pos = run.pos;
        while (pos < len && isBlank(l[pos]))
            ++pos;
        if (pos >= len) {
            run.lineRead = false;
            continue;
        }
        const char c = l[pos];
        if (c == '!' || (c == '/' && pos + 1 < len && l[pos + 1] == '/')) {
            // A comment that opens with "!//" or "//!" may hold statements: the text after the
            // mark is read as tokens. In "!//QV1247_CORRECTION ON;" the keyword is taken, while in
            // "!// see below" the word "see" drops the rest of the line. Nothing after the mark
            // makes it a plain comment.
            const bool prefix = (c == '!' && l.compare(pos, 3, "!//") == 0) || (c == '/' && l.compare(pos, 3, "//!") == 0);
            if (prefix && pos + 3 < len) {
                run.commentMode = true;
                run.pos = pos + 3;
                continue;
            }
            run.lineRead = false;
            continue;
        }
        size_t end = pos + 1;
        if (c != '(' && c != ')' && c != ';') {
            while (end < len && !kEndsWord(l[end]))
                ++end;
        }
        tok.p = l.data() + pos;
        tok.n = end - pos;
        tok.kw = keywordOf(tok.p, tok.n);
        // Blanks after the token are skipped at once, so run.pos stands on the next token or at
        // the end of the line. readHexValue depends on this to find the digits directly after the
        // bracket.
        while (end < len && isBlank(l[end]))
            ++end;
        run.pos = end;
        if (run.commentMode && !raw && tok.kw == K_WORD) {
            run.lineRead = false; // a word that is no keyword ends a comment-mode line
            continue;
        }
        return 0;
    }
}

// Each pass takes the first token of a statement and hands over to its reader, which consumes the
// rest. The first result other than 0 ends the run. Settings made by one statement reach later
// ones only through run.
int runSvfStatements(Run &run)
{
    Token tok;
    for (;;) {
        int r = nextSvfToken(run, tok);
        // Between statements the end of the text is the normal end. Within a statement the readers
        // meet the same code themselves, and most of them report it as an illegal end of file.
        if (r == kEndOfText) {
            svfNote(run.ctx, "End of SVF file");
            // The library keeps the flag length after this run, so a correction the file switched
            // off is switched on again. The answer is not looked at.
            if (!run.correctionOn)
                SFL_OP(run.sfl, scan_flag_length)(SFL_ALL_TAPS, 2);
            return run.errorCount != 0 ? kBitsFailed : kOk;
        }
        if (r)
            return r;
        // Kept apart from lineNumber, which moves on while a statement spans several lines.
        run.statementLine = run.lineNumber;
        switch (tok.kw) {
        case K_ENDIR: r = readEndState(run, true); break;
        case K_ENDDR: r = readEndState(run, false); break;
        case K_HIR: r = readShift(run, HIR); break;
        case K_HDR: r = readShift(run, HDR); break;
        case K_TIR: r = readShift(run, TIR); break;
        case K_TDR: r = readShift(run, TDR); break;
        case K_SIR: r = readShift(run, SIR); break;
        case K_SDR: r = readShift(run, SDR); break;
        case K_RUNTEST: r = readRuntest(run); break;
        case K_STATE: r = readState(run); break;
        case K_TRST: r = readTrst(run); break;
        case K_FREQUENCY:
        case K_CLOCK: r = readFrequency(run); break;
        case K_PIO:
            if (run.flags & SVF_FLAG_PIO) {
                // PIO statements are counted here before readPio runs, so they count even if it
                // fails; skipPio raises statementCounter on its own.
                ++run.statementCounter;
                ++run.testStatements;
                r = readPio(run);
            } else {
                r = skipPio(run, false);
            }
            break;
        case K_PIOMAP: r = (run.flags & SVF_FLAG_PIO) ? readPiomap(run) : skipPio(run, true); break;
        case K_CORRECTION: r = readCorrection(run); break;
        case K_FLAG: r = readFlag(run); break;
        case K_SEMI:
            // Statements such as the correction switch leave their semicolon behind, and on a
            // comment-mode line it is dropped here. On an ordinary line a semicolon without a
            // statement is reported as an unknown command.
            if (run.commentMode)
                break;
            [[fallthrough]];
        default:
            svfError(run.ctx, "%s %6ld : Error\t: unknown SVF command %s", kSvfLine, run.lineNumber,
                     tok.text().c_str());
            r = kSyntax;
        }
        if (r)
            return r;
    }
}

} // namespace svf
