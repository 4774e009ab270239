// The programmer's command line: options, structured option values, usage errors and usage text.
#include "yostrel.h"

#include <strings.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace yostrel {

namespace {

// Compares the character itself, so the result does not depend on the locale and a negative char
// is no problem.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits into value; false on overflow. p is left after the digits.
bool readDigits(const char *&p, uint32_t &value)
{
    // 64 bits hold ten times the largest accepted value plus a digit, so the test after each digit
    // catches the overflow in time: 4294967295 passes and 4294967296 fails. Without digits the
    // result is 0 and true, so callers that need a digit test for it first.
    uint64_t v = 0;
    while (isDigit(*p)) {
        v = v * 10 + static_cast<uint64_t>(*p - '0');
        if (v > UINT32_MAX)
            return false;
        ++p;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

// A number of -L: "3.3V" in volts, "33" in whole tenths of a volt; the level in mV.
bool readVoltage(const char *&p, int32_t &millivolt)
{
    // A number may start with a point only if a digit follows, so ".5V" is valid and "." is not.
    // On failure millivolt is untouched, but p may have moved.
    if (!isDigit(*p) && !(*p == '.' && isDigit(p[1])))
        return false;
    int64_t whole = 0;
    while (isDigit(*p)) {
        whole = whole * 10 + (*p - '0');
        // The limit keeps the later multiplication by 1000 within int32_t.
        if (whole > 100000)
            return false;
        ++p;
    }
    int64_t fraction = 0; // in millionths
    bool hasFraction = false;
    if (*p == '.') {
        ++p;
        hasFraction = true;
        // The first decimal counts 100000 millionths, the second 10000 and so on. After six
        // decimals scale is 0, and further digits are read without effect.
        int64_t scale = 100000;
        while (isDigit(*p)) {
            fraction += (*p - '0') * scale;
            scale /= 10;
            ++p;
        }
    }
    if (*p == 'V') {
        ++p;
        // The fraction is rounded to the nearest millivolt. "3.3V" gives 3000 + 300 = 3300, and
        // "1.0505V" gives 1000 + (50500 + 500) / 1000 = 1051.
        millivolt = static_cast<int32_t>(whole * 1000 + (fraction + 500) / 1000);
        return true;
    }
    // Without "V" the number counts tenths: "33" gives 3300 mV, "33.0" is accepted too, and "33.5"
    // is refused.
    if (hasFraction && fraction != 0)
        return false; // tenths of a volt must be whole
    millivolt = static_cast<int32_t>(whole * 100);
    return true;
}

} // namespace

// Returns 0 or the usage error code 4. The results are collected in m and v and stored only on
// success, so a bad text leaves mask and verify alone. An empty text is valid and gives no action.
int parsePActions(const char *text, uint32_t &mask, bool &verify)
{
    uint32_t m = 0;
    bool v = false;
    for (const char *p = text; *p;) {
        switch (*p) {
        case 'u': m |= Action_Usercode; break;
        case 'r': m |= Action_Readback; break;
        case 'e': m |= Action_Erase; break;
        case 'b': m |= Action_Blank; break;
        case 'w':
        case 'p': m |= Action_Write; break;
        case 'v':
            // Verification is reported twice, as a bit of the mask and as a flag of its own.
            m |= Action_Verify;
            v = true;
            break;
        case 's':
            m |= Action_Security;
            ++p;
            // The digits after "s" are only skipped; the mask records that the action is wanted,
            // not its bits. In "us01v" the loop goes on with "v".
            while (*p == '0' || *p == '1')
                ++p;
            continue; // the next character is read again as an action letter
        // A comma ends the action list. What follows must be a single character or one of the
        // pairs "cs" and "sc", and it must be the end of the text. The character itself is not
        // interpreted here.
        case ',': {
            const char *option = p + 1;
            const size_t n = std::strlen(option);
            if (n == 1 || (n == 2 && (std::strcmp(option, "cs") == 0 || std::strcmp(option, "sc") == 0))) {
                mask = m;
                verify = v;
                return 0;
            }
            return 4;
        }
        default:
            return 4;
        }
        ++p;
    }
    mask = m;
    verify = v;
    return 0;
}

// Accepts a level, an optional threshold and an optional TAP list, for example "3.3V",
// "3.3V,1.5V", "3.3V,1.5V,12" or "3.3V,,12". Returns 1 on an error and then leaves spec as it was,
// so several -L options can build up one VoltageSpec.
int parseVoltageOption(VoltageSpec &spec, const char *text)
{
    const char *p = text;
    // 0x7FFFFFFF marks a threshold that was not given; it is also stored like that for the TAPs.
    int32_t level = 0, threshold = 0x7FFFFFFF;
    if (!readVoltage(p, level))
        return 1;
    bool allTaps = false;
    uint32_t taps = 0; // bit t-1 for TAP t
    if (*p == 0) {
        allTaps = true;
    } else {
        if (*p != ',')
            return 1;
        ++p;
        // A single trailing comma is accepted and means all TAPs, the same as no comma.
        if (*p == 0) {
            allTaps = true;
        } else {
            // A second comma right here means that the threshold is left out and a TAP list
            // follows.
            if (*p != ',' && !readVoltage(p, threshold))
                return 1;
            if (*p == 0) {
                allTaps = true;
            } else {
                if (*p != ',')
                    return 1;
                ++p;
                // After the second comma a list is required, so "3.3V,1.5V," is an error.
                if (*p == 0)
                    return 1;
                while (*p) {
                    int tap;
                    // The list has no separators: a bare digit is one TAP, so "12" names TAPs 1
                    // and 2. TAP 12 is written "T12", with exactly two digits after the "T".
                    if (*p >= '1' && *p <= '9') {
                        tap = *p - '0';
                        ++p;
                    } else if (*p == 'T' && isDigit(p[1]) && isDigit(p[2])) {
                        tap = (p[1] - '0') * 10 + (p[2] - '0');
                        // Keeps the shift below within the 32 bits of taps; "T00" and "T33" are
                        // refused.
                        if (tap < 1 || tap > 32)
                            return 1;
                        p += 3;
                    } else {
                        return 1;
                    }
                    // A TAP named twice in one list is an error, also when it is spelled
                    // differently, as in "1T01".
                    if (taps & (1u << (tap - 1)))
                        return 1;
                    taps |= 1u << (tap - 1);
                }
            }
        }
    }
    // Works on a copy, because a conflict may show up in the loop below after some TAPs are
    // already filled in.
    VoltageSpec next = spec;
    if (allTaps) {
        taps = 0xFFFFFFFFu;
        next.flags |= Voltage_AllTaps;
        // Marks a setting for all TAPs without threshold whose level is a whole number of tenths:
        // 3300 mV qualifies, 3350 mV does not.
        if (threshold == 0x7FFFFFFF && level % 100 == 0)
            next.flags |= Voltage_WholeTenths;
    }
    next.flags |= Voltage_Given;
    for (int t = 0; t < 32; ++t) {
        if (!(taps & (1u << t)))
            continue;
        // A TAP set by an earlier -L may not be set again, so the options must name separate TAPs,
        // and a -L for all TAPs cannot be combined with another one.
        if (next.tap[t].set)
            return 1;
        next.tap[t].level = level;
        next.tap[t].threshold = threshold;
        next.tap[t].set = 1;
    }
    spec = next;
    return 0;
}

// Returns 0 or the usage error code 4. Values are stored as soon as they are read, so after an
// error in the later part of the text the frequency fields may already have changed.
int parseFrequency(const char *text, Options &options)
{
    const char *p = text;
    uint32_t value = 0;
    if (isDigit(*p)) {
        if (!readDigits(p, value))
            return 4;
        options.fixedFrequency = value;
        // A fixed frequency switches off an earlier "auto", so the last -f decides the mode.
        options.autoFrequency = false;
    } else if (strncasecmp(p, "auto", 4) == 0) {
        p += 4;
        options.autoFrequency = true;
        if (*p == '=') {
            ++p;
            if (!isDigit(*p) || !readDigits(p, value))
                return 4;
            options.autoMaximum = value;
        } else {
            // Without "=<max>" the current fixed frequency becomes the maximum. That makes the
            // order matter: "-f1000 -fauto" selects auto with a maximum of 1000.
            options.autoMaximum = options.fixedFrequency;
        }
    } else {
        return 4;
    }
    if (*p == 0)
        return 0;
    if (*p != ',')
        return 4;
    ++p;
    if (std::strncmp(p, "int=", 4) == 0) {
        p += 4;
        if (!readDigits(p, value))
            return 4;
    } else if (std::strncmp(p, "ext=", 4) == 0) {
        p += 4;
        if (!isDigit(*p) || !readDigits(p, value))
            return 4;
    } else {
        return 4;
    }
    // Text left over after the number makes the whole option invalid.
    return *p == 0 ? 0 : 4;
}

// Checks only the lengths, not the characters: one to nine before the comma and, if there is a
// comma, as many after it. "12,34" passes and "12,345" gives 4.
int parseGanging(const char *text)
{
    const char *comma = std::strchr(text, ',');
    const size_t before = comma ? static_cast<size_t>(comma - text) : std::strlen(text);
    if (before < 1 || before > 9)
        return 4;
    if (comma && std::strlen(comma + 1) != before)
        return 4;
    return 0;
}

// Goes through all arguments even after an error, so that o is filled as far as possible. Errors
// go into o.usageError and o.usageArgument, and usageErrorText turns them into text. Options that
// the build lacks are refused like unknown ones.
void parseCommandLine(const BuildConfig &build, int argc, const char *const *argv, Options &o)
{
    auto error = [&](int code, const char *arg) {
        // The first error is kept, and its argument is cut to 23 characters for the message.
        if (o.usageError == 0) {
            o.usageError = code;
            o.usageArgument = std::string(arg).substr(0, 23);
        }
    };
    // -f and -start= errors replace an earlier one.
    auto replacingError = [&](const char *arg) {
        // Overwrites without a test. An ordinary error that comes later cannot displace it, since
        // usageError is then no longer 0.
        o.usageError = 4;
        o.usageArgument = std::string(arg).substr(0, 23);
    };

    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (arg[0] != '-') {
            // A single name is the program. When a second one follows, the first turns out to be
            // the GEN file: "x.gen prog" ends with genFile "x.gen" and programName "prog".
            ++o.positional;
            if (o.positional == 1) {
                o.programName = arg;
            } else if (o.positional == 2) {
                // Has to come before programName is overwritten, or the GEN file name would be
                // lost.
                o.genFile = o.programName;
                o.genGiven = true;
                o.programName = arg;
            } else {
                // From the third name on, the argument is an error and both earlier names stay.
                error(5, arg);
            }
            continue;
        }
        const std::string a(arg);
        // arg[1] may be the terminating null of a lone "-", which falls to the default branch and
        // is reported.
        switch (arg[1]) {
        case 'a':
            if (!build.hasA || arg[2] == 0)
                error(4, arg);
            else {
                o.interfaceText = arg + 2;
                o.interfaceGiven = true;
            }
            break;
        case 'C':
            if (a.compare(0, 3, "-Cd") == 0) {
                // o.recorded gathers the texts of options in the order given, for a comparison
                // such as optionsChanged makes. The separate arg fields hold the last text of one
                // kind.
                o.recorded.push_back(a);
                o.argCd = a;
            } else
                error(4, arg);
            break;
        case 'c':
            if (a == "-c") {
                o.connections = true;
                o.recorded.push_back(a);
                o.argC = a;
            } else
                error(4, arg);
            break;
        case 'd':
            if (std::strlen(arg + 2) > 6)
                error(4, arg);
            else {
                // "svf" in any letter case is another name for family 11. For text that does not
                // start with a number atoi gives 0, while familyText keeps what was typed.
                o.familyText = strcasecmp(arg + 2, "svf") == 0 ? "11" : std::string(arg + 2);
                o.family = std::atoi(o.familyText.c_str());
            }
            break;
        case 'e':
            if (strncasecmp(arg + 1, "end=", 4) == 0 && (strcasecmp(arg + 5, "TLR") == 0 || strcasecmp(arg + 5, "RTI") == 0)) {
                // 1 stands for TLR and 2 for RTI, the values that patNeedsRecompile compares;
                // -start uses the same ones.
                o.endState = strcasecmp(arg + 5, "TLR") == 0 ? 1 : 2;
                o.recorded.push_back(a);
                o.argEnd = a;
            } else
                error(4, arg);
            break;
        case 'f':
            // A bad -f replaces an error noted before it, unlike the other options except -start.
            if (parseFrequency(arg + 2, o) != 0)
                replacingError(arg);
            break;
        case 'G':
            if (!build.hasG || parseGanging(arg + 2) != 0)
                error(4, arg);
            else {
                o.ganging = true;
                o.gangingText = arg + 2;
            }
            break;
        case 'g': {
            const std::string text(arg + 2);
            size_t pos = 0;
            // Splits the text at its commas. "-ga,b" adds "a" and "b" to compilerItems and appends
            // both, each in quotes, to compilerOptions. A plain "-g" adds one empty item.
            while (true) {
                const size_t comma = text.find(',', pos);
                const std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
                // The estimate charges the length of the whole argument for each item, so it errs
                // on the long side. Items added before the limit was met stay in the lists.
                if (o.compilerOptions.size() + a.size() + 1 + 29 > 1024) {
                    error(6, arg);
                    break;
                }
                if (!o.compilerOptions.empty())
                    o.compilerOptions += ' ';
                o.compilerOptions += "\"" + item + "\"";
                o.compilerItems.push_back(item);
                if (comma == std::string::npos)
                    break;
                pos = comma + 1;
            }
            // Stored without the "-g" and not split, so "-ga,b" is recorded as "a,b".
            o.recorded.push_back(text);
            break;
        }
        case 'h':
            if (a == "-h")
                o.banner = false;
            else
                error(4, arg);
            break;
        case 'i':
            if (!build.hasI)
                error(4, arg);
            else {
                o.controllerKind = arg + 2;
                // A bare "-i" clears the kind again and counts as not given.
                o.controllerGiven = !o.controllerKind.empty();
            }
            break;
        case 'L': {
            bool ok = build.hasL;
            if (ok && build.lWithoutTapList) {
                // This kind of build takes no TAP list. The trial on an empty VoltageSpec shows
                // whether the text covers all TAPs, before o.voltage is touched.
                VoltageSpec probe;
                ok = parseVoltageOption(probe, arg + 2) == 0 && (probe.flags & Voltage_AllTaps);
            }
            // May fail even after a good trial, because o.voltage can already hold TAPs from an
            // earlier -L.
            if (!ok || parseVoltageOption(o.voltage, arg + 2) != 0)
                error(4, arg);
            break;
        }
        case 'M':
            // A bare "-M" is mode 1 and "-M2" is mode 2. Text that is not a number gives 0 and no
            // error.
            o.consoleMode = arg[2] == 0 ? 1 : static_cast<int>(std::strtol(arg + 2, nullptr, 10));
            o.argM = a;
            break;
        case 'n':
            if (a == "-ne")
                o.noErrorFile = true;
            else if (arg[2] == 'i')
                o.serialId = arg + 3;
            else if (a == "-nf")
                o.noRecompile = true;
            else if (a == "-nr" && build.hasNr)
                o.noReset = true;
            else if (a == "-ns" && build.hasNs)
                o.leaveEnabled = true;
            else
                error(4, arg);
            break;
        case 'p': {
            uint32_t mask = 0;
            bool verify = false;
            // parsePActions fills local variables, so a faulty -p leaves the actions of an earlier
            // one in force. A valid one replaces them.
            if (parsePActions(arg + 2, mask, verify) != 0)
                error(4, arg);
            else {
                o.actions = mask;
                o.verify = verify;
                o.actionsGiven = true;
                o.recorded.push_back(a);
                o.argP = a;
            }
            break;
        }
        case 'q':
            if (!(build.acceptsQv1247 && a == "-qv1247"))
                error(4, arg);
            break;
        case 'R':
            if (a == "-Reset" || a == "-RBlock") {
                o.recorded.push_back(a);
                o.argResetBlock = a;
            } else
                error(4, arg);
            break;
        case 's':
            // "-start=" has to be picked out first, since all other texts with "-s" count as
            // report options.
            if (strncasecmp(arg + 1, "start=", 6) == 0) {
                if (build.hasStart && (strcasecmp(arg + 7, "TLR") == 0 || strcasecmp(arg + 7, "RTI") == 0)) {
                    o.startState = strcasecmp(arg + 7, "TLR") == 0 ? 1 : 2;
                    o.recorded.push_back(a);
                    o.argStart = a;
                } else
                    replacingError(arg);
            } else {
                // A letter not listed here, such as "r", leaves showMode alone and is no error.
                // The complete text is kept in showOption in each case.
                switch (arg[2]) {
                case 'a':
                case 'd': o.showMode = 2; break;
                case 'f': o.showMode = 4; break;
                case 'p':
                case 's': o.showMode = 3; break;
                default: break;
                }
                o.showOption = a;
            }
            break;
        case 't':
            if (a.compare(0, 10, "-trst_msb=") == 0) {
                const std::string v = a.substr(10);
                if (v == "1" || v == "X" || v == "x") {
                    // Both spellings of X count; "1" is the other permitted value. argTrstMsb
                    // keeps the text as typed.
                    o.trstMsbX = v != "1";
                    o.trstMsbValid = true;
                    o.argTrstMsb = a;
                } else if (!o.trstMsbValid)
                    error(4, arg);
            } else
                error(4, arg);
            break;
        case 'u': {
            static const struct {
                const char *prefix;
                int signal;
            } kSignals[] = {{"-uVpp_E=", Pod_VppE}, {"-uUser0=", Pod_User0}, {"-uUser1=", Pod_User1}};
            bool ok = false;
            if (build.hasU) {
                for (const auto &s : kSignals) {
                    const size_t n = std::strlen(s.prefix);
                    if (a.compare(0, n, s.prefix) != 0)
                        continue;
                    const char v = arg[n];
                    if (v == '0' || v == '1' || v == 'd') {
                        o.podGiven[s.signal] = true;
                        // "d" selects the default level of the pin, which is 1 for User1 and 0 for
                        // the other two, as the help text says.
                        o.podValue[s.signal] = v == 'd' ? (s.signal == Pod_User1 ? 1 : 0) : v - '0';
                        ok = true;
                    }
                    // The prefixes exclude each other, so the search ends at the first match even
                    // when its value is bad; ok then stays false.
                    break;
                }
            }
            if (!ok)
                error(4, arg);
            break;
        }
        case 'v':
            o.verbosityGiven = true;
            if (arg[2] == 0)
                o.verbosity = 1;
            else if (arg[2] >= '0' && arg[2] <= '2')
                o.verbosity = arg[2] - '0';
            else if (arg[2] >= '3' && arg[2] <= '9')
                o.verbosity = 2;
            else
                error(4, arg);
            break;
        case 'X':
            switch (arg[2]) {
            case '?': o.showInternal = true; break;
            case 'B':
                if (a == "-XBON")
                    o.buffering = Buffering::On;
                else if (a == "-XBOFF")
                    o.buffering = Buffering::Off;
                else
                    error(4, arg);
                break;
            case 'f': o.forceRecompile = true; break;
            case 'l': o.longChains = true; break;
            case 'n':
                if (arg[3] == 'l')
                    o.noLongChains = true;
                else
                    error(4, arg);
                break;
            case 'v':
                if (arg[3] == 's') {
                    o.suppressStatus = true;
                    // Both flags are written each time, so a later -Xv option replaces an earlier
                    // one instead of adding to it. "-Xvsp" and "-Xvps" both suppress the two kinds
                    // of messages, "-Xvs" only the status.
                    o.suppressProgress = arg[4] == 'p';
                } else if (arg[3] == 'p') {
                    o.suppressProgress = true;
                    o.suppressStatus = arg[4] == 's';
                } else
                    error(4, arg);
                break;
            case 'x': o.echoTools = true; break;
            default: error(4, arg); break;
            }
            break;
        default:
            error(4, arg);
            break;
        }
    }
}

// Some texts quote the argument and the others ignore it. parseCommandLine itself sets only the
// codes 4, 5 and 6. An unknown code, including 0, gives an empty string.
std::string usageErrorText(int code, const std::string &argument)
{
    switch (code) {
    case 2: return "No Program name specified";
    case 3: return "Controller not specified; -i option missing";
    case 4: return argument + ": invalid parameter";
    case 5: return argument + ": program name already specified";
    case 6: return argument + ": too many global parameters";
    case 7: return argument + " parameter not allowed together with -G (ganging)";
    case 8: return "-start=RTI parameter only allowed together with -nr (no reset at start)";
    case 9: return "-Cd6Format parameter only allowed together family 11";
    default: return {};
    }
}

namespace {

// Ends every line with a line feed, so the texts passed in must not bring their own.
void add(std::string &out, std::initializer_list<const char *> lines)
{
    for (const char *l : lines) {
        out += l;
        out += '\n';
    }
}

// Only the wording depends on the variant. The parser stores the interface text without looking at
// it, so a change here does not change what -a accepts.
void helpA(const BuildConfig &b, std::string &out)
{
    switch (b.help) {
    case HelpVariant::QV5820:
        add(out, {" -a<a>             : use controller with interface <a> (default: PCI0)",
                  "                     <a> : ISA<n>, PCI<n>, USB<n> (<n> : logical unit number 0..3)",
                  "                           VXIPCI<n>,<c>,<v> (<c> : VXI chassis,",
                  "                           <v> : VXI address 1..255)"});
        break;
    case HelpVariant::QV58x2:
        add(out, {" -a<a>             : use controller with interface <a> (default: PCI0)",
                  "                     <a> : PCI<n>, USB<n>, FW<n> (<n> : logical unit number 0..7)",
                  "                           ETH<ip> (<ip> : IP address of the controller)"});
        break;
    case HelpVariant::Poly:
        add(out, {" -a<a>             : use the controllers of the multi-controller definition",
                  "                     file <a>"});
        break;
    case HelpVariant::QV6806:
        add(out, {" -a<a>             : use controller with interface <a> (default: USB0)",
                  "                     <a> : USB<n> (<n> : logical unit number 0..7)"});
        break;
    case HelpVariant::QV5806:
        add(out, {" -a<a>             : use controller with interface <a> (default: LPT)",
                  "                     <a> : LPT, LPT<n> (parallel port) or USB<n> (USB controller)"});
        break;
    case HelpVariant::Lumora:
        add(out, {" -a<a>             : use controller with interface <a> (default: USB0)",
                  "                     <a> : USB<n> (<n> : logical unit number 0..7)"});
        break;
    case HelpVariant::FT2232:
        add(out, {" -a<a>             : use controller with interface <a> (default: USB0)",
                  "                     <a> : USB<n> (<n> : logical unit number), or the serial",
                  "                           number or description string of the USB device"});
        break;
    default:
        add(out, {" -a<a>             : use controller with interface <a>"});
        break;
    }
}

// The text follows the HelpVariant, while parsing follows hasL and lWithoutTapList. The syntax
// parseVoltageOption accepts is the same for all variants.
void helpL(const BuildConfig &b, std::string &out)
{
    switch (b.help) {
    case HelpVariant::QV5820:
    case HelpVariant::QV58x2:
        add(out, {" -L<h>             : set TAP pod signal level to <h>",
                  "                     <h>  : 5.0V or <ov>V[,[<it>V][,<tl>]] (volt)",
                  "                            or <ov>[,[<it>][,<tl>]] (decivolt)",
                  "                     5.0V : 5.0V TTL compatible voltage for all TAPs",
                  "                     <ov> : output voltage, 1.5V .. 5.0V with the QV1247 pod",
                  "                     <it> : input threshold",
                  "                     <tl> : TAP list (default: all TAPs)"});
        break;
    case HelpVariant::QV6806:
        add(out, {" -L<h>             : set TAP pod signal level to <h> (default: 3.3V)",
                  "                     <h>  : <ov>V[,[<it>V][,<tl>]]",
                  "                     <ov> : output voltage in volt, 1.05V .. 3.6V",
                  "                     <it> : input threshold in volt",
                  "                     <tl> : TAP list (default: all TAPs)"});
        break;
    case HelpVariant::QV5806:
        add(out, {" -L<h>             : set TAP pod signal level to <h> (USB controller only)",
                  "                     <h>  : <ov>V[,[<it>V][,<tl>]]",
                  "                     <ov> : output voltage in volt",
                  "                     <it> : input threshold in volt",
                  "                     <tl> : TAP list (default: all TAPs)"});
        break;
    case HelpVariant::Lumora:
        // The short text leaves out the TAP list, in line with the check that parseCommandLine
        // makes for such a build.
        if (b.lWithoutTapList) {
            add(out, {" -L<h>             : set TAP pod signal level to <h>",
                      "                     <h>  : <ov>V[,<it>V]",
                      "                     <ov> : output voltage in volt",
                      "                     <it> : input threshold in volt"});
            break;
        }
        [[fallthrough]]; // a Lumora build that takes TAP lists documents them as the general build does
    default:
        add(out, {" -L<h>             : set TAP pod signal level to <h>",
                  "                     <h>  : 5.0V or <ov>V[,[<it>V][,<tl>]]",
                  "                     5.0V : 5.0V TTL compatible voltage for all TAPs",
                  "                     <ov> : output voltage in volt", "                     <it> : input threshold in volt",
                  "                     <tl> : TAP list (default: all TAPs)"});
        break;
    }
}

} // namespace

// Builds the usage line from tokens first and then the description of each option. Both parts test
// the same build flags, so an option added or made conditional must be changed in both. internal
// adds options that are otherwise accepted but not shown.
std::string usageText(const BuildConfig &b, bool internal)
{
    // Plain pointers are enough because the tokens are string literals, which live as long as the
    // program.
    std::vector<const char *> tokens;
    auto token = [&](bool present, const char *t) {
        if (present)
            tokens.push_back(t);
    };
    token(b.hasA, "[-a<a>]");
    token(true, "[-Cd6Format]");
    token(true, "[-c]");
    token(true, "[-d<b>]");
    token(true, "[-end=<c>]");
    token(true, "[-f<d>]");
    token(b.hasG, "[-G<e>]");
    token(true, "[-g<f>]");
    token(true, "[-h]");
    token(b.hasI, "-i<g>");
    token(b.hasL, "[-L<h>]");
    token(internal, "[-M[2]]");
    token(internal, "[-RBlock]");
    token(internal, "[-Reset]");
    token(true, "[-n{f|e}]");
    token(true, "[-ni<i>]");
    // The last choice is reached only without hasNr, and the first argument then ensures that
    // hasNs is set.
    token(b.hasNr || b.hasNs, b.hasNr && b.hasNs ? "[-n{r|s}]" : b.hasNr ? "[-nr]" : "[-ns]");
    token(true, "[-p{urebwvs<sec>}[,<opt>]]");
    token(true, "[-s{d|f|r[<j>]|s}]");
    token(b.hasStart, "[-start=<k>]");
    token(true, "[-trst_msb={1|X}]");
    token(internal && b.hasU, "[-uVpp_E={0|1|d}]");
    token(internal && b.hasU, "[-uUser0={0|1|d}]");
    token(internal && b.hasU, "[-uUser1={0|1|d}]");
    token(true, "[-v{0|1|2}]");
    token(internal, "[-X?]");
    token(internal, "[-XB{ON|OFF}]");
    token(internal, "[-X[n]l]");
    token(internal, "[-Xv{s|p|sp}]");
    token(internal, "[-Xx]");
    token(true, "[<genfile>]");
    token(true, "<program_name>");

    const std::string prefix = " usage: " + b.name;
    std::string out = prefix;
    size_t column = prefix.size();
    for (const char *t : tokens) {
        const size_t n = std::strlen(t);
        // Keeps lines to at most 79 columns. With a prefix of 14 columns, "[-a<a>]" brings the
        // column to 14 + 1 + 7 = 22; a token that would reach 80 starts a new line.
        if (column + 1 + n < 80) {
            out += ' ';
            out += t;
            column += 1 + n;
        } else {
            out += '\n';
            // Continuation lines are indented by the width of the prefix, so the program name
            // stands alone at the left.
            out += std::string(prefix.size(), ' ');
            out += t;
            column = prefix.size() + n;
        }
    }
    out += "\n\n";

    // Chooses the singular "TAP" in the texts of -nr and -ns; both conditions must hold, so a
    // 32-bit Lumora build gets the plural.
    const bool oneTap = b.help == HelpVariant::Lumora && b.is64;
    if (b.hasA)
        helpA(b, out);
    add(out, {" -Cd6Format        : generate CD6 and earlier formatted jpf file (family 11",
              "                     only, compiler option)"});
    add(out, {" -c                : use indirect TAP connections, defined by a connection file",
              "                     <design>.con (compiler option)"});
    add(out, {" -d<b>             : device family ID <b> (report generator / compiler option)"});
    add(out, {" -end=<c>          : force final TAP state to state <c> (default: RTI)",
              "                     (compiler option)", "                     <c> : TLR or RTI"});
    add(out, {" -f<d>             : set (TCK) clock frequency to <d>", "                     <d>    : auto[=<max>]|<freq>",
              "                     auto   : frequency defined by data file (default)",
              "                     <max>  : maximum/default frequency in kHz",
              "                     <freq> : frequency in kHz"});
    if (b.hasG)
        add(out, {" -G<e>             : enable ganging for TAPs <e>", "                     <e>  : <tl>[,<cl>]",
                  "                     <tl> : list of tester TAP numbers to be used",
                  "                     <cl> : list of TAP IDs to which the TAP numbers are",
                  "                            connected"});
    add(out, {" -g<f>             : additional compiler options"});
    add(out, {" -h                : suppress the copyright notice of the banner"});
    if (b.hasI)
        add(out, {" -i<g>             : use controller with instrument name <g>"});
    if (b.hasL)
        helpL(b, out);
    add(out, {" -ne               : suppress generation of error file"});
    add(out, {" -ni<i>            : define board serial ID (family 11 only)"});
    add(out, {" -nf               : suppress recompilation (all compiler options and action",
              "                     parameters are ignored)"});
    if (b.hasNr)
        add(out, {oneTap ? " -nr               : do not set voltage, assume TAP enabled"
                         : " -nr               : do not set voltage, assume TAPs enabled"});
    if (b.hasNs)
        add(out, {oneTap ? " -ns               : leave TAP enabled after execution"
                         : " -ns               : leave TAPs enabled after execution"});
    add(out, {" -p<actions>       : specify a list of programming actions:",
              "                     u - usercode, r - readback, e - erase, b - blankcheck,",
              "                     w - write,    v - verify,   s<sec> - security bit mask",
              "                     <opt> : family specific options"});
    add(out, {" -sd               : show all data (default)", " -sf               : show failing data",
              " -sr[<j>]          : output report to file <j> (default: error.svf)", " -ss               : show status"});
    if (b.hasStart)
        add(out, {" -start=<k>        : set initial TAP state to state <k> (default: TLR)",
                  "                     (compiler option)", "                     <k> : TLR or RTI"});
    add(out, {" -trst_msb={1|X}   : define expected value of MSBs in TRST test (default: 1)",
              "                     (compiler option)"});
    add(out, {" -v{0|1|2}         : set verbose level, 0 is silent (default: 1)"});
    add(out, {" <genfile>         : name of GEN file to use", " <program_name>    : name of program to execute"});
    if (internal) {
        add(out, {"--- internal options ---"});
        add(out, {" -M                : module executes in Classic GUI", " -M2               : module executes in Vantrex GUI"});
        add(out, {" -Reset            : allow TLR state (family 11 only)",
                  " -RBlock           : do not allow TLR state (family 11 only)"});
        add(out, {" -sH[<html_file>]  : output HTML report with failing data to file <html_file>",
                  "                     (default: error.html)", " -sh[<html_file>]  : output HTML report to file <html_file>",
                  "                     (default: error.html)",
                  " -sR[<report>]     : output report with failing data to file <report>",
                  "                     (default: error.svf)"});
        // The -u options appear only here and only if the build has them, matching the tokens
        // above.
        if (b.hasU)
            add(out, {" -uVpp_E={0|1|d}   : set Vpp_E pod pin to 0 or 1 or d(efault = 0)",
                      " -uUser0={0|1|d}   : set User0 pod pin to 0 or 1 or d(efault = 0)",
                      " -uUser1={0|1|d}   : set User1 pod pin to 0 or 1 or d(efault = 1)"});
        add(out, {" -X?               : show usage of internal options"});
        add(out, {" -XBON             : force buffering on", " -XBOFF            : force buffering off"});
        add(out, {" -Xf               : force recompilation"});
        add(out, {" -Xl               : optimize for long chains, may fail on some devices",
                  " -Xnl              : do not optimize for long chains"});
        add(out, {" -Xv{s|p|sp}       : suppress status and/or progress messages"});
        add(out, {" -Xx               : show command line of all spawned executables"});
    }
    return out;
}

} // namespace yostrel
