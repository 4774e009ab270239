// Reading the command line into the run settings.
//
// Arguments that begin with "-" are options, read left to right up to the first argument that does
// not; the rest are file arguments. Inside one option argument the letters are taken one at a time
// (case-sensitive). An option with a word name (flat, qv1247, parpins, driveonlycnn and the "name="
// forms) takes the rest of the argument, compared without regard to case, and ends it.
#include "quorvel/driver.h"
#include "quorvel/messages.h"
#include "quorvel/options.h"

#include <cctype>
#include <climits>
#include <optional>
#include <string_view>

namespace quorvel {
namespace {

std::string upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A decimal number with an optional sign and nothing else; large values are clamped.
std::optional<long> parseNumber(std::string_view text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == text.size())
        return std::nullopt;
    long value = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
        if (value < 1000000)
            value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

enum class WordResult { Ok, Illegal, AvoidBoth };

// Applies a word option; `word` is the upper-cased rest of the argument.
WordResult applyWord(const std::string& word)
{
    CompilerOptions& o = g_options;
    auto valueOf = [&](std::string_view prefix) -> std::optional<std::string> {
        if (word.size() >= prefix.size() && std::string_view(word).substr(0, prefix.size()) == prefix)
            return word.substr(prefix.size());
        return std::nullopt;
    };

    if (word == "FLAT") {
        o.flat_memory = 1;
        return WordResult::Ok;
    }
    if (word == "QV1247") {
        o.qv1247 = true;
        return WordResult::Ok;
    }
    if (word == "PARPINS") {
        o.parallel_pins = true;
        return WordResult::Ok;
    }
    if (word == "DRIVEONLYCNN") {
        o.drive_only_cnn = true;
        return WordResult::Ok;
    }
    if (auto v = valueOf("AVOIDSTATE=")) {
        if (*v == "PAUSE" || *v == "PIR" || *v == "PDR")
            o.avoid_pause = true;
        else if (*v == "RTI")
            o.avoid_rti = true;
        else
            return WordResult::Illegal;
        return o.avoid_pause && o.avoid_rti ? WordResult::AvoidBoth : WordResult::Ok;
    }
    if (auto v = valueOf("FPT=")) {
        static const struct {
            const char* name;
            FlyingProbeTester tester;
        } testers[] = {{"CONDOR", FlyingProbeTester::Condor}, {"SPEA4040", FlyingProbeTester::Spea4040},
                       {"SEICA", FlyingProbeTester::Seica},   {"SEICAVIVA", FlyingProbeTester::Seica},
                       {"ACCESS", FlyingProbeTester::Access}, {"FPGENERIC", FlyingProbeTester::Generic}};
        for (const auto& t : testers)
            if (*v == t.name) {
                o.flying_probe_tester = t.tester;
                o.parallel_pins = true;
                return WordResult::Ok;
            }
        return WordResult::Illegal;
    }
    if (auto v = valueOf("FPROBES=")) {
        const auto n = parseNumber(*v);
        if (!n || *n < 1)
            return WordResult::Illegal;
        o.probe_count = static_cast<int>(*n);
        return WordResult::Ok;
    }
    if (auto v = valueOf("START=")) {
        if (*v == "TLR")
            o.start_state = StartState::TLR;
        else if (*v == "TLR_TRST")
            o.start_state = StartState::TLR_TRST;
        else if (*v == "RTI")
            o.start_state = StartState::RTI;
        else if (*v == "RTI_NP") {
            o.start_state = StartState::RTI_NP;
            o.preload_mode = 2;
        } else
            return WordResult::Illegal;
        return WordResult::Ok;
    }
    if (auto v = valueOf("END=")) {
        if (*v == "TLR")
            o.end_state = EndState::TLR;
        else if (*v == "TLR_TRST")
            o.end_state = EndState::TLR_TRST;
        else if (*v == "RTI")
            o.end_state = EndState::RTI;
        else
            return WordResult::Illegal;
        return WordResult::Ok;
    }
    if (auto v = valueOf("DEFX=")) {
        if (*v == "1" || *v == "0") {
            o.dont_care_drive = (*v)[0] - '0';
            return WordResult::Ok;
        }
        return WordResult::Illegal;
    }
    if (auto v = valueOf("TRST_MSB=")) {
        if (*v == "1" || *v == "X") {
            o.trst_msb = (*v)[0];
            return WordResult::Ok;
        }
        return WordResult::Illegal;
    }
    if (auto v = valueOf("TRSTPULSE=")) {
        const auto n = parseNumber(*v);
        if (!n || *n < 1)
            return WordResult::Illegal;
        o.trst_pulse = static_cast<int>(*n > 100 ? 100 : *n);
        return WordResult::Ok;
    }
    if (auto v = valueOf("TRSTSETTLE=")) {
        const auto n = parseNumber(*v);
        if (!n || *n < 0)
            return WordResult::Illegal;
        o.trst_settle = static_cast<int>(*n > 100 ? 100 : *n);
        return WordResult::Ok;
    }
    return WordResult::Illegal;
}

// Letters that begin a word option (in either case; none of them is a letter option).
bool beginsWord(char c)
{
    switch (std::tolower(static_cast<unsigned char>(c))) {
    case 'f': case 'q': case 'p': case 'a': case 's': case 'e': case 'd': case 't':
        return true;
    default:
        return false;
    }
}

int illegal(const std::string& shown)
{
    print_error_line(" Error : Illegal option %s\n", shown.c_str());
    return kExitIllegalOption;
}

// Reads one option argument (without its leading "-"). 0, or 7 after the error line.
int readOption(const std::string& arg)
{
    CompilerOptions& o = g_options;
    std::size_t i = 0;
    while (i < arg.size()) {
        const char c = arg[i];
        const char next = i + 1 < arg.size() ? arg[i + 1] : '\0';
        switch (c) {
        case 'c': o.use_connection_file = true; ++i; continue;
        case 'h': o.no_banner = true; ++i; continue;
        case 'k': o.keep_passive_chains = true; ++i; continue;
        case 'l': o.log = true; ++i; continue;
        case 'u': o.create_upl = true; ++i; continue;
        case 'o': o.read_opt = true; ++i; continue;
        case 'O': o.memory_optimisation = true; ++i; continue;
        case 'M':
        case 'i':
            return 0; // ends the argument, ignored
        case 'n':
            // -np, -nP, -nd, -nm; "-n" followed by anything else does nothing.
            switch (next) {
            case 'p': o.preload_mode = 1; i += 2; continue;
            case 'P': o.preload_mode = 2; i += 2; continue;
            case 'd': o.substitute_sense_cells = false; i += 2; continue;
            case 'm': o.converter_flag = false; i += 2; continue;
            default: ++i; continue;
            }
        case 'X':
            // -Xf sets the extra switch; any other letter after X is consumed and does nothing.
            if (next == 'f')
                o.extra_switch = true;
            i += next ? 2 : 1;
            continue;
        case 'v':
            switch (next) {
            case '0': i += 2; continue;
            case '2':
            case 'e':
                o.show_information = false;
                o.show_errors = false;
                o.converter_verbosity = 2;
                i += 2;
                continue;
            case '1':
                o.show_information = false;
                i += 2;
                continue;
            default: // -v alone is -v1
                o.show_information = false;
                ++i;
                continue;
            }
        default:
            break;
        }
        if (beginsWord(c)) {
            const std::string rest = arg.substr(i);
            switch (applyWord(upper(rest))) {
            case WordResult::Ok: return 0;
            case WordResult::Illegal: return illegal("\"-" + rest + "\"");
            case WordResult::AvoidBoth: return illegal("\"-avoidstate\" cannot avoid both Pause and RTI");
            }
        }
        return illegal(arg.substr(i));
    }
    return 0;
}

} // namespace

int parse_command_line(const std::vector<std::string>& args, std::vector<std::string>& files)
{
    files.clear();
    std::size_t i = 0;
    for (; i < args.size() && !args[i].empty() && args[i][0] == '-'; ++i)
        if (const int rc = readOption(args[i].substr(1)))
            return rc;
    files.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    return 0;
}

} // namespace quorvel
