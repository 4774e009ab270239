// NLDB_KxlParse: reads one KXL netlist file (syntax 1.0, 1.1 or 2.0) into a new board.
//
// The file is read twice: a first pass looks for the version statement only, a second pass reads the
// design with the break characters and quoting of the version found. Every problem is reported
// through the caller's NldbContext, with the line it was found on; texts from the file reach the
// messages only as "%s" arguments. All searches use the database's key index, so a file is read in
// time linear in its size.
#include <cstring>

#include "kxl_token_reader.h"
#include "nldb_index.h"
#include "nldb_internal.h"
#include "nldb_pool.h"

using namespace nldb;
using kxl::KxlTokenReader;
using kxl::KxlWord;

namespace {

#define KXL_LINE "KXL file (line %ld): "

// Set once in the process when the summary warning for nets without terminals was due.
bool g_emptyNetSummarySent = false;

enum Syntax { Syntax10, Syntax11, Syntax20 };

constexpr uint32_t kType10 = 0x21, kType11 = 0x22, kType20 = 0x24;
// Memory the records of a netlist take per byte of its file, at least (about 11 for a 2.0 file
// whose parts have ten pins and whose nets have four terminals).
constexpr size_t kRecordBytesPerFileByte = 8;
// From this size on the key tables of parts and nets are sized from the file's size: about one
// part per 320 bytes and one net per 160 (a little more than a file of ten-pin parts and nets of
// four terminals holds; a table too large by that costs less than 1% of the records' memory).
constexpr size_t kLargeFile = size_t(1) << 20;
constexpr size_t kFileBytesPerPart = 320, kFileBytesPerNet = 160;
// The most ports a part's key table is made for before the part has them (see createPartPort).
constexpr uint32_t kPortsForeseen = 16;

inline bool isMissing(const KxlWord &w)
{
    return w.length == 0 || (w.length == 1 && w.text[0] == '-');
}

class KxlReader {
public:
    KxlReader(NldbContext *ctx, NldbDatabase *db) : ctx_(ctx), db_(db) {}
    int32_t parse(const char *fileName);

private:
    // Results of the grammar steps: go on, or stop (reported).
    bool versionSearch();
    bool mainReading();
    bool versionRule(const KxlWord &keyword);
    bool partList();
    bool netList();
    bool terminalList(NldbNet *net);
    bool partTerminal(const KxlWord &first, NldbNet *net, NldbPPort **port, bool *remembered);
    bool boardPortTerminal(NldbNet *net, NldbPPort **port, bool *remembered);
    // Reads a word where a name is expected; `netList` chooses the terminators of a net list.
    bool nameRule(KxlWord &w, bool netList);
    bool connect(NldbNet *net, NldbPPort *port);
    NldbPPort *createPartPort(NldbPart *part, const char *id, const char *nr);

    bool read(KxlWord &w, bool forceQuoted = false) { return tokens_.next(w, forceQuoted); }
    long line() const { return tokens_.line(); }
    void unexpectedEof() { Nldb_Error(ctx_, KXL_LINE "Unexpected end-of-file", line() - 1); }
    void missingDelimiter(const char *delimiter)
    {
        Nldb_Error(ctx_, KXL_LINE "Mandatory delimiter '%s' is missing", line(), delimiter);
    }
    void incorrectUse(const KxlWord &w, const char *expected)
    {
        Nldb_Error(ctx_, KXL_LINE "Incorrect use of '%s': %s", line(), w.text, expected);
    }
    void unexpected(const KxlWord &w) { Nldb_Error(ctx_, KXL_LINE "Unexpected '%s' encountered", line(), w.text); }
    bool front() const { return insertFront(board_); }
    // Terminals name their parts in no particular order, so each part search, and the work on
    // the part's ports that follows, waits on memory. While one terminal is read, the part three
    // terminals ahead has its key table slot loaded, the part two ahead (whose slot was loaded a
    // terminal ago) its record, and the part of the next terminal what its ports need: their key
    // table, the last port and the key table of the component's ports.
    void prefetchComingParts()
    {
        const char *texts[3];
        size_t lengths[3];
        const int found = tokens_.peekTerminalStarts(texts, lengths, 3);
        if (found > 2)
            indexPrefetchSlot(board_, NldbKindPart, indexIdHash(NldbKindPart, texts[2], lengths[2]));
        if (found > 1)
            indexPrefetchPartRecord(board_, indexIdHash(NldbKindPart, texts[1], lengths[1]));
        if (found > 0)
            indexPrefetchPartPorts(board_, indexIdHash(NldbKindPart, texts[0], lengths[0]), front());
    }
    // A net's name is searched for when the net begins; the next net's slot is loaded while this
    // one's terminals are read.
    void prefetchNextNet()
    {
        const char *text;
        size_t length;
        if (tokens_.peekNextNet(&text, &length))
            indexPrefetchSlot(board_, NldbKindNet, indexIdHash(NldbKindNet, text, length));
    }

    NldbContext *ctx_;
    NldbDatabase *db_;
    NldbBoard *board_ = nullptr;
    KxlTokenReader tokens_;
    Syntax syntax_ = Syntax10;
    bool statementRead_ = false;
    // Words of the entry being read: the first word and two names.
    KxlWord w_;
    KxlWord name_;
    KxlWord number_;
};

int32_t KxlReader::parse(const char *fileName)
{
    if (!fileName) {
        Nldb_Error(ctx_, "Unspecified KXL file name");
        return 4;
    }
    if (!tokens_.open(fileName)) {
        Nldb_Error(ctx_, "Cannot open file %s", fileName);
        Nldb_Error(ctx_, "Unable to open KXL file '%s'", fileName);
        return 4;
    }
    Nldb_Note(ctx_, "Reading and checking KXL file '%s'", fileName);
    tokens_.setCommentChar('!');
    if (!NLDB_CreateBoard(ctx_, db_, nullptr, fileName, 0x20))
        return 4;
    board_ = db_->curBoard;
    // The records of a netlist take several times its file's size, and a large file names many
    // parts and nets: their key tables are made large enough at once rather than grown step by
    // step (each step places every key again).
    const size_t fileSize = tokens_.fileSize();
    poolExpect(&db_->pool, fileSize * kRecordBytesPerFileByte);
    if (fileSize >= kLargeFile && (!indexReserve(ctx_, NldbKindPart, board_, uint32_t(fileSize / kFileBytesPerPart)) ||
                                   !indexReserve(ctx_, NldbKindNet, board_, uint32_t(fileSize / kFileBytesPerNet))))
        return 4;

    if (!versionSearch())
        return 4;
    const uint32_t version = board_->netlistType & 0xFF;
    syntax_ = version == kType20 ? Syntax20 : version == kType11 ? Syntax11 : Syntax10;
    tokens_.setBreakChars(syntax_ == Syntax20 ? ";,:" : ";");
    tokens_.setQuotedWords(syntax_ != Syntax10);
    if (!tokens_.rewind()) {
        // The file was read once already; losing it now is reported as if it had vanished.
        Nldb_Error(ctx_, "Cannot open file %s", fileName);
        Nldb_Error(ctx_, "Unable to open KXL file '%s'", fileName);
        return 4;
    }
    statementRead_ = false;
    return mainReading() ? 0 : 4;
}

bool KxlReader::versionSearch()
{
    tokens_.setBreakChars(";,:");
    tokens_.setQuotedWords(true);
    statementRead_ = false;
    while (read(w_)) {
        if (w_.is(kxl::KwSyntaxVersion))
            return versionRule(w_);
    }
    board_->netlistType = kType10;
    return true;
}

bool KxlReader::versionRule(const KxlWord &)
{
    KxlWord &v = name_;
    if (!read(v, true)) {
        unexpectedEof();
        return false;
    }
    const uint32_t current = board_->netlistType & 0xFF;
    if (v.is(kxl::KwVersion10) || v.is(kxl::KwVersion11)) {
        const uint32_t type = v.is(kxl::KwVersion10) ? kType10 : kType11;
        if (statementRead_ && current != type) {
            Nldb_Error(ctx_, KXL_LINE "Both syntax versions '1.0' and '2.0' have been specified", line() - 1);
            return false;
        }
        board_->netlistType = type;
        statementRead_ = true;
        return true;
    }
    if (v.is(kxl::KwVersion20)) {
        if (statementRead_ && current != kType20) {
            Nldb_Error(ctx_, KXL_LINE "Both syntax versions '1.0' and '2.0' have been specified", line() - 1);
            return false;
        }
        board_->netlistType = kType20;
        statementRead_ = true;
        if (!read(v) || !v.is(kxl::KwSemicolon)) {
            missingDelimiter(";");
            return false;
        }
        return true;
    }
    Nldb_Error(ctx_, KXL_LINE "Illegal syntax version", line());
    return false;
}

bool KxlReader::mainReading()
{
    bool designOpen = false, designClosed = false, partListSeen = false;
    KxlWord &w = w_;
    for (;;) {
        if (!read(w)) {
            if (!designOpen || designClosed)
                return true;
            unexpectedEof();
            return false;
        }
        const int kw = w.kind == kxl::WordKind::Keyword ? w.keyword : kxl::KwNone;
        switch (kw) {
        case kxl::KwDesign:
        case kxl::KwDesignAdapter:
        case kxl::KwDesignComponent:
        case kxl::KwDesignParallelIo: {
            if (kw != kxl::KwDesign && syntax_ != Syntax20) {
                unexpected(w);
                return false;
            }
            if (kw == kxl::KwDesignAdapter)
                board_->netlistType |= NLDB_NETLIST_DESIGN_ADAPTER;
            else if (kw == kxl::KwDesignComponent)
                board_->netlistType |= NLDB_NETLIST_DESIGN_COMPONENT;
            else if (kw == kxl::KwDesignParallelIo)
                board_->netlistType |= NLDB_NETLIST_DESIGN_PARALLEL_IO;
            if (designOpen) {
                incorrectUse(w, "end-of-file expected");
                return false;
            }
            if (!read(name_)) {
                unexpectedEof();
                return false;
            }
            if (!setText(ctx_, &board_->ID, name_.text))
                return false;
            designOpen = true;
            break;
        }
        case kxl::KwEndDesign:
        case kxl::KwEndDesignAdapter:
        case kxl::KwEndDesignComponent:
        case kxl::KwEndDesignParallelIo:
            if (designClosed || !designOpen) {
                incorrectUse(w, "'DESIGN' expected");
                return false;
            }
            designClosed = true;
            break;
        case kxl::KwPartList:
            if (designClosed || !designOpen) {
                incorrectUse(w, "'DESIGN' expected");
                return false;
            }
            if (!partList())
                return false;
            partListSeen = true;
            break;
        case kxl::KwNetlist:
        case kxl::KwNetList:
            if (kw == kxl::KwNetlist && syntax_ == Syntax20) {
                incorrectUse(w, "'PART_LIST', 'NET_LIST' or 'END_DESIGN' expected");
                return false;
            }
            if (kw == kxl::KwNetList && syntax_ != Syntax20) {
                incorrectUse(w, "'PART_LIST', 'NETLIST' or 'END_DESIGN' expected");
                return false;
            }
            if (designClosed || !designOpen) {
                incorrectUse(w, "'DESIGN' expected");
                return false;
            }
            if (!partListSeen) {
                Nldb_Error(ctx_,
                           kw == kxl::KwNetlist ? KXL_LINE "PART_LISTs must be given prior to NETLIST"
                                                : KXL_LINE "PART_LISTs must be given prior to NET_LIST",
                           line());
                return false;
            }
            if (!netList())
                return false;
            break;
        case kxl::KwDesignRevision:
            if (designClosed) {
                incorrectUse(w, "end-of-file expected");
                return false;
            }
            if (syntax_ != Syntax20) {
                incorrectUse(w, "'PART_LIST', 'NETLIST' or 'END_DESIGN' expected");
                return false;
            }
            if (!read(name_)) {
                unexpectedEof();
                return false;
            }
            if (!setText(ctx_, &board_->designRevision, name_.text))
                return false;
            if (!read(w) || !w.is(kxl::KwSemicolon)) {
                missingDelimiter(";");
                return false;
            }
            break;
        case kxl::KwSyntaxVersion:
            if (designOpen || designClosed) {
                incorrectUse(w, "end-of-file expected");
                return false;
            }
            if (!versionRule(w))
                return false;
            break;
        default:
            unexpected(w);
            return false;
        }
    }
}

bool KxlReader::nameRule(KxlWord &w, bool netList)
{
    if (!read(w)) {
        unexpectedEof();
        return false;
    }
    if (w.length == 1 && tokens_.isBreakChar(static_cast<unsigned char>(w.text[0]))) {
        incorrectUse(w, "identifier expected");
        return false;
    }
    const auto is = [&w](const char *text, size_t length) {
        return w.length == length && std::memcmp(w.text, text, length) == 0;
    };
    const bool terminator = netList ? is("END_NETLIST", 11) || is("END_NET_LIST", 12) : is("END_PART_LIST", 13);
    if (terminator) {
        unexpected(w);
        return false;
    }
    return true;
}

bool KxlReader::partList()
{
    bool remembered = false;
    KxlWord &w = w_;
    for (;;) {
        if (!read(w)) {
            unexpectedEof();
            return false;
        }
        if (w.is(kxl::KwEndPartList))
            return !remembered;
        if (w.kind == kxl::WordKind::Keyword) {
            const int k = w.keyword;
            if ((k >= kxl::KwDesign && k <= kxl::KwPartList) || (k >= kxl::KwNetlist && k <= kxl::KwEndNetList) ||
                k == kxl::KwInput || k == kxl::KwOutput || k == kxl::KwInout || k == kxl::KwSemicolon ||
                k == kxl::KwColon || k == kxl::KwComma || k == kxl::KwDesignRevision || k == kxl::KwSyntaxVersion) {
                Nldb_Error(ctx_,
                           KXL_LINE "Incorrect use of keyword '%s': device specification or 'END_PART_LIST' expected",
                           line(), w.text);
                return false;
            }
        }
        NldbPart *part = findPart(board_, w.text, false);
        if (part) {
            Nldb_Error(ctx_, KXL_LINE "Part '%s' already has been specified", line(), w.text);
            remembered = true;
        } else {
            part = createPart(ctx_, board_, w.text, front());
            if (!part)
                return false;
        }
        db_->curPart = part;
        if (!nameRule(name_, false))
            return false;
        NldbComponent *component = findComponent(board_, name_.text, false);
        if (!component) {
            component = createComponent(ctx_, board_, name_.text, front());
            if (!component)
                return false;
        }
        db_->curComponent = component;
        linkPartComponent(part, component);
        touch(db_);
        if (syntax_ == Syntax20 && (!read(w) || !w.is(kxl::KwSemicolon))) {
            missingDelimiter(";");
            return false;
        }
    }
}

bool KxlReader::netList()
{
    KxlWord &w = w_;
    for (;;) {
        if (!read(w)) {
            unexpectedEof();
            return false;
        }
        if (w.is(kxl::KwEndNetlist) || w.is(kxl::KwEndNetList))
            return true;
        if (w.kind == kxl::WordKind::Keyword) {
            const int k = w.keyword;
            if ((k >= kxl::KwDesign && k <= kxl::KwEndPartList) || k == kxl::KwNetlist || k == kxl::KwNetList ||
                k == kxl::KwSemicolon || k == kxl::KwColon || k == kxl::KwComma || k == kxl::KwDesignRevision ||
                k == kxl::KwSyntaxVersion) {
                Nldb_Error(ctx_,
                           syntax_ == Syntax20
                               ? KXL_LINE "Incorrect use of keyword '%s': net/pin specification or 'END_NETLIST' expected"
                               : KXL_LINE
                                 "Incorrect use of keyword '%s': net/pin specification or 'END_NET_LIST' expected",
                           line(), w.text);
                return false;
            }
        }
        prefetchNextNet();
        NldbNet *net = findNet(board_, w.text, false);
        const bool duplicate = net != nullptr;
        if (duplicate) {
            Nldb_Error(ctx_, KXL_LINE "Net '%s' already has been specified", line(), w.text);
        } else {
            net = createNet(ctx_, board_, w.text, front());
            if (!net)
                return false;
        }
        db_->curNet = net;
        db_->curAlias = nullptr;
        if (syntax_ == Syntax20) {
            if (!read(w)) {
                unexpectedEof();
                return false;
            }
            uint32_t kind = 0;
            if (w.is(kxl::KwGround))
                kind = NLDB_NET_GROUND;
            else if (w.is(kxl::KwPower))
                kind = NLDB_NET_POWER;
            else if (w.is(kxl::KwPowerNeg))
                kind = NLDB_NET_POWER_NEG;
            else if (w.is(kxl::KwPowerRef))
                kind = NLDB_NET_POWER_REF;
            if (kind) {
                net->type |= kind;
                if (!read(w)) {
                    unexpectedEof();
                    return false;
                }
            }
            if (!w.is(kxl::KwColon)) {
                missingDelimiter(":");
                return false;
            }
            if (duplicate)
                return false;
        }
        if (!terminalList(net) || duplicate)
            return false;
    }
}

bool KxlReader::terminalList(NldbNet *net)
{
    KxlWord &w = w_;
    bool haveWord = read(w);
    for (;;) {
        if (!haveWord) {
            unexpectedEof();
            return false;
        }
        if (w.is(kxl::KwSemicolon)) {
            if (net->terminalCount == 0) {
                if (ctx_->warningMode == 1) {
                    if (!g_emptyNetSummarySent) {
                        g_emptyNetSummarySent = true;
                        Nldb_Warning(ctx_, "KXL file: Some nets without a terminal list have been specified");
                    }
                } else if (ctx_->warningMode == 2) {
                    Nldb_Warning(ctx_, KXL_LINE "Net '%s' without any terminals has been specified", line(),
                                 net->ID ? net->ID : "");
                }
            }
            return true;
        }
        if (w.kind == kxl::WordKind::Keyword) {
            const int k = w.keyword;
            if ((k >= kxl::KwDesign && k <= kxl::KwEndNetList) || k == kxl::KwInput || k == kxl::KwOutput ||
                k == kxl::KwInout || k == kxl::KwColon || k == kxl::KwComma || k == kxl::KwDesignRevision ||
                k == kxl::KwSyntaxVersion) {
                Nldb_Error(ctx_, KXL_LINE "Incorrect use of keyword '%s': terminal specification or semicolon expected",
                           line(), w.text);
                return false;
            }
        }
        NldbPPort *port = nullptr;
        bool remembered = false;
        if (w.is(kxl::KwDash)) {
            if (!boardPortTerminal(net, &port, &remembered))
                return false;
        } else if (!partTerminal(w, net, &port, &remembered)) {
            return false;
        }

        // Direction and separator.
        uint32_t direction = 0;
        if (!read(w)) {
            unexpectedEof();
            return false;
        }
        if (w.is(kxl::KwInput) || w.is(kxl::KwOutput) || w.is(kxl::KwInout)) {
            direction = w.is(kxl::KwInput) ? NLDB_DIR_INPUT : w.is(kxl::KwOutput) ? NLDB_DIR_OUTPUT : NLDB_DIR_INOUT;
            if (!read(w)) {
                unexpectedEof();
                return false;
            }
        }
        haveWord = true;
        if (w.is(kxl::KwSemicolon)) {
            // the net is complete: the loop sees the ";"
        } else if (w.is(kxl::KwComma)) {
            if (syntax_ != Syntax20) {
                Nldb_Error(ctx_, KXL_LINE "Incorrect use of keyword '%s': terminal specification or semicolon expected",
                           line(), w.text);
                return false;
            }
            haveWord = read(w);
        } else if (syntax_ == Syntax20) {
            missingDelimiter(",' or ';");
            return false;
        }
        if (remembered)
            return false;
        if (direction && port) {
            port->direction |= direction;
            if (port->part && port->cport)
                port->cport->direction |= direction;
        }
    }
}

// Links a port that has no terminal to a new terminal of `net`.
bool KxlReader::connect(NldbNet *net, NldbPPort *port)
{
    NldbTerminal *t = createTerminal(ctx_, net, front());
    if (!t)
        return false;
    linkPortAndTerminal(port, t);
    db_->curTerminal = t;
    return true;
}

// Creates a port of the part with its component port. The port is new: the lookup of the terminal
// (by number, or by name when the number is missing) found none, and a port that a wider match would
// find (one without number or without name) already has its own terminal. The component port with
// the same number is shared by the parts of a component and keeps the direction bits that earlier
// terminals gave it.
NldbPPort *KxlReader::createPartPort(NldbPart *part, const char *id, const char *nr)
{
    // The parts of a component mostly have its pins: the key table of a part's ports is made for
    // as many as its component has ports (up to kPortsForeseen) with the first one, rather than
    // grown a few keys at a time (each step copies the table and leaves the old one behind).
    if (!part->index && part->component && part->component->cportCount > 1) {
        const uint32_t foreseen = part->component->cportCount < kPortsForeseen ? part->component->cportCount
                                                                              : kPortsForeseen;
        if (!indexReserve(ctx_, NldbKindPort, part, foreseen))
            return nullptr;
    }
    NldbPPort *p = createPort(ctx_, part, id, nr, front(), true);
    if (!p)
        return nullptr;
    if (NldbComponent *component = part->component) {
        NldbCPort *c = nr ? findCPortByNR(component, nr, false) : nullptr;
        if (!c) {
            c = createCPort(ctx_, component, id, nr, front());
            if (!c) {
                removePort(db_, p);
                return nullptr;
            }
        }
        linkCPortComponent(c, component);
        linkPortCPort(p, c);
        db_->curCPort = c;
        db_->curComponent = component;
    }
    touch(db_);
    return p;
}

bool KxlReader::partTerminal(const KxlWord &first, NldbNet *net, NldbPPort **portOut, bool *remembered)
{
    NldbPart *part = findPart(board_, first.text, false);
    if (!part) {
        Nldb_Error(ctx_, KXL_LINE "Part '%s' has not been specified in PART_LIST", line(), first.text);
        return false;
    }
    db_->curPart = part;
    prefetchComingParts();
    const bool v20 = syntax_ == Syntax20;
    name_.length = 0;
    name_.text[0] = '\0';
    if (v20 && !nameRule(name_, true))
        return false;
    if (!nameRule(number_, true))
        return false;

    NldbPPort *port = nullptr;
    bool byNumber = true;
    if (!v20) {
        if (number_.empty()) {
            Nldb_Error(ctx_, KXL_LINE "Port number must be specified", line());
            *remembered = true;
        } else {
            port = findPortByNR(part, number_.text, false);
        }
    } else if (name_.empty() && number_.empty()) {
        Nldb_Error(ctx_, KXL_LINE "Port number or port identifier must be specified", line());
        *remembered = true;
    } else if (isMissing(number_)) {
        port = findPortByID(part, name_.text, false);
        byNumber = false;
    } else {
        port = findPortByNR(part, number_.text, false);
    }

    if (!port) {
        const char *id = v20 && !isMissing(name_) ? name_.text : nullptr;
        const char *nr = isMissing(number_) ? nullptr : number_.text;
        port = createPartPort(part, id, nr);
        if (!port)
            return false;
    }
    db_->curPPort = port;
    *portOut = port;
    if (!port->terminal)
        return connect(net, port);
    if (ownerOf(port->terminal) != net) {
        Nldb_Error(ctx_, KXL_LINE "Port '%s' (part '%s') has been connected more than once", line(),
                   byNumber ? number_.text : name_.text, part->ID ? part->ID : "");
        *remembered = true;
    }
    return true;
}

bool KxlReader::boardPortTerminal(NldbNet *net, NldbPPort **portOut, bool *remembered)
{
    if (!nameRule(name_, true))
        return false;
    bool haveNumber = false;
    if (syntax_ == Syntax20) {
        if (!nameRule(number_, true))
            return false;
        haveNumber = true;
    }
    const KxlWord *key = &name_;
    if (isMissing(name_))
        key = haveNumber ? &number_ : nullptr;
    if (key && isMissing(*key))
        key = nullptr;

    NldbPPort *port = nullptr;
    if (!key) {
        Nldb_Error(ctx_, KXL_LINE "Port number or port identifier must be specified", line());
        *remembered = true;
    } else {
        port = findPortByID(&board_->ports, key->text, false);
    }
    if (port) {
        db_->curBPort = port;
        *portOut = port;
        if (!port->terminal)
            return connect(net, port);
        if (ownerOf(port->terminal) != net) {
            Nldb_Error(ctx_, KXL_LINE "Board port '%s' has been connected more than once", line(), key->text);
            *remembered = true;
        }
        return true;
    }
    port = createPort(ctx_, &board_->ports, key ? key->text : nullptr, nullptr, front());
    if (!port)
        return false;
    db_->curBPort = port;
    *portOut = port;
    return connect(net, port);
}

} // namespace

void KxlReader_ResetEmptyNetSummary()
{
    g_emptyNetSummarySent = false;
}

extern "C" int32_t NLDB_KxlParse(NldbContext *context, NldbDatabase *database, const char *fileName, uint32_t)
{
    if (!context || !database)
        return 8;
    KxlReader reader(context, database);
    const int32_t result = reader.parse(fileName);
    return result;
}
