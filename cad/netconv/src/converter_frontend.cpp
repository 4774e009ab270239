// Console front end of the netlist converters.
#include "netconv/converter_frontend.h"

#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <qvplatform/fileidentity.h>
#include <qvplatform/folderhold.h>
#include <qvplatform/library.h>
#include <qvplatform/writefile.h>

#include "netconv/converter_library.h"
#include "netconv/converter_messages.h"

#ifndef QV_NETCONV_BUILD_TAG
#define QV_NETCONV_BUILD_TAG "x86_64"
#endif

namespace {

const char kWriterLibrary[] = "ermadon";
constexpr size_t kNetlistBuffer = size_t{64} << 10;
const char kFailedLine[] = "Conversion failed, no KXL file written.";

void PrintUsage(const ConverterProgram &program)
{
    std::printf("Usage: %s {[<option>]} <netlist>\n", program.toolName);
    std::printf("\n");
    std::printf("Options:\n");
    std::printf("    -h              suppress displaying of the logo/copyright message\n");
    if (program.xOption != ConverterProgram::XShowsUsage)
        std::printf("    -x  <file>.csv  excel .csv file of the netlist section.\n");
    std::printf("    -o  <file>      specify the kxl output file name.\n");
    std::printf("    -oe <file>.kxl  specify the kxl output file name, extension automatically added.\n");
    std::printf("\n\n");
}

std::string rightAligned(const char *text)
{
    const int length = static_cast<int>(std::strlen(text));
    const int width = (length + 80) / 2;
    return std::string(static_cast<size_t>(width > length ? width - length : 0), ' ') + text;
}

void PrintLogo(const ConverterProgram &program)
{
    std::string text = rightAligned(program.description);
    text += "\n";
    text += rightAligned(program.toolName);
    text += "\n";
    text += std::string(23, ' ');
    text += "Version ";
    text += program.version;
    text += " - ";
    text += program.date;
    text += " Linux " QV_NETCONV_BUILD_TAG "\n";
    text += "Copyright (C) ";
    text += program.years;
    text += ". All rights reserved.\n";
    FormatConverterMessage(ConverterMessage_Text, "%s", text.c_str());
}

struct CommandLine {
    bool noLogo = false;
    enum { OutputDefault, OutputAsGiven, OutputWithExtension } outputMode = OutputDefault;
    std::string outputFile;
    bool haveX = false;
    std::string xFile;
    const char *netlist = nullptr;
};

// Parses the options; returns -1 to go on, else the exit code of a run that ends here.
int parseCommandLine(const ConverterProgram &program, int argc, char **argv, CommandLine &line)
{
    const char *self = argc > 0 && argv[0] ? argv[0] : program.toolName;
    int index = 1;
    while (index < argc) {
        const char *argument = argv[index];
        if (argument[0] != '-' || argument[1] == '\0')
            break; // the first non-option, or a lone "-", ends the options
        ++index;
        if (std::strcmp(argument, "--") == 0)
            break;
        if (std::strcmp(argument, "--help") == 0) {
            PrintUsage(program); // asked for, so no parser message
            return ConverterExit_Done;
        }
        for (int k = 1; argument[k]; ++k) {
            const char letter = argument[k];
            if (letter == 'h') {
                line.noLogo = true;
                continue;
            }
            if (letter == 'o' || letter == 'x') {
                const char *value = nullptr;
                if (argument[k + 1])
                    value = argument + k + 1;
                else if (index < argc)
                    value = argv[index++];
                if (!value) {
                    PrintUsage(program);
                    return ConverterExit_Failed;
                }
                if (letter == 'o') {
                    if (std::strcmp(value, "e") == 0) {
                        if (index >= argc) {
                            PrintUsage(program);
                            return ConverterExit_Failed;
                        }
                        line.outputMode = CommandLine::OutputWithExtension;
                        line.outputFile = argv[index++];
                    } else {
                        line.outputMode = CommandLine::OutputAsGiven;
                        line.outputFile = value;
                    }
                } else {
                    if (program.xOption == ConverterProgram::XShowsUsage) {
                        PrintUsage(program);
                        return ConverterExit_Done;
                    }
                    line.haveX = true;
                    line.xFile = value;
                }
                break; // the rest of the argument was the value
            }
            std::fprintf(stderr, "%s: unknown option %c\n", self, letter);
            PrintUsage(program);
            return ConverterExit_Done;
        }
    }
    // Free arguments: options' values and anything starting with "-" are passed over; the first
    // remaining argument is the netlist, further ones are ignored.
    for (; index < argc; ++index) {
        const char *argument = argv[index];
        if (argument[0] == '-')
            continue;
        if (line.outputMode != CommandLine::OutputDefault && line.outputFile == argument)
            continue;
        if (line.haveX && line.xFile == argument)
            continue;
        line.netlist = argument;
        break;
    }
    return -1;
}

bool isRegularFile(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool exists(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Everything one run owns, released in every way out.
struct Run {
    NetlistModelArena records; // the lists' records, released after the lists are destroyed below
    ConverterContext context{};
    EngineContext engine{};
    NetlistListHeader *devices = nullptr;
    NetlistListHeader *nets = nullptr;
    FILE *netlist = nullptr;
    std::unique_ptr<char[]> netlistBuffer; // the netlist's stream buffer, kept until the stream is closed
    const ConverterProgram *program = nullptr;

    ~Run()
    {
        if (netlist)
            std::fclose(netlist);
        FormatConverterMessage(ConverterMessage_Debug, "Cleaning Device List.");
        DestroyDeviceListStruct(devices);
        if (program && program->traceNetListCleaning)
            FormatConverterMessage(ConverterMessage_Debug, "Cleaning Net List.");
        DestroyNetListStruct(nets);
        std::free(devices);
        std::free(nets);
    }
};

// "name.KXL" -> "name.!XL" (any three-letter extension); a name without one gets ".!XL" added.
std::string backupName(const std::string &output)
{
    const size_t dot = output.rfind('.');
    const size_t slash = output.find_last_of("/\\");
    if (dot != std::string::npos && output.size() - dot == 4 && (slash == std::string::npos || dot > slash))
        return output.substr(0, dot) + ".!XL";
    return output + ".!XL";
}

// What a file was when a run started: the same file, unchanged, has the same identity. A file that
// another run put under the name meanwhile has another one.
struct FileIdentity {
    bool present = false;
    struct stat st {};

    static FileIdentity of(const std::string &path)
    {
        FileIdentity identity;
        identity.present = stat(path.c_str(), &identity.st) == 0 && S_ISREG(identity.st.st_mode);
        return identity;
    }
    bool operator==(const FileIdentity &other) const
    {
        if (present != other.present)
            return false;
        return !present || (st.st_dev == other.st.st_dev && st.st_ino == other.st.st_ino &&
                            st.st_size == other.st.st_size && st.st_mtim.tv_sec == other.st.st_mtim.tv_sec &&
                            st.st_mtim.tv_nsec == other.st.st_mtim.tv_nsec &&
                            st.st_ctim.tv_sec == other.st.st_ctim.tv_sec &&
                            st.st_ctim.tv_nsec == other.st.st_ctim.tv_nsec);
    }
    bool operator!=(const FileIdentity &other) const { return !(*this == other); }
};

std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Takes the folder's hold for conversions, waiting for another run's turn. A folder that can hold
// no lock file at all (read-only, none there) is written unlocked, as is a missing one (the run then
// fails on its own where it cannot write). Anything else refuses the run before any output is
// touched: a link or folder planted at the lock name would otherwise leave every run unlocked.
bool holdOutputFolder(qvp::FolderHold &hold, const std::string &folder)
{
    const qvp::FolderHold::Outcome held = hold.take(folder, qvp::FolderWork::NetlistConversion, qvp::WhenHeld::Wait);
    if (qvp::FolderHold::letsWriterGoOn(held, folder))
        return true;
    if (held == qvp::FolderHold::Outcome::NotAFile)
        FormatConverterMessage(ConverterMessage_Error,
                               "The folder lock %s is not a regular file; no run can hold the folder through it",
                               hold.lockFile().c_str());
    else
        FormatConverterMessage(ConverterMessage_Error, "The folder %s cannot be held for this run (lock %s: %s)",
                               folder.c_str(), hold.lockFile().c_str(), hold.reason().c_str());
    return false;
}

// name.KXL -> name.!XL, replacing an old backup in the same move (a link as the output stays a link:
// the backup is a copy of the file it names).
bool backUpEarlierOutput(const std::string &name)
{
    const std::string backup = backupName(name);
    if (qvp::moveAside(name, backup))
        return true;
    FormatConverterMessage(ConverterMessage_Error, "Can't create backup: %s", backup.c_str());
    return false;
}

} // namespace

std::string MakeBaseName(const char *path)
{
    if (!path)
        return std::string();
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    std::string base(name, std::strcspn(name, "."));
    for (char &c : base)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return base;
}

namespace {

int runConverter(const ConverterProgram &program, int argc, char **argv);

} // namespace

// Room that runs out anywhere else in the run (the names, the writer's loading) ends it as a failed
// conversion, never as an abort; what it had begun (temporaries, the lock) is undone on the way out.
int RunConverter(const ConverterProgram &program, int argc, char **argv)
{
    try {
        return runConverter(program, argc, argv);
    } catch (const std::bad_alloc &) {
        FormatConverterMessage(ConverterMessage_Error, "Out of memory.");
        FormatConverterMessage(ConverterMessage_Text, "%s", kFailedLine);
        return ConverterExit_Failed;
    }
}

namespace {

// A step of the run that lets it go on; any other answer is the run's exit code.
constexpr int kGoOn = -1;

// The lists, the console as the message sink and the tokenizer of the program's netlists.
int prepareRun(const ConverterProgram &program, Run &run)
{
    run.program = &program;
    run.devices = CreateDevList();
    run.nets = CreateDevList();
    if (!run.devices || !run.nets) {
        FormatConverterMessage(ConverterMessage_Error, "Out of memory.");
        return ConverterExit_Failed;
    }
    run.context.flags = CONVERTER_FLAG_CONSOLE;
    run.engine.messageCallback = ConsoleSinkPrint;
    run.engine.messageUserData = stdout;
    run.engine.pollUserData = stdin;
    if (SetDelimiters(program.delimiters) != 0) {
        FormatConverterMessage(ConverterMessage_Error, "Out of memory.");
        return ConverterExit_Failed;
    }
    SetCommentChar(program.commentChar);
    ResetTokenizer();
    ResetLineCounter();
    return kGoOn;
}

// The command line, the logo and the usage where no netlist is named.
int readCommandLine(const ConverterProgram &program, int argc, char **argv, CommandLine &line)
{
    const int parsed = parseCommandLine(program, argc, argv, line);
    if (parsed >= 0)
        return parsed;
    if (program.traceNetlistPath)
        FormatConverterMessage(ConverterMessage_Debug, "Main:01:%s", line.netlist ? line.netlist : "");
    if (!line.noLogo)
        PrintLogo(program);
    if (!line.netlist) {
        PrintUsage(program);
        return ConverterExit_Failed;
    }
    return kGoOn;
}

// Opens the netlist for both passes of the reader.
int openNetlist(const ConverterProgram &program, const CommandLine &line, Run &run)
{
    // The reader reads the netlist twice (devices, then nets): a pipe, a FIFO or a device cannot be
    // read again from its start, and a second pass would find nothing. Its kind is seen before the
    // open, which never waits (a FIFO without a writer would hold the run for ever).
    std::string refusal;
    const int netlistFd = qvp::openInput(line.netlist, &refusal);
    const bool notRegular = netlistFd < 0 && refusal == "not a regular file";
    if (netlistFd >= 0 && !(run.netlist = fdopen(netlistFd, "r")))
        ::close(netlistFd);
    if (run.netlist) { // read in pieces of 64 KiB rather than of a page: a large netlist takes few reads
        run.netlistBuffer.reset(new (std::nothrow) char[kNetlistBuffer]);
        if (run.netlistBuffer)
            std::setvbuf(run.netlist, run.netlistBuffer.get(), _IOFBF, kNetlistBuffer);
    }
    if (!run.netlist) {
        if (notRegular)
            FormatConverterMessage(ConverterMessage_Error, "Can't open: %s: not a regular file", line.netlist);
        else
            FormatConverterMessage(ConverterMessage_Error, "Can't open: %s", line.netlist);
        PrintUsage(program);
        return ConverterExit_Failed;
    }
    return kGoOn;
}

// The KXL's name: the netlist's base name, the -oe name with the extension, or the -o name.
std::string outputNameOf(const CommandLine &line)
{
    std::string name;
    switch (line.outputMode) {
    case CommandLine::OutputDefault:
        name = MakeBaseName(line.netlist) + ".KXL";
        break;
    case CommandLine::OutputWithExtension:
        name = line.outputFile + ".KXL";
        break;
    case CommandLine::OutputAsGiven:
        name = line.outputFile;
        break;
    }
    return name;
}

// What the run would write, seen before anything is moved, made or written.
int checkOutputs(const ConverterProgram &program, const CommandLine &line, const std::string &outputName)
{
    const bool outputAsGiven = line.outputMode == CommandLine::OutputAsGiven;
    // No output is a file the run reads, and no two outputs are one file: the KXL (a default name
    // too), its backup, the -x file. Seen before anything is moved, made or written.
    {
        qvp::RunFiles files;
        files.input(line.netlist).output(outputName);
        files.output(qvp::folderHoldFile(folderOf(outputName), qvp::FolderWork::NetlistConversion));
        if (program.managesOutputFile && !outputAsGiven)
            files.output(backupName(outputName));
        if (line.haveX && program.xOption != ConverterProgram::XShowsUsage)
            files.output(line.xFile);
        if (const std::string clash = files.clash(); !clash.empty()) {
            FormatConverterMessage(ConverterMessage_Error, "%s", clash.c_str());
            return ConverterExit_Failed;
        }
    }
    if (program.managesOutputFile && outputAsGiven && exists(outputName)) {
        FormatConverterMessage(ConverterMessage_Text, "Output file \"%s\" already exists!", outputName.c_str());
        return ConverterExit_Failed;
    }
    // An output that is there and is not a regular file (a FIFO, a device, a folder), or a link
    // another user planted in a shared folder, is refused before anything is written: the KXL would
    // replace it, or opening it would wait for a reader that never comes. A write-protected file is
    // refused where the writer would replace it: the -x file, and vorsel's KXL (kelvash and murdane
    // keep an earlier KXL as the backup instead). A folder under the KXL name of kelvash and murdane
    // fails where the KXL is opened, with the program's own "Can't open" and its usage.
    struct Output {
        std::string file;
        bool refuseProtected;
        bool folderFailsAtOpen;
    };
    std::vector<Output> outputs = {{outputName, !program.managesOutputFile, program.managesOutputFile}};
    if (program.xOption == ConverterProgram::XCsvFile && line.haveX)
        outputs.push_back({line.xFile, true, false});
    for (const Output &output : outputs) {
        struct stat st {};
        if (output.folderFailsAtOpen && stat(output.file.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        const std::string refusal = qvp::outputRefusal(output.file);
        if (!refusal.empty() && (refusal != "write-protected" || output.refuseProtected)) {
            FormatConverterMessage(ConverterMessage_Error, "Can't write: %s: %s", output.file.c_str(), refusal.c_str());
            return ConverterExit_Failed;
        }
    }
    return kGoOn;
}

// Both passes of the reader, run before any output is touched; the netlist is closed after them and
// the context has the counts.
int readNetlist(const ConverterProgram &program, const CommandLine &line, const std::string &outputName, Run &run)
{
    ConverterContext &context = run.context;
    context.inputPath = line.netlist;
    context.outputPath = outputName.c_str();
    context.devices = run.devices;
    context.nets = run.nets;
    context.toolName = program.toolName;
    context.years = program.years;
    context.version = program.version;
    context.date = program.date;
    context.origin = "UNKNOWN";
    context.originNumber = 0;
    if (program.xOption == ConverterProgram::XCsvFile && line.haveX) {
        context.csvPath = line.xFile.c_str();
        context.flags |= CONVERTER_FLAG_CSV_PATH;
    }

    // Both passes run before any output is touched. A reader that builds both lists in one reading
    // of the file does so when no debug lines are asked for: they would come in another order.
    bool netsBuilt = false;
    const int devicesRead = ReadOrOutOfMemory([&] {
        return program.readBoth && !ConverterDebugEnabled()
                   ? program.readBoth(run.netlist, run.devices, run.nets, &netsBuilt)
                   : program.readDevices(run.netlist, run.devices);
    });
    FormatConverterMessage(ConverterMessage_Text, program.deviceCountFormat, run.devices->count);
    ResetTokenizer();
    ResetLineCounter();
    if (devicesRead < 0) {
        FormatConverterMessage(ConverterMessage_Text, "%s", kFailedLine);
        return ConverterExit_Failed;
    }
    const int netsRead = netsBuilt ? run.nets->count
                                   : ReadOrOutOfMemory([&] { return program.readNets(run.netlist, run.nets, run.devices); });
    FormatConverterMessage(ConverterMessage_Text, "Number of net(s):%d", run.nets->count);
    ResetTokenizer();
    ResetLineCounter();
    if (netsRead < 0) {
        FormatConverterMessage(ConverterMessage_Text, "%s", kFailedLine);
        return ConverterExit_Failed;
    }
    // A file in which the reader found nothing (empty, or not a netlist of its kind) is not
    // converted into an empty KXL file.
    if (run.devices->count == 0 && run.nets->count == 0) {
        FormatConverterMessage(ConverterMessage_Error, "No component and no net found in: %s", line.netlist);
        FormatConverterMessage(ConverterMessage_Text, "%s", kFailedLine);
        return ConverterExit_Failed;
    }
    std::fclose(run.netlist);
    run.netlist = nullptr;
    // The lists are complete: the writer's tables take the room of the readers' tables, which the
    // heap gives back to the system (room it keeps would count again when the writer's tables take
    // fresh pages beside it).
    ReleaseNodeChainIndexes();
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    context.deviceCount = run.devices->count;
    context.netCount = run.nets->count;
    return kGoOn;
}

// Loads the writer, takes the folder's hold, backs up the earlier KXL (`earlier`, as found before
// the reading) where the program keeps one, and writes the device and net parts.
int writeOutput(const ConverterProgram &program, const CommandLine &line, const std::string &outputName,
                const FileIdentity &earlier, Run &run)
{
    ConverterContext &context = run.context;
    // Runs that write into one folder take their turns from the backup of the earlier KXL to the end
    // of the writer, so that one run never backs up or removes the file that another is writing:
    // the folder's hold for conversions, waited for, held until the run ends (holdOutputFolder).
    qvp::FolderHold hold;
    const ConverterWriter writer = LoadConverterWriter();
    if (writer.status == ConverterWriter::NotFound) {
        FormatConverterMessage(ConverterMessage_Error, "Dll:%s not found.", writer.file.c_str());
        return ConverterExit_Failed;
    }
    if (writer.status == ConverterWriter::EntryMissing) {
        FormatConverterMessage(ConverterMessage_Error, "Function %s not found in %s.", writer.missingEntry,
                               writer.file.c_str());
        return ConverterExit_Failed;
    }
    const ConverterListEntry entries[2] = {writer.writeDevices, writer.writeNets};

    std::fflush(stdout); // what was read is told before waiting for another run's turn
    if (!holdOutputFolder(hold, folderOf(outputName)))
        return ConverterExit_Failed;
    if (program.managesOutputFile) {
        // The writer puts the KXL under its name once, whole, by one rename at its end; nothing is
        // created there before (a run stopped midway would leave an empty or cut file, which the
        // next run would take for the earlier KXL and back up over the good one). That the output
        // can be made is seen here, with a temporary beside it.
        if (line.outputMode == CommandLine::OutputAsGiven && exists(outputName)) {
            FormatConverterMessage(ConverterMessage_Text, "Output file \"%s\" already exists!", outputName.c_str());
            return ConverterExit_Failed;
        }
        struct stat st {};
        const bool folder = stat(outputName.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (folder || !qvp::TemporaryBeside(outputName).ok()) {
            FormatConverterMessage(ConverterMessage_Error, "Can't open: %s", outputName.c_str());
            PrintUsage(program);
            return ConverterExit_Failed;
        }
        if (line.outputMode != CommandLine::OutputAsGiven && isRegularFile(outputName) &&
            FileIdentity::of(outputName) == earlier && !backUpEarlierOutput(outputName))
            return ConverterExit_Failed;
    }

    std::fflush(stdout);
    bool written = true;
    for (int i = 0; i < 2 && written; ++i) {
        const int32_t result = entries[i](&context, &run.engine);
        std::fflush(stdout);
        written = result == 0;
    }
    if (!written)
        return ConverterExit_Failed;
    return ConverterExit_Done;
}

int runConverter(const ConverterProgram &program, int argc, char **argv)
{
    // Past a file-size limit (as on a full disk) a write then fails and the run ends with its
    // message and the earlier KXL kept, instead of the signal ending the program midway.
    std::signal(SIGXFSZ, SIG_IGN);
    Run run;
    CommandLine line;
    if (const int exit = prepareRun(program, run); exit != kGoOn)
        return exit;
    if (const int exit = readCommandLine(program, argc, argv, line); exit != kGoOn)
        return exit;
    if (const int exit = openNetlist(program, line, run); exit != kGoOn)
        return exit;
    const std::string outputName = outputNameOf(line);
    if (const int exit = checkOutputs(program, line, outputName); exit != kGoOn)
        return exit;
    // The KXL found under the output name now is the one this run backs up; what another run
    // writes there meanwhile is replaced, not backed up. A run that fails leaves every file where it
    // was: what stands under the output name is moved to the backup only once the netlist is read
    // whole and the writer is at hand.
    const FileIdentity earlier = FileIdentity::of(outputName);
    if (const int exit = readNetlist(program, line, outputName, run); exit != kGoOn)
        return exit;
    return writeOutput(program, line, outputName, earlier, run);
}

} // namespace

ConverterWriter LoadConverterWriter()
{
    ConverterWriter writer;
    writer.file = qvp::libraryFileName(kWriterLibrary);
    qvp::Library library;
    if (!library.load(kWriterLibrary))
        return writer;
    writer.status = ConverterWriter::Loaded;
    static const char *const kNames[2] = {"WriteDeviceList", "WriteNetList"};
    ConverterListEntry *entries[2] = {&writer.writeDevices, &writer.writeNets};
    for (int i = 0; i < 2 && writer.status == ConverterWriter::Loaded; ++i) {
        *entries[i] = library.resolveFunction<ConverterListEntry>(kNames[i]);
        if (!*entries[i]) {
            writer.status = ConverterWriter::EntryMissing;
            writer.missingEntry = kNames[i];
        }
    }
    library.release();
    return writer;
}
