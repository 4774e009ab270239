// The command-line programmer: one run executes one compiled boundary-scan program on a
// controller (command line, recompilation check, tools, set-up, execution, result, exit code).
// Every per-controller build is this code with its own BuildConfig (buildconfig.cpp).
#pragma once

#include "enginecontext.h"

#include <scanfunction/sfl.h>

#include <cstdint>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <strings.h>

namespace yostrel {

// Whether the name ends with the suffix, compared without regard to case.
inline bool endsWithNoCase(const std::string &s, const char *suffix)
{
    const size_t n = std::strlen(suffix);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

// What a build offers: its controller kind, default interface, options and texts.
enum class HelpVariant { General, QV5820, QV58x2, Poly, QV6806, QV5806, Lumora, FT2232, Di050, HSSub };

struct BuildConfig {
    std::string name;             // the program's own name, "yostrel_64"
    bool is64 = true;             // false: the builds of the former 32-bit names (tools without "_64", VOV32 first)
    std::string controllerKind;   // empty: from -i
    std::string defaultInterface; // empty: none
    std::string controllerTitle;  // empty: the general title
    bool hasI = true, hasA = true, hasG = true, hasL = true, hasU = true;
    bool hasStart = true, hasNr = true, hasNs = true;
    bool acceptsQv1247 = false;
    bool lWithoutTapList = false;
    HelpVariant help = HelpVariant::General;

    bool kindFromI() const { return controllerKind.empty(); }
    // "JUNDAR_64" / "JUNDAR" and the like, and tool names with or without "_64".
    std::string suffix() const { return is64 ? "_64" : ""; }
};

// The build this program was made as (buildconfig.cpp of each build).
const BuildConfig &thisBuild();

struct TapVoltage {
    int32_t level = 0;
    int32_t threshold = 0x7FFFFFFF;
    int32_t set = 0;
};

enum : uint32_t { Voltage_Given = 0x1, Voltage_WholeTenths = 0x2, Voltage_AllTaps = 0x4 };

struct VoltageSpec {
    uint32_t flags = 0;
    TapVoltage tap[32];
};

enum class Buffering { Untouched, On, Off };

// Action mask bits of -p.
enum : uint32_t {
    Action_Usercode = 0x01,
    Action_Readback = 0x02,
    Action_Erase = 0x04,
    Action_Blank = 0x08,
    Action_Write = 0x10,
    Action_Verify = 0x20,
    Action_Security = 0x40
};

// Pod signals of -u by their scan-library numbers.
enum { Pod_User0 = 0, Pod_User1 = 1, Pod_VppE = 2 };

struct Options {
    int verbosity = 1;
    int consoleMode = 0;
    uint32_t fixedFrequency = 10000;
    bool autoFrequency = true;
    uint32_t autoMaximum = 10000;
    std::string familyText = "00";
    int family = 0;
    int showMode = 0; // 0 unset, 2 all data, 3 status, 4 failing data
    std::string showOption;  // the last -s argument (not -start=)
    int startState = 1;
    int endState = 2;
    bool banner = true;
    Buffering buffering = Buffering::Untouched;
    bool podGiven[3] = {false, false, false};
    int podValue[3] = {0, 1, 0};
    VoltageSpec voltage;
    uint32_t actions = 0;
    bool verify = false;
    bool actionsGiven = false;
    std::string serialId;
    std::string interfaceText;
    bool interfaceGiven = false;
    std::string controllerKind;
    bool controllerGiven = false;
    bool ganging = false;
    std::string gangingText;
    std::string compilerOptions;           // the -g items, each in double quotes, one blank apart
    std::vector<std::string> compilerItems; // the same items, bare
    std::vector<std::string> recorded;      // the recorded option list (recompilation check)
    bool connections = false;  // -c
    bool noRecompile = false;  // -nf
    bool noErrorFile = false;  // -ne
    bool noReset = false;      // -nr
    bool leaveEnabled = false; // -ns
    bool forceRecompile = false; // -Xf
    bool longChains = false;     // -Xl
    bool noLongChains = false;   // -Xnl
    bool suppressStatus = false;   // -Xvs
    bool suppressProgress = false; // -Xvp
    bool echoTools = false;        // -Xx
    bool showInternal = false;     // -X?
    bool trstMsbX = false;
    bool trstMsbValid = false;
    bool verbosityGiven = false;
    // Arguments passed on to the tools as typed (the last of each counts).
    std::string argM, argC, argStart, argEnd, argCd, argP, argResetBlock, argTrstMsb;
    std::string programName;
    std::string genFile;
    bool genGiven = false;
    int positional = 0;
    int usageError = 0;
    std::string usageArgument;
};

// ---- command line (cmdline.cpp) ----
// 0 valid, 4 invalid.
int parsePActions(const char *text, uint32_t &mask, bool &verify);
// 0 valid, 1 invalid.
int parseVoltageOption(VoltageSpec &spec, const char *text);
// The text after "-f": 0 or 4.
int parseFrequency(const char *text, Options &options);
// The text after "-G": 0 or 4.
int parseGanging(const char *text);
void parseCommandLine(const BuildConfig &build, int argc, const char *const *argv, Options &options);
// The error line of a usage error code (without the two line ends).
std::string usageErrorText(int code, const std::string &argument);
// The usage line and the help text (with the internal options after -X?).
std::string usageText(const BuildConfig &build, bool internal);

// ---- console (console.cpp) ----
enum : int { Kind_Error = 0, Kind_Warning = 1, Kind_Info = 2, Kind_Progress = 3, Kind_Status = 4, Kind_Text = 256 };

struct ConsoleState {
    std::FILE *out = stdout;
    int verbosity = 1;
    int consoleMode = 0;
    bool suppressStatus = false;
    bool suppressProgress = false;
    bool readOnlyRun = false;
    bool pendingNewline = false;
    int pollState = 0;
};
ConsoleState &console();

void printMessage(int kind, const char *text, int noPrefix);
void printMessagef(int kind, int noPrefix, const char *format, ...) __attribute__((format(printf, 3, 4)));
int messageCallback(void *userData, const EngineMessage *message);
int32_t pollUserBreak(void *userData);
int keyPressed();
int readKey();
// Terminal standard input: no echo, keys without line end, until restoreTerminal() or the exit.
void prepareTerminal();
void restoreTerminal();
// Ctrl+C asks the run to stop (poll state 2) and interrupts a running tool.
void installInterruptHandler();
void printBanner(const BuildConfig &build);

// ---- build record and recompilation (buildrecord.cpp) ----
struct BuildRecord {
    std::vector<std::pair<std::string, std::string>> files;
    std::string genFile;
    std::string yostrelFile;
    std::string projectFile;
    bool hasUsrFile1 = false;
    std::string usrFile1;
    std::string options; // each option preceded by one blank
};

class Tokenizer {
public:
    explicit Tokenizer(std::FILE *file) : file_(file) {}
    // The next token into out ("" at the end of the file); 1 after a too long line, else 0.
    int nextToken(std::string &out);
    // The same for a token that is a name (a value of DESIGN, REVISION, TEST or a file pair): a
    // quoted name runs whole to the last double quote of its line, as the compilers write it
    // (qvplatform/recordname.h), so that a name holding a double quote reads back.
    int nextName(std::string &out);
    int lineNumber() const { return line_; }

private:
    int readLine(); // 1 a line, 0 the end of the file, -1 a line too long
    int next(std::string &out, bool name);
    std::FILE *file_;
    std::string buffer_;
    size_t pos_ = 0;
    int line_ = 0;
    bool eof_ = false;
    std::string pendingSemicolon_;
};

struct RecompileContext {
    const Options *options = nullptr;
    BuildRecord record;
    std::string programFile; // the program file found by checkInputFiles
};

int readBuildRecord(const std::string &program, BuildRecord &record);
int checkInputFiles(RecompileContext &rc, const std::string &gen, const std::string &program, bool useConnections,
                    bool infrastructure, std::string &extension);
int patNeedsRecompile(const Options &options, const char *connectionFile, const struct timespec &patternTime);
int optionsChanged(const std::vector<std::string> &recorded, const std::string &recordOptions, int family);
int optionsEqual(const std::string &a, const std::string &b);

// ---- tools (tools.cpp) ----
struct ToolRun {
    const BuildConfig *build = nullptr;
    const Options *options = nullptr;
};
// Starts the tool with the arguments (argument 0 included) and waits; its exit code, or -1 when
// no attempt started it (lastErrno() then tells why).
int spawnTool(const ToolRun &run, const std::string &tool, const std::vector<std::string> &arguments,
              const std::vector<std::string> &shown);
int lastSpawnErrno();
// Sends the console interrupt to the tool that runs now, if any.
void interruptRunningTool();
void echoCommandLine(const std::string &path, const std::vector<std::string> &shown);

// ---- set-up and execution (execute.cpp) ----
// The file version of the loaded scan-function library of the build's width (libpirrel_64.so, or
// libpirrel.so in the 32-bit builds), as major << 16 | minor; 0 when it cannot be read.
uint32_t GetSflFileVersion(bool is64 = true);
// The file of a loaded library: "pirrel" -> the loaded libpirrel_64.so (or libpirrel.so); "" when none.
std::string loadedLibraryPath(const std::string &name, bool is64);
// Tests set the scan-library version the programmer acts on (0 reads the library file again).
void setSflVersionOverride(uint32_t version);
int setTapVoltages(const VoltageSpec &spec, SflHandle table, uint32_t version);

struct RunResult {
    int outcome = 0;          // 0 finished, 1 failed without execution, 2 error
    int32_t resultWord = 0;   // the engine context's result word
    uint32_t errors = 0;      // pattern runs: the record's error count
    uint32_t failingTaps = 0; // the failing-TAP mask, when perTap
    bool perTap = false;
};

// The error file of a run, the one rule for its name, in the folder the run writes and holds: a run
// of the infrastructure patterns writes "infra.err" beside the GEN file (the board's infrastructure
// error file: an application in that folder keeps its own error.err), any other run "error.err"
// beside the program (its project or pattern file lies beside it).
std::string errorFileBeside(const std::string &runFile);
std::string runErrorFileOf(bool infrastructure, const std::string &program, const std::string &gen);

struct ExecuteRequest {
    const BuildConfig *build = nullptr;
    const Options *options = nullptr;
    bool projectRun = false;
    bool infrastructure = false;
    bool readOnly = false;
    std::string programName;  // for Nulbrand_Create and the error file
    std::string patternFile;  // pattern runs
    std::string errorFile;    // the run's error file (runErrorFileOf); none written when empty or in show mode 3
    int family = 0;
};
RunResult executeProgram(const ExecuteRequest &request);

// ---- the run (run.cpp) ----
int runProgrammer(const BuildConfig &build, int argc, const char *const *argv);

} // namespace yostrel
