// DPC files: the header, the step interpreter and the header export.
#include "wendrakinternal.h"

#include <wendrak/dpcnames.h>

#include <qvplatform/fileidentity.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace wendrak {
namespace {

// Reads DPC text line by line and turns it into calls on the function pointers in run.block.
// nextDpcLine feeds two readers: executeDpcStep, which runs lines up to the next step label, and
// Wendrak5820_GetDpcInfo, which stops once the header is read. Both pass header lines to
// readHeaderLine, a state machine whose state the caller keeps. The stream, dpcStep and
// headerContext live in Run, so an executeDpcStep call resumes where the previous one stopped.
// Errors are reported through reportError and come back as 2.
constexpr size_t LineSize = 1024; // lines of up to 1,023 characters

// The copy comes from strdup, so it must be released with free, as releaseHeader does; null stays
// null.
char *duplicate(const char *text)
{
    return text ? strdup(text) : nullptr;
}

bool isInput(const char *command)
{
    return strcasecmp(command, "IH") == 0 || strcasecmp(command, "IL") == 0 || strcasecmp(command, "IZ") == 0;
}

bool isOutput(const char *command)
{
    return strcasecmp(command, "OH") == 0 || strcasecmp(command, "OL") == 0 || strcasecmp(command, "OX") == 0;
}

// The odd message of a pair names a printable character, the even one its code.
void unexpected(Run &run, int odd, char found, const char *expected)
{
    const unsigned char c = static_cast<unsigned char>(found);
    if (std::isprint(c))
        reportError(&run, 1, " Error #PC%02d : unexpected character '%c', expected '%s' on line %u of DPC file", odd,
                    found, expected, run.block.dpcLine);
    else
        reportError(&run, 1, " Error #PC%02d : unexpected ASCII code 0x%02X, expected '%s' on line %u of DPC file",
                    odd + 1, c, expected, run.block.dpcLine);
}

// Marks the run as failed and hands back 2, so that callers can write "return fail(run)" after
// reporting.
int32_t fail(Run &run)
{
    run.error = true;
    return 2;
}

// A pin command line: the commands of its list, then the strobe when asked.
int32_t pinCommand(Run &run, const char *line)
{
    char command[3] = {}, list[256] = {}, extra1[2] = {}, extra2[2] = {};
    char close = 0, next = 0;
    // IH"(a b,c d)" gives four items: command, list, close and next. With the strobe mark, as in
    // IH"(a b)," followed by a quote, extra1 takes that quote and makes five. An empty list stops
    // the scan after the command, and any further text makes six; both end in #PC17. The line's
    // newline adds no item, because %1s skips white space.
    const int items = std::sscanf(line, "%2s\"(%255[^)]%c%c%1s%1s", command, list, &close, &next, extra1, extra2);
    const uint32_t lineNumber = run.block.dpcLine;
    if (items != 4 && items != 5) {
        reportError(&run, 1, " Error #PC17 : syntax error on line %u of DPC file", lineNumber);
        return fail(run);
    }
    const bool input = isInput(command);
    if (!input && !isOutput(command)) {
        reportError(&run, 1, " Error #PC18 : invalid command \"%s\" on line %u of DPC file", command, lineNumber);
        return fail(run);
    }
    if (close != ')') {
        unexpected(run, 19, close, ")");
        return fail(run);
    }
    bool strobe = false;
    if (items == 4) {
        if (next != '"') {
            unexpected(run, 21, next, "\"");
            return fail(run);
        }
    } else {
        // The strobe mark differs by direction: a comma for inputs, a full stop for outputs.
        if (input && next != ',') {
            unexpected(run, 23, next, ",");
            return fail(run);
        }
        if (!input && next != '.') {
            unexpected(run, 25, next, ".");
            return fail(run);
        }
        if (extra1[0] != '"') {
            unexpected(run, 27, extra1[0], "\"");
            return fail(run);
        }
        strobe = true;
    }
    // The command was matched without regard to case, so its second letter is raised before it
    // selects the function.
    const char upper1 = char(std::toupper(static_cast<unsigned char>(command[1])));
    char *save = nullptr;
    // Items run as they are parsed, so those before a malformed one have already taken effect when
    // the error is reported. strtok_r writes into list and passes over empty items: "a b,,c d"
    // gives two.
    for (char *item = strtok_r(list, ",", &save); item; item = strtok_r(nullptr, ",", &save)) {
        char first[256] = {}, second[256] = {}, rest[2] = {};
        // An item must be exactly two words; a third one lands in rest and makes the count 3.
        if (std::sscanf(item, "%255s %255s %1s", first, second, rest) != 2) {
            reportError(&run, 1, " Error #PC%d : invalid pin name / pin id combination on line %u of DPC file",
                        input ? 29 : 30, lineNumber);
            return fail(run);
        }
        // The net name as the compiler had it (see dpcnames.h).
        const std::string net = decodeDpcName(second);
        int32_t answer = 0;
        if (input) {
            const QvPrPnInputFn f = upper1 == 'H' ? run.block.IH : upper1 == 'L' ? run.block.IL : run.block.IZ;
            answer = f(&run.block, first);
        } else {
            const QvPrPnOutputFn f = upper1 == 'H' ? run.block.OH : upper1 == 'L' ? run.block.OL : run.block.OX;
            int32_t failed = 0;
            answer = f(&run.block, first, net.c_str(), &failed);
            // A mismatch on an output is a test result, not an error: recordFailure answers 0 and
            // the remaining pins are still processed.
            if (answer == 0 && failed)
                answer = recordFailure(run, first, net.c_str());
        }
        if (answer != 0)
            return fail(run);
    }
    // The strobe comes only after the whole list has succeeded, since a failing item returns
    // earlier.
    if (strobe && (input ? run.block.IStrobe(&run.block) : run.block.OStrobe(&run.block)) != 0)
        return fail(run);
    return 0;
}

} // namespace

// Resetting the struct clears the freed pointers, so a second call on the same header frees only
// nulls.
void releaseHeader(DpcInfo &header)
{
    std::free(header.syntaxVersion);
    std::free(header.testerType);
    std::free(header.flyingProbeType);
    header = DpcInfo{};
}

// Answers 0 when the line was used up as header, 2 after an error, and 1 when the file has no
// header. After 1 the line still belongs to the steps, and the caller must not drop it. On success
// context moves to the next expected keyword, or to HeaderComplete.
int readHeaderLine(Run &run, DpcInfo &header, int &context, const char *line, uint32_t lineNumber)
{
    char keyword[32] = {}, value[256] = {}, extra[2] = {};
    switch (context) {
    case ExpectSyntax: {
        const int items = std::sscanf(line, " %31s %255s %1s", keyword, value, extra);
        // A first line that is not SYNTAX_VERSION with one value means a file without header,
        // which is treated as version 1.0 for an in-circuit tester.
        if (items != 2 || strcasecmp(keyword, "SYNTAX_VERSION") != 0) {
            header.syntaxVersion = duplicate("1.0");
            header.testerType = duplicate("IN-CIRCUIT");
            header.versionNumber = 100;
            context = HeaderComplete;
            return 1;
        }
        header.syntaxVersion = duplicate(value);
        unsigned major = 0;
        char minor[3] = {}, rest[2] = {};
        // One or two digits must follow the point: "1" gives one item and "1.234" three, and both
        // are rejected.
        if (std::sscanf(value, "%u.%2[1234567890]%1s", &major, minor, rest) != 2) {
            reportError(&run, 1, " Error #DH02 : invalid DPC syntax version '%s' on line %u of DPC file", value,
                        lineNumber);
            return 2;
        }
        // The first minor digit counts as tens: "1.2" gives 100 + 20 = 120, "1.25" gives 125 and
        // "1.05" gives 105.
        header.versionNumber = 100 * major + 10 * uint32_t(minor[0] - '0') + (minor[1] ? uint32_t(minor[1] - '0') : 0);
        context = ExpectTesterType;
        return 0;
    }
    case ExpectTesterType:
    case ExpectProbeType: {
        const char *expected = context == ExpectTesterType ? "PARALLEL_PIN_TESTER_TYPE" : "FLYING_PROBE_TYPE";
        if (std::sscanf(line, " %31s %255s %1s", keyword, value, extra) != 2 || strcasecmp(keyword, expected) != 0) {
            reportError(&run, 1, " Error #DH%02d : expected keyword '%s' on line %u of DPC file",
                        context == ExpectTesterType ? 6 : 8, expected, lineNumber);
            return 2;
        }
        if (context == ExpectTesterType) {
            header.testerType = duplicate(value);
            // An in-circuit tester has no probe lines, so its header ends here; for other types
            // the probe type and then the probe count must follow.
            context = strcasecmp(value, "IN-CIRCUIT") == 0 ? HeaderComplete : ExpectProbeType;
        } else {
            header.flyingProbeType = duplicate(value);
            context = ExpectProbeCount;
        }
        return 0;
    }
    case ExpectProbeCount: {
        unsigned count = 0;
        if (std::sscanf(line, " %31s %u %1s", keyword, &count, extra) != 2
            || strcasecmp(keyword, "FLYING_PROBE_COUNT") != 0) {
            reportError(&run, 1, " Error #DH09 : expected keyword '%s' on line %u of DPC file", "FLYING_PROBE_COUNT",
                        lineNumber);
            return 2;
        }
        header.flyingProbeCount = count;
        context = HeaderComplete;
        return 0;
    }
    default:
        reportError(&run, 1, " Error #DH10 : internal error, unknown context %d at line %u of DPC file", context,
                    lineNumber);
        return 2;
    }
}

// The returned stream owns the descriptor, so fclose releases both. Only when fdopen fails must
// the descriptor be closed here.
std::FILE *openInputFile(const char *name, const char *mode)
{
    const int fd = name ? qvp::openInput(name) : -1;
    if (fd < 0)
        return nullptr;
    std::FILE *file = ::fdopen(fd, mode);
    if (!file)
        ::close(fd);
    return file;
}

bool libraryMayRead(const char *name)
{
    struct stat st {};
    // A null name or a file that does not exist counts as readable. Other stat errors fall through
    // to the trial open, which then decides.
    if (!name || (::stat(name, &st) != 0 && (errno == ENOENT || errno == ENOTDIR)))
        return true;
    const int fd = qvp::openInput(name);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Skips blank lines and lines starting with '!', counting them too, so that dpcLine fits the file.
// A line of 1,500 characters arrives as two pieces and moves later line numbers up by one.
bool nextDpcLine(Run &run, char *buffer, size_t size)
{
    while (std::fgets(buffer, int(size), run.dpc)) {
        ++run.block.dpcLine;
        // A longer line is read on as its own pieces; every piece counts as a line.
        const char *p = buffer;
        while (*p && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        if (*p == '\0' || *p == '!')
            continue;
        return true;
    }
    return false;
}

// Writes the result line when a result stream is open and raises the fail flags for the run, the
// step and the vector. It answers 0 so that testing goes on; only a null name gives 2.
int32_t recordFailure(Run &run, const char *pin, const char *second)
{
    if (!pin || !second)
        return 2;
    if (run.result)
        std::fprintf(run.result, "VECTOR %4d  PAR %s %s\n", int32_t(run.block.dpcStep), second, pin);
    run.failRun = run.failStep = run.failVector = true;
    return 0;
}

// Runs the lines of the step whose label was read last. The call ends at a label with another
// number, at REWIND, at the end of the file or on an error. labelPending is true only after such a
// label.
int32_t executeDpcStep(Run &run)
{
    char line[LineSize];
    // Kept apart because dpcStep is overwritten by the next label read, and the two are then
    // compared.
    const uint32_t executing = run.block.dpcStep;
    run.failStep = false;
    run.labelPending = false;
    // feof turns true only after a read has hit the end, so one character is read and pushed back
    // to find an end not yet noticed.
    if (std::feof(run.dpc) || (std::ungetc(std::fgetc(run.dpc), run.dpc) == EOF)) {
        reportError(&run, 1,
                    " Error #PC01 : unexpected end of DPC file, BSX / DPC file step count mismatch in step %u and "
                    "vector %d",
                    run.executedSteps + 1, int32_t(run.block.dpcStep));
        return fail(run);
    }
    while (nextDpcLine(run, line, sizeof line)) {
        const uint32_t lineNumber = run.block.dpcLine;
        if (run.headerContext != ReadingSteps && run.headerContext != HeaderComplete) {
            const int header = readHeaderLine(run, run.header, run.headerContext, line, lineNumber);
            if (header == 2)
                return fail(run);
            // With answer 1 the line is not a header line, so it goes on to be handled as a step
            // line below.
            if (header == 0)
                continue;
        }
        // Reached with the first line after the header, or with the first line of a file without
        // one. Moving to ReadingSteps first makes the optional header checks run once per Run.
        if (run.headerContext == HeaderComplete) {
            run.headerContext = ReadingSteps;
            if ((run.block.CheckDpcHeader && run.block.CheckDpcHeader(&run.block, &run.header) != 0)
                || (run.block.CheckBsxHeader && run.block.CheckBsxHeader(&run.block, 0, run.bsxInfo, 0) != 0))
                return fail(run);
        }
        int number = 0;
        char mark = 0, rest[2] = {};
        // "12:" gives two items. "12" alone does too, with the newline as mark, and is reported as
        // an unexpected code. Text after the colon makes three, so the line is not taken as a
        // label.
        if (std::sscanf(line, " %d%c%1s ", &number, &mark, rest) == 2) {
            if (mark != ':') {
                unexpected(run, 12, mark, ":");
                return fail(run);
            }
            run.block.dpcStep = uint32_t(number);
            // A repeated label of the running step does not end it.
            if (uint32_t(number) == executing)
                continue;
            // The label is already consumed, so the next call starts with the lines below it.
            run.labelPending = true;
            return 0;
        }
        char keyword[19] = {}, text[256] = {}, closing[2] = {}, extra[2] = {};
        // END_VECTOR is known from syntax version 1.20 on. In an older file the line reaches
        // pinCommand and ends in #PC17.
        if (run.header.versionNumber >= 120 && std::sscanf(line, " %10s %d%1s ", keyword, &number, rest) == 2
            && std::strcmp(keyword, "END_VECTOR") == 0) {
            const bool stepMode = run.becFlags & (BecFlag_SingleStep | BecFlag_StepOnError);
            if (stepMode && run.cmd && run.cmd->message && run.cmd->action) {
                // A failing scan at this stop counts as well as a failing pin of this vector.
                const bool failed = run.failVector || (run.test && run.test->failTaps);
                // 32 means stop and wait, 64 means carry on. With step-on-error alone, a vector
                // without failure gives 64; if single step is also set, it gives 32.
                const int32_t value =
                    (run.becFlags & BecFlag_StepOnError) && !(run.becFlags & BecFlag_SingleStep) && !failed ? 64 : 32;
                char message[64];
                std::snprintf(message, sizeof message, "Executed vector: %d", number);
                if (run.cmd->level >= 0) {
                    EngineMessage m{EngineMessage_Progress, 0, value, message, 0};
                    run.cmd->message(run.cmd->messageUserData, &m);
                }
                if (value == 32 && waitForAction(&run) == 2) {
                    reportError(&run, 1, "Stop on user request on line %u of DPC file", lineNumber);
                    run.stop = true;
                    return fail(run);
                }
            }
            // Cleared in every mode, so a failure is counted for its own vector only.
            run.failVector = false;
            continue;
        }
        // Only the step number is reset here; the stream is not moved.
        if (std::sscanf(line, " %10s %1s ", keyword, rest) == 1 && std::strcmp(keyword, "REWIND") == 0) {
            run.block.dpcStep = 0;
            return 0;
        }
        // Blanks after the opening quote are dropped, while those before the closing quote stay in
        // text. An empty pair of quotes does not match and goes on to pinCommand.
        if (std::sscanf(line, "%18s \" %255[^\"] %1s %1s", keyword, text, closing, extra) == 3
            && std::strcmp(keyword, "SET_PROBE_POSITION") == 0) {
            if (closing[0] != '"') {
                unexpected(run, 15, closing[0], "\"");
                return fail(run);
            }
            if (run.block.SetProbePosition(&run.block, text) != 0)
                return fail(run);
            continue;
        }
        // pinCommand has already set run.error through fail, so its failure is only passed on.
        if (pinCommand(run, line) != 0)
            return 2;
    }
    // The end of the file closes the last step normally; a further call would report #PC01.
    return 0;
}

} // namespace wendrak


extern "C" WENDRAK_API int32_t Wendrak5820_GetDpcInfo(const char *dpcFile, DpcInfo **info)
{
    using namespace wendrak;
    // Needed first, because reportErrorV drops a new error while an older one is still kept.
    resetLastError();
    if (!dpcFile) {
        reportError(nullptr, 1, " Error #GD01 : invalid DPC filename");
        return 2;
    }
    if (!info) {
        reportError(nullptr, 1, " Error #GD02 : invalid DpcInfo parameter");
        return 2;
    }
    // The local Run closes the file on every return path, but the separate header must be released
    // by hand on errors.
    Run run;
    run.dpc = openInputFile(dpcFile, "r");
    if (!run.dpc) {
        reportError(nullptr, 1, " Error #GD03 : opening file '%s' failed", dpcFile);
        return 2;
    }
    DpcInfo header{};
    int context = ExpectSyntax;
    char line[LineSize];
    while (context != HeaderComplete && nextDpcLine(run, line, sizeof line)) {
        const int answer = readHeaderLine(run, header, context, line, run.block.dpcLine);
        if (answer == 2) {
            releaseHeader(header);
            return 2;
        }
        if (answer == 1)
            break;
    }
    // The plain copy below hands the header's strings to the record, so header must not be
    // released after it. calloc matches the free in Wendrak5820_FreeDpcInfo.
    auto *record = static_cast<DpcInfo *>(std::calloc(1, sizeof(DpcInfo)));
    if (!record) {
        releaseHeader(header);
        reportError(nullptr, 1, " Error #GD04 : memory allocation of %d bytes failed", int(sizeof(DpcInfo)));
        return 2;
    }
    *record = header;
    dpcInfoList().add(record);
    *info = record;
    return 0;
}

extern "C" WENDRAK_API int32_t Wendrak5820_FreeDpcInfo(DpcInfo *info)
{
    using namespace wendrak;
    // A pointer the list does not remove is left untouched, and the answer is still 0. The strings
    // go first, because releaseHeader writes to the record.
    if (dpcInfoList().remove(info)) {
        releaseHeader(*info);
        std::free(info);
    }
    return 0;
}
