// The exported entries: the one-shot decodes (QV58x2 and QV5820 builds) and the incremental
// step entries (QV58x2 builds), with the run record's life cycle.
#include <cstring>
#include <new>

#include "decoder.h"

#include <korvid/namelimit.h>
#include <qvplatform/writefile.h>

#include <string>
#include <vector>

namespace korvid {

DecodeRun::~DecodeRun()
{
    reset();
    clearStepNames(*this);
    decoderFree(stepArray);
    stepArray = nullptr;
}

void DecodeRun::releaseModel()
{
    freeConfigurations(configurations);
    configurations = nullptr;
    freeLearnedIdents(idents);
    idents = identsTail = nullptr;
    bsregLength = 0;
    bsregExpected.clear();
    bsregCaptured.clear();
    currentConfig = nullptr;
    currentAccess = nullptr;
}

void DecodeRun::reset()
{
    description.close();
    svq.close();
    rpp.close();
    rvm.close();
    evm.close();
    errorFile.close();
    releaseModel();
    freeFpEntries(*this);

    headerSyntax = 1;
    recordSyntax = 0;
    designName.clear();
    testName.clear();
    kind = TestKind::Test;
    genLine.clear();
    senthikLine.clear();
    cnnLine.clear();
    nameMask = 0;
    flagWords = 0;
    noFlag = false;
    decodeOn = false;
    inputFilesPresent = false;
    rppOn = false;
    flyingProbe = false;
    watchdogStop = false;
    folder.clear();
    base.clear();
    for (std::string* name : {&brcName, &seqName, &rvmName, &evmName, &svfName, &svqName, &errName, &rppName})
        name->clear();
    errorCount = 0;
    errorsPosition = 0;
    lastSvfTap = -1;
    lastSvfVectorSet = false;
    lastSvfVector = 0;
    svfRowCount = 0;
    for (int& place : tapPlace)
        place = 0;
    vectorCounter = 0;
    partial = PartialMode::Off;
    stepMode = false;
    stepList = nullptr;
    pendingRpp = false;
    pendingVector = 0;
    pendingValue = 0;
    pendingPin.clear();
    sequenceStart = 0;
    descriptionRead = false;
    stepListMark = false;
}

namespace {

// The error file and the RVM file of the Execute entries are only opened, never split or formed
// from: their names may be of any length (a caller's temporary file beside a long name).
constexpr std::size_t kAnyLength = 0;

bool present(const char* name)
{
    return name && *name;
}

// A name a decode takes: present (else the parameter message) and, unless it may be of any length,
// of at most `limit` characters (else the filename-too-long message naming it, so that the cause
// is said). 0 when taken.
int checkName(const char* name, std::size_t limit = kNameLimit)
{
    if (!present(name))
        return reportError(kMsgParameters);
    if (limit != kAnyLength && nameCharacters(name) > limit)
        return reportError(kMsgFilenameTooLong, firstCharacters(name, 236) + "[truncated]");
    return 0;
}

// Takes the callback and marks the context busy for the call; finish() leaves the result.
class EntryScope {
public:
    explicit EntryScope(EngineContext* context) : context_(context)
    {
        takeMessageCallback(context);
        if (context_)
            context_->busy = 1;
    }
    int32_t finish(int32_t result)
    {
        if (context_) {
            context_->result = result;
            context_->busy = 0;
        }
        return result;
    }

private:
    EngineContext* context_;
};

enum class Entry { Plain, Extended, Qv5820Formed };

// A run that the controller's watchdog stopped left results of part of the test only: the error
// file says so (partial) and counts the stop, so that it never reads as a pass.
void noteWatchdogStop(DecodeRun& run, int32_t status)
{
    if (status != DecodeStatus_Watchdog)
        return;
    run.watchdogStop = true;
    run.flagWords |= kFlagPartial;
}

// Steps 6 to 9 of a decode: header, the run of its kind, release.
int decodeFromHeader(DecodeRun& run, DecodeInfo& info, Entry entry)
{
    int rc = readDescriptionHeader(run);
    if (rc == 0) {
        switch (run.kind) {
        case TestKind::Infrastructure:
            rc = runInfraDecode(run);
            break;
        case TestKind::Bsreg:
            rc = runBsregDecode(run);
            break;
        default:
            if (entry != Entry::Qv5820Formed) {
                if ((rc = checkName(info.evmFile)) != 0)
                    break;
                run.evmName = info.evmFile;
            }
            if (entry == Entry::Extended && (info.flags & (DecodeFlag_Rpp | DecodeFlag_FlyingProbe))) {
                run.rppName = info.rppFile;
                run.rppOn = true;
                run.flagWords |= kFlagRppErrors;
                if (info.flags & DecodeFlag_FlyingProbe) {
                    run.flagWords |= kFlagFptErrors;
                    run.flyingProbe = true;
                }
            }
            rc = runTestDecode(run);
            break;
        }
    }
    if (rc == 0)
        info.errorCount = run.errorCount;
    run.reset();
    return rc;
}

// A decode begins: the error file an earlier run left under the name goes before any input is
// read, so that a decode that fails (a BRC file that cannot be read, one cut short, results that do
// not fit) leaves no earlier verdict. Never one of the decode's inputs. One that cannot go refuses
// the decode: false, said.
static bool removeEarlierDecodeErrorFile(const DecodeRun& run, const DecodeInfo* info)
{
    std::vector<std::string> inputs = {run.brcName, run.rvmName, run.evmName, run.seqName, run.svfName, run.svqName};
    for (const char* name : {info->brcFile, info->evmFile, info->rvmFile, info->sourceRvmFile, info->rppFile})
        if (name)
            inputs.push_back(name);
    std::string why;
    if (qvp::removeEarlierErrorFile(run.errName, inputs, &why) || why.empty())
        return true;
    reportError(kMsgText, qvp::earlierErrorFileRefusal(run.errName, why));
    return false;
}

// A decode refused for its parameters or names (one missing, one too long) answers `rc`: it too
// leaves no earlier verdict under an error file name it could use.
static int refusedDecode(DecodeRun& run, const DecodeInfo* info, int rc)
{
    if (present(info->errFile)) {
        run.errName = info->errFile;
        if (!removeEarlierDecodeErrorFile(run, info))
            return 1;
    }
    return rc;
}

int executeDecode(DecodeInfo* info, Entry entry)
{
    if (!info)
        return reportError(kMsgParameters);
    info->errorCount = 0;
    DecodeRun run;
    if (const int rc = checkName(info->errFile, kAnyLength) ? 1
                       : checkName(info->brcFile)                ? 1
                                                                 : checkName(info->rvmFile, kAnyLength))
        return refusedDecode(run, info, rc);
    if (entry == Entry::Extended && (info->flags & (DecodeFlag_Rpp | DecodeFlag_FlyingProbe)))
        if (const int rc = checkName(info->rppFile))
            return refusedDecode(run, info, rc);
    run.nameMask = kFormSeq | kFormSvf | kFormSvq;
    if (splitBaseName(run, info->brcFile, ".brc") || deriveFileNames(run))
        return refusedDecode(run, info, 1);
    run.errName = info->errFile;
    run.brcName = info->brcFile;
    run.rvmName = info->rvmFile;
    if (!removeEarlierDecodeErrorFile(run, info))
        return 1;
    if (info->status != DecodeStatus_Passed) {
        run.decodeOn = true;
        if (entry == Entry::Extended)
            run.flagWords |= kFlagTestFailed;
    }
    noteWatchdogStop(run, info->status);
    return decodeFromHeader(run, *info, entry);
}

[[maybe_unused]] int executeFormed(DecodeInfo* info)
{
    if (!info)
        return reportError(kMsgParameters);
    info->errorCount = 0;
    DecodeRun run;
    if (const int rc = checkName(info->errFile, kAnyLength) ? 1 : checkName(info->sourceRvmFile, 252))
        return refusedDecode(run, info, rc);
    run.nameMask = kFormBrc | kFormRvm | kFormEvm | kFormSeq | kFormSvf | kFormSvq;
    if (splitBaseName(run, info->sourceRvmFile, ".rvm") || deriveFileNames(run))
        return refusedDecode(run, info, 1);
    run.errName = info->errFile;
    if (!removeEarlierDecodeErrorFile(run, info))
        return 1;
    if (info->status != DecodeStatus_Passed)
        run.decodeOn = true;
    noteWatchdogStop(run, info->status);
    return decodeFromHeader(run, *info, Entry::Qv5820Formed);
}

template <typename Body>
int32_t guarded(EngineContext* context, Body body)
{
    EntryScope scope(context);
    int result;
    try {
        result = body();
    } catch (...) {
        result = reportError(kMsgNoMemory);
    }
    return scope.finish(result ? 1 : 0);
}

// ---- Incremental decoding ----------------------------------------------------------------------------------

[[maybe_unused]] bool validHandle(const DecodeHandle* handle, const StepErrorList* list)
{
    return handle && handle->tag == kHandleTag && list;
}

[[maybe_unused]] int stepInit(DecodeHandle& handle, DecodeInfo* info)
{
    DecodeRun& run = handle.run;
    if (!info)
        return reportError(kMsgParameters);
    info->errorCount = 0;
    run.reset();
    if (checkName(info->brcFile) || checkName(info->evmFile) || checkName(info->rvmFile, kAnyLength))
        return 1;
    if (splitBaseName(run, info->brcFile, ".brc"))
        return 1;
    run.nameMask = kFormSeq | kFormSvf | kFormSvq;
    if (deriveFileNames(run))
        return 1;
    run.brcName = info->brcFile;
    run.rvmName = info->rvmFile;
    run.evmName = info->evmFile;
    run.decodeOn = true;
    if (readDescriptionHeader(run))
        return 1;
    run.currentConfig = nullptr;
    run.currentAccess = nullptr;
    run.vectorCounter = 0;
    run.stepList = nullptr;
    if (openCellTables(run))
        return 1;
    if (!run.description.tell(run.sequenceStart))
        return reportError(kMsgSeqTell, run.seqName);
    run.descriptionRead = true;
    return 0;
}

[[maybe_unused]] int stepExec(DecodeHandle& handle, StepErrorList& list)
{
    DecodeRun& run = handle.run;
    run.partial = PartialMode::On;
    run.stepMode = true;
    if (!run.descriptionRead)
        return reportError(kMsgInternal);
    if (!run.stepListMark)
        run.stepListMark = true;
    else
        clearStepNames(run);
    list.capacity = 0;
    list.vector = 0;
    list.count = 0;
    list.entries = run.stepArray;
    run.stepList = &list;

    if (!run.description.seek(run.sequenceStart))
        return reportError(kMsgSeqSeek, run.seqName);
    run.currentConfig = nullptr;
    run.currentAccess = nullptr;
    run.vectorCounter = 0;
    int rc = openRvm(run);
    if (!rc)
        rc = openEvm(run);
    if (!rc && run.rvm.size() > 0 && run.evm.size() == 0)
        rc = reportError(kMsgEvmEmpty, run.evmName);
    if (!rc && run.rvm.size() == 0 && run.evm.size() > 0)
        rc = reportError(kMsgRvmEmpty, run.rvmName);
    if (!rc)
        rc = decodeSequence(run);
    run.rvm.close();
    run.evm.close();
    return rc;
}

[[maybe_unused]] int stepExit(DecodeHandle* handle, StepErrorList& list)
{
    DecodeRun& run = handle->run;
    run.partial = PartialMode::Off;
    run.stepMode = false;
    run.descriptionRead = false;
    run.stepListMark = false;
    run.currentConfig = nullptr;
    run.currentAccess = nullptr;
    clearStepNames(run);
    decoderFree(run.stepArray);
    run.stepArray = nullptr;
    list.entries = nullptr;
    list.capacity = 0;
    list.count = 0;
    run.stepList = nullptr;
    delete handle; // closes the streams and releases the model
    return 0;
}

} // namespace
} // namespace korvid

using namespace korvid;

#if defined(QV_FAMILY_5820)

extern "C" KORVID_EXPORT int32_t Korvid5820_Execute(EngineContext* context, DecodeInfo* info)
{
    return guarded(context, [&] { return executeDecode(info, Entry::Plain); });
}

extern "C" KORVID_EXPORT int32_t korvid5820(EngineContext* context, DecodeInfo* info)
{
    return guarded(context, [&] { return executeFormed(info); });
}

#else

extern "C" KORVID_EXPORT int32_t Korvid58x2_Execute(EngineContext* context, DecodeInfo* info)
{
    return guarded(context, [&] { return executeDecode(info, Entry::Plain); });
}

extern "C" KORVID_EXPORT int32_t Korvid58x2_Ext_Execute(EngineContext* context, DecodeInfo* info)
{
    return guarded(context, [&] { return executeDecode(info, Entry::Extended); });
}

extern "C" KORVID_EXPORT DecodeHandle* Korvid58x2_StepInit(EngineContext* context, DecodeInfo* info)
{
    EntryScope scope(context);
    auto* handle = new (std::nothrow) DecodeHandle;
    if (!handle) {
        scope.finish(1);
        return nullptr;
    }
    int result;
    try {
        result = stepInit(*handle, info);
    } catch (...) {
        result = reportError(kMsgNoMemory);
    }
    scope.finish(result ? 1 : 0);
    return handle;
}

extern "C" KORVID_EXPORT int32_t Korvid58x2_StepExec(EngineContext* context, DecodeHandle* handle,
                                                     StepErrorList* list)
{
    return guarded(context, [&] {
        if (!validHandle(handle, list))
            return reportError(kMsgParameters);
        return stepExec(*handle, *list);
    });
}

extern "C" KORVID_EXPORT int32_t Korvid58x2_StepExit(EngineContext* context, DecodeHandle* handle,
                                                     StepErrorList* list)
{
    return guarded(context, [&] {
        if (!validHandle(handle, list))
            return reportError(kMsgParameters);
        return stepExit(handle, *list);
    });
}

#endif
