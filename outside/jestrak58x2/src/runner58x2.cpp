/*
 * Runs compiled test programs on a controller through the JDI calls and reports which TAPs failed.
 * Control goes from open to load, then test, then saveRvm; close ends the session, and open calls
 * it first. The methods share the controller handle and a loaded flag: load copies the sections of
 * a BSX file into controller memories and sets the flag, which test and saveRvm require. Failures
 * return false through fail, in places with a result code as well.
 */
#include "jestrak58x2sim/runner58x2.h"

#include <quorvel/bsxformat.h>
#include <rostrel/rostrel.h>

#include <qvplatform/clock.h>
#include <qvplatform/writefile.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace jestrak58x2sim {

namespace {

constexpr std::uint32_t kBlock = 0x20000; // transfers of at most 128 KiB

JDI_HANDLE h(void* p)
{
    return static_cast<JDI_HANDLE>(p);
}

// Bits 4 to 7 of the error value name the failing TAPs: 0x24 gives 2, which is TAP 2. An error
// without such a bit, such as 0x4, is charged to every TAP of the mask, so it can't pass
// unnoticed. Callers handle an error of 0 themselves, since it would give the full mask here too.
std::uint32_t failingTaps(std::uint32_t error, std::uint32_t tapMask)
{
    const std::uint32_t taps = (error >> 4) & 15u;
    return taps ? taps : tapMask;
}

} // namespace

bool Runner58x2::open(const std::string& interfaceName)
{
    close();
    std::uint32_t error = 0;
    JDI_HANDLE handle = JDI_OpenController(interfaceName.c_str(), &error);
    if (!handle || error != 0)
        return fail("JDI_OpenController(" + interfaceName + ") failed: " + std::to_string(error));
    // Stored before the pod is powered, so that close can still release the controller when a
    // later step fails.
    handle_ = handle;
    if (JDI_SetPodPowerOn(handle) != 0)
        return fail("pod power failed");
    JDI_ActivatePod(handle, 0); // refused without a pod; the pod checks tell the callers
    return true;
}

void Runner58x2::close()
{
    if (handle_)
        JDI_CloseController(h(handle_));
    handle_ = nullptr;
    loaded_ = false;
}

bool Runner58x2::load(const std::string& bsxPath)
{
    namespace bsx = quorvel::bsx;
    // Cleared before anything can fail, because a load that ends halfway leaves the memories with
    // a mix of two files, which test must not run.
    loaded_ = false;
    if (!handle_)
        return fail("not open");
    std::ifstream in(bsxPath, std::ios::binary);
    if (!in)
        return fail("cannot open " + bsxPath);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bsx::BsxHeader header;
    if (!bsx::decode_header(file.data(), file.size(), header) || header.magic != bsx::kQV58x2.magic)
        return fail("not a QV58x2 BSX file: " + bsxPath);
    auto section = [&](std::uint32_t offset, std::uint32_t size, std::vector<std::uint8_t>* out) {
        if (size == 0) {
            out->clear();
            return true;
        }
        // The sum is made in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32
        // bits and pass the check.
        if (std::uint64_t(offset) + size > file.size())
            return false;
        out->assign(file.begin() + offset, file.begin() + offset + size);
        return true;
    };
    // The program section for the pod: TPM1 on pod type 0 and TPM2 on pod type 1, exchanged in
    // QV1247 compatible mode; a file without the extension carries TPM1 only.
    std::int32_t pod = -1;
    if (JDI_GetPodType(h(handle_), &pod) != 0 || (pod != 0 && pod != 1))
        return fail("pod type not usable: " + std::to_string(pod));
    const bool exchanged = (header.flags & bsx::kFlagQv1247) != 0;
    const bool extension = (header.flags & bsx::kFlagLongHeader) != 0;
    // Pod 1 takes TPM2 and pod 0 takes TPM1; the exchange flag swaps both answers, so pod 0 with
    // the flag takes TPM2.
    const bool second = extension && ((pod == 1) != exchanged);
    std::vector<std::uint8_t> program, dvm, evm, xvm;
    if (!(second ? section(header.tpm2_offset, header.tpm2_size, &program)
                 : section(header.tpm1_offset, header.tpm1_size, &program)) ||
        !section(header.dvm_offset, header.dvm_size, &dvm) || !section(header.evm_offset, header.evm_size, &evm) ||
        !section(header.xvm_offset, header.xvm_size, &xvm))
        return fail("a section lies beyond the end of the file");
    if (program.empty())
        return fail("no test program in BSX file", 37);
    const std::pair<std::uint32_t, const std::vector<std::uint8_t>*> memories[] = {
        {0, &program}, {1, &dvm}, {3, &evm}, {4, &xvm}};
    // Sizes are checked memory by memory, so a refusal can come after earlier memories were
    // written. An empty section writes nothing and leaves its memory as it was.
    for (const auto& [kind, data] : memories) {
        std::uint32_t size = 0;
        if (JDI_GetMemorySize(h(handle_), kind, &size) != 0)
            return fail("memory size not readable");
        if (data->size() > size)
            return fail("section larger than memory " + std::to_string(kind));
        for (std::size_t done = 0; done < data->size(); done += kBlock) {
            const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(kBlock, data->size() - done));
            if (JDI_WriteCtrlMemory(h(handle_), kind, static_cast<std::uint32_t>(done), n, data->data() + done) != 0)
                return fail("memory write failed");
        }
    }
    // The result memory is read back at the size of the EVM section, which is all that saveRvm
    // needs to keep from the file.
    rvmSize_ = header.evm_size;
    loaded_ = true;
    return true;
}

// Starts the loaded program and polls until the status is 0. Modes 2 and 3 also pause at stops,
// where the error is noted and the run continued. stopFailTaps, if given, gets one entry appended
// per stop and is not emptied first.
bool Runner58x2::test(std::uint32_t tapMask, std::uint32_t frequencyKHz, std::uint32_t mode, std::uint32_t* failTaps,
                      std::vector<std::uint32_t>* stopFailTaps)
{
    if (!loaded_)
        return fail("no BSX file loaded");
    if (mode < 1 || mode > 3)
        return fail("bad test mode");
    if ((tapMask & 15u) == 0)
        return fail("no TAP enabled", 38);
    JDI_HANDLE c = h(handle_);
    *failTaps = 0;
    stopped_ = false;
    watchdog_ = false;
    if (JDI_CheckCtrlFrequency(c, 0, static_cast<std::int32_t>(frequencyKHz)) != 0)
        return fail("frequency refused");
    const std::uint32_t runMode = mode == 1 ? 0 : mode == 2 ? 8 : 4;
    const std::uint32_t stopStatus = mode == 2 ? 2 : 1;
    // The start comes last and the chain ends at the first refusal, so the controller never starts
    // half set up. The TAP mask is shifted to bits 4 to 7, where the error value also has its
    // TAPs: mask 3 becomes 0x30.
    if (JDI_WriteCtrlCounter(c, 0, 0) != 0 || JDI_SetRunMode(c, runMode) != 0 || JDI_SetLearnMode(c, 0) != 0 ||
        JDI_ClearError(c, 31) != 0 || JDI_SetTapEnable(c, tapMask << 4) != 0 || JDI_StartController(c) != 0)
        return fail("start failed");
    std::uint32_t collected = 0;
    for (;;) {
        std::uint32_t status = 0;
        if (JDI_GetControllerStatus(c, &status) != 0) {
            JDI_StopController(c);
            return fail("status not readable");
        }
        if (status == 0)
            break;
        // Asked after the end check, so a finished run is not reported as stopped, and before the
        // stop handling, so a program that keeps stopping can still be ended.
        if (stopCheck_ && stopCheck_()) {
            JDI_StopController(c);
            stopped_ = true;
            return fail("stopped by the user");
        }
        if (mode != 1 && status == stopStatus) {
            std::uint32_t error = 0;
            if (JDI_GetError(c, &error) != 0) {
                JDI_StopController(c);
                return fail("error not readable");
            }
            // Clearing the error before the restart loses it in the controller, so it is gathered
            // here for the final result.
            collected |= error;
            *failTaps = error ? failingTaps(error, tapMask) : 0;
            if (stopFailTaps)
                stopFailTaps->push_back(*failTaps);
            if (JDI_ClearError(c, 31) != 0 || JDI_StartController(c) != 0) {
                JDI_StopController(c);
                return fail("continue failed");
            }
            continue;
        }
        qvp::clock::yield();
    }
    std::uint32_t error = 0;
    if (JDI_GetError(c, &error) != 0)
        return fail("error not readable");
    error |= collected;
    *failTaps = error ? failingTaps(error, tapMask) : 0;
    // Kept apart from the TAP mask because error 0x14 names only TAP 1, though the watchdog ended
    // the run.
    watchdog_ = (error & 4u) != 0;
    return true;
}

bool Runner58x2::saveRvm(const std::string& path)
{
    if (!loaded_)
        return fail("no BSX file loaded");
    if (const std::string refusal = qvp::outputRefusal(path); !refusal.empty())
        return fail("cannot write " + path + ": " + refusal);
    std::string memory(rvmSize_, '\0');
    // Reads in blocks of kBlock with a shorter last one: a size of 0x50000 takes 0x20000, 0x20000
    // and 0x10000. A size of 0 reads nothing and writes an empty file.
    for (std::uint32_t done = 0; done < rvmSize_; done += kBlock) {
        const std::uint32_t n = std::min(kBlock, rvmSize_ - done);
        if (JDI_ReadCtrlMemory(h(handle_), 5, done, n, reinterpret_cast<std::uint8_t*>(memory.data()) + done) != 0)
            return fail("reading the result memory failed");
    }
    std::string reason;
    if (!qvp::writeFileWhole(path, memory, &reason))
        return fail("cannot write " + path + ": " + reason);
    return true;
}

} // namespace jestrak58x2sim
