// IEEE 1532 attributes: ISC_PIN_BEHAVIOR, ISC_FIXED_SYSTEM_PINS, ISC_STATUS, ISC_BLANK_USERCODE,
// ISC_SECURITY, ISC_FLOW, ISC_PROCEDURE, ISC_ACTION and ISC_ILLEGAL_EXIT. Each attribute is read
// on its own; the first problem in an attribute is an error with its line and ends that attribute.
#include "iscread.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace bevrik {

int IscSource::lineAt(size_t pos) const
{
    if (starts.empty())
        return line;
    auto it = std::upper_bound(starts.begin(), starts.end(), std::make_pair(pos, INT32_MAX));
    if (it == starts.begin())
        return starts.front().second;
    return std::prev(it)->second;
}

namespace {

bool isHex(const std::string &w)
{
    if (w.empty())
        return false;
    for (char c : w)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Significant bits of a hexadecimal text.
int hexBits(const std::string &w)
{
    size_t i = 0;
    while (i < w.size() && w[i] == '0')
        ++i;
    if (i == w.size())
        return 0;
    const int top = std::isdigit(static_cast<unsigned char>(w[i])) ? w[i] - '0' : std::toupper(w[i]) - 'A' + 10;
    int bits = static_cast<int>(w.size() - i - 1) * 4;
    for (int v = top; v; v >>= 1)
        ++bits;
    return bits;
}

struct Failed : std::runtime_error {
    Failed(int l, const std::string &what) : std::runtime_error(what), line(l) {}
    int line;
};

struct Tok {
    enum Kind { Word, Punct, End } kind = End;
    std::string text;
    size_t pos = 0;
};

class Reader {
public:
    Reader(const IscSource &src) : src_(src)
    {
        const std::string &s = src.text;
        size_t i = 0;
        while (i < s.size()) {
            const char c = s[i];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++i;
                continue;
            }
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.') {
                size_t j = i;
                while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' || s[j] == '.')) {
                    // a real number's exponent: 1.0e-3
                    if ((s[j] == 'e' || s[j] == 'E') && j + 2 < s.size() && (s[j + 1] == '-' || s[j + 1] == '+') &&
                        std::isdigit(static_cast<unsigned char>(s[j + 2])) && std::isdigit(static_cast<unsigned char>(c)))
                        j += 2;
                    ++j;
                }
                toks_.push_back({Tok::Word, s.substr(i, j - i), i});
                i = j;
                continue;
            }
            if (std::string_view("(),:*=+-<>~?;$!").find(c) != std::string_view::npos) {
                toks_.push_back({Tok::Punct, std::string(1, c), i});
                ++i;
                continue;
            }
            toks_.push_back({Tok::End, "", i});
            fail(i, std::string("unexpected character '") + (std::isprint(static_cast<unsigned char>(c)) ? c : '?') +
                        "'");
        }
        toks_.push_back({Tok::End, "", s.size()});
    }

    [[noreturn]] void fail(size_t pos, const std::string &what)
    {
        throw Failed(src_.lineAt(pos), src_.name + ": " + what);
    }
    [[noreturn]] void failHere(const std::string &what)
    {
        fail(peek().pos, what + (atEnd() ? std::string(" at the end") : " before '" + peek().text + "'"));
    }

    const Tok &peek(size_t k = 0) const { return toks_[std::min(p_ + k, toks_.size() - 1)]; }
    const Tok &next()
    {
        const Tok &t = peek();
        if (p_ < toks_.size() - 1)
            ++p_;
        return t;
    }
    bool atEnd() const { return peek().kind == Tok::End; }
    bool isPunct(std::string_view p, size_t k = 0) const
    {
        return peek(k).kind == Tok::Punct && peek(k).text == p;
    }
    bool isWord(std::string_view w, size_t k = 0) const
    {
        return peek(k).kind == Tok::Word && equalNoCase(peek(k).text, w);
    }
    bool accept(std::string_view p)
    {
        if (!isPunct(p))
            return false;
        next();
        return true;
    }
    void expect(std::string_view p)
    {
        if (!accept(p))
            failHere("'" + std::string(p) + "' expected");
    }
    std::string word(const char *what)
    {
        if (peek().kind != Tok::Word)
            failHere(std::string(what) + " expected");
        return next().text;
    }
    int number(const char *what, long long low, long long high)
    {
        const size_t pos = peek().pos;
        const std::string w = word(what);
        long long v = 0;
        if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X') && isHex(w.substr(2)) && w.size() <= 10)
            v = std::strtoll(w.c_str() + 2, nullptr, 16);
        else if (!w.empty() && w.size() <= 10 && std::all_of(w.begin(), w.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            v = std::strtoll(w.c_str(), nullptr, 10);
        else
            fail(pos, std::string(what) + " expected, not '" + w + "'");
        if (v < low || v > high)
            fail(pos, std::string(what) + " " + w + " is out of range");
        return static_cast<int>(v);
    }
    size_t pos() const { return peek().pos; }
    int line() const { return src_.lineAt(peek().pos); }

private:
    const IscSource &src_;
    std::vector<Tok> toks_;
    size_t p_ = 0;
};

// name [ "(" data ")" ]
void nameAndData(Reader &r, const char *what, std::string &name, std::string &data)
{
    name = r.word(what);
    if (r.accept("(")) {
        data = r.word("data name");
        r.expect(")");
    }
}

// Index of a named variable ($name): the same name (case ignored) is the same variable in every
// flow of the description, numbered from 1 in the order the names first appear.
int variableIndex(IscData &isc, const std::string &name)
{
    for (size_t i = 0; i < isc.variables.size(); ++i)
        if (equalNoCase(isc.variables[i], name))
            return static_cast<int>(i) + 1;
    isc.variables.push_back(name);
    return static_cast<int>(isc.variables.size());
}

// A value without variable: "?" (the next vector of the ISC data file) or hexadecimal digits.
void plainValue(Reader &r, IscStream &st, const char *what)
{
    if (r.accept("?")) {
        st.flags |= IscDataFile;
        return;
    }
    const size_t pos = r.pos();
    if (r.peek().kind != Tok::Word)
        r.failHere(std::string(what) + " expected");
    const std::string w = r.next().text;
    if (!isHex(w))
        r.fail(pos, std::string(what) + " expected, not '" + w + "'");
    st.flags |= IscLiteral;
    st.literal = w;
    if (hexBits(w) > st.length)
        r.fail(pos, "value " + w + " does not fit " + std::to_string(st.length) + " bits");
}

// A stream value: hexadecimal digits, "?" for the ISC data file, or a variable $name as it
// stands, loaded ($name=value) or changed ($name+n, $name-n, $name<<n, $name>>n, $name~).
void streamValue(Reader &r, IscData &isc, IscStream &st)
{
    if (!r.accept("$")) {
        plainValue(r, st, "hexadecimal value, '?' or a variable");
        return;
    }
    if (r.peek().kind != Tok::Word || !(std::isalpha(static_cast<unsigned char>(r.peek().text[0])) || r.peek().text[0] == '_'))
        r.failHere("variable name expected after '$'");
    st.flags |= IscVariable;
    st.variable = variableIndex(isc, r.next().text);
    auto operand = [&](uint32_t op) {
        st.flags |= op;
        st.operand = r.number("operand", 0, 0x7fffffff);
    };
    if (r.accept("=")) {
        plainValue(r, st, "hexadecimal value or '?'");
    } else if (r.accept("+")) {
        operand(IscOpAdd);
    } else if (r.accept("-")) {
        operand(IscOpSub);
    } else if (r.isPunct("<") && r.isPunct("<", 1)) {
        r.next();
        r.next();
        operand(IscOpShiftUp);
    } else if (r.isPunct(">") && r.isPunct(">", 1)) {
        r.next();
        r.next();
        operand(IscOpShiftDown);
    } else if (r.accept("~")) {
        st.flags |= IscOpNot;
    } else if (r.isPunct("<") || r.isPunct(">")) {
        r.failHere("'<<' or '>>' expected");
    }
}

bool startsStream(const Reader &r)
{
    return r.peek().kind == Tok::Word && std::isdigit(static_cast<unsigned char>(r.peek().text[0])) && r.isPunct(":", 1);
}

// A capture stream after its length. "*!" (the evaluated bits go to the output data file) may be
// followed by a mask, as in "378:*!$em1": the value after "*" is the mask, as in "378:?*$em1",
// and nothing is compared. Otherwise an optional "!" (the captured bits go to the output data
// file), then an optional expected value with its mask after "*". Then options (":CRC"; ":AGAIN"
// asks for another loop pass on a failure).
void captureStream(Reader &r, IscData &isc, IscCapture &c)
{
    const size_t pos = r.pos();
    // digits followed by ':' start the next stream unless an option follows the colon
    auto valueFollows = [&] {
        const bool nextStream = startsStream(r) && !r.isWord("CRC", 2) && !r.isWord("AGAIN", 2);
        return r.isPunct("?") || r.isPunct("$") || (r.peek().kind == Tok::Word && !nextStream);
    };
    if (r.accept("*")) {
        if (!r.accept("!"))
            r.failHere("'!' expected after '*'");
        c.count = 1;
        if (valueFollows()) {
            c.hasMask = true;
            c.mask.length = c.length;
            streamValue(r, isc, c.mask);
        }
    } else {
        if (r.accept("!"))
            c.save = 1;
        if (valueFollows()) {
            c.hasExpected = true;
            c.expected.length = c.length;
            streamValue(r, isc, c.expected);
            if (r.accept("*")) {
                c.hasMask = true;
                c.mask.length = c.length;
                streamValue(r, isc, c.mask);
            }
        }
    }
    if (!c.hasExpected && !c.save && !c.count)
        r.fail(pos, "capture value expected (expected value, '?', '!' or '*!')");
    while (r.accept(":")) {
        const size_t opos = r.pos();
        const std::string o = r.peek().kind == Tok::Word ? r.next().text : std::string();
        if (equalNoCase(o, "CRC"))
            c.options |= 0x1;
        else if (equalNoCase(o, "AGAIN"))
            c.options |= 0x2;
        else
            r.fail(opos, "capture option CRC or AGAIN expected" + (o.empty() ? std::string() : ", not '" + o + "'"));
    }
}

// (INSTRUCTION {length:value[:ECHO]} [WAIT [TCK n][,] [seconds] {length:capture}])
void activity(Reader &r, const Device &d, IscData &isc, IscActivity &a)
{
    a.line = r.line();
    r.expect("(");
    const size_t ipos = r.pos();
    a.instruction = r.word("instruction name");
    if (d.findInstruction(a.instruction) < 0)
        r.fail(ipos, "instruction " + a.instruction + " is not in INSTRUCTION_OPCODE");
    while (startsStream(r)) {
        IscStream st;
        st.length = r.number("stream length", 1, 1000000);
        r.expect(":");
        streamValue(r, isc, st);
        if (r.accept(":")) {
            const size_t epos = r.pos();
            if (!r.isWord("ECHO"))
                r.fail(epos, "ECHO expected");
            r.next();
            st.flags |= IscEcho;
        }
        a.updates.push_back(std::move(st));
    }
    if (r.isWord("WAIT")) {
        r.next();
        bool any = false;
        if (r.isWord("TCK")) {
            r.next();
            a.waitTck = r.number("TCK count", 0, 0x7fffffff);
            any = true;
            if (r.accept(",") && (r.peek().kind != Tok::Word || startsStream(r)))
                r.failHere("wait time in seconds expected");
        }
        if (r.peek().kind == Tok::Word && !startsStream(r)) {
            const size_t tpos = r.pos();
            const std::string t = r.next().text;
            char *end = nullptr;
            const double seconds = std::strtod(t.c_str(), &end);
            if (!end || *end || !(seconds >= 0) || seconds > 2000.0 ||
                !std::isdigit(static_cast<unsigned char>(t[0])))
                r.fail(tpos, "wait time in seconds expected, not '" + t + "'");
            a.waitUs = static_cast<int>(std::llround(seconds * 1e6));
            any = true;
        }
        if (!any)
            r.failHere("TCK count or wait time expected");
        while (startsStream(r)) {
            IscCapture c;
            c.length = r.number("stream length", 1, 1000000);
            r.expect(":");
            captureStream(r, isc, c);
            a.captures.push_back(std::move(c));
        }
    }
    r.expect(")");
}

void activities(Reader &r, const Device &d, IscData &isc, std::vector<IscActivity> &out)
{
    bool any = false;
    while (r.isPunct("(") || r.isWord("loop")) {
        any = true;
        if (r.isWord("loop")) {
            IscActivity head;
            head.line = r.line();
            head.mark = 1;
            head.waitTck = 1;
            r.next();
            r.expect("(");
            head.maxPasses = r.number("loop pass count", 1, 0x7fffffff);
            if (r.accept(","))
                head.unconditionalPasses = r.number("unconditional pass count", 0, head.maxPasses);
            r.expect(")");
            out.push_back(head);
            if (!r.isPunct("("))
                r.failHere("activity expected in the loop");
            while (r.isPunct("(")) {
                IscActivity a;
                activity(r, d, isc, a);
                out.push_back(std::move(a));
            }
            if (!r.isWord("endloop"))
                r.failHere("'endloop' expected");
            IscActivity end;
            end.line = r.line();
            end.mark = 2;
            r.next();
            out.push_back(end);
            continue;
        }
        IscActivity a;
        activity(r, d, isc, a);
        out.push_back(std::move(a));
    }
    if (!any)
        r.failHere("activity expected");
}

void readFlows(Reader &r, const Device &d, IscData &isc)
{
    do {
        IscFlow f;
        f.line = r.line();
        nameAndData(r, "flow name", f.name, f.dataName);
        if (isc.findFlow(f.name, f.dataName) >= 0)
            r.fail(r.pos(), "flow " + f.name + (f.dataName.empty() ? "" : "(" + f.dataName + ")") + " is defined twice");
        for (;;) {
            if (r.isWord("unprocessed"))
                f.flags |= IscFlowUnprocessed;
            else if (r.isWord("exit_on_failure"))
                f.flags |= IscFlowExitOnFailure;
            else
                break;
            r.next();
        }
        int last = -3; // blocks in the order initialize, repeat..., terminate
        while (r.isWord("initialize") || r.isWord("repeat") || r.isWord("terminate")) {
            IscBlock b;
            const size_t bpos = r.pos();
            const std::string kind = r.next().text;
            int order = 0;
            if (equalNoCase(kind, "initialize")) {
                b.code = -1;
                order = -2;
            } else if (equalNoCase(kind, "terminate")) {
                b.code = -2;
                order = 1;
            } else {
                b.code = r.number("repeat count", 1, 0x7fffffff);
                order = 0;
            }
            if (order < last || (order == last && order != 0))
                r.fail(bpos, "block " + kind + " out of order (initialize, repeat ..., terminate)");
            last = order;
            activities(r, d, isc, b.activities);
            f.blocks.push_back(std::move(b));
        }
        if (f.blocks.empty())
            r.failHere("initialize, repeat or terminate expected");
        isc.flows.push_back(std::move(f));
    } while (r.accept(","));
    if (!r.atEnd())
        r.failHere("',' or the end expected");
}

void readProcedures(Reader &r, IscData &isc)
{
    do {
        IscProcedure p;
        p.line = r.line();
        nameAndData(r, "procedure name", p.name, p.dataName);
        if (isc.findProcedure(p.name, p.dataName) >= 0)
            r.fail(r.pos(), "procedure " + p.name + " is defined twice");
        r.expect("=");
        r.expect("(");
        do {
            const size_t fpos = r.pos();
            std::string name, data;
            nameAndData(r, "flow name", name, data);
            const int f = isc.findFlow(name, data);
            if (f < 0)
                r.fail(fpos, "flow " + name + (data.empty() ? "" : "(" + data + ")") + " is not in ISC_FLOW");
            p.flows.push_back(f);
        } while (r.accept(","));
        r.expect(")");
        isc.procedures.push_back(std::move(p));
    } while (r.accept(","));
    if (!r.atEnd())
        r.failHere("',' or the end expected");
}

void readActions(Reader &r, IscData &isc)
{
    do {
        IscAction a;
        a.line = r.line();
        nameAndData(r, "action name", a.name, a.option);
        r.expect("=");
        r.expect("(");
        do {
            IscProcRef ref;
            const size_t ppos = r.pos();
            nameAndData(r, "procedure name", ref.name, ref.dataName);
            ref.procedure = isc.findProcedure(ref.name, ref.dataName);
            if (ref.procedure < 0)
                r.fail(ppos, "procedure " + ref.name + (ref.dataName.empty() ? "" : "(" + ref.dataName + ")") +
                                 " is not in ISC_PROCEDURE");
            for (;;) {
                if (r.isWord("optional"))
                    ref.flags |= IscProcOptional;
                else if (r.isWord("recommended"))
                    ref.flags |= IscProcRecommended;
                else if (r.isWord("proprietary"))
                    ref.flags |= IscProcProprietary;
                else
                    break;
                r.next();
            }
            a.procedures.push_back(std::move(ref));
        } while (r.accept(","));
        r.expect(")");
        isc.actions.push_back(std::move(a));
    } while (r.accept(","));
    if (!r.atEnd())
        r.failHere("',' or the end expected");
}

void readPorts(Reader &r, const Device &d, std::vector<PortId> &out)
{
    if (r.atEnd())
        return;
    do {
        const size_t pos = r.pos();
        PortId id;
        id.name = r.word("port name");
        if (r.accept("(")) {
            id.indexed = 1;
            id.index = r.number("port index", 0, 1000000);
            r.expect(")");
        }
        if (d.findPin(id) < 0)
            r.fail(pos, "port " + id.name + (id.indexed ? "(" + std::to_string(id.index) + ")" : "") +
                            " is not declared");
        out.push_back(id);
    } while (r.accept(","));
    if (!r.atEnd())
        r.failHere("',' or the end expected");
}

void readOne(Device &d, const IscSource &src)
{
    IscData &isc = d.isc;
    Reader r(src);
    const std::string &n = src.name;
    if (n == "ISC_PIN_BEHAVIOR") {
        const size_t pos = r.pos();
        const std::string w = r.word("HIGHZ or CLAMP");
        if (equalNoCase(w, "HIGHZ"))
            isc.pinBehavior = 1;
        else if (equalNoCase(w, "CLAMP"))
            isc.pinBehavior = 2;
        else
            r.fail(pos, "HIGHZ or CLAMP expected, not '" + w + "'");
    } else if (n == "ISC_FIXED_SYSTEM_PINS") {
        readPorts(r, d, isc.fixedSystemPins);
    } else if (n == "ISC_STATUS") {
        isc.hasStatus = true;
        if (r.isWord("Implemented")) {
            isc.statusImplemented = true;
            r.next();
        } else if (r.isWord("Not") && r.isWord("Implemented", 1)) {
            r.next();
            r.next();
        } else {
            r.failHere("'Implemented' or 'Not Implemented' expected");
        }
    } else if (n == "ISC_BLANK_USERCODE") {
        const size_t pos = r.pos();
        const std::string w = r.word("32-bit pattern");
        if (w.size() != 32 || w.find_first_not_of("01Xx") != std::string::npos)
            r.fail(pos, "a pattern of 32 bits of 0, 1 and X expected");
        isc.blankUsercode = w;
    } else if (n == "ISC_SECURITY") {
        r.expect("(");
        for (int i = 0; i < 5; ++i) {
            if (i)
                r.expect(",");
            isc.security[i] = static_cast<uint32_t>(r.number("security word", 0, 0x7fffffff));
        }
        r.expect(")");
        isc.hasSecurity = true;
    } else if (n == "ISC_FLOW") {
        readFlows(r, d, isc);
    } else if (n == "ISC_PROCEDURE") {
        readProcedures(r, isc);
    } else if (n == "ISC_ACTION") {
        readActions(r, isc);
    } else if (n == "ISC_ILLEGAL_EXIT") {
        do {
            const size_t pos = r.pos();
            const std::string w = r.word("instruction name");
            if (d.findInstruction(w) < 0)
                r.fail(pos, "instruction " + w + " is not in INSTRUCTION_OPCODE");
            isc.illegalExit.push_back(w);
        } while (r.accept(","));
    } else {
        return;
    }
    if (!r.atEnd())
        r.failHere("the end of the attribute expected");
}

} // namespace

int IscData::findFlow(std::string_view name, std::string_view dataName) const
{
    for (size_t i = 0; i < flows.size(); ++i)
        if (equalNoCase(flows[i].name, name) && equalNoCase(flows[i].dataName, dataName))
            return static_cast<int>(i);
    return -1;
}

int IscData::findProcedure(std::string_view name, std::string_view dataName) const
{
    for (size_t i = 0; i < procedures.size(); ++i)
        if (equalNoCase(procedures[i].name, name) && equalNoCase(procedures[i].dataName, dataName))
            return static_cast<int>(i);
    return -1;
}

void readIscAttributes(Device &d, const std::vector<IscSource> &attributes)
{
    // Flows before procedures before actions: each refers to the one before.
    static const char *const order[] = {"ISC_PIN_BEHAVIOR", "ISC_FIXED_SYSTEM_PINS", "ISC_STATUS",
                                        "ISC_BLANK_USERCODE", "ISC_SECURITY", "ISC_FLOW",
                                        "ISC_PROCEDURE", "ISC_ACTION", "ISC_ILLEGAL_EXIT"};
    for (const char *name : order)
        for (const IscSource &src : attributes) {
            if (src.name != name)
                continue;
            d.isc.present = true;
            try {
                readOne(d, src);
            } catch (const Failed &f) {
                d.messages.push_back({f.line, true, f.what()});
            }
        }
}

} // namespace bevrik
