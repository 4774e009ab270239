// Test stand-in for the KXL writer library: presents the same nine entries and appends, as text, what
// each call was handed (context fields, devices with their strings and pins, nets with their nodes)
// to a staging file beside the context's outputPath, which WriteNetList renames over the output as
// the KXL writer does with its file (the output is replaced whole, once). Used to see what a
// converter hands over. Built a second time with RECORDING_WRITER_FAILS, whose WriteNetList reports
// failure and removes the staging file.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "netconv/converter_library.h"

#define RECORDING_API extern "C" __attribute__((visibility("default")))

namespace {

const char *text(const char *value)
{
    return value ? value : "(null)";
}

// The record's text, gathered in a buffer that goes to the file in pieces of 64 KiB: a large netlist
// makes hundreds of thousands of lines, and formatting each through the stream's printf machinery
// costs more than the converter's own work on them.
class Record {
public:
    explicit Record(FILE *file) : m_file(file) { m_text.reserve(kPiece + 4096); }
    ~Record() { flush(); }
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;

    Record &operator<<(const char *value)
    {
        m_text.append(value);
        return *this;
    }
    Record &operator<<(int32_t value)
    {
        char digits[16];
        const auto done = std::to_chars(digits, digits + sizeof digits, value);
        m_text.append(digits, done.ptr);
        return *this;
    }
    // "0x" and eight lower-case hexadecimal digits.
    Record &hex(uint32_t value)
    {
        char digits[10] = {'0', 'x'};
        for (int i = 9; i >= 2; --i, value >>= 4)
            digits[i] = "0123456789abcdef"[value & 0xFu];
        m_text.append(digits, sizeof digits);
        return *this;
    }
    // "[a] [b] ..." of the texts, null ones as "(null)".
    Record &bracketed(std::initializer_list<const char *> values)
    {
        const char *separator = "";
        for (const char *value : values) {
            m_text.append(separator).append("[").append(text(value)).append("]");
            separator = " ";
        }
        return *this;
    }
    // Ends a line; the buffer goes to the file once it holds a piece.
    Record &endLine()
    {
        m_text.push_back('\n');
        if (m_text.size() >= kPiece)
            flush();
        return *this;
    }

private:
    static constexpr size_t kPiece = 64 * 1024;

    void flush()
    {
        std::fwrite(m_text.data(), 1, m_text.size(), m_file);
        m_text.clear();
    }

    FILE *m_file;
    std::string m_text;
};

// Appends "name value" lines of the context's fields, then its devices with their pins and its nets
// with their nodes.
void writeRecord(Record &out, const char *call, const ConverterContext *context)
{
    out << "call " << call;
    out.endLine() << "flags ";
    out.hex(context->flags).endLine() << "inputPath " << text(context->inputPath);
    out.endLine() << "csvPath " << text(context->csvPath);
    out.endLine() << "descriptionAttribute " << text(context->descriptionAttribute);
    out.endLine() << "outputPath " << text(context->outputPath);
    out.endLine() << "toolName " << text(context->toolName);
    out.endLine() << "years " << text(context->years);
    out.endLine() << "version " << text(context->version);
    out.endLine() << "date " << text(context->date);
    out.endLine() << "origin " << text(context->origin);
    out.endLine() << "originNumber " << context->originNumber;
    out.endLine() << "deviceCount " << context->deviceCount;
    out.endLine() << "netCount " << context->netCount;
    out.endLine();
    if (context->devices) {
        auto *device = static_cast<NetlistDevice *>(context->devices->head);
        for (int32_t i = 0; device && i < context->devices->count; ++i, device = device->next) {
            out << "device ";
            out.bracketed({device->reference, device->value, device->type, device->spare1, device->part,
                           device->spare2})
                .endLine();
            if (!device->pins)
                continue;
            auto *pin = static_cast<NetlistPin *>(device->pins->head);
            for (int32_t k = 0; pin && k < device->pins->count; ++k, pin = pin->next) {
                out << "  pin ";
                out.bracketed({pin->name, pin->number}) << " " << pin->direction;
                out.endLine();
            }
        }
    }
    if (context->nets) {
        for (auto *net = static_cast<NetlistNet *>(context->nets->head); net; net = net->next) {
            out << "net [" << text(net->name) << "] type " << text(net->type) << " extra [" << text(net->extra)
                << "]";
            out.endLine();
            for (NetlistNode *node = net->nodes; node; node = node->next) {
                out << "  node ";
                out.bracketed({node->reference, node->pinName, node->pinNumber}) << " " << node->direction;
                out.endLine();
            }
        }
    }
}

std::string staging(const ConverterContext *context)
{
    return std::string(context->outputPath) + ".recording~";
}

void record(const char *call, ConverterContext *context)
{
    if (!context || !context->outputPath)
        return;
    FILE *file = std::fopen(staging(context).c_str(), "a");
    if (!file)
        return;
    {
        Record out(file);
        writeRecord(out, call, context);
    } // the last piece goes out before the file is closed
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
    if (!context || !context->outputPath)
        return -1;
#ifdef RECORDING_WRITER_FAILS
    std::remove(staging(context).c_str());
    return -1; // the failing variant: the net part cannot be written
#else
    return std::rename(staging(context).c_str(), context->outputPath) == 0 ? 0 : -1;
#endif
}
RECORDING_API int32_t DestroyNetList(ConverterContext *context, EngineContext *)
{
    record("DestroyNetList", context);
    return 0;
}
