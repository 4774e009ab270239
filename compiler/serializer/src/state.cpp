// Serializer state, run state and TAP masks, shared writers, test frequency and run lifecycle.
#include "state.h"

#include "quorvel/messages.h"
#include "quorvel/serializer_testing.h"

#include <cstring>

namespace quorvel {
namespace serializer_detail {

namespace {

// Hands out the owning pointer by reference, so that Quorvel_bsx_reset can put a new State in its
// place. The State is built on first use, not at program start.
std::unique_ptr<State>& statePointer()
{
    static std::unique_ptr<State> s = std::make_unique<State>();
    return s;
}

AllocationSite g_failingSite = AllocationSite::None;

} // namespace

State& state()
{
    return *statePointer();
}

bool allocation_fails(AllocationSite site)
{
    // Works once: a match disarms the site before it reports the failure, so a second attempt at
    // the same place succeeds.
    if (g_failingSite != AllocationSite::None && g_failingSite == site) {
        g_failingSite = AllocationSite::None;
        return true;
    }
    return false;
}

void put_both(std::uint8_t byte)
{
    tpm(kTpm1).put(byte);
    tpm(kTpm2).put(byte);
}

void put_both(std::initializer_list<std::uint8_t> bytes)
{
    for (int s = 0; s < 2; ++s)
        for (std::uint8_t b : bytes)
            tpm(s).put(b);
}

void pad_tpm2(std::size_t n)
{
    tpm(kTpm2).put_repeated(0x00, n);
}

void unexpected_in_flat(const char* name)
{
    std::string line = "DEBUG> unexpected ";
    line += name;
    line += "() call\n";
    console_text(g_options.show_information, line.c_str());
}

StartState effective_start_state(bool infra)
{
    const StartState s = g_options.start_state;
    if (infra && s != StartState::TLR_TRST)
        return StartState::TLR;
    return s;
}

EndState effective_end_state(bool infra)
{
    return infra ? EndState::RTI : g_options.end_state;
}

} // namespace serializer_detail

using namespace serializer_detail;

void Quorvel_bsx_fail_next_allocation(const char* site)
{
    // A null or unknown name falls through to the last branch and so disarms an earlier request.
    const std::string s = site ? site : "";
    if (s == "store_tscp")
        g_failingSite = AllocationSite::StoreTscp;
    else if (s == "push_loop")
        g_failingSite = AllocationSite::PushLoop;
    else if (s == "transpose 1")
        g_failingSite = AllocationSite::Transpose1;
    else if (s == "transpose 2")
        g_failingSite = AllocationSite::Transpose2;
    else
        g_failingSite = AllocationSite::None;
}

// A single used TAP gets the whole nibble, 15. The pairs 3 and 12 split it into 5 and 10, so used
// = 12 gives select[3] = 5 and select[4] = 10. Other masks, 0 and 15 included, take one bit per
// TAP.
TapMasks derive_tap_masks(unsigned used, unsigned multidrop)
{
    TapMasks m;
    m.used = used & 15u;
    m.tap = bsx::tap_mask(m.used);
    switch (m.used) {
    case 1: m.select[1] = 15; break;
    case 2: m.select[2] = 15; break;
    case 3: m.select[1] = 5, m.select[2] = 10; break;
    case 4: m.select[3] = 15; break;
    case 8: m.select[4] = 15; break;
    case 12: m.select[3] = 5, m.select[4] = 10; break;
    default: m.select[1] = 1, m.select[2] = 2, m.select[3] = 4, m.select[4] = 8; break;
    }
    // With multidrop TAPs, only the used TAPs outside that set stay active: used 5 with multidrop
    // 4 leaves 1, with multidrop 5 it leaves 0.
    m.active = (multidrop & 15u) == 0 ? m.tap : (m.used & ~multidrop & 15u);
    m.mb = bsx::mask_byte(m.tap);
    m.cb = bsx::mask_byte(~m.tap & 15u);
    m.ab = bsx::mask_byte(m.active);
    return m;
}

void Quorvel_bsx_set_run_state(const BsxRunState& run)
{
    State& s = state();
    s.run = run;
    // flat and masks are copies derived from the run, so a changed run state takes effect only
    // through another call here.
    s.flat = run.flat;
    s.masks = derive_tap_masks(run.used_taps, run.multidrop_taps);
}

const BsxRunState& Quorvel_bsx_run_state()
{
    return state().run;
}

const TapMasks& Quorvel_bsx_tap_masks()
{
    return state().masks;
}

const BsxFindings& Quorvel_bsx_findings()
{
    return state().findings;
}

void BitPacker::emit()
{
    bsx_section(section_).put(acc_);
    acc_ = 0;
    count_ = 0;
}

BitPacker& bsx_dvm_bits()
{
    return state().dvmBits;
}

BitPacker& bsx_evm_bits()
{
    return state().evmBits;
}

BitPacker& bsx_xvm_bits()
{
    return state().xvmBits;
}

// Zero and negative entries are skipped. The search starts at the family ceiling, so an empty list
// or one with only higher values yields the ceiling.
unsigned lowest_test_frequency(std::span<const int> frequencies)
{
    unsigned lowest = kFamily.frequency_ceiling_khz;
    for (int f : frequencies)
        if (f > 0 && static_cast<unsigned>(f) < lowest)
            lowest = static_cast<unsigned>(f);
    // Integer division drops the remainder: with a step of 100, 12345 becomes 12300 and 50 becomes
    // 0.
    return lowest / kFamily.frequency_step_khz * kFamily.frequency_step_khz;
}

unsigned test_frequency_once(const char* what, std::span<const int> frequencies)
{
    State& s = state();
    // The first call of a run fixes the value; later lists are ignored and the line is not printed
    // again.
    if (!s.frequencyKnown) {
        s.frequency = lowest_test_frequency(frequencies);
        s.frequencyKnown = true;
        const std::string value = std::to_string(s.frequency) + " kHz";
        print_info(" Actual test frequency for %s is %s\n", what ? what : "", value.c_str());
    }
    return s.frequency;
}

void Quorvel_bsx_reset()
{
    // The old State is destroyed here, so references taken earlier from state() or the bit packer
    // accessors dangle and must be fetched again. An armed allocation failure lives outside State
    // and survives.
    statePointer() = std::make_unique<State>();
}

} // namespace quorvel
