// Cormast_Execute: the execution definition list with its step parameters, the BSX, controller and
// pod checks, and the steps: BSX programs run over the TAP passes with their bytes exchanged
// through image memory.
#include "steps.h"

#include "flashcommon.h"

#include <cormast/cormast.h>
#include <jestrak58x2/jestrak58x2.h>

#include <qvplatform/ini.h>

#include <strings.h>

#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace cormast {

namespace {

using Code = qvflash::Code;
using qvflash::kDone, qvflash::kFailed, qvflash::kError, qvflash::kStopped, qvflash::kFile, qvflash::kMemory,
    qvflash::kCheck, qvflash::kArgument;

constexpr std::size_t kMaxStepText = 255;
constexpr std::size_t kMaxName = 259;

// One entry of the list. While specified is false, the checks and the run loop pass over the
// entry, but it keeps its place so that step numbers stay those of the list.
struct XdlStep {
    std::string fullPath;
    std::string name; // as written in the list
    // Null for image type 1, otherwise the address of this very step, handed to the library's
    // image calls. The steps vector must not be resized once checkBsxFiles has set it, or the
    // pointer would dangle.
    void* imageTypeRef = nullptr;
    std::string parameters;
    BsxInfo58x2 info{};
    bool specified = false;
};

// The state of one call, passed by reference through every check and step. The checks fill it in
// and the steps rely on what they left, so it is not usable before readStepList and checkBsxFiles
// have succeeded.
struct PmbusRun {
    explicit PmbusRun(EngineContext* callerContext) : caller(callerContext), msg(callerContext) {}

    ICLHandle* session = nullptr;
    EngineContext* caller;
    // Library calls get this context instead of the caller's, so their result codes land here and
    // the messages the caller sees are those sent through msg.
    EngineContext quiet{};
    qvflash::Messenger msg;
    // Kept after a run because runReadStep still needs the failing TAPs of it.
    RunRequest request{};
    std::vector<XdlStep> steps; // Setup, Step1 .. StepN, Terminate
    std::size_t terminate = 0;
    // One TAP mask per pass. The position of a pass also selects its slice of the read and write
    // bytes.
    std::vector<unsigned> passes;
    std::uint32_t frequency = 0;
    unsigned usedTaps = 0;
    unsigned selectedTaps = 0;
    std::uint32_t failingMask = 0;
    std::string dataFile;
    // Also the image memory address at which the bytes of reads and modify-writes begin, right
    // behind the data file; 0 when there is none.
    std::uint32_t dataSize = 0;
    std::string xdl;
    std::vector<std::uint8_t> lastRead; // pass after pass
    std::size_t lastReadLength = 0;     // bytes per pass; 0 before any read
    std::size_t lastReadStep = 0;       // the step of that read
    unsigned readFailedTaps = 0;        // TAPs on which that read failed: their bytes were never read

    // A library call that failed without leaving a code still counts as an error, so a failure
    // can't be returned as 0.
    int quietCode() const { return quiet.result ? quiet.result : kError; }
    unsigned allPasses() const
    {
        unsigned mask = 0;
        for (unsigned m : passes)
            mask |= m;
        return mask;
    }
};


// A decimal byte count that is all digits and fits in 32 bits; nullopt for anything else ("300abc",
// "-1", "0x10"), which would otherwise be taken for a size it does not say.
std::optional<std::uint32_t> decimalSize(const std::string& text)
{
    // The sum is 64 bits wide and checked after each digit, so it can't wrap: 4294967296 passes
    // the limit on its last digit and is refused. Empty text would give 0; readStepList handles
    // that case before calling.
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
        if (n > UINT32_MAX)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(n);
}

// Whether a key of the Parameters section is one the engine reads: DataFile, DataSize, Step<n>. A
// misspelt key would leave its value unread and the step to run without it.
bool knownParameterKey(const std::string& key)
{
    if (strcasecmp(key.c_str(), "DataFile") == 0 || strcasecmp(key.c_str(), "DataSize") == 0)
        return true;
    // "Step12" is accepted, while a bare "Step" (under five characters) and "Step1a" are not. The
    // number need not belong to a step that is in the list.
    if (key.size() < 5 || strncasecmp(key.c_str(), "Step", 4) != 0)
        return false;
    for (std::size_t i = 4; i < key.size(); ++i)
        if (key[i] < '0' || key[i] > '9')
            return false;
    return true;
}

// Fills steps, terminate, dataFile and dataSize from the list, without touching the controller.
// Any return other than kDone comes with its message already sent.
int readStepList(PmbusRun& r)
{
    const std::string full = qvflash::fullPathOf(r.xdl);
    if (full.empty()) {
        r.msg.error("Creating eXecution Definition List filename failed");
        return kMemory;
    }
    const int state = qvflash::fileState(full);
    if (state == 0) {
        r.msg.error("eXecution Definition List '%s' not found", r.xdl.c_str());
        return kFile;
    }
    qvp::IniFile ini;
    if (state < 0 || !ini.load(full)) {
        r.msg.error("Bad or missing eXecution Definition List '%s'", r.xdl.c_str());
        return kFile;
    }
    // Counting ends at the first number that is missing or empty: with Step1 and Step3 only, the
    // count is 1 and Step3 is not run.
    std::size_t count = 0;
    while (!ini.value("SenthikList", "Step" + std::to_string(count + 1), "").empty())
        ++count;
    try {
        // Two extra entries hold Setup at index 0 and Terminate behind the last step. With two
        // steps that is Setup 0, Step1 1, Step2 2 and Terminate 3, so an index is also the step
        // number used in messages.
        r.steps.resize(count + 2);
    } catch (const std::bad_alloc&) {
        r.msg.error("Unable to allocate memory");
        return kMemory;
    }
    r.terminate = count + 1;
    bool any = false;
    for (std::size_t i = 0; i < r.steps.size(); ++i) {
        XdlStep& step = r.steps[i];
        const std::string key = i == 0 ? "Setup" : i == r.terminate ? "Terminate" : "Step" + std::to_string(i);
        std::string name = ini.value("SenthikList", key, "");
        if (name.size() > kMaxName)
            name.resize(kMaxName);
        // Setup and Terminate take no parameters, since runSteps starts them directly as program
        // runs. A numbered step without a text becomes a download from offset 0, which
        // checkDownloads then holds to having a data file.
        if (i > 0 && i < r.terminate) {
            step.parameters = ini.value("Parameters", key, "type:program,start:0");
            if (step.parameters.size() > kMaxStepText)
                step.parameters.resize(kMaxStepText);
        }
        if (name.empty() || strcasecmp(name.c_str(), "<none>") == 0)
            continue;
        step.name = name;
        step.fullPath = qvflash::resolveListPath(full, qvflash::bsxNameOf(name));
        step.specified = !step.fullPath.empty();
        any = any || step.specified;
    }
    if (!any) {
        r.msg.error("No SENTHIK files specified in eXecution Definition List");
        return kArgument;
    }
    for (const std::string& key : ini.keyNames("Parameters"))
        if (!knownParameterKey(key)) {
            r.msg.error("Unknown key '%s' in Parameters of eXecution Definition List", key.c_str());
            return kArgument;
        }
    const std::string dataFile = ini.value("Parameters", "DataFile", "");
    if (!dataFile.empty()) {
        r.dataFile = qvflash::resolveListPath(full, dataFile);
        if (r.dataFile.empty()) {
            r.msg.error("Unable to resolve DataFile '%s' in eXecution Definition List", dataFile.c_str());
            return kArgument;
        }
    }
    const std::string sizeText = ini.value("Parameters", "DataSize", "");
    // A missing or empty DataSize means 0, which is valid as long as no DataFile is given; text
    // that is not a plain number gives nullopt and is refused below.
    const std::optional<std::uint32_t> size = sizeText.empty() ? std::optional<std::uint32_t>(0) : decimalSize(sizeText);
    if (!size) {
        r.msg.error("Invalid DataSize '%s' in eXecution Definition List", sizeText.c_str());
        return kArgument;
    }
    r.dataSize = *size;
    // Without its size a data file would download whatever image memory held, and pass; so would a
    // size without its file.
    if (!dataFile.empty() && r.dataSize == 0) {
        r.msg.error("DataFile '%s' given without DataSize in eXecution Definition List", dataFile.c_str());
        return kArgument;
    }
    if (dataFile.empty() && r.dataSize != 0) {
        r.msg.error("DataSize given without DataFile in eXecution Definition List");
        return kArgument;
    }
    if (!r.dataFile.empty() && !qvflash::libraryMayRead(r.dataFile)) {
        r.msg.error("DataFile '%s' is not a regular file", dataFile.c_str());
        return kFile;
    }
    return kDone;
}

// A program step downloads data-file bytes: without a data file of its own it would download what
// image memory held from an earlier call. Refused before anything runs.
int checkDownloads(PmbusRun& r)
{
    // With a data file present, each program step has bytes to draw on. Setup and Terminate are
    // left out of the loop below because they run with length 0.
    if (!r.dataFile.empty())
        return kDone;
    for (std::size_t i = 1; i < r.terminate; ++i)
        if (r.steps[i].specified && parseStepParameters(r.steps[i].parameters).type == StepType::Program) {
            r.msg.error("Step %d downloads data, but no DataFile is given in eXecution Definition List",
                        static_cast<int>(i));
            return kArgument;
        }
    return kDone;
}

// Gathers each BSX file's information and derives from it the used TAPs, the image types and the
// passes. The loops run in this order because the later ones read the info that the first one
// fills.
int checkBsxFiles(PmbusRun& r)
{
    int result = kDone;
    for (XdlStep& step : r.steps) {
        if (!step.specified)
            continue;
        if (!qvflash::libraryMayRead(step.fullPath)) {
            r.msg.error("Unable to read BSX file %s", step.fullPath.c_str());
            // The loop goes on after an unreadable file so that the others are reported in the
            // same call; the code returned is that of the last failure. Only a general error ends
            // it early.
            result = kFile;
            continue;
        }
        if (Jestrak58x2_GetBsxInfo(step.fullPath.c_str(), &step.info, &r.quiet) != 0) {
            r.msg.error("Unable to read BSX file %s", step.fullPath.c_str());
            result = r.quietCode();
            if (result == kError)
                break;
        }
    }
    if (result)
        return result;
    for (XdlStep& step : r.steps) {
        if (!step.specified)
            continue;
        if (step.info.flash == 0) {
            r.msg.error("BSX file %s is not for Flash programming", step.name.c_str());
            result = kCheck;
        }
        // The union over the specified steps, because all of them share one set of passes.
        r.usedTaps |= step.info.tapMask & 15u;
    }
    if (result)
        return result;
    for (XdlStep& step : r.steps) {
        if (!step.specified || !(step.info.flags & Jestrak58x2_HasImageType))
            continue;
        int32_t type = 1;
        if (Jestrak58x2_GetBsxImageType(step.fullPath.c_str(), &type, &r.quiet) != 0) {
            r.msg.error("Unable get image type from %s", step.name.c_str());
            return r.quietCode();
        }
        if (type != 1)
            step.imageTypeRef = &step;
    }
    // Selected TAPs beyond those the files use are served by repeating the programs: files using
    // TAP 1 with TAPs 1 and 2 selected (used 1, selected 3) give the passes 1 and 2.
    const int plan = qvflash::planTapPasses(r.usedTaps, r.selectedTaps, &r.passes);
    if (plan) {
        r.msg.error("Illegal TAP combination for used BSX files");
        return plan;
    }
    // Done after planning, which must see the 0 itself; checkController needs the real TAPs to
    // test their connections.
    if (r.selectedTaps == 0)
        r.selectedTaps = r.usedTaps;
    return kDone;
}

int checkController(PmbusRun& r)
{
    CtrlInfo58x2 ctrl{};
    ctrl.request = 0x3e;
    if (Jestrak58x2_GetCtrlInfo(r.session, &ctrl, &r.quiet) != 0) {
        r.msg.error("Getting controller information failed");
        return r.quietCode();
    }
    // The fields below mean something only if the controller marked each requested item as valid.
    if ((ctrl.valid & ctrl.request) != ctrl.request) {
        r.msg.error("Retrieving controller information returned incomplete data");
        return kError;
    }
    if (ctrl.podType == -1) {
        r.msg.error("No pod connected");
        return kCheck;
    }
    int result = kDone;
    // Goes through the four TAPs before returning, so that one call names each unconnected one.
    // TAPs that are not selected may be unconnected.
    for (int tap = 0; tap < 4; ++tap)
        if ((r.selectedTaps & (1u << tap)) && ctrl.tapInterface[tap] == -1) {
            r.msg.error("TAP interface %d is not connected", tap + 1);
            result = kCheck;
        }
    return result;
}

// Stops at the first file that does not fit the pod, unlike the checks above that collect their
// messages.
int checkPodType(PmbusRun& r)
{
    for (XdlStep& step : r.steps)
        if (step.specified)
            if (const int code = qvflash::checkBsxPod(r.session, step.fullPath, step.name, &r.quiet, r.msg))
                return code;
    return kDone;
}

// ---- steps -------------------------------------------------------------------------------------

void stepFailed(PmbusRun& r, std::size_t index, unsigned taps)
{
    // The mask only grows during a call, so a TAP that failed once stays marked even if later
    // steps pass on it.
    r.failingMask |= taps & 15u;
    if (index == 0)
        r.msg.stepFailure("Setup failed on %s", qvflash::tapNames(taps));
    else if (index == r.terminate)
        r.msg.stepFailure("Terminate failed on %s", qvflash::tapNames(taps));
    else
        r.msg.stepFailure("Step %d failed on %s", static_cast<int>(index), qvflash::tapNames(taps));
}

// Makes this step's program the loaded one. runRequest runs whatever is loaded, so a step has to
// come through here before its first run; its passes then share the one load.
int loadStep(PmbusRun& r, const XdlStep& step)
{
    if (Jestrak58x2_LoadBsx(r.session, step.fullPath.c_str(), &r.quiet) != 0) {
        r.msg.error("Loading BSX file %s failed", step.fullPath.c_str());
        return r.quietCode();
    }
    return kDone;
}

// One run of the loaded program: 0, 1 (failing TAPs added and reported) or the code that ends the
// call (7 for a user stop, with the message when the library stopped the run).
int runRequest(PmbusRun& r, std::size_t index, unsigned taps, bool readBack, std::uint32_t address, std::uint32_t length)
{
    const XdlStep& step = r.steps[index];
    RunRequest& q = r.request;
    // A fresh record also drops the failing TAPs of the previous run, which would otherwise be
    // taken for this one's.
    q = RunRequest{};
    q.mode = 0;
    q.tapMask = taps;
    // A frequency given by the caller applies to every run; 0 falls back to the one in this step's
    // BSX file.
    q.frequency = r.frequency ? r.frequency : step.info.frequency;
    q.readBack = readBack ? 1 : 0;
    q.imageAddress = address;
    q.length = length;
    q.targetAddress = address;
    // The caller is asked before each run, so a stop can take effect between two passes as well as
    // between two steps.
    if (r.caller && r.caller->pollCallback && r.caller->pollCallback(r.caller->pollUserData) == EnginePoll_Stop)
        return kStopped;
    const int code = Jestrak58x2_Program(r.session, &q, &r.quiet);
    if (code == kDone)
        return kDone;
    if (code == kFailed) {
        stepFailed(r, index, q.failingTaps);
        return kFailed;
    }
    if (code == kStopped) {
        r.msg.error("Execution stopped on user request");
        return kStopped;
    }
    r.msg.error("Error executing BSX file %s", step.name.c_str());
    return code;
}

// One run covers the TAPs of all passes together, since each of them receives the same bytes.
// Reads and modify-writes need separate passes because their bytes differ from board to board.
int runProgramStep(PmbusRun& r, std::size_t index, std::uint32_t start, std::uint32_t length)
{
    int result = loadStep(r, r.steps[index]);
    if (result == kDone)
        result = runRequest(r, index, r.allPasses(), false, start, length);
    return result;
}

// Reads n bytes in each pass into a slice of its own behind the data file, then fetches all slices
// at once into lastRead. With a 300-byte data file, n = 2 and two passes, the slices start at 300
// and 302.
int runReadStep(PmbusRun& r, std::size_t index, std::uint32_t n)
{
    const XdlStep& step = r.steps[index];
    int result = loadStep(r, step);
    if (result)
        return result;
    bool failed = false;
    // The previous read stops counting here; a later modify-write works on the bytes and failed
    // TAPs of the latest read only.
    r.lastReadLength = 0;
    r.readFailedTaps = 0;
    for (std::size_t i = 0; i < r.passes.size(); ++i) {
        const int code = runRequest(r, index, r.passes[i], true, r.dataSize + static_cast<std::uint32_t>(i) * n, n);
        if (code == kFailed) {
            failed = true;
            // A failure that names no TAP is charged to the whole pass, so that none of its bytes
            // are later taken as read.
            r.readFailedTaps |= r.passes[i] & (r.request.failingTaps ? r.request.failingTaps : r.passes[i]);
        } else if (code) {
            return code;
        }
    }
    r.lastReadStep = index;
    const std::size_t total = static_cast<std::size_t>(n) * r.passes.size();
    r.lastRead.assign(total, 0);
    if (Jestrak58x2_SaveImageToBuf(r.session, r.lastRead.data(), r.dataSize, static_cast<std::uint32_t>(total),
                                   step.imageTypeRef, 0, &r.quiet) == kError) {
        r.msg.error("Unable to read from controller memory");
        return kError;
    }
    r.lastReadLength = n;
    // The length is set even when some TAPs failed, so that a modify-write can still go ahead on
    // the others.
    return failed ? kFailed : kDone;
}

// Puts the bytes of all passes into image memory, then runs the program once per pass on its own
// slice of m bytes. The bytes must hold m for each pass, in pass order. They go to the same area
// as read data and overwrite it there; lastRead keeps its copy.
int runWriteStep(PmbusRun& r, std::size_t index, std::uint32_t m, const std::vector<std::uint8_t>& bytes)
{
    const XdlStep& step = r.steps[index];
    if (Jestrak58x2_LoadImageFromBuffer(r.session, bytes.data(), r.dataSize, static_cast<std::uint32_t>(bytes.size()),
                                        step.imageTypeRef, 0, &r.quiet) == kError) {
        r.msg.error("Unable to write to controller memory");
        return kError;
    }
    int result = loadStep(r, step);
    if (result)
        return result;
    bool failed = false;
    for (std::size_t i = 0; i < r.passes.size(); ++i) {
        // The bytes of a TAP whose read failed were never read: writing them would put back a
        // modification of nothing. The step is not run there, and it says so.
        const unsigned unread = r.lastReadLength ? r.passes[i] & r.readFailedTaps : 0u;
        if (unread) {
            r.failingMask |= unread & 15u;
            r.msg.stepFailure("Step %d not run on %s: the read of Step %d failed there", static_cast<int>(index),
                              qvflash::tapNames(unread), static_cast<int>(r.lastReadStep));
            failed = true;
        }
        // In a pass of several TAPs the ones that were read still get their write. If none is left
        // the pass is skipped, and the addresses of the others don't move because they come from
        // the pass index.
        const unsigned taps = r.passes[i] & ~unread;
        if (!taps)
            continue;
        const int code = runRequest(r, index, taps, false, r.dataSize + static_cast<std::uint32_t>(i) * m, m);
        if (code == kFailed)
            failed = true;
        else if (code)
            return code;
    }
    return failed ? kFailed : kDone;
}

// The bytes of a modify-write step, pass after pass; false for a bad hex field. Before any read the
// step works on one byte of 0x00 per pass.
bool modifyWriteBytes(const PmbusRun& r, const StepParameters& p, std::vector<std::uint8_t>* out)
{
    // The last read sets how many bytes data and mask must hold: after a read of 2 bytes each
    // needs four hex digits or none at all.
    const std::size_t n = r.lastReadLength ? r.lastReadLength : 1;
    std::vector<std::uint8_t> data, mask, pec;
    // An omitted mask becomes zeros and keeps every old bit; omitted data becomes zeros too, which
    // clears the masked bits. An empty "pec:" gives the seed 0.
    if (!hexBytes(p.data, n, &data) || !hexBytes(p.mask, n, &mask) || (p.hasPec && !hexBytes(p.pec, 1, &pec)))
        return false;
    out->clear();
    for (std::size_t pass = 0; pass < r.passes.size(); ++pass) {
        const std::size_t first = out->size();
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint8_t old = r.lastReadLength ? r.lastRead[pass * n + k] : 0;
            // Mask bits that are 1 come from data, the others keep what was read: old 0x12, data
            // 0x5A and mask 0xF0 give 0x02 | 0x50 = 0x52.
            out->push_back(static_cast<std::uint8_t>((old & ~mask[k]) | (data[k] & mask[k])));
        }
        // Each pass gets its own code because its old bytes differ. It covers only that pass's n
        // bytes; the seed carries the CRC of what precedes them on the bus, such as the address
        // and command bytes.
        if (p.hasPec)
            out->push_back(crc8(out->data() + first, n, pec[0]));
    }
    return true;
}

// Parses the step's text and hands it to the runner for its type. A bad text is reported only when
// its step is reached, after earlier steps have already run on the devices.
int runStep(PmbusRun& r, std::size_t index)
{
    const StepParameters p = parseStepParameters(r.steps[index].parameters);
    switch (p.type) {
    case StepType::Read:
        // A read without a length has 0 here and is refused as well.
        if (p.length < 1 || p.length > 256) {
            r.msg.error("Unsupported parameter in XDL file");
            return kArgument;
        }
        return runReadStep(r, index, static_cast<std::uint32_t>(p.length));
    case StepType::ModifyWrite: {
        std::vector<std::uint8_t> bytes;
        if (!modifyWriteBytes(r, p, &bytes)) {
            r.msg.error("Invalid data in XDL file");
            return kArgument;
        }
        // Must follow the same rule as modifyWriteBytes, because runWriteStep uses this count to
        // find each pass's slice in the bytes. A 2-byte read with a code gives 3.
        const std::size_t n = r.lastReadLength ? r.lastReadLength : 1;
        return runWriteStep(r, index, static_cast<std::uint32_t>(n + (p.hasPec ? 1 : 0)), bytes);
    }
    case StepType::Program: {
        // Signed, so that a start behind the end gives a negative length instead of a huge one.
        // With 100 bytes, start 40 leaves 60, while start 100 leaves 0 and is run with length 1.
        const std::int64_t length = static_cast<std::int64_t>(r.dataSize) - static_cast<std::int64_t>(p.start);
        const std::uint32_t start = p.start > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(p.start);
        return runProgramStep(r, index, start, length > 0 ? static_cast<std::uint32_t>(length) : 1);
    }
    case StepType::Unknown:
        break;
    }
    r.msg.error("Unknown application type/parameter in XDL file");
    return kArgument;
}

// Loads the data file, then runs Setup, the numbered steps and Terminate. A transaction failing on
// some TAPs is only remembered and the rest still runs, Terminate included. Any other code, such
// as a stop or an error, returns at once and Terminate is not run.
int runSteps(PmbusRun& r)
{
    int result = kDone;
    // The data goes to image address 0, so a program step's start is both its file offset and its
    // image address. It is loaded once, with the image type of Step1; without numbered steps index
    // 1 would be Terminate, hence the size test.
    if (!r.dataFile.empty()) {
        void* type = r.steps.size() > 2 ? r.steps[1].imageTypeRef : nullptr;
        result = Jestrak58x2_LoadImage(r.session, r.dataFile.c_str(), 0, r.dataSize, 0, type, &r.quiet);
        if (result == kError)
            r.msg.error("Unable to load data file");
        if (result)
            return result;
    }
    bool failed = false;
    if (r.steps[0].specified) {
        result = runProgramStep(r, 0, 0, 0);
        if (result == kFailed)
            failed = true;
        else if (result)
            return result;
    }
    for (std::size_t i = 1; i < r.terminate; ++i) {
        if (!r.steps[i].specified)
            continue;
        result = runStep(r, i);
        if (result == kFailed)
            failed = true;
        else if (result)
            return result;
    }
    if (r.steps[r.terminate].specified) {
        result = runProgramStep(r, r.terminate, 0, 0);
        if (result == kFailed)
            failed = true;
        else if (result)
            return result;
    }
    return failed ? kFailed : kDone;
}

// Takes over the caller's settings, then makes all checks before the first program runs, so that a
// refused list leaves the devices untouched.
int execute(PmbusRun& r, ICLHandle* session, const PmbusInfo* info)
{
    r.session = session;
    // Lets the library ask the same stop question while it works.
    r.quiet.pollCallback = r.caller ? r.caller->pollCallback : nullptr;
    r.quiet.pollUserData = r.caller ? r.caller->pollUserData : nullptr;
    // The flag overrides a frequency given in the record; 0 makes runRequest use each file's own.
    r.frequency = (info->flags & Pmbus_BsxFrequency) ? 0 : info->frequency;
    r.selectedTaps = info->tapMask & 15u;
    if (!info->xdl) {
        r.msg.error("eXecution Definition List not specified");
        return kArgument;
    }
    r.xdl = info->xdl;
    int result;
    // The order matters: the list names the files, the files settle the selected TAPs, and the
    // controller check tests those TAPs. The first failure ends the chain.
    if ((result = readStepList(r)) != kDone || (result = checkBsxFiles(r)) != kDone ||
        (result = checkController(r)) != kDone || (result = checkPodType(r)) != kDone ||
        (result = checkDownloads(r)) != kDone)
        return result;
    return runSteps(r);
}

} // namespace

} // namespace cormast

// The C entry point. The shared frame is given the per-call record type and execute, which does
// the work.
extern "C" CORMAST_API int32_t Cormast_Execute(ICLHandle* session, PmbusInfo* info, EngineContext* context)
{
    return qvflash::executeFrame<cormast::PmbusRun>(session, info, context, cormast::execute);
}
