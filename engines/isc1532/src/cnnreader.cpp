/*
 * Parses a CNN file into a CnnSet, runs the converter that writes such a file from a CON file, and
 * answers queries about the channels read. CnnRead lists a new set, makes it the thread's current
 * one and lets Reader walk a state table token by token; the actions build the strings of a
 * channel in one scratch buffer and record their offsets. Board TAPs appear in those strings as
 * letters a to z, assigned through the set's letters table. The queries take no set: they use the
 * calling thread's current one, so a set must have been read, added to or selected in that thread
 * first.
 */
#include "cnnreader.h"

#include "messages.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

// The converter, linked.
extern "C" int32_t zembrel(EngineContext *options, void *request);

namespace zolvane {

namespace {

// ---- process-wide state ---------------------------------------------------------------------

// The list of sets is the process's, under its mutex. The reader itself (the current set and
// its hold) is each thread's own: a creation reads, selects and walks its sets in the thread that
// calls it, so instances created in parallel threads never wait for one another's sets (a wait
// there, under the reader semaphore, would stall both: one holding the semaphore while it waits
// for the set, the other holding the set while it waits for the semaphore).
struct ReaderState {
    // Guards sets and lastCaller; the contents of a set are not covered by it.
    std::mutex mutex;
    std::vector<CnnSet *> sets;
    std::string lastCaller = "CnnRead";
};

struct ThreadReader {
    // The set the queries and messages use. It stays in place when the last hold is dropped, until
    // another set is chosen or this one is freed.
    CnnSet *current = nullptr;
    CnnSet *holder = nullptr;
    int holds = 0;
};

ReaderState &state()
{
    static ReaderState s;
    return s;
}

ThreadReader &reader()
{
    thread_local ThreadReader r;
    return r;
}

bool inList(CnnSet *set)
{
    // The caller must hold the mutex. Pointers are compared without being followed, so a set
    // already freed can be asked about.
    return std::find(state().sets.begin(), state().sets.end(), set) != state().sets.end();
}

void cnnMessage(const char *format, ...) __attribute__((format(printf, 1, 2)));
void cnnMessage(const char *format, ...)
{
    CnnSet *set = reader().current;
    if (!set)
        return;
    char text[kMessageTextMax + 1];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign taken from the file is not read as a
    // format again.
    sendError(set->context, "%s", text);
}

// ---- the state table ------------------------------------------------------------------------

struct Entry {
    const char *keyword;
    // The code for Reader::action, except 20, which ends the read with success in run.
    int action;
    // The table index at which the alternatives for the following token start.
    int next;
    // Closes a group: a token is compared from the state's index up to the first entry with this
    // mark.
    bool last;
    // On the closing entry of a group: the file may end here.
    bool end = false;
};

// States, next values and kIrShiftPatternState are indexes into this table, so moving an entry
// means adjusting them. Entering a group further down drops the alternatives above: state 7 still
// allows the TRST keywords, state 9 demands TESTER_CHANNEL. An empty keyword matches any token.
const Entry kTable[] = {
    {"SYNTAX_VERSION", 0, 1, true},      // 0
    {"1.2", 0, 5, true},                 // 1
    {"", 0, 5, true},                    // 2
    {"", 0, 5, true},                    // 3
    {"", 0, 5, true},                    // 4
    {"DESIGN", 1, 6, true},              // 5
    {"REVISION", 2, 7, false},           // 6
    {"TRST_FREE", 0, 9, false},          // 7
    {"TRST_RESTRICTED", 0, 9, false},    // 8
    {"TESTER_CHANNEL", 0, 10, true},     // 9
    {"TAP", 3, 11, true},                // 10
    {"TAP", 4, 32, false},               // 11
    {"INIT_SEQ", 5, 14, false},          // 12
    {"IR_SHIFT", 6, 21, true},           // 13
    {"IR", 8, 18, false},                // 14
    {"DR", 9, 18, false},                // 15
    {"TDIO", 14, 18, false},             // 16
    {"END_INIT_SEQ", 11, 19, true},      // 17
    {"", 10, 14, true},                  // 18
    {"IR_SHIFT", 6, 21, true},           // 19
    {"END_IR_SHIFT", 11, 22, true},      // 20
    {"", 10, 20, false},                 // 21
    {"DR_SHIFT", 7, 24, true},           // 22
    {"END_DR_SHIFT", 11, 25, true},      // 23
    {"", 10, 23, false},                 // 24
    {"TERM_SEQ", 12, 27, false},         // 25
    {"END_TESTER_CHANNEL", 13, 33, true}, // 26
    {"IR", 8, 31, false},                // 27
    {"DR", 9, 31, false},                // 28
    {"TDIO", 14, 31, false},             // 29
    {"END_TERM_SEQ", 11, 32, true},      // 30
    {"", 10, 27, true},                  // 31
    {"END_TESTER_CHANNEL", 13, 33, true}, // 32
    {"TESTER_CHANNEL", 0, 10, false},    // 33
    {"", 20, -1, true, true},            // 34
};
constexpr int kTableSize = static_cast<int>(sizeof kTable / sizeof kTable[0]);
constexpr int kIrShiftPatternState = 21;
constexpr size_t kDesignField = 260;
constexpr size_t kRevisionField = 20;
constexpr size_t kMaxIrShiftTaps = 53;

bool keywordMatches(const char *keyword, const char *token)
{
    // Compares as many characters as the keyword has, ignoring case, so "TAP12" matches "TAP".
    // Within a group the first match wins, so a keyword that begins another one would take its
    // tokens too.
    const size_t n = std::strlen(keyword);
    return strncasecmp(token, keyword, n) == 0;
}

// The entries of the group that starts at state.
int groupEnd(int state)
{
    // Gives the index of the closing entry, not a count: groupEnd(14) is 17.
    int i = state;
    while (i < kTableSize - 1 && !kTable[i].last)
        ++i;
    return i;
}

// One read of a CNN file.
class Reader {
public:
    Reader(CnnSet &set, FILE *file) : set_(set), file_(file) {}

    int run();

private:
    int nextToken(int state);
    int action(int code, int state, int next);
    int readPattern(int state, int next);
    void syntaxError(int code);
    int tapNumber(const char *token) const; // the number after "TAP"; 0 when there is none
    // The letter of a board TAP; 0 with the error (22, 37) in code, reported.
    char letterOf(int tap, int &code);
    void append(const char *text, size_t n) { scratch_.append(text, n); }

    CnnSet &set_;
    FILE *file_;
    // Holds 254 characters, the newline and the terminating zero.
    char line_[256] = {};
    char *pos_ = line_;
    int lineNumber_ = 0;
    bool lineValid_ = false;
    std::string token_;
    bool haveToken_ = false;
    // Makes the next nextToken return token_ again; readPattern uses it to hand back the keyword
    // that ended a pattern.
    bool pushedBack_ = false;
    std::string scratch_; // the channel's pattern buffer while it is read
    CnnChannel *channel_ = nullptr;
};

void Reader::syntaxError(int code)
{
    cnnMessage("'%s' : %s %s %d%s%s", set_.baseName.c_str(), messageText(code), messageText(102), lineNumber_,
               haveToken_ ? " near : " : "", haveToken_ ? token_.c_str() : "");
}

int Reader::nextToken(int state)
{
    // Gives 0 with the text in token_, or an error code that has already been reported. Tokens may
    // be spread over lines freely; the state matters just for judging the end of the file.
    if (pushedBack_) {
        pushedBack_ = false;
        return 0;
    }
    for (;;) {
        if (lineValid_) {
            while (*pos_ && (*pos_ == ' ' || (*pos_ >= 9 && *pos_ <= 13)))
                ++pos_;
            // An exclamation mark starts a comment up to the end of the line, even directly after
            // a token: "TAP3!x" gives "TAP3".
            if (*pos_ && *pos_ != '!') {
                char *start = pos_;
                while (*pos_ && *pos_ != ' ' && !(*pos_ >= 9 && *pos_ <= 13) && *pos_ != '!')
                    ++pos_;
                token_.assign(start, pos_);
                haveToken_ = true;
                return 0;
            }
            lineValid_ = false;
        }
        if (!std::fgets(line_, sizeof line_, file_)) {
            // In state 33 the group closes with entry 34, which accepts the end; the token "0"
            // then matches its empty keyword. Inside a pattern, such as state 21, the group closes
            // with entry 22 and the end is an error.
            if (kTable[groupEnd(state)].end) {
                token_ = "0";
                haveToken_ = true;
                return 0;
            }
            haveToken_ = false;
            syntaxError(Cnn_UnexpectedEnd);
            return Cnn_UnexpectedEnd;
        }
        ++lineNumber_;
        const size_t n = std::strlen(line_);
        // A missing newline means the line did not fit in the buffer; a last line that lacks its
        // newline is refused in the same way.
        if (n == 0 || line_[n - 1] != '\n') {
            haveToken_ = false;
            syntaxError(Cnn_LineTooLong);
            return Cnn_LineTooLong;
        }
        pos_ = line_;
        lineValid_ = true;
    }
}

int Reader::tapNumber(const char *token) const
{
    // The token must have matched "TAP", so three characters are there to skip. Up to nine digits
    // fit an int. "TAP07" gives 7, while "TAP", "TAP0" and "TAP1a" give 0.
    const char *digits = token + 3;
    if (!*digits || std::strlen(digits) > 9)
        return 0;
    for (const char *d = digits; *d; ++d)
        if (!std::isdigit(static_cast<unsigned char>(*d)))
            return 0;
    return std::atoi(digits);
}

char Reader::letterOf(int tap, int &code)
{
    if (tap < 1) {
        code = Cnn_BadTap;
        syntaxError(code);
        return 0;
    }
    // Works on the thread's current set, which is set_ because CnnRead selects it before the run.
    const char letter = cnnTapLetter(static_cast<uint32_t>(tap));
    if (!letter) {
        code = Cnn_TooManyTaps;
        syntaxError(code);
    }
    return letter;
}

int Reader::readPattern(int state, int next)
{
    // Collects values and TAP letters up to the next keyword. Values are stored in upper case and
    // TAPs as lower-case letters, which keeps the two apart in one string.
    std::string collected;
    size_t taps = 0;
    bool first = true;
    for (;;) {
        // The first token was already fetched by run, which matched it against the empty keyword.
        if (!first) {
            if (const int r = nextToken(state))
                return r;
        }
        first = false;
        const char *t = token_.c_str();
        const unsigned char c0 = static_cast<unsigned char>(t[0]);
        if (std::isdigit(c0) || std::strchr("HLXhlx", c0)) {
            for (const char *p = t; *p; ++p) {
                const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
                if (!std::isdigit(static_cast<unsigned char>(u)) && u != 'H' && u != 'L' && u != 'X') {
                    syntaxError(Cnn_Syntax);
                    return Cnn_Syntax;
                }
                collected += u;
            }
            continue;
        }
        if (strncasecmp(t, "TAP", 3) == 0) {
            // The state is the index of the matched entry, so this limit applies to the IR_SHIFT
            // pattern and not to DR_SHIFT or the sequences.
            if (state == kIrShiftPatternState && ++taps > kMaxIrShiftTaps) {
                syntaxError(Cnn_TooManyTaps);
                return Cnn_TooManyTaps;
            }
            int code = 0;
            const char letter = letterOf(tapNumber(t), code);
            if (!letter)
                return code;
            collected += letter;
            continue;
        }
        bool keyword = false;
        // No keyword that can follow a pattern starts with a digit, H, L, X or TAP, so the tests
        // above cannot swallow one.
        for (int i = next; i <= groupEnd(next); ++i)
            if (*kTable[i].keyword && keywordMatches(kTable[i].keyword, t))
                keyword = true;
        if (keyword) {
            pushedBack_ = true;
            break;
        }
        syntaxError(Cnn_Syntax);
        cnnMessage("  %s or pattern: ", messageText(101));
        for (int i = next; i <= groupEnd(next); ++i)
            if (*kTable[i].keyword)
                cnnMessage("\t%s  ", kTable[i].keyword);
        cnnMessage("\tTAPnn");
        cnnMessage("\t\"H L X 0 1 2 3 4 5 6 7 8 9\"\n");
        return Cnn_Syntax;
    }
    // The file's last element comes first in the stored string: with TAP1 as a and TAP2 as b,
    // "TAP1 10 TAP2" is collected as "a10b" and stored as "b01a". The zero makes it a string of
    // its own inside the buffer.
    std::reverse(collected.begin(), collected.end());
    scratch_ += collected;
    scratch_ += '\0';
    return 0;
}

int Reader::action(int code, int state, int next)
{
    // The size before the action, which is the offset at which the next string will start.
    const int32_t length = static_cast<int32_t>(scratch_.size());
    switch (code) {
    case 0:
        return 0;
    case 1:
    case 2: {
        // The value is the token after the keyword; longer values are cut to the field size
        // without a message.
        if (const int r = nextToken(state))
            return r;
        const size_t field = code == 1 ? kDesignField : kRevisionField;
        (code == 1 ? set_.design : set_.revision) = token_.substr(0, field);
        return 0;
    }
    case 3: {
        const int tester = tapNumber(token_.c_str());
        if (tester < 1 || tester > 32) {
            syntaxError(Cnn_Syntax);
            return Cnn_Syntax;
        }
        // One channel per tester TAP: a second one would leave the board TAPs of either unscanned.
        for (const CnnChannel &c : set_.channels)
            if (c.tester == static_cast<uint32_t>(tester)) {
                syntaxError(Cnn_ChannelInUse);
                return Cnn_ChannelInUse;
            }
        set_.channels.emplace_back();
        // Valid until the next channel is added; the table leads through END_TESTER_CHANNEL before
        // another can open.
        channel_ = &set_.channels.back();
        channel_->tester = static_cast<uint32_t>(tester);
        channel_->line = lineNumber_;
        set_.current = set_.channels.size() - 1;
        // Offsets count from the start of the channel's own buffer, so each channel starts with an
        // empty one.
        scratch_.clear();
        return 0;
    }
    case 4: {
        const int tap = tapNumber(token_.c_str());
        if (tap < 1 || tap > 32) {
            syntaxError(Cnn_Syntax);
            return Cnn_Syntax;
        }
        int code = 0;
        const char letter = letterOf(tap, code);
        if (!letter)
            return code;
        // Short form, a single board TAP without sequences. TAP3 with letter a gives "a", zero,
        // "E", zero: the IR and DR offsets are 0, both sequence offsets are 2, and the mask gets
        // bit 2.
        channel_->irOffset = channel_->drOffset = length;
        scratch_ += letter;
        scratch_ += '\0';
        channel_->initOffset = channel_->termOffset = static_cast<int32_t>(scratch_.size());
        scratch_ += "E";
        scratch_ += '\0';
        channel_->tapMask |= 1u << (tap - 1);
        return 0;
    }
    case 5:
        channel_->initOffset = length;
        return 0;
    case 6:
        channel_->irOffset = length;
        return 0;
    case 7:
        channel_->drOffset = length;
        return 0;
    case 8:
    case 9:
    case 14:
        // Puts I, D or T in front of the pattern that follows, with no zero between: "IR TAP1 HL"
        // becomes "ILHa" when TAP1 has the letter a.
        scratch_ += static_cast<char>(std::toupper(static_cast<unsigned char>(token_[0])));
        return 0;
    case 10:
        return readPattern(state, next);
    case 11:
        // A string "E" marks the end of a sequence or shift, so a walk over the strings can tell
        // where to stop.
        scratch_ += "E";
        scratch_ += '\0';
        return 0;
    case 12:
        channel_->termOffset = length;
        return 0;
    case 13:
        // The offsets recorded so far stay valid, as the buffer is taken over from its first
        // character.
        channel_->buffer = scratch_;
        channel_->buffer.shrink_to_fit();
        scratch_.clear();
        return 0;
    case 15:
        return nextToken(state);
    default:
        cnnMessage("%s: %s\n", "Zembrel", messageText(11));
        return Cnn_NoMeaning;
    }
}

int Reader::run()
{
    int state = 0;
    for (;;) {
        if (const int r = nextToken(state))
            return r;
        int match = -1;
        for (int i = state;; ++i) {
            if (keywordMatches(kTable[i].keyword, token_.c_str())) {
                match = i;
                break;
            }
            if (kTable[i].last)
                break;
        }
        if (match < 0) {
            syntaxError(Cnn_Syntax);
            cnnMessage("  %s : ", messageText(101));
            for (int i = state; i <= groupEnd(state); ++i)
                cnnMessage("\t%s  ", kTable[i].keyword);
            cnnMessage("\n");
            return Cnn_Syntax;
        }
        const Entry &e = kTable[match];
        // Success is returned at once, so text after the last channel that is not TESTER_CHANNEL
        // is left unread.
        if (e.action == 20)
            return 0;
        // Passes the matched entry rather than the group's start; readPattern needs it to
        // recognise the IR_SHIFT pattern.
        if (const int r = action(e.action, match, e.next))
            return r;
        state = e.next;
    }
}

// ---- the converter --------------------------------------------------------------------------

struct ZembrelRequest {
    uint32_t flags;
    const char *conBase;
    const char *cnnBase;
    const char *tapList;
    int32_t count; // the letters a CNN file may use
    uint32_t zero1;
    uint32_t zero2;
};

struct ConReaderUser {
    intptr_t one;
    EngineContext *context;
};

int conReaderMessage(void *user, const EngineMessage *message)
{
    const ConReaderUser *u = static_cast<const ConReaderUser *>(user);
    // Forwards messages of kind 0 to the caller's context and drops the others.
    if (u && message && message->kind == 0 && message->text)
        sendError(u->context, "CON File Reader : %s", message->text);
    return 0;
}

std::string cutExtension(const std::string &name, const char *extension)
{
    const size_t n = std::strlen(extension);
    // Ignores case and needs something before the extension: "board.CON" gives "board", while
    // ".con" stays as it is.
    if (name.size() > n && strcasecmp(name.c_str() + name.size() - n, extension) == 0)
        return name.substr(0, name.size() - n);
    return name;
}

} // namespace

int convertConFile(EngineContext *ctx, const std::vector<uint32_t> &taps, const std::string &,
                   const std::string &conFile, const std::string &cnnFile, uint32_t flags)
{
    // One letter per board TAP: more TAPs than letters cannot be read back.
    if (taps.size() > 26) {
        sendError(ctx, "%s", messageText(37));
        return 37;
    }
    std::string list;
    // TAPs 1, 2 and 5 give "1,2,5"; no TAPs give an empty list.
    for (uint32_t t : taps)
        list += (list.empty() ? "" : ",") + std::to_string(t);
    const std::string conBase = cutExtension(conFile, ".con");
    const std::string cnnBase = cutExtension(cnnFile, ".cnn");
    ConReaderUser user{1, ctx};
    EngineContext options{};
    // The converter gets its own options, so its messages pass through conReaderMessage and gain
    // their prefix before they reach ctx.
    options.messageCallback = conReaderMessage;
    options.messageUserData = &user;
    const int32_t v = ctx ? ctx->verbosity : 0;
    // The scale runs the other way here: 0 or less becomes 2, 1 to 3 becomes 1, and above 3
    // becomes 0. A missing context counts as 0.
    options.verbosity = v <= 0 ? 2 : v <= 3 ? 1 : 0;
    // The request points into local strings, which must live until zembrel returns.
    ZembrelRequest request{flags, conBase.c_str(), cnnBase.c_str(), list.c_str(), 26, 0, 0};
    const int32_t r = zembrel(&options, &request);
    if (r == 0)
        return 0;
    const int code = r == 1 ? 3 : 50;
    sendError(ctx, "CON File Reader : '%s' %s", baseName(conFile).c_str(), messageText(code));
    return code;
}

int CnnRead(EngineContext *ctx, const char *callerName, const char *cnnFile, CnnSet **set, const char *shownName)
{
    ReaderState &s = state();
    // The set is listed and handed to the caller before the file is opened, so it exists after a
    // failure too and is to be released with cnnFreeSet.
    auto *fresh = new CnnSet();
    fresh->context = ctx;
    fresh->caller = callerName ? callerName : "";
    fresh->baseName = baseName(shownName ? shownName : cnnFile ? cnnFile : "").substr(0, 255);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.sets.push_back(fresh);
        s.lastCaller = fresh->caller;
    }
    *set = fresh;
    // Comes after listing, because an unlisted set is refused, and outside the lock, because
    // cnnSelectSet takes the same mutex.
    cnnSelectSet(fresh);
    FILE *file = cnnFile ? std::fopen(cnnFile, "r") : nullptr;
    if (!file) {
        sendError(ctx, "%s: %s '%s'\n", fresh->caller.c_str(), messageText(2), cnnFile ? cnnFile : "");
        return Cnn_NotOpened;
    }
    Reader reader(*fresh, file);
    const int r = reader.run();
    std::fclose(file);
    return r;
}

int cnnAddDefaultChannel(EngineContext *ctx, uint32_t tap, CnnSet **set)
{
    ReaderState &s = state();
    if (!*set) {
        auto *fresh = new CnnSet();
        fresh->context = ctx;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            // No caller name is given here, so the one of the latest CnnRead in the process is
            // used.
            fresh->caller = s.lastCaller;
            s.sets.push_back(fresh);
        }
        *set = fresh;
        cnnSelectSet(fresh);
    } else {
        // A set that already exists just becomes current; its holds are not raised.
        reader().current = *set;
    }
    CnnSet &cs = **set;
    // A tester TAP is 1 to 32; the channel's tester number is the board TAP.
    const char letter = tap >= 1 && tap <= 32 ? cnnTapLetter(tap) : 0;
    // A set created above remains in *set even when the TAP is refused.
    if (!letter)
        return Cnn_NoMeaning;
    CnnChannel channel;
    channel.tester = tap;
    channel.buffer.assign(1, letter);
    channel.buffer += '\0';
    channel.irOffset = channel.drOffset = 0;
    // Position 2 follows the letter and its zero, the same layout as the short TAP form in a file.
    channel.initOffset = channel.termOffset = 2;
    channel.buffer += "E";
    channel.buffer += '\0';
    cs.channels.push_back(std::move(channel));
    cs.current = cs.channels.size() - 1;
    return 0;
}

int cnnSelectSet(CnnSet *set)
{
    ReaderState &s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // A set that was freed or never listed gives 1 and leaves the thread's reader unchanged.
        if (!inList(set))
            return 1;
    }
    // The thread's reader moves to the set; a thread runs one creation at a time, so no other set
    // of its own is ever waited for.
    ThreadReader &r = reader();
    // Selecting the same set twice counts two holds, which take two cnnDropHold calls to clear; a
    // different set starts again at 1.
    if (r.holder != set)
        r.holds = 0;
    r.holder = set;
    ++r.holds;
    r.current = set;
    // Each selection goes back to the first channel.
    set->current = 0;
    return 0;
}

void cnnDropHold()
{
    ThreadReader &r = reader();
    // Leaves current alone, so the queries still work after the last hold has gone.
    if (r.holds > 0 && --r.holds == 0)
        r.holder = nullptr;
}

void cnnFreeSet(CnnSet **set)
{
    if (!set || !*set)
        return;
    ReaderState &s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Taken off the list before deletion, so a later cnnSelectSet with the old pointer is
        // refused.
        s.sets.erase(std::remove(s.sets.begin(), s.sets.end(), *set), s.sets.end());
    }
    ThreadReader &r = reader();
    // Clears the calling thread's reader alone; no other thread may still have the set as its
    // current one.
    if (r.holder == *set) {
        r.holder = nullptr;
        r.holds = 0;
    }
    if (r.current == *set)
        r.current = nullptr;
    delete *set;
    *set = nullptr;
}

CnnSet *cnnCurrentSet()
{
    return reader().current;
}

const char *cnnIrShiftPattern()
{
    CnnSet *set = reader().current;
    // A set without channels gives null as well, since current is then 0 and not below the size.
    if (!set || set->current >= set->channels.size())
        return nullptr;
    const CnnChannel &c = set->channels[set->current];
    return c.text(c.irOffset);
}

const char *cnnDrShiftPattern()
{
    CnnSet *set = reader().current;
    if (!set || set->current >= set->channels.size())
        return nullptr;
    const CnnChannel &c = set->channels[set->current];
    return c.text(c.drOffset);
}

std::vector<uint32_t> cnnChannelTaps(uint32_t channel)
{
    std::vector<uint32_t> taps;
    CnnSet *set = reader().current;
    if (!set)
        return taps;
    for (size_t i = 0; i < set->channels.size(); ++i)
        if (set->channels[i].tester == channel) {
            // The choice outlasts this call: later pattern queries read the same channel. When no
            // channel has the number, the current one is kept.
            set->current = i;
            break;
        }
    const char *pattern = cnnIrShiftPattern();
    if (!pattern)
        return taps;
    // The stored pattern is reversed, so the TAPs come in the opposite order to the file: "b01a"
    // gives the TAP of b, then that of a. Digits and upper-case values are passed over.
    for (const char *p = pattern; *p && taps.size() < kMaxIrShiftTaps; ++p)
        if (*p >= 'a' && *p <= 'z')
            if (const uint32_t tap = set->letters[*p - 'a'])
                taps.push_back(tap);
    return taps;
}

char cnnTapLetter(uint32_t tap)
{
    CnnSet *set = reader().current;
    if (!set)
        return 0;
    if (tap < 1)
        return 0;
    // Slots fill from a without gaps, so a known TAP is found before the first free slot. TAP 5
    // then TAP 2 get a and b, and asking for 5 again gives a. Asking assigns a letter; a 27th
    // different TAP gets 0.
    for (int slot = 0; slot < 26; ++slot)
        if (set->letters[slot] == 0 || set->letters[slot] == tap) {
            set->letters[slot] = tap;
            return static_cast<char>('a' + slot);
        }
    return 0;
}

uint32_t cnnLetterTap(char letter)
{
    CnnSet *set = reader().current;
    if (!set || letter < 'a' || letter > 'z')
        return 0;
    // The reverse of cnnTapLetter, but it assigns nothing: a letter not yet in use gives 0.
    return set->letters[letter - 'a'];
}

} // namespace zolvane
