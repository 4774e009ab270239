// The keyword reader: words over a line buffer, keyword codes, one-word push-back and bracketed
// vectors.
#include "quorvel/keywordreader.h"

#include "quorvel/messages.h"
#include "quorvel/options.h"
#include "readercommon.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <unordered_map>

namespace quorvel {
namespace {

constexpr std::size_t kLineBufferSize = 1024; // one read takes at most 1023 characters

// One state serves all the functions below, so one file is read at a time. A caller that changes
// files has to call reset_keyword_reader() first, or the new file would begin with the old one's
// buffer, flags and line number.
struct ReaderState {
    char line[kLineBufferSize] = {};
    std::size_t length = 0;          // characters of the current piece after preparation
    std::size_t position = 0;        // next character; the buffer is empty when position >= length
    bool pieceEndsLine = true;       // the current piece ended its physical line
    bool pieceStartsLine = true;     // the current piece began a physical line
    bool skipContinuation = false;   // drop the remaining pieces of a commented long line
    bool firstOfLine = false;        // the last word read was the first of its line
    std::string word;
    std::string raw;                 // the current piece as the file has it (no line end)
    std::size_t wordStart = 0;       // where the last word begins in it
    int commentLine = 0;             // the last line skipped as a comment, and its text from "!"
    std::string comment;
    // While this is set the next read_word() returns at once, so `word`, `wordStart` and
    // `firstOfLine` still describe the word that was put back.
    bool pushedBack = false;
    // Written by read_keyword() and cleared by the reset; after a plain read_word() it still
    // belongs to an earlier word.
    Keyword code = Keyword::None;
    int lineNumber = 0;
    std::string vector;
    std::size_t vectorCapacity = 0;  // bytes the vector buffer was sized for
};

ReaderState& rs()
{
    // Created on first use and kept until the program ends; there is no locking around it.
    static ReaderState s;
    return s;
}

// One read of at most 1023 characters, up to and including a line end. `endsLine` when the piece
// holds the line end or the file ends right after it. -1 on a read error.
int readPiece(std::FILE* file, char* buffer, std::size_t& n, bool& endsLine, bool& atEnd)
{
    n = 0;
    endsLine = false;
    atEnd = false;
    int c = 0;
    // One byte of the buffer stays free. A line of 1023 characters plus a line end therefore comes
    // as two pieces: the 1023 characters, then the line end alone, which read_word() treats as the
    // rest of the same line.
    while (n < kLineBufferSize - 1) {
        c = getc_unlocked(file);
        if (c == EOF) {
            atEnd = true;
            break;
        }
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') {
            endsLine = true;
            break;
        }
    }
    if (!endsLine && !atEnd) {
        // A full piece: look whether the file ends right here, so that its last line still counts.
        c = getc_unlocked(file);
        if (c == EOF)
            atEnd = true;
        else
            ungetc(c, file);
    }
    // getc gives EOF both at the end of the file and on a failure, so the error flag decides
    // before the result is taken as an end.
    if (std::ferror(file))
        return -1;
    // A last line without a line end still ends its line. With n == 0 there was nothing left, and
    // read_word() turns that into the end-of-file status.
    if (atEnd && n > 0)
        endsLine = true;
    return 0;
}

using readercommon::upper;

struct KeywordSpelling {
    const char* text;
    Keyword code;
};

// Whole-word keywords (upper case). The file-structure words before TEST are tested first, then the
// "TES" prefix, then the rest.
constexpr KeywordSpelling kLeadingWords[] = {
    {"SYNTAX_VERSION", Keyword::SYNTAX_VERSION},
    {"DESIGN", Keyword::DESIGN},
    {"REVISION", Keyword::REVISION},
    {"INCLUDE", Keyword::INCLUDE},
};

// Where two spellings share a code, the one that keyword_name() is to return stands first: WAIT
// gives "WAIT", not "WAIT_AFTER_UPDATE".
constexpr KeywordSpelling kWholeWords[] = {
    {"FATAL_TEST", Keyword::FATAL_TEST},
    {"CHANNEL_DEF", Keyword::CHANNEL_DEF}, {"END_DEF", Keyword::END_DEF}, {"SERIAL", Keyword::SERIAL},
    {"PARALLEL", Keyword::PARALLEL}, {"SERIAL_CHANNEL", Keyword::SERIAL_CHANNEL},
    {"PARALLEL_CHANNEL", Keyword::PARALLEL_CHANNEL}, {"END_CHANNEL", Keyword::END_CHANNEL},
    {"IR_LENGTH", Keyword::IR_LENGTH}, {"IR_CAPTURE", Keyword::IR_CAPTURE}, {"BSREG", Keyword::BSREG},
    {"BPREG", Keyword::BPREG}, {"IDREG", Keyword::IDREG}, {"IREG", Keyword::IREG}, {"NOTRST", Keyword::NOTRST},
    {"NONE", Keyword::NONE}, {"OFF", Keyword::OFF},
    {"EXTEST", Keyword::EXTEST}, {"SAMPLE/PRELOAD", Keyword::SAMPLE_PRELOAD}, {"IDCODE", Keyword::IDCODE},
    {"BYPASS", Keyword::BYPASS}, {"INTEST", Keyword::INTEST}, {"HIGHZ", Keyword::HIGHZ},
    {"CLAMP", Keyword::CLAMP}, {"RUNBIST", Keyword::RUNBIST},
    {"CONFIG", Keyword::CONFIG}, {"END_CONFIG", Keyword::END_CONFIG},
    {"ACCESS_DESCRIPTION", Keyword::ACCESS_DESCRIPTION}, {"END_DESCRIPTION", Keyword::END_DESCRIPTION},
    {"ACCESS_TABLE", Keyword::ACCESS_TABLE}, {"END_TABLE", Keyword::END_TABLE}, {"USE", Keyword::USE},
    {"USE_CONFIG", Keyword::USE_CONFIG}, {"TIMING", Keyword::TIMING}, {"TMS", Keyword::TMS},
    {"TMS_HEADER", Keyword::TMS_HEADER}, {"TMS_TRAILER", Keyword::TMS_TRAILER},
    {"ADDRESS_MAP", Keyword::ADDRESS_MAP}, {"CONTROL_MAP", Keyword::CONTROL_MAP},
    {"WRITE_CONTROL_MAP", Keyword::WRITE_CONTROL_MAP}, {"IMAGE_DATA_MAP", Keyword::IMAGE_DATA_MAP},
    {"STATUS_MAP", Keyword::STATUS_MAP}, {"END_MAP", Keyword::END_MAP}, {"STATUS_WORDS", Keyword::STATUS_WORDS},
    {"END_STATUS_WORDS", Keyword::END_STATUS_WORDS}, {"BIT", Keyword::BIT},
    {"B", Keyword::B}, {"I", Keyword::I}, {"O", Keyword::O}, {"R", Keyword::R}, {"W", Keyword::W},
    {"DATA", Keyword::DATA}, {"END_DATA", Keyword::END_DATA}, {"LOOP", Keyword::LOOP},
    {"END_LOOP", Keyword::END_LOOP}, {"REPEAT", Keyword::REPEAT}, {"END_REPEAT", Keyword::END_REPEAT},
    {"STOP", Keyword::STOP}, {"BREAK", Keyword::BREAK}, {"ERROR", Keyword::ERROR}, {"NOERROR", Keyword::NOERROR},
    {"TIMEOUT", Keyword::TIMEOUT}, {"WAIT", Keyword::WAIT}, {"WAIT_AFTER_UPDATE", Keyword::WAIT},
    {"OPERATION", Keyword::OPERATION}, {"END_OPERATION", Keyword::END_OPERATION}, {"BLOCK", Keyword::BLOCK},
    {"END_BLOCK", Keyword::END_BLOCK}, {"GUARDING", Keyword::GUARDING}, {"END_GUARDING", Keyword::END_GUARDING},
    {"SIGNATURE", Keyword::SIGNATURE}, {"L_SYNC", Keyword::L_SYNC}, {"LOOP_SYNCHRONIZATION", Keyword::L_SYNC},
    {"T_SYNC", Keyword::T_SYNC}, {"TEST_SYNCHRONIZATION", Keyword::T_SYNC}, {"V_SYNC", Keyword::V_SYNC},
    {"VECTOR_SYNCHRONIZATION", Keyword::V_SYNC}, {"HOLD", Keyword::HOLD}, {"HOLD_TIME", Keyword::HOLD_TIME},
    {"HOUSEKEEPING", Keyword::HOUSEKEEPING}, {"COUNT", Keyword::COUNT}, {"SEED", Keyword::SEED},
    {"LEARN", Keyword::LEARN}, {"RESET", Keyword::RESET}, {"RYBY", Keyword::RYBY}, {"END_RYBY", Keyword::END_RYBY},
    {"VPPE", Keyword::VPPE}, {"END_VPPE", Keyword::END_VPPE}, {"WRITE", Keyword::WRITE},
    {"END_WRITE", Keyword::END_WRITE}, {"SW_SEQ", Keyword::SW_SEQ}, {"UPDATE", Keyword::UPDATE},
    {"CAPTURE", Keyword::CAPTURE}, {"CLUST", Keyword::CLUST}, {"FLASH_PROGRAM", Keyword::FLASH_PROGRAM},
    {"IDENT", Keyword::IDENT}, {"INFRA", Keyword::INFRA}, {"INTER", Keyword::INTER},
    {"(", Keyword::OpenBracket}, {")", Keyword::CloseBracket}, {";", Keyword::Semicolon},
};

// Spellings for keyword_name of the codes that the tables above do not name first.
constexpr KeywordSpelling kOtherSpellings[] = {
    {"TEST", Keyword::TEST}, {"TRST", Keyword::TRST}, {"TAP", Keyword::TAP}, {"TCK", Keyword::TCK},
    {"TDI", Keyword::TDI},   {"TDO", Keyword::TDO},   {"FREQ", Keyword::FREQ},
};

// Has to grow with the table: classify_keyword() sizes its buffer by it and does not look a longer
// word up at all.
constexpr std::size_t kLongestWholeWord = 22; // VECTOR_SYNCHRONIZATION

const std::unordered_map<std::string_view, Keyword>& wholeWordTable()
{
    // Built once, on first use. The keys are views of string literals, which live as long as the
    // program, so no text is copied.
    static const std::unordered_map<std::string_view, Keyword> table = [] {
        std::unordered_map<std::string_view, Keyword> t;
        for (const KeywordSpelling& k : kWholeWords)
            t.emplace(k.text, k.code);
        return t;
    }();
    return table;
}

// The caller passes both in upper case; the compare itself is case-sensitive.
bool startsWith(std::string_view upperWord, std::string_view prefix)
{
    return upperWord.size() >= prefix.size() && upperWord.substr(0, prefix.size()) == prefix;
}

} // namespace

// The rules run from exact to loose, and the first match wins. The "TES" rule comes before the
// table, the other prefixes after it, so "tester" gives TEST, "FREQUENCY" gives FREQ and "TAPE"
// gives TAP. TMS has no prefix rule and must match whole. A word that fits no rule is
// Keyword::None, which callers may still take as a name.
Keyword classify_keyword(std::string_view word)
{
    char buffer[kLongestWholeWord + 1];
    const std::size_t n = std::min(word.size(), sizeof buffer);
    for (std::size_t i = 0; i < n; ++i)
        buffer[i] = upper(word[i]);
    // A word longer than every whole keyword keeps only its prefix here (enough for the prefix rules).
    const std::string_view u(buffer, n);
    // Without this test a long word could be compared by its first 23 characters as if that were
    // all of it.
    const bool whole = word.size() <= kLongestWholeWord;

    if (whole)
        for (const KeywordSpelling& k : kLeadingWords)
            if (u == k.text)
                return k.code;
    // TEST_SYNCHRONIZATION also begins with "TES"; it is T_SYNC's synonym, not TEST.
    if (whole && u == "TEST_SYNCHRONIZATION")
        return Keyword::T_SYNC;
    if (startsWith(u, "TES"))
        return Keyword::TEST;
    if (whole) {
        const auto& table = wholeWordTable();
        if (auto it = table.find(u); it != table.end())
            return it->second;
    }
    if (startsWith(u, "TAP"))
        return Keyword::TAP;
    if (startsWith(u, "TCK"))
        return Keyword::TCK;
    if (startsWith(u, "TDI"))
        return Keyword::TDI;
    if (startsWith(u, "TDO"))
        return Keyword::TDO;
    if (startsWith(u, "TRST"))
        return Keyword::TRST;
    if (startsWith(u, "FREQ"))
        return Keyword::FREQ;
    return Keyword::None;
}

// Leading words are searched first, then the prefix keywords, then the table. A code without a
// spelling, such as Keyword::None, gives an empty string, not a null pointer.
const char* keyword_name(Keyword keyword)
{
    for (const KeywordSpelling& k : kLeadingWords)
        if (k.code == keyword)
            return k.text;
    for (const KeywordSpelling& k : kOtherSpellings)
        if (k.code == keyword)
            return k.text;
    for (const KeywordSpelling& k : kWholeWords)
        if (k.code == keyword)
            return k.text;
    return "";
}

// ---- Words -------------------------------------------------------------------------------------------

int read_word(std::FILE* file)
{
    // A put-back word is delivered before the buffer or the file is touched. Otherwise pieces are
    // read until one holds a word; blank and comment pieces are passed over. On success the word
    // has at least one character, which lets callers use front() on it.
    ReaderState& s = rs();
    if (s.pushedBack) {
        s.pushedBack = false;
        return 0;
    }
    bool fresh = false;
    while (s.position >= s.length) {
        s.length = s.position = 0;
        std::size_t n = 0;
        bool endsLine = false;
        bool atEnd = false;
        // Taken before the read, because the flag still describes the previous piece: the new
        // piece starts a line exactly when that one ended its line.
        const bool startsLine = s.pieceEndsLine;
        if (readPiece(file, s.line, n, endsLine, atEnd) != 0)
            return kStatusReadError;
        if (n == 0 && atEnd)
            return kStatusEndOfFile;
        // Lines are counted as they begin, so that the words of every piece of a long line carry
        // its number, and a last line without a line end counts too.
        if (startsLine)
            ++s.lineNumber;
        s.pieceEndsLine = endsLine;
        s.pieceStartsLine = startsLine;
        // The rest of a long commented line is dropped here, up to the piece that ends it. The
        // line was already counted with its first piece.
        if (s.skipContinuation) {
            if (endsLine)
                s.skipContinuation = false;
            continue;
        }
        // Removes both "\n" and "\r\n" ends, so a carriage return does not become part of the last
        // word.
        while (n > 0 && (s.line[n - 1] == '\n' || s.line[n - 1] == '\r'))
            --n;
        // Saved before the blanks are evened out below. That step replaces characters one for one,
        // so an offset in `line` is the same offset in `raw`.
        s.raw.assign(s.line, n);
        // With "=" turned into a blank, "FREQ=100" reads as the two words "FREQ" and "100".
        for (std::size_t i = 0; i < n; ++i) {
            const char c = s.line[i];
            if (c == '\t' || c == '=' || c == '\0')
                s.line[i] = ' ';
        }
        std::size_t p = 0;
        while (p < n && s.line[p] == ' ')
            ++p;
        if (p == n)
            continue;
        // A "!" that is the first character after the blanks makes the whole piece a comment. If
        // the line goes on, its further pieces must go too, or comment text would be read as
        // words.
        if (s.line[p] == '!') {
            if (!endsLine)
                s.skipContinuation = true;
            // The text is kept only when the comment begins its line; a comment found in a later
            // piece of a long line leaves the earlier record in place.
            if (startsLine) {
                s.commentLine = s.lineNumber;
                s.comment.assign(s.raw, p);
            }
            continue;
        }
        s.length = n;
        s.position = p;
        fresh = true;
    }
    // `fresh` alone would also be true for the first word of a continuation piece, which does not
    // begin a line.
    s.firstOfLine = fresh && s.pieceStartsLine;

    const char* line = s.line;
    std::size_t p = s.position;
    s.wordStart = p;
    // A ";" is a word of its own even when it touches its neighbour: "B;" gives "B" and then ";".
    if (line[p] == ';') {
        s.word.assign(1, ';');
        ++p;
    } else {
        std::size_t end = p;
        while (end < s.length && line[end] != ' ' && line[end] != ';')
            ++end;
        s.word.assign(line + p, end - p);
        p = end;
    }
    // Moving on to the next word now, not at the next call, lets line_used_up() tell whether the
    // line holds more words.
    while (p < s.length && line[p] == ' ')
        ++p;
    s.position = p;
    if (p >= s.length) {
        s.length = s.position = 0;
    } else if (line[p] == '!') {
        // A "!" opens a comment at the start of a word or straight after a ";". Inside a word it
        // is an ordinary character: "A!B" stays one word.
        if (!s.pieceEndsLine)
            s.skipContinuation = true;
        s.length = s.position = 0;
    }
    return 0;
}

// Gives the last word's place in the piece as the file has it, with tabs and "=" still there. It
// describes the last word read, so it has to be called before the next read_word().
WordSource current_word_source()
{
    const ReaderState& s = rs();
    WordSource source;
    source.piece = s.raw;
    source.offset = std::min(s.wordStart, s.raw.size());
    source.pieceEndsLine = s.pieceEndsLine;
    return source;
}

// The line is 0 and the text empty until a comment line was skipped. Comments that follow words on
// a line are not recorded.
int last_comment_line(std::string& text)
{
    text = rs().comment;
    return rs().commentLine;
}

int read_keyword(std::FILE* file, Keyword& code)
{
    const int rc = read_word(file);
    if (rc != 0)
        return rc;
    rs().code = classify_keyword(rs().word);
    code = rs().code;
    return 0;
}

// The reference is to the shared word, so its text changes with the next read; a caller that needs
// it longer has to copy it.
const std::string& current_word()
{
    return rs().word;
}

Keyword current_keyword()
{
    return rs().code;
}

// Sets a flag and no more, so one word can be put back, and calling it twice is the same as
// calling it once. read_keyword() classifies the word again when it returns.
void push_back_word()
{
    rs().pushedBack = true;
}

bool word_starts_line()
{
    return rs().firstOfLine;
}

// An empty buffer is not enough: on a long line the next piece may hold more words, unless the
// rest is already marked as a comment to be dropped.
bool line_used_up()
{
    const ReaderState& s = rs();
    return s.position >= s.length && (s.pieceEndsLine || s.skipContinuation);
}

// Also forgets a put-back word, since that word belongs to the line being left.
void skip_rest_of_line()
{
    ReaderState& s = rs();
    if (!s.pieceEndsLine)
        s.skipContinuation = true;
    s.length = s.position = 0;
    s.pushedBack = false;
}

int current_line()
{
    return rs().lineNumber;
}

// The next line that begins is counted from here: after set_current_line(3) its number is 4.
void set_current_line(int line)
{
    rs().lineNumber = line;
}

void reset_keyword_reader()
{
    ReaderState& s = rs();
    s.length = s.position = 0;
    s.pieceEndsLine = s.pieceStartsLine = true;
    s.skipContinuation = false;
    s.firstOfLine = false;
    s.word.clear();
    s.raw.clear();
    s.wordStart = 0;
    s.commentLine = 0;
    s.comment.clear();
    s.pushedBack = false;
    s.code = Keyword::None;
    s.lineNumber = 0;
}

// ---- Bracketed vectors -------------------------------------------------------------------------------

namespace {

// Sizes the vector buffer for a vector of up to n characters.
int reserveVector(int n)
{
    ReaderState& s = rs();
    if (n < 0)
        n = 0;
    if (n > kMaxVectorLength)
        return report_out_of_memory();
    // A first vector of 100 characters needs 600, so the floor of 3025 applies. Later calls raise
    // the recorded size or leave it, but do not lower it.
    const std::size_t need = static_cast<std::size_t>(n) + 500;
    if (s.vectorCapacity == 0)
        s.vectorCapacity = std::max<std::size_t>(3025, need);
    else if (need > s.vectorCapacity)
        s.vectorCapacity = need;
    s.vector.reserve(s.vectorCapacity);
    return 0;
}

// Cuts `w` at its first ")"; true when there was one.
bool cutAtClose(std::string_view& w)
{
    const std::size_t at = w.find(')');
    if (at == std::string_view::npos)
        return false;
    w = w.substr(0, at);
    return true;
}

} // namespace

// Works in place: D and L become 0, H and U become 1, and X and N become the don't-care character.
// With allowX, "hl0x" gives "100X", or "1001" when dont_care_drive is 1. On error 173 the
// characters before the bad one are already converted.
int normalise_vector_values(bool allowX)
{
    std::string& v = rs().vector;
    const char dontCare = g_options.dont_care_drive == 1 ? '1' : 'X';
    for (char& c : v) {
        switch (upper(c)) {
        case '0':
        case 'D':
        case 'L': c = '0'; break;
        case '1':
        case 'H':
        case 'U': c = '1'; break;
        case 'X':
        case 'N':
            if (!allowX)
                return report_error(current_line(), 173);
            c = dontCare;
            break;
        default: return report_error(current_line(), 173);
        }
    }
    return 0;
}

// The vector may be spread over blanks and lines: "(01 10)" and "( 0110 )" both give "0110" with
// length 4, and "()" gives length 0. `length` is set only once the closing bracket was found, and
// stays 0 on earlier errors. Text that follows ")" in the same word is dropped.
int read_bracketed_vector(std::FILE* file, int maxLength, bool allowX, int& length)
{
    ReaderState& s = rs();
    length = 0;
    if (const int rc = reserveVector(maxLength))
        return rc;
    const std::size_t limit = static_cast<std::size_t>(std::max(maxLength, 0));
    s.vector.clear();

    if (const int rc = read_word(file))
        return rc;
    std::string_view w = s.word;
    if (w.empty() || w.front() != '(')
        return report_error(current_line(), 153);
    if (w.size() == 1) {
        // `w` views the shared word, so it has to be set again after each read.
        if (const int rc = read_word(file))
            return rc;
        w = s.word;
    } else {
        w.remove_prefix(1);
    }
    bool closed = cutAtClose(w);
    // Checked before the text is stored. A first part that is too long reports 116 as well as 110;
    // later parts that pass the limit report 110 alone.
    if (w.size() > limit) {
        report_error(current_line(), 116);
        return report_error(current_line(), 110);
    }
    s.vector.assign(w);
    while (!closed) {
        if (const int rc = read_word(file))
            return rc;
        w = s.word;
        if (!w.empty() && w.front() == ')')
            break;
        closed = cutAtClose(w);
        s.vector.append(w);
        if (s.vector.size() > limit)
            return report_error(current_line(), 110);
    }
    length = static_cast<int>(s.vector.size());
    return normalise_vector_values(allowX);
}

// Reads on to the first word that holds ")", without checking the characters between or touching
// the vector buffer. If the bracket never closes, the end-of-file status comes back.
int skip_bracketed_value(std::FILE* file)
{
    if (const int rc = read_word(file))
        return rc;
    const std::string& w = rs().word;
    if (w.empty() || w.front() != '(')
        return report_error(current_line(), 153);
    while (rs().word.find(')') == std::string::npos)
        if (const int rc = read_word(file))
            return rc;
    return 0;
}

// A view into the shared buffer, good until the next bracketed vector is read or the buffer is set
// or released.
std::string_view vector_buffer()
{
    return rs().vector;
}

std::size_t vector_buffer_capacity()
{
    return rs().vectorCapacity;
}

// The swap gives the memory back, which clear() need not do. The recorded capacity goes to 0 so
// that the next vector is sized afresh.
void release_vector_buffer()
{
    std::string().swap(rs().vector);
    rs().vectorCapacity = 0;
}

void set_vector_buffer(std::string_view text)
{
    rs().vector.assign(text);
}

// ---- Numbers -----------------------------------------------------------------------------------------

namespace {

// Digits from `p`; saturates. `digits` receives how many were read.
long long parseDigits(std::string_view w, std::size_t& p, std::size_t& digits)
{
    long long v = 0;
    digits = 0;
    while (p < w.size() && w[p] >= '0' && w[p] <= '9') {
        // Once the value is past INT_MAX + 1 it stops growing but the digits are still consumed.
        // For "99999999999" it stays at 9999999999 after ten digits, so `v` cannot overflow and
        // the strict caller can still see that the whole word was digits.
        if (v <= static_cast<long long>(INT_MAX) + 1)
            v = v * 10 + (w[p] - '0');
        ++p;
        ++digits;
    }
    return v;
}

int saturate(long long v, bool negative)
{
    // The negative side reaches one further: 2147483648 with a minus is exactly INT_MIN, while
    // without it the result is INT_MAX.
    if (negative)
        return v > static_cast<long long>(INT_MAX) + 1 ? INT_MIN : static_cast<int>(-v);
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

} // namespace

// Lenient: reads a sign and the leading digits and ignores the rest. "12ab" gives 12, and "ab",
// "-" or an empty word give 0.
int word_to_int(std::string_view w)
{
    std::size_t p = 0;
    bool negative = false;
    if (p < w.size() && (w[p] == '+' || w[p] == '-'))
        negative = w[p++] == '-';
    std::size_t digits = 0;
    const long long v = parseDigits(w, p, digits);
    return saturate(v, negative);
}

// The whole word must be a number with at least one digit, so "12ab" and "+" fail. `value` is
// written only on success.
bool word_to_int_strict(std::string_view w, int& value)
{
    std::size_t p = 0;
    bool negative = false;
    if (p < w.size() && (w[p] == '+' || w[p] == '-'))
        negative = w[p++] == '-';
    std::size_t digits = 0;
    const long long v = parseDigits(w, p, digits);
    if (digits == 0 || p != w.size())
        return false;
    value = saturate(v, negative);
    return true;
}

} // namespace quorvel
