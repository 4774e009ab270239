// Running one BSX file on a QV5820 controller: the checks, the test, FLASH and image actions, the
// parallel-pin run, decoding, diagnosis and the truth-table report.
#include "wendrakinternal.h"

#include <brennik/brennikrecords.h>
#include <korvid/companions.h>
#include <korvid/korvid.h>
#include <qvplatform/library.h>
#include <qvplatform/writefile.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <strings.h>

namespace wendrak {
namespace {

// These index run.contexts, so each called library keeps its own engine context. DecoderContext
// also serves Jestrak58x2_GetBsxInfoV2, which runs before any decode.
enum ContextIndex { DecoderContext = 0, DiagnosisContext = 1, TruthContext = 2 };

// The zeroed buffer makes the result an empty string when the library writes nothing. The text
// belongs to the most recent library call, so it has to be fetched before another one is made.
std::string jestrakError()
{
    char text[1024] = {};
    Jestrakx_GetLastError(text, sizeof text);
    return text;
}

// Messages of the libraries this module calls, through their engine contexts.
int forwardMessage(void *user, const EngineMessage *m)
{
    // The user pointer is the Run that prepareContexts stored in the context. What happens to a
    // message depends on run.functionName, so each caller sets that name before it enters a
    // library.
    Run &run = *static_cast<Run *>(user);
    if (!m || !m->text || !*m->text)
        return 0;
    // Number and value must both match for a message to count as tagged. A tagged error, or a
    // tagged message of level 1, keeps its text unchanged, while others get the function name
    // added.
    const bool tagged = m->number == int32_t(EngineMessage_TagNumber) && m->value == int32_t(EngineMessage_TagValue);
    const char *function = run.functionName.c_str();
    if (m->kind == EngineMessage_Error) {
        if (tagged) {
            reportError(&run, 1, "%s", m->text);
        } else {
            // The code follows the function that is running: BC01 and BC02 for the two diagnoses,
            // MC01 for every other function, the decoder and the truth-table library included.
            const char *code = run.functionName == "TestDiagnosis"        ? "BC01"
                               : run.functionName == "Bsd2_TestDiagnosis" ? "BC02"
                                                                           : "MC01";
            reportError(&run, 1, " Error #%s : %s function failed, %s", code, function, m->text);
        }
        // An error ends here whatever the caller's level is: it goes through reportError and
        // reaches neither the BSD file nor the level filter below.
        return 0;
    }
    // Info texts are the lines of the BSD file. run.bsdFile is set only while the first diagnosis
    // runs, so at other times they just go on to the caller.
    if (m->kind == EngineMessage_Info && run.bsdFile)
        std::fprintf(run.bsdFile, "%s\n", m->text);
    // The caller gets messages up to its own level: with level 3, a message of level 3 passes and
    // one of level 4 is dropped. This comes after the BSD output, so a quiet caller still gets a
    // full BSD file.
    if (!run.cmd || !run.cmd->message || run.cmd->level < m->level)
        return 0;
    std::string text = m->text;
    if (!(tagged && m->level == 1))
        text = run.functionName + ": " + text;
    // The record points into the local string, so the text is valid only until the caller's
    // message function returns.
    EngineMessage out{m->kind, m->level, m->number, text.c_str(), m->value};
    run.cmd->message(run.cmd->messageUserData, &out);
    return 0;
}

// Without a command record or an action function the answer is 0, which means carry on. The run
// callbacks in this module take an answer of 2 as the request to stop.
int32_t pollAction(void *user)
{
    Run &run = *static_cast<Run *>(user);
    return run.cmd && run.cmd->action ? run.cmd->action(run.cmd->actionUserData) : 0;
}

// Call this before the first library call that takes a context. The contexts keep the address of
// run, so run must stay where it is for as long as a library may call back.
void prepareContexts(Run &run)
{
    for (EngineContext &c : run.contexts) {
        c = EngineContext{};
        c.messageCallback = &forwardMessage;
        c.pollCallback = &pollAction;
        c.messageUserData = &run;
        c.pollUserData = &run;
        c.verbosity = 5;
    }
}

// Loads a library of this module's folder and resolves a function; null after #EX01 / #EX02.
void *libraryFunction(Run &run, const char *library, const char *function)
{
    const std::string file = qvp::libraryFileName(library);
    // Folder and file name are joined without a separator, so run.folder has to bring its own.
    // RTLD_NOW makes an unresolved symbol fail here as #EX01 and not in the middle of a run;
    // RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
    void *handle = dlopen((run.folder + file).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        reportError(&run, 1, " Error #EX01 : loading DLL '%s' failed", file.c_str());
        return nullptr;
    }
    void *address = dlsym(handle, function);
    if (!address)
        reportError(&run, 1, " Error #EX02 : retrieving address of function '%s' in DLL '%s' failed", function,
                    file.c_str());
    return address; // the library stays loaded, as a library loaded when first called does
}

// Slash, backslash and colon all count as separators, so "C:\t\ident.bsx" gives "ident.bsx". A
// path without one is returned whole.
std::string baseName(const std::string &path)
{
    const size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A dot counts only behind the last separator: "run.1/ident.bsx" becomes "run.1/ident", while
// "run.1/ident" stays as it is. Without that test the folder's dot would cut the path short.
std::string withoutExtension(const std::string &path)
{
    const size_t dot = path.find_last_of('.');
    const size_t cut = path.find_last_of("/\\:");
    return dot != std::string::npos && (cut == std::string::npos || dot > cut) ? path.substr(0, dot) : path;
}

// The kind comes from the file name alone, in either letter case: "t/trst.bsx" gives 64 and any
// other name gives 0. The values are bits that stepModeRefused tests and truthTable passes on, so
// changing one changes both.
uint32_t testKindOf(const std::string &bsx)
{
    std::string name = baseName(bsx);
    // The extension is cut only when something stands before it, so a file named just ".BSX" keeps
    // its name and matches no kind.
    if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".BSX") == 0)
        name.resize(name.size() - 4);
    const struct {
        const char *name;
        uint32_t kind;
    } kinds[] = {{"IDENT", 32}, {"TRST", 64}, {"CAPTURE", 16}, {"INFRA", 112}, {"BS_REG", 256}};
    for (const auto &k : kinds)
        if (strcasecmp(name.c_str(), k.name) == 0)
            return k.kind;
    return 0;
}

// The interface text as it may stand in a file name.
std::string safeInterface(const char *interfaceName)
{
    // A null name becomes an empty text, which formNames replaces by the session value. Otherwise
    // "usb:1.2" becomes "usb_1_2"; two interfaces that differ only in replaced characters
    // therefore share their file names.
    std::string text = interfaceName ? interfaceName : "";
    for (char &c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != ',')
            c = '_';
    return text;
}

// The user's private folder inside TEMP (else TMP): made with mode 0700 without following links; an
// existing one only when it is a real folder the user owns and others cannot enter.
bool privateFolder(std::string &folder)
{
    const char *temp = std::getenv("TEMP");
    if (!temp || !*temp)
        temp = std::getenv("TMP");
    if (!temp || !*temp)
        return false;
    // The user number in the name gives each user a separate folder under a TEMP that several
    // users share.
    folder = std::string(temp) + "/qvsuite-" + std::to_string(getuid());
    // An existing entry is no failure yet: the lstat check below decides whether it can be used.
    // mkdir makes one level only, so TEMP itself must exist.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    // lstat describes a symbolic link itself, so a link to a folder fails S_ISDIR. The 077 mask
    // refuses any right for group or others: mode 0750 fails and mode 0700 passes.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077))
        return false;
    folder += "/";
    return true;
}

// These flags need an error file, and with it the saved results and the decoding. With none of
// them set a test ends with its verdict alone.
bool wantsFiles(const Run &run)
{
    return run.becFlags & (BecFlag_ErrorFile | BecFlag_Diagnosis | BecFlag_Diagnosis2 | BecFlag_TruthTable);
}

// The error file a call writes, the one place its name is worked out: the caller's (flag 0x4), else
// the one of the private folder for the interface. Empty when there is none: no name given with the
// flag, or no private folder. `folder` (when given) is the folder the file lies in ("" or ending in
// a separator).
std::string callErrorFile(const Run &run, std::string *folder = nullptr)
{
    const BecData &bec = *run.bec;
    std::string place, file;
    // With the flag set but no name given, the result stays empty and there is no fallback to the
    // private folder. formNames reports that case as #MF01.
    if (run.becFlags & BecFlag_ErrorFile) {
        if (bec.errorFile && *bec.errorFile) {
            file = bec.errorFile;
            // The separator is kept in the folder: "out/a.err" gives "out/", and "a.err" gives an
            // empty folder, so that names can be appended directly.
            const size_t cut = file.find_last_of("/\\");
            place = cut == std::string::npos ? std::string() : file.substr(0, cut + 1);
        }
    } else if (privateFolder(place)) {
        // Reaching this branch may have created the private folder, so asking for the name is not
        // free of effects when the flag is off.
        file = place + "QV5820_" + safeInterface(bec.interfaceName) + ".err";
    }
    if (folder)
        *folder = file.empty() ? std::string() : place;
    return file;
}

// Sets every file name of the run and must come before decode, diagnose and truthTable, which read
// them from run. The BRC, EVM and SVF names lie beside the BSX file; the RVM and DPE names lie
// beside the error file.
int32_t formNames(Run &run)
{
    const BecData &bec = *run.bec;
    const std::string iface = safeInterface(bec.interfaceName);
    std::string folder;
    run.errFile = callErrorFile(run, &folder);
    if (run.errFile.empty()) {
        if (run.becFlags & BecFlag_ErrorFile)
            reportError(&run, 1, " Error #MF01 : ERROR filename required for specified execution options");
        else
            reportError(&run, 1, " Error #MF02 : unable to create temporary ERROR filename");
        return 2;
    }
    const std::string bsx = withoutExtension(bec.bsxFile ? bec.bsxFile : "");
    run.brcFile = bsx + ".brc";
    run.evmFile = bsx + ".evm";
    run.svfFile = bsx + ".svf";
    char session[32];
    // Stands in for the interface name when there is none, as in a parallel-pin test on the
    // caller's session, so that runs on different sessions get different names.
    std::snprintf(session, sizeof session, "%08lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(run.session)));
    // With error file "out/a.err", BSX file "t/ident.bsx" and interface "usb1" the stem is
    // "out/ident20usb1", which gives "out/ident20usb1.rvm" and "out/ident20usb1.dpe".
    const std::string stem =
        folder + withoutExtension(baseName(bec.bsxFile ? bec.bsxFile : "")) + "20" + (iface.empty() ? session : iface);
    run.rvmFile = stem + ".rvm";
    run.dpeFile = stem + ".dpe";
    return 0;
}

// Whether the test run that just completed was stopped by the controller's watchdog: the
// instrument library's last error tells.
bool watchdogStopped()
{
    // The whole text must match. Ask directly after the run returns and before another library
    // call, since the answer rests on the last error alone.
    return jestrakError() == "QV5820 watchdog error";
}

// The outcome of a completed test run for the decoder: a run that the watchdog stopped has partial
// results, which the error file must show and count.
uint32_t decodeStatus(int32_t result, bool watchdog)
{
    // The watchdog comes first: a stopped run that also has failing TAPs is still handed over as a
    // watchdog stop and not as an ordinary failure.
    return watchdog ? DecodeStatus_Watchdog : result == 1 ? 1 : DecodeStatus_Passed;
}

// The decoder works on files, so the RVM memory is saved first and the decoder is given its name.
// Returns 0 or 2, never the test's verdict, which the callers keep themselves. formNames must have
// run.
int32_t decode(Run &run, uint32_t status, bool parallel)
{
    run.functionName = "Jestrakx_SaveRvm";
    if (Jestrakx_SaveRvm(run.session, run.rvmFile.c_str()) != 0) {
        reportError(&run, 1, parallel ? " Error #EP12 : saving RVM memory into file failed, %s"
                                      : " Error #ET09 : saving RVM memory into file failed, %s",
                    jestrakError().c_str());
        return 2;
    }
    const char *function = parallel ? "Korvid58x2_Ext_Execute" : "Korvid58x2_Execute";
    using Decode = int32_t (*)(EngineContext *, DecodeInfo *);
    auto entry = reinterpret_cast<Decode>(libraryFunction(run, "korvid58x2", function));
    if (!entry)
        return 2;
    // The record holds pointers into the strings of run, which stay unchanged until the decoder
    // returns. Fields not set here stay zero.
    DecodeInfo info{};
    // Only a parallel-pin run passes flags: the Rpp flag, and the flying-probe option if the
    // plug-in options contain it.
    info.flags = parallel ? DecodeFlag_Rpp | (run.block.pluginOptions & QvPrPnPluginOption_FlyingProbe) : 0;
    info.errFile = run.errFile.c_str();
    info.status = int32_t(status);
    info.brcFile = run.brcFile.c_str();
    info.evmFile = run.evmFile.c_str();
    info.rvmFile = run.rvmFile.c_str();
    info.reserved1 = const_cast<char *>(run.svfFile.c_str());
    info.rppFile = parallel ? run.dpeFile.c_str() : nullptr;
    run.functionName = function;
    if (entry(&run.contexts[DecoderContext], &info) == 0)
        return 0;
    // A decode that failed leaves its error file without a count or an end: no error file is
    // better than one that tells part of the story.
    qvp::removeOutput(run.errFile);
    return 2;
}

// A test or parallel-pin run that began and could not complete (a DPC file cut short, one that does
// not match the BSX file or cannot be read, a tester plug-in missing, an aborted execution) has no
// verdict: an unfinished error file of its own goes. (The earlier run's went when the call began.)
void removeUnfinishedErrorFile(Run &run)
{
    // With the caller's error file the name is worked out again, because the run may have failed
    // before formNames. Otherwise run.errFile is used, which is empty until then, so nothing is
    // removed and no private folder is made just for cleaning up.
    const std::string file = (run.becFlags & BecFlag_ErrorFile) ? callErrorFile(run) : run.errFile;
    if (!file.empty())
        qvp::removeOutput(file);
}

// When a call begins, before anything is read or the controller is touched: the error file an
// earlier run left under the name the call writes (the caller's, or the one of the private folder
// when only a diagnosis or truth table wants it) goes, so that no way the call returns 2 (a refusal
// before the start too) and no kill leaves a verdict that is not its own. Never one of its inputs.
// One that cannot go refuses the call (false, with `code`: #BE47, or #PT29 on the caller's session).
bool removeEarlierErrorFileAtStart(Run &run, const char *code)
{
    const BecData &bec = *run.bec;
    if (!wantsFiles(run))
        return true;
    const std::string errorFile = callErrorFile(run);
    const std::string bsx = bec.bsxFile ? bec.bsxFile : "";
    const std::string stem = withoutExtension(bsx);
    // A false answer refuses the call only when it comes with a reason; with an empty reason the
    // call goes on.
    std::string why;
    if (qvp::removeEarlierErrorFile(errorFile, {bsx, stem + ".brc", stem + ".evm", stem + ".svf",
                                                bec.fileName ? std::string(bec.fileName) : std::string()},
                                    &why) ||
        why.empty())
        return true;
    reportError(&run, 1, " Error #%s : %s", code, qvp::earlierErrorFileRefusal(errorFile, why).c_str());
    return false;
}

// A run whose results are decoded: the program and the BRC and EVM files beside it must be of one
// compile, or the decoder would name the failures by another compile's nets. True after the refusal's
// message (`code`: #BE46, or #PT28 on the caller's session).
bool companionsRefused(Run &run, const char *code)
{
    if (!wantsFiles(run))
        return false;
    // The companions are looked for under the BSX name without its extension, the same names that
    // formNames later gives to the decoder. If one naming rule changes, the other must follow, or
    // the check would cover other files than those decoded.
    const std::string bsx = run.bec->bsxFile ? run.bec->bsxFile : "";
    const std::string stem = withoutExtension(bsx);
    const std::string why = korvid::companionsMismatch(bsx, stem + ".brc", stem + ".evm");
    if (why.empty())
        return false;
    reportError(&run, 1, " Error #%s : %s", code, korvid::companionsRefusal(bsx, stem + ".brc", stem + ".evm", why).c_str());
    return true;
}

// At a stop point of a stepped test run: "Executed vector" and the wait for 'Action'.
int32_t testCallback(ICLHandle *, void *user, uint32_t, uint32_t phase, int32_t *stop)
{
    Run &run = *static_cast<Run *>(user);
    // Phase 1 marks the stop point. Only the two step modes count vectors and wait here; a normal
    // run goes straight to the poll below.
    if (phase == 1 && (run.becFlags & (BecFlag_SingleStep | BecFlag_StepOnError))) {
        ++run.vectors;
        char text[64];
        std::snprintf(text, sizeof text, "%s: Executed vector: %u", run.functionName.c_str(), run.vectors);
        sendToCaller(&run, EngineMessage_Progress, 0, 32, text);
        // The answer 2 ends the run. *stop tells the library to end, and run.stop records for this
        // module that the stop was asked for.
        if (waitForAction(&run) == 2) {
            reportError(&run, 1, "Stop on user request");
            run.stop = true;
            *stop = 1;
            return 0;
        }
    }
    // Also reached after a step the user let pass, so the action function is asked once more
    // before the run goes on.
    if (pollAction(&run) == 2) {
        run.stop = true;
        *stop = 1;
    }
    return 0;
}

// At each stop point of a parallel-pin run: the next DPC step.
int32_t parallelCallback(ICLHandle *, void *user, uint32_t, uint32_t phase, int32_t *stop)
{
    Run &run = *static_cast<Run *>(user);
    // A stop point advances the DPC file by one step and returns without polling; the other phases
    // only poll. A step that fails stops the library's run, and parallelSteps then settles the
    // outcome.
    if (phase == 1) {
        if (executeDpcStep(run) != 0) {
            *stop = 1;
            return 0;
        }
        // Counted only after the step succeeded. The first step is run by parallelSteps before the
        // test starts and does not pass through this line.
        ++run.executedSteps;
        return 0;
    }
    if (pollAction(&run) == 2) {
        run.stop = true;
        *stop = 1;
    }
    return 0;
}

// Runs the loaded BSX file and returns 0 for passed, 1 for failing TAPs or 2 for a system error.
// The failing TAPs go into the caller's result before decoding, so they are there even when
// decoding turns the return value into 2.
int32_t testRun(Run &run)
{
    const BecData &bec = *run.bec;
    TestRun t{};
    t.userData = &run;
    t.tapMask = run.tapMask;
    // A frequency of 0 means the one the BSX file names.
    t.frequencyKHz = bec.frequency ? bec.frequency : run.info.frequency;
    t.clockMode = bec.clockMode;
    // Single step (3) wins over step on error (2) when both flags are set; 1 runs without step
    // stops.
    t.testMode = run.becFlags & BecFlag_SingleStep ? 3 : run.becFlags & BecFlag_StepOnError ? 2 : 1;
    t.callback = &testCallback;
    run.functionName = "Jestrakx_Test";
    if (Jestrakx_Test(run.session, &t) != 0) {
        reportError(&run, 1, " Error #ET08 : execution of TEST BSX file aborted, %s", jestrakError().c_str());
        removeUnfinishedErrorFile(run);
        return 2;
    }
    // Read before decode, whose Jestrakx_SaveRvm call could replace the last error.
    const bool watchdog = watchdogStopped();
    run.failTaps = t.failTaps;
    run.bec->result = t.failTaps;
    int32_t result = t.failTaps ? 1 : 0;
    // With the only-failed flag a passed run is not decoded and so leaves no new error file.
    if (!wantsFiles(run) || ((run.becFlags & BecFlag_OnlyFailed) && result != 1))
        return result;
    if (formNames(run) != 0 || decode(run, decodeStatus(result, watchdog), false) != 0)
        return 2;
    return result;
}

// Runs the DPC file and the BSX test side by side: one DPC step before the test starts, then one
// at each stop point. Once the plug-in is loaded, every path passes through the cleanup at the
// end, so the steps in between set the result and do not return.
int32_t parallelSteps(Run &run)
{
    run.headerContext = ExpectSyntax;
    if (wantsFiles(run)) {
        if (formNames(run) != 0)
            return 2;
        // The result file is written beside its final name and takes that name only at the commit
        // below, so a run without a verdict leaves no half-written DPE file under it.
        run.resultFile = std::make_unique<qvp::StreamBeside>(run.dpeFile);
        run.result = run.resultFile->get();
        if (!run.result) {
            reportError(&run, 1, " Error #EP01 : unable to create 'DPC' result file '%s'", run.dpeFile.c_str());
            return 2;
        }
    }
    run.block.session = run.session;
    run.block.value = run.bec->pluginValue;
    run.bsxInfo = &run.info;
    // A tester number of 0 selects tester 1. A failure here returns before the DPC file is opened,
    // and the uncommitted result file goes with run.
    if (loadPlugin(run, run.bec->testerNumber ? run.bec->testerNumber : 1) != 0)
        return 2;
    // Starts as a system error, so a branch below that only reports its message needs no
    // assignment. Only a completed run with matching step counts changes it.
    int32_t result = 2;
    bool watchdog = false;
    run.dpc = openInputFile(run.block.dpcFile, "r");
    if (!run.dpc) {
        reportError(&run, 1, " Error #EP02 : unable to open 'DPC' file '%s'", run.block.dpcFile ? run.block.dpcFile : "");
    } else if (executeDpcStep(run) == 0) {
        TestRun t{};
        t.userData = &run;
        t.tapMask = run.tapMask;
        t.frequencyKHz = run.bec->frequency ? run.bec->frequency : run.info.frequency;
        t.clockMode = run.bec->clockMode;
        // Stepping is used whatever the caller's flags say, because the DPC steps are driven from
        // the stop points.
        t.testMode = 3;
        t.callback = &parallelCallback;
        run.functionName = "Jestrakx_Test";
        // Gives the DPC steps access to the record of the running test. It points to a local
        // variable and is cleared as soon as the test returns.
        run.test = &t;
        const int32_t tested = Jestrakx_Test(run.session, &t);
        // The last error tells of a watchdog stop only for a test that completed; for an aborted
        // one it holds the reason reported as #EP10.
        watchdog = tested == 0 && watchdogStopped();
        run.test = nullptr;
        char rest[1024];
        // An error raised by a DPC step comes first, so the test it stopped is not reported as
        // aborted or as a step mismatch as well.
        if (run.error) {
            result = 2;
        } else if (tested != 0) {
            reportError(&run, 1, " Error #EP10 : test BSX file execution aborted, %s", jestrakError().c_str());
        } else if (!watchdog && (run.labelPending || nextDpcLine(run, rest, sizeof rest))) {
            // A label of a further step, or any other line, is left over (steps are left over
            // after a run that the watchdog stopped, whose partial results are decoded).
            reportError(&run, 1,
                        " Error #EP11 : unexpected end of BSX file, DPC / BSX file step count mismatch in step %u on "
                        "line %u of DPC file",
                        run.executedSteps + 1, run.block.dpcLine);
        } else {
            // The test's own failing TAPs and a failure found by the DPC steps are combined here:
            // either one makes the result 1.
            run.failTaps = t.failTaps;
            result = t.failTaps ? 1 : 0;
            if (run.failRun) {
                // With the flag, a DPC failure shows as bit 31 on top of the failing TAPs: 0x2
                // becomes 0x80000002. Without it, all TAPs of the mask are given as failing, since
                // the failure cannot be shown separately.
                run.bec->result = run.becFlags & BecFlag_FailingTapsBit31 ? (t.failTaps | 0x80000000u) : run.tapMask;
                result = 1;
            } else {
                run.bec->result = t.failTaps;
            }
        }
    }
    if (run.dpc) {
        std::fclose(run.dpc);
        run.dpc = nullptr;
    }
    releaseHeader(run.header);
    // A plug-in that fails to release turns a verdict into a system error. This comes before the
    // commit, so the result file is then dropped too.
    if (releasePlugin(run) != 0 && result != 2)
        result = 2;
    if (run.result) {
        run.result = nullptr;
        // The commit must come before decode, which opens the DPE file by its name. It also
        // happens for a passed run that is not decoded afterwards.
        if (result != 2 && !run.resultFile->commit()) {
            reportError(&run, 1, " Error #EP01 : unable to create 'DPC' result file '%s'", run.dpeFile.c_str());
            result = 2;
        }
        run.resultFile.reset();
    }
    if (result == 2 || !wantsFiles(run) || ((run.becFlags & BecFlag_OnlyFailed) && result != 1))
        return result;
    return decode(run, decodeStatus(result, watchdog), true) != 0 ? 2 : result;
}

int32_t parallelRun(Run &run)
{
    // All failures of parallelSteps, decoding included, leave through this one place, so none of
    // its returns has to remove the error file itself.
    const int32_t result = parallelSteps(run);
    if (result == 2)
        removeUnfinishedErrorFile(run);
    return result;
}

// Called by the library while it programs. The messages need a message function, but the poll at
// the end runs without one, so a caller with only an action function can still stop the
// programming.
int32_t programProgress(ICLHandle *session, void *user, uint32_t, int32_t *stop)
{
    Run &run = *static_cast<Run *>(user);
    if (run.cmd && run.cmd->message) {
        uint32_t address = 0;
        // The image address is read only when one of the two messages that show it is wanted.
        if (run.becFlags & (BecFlag_BytesProcessed | BecFlag_SourceAddress))
            Jestrakx_ReadImAddr(session, &address);
        const uint32_t start = run.bec->flashImageAddress;
        char text[64];
        // An address one below the start means that nothing has been processed yet. The
        // subtraction wraps within 22 bits: for start 0x1000 the value 0xFFF is skipped, and for
        // start 0 it is 0x3FFFFF. At address 0x1200 with start 0x1000 the count is 512.
        if ((run.becFlags & BecFlag_BytesProcessed) && address != ((start - 1) & 0x3FFFFF)) {
            const uint32_t count = address - start;
            // The same count is sent once only, however often the library calls. The two address
            // messages below have no such check and are sent at each call.
            if (count != run.lastBytes) {
                run.lastBytes = count;
                std::snprintf(text, sizeof text, "Bytes processed %7d", int32_t(count));
                sendToCaller(&run, EngineMessage_Progress, 0, int32_t(count), text, 2);
            }
        }
        if (run.becFlags & BecFlag_SourceAddress) {
            std::snprintf(text, sizeof text, "Source address 0x%08X", address);
            sendToCaller(&run, EngineMessage_Progress, 0, 0, text, 4);
        }
        if (run.becFlags & BecFlag_DestinationAddress) {
            uint32_t destination = 0;
            Jestrakx_ReadDestAddr(session, &destination);
            std::snprintf(text, sizeof text, "Destination address 0x%08X", destination);
            sendToCaller(&run, EngineMessage_Progress, 0, 0, text, 8);
        }
    }
    if (pollAction(&run) == 2) {
        run.stop = true;
        *stop = 1;
    }
    return 0;
}

// Carries out the single image action chosen by the flags; afterOpen has already refused more than
// one. Returns 0 when done, 1 for failing TAPs, a compare mismatch or a stopped programming, and 2
// for a system error.
int32_t imageAction(Run &run)
{
    BecData &bec = *run.bec;
    const uint32_t image = run.becFlags & 0x7E0;
    const char *file = bec.fileName ? bec.fileName : "";
    // Programming loads the image file first, so both flags share this part and a pure load
    // returns right after it.
    if (image & (BecFlag_ImageProgram | BecFlag_ImageLoad)) {
        FILE *stream = openInputFile(file, "rb");
        if (!stream) {
            reportError(&run, 1, " Error #EF01 : opening image file '%s' failed", file);
            return 2;
        }
        const int32_t loaded =
            Jestrakx_LoadImageEx(run.session, stream, bec.imageSkip, 0, bec.imageAddress, 0, bec.imageSize, 1);
        // Closed before the result is looked at, so the failure path cannot leave the file open.
        std::fclose(stream);
        if (loaded != 0) {
            reportError(&run, 1, " Error #EF02 : loading image file '%s' failed, %s", file, jestrakError().c_str());
            return 2;
        }
        if (image == BecFlag_ImageLoad)
            return 0;
        ProgramRun p{};
        p.userData = &run;
        p.tapMask = run.tapMask;
        p.frequencyKHz = bec.frequency ? bec.frequency : run.info.frequency;
        p.clockMode = bec.clockMode;
        // Takes bit 5 alone: an imageWord of 0x20 gives 1 and 0x1F gives 0.
        p.learn = (run.info.imageWord >> 5) & 1;
        p.imageAddress = bec.flashImageAddress;
        p.immediateAddress = bec.immediateAddress;
        p.callback = &programProgress;
        run.functionName = "Jestrakx_Program";
        if (Jestrakx_Program(run.session, &p) != 0) {
            // A stop asked for by the caller is no system error: it returns 1 without a message,
            // whereas other aborts report #EF06.
            if (run.stop)
                return 1;
            reportError(&run, 1, " Error #EF06 : FLASH programming action aborted, %s", jestrakError().c_str());
            return 2;
        }
        // The library tells a watchdog stop only in its last error, read before any other call: the
        // controller's program ended on every TAP at once, so none of them was programmed whole,
        // whatever failing TAPs the error value named beside the watchdog.
        if (watchdogStopped())
            p.failTaps |= run.tapMask;
        bec.result = p.failTaps;
        return p.failTaps ? 1 : 0;
    }
    if (image == BecFlag_ImageSave) {
        if (Jestrakx_SaveImage(run.session, file, bec.imageAddress, bec.imageSize) != 0) {
            reportError(&run, 1, " Error #EF03 : saving image memory into file '%s' failed, %s", file,
                        jestrakError().c_str());
            return 2;
        }
        return 0;
    }
    if (image == BecFlag_ImageCompare) {
        uint32_t mismatch = 0;
        if (Jestrakx_CompareImageEx(run.session, file, bec.imageAddress, int32_t(bec.imageSize), &mismatch,
                                    bec.imageSkip) != 0) {
            reportError(&run, 1, " Error #EF04 : unable to compare image memory with file '%s', %s", file,
                        jestrakError().c_str());
            return 2;
        }
        // All bits set is the library's sign for no mismatch. Zero could not serve, as a mismatch
        // can lie at image address 0.
        if (mismatch == 0xFFFFFFFFu)
            return 0;
        char text[80];
        std::snprintf(text, sizeof text, "Image compare failed at image memory address 0x%08X", mismatch);
        run.functionName = "Jestrakx_CompareImageEx";
        // The mismatch goes through forwardMessage and not reportError, so the caller's level
        // applies and the text gets the function name in front. At level 2 it is seen by callers
        // whose level is 2 or higher.
        EngineMessage m{EngineMessage_Log, 2, 0, text, 0};
        forwardMessage(&run, &m);
        return 1;
    }
    // The fill is 0 or 255, which sets all bits of a byte; the error text therefore speaks of all
    // '0' or all '1'.
    const uint32_t fill = image == BecFlag_ImagePreset0 ? 0 : 255;
    if (Jestrakx_PresetImage(run.session, bec.imageAddress, int32_t(bec.imageSize), fill) != 0) {
        reportError(&run, 1, " Error #EF05 : presetting image memory with all '%d' failed, %s", fill ? 1 : 0,
                    jestrakError().c_str());
        return 2;
    }
    return 0;
}

// The step-mode checks (single step or step on error); codes from first (35, or 21 for a
// parallel-pin test on the caller's session). True after the refusal's message.
bool stepModeRefused(Run &run, int first)
{
    // Without a step flag there is nothing to check. Below, each test relies on the ones before
    // it: cmd is known to be set once its functions are looked at. The numbers run from first to
    // first + 5, so BE35 to BE40 or PT21 to PT26.
    if (!(run.becFlags & (BecFlag_SingleStep | BecFlag_StepOnError)))
        return false;
    const char *mode = run.becFlags & BecFlag_SingleStep ? "single step" : "step on error";
    const char *prefix = first == 35 ? "BE" : "PT";
    const CmdExec *cmd = run.cmd;
    if (!cmd) {
        reportError(&run, 1, " Error #%s%d : %s test execution only allowed with a valid 'CmdExec' parameter", prefix,
                    first, mode);
    } else if (!cmd->message && !cmd->action) {
        reportError(&run, 1,
                    " Error #%s%d : %s test execution only allowed with valid 'Message' and 'Action' callback "
                    "functions",
                    prefix, first + 1, mode);
    } else if (!cmd->message) {
        reportError(&run, 1, " Error #%s%d : %s test execution only allowed with valid 'Message' callback function",
                    prefix, first + 2, mode);
    } else if (!cmd->action) {
        reportError(&run, 1, " Error #%s%d : %s test execution only allowed with valid 'Action' callback function",
                    prefix, first + 3, mode);
    } else if ((run.info.flags & 0x400) && (run.info.flags & 0x1000000)) {
        // Both bits are needed: 0x400 marks a parallel-pin BSX file, and the second one the flying
        // probe. A parallel-pin file without the second bit goes on to the next check.
        reportError(&run, 1, " Error #%s%d : %s test execution not allowed with a flying probe tester", prefix,
                    first + 4, mode);
    } else if (run.testKind & 0x170) {
        // 0x170 is 256 + 64 + 32 + 16, so every name testKindOf knows is refused, INFRA with its
        // 112 included. run.testKind must be set before this function is called.
        reportError(&run, 1, " Error #%s%d : %s test execution not allowed with an infrastructure test", prefix,
                    first + 5, mode);
    } else {
        return false;
    }
    return true;
}

// The checks and the run after the session is open (steps 6 to 14).
int32_t afterOpen(Run &run)
{
    BecData &bec = *run.bec;
    const uint32_t image = run.becFlags & 0x7E0;
    // Clearing the lowest set bit leaves something only when more than one is set: 0x60 & 0x5F is
    // 0x40 and is refused, while 0x40 & 0x3F is 0 and passes.
    if (image & (image - 1)) {
        reportError(&run, 1, " Error #BE06 : illegal 'IMAGE' flag combination, only one 'IMAGE' flag is allowed");
        return 2;
    }
    // Load, save, compare and preset work on the image memory alone. They return before the reset,
    // so they need no powered pod and no BSX file, and run.switchOff stays false.
    if (image && image != BecFlag_ImageProgram) {
        run.tapMask = bec.tapMask;
        return imageAction(run);
    }
    // Without a reset the pod has to be powered already, because nothing further down would power
    // it.
    if (run.becFlags & BecFlag_NoReset) {
        uint32_t active = 0;
        if (Jestrakx_IsPodActivated(run.session, &active) != 0) {
            reportError(&run, 1, " Error #BE10 : unable to retrieve QV5820 pod status, %s", jestrakError().c_str());
            return 2;
        }
        if (!active) {
            reportError(&run, 1, " Error #BE12 : pod system is not powered");
            return 2;
        }
    } else {
        // The voltage is given in tenths of a volt: 33 is 3.3 V and 50 is 5 V. 0 is accepted too
        // and lets the separate TAP voltages below apply.
        if (bec.podVoltage != 0 && bec.podVoltage != 33 && bec.podVoltage != 50) {
            reportError(&run, 1, " Error #BE07 : invalid voltage %d dV specified", int32_t(bec.podVoltage));
            return 2;
        }
        // Only 50 passes 1 to the reset; 0 and 33 both pass 0.
        if (Jestrakx_ResetBoard(run.session, bec.podVoltage == 50 ? 1 : 0, 0, 1) != 0) {
            reportError(&run, 1, " Error #BE08 : QV5820 controller reset failed, %s", jestrakError().c_str());
            return 2;
        }
    }
    run.switchOff = true; // from here on every failure switches the board off
    CtrlInfo ctrl{};
    if (Jestrakx_GetCtrlInfo(run.session, &ctrl) != 0) {
        reportError(&run, 1, " Error #BE13 : retrieving QV5820 controller info failed, %s", jestrakError().c_str());
        return 2;
    }
    run.functionName = "Jestrak58x2_GetBsxInfoV2";
    // The library gets the file only after libraryMayRead has agreed; the order of the two
    // conditions ensures that. Both failures share one message.
    if (!libraryMayRead(bec.bsxFile) ||
        Jestrak58x2_GetBsxInfoV2(bec.bsxFile, &run.info, &run.contexts[DecoderContext]) != 0) {
        reportError(&run, 1, " Error #BE16 : retrieving BSX info failed");
        return 2;
    }
    // A mask of 0 means the TAPs the BSX file uses, taken from the low four bits of its TAP word.
    run.tapMask = bec.tapMask ? bec.tapMask : (run.info.tapWord & 0xF);
    // Accepts 1 to 15. A caller's mask of 0x10 is refused, and so is 0, which remains when neither
    // the caller nor the BSX file names a TAP.
    if (run.tapMask > 15 || !(run.tapMask & 0xF)) {
        reportError(&run, 1, " Error #BE17 : TAP mask specification 0x%02X out of range (0x00 < TapMask <= 0x0F)",
                    run.tapMask);
        return 2;
    }
    const uint32_t podType = ctrl.value[0];
    // Separate TAP voltages apply only after a reset in this call, without an overall pod voltage
    // and on pod type 1. Only TAPs whose bit is set in tapVoltageMask are changed; a failure on
    // TAP1 to TAP4 is reported as BE18 to BE21.
    if (!(run.becFlags & BecFlag_NoReset) && bec.podVoltage == 0 && podType == 1)
        for (int tap = 0; tap < 4; ++tap)
            if (bec.tapVoltageMask & (1u << tap)
                && Jestrakx_SetTapVoltage(run.session, 1u << tap, bec.tapVoltage[tap], bec.tapThreshold[tap]) != 0) {
                reportError(&run, 1, " Error #BE%d : setting voltage on TAP%d failed, %s", 18 + tap, tap + 1,
                            jestrakError().c_str());
                return 2;
            }
    uint32_t valid = 0;
    if (Jestrakx_BsxValidForCtrlPod(run.session, bec.bsxFile, &valid) != 0) {
        reportError(&run, 1, " Error #BE24 : validation of BSX file '%s' failed, %s", bec.bsxFile,
                    jestrakError().c_str());
        return 2;
    }
    if (!valid) {
        reportError(&run, 1, " Error #BE26 : %s is not valid for connected controller/pod combination.\n", bec.bsxFile);
        return 2;
    }
    if (podType == 1) {
        bool missing = false;
        // The loop goes on after a missing TAP, so the user sees all of them in one call, as BE27
        // to BE30. A status of 3 counts as not connected, and only TAPs in the mask are looked at.
        for (int tap = 0; tap < 4; ++tap)
            if ((run.tapMask & (1u << tap)) && ctrl.value[1 + tap] == 3) {
                reportError(&run, 1, " Error #BE%d : TAP interface %d required by BSX file is not connected", 27 + tap,
                            tap + 1);
                missing = true;
                if (tap == 3)
                    break;
            }
        if (missing)
            return 2;
    }
    // Checked before the BSX file is loaded, so a test file combined with the program flag never
    // reaches the controller's memory.
    if (image == BecFlag_ImageProgram && run.info.kind != 1) {
        reportError(&run, 1, " Error #BE31 : loading of an image only allowed in combination with a FLASH BSX file");
        return 2;
    }
    if (Jestrakx_LoadBsx(run.session, bec.bsxFile) != 0) {
        reportError(&run, 1, " Error #BE32 : loading BSX file '%s' failed, %s", bec.bsxFile, jestrakError().c_str());
        return 2;
    }
    // Kind 1 is a FLASH file and kind 0 a test; every other kind is refused as unknown.
    if (run.info.kind == 1) {
        const int32_t result = imageAction(run);
        // This general message follows the exact one that imageAction has already reported. The
        // same pattern is used for #BE41 and #BE42.
        if (result == 2)
            reportError(&run, 1, " Error #BE34 : system error executing FLASH programming action");
        return result;
    }
    if (run.info.kind != 0) {
        reportError(&run, 1, " Error #BE43 : unknown BSX file type '%d'", int32_t(run.info.kind));
        return 2;
    }
    // Must be set before stepModeRefused, which refuses stepping by it, and is kept in run for the
    // truth table after the session is closed.
    run.testKind = testKindOf(bec.bsxFile);
    if (stepModeRefused(run, 35) || companionsRefused(run, "BE46"))
        return 2;
    // Bit 0x400 decides between a parallel-pin run, which needs a DPC file and a tester plug-in,
    // and a plain test.
    if (run.info.flags & 0x400) {
        const int32_t result = parallelRun(run);
        if (result == 2)
            reportError(&run, 1, " Error #BE41 : system error executing parallel pin test");
        return result;
    }
    const int32_t result = testRun(run);
    if (result == 2)
        reportError(&run, 1, " Error #BE42 : system error executing test");
    return result;
}

// Needs run.errFile, the decoder's result, and no controller. The library is loaded here and not
// through libraryFunction because it is closed again at the end and has its own error codes.
// Returns 0 or 2.
int32_t diagnose(Run &run)
{
    BecData &bec = *run.bec;
    const std::string file = qvp::libraryFileName("gorvash");
    void *handle = dlopen((run.folder + file).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        reportError(&run, 1, " Error #IB01 : loading gorvash failed");
        return 2;
    }
    using Diagnosis = int32_t (*)(EngineContext *, void *);
    auto first = reinterpret_cast<Diagnosis>(dlsym(handle, "TestDiagnosis"));
    auto second = reinterpret_cast<Diagnosis>(dlsym(handle, "Bsd2_TestDiagnosis"));
    int32_t result = 2;
    // The first function must exist even when only the second diagnosis is asked for.
    if (!first) {
        reportError(&run, 1, " Error #IB02 : retrieving address of TestDiagnosis function failed");
    } else if (run.becFlags & BecFlag_Diagnosis2) {
        if (!second) {
            reportError(&run, 1, " Error #EB01 : retrieving address of Bsd2_TestDiagnosis function failed");
        } else {
            // The record of the second diagnosis: the IEEE 1149.6 diagnosis record filled from words
            // 27 to 31, the error file, words 32 to 37 and 39 to 45, followed by word 46.
            struct {
                BrennikDiagInfo info;
                uintptr_t word46;
            } record{};
            const char **texts1[] = {&record.info.unused1, &record.info.unused2, &record.info.senthikFile,
                                     &record.info.unused4, &record.info.unused5};
            // The tables of field addresses copy the caller's words in the record's order; the
            // words are pointers kept as integers. The error file is not among them, so it is put
            // in between and diagnosis[5] continues behind it.
            for (int i = 0; i < 5; ++i)
                *texts1[i] = reinterpret_cast<const char *>(bec.diagnosis[i]);
            record.info.errFile = run.errFile.c_str();
            record.info.unused7 = reinterpret_cast<const char *>(bec.diagnosis[5]);
            record.info.separator = reinterpret_cast<const char *>(bec.diagnosis[6]);
            record.info.outputMask = uint32_t(bec.diagnosis[7]);
            record.info.unused10 = uint32_t(bec.diagnosis[8]);
            record.info.unused11 = uint32_t(bec.diagnosis[9]);
            record.info.flags = uint32_t(bec.diagnosis[10]);
            record.info.maxErrors = int32_t(bec.diagnosis2[0]);
            const char **texts2[] = {&record.info.diaFile,     &record.info.unused15, &record.info.drc2File,
                                     &record.info.imsgPattern, &record.info.xrefFile, &record.info.htmlFile};
            for (int i = 0; i < 6; ++i)
                *texts2[i] = reinterpret_cast<const char *>(bec.diagnosis2[1 + i]);
            record.word46 = bec.diagnosis2[7];
            run.functionName = "Bsd2_TestDiagnosis";
            result = second(&run.contexts[DiagnosisContext], &record) == 0 ? 0 : 2;
        }
    } else if (!bec.fileName || !*bec.fileName) {
        reportError(&run, 1, " Error #EB02 : no BSD output file specified");
    } else if (qvp::StreamBeside output(bec.fileName); !(run.bsdFile = output.get())) {
        reportError(&run, 1, " Error #EB03 : creating BSD output file \"%s\" failed", bec.fileName);
    } else {
        // Twelve words: diagnosis[0] to [4] in places 0 to 4, the error file in place 5, and
        // diagnosis[5] to [10] in places 6 to 11. The library reads them by position, so the order
        // must not change.
        uintptr_t record[12];
        for (int i = 0; i < 5; ++i)
            record[i] = bec.diagnosis[i];
        record[5] = reinterpret_cast<uintptr_t>(run.errFile.c_str());
        for (int i = 0; i < 6; ++i)
            record[6 + i] = bec.diagnosis[5 + i];
        run.functionName = "TestDiagnosis";
        result = first(&run.contexts[DiagnosisContext], record) == 0 ? 0 : 2;
        run.bsdFile = nullptr; // closed by the commit, or with the temporary
        // The BSD file is written whole: a diagnosis that failed leaves an earlier one as it was.
        if (result == 0 && !output.commit()) {
            reportError(&run, 1, " Error #EB03 : creating BSD output file \"%s\" failed", bec.fileName);
            result = 2;
        }
    }
    // Closed only after the diagnosis has returned, since its code lies in the library. The
    // branches above set the result instead of returning, so that each of them gets here.
    dlclose(handle);
    return result;
}

int32_t truthTable(Run &run)
{
    BecData &bec = *run.bec;
    using Execute2 = int32_t (*)(EngineContext *, const void *);
    auto entry = reinterpret_cast<Execute2>(libraryFunction(run, "mirvost", "Mirvost_Execute2"));
    if (!entry)
        return 2;
    // The record is read by position. Its first word joins the test kind from the file name with
    // the caller's option bits, and the error file from the decoder is word 3. Of the table mask
    // only the low five bits are passed, the same ones the caller checks for being non-zero.
    const uintptr_t record[12] = {run.testKind | bec.truthTable[0] | 0x2000000u,
                                  bec.diagnosis[0],
                                  bec.diagnosis[2],
                                  reinterpret_cast<uintptr_t>(run.errFile.c_str()),
                                  bec.diagnosis[3],
                                  bec.truthTable[1],
                                  bec.truthTableMask & 0x1F,
                                  bec.truthTable2[0],
                                  bec.truthTable2[1],
                                  bec.truthTable2[2],
                                  bec.truthTable2[3],
                                  bec.truthTable2[4]};
    run.functionName = "Mirvost_Execute2";
    // The library's own return value is handed back; the caller takes anything but 0 as a failure.
    return entry(&run.contexts[TruthContext], record);
}

// Closes what the run owns: the board switched off first, then the session.
void finish(Run &run, bool leaveOn)
{
    if (run.switchOff && !leaveOn && run.session)
        Jestrakx_SwitchOffBoard(run.session);
    run.switchOff = false;
    if (run.closeSession && run.session)
        Jestrakx_Close(run.session);
    run.closeSession = false;
    run.session = nullptr;
}

} // namespace
} // namespace wendrak

using namespace wendrak;

extern "C" WENDRAK_API int32_t Wendrak5820_ExecuteEx(BecData *bec, CmdExec *cmd)
{
    // Clears the error of an earlier call, so that what is read after this one belongs to it.
    resetLastError();
    Run run;
    run.cmd = cmd;
    if (!bec) {
        reportError(&run, 1, " Error #BE01 : invalid input parameter 'BecData'");
        return 2;
    }
    // The function has a C interface, so no exception may leave it. The handler turns one into 2
    // and still switches off and closes what was opened.
    try {
        run.bec = bec;
        run.becFlags = bec->flags;
        if (!removeEarlierErrorFileAtStart(run, "BE47"))
            return 2;
        prepareContexts(run);
        run.session = Jestrakx_Open(bec->interfaceName ? bec->interfaceName : "");
        if (!run.session) {
            reportError(&run, 1, " Error #BE04 : initializing QV5820 %s driver failed",
                        bec->interfaceName ? bec->interfaceName : "");
            return 2;
        }
        // Set only once the open succeeded; it tells finish that this session belongs to the call.
        run.closeSession = true;
        int32_t result = afterOpen(run);
        const uint32_t image = run.becFlags & 0x7E0;
        // After a failure or a pure image action the leave-on flag is not followed, and no
        // diagnosis or report comes after it.
        if (result == 2 || (image && image != BecFlag_ImageProgram)) {
            finish(run, false);
            return result;
        }
        // The session is closed before diagnosis and truth table, which work on files alone, so
        // the controller is free while they run.
        finish(run, run.becFlags & BecFlag_LeaveOn);
        if ((run.becFlags & BecFlag_OnlyFailed) && result != 1)
            return result;
        if (run.becFlags & (BecFlag_Diagnosis | BecFlag_Diagnosis2)) {
            // Names are missing when the run was not decoded, as after FLASH programming. After a
            // decoded test they are set already and are kept.
            if (run.errFile.empty() && formNames(run) != 0)
                return 2;
            if (diagnose(run) != 0) {
                reportError(&run, 1, " Error #BE44 : system error creating diagnotic output");
                return 2;
            }
        }
        // The flag alone is not enough: with none of the five table bits set there is no report to
        // make, and that is not an error.
        if ((run.becFlags & BecFlag_TruthTable) && (bec->truthTableMask & 0x1F)) {
            if (run.errFile.empty() && formNames(run) != 0)
                return 2;
            if (truthTable(run) != 0) {
                reportError(&run, 1, " Error #BE45 : system error creating truth table report");
                return 2;
            }
        }
        // The verdict of the test, 0 or 1, is returned unchanged; diagnosis and report can only
        // replace it by 2.
        return result;
    } catch (...) {
        finish(run, false);
        return 2;
    }
}

extern "C" WENDRAK_API int32_t Wendrak5820_ParPinTest(ICLHandle *session, ParPinTestData *data, CmdExec *cmd)
{
    resetLastError();
    Run run;
    run.cmd = cmd;
    try {
        // The caller's data is copied into a zeroed BecData so that the shared helpers can be
        // used. The interface name stays null, so the file names get the session value in its
        // place. run.bec points to this local record and must not be used after the block.
        BecData bec{};
        if (data) {
            bec.bsxFile = data->bsxFile;
            bec.pluginValue = data->pluginValue;
            bec.tapMask = data->tapMask;
            bec.frequency = data->frequency;
            bec.clockMode = data->clockMode;
            bec.flags = data->flags;
            bec.errorFile = data->errorFile;
            run.bec = &bec;
            run.becFlags = bec.flags;
            // Before every refusal, the one of a missing session too.
            if (!removeEarlierErrorFileAtStart(run, "PT29"))
                return 2;
        }
        if (!session) {
            reportError(&run, 1, " Error #PT01 : invalid input parameter 'ICLHandle'");
            return 2;
        }
        if (!data) {
            reportError(&run, 1, " Error #PT02 : invalid input parameter 'ParPinTestData'");
            return 2;
        }
        run.session = session; // the caller's: neither reset, switched off nor closed
        prepareContexts(run);
        if (!data->testerName || !*data->testerName) {
            reportError(&run, 1, " Error #PT03 : invalid parallel pin tester name");
            return 2;
        }
        ParPinTesterInfo *tester = nullptr;
        // Only the tester number is needed, so the info is freed as soon as that is copied. On
        // failure the error left by this inner call is cleared first, and #PT04 takes its place.
        if (Wendrak5820_GetControllerInfo(data->testerName, &tester) != 0) {
            resetLastError();
            reportError(&run, 1, " Error #PT04 : retrieving parllel pin tester info failed");
            return 2;
        }
        bec.testerNumber = tester->testerType;
        Wendrak5820_FreeControllerInfo(tester);
        CtrlInfo ctrl{};
        if (Jestrakx_GetCtrlInfo(session, &ctrl) != 0) {
            reportError(&run, 1, " Error #PT05 : retrieving QV5820 controller info failed, %s", jestrakError().c_str());
            return 2;
        }
        run.functionName = "Jestrak58x2_GetBsxInfoV2";
        if (!libraryMayRead(bec.bsxFile) ||
            Jestrak58x2_GetBsxInfoV2(bec.bsxFile, &run.info, &run.contexts[DecoderContext]) != 0) {
            reportError(&run, 1, " Error #PT08 : retrieving BSX info failed");
            return 2;
        }
        // The checks from here to the load are those of afterOpen with PT codes. There is no reset
        // and no voltage setting, because the pod's state is the caller's business.
        run.tapMask = bec.tapMask ? bec.tapMask : (run.info.tapWord & 0xF);
        if (run.tapMask > 15 || !(run.tapMask & 0xF)) {
            reportError(&run, 1, " Error #PT09 : TAP mask specification 0x%02X out of range (0x00 < TapMask <= 0x0F)",
                        run.tapMask);
            return 2;
        }
        uint32_t valid = 0;
        if (Jestrakx_BsxValidForCtrlPod(session, bec.bsxFile, &valid) != 0) {
            reportError(&run, 1, " Error #PT11 : validation of BSX file '%s' failed, %s", bec.bsxFile,
                        jestrakError().c_str());
            return 2;
        }
        if (!valid) {
            reportError(&run, 1, " Error #PT13 : %s is not valid for connected controller/pod combination.\n",
                        bec.bsxFile);
            return 2;
        }
        // On pod type 1 all missing TAPs are reported, as PT14 to PT17, before the call is
        // refused.
        if (ctrl.value[0] == 1) {
            bool missing = false;
            for (int tap = 0; tap < 4; ++tap)
                if ((run.tapMask & (1u << tap)) && ctrl.value[1 + tap] == 3) {
                    reportError(&run, 1, " Error #PT%d : TAP interface %d required by BSX file is not connected",
                                14 + tap, tap + 1);
                    missing = true;
                    if (tap == 3)
                        break;
                }
            if (missing)
                return 2;
        }
        // Both conditions are needed: a test file (kind 0) that also carries the parallel-pin bit.
        // Plain tests and FLASH files are refused before anything is loaded.
        if (run.info.kind != 0 || !(run.info.flags & 0x400)) {
            reportError(&run, 1, " Error #PT18 : BSX file is not a parallel pin TEST BSX file");
            return 2;
        }
        if (Jestrakx_LoadBsx(session, bec.bsxFile) != 0) {
            reportError(&run, 1, " Error #PT19 : loading BSX file '%s' failed, %s", bec.bsxFile, jestrakError().c_str());
            return 2;
        }
        run.testKind = testKindOf(bec.bsxFile);
        // The first code 21 also selects the PT prefix. Both checks come before the run, so a
        // refusal starts no test.
        if (stepModeRefused(run, 21) || companionsRefused(run, "PT28"))
            return 2;
        const int32_t result = parallelRun(run);
        if (result == 2) {
            reportError(&run, 1, " Error #PT27 : system error executing parallel pin test");
            return 2;
        }
        // Written only with a verdict of 0 or 1; after a return of 2 the caller's field keeps its
        // earlier value.
        data->result = bec.result;
        return result;
    } catch (...) {
        // No finish is needed here: the session is the caller's, so there is nothing to switch off
        // or close.
        return 2;
    }
}

extern "C" WENDRAK_API int32_t Wendrak5820_Execute(BecData *bec)
{
    // Without a command record there are no messages to the caller and no way to stop a run, and
    // the step modes are refused with #BE35.
    return Wendrak5820_ExecuteEx(bec, nullptr);
}
