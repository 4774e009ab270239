// The report's own SVF reader.
#include "svflisting.h"

#include <cctype>
#include <cstring>

namespace imbrel {

// Reads an SVF file line by line and turns it into events: shift, PIO and ACTION statements, and
// the remaining text as written. next() scans the loaded line from the current column and hands a
// recognised keyword to a parser, which pulls tokens and may load further lines up to the closing
// semicolon. The methods share the loaded line, its column and a few marks per line; a line is
// used up once lineLoaded_ is false. Shift values stay in one record per kind, so a caller reads
// them before asking for the next event. open() must succeed before next() is called.
const char *const kShiftNames[kShiftKinds] = {"SDR", "SIR", "HDR", "TDR", "HIR", "TIR"};

namespace {

// The longest line the player accepts, without its line end.
constexpr size_t kMaxListingLine = 500;

// Line feeds are missing here because readLine() cuts them off. A carriage return counts as blank
// since readLine() removes just one, at the end of the line.
bool isListingBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

bool isWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool equalNoCase(const std::string &a, const char *b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

enum Keyword { kwNone = -1, kwPio = kShiftKinds, kwPiomap, kwAction };

// Compares whole words, so "SDRX" is other text. The index of a shift name equals its ShiftKind,
// which next() relies on when it casts the result; the further keywords are numbered from
// kShiftKinds on to stay clear of them.
int classify(const std::string &word)
{
    for (int k = 0; k < kShiftKinds; ++k)
        if (equalNoCase(word, kShiftNames[k]))
            return k;
    if (equalNoCase(word, "PIO"))
        return kwPio;
    if (equalNoCase(word, "PIOMAP"))
        return kwPiomap;
    if (equalNoCase(word, "ACTION"))
        return kwAction;
    return kwNone;
}

// The column must lie inside the line. A single slash is no comment.
bool commentAt(const std::string &line, size_t col)
{
    return line[col] == '!' || line.compare(col, 2, "//") == 0;
}

// Both forms also satisfy commentAt(), so callers have to ask this one first; otherwise the
// statement behind "!//" would be dropped as a comment.
bool prefixAt(const std::string &line, size_t col)
{
    return line.compare(col, 3, "!//") == 0 || line.compare(col, 3, "//!") == 0;
}

} // namespace

SvfLister::SvfLister(Messenger &messenger, std::string name, std::function<int(long)> poll)
    : msg_(messenger), name_(std::move(name)), poll_(std::move(poll))
{
}

SvfLister::~SvfLister()
{
    if (file_)
        std::fclose(file_);
}

int SvfLister::open()
{
    // A folder opens for reading on this system but holds no SVF text.
    file_ = openInput(name_, false);
    if (!file_) {
        msg_.error("%s: \"%s\" %s", kLibraryName, name_.c_str(), errorText(kFileOpen));
        return kFileOpen;
    }
    return kOk;
}

// The number is that of the last line counted, so an unexpected end of file is reported at the
// file's last line.
int SvfLister::error(int code)
{
    msg_.error("%s: %s %s at line %ld", kLibraryName, name_.c_str(), errorText(code), lineNo_);
    return code;
}

// Loads the next line and resets the marks kept per line. The end of the file comes back as kOk
// with eof set, because only the caller knows whether a statement is still open: next() ends
// normally there, token() and readValue() report an error.
int SvfLister::readLine(bool &eof)
{
    eof = false;
    lineLoaded_ = false;
    if (atEof_) {
        eof = true;
        return kOk;
    }
    line_.clear();
    int c;
    bool any = false;
    while ((c = getc_unlocked(file_)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        // Up to 501 characters are stored, so that 500 characters and a carriage return still fit.
        // The exact limit is tested again below, once the carriage return is gone: 501 characters
        // without one are refused there.
        if (line_.size() > kMaxListingLine) { // longer than any line with a CR LF end: stop reading it
            ++lineNo_;
            return error(kLineLength);
        }
        line_.push_back(static_cast<char>(c));
    }
    if (c == EOF && std::ferror(file_)) {
        // A failed read is no end of the file: the listing would stop short without a word.
        const int reason = errno;
        // The failed line has not been counted yet, hence the 1 added to the number.
        msg_.error("%s: %s %s at line %ld; %s", kLibraryName, name_.c_str(), errorText(kFileRead), lineNo_ + 1,
                   std::strerror(reason));
        return kFileRead;
    }
    // A last line without a line feed has set the flag and is still delivered; the end is told by
    // the call after it.
    if (!any) {
        atEof_ = true;
        eof = true;
        return kOk;
    }
    if (!line_.empty() && line_.back() == '\r')
        line_.pop_back();
    ++lineNo_;
    if (line_.size() > kMaxListingLine)
        return error(kLineLength);
    col_ = 0;
    lineLoaded_ = true;
    segStart_ = prefixStart_ = std::string::npos;
    lineHadContent_ = false;
    afterStatement_ = false;
    // The line is fully set up before the callback sees its number. A nonzero answer travels up
    // through the parsers and out of next().
    if (poll_)
        if (int code = poll_(lineNo_))
            return code;
    return kOk;
}

// A token inside a statement: "(", ")", ";" or a word; comments are skipped, lines are crossed.
int SvfLister::token(std::string &text)
{
    for (;;) {
        if (!lineLoaded_) {
            bool eof;
            if (int code = readLine(eof))
                return code;
            if (eof)
                return error(kUnexpectedEof);
            lineHadContent_ = true; // the line continues a statement
        }
        while (col_ < line_.size() && isListingBlank(line_[col_]))
            ++col_;
        if (col_ >= line_.size()) {
            lineLoaded_ = false;
            continue;
        }
        // The three characters are stepped over and the rest of the line is still read, so a
        // statement may continue on lines that each begin with "!//".
        if (prefixAt(line_, col_)) {
            col_ += 3;
            continue;
        }
        if (commentAt(line_, col_)) {
            lineLoaded_ = false;
            continue;
        }
        const char c = line_[col_];
        if (c == '(' || c == ')' || c == ';') {
            text.assign(1, c);
            ++col_;
            return kOk;
        }
        // Brackets and semicolons end a word without a blank, so "TDI(00);" gives "TDI", "(", "00"
        // when read as tokens, ")" and ";". Comment marks are looked for only where a token
        // starts.
        const size_t start = col_;
        while (col_ < line_.size() && !isListingBlank(line_[col_]) && line_[col_] != '(' && line_[col_] != ')' &&
               line_[col_] != ';')
            ++col_;
        text = line_.substr(start, col_ - start);
        return kOk;
    }
}

// The characters of a bracketed value up to ")", which may span lines: hexadecimal digits, or
// with pio the pattern characters; upper case.
int SvfLister::readValue(std::string &text, bool pio)
{
    text.clear();
    for (;;) {
        if (!lineLoaded_) {
            bool eof;
            if (int code = readLine(eof))
                return code;
            if (eof)
                return error(kUnexpectedEof);
            lineHadContent_ = true;
        }
        while (col_ < line_.size()) {
            // Comments stand inside a value as anywhere in a statement.
            if (prefixAt(line_, col_)) {
                col_ += 3;
                continue;
            }
            if (commentAt(line_, col_))
                break;
            const char c = line_[col_++];
            if (isListingBlank(c))
                continue;
            if (c == ')')
                return kOk;
            const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // strchr() also finds the terminating zero of its string, so a zero byte in the file
            // would pass as a pattern character without the second test.
            const bool ok = pio ? std::strchr("DHLUXZ", u) != nullptr && u != '\0'
                                : std::isxdigit(static_cast<unsigned char>(c)) != 0;
            if (!ok)
                return error(kSyntax);
            text.push_back(u);
        }
        lineLoaded_ = false;
    }
}

int SvfLister::parseShift(ShiftKind kind, SvfEvent &event)
{
    std::string t;
    if (int code = token(t))
        return code;
    long length = 0;
    if (t.empty() || t.size() > 10)
        return error(kSyntax);
    for (char c : t) {
        if (c < '0' || c > '9')
            return error(kSyntax);
        length = length * 10 + (c - '0');
    }
    if (length > 0x7FFFFFFFL)
        return error(kSyntax);

    // Values are gathered here first, so a statement with a syntax error leaves the stored record
    // as it was. A name given twice keeps its last value.
    HexValue given[4]; // TDI, TDO, MASK, SMASK
    static const char *const names[4] = {"TDI", "TDO", "MASK", "SMASK"};
    for (;;) {
        if (int code = token(t))
            return code;
        if (t == ";")
            break;
        int which = -1;
        for (int k = 0; k < 4; ++k)
            if (equalNoCase(t, names[k]))
                which = k;
        if (which < 0)
            return error(kSyntax);
        if (int code = token(t))
            return code;
        if (t != "(")
            return error(kSyntax);
        std::string digits;
        if (int code = readValue(digits, false))
            return code;
        if (digits.empty() && length > 0)
            return error(kSyntax); // "()" is no value (the player refuses it too)
        // A value of zeros only becomes an empty string but stays marked as defined, which keeps
        // it apart from a value that was not given. Dropping the zeros before the length test lets
        // "00FF" pass for 8 bits: two digits remain, and (8 + 3) / 4 allows two.
        const size_t nz = digits.find_first_not_of('0');
        digits.erase(0, nz == std::string::npos ? digits.size() : nz);
        if (length == 0)
            digits.clear(); // a length of 0 shifts nothing: its digits are ignored, as the player does
        else if (digits.size() > static_cast<size_t>((length + 3) / 4))
            return error(kDataLength);
        given[which].defined = true;
        given[which].digits = std::move(digits);
    }

    // Values carry over between statements of one kind as long as the length stays the same. After
    // "SDR 8 ... MASK (0F)", a further SDR 8 without MASK still has 0F, while an SDR 16 starts
    // from an empty record.
    ShiftRecord &r = records_[kind];
    if (r.length != length)
        r = ShiftRecord{};
    r.length = length;
    // TDO is the statement's own, for headers and trailers too (the player compares a header's
    // TDO only while the header statement that gave it stands); SDR and SIR forget TDI as well.
    r.tdo = HexValue{};
    if (kind == kSdr || kind == kSir)
        r.tdi = HexValue{};
    HexValue *slots[4] = {&r.tdi, &r.tdo, &r.mask, &r.smask};
    for (int k = 0; k < 4; ++k)
        if (given[k].defined)
            *slots[k] = std::move(given[k]);
    event.type = SvfEvent::Shift;
    event.kind = kind;
    return kOk;
}

int SvfLister::parsePio(SvfEvent &event)
{
    std::string t;
    if (int code = token(t))
        return code;
    if (t != "(")
        return error(kSyntax);
    if (int code = readValue(event.text, true))
        return code;
    if (int code = token(t))
        return code;
    if (t != ";")
        return error(kSyntax);
    event.type = SvfEvent::Pio;
    return kOk;
}

int SvfLister::parseAction(size_t start, SvfEvent &event)
{
    // token() may load another line to find the name, and then the start column no longer belongs
    // to the text in line_. In that case the text is rebuilt from the keyword and the name.
    const long keywordLine = lineNo_;
    std::string name;
    if (int code = token(name))
        return code;
    int action = 0;
    for (int a = 1; a <= 9; ++a) {
        static const char *const names[] = {"", "USERCODE", "READBACK", "ERASE", "BLANKCHECK", "PROGRAM",
                                            "VERIFY", "SECURITY", "FINISH", "SYSTEM"};
        if (equalNoCase(name, names[a]))
            action = a;
    }
    if (action == 0)
        return error(kSyntax);
    // The statement as written up to the action name.
    event.text = lineNo_ == keywordLine ? line_.substr(start, col_ - start) : "ACTION " + name;
    std::string t;
    if (int code = token(t))
        return code;
    if (t != ";")
        return error(kSyntax);
    event.type = SvfEvent::Action;
    event.action = action;
    return kOk;
}

// Consumes the statement up to its semicolon without an event; going through token() keeps a
// semicolon inside a comment from ending it.
int SvfLister::skipPiomap()
{
    std::string t;
    do {
        if (int code = token(t))
            return code;
    } while (t != ";");
    return kOk;
}

int SvfLister::next(SvfEvent &event)
{
    for (;;) {
        if (!lineLoaded_) {
            bool eof;
            if (int code = readLine(eof))
                return code;
            if (eof)
                return kEnd;
        }
        while (col_ < line_.size() && isListingBlank(line_[col_]))
            ++col_;
        if (col_ >= line_.size()) {
            lineLoaded_ = false;
            // Without this, a line holding just the prefix would vanish from the listing, since it
            // counts as having content.
            if (segStart_ == std::string::npos && prefixStart_ != std::string::npos)
                segStart_ = prefixStart_; // a lone "!//" or "//!"
            if (segStart_ != std::string::npos) {
                event = SvfEvent{SvfEvent::Other, lineNo_, line_.substr(segStart_)};
                return kOk;
            }
            if (!lineHadContent_) { // an empty line is other text too
                event = SvfEvent{SvfEvent::Other, lineNo_, line_};
                return kOk;
            }
            continue;
        }
        lineHadContent_ = true;
        const size_t p = col_;
        // The first prefix is remembered, not yet listed: it belongs to the other text if such
        // text follows, and is dropped if a listed statement follows.
        if (prefixAt(line_, p)) {
            if (prefixStart_ == std::string::npos)
                prefixStart_ = p;
            col_ = p + 3;
            continue;
        }
        if (commentAt(line_, p)) {
            if (segStart_ == std::string::npos) {
                if (afterStatement_ && prefixStart_ == std::string::npos) {
                    col_ = line_.size(); // a comment behind a statement is not listed
                    continue;
                }
                segStart_ = prefixStart_ != std::string::npos ? prefixStart_ : p;
            }
            // Once other text has begun, a comment behind it is part of it: the end-of-line branch
            // lists everything from segStart_ on, so "ENDDR IDLE; ! note" appears whole.
            col_ = line_.size();
            continue;
        }
        size_t e = p;
        while (e < line_.size() && isWordChar(line_[e]))
            ++e;
        const int kw = classify(line_.substr(p, e - p));
        if (kw != kwNone) {
            if (segStart_ != std::string::npos) {
                // List the other text before the statement first.
                const size_t end = prefixStart_ != std::string::npos ? prefixStart_ : p;
                // For "ENDDR IDLE; !// SDR 8 ..." the text stops at the prefix and gives "ENDDR
                // IDLE;". The column is left on the keyword, so the next call finds SDR again, now
                // with no text pending, and parses it.
                std::string text = line_.substr(segStart_, end - segStart_);
                while (!text.empty() && isListingBlank(text.back()))
                    text.pop_back();
                segStart_ = std::string::npos;
                prefixStart_ = std::string::npos;
                col_ = p;
                event = SvfEvent{SvfEvent::Other, lineNo_, std::move(text)};
                return kOk;
            }
            prefixStart_ = std::string::npos;
            col_ = e;
            event = SvfEvent{};
            // Taken before parsing, so a statement spread over several lines carries the line of
            // its keyword.
            event.line = lineNo_;
            int code;
            if (kw < kShiftKinds)
                code = parseShift(static_cast<ShiftKind>(kw), event);
            else if (kw == kwPio)
                code = parsePio(event);
            else if (kw == kwAction)
                code = parseAction(p, event);
            else
                code = skipPiomap();
            if (code)
                return code;
            // Set after the parser, because each line it loads clears the mark. It thus describes
            // the line on which the statement ended, where a trailing comment is to be left out.
            afterStatement_ = true;
            if (kw == kwPiomap)
                continue;
            return kOk;
        }
        // Other text: up to its ";" or a comment on this line.
        if (segStart_ == std::string::npos)
            segStart_ = prefixStart_ != std::string::npos ? prefixStart_ : p;
        // The prefix is now covered by segStart_. Clearing it lets a later prefix on the same line
        // mark its own place, where the text before a statement is cut.
        prefixStart_ = std::string::npos;
        col_ = e > p ? e : p + 1;
        // Stopping at the semicolon gives the outer loop a chance to find a listed statement
        // further along the same line.
        while (col_ < line_.size()) {
            if (line_[col_] == ';') {
                ++col_;
                break;
            }
            if (commentAt(line_, col_))
                break;
            ++col_;
        }
    }
}

} // namespace imbrel
