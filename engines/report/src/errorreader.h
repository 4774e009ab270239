// The error-file reader of the report: a token reader over lines of at most 1024 characters and
// a table-driven grammar (each accepted token chooses the group of alternatives for the next one).
// The header is read at once; the error entries are read on demand, action by action, and the
// reader goes back to the first entry of an action when the SVF listing asks for it again.
#pragma once

#include "report.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace imbrel {

// The file entries of the header, in report order.
enum FileEntry { kGenFile, kYostrelFile, kConFile, kBmkFile, kSvfFile, kUsr1File, kUsr2File, kUsr3File, kUsr4File };
inline constexpr int kFileEntries = 9;
extern const char *const kFileEntryNames[kFileEntries];

// Action index 0 is INIT (entries before any ACTION line); 1 to 9 USERCODE ... SYSTEM.
inline constexpr int kActions = 10;
extern const char *const kActionNames[kActions];

struct ImbrelHeader {
    std::optional<std::string> design, revision, serialId, test;
    std::array<std::optional<std::string>, kFileEntries> files;
    int status = 0; // 0 none, 1 PASS, 2 FAIL
    long errors = 0;
};

// Entries without an SVF line carry their kind as line. A WATCHDOG entry stands for a run that
// the controller's watchdog stopped: it has no offsets and counts as one error.
enum : long { kEntryDr = -1, kEntryIr = -2, kEntryTdio = -3, kEntryInfra = -4, kEntryPar = -5, kEntryWatchdog = -6 };

struct ImbrelEntry {
    long tap = 0;
    long line = 0;
    std::vector<uint64_t> offsets;
    bool pio = false; // a PAR entry (failed PIO columns), else failing scan bits
};

class ErrorFileReader {
public:
    ErrorFileReader(Messenger &messenger, std::string name);
    ~ErrorFileReader();
    ErrorFileReader(const ErrorFileReader &) = delete;
    ErrorFileReader &operator=(const ErrorFileReader &) = delete;

    // Opens the file and reads the header; 0 or the error number (the message is sent).
    int readHeader(ImbrelHeader &header);

    // The entry offered to the statement of `action` on `line`: *found is the next entry of that
    // line not yet taken, else null. The statement takes it with take() when the entry is its
    // own; an entry of a line that no statement of the line took is error 243 (kDataMismatch,
    // no message sent; unmatchedLine() names its line). 0 or the error number.
    int entryFor(int action, long line, const ImbrelEntry **found);
    void take() { handTaken_ = true; }
    // At the end of the listing: 0, or 243 for an entry offered and not taken.
    int finish();
    long unmatchedLine() const { return unmatchedLine_; }

    // After the listing: reads every entry up to END_ERRORS, so that every offset is counted, and
    // checks that the SVF line of each entry holds a statement of its action that asked for its
    // entries. 0, the error
    // number of a reading error (the message sent), or 243 for an entry of a line that holds no
    // statement (a comment, a line past the end of the SVF; no message sent, unmatchedLine()
    // names its line).
    int readRest();

    // Bit offsets read from the entries (each counted once).
    uint64_t offsetsRead() const { return offsetsRead_; }

private:
    struct Position {
        long lineStart = 0; // byte offset of the line in the file
        size_t column = 0;
        long lineNumber = 0;
    };
    struct Token {
        std::string text;
        Position at;
        bool valid = false;
    };
    // The reader's place at an entry boundary, to come back to.
    struct Snapshot {
        Position pos;
        bool loaded = false; // the cursor stands in a loaded line (else at the start of pos.lineStart)
        Token pending;
        long tap = 0;
        long line = 0;
        bool ended = false;
        bool valid = false;
    };
    enum class Step { Entry, SectionEnd, Error };

    // `name`: the token is a name (a header value), whose quoted text runs whole to the last double
    // quote of its line (qvplatform/recordname.h), inner quotes included.
    int nextToken(Token &token, bool &eof, bool name = false);
    int readLine(bool &eof);
    int syntaxError(int code, const Token &token, int state);
    int eofError();
    int match(int state, const Token &token, int &alternative);
    Step readEntry(ImbrelEntry &entry, int &code);
    Snapshot snapshot() const;
    int restore(const Snapshot &s);
    void noteFurthest();
    long absolute(const Position &p) const { return p.lineStart + static_cast<long>(p.column); }
    int gotoAction(int action);
    int advanceHand();

    Messenger &msg_;
    std::string name_;
    std::FILE *file_ = nullptr;
    std::string line_;
    Position pos_;        // where the next token is looked for
    long nextLineStart_ = 0;
    bool lineLoaded_ = false;
    Token pending_;       // a token read ahead
    long tap_ = 0;        // TAP of the last entry
    long line_no_ = 0;    // SVF line of the last entry
    bool atEof_ = false;  // END_ERRORS or the end of the file was read: no further token
    int sectionAction_ = 0; // action whose entries are being read
    bool sectionEnded_ = false;

    std::array<Snapshot, kActions> actionStart_{};
    Snapshot furthest_;
    long countedUpTo_ = -1; // offsets at or before this byte were counted
    uint64_t offsetsRead_ = 0;

    int handAction_ = -1;
    ImbrelEntry hand_;
    bool handValid_ = false;
    bool handOffered_ = false; // offered to a statement of its line
    bool handTaken_ = false;   // taken by one
    long unmatchedLine_ = 0;
    std::set<std::pair<int, long>> asked_; // (action, SVF line) of every statement that asked
    int entryAction_ = 0;                  // the action of the entries being read
};

} // namespace imbrel
