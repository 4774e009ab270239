// The temporary section files, the BSX output with its .evm companion, the header and the merge.
#include "state.h"

#include "quorvel/messages.h"
#include "quorvel/seam.h"

#include <qvplatform/writefile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>

namespace quorvel {

using namespace serializer_detail;

// The order must be that of the Section values, which index this array. The names are made once
// and stay the same for the life of the process, so a later program reuses them.
const std::array<std::string, kSectionCount>& Quorvel_bsx_temp_file_names()
{
    // Named by the platform's temporary rule (process id, machine, a random part): two runs at once
    // in one folder, from one station or two on a share, never meet in these files (files left by a
    // run that was killed are removed when the next run opens its own).
    static const std::array<std::string, kSectionCount> names = [] {
        return std::array<std::string, kSectionCount>{
            qvp::temporaryName(kTemporaryPrefix, "tpm"), qvp::temporaryName("__temp3.", "tpm"),
            qvp::temporaryName(kTemporaryPrefix, "dvm"), qvp::temporaryName(kTemporaryPrefix, "evm"),
            qvp::temporaryName(kTemporaryPrefix, "xvm")};
    }();
    return names;
}

OutputFile& bsx_section(Section section)
{
    return state().sections[section];
}

std::uint32_t Quorvel_bsx_section_size(Section section)
{
    return static_cast<std::uint32_t>(state().sections[section].size());
}

namespace {

bool createTemp(Section section)
{
    State& s = state();
    const std::string& name = Quorvel_bsx_temp_file_names()[section];
    // Made exclusively: the name is this run's own (its random part), so what stands there is what
    // this process left of an earlier program; anything else there (a folder) is never written into.
    ::unlink(name.c_str());
    if (!s.sections[section].create(name, true)) {
        report_general_error(4, name.c_str());
        return false;
    }
    // Registered after the file exists, so a failed create leaves no entry behind.
    // Quorvel_bsx_remove_temp_files takes the name off again.
    register_incomplete_output(name);
    return true;
}

void closeReaders()
{
    State& s = state();
    for (int& fd : s.readers) {
        if (fd >= 0)
            ::close(fd);
        // The -1 makes repeated calls harmless; without it a second call could close a descriptor
        // number that has since been given to another file.
        fd = -1;
    }
}

void resetPackers()
{
    State& s = state();
    s.dvmBits.reset();
    s.evmBits.reset();
    s.xvmBits.reset();
}

} // namespace

// Starts a program: returns 1 when the companion's name can't be built and 4 when a file can't be
// created. An infrastructure program (infra) has no companion.
int Quorvel_bsx_open_temp_files(bool infra)
{
    State& s = state();
    // The companion's name is checked before anything is created.
    std::string companion;
    if (!infra && build_file_name(g_options.senthik_file, companion, ".evm"))
        return 1;
    closeReaders();
    // The packers live in the shared state, so bits left from an earlier program would otherwise
    // run into the first vector of this one.
    resetPackers();
    // What runs in this folder that were killed left of their section files.
    qvp::removeLeftTemporaries(std::string(), kTemporaryPrefix);
    // The second TPM section has its own prefix, so it needs its own sweep. Both sweeps come
    // before this run creates its files.
    qvp::removeLeftTemporaries(std::string(), "__temp3.");
    for (Section section : {kSectionTpm1, kSectionTpm2, kSectionDvm})
        if (!createTemp(section))
            return 4;
    if (!createTemp(kSectionEvm)) {
        Quorvel_bsx_remove_temp_files(true);
        return 4;
    }
    if (!infra) {
        if (!s.companion.create_whole(companion)) {
            report_general_error(4, companion.c_str());
            Quorvel_bsx_remove_temp_files(true);
            return 4;
        }
        // Set once the companion exists; a non-empty name is what tells
        // Quorvel_bsx_remove_temp_files that there is a companion to abandon.
        s.companionName = companion;
    }
    if (!createTemp(kSectionXvm)) {
        Quorvel_bsx_remove_temp_files(true);
        return 4;
    }
    return 0;
}

int Quorvel_bsx_reopen_temp_files(bool /*infra*/)
{
    State& s = state();
    closeReaders();
    for (int i = 0; i < kSectionCount; ++i) {
        // The writer is closed before the file is opened for reading, so that the size and
        // contents seen by Quorvel_bsx_write_file are complete. No more section data can be
        // written after this.
        s.sections[i].close();
        const std::string& name = Quorvel_bsx_temp_file_names()[i];
        s.readers[i] = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (s.readers[i] < 0) {
            report_general_error(4, name.c_str());
            if (i == kSectionEvm || i == kSectionXvm)
                Quorvel_bsx_remove_temp_files(true);
            return 4;
        }
    }
    return 0;
}

// Leaves the files on disk; deleting them is the work of Quorvel_bsx_remove_temp_files.
void Quorvel_bsx_close_temp_files()
{
    State& s = state();
    for (OutputFile& f : s.sections)
        f.close();
    closeReaders();
}

void Quorvel_bsx_remove_temp_files(bool with_companion)
{
    State& s = state();
    closeReaders();
    for (int i = 0; i < kSectionCount; ++i) {
        const std::string& name = Quorvel_bsx_temp_file_names()[i];
        // The writer is given up before its file is unlinked, and the name is released last, once
        // there is nothing left to clean up under it.
        s.sections[i].abandon();
        ::unlink(name.c_str());
        release_incomplete_output(name);
    }
    if (with_companion && !s.companionName.empty()) {
        s.companion.abandon();
        s.companionName.clear();
    }
}

int Quorvel_bsx_open_output(const char* name, bool infra)
{
    State& s = state();
    std::string bsxName;
    std::string stale;
    if (infra) {
        // Both names are built before anything is created, so a name failure leaves no output
        // behind. A null name counts as an empty one.
        if (build_file_name(g_options.gen_file, bsxName, ".bsx", name ? name : "") ||
            build_file_name(g_options.gen_file, stale, ".evm", name ? name : ""))
            return 1;
    } else if (build_file_name(g_options.senthik_file, bsxName, ".bsx")) {
        return 1;
    }
    if (!s.bsx.create_whole(bsxName)) {
        report_general_error(4, bsxName.c_str());
        return 4;
    }
    // The state changes after a successful create, so a failed open keeps the names and the infra
    // mark of the previous output.
    s.bsxName = bsxName;
    s.staleEvmName = stale;
    s.bsxInfra = infra;
    return 0;
}

const std::string& Quorvel_bsx_output_name()
{
    return state().bsxName;
}

void Quorvel_bsx_discard_output()
{
    state().bsx.abandon();
}

int Quorvel_bsx_close_output()
{
    State& s = state();
    s.bsx.close();
    // The companion takes its name after the program it belongs to.
    if (s.companion.is_open())
        s.companion.close();
    // An infrastructure program writes no companion, so an .evm file under its name would belong
    // to some other program; it is removed after the new BSX file is closed.
    if (s.bsxInfra && !s.staleEvmName.empty())
        ::unlink(s.staleEvmName.c_str());
    return 0;
}

std::uint32_t bsx_flag_word(const CompilerOptions& o, const BsxFindings& findings, const BsxRunState& run, bool infra)
{
    using namespace bsx;
    std::uint32_t f = kFlagAlways | kFlagLongHeader;
    if (o.memory_optimisation && o.memory_optimisation_active)
        f |= kFlagMemoryOptimised;
    // An infrastructure program keeps TLR_TRST as its start, but every other start state becomes
    // TLR, and its end is RTI whatever the options say. It therefore has kFlagStartTlr set and
    // neither end flag.
    const StartState start = infra && o.start_state != StartState::TLR_TRST ? StartState::TLR : o.start_state;
    const EndState end = infra ? EndState::RTI : o.end_state;
    if (start == StartState::TLR || start == StartState::TLR_TRST)
        f |= kFlagStartTlr;
    // TLR_TRST sets two flags, this one and the plain TLR flag above; the end state works the same
    // way.
    if (start == StartState::TLR_TRST)
        f |= kFlagStartTlrTrst;
    if (end == EndState::TLR || end == EndState::TLR_TRST)
        f |= kFlagEndTlr;
    if (end == EndState::TLR_TRST)
        f |= kFlagEndTlrTrst;
    if (o.cnn_read)
        f |= kFlagCnnRead;
    if (o.cnn_write_protected)
        f |= kFlagCnnWriteProtected;
    if (o.trst_msb == 'X')
        f |= kFlagTrstMsbX;
    if (o.qv1247)
        f |= kFlagQv1247;
    // The low four bits stand for the TAPs. A value of 0b0101 counts two and sets the flag; 0b0100
    // counts one and does not.
    if (o.single_step_impossible || std::popcount(run.multidrop_taps & 15u) > 1)
        f |= kFlagNoSingleStep;
    if (!infra && (o.parallel_pins || o.flying_probe_tester != FlyingProbeTester::None) && o.highest_parallel_pin > 0)
        f |= kFlagParallelPins;
    if (!infra && o.avoid_pause)
        f |= kFlagAvoidPause;
    if (!infra && o.avoid_rti)
        f |= kFlagAvoidRti;
    if (findings.loop_ends_on_error)
        f |= kFlagLoopEndsOnError;
    if (findings.uses_loops)
        f |= kFlagUsesLoops;
    if (o.preload_mode == 1)
        f |= kFlagNoPreloadOnChange;
    if (o.preload_mode == 2)
        f |= kFlagNoPreload;
    if (o.flat_memory != 0)
        f |= kFlagFlatMemory;
    if (run.probe_groups > 0)
        f |= kFlagProbeGroups;
    if (o.dont_care_drive == 1)
        f |= kFlagDefX1;
    if (o.multiple_idcodes)
        f |= kFlagMultipleIdcodes;
    return f;
}

// Fills in what is known before the sections are copied. Offsets and sizes are left for
// Quorvel_bsx_write_file, and the senthik name stays at its default for an infrastructure program.
bsx::BsxHeader bsx_build_header(unsigned frequency_khz, bool infra)
{
    const State& s = state();
    bsx::BsxHeader h;
    h.magic = kFamily.magic;
    h.flags = bsx_flag_word(g_options, s.findings, s.run, infra);
    bsx::set_name_field(h.gen_name, g_options.gen_name.c_str(), g_options.gen_name.size());
    if (!infra)
        bsx::set_name_field(h.senthik_name, g_options.senthik_name.c_str(), g_options.senthik_name.size());
    h.test_frequency = frequency_khz;
    h.tap_word = bsx::tap_word(s.run.used_taps);
    h.probe_count = s.run.probe_groups > 0 ? static_cast<std::uint32_t>(g_options.probe_count) : 0;
    return h;
}

namespace {

// Copies `size` bytes of a reader into the BSX file (and the companion). False on a read failure.
bool copySection(int fd, std::uint64_t size, OutputFile& out, OutputFile* also)
{
    static constexpr std::size_t kChunk = 256 * 1024;
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kChunk]);
    // A read may return less than asked, so size drops by what really came. An interrupted read is
    // repeated; an end of file before size reaches 0 means the section is shorter than measured
    // and counts as a failure.
    while (size > 0) {
        const std::size_t want = size < kChunk ? static_cast<std::size_t>(size) : kChunk;
        const ssize_t n = ::read(fd, buffer.get(), want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out.write(buffer.get(), static_cast<std::size_t>(n));
        if (also)
            also->write(buffer.get(), static_cast<std::size_t>(n));
        size -= static_cast<std::uint64_t>(n);
    }
    return true;
}

// Informs and no more: the section is still written in full.
void sizeWarning(const char* which)
{
    print_info(" Warning: %s section too big for %s memory\n", which, kFamily.name);
}

} // namespace

// Needs an open output and the section files of this program. The header goes out twice: first to
// take up its place at the start so the sections land behind it, then again with the real offsets
// and sizes.
int Quorvel_bsx_write_file(unsigned frequency_khz, bool infra)
{
    State& s = state();
    bsx::BsxHeader h = bsx_build_header(frequency_khz, infra);
    bsx::HeaderBytes bytes = bsx::encode_header(h);
    if (!s.bsx.try_write_now(bytes.data(), bytes.size()))
        return report_general_error(write_failure_code(), s.bsxName.c_str());

    if (const int rc = Quorvel_bsx_reopen_temp_files(infra))
        return rc;

    // Pointers into h, so the loop below fills the header directly. The entries must stand in
    // Section order, as the same index picks the reader and the file name.
    struct Place {
        std::uint32_t* offset;
        std::uint32_t* size;
        const char* warning; // null: no size warning
        std::uint32_t limit;
    };
    const Place places[kSectionCount] = {
        {&h.tpm1_offset, &h.tpm1_size, "1st tpm", kFamily.tpm_warning_size},
        {&h.tpm2_offset, &h.tpm2_size, "2nd tpm", kFamily.tpm_warning_size},
        {&h.dvm_offset, &h.dvm_size, "dvm", kFamily.vector_warning_size},
        {&h.evm_offset, &h.evm_size, "evm", kFamily.vector_warning_size},
        {&h.xvm_offset, &h.xvm_size, nullptr, 0},
    };
    for (int i = 0; i < kSectionCount; ++i) {
        struct stat st {};
        if (::fstat(s.readers[i], &st) != 0) {
            closeReaders();
            return report_general_error(5, Quorvel_bsx_temp_file_names()[i].c_str());
        }
        const auto size = static_cast<std::uint64_t>(st.st_size);
        OutputFile* companion = i == kSectionEvm && s.companion.is_open() ? &s.companion : nullptr;
        // An empty section is skipped and keeps the header's initial offset and size. Otherwise
        // the offset is the output's length before the copy: after a header of H bytes and a first
        // section of 100, the second starts at H + 100.
        if (size != 0) {
            if (places[i].warning && size > places[i].limit)
                sizeWarning(places[i].warning);
            *places[i].offset = static_cast<std::uint32_t>(s.bsx.size());
            *places[i].size = static_cast<std::uint32_t>(size);
            if (!copySection(s.readers[i], size, s.bsx, companion)) {
                closeReaders();
                return report_general_error(5, Quorvel_bsx_temp_file_names()[i].c_str());
            }
        }
    }
    closeReaders();

    // The stream data stays where it was written; the header just names the second section as the
    // first and the reverse. Offset and size must be swapped together, and after the loop, which
    // fills them by section.
    if (g_options.qv1247) {
        std::swap(h.tpm1_offset, h.tpm2_offset);
        std::swap(h.tpm1_size, h.tpm2_size);
    }
    h.image_record_offset = 0;
    // The earlier bytes were encoded before the offsets were known, so the header is encoded
    // afresh and laid over the first one at position 0.
    bytes = bsx::encode_header(h);
    if (!s.bsx.try_patch(0, bytes.data(), bytes.size()))
        return report_general_error(write_failure_code(), s.bsxName.c_str());
    return 0;
}

} // namespace quorvel
