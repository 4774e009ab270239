// The error file of an SVF run: header with STATUS and ERRORS placeholders, one entry per failing
// scan or PIO statement, and the completion that fills the placeholders in.
#include "svfrun.h"

#include <qvplatform/recordname.h>

#include <cstdio>
#include <string>

namespace svf {

namespace {

// Serves the scan error writers, which return nothing: the flag in run is what tells of the
// failure after they are done.
void writeFailed(Run &run)
{
    svfError(run.ctx, "Error: Unable to write file '%s'", run.errorName.c_str());
    run.errorWriteFailed = true;
}

// Calls each(bit) for every bit set in the difference words, the lowest bit first.
template <class Each>
void forEachSetBit(const uint16_t *diff, size_t words, Each &&each)
{
    // d & (d - 1) clears the lowest set bit, so each round handles one bit: diff[1] = 0x0005 gives
    // 16 and then 18.
    for (size_t k = 0; k < words; ++k)
        for (uint16_t d = diff[k]; d; d = static_cast<uint16_t>(d & (d - 1)))
            each(k * 16 + static_cast<size_t>(__builtin_ctz(d)));
}

} // namespace

// Each print runs only while those before it succeeded. The two positions are taken right behind
// their keywords, so that finishSvfErrorFile() can write over the blanks there. On failure the
// file is discarded and run.err is left closed.
int createSvfErrorFile(Run &run)
{
    ErrFile &f = run.err;
    if (!f.create(run.errorName)) {
        svfError(run.ctx, "Error: Unable to open file '%s'", run.errorName.c_str());
        return kFileError;
    }
    const bool s12 = (run.flags & SVF_FLAG_ERROR_FILE_S12) != 0;
    bool ok = f.print("%s\n", s12 ? "SYNTAX_VERSION   S1.2" : "SYNTAX_VERSION   1.3") &&
              f.print("DESIGN           svf\n") && f.print("TEST             SVF\n") && f.print("\n") &&
              f.print("INPUT_FILES\n") && f.print("    SVF_FILE    %s\n", qvp::quotedName(run.svfName).c_str()) &&
              f.print("END_INPUT_FILES\n") && f.print("\n") && f.print("STATUS    ");
    run.statusPos = ok ? f.position() : -1;
    // Four blanks, the length of both PASS and FAIL.
    ok = ok && run.statusPos >= 0 && f.print("    \n") && f.print("\n") && f.print("ERRORS    ");
    run.errorsPos = ok ? f.position() : -1;
    // 32 blanks leave room for any 64-bit count in decimal, at most 20 characters, so the number
    // cannot run into the line end.
    ok = ok && run.errorsPos >= 0 && f.print("%32s\n", "");
    if (!ok) {
        svfError(run.ctx, "Error: Unable to write file '%s'", run.errorName.c_str());
        f.discard();
        return kWriteError;
    }
    return 0;
}

// Counts each failing bit even with no file open, so errorCount also holds for runs without one.
// Offsets collect in row and go out ten to a line: 23 failing bits give two full lines from the
// lambda and one of three from the code after it.
void writeSvfScanErrors(Run &run, const uint16_t *diff, size_t words)
{
    ErrFile &f = run.err;
    const bool open = f.isOpen();
    bool ok = true;
    if (open)
        ok = f.print("TAP%d\n", static_cast<int>(run.boardTap)) && f.print("SVF_LINE %ld\n", run.statementLine) &&
             f.print("\n");
    unsigned long row[10];
    int n = 0;
    forEachSetBit(diff, words, [&](size_t bit) {
        ++run.errorCount;
        if (!open)
            return;
        row[n++] = static_cast<unsigned long>(bit);
        if (n == 10) {
            ok = ok && f.print("%9lu %9lu %9lu %9lu %9lu %9lu %9lu %9lu %9lu %9lu\n", row[0], row[1], row[2], row[3],
                               row[4], row[5], row[6], row[7], row[8], row[9]);
            n = 0;
        }
    });
    if (open && n > 0) {
        for (int i = 0; i < n; ++i)
            ok = ok && f.print("%9lu ", row[i]);
        ok = ok && f.print("\n");
    }
    if (open && !ok)
        writeFailed(run);
}

// Writes one self-contained line per failing bit. After a failed print the && stops further
// output, while the counting goes on.
void writeSvfScanErrorsS12(Run &run, const uint16_t *diff, size_t words)
{
    ErrFile &f = run.err;
    const bool open = f.isOpen();
    bool ok = true;
    forEachSetBit(diff, words, [&](size_t bit) {
        ++run.errorCount;
        if (open)
            ok = ok && f.print("TAP%d CMD_ID %d PIN TDO BIT_OFFSET %d LOOP_CNT 0\n", static_cast<int>(run.boardTap),
                               static_cast<int>(run.statementCounter - 1), static_cast<int>(bit));
    });
    if (open && !ok)
        writeFailed(run);
}

// Takes column numbers from 1 in increasing order, as readPio() sorts them. Failing pins are no
// error here: the answer is 0 unless writing fails.
int writeSvfPioErrors(Run &run, const std::vector<int> &failedColumns)
{
    run.errorCount += static_cast<long>(failedColumns.size());
    ErrFile &f = run.err;
    if (!f.isOpen())
        return 0;
    bool ok = true;
    if (run.flags & SVF_FLAG_ERROR_FILE_S12) {
        for (int column : failedColumns) {
            // From column number to pin takes two steps: run.columns gives the index into
            // run.mapping.
            const PioPin &pin = run.mapping[static_cast<size_t>(run.columns[static_cast<size_t>(column - 1)])];
            ok = ok && f.print("PAR CMD_ID %d PIN %s BIT_OFFSET 0 LOOP_CNT 0\n",
                               static_cast<int>(run.statementCounter - 1), pin.name.c_str());
        }
    } else {
        ok = f.print("PAR\n") && f.print("SVF_LINE %ld\n", run.statementLine);
        const int columns = static_cast<int>(run.columns.size());
        int n = 0;
        // Column count less column number, in increasing order: the columns from last to first.
        for (auto it = failedColumns.rbegin(); it != failedColumns.rend(); ++it) {
            if (n == 10) {
                ok = ok && f.print("\n");
                n = 0;
            }
            // With 8 columns, failures in columns 2 and 5 print as 3 and then 6, and the last
            // column prints as 0.
            ok = ok && f.print("%9d", columns - *it);
            ++n;
        }
        ok = ok && f.print("\n");
    }
    if (!ok) {
        svfError(run.ctx, "Error: Unable to write file '%s'", run.errorName.c_str());
        run.errorWriteFailed = true;
        return kWriteError;
    }
    return 0;
}

// Needs the file open and both positions as createSvfErrorFile() noted them.
int finishSvfErrorFile(Run &run)
{
    ErrFile &f = run.err;
    char count[40];
    std::snprintf(count, sizeof count, "%ld", run.errorCount);
    const bool ok = f.print("END_ERRORS\n") && f.rewriteAt(run.statusPos, run.errorCount != 0 ? "FAIL" : "PASS") &&
                    f.rewriteAt(run.errorsPos, count);
    // Runs even when a write above failed, so that the file does not stay open.
    const bool closed = f.close();
    if (!ok || !closed) {
        svfError(run.ctx, "Error: Unable to write file '%s'", run.errorName.c_str());
        return kWriteError;
    }
    return 0;
}

} // namespace svf
