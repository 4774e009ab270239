// Program-control (ZOLVANE) files: design, revision, frequency, board TAPs with their components
// and program parts. Every problem is a message with its line; the first syntax error ends the
// reading.
#include <bevrik/bsdl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace bevrik {
namespace {

// Turns the text of a program-control file into a ProgramControl in two passes. The text is first
// cut into tokens that carry their line; a reader with one token of look-ahead then walks them
// statement by statement and fills the design data, TAPs and program parts. The first syntax error
// is thrown from wherever it is found, caught in one place and kept as a message, and what was
// read so far is returned. Only after a complete reading does the second pass load the component
// descriptions and tie program parts to TAPs and components; its errors are gathered without
// stopping.
struct ZolTok {
    enum Kind { Word, String, Punct, End } kind = End;
    std::string text;
    int line = 0;
};

// Carries the line beside the text, so that the one handler in parseProgramControl can build a
// message from an error thrown in the tokenizer, in the reader or between them.
struct SyntaxError : std::runtime_error {
    SyntaxError(int l, const std::string &what) : std::runtime_error(what), line(l) {}
    int line;
};

std::vector<ZolTok> tokenize(std::string_view s)
{
    std::vector<ZolTok> out;
    int line = 1;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            while (i < s.size() && s[i] != '\n')
                ++i;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.') {
            // Numbers are words as well; number() decides later whether the characters are all
            // digits. The dot belongs to a word, so 1.5 is one token and is refused there as a
            // whole.
            size_t j = i;
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' || s[j] == '.'))
                ++j;
            out.push_back({ZolTok::Word, std::string(s.substr(i, j - i)), line});
            i = j;
        } else if (c == '"') {
            // The search stops at a quote or a line end, whichever comes first, so a forgotten
            // quote is reported on its own line and cannot swallow the statements below it. Two
            // quotes in a row give a String token with empty text.
            const size_t close = s.find_first_of("\"\n", i + 1);
            if (close == std::string_view::npos || s[close] != '"')
                throw SyntaxError(line, "string not closed on its line");
            out.push_back({ZolTok::String, std::string(s.substr(i + 1, close - i - 1)), line});
            i = close + 1;
        } else if (c == '(' || c == ')' || c == ';') {
            out.push_back({ZolTok::Punct, std::string(1, c), line});
            ++i;
        } else if (isDosEndOfFile(s, i)) {
            break;
        } else {
            throw SyntaxError(line, unexpectedCharacter(c));
        }
    }
    out.push_back({ZolTok::End, "", line});
    return out;
}

class ZolReader {
public:
    explicit ZolReader(std::vector<ZolTok> toks) : t_(std::move(toks)) {}
    // The index is held at the last token, so looking ahead at the end of the file keeps giving
    // End and needs no check by the caller.
    const ZolTok &peek() const { return t_[std::min(p_, t_.size() - 1)]; }
    const ZolTok &next()
    {
        // The reference stays valid after the step, because the token list is not changed once the
        // reader is built; callers read the line or text from it directly.
        const ZolTok &t = peek();
        if (p_ < t_.size() - 1)
            ++p_;
        return t;
    }
    bool isWord(std::string_view w) const { return peek().kind == ZolTok::Word && equalNoCase(peek().text, w); }
    bool isPunct(std::string_view p) const { return peek().kind == ZolTok::Punct && peek().text == p; }
    [[noreturn]] void fail(const std::string &what) const
    {
        // Nothing has been consumed when this is called, so the line and the quoted text are those
        // of the offending token. For DESIGN demo; the message ends in: before 'demo'.
        throw SyntaxError(peek().line, what + (peek().kind == ZolTok::End ? std::string(" before the end of the file")
                                                                          : " before '" + peek().text + "'"));
    }
    void expect(std::string_view p)
    {
        if (!isPunct(p))
            fail("'" + std::string(p) + "' expected");
        next();
    }
    void keyword(std::string_view w)
    {
        if (!isWord(w))
            fail(std::string(w) + " expected");
        next();
    }
    std::string word(const char *what)
    {
        if (peek().kind != ZolTok::Word)
            fail(std::string(what) + " expected");
        return next().text;
    }
    std::string string(const char *what)
    {
        if (peek().kind != ZolTok::String)
            fail(std::string(what) + " expected as a quoted text");
        return next().text;
    }
    int number(const char *what, int low, int high)
    {
        const ZolTok &t = peek();
        // At most nine digits are let through, so the largest value is 999999999 and atoi cannot
        // overflow an int. Signs and dots are refused here, while a number outside low to high
        // gets its own message below.
        if (t.kind != ZolTok::Word || t.text.size() > 9 ||
            !std::all_of(t.text.begin(), t.text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            fail(std::string(what) + " expected as a number");
        const int v = std::atoi(t.text.c_str());
        if (v < low || v > high)
            throw SyntaxError(t.line, std::string(what) + " " + t.text + " is out of range");
        next();
        return v;
    }

private:
    std::vector<ZolTok> t_;
    size_t p_ = 0;
};

std::string folderOf(const std::string &path)
{
    // The separator is kept, so a file name can be appended directly: /x/b.zuv gives /x/. A name
    // without a folder gives an empty base and leaves relative names as they are.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string resolve(const std::string &base, const std::string &file)
{
    // Absolute names pass through unchanged. Others are taken relative to the program-control
    // file, with backslashes turned into slashes: base /x/ and sub\a.bsd give /x/sub/a.bsd.
    if (file.empty() || file[0] == '/' || file[0] == '\\')
        return file;
    std::string p = base + file;
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

} // namespace

int ProgramControl::errorCount() const
{
    // Warnings are left out. Errors copied from the component descriptions count too, since they
    // are kept in the same list.
    return static_cast<int>(std::count_if(messages.begin(), messages.end(), [](const ProgramMessage &m) { return m.error; }));
}

bool isProgramControlText(std::string_view text)
{
    size_t i = 0;
    for (;;) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        if (i + 1 < text.size() && text[i] == '-' && text[i + 1] == '-') {
            while (i < text.size() && text[i] != '\n')
                ++i;
            continue;
        }
        break;
    }
    static const std::string_view kKeyword = "ZOLVANE_PROGRAM_CONTROL";
    // The size is compared first so that the index below stays inside the text. The comparison
    // ignores case, as the reader does for its keywords.
    if (text.size() - i < kKeyword.size() || upper(text.substr(i, kKeyword.size())) != kKeyword)
        return false;
    // The keyword must end here: a following letter, digit or underscore would make it part of a
    // longer name, such as ZOLVANE_PROGRAM_CONTROLX.
    const size_t after = i + kKeyword.size();
    return after == text.size() || !(std::isalnum(static_cast<unsigned char>(text[after])) || text[after] == '_');
}

std::unique_ptr<ProgramControl> parseProgramControl(std::string_view text, const std::string &fileName)
{
    auto pc = std::make_unique<ProgramControl>();
    pc->fileName = fileName;
    auto error = [&](int line, const std::string &what) { pc->messages.push_back({fileName, line, true, what}); };
    const std::string base = folderOf(fileName);
    try {
        ZolReader r(tokenize(text));
        r.keyword("ZOLVANE_PROGRAM_CONTROL");
        r.expect(";");
        bool ended = false;
        // Statements may come in any order and END is the only way out of the loop besides an
        // error. A repeated DESIGN, REVISION or FREQUENCY replaces the earlier value.
        while (!ended) {
            if (r.isWord("DESIGN")) {
                r.next();
                pc->design = r.string("design name");
                r.expect(";");
            } else if (r.isWord("REVISION")) {
                r.next();
                pc->revision = r.string("revision");
                r.expect(";");
            } else if (r.isWord("FREQUENCY")) {
                r.next();
                pc->frequency = r.number("frequency in kHz", 0, 1000000);
                r.expect(";");
            } else if (r.isWord("TAP")) {
                const int line = r.next().line;
                ProgramTap tap;
                tap.line = line;
                tap.number = r.number("board TAP number", 1, 99);
                // The number is checked before the components are read, and a repeat ends the
                // reading. A TAP joins the list only after its closing semicolon, so a broken one
                // is not left half filled.
                for (const ProgramTap &t : pc->taps)
                    if (t.number == tap.number)
                        throw SyntaxError(line, "TAP " + std::to_string(tap.number) + " is given twice");
                r.expect("(");
                while (r.isWord("COMPONENT")) {
                    ProgramComponent c;
                    c.line = r.next().line;
                    c.name = r.word("component name");
                    c.bsdlFile = r.string("BSDL file");
                    r.keyword("HOLD");
                    c.holdInstruction = r.word("instruction name");
                    if (r.peek().kind == ZolTok::String)
                        c.holdValue = r.next().text;
                    r.expect(";");
                    tap.components.push_back(std::move(c));
                }
                if (tap.components.empty())
                    r.fail("COMPONENT expected");
                r.expect(")");
                r.expect(";");
                pc->taps.push_back(std::move(tap));
            } else if (r.isWord("PART")) {
                ProgramPart part;
                part.line = r.next().line;
                part.name = r.word("program part name");
                r.expect("(");
                while (!r.isPunct(")")) {
                    if (r.isWord("KIND")) {
                        r.next();
                        part.kind = r.number("kind", 0, 99);
                    } else if (r.isWord("COMPONENT")) {
                        r.next();
                        part.component = r.word("component name");
                    } else if (r.isWord("DATA")) {
                        r.next();
                        part.dataFile = r.string("data file");
                    } else if (r.isWord("OUTPUT")) {
                        r.next();
                        part.outputFile = r.string("output file");
                    } else {
                        r.fail("KIND, COMPONENT, DATA or OUTPUT expected");
                    }
                    r.expect(";");
                }
                r.expect(")");
                r.expect(";");
                pc->parts.push_back(std::move(part));
            } else if (r.isWord("END")) {
                r.next();
                r.expect(";");
                if (r.peek().kind != ZolTok::End)
                    r.fail("nothing expected after END");
                ended = true;
            } else {
                r.fail("DESIGN, REVISION, FREQUENCY, TAP, PART or END expected");
            }
        }
    } catch (const SyntaxError &e) {
        // The second pass is skipped after a syntax error, so no description is opened and the
        // components have no device.
        error(e.line, e.what());
        return pc;
    }

    // Components: names unique over the board, descriptions read with their IEEE 1532 data.
    for (ProgramTap &tap : pc->taps)
        for (ProgramComponent &c : tap.components) {
            for (const ProgramTap &t : pc->taps)
                for (const ProgramComponent &o : t.components)
                    if (&o != &c && equalNoCase(o.name, c.name) && o.line < c.line)
                        error(c.line, "component " + c.name + " is given twice");
            c.bsdlPath = resolve(base, c.bsdlFile);
            std::string readError;
            c.device = parseFile(c.bsdlPath, std::string(), &readError, true);
            if (!c.device) {
                error(c.line, c.bsdlFile + ": " + readError);
                // The checks below need the device, so a component whose description could not be
                // read gets just the one error.
                continue;
            }
            // These messages keep the path of the description, because their lines count in that
            // file and not in the program-control file.
            for (const Message &m : c.device->messages)
                pc->messages.push_back({c.bsdlPath, m.line, m.error, m.text});
            if (c.device->findInstruction(c.holdInstruction) < 0)
                error(c.line, "instruction " + c.holdInstruction + " is not an instruction of " + c.bsdlFile);
            // The held value is optional, and an empty one passes because the search finds nothing
            // in it.
            if (c.holdValue.find_first_not_of("01Xx") != std::string::npos)
                error(c.line, "the held value of " + c.name + " must be a pattern of 0, 1 and X");
        }
    for (size_t i = 0; i < pc->parts.size(); ++i) {
        ProgramPart &part = pc->parts[i];
        // Looking only at earlier parts puts the error on the repeated one and leaves the first
        // without it.
        for (size_t j = 0; j < i; ++j)
            if (equalNoCase(pc->parts[j].name, part.name))
                error(part.line, "program part " + part.name + " is given twice");
        if (part.component.empty()) {
            error(part.line, "program part " + part.name + " names no COMPONENT");
            continue;
        }
        // Both results are positions in the lists, not board TAP numbers: a component on TAP 7
        // that is the first TAP given gets tap 0. The negative start value marks a part not yet
        // found; the break leaves the inner loop and the condition on part.tap then ends the outer
        // one.
        for (size_t t = 0; t < pc->taps.size() && part.tap < 0; ++t)
            for (size_t c = 0; c < pc->taps[t].components.size(); ++c)
                if (equalNoCase(pc->taps[t].components[c].name, part.component)) {
                    part.tap = static_cast<int>(t);
                    part.componentIndex = static_cast<int>(c);
                    break;
                }
        if (part.tap < 0)
            error(part.line, "program part " + part.name + ": component " + part.component + " is on no TAP");
    }
    return pc;
}

} // namespace bevrik
