// The pattern library stand-in: pattern header for the recompilation check and pattern runs
// through the scan-function table (see jundar/jundar.h for the file format).
#include <jundar/jundar.h>

#include "enginecontext.h"

#include <standinkit/standinkit.h>

#include <korvid/errorfile.h>
#include <qvplatform/fileversion.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Parses text pattern files and plays their IR and DR scans through the scan-function table,
// comparing TDO and reporting failures. Reader turns a file into a Pattern, a header plus a list
// of statements, and Run walks that list against the controller. The Jundar_* calls share one
// global header, which Jundar_ReadHeader must fill before the getters say anything useful, while
// the Pat* calls keep one header per handle. Both execute calls read the pattern file again, so a
// run does not depend on Jundar_ReadHeader. PatParExecute adds a ParallelPins record to the run,
// and without it a PARVECTOR statement ends the run with an error.
QV_FILE_VERSION(2, 4, 0, 7)

#define JUNDAR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The defaults stand for keywords the file leaves out. The flag read is set only after a
// successful read, so the getters can tell a default header from a real one. conPath is optional
// because an absent CON_FILE (null to the caller) differs from the text "NONE".
struct Header {
    bool read = false;
    std::string design;
    std::optional<std::string> conPath;
    int startState = SFL_STATE_TLR;
    int endState = SFL_STATE_RTI;
    bool trstMsbX = false;
    std::string testerTaps;
    std::string genFile, senthikFile;
};

enum class Op { Tap, Action, Reset, Trst, Ir, Dr, Repeat, ParVector };

// One body line. Which fields count depends on op: tap matters to the run for Op::Tap only, since
// Run follows the current TAP itself, and actions for Op::Action only.
struct Statement {
    Op op = Op::Reset;
    int line = 0;
    unsigned tap = 1;
    uint32_t actions = 0;
    // Scan length for IR and DR, the count for REPEAT, the vector number for PARVECTOR.
    uint32_t bits = 0;
    // Packed 16 bits to a word, bit 0 of word 0 shifted first. After parsing, tdo and mask are
    // either unused or as long as tdi, which lets the comparison index all of them with the same
    // word number.
    std::vector<uint16_t> tdi, tdo, mask;
    bool hasTdo = false;
    std::string show;
};

struct Pattern {
    Header header;
    std::vector<Statement> body;
};

// Replaced as a whole by each Jundar_ReadHeader, so values of two patterns never mix. The Pat*
// calls do not touch it.
Header g_header;        // the header of the last Jundar_ReadHeader
std::string g_conPath;  // keeps the text that Jundar_GetConPath hands out

// Test hook: JUNDAR_INJECT="init:1,readheader:1,execute:4" makes that call answer the value.
constexpr const char *kInjectVariable = "JUNDAR_INJECT";

std::optional<int> injected(const char *call)
{
    return standinkit::injected(kInjectVariable, call);
}

// Splits at blanks and tabs without yielding empty words. There is no quoting: a path with a blank
// in it becomes two words, and headerLine then refuses the line because it wants exactly one
// value.
std::vector<std::string> words(const std::string &line)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size())
            break;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t')
            ++j;
        out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// 0 can mean "no such state" because the real codes are 1 for TLR and 2 for RTI.
int stateCode(const std::string &s)
{
    if (s == "TLR")
        return SFL_STATE_TLR;
    if (s == "RTI")
        return SFL_STATE_RTI;
    return 0;
}

// "A5" with 8 bits -> words, bit 0 = the last hexadecimal digit's low bit.
bool parseHex(const std::string &text, uint32_t bits, std::vector<uint16_t> &out)
{
    out.assign((bits + 15) / 16, 0);
    uint32_t bit = 0;
    // Walks from the last digit to the first, since the last digit holds the bits shifted first.
    // "A5" with 8 bits: 5 sets bits 0 and 2, A sets bits 5 and 7, giving the word 0x00A5.
    for (size_t i = text.size(); i-- > 0;) {
        const char c = text[i];
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            return false;
        for (int b = 0; b < 4; ++b, ++bit) {
            if (!((v >> b) & 1))
                continue;
            // Only set bits are refused beyond the length, so leading zeros may pad a value. With
            // 5 bits "1F" fits (bits 0 to 4), while "3F" fails on bit 5.
            if (bit >= bits)
                return false; // a set bit beyond the scan length
            out[bit / 16] |= static_cast<uint16_t>(1u << (bit % 16));
        }
    }
    return !text.empty();
}

// The position of a letter in kLetters is its bit number, so the order of that string must keep to
// the mask values of PatternRunInfo.actions. "ur" gives 0x1 | 0x2 = 0x3. The letter p counts as w,
// 0x10. An empty text or an unknown letter clears ok and gives 0.
uint32_t actionMask(const std::string &letters, bool &ok)
{
    static const char *const kLetters = "urebwvs";
    uint32_t mask = 0;
    ok = !letters.empty();
    for (char c : letters) {
        const char *p = std::strchr(kLetters, c);
        if (c == 'p')
            p = std::strchr(kLetters, 'w');
        // strchr also finds the terminating zero of kLetters, so a zero character needs its own
        // test or it would be taken for an eighth action.
        if (!p || !c) {
            ok = false;
            return 0;
        }
        mask |= 1u << (p - kLetters);
    }
    return mask;
}

// Line-by-line parser with three phases: the PATTERN line, header lines up to BODY, then
// statements up to END. The first fault sends one message with file and line number and ends the
// read, and out may then be partly filled, so callers drop it on false.
class Reader {
public:
    explicit Reader(EngineContext *ctx) : ctx_(ctx) {}

    // Reads the header (and the body unless headerOnly). False after an error message.
    bool read(const char *file, bool headerOnly, Pattern &out)
    {
        file_ = file ? file : "";
        std::ifstream in(file_, std::ios::binary);
        if (!file || !in) {
            EngineContext_Error(ctx_, "Error: Unable to open pattern file '%s'", file_.c_str());
            return false;
        }
        std::string line;
        int number = 0;
        bool inBody = false, ended = false, sawPattern = false;
        unsigned tap = 1;
        while (std::getline(in, line)) {
            ++number;
            // The file is opened in binary mode, so lines ending in CR LF still carry the CR here.
            // Left in place it would become part of the last word.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // The comment is cut before the words are split, so a "!" ends the line even in the
            // middle of a value.
            if (const size_t bang = line.find('!'); bang != std::string::npos)
                line.erase(bang);
            const std::vector<std::string> w = words(line);
            if (w.empty())
                continue;
            if (ended)
                return fail(number, "text after END");
            if (!sawPattern) {
                if (w[0] != "PATTERN" || w.size() != 2)
                    return fail(number, "keyword PATTERN expected");
                sawPattern = true;
                continue;
            }
            if (!inBody) {
                if (!headerLine(w, number, out.header, inBody))
                    return false;
                // A header read stops at BODY. Faults in the body go unnoticed here and show up
                // only when the whole pattern is read.
                if (inBody && headerOnly) {
                    out.header.read = true;
                    return true;
                }
                continue;
            }
            if (w[0] == "END" && w.size() == 1) {
                ended = true;
                continue;
            }
            Statement s;
            s.line = number;
            s.tap = tap;
            if (!bodyLine(w, number, s))
                return false;
            // REPEAT must directly follow its scan. This refuses two REPEATs in a row or a TAP in
            // between, and it lets Run repeat the last scan on the current TAP without remembering
            // which TAP it used.
            if (s.op == Op::Repeat && (out.body.empty() || (out.body.back().op != Op::Ir && out.body.back().op != Op::Dr)))
                return fail(number, "REPEAT follows an IR or DR scan");
            if (s.op == Op::Tap)
                tap = s.tap;
            out.body.push_back(std::move(s));
        }
        if (!sawPattern)
            return fail(number, "keyword PATTERN expected");
        if (!inBody)
            return fail(number, "keyword BODY expected");
        if (!ended && !headerOnly)
            return fail(number, "keyword END expected");
        out.header.read = true;
        return true;
    }

private:
    bool fail(int line, const char *text)
    {
        EngineContext_Error(ctx_, "Error: %s(%d): %s", file_.c_str(), line, text);
        return false;
    }

    bool headerLine(const std::vector<std::string> &w, int number, Header &h, bool &inBody)
    {
        const std::string &k = w[0];
        if (k == "BODY" && w.size() == 1) {
            inBody = true;
            return true;
        }
        if (w.size() != 2)
            return fail(number, "header keyword with one value expected");
        if (k == "DESIGN")
            h.design = w[1];
        else if (k == "CON_FILE")
            h.conPath = w[1];
        else if (k == "START_STATE" || k == "END_STATE") {
            const int code = stateCode(w[1]);
            if (!code)
                return fail(number, "TLR or RTI expected");
            (k == "START_STATE" ? h.startState : h.endState) = code;
        } else if (k == "TRST_MSB") {
            if (w[1] != "1" && w[1] != "X")
                return fail(number, "1 or X expected");
            h.trstMsbX = w[1] == "X";
        } else if (k == "GEN_FILE" || k == "SENTHIK_FILE") {
            (k == "GEN_FILE" ? h.genFile : h.senthikFile) = w[1];
        } else if (k == "TESTER_TAPS") {
            // The limit leaves room for the terminator: 63 characters are the most that fit the
            // 64-byte buffer of Jundar_GetTesterTaps.
            if (w[1].size() >= JUNDAR_TAPS_BUFFER)
                return fail(number, "tester TAP list too long");
            h.testerTaps = w[1];
        } else
            return fail(number, "unknown header keyword");
        return true;
    }

    bool bodyLine(const std::vector<std::string> &w, int number, Statement &s)
    {
        const std::string &k = w[0];
        if (k == "TAP" && w.size() == 2) {
            const int t = std::atoi(w[1].c_str());
            // atoi stops at the first character that is no digit, so "3x" would pass as 3 without
            // the search for other characters.
            if (t < 1 || t > 32 || w[1].find_first_not_of("0123456789") != std::string::npos)
                return fail(number, "tester TAP 1 to 32 expected");
            s.op = Op::Tap;
            s.tap = static_cast<unsigned>(t);
            return true;
        }
        if (k == "ACTION" && w.size() == 2) {
            bool ok;
            s.actions = actionMask(w[1], ok);
            if (!ok)
                return fail(number, "action letters expected");
            s.op = Op::Action;
            return true;
        }
        if (k == "REPEAT" && w.size() == 2) {
            char *end = nullptr;
            errno = 0;
            const unsigned long count = std::strtoul(w[1].c_str(), &end, 10);
            // strtoul accepts a minus sign and wraps the value, hence the test for '-'. The upper
            // limit matters where unsigned long has 64 bits, because the count is stored in 32.
            // errno is cleared beforehand since strtoul sets it only on failure. A count of 0 is
            // valid and adds no runs.
            if (errno || *end || w[1][0] == '-' || count > 0xFFFFFFFFul)
                return fail(number, "repeat count expected");
            s.op = Op::Repeat;
            s.bits = static_cast<uint32_t>(count);
            return true;
        }
        if (k == "PARVECTOR" && w.size() == 2) {
            char *end = nullptr;
            errno = 0;
            const unsigned long vector = std::strtoul(w[1].c_str(), &end, 10);
            if (errno || *end || end == w[1].c_str() || w[1][0] == '-' || vector > 0xFFFFFFFFul)
                return fail(number, "vector number expected");
            s.op = Op::ParVector;
            s.bits = static_cast<uint32_t>(vector);
            return true;
        }
        if ((k == "RESET" || k == "TRST") && w.size() == 1) {
            s.op = k == "RESET" ? Op::Reset : Op::Trst;
            return true;
        }
        if (k != "IR" && k != "DR")
            return fail(number, "unknown statement");
        s.op = k == "IR" ? Op::Ir : Op::Dr;
        if (w.size() < 4 || w[2] != "TDI")
            return fail(number, "length and TDI expected");
        const char *digits = w[1].c_str();
        char *end = nullptr;
        errno = 0;
        const unsigned long bits = std::strtoul(digits, &end, 10);
        // The upper limit is also what allows Run::scan to pass the length as a 16-bit number. A
        // length of 0 is refused, so each scan has at least one data word.
        if (errno || *end || end == digits || bits == 0 || bits > SFL_SHORT_SCAN_MAX)
            return fail(number, "scan length 1 to 65535 expected");
        s.bits = static_cast<uint32_t>(bits);
        if (!parseHex(w[3], s.bits, s.tdi))
            return fail(number, "bad TDI value");
        // The rest of the line is name and value pairs in free order, starting after "IR <bits>
        // TDI <hex>". A name without its value ends the read.
        for (size_t i = 4; i < w.size(); i += 2) {
            if (i + 1 >= w.size())
                return fail(number, "value expected");
            if (w[i] == "TDO") {
                if (!parseHex(w[i + 1], s.bits, s.tdo))
                    return fail(number, "bad TDO value");
                s.hasTdo = true;
            } else if (w[i] == "MASK") {
                if (!parseHex(w[i + 1], s.bits, s.mask))
                    return fail(number, "bad MASK value");
            } else if (w[i] == "SHOW")
                s.show = w[i + 1];
            else
                return fail(number, "TDO, MASK or SHOW expected");
        }
        if (!s.mask.empty() && !s.hasTdo)
            return fail(number, "MASK without TDO");
        // Without MASK all bits of TDO are compared, and the comparison reads the mask whenever
        // there is a TDO, so it must exist from here on. The last word is cut to the scan length:
        // 20 bits give 0xFFFF and 0x000F.
        if (s.hasTdo && s.mask.empty()) {
            s.mask.assign((s.bits + 15) / 16, 0xFFFF);
            if (s.bits % 16)
                s.mask.back() = static_cast<uint16_t>((1u << (s.bits % 16)) - 1);
        }
        return true;
    }

    EngineContext *ctx_;
    std::string file_;
};

// Inverse of parseHex, most significant digit first. Bits above the length read as 0: 10 bits make
// (10 + 3) / 4 = 3 digits, and the top digit takes bits 8 and 9 only, so the value 0x2A5 prints as
// "2A5".
std::string hexText(const std::vector<uint16_t> &words, uint32_t bits)
{
    std::string out;
    const uint32_t digits = (bits + 3) / 4;
    for (uint32_t d = digits; d-- > 0;) {
        int v = 0;
        for (int b = 3; b >= 0; --b) {
            const uint32_t bit = d * 4 + static_cast<uint32_t>(b);
            v <<= 1;
            if (bit < bits && ((words[bit / 16] >> (bit % 16)) & 1))
                v |= 1;
        }
        out += "0123456789ABCDEF"[v];
    }
    return out;
}

const char *libraryErrorText(SflHandle table)
{
    const char *text = SFL_OP(table, sfl_error_msg)();
    return text && *text ? text : "unknown error";
}

// One pattern run.
// A parallel-pin run: the caller's run record (which begins with its vector callback) and the
// pattern handle's vector information.
struct ParallelPins {
    void *runRecord = nullptr;
    PatVectorInfo *vector = nullptr;
    uint32_t pinErrors = 0;
};

// Holds the state of a single run. Error counts and the gang mask build up in the members and are
// not reset, so each run needs a new object. Inside, 0 means go on and 2 means an error already
// reported or a stop; failing bits do not end a run, they only raise errors_.
class Run {
public:
    Run(SflHandle table, EngineContext *ctx, PatternRunInfo *info, ParallelPins *pins = nullptr)
        : t_(table), ctx_(ctx), info_(info), pins_(pins)
    {
    }

    int execute()
    {
        Reader reader(ctx_);
        if (!reader.read(info_->patternFile, false, pattern_))
            return 2;
        // Turns the digits before the comma into a mask: "13" gives 0x1 | 0x4 = 0x5. One digit
        // names one tester TAP, so a gang reaches from TAP 1 to TAP 9, and text after the comma is
        // not looked at. With a null or empty ganging text the run is an ordinary one.
        if ((info_->flags & PATTERN_FLAG_PER_TAP) && info_->ganging && *info_->ganging) {
            for (const char *p = info_->ganging; *p && *p != ','; ++p) {
                if (*p < '1' || *p > '9') {
                    EngineContext_Error(ctx_, "Error: Incorrect ganging parameter '%s'", info_->ganging);
                    return 2;
                }
                gangMask_ |= 1u << (*p - '1');
            }
            if (!gangMask_) {
                EngineContext_Error(ctx_, "Error: Incorrect ganging parameter '%s'", info_->ganging);
                return 2;
            }
        }
        // Comes after the pattern is read because the file's first lines carry the design name. A
        // ganged run knows failing TAPs but no failing bits, so it writes no error file and warns
        // instead.
        if (info_->errorFile && !gangMask_ && !openErrorFile())
            return 2;
        if (info_->errorFile && gangMask_)
            EngineContext_Warning(ctx_, "Warning: No ERROR file generated");

        int rc = run();
        // The file is completed only after a run that got to its end, with or without failing
        // bits. If completing it fails, the whole run turns into an error, and any error discards
        // the file, so no half-written one is left as a result.
        if (rc == 0 && errorFile_.isOpen() && !finishErrorFile())
            rc = 2;
        if (rc != 0)
            errorFile_.discard();
        if (rc == 2)
            return 2;
        // The out fields are written only when the run came to its end; after result 2 the caller
        // still finds its old values there.
        info_->errors = errors_;
        info_->failingTaps = failingTaps_;
        return errors_ ? 1 : 0;
    }

private:
    int run()
    {
        // The TAPs the body uses: the ganged TAP stands for all of its group.
        std::vector<unsigned> taps;
        // Collects each TAP once, in order of first use, so the start and end steps below are done
        // once per TAP.
        auto use = [&](unsigned tap) {
            for (unsigned t : taps)
                if (t == tap)
                    return;
            taps.push_back(tap);
        };
        // Every TAP of a gang starts from a known state, as the ones the gang leader stands for.
        std::vector<unsigned> started;
        if (gangMask_) {
            // In a gang the scans are addressed to the lowest member alone, so taps holds just
            // that one, while started lists all members. For mask 0x5 taps is {1} and started is
            // {1, 3}.
            use(firstGanged());
            for (unsigned t = 1; t <= 9; ++t)
                if (gangMask_ & (1u << (t - 1)))
                    started.push_back(t);
        } else {
            // TAP 1 is the default before the first TAP statement, so it is prepared even if the
            // body soon switches away. TAP statements inside ACTION sections count too, whether or
            // not the section is run.
            use(1);
            for (const Statement &s : pattern_.body)
                if (s.op == Op::Tap)
                    use(s.tap);
            started = taps;
        }
        // Must come before set_ganging: each member is addressed on its own here. With START_STATE
        // RTI no reset is called; the library is only told which state to assume.
        for (unsigned tap : started) {
            const int r = pattern_.header.startState == SFL_STATE_RTI
                              ? SFL_OP(t_, scan_assume_state)(tap, SFL_STATE_RTI)
                              : SFL_OP(t_, tms_reset)(tap);
            if (r != 0)
                return libraryFailure("Resetting TAP%u failed", tap, r);
        }
        if (gangMask_) {
            // Result 1 is a library failure with a text to show; another value that is not 0 means
            // the controller has no ganging. The compare errors are cleared before the first scan,
            // so that get_cmp_errors later tells about this run only.
            const int r = SFL_OP(t_, set_ganging)(taps[0], gangMask_);
            if (r == 1)
                return libraryFailure("Enable ganging on TAP%u failed", taps[0], r);
            if (r != 0) {
                EngineContext_Error(ctx_, "Error: Ganging mode is not supported on the used controller");
                return 2;
            }
            SFL_OP(t_, clear_cmp_errors)();
        }
        const int rc = statements();
        // Done while ganging is still on, so the move on the leader stands for the group. After an
        // error the TAPs are reset, since the pattern may have stopped anywhere; otherwise they go
        // to the pattern's END_STATE.
        for (unsigned tap : taps) {
            if (rc == 2)
                SFL_OP(t_, tms_reset)(tap);
            else
                SFL_OP(t_, move_to_state)(tap, static_cast<uint32_t>(pattern_.header.endState));
        }
        // Here errors_ becomes a count of TAPs, not of bits. With gang mask 0x5 and a reported
        // 0x6, TAP 2 is masked out, failingTaps_ is 0x4 and errors_ is 1. Ganging is switched off
        // after an error as well, so it does not outlast the run.
        if (gangMask_) {
            uint32_t failing = 0;
            if (rc == 0 && SFL_OP(t_, get_cmp_errors)(&failing) == 0) {
                failingTaps_ = failing & gangMask_;
                errors_ = static_cast<uint32_t>(__builtin_popcount(failingTaps_));
            }
            SFL_OP(t_, set_ganging)(taps[0], 0);
        }
        if (info_->flags & PATTERN_FLAG_BUFFERING_ON)
            SFL_OP(t_, scan_set_buffering)(SFL_BUFFERING_FLUSH_WAIT);
        return rc;
    }

    // what is a format with one %u for the TAP. Result 1 takes the library's own text, other
    // results are reported as an unsupported function. It returns 2 so that callers can return the
    // call directly.
    int libraryFailure(const char *what, unsigned tap, int result)
    {
        char text[200];
        std::snprintf(text, sizeof text, what, tap);
        EngineContext_Error(ctx_, "Error: %s; %s", text, result == 1 ? libraryErrorText(t_) : "function not supported");
        return 2;
    }

    // 0 go on, 2 stopped. A pause waits until the user continues or stops.
    int poll()
    {
        if (!ctx_ || !ctx_->pollCallback)
            return 0;
        int answer = ctx_->pollCallback(ctx_->pollUserData);
        // Answer 1 is the pause: ask again every 50 ms, without ending the run, until the answer
        // changes. Without a context or a poll callback the run cannot be paused or stopped here.
        while (answer == 1) {
            const struct timespec wait = {0, 50 * 1000 * 1000};
            nanosleep(&wait, nullptr);
            answer = ctx_->pollCallback(ctx_->pollUserData);
        }
        if (answer == EnginePoll_Stop) {
            EngineContext_Error(ctx_, "Error: Pattern execution stopped by the user");
            return 2;
        }
        return 0;
    }

    // Plays the body in file order. number counts the scans that ran, repeats included, and goes
    // into the progress messages and the error file: DR, REPEAT 2, IR gives 1, then 2 and 3, then
    // 4. Repeats send no progress message of their own.
    int statements()
    {
        uint32_t section = 0; // 0: outside an ACTION section
        unsigned tap = 1;
        int number = 0;
        const Statement *last = nullptr;
        bool lastRan = false;
        for (const Statement &s : pattern_.body) {
            if (poll() != 0)
                return 2;
            if (s.op == Op::Repeat) {
                // The scan before runs count more times (when it ran itself).
                for (uint32_t i = 0; lastRan && i < s.bits; ++i) {
                    // Asked before each repeat as well, so a large REPEAT count can still be
                    // paused or stopped.
                    if (poll() != 0)
                        return 2;
                    ++number;
                    if (scan(*last, gangMask_ ? firstGanged() : tap, number) != 0)
                        return 2;
                }
                continue;
            }
            // Cleared before the action filter, so a scan that is filtered out leaves it false and
            // the REPEAT after it does nothing.
            lastRan = false;
            if (s.op == Op::Tap) {
                tap = s.tap;
                continue;
            }
            if (s.op == Op::Action) {
                section = s.actions;
                continue;
            }
            // A section runs if it shares at least one action with the caller. "ACTION ur" is 0x3:
            // it runs for 0x2 and is skipped for 0x4. Statements before the first ACTION always
            // pass, and so does everything when the caller gives no actions. TAP is handled above
            // this line, so it takes effect even inside a skipped section.
            if (section && info_->actions && !(section & info_->actions))
                continue;
            if (s.op == Op::ParVector) {
                if (parallelVector(s) != 0)
                    return 2;
                continue;
            }
            const unsigned onTap = gangMask_ ? firstGanged() : tap;
            if (s.op == Op::Reset || s.op == Op::Trst) {
                const int r = s.op == Op::Reset ? SFL_OP(t_, tms_reset)(onTap) : SFL_OP(t_, trst_reset)(onTap);
                // A TMS reset must succeed, but for TRST only result 1 is a failure: a controller
                // without a TRST function goes on with the pattern.
                if (r == 1 || (r != 0 && s.op == Op::Reset))
                    return libraryFailure("Resetting TAP%u failed", onTap, r);
                continue;
            }
            ++number;
            EngineContext_Send(ctx_, EngineMessage_Progress, 2, 0, number, "%d", number);
            if (scan(s, onTap, number) != 0)
                return 2;
            last = &s;
            lastRan = true;
        }
        return 0;
    }

    // Hands a parallel-pin vector to the caller's callback, then tells the step (kind 4, count).
    int parallelVector(const Statement &s)
    {
        // pins_ is null for a run from Jundar_Execute, which is how that call refuses PARVECTOR.
        if (!pins_ || !pins_->runRecord || !static_cast<PatParRunHead *>(pins_->runRecord)->vector) {
            EngineContext_Error(ctx_, "Error: %s(%d): parallel-pin vector without a parallel tester",
                                info_->patternFile, s.line);
            return 2;
        }
        PatVectorInfo &v = *pins_->vector;
        v.number = s.bits;
        // Raised before the callback, so the callback already sees this vector counted, the first
        // one as 1. failed is still 0 at that time, because the callback's answer decides it.
        ++v.count;
        v.failed = 0;
        const int32_t r = static_cast<PatParRunHead *>(pins_->runRecord)->vector(pins_->runRecord, &v);
        // An answer other than 0 or 1 ends the run without a message from here; telling the reason
        // is left to the callback.
        if (r != 0 && r != 1)
            return 2;
        if (r == 1) {
            v.failed = 1;
            // A failed vector adds one error, however many pins were wrong.
            ++errors_;
        }
        EngineContext_Send(ctx_, EngineMessage_Log, 0, 0, static_cast<int32_t>(v.count), "Parallel-pin vector %u",
                           v.number);
        return 0;
    }

    unsigned firstGanged() const
    {
        for (unsigned t = 1; t <= 9; ++t)
            if (gangMask_ & (1u << (t - 1)))
                return t;
        return 1;
    }

    int scan(const Statement &s, unsigned tap, int number)
    {
        const bool ir = s.op == Op::Ir;
        const auto bits = static_cast<uint16_t>(s.bits);
        int r;
        // In a gang the library compares by itself and only gathers failures, which run() fetches
        // at the end. No TDO is captured, so SHOW has no effect here, and a scan without TDO
        // passes null for value and mask.
        if (gangMask_) {
            r = ir ? SFL_OP(t_, scan_ir_cmp)(tap, s.tdi.data(), bits, nullptr, s.hasTdo ? s.tdo.data() : nullptr,
                                             s.hasTdo ? s.mask.data() : nullptr)
                   : SFL_OP(t_, scan_dr_cmp)(tap, s.tdi.data(), bits, nullptr, s.hasTdo ? s.tdo.data() : nullptr,
                                             s.hasTdo ? s.mask.data() : nullptr);
            if (r != 0)
                return libraryFailure(ir ? "IR scan on TAP%u failed" : "DR scan on TAP%u failed", tap, r);
            return 0;
        }
        std::vector<uint16_t> captured(s.tdi.size(), 0);
        r = ir ? SFL_OP(t_, scan_ir)(tap, s.tdi.data(), bits, captured.data())
               : SFL_OP(t_, scan_dr)(tap, s.tdi.data(), bits, captured.data());
        if (r != 0)
            return libraryFailure(ir ? "IR scan on TAP%u failed" : "DR scan on TAP%u failed", tap, r);
        if (!s.show.empty())
            EngineContext_Send(ctx_, EngineMessage_Info, 0, 0, 0, "%s TAP%u: 0x%s", s.show.c_str(), tap,
                               hexText(captured, s.bits).c_str());
        if (!s.hasTdo)
            return 0;
        std::vector<uint32_t> failing;
        for (uint32_t bit = 0; bit < s.bits; ++bit) {
            const uint16_t m = static_cast<uint16_t>(1u << (bit % 16));
            const size_t w = bit / 16;
            // A bit fails when the mask selects it and captured and expected differ. Captured 0xA5
            // against TDO 0xA7 differ in bit 1; a MASK of FD leaves that bit out and the scan
            // passes.
            if ((s.mask[w] & m) && ((captured[w] ^ s.tdo[w]) & m))
                failing.push_back(bit);
        }
        if (failing.empty())
            return 0;
        // Adds up over repeats: one bit failing in a scan with REPEAT 2 counts three times. The
        // scan still returns 0, so the pattern plays on to collect all failures.
        errors_ += static_cast<uint32_t>(failing.size());
        if (errorFile_.isOpen())
            writeEntry(ir, tap, number, s.line, failing);
        return 0;
    }

    // Writes everything up to the first error entry. Status and error count are not known yet, so
    // blanks hold their places and the positions are kept for finishErrorFile. Each write is tried
    // only if the ones before succeeded, and after a failure the file is discarded.
    bool openErrorFile()
    {
        if (errorFile_.create(info_->errorFile) != korvid::ErrorFileStatus::Ok) {
            EngineContext_Error(ctx_, "Error: Unable to open file '%s'", info_->errorFile);
            return false;
        }
        bool ok = errorFile_.writeLine("SYNTAX_VERSION   1.3") == korvid::ErrorFileStatus::Ok;
        ok = ok && errorFile_.writeFormat("DESIGN           %s\n", pattern_.header.design.empty() ? "pattern"
                                                                      : pattern_.header.design.c_str()) ==
                       korvid::ErrorFileStatus::Ok;
        ok = ok && errorFile_.writeLine("TEST             PATTERN\n") == korvid::ErrorFileStatus::Ok;
        ok = ok && errorFile_.writeLine("INPUT_FILES") == korvid::ErrorFileStatus::Ok;
        ok = ok && errorFile_.writeFormat("    YOSTREL_FILE    \"%s\"\n", info_->patternFile) ==
                       korvid::ErrorFileStatus::Ok;
        ok = ok && errorFile_.writeLine("END_INPUT_FILES\n") == korvid::ErrorFileStatus::Ok;
        ok = ok && errorFile_.write("STATUS    ") == korvid::ErrorFileStatus::Ok;
        ok = ok && errorFile_.placeholder("    \n", statusPos_) == korvid::ErrorFileStatus::Ok;
        ok = ok && errorFile_.write("\nERRORS    ") == korvid::ErrorFileStatus::Ok;
        // The replacement must not be longer than the blanks: 32 are ample for a 32-bit count of
        // at most 10 digits, and the 4 of the status line just fit PASS or FAIL.
        ok = ok && errorFile_.placeholder(std::string(32, ' ') + "\n", errorsPos_) == korvid::ErrorFileStatus::Ok;
        if (!ok) {
            EngineContext_Error(ctx_, "Error: Unable to write file '%s'", info_->errorFile);
            errorFile_.discard();
        }
        return ok;
    }

    void writeEntry(bool ir, unsigned tap, int number, int line, const std::vector<uint32_t> &failing)
    {
        std::string text = "TAP" + std::to_string(tap) + "\n" + (ir ? "IR " : "DR ") + std::to_string(number) +
                           "  PAT_LINE " + std::to_string(line) + "\n\n";
        char field[16];
        // Bit numbers in columns of 10 characters, ten to a line. The second condition ends a
        // short last line: 12 failing bits give a line of ten and one of two.
        for (size_t i = 0; i < failing.size(); ++i) {
            std::snprintf(field, sizeof field, "%9u ", failing[i]);
            text += field;
            if (i % 10 == 9 || i + 1 == failing.size())
                text += "\n";
        }
        if (errorFile_.write(text) != korvid::ErrorFileStatus::Ok)
            EngineContext_Error(ctx_, "Error: Unable to write file '%s'", info_->errorFile);
    }

    // Ends the list of entries, then goes back to fill in the two placeholders, and closes last.
    // The final errors_ is needed, so this may run only after all statements.
    bool finishErrorFile()
    {
        bool ok = errorFile_.writeLine("END_ERRORS") == korvid::ErrorFileStatus::Ok;
        ok = ok && errorFile_.rewriteAt(statusPos_, errors_ ? "FAIL" : "PASS") == korvid::ErrorFileStatus::Ok;
        ok = ok && errorFile_.rewriteAt(errorsPos_, std::to_string(errors_)) == korvid::ErrorFileStatus::Ok;
        ok = ok && errorFile_.close() == korvid::ErrorFileStatus::Ok;
        if (!ok)
            EngineContext_Error(ctx_, "Error: Unable to write file '%s'", info_->errorFile);
        return ok;
    }

    SflHandle t_;
    EngineContext *ctx_;
    PatternRunInfo *info_;
    ParallelPins *pins_;
    Pattern pattern_;
    korvid::ErrorFile errorFile_;
    long statusPos_ = 0;
    long errorsPos_ = 0;
    uint32_t gangMask_ = 0;
    uint32_t errors_ = 0;
    uint32_t failingTaps_ = 0;
};

} // namespace

// The table is only checked, not kept: the execute calls receive it again.
JUNDAR_EXPORT int32_t Jundar_Init(SflHandle table)
{
    if (const auto v = injected("init"))
        return *v;
    return table ? 0 : 1;
}

JUNDAR_EXPORT int32_t Jundar_ReadHeader(const char *patternFile, EngineContext *context)
{
    try {
        // Cleared first, so that after a failed read or an injected answer the getters give
        // defaults and not the values of the pattern before.
        g_header = Header();
        if (const auto v = injected("readheader"))
            return *v;
        Pattern p;
        if (!Reader(context).read(patternFile, true, p))
            return 1;
        g_header = p.header;
        return 0;
    } catch (...) {
        return 1;
    }
}

JUNDAR_EXPORT const char *Jundar_GetConPath(void)
{
    if (!g_header.read || !g_header.conPath)
        return nullptr;
    // The copy keeps the returned text valid when a later Jundar_ReadHeader replaces the header.
    // The next successful call of this function overwrites it.
    g_conPath = *g_header.conPath;
    return g_conPath.c_str();
}

// Before a successful read these three give the defaults: TLR, RTI and 0.
JUNDAR_EXPORT int32_t Jundar_GetStartState(void) { return g_header.startState; }
JUNDAR_EXPORT int32_t Jundar_GetEndState(void) { return g_header.endState; }
JUNDAR_EXPORT int32_t Jundar_GetTrstMsbX(void) { return g_header.trstMsbX ? 1 : 0; }

JUNDAR_EXPORT int32_t Jundar_GetTesterTaps(char *buffer)
{
    if (!g_header.read || g_header.testerTaps.empty())
        return 27;
    // A caller may pass null just to learn whether there is ganging information. Otherwise the
    // buffer must have JUNDAR_TAPS_BUFFER bytes, as that is the bound used here.
    if (buffer)
        std::snprintf(buffer, JUNDAR_TAPS_BUFFER, "%s", g_header.testerTaps.c_str());
    return 0;
}

JUNDAR_EXPORT int32_t Jundar_Execute(SflHandle table, EngineContext *context, PatternRunInfo *info)
{
    // The run uses table, info and the file name without testing them again; the condition passed
    // here is what covers them.
    return standinkit::execute(context, table && info && info->patternFile,
                               "Error: Bad parameter in Jundar_Execute() call", kInjectVariable,
                               [&] { return Run(table, context, info).execute(); });
}

JUNDAR_EXPORT int32_t Jundar_Exit(SflHandle) { return 0; }

// ---- the Pat* calls ----

namespace {

// What stays of a pattern between the Pat* calls: file name and header, not the body. vector is
// the live record of the run, and its address goes out to callers.
struct PatHandle {
    std::string file;
    Header header;
    PatVectorInfo vector{};
    bool started = false;
};

// A handle is the index plus 1, so the first pattern is 1. Closed patterns leave an empty slot,
// which keeps the other handles valid and their numbers from being used again. The unique_ptr
// keeps each PatHandle at its address while the vector grows.
std::vector<std::unique_ptr<PatHandle>> g_patterns;
// Points to a local variable of PatParExecute and is null outside a run. Being a single global, it
// serves one parallel-pin run at a time.
ParallelPins *g_pins = nullptr; // the parallel-pin run in progress (for PatAddParPinError)
EngineContext *g_pinContext = nullptr;

// Null for a handle out of range and also for one already closed, as its slot is empty. Callers
// need only this one test.
PatHandle *patternOf(intptr_t handle)
{
    if (handle < 1 || static_cast<size_t>(handle) > g_patterns.size())
        return nullptr;
    return g_patterns[static_cast<size_t>(handle - 1)].get();
}

} // namespace

JUNDAR_EXPORT int32_t Pat_LibVersion(int32_t, int32_t, int32_t, char *buffer, int32_t length)
{
    const char *version = std::getenv("JUNDAR_LIB_VERSION");
    // snprintf shortens the text to the buffer and always terminates it. The default text matches
    // the version declared at the top.
    if (buffer && length > 0)
        std::snprintf(buffer, static_cast<size_t>(length), "%s", version ? version : "2.4.0.7");
    return 0;
}

JUNDAR_EXPORT intptr_t PatReadHeader(const char *patternFile, EngineContext *context)
{
    try {
        Pattern p;
        // Reads the body too, so syntax faults show up here and not first at the run. The
        // statements are then dropped: PatParExecute reads the file again by name, so it must
        // still be there at that time.
        if (!Reader(context).read(patternFile, false, p))
            return -1;
        auto h = std::make_unique<PatHandle>();
        h->file = patternFile;
        h->header = p.header;
        g_patterns.push_back(std::move(h));
        return static_cast<intptr_t>(g_patterns.size());
    } catch (...) {
        return -1;
    }
}

JUNDAR_EXPORT const char *PatGetInputFile(intptr_t handle, const char *key)
{
    PatHandle *h = patternOf(handle);
    if (!h || !key)
        return nullptr;
    const std::string *value = std::strcmp(key, "GEN_FILE") == 0       ? &h->header.genFile
                               : std::strcmp(key, "SENTHIK_FILE") == 0 ? &h->header.senthikFile
                                                                        : nullptr;
    // The text belongs to the handle and stays valid until PatExit. An input the header does not
    // name is empty and comes back as null.
    return value && !value->empty() ? value->c_str() : nullptr;
}

JUNDAR_EXPORT int32_t PatGetStartState(intptr_t handle)
{
    PatHandle *h = patternOf(handle);
    // 0 tells an unknown handle from the real states 1 and 2.
    return h ? h->header.startState : 0;
}

JUNDAR_EXPORT const PatVectorInfo *PatGetZurVectorInfo(intptr_t handle)
{
    PatHandle *h = patternOf(handle);
    // count is 0 until the first vector of a run, and each new run sets it back. After a run the
    // last vector stays visible until the next run or PatExit.
    return h && h->vector.count ? &h->vector : nullptr;
}

JUNDAR_EXPORT int32_t PatParExecute(intptr_t handle, SflHandle table, void *runRecord, EngineContext *context,
                                    PatExecRecord *exec)
{
    PatHandle *h = patternOf(handle);
    return standinkit::execute(context, h && table && runRecord, "Error: Bad parameter in PatParExecute() call",
                               kInjectVariable, [&] {
                                   PatternRunInfo info{};
                                   info.patternFile = h->file.c_str();
                                   info.frequency = exec ? exec->frequency : 0;
                                   // Only the two buffering bits have the same meaning in both
                                   // records. The other mode bits must not get through: 0x10 would
                                   // be read as PATTERN_FLAG_PER_TAP. info leaves errorFile and
                                   // actions empty, so no error file is written and all ACTION
                                   // sections run.
                                   info.flags = exec ? exec->mode & (PATTERN_FLAG_BUFFERING_ON | PATTERN_FLAG_BUFFERING_OFF) : 0;
                                   h->vector = PatVectorInfo{};
                                   ParallelPins pins;
                                   pins.runRecord = runRecord;
                                   pins.vector = &h->vector;
                                   // Set before the run, because the vector callback may lead to
                                   // PatAddParPinError while the run is in progress, and cleared
                                   // after it, since pins ends with this function.
                                   g_pins = &pins;
                                   g_pinContext = context;
                                   const int rc = Run(table, context, &info, &pins).execute();
                                   g_pins = nullptr;
                                   g_pinContext = nullptr;
                                   return rc;
                               });
}

JUNDAR_EXPORT int32_t PatExit(intptr_t handle, SflHandle, EngineContext *)
{
    if (!patternOf(handle))
        return 1;
    // Frees the header and vector record, so texts and pointers obtained through this handle end
    // here. A second call for the same handle gives 1.
    g_patterns[static_cast<size_t>(handle - 1)].reset();
    return 0;
}

JUNDAR_EXPORT int32_t PatAddParPinError(void *, const char *pin, int32_t expected, int32_t actual)
{
    // Outside a parallel-pin run there is nothing to report to, so the call answers 1. During a
    // run it counts and sends a message only; whether the vector fails is decided by what its
    // callback returns.
    if (!g_pins)
        return 1;
    ++g_pins->pinErrors;
    EngineContext_Send(g_pinContext, EngineMessage_Info, 0, 0, 0, "Parallel pin %s: expected %d, read %d",
                       pin ? pin : "?", expected, actual);
    return 0;
}
