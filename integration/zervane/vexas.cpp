/*
 * Turns a step's settings into a text file of "key = value" lines. ParseVoltageLevels reads the
 * voltage definitions into a TapVoltageLevels, which reaches WriteVexasFile inside VexasSettings;
 * VexasFilePath builds a path from the same controller text that the writer splits into instrument
 * and address. The writer asks GetInstrumentTapCount how many TAP columns to write. Failures go to
 * SetStepError on the given context and come back as a nonzero result or an empty path.
 */
#include "vexas.h"

#include "frame.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zervane {

namespace {

// Indexed by the definition's number minus one; the last entry serves only the message for one
// definition too many.
const char* const kOrdinals[] = {"first", "second", "third", "fourth", "fifth"};

// Clears valid and returns 1, so each failing branch of ParseVoltageLevels can return this call
// directly. The message goes through "%s" because it may quote a percent sign from the input.
int parseError(QVTS_Handle context, TapVoltageLevels* levels, const std::string& message)
{
    SetStepError(context, kStepError, "%s", message.c_str());
    levels->valid = 0;
    return 1;
}

// The attribute lets the compiler check the arguments against the pattern. Results longer than 255
// characters are cut, not overrun.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...)
{
    char text[256];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

// State 0 leaves the value in the file empty, and a number without a name is written as UNKNOWN
// instead of failing the step.
const char* stateName(int32_t state)
{
    switch (state) {
    case 0:
        return "";
    case 1:
        return "TLR";
    case 2:
        return "RTI";
    default:
        return "UNKNOWN";
    }
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

// Takes up to four definitions separated by white space: "33" (one voltage for all TAPs), "33,15"
// (voltage and threshold for all TAPs) or "33,15,12" (the same for TAP 1 and TAP 2). The first two
// forms are accepted only as the first definition. Null or empty text means a common 33. After an
// error the levels may be partly filled, and valid is 0.
int ParseVoltageLevels(QVTS_Handle context, TapVoltageLevels* levels, const char* text)
{
    *levels = TapVoltageLevels{};
    levels->valid = 1;
    if (!text || !*text) {
        levels->common = true;
        levels->commonVoltage = 33;
        return 0;
    }
    int number = 0;
    const char* p = text;
    for (;;) {
        while (*p && std::strchr(" \t\r\n\v\f", *p))
            ++p;
        if (!*p)
            return 0;
        const char* end = p;
        while (*end && !std::strchr(" \t\r\n\v\f", *end))
            ++end;
        const std::string word(p, end);
        p = end;
        // Checked before the word is parsed, so a fifth definition fails whatever it contains.
        if (++number == 5)
            return parseError(context, levels,
                              format("Illegal %s voltage level definition for QV1247 Ostrel System", kOrdinals[4]));
        const char* ordinal = kOrdinals[number - 1];
        char voltage[3] = "", threshold[3] = "", taps[5] = "";
        char separator1 = 0, separator2 = 0, after = 0;
        // The number of converted fields tells how far the word matched, and the switch below
        // picks the form or the error from it. "33" gives 1, "33,15" gives 3 and "33,15,12" gives
        // 5; "333" gives 2, with the last 3 taken as separator. The widths leave room for the
        // closing zero in each buffer. "%1c" takes any character, so the separators still have to
        // be compared with a comma.
        const int fields = std::sscanf(word.c_str(), "%2[0-9]%1c%2[0-9]%1c%4[1-4]%1c", voltage, &separator1,
                                       threshold, &separator2, taps, &after);
        const int v = std::atoi(voltage);
        const int t = std::atoi(threshold);
        switch (fields <= 0 ? 0 : fields) {
        case 0:
            return parseError(context, levels, format("Syntax error in %s voltage level definition", ordinal));
        case 1:
            if (number != 1)
                return parseError(context, levels, format("Unexpected %s voltage level definition", ordinal));
            // The value counts units of 100 mV, so the message appends two zeros: 25 is reported
            // as 2500 mV.
            if (v != 33 && v != 50)
                return parseError(context, levels,
                                  format("Illegal <OutputVoltage> %d00 mV in %s voltage level definition", v, ordinal));
            levels->common = true;
            levels->commonVoltage = v;
            break;
        case 2:
            return parseError(context, levels,
                              format("Unexpected character '%c' after <OutputVoltage> in %s voltage level definition",
                                     separator1, ordinal));
        case 3:
            // Without a TAP list the pair fills all four entries. A later definition with a list
            // then fails as a redefinition, since no entry is -1 any more.
            if (number != 1)
                return parseError(context, levels, format("No <TAPList> specified in %s voltage level definition", ordinal));
            if (separator1 != ',')
                return parseError(context, levels,
                                  format("Unexpected character '%c' after <OutputVoltage> in %s voltage level "
                                         "definition",
                                         separator1, ordinal));
            levels->common = false;
            for (int i = 0; i < 4; ++i) {
                levels->voltage[i] = v;
                levels->threshold[i] = t;
            }
            break;
        case 4:
            return parseError(context, levels,
                              format("Unexpected character '%c' after <ThresholdLevel> in %s voltage level definition",
                                     separator2, ordinal));
        case 5:
            if (separator1 != ',')
                return parseError(context, levels,
                                  format("Unexpected character '%c' after <OutputVoltage> in %s voltage level "
                                         "definition",
                                         separator1, ordinal));
            if (separator2 != ',')
                return parseError(context, levels,
                                  format("Unexpected character '%c' after <ThresholdLevel> in %s voltage level "
                                         "definition",
                                         separator2, ordinal));
            levels->common = false;
            // The scan admits only the digits 1 to 4, so the index stays between 0 and 3. An entry
            // other than -1 is already set, by an earlier definition or by a repeated digit:
            // "33,15,11" fails on its second 1.
            for (const char* tap = taps; *tap; ++tap) {
                const int i = *tap - '1';
                if (levels->voltage[i] != -1)
                    return parseError(context, levels,
                                      format("Redefinition of <OutputVoltage> of TAP%c in %s voltage level definition",
                                             *tap, ordinal));
                levels->voltage[i] = v;
                levels->threshold[i] = t;
            }
            break;
        default:
            return parseError(context, levels,
                              format("Unexpected character '%c' after <TAPList> in %s voltage level definition", after,
                                     ordinal));
        }
    }
}

// Compares the whole word, not a prefix. A null or unlisted instrument counts as 4 TAPs; 0 makes
// WriteVexasFile leave out the TAP lines.
int GetInstrumentTapCount(const char* instrument)
{
    if (!instrument)
        return 4;
    if (::strcasecmp(instrument, "lumora") == 0)
        return 1;
    const struct {
        const char* word;
        bool anyCase;
        int taps;
    } table[] = {
        {"FT2232", true, 1}, {"5803", false, 1}, {"alterasb", true, 1}, {"xilinxsv", true, 1}, {"5806", false, 2},
        {"6806", false, 2},  {"5820", false, 4}, {"58x2", true, 4},     {"Di050", true, 0},    {"HSSub", true, 0},
    };
    for (const auto& row : table)
        if (row.anyCase ? ::strcasecmp(instrument, row.word) == 0 : std::strcmp(instrument, row.word) == 0)
            return row.taps;
    return 4;
}

std::string VexasFilePath(QVTS_Handle context, const char* folder, const char* controller)
{
    const std::string text = controller ? controller : "";
    if (text.size() > 255) {
        SetStepError(context, kStepError, "Invalid \"Controller\" property \"%s\"", text.c_str());
        return {};
    }
    std::string name;
    // Each character is replaced by exactly one other, so the length checked above still holds,
    // and no slash from the controller text can add a folder to the path. Different texts can
    // share a name: "a/b" and "a:b" differ, but "a/b" and "a\b" both become "a-b".
    for (char c : text) {
        switch (c) {
        case ' ': name += '_'; break;
        case '"': name += '\''; break;
        case '*': name += '@'; break;
        case '/':
        case '\\': name += '-'; break;
        case ':': name += ';'; break;
        case '<': name += '{'; break;
        case '>': name += '}'; break;
        case '?': name += '!'; break;
        case '|': name += '1'; break;
        default: name += c;
        }
    }
    std::string dir = folder && *folder ? folder : "";
    // An earlier source wins because dir is filled only while empty; a variable set to an empty
    // text counts as unset. If all are empty, the path is relative to the working directory.
    for (const char* variable : {"TEMP", "TMP"})
        if (dir.empty() && std::getenv(variable))
            dir = std::getenv(variable);
    const std::string path = dir.empty() ? name + ".vexas" : dir + "/" + name + ".vexas";
    if (path.size() > 511) {
        SetStepError(context, kStepError, "Creating temporary VEXAS file \"%s\" failed", path.c_str());
        return {};
    }
    return path;
}

int WriteVexasFile(QVTS_Handle context, const VexasSettings& s, const char* path)
{
    const char* text = s.controller ? s.controller : "";
    const char* p = text;
    while (isBlank(*p))
        ++p;
    // The first word is the instrument and the remainder of that line the address: "FT2232  USB 1"
    // gives "FT2232" and "USB 1". Both stop at a line end, so the controller text cannot add lines
    // to the file.
    const char* wordEnd = p;
    while (*wordEnd && !isBlank(*wordEnd) && *wordEnd != '\r' && *wordEnd != '\n')
        ++wordEnd;
    if (wordEnd == p) {
        SetStepError(context, kStepError, "Invalid \"Controller\" property \"%s\"", text);
        return 2;
    }
    const std::string instrument(p, wordEnd);
    const char* rest = wordEnd;
    while (isBlank(*rest))
        ++rest;
    const std::string address(rest, rest + std::strcspn(rest, "\r\n"));

    // A name in a shared folder: never follow a link planted there, never write another user's file.
    auto failed = [&] {
        SetStepError(context, kStepError, "Creating temporary VEXAS file \"%s\" failed", path);
        return 2;
    };
    // O_TRUNC is left out on purpose: the file is emptied only after the checks below have passed.
    // They use the descriptor, so they apply to the very file that was opened.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return failed();
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return failed();
    }
    // From here on the stream owns the descriptor, and fclose closes both.
    std::FILE* f = ::fdopen(fd, "w");
    if (!f) {
        ::close(fd);
        return failed();
    }
    std::fprintf(f, "[Settings]\nVexaFailTraceback = False\n\nInstrument = %s\nAddress = %s\n\n", instrument.c_str(),
                 address.c_str());
    std::fprintf(f, "ICT = %s\nTPLFile = %s\n\n", s.ict ? s.ict : "", s.tplFile ? s.tplFile : "");
    // The reset flag is inverted: a controller reset means the TAPs are not assumed to be enabled
    // already.
    std::fprintf(f, "AssumeTapsEnabled = %s\nStartState = %s\n\n", s.controllerReset ? "False" : "True",
                 stateName(s.startState));
    std::fprintf(f, "LeaveTapsEnabled = %s\nEndState = %s\n\n", s.leaveTapsPowered ? "True" : "False",
                 stateName(s.endState));
    if (s.frequency != 0)
        std::fprintf(f, "Frequency = %d\n\n", s.frequency);
    else
        std::fputs("Frequency =\n\n", f);
    const int taps = GetInstrumentTapCount(instrument.c_str());
    if (taps > 0) {
        // The three lists keep one column per TAP, with a blank where no value is set. For four
        // TAPs and the definition "33,15,2" the voltages become " ,33, , " and the thresholds "
        // ,15, , ". A common voltage is repeated in every column while the thresholds stay blank.
        std::string numbers = "1", voltages, thresholds;
        for (int i = 0; i < taps; ++i) {
            const char* comma = i ? "," : "";
            if (i)
                numbers += "," + std::to_string(i + 1);
            if (s.levels.common) {
                voltages += comma + std::to_string(s.levels.commonVoltage);
                thresholds += i ? ", " : " ";
            } else if (i < 4 && s.levels.voltage[i] != -1) {
                voltages += comma + std::to_string(s.levels.voltage[i]);
                thresholds += comma + std::to_string(s.levels.threshold[i]);
            } else {
                voltages += i ? ", " : " ";
                thresholds += i ? ", " : " ";
            }
        }
        std::fprintf(f, "MilliVoltageLevels = False\n\nTapNr = %s\nTapVoltage = %s\nTapThreshold = %s\n",
                     numbers.c_str(), voltages.c_str(), thresholds.c_str());
    }
    // Read before fclose, which ends the stream's life. Output is buffered, so a full disk may
    // show only when fclose flushes it; both results count.
    const bool written = std::ferror(f) == 0;
    if (std::fclose(f) != 0 || !written)
        return failed();
    return 0;
}

} // namespace zervane
