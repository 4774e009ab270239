// OPT creator. Reads a SENTHIK file with a reader of its own that checks the whole structure of the
// file but keeps only the nets and their access entries, sorts the parallel pins and writes them in
// probe groups to an OPT file and, when asked, as test points to a TPL file.

#include "jorvel.h"

#include <qvplatform/writefile.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr const char *kFileKind = "SENTHIK";
// A configuration's place in the list is also its bit in Reader::useConfigs_, so this limit may
// not go above the 32 bits of that word. At 30, bits 0 to 29 are in use.
constexpr int kMaxConfigs = 30;

// ---- messages ------------------------------------------------------------------------------

class Reporter {
public:
    // The context is borrowed and must outlive the reporter. It may be null, in which case send
    // drops each message.
    explicit Reporter(EngineContext *context) : context_(context) {}

    // Level 1, so at verbosity 0 a failed run shows in the result code alone.
    void error(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        send(EngineMessage_Error, 1, format, args);
        va_end(args);
    }
    void warning(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        send(EngineMessage_Warning, 2, format, args);
        va_end(args);
    }
    // Shares level 2 with the warnings: a caller that wants warnings gets the progress lines too,
    // told apart by their kind.
    void note(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        send(EngineMessage_Log, 2, format, args);
        va_end(args);
    }

private:
    // Messages carry number 0 and value 0 and are never counted; a text that does not fit the
    // buffer is cut so that it ends in "...".
    void send(int32_t kind, int32_t level, const char *format, va_list args)
    {
        if (!context_ || !context_->messageCallback || context_->verbosity < level)
            return;
        char text[EngineMessage_TextSize];
        // vsnprintf returns the length the whole text needs. In the 1024-byte buffer a length of
        // 1023 still fits; from 1024 on, the dots and their NUL overwrite bytes 1020 to 1023, so
        // 1020 characters of the message remain.
        int length = vsnprintf(text, sizeof text, format, args);
        if (length < 0)
            text[0] = '\0';
        else if (length >= static_cast<int>(sizeof text))
            std::memcpy(text + sizeof text - 4, "...", 4);
        // The text lies on this function's stack, so the callback has to copy what it wants to
        // keep.
        EngineMessage message = {kind, level, 0, text, 0};
        context_->messageCallback(context_->messageUserData, &message);
    }

    EngineContext *context_;
};

// ---- the file's contents as far as the creator keeps them ------------------------------------

struct AccessPoint {
    size_t net;          // index into the nets, in access-table order
    char kind = 0;       // R, I, W, O or B
    std::string channel; // PAR entries
    std::string pin;     // PAR entries
    bool parallel = false;
    size_t order = 0; // file order, for a stable sort
};

struct Net {
    std::string name;
    std::string useCharacters; // each character once, in order of first appearance
};

struct Token {
    std::string text;
    // The line on which the token's first character stands, not the one the reader has reached
    // since.
    int line = 1;
    bool end = false; // end of file: the text is empty
};

// ---- the reader ------------------------------------------------------------------------------

class Reader {
public:
    // Borrows the file without closing it. An object serves for one file, because the line number,
    // configurations and nets build up during the read.
    Reader(FILE *file, Reporter &reporter) : file_(file), report_(reporter) {}

    bool read();

    // Both are filled as the access table is read. After a failed read they may hold part of it,
    // and createOpt takes them only when read returns true.
    std::vector<Net> nets;
    std::vector<AccessPoint> points;

private:
    // Tokens.
    bool next(Token &token);
    // There is room for one token. A second push before the next call of next would lose the
    // first, so a method pushes back at most the one token it read too far.
    void pushBack(const Token &token)
    {
        pushed_ = token;
        hasPushed_ = true;
    }
    int getChar()
    {
        int c = std::getc(file_);
        // Counted as soon as the newline is read, so line_ is the line of the next character to
        // come.
        if (c == '\n')
            ++line_;
        return c;
    }
    void ungetChar(int c)
    {
        if (c == EOF)
            return;
        // Takes back the count made by getChar. Without it a token that ends at a line break would
        // leave line_ one too high, and readAccessTable could not tell whether the next word is on
        // the same line.
        if (c == '\n')
            --line_;
        std::ungetc(c, file_);
    }

    // Expectations. A failed one reports KE00 and returns false.
    bool expect(const char *keyword, bool sectionKeyword = false);
    // Reads a token where the file may not end: the end reports KE00 for `expected`.
    bool nextBefore(Token &token, const char *expected);
    // An optional "keyword value" pair: when the token is the keyword, its value is passed over
    // and the token after it read in its place.
    bool skipOptional(Token &token, const char *keyword);
    // The value after a keyword, with or without "=" between them (the compilers read both).
    bool valueAfterKeyword(Token &value);
    // Reads the token after a section: when it is not `keyword` (another section of the same
    // kind) it is pushed back and `more` is false.
    bool another(const char *keyword, bool &more);
    void keywordExpected(const char *expected, const Token &found, bool sectionKeyword = false);
    bool readVector(Token &first, std::string &vector, bool &complete);

    bool readHeader();
    bool readConfigs();
    bool readSerialChannel();
    bool readAccessDescription();
    bool readAccessTable();
    bool readData();
    bool readDataBlock();
    bool skipVectorSync(Token &token, bool &skipped);
    bool readPatternLine(const Token &number, int config);

    // Counts from 1 so that 0 can mean unknown. Callers subtract 1 to get the index into configs_
    // or the bit in useConfigs_. Names are compared with regard to case, unlike keywords.
    int configIndex(const std::string &name) const
    {
        for (size_t i = 0; i < configs_.size(); ++i)
            if (configs_[i] == name)
                return static_cast<int>(i) + 1;
        return 0;
    }

    FILE *file_;
    Reporter &report_;
    int line_ = 1;
    Token pushed_;
    bool hasPushed_ = false;
    // Set when next has already reported a broken quoted token, so that readSerialChannel does not
    // add a second error for the same spot.
    bool tokenFailed_ = false;
    std::vector<std::string> configs_;
    // For each byte value the configurations that the USE character belongs to, one bit each (bit
    // 0 the first); a character may serve several configurations, as the compilers read it.
    std::uint32_t useConfigs_[256] = {};
    // The number given to the last net written as "*".
    int controlCells_ = 0;
};

// Goes through unsigned char because toupper is not defined for negative values, which bytes above
// 127 have where char is signed.
bool equalNoCase(const std::string &a, const char *b)
{
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool endsWithNoCase(const std::string &a, const char *suffix)
{
    size_t n = std::strlen(suffix);
    // The size test comes first: without it the subtraction would wrap for a text shorter than the
    // suffix.
    return a.size() >= n && equalNoCase(a.substr(a.size() - n), suffix);
}

// An end token matches no keyword. Quotes are gone by the time a token gets here, so a quoted word
// matches like a plain one.
bool isKeyword(const Token &token, const char *keyword)
{
    return !token.end && equalNoCase(token.text, keyword);
}

// Digits only: a sign, a point or an empty text fails. The value is not converted, so its size
// does not matter.
bool isNumber(const std::string &text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool Reader::next(Token &token)
{
    if (hasPushed_) {
        hasPushed_ = false;
        token = pushed_;
        return true;
    }
    token = Token();
    int c = getChar();
    // Passes over white space and comments in turn until neither is left. A "!" starts a comment
    // only where a token could begin; inside a word it is an ordinary character.
    for (;;) {
        while (c != EOF && std::isspace(static_cast<unsigned char>(c)))
            c = getChar();
        if (c != '!')
            break;
        while (c != EOF && c != '\n')
            c = getChar();
    }
    // Taken here, after the skipping and before the token's own characters are read.
    token.line = line_;
    if (c == EOF) {
        token.end = true;
        return true;
    }
    // A quoted token may hold spaces, ";" and "!", and may be empty without being the end of the
    // file.
    if (c == '"') {
        c = getChar();
        if (c == EOF) {
            report_.error(" Error #GT02 : unexpected end of file on line %d of %s file", line_, kFileKind);
            tokenFailed_ = true;
            return false;
        }
        while (c != EOF && c != '"') {
            if (c == '\n') {
                // getChar has counted the newline already, so the line the token was left open on
                // is line_ - 1.
                report_.error(" Error #GT04 : new line in quoted token on line %d of %s file", line_ - 1, kFileKind);
                tokenFailed_ = true;
                return false;
            }
            token.text.push_back(static_cast<char>(c));
            c = getChar();
        }
        return true;
    }
    // The first character is taken whatever it is, which is how ";" becomes a token of its own.
    // After it a word ends before white space or ";", so "12;" gives "12" and then ";". An "="
    // does not end a word: it counts as a separate token only with space around it.
    token.text.push_back(static_cast<char>(c));
    for (c = getChar(); c != EOF && !std::isspace(static_cast<unsigned char>(c)) && c != ';'; c = getChar())
        token.text.push_back(static_cast<char>(c));
    ungetChar(c);
    return true;
}

void Reader::keywordExpected(const char *expected, const Token &found, bool sectionKeyword)
{
    // The section flag changes nothing but the wording for the end of the file.
    const char *foundText = found.end ? (sectionKeyword ? "end of file" : "end_of_file") : found.text.c_str();
    report_.error(" Error #KE00 : keyword %s expected - found %s on line %d of %s file", expected, foundText,
                  found.line, kFileKind);
}

bool Reader::expect(const char *keyword, bool sectionKeyword)
{
    Token token;
    if (!next(token))
        return false;
    if (isKeyword(token, keyword))
        return true;
    keywordExpected(keyword, token, sectionKeyword);
    return false;
}

bool Reader::nextBefore(Token &token, const char *expected)
{
    if (!next(token))
        return false;
    if (!token.end)
        return true;
    keywordExpected(expected, token);
    return false;
}

bool Reader::valueAfterKeyword(Token &value)
{
    if (!next(value))
        return false;
    // Only one "=" is passed over; what follows it is the value even if it is another "=".
    if (!value.end && value.text == "=")
        return next(value);
    return true;
}

bool Reader::skipOptional(Token &token, const char *keyword)
{
    if (!isKeyword(token, keyword))
        return true;
    // The first read takes the value, the second the token after it. With REVISION, 3, TEST the
    // token goes in as REVISION and comes out as TEST, ready for the next optional keyword to be
    // tried.
    return next(token) && next(token);
}

bool Reader::another(const char *keyword, bool &more)
{
    Token token;
    if (!next(token))
        return false;
    // The keyword itself is used up when it matches, so the caller continues with what comes after
    // it. Otherwise the token stays for the next section's expect.
    more = isKeyword(token, keyword);
    if (!more)
        pushBack(token);
    return true;
}

// Joins the tokens of a vector, from the given token that starts with "(" to the first one that
// ends with ")"; complete tells whether such a token was found before the end of the file.
bool Reader::readVector(Token &first, std::string &vector, bool &complete)
{
    // The pieces are joined without a space: "(10" followed by "11)" becomes "(1011)". A first
    // token that already ends with ")" is the whole vector, and nothing more is read.
    vector = first.text;
    Token token = first;
    while (!(!token.text.empty() && token.text.back() == ')')) {
        if (!next(token))
            return false;
        if (token.end) {
            // Not an error here, because the callers have their own messages for an unclosed
            // vector.
            complete = false;
            return true;
        }
        vector += token.text;
    }
    complete = true;
    return true;
}

bool Reader::readHeader()
{
    Token token;
    // After SYNTAX_VERSION and DESIGN with a value each, the last read fetches one token ahead,
    // which the optional keywords below are tried on.
    if (!expect("SYNTAX_VERSION") || !next(token) || !expect("DESIGN") || !next(token) || !next(token))
        return false;
    if (!skipOptional(token, "REVISION") || !skipOptional(token, "SERIAL_ID"))
        return false;
    if (!isKeyword(token, "TEST")) {
        report_.error(" Error #RH00 : keyword TEST expected - found %s on line %d of %s file",
                      token.end ? "end_of_file" : token.text.c_str(), token.line, kFileKind);
        return false;
    }
    if (!next(token)) // the test kind: any word
        return false;
    if (!next(token))
        return false;
    // FATAL_TEST is optional and may be dropped; any other word belongs to the CONFIG section and
    // goes back.
    if (!isKeyword(token, "FATAL_TEST"))
        pushBack(token);
    return true;
}

// Checks a serial channel from its TAP name through END_CHANNEL and keeps nothing of it. From the
// TIMING test on, token is always one ahead: each optional part leaves the token after it there,
// and the loop starts with it.
bool Reader::readSerialChannel()
{
    Token token;
    if (!next(token))
        return false;
    // Compared with regard to case, unlike the keywords. Shorter words simply differ, so the
    // substr below starts at most at the end of the text.
    if (token.end || token.text.compare(0, 3, "TAP") != 0) {
        report_.error(" Error #RC02 : keyword TAP expected on line %d of %s file", token.line, kFileKind);
        return false;
    }
    // "TAP1" passes; "TAP" alone leaves an empty text, which is not a number.
    if (!isNumber(token.text.substr(3))) {
        report_.error(" Error #RC03 : TAP<n> expected on line %d of %s file", token.line, kFileKind);
        return false;
    }
    if (!next(token))
        return false;
    if (isKeyword(token, "TIMING")) {
        if (!valueAfterKeyword(token) || !next(token))
            return false;
    }
    if (!skipOptional(token, "TMS_HEADER") || !skipOptional(token, "TMS_TRAILER"))
        return false;
    // Entries of two words and a vector until END_CHANNEL.
    for (;;) {
        if (token.end) {
            keywordExpected("END_CHANNEL", token);
            return false;
        }
        if (equalNoCase(token.text, "END_CHANNEL"))
            return true;
        Token second, vectorStart;
        if (!next(second) || !next(vectorStart))
            return false;
        std::string vector;
        bool complete = false;
        // The order matters: the vector is read only once its start is known to be "(", and
        // complete is looked at only after readVector has set it.
        if (vectorStart.end || vectorStart.text[0] != '(' || !readVector(vectorStart, vector, complete) || !complete) {
            // A false result may come from next, which has then reported the cause itself.
            if (!tokenFailed_)
                report_.error(" Error #RC07 : IC %s <DREG_background_values> not enclosed by '(' and ')' on line %d of %s file",
                              "IcName", line_, kFileKind);
            return false;
        }
        if (!next(token))
            return false;
    }
}

// Reads one or more CONFIG sections and records their names. The order of the names fixes each
// configuration's number, which the access description and the patterns refer to later.
bool Reader::readConfigs()
{
    if (!expect("CONFIG", true))
        return false;
    report_.note("Reading configs");
    for (;;) {
        // Tested before the name is read, so the 30th configuration is accepted and the word
        // CONFIG for a 31st brings the error.
        if (static_cast<int>(configs_.size()) >= kMaxConfigs) {
            report_.error(" Error #EX00 : maximum %ld of constant %s exceeded on line %d of %s file",
                          static_cast<long>(kMaxConfigs), "MAX_CONFIG", line_, kFileKind);
            return false;
        }
        Token name;
        if (!nextBefore(name, "CONFIG name"))
            return false;
        if (configIndex(name.text)) {
            report_.error(" Error #RC01 : redefinition of CONFIG %s on line %d of %s file", name.text.c_str(), name.line,
                          kFileKind);
            return false;
        }
        configs_.push_back(name.text);
        Token value;
        if (!expect("FREQ") || !valueAfterKeyword(value))
            return false;
        for (;;) {
            Token token;
            if (!nextBefore(token, "END_CONFIG"))
                return false;
            if (equalNoCase(token.text, "END_CONFIG"))
                break;
            if (equalNoCase(token.text, "SERIAL_CHANNEL")) {
                if (!readSerialChannel())
                    return false;
            } else if (equalNoCase(token.text, "PARALLEL_CHANNEL")) {
                // The contents of a parallel channel are passed over word by word; the pins come
                // from the access table instead.
                do {
                    if (!nextBefore(token, "END_CHANNEL"))
                        return false;
                } while (!equalNoCase(token.text, "END_CHANNEL"));
            } else {
                // Reported and passed over; the read goes on.
                keywordExpected("SERIAL_CHANNEL, PARALLEL_CHANNEL or END_CONFIG", token);
            }
        }
        bool more = false;
        if (!another("CONFIG", more))
            return false;
        if (!more)
            return true;
    }
}

// Fills useConfigs_, which readPatternLine needs to accept a USE character, so this section must
// be read before the data. One description can hold several CONFIG parts, and several descriptions
// can follow each other.
bool Reader::readAccessDescription()
{
    if (!expect("ACCESS_DESCRIPTION", true))
        return false;
    report_.note("Reading access description");
    for (;;) {
        Token token;
        if (!next(token))
            return false;
        if (isKeyword(token, "END_DESCRIPTION")) {
            bool more = false;
            if (!another("ACCESS_DESCRIPTION", more))
                return false;
            if (!more)
                return true;
            // The keyword of the next description has been used up by another, so the loop goes on
            // with its first CONFIG.
            continue;
        }
        if (!isKeyword(token, "CONFIG")) {
            keywordExpected("CONFIG", token);
            return false;
        }
        Token name;
        if (!next(name))
            return false;
        int config = name.end ? 0 : configIndex(name.text);
        if (!config) {
            report_.error(" Error #AD00 : CONFIG %s unknown on line %d of %s file", name.text.c_str(), name.line, kFileKind);
            return false;
        }
        for (;;) {
            if (!next(token))
                return false;
            if (isKeyword(token, "END_CONFIG"))
                break;
            if (!isKeyword(token, "USE")) {
                keywordExpected("USE", token);
                return false;
            }
            Token use;
            if (!next(use))
                return false;
            // This also catches the end of the file, whose text is empty, and protects the index
            // below.
            if (use.text.size() != 1) {
                report_.error(" Error #AD01 : USE %s must be a single character on line %d of %s file",
                              use.end ? "end_of_file" : use.text.c_str(), use.line, kFileKind);
                return false;
            }
            unsigned char character = static_cast<unsigned char>(use.text[0]);
            // Configuration 1 gets bit 0. A character used in configurations 1 and 3 ends up with
            // the value 5; naming it twice within one configuration is the error below, while
            // sharing it between configurations is allowed.
            const std::uint32_t bit = 1u << (config - 1);
            if (useConfigs_[character] & bit) {
                report_.error(" Error #AD02 : USE %s already in use on line %d of %s file", use.text.c_str(), use.line,
                              kFileKind);
                return false;
            }
            useConfigs_[character] |= bit;
        }
    }
}

// Reads one entry per net: its name, then access entries until ";". Serial and parallel entries
// are both stored, and createOpt later picks those with parallel set. The order of the nets
// matters twice: pattern symbols are dealt out in it, and the OPT file is sorted by it.
bool Reader::readAccessTable()
{
    if (!expect("ACCESS_TABLE", true))
        return false;
    report_.note("Reading access points");
    for (;;) {
        Token name;
        if (!nextBefore(name, "END_TABLE"))
            return false;
        if (equalNoCase(name.text, "END_TABLE"))
            return true;
        Net net;
        // Control cells have no name in the file and get numbered ones, CONTROL_CELL_1,
        // CONTROL_CELL_2 and so on, in order of appearance.
        net.name = name.text == "*" ? "CONTROL_CELL_" + std::to_string(++controlCells_) : name.text;
        // Taken before the push, so it is the index the net is about to get. Access points keep
        // this index and not a pointer, which a growing vector would make invalid.
        const size_t netIndex = nets.size();
        nets.push_back(net);
        for (;;) {
            Token use;
            if (!nextBefore(use, ";"))
                return false;
            if (use.text == ";")
                break;
            std::string &set = nets[netIndex].useCharacters;
            // One word may list several characters: "ab" followed later by "b" leaves the set
            // "ab". Keeping each once lets the pattern check treat the set as a plain lookup.
            for (char c : use.text)
                if (set.find(c) == std::string::npos)
                    set.push_back(c);

            AccessPoint point;
            point.net = netIndex;
            point.order = points.size();
            Token access;
            if (!next(access))
                return false;
            // Three letters are compared, so TAP1 and TAP2 both count as serial access. The device
            // and cell are checked but not stored.
            if (!access.end && access.text.compare(0, 3, "TAP") == 0) {
                Token device, cell;
                if (!next(device) || !next(cell))
                    return false;
                if (!isNumber(cell.text)) {
                    report_.error(" Error #AT05 : NET %s IC %s illegal cell number %s on line %d of %s file",
                                  nets[netIndex].name.c_str(), device.text.c_str(), cell.text.c_str(), cell.line,
                                  kFileKind);
                    return false;
                }
            } else if (!access.end && access.text.compare(0, 3, "PAR") == 0) {
                Token channel, pin;
                if (!next(channel) || !next(pin))
                    return false;
                // The pin is the later of the two, so its line is the one to report.
                if (channel.end || pin.end) {
                    keywordExpected("PAR channel and pin", pin);
                    return false;
                }
                point.channel = channel.text;
                point.pin = pin.text;
                point.parallel = true;
            } else {
                keywordExpected("TAP? or PAR", access);
                return false;
            }
            Token kind;
            if (!next(kind))
                return false;
            if (kind.end || !std::strchr("RIWOB", kind.text[0])) {
                char expected[32];
                std::snprintf(expected, sizeof expected, "%c, %c, %c, %c or %c", 'R', 'W', 'B', 'I', 'O');
                keywordExpected(expected, kind);
                return false;
            }
            point.kind = kind.text[0];
            // The reader has put back the line break after the kind, so line_ is still the line
            // the kind stands on.
            const int kindLine = line_;
            Token extra;
            if (!next(extra))
                return false;
            // A further word counts as part of the entry only when it is on the same line. For "a
            // PAR P1 A12 B" with "b" starting the next line, "b" is pushed back and read as the
            // USE characters of the next entry; a word right after "B" would be dropped.
            if (extra.end || extra.text == ";" || extra.line != kindLine)
                pushBack(extra);
            points.push_back(point);
        }
    }
}

// Tries to read a V_SYNC statement that starts at token. With another token it returns true and
// leaves both token and file alone. After a statement read up to its ";" skipped is true and token
// is used up, so the caller must fetch a new one. False means that an error has been reported.
bool Reader::skipVectorSync(Token &token, bool &skipped)
{
    skipped = false;
    if (token.end || !(equalNoCase(token.text, "V_SYNC") || equalNoCase(token.text, "VECTOR_SYNCHRONIZATION")))
        return true;
    report_.warning(" Warning : VECTOR_SYNCHRONIZATION (V_SYNC) not supported");
    if (!next(token))
        return false;
    // Either OFF alone or any run of the three event words, including none; both ways leave token
    // on what must be the ";".
    if (isKeyword(token, "OFF")) {
        if (!next(token))
            return false;
    } else {
        while (!token.end && (equalNoCase(token.text, "CAPTURE") || equalNoCase(token.text, "UPDATE") ||
                              equalNoCase(token.text, "HOUSEKEEPING")))
            if (!next(token))
                return false;
    }
    if (token.end || token.text != ";") {
        report_.error(" Error #CK00 : V_SYNC: \";\" expected on line %d of %s file", token.line, kFileKind);
        return false;
    }
    skipped = true;
    return true;
}

bool Reader::readPatternLine(const Token &number, int config)
{
    // A pattern line starts with its number or, as the compilers read it, a label of its own
    // ("a1 USE a (100)"); a word that no USE follows is an unknown keyword.
    if (!isNumber(number.text)) {
        Token use;
        if (!next(use))
            return false;
        if (!isKeyword(use, "USE")) {
            report_.error(" Error #BA09 : unknown keyword %s on line %d of %s file", number.text.c_str(), number.line,
                          kFileKind);
            return false;
        }
    } else if (!expect("USE")) {
        return false;
    }
    Token use;
    if (!next(use))
        return false;
    // The 0 for a text of another length is a filler: the size test in the next line fails first,
    // so it never selects an entry.
    const unsigned char character = use.text.size() == 1 ? static_cast<unsigned char>(use.text[0]) : 0;
    if (use.text.size() != 1 || !useConfigs_[character]) {
        report_.error(" Error #BA10 : unknown USE %s on line %d of %s file", use.end ? "end_of_file" : use.text.c_str(),
                      use.line, kFileKind);
        return false;
    }
    // The test above asks whether any configuration knows the character, this one whether the
    // current block's does, so the two mistakes get different messages.
    if (!(useConfigs_[character] & (1u << (config - 1)))) {
        report_.error(" Error #BA11 : USE %s not in config %s on line %d of %s file", use.text.c_str(),
                      configs_[config - 1].c_str(), use.line, kFileKind);
        return false;
    }
    Token start;
    if (!next(start))
        return false;
    if (start.end || start.text[0] != '(') {
        report_.error(" Error #BA12 : pattern not enclosed by '(' and ')' on line %d of %s file", start.line, kFileKind);
        return false;
    }
    std::string vector;
    bool complete = false;
    // False means a broken token inside the vector, already reported by next. A vector cut off by
    // the end of the file comes back as true with complete unset and is reported below.
    if (!readVector(start, vector, complete))
        return false;
    if (!complete || vector.size() < 2 || vector.back() != ')') {
        report_.error(" Error #BA13 : vector %s not enclosed by '(' and ')' on line %d of %s file", vector.c_str(), line_,
                      kFileKind);
        return false;
    }
    // Check and normalise the symbols between the parentheses.
    std::string symbols;
    symbols.reserve(vector.size());
    // Runs between the two parentheses and reduces the symbols to 0, 1 and X in upper case:
    // "(1lhz)" becomes "101X".
    for (size_t i = 1; i + 1 < vector.size(); ++i) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(vector[i])));
        switch (c) {
        // A space can only come from a quoted token, as words are joined without one, and takes no
        // place in the count.
        case ' ':
            break;
        case '0':
        case '1':
            symbols.push_back(c);
            break;
        case '?': case 'F': case 'N': case 'T': case 'X': case 'Z':
            symbols.push_back('X');
            break;
        case 'D': case 'L':
            symbols.push_back('0');
            break;
        case 'H': case 'U':
            symbols.push_back('1');
            break;
        default:
            report_.error(" Error #BA14 : invalid char %c in vector %s on line %d of %s file", vector[i], vector.c_str(),
                          line_, kFileKind);
            return false;
        }
    }
    // Each net whose USE set holds the line's character takes the next symbol. The pattern
    // itself is not used further, so only its length is checked.
    size_t used = 0;
    // A net counts once however many of its access entries carry the character. With three such
    // nets "(101)" fits, "(10)" fails at the third net, and symbols beyond the third are not
    // looked at.
    for (const Net &net : nets) {
        if (net.useCharacters.find(static_cast<char>(character)) == std::string::npos)
            continue;
        if (used == symbols.size()) {
            report_.error(" Error #BA15 : vector too short on line %d of %s file", line_, kFileKind);
            return false;
        }
        ++used;
    }
    return true;
}

// Reads the lines of one USE_CONFIG block up to END_CONFIG. Each pass of the loop takes one
// statement; whatever is no known keyword is handed to readPatternLine as the start of a pattern
// line. A statement whose end shows only in the next token pushes that token back for the next
// pass.
bool Reader::readDataBlock()
{
    Token name;
    if (!next(name))
        return false;
    int config = name.end ? 0 : configIndex(name.text);
    if (!config) {
        report_.error(" Error #BA01 : USE_CONFIG %s unknown on line %d of %s file",
                      name.end ? "end_of_file" : name.text.c_str(), name.line, kFileKind);
        return false;
    }
    for (;;) {
        Token token;
        if (!next(token))
            return false;
        bool skipped = false;
        // Comes before the end test because it leaves an end token untouched, and so the test
        // below still sees it.
        if (!skipVectorSync(token, skipped))
            return false;
        if (skipped)
            continue;
        if (token.end) {
            keywordExpected("END_CONFIG", token);
            return false;
        }
        // This is a reference into token, so reading into token changes t as well. A branch that
        // does so has to end with continue or return and not fall through to the comparisons
        // below.
        const std::string &t = token.text;
        if (equalNoCase(t, "END_CONFIG"))
            return true;
        if (equalNoCase(t, "GUARDING")) {
            report_.error(" Error #BA02 : GUARDING not supported in %s file", kFileKind);
            return false;
        }
        // The loop constructs and the timing and control lines hold no pattern: they are read as the
        // compilers read them and passed over. LOOP: an optional count ("=" optional before it), an
        // optional STOP ERROR / NOERROR and TIMEOUT value and unit ("=" optional after each).
        if (equalNoCase(t, "LOOP")) {
            if (!next(token))
                return false;
            // After "=" a count is required; without it a missing count is fine and the token is
            // tried as STOP, TIMEOUT or L_SYNC. For LOOP = 10 STOP = ERROR TIMEOUT 5 ms HOLD,
            // token ends up as HOLD, which goes back for the next pass.
            if (!token.end && token.text == "=") {
                if (!next(token))
                    return false;
                if (token.end || !isNumber(token.text)) {
                    report_.error(" Error #BA03 : LOOP syntax error on line %d of %s file", token.line, kFileKind);
                    return false;
                }
                if (!next(token))
                    return false;
            } else if (!token.end && isNumber(token.text)) {
                if (!next(token))
                    return false;
            }
            if (isKeyword(token, "STOP")) {
                Token stop;
                if (!valueAfterKeyword(stop))
                    return false;
                if (!isKeyword(stop, "ERROR") && !isKeyword(stop, "NOERROR")) {
                    report_.error(" Error #BA05 : LOOP syntax error on line %d of %s file", stop.line, kFileKind);
                    return false;
                }
                if (!next(token))
                    return false;
            }
            if (isKeyword(token, "TIMEOUT")) {
                Token value, unit;
                if (!valueAfterKeyword(value) || !next(unit) || !next(token))
                    return false;
            }
            // A closing L_SYNC belongs to the loop line and is used up here. Everything else, the
            // end of the file included, starts the next statement.
            if (token.end || !(equalNoCase(token.text, "L_SYNC") || equalNoCase(token.text, "LOOP_SYNCHRONIZATION")))
                pushBack(token);
            continue;
        }
        // REPEAT: a count ("=" optional), optionally BREAK ERROR / NOERROR ("=" optional).
        if (equalNoCase(t, "REPEAT")) {
            Token count;
            if (!valueAfterKeyword(count))
                return false;
            if (count.end || !isNumber(count.text)) {
                report_.error(" Error #BA06 : REPEAT syntax error on line %d of %s file", count.line, kFileKind);
                return false;
            }
            if (!next(token))
                return false;
            if (isKeyword(token, "BREAK")) {
                Token stop;
                if (!valueAfterKeyword(stop))
                    return false;
                if (!isKeyword(stop, "ERROR") && !isKeyword(stop, "NOERROR")) {
                    report_.error(" Error #BA06 : REPEAT syntax error on line %d of %s file", stop.line, kFileKind);
                    return false;
                }
            } else {
                // The word after the count was not BREAK and so belongs to the next statement. In
                // the other branch the BREAK clause has been read completely and nothing is left
                // over.
                pushBack(token);
            }
            continue;
        }
        if (equalNoCase(t, "END_REPEAT") || equalNoCase(t, "HOLD"))
            continue;
        if (equalNoCase(t, "WAIT_RYBY")) { // a level, TIMEOUT, a value and a unit
            Token level, value, unit;
            if (!valueAfterKeyword(level) || !expect("TIMEOUT") || !valueAfterKeyword(value) || !next(unit))
                return false;
            continue;
        }
        if (equalNoCase(t, "HOLD_TIME")) { // a value and a unit
            Token value, unit;
            if (!valueAfterKeyword(value) || !next(unit))
                return false;
            continue;
        }
        if (equalNoCase(t, "SET")) { // VPPE, USR0 or USR1 and a value
            Token which, value;
            if (!next(which) || !valueAfterKeyword(value))
                return false;
            continue;
        }
        if (equalNoCase(t, "END_LOOP") || equalNoCase(t, "BLOCK") || equalNoCase(t, "END_BLOCK"))
            continue;
        if (equalNoCase(t, "T_SYNC") || equalNoCase(t, "TEST_SYNCHRONIZATION")) {
            // Passed over as a whole up to ";", so the words inside are not taken for statements
            // or pattern lines.
            do {
                if (!nextBefore(token, ";"))
                    return false;
            } while (token.text[0] != ';');
            continue;
        }
        if (equalNoCase(t, "WAIT") || equalNoCase(t, "WAIT_AFTER_UPDATE")) {
            Token first, second;
            if (!next(first) || !next(second))
                return false;
            const std::string &s = second.text;
            // A second word without a unit at its end means that the unit is still to come. "WAIT
            // 10 ms" ends with its second word, while "WAIT = 10 ms" has "10" there and needs a
            // third read. Without it "ms" would be taken for a pattern line.
            if (!(endsWithNoCase(s, "ns") || endsWithNoCase(s, "us") || endsWithNoCase(s, "ms") ||
                  endsWithNoCase(s, "s") || endsWithNoCase(s, "tck"))) {
                Token third;
                if (!next(third))
                    return false;
            }
            continue;
        }
        // Last, because a pattern line may start with a label of its own and is recognised only by
        // matching no keyword above.
        if (!readPatternLine(token, config))
            return false;
    }
}

bool Reader::readData()
{
    if (!expect("DATA", true))
        return false;
    report_.note("Reading patterns");
    for (;;) {
        Token token;
        if (!next(token))
            return false;
        bool skipped = false;
        if (!skipVectorSync(token, skipped))
            return false;
        if (skipped)
            continue;
        if (isKeyword(token, "END_DATA"))
            return true;
        // An end token lands here too and is reported as a missing END_DATA.
        if (!isKeyword(token, "USE_CONFIG")) {
            keywordExpected("END_DATA", token);
            return false;
        }
        if (!readDataBlock())
            return false;
    }
}

bool Reader::read()
{
    // The order is that of the file, and each section relies on the ones before it: patterns need
    // the configurations, the USE characters and the nets. The first failure stops the read, and
    // its message has been sent by then.
    return readHeader() && readConfigs() && readAccessDescription() && readAccessTable() && readData();
}

// ---- the writers ------------------------------------------------------------------------------

const char *const kTplHead[] = {
    "TEST_POINTS_LOGIC_LEVELS",
    "SYNTAX_VERSION 1.0",
    "",
    "! All lines starting with a ! are comment",
    "! Generated by jorvel.DLL Version 1.0.0.8 - 20170609 Win32",
};

// The test points written by createOpt name the class TTL, so the LOGIC_CLASS line must keep
// defining it. TEST_POINT_LIST is opened here and closed in kTplTail, with the points written in
// between.
const char *const kTplClasses[] = {
    "",
    "LOGIC_CLASS_LIST",
    "",
    "!+----------+-----------------+----------------------+------------------------+",
    "!|          |                 |   DRIVE_LEVELS (V)   |   COMPARE_LEVELS (V)   |",
    "!|          |     NAME        +----------+-----------+---------+--------------+",
    "!|          |                 |    H     |     L     |    H    | L (OPTIONAL) |",
    "!+----------+-----------------+----------+-----------+---------+--------------+",
    "",
    "LOGIC_CLASS         TTL           3.3         0.0        2.0         0.7",
    "",
    "END_LOGIC_CLASS_LIST",
    "",
    "",
    "TEST_POINT_LIST",
    "",
    "!+---------+------------------------+--------------------------------------------------------------------------------------------------------------------+",
    "!|         |       MANDATORY        |                                OPTIONAL (can be useful with flying probe testers)                                  |",
    "!|         +---------+--------------+------------------------------------------+-------------+-------------+------------+------------+----+----+----+----+",
    "!|         | TP_NUM  | LOGIC_CLASS  |                 NET_NAME                 |   TP_NAME   |  X_POSITION | Y_POSITION | BOARD_SIDE | P1 | P2 | P3 | P4 |",
    "!+---------+---------+--------------+------------------------------------------+-------------+-------------+------------+------------+----+----+----+----+",
    "",
};

const char *const kTplTail[] = {
    "",
    "END_TEST_POINT_LIST",
    "",
    "",
    "! Optional, can be useful with flying probe testers",
    "",
    "BOARDPOSITIONING",
    "!+-------------+----------+",
    "!|TOP_SIDE_POS | ROTATION |",
    "!+-------------+----------+",
    "",
    "      DOWN          0",
    "END_BOARDPOSITIONING",
    "",
};

// The length comes from the array type, so lines can be added to the tables without a count to
// keep in step.
template <size_t N> void putLines(FILE *file, const char *const (&lines)[N])
{
    for (const char *line : lines) {
        std::fputs(line, file);
        std::fputc('\n', file);
    }
}

// The pin name's fifth-, fourth- and third-last characters, a point, and its second- and
// last characters; positions before the start of the name read "0".
std::string testPointName(const std::string &pin)
{
    // Counts from the end, 1 being the last character. Pin "A123" gives "IC0A1.23", with one zero
    // for the missing fifth place, and pin "7" gives "IC000.07".
    auto at = [&pin](size_t fromEnd) { return pin.size() >= fromEnd ? pin[pin.size() - fromEnd] : '0'; };
    std::string name = "IC";
    name += at(5);
    name += at(4);
    name += at(3);
    name += '.';
    name += at(2);
    name += at(1);
    return name;
}

// An output written whole or not at all: a temporary beside the file that close() renames over it
// once everything reached the disk. An output that is not closed (a later failure of the call, a
// stopped run) leaves an earlier file of that name as it was.
class OutputFile {
public:
    bool open(const char *path)
    {
        // A null path leaves file_ empty, so opening fails in the same way as for a path that
        // cannot be written.
        if (path)
            file_ = std::make_unique<qvp::StreamBeside>(path);
        return get() != nullptr;
    }
    // Null before open and again after close. createOpt uses this as the test for whether a TPL
    // file is wanted.
    FILE *get() const { return file_ ? file_->get() : nullptr; }
    bool close()
    {
        // Closing an output that was never opened counts as success.
        if (!file_)
            return true;
        const bool ok = file_->commit();
        // Done whether or not the commit worked, so the object is empty afterwards.
        file_.reset();
        return ok;
    }

private:
    std::unique_ptr<qvp::StreamBeside> file_;
};

class InputFile {
public:
    // A null path counts as a file that cannot be opened and gets the same message from createOpt.
    explicit InputFile(const char *path) : file_(path ? std::fopen(path, "r") : nullptr) {}
    ~InputFile()
    {
        if (file_)
            std::fclose(file_);
    }
    FILE *get() const { return file_; }

private:
    FILE *file_;
};

// Does the whole job: checks the request, reads the file, sorts the parallel pins, writes the
// outputs and puts them in place at the end. Returns 0 on success and 2 after an error, which has
// been reported by then. The outputs are opened only after the input was read and found to have
// parallel pins, so a bad input touches neither.
int32_t createOpt(const OptInfo *info, Reporter &report)
{
    if (!info) {
        report.error(" Error #CO01 : invalid OptInfo parameter");
        return 2;
    }
    // The group loop closes a group when its size equals probeCount. It starts counting at 1, so 0
    // or a negative number would never match.
    if (info->probeCount <= 0) {
        report.error(" Error #CO02 : invalid probe count %d", info->probeCount);
        return 2;
    }
    const char *senthikPath = info->senthikFile ? info->senthikFile : "";

    std::vector<Net> nets;
    std::vector<AccessPoint> points;
    {
        // The reader and the input file live in this block alone: the file is closed before any
        // output is opened, and only the nets and points are carried out.
        report.note(" ");
        report.note("Reading file : %s", senthikPath);
        InputFile input(info->senthikFile);
        if (!input.get()) {
            report.error(" Error #BA00 : opening file %s failed", senthikPath);
            return 2;
        }
        Reader reader(input.get(), report);
        if (!reader.read())
            return 2;
        nets = std::move(reader.nets);
        points = std::move(reader.points);
    }

    // These pointers refer into points, which must not grow or be moved from here on.
    std::vector<const AccessPoint *> pins;
    for (const AccessPoint &point : points)
        if (point.parallel)
            pins.push_back(&point);
    if (pins.empty()) {
        report.error(" Error #CO05: no parallel pins found in SENTHIK file '%s'", senthikPath);
        return 2;
    }
    report.note("%d parallel pin%s found in SENTHIK file '%s'\n", static_cast<int>(pins.size()),
                pins.size() == 1 ? "" : "s", senthikPath);

    // Nets keep their order in the access table; within a net the pins are ordered as text, so
    // "A10" comes before "A2". Sorting also brings equal pins of a net together, and the duplicate
    // test in the writing loop, which looks at one predecessor, depends on that.
    std::stable_sort(pins.begin(), pins.end(), [](const AccessPoint *a, const AccessPoint *b) {
        if (a->net != b->net)
            return a->net < b->net;
        return std::strcmp(a->pin.c_str(), b->pin.c_str()) < 0;
    });

    OutputFile tpl, opt;
    // The TPL file is optional: a null name leaves tpl unopened, and later steps ask tpl.get().
    if (info->tplFile) {
        if (!tpl.open(info->tplFile)) {
            report.error(" Error #CO07: opening TPL file '%s' for writing failed", info->tplFile);
            return 2;
        }
        putLines(tpl.get(), kTplHead);
        std::time_t now = std::time(nullptr);
        char when[64];
        const char *text = ctime_r(&now, when);
        // The text from ctime_r already ends with a newline, hence none in the format; the
        // substitute supplies it when the time cannot be converted.
        std::fprintf(tpl.get(), "! Generated on %s", text ? text : "\n");
        putLines(tpl.get(), kTplClasses);
    }
    if (!opt.open(info->optFile)) {
        report.error(" Error #CO08: opening OPT file '%s' for writing failed", info->optFile ? info->optFile : "");
        return 2;
    }
    std::fputs("<PROBE_GROUP_LIST>\n<SIDE>TOP\n\n", opt.get());

    int written = 0, groups = 0, inGroup = 0;
    const AccessPoint *previous = nullptr;
    for (const AccessPoint *pin : pins) {
        // A pin already written for the same net (the sort keeps such entries together) is
        // written once: the OPT file has no channel column.
        const bool duplicate = previous && previous->net == pin->net && previous->pin == pin->pin;
        // Set before the duplicate is skipped, which also works for three equal entries in a row
        // since they compare equal to each other.
        previous = pin;
        if (duplicate)
            continue;
        // A group is opened only when there is a pin to put in it, so no empty group is written
        // when the pins run out exactly at a group's end.
        if (inGroup == 0)
            std::fprintf(opt.get(), "<PROBE_NET_GROUP> Group%03d\n", ++groups);
        const std::string &net = nets[pin->net].name;
        std::fprintf(opt.get(), "<N>%s</N>\n<R>%s</R>\n", net.c_str(), pin->pin.c_str());
        if (tpl.get())
            std::fprintf(tpl.get(),
                         "TEST_POINT   %7s        TTL       %-40s   %s            0.000        0.000        T        X    X    X    X\n",
                         pin->pin.c_str(), net.c_str(), testPointName(pin->pin).c_str());
        ++written;
        // With a probe count of 2 and five different pins this closes Group001 and Group002 after
        // two pins each; Group003 has one pin and is closed after the loop.
        if (++inGroup == info->probeCount) {
            std::fputs("</PROBE_NET_GROUP>\n\n", opt.get());
            inGroup = 0;
        }
    }
    // Closes a last group that did not fill up; after a full one inGroup is 0 and the closing tag
    // is already there.
    if (inGroup)
        std::fputs("</PROBE_NET_GROUP>\n\n", opt.get());
    std::fputs("</SIDE>\n</PROBE_GROUP_LIST>\n", opt.get());
    if (tpl.get())
        putLines(tpl.get(), kTplTail);

    // Closing is the step that shows whether everything was written, as the results of the single
    // fputs and fprintf calls are not looked at. Success may therefore be noted only after both
    // files are closed.
    if (tpl.get() && !tpl.close()) {
        report.error("Error writing file '%s'", info->tplFile);
        return 2;
    }
    if (!opt.close()) {
        report.error("Error writing file '%s'", info->optFile);
        return 2;
    }
    // The count leaves out repeated pins, so it can be lower than the number noted after reading.
    report.note("%d unique parallel pins assigned to %d probe groups in OPT file\n", written, groups);
    return 0;
}

} // namespace

// The entry point for callers in C: 0 for success, 2 for any failure. The context may be null,
// which only silences the messages.
extern "C" __attribute__((visibility("default"))) int32_t Jorvel(const OptInfo *info, EngineContext *context)
{
    Reporter report(context);
    // No exception may leave a function that C code calls. One thrown inside createOpt unwinds its
    // locals first, so the input is closed and outputs not yet closed are given up.
    try {
        return createOpt(info, report);
    } catch (const std::bad_alloc &) {
        report.error(" Error #CO03 : memory allocation failed");
    } catch (...) {
        report.error(" Error #CO03 : memory allocation failed");
    }
    return 2;
}
