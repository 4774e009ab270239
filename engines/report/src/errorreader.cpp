// The error-file reader of the report: tokens, the grammar table, the header and the entries.
#include "errorreader.h"

#include <qvplatform/recordname.h>

#include <cstring>

namespace imbrel {

const char *const kFileEntryNames[kFileEntries] = {"GEN_FILE", "YOSTREL_FILE", "CON_FILE",  "BMK_FILE", "SVF_FILE",
                                                   "USR1_FILE", "USR2_FILE",  "USR3_FILE", "USR4_FILE"};
// A name's position here is its action number, used with tActionName0, entryAction_ and
// actionStart_. INIT must stay at 0, since readHeader marks the start of action 0 without having
// read an ACTION line.
const char *const kActionNames[kActions] = {"INIT",   "USERCODE", "READBACK", "ERASE",    "BLANKCHECK",
                                            "PROGRAM", "VERIFY",  "SECURITY", "FINISH",   "SYSTEM"};

namespace {

// Length without the line end: 1024 characters and a CR pass, because readLine drops the CR before
// it compares.
constexpr size_t kMaxLine = 1024;

// What an accepted token means; the state it leads to is decided by the reader.
enum Id {
    // The order matters: readHeader uses id - tGenFile, up to tSvfFileKw, and readEntry id - tDr,
    // up to tPar, as table indexes. tActionName0 stays last because the action ids run on from it.
    tSyntaxVersion, tVersion10, tVersionS11, tVersion13, tDesign, tRevision, tSerialId, tTest, tValue,
    tInputFiles, tGenFile, tYostrelFile, tConFile, tBmkFile, tSvfFileKw, tUserFile, tUsrFile, tEndInputFiles,
    tStatus, tPass, tFail, tErrors, tNumber, tTap, tDr, tIr, tTdio, tInfra, tPar, tSvfLine, tSvf, tLine,
    tAction, tEndErrors, tWatchdog, tActionName0 // + action index
};

struct Alt {
    const char *keyword; // null: any token (an identifier) or a number, by id
    int id;
};

struct StateDef {
    std::vector<Alt> alts;
};

enum StateId {
    stSyntax, stSyntaxVal, stDesign, stDesignVal, stAfterDesign, stRevVal, stAfterRev, stSerialVal, stAfterSerial,
    stTestVal, stInput, stFiles0, stFiles1, stFiles2, stFiles3, stFiles4, stFileVal, stStatus, stStatusVal,
    stErrors, stErrorsVal, stEntry, stEntryHead, stLineKw, stLineVal, stOffset1, stOffsets, stActionName,
    stCount
};

// Leaves out the first entries of the list, so that these files come in a fixed order and each at
// most once: with first 3 BMK_FILE is still allowed but CON_FILE is not; with 4 all four are gone.
std::vector<Alt> filesFrom(int first)
{
    static const Alt all[] = {{"GEN_FILE", tGenFile}, {"YOSTREL_FILE", tYostrelFile}, {"CON_FILE", tConFile},
                              {"BMK_FILE", tBmkFile}};
    std::vector<Alt> v(std::begin(all) + first, std::end(all));
    v.insert(v.end(), {{"SVF_FILE", tSvfFileKw}, {"USER_FILE", tUserFile}, {"USR_FILE_", tUsrFile},
                       {"END_INPUT_FILES", tEndInputFiles}});
    return v;
}

std::vector<Alt> entryStarts(bool withNumber)
{
    std::vector<Alt> v;
    if (withNumber)
        v.push_back({nullptr, tNumber});
    // match tests prefixes in list order, so SVF_LINE has to stand before SVF; otherwise
    // "SVF_LINE" would be taken as SVF, and LINE would be expected next.
    v.insert(v.end(), {{"TAP", tTap}, {"DR", tDr}, {"IR", tIr}, {"TDIO", tTdio}, {"INFRA", tInfra}, {"PAR", tPar},
                       {"SVF_LINE", tSvfLine}, {"SVF", tSvf}, {"ACTION", tAction}, {"END_ERRORS", tEndErrors},
                       {"WATCHDOG", tWatchdog}});
    return v;
}

const std::vector<StateDef> &grammar()
{
    static const std::vector<StateDef> g = [] {
        std::vector<StateDef> s(stCount);
        s[stSyntax].alts = {{"SYNTAX_VERSION", tSyntaxVersion}};
        s[stSyntaxVal].alts = {{"1.0", tVersion10}, {"S1.1", tVersionS11}, {"1.3", tVersion13}};
        s[stDesign].alts = {{"DESIGN", tDesign}};
        s[stDesignVal].alts = {{nullptr, tValue}};
        s[stAfterDesign].alts = {{"REVISION", tRevision}, {"SERIAL_ID", tSerialId}, {"TEST", tTest}};
        s[stRevVal].alts = {{nullptr, tValue}};
        s[stAfterRev].alts = {{"SERIAL_ID", tSerialId}, {"TEST", tTest}};
        s[stSerialVal].alts = {{nullptr, tValue}};
        s[stAfterSerial].alts = {{"TEST", tTest}};
        s[stTestVal].alts = {{nullptr, tValue}};
        s[stInput].alts = {{"INPUT_FILES", tInputFiles}};
        for (int i = 0; i < 5; ++i)
            s[stFiles0 + i].alts = filesFrom(i);
        s[stFileVal].alts = {{nullptr, tValue}};
        s[stStatus].alts = {{"STATUS", tStatus}, {"ERRORS", tErrors}};
        s[stStatusVal].alts = {{"PASS", tPass}, {"FAIL", tFail}};
        s[stErrors].alts = {{"ERRORS", tErrors}};
        s[stErrorsVal].alts = {{nullptr, tNumber}};
        s[stEntry].alts = entryStarts(false);
        s[stEntryHead].alts = {{"SVF_LINE", tSvfLine}, {"SVF", tSvf}, {nullptr, tNumber}};
        s[stLineKw].alts = {{"LINE", tLine}};
        s[stLineVal].alts = {{nullptr, tNumber}};
        s[stOffset1].alts = {{nullptr, tNumber}};
        s[stOffsets].alts = entryStarts(true);
        for (int a = 0; a < kActions; ++a)
            s[stActionName].alts.push_back({kActionNames[a], tActionName0 + a});
        return s;
    }();
    return g;
}

// At most 19 digits, so the largest value, 9999999999999999999, still fits in 64 bits and the sum
// cannot wrap. A sign, a blank or an empty text is refused, and value is then left as it was.
bool isNumber(const std::string &t, uint64_t &value)
{
    if (t.empty() || t.size() > 19)
        return false;
    uint64_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    value = v;
    return true;
}

bool startsWith(const std::string &t, const char *k)
{
    return t.compare(0, std::strlen(k), k) == 0;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

ErrorFileReader::ErrorFileReader(Messenger &messenger, std::string name) : msg_(messenger), name_(std::move(name)) {}

ErrorFileReader::~ErrorFileReader()
{
    if (file_)
        std::fclose(file_);
}

// Counts each byte read, line end included, so that nextLineStart_ stays a true file offset for
// restore to seek to: "TAP1" with CR and LF at offset 100 gives line_ "TAP1" and a next start of
// 106.
int ErrorFileReader::readLine(bool &eof)
{
    eof = false;
    line_.clear();
    long n = 0;
    int c;
    while ((c = std::getc(file_)) != EOF) {
        ++n;
        if (c == '\n')
            break;
        if (line_.size() > kMaxLine + 1) { // the line is too long even without a CR: stop reading it
            ++pos_.lineNumber;
            msg_.error("%s: file '%s' %s at line %ld", kLibraryName, name_.c_str(), errorText(kLineLength),
                       pos_.lineNumber);
            return kLineLength;
        }
        line_.push_back(static_cast<char>(c));
    }
    if (c == EOF && std::ferror(file_)) {
        // A failed read is no end of the file: the report would lack what the file holds after it.
        msg_.error("%s: file '%s' %s at line %ld; %s", kLibraryName, name_.c_str(), errorText(kFileRead),
                   pos_.lineNumber + 1, std::strerror(errno));
        return kFileRead;
    }
    // A last line without a newline has n above 0 and is still delivered; the end is reported by
    // the call after it.
    if (n == 0) {
        eof = true;
        lineLoaded_ = false;
        return kOk;
    }
    if (!line_.empty() && line_.back() == '\r')
        line_.pop_back();
    pos_.lineStart = nextLineStart_;
    pos_.column = 0;
    ++pos_.lineNumber;
    nextLineStart_ += n;
    lineLoaded_ = true;
    if (line_.size() > kMaxLine) {
        msg_.error("%s: file '%s' %s at line %ld", kLibraryName, name_.c_str(), errorText(kLineLength),
                   pos_.lineNumber);
        return kLineLength;
    }
    return kOk;
}

// Hands out the token readEntry put back first, even once atEof_ is set, and otherwise goes on
// from pos_.column, loading lines as needed. name picks how the closing quote is searched for.
int ErrorFileReader::nextToken(Token &token, bool &eof, bool name)
{
    eof = false;
    if (pending_.valid) {
        token = pending_;
        pending_.valid = false;
        return kOk;
    }
    if (atEof_) {
        eof = true;
        return kOk;
    }
    for (;;) {
        if (!lineLoaded_) {
            if (int code = readLine(eof))
                return code;
            if (eof) {
                atEof_ = true;
                return kOk;
            }
        }
        size_t col = pos_.column;
        while (col < line_.size() && isBlank(line_[col]))
            ++col;
        if (col >= line_.size()) {
            lineLoaded_ = false;
            continue;
        }
        if (line_[col] == '!') {
            // "!" makes the rest of the line a comment, but after "!//" the rest is read as
            // tokens.
            if (line_.compare(col, 3, "!//") == 0) {
                pos_.column = col + 3;
            } else {
                lineLoaded_ = false;
            }
            continue;
        }
        const size_t start = col;
        size_t end;
        bool quoted = line_[col] == '"';
        if (quoted) {
            const size_t close = name ? qvp::closingQuote(line_, col) : line_.find('"', col + 1);
            end = close == std::string::npos ? line_.size() : close + 1;
        } else {
            end = col;
            while (end < line_.size() && !isBlank(line_[end]) && line_[end] != '!')
                ++end;
        }
        pos_.column = end;
        std::string text = line_.substr(start, end - start);
        if (!quoted) {
            // "DESIGN = top;" gives "DESIGN" and "top": the lone "=" is stripped to nothing and
            // skipped, and the semicolon falls away. Quoted text keeps both characters.
            while (!text.empty() && (text.back() == '=' || text.back() == ';'))
                text.pop_back();
            if (text.empty())
                continue;
        }
        token.text = std::move(text);
        token.at = {pos_.lineStart, start, pos_.lineNumber};
        token.valid = true;
        return kOk;
    }
}

// The first fitting alternative wins. A keyword has to match just the start of the token, which is
// how "TAP2" and "USR_FILE_3" get through with their number for the caller to read. Returns 1 with
// the id, or 0.
int ErrorFileReader::match(int state, const Token &token, int &alternative)
{
    for (const Alt &a : grammar()[state].alts) {
        if (a.keyword) {
            if (startsWith(token.text, a.keyword)) {
                alternative = a.id;
                return 1;
            }
        } else if (a.id == tNumber) {
            uint64_t v;
            if (isNumber(token.text, v)) {
                alternative = a.id;
                return 1;
            }
        } else {
            alternative = a.id;
            return 1;
        }
    }
    return 0;
}

// Returns the code it was given, so that callers can report and return in one statement. The list
// of expected words goes with kSyntax alone, and there a number is listed as "identifier" too.
int ErrorFileReader::syntaxError(int code, const Token &token, int state)
{
    std::string expected;
    if (code == kSyntax) {
        expected = " expected: ";
        bool first = true;
        for (const Alt &a : grammar()[state].alts) {
            if (!first)
                expected += " or ";
            first = false;
            expected += a.keyword ? "'" + std::string(a.keyword) + "'" : std::string("identifier");
        }
    }
    msg_.error("%s: file '%s' %s at line %ld near '%s'%s", kLibraryName, name_.c_str(), errorText(code),
               token.at.lineNumber, token.text.c_str(), expected.c_str());
    return code;
}

int ErrorFileReader::eofError()
{
    msg_.error("%s: file '%s' %s at line %ld", kLibraryName, name_.c_str(), errorText(kUnexpectedEof),
               pos_.lineNumber);
    return kUnexpectedEof;
}

// Runs a state machine from SYNTAX_VERSION to the ERRORS count: each token must fit the current
// state and then picks the next. It leaves the reader just before the first entry and must succeed
// before entries are asked for, as the file is opened here.
int ErrorFileReader::readHeader(ImbrelHeader &h)
{
    // Only a regular file is an error file: a folder holds no text, and a FIFO or a device could
    // hold the report up for ever.
    file_ = openInput(name_, true);
    if (!file_) {
        msg_.error("%s: %s %s", kLibraryName, errorText(kFileOpen), name_.c_str());
        return kFileOpen;
    }
    int state = stSyntax;
    int slot = 0, afterValue = stFiles0;
    std::optional<std::string> *value = nullptr;
    for (;;) {
        Token t;
        bool eof;
        const bool isName = state == stDesignVal || state == stRevVal || state == stSerialVal || state == stTestVal ||
                           state == stFileVal;
        if (int code = nextToken(t, eof, isName))
            return code;
        if (eof)
            return eofError();
        int id;
        if (!match(state, t, id))
            return syntaxError(kSyntax, t, state);
        switch (state) {
        case stSyntax: state = stSyntaxVal; break;
        case stSyntaxVal: state = stDesign; break;
        case stDesign: state = stDesignVal; break;
        case stDesignVal: h.design = t.text; state = stAfterDesign; break;
        case stRevVal: h.revision = t.text; state = stAfterRev; break;
        case stSerialVal: h.serialId = t.text; state = stAfterSerial; break;
        case stTestVal: h.test = t.text; state = stInput; break;
        case stAfterDesign:
        case stAfterRev:
        case stAfterSerial:
            // match has already ruled out what may not follow, so one choice serves all three
            // states; REVISION and SERIAL_ID are optional.
            state = id == tRevision ? stRevVal : id == tSerialId ? stSerialVal : stTestVal;
            break;
        case stInput: state = stFiles0; break;
        case stFiles0:
        case stFiles1:
        case stFiles2:
        case stFiles3:
        case stFiles4: {
            if (id == tEndInputFiles) {
                state = stStatus;
                break;
            }
            if (id == tUserFile || id == tUsrFile) {
                // Both keywords are nine characters long, so the rest is the number. USER_FILE
                // counts from 0 and USR_FILE_ from 1: USER_FILE2 and USR_FILE_3 both end with n at
                // 2 and the slot kUsr1File + 1, while USER_FILE0 and USR_FILE_1 give kSvfFile. A
                // bare USER_FILE goes to kBmkFile.
                const std::string rest = t.text.substr(id == tUserFile ? 9 : 9);
                uint64_t n = 0;
                if (id == tUserFile && rest.empty()) {
                    slot = kBmkFile;
                } else if (!isNumber(rest, n) || (id == tUserFile ? n > 4 : (n < 1 || n > 5))) {
                    return syntaxError(kUserFile, t, state);
                } else {
                    if (id == tUsrFile)
                        n -= 1;
                    slot = n == 0 ? kSvfFile : kUsr1File + static_cast<int>(n) - 1;
                }
                // After a user file the four files of filesFrom's own list are no longer accepted.
                // A slot named twice keeps the later value.
                afterValue = stFiles4;
            } else {
                static const int slots[] = {kGenFile, kYostrelFile, kConFile, kBmkFile, kSvfFile};
                static const int next[] = {stFiles1, stFiles2, stFiles3, stFiles4, stFiles4};
                const int k = id - tGenFile;
                slot = slots[k];
                afterValue = next[k];
            }
            value = &h.files[slot];
            state = stFileVal;
            break;
        }
        case stFileVal: *value = t.text; state = afterValue; break;
        case stStatus: state = id == tStatus ? stStatusVal : stErrorsVal; break;
        case stStatusVal: h.status = id == tPass ? 1 : 2; state = stErrors; break;
        case stErrors: state = stErrorsVal; break;
        case stErrorsVal: {
            uint64_t n = 0;
            isNumber(t.text, n);
            if (n > static_cast<uint64_t>(INT64_MAX / 2))
                return syntaxError(kSyntax, t, state);
            h.errors = static_cast<long>(n);
            // The entries of INIT begin here.
            actionStart_[0] = snapshot();
            furthest_ = actionStart_[0];
            return kOk;
        }
        default: return syntaxError(kInternal, t, state);
        }
    }
}

// Records where the next token would come from, along with the carried TAP and line. A token
// already put back is kept as such, since pos_ is past it.
ErrorFileReader::Snapshot ErrorFileReader::snapshot() const
{
    Snapshot s;
    if (lineLoaded_) {
        s.pos = pos_;
        s.loaded = true;
    } else { // the next token is looked for from the next line on
        s.pos = {nextLineStart_, 0, pos_.lineNumber + 1};
    }
    s.pending = pending_;
    s.tap = tap_;
    s.line = line_no_;
    s.ended = atEof_;
    s.valid = true;
    return s;
}

// Seeks to the start of the saved line, reads it again and sets the column. The hand and the
// section action are not part of a snapshot; the caller sets them.
int ErrorFileReader::restore(const Snapshot &s)
{
    pending_ = s.pending;
    tap_ = s.tap;
    line_no_ = s.line;
    sectionEnded_ = false;
    atEof_ = s.ended;
    if (s.ended)
        return kOk; // only the pending token, if any, is left
    if (std::fseek(file_, s.pos.lineStart, SEEK_SET) != 0) {
        msg_.error("%s: %s %s", kLibraryName, errorText(kFileOpen), name_.c_str());
        return kFileOpen;
    }
    nextLineStart_ = s.pos.lineStart;
    lineLoaded_ = false;
    pos_.lineNumber = s.pos.lineNumber - 1;
    if (s.loaded) {
        bool eof;
        if (int code = readLine(eof))
            return code;
        if (eof) {
            atEof_ = true;
            return kOk;
        }
        pos_.column = s.pos.column;
    }
    return kOk;
}

// Moves furthest_ forward but not back, so returning to an earlier action costs no progress. A
// put-back token counts by its own position, because it is still to be read; a finished file with
// none left counts as beyond everything.
void ErrorFileReader::noteFurthest()
{
    const Snapshot s = snapshot();
    auto where = [this](const Snapshot &x) {
        return x.ended && !x.pending.valid ? INT64_MAX
               : x.pending.valid          ? absolute(x.pending.at)
                                          : absolute(x.pos);
    };
    if (!furthest_.valid || where(s) > where(furthest_))
        furthest_ = s;
}

ErrorFileReader::Step ErrorFileReader::readEntry(ImbrelEntry &entry, int &code)
{
    code = kOk;
    if (sectionEnded_)
        return Step::SectionEnd;
    int state = stEntry;
    for (;;) {
        Token t;
        bool eof;
        if ((code = nextToken(t, eof)) != kOk)
            return Step::Error;
        if (eof) {
            // The file may end between entries or after an offset; in the second case the entry is
            // returned now and the section end by the next call. Anywhere else the entry is
            // incomplete.
            if (state == stEntry || state == stOffsets) {
                sectionEnded_ = true;
                return state == stEntry ? Step::SectionEnd : Step::Entry;
            }
            code = eofError();
            return Step::Error;
        }
        int id;
        if (!match(state, t, id)) {
            code = syntaxError(kSyntax, t, state);
            return Step::Error;
        }
        if (state == stOffsets && id != tNumber) {
            pending_ = t; // the next entry (or the end of the section) begins here
            return Step::Entry;
        }
        uint64_t n = 0;
        switch (id) {
        case tTap:
            if (!isNumber(t.text.substr(3), n) || n > 0x7FFFFFFF) {
                code = syntaxError(kWrongTap, t, state);
                return Step::Error;
            }
            tap_ = static_cast<long>(n);
            entry = ImbrelEntry{tap_, line_no_, {}};
            state = stEntryHead;
            break;
        case tDr:
        case tIr:
        case tTdio:
        case tInfra:
        case tPar: {
            static const long kinds[] = {kEntryDr, kEntryIr, kEntryTdio, kEntryInfra, kEntryPar};
            // These entries hold a kind constant in place of a line number, until an SVF_LINE or
            // SVF LINE replaces it.
            entry = ImbrelEntry{tap_, kinds[id - tDr], {}};
            entry.pio = id == tPar;
            state = stEntryHead;
            break;
        }
        case tWatchdog:
            // A whole entry in one word: the run was stopped, its results are incomplete.
            entry = ImbrelEntry{tap_, kEntryWatchdog, {}};
            // Sections are read again after restore and by readRest, so just what lies beyond
            // countedUpTo_ is counted, which keeps offsetsRead_ from rising twice for one offset.
            // A watchdog entry counts as one.
            if (absolute(t.at) > countedUpTo_) {
                countedUpTo_ = absolute(t.at);
                ++offsetsRead_;
            }
            return Step::Entry;
        case tSvfLine:
        case tSvf:
            // Without a TAP or kind word in front, the line keyword itself begins the entry and
            // the last TAP holds. In stEntryHead the entry exists already and must not be reset.
            if (state == stEntry)
                entry = ImbrelEntry{tap_, line_no_, {}};
            state = id == tSvf ? stLineKw : stLineVal;
            break;
        case tLine: state = stLineVal; break;
        case tNumber:
            isNumber(t.text, n);
            if (state == stLineVal) {
                if (n == 0 || n > 0x7FFFFFFF) {
                    code = syntaxError(kSyntax, t, state);
                    return Step::Error;
                }
                entry.line = line_no_ = static_cast<long>(n);
                state = stOffset1;
            } else {
                entry.offsets.push_back(n);
                if (absolute(t.at) > countedUpTo_) {
                    countedUpTo_ = absolute(t.at);
                    ++offsetsRead_;
                }
                state = stOffsets;
            }
            break;
        case tAction: {
            Token name;
            if ((code = nextToken(name, eof)) != kOk)
                return Step::Error;
            if (eof) {
                code = eofError();
                return Step::Error;
            }
            int a;
            if (!match(stActionName, name, a)) {
                code = syntaxError(kSyntax, name, stActionName);
                return Step::Error;
            }
            a -= tActionName0;
            entryAction_ = a;
            tap_ = 0;
            line_no_ = 0;
            // Taken after the name is read and tap_ and line_no_ are cleared, so a restore begins
            // at the action's first entry with nothing carried over. The first ACTION line of a
            // name counts; action 0 already began behind the header.
            if (!actionStart_[a].valid && a != 0)
                actionStart_[a] = snapshot();
            // The same action named again just continues its section. With sectionAction_ at -1
            // every ACTION line ends one, which gotoAction and readRest rely on.
            if (a != sectionAction_) {
                sectionEnded_ = true;
                return Step::SectionEnd;
            }
            state = stEntry;
            break;
        }
        case tEndErrors:
            atEof_ = true; // nothing after END_ERRORS is read
            sectionEnded_ = true;
            return Step::SectionEnd;
        default:
            code = syntaxError(kInternal, t, state);
            return Step::Error;
        }
    }
}

// Moves the hand to the next entry of the section. An entry that entryFor handed out but that was
// not taken is a mismatch and stops the move, with its line in unmatchedLine_. One passed over
// without being offered is left for readRest to find.
int ErrorFileReader::advanceHand()
{
    int code;
    if (handValid_ && handOffered_ && !handTaken_) {
        unmatchedLine_ = hand_.line;
        return kDataMismatch;
    }
    handOffered_ = handTaken_ = false;
    const Step s = readEntry(hand_, code);
    noteFurthest();
    if (s == Step::Error)
        return code;
    handValid_ = s == Step::Entry;
    return kOk;
}

// Makes action the current section and loads its first entry. The old hand is checked first, as it
// would otherwise be dropped unseen. An action without entries leaves handValid_ false and still
// returns kOk.
int ErrorFileReader::gotoAction(int action)
{
    if (int code = finish())
        return code;
    handAction_ = action;
    handValid_ = false;
    if (!actionStart_[action].valid) {
        // Not met yet: read on from the furthest place read so far until its ACTION line.
        if (furthest_.ended && !furthest_.pending.valid)
            return kOk;
        if (int code = restore(furthest_))
            return code;
        // -1 matches no action, so reading stops at each ACTION line and the loop can see whether
        // the wanted start has been recorded.
        sectionAction_ = -1;
        for (;;) {
            ImbrelEntry skipped;
            int code;
            const Step s = readEntry(skipped, code);
            noteFurthest();
            if (s == Step::Error)
                return code;
            if (s == Step::SectionEnd) {
                if (actionStart_[action].valid)
                    break;
                if (atEof_)
                    return kOk; // the error file has no entries of that action
                sectionEnded_ = false;
            }
        }
    }
    if (int code = restore(actionStart_[action]))
        return code;
    sectionAction_ = action;
    return advanceHand();
}

// Within one action, lines have to be asked for in rising order, as the hand moves forward only.
// With entries at 12, 12 and 20, asking for 12 gives the first and, once that is taken, the
// second; asking for 15 then gives null and keeps 20 in hand. The pointer is to hand_ and holds
// until the hand moves on.
int ErrorFileReader::entryFor(int action, long line, const ImbrelEntry **found)
{
    *found = nullptr;
    if (action < 0 || action >= kActions)
        return kOk;
    // Recorded even when no entry is found; readRest later holds the entries against this set.
    asked_.insert({action, line});
    if (action != handAction_) {
        if (int code = gotoAction(action))
            return code;
    }
    // The entries of one line go to that line's failing statements in the order they are written.
    while (handValid_ && (hand_.line < line || (hand_.line == line && handTaken_))) {
        if (int code = advanceHand())
            return code;
    }
    if (handValid_ && hand_.line == line) {
        *found = &hand_;
        handOffered_ = true;
    }
    return kOk;
}

// Checks the last entry offered, which has no later advance to check it. It has to run before
// readRest, which clears the hand and with it the sign that an entry was not taken.
int ErrorFileReader::finish()
{
    if (handValid_ && handOffered_ && !handTaken_) {
        unmatchedLine_ = hand_.line;
        return kDataMismatch;
    }
    return kOk;
}

int ErrorFileReader::readRest()
{
    // From the first entry on: an entry whose line holds no statement of its action that asked
    // for its entries does not fit the SVF file, wherever it stands.
    if (int code = restore(actionStart_[0]))
        return code;
    // Entries before the first ACTION line belong to INIT, so the action is set by hand.
    entryAction_ = 0;
    handAction_ = -1;
    handValid_ = handOffered_ = handTaken_ = false;
    sectionAction_ = -1;
    for (;;) {
        ImbrelEntry entry;
        int code;
        const Step s = readEntry(entry, code);
        if (s == Step::Error)
            return code;
        // An entry whose line is not above 0 has no statement line to compare and is let through.
        if (s == Step::Entry && entry.line > 0 && asked_.count({entryAction_, entry.line}) == 0) {
            unmatchedLine_ = entry.line;
            return kDataMismatch;
        }
        if (s == Step::SectionEnd) {
            if (atEof_)
                return kOk;
            // The section ended at an ACTION line; the loop goes on until the entries themselves
            // end.
            sectionEnded_ = false;
        }
    }
}

} // namespace imbrel
