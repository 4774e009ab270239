// The serializer's state for one compiler run (single-threaded, process-wide).
#pragma once

#include "family.h"
#include "quorvel/serializer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::serializer_detail {

// One control-program entry for both streams: kind, size, format and label once, the two stream
// values beside them (12 bytes).
struct ControlRecord {
    std::uint32_t meta; // bits 0-1 kind, 2-4 size, 5-7 format, 8-31 label
    std::uint32_t value[2];

    int kind() const { return static_cast<int>(meta & 3u); }
    int size() const { return static_cast<int>((meta >> 2) & 7u); }
    int format() const { return static_cast<int>((meta >> 5) & 7u); }
    std::uint32_t label() const { return meta >> 8; }
};
static_assert(sizeof(ControlRecord) == 12);

constexpr std::uint32_t kMaxLabel = 0xFFFFFFu;

// The control program: records in execution order, held in chunks that are never moved.
class ControlProgram {
public:
    static constexpr std::size_t kChunkShift = 16;
    static constexpr std::size_t kChunkSize = std::size_t(1) << kChunkShift;

    std::size_t size() const { return count_; }
    ControlRecord& operator[](std::size_t i) { return chunks_[i >> kChunkShift][i & (kChunkSize - 1)]; }
    const ControlRecord& operator[](std::size_t i) const { return chunks_[i >> kChunkShift][i & (kChunkSize - 1)]; }
    // Appends a record; capacity and allocation failures end the process.
    void push(const ControlRecord& record);
    void clear();

private:
    std::vector<std::unique_ptr<ControlRecord[]>> chunks_;
    std::size_t count_ = 0;
};

struct LoopEntry {
    int counter = 0; // 0 none (LOOP), 1, 2 or 3
    int exit = 0;    // LoopExit
    std::uint32_t label = 0;
};

struct DelayLine {
    bool open = false;
    std::size_t capacity = 0;
    std::vector<char> ring[2];
    std::size_t head[2] = {}; // index of the oldest character
    std::size_t count[2] = {};
};

// A pair of addresses (TPM1, TPM2) that is set once.
struct AddressPair {
    bool set = false;
    std::uint32_t at[2] = {};
};

struct State {
    BsxRunState run;
    TapMasks masks;
    bool flat = false;
    bool infraProgram = false; // begun with Quorvel_bsx_begin_flat_program

    OutputFile sections[kSectionCount];
    int readers[kSectionCount] = {-1, -1, -1, -1, -1};
    OutputFile companion;
    std::string companionName;
    OutputFile bsx;
    std::string bsxName;
    std::string staleEvmName; // infrastructure tests: the .evm of the same folder and name
    bool bsxInfra = false;

    ControlProgram program;
    std::uint32_t labels = 0;
    std::vector<LoopEntry> loops;
    bool counterBusy[4] = {};
    std::uint32_t waitCount = 0;
    int waitUnit = kWaitMicroseconds;
    int configCall = 0; // 0 none, 1 pending, 2 done
    std::uint32_t pendingConfig[2] = {};
    AddressPair deselectSubroutine, driveSubroutine, c2Subroutine;
    AddressPair vectorLoopBegin;
    std::uint32_t probeLoopStart[2] = {};
    BsxFindings findings;

    BitPacker dvmBits{kSectionDvm}, evmBits{kSectionEvm}, xvmBits{kSectionXvm};
    DelayLine delay;

    bool frequencyKnown = false;
    unsigned frequency = 0;
};

State& state();

// Allocation sites whose failure tests can provoke.
enum class AllocationSite { None, StoreTscp, PushLoop, Transpose1, Transpose2 };
bool allocation_fails(AllocationSite site);

// Both program streams, and writers shared by the source files.
inline OutputFile& tpm(int stream)
{
    return state().sections[stream];
}
void put_both(std::uint8_t byte);
void put_both(std::initializer_list<std::uint8_t> bytes);
void pad_tpm2(std::size_t n);
// "DEBUG> unexpected <name>() call" for a control-program operation in flat mode.
void unexpected_in_flat(const char* name);
// Start state and end state as they apply to the current program (infrastructure tests always
// start in Test-Logic-Reset, with TLR_TRST honoured, and end in Run-Test/Idle).
StartState effective_start_state(bool infra);
EndState effective_end_state(bool infra);

} // namespace quorvel::serializer_detail
