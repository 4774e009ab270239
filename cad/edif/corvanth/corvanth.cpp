// corvanth: the converter library that turns a DxDesigner EDIF netlist into device and net lists and
// writes them through the KXL writer library. It presents the nine entries of a converter library.
#include <dxedif/dxedif.h>
#include <dxedif/netlist.h>

#include "edifreader.h"
#include "netconv/converter_library.h"
#include "netconv/converter_messages.h"

#include <memory>
#include <new>
#include <string>

#define CORVANTH_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char *kTitle = "DxDesigner Edif to KXL converter";
constexpr const char *kToolName = "corvanth";
constexpr const char *kYears = "2013 - 2022";
constexpr const char *kVersion = "1.1.9";
constexpr const char *kDate = "20220112";
constexpr const char *kSupported = "EE7.9.3 schematic edif 2 0 0";

// The state a conversion keeps between the entries.
EngineContext *g_sink = nullptr;
std::unique_ptr<Xnf::CSnfFile> g_model;
std::unique_ptr<CDxEdifInterpreter> g_interpreter;

int MuteCallback(void *, const EngineMessage *)
{
    return 0;
}

// The host's callbacks are silenced while the lists are only counted, and put back on every way out.
class Muted {
public:
    explicit Muted(EngineContext *sink) : m_first(sink), m_second(g_sink != sink ? g_sink : nullptr)
    {
        Silence(m_first, m_firstCallback);
        Silence(m_second, m_secondCallback);
    }
    ~Muted()
    {
        if (m_first)
            m_first->messageCallback = m_firstCallback;
        if (m_second)
            m_second->messageCallback = m_secondCallback;
    }
    Muted(const Muted &) = delete;
    Muted &operator=(const Muted &) = delete;

private:
    static void Silence(EngineContext *sink, EngineMessageCallback &saved)
    {
        if (!sink)
            return;
        saved = sink->messageCallback;
        sink->messageCallback = MuteCallback;
    }
    EngineContext *m_first;
    EngineContext *m_second;
    EngineMessageCallback m_firstCallback = nullptr;
    EngineMessageCallback m_secondCallback = nullptr;
};

const char *DescriptionAttribute(const ConverterContext *context)
{
    return (context->flags & CONVERTER_FLAG_DESCRIPTION) ? context->descriptionAttribute : nullptr;
}

// Runs an entry's body; exhausted memory ends it with a fatal message and -1.
template <typename Body>
int32_t Guarded(Body body)
{
    try {
        return body();
    } catch (const std::bad_alloc &) {
        if (g_model)
            g_model->Logger().Print(Xnf::LogFatal, "Out of memory.");
        else
            FormatConverterMessage(ConverterMessage_Error, "FTL: Out of memory.");
        return -1;
    }
}

void Forget()
{
    g_interpreter.reset();
    g_model.reset();
}

static_assert(EDIF_POOL_MAPPED_SLAB_SIZE == Xnf::CPool::kChunkSize, "a tree slab serves as a record chunk");

// Once the sheets are read, the EDIF tree is not read again (the interpreter keeps its indexes of the
// model until the next read, as before, but reads nothing of the tree): it goes before the netlist
// nets are made, and its slabs are offered to the record pool, whose next chunk (the netlist nets,
// and the netlist that WriteNetList makes) may reuse pages the tree touched instead of fresh ones.
void ReleaseTree(EngineContext *sink)
{
    edif_pool_keep_slabs(Xnf::PoolOfferChunk);
    edif_reset_names(sink);
    edif_pool_keep_slabs(nullptr);
}

int32_t Generate(ConverterContext *context, EngineContext *sink, bool write)
{
    if (!context || !sink || !g_model)
        return -1;
    return Guarded([&]() -> int32_t {
        if (!write) {
            g_model->Logger().SetConsoleOutput(false);
            Muted muted(sink);
            return GenerateNetlist(*g_model, context, sink, DescriptionAttribute(context), false);
        }
        g_model->Logger().SetConsoleOutput(true);
        return GenerateNetlist(*g_model, context, sink, DescriptionAttribute(context), true);
    });
}

std::string RightAligned(const std::string &text)
{
    const size_t width = (text.size() + 80) / 2;
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

} // namespace

CORVANTH_API int32_t InitDll(ConverterContext *context, EngineContext *sink)
{
    if (!context || !sink)
        return -1;
    g_sink = sink;
    SelectConverterOutput(ConverterOutput_Library);
    RegisterConverterEngineContext(sink);
    Forget();
    return Guarded([&]() -> int32_t {
        g_model = std::make_unique<Xnf::CSnfFile>(reinterpret_cast<Xnf::LogSink *>(sink));
        g_interpreter = std::make_unique<CDxEdifInterpreter>();
        context->toolName = kToolName;
        context->years = kYears;
        context->version = kVersion;
        context->date = kDate;
        context->origin = "UNKNOWN";
        context->originNumber = 0;
        context->flags |= CONVERTER_FLAG_EDIF_LIBRARY;
        // The model serves the netlist only: the nets' wire drawings and the parts' reference keys
        // are not kept.
        const int options = ((context->flags & CONVERTER_FLAG_DESCRIPTION) ? 0x20 : 0) | DXEDIF_NETS_UNDRAWN |
                            DXEDIF_REFERENCES_UNKEPT;
        Xnf::CLogger &logger = g_model->Logger();
        logger.SetConsoleOutput(true);
        int errors = 0, warnings = 0;
        read_edif_netlist(sink, context->inputPath, 0, &errors, &warnings);
        if (errors > 0) {
            Forget();
            return -1;
        }
        EISRoot_SEQ *head = retrieve_EISRoot_EISRoot_SEQ(sink, retrieve_EISRoot(sink));
        if (!head || !head->edif) {
            logger.Print(Xnf::LogFatal, "Internal Edif parser error");
            logger.PrintTotals();
            Forget();
            return -1;
        }
        g_interpreter->SetTreeRead([sink] { ReleaseTree(sink); });
        int result = -1;
        {
            // The slabs of the pages that the interpretation gives back while it reads them serve
            // the model's next records when the pool is about to need a chunk; the others go at
            // once (the tree still ahead of the reading and the model built so far are what the
            // conversion holds, not idle slabs as well).
            struct KeepSlabs {
                KeepSlabs() { edif_pool_keep_slabs(Xnf::PoolOfferChunk); }
                ~KeepSlabs() { edif_pool_keep_slabs(nullptr); }
            } keep;
            result = g_interpreter->Interpret(g_model.get(), head->edif, sink, options);
        }
        logger.PrintTotals();
        if (result == -1 || logger.GetErrorCount() > 0 || logger.GetFatalCount() > 0) {
            Forget();
            return -1;
        }
        return 0;
    });
}

CORVANTH_API int32_t ExitDll(void *)
{
    Forget();
    if (g_sink)
        edif_reset_names(g_sink);
    return 0;
}

CORVANTH_API int32_t Logo(void *)
{
    return Guarded([]() -> int32_t {
        const std::string supported = std::string("Supported versions: ") + kSupported;
        std::string text = RightAligned(kTitle) + "\n";
        text += RightAligned(kToolName) + "\n";
        text += std::string(23, ' ') + "Version " + kVersion + " - " + kDate + " Linux \n";
        text += (supported.size() <= 80 ? RightAligned(supported) : supported) + "\n";
        text += std::string("Copyright (C) ") + kYears + ". All rights reserved.\n";
        FormatConverterMessage(ConverterMessage_Text, "%s", text.c_str());
        return 0;
    });
}

CORVANTH_API int32_t CreateDeviceList(ConverterContext *context, EngineContext *sink)
{
    return Generate(context, sink, false) == -1 ? -1 : context->deviceCount;
}

CORVANTH_API int32_t CreateNetList(ConverterContext *context, EngineContext *sink)
{
    return Generate(context, sink, false) == -1 ? -1 : context->netCount;
}

CORVANTH_API int32_t WriteNetList(ConverterContext *context, EngineContext *sink)
{
    return Generate(context, sink, true);
}

// The device list reaches the writer through WriteNetList, and the lists never outlive one run.
static int32_t Nothing(ConverterContext *, EngineContext *)
{
    return 0;
}

CORVANTH_API int32_t WriteDeviceList(ConverterContext *context, EngineContext *sink)
{
    return Nothing(context, sink);
}

CORVANTH_API int32_t DestroyDeviceList(ConverterContext *context, EngineContext *sink)
{
    return Nothing(context, sink);
}

CORVANTH_API int32_t DestroyNetList(ConverterContext *context, EngineContext *sink)
{
    return Nothing(context, sink);
}
