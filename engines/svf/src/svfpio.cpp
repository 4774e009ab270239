// Parallel I/O of the SVF player: the PIO mapping file, the PIOMAP and PIO statements, the check
// against pod pins in use, and driving and sensing the pod pins.
#include "svftoken.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

namespace svf {

namespace {

// Bounds the mapping and, in PIOMAP, the column numbers, so readPiomap() can work with a table of
// this fixed size.
constexpr size_t kMaxEntries = 20;
constexpr size_t kMaxWord = 255;

bool sameNoCase(const std::string &a, const std::string &b)
{
    // The sizes are compared first because std::equal takes its length from a alone and would run
    // past a shorter b.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// Pod pin names: ODP_PIO_t_p (pod t, pin p, 1..4), USER0, USER1, VPP_E (TAP 0, signals 1..3).
bool pinCode(const std::string &word, uint32_t &tap, uint32_t &pin)
{
    std::string w = word;
    for (char &c : w)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (w == "USER0" || w == "USER1" || w == "VPP_E") {
        tap = 0;
        pin = w == "USER0" ? 1 : w == "USER1" ? 2 : 3;
        return true;
    }
    // The length test comes first, so w[8] to w[10] exist. ODP_PIO_2_3 gives tap 2 and pin 3;
    // ODP_PIO_5_1 is no pin name.
    if (w.size() == 11 && w.compare(0, 8, "ODP_PIO_") == 0 && w[8] >= '1' && w[8] <= '4' && w[9] == '_' &&
        w[10] >= '1' && w[10] <= '4') {
        tap = static_cast<uint32_t>(w[8] - '0');
        pin = static_cast<uint32_t>(w[10] - '0');
        return true;
    }
    return false;
}

// Appends one pin after checking that there is room and that neither the pin nor the name is
// taken; names compare without regard to case. quiet silences the two duplicate messages, for the
// pins that addPodSignals() offers. On an error the mapping is unchanged.
int addPioPin(EngineContext *ctx, std::vector<PioPin> &mapping, uint32_t tap, uint32_t pin, const std::string &pinName,
              const std::string &name, int line, bool quiet)
{
    if (mapping.size() >= kMaxEntries) {
        svfError(ctx, "Error reading mapping file: maximum number of pod PIO pins exceeded");
        return 101;
    }
    for (const PioPin &p : mapping) {
        if (p.tap == tap && p.pin == pin) {
            if (!quiet)
                svfError(ctx, "Error line %d of PIO mapping file: <pin_name> '%s' is already defined", line,
                         pinName.c_str());
            return 102;
        }
        if (sameNoCase(p.name, name)) {
            if (!quiet)
                svfError(ctx, "Error line %d of PIO mapping file: <logical_name> '%s' is already defined", line,
                         name.c_str());
            return 103;
        }
    }
    PioPin p;
    p.tap = tap;
    p.pin = pin;
    p.name = name;
    p.column = static_cast<int>(mapping.size()) + 1;
    mapping.push_back(std::move(p));
    return 0;
}

// Words of the mapping file: blanks, tabs and line ends separate; "!" comments to the line end.
class MapWords {
public:
    explicit MapWords(std::string text) : text_(std::move(text)) {}
    // False has two causes, the end of the text and a word of more than kMaxWord characters; the
    // callers treat both as a missing word. word keeps its old content then.
    bool next(std::string &word)
    {
        const size_t n = text_.size();
        for (;;) {
            while (pos_ < n && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' || text_[pos_] == '\n')) {
                // Each line end counts once: a CR counts only when no LF follows it, so CR LF is
                // counted at the LF.
                if (text_[pos_] == '\n' || (text_[pos_] == '\r' && (pos_ + 1 >= n || text_[pos_ + 1] != '\n')))
                    ++line_;
                ++pos_;
            }
            if (pos_ >= n)
                return false;
            if (text_[pos_] == '!') {
                while (pos_ < n && text_[pos_] != '\n' && text_[pos_] != '\r')
                    ++pos_;
                continue;
            }
            break;
        }
        const size_t start = pos_;
        // A ! also ends a word, so USER0!note yields USER0, and the rest is skipped as a comment
        // on the next call.
        while (pos_ < n && text_[pos_] != ' ' && text_[pos_] != '\t' && text_[pos_] != '\r' && text_[pos_] != '\n' &&
               text_[pos_] != '!')
            ++pos_;
        if (pos_ - start > kMaxWord)
            return false; // a word this long cannot be read
        word.assign(text_, start, pos_ - start);
        return true;
    }
    int line() const { return line_; }

private:
    std::string text_;
    size_t pos_ = 0;
    int line_ = 1;
};

int pioSyntax(Run &run, const char *what)
{
    svfError(run.ctx, "%s %6ld : Error\t: %s", kSvfLine, run.lineNumber, what);
    return kSyntax;
}

// The PIOMAP statement's own tokens: "(", ");", and runs of non-blank characters.
int piomapToken(Run &run, std::string &tok)
{
    // Goes on from run.pos and fetches a line whenever run.lineRead is false, so the statement may
    // spread over several lines. The end of the text becomes kSyntax here, since the PIOMAP is
    // still open.
    for (;;) {
        if (!run.lineRead) {
            const int r = readSvfLine(run);
            if (r == kEndOfText) {
                svfError(run.ctx, "Unexpected end of file at line %ld", run.lineNumber);
                return kSyntax;
            }
            if (r)
                return r;
        }
        const std::string_view l = run.line;
        size_t pos = run.pos;
        while (pos < l.size() && (l[pos] == ' ' || l[pos] == '\t'))
            ++pos;
        if (pos >= l.size() || l[pos] == '!' || l.compare(pos, 2, "//") == 0) {
            // Nothing but blanks or a comment is left; marking the line as used makes the next
            // round read another.
            run.lineRead = false;
            continue;
        }
        size_t end = pos + 1;
        // An opening bracket is a token by itself even without a blank after it: "(IN" gives "("
        // and then "IN".
        if (l[pos] != '(') {
            while (end < l.size() && l[end] != ' ' && l[end] != '\t')
                ++end;
            // "TDI);" is cut to "TDI", and ");" follows on the next call. The length test keeps a
            // bare ");" whole; cut as well, it would become an empty token and run.pos would not
            // advance.
            if (end - pos >= 3 && l.compare(end - 2, 2, ");") == 0)
                end -= 2;
        }
        tok.assign(l, pos, end - pos);
        run.pos = end;
        return 0;
    }
}

} // namespace

// Expects PIO_PIN_LIST, pairs of pod pin and logical name, END_PIO_PIN_LIST and then nothing but
// blanks and comments. Entries are appended to mapping as they are read, so after an error it
// still holds the pins accepted before it.
int readPioMapping(EngineContext *ctx, const char *fileName, std::vector<PioPin> &mapping)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        svfError(ctx, "Error: Unable to open PIO mapping file '%s'", fileName);
        return kFileError;
    }
    std::ostringstream all;
    all << in.rdbuf();
    MapWords words(all.str());
    std::string w;
    if (!words.next(w)) {
        svfError(ctx, "Error: Unable to read file '%s'", fileName);
        return kMappingEmpty;
    }
    if (!sameNoCase(w, "PIO_PIN_LIST")) {
        svfError(ctx, "Error line %d of PIO mapping file: keyword <PIO_PIN_LIST> expected", words.line());
        return 104;
    }
    int pairs = 0;
    for (;;) {
        if (!words.next(w)) {
            svfError(ctx, "Error line %d of PIO mapping file: <pod_pin_name> expected", words.line());
            return 104;
        }
        if (sameNoCase(w, "END_PIO_PIN_LIST"))
            break;
        uint32_t tap = 0, pin = 0;
        if (!pinCode(w, tap, pin)) {
            svfError(ctx, "Error line %d of PIO mapping file: <pod_pin_name> or <END_PIO_PIN_LIST> expected, found '%s'",
                     words.line(), w.c_str());
            return 104;
        }
        std::string name;
        if (!words.next(name)) {
            svfError(ctx, "Error line %d of PIO mapping file: <logical_name> expected", words.line());
            return 104;
        }
        if (const int r = addPioPin(ctx, mapping, tap, pin, w, name, words.line(), false); r != 0)
            return r;
        ++pairs;
    }
    if (words.next(w)) {
        svfError(ctx, "Error line %d of PIO mapping file: keyword <END_PIO_PIN_LIST> expected, found '%s'", words.line(),
                 w.c_str());
        return 104;
    }
    if (pairs == 0) {
        svfError(ctx, "Error: No information found while reading PIO mapping file");
        return 104;
    }
    return 0;
}

// Has to run after readPioMapping(). A signal the mapping file already names is then refused as a
// duplicate and keeps its name from the file; in the other order, a USER0 line of the file would
// fail with 102.
void addPodSignals(Run &run)
{
    static const char *const names[] = {"User0", "User1", "Vpp_E"};
    static const char *const pins[] = {"USER0", "USER1", "VPP_E"};
    for (uint32_t s = 1; s <= 3; ++s)
        addPioPin(run.ctx, run.mapping, 0, s, pins[s - 1], names[s - 1], 0, true);
}

// Works in three stages: parse the entries into columns, check them against the mapping, then ask
// the scan library which pins are taken and build run.podPins. run.columns leads from a column
// number less 1 to an index in run.mapping, and readPio() and the error writer depend on that.
int readPiomap(Run &run)
{
    if (run.testStatements > 0)
        return pioSyntax(run, "PIOMAP must be defined before test commands");
    if (run.piomapDefined)
        return pioSyntax(run, "PIOMAP already defined");
    std::string tok;
    int r = piomapToken(run, tok);
    if (r)
        return r;
    if (tok != "(")
        return pioSyntax(run, "opening bracket expected");
    // The first entry fixes the form, directions or column numbers, and an entry in the other form
    // is refused.
    enum { NONE, DIRECTION, COLUMN } syntax = NONE;
    std::vector<int> columns(kMaxEntries, -1);
    size_t entries = 0;
    int nextColumn = 0;
    for (;;) {
        if ((r = piomapToken(run, tok)) != 0)
            return r;
        if (tok == ");")
            break;
        // An entry with a column number carries no direction, so its pin stays INOUT.
        int direction = 2;
        long column = 0;
        const bool number = !tok.empty() && tok.find_first_not_of("0123456789") == std::string::npos;
        if (number) {
            if (syntax == DIRECTION)
                return pioSyntax(run, "syntax must be consistent");
            syntax = COLUMN;
            // Above six digits a fixed large value is used, so stol cannot overflow and the range
            // check below refuses the column.
            column = tok.size() > 6 ? 1000000 : std::stol(tok);
        } else {
            if (syntax == COLUMN) {
                svfError(run.ctx, "%s %6ld : Error\t: column number expected, found '%s'", kSvfLine, run.lineNumber,
                         tok.c_str());
                return kSyntax;
            }
            if (sameNoCase(tok, "IN"))
                direction = 0;
            else if (sameNoCase(tok, "OUT"))
                direction = 1;
            else if (sameNoCase(tok, "INOUT"))
                direction = 2;
            else {
                svfError(run.ctx, "%s %6ld : Error\t: direction or column number expected, found '%s'", kSvfLine,
                         run.lineNumber, tok.c_str());
                return kSyntax;
            }
            syntax = DIRECTION;
            // In the direction form the entry's place is its column: the third entry gets column
            // 3.
            column = ++nextColumn;
        }
        if ((r = piomapToken(run, tok)) != 0)
            return r;
        int index = -1;
        for (size_t i = 0; i < run.mapping.size(); ++i)
            if (sameNoCase(run.mapping[i].name, tok))
                index = static_cast<int>(i);
        if (index < 0) {
            svfError(run.ctx, "%s %6ld : Error\t: logical name '%s' is not defined in the PIO mapping file", kSvfLine,
                     run.lineNumber, tok.c_str());
            return kSyntax;
        }
        // Has to come before the table is touched: column 0 or 21 would index outside the 20
        // slots.
        if (column < 1 || column > static_cast<long>(kMaxEntries))
            return pioSyntax(run, "PIOMAP mismatch with PIO mapping file");
        // -1 marks a free slot, as 0 is already a valid index.
        if (columns[static_cast<size_t>(column - 1)] >= 0) {
            svfError(run.ctx, "%s %6ld : Error\t: column number %d redefinition", kSvfLine, run.lineNumber,
                     static_cast<int>(column));
            return kSyntax;
        }
        columns[static_cast<size_t>(column - 1)] = index;
        PioPin &p = run.mapping[static_cast<size_t>(index)];
        p.direction = direction;
        p.column = static_cast<int>(column);
        ++entries;
    }
    // More entries than the mapping holds, or columns that leave a gap, do not match it.
    if (entries > run.mapping.size())
        return pioSyntax(run, "PIOMAP mismatch with PIO mapping file");
    // There are as many filled slots as entries, so a free one among the first of them shows a
    // gap: columns 1 and 3 make entries 2 and leave columns[1] at -1.
    for (size_t c = 0; c < entries; ++c)
        if (columns[c] < 0)
            return pioSyntax(run, "PIOMAP mismatch with PIO mapping file");
    columns.resize(entries);
    run.columns = columns;
    run.pioPattern.assign(entries + 1, '\0');

    // Pins the controller already uses.
    run.inUse.clear();
    for (uint32_t pod = 1; pod <= 4; ++pod) {
        uint32_t mask = 0, levels = 0;
        // A pod whose pins cannot be queried counts as having none in use.
        if (SFL_OP(run.sfl, get_pio_pins)(pod, &mask, &levels) != SFL_DONE)
            continue;
        for (uint32_t pin = 1; pin <= 4; ++pin) {
            if (!(mask & (1u << (pin - 1))))
                continue;
            // The flag exempts pins found anywhere in the mapping, even those this PIOMAP does not
            // list.
            if (run.flags & SVF_FLAG_PIO_MAPPED_PINS_FREE) {
                bool mapped = false;
                for (const PioPin &p : run.mapping)
                    if (p.tap == pod && p.pin == pin)
                        mapped = true;
                if (mapped)
                    continue;
            }
            for (const auto &u : run.inUse)
                if (u.tap == pod && u.pin == pin) {
                    svfError(run.ctx, "Error: Internal error, TAP or pin number already in use");
                    return kInternal;
                }
            run.inUse.push_back({pod, pin, (levels & (1u << (pin - 1))) ? 'H' : 'L'});
        }
    }
    // Indexed by TAP number; readPio() skips a pod whose mask is 0. Pod signals have TAP 0 and add
    // nothing here.
    std::fill(std::begin(run.podPins), std::end(run.podPins), 0u);
    for (int index : run.columns) {
        const PioPin &p = run.mapping[static_cast<size_t>(index)];
        if (p.tap == 0)
            continue;
        for (const auto &u : run.inUse)
            if (u.tap == p.tap && u.pin == p.pin) {
                svfError(run.ctx, "Error: I/O pin %d of TAP%d cannot be used as PIO pin", static_cast<int>(p.pin),
                         static_cast<int>(p.tap));
                return 108;
            }
        run.podPins[p.tap] |= 1u << (p.pin - 1);
    }
    // Set last, so that after a failed PIOMAP a PIO statement is still refused.
    run.piomapDefined = true;
    return 0;
}

// Parses the bracketed pattern, checks it whole against the directions and the pod signals, and
// only then sets signals and pins, so a pattern these checks refuse drives nothing. A sensed level
// that differs is no error of the statement: it goes to writeSvfPioErrors().
int readPio(Run &run)
{
    if (!run.piomapDefined)
        return pioSyntax(run, "PIOMAP must be defined before PIO statement");
    Token tok;
    int r = nextSvfToken(run, tok, true);
    if (r)
        return r == kEndOfText ? (svfError(run.ctx, "%s %6ld : Error\t: illegal end of file", kSvfLine, run.lineNumber), r) : r;
    if (tok.kw != K_LPAREN)
        return pioSyntax(run, "opening bracket expected");
    if ((r = nextSvfToken(run, tok, true)) != 0)
        return r == kEndOfText ? (svfError(run.ctx, "%s %6ld : Error\t: illegal end of file", kSvfLine, run.lineNumber), r) : r;
    // A closing bracket right away means an empty pattern, which the length check then refuses
    // unless the PIOMAP has no columns.
    std::string pattern = tok.kw == K_RPAREN ? std::string() : tok.text();
    if (tok.kw != K_RPAREN) {
        if ((r = nextSvfToken(run, tok, true)) != 0)
            return r == kEndOfText ? (svfError(run.ctx, "%s %6ld : Error\t: illegal end of file", kSvfLine, run.lineNumber), r) : r;
    }
    if (tok.kw != K_RPAREN)
        return pioSyntax(run, "closing bracket expected");
    if ((r = nextSvfToken(run, tok, true)) != 0)
        return r == kEndOfText ? (svfError(run.ctx, "%s %6ld : Error\t: illegal end of file", kSvfLine, run.lineNumber), r) : r;
    if (tok.kw != K_SEMI)
        return pioSyntax(run, "semicolon expected");

    const size_t columns = run.columns.size();
    if (pattern.size() != columns) {
        svfError(run.ctx, "%s %6ld : Error\t: PIO pattern length = %d (incorrect)", kSvfLine, run.lineNumber,
                 static_cast<int>(pattern.size()));
        return kSyntax;
    }
    for (char &c : pattern) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // strchr also finds the terminating NUL of its string, so a NUL character needs its own
        // test.
        if (!std::strchr("HLZUDX", c) || c == '\0') {
            svfError(run.ctx, "%s %6ld : Error\t: illegal character '%c' in pattern", kSvfLine, run.lineNumber, c);
            return kSyntax;
        }
    }
    for (size_t i = 0; i < columns; ++i) {
        PioPin &p = run.mapping[static_cast<size_t>(run.columns[i])];
        const char c = pattern[i];
        p.pattern = c;
        const bool drive = c == 'H' || c == 'L' || c == 'Z';
        // Direction 0 only drives, 1 only senses and 2 may do both. The comma expression sends the
        // message through pioSyntax() but returns 105 in place of kSyntax.
        if (drive && p.direction == 1)
            return pioSyntax(run, "PIO drive on read pin"), 105;
        if (!drive && p.direction == 0)
            return pioSyntax(run, "PIO read on drive pin"), 106;
    }
    run.pioPattern.assign(pattern);

    // Pod signals.
    for (size_t i = 0; i < columns; ++i) {
        const PioPin &p = run.mapping[static_cast<size_t>(run.columns[i])];
        if (p.tap != 0)
            continue;
        if (p.pattern == 'Z')
            return pioSyntax(run, "Pod pins USER0, USER1 and VPP_E cannot drive high impedance"), 106;
        if (p.pattern != 'H' && p.pattern != 'L')
            return pioSyntax(run, "Pod pins USER0, USER1 and VPP_E cannot sense"), 106;
    }
    // A loop of its own, after the one that checks: a bad character for a later signal thus stops
    // the statement before an earlier signal is set.
    for (size_t i = 0; i < columns; ++i) {
        const PioPin &p = run.mapping[static_cast<size_t>(run.columns[i])];
        if (p.tap != 0)
            continue;
        r = SFL_OP(run.sfl, set_pod_signal)(run.testerTap, p.pin - 1, p.pattern == 'H' ? 1 : 0);
        if (r == SFL_NOT_SUPPORTED) {
            svfError(run.ctx, "Error: PIO is not supported on the used controller");
            return kFileError;
        }
        if (r != SFL_DONE) {
            svfError(run.ctx, "Error: Setting pod signal failed; %s", sflText(run, r).c_str());
            return kScanLibrary;
        }
    }

    // Pod pins.
    std::vector<int> failed;
    for (uint32_t pod = 1; pod <= 4; ++pod) {
        if (!run.podPins[pod])
            continue;
        // Tested per pod, so ganging refuses just those maps that have pod pins; pod signals alone
        // still work, and they are set by now.
        if (run.gangMask) {
            svfError(run.ctx, "Error: PIO on TAP%d is not supported in ganging mode", static_cast<int>(pod));
            return kFileError;
        }
        // One mask each, with bit pin - 1: for INOUT pins 1 to 3 with H, L and U, used is 0x7,
        // driven 0x3 and levels 0x1.
        uint32_t used = 0, driven = 0, levels = 0;
        for (size_t i = 0; i < columns; ++i) {
            const PioPin &p = run.mapping[static_cast<size_t>(run.columns[i])];
            if (p.tap != pod)
                continue;
            const uint32_t bit = 1u << (p.pin - 1);
            used |= bit;
            if (p.direction == 0) {
                driven |= bit;
                if (p.pattern == 'H')
                    levels |= bit;
            } else if (p.direction == 2 && (p.pattern == 'H' || p.pattern == 'L')) {
                driven |= bit;
                if (p.pattern == 'H')
                    levels |= bit;
            }
        }
        uint32_t sensed = 0;
        r = SFL_OP(run.sfl, set_pio_pins)(pod, used, driven, levels, &sensed);
        if (r == SFL_NOT_SUPPORTED) {
            svfError(run.ctx, "Error: PIO is not supported on the used controller");
            return kFileError;
        }
        if (r != SFL_DONE) {
            svfError(run.ctx, "Error: Unable to write to PIO pins; %s", sflText(run, r).c_str());
            return kScanLibrary;
        }
        for (size_t i = 0; i < columns; ++i) {
            const PioPin &p = run.mapping[static_cast<size_t>(run.columns[i])];
            if (p.tap != pod || p.direction == 0 || (p.pattern != 'U' && p.pattern != 'D'))
                continue;
            const bool high = (sensed >> (p.pin - 1)) & 1u;
            // A high pin fails D and a low pin fails U; what is stored is the column number, from
            // 1.
            if (high != (p.pattern == 'U'))
                failed.push_back(static_cast<int>(i + 1));
        }
    }
    if (failed.empty())
        return 0;
    // Pods are visited by number, not by column: a TAP2 pin in column 1 and a TAP1 pin in column 2
    // arrive as 2, 1, while writeSvfPioErrors() needs increasing order for its output.
    std::sort(failed.begin(), failed.end());
    return writeSvfPioErrors(run, failed);
}

} // namespace svf
