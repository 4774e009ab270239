// Result decoding: walks the test's sequence over the result memory and turns every set bit
// into an error line; infrastructure records, the identification check, register tests,
// parallel-pin results between the vectors and the sorted output of flying-probe mode.
#include <algorithm>
#include <cstring>
#include <vector>

#include "decoder.h"

namespace korvid {

namespace {

// Passed through kMsgText by decodeSequence when the sequence opens with a flying-probe statement
// but the run is not in flying-probe mode.
const char* const kFpTesterMessage =
    " Error: Unexpected Flying Probe Test definition in .brc file.\n Re-start BRC with correct options (-rfp).";

// Folds just the letters A to Z, so the order does not depend on the locale, and compares bytes as
// unsigned, so bytes of 0x80 and up sort after ASCII. A name that is the start of another sorts
// before it: "tap" against "TAP1" is equal for three characters, then 0 < '1' gives -1.
int asciiCompareNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // Both bytes are equal here, so one test for the terminator ends both strings together.
        if (!ca)
            return 0;
    }
}

// Queues one failure for the sorted output. A parallel-pin entry brings a pin and no cell, a scan
// entry a cell and no pin. The pin name is copied, while the cell is only pointed to, so the cell
// tables must outlive the list.
int appendFpEntry(DecodeRun& run, bool isPar, uint32_t vector, uint32_t value, const char* pin, const BrcCell* cell)
{
    auto* entry = static_cast<FpEntry*>(decoderAlloc(sizeof(FpEntry)));
    if (!entry)
        return reportError(kMsgNoMemory);
    entry->isPar = isPar;
    entry->vector = vector;
    entry->value = value;
    entry->cell = cell;
    // The copy is made before the entry is linked, so running out of memory here leaves the list
    // and its count as they were.
    if (pin) {
        entry->pinName = decoderStrDup(pin);
        if (!entry->pinName) {
            decoderFree(entry);
            return reportError(kMsgNoMemory);
        }
    }
    // Adding at the tail keeps the order of arrival without walking the list. The count must stay
    // equal to the number of linked entries, because writeSortedErrors sizes its array from it.
    if (run.fpTail)
        run.fpTail->next = entry;
    else
        run.fpHead = entry;
    run.fpTail = entry;
    ++run.fpCount;
    return 0;
}

// The step list holds the failing cells of one vector at a time. The array is reused from vector
// to vector, so names of an earlier vector stay in their slots until a new entry overwrites them
// or clearStepNames frees them.
int addStepError(DecodeRun& run, uint32_t vector, const BrcCell& cell)
{
    StepErrorList* list = run.stepList;
    if (!list)
        return reportError(kMsgInternal);
    // The first failure of another vector restarts the list at one entry; further failures of the
    // same vector add to it.
    if (list->vector != vector) {
        list->count = 1;
        list->vector = vector;
    } else {
        ++list->count;
    }
    // The array grows by 1000 entries at a time: with a capacity of 1000, the 1001st failure of a
    // vector raises it to 2000.
    if (!run.stepArray || list->count > list->capacity) {
        std::size_t capacity = run.stepArray ? static_cast<std::size_t>(list->capacity) + 1000 : 1000;
        auto* grown = static_cast<StepError*>(decoderRealloc(run.stepArray, capacity * sizeof(StepError)));
        if (!grown) {
            // The count was raised before the growth, so it is taken back: it must not cover a
            // slot that the array does not have.
            --list->count;
            return reportError(kMsgNoMemory);
        }
        run.stepArray = grown;
        list->entries = grown;
        list->capacity = static_cast<int32_t>(capacity);
    }
    int32_t index = list->count - 1;
    StepError& entry = run.stepArray[index];
    // stepNamesUsed is the highest number of slots that were ever given a name, not the current
    // count. Below it a slot holds an old name to free; at it the slot is new and its name must
    // not be touched. After a vector with 3 failures, a vector with 1 replaces the name in slot 0,
    // and slots 1 and 2 keep theirs.
    if (index < run.stepNamesUsed)
        decoderFree(entry.name);
    else
        run.stepNamesUsed = index + 1;
    entry.tap = cell.tap;
    entry.number = cell.number;
    entry.name = decoderStrDup(cell.name);
    if (!entry.name)
        return reportError(kMsgNoMemory);
    return 0;
}

} // namespace

// Runs to stepNamesUsed and not to the list's count, since slots past the count can still hold
// names of an earlier vector. The array itself stays allocated.
void clearStepNames(DecodeRun& run)
{
    for (int32_t i = 0; run.stepArray && i < run.stepNamesUsed; ++i) {
        decoderFree(run.stepArray[i].name);
        run.stepArray[i].name = nullptr;
    }
    run.stepNamesUsed = 0;
}

// Frees the entries with their copied pin names; the cells belong to the cell tables and are left
// alone. Head, tail and count are reset together, so the list can be filled again.
void freeFpEntries(DecodeRun& run)
{
    FpEntry* entry = run.fpHead;
    while (entry) {
        FpEntry* next = entry->next;
        decoderFree(entry->pinName);
        decoderFree(entry);
        entry = next;
    }
    run.fpHead = run.fpTail = nullptr;
    run.fpCount = 0;
}

// ---- Test, SVF and extended SVF ----------------------------------------------------------------------------

int runTestDecode(DecodeRun& run)
{
    // The parallel-pin file is opened ahead of the EVM check, because that check looks into it for
    // failures when the expected memory is empty.
    if (run.rppOn && !run.rpp.open(run.rppName))
        reportError(kMsgOpenRpp, run.rppName); // the run goes on without parallel-pin results

    // A failed test is decoded against its expected memory. An empty one leaves nothing to decode
    // against: decoding goes off, and without parallel-pin results the error file would hold no
    // failure at all and read as a pass (ERRORS 0) for a test that failed. That is refused before
    // the error file is made, so an earlier one is left as it was.
    int failed = 0;
    if (run.decodeOn) {
        failed = openEvm(run);
        if (!failed && run.evm.size() == 0) {
            run.decodeOn = false;
            run.evm.close();
            // Only parallel-pin failures are left to report: a results file without one (empty,
            // or nothing readable in it) is the same file of no failures.
            if (!run.rpp.isOpen() || !peekRppRecord(run))
                failed = reportError(kMsgEvmEmpty, run.evmName);
        }
        if (failed) {
            run.evm.close();
            return 1;
        }
    }
    failed = writeErrorHeader(run);
    if (!failed && run.decodeOn) {
        failed = openCellTables(run);
        if (!failed)
            failed = openRvm(run);
        if (!failed && run.rvm.size() == 0)
            failed = reportError(kMsgRvmEmpty, run.rvmName);
        // In partial mode the result memory may end early, so the sizes are compared just for a
        // full run; decodeVector then checks where the end falls.
        if (!failed && run.partial == PartialMode::Off && run.rvm.size() != run.evm.size())
            failed = reportError(kMsgSizesDiffer);
        // Parallel-pin failures join the same list as the scan failures of the walk, and the sort
        // afterwards brings the two together by vector.
        if (!failed && run.flyingProbe)
            failed = collectParErrors(run);
        if (!failed)
            failed = decodeSequence(run);
        // Results beyond the walk would be failures that no line reports.
        if (!failed && run.rvm.remaining() != 0)
            failed = reportError(kMsgRvmBeyondBrc, run.rvmName);
        if (!failed && run.flyingProbe)
            failed = writeSortedErrors(run);
    } else if (!failed && run.rpp.isOpen()) {
        if (run.flyingProbe) {
            failed = collectParErrors(run);
            if (!failed)
                failed = writeSortedErrors(run);
        } else {
            // Vector 0 stands for no limit: all the records left are taken.
            failed = writeParLinesUpTo(run, 0);
        }
    }
    run.rpp.close();
    run.evm.close();
    run.rvm.close();
    if (failed) {
        run.errorFile.close(); // left without END_ERRORS
        return 1;
    }
    // The file is closed even when finishing it failed, and either failure makes the run return 1.
    int rc = finishErrorFile(run, run.errorCount);
    if (closeErrorFile(run))
        rc = 1;
    return rc;
}

// Runs the statements in order: a configuration is selected first, an access is looked up in it,
// and its vectors are then read from the result memory. The selected configuration stays in force
// until the next Config statement.
int decodeSequence(DecodeRun& run)
{
    SequenceStatement statement;
    if (readSequenceStatement(run, statement))
        return 1;
    // The flying-probe statement is checked in first place only; one further on falls to the
    // default case below and has no effect.
    if (statement.kind == SeqStatement::FpTester) {
        if (!run.flyingProbe)
            return reportError(kMsgText, kFpTesterMessage);
        if (readSequenceStatement(run, statement))
            return 1;
    }
    while (statement.kind != SeqStatement::End) {
        switch (statement.kind) {
        case SeqStatement::Config: {
            BrcConfiguration* config = run.configurations;
            // If no configuration has the name, the search ends on null and the run is refused.
            while (config && statement.text != config->name)
                config = config->next;
            if (!config)
                return reportError(kMsgUnexpectedConfig);
            run.currentConfig = config;
            break;
        }
        case SeqStatement::Access: {
            if (!run.currentConfig)
                return reportError(kMsgInternal);
            // An access is known by one character, the first of the statement's text; the first
            // access of the configuration with that id is taken.
            BrcAccess* access = nullptr;
            for (int32_t a = 0; a < run.currentConfig->accessCount && !access; ++a)
                if (run.currentConfig->accesses[a].id == statement.text[0])
                    access = &run.currentConfig->accesses[a];
            if (!access)
                return reportError(kMsgUnexpectedAccess);
            run.currentAccess = access;
            if (decodeAccessVectors(run, statement.count))
                return 1;
            break;
        }
        // Vectors are counted up before use, so the next vector after a reset is number 1.
        case SeqStatement::ResetVector:
            run.vectorCounter = 0;
            break;
        default:
            break;
        }
        // The results have run out at a vector boundary, which partial mode accepts, so the rest
        // of the sequence is not read.
        if (run.partial == PartialMode::Reached)
            return 0;
        if (readSequenceStatement(run, statement))
            return 1;
    }
    return 0;
}

// Decodes the next `count` vectors of the current access. Numbering goes on from the run's
// counter: at 10, a count of 3 gives vectors 11, 12 and 13.
int decodeAccessVectors(DecodeRun& run, uint32_t count)
{
    const BrcAccess& access = *run.currentAccess;
    if (access.cellCount == 0) {
        // Nothing is read for these vectors: only the last one matters for the parallel-pin
        // results and the step list, so a huge count costs nothing.
        uint32_t last = run.vectorCounter + count;
        run.vectorCounter = last;
        // A last vector of 0 must not be passed on, since writeParLinesUpTo reads 0 as no limit
        // and would write the records of later vectors too early.
        if (last != 0 && run.rpp.isOpen() && !run.flyingProbe && writeParLinesUpTo(run, last))
            return 1;
        // These vectors have no cells and so no failing ones: the step list is left empty and
        // marked with the last of them.
        if (run.stepMode && run.stepList && run.stepList->vector != last) {
            run.stepList->count = 0;
            run.stepList->vector = last;
        }
        return 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t vector = ++run.vectorCounter;
        if (decodeVector(run, vector, access.cellCount))
            return 1;
        // Comes after the vector's own cells, so in the error file its parallel-pin lines follow
        // its cell lines, as compareErrors orders them in flying-probe mode.
        if (run.rpp.isOpen() && !run.flyingProbe && writeParLinesUpTo(run, vector))
            return 1;
        if (run.partial == PartialMode::Reached)
            return 0;
        // addStepError marks the list with the vector it adds to, so a different number here means
        // that this vector had no failure and the list must be emptied. Partial mode has returned
        // by now if the vector was not in the results, which leaves the list on the last vector
        // read.
        if (run.stepMode && run.stepList && run.stepList->vector != vector) {
            run.stepList->count = 0;
            run.stepList->vector = vector;
        }
    }
    return 0;
}

// A set bit in the result memory is a failing cell. Each vector starts on a byte boundary with its
// lowest bit first: 10 bits take 2 bytes, and bit 9 is bit 1 of the second byte.
int decodeVector(DecodeRun& run, uint32_t vector, int32_t bits)
{
    const BrcCell* cursor = run.currentAccess->order;
    int32_t previous = -1;
    // The sum is made in 64 bits, as adding 7 to a bit count near the 32-bit limit would overflow.
    int32_t bytes = static_cast<int32_t>((static_cast<int64_t>(bits) + 7) / 8);
    for (int32_t j = 0; j < bytes; ++j) {
        std::uint8_t byte = 0;
        ReadResult result = run.rvm.readByte(byte);
        if (result == ReadResult::End) {
            // An end before the first byte of a vector is a proper stop in partial mode. An end
            // inside a vector is an error in any mode.
            if (run.partial != PartialMode::Off && j == 0) {
                run.partial = PartialMode::Reached;
                return 0;
            }
            return reportError(kMsgRvmEnd, run.rvmName);
        }
        if (result == ReadResult::Failed)
            return reportError(kMsgReadRvm, run.rvmName);
        // The expected memory is read in step with the results, byte for byte, and its value is
        // not compared. This finds an EVM that ends too soon, which in partial mode no earlier
        // size check has ruled out.
        if (run.evm.opened()) {
            std::uint8_t expected;
            result = run.evm.readByte(expected);
            if (result == ReadResult::End)
                return reportError(kMsgEvmEnd, run.evmName);
            if (result == ReadResult::Failed)
                return reportError(kMsgReadEvm, run.evmName);
        }
        for (int k = 0; k < 8 && byte; ++k) {
            if (!(byte & (1u << k)))
                continue;
            int32_t bit = j * 8 + k;
            // The bits past the vector's length fill up its last byte and belong to no cell.
            if (bit >= bits)
                break;
            if (reportFailingBit(run, vector, bit, cursor, previous))
                return 1;
        }
    }
    return 0;
}

// Finds the cell of a failing bit by walking on from the cell of the bit before it, so the bits of
// a vector must come in rising order and share one cursor. For failing bits 2 and 5, the first
// call goes 2 cells from the start of the order, the second 3 more.
int reportFailingBit(DecodeRun& run, uint32_t vector, int32_t bit, const BrcCell*& cursor, int32_t& previous)
{
    int32_t steps = previous < 0 ? bit : bit - previous;
    previous = bit;
    for (int32_t s = 0; s < steps && cursor; ++s)
        cursor = cursor->next;
    // The access states more cells than its order holds.
    if (!cursor)
        return reportError(kMsgNoMoreCells);
    const BrcCell& cell = *cursor;
    // In step mode the failure goes to the step list: no line is written for it and errorCount is
    // not raised.
    if (run.stepMode)
        return addStepError(run, vector, cell);
    // Lines wait for the sort, but the failure is counted now; writeSortedErrors takes duplicates
    // off again.
    if (run.flyingProbe) {
        if (appendFpEntry(run, false, vector, 0, nullptr, &cell))
            return 1;
        ++run.errorCount;
        return 0;
    }
    if (run.kind == TestKind::SvfExt) {
        if (writeSvfBit(run, vector, cell))
            return 1;
    } else if (writeVectorCellLine(run, vector, cell)) {
        return 1;
    }
    ++run.errorCount;
    return 0;
}

// ---- Parallel-pin results ------------------------------------------------------------------------------------

int writeParLinesUpTo(DecodeRun& run, uint32_t vector)
{
    // For the other test kinds the records are still read, but they give no line and no count.
    const bool write = run.kind == TestKind::Test;
    auto emit = [&](int64_t recordVector, int32_t value, const std::string& pin) {
        if (!write)
            return 0;
        if (writeVectorParLine(run, static_cast<uint32_t>(recordVector), pin.c_str(), value))
            return 1;
        ++run.errorCount;
        return 0;
    };
    RppRecord record;
    // A record held back by an earlier call or by peekRppRecord comes before what is still in the
    // file. If it lies past this vector too, nothing is read.
    if (run.pendingRpp) {
        if (vector != 0 && run.pendingVector > vector)
            return 0;
        run.pendingRpp = false;
        if (emit(run.pendingVector, run.pendingValue, run.pendingPin))
            return 1;
    }
    while (readRppRecord(run, record)) {
        // The reader cannot step back, so the first record past the limit is kept for a later
        // call. Called for vector 5 with a record of vector 8 next, this holds it until a call for
        // 8 or more, or for 0.
        if (vector != 0 && record.vector > vector) {
            run.pendingRpp = true;
            run.pendingVector = record.vector;
            run.pendingValue = record.value;
            run.pendingPin = record.pin;
            return 0;
        }
        if (emit(record.vector, record.value, record.pin))
            return 1;
    }
    return 0;
}

// Tells whether a record is left without losing it: the record stays pending, and both
// writeParLinesUpTo and collectParErrors take the pending one first.
bool peekRppRecord(DecodeRun& run)
{
    if (run.pendingRpp)
        return true;
    RppRecord record;
    if (!readRppRecord(run, record))
        return false;
    run.pendingRpp = true;
    run.pendingVector = record.vector;
    run.pendingValue = record.value;
    run.pendingPin = record.pin;
    return true;
}

// Moves all the parallel-pin records of a plain test into the flying-probe list, starting with one
// that peekRppRecord may have left pending.
int collectParErrors(DecodeRun& run)
{
    if (run.kind != TestKind::Test)
        return 0;
    RppRecord record;
    if (run.pendingRpp) {
        run.pendingRpp = false;
        if (appendFpEntry(run, true, static_cast<uint32_t>(run.pendingVector), static_cast<uint32_t>(run.pendingValue),
                          run.pendingPin.c_str(), nullptr))
            return 1;
        ++run.errorCount;
    }
    while (readRppRecord(run, record)) {
        if (appendFpEntry(run, true, static_cast<uint32_t>(record.vector), static_cast<uint32_t>(record.value),
                          record.pin.c_str(), nullptr))
            return 1;
        ++run.errorCount;
    }
    run.rpp.close();
    return 0;
}

// Orders by vector, then scan failures before parallel-pin ones. A result of 0 also means
// duplicate to writeSortedErrors, which drops the second entry, so everything that tells two
// failures apart must be compared here. Cell names differing just in case are equal: "U1" and "u1"
// with the same vector, TAP and number give one line.
int compareErrors(const FpEntry& a, const FpEntry& b)
{
    if (a.vector != b.vector)
        return a.vector < b.vector ? -1 : 1;
    if (a.isPar != b.isPar)
        return a.isPar ? 1 : -1;
    if (a.isPar) {
        if (a.value != b.value)
            return a.value < b.value ? -1 : 1;
        // An entry without a pin name sorts before one with a name, and two without are equal.
        if (!a.pinName || !b.pinName)
            return a.pinName == b.pinName ? 0 : (a.pinName ? 1 : -1);
        int c = std::strcmp(a.pinName, b.pinName);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Both entries are scan failures from here on, so both have a cell.
    if (a.cell->tap != b.cell->tap)
        return a.cell->tap < b.cell->tap ? -1 : 1;
    int c = asciiCompareNoCase(a.cell->name, b.cell->name);
    if (c != 0)
        return c;
    if (a.cell->number != b.cell->number)
        return a.cell->number < b.cell->number ? -1 : 1;
    return 0;
}

// Sorts pointers to the queued entries, writes one line for each distinct failure and then frees
// the list. It needs the whole walk to be done, as a failure queued later would miss its place.
int writeSortedErrors(DecodeRun& run)
{
    // Every entry was allocated when it arrived, so the list holds exactly the errors counted.
    auto** sorted = static_cast<FpEntry**>(decoderAlloc(sizeof(FpEntry*) * static_cast<std::size_t>(run.fpCount)));
    if (!sorted) {
        freeFpEntries(run);
        return reportError(kMsgNoMemory);
    }
    std::size_t n = 0;
    for (FpEntry* entry = run.fpHead; entry; entry = entry->next)
        sorted[n++] = entry;
    // The sort is stable, so of equal entries the one that arrived first is written.
    std::stable_sort(sorted, sorted + n,
                     [](const FpEntry* a, const FpEntry* b) { return compareErrors(*a, *b) < 0; });
    int rc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const FpEntry& entry = *sorted[i];
        // Equal entries stand side by side after the sort, so a look at the neighbour is enough.
        // Each one skipped lowers the count that was raised on its arrival: three equal failures
        // give one line and take 2 off, which keeps the ERRORS figure in step with the lines.
        if (i > 0 && compareErrors(*sorted[i - 1], entry) == 0) {
            --run.errorCount;
            continue;
        }
        int failed;
        if (entry.isPar)
            failed = writeVectorParLine(run, entry.vector, entry.pinName, static_cast<int32_t>(entry.value));
        else if (run.kind == TestKind::SvfExt)
            failed = writeSvfBit(run, entry.vector, *entry.cell);
        else
            failed = writeVectorCellLine(run, entry.vector, *entry.cell);
        if (failed)
            rc = 1; // reported; writing goes on
    }
    decoderFree(sorted);
    freeFpEntries(run);
    return rc;
}

// ---- Infrastructure ----------------------------------------------------------------------------------------------

namespace {

// The result block of one scan. The controller writes the results of a scan's compared bits one
// after the other and starts the next scan on a byte boundary; the records of one scan share its
// block, each from its start bit, and a record at start bit 0 opens the next block.
struct ScanBlock {
    std::vector<std::uint8_t> bytes;
    // The lowest bit of a byte comes first: bit 10 is bit 2 of byte 1. There is no range check, so
    // readBlockBits must have read that far before.
    bool bit(std::int64_t i) const { return ((bytes[static_cast<std::size_t>(i >> 3)] >> (i & 7)) & 1u) != 0; }
};

// Bits [start, start + bits) of the record's block, read from the RVM as far as they reach.
int readBlockBits(DecodeRun& run, ScanBlock& block, int32_t start, int32_t bits)
{
    // The bytes of the scan before are dropped, and the next byte read from the RVM begins the new
    // block.
    if (start == 0)
        block.bytes.clear();
    // Just the bytes still lacking are read. A record at start 12 with 6 bits needs 25 / 8 = 3
    // bytes; if an earlier record of the scan read 2, one more is fetched.
    const std::int64_t need = (static_cast<std::int64_t>(start) + bits + 7) / 8;
    while (static_cast<std::int64_t>(block.bytes.size()) < need) {
        std::uint8_t byte;
        ReadResult result;
        if (readRvmByte(run, byte, result))
            return 1;
        block.bytes.push_back(byte);
    }
    return 0;
}

// A failing bit is looked up by its place in the block but reported by its place in the record:
// with start 12 and offset 40, a set block bit 15 is reported as 43.
int decodeInfraBits(DecodeRun& run, ScanBlock& block, const InfraRecord& record)
{
    if (readBlockBits(run, block, record.start, record.bits))
        return 1;
    for (int64_t i = 0; i < record.bits; ++i) {
        if (!block.bit(record.start + i))
            continue;
        if (writeInfraLine(run, record.kind, record.number, record.offset + i))
            return 1;
        ++run.errorCount;
    }
    return 0;
}

// A learned identification: character k is bit bits-1-k of the record, as in a register string.
int readLearnedBits(DecodeRun& run, ScanBlock& block, const InfraRecord& record, std::string& out)
{
    if (readBlockBits(run, block, record.start, record.bits))
        return 1;
    out.assign(static_cast<std::size_t>(record.bits), '0');
    // The string is filled from its end: of 4 bits with just the first one set, the result is
    // "0001".
    for (int64_t i = 0; i < record.bits; ++i)
        if (block.bit(record.start + i))
            out[static_cast<std::size_t>(record.bits - 1 - i)] = '1';
    return 0;
}

int decodeInfrastructure(DecodeRun& run)
{
    // One block serves all the records, because a record that does not start at 0 needs the bytes
    // read for the ones before it.
    ScanBlock block;
    for (;;) {
        InfraRecord record;
        if (readInfraStatement(run, record))
            return 1;
        switch (record.kind) {
        case InfraStatement::End:
            return 0;
        case InfraStatement::Comment:
            break;
        case InfraStatement::LearnId:
            // A record of no bits reads nothing and leaves the block as it is, even at start bit
            // 0. Otherwise the learned value is kept with its identification, where
            // decodeMultidSection looks for it later.
            if (record.bits > 0) {
                std::string bits;
                if (readLearnedBits(run, block, record, bits))
                    return 1;
                record.ident->value = decoderStrDup(bits);
                if (!record.ident->value)
                    return reportError(kMsgNoMemory);
            }
            break;
        default:
            if (record.bits > 0 && decodeInfraBits(run, block, record))
                return 1;
            break;
        }
    }
}

// An 'X' in the code accepts either value, but the lengths must agree: "1X0" matches "100" and
// "110", not "10". A missing learned value counts as empty.
bool codeMatches(const std::string& code, const char* learned)
{
    std::size_t length = learned ? std::strlen(learned) : 0;
    if (code.size() != length)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        char c = code[i] == 'X' ? learned[i] : code[i];
        if (c != learned[i])
            return false;
    }
    return true;
}

// The identification check; 1 without a message for the two silent failures.
int decodeMultidSection(DecodeRun& run)
{
    std::string line, word;
    if (readDescriptionLine(run, line))
        return 1;
    {
        LineWords words(line);
        if (!words.next(word) || word != "MULTID")
            return 1;
    }
    // The learned identifications and the entries of the section are paired by position, so both
    // must name the same registers in the same order.
    LearnedIdent* ident = run.idents;
    for (;;) {
        if (readDescriptionLine(run, line))
            return 1;
        LineWords words(line);
        if (!words.next(word))
            return reportError(kMsgReadSeq, run.seqName);
        if (word == "END_MULTID")
            return 0;
        // This text goes into the error file itself; if it is written, the section ends without a
        // failure and the caller goes on to END_MEASURE.
        if (!ident)
            return writeRawLine(run, "!*** unexpected end of IDENTS in rvm ***");
        if (word != ident->name)
            return 1;
        int32_t codes = 0;
        if (!words.next(word) || !parseInt32(word, codes) || codes < 0)
            return reportError(kMsgReadSeq, run.seqName);
        bool matched = false;
        for (int32_t i = 0; i < codes; ++i) {
            if (readDescriptionLine(run, line))
                return 1;
            LineWords codeWords(line);
            if (!codeWords.next(word))
                return reportError(kMsgReadSeq, run.seqName);
            // After a match the codes left are still read, so that the next line is the next
            // register's, but they are no longer compared. With no codes at all the register
            // counts as not matched.
            if (!matched)
                matched = codeMatches(word, ident->value);
        }
        writeRegisterResult(run, "IDREG", ident->tap, ident->name, ident->value ? ident->value : "", matched);
        ident = ident->next;
    }
}

} // namespace

int runInfraDecode(DecodeRun& run)
{
    const bool multid = (run.flagWords & kFlagMultidErrors) != 0;
    int failed = writeErrorHeader(run);
    // The identification check needs the learned values, so the RVM is walked for it even with
    // decoding off.
    if (!failed && (run.decodeOn || multid)) {
        failed = openRvm(run);
        if (!failed && run.rvm.size() == 0)
            failed = reportError(kMsgRvmEmpty, run.rvmName);
        if (!failed)
            failed = decodeInfrastructure(run);
    }
    // The error count is written here, so it must be final: the measure section that follows does
    // not add to it.
    if (!failed)
        failed = finishErrorFile(run, run.errorCount);
    if (!failed && multid) {
        // The chain stops at the first part that fails, and END_MEASURE is then not written.
        failed = writeRawLine(run, "") || writeRawLine(run, "MEASURE") || decodeMultidSection(run) ||
                 writeRawLine(run, "END_MEASURE");
    }
    run.rvm.close();
    if (failed) {
        run.errorFile.close();
        return 1;
    }
    return closeErrorFile(run);
}

// ---- Register (BSREG) test ----------------------------------------------------------------------------------------

namespace {

// A '1' in the captured string marks a cell that differs from the expected pattern, in which the
// first half is ones and the rest zeros. So a capture without ones is a pass and gives the pattern
// itself; otherwise the register's real content is worked out from the two.
int evaluateBsreg(DecodeRun& run, int32_t length, std::string& bits, bool& pass)
{
    // The block must be in the RVM before any string of its length is made.
    if (run.rvm.remaining() < (static_cast<std::uint64_t>(length) + 7) / 8)
        return reportError(kMsgRvmEnd, run.rvmName);
    // The pattern is kept for the next register and rebuilt just for a new length. An odd length
    // gives the extra cell to the zeros: 5 makes "11000".
    if (length != run.bsregLength) {
        run.bsregExpected.assign(static_cast<std::size_t>(length / 2), '1');
        run.bsregExpected.append(static_cast<std::size_t>(length - length / 2), '0');
        run.bsregLength = length;
    }
    if (readRvmBitString(run, length, run.bsregCaptured))
        return 1;
    pass = run.bsregCaptured.find('1') == std::string::npos;
    if (pass) {
        bits = run.bsregExpected;
    } else {
        bits = run.bsregCaptured;
        // Where a one was expected, a marked cell held 0 and an unmarked one 1, so the first half
        // is inverted; in the second half the mark is already the value. With length 5, a capture
        // of "01000" becomes "10000".
        for (int32_t i = 0; i < length / 2; ++i)
            bits[static_cast<std::size_t>(i)] = bits[static_cast<std::size_t>(i)] == '1' ? '0' : '1';
    }
    return 0;
}

int readBsregSection(DecodeRun& run)
{
    std::string line, word;
    auto bad = [&] { return reportError(kMsgReadSeq, run.seqName); };
    if (readDescriptionLine(run, line))
        return 1;
    {
        LineWords first(line);
        // The BEGIN_BSREG line may be absent: then the line already read is the one with the count
        // and length. If it is there, the next line takes its place.
        if (first.next(word) && word == "BEGIN_BSREG" && readDescriptionLine(run, line))
            return 1;
    }
    int32_t count = 0, length = 0;
    {
        // The number of registers and the length they all share: "3 16" announces three register
        // lines of 16 cells each. A count of 0 is accepted, a length under 4 is not.
        LineWords words(line);
        if (!words.next(word) || !parseInt32(word, count) || count < 0 || !words.next(word) ||
            !parseInt32(word, length) || length < 4)
            return bad();
    }
    int rc = 0;
    std::string name, bits;
    for (int32_t i = 0; i < count; ++i) {
        if (readDescriptionLine(run, line))
            return 1;
        LineWords words(line);
        int32_t tap = 0;
        if (!words.next(word) || !parseInt32(word, tap) || tap < 0 || !words.next(name))
            return bad();
        bool pass = false;
        if (evaluateBsreg(run, length, bits, pass)) {
            rc = 1; // no line for this register; the section goes on
            continue;
        }
        writeRegisterResult(run, "BSREG", tap, name.c_str(), bits, pass);
    }
    // The closing line is required even after a register failed, and a register's failure is still
    // returned when it is found.
    if (readDescriptionLine(run, line))
        return 1;
    LineWords last(line);
    if (!last.next(word) || word != "END_BSREG")
        return bad();
    return rc;
}

} // namespace

int runBsregDecode(DecodeRun& run)
{
    int failed = writeErrorHeader(run);
    // The count is written as 0 before any register is read: failing registers show in the measure
    // section and not in the error count.
    if (!failed)
        failed = finishErrorFile(run, 0);
    if (!failed)
        failed = writeRawLine(run, "") || writeRawLine(run, "MEASURE");
    if (!failed) {
        failed = openRvm(run);
        if (!failed && run.rvm.size() == 0)
            failed = reportError(kMsgRvmEmpty, run.rvmName);
    }
    if (failed) {
        run.rvm.close();
        run.errorFile.close();
        return 1;
    }
    int rc = readBsregSection(run);
    // The measure section is open by now, so it is closed even when reading it failed; the failure
    // stays in the return value.
    if (writeRawLine(run, "END_MEASURE"))
        rc = 1;
    run.rvm.close();
    if (closeErrorFile(run))
        rc = 1;
    return rc;
}

} // namespace korvid
