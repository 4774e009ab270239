// The steps of the step library: image conversion through the converter yandric and the
// command-sequence compiler through the engine xorvel.
#include "frame.h"
#include "reporttext.h"
#include "vexas.h"

#include <enginecontext.h>
#include <xorvel/xorvel.h>
#include <yandric/tobin.h>

#include <wemark/wemark.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <cstring>

using namespace zervane;

namespace {

// How a tool ended by a signal is named in the step's error and report: "signal 9 (SIGKILL)" (the
// name the same in every locale).
std::string SignalText(int signal)
{
    const char* name = ::sigabbrev_np(signal);
    return "signal " + std::to_string(signal) + " (" + (name ? std::string("SIG") + name : std::string("unknown")) +
           ")";
}

// A tool ended by a signal has no exit value of its own; its step stores the one a shell gives such
// a program (128 plus the signal), which is never 0 or 1, so a sequence that tests the stored value
// reads neither a pass nor a plain fail. The step's status is "Error".
int32_t SignalReturnValue(int signal)
{
    return 128 + signal;
}

ToolFunction g_toBin("yandric_64", "ToBin_Execute");
ToolFunction g_rxm("xorvel_64", "Rxm_Execute");
ToolFunction g_rxmEx("xorvel_64", "Rxm_ExecuteEx");

// The converter's messages: errors become the step's error; warnings, progress and log texts
// progress texts.
int converterMessage(void* userData, const EngineMessage* message)
{
    auto* step = static_cast<StepData*>(userData);
    if (!step || !message || !message->text)
        return 0;
    if (message->kind == EngineMessage_Error)
        SetStepError(step->context, kStepError, "%s", message->text);
    else if (message->kind == EngineMessage_Warning || message->kind == EngineMessage_Progress ||
             message->kind == EngineMessage_Log)
        PostProgressText(*step, message->text);
    return 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void TsUtil_ToBinExecute(QVTS_Handle context)
{
    StepData step(context);
    if (!StartStep(step))
        return;
    int32_t width = 0, type = 0, rangeStart = 0, rangeLength = 0, maxOutput = 0, pad = 0;
    const char* image = nullptr;
    const char* output = nullptr;
    if (!ReadIntegerInput(step, "DataWidth", &width) || !ReadTextInput(step, "ImageFile", &image) ||
        !ReadIntegerInput(step, "ImageType", &type) || !ReadIntegerInput(step, "RangeStart", &rangeStart) ||
        !ReadIntegerInput(step, "RangeLength", &rangeLength) || !ReadIntegerInput(step, "MaxOutput", &maxOutput) ||
        !ReadTextInput(step, "OutputFile", &output) || !ReadIntegerInput(step, "PadByte", &pad))
        return;

    ToBinParameters settings;
    std::memset(&settings, 0, sizeof settings);
    if (maxOutput != 0)
        settings.options |= ToBin_LimitSize;
    if (output)
        settings.options |= ToBin_OutputNamed;
    if (pad != 256) {
        settings.options |= ToBin_FillGaps;
        settings.fillByte = pad & 0xFF;
    }
    settings.options |= ToBin_CheckChecksums | ToBin_StartAtLowest | ToBin_AllowOverlap;
    settings.inputFile = image;
    settings.format = type;
    // The range (start and length, or start alone up to the highest address) is the converter's to
    // cut: the image holds that range's bytes, filled where the file has none.
    settings.rangeStart = rangeStart;
    settings.rangeLength = rangeLength;
    settings.outputFile = output;
    settings.outputKind = width;
    settings.maxSize = maxOutput;

    EngineContext callbacks;
    std::memset(&callbacks, 0, sizeof callbacks);
    callbacks.messageCallback = converterMessage;
    callbacks.messageUserData = &step;
    callbacks.pollUserData = &step;
    callbacks.verbosity = 2;

    int result = 0;
    if (!Guarded(step, "TsUtil_ToBinExecute", g_toBin, [&] {
            result = reinterpret_cast<ToBin_ExecuteFunction>(g_toBin.resolve())(&callbacks, &settings);
        }))
        return;
    if (result != 0) {
        SetStepError(context, kStepError, "Execution of ToBin aborted with error %d", result);
        return;
    }
    EndStep(step, "Execution of ToBin completed");
}

extern "C" __attribute__((visibility("default"))) void TsUtil_RxmExecute(QVTS_Handle context)
{
    StepData step(context);
    if (!StartStep(step))
        return;
    const char* commandLine = nullptr;
    const char* folder = nullptr;
    if (!ReadTextInput(step, "CmdLine", &commandLine) || !ReadTextInput(step, "WorkDir", &folder))
        return;

    int result = 0;
    int reason = 0; // why the compiler did not start, as the engine leaves it in errno
    if (!Guarded(step, "TsUtil_RxmExecute", g_rxm, [&] {
            auto run = reinterpret_cast<Rxm_ExecuteFunction>(g_rxm.resolve());
            errno = 0;
            result = run(commandLine ? commandLine : "", folder);
            reason = errno;
        }))
        return;
    // A compiler that started and was killed did start: it is reported as having died, with the
    // status, return value and report text of a step that ran.
    const int signal = XORVEL_SIGNAL_OF(result);
    if (!signal && result < 0) {
        RecordStartFailure(step, "Starting RXM compiler failed", commandLine, folder, reason);
        return;
    }
    std::string report;
    if (signal) {
        report = "RXM compiler died of " + SignalText(signal);
        SetStepError(context, kStepError, "%s", report.c_str());
    }
    if (!StoreStepResult(step, signal ? "Error" : result == 0 ? "Passed" : "Failed",
                         signal ? SignalReturnValue(signal) : result))
        return;
    EndStep(step, "Execution of RXM compiler completed");
    if (result != 0) {
        if (!signal) {
            char text[64];
            std::snprintf(text, sizeof text, "RXM Compiler returned value %d", result);
            report = text;
        }
        const int32_t status =
            QVTS_TS_PropertySetValString(context, &step.error, "Step.Result.ReportText", 0, report.c_str());
        CheckTsResult(context, &step.error, status, nullptr, nullptr);
    }
}

namespace {

// The script step: the settings file when asked for, the interpreter through the engine, the
// script's messages captured into the report text when asked for.
void RunVexaScript(QVTS_Handle context, bool withOptions)
{
    const char* exportName = withOptions ? "TsUtil_VexaExecuteV2" : "TsUtil_VexaExecute";
    StepData step(context);
    if (!StartStep(step))
        return;
    int32_t status =
        QVTS_TS_ExecutionGetProperty(step.execution, &step.error, QVTS_ExecutionReport, QVTS_TypeObject, &step.report);
    if (CheckTsResult(context, &step.error, status, "TS_ExecutionReport: ", nullptr))
        return;
    char* format = nullptr;
    status = QVTS_TS_ReportGetProperty(step.report, &step.error, QVTS_ReportFormat, QVTS_TypeText, &format);
    if (CheckTsResult(context, &step.error, status, "TS_ReportFormat: ", nullptr))
        return;
    const bool html = IsHtmlReportFormat(step.keep(format));

    const char* script = nullptr;
    if (!ReadTextInput(step, "PythonFile", &script))
        return;
    if (!script) {
        SetStepError(context, kStepError,
                     "Property \"Step.PythonFile.DataSource\" in the sequence context must evaluate to a valid Python "
                     "filename.");
        return;
    }
    const char* separator = strrpbrk(script, "\\/:");
    const char* display = separator ? separator + 1 : script;
    const char* options = nullptr;
    const char* folder = nullptr;
    int32_t flags = 0;
    int32_t colour = 0;
    if ((withOptions && !ReadTextInput(step, "CmdLineOptions", &options)) || !ReadTextInput(step, "WorkDir", &folder) ||
        !ReadIntegerInput(step, "MiscFlags", &flags))
        return;
    const bool settingsFile = (flags & 1) != 0;
    const bool capture = (flags & 2) != 0;
    if (capture && html && !ReadIntegerInput(step, "HighlightColor", &colour))
        return;
    // A double quote in a path would end the quoted argument and add arguments of its own.
    auto quoted = [&](const char* path) {
        if (!std::strchr(path, '"'))
            return true;
        SetStepError(context, kStepError, "Python file name \"%s\" must not contain a double quote.", path);
        return false;
    };
    if (!quoted(script))
        return;
    // "-u": the interpreter holds nothing back, so the report keeps the order in which the script
    // wrote its output and error lines, whatever the caller's environment says.
    std::string commandLine = std::string("python3 -u \"") + script + "\"";
    if (settingsFile) {
        VexasSettings settings;
        const char* controller = nullptr;
        const char* levels = nullptr;
        const char* tempDir = nullptr;
        int32_t vexaFlags = 0;
        if (!ReadTextInput(step, "Controller", &controller))
            return;
        if (!controller) {
            SetStepError(context, kStepError,
                         "Property \"Step.Controller.DataSource\" must evaluate to a valid controller / interface name "
                         "combination if first checkbox in \"Misc Options\" is checked");
            return;
        }
        if (!ReadTextInput(step, "VoltageLevels", &levels) ||
            ParseVoltageLevels(context, &settings.levels, levels) != 0 ||
            !ReadIntegerInput(step, "FreqValue", &settings.frequency) ||
            !ReadBooleanInput(step, "ControllerReset", &settings.controllerReset) ||
            !ReadIntegerInput(step, "StartState", &settings.startState) ||
            !ReadBooleanInput(step, "LeaveTapsPowered", &settings.leaveTapsPowered) ||
            !ReadIntegerInput(step, "EndState", &settings.endState) || !ReadIntegerInput(step, "VexaFlags", &vexaFlags) ||
            !ReadTextInput(step, "IctFpt", &settings.ict) || !ReadTextInput(step, "TplFile", &settings.tplFile) ||
            !ReadTextInput(step, "TempDir", &tempDir))
            return;
        settings.controller = controller;
        const std::string path = VexasFilePath(context, tempDir, controller);
        if (path.empty() || !quoted(path.c_str()) || WriteVexasFile(context, settings, path.c_str()) != 0)
            return;
        commandLine += " \"" + path + "\"";
    }
    if (options) {
        commandLine += ' ';
        commandLine += options;
    }
    if (commandLine.size() > 2047) {
        SetStepError(context, kStepError, "Command line for Python file \"%s\" is longer than 2047 characters.", display);
        return;
    }

    ReportTextBuilder builder;
    EngineContext callbacks;
    std::memset(&callbacks, 0, sizeof callbacks);
    if (capture) {
        if (!builder.prepare(html, static_cast<uint32_t>(colour))) {
            SetStepError(context, kStepError, "Memory allocation failed");
            return;
        }
        callbacks.messageCallback = AppendReportText;
        callbacks.messageUserData = &builder;
        callbacks.verbosity = 5;
    }
    int result = 0;
    int reason = 0; // why the interpreter did not start, as the engine leaves it in errno
    if (!Guarded(step, exportName, g_rxmEx, [&] {
            auto run = reinterpret_cast<Rxm_ExecuteExFunction>(g_rxmEx.resolve());
            errno = 0;
            result = run(commandLine.c_str(), folder, capture ? &callbacks : nullptr);
            reason = errno;
        }))
        return;
    // A script ended by a signal did run: like a script that ended with a system error it gets the
    // status "Error", a return value, the completion and the lines it wrote before it was ended.
    const int signal = XORVEL_SIGNAL_OF(result);
    if (!signal && result < 0) {
        RecordStartFailure(step, "Starting Python executer failed.", commandLine.c_str(), folder, reason);
        return;
    }
    const std::string died = signal ? SignalText(signal) : std::string();
    const char* outcome = signal || (result != 0 && result != 1) ? "Error" : result == 0 ? "Passed" : "Failed";
    if (signal)
        SetStepError(context, kStepError, "Python executer died of %s.", died.c_str());
    else if (result != 0 && result != 1)
        SetStepError(context, kStepError, "Python file \"%s\" returned system error %d.", display, result);
    if (!StoreStepResult(step, outcome, signal ? SignalReturnValue(signal) : result))
        return;
    char text[128];
    std::snprintf(text, sizeof text, "Execution of Python file \"%s\" completed", display);
    EndStep(step, text);
    // The capture ended with the program: a last line without its line end keeps its text and gets
    // the end of its markup. When that cannot be added the report text is not set.
    if (capture && !FinishReportText(builder))
        return;
    std::string report = builder.text();
    if (report.empty()) {
        if (signal)
            std::snprintf(text, sizeof text, "Python file \"%s\" died of %s.", display, died.c_str());
        else
            std::snprintf(text, sizeof text, "Python file \"%s\" returned value %d.", display, result);
        report = text;
    }
    status = QVTS_TS_PropertySetValString(context, &step.error, "Step.Result.ReportText", 0, report.c_str());
    CheckTsResult(context, &step.error, status, nullptr, nullptr);
}

} // namespace

extern "C" __attribute__((visibility("default"))) void TsUtil_VexaExecute(QVTS_Handle context)
{
    RunVexaScript(context, false);
}

extern "C" __attribute__((visibility("default"))) void TsUtil_VexaExecuteV2(QVTS_Handle context)
{
    RunVexaScript(context, true);
}
