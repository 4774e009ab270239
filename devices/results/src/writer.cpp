// The error file as the decoder writes it: header with the ERRORS placeholder, error lines,
// END_ERRORS with the count written back over the placeholder, and the register result lines
// of the measurement block. Every operation does nothing and succeeds when no file is open
// (incremental decoding writes none).
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "decoder.h"

#include <qvplatform/recordname.h>

namespace korvid {

namespace {

#if defined(QV_FAMILY_5820)
constexpr const char* kVersionLine = "! korvid5820 result decoder 1.0";
#else
constexpr const char* kVersionLine = "! korvid58x2 result decoder 1.0";
#endif

// The error line of a run that the controller's watchdog stopped (readers take the text after
// the "!" as a comment).
constexpr const char* kWatchdogLine =
    "WATCHDOG ! the run was stopped by the controller watchdog: the results are incomplete";

// Reports a failed file operation with the message that belongs to it; 0 for success and for
// a file that is not open.
int check(DecodeRun& run, ErrorFileStatus status)
{
    const std::string& name = run.errorFile.name();
    int error = run.errorFile.lastError();
    switch (status) {
    // A closed file counts as success, which lets callers write without asking whether the run has
    // an error file.
    case ErrorFileStatus::Ok:
    case ErrorFileStatus::NotOpen:
        return 0;
    case ErrorFileStatus::OpenFailed:
        return reportError(kMsgOpenErr, name);
    case ErrorFileStatus::WriteFailed:
        return reportError(kMsgWriteError);
    case ErrorFileStatus::TellFailed:
        return reportSystemError(error, "ftell error in error file " + name + " :");
    case ErrorFileStatus::FlushFailed:
        return reportSystemError(error, " System Error flushing error file " + name + ":");
    case ErrorFileStatus::SeekFailed:
        return reportSystemError(error, "fseek error in error file " + name + " :");
    case ErrorFileStatus::CloseFailed:
        return reportSystemError(error, " System Error closing error file " + name + " :");
    }
    // Reached only by a status that has no case above, and counted as a failure.
    return 1;
}

// Declared separately because GCC does not take the attribute in this place on a definition. It
// makes the compiler check the arguments against the format.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats into the stack buffer first; a text of 512 characters or more is formatted a second time
// into a string of the length just measured. A formatting error gives an empty string.
std::string format(const char* fmt, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    if (n < 0)
        return std::string();
    if (static_cast<std::size_t>(n) < sizeof buffer)
        return std::string(buffer, static_cast<std::size_t>(n));
    std::string text(static_cast<std::size_t>(n), '\0');
    // The first pass used up the argument list, so it has to be started again. The size of one
    // more than the string lets the final zero fall on the string's own terminator.
    va_start(args, fmt);
    std::vsnprintf(text.data(), text.size() + 1, fmt, args);
    va_end(args);
    return text;
}

int writeLine(DecodeRun& run, const std::string& text)
{
    return check(run, run.errorFile.writeLine(text));
}

bool partial(const DecodeRun& run)
{
    return run.partial != PartialMode::Off || (run.flagWords & kFlagPartial);
}

} // namespace

// Starts a new error file and resets the state that writeSvfBit and finishErrorFile share: no tap
// and no vector yet, and no row begun. It must run before the other writers, and it records in
// errorsPosition where the count will go.
int writeErrorHeader(DecodeRun& run)
{
    run.errorCount = 0;
    run.svfRowCount = 0;
    run.lastSvfTap = -1;
    run.lastSvfVectorSet = false;
    if (run.errorFile.create(run.errName) != ErrorFileStatus::Ok)
        return reportError(kMsgOpenErr, run.errName);

    std::string flags = "FLAGS ";
    if (run.flagWords & kFlagTestFailed)
        flags += "+TEST_FAILED ";
    if (run.flagWords & kFlagRppErrors)
        flags += "+RPP_ERRORS ";
    if (run.flagWords & kFlagFptErrors)
        flags += "+FPT_ERRORS ";
    if (run.flagWords & kFlagMultidErrors)
        flags += "+MULTID_ERRORS ";
    if (run.flagWords & kFlagNoInfra)
        flags += "+NO_INFRA ";
    if (run.flagWords & kFlagNoTrst)
        flags += "+NO_TRST ";
    if (partial(run))
        flags += "+PARTIAL ";

    std::string text;
    text += kVersionLine;
    text += "\n! " + flags + "\n";
    text += "SYNTAX_VERSION 1.3\n";
    text += "DESIGN  " + run.designName + "\n";
    text += "TEST    " + run.testName + " " + (run.noFlag ? "NO_FLAG" : " ") + " " +
            (partial(run) ? " ! partial results" : " ") + "\n";
    text += "\nINPUT_FILES\n";
    // An SVF test names its one source file. Other tests list their three lines only when the
    // description had them; otherwise the block stays empty.
    if (run.kind == TestKind::Svf || run.kind == TestKind::SvfExt) {
        text += "SVF_FILE " + qvp::quotedName(run.svfName) + "\n";
    } else if (run.inputFilesPresent) {
        text += "GEN_FILE " + run.genLine + "\n";
        text += "SENTHIK_FILE " + run.senthikLine + "\n";
        text += "CNN_FILE " + run.cnnLine + "\n";
    }
    text += "END_INPUT_FILES\n\n";
    if (check(run, run.errorFile.write(text)))
        return 1;
    // The 0 stands when no error is found, since finishErrorFile rewrites only a count other than
    // 0. The 24 blanks leave room for the longest count: "ERRORS 2147483647" and a line end take
    // 18 of the 33 characters reserved.
    return check(run, run.errorFile.placeholder("ERRORS 0" + std::string(24, ' ') + "\n", run.errorsPosition));
}

int writeVectorCellLine(DecodeRun& run, uint32_t vector, const BrcCell& cell)
{
    if (!run.errorFile.isOpen())
        return 0;
    // A second number of 0 means that the cell has none, and the column is left out. The widths
    // are minimums: a longer name shifts the columns and is not cut.
    if (cell.second != 0)
        return writeLine(run, format("VECTOR %3" PRIu32 "    TAP%1d  %-8s  %3d  %3d", vector, cell.tap, cell.name,
                                     cell.number, cell.second));
    return writeLine(run, format("VECTOR %3" PRIu32 "    TAP%1d  %-8s  %3d", vector, cell.tap, cell.name, cell.number));
}

int writeVectorParLine(DecodeRun& run, uint32_t vector, const char* pinName, int64_t value)
{
    if (!run.errorFile.isOpen())
        return 0;
    // A null name becomes empty text, because passing null to %s is undefined.
    return writeLine(run, format("VECTOR %3" PRIu32 "    PAR   %s      %3" PRId64, vector, pinName ? pinName : "",
                                 value));
}

int writeRawLine(DecodeRun& run, const std::string& text)
{
    return writeLine(run, text);
}

// The number follows the prefix directly, so TrstTap with number 1 and offset 0 gives "TRST
// TAP1 0". A kind without a prefix writes nothing and succeeds.
int writeInfraLine(DecodeRun& run, InfraStatement kind, int32_t number, int64_t bitOffset)
{
    const char* prefix = nullptr;
    switch (kind) {
    case InfraStatement::CaptureTap: prefix = "CAPTURE  TAP"; break;
    case InfraStatement::CaptureInf: prefix = "CAPTURE  INF"; break;
    case InfraStatement::IdentTap: prefix = "IDENT    TAP"; break;
    case InfraStatement::IdentInf: prefix = "IDENT    INF"; break;
    case InfraStatement::TrstTap: prefix = "TRST     TAP"; break;
    case InfraStatement::TrstInf: prefix = "TRST     INF"; break;
    case InfraStatement::IrInf: prefix = "IR  INF"; break;
    case InfraStatement::DrInf: prefix = "DR  INF"; break;
    case InfraStatement::TdioInf: prefix = "TDIO  INF"; break;
    case InfraStatement::FlagInf: prefix = "FLAG  TAP"; break;
    default: return 0;
    }
    if (!run.errorFile.isOpen())
        return 0;
    return writeLine(run, format("%s%d %" PRId64, prefix, number, bitOffset));
}

// Writes one bit number, preceded by a TAP heading when the tap changes and an SVF_LINE heading
// when the vector changes. Each change of vector takes the next number from the SVQ file, whatever
// the vector's index, so the bits of one vector have to arrive together and the vectors in the
// order of that file.
int writeSvfBit(DecodeRun& run, uint32_t vector, const BrcCell& cell)
{
    // Leaves before the SVQ file is opened or read, so a run without an error file does not need
    // one.
    if (!run.errorFile.isOpen())
        return 0;
    if (cell.tap != run.lastSvfTap) {
        // A count above 0 means that the last row has no line end yet; the heading supplies it.
        if (writeLine(run, format("%sTAP%d", run.svfRowCount > 0 ? "\n" : "", cell.tap)))
            return 1;
        run.lastSvfTap = cell.tap;
        run.svfRowCount = 0;
    }
    if (!run.lastSvfVectorSet || vector != run.lastSvfVector) {
        if (!run.svq.isOpen() && !run.svq.open(run.svqName))
            return reportError(kMsgOpenSvq, run.svqName);
        std::string word;
        uint32_t line = 0;
        if (run.svq.readWord(word) != ReadResult::Ok || !parseUint32(word, line))
            return reportError(kMsgReadSvq, run.svqName);
        if (writeLine(run, format("%sSVF_LINE %" PRIu32, run.svfRowCount > 0 ? "\n" : "", line)))
            return 1;
        run.lastSvfVector = vector;
        run.lastSvfVectorSet = true;
        run.svfRowCount = 0;
    }
    // The tenth number ends its row with a line feed and sets the count back to 0, the others are
    // followed by a tab. Twelve bits give a row of ten and an open row of two, with the count at
    // 2.
    bool rowFull = ++run.svfRowCount == 10;
    if (rowFull)
        run.svfRowCount = 0;
    return check(run, run.errorFile.write(format("%d%c", cell.number, rowFull ? '\n' : '\t')));
}

// Writes a register's bits with its verdict, broken into rows when there are 80 or more. kindWord
// and name must not be null.
void writeRegisterResult(DecodeRun& run, const char* kindWord, int32_t tap, const char* name, const std::string& bits,
                         bool pass)
{
    if (!run.errorFile.isOpen())
        return;
    if (pass && run.watchdogStop) {
        // A stopped run leaves the result memory unwritten where it did not get to, and an unwritten
        // register reads as a pass: no PASS for what the run may not have measured (a FAIL is
        // bits the controller did write).
        run.errorFile.write(format("! %s TAP%d %s no result: the run was stopped by the controller watchdog\n", kindWord,
                                   tap, name));
        return;
    }
    std::string text = format("%s TAP%d %s (", kindWord, tap, name);
    if (bits.size() < 80) {
        text += bits;
    } else {
        text.reserve(text.size() + bits.size() + bits.size() / 80 + 16);
        // The 8 covers the blanks, "TAP", a one-digit tap and the bracket. "IDREG TAP1 U1 (" is 5
        // + 2 + 8 = 15 columns, so the first row takes 65 bits and the later rows 80.
        std::size_t column = std::string(kindWord).size() + std::string(name).size() + 8;
        for (std::size_t i = 0; i < bits.size(); ++i) {
            text += bits[i];
            // No break follows the last bit, so the closing bracket and the verdict stay on its
            // row.
            if (++column >= 80 && i + 1 < bits.size()) {
                text += '\n';
                column = 0;
            }
        }
    }
    text += pass ? ") PASS\n" : ") FAIL\n";
    run.errorFile.write(text); // a register line reports no failure
}

// Ends the error list in a fixed order: the watchdog line, END_ERRORS, a flush, then the count. It
// is meant for one call per file, since each call writes another END_ERRORS. The first failure
// does not stop the flush, and it stays in the return value.
int finishErrorFile(DecodeRun& run, int32_t count)
{
    if (!run.errorFile.isOpen())
        return 0;
    int rc = 0;
    if (run.watchdogStop) {
        // The stop is an error of its own, after the failures decoded from the results there are.
        rc = check(run, run.errorFile.write(std::string(run.svfRowCount > 0 ? "\n" : "") + kWatchdogLine + "\n"));
        run.svfRowCount = 0;
        // Raised in both places: count goes into the file, run.errorCount stays with the run.
        ++count;
        ++run.errorCount;
    }
    if (!rc)
        rc = check(run, run.errorFile.write(run.svfRowCount > 0 ? "\nEND_ERRORS\n" : "END_ERRORS\n"));
    run.svfRowCount = 0;
    if (check(run, run.errorFile.flush()))
        rc = 1;
    // Position 0 means that no placeholder was recorded. The new text is shorter than the old:
    // "ERRORS 6" and its line end replace 9 of 33 characters, and the 23 blanks left over with the
    // old line end form a blank line below it.
    if (run.errorsPosition > 0 && count != 0 &&
        check(run, run.errorFile.rewriteAt(run.errorsPosition, format("ERRORS %d\n", count))))
        rc = 1;
    return rc;
}

int closeErrorFile(DecodeRun& run)
{
    return check(run, run.errorFile.close());
}

} // namespace korvid
