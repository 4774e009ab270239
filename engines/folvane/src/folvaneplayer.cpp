// The FOLVANE player: library entries, the run object, set-up and tear-down of one run over the
// functional-test run time, the binding of the parser and processor-access libraries, the error
// file and the messages.
#include "folvanerun.h"

#include <kavren/vexa.h>
#include <pirrel/pirrelsim.h>
#include <qvplatform/buildwidth.h>
#include <qvplatform/paths.h>
#include <qvplatform/recordname.h>
#include <qvplatform/writefile.h>

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QStringConverter>
#include <QtCore/QTextStream>

#include <cstdio>
#include <filesystem>
#include <exception>
#include <memory>
#include <new>

// Drives one FOLVANE run from a C entry point to a single result: 0 passed, 1 failures found, 2
// not completed. Folvane_Execute checks its arguments and builds a run object, which removes the
// old error file, loads the parser library, opens the project and parses the input. It then binds
// the processor library for the core the input names and hands the commands to CommandWalk. The
// order matters: the core name that selects the processor functions exists only once parsing has
// succeeded, and the project stays open until the processor library has been closed. The parser,
// held by the run object, feeds both the walk and the error file.
#define FOLVANE_EXPORT extern "C" __attribute__((visibility("default")))

namespace folvane {

namespace {

void send(EngineContext *context, int kind, int level, int progress, const QString &text)
{
    // A null context is accepted here, so callers can report an error before they have checked the
    // context.
    if (!context || !context->messageCallback || context->verbosity <= 0)
        return;
    // The bytes need a named variable because constData() points into them during the call. The
    // text goes in as an argument to "%s", so a percent sign in a file name is not read as a
    // format.
    const QByteArray bytes = text.toUtf8();
    EngineContext_Send(context, kind, level, 0, progress, "%s", bytes.constData());
}

} // namespace

void sendError(EngineContext *context, const QString &text) { send(context, EngineMessage_Error, 1, 0, text); }
void sendInfo(EngineContext *context, const QString &text, int progress)
{
    send(context, EngineMessage_Info, 1, progress, text);
}
void sendWarning(EngineContext *context, const QString &text) { send(context, EngineMessage_Warning, 2, 0, text); }

QString processorErrorText(DalvornTable &dalvorn)
{
    // The code starts at -1, so an unbound function, or one that leaves the code untouched, ends
    // in the fallback text. The library's text is used when it sets the code to 0 and returns a
    // non-null pointer.
    std::int32_t code = -1;
    const char *text = dalvorn.DALVORN_GetErrorMessage ? dalvorn.DALVORN_GetErrorMessage(dalvorn.handle, &code) : nullptr;
    if (code != 0 || !text)
        return "Fatal Error: error message can not be retrieved!";
    return QString::fromUtf8(text);
}

namespace {

QString vexaError()
{
    // The call needs somewhere to put its code, but the callers want the text alone; a null text
    // becomes an empty string.
    int code = 0;
    const char *text = vexa_GetLastError(&code);
    return QString::fromUtf8(text ? text : "");
}

// The byte test of a FOLVANE file: white space, printable 7-bit characters and the bytes of
// UTF-8 sequences pass.
bool isFolvaneText(const QByteArray &bytes)
{
    // The cast matters where char is signed: byte 0xC3 would be negative and fail the >= 0x80
    // test. A zero byte or 0x7F rejects the whole file, while an empty file passes here and is
    // stopped later by its command count.
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (!((b >= 0x09 && b <= 0x0D) || (b >= 0x20 && b <= 0x7E) || b >= 0x80))
            return false;
    }
    return true;
}

// F is deduced from the slot, so the symbol is given the slot's function type. The compiler cannot
// check that the name belongs to that slot; a new entry must keep the two in step.
template <class F>
void bindOne(DalvornTable &d, F &slot, const char *name)
{
    slot = d.library.resolveFunction<F>(name);
}

// The capability bits of a processor record and the function each binds.
void bindCapabilities(DalvornTable &d, std::uint32_t caps)
{
    // A clear bit leaves its slot null, which is how later code recognises a function the core
    // does not support; runOnProcessor tests DALVORN_EnterDebug that way before calling it.
    if (caps & DALVORN_CAP_ENTER_DEBUG) bindOne(d, d.DALVORN_EnterDebug, "DALVORN_EnterDebug");
    if (caps & DALVORN_CAP_EXIT_DEBUG) bindOne(d, d.DALVORN_ExitDebug, "DALVORN_ExitDebug");
    if (caps & DALVORN_CAP_GET_DEBUG_ID) bindOne(d, d.DALVORN_GetDebugIDLL, "DALVORN_GetDebugIDLL");
    if (caps & DALVORN_CAP_WRITE_REGISTER) bindOne(d, d.DALVORN_WriteRegisterLL, "DALVORN_WriteRegisterLL");
    if (caps & DALVORN_CAP_READ_REGISTER) bindOne(d, d.DALVORN_ReadRegisterLL, "DALVORN_ReadRegisterLL");
    if (caps & DALVORN_CAP_WRITE_PC) bindOne(d, d.DALVORN_WritePCLL, "DALVORN_WritePCLL");
    if (caps & DALVORN_CAP_READ_PC) bindOne(d, d.DALVORN_ReadPCLL, "DALVORN_ReadPCLL");
    if (caps & DALVORN_CAP_WRITE_MEMORY8) bindOne(d, d.DALVORN_WriteMemory8LL, "DALVORN_WriteMemory8LL");
    if (caps & DALVORN_CAP_WRITE_MEMORY16) bindOne(d, d.DALVORN_WriteMemory16LL, "DALVORN_WriteMemory16LL");
    if (caps & DALVORN_CAP_WRITE_MEMORY32) bindOne(d, d.DALVORN_WriteMemory32LL, "DALVORN_WriteMemory32LL");
    if (caps & DALVORN_CAP_WRITE_MEMORY) bindOne(d, d.DALVORN_WriteMemoryLL, "DALVORN_WriteMemoryLL");
    if (caps & DALVORN_CAP_LOAD_MEMORY) bindOne(d, d.DALVORN_LoadMemoryLL, "DALVORN_LoadMemoryLL");
    if (caps & DALVORN_CAP_SAVE_MEMORY) bindOne(d, d.DALVORN_SaveMemoryLL, "DALVORN_SaveMemoryLL");
    if (caps & DALVORN_CAP_READ_MEMORY8) bindOne(d, d.DALVORN_ReadMemory8LL, "DALVORN_ReadMemory8LL");
    if (caps & DALVORN_CAP_READ_MEMORY16) bindOne(d, d.DALVORN_ReadMemory16LL, "DALVORN_ReadMemory16LL");
    if (caps & DALVORN_CAP_READ_MEMORY32) bindOne(d, d.DALVORN_ReadMemory32LL, "DALVORN_ReadMemory32LL");
    if (caps & DALVORN_CAP_READ_MEMORY) bindOne(d, d.DALVORN_ReadMemoryLL, "DALVORN_ReadMemoryLL");
    if (caps & DALVORN_CAP_SET_BREAKPOINT) bindOne(d, d.DALVORN_SetBreakpointLL, "DALVORN_SetBreakpointLL");
    if (caps & DALVORN_CAP_RUN_PROGRAM) bindOne(d, d.DALVORN_RunProgramLL, "DALVORN_RunProgramLL");
    if (caps & DALVORN_CAP_WRITE_MEMORY64) bindOne(d, d.DALVORN_WriteMemory64LL, "DALVORN_WriteMemory64LL");
    if (caps & DALVORN_CAP_READ_MEMORY64) bindOne(d, d.DALVORN_ReadMemory64LL, "DALVORN_ReadMemory64LL");
}

// Binds the processor library's functions for a core; false (message sent) when the library or
// its list cannot be used. A core that is not listed binds nothing and still succeeds.
bool bindProcessorLibrary(DalvornTable &d, const QString &core)
{
    d.library.load(qvp::widthName("dalvorn"), reinterpret_cast<const void *>(&bindProcessorLibrary));
    if (d.library.isLoaded()) {
        bindOne(d, d.DALVORN_GetUProcList, "DALVORN_GetUProcList");
        bindOne(d, d.DALVORN_FreeUProcList, "DALVORN_FreeUProcList");
    }
    // The slots start out null, so this one test covers both a library that did not load and one
    // that lacks either list function.
    if (!d.DALVORN_GetUProcList || !d.DALVORN_FreeUProcList) {
        sendError(d.context, "Cannot open dalvorn.dll");
        return false;
    }
    // The list is an array of pointers ended by a null entry. It belongs to the library and goes
    // back through DALVORN_FreeUProcList.
    DalvornUProc **list = d.DALVORN_GetUProcList();
    if (!list)
        return true;
    const QByteArray key = core.toUtf8();
    for (DalvornUProc **entry = list; *entry; ++entry) {
        // An empty core name matches nothing, even a record with an empty key. The comparison is
        // exact, including case, and the first matching record wins.
        if (key.isEmpty() || !(*entry)->key || key != (*entry)->key)
            continue;
        // These three are bound for a listed core whatever its capability bits say. DALVORN_Init
        // staying null is therefore the sign that the core was not found.
        bindOne(d, d.DALVORN_Init, "DALVORN_Init");
        bindOne(d, d.DALVORN_Close, "DALVORN_Close");
        bindOne(d, d.DALVORN_GetErrorMessage, "DALVORN_GetErrorMessage");
        bindCapabilities(d, (*entry)->capabilities);
        break;
    }
    // Both a match and a full pass without one arrive here. The capability bits have been used by
    // now, so no entry is needed after the list is freed.
    d.DALVORN_FreeUProcList(list);
    return true;
}

QString text(const char *s) { return QString::fromUtf8(s ? s : ""); }

// The run object: one per call of Folvane_Execute.
class FolvaneRun {
public:
    // Null strings become empty ones through text(), but for the error file the difference is kept
    // in hasErrorFile_: null means that no error file was asked for.
    FolvaneRun(EngineContext *context, const FolvaneInfo &info)
        : context_(context), folvaneFile_(qvp::normalizePath(text(info.folvaneFile).toStdString())),
          ccsiFile_(qvp::normalizePath(text(info.ccsiFile).toStdString())),
          errorFile_(info.errorFile ? qvp::normalizePath(text(info.errorFile).toStdString()) : std::string()),
          hasErrorFile_(info.errorFile != nullptr), projectPath_(qvp::normalizePath(text(info.projectPath).toStdString())),
          projectName_(text(info.projectName).toStdString()), frequency_(info.tckFrequency), startMode_(info.startMode),
          endMode_(info.endMode), flags_(info.flags)
    {
    }
    // The parser was created by code in hestrik_. The destructor body runs before the members are
    // destroyed, so the parser goes while that library object still exists.
    ~FolvaneRun()
    {
        if (parser_)
            parser_->destroy();
    }

    int run(SflHandle table);

private:
    int runAll(SflHandle table);
    bool dropEarlierErrorFile();
    int openProject(SflHandle table);
    int readFiles();
    int runOnProcessor();
    bool writeErrorFile(int result, const std::vector<QVFolvaneError> &errors);
    void error(const QString &t)
    {
        lastError_ = t;
        sendError(context_, t);
    }

    // Declared first and so destroyed last among the members; keep it ahead of anything that
    // depends on the parser library.
    qvp::Library hestrik_;
    QViFolvaneParser *parser_ = nullptr;
    EngineContext *context_;
    std::string folvaneFile_, ccsiFile_, errorFile_;
    // When false, the walk is told not to collect errors and no error file is removed or written.
    bool hasErrorFile_;
    std::string projectPath_, projectName_;
    std::uint32_t frequency_, startMode_, endMode_, flags_;
    QString lastError_;
    bool projectOpen_ = false;
    bool errorWriteFailed_ = false;
};

int FolvaneRun::run(SflHandle table)
{
    if (!dropEarlierErrorFile())
        return 2;
    return runAll(table);
}

// The error file an earlier run left under the name goes when the run starts, before anything is
// read or the board is opened: a run that then ends with 2 (its files refused, the board not
// opened, the chain lost, a stop, a write that fails) or is killed leaves no "STATUS PASS" that is
// not its own. Never one of the run's inputs. One that cannot go refuses the run (false, said).
bool FolvaneRun::dropEarlierErrorFile()
{
    if (!hasErrorFile_ || errorFile_.empty())
        return true;
    // Both conditions count: a removal that returns false but gives no reason lets the run
    // continue. The two input paths are passed along so that an error file named like one of them
    // is not deleted.
    if (std::string why; !qvp::removeEarlierErrorFile(errorFile_, {folvaneFile_, ccsiFile_}, &why) && !why.empty()) {
        error(QString::fromStdString(qvp::earlierErrorFileRefusal(errorFile_, why)));
        return false;
    }
    return true;
}

int FolvaneRun::runAll(SflHandle table)
{
    // A failed load, a missing create function and a create call that returns null all leave
    // parser_ null and share the message below.
    if (hestrik_.load(qvp::widthName("hestrik"), reinterpret_cast<const void *>(&bindProcessorLibrary))) {
        if (auto create = hestrik_.resolveFunction<CreateQVFolvaneParserFunction>("CreateQVFolvaneParser"))
            parser_ = create();
    }
    if (!parser_) {
        error(QString("Unable to load '%1'").arg(QString::fromStdString(qvp::libraryFileName(qvp::widthName("hestrik")))));
        return 2;
    }
    // On failure openProject has already left the project closed, so returning here must not close
    // it again. From here on, both the reading and the processor step lead to the one close below.
    if (const int r = openProject(table))
        return r;
    int result = readFiles();
    if (result == 0)
        result = runOnProcessor();
    vexa_CloseVexa();
    projectOpen_ = false;
    return result;
}

int FolvaneRun::openProject(SflHandle table)
{
    vexa_SetSflHandle(table, startMode_, endMode_);
    // A failure here returns without vexa_CloseVexa; the later failures in this function do close,
    // because by then the project is open.
    if (const int r = vexa_Initialize(projectPath_.c_str(), projectName_.c_str(), "opened-controller", 1)) {
        error(vexaError());
        return r;
    }
    projectOpen_ = true;
    // Failing to read this data costs a warning and the run goes on, unlike the frequency and
    // configuration steps.
    if ((flags_ & FOLVANE_FLAG_READ_CNN) && vexa_ReadCNNData() != 0)
        sendWarning(context_, vexaError());
    int r = 0;
    // A frequency of 0, or the keep flag, skips the call and leaves r at 0, so the set-up carries
    // on with the frequency untouched.
    if (!(flags_ & FOLVANE_FLAG_KEEP_FREQUENCY) && frequency_ >= 1)
        r = vexa_SetScanFrequency(frequency_);
    if (r == 0) {
        vexa_SetIAMode(0);
        r = vexa_SetConfig("BYPASS");
    }
    // The error text is fetched before the close, while the failed call is still the latest one.
    if (r != 0) {
        error(vexaError());
        vexa_CloseVexa();
        projectOpen_ = false;
    }
    return r;
}

// Returns 0 when the commands are ready to run and 2 otherwise.
int FolvaneRun::readFiles()
{
    // An empty CCSI name is skipped. A failed read sends the parser's message but does not end the
    // run by itself.
    if (!ccsiFile_.empty() && !parser_->readCcsi(QString::fromStdString(ccsiFile_)) && parser_->hasError())
        error(parser_->errorText());

    const QString name = QString::fromStdString(folvaneFile_);
    if (name.isEmpty()) {
        error("No FOLVANE file name specified");
        return 2;
    }
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        error(QString("Unable to open FOLVANE file '%1'").arg(name));
        return 2;
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got before a read error, so the error state has to be checked
    // or a truncated file would be parsed as a whole one.
    if (file.error() != QFileDevice::NoError) {
        error(QString("Unable to open FOLVANE file '%1'").arg(name));
        return 2;
    }
    if (!isFolvaneText(bytes)) {
        error(QString("File '%1' is not a FOLVANE file").arg(name));
        return 2;
    }
    QTextStream stream(bytes);
    stream.setEncoding(QStringConverter::Utf8);
    parser_->setErrorShowsLine(true);
    bool errors = false;
    const quint32 count = parser_->parseStream(&stream, &errors);
    // A file without commands ends the run with 2 even if the parser has no error to report.
    if (count < 1) {
        if (parser_->hasError())
            error(parser_->errorText());
        return 2;
    }
    if (errors) {
        // Goes through the whole command list so that one run reports each faulty command that has
        // a text, not just the first.
        for (QViFolvaneCommand *c = parser_->firstCommand(); c; c = parser_->nextCommand())
            if (c->isError() && c->hasErrorText())
                error(c->errorText());
        return 2;
    }
    // Both names are checked before returning, so a file lacking both gets both messages.
    const bool noCore = parser_->core().isEmpty(), noDevice = parser_->device().isEmpty();
    if (noCore)
        error("No core name specified");
    if (noDevice)
        error("No device name specified");
    return noCore || noDevice ? 2 : 0;
}

int FolvaneRun::runOnProcessor()
{
    DalvornTable dalvorn;
    dalvorn.context = context_;
    if (!bindProcessorLibrary(dalvorn, parser_->core()))
        return 2;
    // This is where an unlisted core, or a missing processor list, is reported, since
    // bindProcessorLibrary returns true for both.
    if (!dalvorn.DALVORN_Init) {
        error(QString("%1 '%2'").arg("Error: core does not support function", "DALVORN_Init"));
        return 2;
    }
    // Named copies keep the character pointers valid throughout the DALVORN_Init call.
    const QByteArray core = parser_->core().toUtf8(), board = parser_->board().toUtf8(),
                     device = parser_->device().toUtf8();
    int result = dalvorn.DALVORN_Init(&dalvorn.handle, core.constData(), board.constData(), device.constData());
    // Each failing step records its result and skips the rest, then falls through to the shared
    // tear-down. Error texts are fetched here because they need both the handle and the bound
    // library.
    if (result != 0) {
        error(processorErrorText(dalvorn));
    } else if (!dalvorn.DALVORN_EnterDebug) {
        error(QString("%1 '%2'").arg("Error: core does not support function", "DALVORN_EnterDebug"));
        result = 2;
    } else if ((result = dalvorn.DALVORN_EnterDebug(dalvorn.handle)) != 0) {
        error(processorErrorText(dalvorn));
    } else {
        std::vector<QVFolvaneError> errors;
        CommandWalk walk(parser_, context_, flags_, qvp::folderOf(folvaneFile_));
        result = walk.runSequence(dalvorn, errors, !hasErrorFile_);
        // A walk that ended with 2 writes no error file; 0 and 1 do. A failed write turns either
        // into 2, so a pass is not reported without the file that was asked for.
        if (result != 2 && hasErrorFile_ && !writeErrorFile(result, errors))
            result = 2;
    }
    if (dalvorn.DALVORN_ExitDebug)
        dalvorn.DALVORN_ExitDebug(dalvorn.handle);
    if (dalvorn.DALVORN_Close)
        dalvorn.DALVORN_Close(dalvorn.handle);
    // Must follow DALVORN_Close, whose code is in that library. The handle and the function
    // pointers become null along with it.
    dalvorn = DalvornTable(); // unbinds and unloads the library
    return result;
}

bool FolvaneRun::writeErrorFile(int result, const std::vector<QVFolvaneError> &errors)
{
    const QByteArray design = parser_->design().toUtf8(), test = parser_->test().toUtf8(),
                     tap = parser_->tap().toUtf8(), zorl = parser_->zorl().toUtf8();
    std::string out;
    char line[1024];
    // Each formatted line is cut to 1023 bytes by the buffer. The first argument is a format even
    // when nothing follows it, so plain lines must not contain a percent sign. The quoted file
    // names below are appended directly to out and avoid both limits.
    auto add = [&](const char *format, auto... args) {
        std::snprintf(line, sizeof line, format, args...);
        out += line;
        out += '\n';
    };
    add("SYNTAX_VERSION 1.3");
    add("DESIGN  %s", design.constData());
    add("TEST    %s", test.constData());
    add("");
    add("INPUT_FILES");
    out += "GEN_FILE " + qvp::quotedName(projectName_ + ".gen") + "\n";
    out += "SENTHIK_FILE " + qvp::quotedName(qvp::baseName(folvaneFile_)) + "\n";
    out += (flags_ & FOLVANE_FLAG_READ_CNN) ? "CON_FILE " + qvp::quotedName(projectName_ + ".con") + "\n"
                                            : std::string("CON_FILE NONE\n");
    add("END_INPUT_FILES");
    add("");
    add(result != 0 ? "STATUS FAIL" : "STATUS PASS");
    add("");
    add("ERRORS %d", static_cast<int>(errors.size()));
    add("");
    for (const QVFolvaneError &e : errors) {
        // Timeouts are tested first because such an entry may leave failed at its default of false
        // and would then print as a VECTOR line. For a compare failure at command 12, bit 3, the
        // line has 12 after VECTOR and ends in 3; a failed call at address 4096 ends in 0x1000.
        if (e.timedOut)
            add("TIMEOUT  %d    %s %s      LINE %d", static_cast<int>(e.command), tap.constData(), zorl.constData(),
                static_cast<int>(e.line));
        else if (!e.failed)
            add("VECTOR   %d    %s %s      %d", static_cast<int>(e.command), tap.constData(), zorl.constData(),
                static_cast<int>(e.bit));
        else if (e.hasAddress)
            add("FAILED   %d    %s %s      0x%llX", static_cast<int>(e.command), tap.constData(), zorl.constData(),
                static_cast<unsigned long long>(e.address));
        else
            add("FAILED   %d    %s %s", static_cast<int>(e.command), tap.constData(), zorl.constData());
    }
    add("");
    add("END_ERRORS");

    // Written whole or not at all: a write that fails leaves no error file.
    if (!qvp::writeFileWhole(errorFile_, out)) {
        errorWriteFailed_ = true;
        error(QString("Cannot open error file for writing: %1").arg(QString::fromStdString(errorFile_)));
        return false;
    }
    return true;
}

} // namespace

} // namespace folvane

using folvane::sendError;

FOLVANE_EXPORT int Folvane_Init(void) { return 0; }
// The alias makes both names one function, so anything added to Folvane_Init would also run on
// exit. It must name a symbol defined in this source file, and C linkage keeps that name
// unmangled.
FOLVANE_EXPORT int Folvane_Exit(void) __attribute__((alias("Folvane_Init")));

FOLVANE_EXPORT int Folvane_Execute(SflHandle table, EngineContext *context, FolvaneInfo *info)
{
    // The first failed test decides the message, and info is tested before its fields are read.
    // The CCSI name must not be null but may be empty, which means no such file; the error file is
    // optional and not tested.
    const char *bad = !IsSfl(table)                                   ? "invalid SFL handle"
                      : !info                                         ? "invalid FOLVANE info"
                      : !info->folvaneFile || !*info->folvaneFile     ? "no FOLVANE file specified"
                      : !info->ccsiFile                               ? "no CCSI file specified"
                      : !info->projectPath || !*info->projectPath     ? "no project path specified"
                      : !info->projectName || !*info->projectName     ? "no project name specified"
                                                                      : nullptr;
    if (bad) {
        sendError(context, bad);
        if (context)
            context->result = 2;
        return 2;
    }
    int result = 2;
    // Exceptions stop here, so none reaches the caller through the C interface. The run object
    // lives inside the block, so its parser is released before busy is cleared.
    try {
        folvane::FolvaneRun run(context, *info);
        if (context)
            context->busy = 1;
        result = run.run(table);
    } catch (const std::exception &e) {
        sendError(context, QString("Error: %1").arg(e.what()));
        result = 2;
    } catch (...) {
        result = 2;
    }
    if (context) {
        context->busy = 0;
        // Results other than 0 and 1, such as a library code of 7 passed up from set-up, are
        // reported as 2, both here and in the return value.
        context->result = result == 0 || result == 1 ? result : 2;
    }
    if (result == 0)
        folvane::sendInfo(context, "FOLVANE execution finished successfully");
    return result == 0 || result == 1 ? result : 2;
}
