// The control program of the test-program memories (records, labels, loops, waits, block calls,
// shared subroutines, vector-count loops), label resolution and write-out, and the program frame.
#include "state.h"

#include "quorvel/messages.h"

#include <new>

namespace quorvel {

using namespace serializer_detail;

namespace serializer_detail {

// Appends one record for both streams and ends the process when the capacity or memory runs out,
// so callers have no failure to handle. Records stay in memory until Quorvel_bsx_write_out_tscp,
// which leaves the streams free to take subroutines and data blocks in the meantime.
void ControlProgram::push(const ControlRecord& record)
{
    if (count_ + 1 > kFamily.control_capacity) {
        print_error_line(" Current TPM exceeds maximum %s memory capacity of 256k\n", kFamily.capacity_name);
        serializer_fatal_exit(kFatalCapacity);
    }
    // True when the existing chunks are full, including the first push with no chunk at all. If a
    // chunk held 1024 records, record 1024 would give index 1 and need a second chunk.
    if ((count_ >> kChunkShift) == chunks_.size()) {
        ControlRecord* chunk = nullptr;
        if (!allocation_fails(AllocationSite::StoreTscp)) {
            chunk = new (std::nothrow) ControlRecord[kChunkSize];
            if (chunk) {
                try {
                    chunks_.emplace_back(chunk);
                } catch (const std::bad_alloc&) {
                    // emplace_back can throw while it grows the table, before the table has taken
                    // the chunk, so it is freed here and then handled like a failed allocation.
                    delete[] chunk;
                    chunk = nullptr;
                }
            }
        }
        if (!chunk) {
            print_error_line(" Memory allocation failure : out of memory (store_tscp 1)\n");
            serializer_fatal_exit(kFatalNoMemory);
        }
    }
    (*this)[count_++] = record;
}

void ControlProgram::clear()
{
    chunks_.clear();
    count_ = 0;
}

} // namespace serializer_detail

namespace {

using bsx::bank_of;

bool hasBanks()
{
    return kFamily.has_banks();
}

void storeByte(std::uint8_t byte)
{
    store_tscp(kControlPlain, 1, kFormatRawByte, 0, byte, byte);
}

// An opcode and its operand (the same value in both streams) in 2 or 4 groups.
void storeLoad(std::uint8_t opcode, std::uint32_t value, int groups)
{
    storeByte(opcode);
    if (groups == 2)
        store_tscp(kControlPlain, 2, kFormatTwoGroups, 0, value, value);
    else
        store_tscp(kControlPlain, 4, kFormatFourGroups, 0, value, value);
}

void storeCall(std::uint32_t a1, std::uint32_t a2)
{
    // A call knows its target already, so the bank record is stored with its final values, one per
    // stream. Label resolution leaves it as it is.
    if (hasBanks()) {
        storeByte(bsx::kOpBank);
        store_tscp(kControlBankPlaceholder, 2, kFormatTwoGroups, 0, bank_of(a1), bank_of(a2));
    }
    storeByte(bsx::kOpCall);
    store_tscp(kControlPlain, 3, kFormatThreeGroups, 0, a1, a2);
}

// Stores a jump whose target is still open. The zero bank and address are filled in by
// Quorvel_bsx_transpose_labels, which pairs the label reference with the bank placeholder stored
// just before it.
void storeJump(std::uint8_t opcode, std::uint32_t label)
{
    if (hasBanks()) {
        storeByte(bsx::kOpBank);
        store_tscp(kControlBankPlaceholder, 2, kFormatTwoGroups, 0, 0, 0);
    }
    storeByte(opcode);
    store_tscp(kControlLabelRef, 3, kFormatThreeGroups, label, 0, 0);
}

// Gives a label its address. The record is a plain one-byte clock carrying the label number, so it
// takes up a byte of its own in both streams and is executed like other code.
void storeAnchor(std::uint32_t label)
{
    store_tscp(kControlPlain, 1, kFormatRawByte, label, bsx::kClockTms0, bsx::kClockTms0);
}

std::uint32_t newLabel()
{
    State& s = state();
    if (s.labels >= kMaxLabel) {
        // More labels than records can exist is impossible below the capacity; keep the guard.
        print_error_line(" internal error\n");
        serializer_fatal_exit(kFatalInternal);
    }
    // Pre-increment, so the first label is 1 and 0 stays free to mean "no label" in a record.
    return ++s.labels;
}

// Loads both address registers with the section sizes at the time of the call, which are the
// positions where the next vectors go. Stored inside a loop body, the loads bring each pass back
// to the same vectors.
void storeVectorAddressLoads()
{
    const std::uint32_t dvm = Quorvel_bsx_section_size(kSectionDvm);
    const std::uint32_t evm = Quorvel_bsx_section_size(kSectionEvm);
    storeLoad(bsx::kOpSetDvmAddress, dvm, 4);
    storeLoad(bsx::kOpSetEvmAddress, evm, 4);
}

void pushLoop(const LoopEntry& entry)
{
    State& s = state();
    bool failed = allocation_fails(AllocationSite::PushLoop);
    if (!failed) {
        try {
            s.loops.push_back(entry);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
    }
    if (failed) {
        print_error_line(" Memory allocation failure : out of memory (push_loop)\n");
        serializer_fatal_exit(kFatalNoMemory);
    }
}

[[noreturn]] void internalError()
{
    print_error_line(" internal error\n");
    serializer_fatal_exit(kFatalInternal);
}

// A bank and jump to `address` written straight into one stream (data blocks and the frame).
void writeBankedJump(OutputFile& f, std::uint8_t opcode, std::uint32_t address)
{
    if (hasBanks()) {
        // The bank byte is written twice, the same layout that Quorvel_bsx_write_out_tscp gives a
        // bank placeholder.
        f.put(bsx::kOpBank);
        write_groups(f, bank_of(address), 1);
        write_groups(f, bank_of(address), 1);
    }
    f.put(opcode);
    write_groups(f, address, 3);
}

// A shared subroutine: written on first use at the current ends of both streams, then called.
template <typename Body>
void callSubroutine(AddressPair& at, Body body)
{
    // The body goes to each stream separately, so its address may differ between the two and both
    // are kept. The return opcode is added here; a body must not write its own. Later uses in the
    // same program store only the call.
    if (!at.set) {
        for (int s = 0; s < 2; ++s) {
            at.at[s] = static_cast<std::uint32_t>(tpm(s).size());
            body(static_cast<Stream>(s));
            tpm(s).put(bsx::kOpReturn);
        }
        at.set = true;
    }
    storeCall(at.at[0], at.at[1]);
}

bool pauseAvoided()
{
    return g_options.avoid_pause;
}

bool multidropUsed()
{
    return (state().run.multidrop_taps & 15u) != 0;
}

// Clears the per-program state at the start of a program.
void beginCommon(bool flat, bool infra)
{
    State& s = state();
    s.flat = flat;
    s.infraProgram = infra;
    s.masks = derive_tap_masks(s.run.used_taps, s.run.multidrop_taps);
    s.program.clear();
    s.labels = 0;
    s.loops.clear();
    for (bool& b : s.counterBusy)
        b = false;
    s.waitUnit = kWaitMicroseconds;
    s.configCall = 0;
    // Subroutine addresses hold for one program's streams only. Clearing them makes the next
    // program write its own copies on first use instead of calling into the previous one.
    s.deselectSubroutine = s.driveSubroutine = s.c2Subroutine = s.vectorLoopBegin = AddressPair{};
    s.probeLoopStart[0] = s.probeLoopStart[1] = 0;
    s.findings = BsxFindings{};
}

void writeTrstPart(OutputFile& f)
{
    f.put(0x85);
    // The 0x85 byte counts as the first step of the pulse: a trst_pulse of 4 writes 0x85 and three
    // times 0x81. Values of 1 and below write no 0x81 at all.
    f.put_repeated(0x81, static_cast<std::size_t>(g_options.trst_pulse > 1 ? g_options.trst_pulse - 1 : 0));
    f.put(0x85);
    f.put_repeated(0x81, static_cast<std::size_t>(g_options.trst_settle > 0 ? g_options.trst_settle : 0));
}

// The part common to all start sequences. Families with banks get two more operations, so the
// length depends on the family and later addresses must be taken from the stream size, not from a
// constant.
void writeStartTail(OutputFile& f)
{
    f.put(bsx::kClockTms0);
    f.put(bsx::kOpSetDvmAddress);
    write_groups(f, 0, 4);
    f.put(bsx::kOpSetEvmAddress);
    write_groups(f, 0, 4);
    if (hasBanks()) {
        f.put(bsx::kOpStartF6);
        write_groups(f, 0, 4);
    }
    f.put(bsx::kOpStartFC);
    write_groups(f, 0, 4);
    if (hasBanks()) {
        f.put(bsx::kOpStartD6);
        write_groups(f, 0, 2);
    }
    f.put(bsx::kOpStartDone);
}

// Closes the loop around the whole program. The DVM address is set back to 0 before the jump, so
// the next pass reads from the beginning again.
void writeProbeLoopEnd()
{
    State& s = state();
    for (int i = 0; i < 2; ++i) {
        OutputFile& f = tpm(i);
        f.put(bsx::kOpSetDvmAddress);
        write_groups(f, 0, 4);
        writeBankedJump(f, bsx::kOpEndLoopCounter1, s.probeLoopStart[i]);
    }
    s.counterBusy[1] = false;
}

void writeProbeLoopStart()
{
    State& s = state();
    for (int i = 0; i < 2; ++i) {
        tpm(i).put(bsx::kOpLoadCounter1);
        // The counter holds passes minus one: 3 probe groups load 2. Callers come here only with
        // at least 2 groups, so the subtraction cannot go below 1.
        write_groups(tpm(i), static_cast<std::uint32_t>(s.run.probe_groups - 1), 2);
    }
    s.counterBusy[1] = true;
    // Taken after the counter load, so the jump back does not reload the counter, which would make
    // the loop endless.
    s.probeLoopStart[0] = static_cast<std::uint32_t>(tpm(kTpm1).size());
    s.probeLoopStart[1] = static_cast<std::uint32_t>(tpm(kTpm2).size());
}

} // namespace

// ---- Records ---------------------------------------------------------------------------------------

void store_tscp(int kind, int size, int format, std::uint32_t label, std::uint32_t value_tpm1, std::uint32_t value_tpm2)
{
    ControlRecord r;
    // Packs kind into bits 0-1, size into 2-4, format into 5-7 and the label from bit 8 up. Size
    // must equal the bytes the format writes, since label addresses are summed from the sizes
    // before anything is written.
    r.meta = (static_cast<std::uint32_t>(kind) & 3u) | (static_cast<std::uint32_t>(size) & 7u) << 2 |
             (static_cast<std::uint32_t>(format) & 7u) << 5 | (label & kMaxLabel) << 8;
    r.value[0] = value_tpm1;
    r.value[1] = value_tpm2;
    state().program.push(r);
}

std::size_t Quorvel_bsx_control_record_count()
{
    return state().program.size();
}

// ---- Configuration and block calls -------------------------------------------------------------------

void Quorvel_bsxc_init_config(std::uint32_t a1, std::uint32_t a2, std::uint32_t c1, std::uint32_t c2)
{
    State& s = state();
    if (s.flat)
        return unexpected_in_flat("Quorvel_bsxc_init_config");
    // A count of 0 becomes 1 here, so the block calls below start with a known wait.
    Quorvel_bsxc_set_wait(0, kWaitMicroseconds);
    if (a1 != 0) {
        storeCall(a1, a2);
        // State 1 means the preload is called but the configuration block c1/c2 is still owed.
        // Quorvel_bsxc_init_first_vec_non_mdrop_ttaps calls it after its own block and moves on to
        // state 2.
        s.configCall = 1;
        s.pendingConfig[0] = c1;
        s.pendingConfig[1] = c2;
    } else {
        // No preload: the instruction block leaves the direct and cascade TAPs in Pause-IR, and
        // their first vector's scans begin from Run-Test/Idle, with a multidrop bus too (its sync
        // points come only after those scans). The deselect returns the active TAPs alone.
        storeCall(c1, c2);
        s.configCall = 2;
        if (!pauseAvoided())
            Quorvel_bsxc_call_deselect();
    }
}

void Quorvel_bsxc_init_first_vec_non_mdrop_ttaps(std::uint32_t a1, std::uint32_t a2)
{
    State& s = state();
    if (s.flat)
        return unexpected_in_flat("Quorvel_bsxc_init_first_vec_non_mdrop_ttaps");
    // Address 0 means there is no such block. Nothing is stored then, and a pending configuration
    // stays pending.
    if (a1 == 0)
        return;
    storeCall(a1, a2);
    if (s.configCall == 1) {
        // The deselect separates the first-vector block from the pending configuration block; a
        // second one may follow below, after the configuration.
        if (!pauseAvoided())
            Quorvel_bsxc_call_deselect();
        storeCall(s.pendingConfig[0], s.pendingConfig[1]);
        s.configCall = 2;
    }
    if (!multidropUsed() && !pauseAvoided())
        Quorvel_bsxc_call_deselect();
}

void Quorvel_bsxc_call_subr(std::uint32_t a1, std::uint32_t a2)
{
    if (state().flat)
        return unexpected_in_flat("Quorvel_bsxc_call_subr");
    if (a1 != 0)
        storeCall(a1, a2);
}

// Runs the vector block count_minus_1 + 1 times. The counter operand has two groups and holds at
// most 4095, so longer runs are split into several loads and calls.
void Quorvel_bsxc_init_vecloop(std::uint32_t count_minus_1, std::uint32_t a1, std::uint32_t a2)
{
    if (state().flat)
        return unexpected_in_flat("Quorvel_bsxc_init_vecloop");
    // Widened to 64 bits before adding 1, so the largest count does not wrap to 0.
    const std::uint64_t vectors = std::uint64_t(count_minus_1) + 1;
    if (vectors <= 4096) {
        storeLoad(bsx::kOpLoadVectorCounter, count_minus_1, 2);
        storeCall(a1, a2);
        return;
    }
    for (std::uint64_t i = 0; i < vectors / 4096; ++i) {
        storeLoad(bsx::kOpLoadVectorCounter, 4095, 2);
        storeCall(a1, a2);
    }
    // For 10000 vectors the loop above stores two runs of 4096, and the remaining 1808 are loaded
    // as 1807. An exact multiple such as 8192 has no rest and needs no third call.
    if (const std::uint64_t rest = vectors % 4096) {
        storeLoad(bsx::kOpLoadVectorCounter, static_cast<std::uint32_t>(rest - 1), 2);
        storeCall(a1, a2);
    }
}

// ---- Loops -------------------------------------------------------------------------------------------

int Quorvel_bsxc_begin_repeat(std::uint32_t count_minus_1, int line)
{
    State& s = state();
    int counter;
    // Picks the counter before storing anything, so an error leaves the program unchanged. Counts
    // from 4096 up fit counter 3 only. Shorter ones take counter 2, then 1, then 3: three nested
    // loops of 10 passes use them in that order, and a fourth gives error 179. A probe loop
    // already occupies counter 1.
    if (count_minus_1 >= 4096) {
        if (s.counterBusy[3])
            return report_error(line, 232);
        counter = 3;
    } else if (!s.counterBusy[2]) {
        counter = 2;
    } else if (s.counterBusy[1]) {
        if (s.counterBusy[3])
            return report_error(line, 179);
        counter = 3;
    } else {
        counter = 1;
    }
    switch (counter) {
    case 1: storeLoad(bsx::kOpLoadCounter1, count_minus_1, 2); break;
    case 2: storeLoad(bsx::kOpLoadCounter2, count_minus_1, 2); break;
    default: storeLoad(bsx::kOpLoadCounter3, count_minus_1 & 0xFFFFFFu, 4); break;
    }
    const std::uint32_t label = newLabel();
    // The anchor follows the counter load and precedes the address loads: each pass repeats the
    // address loads but must not reload the counter.
    storeAnchor(label);
    pushLoop({counter, kExitNone, label});
    s.counterBusy[counter] = true;
    storeVectorAddressLoads();
    s.findings.uses_loops = true;
    return 0;
}

int Quorvel_bsxc_begin_loop()
{
    State& s = state();
    const std::uint32_t label = newLabel();
    storeAnchor(label);
    // Counter 0 marks a loop without a count. It occupies no counter, and Quorvel_bsxc_end_loop
    // closes it with a plain jump.
    pushLoop({0, kExitNone, label});
    storeVectorAddressLoads();
    s.findings.uses_loops = true;
    return 0;
}

void Quorvel_bsxc_set_loop_exit(int exit_kind)
{
    State& s = state();
    if (s.loops.empty())
        internalError();
    // Applies to the innermost open loop. The jump itself is stored later by
    // Quorvel_bsxc_end_loop, which reads this value.
    s.loops.back().exit = exit_kind;
    if (exit_kind == kExitStopNoError || exit_kind == kExitBreakNoError) {
        storeByte(bsx::kOpNoErrorExit);
        storeByte(bsx::kOpNoErrorTest);
    }
    if (exit_kind == kExitStopError || exit_kind == kExitBreakError)
        s.findings.loop_ends_on_error = true;
}

void Quorvel_bsxc_end_loop()
{
    State& s = state();
    if (s.loops.empty())
        internalError();
    const LoopEntry e = s.loops.back();
    s.loops.pop_back();

    const bool onError = e.exit == kExitStopError || e.exit == kExitBreakError;
    const bool onNoError = e.exit == kExitStopNoError || e.exit == kExitBreakNoError;
    std::uint32_t exitLabel = 0;
    if (onError) {
        // The exit test comes before the jump back, so a pass that meets the condition leaves even
        // when the counter has passes left. The label gets its address only at the anchor further
        // down; forward references are resolved later.
        exitLabel = newLabel();
        storeJump(bsx::kOpJumpIfError, exitLabel);
    } else if (onNoError) {
        exitLabel = newLabel();
        storeJump(bsx::kOpJumpIfOk, exitLabel);
        storeByte(bsx::kOpNoErrorTest);
    }
    static constexpr std::uint8_t kLoopEnd[4] = {bsx::kOpJump, bsx::kOpEndLoopCounter1, bsx::kOpEndLoopCounter2,
                                                 bsx::kOpEndLoopCounter3};
    // The entry of kLoopEnd is chosen by the counter number, with 0 giving the unconditional jump.
    // The target is the anchor stored when the loop was opened.
    storeJump(kLoopEnd[e.counter & 3], e.label);
    if (e.counter != 0)
        s.counterBusy[e.counter] = false;
    if (!onError && !onNoError)
        return;
    // Stored ahead of the exit anchor: the conditional jump lands behind this byte, and only the
    // path that falls out of the loop-end jump meets it.
    if (e.exit == kExitStopError || e.exit == kExitStopNoError)
        storeByte(bsx::kOpLoopStopExit);
    if (onNoError)
        storeByte(bsx::kOpNoErrorTest);
    storeAnchor(exitLabel);
    if (onNoError)
        storeByte(bsx::kOpNoErrorTest);
}

// ---- Waits -------------------------------------------------------------------------------------------

void Quorvel_bsxc_set_wait(std::uint32_t count, int unit)
{
    State& s = state();
    // In a flat program a count of 0 leaves both the count and the unit as they were.
    if (s.flat && count == 0)
        return;
    if (count == 0)
        count = 1;
    // The load is skipped when the count is already the current one. waitCount must therefore
    // match what the streams last loaded: Quorvel_bsx_begin_program sets it to 0, which no load
    // uses, so the first wait is always written.
    if (count != s.waitCount) {
        if (s.flat) {
            for (int i = 0; i < 2; ++i) {
                tpm(i).put(bsx::kOpLoadWait);
                write_groups(tpm(i), count, 4);
            }
        } else {
            storeLoad(bsx::kOpLoadWait, count, 4);
        }
        s.waitCount = count;
    }
    s.waitUnit = unit;
}

// ---- Shared subroutines ------------------------------------------------------------------------------

void Quorvel_bsxc_call_deselect()
{
    State& s = state();
    if (s.flat)
        return;
    // The existing streams get the body once, and each further deselect costs only a call record.
    callSubroutine(s.deselectSubroutine, [](Stream st) { Quorvel_bsxd_write_deselect(st, 0); });
}

void Quorvel_bsxc_call_drive_init()
{
    State& s = state();
    if (s.flat) {
        Quorvel_bsxd_write_drive_group(kTpm1);
        Quorvel_bsxd_write_drive_group(kTpm2);
        return;
    }
    callSubroutine(s.driveSubroutine, [](Stream st) { Quorvel_bsxd_write_drive_group(st); });
}

void Quorvel_bsxc_call_c2_block()
{
    State& s = state();
    if (s.flat) {
        Quorvel_bsxd_write_c2_group(kTpm1);
        Quorvel_bsxd_write_c2_group(kTpm2);
        return;
    }
    callSubroutine(s.c2Subroutine, [](Stream st) { Quorvel_bsxd_write_c2_group(st); });
}

// ---- Vector-count loops ------------------------------------------------------------------------------

int Quorvel_bsxd_write_begin_vc_loop()
{
    State& s = state();
    if (s.flat) {
        unexpected_in_flat("Quorvel_bsxd_write_begin_vc_loop");
        return 0;
    }
    // Only the first call after an end records the position; repeated calls keep the earlier
    // start.
    if (!s.vectorLoopBegin.set) {
        s.vectorLoopBegin.at[0] = static_cast<std::uint32_t>(tpm(kTpm1).size());
        s.vectorLoopBegin.at[1] = static_cast<std::uint32_t>(tpm(kTpm2).size());
        s.vectorLoopBegin.set = true;
    }
    return 0;
}

void Quorvel_bsxd_write_end_loop_vector()
{
    State& s = state();
    if (s.flat)
        return unexpected_in_flat("Quorvel_bsxd_write_end_loop_vector");
    for (int i = 0; i < 2; ++i)
        writeBankedJump(tpm(i), bsx::kOpEndVectorLoop, s.vectorLoopBegin.at[i]);
    // Forgets the start so that the next vector-count loop records its own.
    s.vectorLoopBegin = AddressPair{};
}

// ---- Label resolution and write-out -------------------------------------------------------------------

void Quorvel_bsx_transpose_labels(std::uint32_t start_tpm1, std::uint32_t start_tpm2)
{
    State& s = state();
    if (s.flat)
        return unexpected_in_flat("Quorvel_bsx_transpose_labels");
    std::vector<std::uint32_t> table[2];
    for (int i = 0; i < 2; ++i) {
        bool failed = allocation_fails(i == 0 ? AllocationSite::Transpose1 : AllocationSite::Transpose2);
        if (!failed) {
            try {
                // Slot 0 is never assigned and stays 0; a reference with a label out of range
                // falls back to it.
                table[i].assign(std::size_t(s.labels) + 1, 0);
            } catch (const std::bad_alloc&) {
                failed = true;
            }
        }
        if (failed) {
            print_error_line(" Memory allocation failure : out of memory (transpose %d)\n", i + 1);
            serializer_fatal_exit(kFatalNoMemory);
        }
    }
    ControlProgram& p = s.program;
    const std::size_t n = p.size();
    std::uint32_t address[2] = {start_tpm1, start_tpm2};
    for (std::size_t i = 0; i < n; ++i) {
        const ControlRecord& r = p[i];
        const std::uint32_t label = r.label();
        if (label != 0 && r.kind() != kControlLabelRef && label <= s.labels) {
            table[0][label] = address[0];
            table[1][label] = address[1];
        }
        address[0] += static_cast<std::uint32_t>(r.size());
        address[1] += static_cast<std::uint32_t>(r.size());
    }
    // The records of both streams share their kinds, so one walk serves both.
    ControlRecord* lastBank = nullptr;
    for (std::size_t i = 0; i < n; ++i) {
        ControlRecord& r = p[i];
        if (r.kind() == kControlBankPlaceholder) {
            // The latest placeholder wins. A jump stores its own right before its opcode, so a
            // call's placeholder earlier on is replaced here and keeps the bank it was stored
            // with.
            lastBank = &r;
        } else if (r.kind() == kControlLabelRef) {
            const std::uint32_t label = r.label() <= s.labels ? r.label() : 0;
            for (int k = 0; k < 2; ++k) {
                r.value[k] = table[k][label];
                if (lastBank)
                    lastBank->value[k] = bsx::bank_of(r.value[k]);
            }
            // Each placeholder serves one jump; without this a later reference could overwrite its
            // bank.
            lastBank = nullptr;
        }
    }
}

void Quorvel_bsx_write_out_tscp()
{
    State& s = state();
    if (s.flat)
        return unexpected_in_flat("Quorvel_bsx_write_out_tscp");
    const ControlProgram& p = s.program;
    const std::size_t n = p.size();
    // Writes the whole program to one stream and then to the other. The sizes must add up to what
    // label resolution assumed, so nothing else may be put into the streams between the two calls.
    for (int k = 0; k < 2; ++k) {
        OutputFile& f = tpm(k);
        for (std::size_t i = 0; i < n; ++i) {
            const ControlRecord& r = p[i];
            const std::uint32_t v = r.value[k];
            switch (r.format()) {
            case kFormatRawByte: f.put(static_cast<std::uint8_t>(v)); break;
            case kFormatTwoGroups:
                if (r.kind() == kControlBankPlaceholder) {
                    // Both bytes carry the same group, unlike an ordinary two-group operand, which
                    // writes groups 0 and 1.
                    f.put(bsx::group_byte(v, 0));
                    f.put(bsx::group_byte(v, 0));
                } else {
                    write_groups(f, v, 2);
                }
                break;
            case kFormatThreeGroups: write_groups(f, v, 3); break;
            case kFormatFourGroups: write_groups(f, v, 4); break;
            default: break;
            }
        }
    }
}

// ---- Program frame -------------------------------------------------------------------------------

void Quorvel_bsx_write_start_sequence(Stream stream)
{
    State& s = state();
    OutputFile& f = tpm(stream);
    const StartState start = effective_start_state(s.infraProgram);
    if (start == StartState::RTI || start == StartState::RTI_NP) {
        // With all four TAP bits set, one select is enough. Otherwise the cb mask is selected
        // first and given five clocks with TMS high, which take a JTAG TAP to Test-Logic-Reset
        // from any state, before the mb mask is selected.
        if (s.masks.tap == 15) {
            f.put(bsx::kOpSelectTaps);
            f.put(0x9E);
            f.put(0x9E);
        } else {
            f.put(bsx::kOpSelectTaps);
            f.put(s.masks.cb);
            f.put(s.masks.cb);
            f.put_repeated(0x81, 5);
            f.put(bsx::kOpSelectTaps + 1);
            f.put(static_cast<std::uint8_t>(s.masks.mb + 1));
            f.put(static_cast<std::uint8_t>(s.masks.mb + 1));
        }
    } else {
        f.put(bsx::kOpSelectTaps + 1);
        f.put(0x9F);
        f.put(0x9F);
        f.put_repeated(0x81, 5);
        if (start == StartState::TLR_TRST)
            writeTrstPart(f);
        f.put(bsx::kOpSelectTaps + 1);
        f.put(static_cast<std::uint8_t>(s.masks.mb + 1));
        f.put(static_cast<std::uint8_t>(s.masks.mb + 1));
    }
    writeStartTail(f);
}

void Quorvel_bsx_write_flat_start(Stream stream)
{
    State& s = state();
    OutputFile& f = tpm(stream);
    f.put(bsx::kOpSelectTaps + 1);
    f.put(0x9F);
    f.put(0x9F);
    f.put_repeated(0x81, 5);
    if (g_options.start_state == StartState::TLR_TRST)
        writeTrstPart(f);
    f.put(bsx::kOpSelectTaps + 1);
    f.put(static_cast<std::uint8_t>(s.masks.mb + 1));
    f.put(static_cast<std::uint8_t>(s.masks.mb + 1));
    writeStartTail(f);
    // Loads a wait of 1, which Quorvel_bsx_begin_flat_program mirrors by setting waitCount to 1.
    // Changing one without the other would skip or repeat a load.
    f.put(bsx::kOpLoadWait);
    write_groups(f, 1, 4);
}

void Quorvel_bsx_write_end_sequence(Stream stream)
{
    State& s = state();
    OutputFile& f = tpm(stream);
    const EndState end = effective_end_state(s.infraProgram);
    // Added to each opcode and clock byte below, so TMS keeps one level through the whole ending:
    // low for RTI, high for the other end states.
    const std::uint8_t t = end == EndState::RTI ? 0 : 1;
    if (t) {
        if (!s.flat) {
            f.put(bsx::kOpSelectTaps + 1);
            f.put(0x9F);
            f.put(0x9F);
        }
        f.put_repeated(0x81, 5);
        if (end == EndState::TLR_TRST) {
            f.put(0x85);
            f.put_repeated(0x81, static_cast<std::size_t>(g_options.trst_pulse > 1 ? g_options.trst_pulse - 1 : 0));
            f.put(0x85);
        }
    }
    const std::uint8_t clock = static_cast<std::uint8_t>(0x80 + t);
    f.put(static_cast<std::uint8_t>(bsx::kOpEnd + t));
    // These clock bytes fill the operand places of the end opcode; the bank and jump opcodes below
    // get theirs the same way.
    f.put_repeated(clock, 3);
    if (hasBanks()) {
        f.put(static_cast<std::uint8_t>(bsx::kOpBank + t));
        f.put_repeated(clock, 2);
    }
    f.put(static_cast<std::uint8_t>(bsx::kOpJump + t));
    f.put_repeated(clock, 3);
    f.put_repeated(clock, 5);
}

void Quorvel_bsxd_write_stop(Stream stream)
{
    OutputFile& f = tpm(stream);
    f.put(bsx::kOpEnd);
    f.put_repeated(0x80, 3);
    if (hasBanks()) {
        f.put(bsx::kOpBank);
        f.put_repeated(0x80, 2);
    }
    f.put(bsx::kOpJump);
    f.put_repeated(0x80, 3);
}

void Quorvel_bsx_begin_program()
{
    State& s = state();
    beginCommon(s.run.flat, false);
    s.waitCount = 0;
    if (!s.flat) {
        // Reserves the bytes at address 0 for the jump to the start sequence, 7 with banks and 4
        // without. Its target is unknown until Quorvel_bsx_finish_program, because subroutines and
        // data blocks come first in the stream.
        for (int i = 0; i < 2; ++i) {
            if (hasBanks()) {
                tpm(i).put(bsx::kOpBank);
                write_groups(tpm(i), 0, 2);
            }
            tpm(i).put(bsx::kOpJump);
            write_groups(tpm(i), 0, 3);
        }
    } else {
        Quorvel_bsx_write_start_sequence(kTpm1);
        Quorvel_bsx_write_start_sequence(kTpm2);
    }
    if (s.run.probe_groups >= 2) {
        // Here the loop is written only at the end of the program, but counter 1 must be taken
        // now, so that Quorvel_bsxc_begin_repeat does not hand it to an inner loop.
        if (!s.flat)
            s.counterBusy[1] = true;
        else
            writeProbeLoopStart();
    }
}

void Quorvel_bsx_begin_flat_program()
{
    State& s = state();
    beginCommon(true, true);
    s.waitCount = 1;
    Quorvel_bsx_write_flat_start(kTpm1);
    Quorvel_bsx_write_flat_start(kTpm2);
}

// A flat program only needs its ending. Otherwise the start sequence, the probe loop head, the
// control records and the ending are appended in this order, and the jump at address 0 is patched
// last.
int Quorvel_bsx_finish_program()
{
    State& s = state();
    const bool probeLoop = s.run.probe_groups >= 2;
    if (s.flat) {
        if (probeLoop)
            writeProbeLoopEnd();
        Quorvel_bsx_write_end_sequence(kTpm1);
        Quorvel_bsx_write_end_sequence(kTpm2);
        return 0;
    }
    // Taken before the start sequence is written, as this is where the jump at address 0 must
    // lead.
    const std::uint32_t start[2] = {static_cast<std::uint32_t>(tpm(kTpm1).size()),
                                    static_cast<std::uint32_t>(tpm(kTpm2).size())};
    Quorvel_bsx_write_start_sequence(kTpm1);
    Quorvel_bsx_write_start_sequence(kTpm2);
    if (probeLoop)
        writeProbeLoopStart();
    // The records go right behind what is in the streams now, so the current sizes are the
    // addresses of the first record.
    Quorvel_bsx_transpose_labels(static_cast<std::uint32_t>(tpm(kTpm1).size()),
                                 static_cast<std::uint32_t>(tpm(kTpm2).size()));
    Quorvel_bsx_write_out_tscp();
    if (probeLoop)
        writeProbeLoopEnd();
    Quorvel_bsx_write_end_sequence(kTpm1);
    Quorvel_bsx_write_end_sequence(kTpm2);

    // The initial jump to the start sequence, over the placeholder at address 0.
    const StartState startState = effective_start_state(false);
    // Chooses the TMS-high form of the jump for the reset start states, so TMS already has the
    // level with which the start sequence begins.
    const bool tms1 = startState == StartState::TLR || startState == StartState::TLR_TRST;
    for (int i = 0; i < 2; ++i) {
        std::uint8_t jump[7];
        std::size_t n = 0;
        const std::uint32_t a = start[i];
        if (hasBanks()) {
            jump[n++] = static_cast<std::uint8_t>(bsx::kOpBank + (tms1 ? 1 : 0));
            jump[n++] = bsx::group_byte(bsx::bank_of(a), 0, tms1);
            jump[n++] = bsx::group_byte(bsx::bank_of(a), 0, tms1);
        }
        jump[n++] = static_cast<std::uint8_t>(bsx::kOpJump + (tms1 ? 1 : 0));
        for (int k = 0; k < 3; ++k)
            jump[n++] = bsx::group_byte(a, k, tms1);
        // The jump has exactly the length of the placeholder, so the patch touches neither the
        // bytes behind it nor any address already worked out.
        tpm(i).patch(0, jump, n);
    }
    s.program.clear();
    return 0;
}

} // namespace quorvel
