// The OPT probe-group reader: a first pass that checks the probe-group list and counts its groups, a
// second pass that builds them, then the wiring list when one follows the list.
#include "quorvel/probegroups.h"

#include "quorvel/messages.h"
#include "quorvel/options.h"
#include "quorvel/senthikmodel.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>

namespace quorvel {
namespace {

// The longest line accepted, counted in bytes before the line feed, so a carriage return counts as
// well: 1023 bytes pass, and the 1024th makes readLine() report an error.
constexpr std::size_t kMaxLine = 1023;

// The one model behind opt_model(), current_probe_group() and check_opt_probe_nets().
// opt_read_file() resets it, fills the groups in its second pass and then adds tester pins from
// the wiring list; after a failed parse it is reset again with just the file name kept.
OptModel g_model;

// Thrown with the reader's result code once the error has been reported.
struct OptFailure {
    int code;
};

// Tags and key words are compared in upper case, so their case in the file does not matter.
// Callers keep the token as it was read for messages, net names and probe texts.
std::string upper(const std::string& s)
{
    std::string u(s);
    // std::toupper is undefined for negative values other than EOF, and a plain char above 127 may
    // be negative, hence the detour through unsigned char.
    for (char& c : u)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// Holds one line at a time, so line() and offsetAfterLine() speak of the line the latest token
// came from. The file stays the caller's to close. Each pass needs a fresh object, because
// rewinding the file resets neither the buffered line nor the line counter.
class OptTokens {
public:
    OptTokens(std::FILE* file, const std::string& name) : file_(file), name_(name) {}

    // The next token, or nothing at the end of the file.
    std::optional<std::string> next()
    {
        for (;;) {
            while (pos_ < line_.size() && line_[pos_] == ' ')
                ++pos_;
            if (pos_ < line_.size())
                break;
            if (!readLine())
                return std::nullopt;
        }
        std::size_t end = line_.find(' ', pos_);
        if (end == std::string::npos)
            end = line_.size();
        std::size_t len = end - pos_;
        // A view into line_, good until the next readLine(); the token is copied out before that
        // can happen.
        const std::string_view word(line_.data() + pos_, len);
        bool cut = false;
        if (word[0] == '<') {
            const std::size_t gt = word.find('>');
            // A leading tag is split off when two or more characters follow its '>': "<N>N1</N>"
            // has '>' at 2, and 4 < 9, so the token is "<N>" and "N1</N>" waits for the next call.
            if (gt != std::string_view::npos && gt + 2 < word.size()) {
                len = gt + 1;
                cut = true;
            }
        }
        if (!cut) {
            // Text ends where the next tag opens: "N1</N>" gives "N1". The search starts at 1 so
            // that a word beginning with '<' cannot yield an empty token, which would leave pos_
            // where it is.
            const std::size_t lt = word.find('<', 1);
            if (lt != std::string_view::npos)
                len = lt;
        }
        std::string token(line_, pos_, len);
        pos_ += len;
        return token;
    }

    // A token that must be there: the end of the file is error 9.
    std::string need()
    {
        std::optional<std::string> t = next();
        if (!t) {
            print_error_line("OPT file; UNexpected EOF line %d\n", lineNumber_);
            throw OptFailure{report_general_error(9, name_.c_str())};
        }
        return *t;
    }

    int line() const { return lineNumber_; }
    long offsetAfterLine() const { return offsetAfterLine_; }

private:
    // Loads the next line that holds more than blanks and sets pos_ to its first nonblank
    // character. Blank lines are passed over but still counted, so error messages keep the file's
    // own numbering. False means a regular end of file.
    bool readLine()
    {
        line_.clear();
        pos_ = 0;
        for (;;) {
            int c = 0;
            bool lineEnd = false;
            bool any = false;
            while ((c = std::getc(file_)) != EOF) {
                any = true;
                if (c == '\n') {
                    lineEnd = true;
                    break;
                }
                if (line_.size() >= kMaxLine) {
                    // The line in hand is not counted yet, so the counter moves up first and the
                    // message names the overlong line.
                    ++lineNumber_;
                    readError();
                }
                // Tabs become blanks here, which lets next() look for ' ' alone.
                line_.push_back(c == '\t' ? ' ' : static_cast<char>(c));
            }
            // getc() returns EOF for a read error too; without this check a failing disk would
            // look like the end of the file.
            if (std::ferror(file_))
                throw OptFailure{report_general_error(5, name_.c_str())};
            if (!any)
                return false;
            ++lineNumber_;
            // The last line needs its line feed as well; a file that breaks off in the middle of a
            // line is refused.
            if (!lineEnd)
                readError();
            // Taken before anything is stripped from line_, as the position counts the bytes in
            // the file.
            offsetAfterLine_ = std::ftell(file_);
            if (!line_.empty() && line_.back() == '\r')
                line_.pop_back();
            const std::size_t first = line_.find_first_not_of(' ');
            if (first != std::string::npos) {
                pos_ = first;
                return true;
            }
            // The next round appends to line_, so the blanks of this line must go first.
            line_.clear();
        }
    }

    [[noreturn]] void readError()
    {
        print_error_line("OPT file; expected EOL line %d\n", lineNumber_);
        throw OptFailure{report_general_error(5, name_.c_str())};
    }

    std::FILE* file_;
    // A reference, so the string given to the constructor must outlive the object.
    const std::string& name_;
    std::string line_;
    std::size_t pos_ = 0;
    int lineNumber_ = 0;
    long offsetAfterLine_ = 0;
};

// Reports against the line of the latest token, so call it before reading any further.
[[noreturn]] void compileError(const OptTokens& tokens, int code)
{
    throw OptFailure{report_error(tokens.line(), code)};
}

// The tag must be given in upper case, since just the token from the file is converted.
void expect(OptTokens& tokens, const char* tag, int code)
{
    if (upper(tokens.need()) != tag)
        compileError(tokens, code);
}

[[noreturn]] void unexpectedToken(const std::string& token, const std::string& name, bool wiring)
{
    print_error_line(wiring ? " OPT File Read Error (Wiring List): Unexpected token \"%s\"\n"
                            : " OPT File Read Error: Unexpected token \"%s\"\n",
                     token.c_str());
    throw OptFailure{report_general_error(5, name.c_str())};
}

// -1 marks a place in the group without a probe, and later steps skip it. Other text is read as a
// decimal number, and text that starts with no digits gives 0.
int probeNumber(const std::string& text)
{
    if (upper(text) == "PRB_NOT_USED")
        return -1;
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

// One pass over the probe-group list. With `groups` the groups are built into it. Answers the token
// that follows "</PROBE_GROUP_LIST>" (nothing at the end of the file) and sets `listLineEnd` to the
// offset of the line after the one holding "</PROBE_GROUP_LIST>".
std::optional<std::string> readGroupList(OptTokens& tokens, const std::string& name, std::vector<OptGroup>* groups,
                                         int& groupCount, long& listLineEnd)
{
    expect(tokens, "<PROBE_GROUP_LIST>", 249);
    // inSide and inGroup hold the nesting. Sides are optional: a group outside one is accepted and
    // gets side 0, while TOP gives 1 and BOTTOM 2.
    bool inSide = false, inGroup = false;
    int side = 0, sideGroups = 0, probes = 0;
    groupCount = 0;
    for (;;) {
        const std::string token = tokens.need();
        const std::string tag = upper(token);
        if (tag == "<SIDE>") {
            if (inGroup)
                compileError(tokens, 257);
            if (inSide)
                compileError(tokens, 101);
            const std::string word = upper(tokens.need());
            if (word == "TOP")
                side = 1;
            else if (word == "BOTTOM")
                side = 2;
            else
                compileError(tokens, 260);
            inSide = true;
            sideGroups = 0;
        } else if (tag == "</SIDE>") {
            if (inGroup)
                compileError(tokens, 254);
            if (!inSide)
                compileError(tokens, 255);
            if (sideGroups == 0)
                compileError(tokens, 251);
            inSide = false;
            side = 0;
        } else if (tag == "<PROBE_NET_GROUP>") {
            if (inGroup)
                compileError(tokens, 101);
            // It must still be read, or the name would be taken for the next tag.
            tokens.need(); // the group's name is not kept
            inGroup = true;
            probes = 0;
            // The first pass gives no vector, so it makes the same checks without building
            // anything.
            if (groups)
                groups->push_back(OptGroup{side, {}});
        } else if (tag == "<N>") {
            if (!inGroup)
                compileError(tokens, 256);
            OptProbe probe;
            probe.net = tokens.need();
            expect(tokens, "</N>", 247);
            expect(tokens, "<R>", 250);
            probe.text = tokens.need();
            expect(tokens, "</R>", 248);
            // Worked out before the probe is moved into its group, which may leave probe.text
            // empty.
            probe.number = probeNumber(probe.text);
            ++probes;
            if (groups)
                groups->back().probes.push_back(std::move(probe));
        } else if (tag == "</PROBE_NET_GROUP>") {
            if (!inGroup)
                compileError(tokens, 252);
            if (probes == 0)
                compileError(tokens, 253);
            // Unused places count as well: with a probe count of 6, a group of six entries passes
            // and a seventh gives error 261. A count of 0 or less turns the check off.
            if (g_options.probe_count > 0 && probes > g_options.probe_count)
                compileError(tokens, 261);
            inGroup = false;
            ++groupCount;
            ++sideGroups;
        } else if (tag == "</PROBE_GROUP_LIST>" && !inGroup) {
            if (inSide)
                compileError(tokens, 259);
            if (groupCount == 0)
                compileError(tokens, 258);
            // Must come before next(), which may load a further line and move the offset on.
            listLineEnd = tokens.offsetAfterLine();
            return tokens.next();
        } else {
            unexpectedToken(token, name, false);
        }
    }
}

// Adds tester pins to the groups already built. Groups are matched by position, not by name: the
// second group here belongs to the second group of the probe-group list, and its entries must
// repeat the probe texts in the same order.
void readWiringList(OptTokens& tokens, const std::string& name, const std::string& first)
{
    if (upper(first) != "<WIRING_LIST>")
        compileError(tokens, 265);
    std::vector<OptGroup>& groups = g_model.groups;
    int seen = 0;
    // Stays -1 until the first group opens, which is how an entry ahead of every group is caught.
    int group = -1;
    std::size_t index = 0;
    for (;;) {
        const std::string token = tokens.need();
        const std::string tag = upper(token);
        if (tag == "<SIDE>") {
            tokens.need();
        } else if (tag == "</SIDE>") {
        } else if (tag == "<PROBE_NET_GROUP>") {
            tokens.need();
            ++group;
            index = 0;
        } else if (tag == "</PROBE_NET_GROUP>") {
            ++seen;
        } else if (tag == "<R>") {
            const std::string text = tokens.need();
            // An entry outside a group, beyond the group's probes or out of their order.
            if (group < 0 || group >= static_cast<int>(groups.size()) || index >= groups[group].probes.size() ||
                groups[group].probes[index].text != text)
                compileError(tokens, 268);
            expect(tokens, "</R>", 248);
            expect(tokens, "<P>", 266);
            const std::string pin = tokens.need();
            expect(tokens, "</P>", 267);
            // The index moves on after the entry has been read completely, so the next "<R>" is
            // compared with the next probe.
            OptProbe& probe = groups[group].probes[index++];
            // An unused place must be listed too, but its pin is ignored.
            if (probe.number != -1)
                probe.tester_pin = static_cast<int>(std::strtol(pin.c_str(), nullptr, 10));
        } else if (tag == "</WIRING_LIST>") {
            if (seen != static_cast<int>(groups.size()))
                compileError(tokens, 251);
            g_model.wiring_list = true;
            return;
        } else {
            unexpectedToken(token, name, true);
        }
    }
}

} // namespace

OptModel& opt_model()
{
    return g_model;
}

// Assigns in place, so references from opt_model() stay good, but pointers to groups or probes do
// not.
void reset_opt_model()
{
    g_model = OptModel{};
}

// Needs both the OPT file and the test to be loaded. It warns once for each probe in use whose net
// is unknown or has no access point with board_tap 0, the mark of a parallel pin.
void check_opt_probe_nets()
{
    const SenthikModel& test = senthik_model();
    for (const OptGroup& group : g_model.groups)
        for (const OptProbe& probe : group.probes) {
            if (probe.number == -1)
                continue;
            const auto at = test.net_index.find(probe.net);
            bool parallel = false;
            if (at != test.net_index.end() && at->second < test.nets.size())
                for (const AccessPoint& point : test.nets[at->second].points)
                    parallel = parallel || point.board_tap == 0;
            if (!parallel)
                report_warning_detail(0, 91,
                                      (" OPT probe " + probe.text + ": net " + probe.net +
                                       (at == test.net_index.end() ? " is no net of the test"
                                                                   : " is no parallel-pin net of the test"))
                                          .c_str());
        }
}

// Null while current lies outside the list. The pointer is good until the model is reset or read
// again.
const OptGroup* current_probe_group()
{
    if (g_model.current < 0 || g_model.current >= static_cast<int>(g_model.groups.size()))
        return nullptr;
    return &g_model.groups[g_model.current];
}

int opt_read_file(const std::string& name)
{
    reset_opt_model();
    // Binary mode keeps the offsets plain byte counts; readLine() therefore strips the carriage
    // returns itself.
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (!file)
        return report_general_error(4, name.c_str());
    int rc = 0;
    try {
        g_model.file_name = name;
        int count = 0;
        long listLineEnd = 0;
        print_info(" Parsing OPT file (1st pass): ");
        {
            OptTokens tokens(file, name);
            // The returned token is dropped: whatever follows the list is judged in the second
            // pass.
            readGroupList(tokens, name, nullptr, count, listLineEnd);
        }
        print_info(" %d probe net groups found\n", count);
        print_info(" Parsing OPT file (2nd pass).\n");
        std::rewind(file);
        OptTokens tokens(file, name);
        std::optional<std::string> after = readGroupList(tokens, name, &g_model.groups, count, listLineEnd);
        // Anything after the list must be a wiring list; another token gives error 265.
        if (after) {
            g_model.wiring_list_position = listLineEnd;
            readWiringList(tokens, name, *after);
        }
        // Reached after the whole file has parsed, so a syntax error leaves the shared groups as
        // they were.
        ProbeGroups& shared = probe_groups();
        shared.read = true;
        shared.current = 0;
        shared.groups.clear();
        for (const OptGroup& group : g_model.groups) {
            std::vector<int> numbers;
            for (const OptProbe& probe : group.probes)
                numbers.push_back(probe.number);
            shared.groups.push_back(std::move(numbers));
        }
    } catch (const OptFailure& failure) {
        rc = failure.code;
    } catch (const std::bad_alloc&) {
        rc = report_out_of_memory();
    }
    std::fclose(file);
    if (rc != 0) {
        // Copied out first because the reset would discard it.
        const std::string keep = g_model.file_name;
        reset_opt_model();
        g_model.file_name = keep;
    }
    return rc;
}

} // namespace quorvel
