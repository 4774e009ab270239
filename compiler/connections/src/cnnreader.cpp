// The CNN reader: lines, tokens, header, channel blocks, sequences and bit strings.
#include "connectionstate.h"

#include "quorvel/configops.h"
#include "quorvel/designmodel.h"
#include "quorvel/driver.h"
#include "quorvel/keywordreader.h"
#include "quorvel/messages.h"
#include "quorvel/options.h"
#include "quorvel/senthikmodel.h"

#include <cnnpattern/cnnpattern.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

namespace quorvel {
namespace {

// The words the reader knows. None marks a word that is not a keyword, which the tokenizer then
// takes as a TAP reference or as data.
enum class Kw {
    None,
    TESTER_CHANNEL, END_TESTER_CHANNEL, MULTIDROP,
    INIT_SEQ, END_INIT_SEQ, TERM_SEQ, END_TERM_SEQ, IR_SHIFT, END_IR_SHIFT, DR_SHIFT, END_DR_SHIFT,
    INIT_DROP, END_INIT_DROP, TERM_DROP, END_TERM_DROP, SP_SHIFT_PER_DROP, END_SP_SHIFT,
    IR_SHIFT_PER_DROP, DR_SHIFT_PER_DROP, INFRA_SHIFT_PER_DROP, END_INFRA_SHIFT,
    BROADCAST_PRELOAD_VECTOR, END_BROADCAST_PRELOAD_VECTOR, BROADCAST_VECTOR, END_BROADCAST_VECTOR,
    IR, IRP, DR, DRP, CP, SP, EX, ID, VEC, VECP, TDIO, MV, DRCYCLE,
    TLR, RTI, PDR, PIR, IR_STOP_STATE, DR_STOP_STATE, SYNC_AFTER_UPDATE,
    SYNTAX_VERSION, DESIGN, REVISION, TRST_FREE, TRST_RESTRICTED,
};

struct KeywordName {
    const char* name;
    Kw kw;
};

// Maps spelling to keyword. A word missing here is not refused by the tokenizer but read as data,
// so a new enumerator needs its entry here too.
constexpr KeywordName kKeywords[] = {
    {"TESTER_CHANNEL", Kw::TESTER_CHANNEL}, {"END_TESTER_CHANNEL", Kw::END_TESTER_CHANNEL},
    {"MULTIDROP", Kw::MULTIDROP}, {"INIT_SEQ", Kw::INIT_SEQ}, {"END_INIT_SEQ", Kw::END_INIT_SEQ},
    {"TERM_SEQ", Kw::TERM_SEQ}, {"END_TERM_SEQ", Kw::END_TERM_SEQ}, {"IR_SHIFT", Kw::IR_SHIFT},
    {"END_IR_SHIFT", Kw::END_IR_SHIFT}, {"DR_SHIFT", Kw::DR_SHIFT}, {"END_DR_SHIFT", Kw::END_DR_SHIFT},
    {"INIT_DROP", Kw::INIT_DROP}, {"END_INIT_DROP", Kw::END_INIT_DROP}, {"TERM_DROP", Kw::TERM_DROP},
    {"END_TERM_DROP", Kw::END_TERM_DROP}, {"SP_SHIFT_PER_DROP", Kw::SP_SHIFT_PER_DROP},
    {"END_SP_SHIFT", Kw::END_SP_SHIFT}, {"IR_SHIFT_PER_DROP", Kw::IR_SHIFT_PER_DROP},
    {"DR_SHIFT_PER_DROP", Kw::DR_SHIFT_PER_DROP}, {"INFRA_SHIFT_PER_DROP", Kw::INFRA_SHIFT_PER_DROP},
    {"END_INFRA_SHIFT", Kw::END_INFRA_SHIFT}, {"BROADCAST_PRELOAD_VECTOR", Kw::BROADCAST_PRELOAD_VECTOR},
    {"END_BROADCAST_PRELOAD_VECTOR", Kw::END_BROADCAST_PRELOAD_VECTOR},
    {"BROADCAST_VECTOR", Kw::BROADCAST_VECTOR}, {"END_BROADCAST_VECTOR", Kw::END_BROADCAST_VECTOR},
    {"IR", Kw::IR}, {"IRP", Kw::IRP}, {"DR", Kw::DR}, {"DRP", Kw::DRP}, {"CP", Kw::CP}, {"SP", Kw::SP},
    {"EX", Kw::EX}, {"ID", Kw::ID}, {"VEC", Kw::VEC}, {"VECP", Kw::VECP}, {"TDIO", Kw::TDIO}, {"MV", Kw::MV},
    {"DRCYCLE", Kw::DRCYCLE}, {"TLR", Kw::TLR}, {"RTI", Kw::RTI}, {"PDR", Kw::PDR}, {"PIR", Kw::PIR},
    {"IR_STOP_STATE", Kw::IR_STOP_STATE}, {"DR_STOP_STATE", Kw::DR_STOP_STATE},
    {"SYNC_AFTER_UPDATE", Kw::SYNC_AFTER_UPDATE}, {"SYNTAX_VERSION", Kw::SYNTAX_VERSION},
    {"DESIGN", Kw::DESIGN}, {"REVISION", Kw::REVISION}, {"TRST_FREE", Kw::TRST_FREE},
    {"TRST_RESTRICTED", Kw::TRST_RESTRICTED},
};

char upper(char c)
{
    // Handles the letters a to z alone, so the result does not depend on the locale.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

Kw classify(std::string_view word)
{
    // The whole word must match, so IRP is not mistaken for IR, and the order of the table does
    // not matter.
    for (const KeywordName& k : kKeywords)
        if (equalNoCase(word, k.name))
            return k.kw;
    return Kw::None;
}

bool isBlank(char c)
{
    // A zero byte counts as a blank, so it separates words instead of becoming part of one.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\0';
}

// ---- Tokens --------------------------------------------------------------------------------------

struct Token {
    // Eof is the default, so an empty Token{} is the end of the file.
    enum Kind { Eof, Keyword, TapRef, Data } kind = Eof;
    Kw kw = Kw::None;
    // The word as spelled in the file, kept for keywords too because messages and the CON file
    // search use it.
    std::string text;
    int tap = 0;       // TapRef: the number from the fourth character on
    bool bare = false; // TapRef: the word "TAP" alone
};

// Splits the file text into pieces of at most 1023 characters (a longer line continues in the next
// piece), and the pieces into tokens. Line numbers count lines as they begin.
class Tokenizer {
public:
    explicit Tokenizer(std::string text) : text_(std::move(text)) {}

    // The line of the piece read last, which is the line of the last token. Callers that need the
    // line of a word must ask before they read the next one.
    int line() const { return line_; }

    Token next(bool wholeWord = false)
    {
        // A pushed-back token is returned as it was split the first time, whatever wholeWord says
        // now. There is room for one.
        if (havePushed_) {
            havePushed_ = false;
            return pushed_;
        }
        for (;;) {
            while (at_ < piece_.size() && isBlank(piece_[at_]))
                ++at_;
            if (at_ < piece_.size()) {
                const char c = piece_[at_];
                // Tested only where a word would begin. In \"AB!C\" the mark is part of the word,
                // while in \"AB !C\" it starts a comment.
                if (c == '!' || (c == '/' && at_ + 1 < piece_.size() && piece_[at_ + 1] == '/')) {
                    at_ = piece_.size(); // a comment runs to the end of the line
                    // Needed when the line is longer than one piece: the rest of the comment would
                    // otherwise be read as words.
                    inComment_ = true;
                    continue;
                }
                return word(wholeWord);
            }
            // Also passes over empty pieces, since the loop comes round again until a word or the
            // end of the text is found.
            if (!nextPiece())
                return Token{};
        }
    }

    void pushBack(const Token& t)
    {
        pushed_ = t;
        havePushed_ = true;
    }

    // The first line of the file as read (for the write-protected marker).
    std::string_view firstLine() const
    {
        // Works on the text itself and not on the current piece, so it can be called before or
        // after tokens are read. The view lasts as long as the tokenizer.
        const std::size_t end = text_.find('\n');
        return std::string_view(text_).substr(0, end == std::string::npos ? text_.size() : end);
    }

private:
    static constexpr std::size_t kPiece = 1023;

    Token word(bool wholeWord)
    {
        Token t;
        const std::size_t start = at_;
        const char c = piece_[at_];
        // Parentheses and the semicolon end a word and form tokens of one character, so \"A(1)\"
        // gives A, (, 1 and ). With wholeWord only a blank ends the word.
        if (!wholeWord && (c == '(' || c == ')' || c == ';')) {
            ++at_;
        } else {
            while (at_ < piece_.size() && !isBlank(piece_[at_]) &&
                   (wholeWord || (piece_[at_] != '(' && piece_[at_] != ')' && piece_[at_] != ';')))
                ++at_;
        }
        t.text.assign(piece_.substr(start, at_ - start));
        t.kw = classify(t.text);
        if (t.kw != Kw::None) {
            // Keywords are tested first. After that any word that begins with TAP, in either case,
            // is a TAP reference, so \"tap12\" gives number 12.
            t.kind = Token::Keyword;
        } else if (t.text.size() >= 3 && equalNoCase(std::string_view(t.text).substr(0, 3), "TAP")) {
            t.kind = Token::TapRef;
            t.bare = t.text.size() == 3;
            t.tap = word_to_int(std::string_view(t.text).substr(3));
        } else {
            t.kind = Token::Data;
        }
        return t;
    }

    bool nextPiece()
    {
        if (pos_ >= text_.size())
            return false;
        // A piece begins a line at the start of the text or just after a line end. The
        // continuation of a long line fails this test and so does not raise the line number.
        const bool startsLine = pos_ == 0 || text_[pos_ - 1] == '\n';
        std::size_t end = pos_;
        while (end < text_.size() && end - pos_ < kPiece && text_[end] != '\n')
            ++end;
        std::size_t next = end;
        // When the line fills the piece exactly, its line end stays for the next piece. A line of
        // 1023 characters gives a full piece and then an empty one that takes the line end; the
        // one after that starts the new line and counts it.
        if (next < text_.size() && text_[next] == '\n' && end - pos_ < kPiece)
            ++next; // the line end belongs to this piece
        // Only a new line ends a comment. A continuation piece keeps the flag from the piece
        // before.
        if (startsLine) {
            ++line_;
            inComment_ = false;
        }
        buffer_.assign(text_, pos_, end - pos_);
        // Moved on before the comment test below, so skipped pieces also make progress and the
        // loop in next() comes to an end.
        pos_ = next;
        if (inComment_) {
            // The continuation of a line whose comment has begun.
            piece_ = {};
            at_ = 0;
            return true;
        }
        // Removes the carriage return of files with CR LF line ends.
        while (!buffer_.empty() && (buffer_.back() == '\r' || buffer_.back() == '\n'))
            buffer_.pop_back();
        // A comma separates words just as a blank does. Replacing it changes no lengths, so
        // positions in the piece stay the same.
        std::replace(buffer_.begin(), buffer_.end(), ',', ' ');
        std::size_t s = 0;
        while (s < buffer_.size() && (buffer_[s] == ' ' || buffer_[s] == '\t'))
            ++s;
        std::string_view v(buffer_);
        v.remove_prefix(s);
        // Must be tested before the plain comment test, which would match the same leading mark. A
        // line \"!// IR 01\" is read as \"IR 01\".
        if (startsLine && v.size() >= 4 && v.substr(0, 4) == "!// ")
            v.remove_prefix(4); // the line is read from the character after these four
        else if (!v.empty() && (v.front() == '!' || v.substr(0, std::min<std::size_t>(2, v.size())) == "//")) {
            v = {}; // a comment line
            inComment_ = true;
        }
        // A view into buffer_, valid until the next piece is loaded. Tokens hold their own copy of
        // the text, so they outlive the piece.
        piece_ = v;
        at_ = 0;
        return true;
    }

    // The whole file. pos_ is where the next piece begins in it, while at_ counts within the
    // current piece.
    std::string text_;
    std::size_t pos_ = 0;
    std::string buffer_;
    std::string_view piece_;
    std::size_t at_ = 0;
    int line_ = 0;
    bool inComment_ = false; // the rest of the current line is a comment
    Token pushed_;
    bool havePushed_ = false;
};

// ---- Bit strings -----------------------------------------------------------------------------------

// Characters that stand for a board TAP's register bits (drive 1, expect nothing).
constexpr char kPlaceholder = 'H';

// The drive, expected and mask texts of a bit string, each character as the pattern grammar gives it
// (cnnpattern): expected values only in an infrastructure compile and only when the string holds one
// of the characters that expect a value.
BitString convert(std::string_view raw, bool withExpected)
{
    BitString b;
    // The drive text is made for every string, while expected and mask stay empty unless the
    // conditions below hold.
    b.drive = cnnpattern::driveBits(raw, g_options.dont_care_drive ? '1' : '0');
    b.drives_one = b.drive.find('1') != std::string::npos;
    if (withExpected && cnnpattern::hasExpected(raw)) {
        b.expected = cnnpattern::expectedBits(raw);
        // One mask character for each character of the string, so both texts have equal lengths.
        b.mask.assign(raw.size(), 'R');
    }
    return b;
}

// ---- Sequences ---------------------------------------------------------------------------------------

enum class Seq { InitSeq, TermSeq, InitDrop, TermDrop, SpShift, IrShift, DrShift, InfraShift, BroadcastPreload, Broadcast };

Kw endKeyword(Seq s)
{
    // Ties each sequence to the one keyword that may close it. sequence() compares every keyword
    // it meets with this result.
    switch (s) {
    case Seq::InitSeq: return Kw::END_INIT_SEQ;
    case Seq::TermSeq: return Kw::END_TERM_SEQ;
    case Seq::InitDrop: return Kw::END_INIT_DROP;
    case Seq::TermDrop: return Kw::END_TERM_DROP;
    case Seq::SpShift: return Kw::END_SP_SHIFT;
    case Seq::IrShift: return Kw::END_IR_SHIFT;
    case Seq::DrShift: return Kw::END_DR_SHIFT;
    case Seq::InfraShift: return Kw::END_INFRA_SHIFT;
    case Seq::BroadcastPreload: return Kw::END_BROADCAST_PRELOAD_VECTOR;
    case Seq::Broadcast: return Kw::END_BROADCAST_VECTOR;
    }
    return Kw::None;
}

// The compile error that names an END keyword ("expected keyword END_..."), 0 for other words.
int endKeywordError(Kw kw)
{
    // END_TESTER_CHANNEL is not among these and gives 0. Inside a sequence it therefore reaches
    // the default case of the keyword switch, which reports the missing END of the sequence
    // itself.
    switch (kw) {
    case Kw::END_INIT_SEQ: return 225;
    case Kw::END_TERM_SEQ: return 224;
    case Kw::END_IR_SHIFT: return 228;
    case Kw::END_DR_SHIFT: return 227;
    case Kw::END_INIT_DROP: return 238;
    case Kw::END_TERM_DROP: return 239;
    case Kw::END_INFRA_SHIFT: return 240;
    case Kw::END_SP_SHIFT: return 241;
    case Kw::END_BROADCAST_PRELOAD_VECTOR: return 242;
    case Kw::END_BROADCAST_VECTOR: return 243;
    default: return 0;
    }
}

// Declared ahead because conLineOf() needs it before its definition. It appends to out, so callers
// pass an empty string.
bool slurp(std::FILE* f, std::string& out);

// The line of the connection (CON) file `con` where tester channel `channel` holds `keyword` for
// drop `drop` (an empty keyword: the drop's first sequence, whatever it is), else the line of the
// channel itself; 0 when the file cannot be read or holds no such channel. The infrastructure
// compile reads the CNN file converted from it, whose lines are not the user's.
int conLineOf(const std::string& con, int channel, const std::string& keyword, int drop)
{
    // An empty name gives a null file, so both that case and a failed open end with 0, and the
    // caller then leaves the line number out.
    std::FILE* f = con.empty() ? nullptr : std::fopen(con.c_str(), "rb");
    if (!f)
        return 0;
    std::string text;
    const bool ok = slurp(f, text);
    std::fclose(f);
    if (!ok)
        return 0;
    Tokenizer t(std::move(text));
    int channelLine = 0;
    bool inChannel = false;
    for (Token tok = t.next(); tok.kind != Token::Eof; tok = t.next()) {
        if (tok.kw == Kw::TESTER_CHANNEL) {
            // Taken before the TAP word is read, because that word may stand on a later line.
            const int line = t.line();
            const Token tap = t.next();
            // Sequences count only between the matching channel's start and its end; those of
            // other channels are passed over even when the drop number fits.
            inChannel = tap.kind == Token::TapRef && tap.tap == channel;
            if (inChannel)
                channelLine = line;
            continue;
        }
        if (tok.kw == Kw::END_TESTER_CHANNEL) {
            inChannel = false;
            continue;
        }
        // These keywords are followed by a drop number. A broadcast keyword is not among them, so
        // a search for one does not stop at it.
        const bool perDrop = tok.kw == Kw::INIT_DROP || tok.kw == Kw::TERM_DROP || tok.kw == Kw::INFRA_SHIFT_PER_DROP ||
                             tok.kw == Kw::SP_SHIFT_PER_DROP || tok.kw == Kw::IR_SHIFT_PER_DROP ||
                             tok.kw == Kw::DR_SHIFT_PER_DROP;
        if (!inChannel || !perDrop || (!keyword.empty() && !equalNoCase(tok.text, keyword)))
            continue;
        // The keyword's line, saved before the number behind it is read.
        const int line = t.line();
        int number = 0;
        if (word_to_int_strict(t.next().text, number) && number == drop)
            return line;
    }
    // The keyword did not turn up for this drop, so the file is searched once more for any
    // sequence of the drop. That second search has an empty keyword and cannot recurse again; it
    // ends with the channel's line at worst.
    if (!keyword.empty())
        return conLineOf(con, channel, std::string(), drop);
    return channelLine;
}

class CnnReader {
public:
    // Keeps references to the tokenizer and to the shared table, so the tokenizer must outlive the
    // reader. The run mode is taken once and decides which sequences and words are accepted.
    explicit CnnReader(Tokenizer& t) : t_(t), m_(connection_model()), infra_(g_options.mode == RunMode::Infrastructure)
    {
    }

    int read()
    {
        // The header comes first and once. After it the file may hold nothing but channel blocks,
        // and a file that ends right after the header is accepted with no channel set.
        if (const int rc = header())
            return rc;
        for (;;) {
            Token tok = t_.next();
            if (tok.kind == Token::Eof)
                return 0;
            if (tok.kw != Kw::TESTER_CHANNEL)
                return err(231);
            if (const int rc = channelBlock())
                return rc;
        }
    }

private:
    // The line is that of the last token read, so an error has to be reported before any further
    // token is taken.
    int err(int code) { return report_error(t_.line(), code); }

    // An infrastructure compile met a multidrop channel's drop without its INFRA_SHIFT_PER_DROP
    // (`keyword` is the test sequence found in its place, empty at the channel's end; drop 0: a
    // broadcast). The error names a line of the CNN file converted for this compile; this line names
    // the user's CON file and its line, the channel and the drop (nothing for a CNN file read without
    // a CON file).
    void noteMissingInfraShift(const std::string& keyword, int drop) const
    {
        const std::string& con = g_options.con_name;
        if (con.empty()) // a CNN file read as it stands: its own line is the user's
            return;
        const int line = conLineOf(con, channel_, keyword, drop);
        const std::string where = "CON file \"" + con + "\"" + (line ? " line " + std::to_string(line) : std::string());
        const std::string what = drop > 0 ? "drop " + std::to_string(drop) + " of tester channel TAP" + std::to_string(channel_)
                                          : "tester channel TAP" + std::to_string(channel_);
        if (keyword.empty())
            print_error_line(" Error : %s: %s has no INFRA_SHIFT_PER_DROP; the infrastructure tests need one for every "
                             "drop of a multidrop channel\n",
                             where.c_str(), what.c_str());
        else
            print_error_line(" Error : %s: %s holds %s, which only a test compile reads; the infrastructure tests need "
                             "INFRA_SHIFT_PER_DROP there, one for every drop of a multidrop channel\n",
                             where.c_str(), what.c_str(), keyword.c_str());
    }

    int header()
    {
        // The order is fixed: SYNTAX_VERSION, DESIGN and REVISION, each with one word behind it
        // that is read but not examined, then perhaps a TRST word.
        Token tok = t_.next();
        if (tok.kind == Token::Eof)
            return kUnexpectedEnd;
        if (tok.kw != Kw::SYNTAX_VERSION)
            return err(146);
        if (t_.next().kind == Token::Eof)
            return kUnexpectedEnd;
        tok = t_.next();
        if (tok.kind == Token::Eof)
            return kUnexpectedEnd;
        if (tok.kw != Kw::DESIGN)
            return err(132);
        // Read as a whole word, so that a design name with parentheses or a semicolon stays one
        // token.
        if (t_.next(true).kind == Token::Eof)
            return kUnexpectedEnd;
        tok = t_.next();
        if (tok.kind == Token::Eof)
            return kUnexpectedEnd;
        if (tok.kw != Kw::REVISION)
            return err(184);
        if (t_.next().kind == Token::Eof)
            return kUnexpectedEnd;
        // The TRST word is optional. Anything else, the end of the file included, is pushed back
        // for the channel loop. TRST_RESTRICTED is consumed and changes nothing.
        tok = t_.next();
        if (tok.kw == Kw::TRST_FREE) {
            m_.trst_possible = true;
        } else if (tok.kw != Kw::TRST_RESTRICTED) {
            t_.pushBack(tok);
        }
        return 0;
    }

    // A board TAP named by the file: it must be one of the design's, and a TAP that no configuration
    // uses is activated.
    int boardTap(const Token& tok, int& n)
    {
        // The word TAP without a number is refused on its own, before its number is looked at.
        if (tok.bare)
            return err(156);
        n = tok.tap;
        const BoardTap* bt = board_tap(n);
        // The design lookup covers gaps as well: a number within the range whose TAP is not
        // defined is refused like one beyond the range.
        if (n < 1 || n > highest_board_tap() || !bt || !bt->defined)
            return err(166);
        // An infrastructure compile leaves the configurations as they are. In other modes the TAP
        // is added to all of them, so reading a CNN file can change the design model.
        if (!infra_ && !bt->used)
            if (const int rc = add_tap_to_all_configs(n))
                return rc;
        return 0;
    }

    int channelBlock()
    {
        Token tok = t_.next();
        if (tok.kind == Token::Eof)
            return kUnexpectedEnd;
        if (tok.kind != Token::TapRef || tok.bare)
            return err(156);
        if (tok.tap < 1 || tok.tap > kMaxTesterTaps)
            return err(223);
        const int n = tok.tap;
        channel_ = n;
        Tester_channel_def& ch = m_.tap(n);
        // The kind doubles as the mark that a block for this tester TAP has been seen, since every
        // block sets it.
        if (ch.kind != kTesterTapUnused)
            return err(105);
        // The channel is in use from here on (a second block for it is refused).
        ch.kind = kTesterTapCascade;
        m_.highest_tap = std::max(m_.highest_tap, n);

        tok = t_.next();
        if (tok.kind == Token::Eof)
            return kUnexpectedEnd;
        // A TAP reference right after the channel number makes the channel direct: it names one
        // board TAP, and the end keyword must follow at once.
        if (tok.kind == Token::TapRef) {
            ch.kind = kTesterTapDirect;
            if (const int rc = boardTap(tok, ch.board_tap))
                return rc;
            tok = t_.next();
            if (tok.kind == Token::Eof)
                return kUnexpectedEnd;
            if (tok.kw != Kw::END_TESTER_CHANNEL)
                return err(230);
            return 0;
        }
        if (tok.kw == Kw::MULTIDROP) {
            ch.kind = kTesterTapMultidrop;
            return multidrop(ch);
        }
        // The word already belongs to the first sequence, so it goes back and cascade() handles it
        // like the ones that follow.
        if (tok.kw == Kw::INIT_SEQ || tok.kw == Kw::TERM_SEQ || tok.kw == Kw::IR_SHIFT || tok.kw == Kw::DR_SHIFT) {
            t_.pushBack(tok);
            return cascade(ch);
        }
        return err(229);
    }

    int cascade(Tester_channel_def& ch)
    {
        bool any = false;
        // The four parts may come in any order, each at most once. The flag is set before the part
        // is read, so a second one is refused with 101.
        for (;;) {
            const Token tok = t_.next();
            if (tok.kind == Token::Eof)
                return err(230);
            int rc = 0;
            switch (tok.kw) {
            case Kw::INIT_SEQ:
                if (ch.has_init_seq)
                    return err(101);
                ch.has_init_seq = true;
                rc = sequence(Seq::InitSeq, ch.init_seq);
                break;
            case Kw::TERM_SEQ:
                if (ch.has_term_seq)
                    return err(101);
                ch.has_term_seq = true;
                rc = sequence(Seq::TermSeq, ch.term_seq);
                break;
            case Kw::IR_SHIFT:
                if (ch.has_ir_path)
                    return err(101);
                ch.has_ir_path = true;
                rc = path(true, ch.ir_path);
                break;
            case Kw::DR_SHIFT:
                if (ch.has_dr_path)
                    return err(101);
                ch.has_dr_path = true;
                rc = path(false, ch.dr_path);
                break;
            case Kw::END_TESTER_CHANNEL:
                if (any)
                    return 0;
                return err(229);
            default:
                return err(229);
            }
            if (rc)
                return rc;
            any = true;
        }
    }

    // IR_SHIFT / DR_SHIFT of a cascade: every token up to its END is a path TAP or path data.
    int path(bool ir, ShiftList& out)
    {
        const int ownError = ir ? 228 : 227;
        const Kw own = ir ? Kw::END_IR_SHIFT : Kw::END_DR_SHIFT;
        for (;;) {
            const Token tok = t_.next();
            if (tok.kind == Token::Eof)
                return err(ownError);
            // Only the path's own END may appear here; every other keyword is reported as that END
            // missing.
            if (tok.kind == Token::Keyword) {
                if (tok.kw != own)
                    return err(ownError);
                // The list is kept in reverse of the file's order. \"TAP1 1 TAP2\" is stored as
                // TAP2, 1, TAP1, so code that walks it starts with the last word written.
                std::reverse(out.begin(), out.end());
                return 0;
            }
            ShiftItem item;
            if (tok.kind == Token::TapRef) {
                item.type = kShiftPathTap;
                if (const int rc = boardTap(tok, item.board_tap))
                    return rc;
                // For a TAP item the length field holds the board TAP number and not a count of
                // bits. Data items hold their bit count there.
                item.length = item.board_tap;
            } else {
                item.type = kShiftPathData;
                item.bits = convert(tok.text, infra_);
                item.length = item.bits.length();
            }
            out.push_back(std::move(item));
        }
    }

    int multidrop(Tester_channel_def& ch)
    {
        Token tok = t_.next();
        if (tok.kind == Token::Eof)
            return kUnexpectedEnd;
        int count = 0;
        // The count is fixed before any drop is read. It sizes the list of drops and bounds the
        // drop numbers that follow.
        if (!word_to_int_strict(tok.text, count) || count < 1 || count > kMaxDrops)
            return err(211);
        // From the second multidrop channel on. Together with parallel pins this is an error;
        // otherwise it is a warning, and single-step execution is marked impossible.
        if (m_.multidrop_count > 0) {
            if (g_options.parallel_pins && design_has_parallel_pins()) {
                set_prepared_text(" only one multidrop tester channel can be synchronized with parallel pins");
                return report_error(0, 168);
            }
            report_warning(t_.line(), 87);
            g_options.single_step_impossible = true;
        }
        // Counted while reading so that a later block can notice this one.
        // finish_connection_table() counts again from zero.
        ++m_.multidrop_count;
        ch.drop_count = count;
        ch.drops.resize(static_cast<std::size_t>(count));

        for (;;) {
            tok = t_.next();
            if (tok.kind == Token::Eof)
                return err(230);
            if (tok.kw == Kw::END_TESTER_CHANNEL) {
                // Completeness can be judged only here, because the sequences of the drops may
                // come in any order.
                if (complete(ch))
                    return 0;
                // Reported before the CON file is searched, so the general error comes first and
                // the line that points into the CON file follows it.
                const int rc = err(237);
                // Names the first drop without its infrastructure sequence. If what is missing is
                // an INIT_DROP or TERM_DROP instead, no extra line is printed.
                for (std::size_t k = 0; infra_ && k < ch.drops.size(); ++k)
                    if (!ch.drops[k].has_infra) {
                        noteMissingInfraShift(std::string(), static_cast<int>(k + 1));
                        break;
                    }
                return rc;
            }
            Seq seq{};
            // Set for the sequences that are followed by a drop number; the two broadcasts belong
            // to the whole channel and clear it.
            bool perDrop = true;
            bool infraOnly = false;
            switch (tok.kw) {
            case Kw::INIT_DROP: seq = Seq::InitDrop; break;
            case Kw::TERM_DROP: seq = Seq::TermDrop; break;
            case Kw::INFRA_SHIFT_PER_DROP: seq = Seq::InfraShift, infraOnly = true; break;
            case Kw::SP_SHIFT_PER_DROP: seq = Seq::SpShift; break;
            case Kw::IR_SHIFT_PER_DROP: seq = Seq::IrShift; break;
            case Kw::DR_SHIFT_PER_DROP: seq = Seq::DrShift; break;
            case Kw::BROADCAST_PRELOAD_VECTOR: seq = Seq::BroadcastPreload, perDrop = false; break;
            case Kw::BROADCAST_VECTOR: seq = Seq::Broadcast, perDrop = false; break;
            default: return err(237);
            }
            // INIT_DROP and TERM_DROP are read in both kinds of compile. INFRA_SHIFT_PER_DROP is
            // read only in an infrastructure compile, and the remaining ones only in a test
            // compile.
            const bool both = seq == Seq::InitDrop || seq == Seq::TermDrop;
            if (!both && (infraOnly != infra_)) {
                const int rc = err(236);
                if (infra_) {
                    int drop = 0;
                    // The drop number is read just for the message. An unreadable one becomes 0,
                    // which names the channel without a drop.
                    if (perDrop && !word_to_int_strict(t_.next().text, drop))
                        drop = 0;
                    noteMissingInfraShift(tok.text, drop);
                }
                return rc;
            }
            int rc = 0;
            if (perDrop) {
                tok = t_.next();
                if (tok.kind == Token::Eof)
                    return err(230);
                int k = 0;
                if (!word_to_int_strict(tok.text, k) || k < 1 || k > count)
                    return err(211);
                // Drops are numbered from 1 in the file and from 0 in the list.
                Drop_spec& d = ch.drops[static_cast<std::size_t>(k - 1)];
                bool* given = nullptr;
                ShiftList* list = nullptr;
                // Picks the flag and the list together, so that the duplicate test and the reading
                // below serve every kind of sequence.
                switch (seq) {
                case Seq::InitDrop: given = &d.has_init, list = &d.init; break;
                case Seq::TermDrop: given = &d.has_term, list = &d.term; break;
                case Seq::InfraShift: given = &d.has_infra, list = &d.infra; break;
                case Seq::SpShift: given = &d.has_preload, list = &d.preload; break;
                case Seq::IrShift: given = &d.has_instruction, list = &d.instruction; break;
                default: given = &d.has_data, list = &d.data; break;
                }
                // The same sequence may come once for each drop. A second INIT_DROP 2 is an error,
                // INIT_DROP 3 is not.
                if (*given)
                    return err(101);
                *given = true;
                rc = sequence(seq, *list);
            } else if (seq == Seq::BroadcastPreload) {
                if (ch.has_broadcast_preload)
                    return err(101);
                ch.has_broadcast_preload = true;
                rc = sequence(seq, ch.broadcast_preload);
            } else {
                if (ch.has_broadcast)
                    return err(101);
                ch.has_broadcast = true;
                rc = sequence(seq, ch.broadcast);
            }
            if (rc)
                return rc;
        }
    }

    // What END_TESTER_CHANNEL asks of a multidrop channel.
    bool complete(const Tester_channel_def& ch) const
    {
        // A test compile needs the broadcast vector, while an infrastructure compile cannot have
        // read one.
        if (!infra_ && !ch.has_broadcast)
            return false;
        for (const Drop_spec& d : ch.drops) {
            if (!d.has_init || !d.has_term)
                return false;
            // In a test compile a drop needs its data sequence and a way to load instructions: its
            // own IR_SHIFT_PER_DROP, or SP_SHIFT_PER_DROP together with the channel's
            // BROADCAST_PRELOAD_VECTOR. A drop with data and preload alone fails while the channel
            // has no such broadcast.
            if (infra_ ? !d.has_infra : (!d.has_data || !(d.has_instruction || (d.has_preload && ch.has_broadcast_preload))))
                return false;
        }
        return true;
    }

    // One stop-state or MV word: RTI, PDR, PIR or TLR as its keyword; anything else None.
    int stateWord(Seq seq, Kw& kw)
    {
        const Token tok = t_.next();
        // At the end of the file, sequences other than the two INIT ones share code 224.
        if (tok.kind == Token::Eof)
            return err(seq == Seq::InitSeq || seq == Seq::InitDrop ? 225 : 224);
        kw = tok.kw;
        return 0;
    }

    // A sequence up to its own END keyword.
    int sequence(Seq seq, ShiftList& out)
    {
        // Tells where the next data word goes: onto the open bit string, into the DRCYCLE text, or
        // into the list as an item of its own. With None open, data and TAP words are errors.
        enum class Open { None, Bits, DrCycle, List };
        // The end state for the scans that follow: 0 for Run-Test/Idle, 2 for a pause state. The
        // value 1 is set only by IRP and VECP. Both start at 0 in every sequence, so a stop state
        // does not carry over from one sequence to the next.
        int irStop = 0;
        int drStop = 0;
        bool anyRecord = false;
        bool firstIsIr = false;
        bool hasSync = false;
        Open open = Open::None;
        ShiftItem current;   // the open bit-string or DRCYCLE record
        std::string raw;     // its data as read
        int listTapType = 0; // the open item list's types
        std::size_t listStart = 0;
        const Kw own = endKeyword(seq);
        const int eofError = seq == Seq::InitSeq || seq == Seq::InitDrop ? 225 : 224;
        // The sequences of a bus run one after another on its tester TAP: each starts and ends in
        // Run-Test/Idle, where the next one (another drop's, or the broadcast) begins, and every
        // scan in it starts from Run-Test/Idle. A drop's data sequence runs between the other drops'
        // scans of one vector: its VEC scans resume from Pause-DR and end through Update-DR, and
        // neither they nor its IR and DR scans may stop in a pause state, nor may a broadcast's. A
        // scan left in a pause state would be resumed by a scan of another drop: illegal state.
        const bool busSeq = seq == Seq::DrShift || seq == Seq::SpShift || seq == Seq::IrShift ||
                            seq == Seq::Broadcast || seq == Seq::BroadcastPreload;
        const bool dropData = seq == Seq::DrShift;
        const bool noPause = dropData || seq == Seq::Broadcast || seq == Seq::BroadcastPreload;
        // The state the tester TAP would be in after the records read so far. It is checked only
        // for the sequences in busSeq; the others may move and stop freely.
        int busState = kCnnStateRti;
        // A scan of the bus from Run-Test/Idle; false where the state or its end is illegal.
        auto busScan = [&](int end, int pauseState) {
            if (!busSeq)
                return true;
            // Example in IR_SHIFT_PER_DROP: after IR_STOP_STATE PIR, an IR scan leaves the bus in
            // Pause-IR. A second IR is then refused until MV RTI has brought the bus back. In a
            // broadcast the first of these scans is already refused.
            if (busState != kCnnStateRti || (end == 2 && noPause))
                return false;
            busState = end == 2 ? pauseState : kCnnStateRti;
            return true;
        };

        // Finishes the open record. It runs at every keyword, so a record extends to the next
        // keyword, whichever that is.
        auto close = [&] {
            if (open == Open::Bits) {
                // The bits are converted once the whole string has been collected, because it may
                // come in several words and with TAP placeholders. TDIO data gets no expected
                // values.
                current.bits = convert(raw, infra_ && current.type != kShiftTdio);
                current.length = current.bits.length();
                out.push_back(std::move(current));
            } else if (open == Open::DrCycle) {
                out.push_back(std::move(current));
            } else if (open == Open::List) {
                // Reverses just the items of this list. After an IR record, \"VEC TAP1 0 TAP2\"
                // leaves IR, TAP2, 0, TAP1, with the earlier record still in its place.
                std::reverse(out.begin() + static_cast<std::ptrdiff_t>(listStart), out.end());
            }
            open = Open::None;
            // The record has been moved out, so it is replaced by a fresh one before the next
            // keyword fills it.
            current = ShiftItem{};
            raw.clear();
        };
        auto record = [&](int type) {
            // Only the first record counts. Stop-state words are not records, so an IR that
            // follows them can still be the first.
            if (!anyRecord)
                firstIsIr = type == kShiftIr;
            anyRecord = true;
        };

        for (;;) {
            const Token tok = t_.next();
            if (tok.kind == Token::Eof)
                return err(eofError);
            if (tok.kind == Token::Keyword) {
                // Must come before the END test, or the last record of a sequence would be lost.
                close();
                const Kw kw = tok.kw;
                if (kw == own) {
                    // A broadcast has to hold a SYNC_AFTER_UPDATE, at whatever place in the
                    // sequence.
                    if ((seq == Seq::Broadcast || seq == Seq::BroadcastPreload) && !hasSync)
                        return err(245);
                    // The next sequence on the bus begins in Run-Test/Idle, so one that stopped in
                    // a pause state must move back with MV RTI before its END.
                    if (busSeq && busState != kCnnStateRti)
                        return err(190);
                    return 0;
                }
                if (const int code = endKeywordError(kw))
                    return err(code);
                const bool testOnly = kw == Kw::MV || kw == Kw::DRCYCLE || kw == Kw::SYNC_AFTER_UPDATE ||
                                      kw == Kw::IR_STOP_STATE || kw == Kw::DR_STOP_STATE || kw == Kw::SP ||
                                      kw == Kw::EX || kw == Kw::VEC || kw == Kw::VECP;
                // These words are refused in an infrastructure compile; CP and ID below are
                // refused in all the others.
                if (testOnly && infra_)
                    return err(236);
                if ((kw == Kw::CP || kw == Kw::ID) && !infra_)
                    return err(236);
                switch (kw) {
                case Kw::IR:
                case Kw::IRP:
                    record(kShiftIr);
                    current.type = kShiftIr;
                    // IRP sets end state 1 whatever IR_STOP_STATE said before. For the bus that
                    // counts as a return to Run-Test/Idle.
                    current.end_state = kw == Kw::IRP ? 1 : irStop;
                    open = Open::Bits;
                    if (!busScan(current.end_state, kCnnStatePauseIr))
                        return err(190);
                    break;
                case Kw::DR:
                    record(kShiftDr);
                    current.type = kShiftDr;
                    // Takes the stop state in force now; a later DR_STOP_STATE does not change
                    // records already opened.
                    current.end_state = drStop;
                    open = Open::Bits;
                    if (!busScan(current.end_state, kCnnStatePauseDr))
                        return err(190);
                    break;
                case Kw::TDIO:
                    record(kShiftTdio);
                    current.type = kShiftTdio;
                    open = Open::Bits;
                    break;
                case Kw::DRP:
                    return err(182);
                case Kw::MV: {
                    Kw target{};
                    if (const int rc = stateWord(seq, target))
                        return rc;
                    if (target == Kw::TLR)
                        return err(182);
                    ShiftItem item;
                    item.type = kShiftMove;
                    // A move has no bits, so its length field carries the target state.
                    if (target == Kw::RTI)
                        item.length = kCnnStateRti;
                    else if (target == Kw::PDR)
                        item.length = kCnnStatePauseDr;
                    else if (target == Kw::PIR)
                        item.length = kCnnStatePauseIr;
                    else
                        return err(190);
                    record(kShiftMove);
                    // On a bus this is how a sequence enters or leaves a pause state between
                    // scans. Other sequences set the value too, but nothing there reads it.
                    busState = item.length;
                    out.push_back(std::move(item));
                    break;
                }
                case Kw::DRCYCLE:
                    // On a bus it must start from Run-Test/Idle, and the tracked state stays there
                    // afterwards.
                    if (busSeq && busState != kCnnStateRti)
                        return err(190);
                    record(kShiftDrCycle);
                    current.type = kShiftDrCycle;
                    open = Open::DrCycle;
                    break;
                case Kw::SYNC_AFTER_UPDATE: {
                    record(kShiftSync);
                    ShiftItem item;
                    item.type = kShiftSync;
                    out.push_back(std::move(item));
                    hasSync = true;
                    break;
                }
                case Kw::IR_STOP_STATE:
                case Kw::DR_STOP_STATE: {
                    Kw state{};
                    if (const int rc = stateWord(seq, state))
                        return rc;
                    const bool irs = kw == Kw::IR_STOP_STATE;
                    // One branch serves both words: IR_STOP_STATE accepts RTI or PIR,
                    // DR_STOP_STATE accepts RTI or PDR. The pause state of the other register,
                    // like TLR, gives 182, and any other word gives 190.
                    int& stop = irs ? irStop : drStop;
                    if (state == Kw::RTI)
                        stop = 0;
                    else if (state == (irs ? Kw::PIR : Kw::PDR))
                        stop = 2;
                    else if (state == Kw::TLR || state == (irs ? Kw::PDR : Kw::PIR))
                        return err(182);
                    else
                        return err(190);
                    break;
                }
                case Kw::SP:
                case Kw::EX:
                case Kw::VEC:
                case Kw::VECP:
                case Kw::CP:
                case Kw::ID:
                    // VEC and VECP share one item type and differ only in the end state chosen
                    // below.
                    listTapType = kw == Kw::SP ? kShiftSpTap : kw == Kw::EX ? kShiftExTap : kw == Kw::CP ? kShiftCpTap
                                  : kw == Kw::ID                          ? kShiftIdTap
                                                                          : kShiftVecTap;
                    record(listTapType);
                    current.type = listTapType;
                    // VECP gives 1, VEC follows DR_STOP_STATE, SP and EX follow IR_STOP_STATE, and
                    // CP and ID end with 0. The value is copied to each item, since a list leaves
                    // no record of its own.
                    current.end_state = kw == Kw::VECP ? 1 : (kw == Kw::VEC ? drStop : (kw == Kw::SP || kw == Kw::EX) ? irStop : 0);
                    if (dropData && listTapType == kShiftVecTap) {
                        // The bus must already be in Pause-DR, so a drop's data sequence needs MV
                        // PDR before each VEC or VECP. The scan then brings the bus back to
                        // Run-Test/Idle, and a second VEC without another move is refused.
                        if (busState != kCnnStatePauseDr || current.end_state == 2)
                            return err(190);
                        busState = kCnnStateRti;
                    } else if (!busScan(current.end_state, listTapType == kShiftVecTap ? kCnnStatePauseDr : kCnnStatePauseIr)) {
                        return err(190);
                    }
                    // Marks where this list begins in the output, so that close() reverses nothing
                    // before it.
                    listStart = out.size();
                    open = Open::List;
                    break;
                default:
                    // Words of the file structure (or a state word out of place) inside a sequence.
                    return err(endKeywordError(own));
                }
                continue;
            }

            if (tok.kind == Token::TapRef) {
                if (tok.bare)
                    return err(156);
                if (open == Open::Bits) {
                    // TDIO takes literal data alone, since there is no register whose length a TAP
                    // could stand for.
                    if (current.type == kShiftTdio)
                        return err(100);
                    int n = 0;
                    if (const int rc = boardTap(tok, n))
                        return rc;
                    int bits = 0;
                    if (current.type == kShiftIr) {
                        // The lookup cannot give null here, because boardTap() has just accepted
                        // the number. With 8 instruction bits in TAP3, \"IR 11 TAP3 0\" becomes
                        // 11, eight placeholders and 0, a scan of 11 bits.
                        bits = board_tap(n)->total_ir_length;
                    } else {
                        // This length depends on the instruction in force, so a sequence that does
                        // not open with an IR record draws a warning. The placeholders are added
                        // all the same.
                        bits = board_tap_current_dr_length(n);
                        if (!firstIsIr)
                            report_warning(t_.line(), 77);
                    }
                    raw.append(static_cast<std::size_t>(bits), kPlaceholder);
                } else if (open == Open::List) {
                    ShiftItem item;
                    item.type = listTapType;
                    item.end_state = current.end_state;
                    if (const int rc = boardTap(tok, item.board_tap))
                        return rc;
                    item.length = item.board_tap;
                    out.push_back(std::move(item));
                } else {
                    // A TAP word needs an open bit string or list. It is refused before the first
                    // record, after a move or sync, and inside DRCYCLE.
                    return err(226);
                }
                continue;
            }

            // Data.
            if (open == Open::Bits) {
                // Words of one bit string are joined without a gap: \"IR 11 00\" is one scan of
                // 1100. A long string may therefore run over several lines.
                raw += tok.text;
            } else if (open == Open::DrCycle) {
                // DRCYCLE data stays text, its words separated by one blank however they were
                // spaced in the file.
                if (!current.text.empty())
                    current.text += ' ';
                current.text += tok.text;
            } else if (open == Open::List) {
                ShiftItem item;
                // Relies on each data type having the value right after its TAP type. Renumbering
                // these constants would turn data items into something else.
                item.type = listTapType + 1;
                item.end_state = current.end_state;
                item.bits = convert(tok.text, infra_);
                item.length = item.bits.length();
                out.push_back(std::move(item));
            } else {
                return err(226);
            }
        }
    }

    Tokenizer& t_;
    ConnectionModel& m_;
    // True in an infrastructure compile. It decides which words are accepted, whether expected
    // values are kept and whether unused board TAPs are activated.
    bool infra_;
    // Kept for the messages about a missing infrastructure sequence, which name the channel.
    int channel_ = 0; // the tester channel being read
};

// Reads the whole file; false on a read error.
bool slurp(std::FILE* f, std::string& out)
{
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.append(buffer, n);
    // fread() returns 0 both at the end of the file and on an error; this tells the two apart. An
    // empty file counts as read, with empty text.
    return !std::ferror(f);
}

} // namespace

int cnn_read_file(const std::string& name)
{
    try {
        // Clears the table before the file is opened, so after a failed open no channels of an
        // earlier file remain.
        reset_connection_model();
        ConnectionModel& m = connection_model();
        std::FILE* f = std::fopen(name.c_str(), "rb");
        if (!f)
            return report_general_error(kOpenError, name.c_str());
        std::string text;
        const bool ok = slurp(f, text);
        std::fclose(f);
        if (!ok)
            return report_general_error(kReadError, name.c_str());

        Tokenizer tokens(std::move(text));
        // The view points into the tokenizer's own text, which stays unchanged while tokens are
        // read.
        const std::string_view first = tokens.firstLine();
        static constexpr std::string_view kMarker = "!WRITE_PROTECTED_CNN_FILE";
        // Only the beginning of the line has to match, in either case. As the marker starts with
        // an exclamation mark, the tokenizer later skips the same line as a comment.
        if (first.size() >= kMarker.size() && equalNoCase(first.substr(0, kMarker.size()), kMarker)) {
            m.write_protected = true;
            g_options.cnn_write_protected = true;
        }
        CnnReader reader(tokens);
        if (const int rc = reader.read())
            return rc;
        // The file can switch the option off but not on, so a choice made earlier in the run
        // survives TRST_FREE.
        if (!m.trst_possible)
            g_options.trst_test_possible = false;
        // Needs the complete set of channels, hence after the reader. The table is marked as read
        // last, so a file with an error does not get that far.
        finish_connection_table();
        m.read = true;
        return 0;
    } catch (const std::bad_alloc&) {
        return report_out_of_memory();
    }
}

} // namespace quorvel
