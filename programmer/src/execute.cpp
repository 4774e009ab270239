// Controller set-up and execution: the scan-function library, the controller open and its
// settings, the run through the project-file or pattern library, and the closing steps.
#include "yostrel.h"

#include "jundar/jundar.h"
#include "nulbrand/nulbrand.h"
#include "pirrel/pirrelsim.h"

#include <qvplatform/fileversion.h>
#include <qvplatform/library.h>
#include <qvplatform/paths.h>

#include <link.h>

#include <algorithm>
#include <cstring>

namespace yostrel {

namespace {

// Zero means no override; another value is used in place of the version read from the library
// file.
uint32_t g_versionOverride = 0;

// Input and result of one walk over the loaded libraries; path stays empty if no name matches.
struct Search {
    std::vector<std::string> names;
    std::string path;
};

// Callback of dl_iterate_phdr, where a nonzero return ends the walk at the first match.
int findLoaded(struct dl_phdr_info *info, size_t, void *data)
{
    auto *s = static_cast<Search *>(data);
    // The main program is listed with an empty name.
    if (!info->dlpi_name || !*info->dlpi_name)
        return 0;
    // Only the file name is compared, so the directory from which the library was loaded does not
    // matter.
    const std::string base = qvp::baseName(info->dlpi_name);
    for (const std::string &n : s->names)
        if (base == n) {
            s->path = info->dlpi_name;
            return 1;
        }
    return 0;
}

// Result 2 is the library's "not supported" and gets a fixed text; for other results the library
// is asked for its last error, so call this before making another call to it.
const char *errorText(SflHandle t, int result)
{
    if (result == 2)
        return "function not supported";
    const char *text = SFL_OP(t, sfl_error_msg)();
    return text ? text : "";
}

double volts(int32_t millivolt) { return millivolt / 1000.0; }

// Fills the context through which a library prints, polls for a stop and returns its result word.
// Fields not set here are zero.
void fillContext(EngineContext &ctx, bool project, int verbosity)
{
    ctx = EngineContext{};
    ctx.reserved0 = reinterpret_cast<void *>(&keyPressed);
    ctx.reserved1 = reinterpret_cast<void *>(&readKey);
    ctx.messageCallback = messageCallback;
    ctx.messageUserData = project ? reinterpret_cast<void *>(1) : nullptr;
    ctx.pollCallback = pollUserBreak;
    // Project runs use a scale with one more step: 0 stays 0, 1 becomes 2 and 2 becomes 3. Pattern
    // runs pass the value unchanged.
    ctx.verbosity = project ? (verbosity == 0 ? 0 : verbosity + 1) : verbosity;
    ctx.result = 0;
}

// One run on a library table that the caller has already initialised. It keeps references to the
// request and its options, which must outlive it. Both run methods release the table on all their
// return paths, so a Session serves for one run only.
class Session {
public:
    Session(const ExecuteRequest &r, SflHandle table, uint32_t version)
        : r_(r), o_(*r.options), t_(table), version_(version)
    {
        iface_ = o_.interfaceGiven ? o_.interfaceText : r.build->defaultInterface;
        kind_ = r.build->kindFromI() ? o_.controllerKind : r.build->controllerKind;
    }

    RunResult project();
    RunResult pattern();

private:
    // Opens the controller, or resumes it without a reset if noReset is set. The two kinds of run
    // differ only in the wording of the failure message.
    bool open(bool projectStyle)
    {
        const int rc = o_.noReset ? SFL_OP(t_, resume_sfl)(iface_.c_str()) : SFL_OP(t_, open_sfl)(iface_.c_str());
        if (rc == 0)
            return true;
        const char *text = SFL_OP(t_, sfl_error_msg)();
        if (projectStyle)
            printMessagef(Kind_Error, 0, "%s \"%s\" controller open failure: %s", kind_.c_str(), iface_.c_str(),
                          text ? text : "");
        else
            printMessagef(Kind_Error, 0, "\"%s %s\" controller open failure: %s\n", kind_.c_str(), iface_.c_str(),
                          text ? text : "");
        return false;
    }

    // A controller that cannot set the frequency (result 2) gives a warning and the run goes on at
    // its own rate; other nonzero results stop the run.
    bool frequency(uint32_t kHz)
    {
        const int rc = SFL_OP(t_, set_scan_frequency)(kHz);
        if (rc == 0)
            return true;
        if (rc == 2) {
            printMessage(Kind_Warning, "Setting frequency not supported on the used controller", 1);
            return true;
        }
        printMessage(Kind_Error, "Error setting frequency", 0);
        return false;
    }

    // Returns true also where nothing was set: without a given voltage, or with noReset, which
    // only warns.
    bool voltages()
    {
        if (!(o_.voltage.flags & Voltage_Given))
            return true;
        if (o_.noReset) {
            printMessage(Kind_Warning, "no voltage setting if reset at start not allowed", 0);
            return true;
        }
        return setTapVoltages(o_.voltage, t_, version_) == 0;
    }

    // The pod signals given with -u, in the order Vpp_E, User0, User1; reset: their idle levels.
    bool podSignals(bool reset)
    {
        static const int kOrder[] = {Pod_VppE, Pod_User0, Pod_User1};
        const auto fn = SFL_OP(t_, set_pod_signal);
        // The idle levels are 0 for Vpp_E and User0 and 1 for User1.
        auto value = [&](int signal) { return reset ? (signal == Pod_User1 ? 1 : 0) : o_.podValue[signal]; };
        bool ok = true;
        // From this version on, the library function takes the TAP as its first argument. The
        // older form further down has no TAP, so signal and value move one place forward and the
        // last argument is 0.
        if (version_ >= SFL_VERSION_POD_SIGNAL_TAP) {
            for (uint32_t tap = 1; tap <= 32; ++tap) {
                for (int signal : kOrder) {
                    if (!o_.podGiven[signal])
                        continue;
                    const int rc = fn(tap, static_cast<uint32_t>(signal), static_cast<uint32_t>(value(signal)));
                    if (rc == 0)
                        continue;
                    // While resetting, failures are passed over in silence, as the result of the
                    // run is already settled.
                    if (!reset) {
                        if (rc == 2) {
                            printMessage(Kind_Warning, "Pod signal not supported.", 1);
                        } else if (SFL_OP(t_, sfl_error_nbr)() != SFL_ERR_ILLEGAL_TAP) {
                            // A TAP that the controller does not have is no failure.
                            printMessage(Kind_Error, "Error setting pod signal.", 0);
                            ok = false;
                        }
                    }
                    // Leaves only the loop over the signals: the rest of this TAP is skipped and
                    // the next TAP is still tried.
                    break;
                }
            }
            return ok;
        }
        for (int signal : kOrder) {
            if (!o_.podGiven[signal])
                continue;
            const int rc = fn(static_cast<uint32_t>(signal), static_cast<uint32_t>(value(signal)), 0);
            if (rc == 0 || reset)
                continue;
            // In the older form result 1 is an error that stops the run, while other failures give
            // one warning and end the loop.
            if (rc == 1) {
                printMessage(Kind_Error, "Error setting pod signal", 0);
                return false;
            }
            printMessage(Kind_Warning, "Pod signal not supported", 0);
            break;
        }
        return true;
    }

    // The controller is suspended instead of closed only if leaveEnabled is set and the run did
    // not end with outcome 2.
    void close(int outcome)
    {
        if (o_.leaveEnabled && outcome != 2)
            SFL_OP(t_, suspend_sfl)();
        else
            SFL_OP(t_, close_sfl)();
    }

    const ExecuteRequest &r_;
    const Options &o_;
    // Handle for the SFL_OP calls; not to be used after SflExit.
    SflHandle t_;
    uint32_t version_;
    std::string iface_;
    std::string kind_;
};

// Runs a project file: library set-up, controller open, settings, execution and closing steps.
// Each setting is made only if those before it succeeded, and a failure leads to outcome 2 through
// the same closing steps.
RunResult Session::project()
{
    RunResult result;
    EngineContext ctx;
    fillContext(ctx, true, o_.verbosity);
    if (Nulbrand_Init(t_) != 0) {
        printMessagef(Kind_Error, 0, "Initializing %s failed", qvp::libraryFileName("nulbrand" + r_.build->suffix()).c_str());
        SflExit(t_);
        result.outcome = 2;
        return result;
    }
    NulbrandProject *project = Nulbrand_Create(r_.programName.c_str(), 0, &ctx);
    if (!project) {
        // Undone in the reverse order of set-up; the controller is not open yet, so close is not
        // called.
        Nulbrand_Exit(t_);
        SflExit(t_);
        result.outcome = 2;
        return result;
    }

    ProjectRunInfo record{};
    bool ok = open(true);
    int outcome = ok ? 0 : 2;
    if (ok) {
        uint32_t maximum = o_.autoMaximum;
        const SflControllerInfo *info = nullptr;
        // maxTck is used only if its flag says that it is valid. With an autoMaximum of 20000 and
        // a maxTck of 10000 the automatic frequency is 10000.
        if (SFL_OP(t_, sfl_get_controller_info)(&info) == 0 && info && (info->flags & SFL_INFO_MAX_TCK_VALID))
            maximum = std::min(maximum, info->maxTck);
        // A fixed frequency is taken as given and is not limited by the maximum.
        record.frequency = o_.autoFrequency ? maximum : o_.fixedFrequency;
        ok = frequency(record.frequency) && voltages() && podSignals(false);
        bool bufferingOff = o_.buffering == Buffering::Off;
        if (ok && o_.buffering == Buffering::On) {
            const int rc = SFL_OP(t_, scan_set_buffering)(SFL_BUFFERING_ON);
            if (rc == 1) {
                printMessage(Kind_Error, "Error enable buffering", 0);
                ok = false;
            } else if (rc == 2) {
                // Missing support is no failure: the run goes on, and the project library is told
                // through the flag not to buffer.
                printMessage(Kind_Warning, "Buffering Not supported", 1);
                bufferingOff = true;
            }
        }
        if (bufferingOff)
            record.flags |= static_cast<uint32_t>(PROJECT_FLAG_NO_BUFFERING);
        if (o_.longChains)
            record.flags |= PROJECT_FLAG_LONG_CHAINS;
        if (o_.noLongChains)
            record.flags |= PROJECT_FLAG_NO_LONG_CHAINS;
        if (ok && o_.ganging) {
            // Ganging text with a comma, such as "1,2", is explicit and needs nothing from the
            // project file. Without a comma the file must hold the ganging data itself, and result
            // 27 says that it does not.
            bool check = true;
            if (o_.gangingText.find(',') == std::string::npos) {
                char buffer[NULBRAND_TAPS_BUFFER] = {};
                const int rc = Nulbrand_GetTesterTaps(project, buffer);
                if (rc == 27) {
                    printMessage(Kind_Error,
                                 "\nJPF file does not contain ganging information.\n force recompilation or\n use "
                                 "the explicit ganging specification: \"-Gttt,ccc\"",
                                 0);
                    ok = false;
                }
                check = rc == 0;
            }
            if (ok && check && version_ < SFL_VERSION_GANGING) {
                printMessage(Kind_Error, "ganging not supported by this pirrel", 0);
                ok = false;
            }
            record.flags |= PROJECT_FLAG_PER_TAP;
            // Only the pointer is stored, so the options must stay unchanged until
            // Nulbrand_Execute returns.
            record.ganging = o_.gangingText.c_str();
        }
        // This mode asks for results per TAP and writes no error file.
        if (o_.showMode == 3) {
            record.flags |= PROJECT_FLAG_PER_TAP;
            record.errorFile = nullptr;
            record.failingTaps = 0;
        } else {
            record.errorFile = r_.errorFile.empty() ? nullptr : r_.errorFile.c_str();
        }
        record.actions = o_.actions;
        if (ok) {
            printMessage(Kind_Status, "Start execution", 0);
            const int rc = Nulbrand_Execute(project, t_, &record, o_.serialId.c_str(), &ctx);
            // Results 0, 1 and 3 count as a completed run, even if errors were found; those are
            // reported through the result word and failingTaps. Other results give outcome 2.
            outcome = rc == 0 || rc == 1 || rc == 3 ? 0 : 2;
            if (record.flags & PROJECT_FLAG_PER_TAP) {
                result.perTap = true;
                result.failingTaps = record.failingTaps;
            }
        } else {
            outcome = 2;
        }
    }
    // The signals go back to idle after a failed run as well as a good one, and before the
    // controller is closed or suspended.
    if (o_.podGiven[0] || o_.podGiven[1] || o_.podGiven[2])
        podSignals(true);
    if (o_.buffering == Buffering::On)
        SFL_OP(t_, scan_set_buffering)(SFL_BUFFERING_OFF);
    // The controller goes first, then the project library that ran on the table, and the table
    // last.
    close(outcome);
    Nulbrand_Exit(t_);
    SflExit(t_);
    result.outcome = outcome;
    result.resultWord = ctx.result;
    // The low four bits of the result word carry the verdict: 0x21 gives 1 and counts as an error,
    // 0x20 gives 0.
    result.errors = (ctx.result & 0xF) == 1 ? 1 : 0;
    return result;
}

// Runs a pattern file, following the same course as project() but with the pattern library. Pod
// signals are not set here.
RunResult Session::pattern()
{
    RunResult result;
    if (o_.noRecompile && o_.actionsGiven)
        printMessage(Kind_Warning, r_.family == 11 ? "Forced execution" : "Forced execution; Program options ignored.", 1);
    if (Jundar_Init(t_) != 0) {
        printMessagef(Kind_Error, 0, "Initializing %s failed", qvp::libraryFileName("jundar" + r_.build->suffix()).c_str());
        Jundar_Exit(t_);
        SflExit(t_);
        result.outcome = 2;
        return result;
    }
    PatternRunInfo record{};
    // The record holds pointers into the request and the options, which must stay alive during
    // Jundar_Execute.
    record.patternFile = r_.patternFile.c_str();
    record.errorFile = o_.showMode == 3 || r_.errorFile.empty() ? nullptr : r_.errorFile.c_str();
    // Starts at 1, so a run whose error count is not filled in does not pass as error-free.
    record.errors = 1;
    record.actions = o_.actions;
    record.flags = 0;
    // Makes printMessage drop the Kind_Info messages for this run.
    console().readOnlyRun = r_.readOnly;
    EngineContext ctx;
    fillContext(ctx, false, o_.verbosity);

    bool ok = open(false);
    int outcome = ok ? 0 : 2;
    if (ok) {
        ok = frequency(o_.fixedFrequency);
        // The controller gets the fixed frequency in both cases; the record carries it only with
        // autoFrequency and is otherwise 0.
        record.frequency = o_.autoFrequency ? o_.fixedFrequency : 0;
        ok = ok && voltages();
        if (ok && o_.buffering == Buffering::On) {
            const int rc = SFL_OP(t_, scan_set_buffering)(SFL_BUFFERING_ON);
            if (rc == 1) {
                printMessage(Kind_Error, "Error enable buffering", 0);
                ok = false;
            } else if (rc == 2) {
                printMessage(Kind_Warning, "Buffering Not supported", 0);
            }
            record.flags |= PATTERN_FLAG_BUFFERING_ON;
        } else if (o_.buffering == Buffering::Off) {
            record.flags |= PATTERN_FLAG_BUFFERING_OFF;
        }
        if (ok && o_.ganging) {
            record.flags |= PATTERN_FLAG_PER_TAP;
            record.ganging = o_.gangingText.c_str();
            if (o_.gangingText.find(',') == std::string::npos) {
                char buffer[JUNDAR_TAPS_BUFFER] = {};
                // The header must be read first, since Jundar_GetTesterTaps takes no file name and
                // works on the header just read.
                if (Jundar_ReadHeader(r_.patternFile.c_str(), &ctx) != 0) {
                    printMessagef(Kind_Error, 0, "pat file open failure: %s", r_.patternFile.c_str());
                    ok = false;
                } else if (Jundar_GetTesterTaps(buffer) != 0) {
                    printMessagef(Kind_Error, 0, "pat file read failure: %s", r_.patternFile.c_str());
                    ok = false;
                } else if (version_ < SFL_VERSION_GANGING) {
                    printMessage(Kind_Error, "ganging not supported by this pirrel", 0);
                    ok = false;
                }
            }
        }
        if (ok) {
            printMessagef(Kind_Status, 0, "Start execution %s", r_.patternFile.c_str());
            int rc = Jundar_Execute(t_, &ctx, &record);
            // Result 4 is treated as 1, a completed run; 2, 3 and those above 4 become 2 and give
            // outcome 2.
            if (rc > 1)
                rc = rc == 4 ? 1 : 2;
            outcome = rc == 2 ? 2 : 0;
            // If single TAPs are reported as failing, they are the result and the plain error
            // count is not passed on.
            if (record.failingTaps != 0) {
                result.perTap = true;
                result.failingTaps = record.failingTaps;
            } else {
                result.errors = record.errors;
            }
        } else {
            outcome = 2;
        }
    }
    // Buffering is switched off before the controller is closed, so a suspended controller is not
    // left with the setting of this run.
    if (o_.buffering == Buffering::On)
        SFL_OP(t_, scan_set_buffering)(SFL_BUFFERING_OFF);
    close(outcome);
    Jundar_Exit(t_);
    SflExit(t_);
    result.outcome = outcome;
    result.resultWord = ctx.result;
    return result;
}

} // namespace

// Finds the file of a library in this process under either name, with or without "_64". The order
// of the two names gives no preference: the library met first in the walk wins. Empty if neither
// is loaded.
std::string loadedLibraryPath(const std::string &name, bool is64)
{
    Search s;
    s.names.push_back(qvp::libraryFileName(name + (is64 ? "_64" : "")));
    s.names.push_back(qvp::libraryFileName(name + (is64 ? "" : "_64")));
    dl_iterate_phdr(&findLoaded, &s);
    return s.path;
}

// Passing 0 returns to the version of the library file.
void setSflVersionOverride(uint32_t version) { g_versionOverride = version; }

uint32_t GetSflFileVersion(bool is64)
{
    if (g_versionOverride)
        return g_versionOverride;
    const std::string path = loadedLibraryPath("pirrel", is64);
    // Version 0 lies below the version limits, so an unknown library is treated as the oldest one.
    if (path.empty())
        return 0;
    const std::uint64_t v = qvp::fileVersionNumber(path);
    // Keeps the upper two of the four 16-bit parts: 0x0003000200010000 becomes 0x00030002.
    return static_cast<uint32_t>(((v >> 48) & 0xFFFF) << 16 | ((v >> 32) & 0xFFFF));
}

// Returns 0 on success and 1 after printing the reason. The call in millivolts is tried first; if
// the library is too old or answers "not supported" (2), the older calls in units of 100 mV
// follow.
int setTapVoltages(const VoltageSpec &spec, SflHandle t, uint32_t version)
{
    const TapVoltage &all = spec.tap[0];
    const bool allTaps = (spec.flags & Voltage_AllTaps) != 0;
    if (!(spec.flags & Voltage_WholeTenths) && version > SFL_VERSION_MILLIVOLT) {
        if (allTaps) {
            const int rc = SFL_OP(t, set_tap_millivoltage)(SFL_ALL_TAPS, all.level, all.threshold);
            if (rc == 1) {
                // 0x7FFFFFFF marks a threshold that was not given, so the message leaves it out.
                if (all.threshold == 0x7FFFFFFF)
                    printMessagef(Kind_Error, 0, "Setting voltage level %gV failed; %s", volts(all.level), errorText(t, rc));
                else
                    printMessagef(Kind_Error, 0, "Setting voltage level %gV, threshold %gV failed; %s", volts(all.level),
                                  volts(all.threshold), errorText(t, rc));
                return 1;
            }
            // Only result 2 goes on to the older calls below.
            if (rc != 2)
                return 0;
        } else {
            // The TAPs that are set are packed to the front: with TAPs 2 and 5 set, taps holds 2
            // and 5 and count is 2.
            int32_t taps[32], levels[32], thresholds[32];
            int32_t count = 0;
            for (int i = 0; i < 32; ++i) {
                if (!spec.tap[i].set)
                    continue;
                // The table counts from 0 and the library from 1.
                taps[count] = i + 1;
                levels[count] = spec.tap[i].level;
                thresholds[count] = spec.tap[i].threshold;
                ++count;
            }
            const int rc = SFL_OP(t, set_multi_tap_millivoltage)(taps, levels, thresholds, count);
            if (rc == 1) {
                printMessagef(Kind_Error, 0, "Setting TAP voltages failed; %s", errorText(t, rc));
                return 1;
            }
            if (rc != 2)
                return 0;
        }
    }
    // The older call for all TAPs takes a level and no threshold, so it serves only if none was
    // given. The division drops the remainder: 3300 mV is passed as 33, and 3350 mV too.
    if (allTaps && all.threshold == 0x7FFFFFFF) {
        const int rc = SFL_OP(t, set_voltage)(all.level / 100);
        if (rc == 0)
            return 0;
        printMessagef(Kind_Error, 0, "Setting voltage level %gV failed; %s", volts(all.level), errorText(t, rc));
        return 1;
    }
    if (version > SFL_VERSION_TAP_VOLTAGE) {
        for (int i = 0; i < 32; ++i) {
            const TapVoltage &v = spec.tap[i];
            if (!v.set)
                continue;
            // Without a given threshold, half the level is used below 3000 mV and 1500 mV from
            // there on. A level of 1800 gives 900, passed as 9; 2500 gives 1250, passed as 12;
            // 3300 gives 1500, passed as 15.
            const int32_t threshold = v.threshold != 0x7FFFFFFF ? v.threshold : v.level < 3000 ? v.level / 2 : 1500;
            const int rc = SFL_OP(t, set_tap_voltage)(static_cast<uint32_t>(i + 1), v.level / 100, threshold / 100);
            if (rc != 0) {
                // The values as the library received them, in units of 100 mV.
                printMessagef(Kind_Error, 0, "Setting voltage TAP%d, level %gV, threshold %gV failed; %s", i + 1,
                              (v.level / 100) / 10.0, (threshold / 100) / 10.0, errorText(t, rc));
                // Stops at the first TAP that fails; TAPs already set keep their new voltage.
                return 1;
            }
        }
        return 0;
    }
    printMessage(Kind_Error, "Setting TAP voltages failed; function not supported", 0);
    return 1;
}

// Initialises the table for the controller kind and hands it to a Session, which releases it;
// nothing may use the table after the run returns. If the table cannot be made, the outcome is 2.
RunResult executeProgram(const ExecuteRequest &request)
{
    const Options &o = *request.options;
    const std::string kind = request.build->kindFromI() ? o.controllerKind : request.build->controllerKind;
    SflHandle table = SflInit(kind.c_str(), 0);
    if (!table) {
        char reason[100] = {};
        // The length of 99 keeps the last byte of the zeroed buffer as the terminator.
        SflLastError(reason, 99);
        printMessagef(Kind_Error, 0, "Initializing PIRREL for controller %s failed; %s", kind.c_str(), reason);
        RunResult r;
        r.outcome = 2;
        return r;
    }
    // The version is read only after SflInit has succeeded, because GetSflFileVersion searches the
    // libraries loaded at that moment.
    Session session(request, table, GetSflFileVersion(request.build->is64));
    return request.projectRun ? session.project() : session.pattern();
}

} // namespace yostrel
