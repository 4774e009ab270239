// Data-block writers: TAP selection, clocks, scan entry and exit, state moves, TRST pulse, fixed
// groups, jumps, scan data, the delay line and the vector-memory writers of the infrastructure tests.
#include "state.h"

#include <cstring>
#include <new>

namespace quorvel {

using namespace serializer_detail;

namespace {

// With avoid_rti set, the writers that ask here leave out their idle byte. A scan end then stops
// in Update, and the 0x81 that opens the next scan entry steps from there straight to Select-DR,
// so entries and exits have to drop the byte together.
bool avoidRti()
{
    return g_options.avoid_rti;
}

// A flat program gets no TAP select prefix from the scan entries, the TRST sequence or the
// reselect, so those blocks are shorter there.
bool controlMode()
{
    return !state().flat;
}

// TAP numbers 1 to 4 index the table directly. Any other k gives mask 0 instead of an out-of-range
// read, and the callers still write a prefix with that mask.
unsigned selectMask(int k)
{
    return k >= 1 && k <= 4 ? state().masks.select[k] : 0u;
}

// Character i of a string that may be null.
char at(const char* s, int i)
{
    // A null string reads as '\0', which the bit and compare encoders turn into data 0 and no
    // compare. A non-null string is indexed without a length check, so it must hold at least n
    // characters.
    return s ? s[i] : '\0';
}

void selectPrefix(OutputFile& f, unsigned mask)
{
    const std::uint8_t m = bsx::mask_byte(mask);
    f.put(bsx::kOpSelectTaps);
    f.put(m);
    f.put(m);
}

// {select} [0x80] then the rest of a scan entry, on both streams, then the TPM2 pad.
void scanEntry(int k, std::initializer_list<std::uint8_t> path, std::size_t pad)
{
    // 0x80 clocks with TMS low and 0x81 with TMS high. From Run-Test/Idle the DR path 0x81 0x80
    // passes Select-DR and reaches Capture-DR; the IR path needs one more 0x81 to go on to
    // Select-IR.
    for (int s = 0; s < 2; ++s) {
        OutputFile& f = tpm(s);
        if (controlMode())
            selectPrefix(f, selectMask(k));
        if (!avoidRti())
            f.put(0x80);
        for (std::uint8_t b : path)
            f.put(b);
    }
    // The pad comes after the complete entry, so the TMS path stands at the same place in both
    // blocks and just what follows it moves back in TPM2.
    pad_tpm2(pad);
}

void idleUnlessAvoided(OutputFile& f)
{
    if (!avoidRti())
        f.put(0x80);
}

// Writes one data byte per character, from the last, to both streams.
template <typename Encode>
void scanBytesBoth(int n, Encode encode)
{
    OutputFile& f1 = tpm(kTpm1);
    OutputFile& f2 = tpm(kTpm2);
    // Scan data leaves last character first: "110" with n = 3 gives the values 0, 1, 1. A zero or
    // negative n writes nothing. encode runs once per position, so both streams receive the
    // identical byte.
    for (int i = n - 1; i >= 0; --i) {
        const std::uint8_t b = encode(i);
        f1.put(b);
        f2.put(b);
    }
}

std::uint8_t compareFlag(const char* mask, int i)
{
    return at(mask, i) == 'R' ? bsx::kScanCompare : 0;
}

std::uint8_t bitValue(const char* bits, int i)
{
    return at(bits, i) == '1' ? bsx::kScanOne : 0;
}

} // namespace

// ---- TAP selection and clocks ------------------------------------------------------------------------

void Quorvel_bsxd_write_idle(int n)
{
    // A negative count would turn into a huge size_t in the casts below, so it has to stop here.
    if (n <= 0)
        return;
    tpm(kTpm1).put_repeated(0x80, static_cast<std::size_t>(n));
    tpm(kTpm2).put_repeated(0x80, static_cast<std::size_t>(n));
}

// Sends the caller's finished mask byte unchanged, without bsx::mask_byte, and to one stream; the
// other stream needs its own call to stay in step.
void Quorvel_bsxd_write_tap_select(Stream stream, std::uint8_t maskbyte)
{
    OutputFile& f = tpm(stream);
    f.put(bsx::kOpSelectTaps);
    f.put(maskbyte);
    f.put(maskbyte);
}

// Writes the select in a flat program too, unlike the scan entries, which ask controlMode first.
void Quorvel_bsxd_select_tap(int k)
{
    selectPrefix(tpm(kTpm1), selectMask(k));
    selectPrefix(tpm(kTpm2), selectMask(k));
}

void Quorvel_bsxd_write_tms_high()
{
    put_both(0x81);
    pad_tpm2(3);
}

void Quorvel_bsxd_write_return()
{
    put_both(bsx::kOpReturn);
}

void Quorvel_bsxd_write_92()
{
    put_both(bsx::kOpNoErrorExit);
}

void Quorvel_bsxd_write_ae()
{
    put_both(bsx::kOpCaptureCompare);
}

void Quorvel_bsxd_write_ce()
{
    put_both(bsx::kOpCompareGroup);
}

void Quorvel_bsxd_write_wait()
{
    const State& s = state();
    // A flat program with no wait count gets no opcode. Otherwise the opcode goes out even when
    // the count is 0, and the count itself is not written here.
    if (s.flat && s.waitCount == 0)
        return;
    put_both(s.waitUnit == kWaitMicroseconds ? bsx::kOpWaitMicroseconds : bsx::kOpWaitTck);
}

// ---- Scan entry and exit ------------------------------------------------------------------------------

void Quorvel_bsxd_begin_ir_scan(int k)
{
    scanEntry(k, {0x81, 0x81, 0x80}, 3);
}

void Quorvel_bsxd_begin_dr_scan(int k)
{
    scanEntry(k, {0x81, 0x80}, 3);
}

// Same TMS path as Quorvel_bsxd_begin_dr_scan, but with 16 pad bytes in place of 3, so data
// written next starts 13 bytes further on in TPM2.
void Quorvel_bsxd_begin_dr_scan_long(int k)
{
    scanEntry(k, {0x81, 0x80}, 16);
}

void Quorvel_bsxd_write_scan_end(Stream stream, int end_code)
{
    OutputFile& f = tpm(stream);
    // Without an end code the final 0x81 0x81 means Exit1 and Update. With one, 0x81 0x80 first
    // parks the TAP in Pause, and the same two bytes then mean Exit2 and Update.
    if (end_code != 0) {
        f.put(0x81);
        f.put(0x80);
    }
    f.put(0x81);
    f.put(0x81);
    idleUnlessAvoided(f);
}

void Quorvel_bsxd_write_exit_to_pause(Stream stream)
{
    OutputFile& f = tpm(stream);
    f.put(0x81);
    f.put(0x80);
}

// Begins and ends in Pause, by way of Exit2, Shift and Exit1, so it can be repeated or followed by
// Quorvel_bsxd_write_update_to_idle.
void Quorvel_bsxd_write_pause_round(Stream stream)
{
    OutputFile& f = tpm(stream);
    for (std::uint8_t b : {0x81, 0x80, 0x81, 0x80})
        f.put(b);
}

void Quorvel_bsxd_write_update_to_idle(Stream stream)
{
    OutputFile& f = tpm(stream);
    f.put(0x81);
    f.put(0x81);
    idleUnlessAvoided(f);
}

// A DR pass that never enters Shift-DR: Select-DR, Capture-DR, Exit1-DR, Update-DR. No data bytes
// belong between its steps.
void Quorvel_bsxd_write_dr_cycle(Stream stream)
{
    OutputFile& f = tpm(stream);
    idleUnlessAvoided(f);
    for (std::uint8_t b : {0x81, 0x80, 0x81, 0x81})
        f.put(b);
    idleUnlessAvoided(f);
}

void Quorvel_bsxd_write_deselect(Stream stream, unsigned leave_out)
{
    const TapMasks& m = state().masks;
    if (m.active == 0)
        return;
    OutputFile& f = tpm(stream);
    // With nothing to leave out the prepared byte m.ab serves. Otherwise the mask is computed:
    // active 0b0111 with leave_out 0b0010 passes 0b0101 to mask_byte. The bytes after the select
    // take a TAP waiting in Pause through Exit2 to Update.
    const std::uint8_t mask = leave_out == 0 ? m.ab : bsx::mask_byte(m.active & ~leave_out);
    f.put(bsx::kOpSelectTaps);
    f.put(mask);
    f.put(mask);
    for (std::uint8_t b : {0x80, 0x81, 0x81})
        f.put(b);
    idleUnlessAvoided(f);
}

void Quorvel_bsxd_write_reselect(Stream stream)
{
    const TapMasks& m = state().masks;
    // The same test as in Quorvel_bsxd_write_deselect, so that both halves of the pair are skipped
    // when no TAP is active.
    if (m.active == 0)
        return;
    OutputFile& f = tpm(stream);
    if (controlMode()) {
        f.put(bsx::kOpSelectTaps);
        f.put(m.ab);
        f.put(m.ab);
        f.put(0x80);
    }
    if (!avoidRti())
        f.put(0x81);
    for (std::uint8_t b : {0x80, 0x81, 0x80})
        f.put(b);
}

// ---- State moves -----------------------------------------------------------------------------------

void Quorvel_bsxd_write_state_move(Stream stream, int from, int to)
{
    OutputFile& f = tpm(stream);
    auto put = [&f](std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t b : bytes)
            f.put(b);
    };
    const bool pause = from == kStatePauseDr || from == kStatePauseIr;
    // Both states are checked before the first byte is written, so an unsupported pair leaves the
    // stream untouched and not halfway through a move.
    if (from != kStateTlr && from != kStateRti && !pause)
        return;
    if (to != kStateTlr && to != kStateRti && to != kStatePauseDr && to != kStatePauseIr)
        return;
    // The way out of Test-Logic-Reset leads through Run-Test/Idle, so one 0x80 is written and the
    // move goes on as if it had started there. Reset to Pause-DR becomes 0x80, 0x81, 0x80, 0x81,
    // 0x80.
    if (from == kStateTlr) {
        if (to == kStateTlr)
            return put({0x81});
        f.put(0x80);
        if (to == kStateRti)
            return;
        from = kStateRti;
    }
    if (from == kStateRti) {
        switch (to) {
        case kStateTlr: return put({0x81, 0x81, 0x81});
        case kStateRti: return put({0x80});
        case kStatePauseDr: return put({0x81, 0x80, 0x81, 0x80});
        default: return put({0x81, 0x81, 0x80, 0x81, 0x80});
        }
    }
    // A move out of Pause passes Exit2 and Update even when the target is the same Pause state, so
    // it is not a no-op: the scanned register is updated. avoid_rti has no influence on these
    // paths.
    switch (to) {
    case kStateTlr: return put({0x81, 0x81, 0x81, 0x81, 0x81});
    case kStateRti: return put({0x81, 0x81, 0x80});
    case kStatePauseDr: return put({0x81, 0x81, 0x81, 0x80, 0x81, 0x80});
    default: return put({0x81, 0x81, 0x81, 0x81, 0x80, 0x81, 0x80});
    }
}

void Quorvel_bsxd_move_state(int from, int to)
{
    Quorvel_bsxd_write_state_move(kTpm1, from, to);
    Quorvel_bsxd_write_state_move(kTpm2, from, to);
}

// ---- TRST pulse ----------------------------------------------------------------------------------

void Quorvel_bsxd_write_trst_sequence(Stream stream, unsigned select_mask)
{
    OutputFile& f = tpm(stream);
    if (controlMode())
        selectPrefix(f, select_mask);
    // From Run-Test/Idle these steps end in Pause-IR, where the 0x80 bytes around the TRST edges
    // hold the TAP until the reset acts.
    for (std::uint8_t b : {0x80, 0x81, 0x81, 0x80, 0x81, 0x80})
        f.put(b);
    f.put(bsx::kOpTrstEdge);
    // A trst_pulse of 5 puts four idle bytes between the two edges; 1 or less puts none. Testing
    // before the cast keeps a negative option from becoming a huge repeat count.
    f.put_repeated(0x80, static_cast<std::size_t>(g_options.trst_pulse > 1 ? g_options.trst_pulse - 1 : 0));
    f.put(bsx::kOpTrstEdge);
    f.put_repeated(0x80, static_cast<std::size_t>(g_options.trst_settle > 0 ? g_options.trst_settle : 0));
    // From reset these lead through Run-Test/Idle and Select-DR to Capture-DR, where a DR scan
    // entry also ends. The pad of 3 in Quorvel_bsxd_pulse_trst equals the one of that entry.
    for (std::uint8_t b : {0x80, 0x81, 0x80})
        f.put(b);
}

void Quorvel_bsxd_pulse_trst(int k)
{
    Quorvel_bsxd_write_trst_sequence(kTpm1, selectMask(k));
    Quorvel_bsxd_write_trst_sequence(kTpm2, selectMask(k));
    pad_tpm2(3);
}

// ---- Fixed groups ----------------------------------------------------------------------------------

void Quorvel_bsxd_write_drive_group(Stream stream)
{
    OutputFile& f = tpm(stream);
    f.put_repeated(0x80, 5);
    f.put(bsx::kOpDriveGroup);
}

void Quorvel_bsxd_write_c2_group(Stream stream)
{
    OutputFile& f = tpm(stream);
    f.put(bsx::kOpCaptureGroup);
    f.put(0x80);
}

void Quorvel_bsxd_write_a0_group(Stream stream)
{
    OutputFile& f = tpm(stream);
    f.put(bsx::kOpNoErrorTest);
    f.put_repeated(0x80, 3);
}

void Quorvel_bsxd_write_capture_group(Stream stream)
{
    OutputFile& f = tpm(stream);
    f.put(0x81);
    f.put_repeated(0x80, 5);
    f.put(bsx::kOpDriveGroup);
    f.put_repeated(0x80, 5);
    f.put(0x81);
}

// The tail repeats the bytes of Quorvel_bsxd_write_ae, Quorvel_bsxd_write_c2_group and
// Quorvel_bsxd_write_ce in that order, but to a single stream, whereas the first and last of those
// write both.
void Quorvel_bsxd_write_capture_compare(Stream stream)
{
    OutputFile& f = tpm(stream);
    f.put_repeated(0x80, 4);
    f.put(bsx::kOpDriveGroup);
    f.put_repeated(0x80, 6);
    f.put(bsx::kOpCaptureCompare);
    f.put(bsx::kOpCaptureGroup);
    f.put(0x80);
    f.put(bsx::kOpCompareGroup);
}

// ---- Jumps in data blocks ------------------------------------------------------------------------

namespace {

// Each stream has its own target, a1 for the first and a2 for the second, because padding makes
// the same place lie at different addresses. On a family with banks the bank goes out before the
// opcode, its number twice, so the length of a jump depends on the family.
void dataJump(std::uint8_t opcode, std::uint32_t a1, std::uint32_t a2)
{
    const std::uint32_t a[2] = {a1, a2};
    for (int s = 0; s < 2; ++s) {
        OutputFile& f = tpm(s);
        if (kFamily.has_banks()) {
            f.put(bsx::kOpBank);
            write_groups(f, bsx::bank_of(a[s]), 1);
            write_groups(f, bsx::bank_of(a[s]), 1);
        }
        f.put(opcode);
        write_groups(f, a[s], 3);
    }
}

} // namespace

void Quorvel_bsxd_write_jump_if_ok(std::uint32_t a1, std::uint32_t a2)
{
    dataJump(bsx::kOpJumpIfOk, a1, a2);
}

void Quorvel_bsxd_write_jump_if_error(std::uint32_t a1, std::uint32_t a2)
{
    dataJump(bsx::kOpJumpIfError, a1, a2);
}

// ---- Scan data ---------------------------------------------------------------------------------------

void Quorvel_bsxd_write_tdi_bits(const char* bits, int n)
{
    scanBytesBoth(n, [bits](int i) { return bitValue(bits, i); });
}

void Quorvel_bsxd_write_scan_bits(const char* bits, const char* mask, int n)
{
    scanBytesBoth(n, [bits, mask](int i) { return static_cast<std::uint8_t>(bitValue(bits, i) | compareFlag(mask, i)); });
}

// Here 'W' takes the place of a data value and gives 0x02; it is not combined with 0x01. The
// compare flag is still added from the mask.
void Quorvel_bsxd_write_scan_bits_w(const char* bits, const char* mask, int n)
{
    scanBytesBoth(n, [bits, mask](int i) {
        const char c = at(bits, i);
        const std::uint8_t v = c == 'W' ? 0x02 : c == '1' ? 0x01 : 0x00;
        return static_cast<std::uint8_t>(v | compareFlag(mask, i));
    });
}

// Codes '2' and '3' share the value 0x02, and mask characters '2', '3' and '4' all ask for a
// compare. An 'R', which the other scan writers look for, has no effect in this mask.
void Quorvel_bsxd_write_scan_bits_coded(const char* codes, const char* mask, int n)
{
    scanBytesBoth(n, [codes, mask](int i) {
        const char c = at(codes, i);
        const char m = at(mask, i);
        const std::uint8_t v = c == '1' ? 0x01 : (c == '2' || c == '3') ? 0x02 : 0x00;
        const std::uint8_t flag = (m == '2' || m == '3' || m == '4') ? bsx::kScanCompare : 0;
        return static_cast<std::uint8_t>(v | flag);
    });
}

// The bytes for 1 and 0 come from the family constants, so the output differs between builds.
// Other characters, and a null pattern, give 0.
void Quorvel_bsxd_write_pattern_bits(const char* pattern, int n)
{
    scanBytesBoth(n, [pattern](int i) {
        const char c = at(pattern, i);
        return c == '1' ? kFamily.pattern_one : c == '0' ? kFamily.pattern_zero : std::uint8_t(0);
    });
}

void Quorvel_bsxd_write_scan_bits_shifted(const char* bits, const char* mask, int n, int split)
{
    if (n <= 0)
        return;
    // The clamp keeps the index below in range: with n = 4 and split = 6, byte 4 would otherwise
    // read character -1.
    if (split < 0)
        split = 0;
    if (split > n)
        split = n;
    // Position p is character n-1-p.
    OutputFile& f1 = tpm(kTpm1);
    for (int p = 0; p < n; ++p) {
        const int i = n - 1 - p;
        f1.put(static_cast<std::uint8_t>(bitValue(bits, i) | compareFlag(mask, i)));
    }
    // TPM2 byte b carries the data of position b (b < split) or b-3 (b >= split+3), none for the
    // three bytes between, and the compare flag of mask position b-3.
    OutputFile& f2 = tpm(kTpm2);
    // With n = 4 and split = 2, TPM2 gets seven bytes: data of positions 0 and 1, three without
    // data, then positions 2 and 3. Compare flags for positions 0 to 3 sit on bytes 3 to 6. A
    // split of 0 delays all data by three bytes, a split of n delays none.
    for (int b = 0; b < n + 3; ++b) {
        std::uint8_t v = 0;
        if (b < split)
            v = bitValue(bits, n - 1 - b);
        else if (b >= split + 3)
            v = bitValue(bits, n - 1 - (b - 3));
        if (b >= 3)
            v = static_cast<std::uint8_t>(v | compareFlag(mask, n - 1 - (b - 3)));
        f2.put(v);
    }
}

void Quorvel_bsxd_write_marker_bits(int a, int b)
{
    if (a < 0 || b < 0)
        return;
    // Both streams alike: the scan entry before the pattern already carries TPM2's three pad bytes,
    // which fill the pipeline of the pod that runs TPM2, so the pattern's bits and compares stand
    // at the same scan positions in both streams. (Compares begun three bytes later in TPM2 would
    // read every register three bits off.)
    const int half = b / 2;
    for (int s = 0; s < 2; ++s) {
        OutputFile& f = tpm(s);
        // With a = 3 and b = 4, seven bytes go out: data 0 for the first two, 1 for the other
        // five, and the compare flag on the last four.
        for (int i = 0; i < a + b; ++i) {
            const std::uint8_t data = i < half ? 0x00 : bsx::kScanOne;
            f.put(static_cast<std::uint8_t>(data | (i >= a ? bsx::kScanCompare : 0)));
        }
    }
}

// ---- Delay line --------------------------------------------------------------------------------------

namespace {

// head is the oldest entry, so the free slot lies count places after it: capacity 3, head 2 and
// count 2 give slot 1. The caller must ensure that capacity is not 0 and that the ring is not
// full, or the oldest entry is overwritten.
void ringEnter(DelayLine& d, int s, char c)
{
    const std::size_t tail = (d.head[s] + d.count[s]) % d.capacity;
    d.ring[s][tail] = c;
    ++d.count[s];
}

} // namespace

int Quorvel_bsxd_delay_open(const char* initial, int length)
{
    DelayLine& d = state().delay;
    // The old line is dropped before the arguments are checked, so a failed open leaves the line
    // closed and later pushes and flushes do nothing.
    d = DelayLine{};
    if (!initial || length < 0)
        return 1;
    const std::size_t capacity = static_cast<std::size_t>(length);
    try {
        for (auto& ring : d.ring)
            ring.assign(capacity + 1, '\0');
    } catch (const std::bad_alloc&) {
        d = DelayLine{};
        return 1;
    }
    d.capacity = capacity;
    d.open = true;
    // The initial string enters from its last character, which becomes the oldest.
    const std::size_t len = std::strlen(initial);
    // A string longer than the line loses its front: "1101" with length 2 enters '1', then '0'. A
    // shorter one leaves the line partly filled, and the first pushes then write nothing.
    const std::size_t take = len < capacity ? len : capacity;
    for (int s = 0; s < 2; ++s)
        for (std::size_t j = 0; j < take; ++j)
            ringEnter(d, s, initial[len - 1 - j]);
    return 0;
}

void Quorvel_bsxd_delay_push(const char* bits, int n, int streams)
{
    DelayLine& d = state().delay;
    if (!d.open || !bits)
        return;
    for (int i = n - 1; i >= 0; --i) {
        const char c = bits[i];
        for (int s = 0; s < 2; ++s) {
            // Bit 0 of streams stands for the first stream and bit 1 for the second. Each has its
            // own head and count, so the two may hold different amounts.
            if (!(streams & (1 << s)))
                continue;
            // A line of length 0 passes characters straight through; this also keeps the modulo
            // operations below from dividing by zero.
            if (d.capacity == 0) {
                tpm(s).put(c == '1' ? bsx::kScanOne : 0);
                continue;
            }
            // Output starts once the line is full: the oldest character leaves to make room for
            // the new one. With capacity 3 and two held, pushing two characters writes one byte.
            // These bytes carry no compare flag.
            if (d.count[s] == d.capacity) {
                const char out = d.ring[s][d.head[s]];
                tpm(s).put(out == '1' ? bsx::kScanOne : 0);
                d.head[s] = (d.head[s] + 1) % d.capacity;
                --d.count[s];
            }
            ringEnter(d, s, c);
        }
    }
}

void Quorvel_bsxd_delay_flush()
{
    DelayLine& d = state().delay;
    if (!d.open)
        return;
    // What is still held goes out oldest first, now with the compare flag. The final reset closes
    // the line, so it must be opened again before the next push.
    for (int s = 0; s < 2; ++s)
        for (std::size_t j = 0; j < d.count[s]; ++j) {
            const char c = d.ring[s][(d.head[s] + j) % d.capacity];
            tpm(s).put(static_cast<std::uint8_t>(bsx::kScanCompare | (c == '1' ? bsx::kScanOne : 0)));
        }
    d = DelayLine{};
}

// ---- Vector memories of the infrastructure tests ---------------------------------------------------------

void Quorvel_bsxd_write_vector_bits(const char* bits, int n)
{
    BitPacker& evm = bsx_evm_bits();
    BitPacker& xvm = bsx_xvm_bits();
    if (bits)
        for (int i = n - 1; i >= 0; --i) {
            const char c = bits[i];
            // Both memories get one bit per accepted character, which keeps them aligned: '1'
            // gives 1 and 0, '0' gives 0 and 0, 'X' gives 0 and 1. Other characters are skipped in
            // both.
            if (c == '1' || c == '0' || c == 'X') {
                evm.push(c == '1');
                xvm.push(c == 'X');
            }
        }
    // Closed even when bits is null, so the call still ends a vector in both memories.
    evm.close_vector();
    xvm.close_vector();
}

void Quorvel_bsxd_write_blank_vector(int n)
{
    BitPacker& evm = bsx_evm_bits();
    BitPacker& xvm = bsx_xvm_bits();
    // An odd n loses one bit: n = 7 gives three zeros and three ones. With n of 0 or less the
    // vector is closed without bits.
    const int half = n > 0 ? n / 2 : 0;
    for (int i = 0; i < 2 * half; ++i) {
        evm.push(i >= half);
        xvm.push(false);
    }
    evm.close_vector();
    xvm.close_vector();
}

} // namespace quorvel
