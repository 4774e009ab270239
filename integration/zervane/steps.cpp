// The steps of the step library: image conversion through the converter yandric and the
// command-sequence compiler through the engine xorvel.
#include "frame.h"

#include <enginecontext.h>
#include <xorvel/xorvel.h>
#include <yandric/tobin.h>

#include <cstdio>
#include <cstring>

using namespace zervane;

namespace {

ToolFunction g_toBin("yandric_64", "ToBin_Execute");
ToolFunction g_rxm("xorvel_64", "Rxm_Execute");

// The converter's messages: errors become the step's error, progress and log texts progress texts.
int converterMessage(void* userData, const EngineMessage* message)
{
    auto* step = static_cast<StepData*>(userData);
    if (!step || !message || !message->text)
        return 0;
    if (message->kind == EngineMessage_Error)
        SetStepError(step->context, kStepError, "%s", message->text);
    else if (message->kind == EngineMessage_Progress || message->kind == EngineMessage_Log)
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
    settings.addressOffset = rangeStart;
    settings.reserved = rangeLength;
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
    if (!Guarded(step, "TsUtil_RxmExecute", g_rxm, [&] {
            result = reinterpret_cast<Rxm_ExecuteFunction>(g_rxm.resolve())(commandLine ? commandLine : "", folder);
        }))
        return;
    if (result < 0) {
        SetStepError(context, kStepError, "Starting RXM compiler failed");
        return;
    }
    int32_t status =
        QVTS_TS_PropertySetValString(context, &step.error, "Step.Result.Status", 0, result == 0 ? "Passed" : "Failed");
    if (CheckTsResult(context, &step.error, status, nullptr, nullptr))
        return;
    static const char kDestination[] = "Step.Result.ReturnValue.DataDestination";
    char* destination = nullptr;
    status = QVTS_TS_PropertyGetValString(context, &step.error, kDestination, 0, &destination);
    if (CheckTsResult(context, &step.error, status, kDestination, ": "))
        return;
    step.keep(destination);
    status = QVTS_TS_PropertySetValNumber(context, &step.error, destination ? destination : "", 0, result);
    if (CheckTsResult(context, &step.error, status, destination ? destination : "", ": "))
        return;
    EndStep(step, "Execution of RXM compiler completed");
    if (result != 0) {
        char report[64];
        std::snprintf(report, sizeof report, "RXM Compiler returned value %d", result);
        status = QVTS_TS_PropertySetValString(context, &step.error, "Step.Result.ReportText", 0, report);
        CheckTsResult(context, &step.error, status, nullptr, nullptr);
    }
}
