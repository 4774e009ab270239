// NLDB_KxlCreateFile: writes the current board of a database as a KXL file, syntax 1.0 or 2.0.
//
// The writer keeps a backup of a file it replaces (board.kxl -> board.!xl), validates the ports
// before the net list, and aligns the part and terminal columns. Names are written whole, whatever
// their length, and the writer keeps no state between calls, so writers of different databases may
// run at the same time. Lines end with LF.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "nldb_internal.h"

using namespace nldb;

namespace {

// Writes a board in a fixed sequence: create() moves an existing file to its backup name and opens
// the new one, header() writes the design and part list, validate() checks the ports, netList()
// writes the nets, and finish() closes the file. The order matters, because header() measures the
// part column and validate() the name and number columns that netList() pads to. Write errors are
// only remembered on the way and reported once by finish(). The run also moves the database's
// current-object pointers and can fill in missing component port numbers.
enum : uint32_t {
    kOptPinKey = 0x1,
    kOptBoardPorts = 0x2,
    kOptDirections = 0x4,
    kOptSyntax20 = 0x8,
    kOptPartPortNumbers = 0x10,
    kOptDesign = 0x100,
    kOptAdapter = 0x200,
    kOptComponent = 0x400,
    kOptParallelIo = 0x800,
};

constexpr size_t kStreamBuffer = 64 * 1024;

// Null and empty texts count alike here; code that tests only for null treats an empty text as
// present.
inline bool missing(const char *text)
{
    return !text || !*text;
}

inline size_t textLength(const char *text)
{
    return text ? std::strlen(text) : 0;
}

// The direction's keyword; null for a port without a known direction.
const char *directionWord(uint32_t direction)
{
    // The direction is tested here so that an unknown value gives null, on which netList() leaves
    // out both the word and the padding before it.
    const bool known = direction == NLDB_DIR_INPUT || direction == NLDB_DIR_OUTPUT || direction == NLDB_DIR_INOUT;
    return known ? NLDB_ConvertDirectionToString(direction) : nullptr;
}

// The output file: its name, the backup name and the open stream.
struct KxlOutputFile {
    char *name = nullptr;
    char *backupName = nullptr;
    FILE *stream = nullptr;
    char *streamBuffer = nullptr;
    // Set only once the old file has been renamed, so that a failed open knows whether there is
    // something to move back.
    bool backupMade = false;
    // Collects failures of all writes, so the callers of put() need not check each one.
    bool writeFailed = false;

    ~KxlOutputFile()
    {
        // The stream is closed before its buffer is freed, because fclose() still flushes from
        // that buffer. After finish() the pointer is null and nothing is closed twice.
        if (stream)
            std::fclose(stream);
        Nldb_Free(name);
        Nldb_Free(backupName);
        Nldb_Free(streamBuffer);
    }

    // The backup name: the first character after the last "." of the file-name part replaced by
    // "!"; "!" appended to a name that ends with "."; ".!" appended to a name without ".".
    bool makeNames(const char *fileName)
    {
        const size_t n = std::strlen(fileName);
        name = static_cast<char *>(Nldb_AllocQuiet(n + 1));
        // The longest change appends ".!", so two characters and the terminator are needed beyond
        // the name.
        backupName = static_cast<char *>(Nldb_AllocQuiet(n + 3));
        if (!name || !backupName)
            return false;
        std::memcpy(name, fileName, n + 1);
        std::memcpy(backupName, fileName, n + 1);
        // Only dots in the last path component count: v1.2/net becomes v1.2/net.! and the folder
        // name is untouched. Both kinds of slash separate components.
        size_t base = 0;
        for (size_t i = 0; i < n; ++i)
            if (fileName[i] == '/' || fileName[i] == '\\')
                base = i + 1;
        const char *dot = nullptr;
        for (size_t i = base; i < n; ++i)
            if (fileName[i] == '.')
                dot = fileName + i;
        // Three cases: net becomes net.!, net. becomes net.! as well, and board.kxl becomes
        // board.!xl. The copied lengths 3 and 2 include the terminator.
        if (!dot) {
            std::memcpy(backupName + n, ".!", 3);
        } else if (dot == fileName + n - 1) {
            std::memcpy(backupName + n, "!", 2);
        } else {
            backupName[dot - fileName + 1] = '!';
        }
        return true;
    }

    // Creates the file; on failure the cause's text, else null.
    const char *create(const char *fileName)
    {
        if (!makeNames(fileName))
            return "File Create: Memory allocation problem";
        struct stat st {};
        if (stat(name, &st) == 0) {
            if (S_ISDIR(st.st_mode))
                return "Unable to open output file";
            // Anything else that exists, such as a device or a pipe, is opened directly without a
            // backup.
            if (S_ISREG(st.st_mode)) {
                // A file without any write permission bit is not replaced (the test does not ask
                // access(), which always allows root).
                if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
                    return "File already exists and cannot be overwritten";
                struct stat bst {};
                // lstat() looks at the name itself, so a symbolic link is removed and its target
                // left alone. A folder with the backup name stays, and the rename below then fails
                // and is reported.
                if (lstat(backupName, &bst) == 0 && !S_ISDIR(bst.st_mode))
                    unlink(backupName);
                if (std::rename(name, backupName) != 0)
                    return "Cannot create backup file";
                backupMade = true;
            }
        }
        stream = std::fopen(name, "w");
        if (!stream) {
            // Puts the old file back under its own name, so that a failed open does not leave the
            // caller without it.
            if (backupMade)
                std::rename(backupName, name);
            backupMade = false;
            return "Unable to open output file";
        }
        // setvbuf() has to come before the first write to the stream. If this allocation fails the
        // stream simply keeps its default buffering.
        streamBuffer = static_cast<char *>(Nldb_AllocQuiet(kStreamBuffer));
        if (streamBuffer)
            std::setvbuf(stream, streamBuffer, _IOFBF, kStreamBuffer);
        return nullptr;
    }

    bool finish()
    {
        if (!stream)
            return false;
        if (std::ferror(stream))
            writeFailed = true;
        // Closing flushes what is still buffered, so a full disk may show up only here; its result
        // counts as much as that of the writes.
        if (std::fclose(stream) != 0)
            writeFailed = true;
        stream = nullptr;
        return !writeFailed;
    }

    void put(const char *text, size_t length)
    {
        // A length of zero is skipped, so a null text, whose length is taken as 0, never reaches
        // fwrite().
        if (length && std::fwrite(text, 1, length, stream) != length)
            writeFailed = true;
    }
    void put(const char *text) { put(text, textLength(text)); }
    void spaces(long count)
    {
        static const char kSpaces[] = "                                                                ";
        // A count of zero or less writes nothing. 150 goes out as 64, 64 and 22.
        while (count > 0) {
            const size_t chunk = count > 64 ? 64 : static_cast<size_t>(count);
            put(kSpaces, chunk);
            count -= static_cast<long>(chunk);
        }
    }
    // A quoted text: the text between two double quotes, nothing escaped; null gives "".
    void quoted(const char *text)
    {
        put("\"", 1);
        put(text);
        put("\"", 1);
    }
    void word(const char *text, bool quote)
    {
        if (quote)
            quoted(text);
        else
            put(text);
    }
};

class KxlWriter {
public:
    // The board is taken once, from the database's current board, and all later steps use that
    // one; the database pointer must not be null.
    KxlWriter(NldbContext *ctx, NldbDatabase *db, uint32_t options)
        : ctx_(ctx), db_(db), board_(db->curBoard), options_(options), v20_((options & kOptSyntax20) != 0)
    {
    }
    int32_t write(const char *fileName);

private:
    bool pinNumber(NldbPPort *port, const char **number);
    void header();
    bool validate();
    void netList();
    const char *designKeyword(bool end) const;

    NldbContext *ctx_;
    NldbDatabase *db_;
    NldbBoard *board_;
    uint32_t options_;
    bool v20_;
    KxlOutputFile out_;
    long partWidth_ = 0;
    long nameWidth_ = 0;
    long numberWidth_ = 0;
};

// The pin number of a part port: with option 0x10 the port's own number; otherwise its component
// port's number when that is set, else the port's number, which the component port then receives.
bool KxlWriter::pinNumber(NldbPPort *port, const char **number)
{
    if (options_ & kOptPartPortNumbers) {
        *number = port->NR;
        return true;
    }
    NldbCPort *c = port->cport;
    if (c && !missing(c->NR)) {
        *number = c->NR;
        return true;
    }
    // This changes the database while exporting from it. Later ports with the same component port
    // then get this number, even if their own differs.
    if (c && port->NR) {
        db_->curCPort = c;
        if (!setCPortText(ctx_, c, true, port->NR))
            return false;
    }
    *number = port->NR;
    return true;
}

const char *KxlWriter::designKeyword(bool end) const
{
    // Syntax 1.0 has one design keyword, so the kind options and the board's type are ignored. The
    // blanks separate it from the design name, which follows at once.
    if (!v20_)
        return end ? "END_DESIGN" : "DESIGN   ";
    uint32_t kind;
    // An explicit option wins over the type stored in the board, and the first match wins among
    // several: 0x900 holds both kOptDesign and kOptParallelIo and gives DESIGN. Opening and
    // closing keywords come from the same choice, so they match.
    if (options_ & kOptDesign)
        kind = 0;
    else if (options_ & kOptAdapter)
        kind = 1;
    else if (options_ & kOptComponent)
        kind = 2;
    else if (options_ & kOptParallelIo)
        kind = 3;
    else if (board_->netlistType & NLDB_NETLIST_DESIGN_ADAPTER)
        kind = 1;
    else if (board_->netlistType & NLDB_NETLIST_DESIGN_COMPONENT)
        kind = 2;
    else if (board_->netlistType & NLDB_NETLIST_DESIGN_PARALLEL_IO)
        kind = 3;
    else
        kind = 0;
    static const char *const kOpen[] = {"DESIGN              ", "DESIGN_ADAPTER      ", "DESIGN_COMPONENT  ",
                                        "DESIGN_PARALLEL_IO  "};
    static const char *const kEnd[] = {"END_DESIGN", "END_DESIGN_ADAPTER", "END_DESIGN_COMPONENT",
                                       "END_DESIGN_PARALLEL_IO"};
    return end ? kEnd[kind] : kOpen[kind];
}

void KxlWriter::header()
{
    if (v20_) {
        out_.put("KXL_SYNTAX_VERSION  ");
        out_.quoted("2.0");
        out_.put(";\n\n");
        out_.put(designKeyword(false));
        out_.quoted(board_->ID);
        out_.put("\nDESIGN_REVISION     ");
        // Only a null revision becomes UNKNOWN; an empty one is written as "".
        out_.quoted(board_->designRevision ? board_->designRevision : "UNKNOWN");
        out_.put(";\n");
    } else {
        out_.put(designKeyword(false));
        out_.put(board_->ID);
        out_.put("\n");
    }
    out_.put("\nPART_LIST\n");
    // Measures all parts, including those the second loop skips. With a longest name of 4 the
    // width is 6, so a name of 2 is followed by 4 blanks. Quotes add two characters to every name
    // and do not disturb the columns.
    size_t longest = 0;
    for (NldbPart *p = board_->firstPart; p; p = p->next) {
        const size_t n = textLength(p->ID);
        if (n > longest)
            longest = n;
    }
    partWidth_ = static_cast<long>(longest) + 2;
    for (NldbPart *p = board_->firstPart; p; p = p->next) {
        db_->curPart = p;
        // A part without a name, a component or a component name gets no line.
        if (!p->ID || !p->component || !p->component->ID)
            continue;
        out_.put("    ");
        out_.word(p->ID, v20_);
        out_.spaces(partWidth_ - static_cast<long>(textLength(p->ID)));
        out_.word(p->component->ID, v20_);
        out_.put(v20_ ? ";\n" : "\n");
    }
    out_.put("END_PART_LIST\n\n");
}

// Port checks and column widths; false when the run must stop (reported).
bool KxlWriter::validate()
{
    const char *kRemark =
        "If port names must be interpreted as pin numbers, regenerate with 'Use pin names as pin numbers' option";
    // Shared by all the checks below, so syntax 2.0 gives at most one warning per run however many
    // ports are incomplete.
    bool warned = false;
    size_t nameLongest = 0, numberLongest = 0;
    for (NldbNet *net = board_->firstNet; net; net = net->next) {
        if (!net->ID)
            continue;
        db_->curNet = net;
        db_->curAlias = nullptr;
        for (NldbTerminal *t = net->firstTerminal; t; t = t->next) {
            db_->curTerminal = t;
            NldbPPort *port = t->port;
            if (!port)
                continue;
            if (!isBoardPort(port)) {
                db_->curPPort = port;
                const char *number = nullptr;
                // Settles the number before it is checked and measured, and lets an allocation
                // failure stop the run here, before the net list has begun.
                if (!pinNumber(port, &number))
                    return false;
                if (!missing(number) && std::strlen(number) > numberLongest)
                    numberLongest = std::strlen(number);
                if (!missing(port->ID) && std::strlen(port->ID) > nameLongest)
                    nameLongest = std::strlen(port->ID);
                // With the pin option the number identifies the port. Syntax 1.0 has a single
                // column for it and cannot go on without it; 2.0 writes "-" instead, so a warning
                // is enough.
                if (missing(number) && (options_ & kOptPinKey)) {
                    if (!v20_) {
                        Nldb_Error(ctx_, "Not all ports have port numbers specified");
                        Nldb_Remark(ctx_, 0, "%s", kRemark);
                        return false;
                    }
                    if (!warned) {
                        Nldb_Warning(ctx_, "Not all ports have port numbers specified");
                        Nldb_Remark(ctx_, 1, "%s", kRemark);
                        warned = true;
                    }
                }
                // The counterpart for runs keyed by name; with the pin option a missing name
                // passes without a message.
                if (missing(port->ID) && !(options_ & kOptPinKey)) {
                    if (!v20_) {
                        Nldb_Error(ctx_, "Not all ports have port names specified");
                        return false;
                    }
                    if (!warned) {
                        Nldb_Warning(ctx_, "Not all ports have port names specified");
                        warned = true;
                    }
                }
            } else {
                // Board ports are checked and measured even when the option to write them is off.
                db_->curBPort = port;
                if (!missing(port->ID) && std::strlen(port->ID) > nameLongest)
                    nameLongest = std::strlen(port->ID);
                if (missing(port->ID) && !(options_ & kOptPinKey)) {
                    if (!v20_) {
                        Nldb_Error(ctx_, "Not all board ports have port names specified");
                        return false;
                    }
                    if (!warned) {
                        Nldb_Warning(ctx_, "Not all board ports have port names specified");
                        warned = true;
                    }
                }
            }
        }
    }
    nameWidth_ = static_cast<long>(nameLongest) + 2;
    numberWidth_ = static_cast<long>(numberLongest) + 2;
    // Syntax 1.0 prints either the name or the number in one column, so both widths take the
    // larger value and the directions line up. Longest texts of 5 and 2 give 7 and 4, and then 7
    // for both.
    if (!v20_) {
        const long w = nameWidth_ > numberWidth_ ? nameWidth_ : numberWidth_;
        nameWidth_ = numberWidth_ = w;
    }
    return true;
}

void KxlWriter::netList()
{
    const bool directions = (options_ & kOptDirections) != 0;
    out_.put(v20_ ? "NET_LIST\n" : "NETLIST\n");
    for (NldbNet *net = board_->firstNet; net; net = net->next) {
        if (!net->ID)
            continue;
        db_->curNet = net;
        db_->curAlias = nullptr;
        out_.put("    ");
        out_.word(net->ID, v20_);
        if (v20_) {
            const uint32_t type = net->type;
            // A net gets at most one type word, and the order of the tests decides: one flagged as
            // both ground and power is written as GROUND.
            if (type & NLDB_NET_GROUND)
                out_.put("  GROUND");
            else if (type & NLDB_NET_POWER)
                out_.put("  POWER");
            else if (type & NLDB_NET_POWER_NEG)
                out_.put("  POWER_NEG");
            else if (type & NLDB_NET_POWER_REF)
                out_.put("  POWER_REF");
            out_.put(":");
        }
        bool first = true;
        for (NldbTerminal *t = net->firstTerminal; t; t = t->next) {
            db_->curTerminal = t;
            NldbPPort *port = t->port;
            if (!port)
                continue;
            const char *dir = directions ? directionWord(port->direction) : nullptr;
            if (port->part) {
                NldbPart *part = port->part;
                // The comma goes before every terminal except the first, ending the previous line,
                // so none is left before the closing semicolon. Syntax 1.0 uses no commas.
                if (v20_ && !first)
                    out_.put(",");
                first = false;
                out_.put("\n        ");
                // The validation ran pinNumber() over this port already: the component port's
                // number is in place and no allocation is left to fail.
                const char *number = nullptr;
                pinNumber(port, &number);
                out_.word(part->ID, v20_);
                out_.spaces(partWidth_ - static_cast<long>(textLength(part->ID)));
                if (v20_) {
                    if (missing(port->ID)) {
                        out_.put("-");
                        // The dash with this padding is as wide as a quoted name with its own. For
                        // a nameWidth_ of 7, a name of 3 takes 5 + 4 characters and the dash 1 +
                        // 8.
                        out_.spaces(nameWidth_ + 1);
                    } else {
                        out_.quoted(port->ID);
                        out_.spaces(nameWidth_ - static_cast<long>(std::strlen(port->ID)));
                    }
                    if (missing(number)) {
                        out_.put("-");
                        // Pads only when a direction follows, so that lines do not end in blanks.
                        if (dir)
                            out_.spaces(numberWidth_ + 1);
                    } else {
                        out_.quoted(number);
                        if (dir)
                            out_.spaces(numberWidth_ - static_cast<long>(std::strlen(number)));
                    }
                } else {
                    const char *text = (options_ & kOptPinKey) ? number : port->ID;
                    out_.put(text);
                    if (dir)
                        out_.spaces(((options_ & kOptPinKey) ? numberWidth_ : nameWidth_) -
                                    static_cast<long>(textLength(text)));
                }
                if (dir)
                    out_.put(dir);
            } else if ((options_ & kOptBoardPorts) && isBoardPort(port)) {
                if (v20_ && !first)
                    out_.put(",");
                first = false;
                out_.put("\n        -");
                if (v20_) {
                    // One dash stands for the part, and the blanks fill the rest of the quoted
                    // part column: 1 + (partWidth_ + 1) equals the two quotes plus partWidth_.
                    out_.spaces(partWidth_ + 1);
                    out_.quoted(port->ID);
                    out_.spaces(nameWidth_ - static_cast<long>(textLength(port->ID)));
                    // A board port has its name in both the name and the number column.
                    out_.quoted(port->ID);
                    if (dir) {
                        out_.spaces(numberWidth_ + 1);
                        out_.put(dir);
                    }
                } else {
                    // Without quotes the part column is partWidth_ wide, and the dash has used one
                    // character of it.
                    out_.spaces(partWidth_ - 1);
                    out_.put(port->ID);
                    if (dir) {
                        out_.spaces(nameWidth_ - static_cast<long>(textLength(port->ID)));
                        out_.put(dir);
                    }
                }
            }
        }
        out_.put(";\n");
    }
    out_.put(v20_ ? "END_NET_LIST\n\n" : "END_NETLIST\n\n");
}

int32_t KxlWriter::write(const char *fileName)
{
    // A cause means that no stream is open, so the run ends before anything is written.
    if (const char *cause = out_.create(fileName)) {
        Nldb_Error(ctx_, "%s", cause);
        return 4;
    }
    Nldb_Note(ctx_, v20_ ? "Creating KXL 2.0 netlist file '%s'" : "Creating KXL 1.0 netlist file '%s'", fileName);
    header();
    // The checks run after the header is written, so an error here leaves a file that ends after
    // the part list.
    if (!validate()) {
        out_.finish(); // the header and part list stay as written, and so does the backup
        return 4;
    }
    netList();
    out_.put(designKeyword(true));
    out_.put("\n");
    // The first place where failed writes become visible. The incomplete file stays and the backup
    // is not moved back.
    if (!out_.finish()) {
        Nldb_Error(ctx_, "Unable to write output file '%s'", fileName);
        return 4;
    }
    return 0;
}

} // namespace

// Returns 0 on success, 8 when the context or database is missing, and 4 for other failures. The 8
// comes without a message, since messages are reported through the context.
extern "C" int32_t NLDB_KxlCreateFile(NldbContext *context, NldbDatabase *database, const char *fileName,
                                      uint32_t options)
{
    if (!context || !database)
        return 8;
    if (!database->curBoard)
        return 4; // nothing to write: no file is created or touched
    if (!fileName) {
        Nldb_Error(context, "Unable to open output file");
        return 4;
    }
    // The writer lives on the stack, so its output file's names, buffer and any open stream are
    // released on every way out.
    KxlWriter writer(context, database, options);
    return writer.write(fileName);
}
