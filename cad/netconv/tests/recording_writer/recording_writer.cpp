// Test stand-in for the KXL writer library: presents the same nine entries and appends, as text, what
// each call was handed (context fields, devices with their strings and pins, nets with their nodes)
// to the file named by the context's outputPath. Used to see what a converter hands over. Built a
// second time with RECORDING_WRITER_FAILS, whose WriteNetList reports failure.
#include <cstdio>

#include "netconv/converter_library.h"

#define RECORDING_API extern "C" __attribute__((visibility("default")))

namespace {

const char *text(const char *value)
{
    return value ? value : "(null)";
}

void record(const char *call, ConverterContext *context)
{
    if (!context || !context->outputPath)
        return;
    FILE *file = std::fopen(context->outputPath, "a");
    if (!file)
        return;
    std::fprintf(file, "call %s\n", call);
    std::fprintf(file, "flags 0x%08x\n", context->flags);
    std::fprintf(file, "inputPath %s\n", text(context->inputPath));
    std::fprintf(file, "csvPath %s\n", text(context->csvPath));
    std::fprintf(file, "descriptionAttribute %s\n", text(context->descriptionAttribute));
    std::fprintf(file, "outputPath %s\n", text(context->outputPath));
    std::fprintf(file, "toolName %s\n", text(context->toolName));
    std::fprintf(file, "years %s\n", text(context->years));
    std::fprintf(file, "version %s\n", text(context->version));
    std::fprintf(file, "date %s\n", text(context->date));
    std::fprintf(file, "origin %s\n", text(context->origin));
    std::fprintf(file, "originNumber %d\n", context->originNumber);
    std::fprintf(file, "deviceCount %d\n", context->deviceCount);
    std::fprintf(file, "netCount %d\n", context->netCount);
    if (context->devices) {
        auto *device = static_cast<NetlistDevice *>(context->devices->head);
        for (int32_t i = 0; device && i < context->devices->count; ++i, device = device->next) {
            std::fprintf(file, "device [%s] [%s] [%s] [%s] [%s] [%s]\n", text(device->reference), text(device->value),
                         text(device->type), text(device->spare1), text(device->part), text(device->spare2));
            if (!device->pins)
                continue;
            auto *pin = static_cast<NetlistPin *>(device->pins->head);
            for (int32_t k = 0; pin && k < device->pins->count; ++k, pin = pin->next)
                std::fprintf(file, "  pin [%s] [%s] %d\n", text(pin->name), text(pin->number), pin->direction);
        }
    }
    if (context->nets) {
        for (auto *net = static_cast<NetlistNet *>(context->nets->head); net; net = net->next) {
            std::fprintf(file, "net [%s] type %s extra [%s]\n", text(net->name), text(net->type), text(net->extra));
            for (NetlistNode *node = net->nodes; node; node = node->next)
                std::fprintf(file, "  node [%s] [%s] [%s] %d\n", text(node->reference), text(node->pinName),
                             text(node->pinNumber), node->direction);
        }
    }
    std::fclose(file);
}

} // namespace

RECORDING_API int32_t InitDll(ConverterContext *context, EngineContext *)
{
    record("InitDll", context);
    return 0;
}
RECORDING_API int32_t ExitDll(void *)
{
    return 0;
}
#ifndef RECORDING_WRITER_NO_LOGO
RECORDING_API int32_t Logo(void *)
{
    return 0;
}
#endif
RECORDING_API int32_t CreateDeviceList(ConverterContext *context, EngineContext *)
{
    record("CreateDeviceList", context);
    return context && context->devices ? context->devices->count : 0;
}
RECORDING_API int32_t WriteDeviceList(ConverterContext *context, EngineContext *)
{
    record("WriteDeviceList", context);
    return 0;
}
RECORDING_API int32_t DestroyDeviceList(ConverterContext *context, EngineContext *)
{
    record("DestroyDeviceList", context);
    return 0;
}
RECORDING_API int32_t CreateNetList(ConverterContext *context, EngineContext *)
{
    record("CreateNetList", context);
    return context && context->nets ? context->nets->count : 0;
}
RECORDING_API int32_t WriteNetList(ConverterContext *context, EngineContext *)
{
    record("WriteNetList", context);
#ifdef RECORDING_WRITER_FAILS
    return -1; // the failing variant: the net part cannot be written
#else
    return 0;
#endif
}
RECORDING_API int32_t DestroyNetList(ConverterContext *context, EngineContext *)
{
    record("DestroyNetList", context);
    return 0;
}
