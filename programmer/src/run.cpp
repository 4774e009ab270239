// The course of one programmer run: command line, names, banner, usage checks, recompilation,
// execution, result display, report generator and exit code.
#include "yostrel.h"

#include <qvplatform/fileidentity.h>
#include <qvplatform/folderhold.h>
#include <qvplatform/paths.h>
#include <qvplatform/writefile.h>
#include <standinkit/definitionwords.h>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace yostrel {

namespace {

std::string baseOf(const std::string &path)
{
    const size_t p = path.find_last_of("/\\");
    return p == std::string::npos ? path : path.substr(p + 1);
}

std::string lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool isInfrastructure(const std::string &base)
{
    for (const char *name : {"INFRA", "CAPTURE", "IDENT", "TRST"})
        if (strcasecmp(base.c_str(), name) == 0)
            return true;
    return false;
}

std::string quoted(const std::string &s) { return "\"" + s + "\""; }

// The programmer's run in progress, with what the steps share.
class Programmer {
public:
    Programmer(const BuildConfig &build, Options &options) : b_(build), o_(options) {}

    int run();
    // A run that was stopped (Ctrl-C, SIGTERM) leaves no error file: what an engine wrote before it
    // saw the stop, or an earlier run's, would be read as this run's result. Only a run that took
    // the error file on (its files checked, its folder held) removes it, by the one rule for outputs
    // (a link stays, the file it names goes): a run refused before touches nothing.
    void dropErrorFile() const
    {
        if (errorFileTaken_)
            qvp::removeOutput(errorFile_);
    }
    // The last line of a stopped run: it has no result, and it keeps no error file.
    void sayStopped() const
    {
        if (errorFileTaken_ && !errorFile_.empty())
            printMessagef(Kind_Error, 0, "Run stopped: no result; the error file %s is not kept", errorFile_.c_str());
        else
            printMessage(Kind_Error, "Run stopped: no result", 0);
    }

private:
    // The steps of run(), in its order.
    int takeNames();
    int checkUsage();
    int checkRunFiles();
    int holdFolder();
    int takeErrorFile();
    // The error file this run writes (its checks, the engine and the report take this name):
    // infra.err beside the GEN file for the infrastructure patterns, else error.err beside the program.
    std::string runErrorFile() const { return runErrorFileOf(infrastructure_, program_, gen_); }
    int recompile();
    int takeRecordedActions();
    RunResult execute();
    int showResult(const RunResult &result);
    // The folder whose error file and compiler outputs the run writes, and which it holds: the GEN
    // file's for the infrastructure patterns, else the program's ("" for the current folder).
    std::string heldFolder() const { return qvp::folderOf(infrastructure_ ? gen_ : program_); }

    int compile(bool infrastructure);
    int report(bool infrastructure);
    std::string verbosityOption() const { return "-v" + std::to_string(o_.verbosity); }
    std::string infraVerbosityOption() const
    {
        return o_.verbosity == 0 ? "-v2" : o_.verbosity == 1 ? "-v1" : std::string();
    }
    int recheck(bool infrastructure);

    const BuildConfig &b_;
    Options &o_;
    std::string program_;  // program name without ".yostrel"
    std::string gen_;      // GEN file with ".gen"
    std::string genFull_;  // its full path
    std::string base_;
    std::string extension_;
    int family_ = 0;
    std::string familyText_;
    RecompileContext recompile_;
    // A run holds the folder of its error file while it runs: the compiler's outputs, error.err and
    // the report made from it are the folder's, so a second run there at the same time (of the
    // programmer or of any other board run) would report the first one's result as its own. A
    // second run is refused.
    qvp::FolderHold hold_;
    std::string errorFile_; // the run's error file, once its name is known
    bool errorFileTaken_ = false; // the earlier one went: what stands under the name is this run's
    std::string cwd_;               // the current folder
    bool infrastructure_ = false;   // a run of the infrastructure patterns (INFRA, CAPTURE, IDENT, TRST)
    bool noRecompile_ = false;      // -nf, or a family that is never recompiled
    bool noErrorFile_ = false;      // -ne, or a family that writes none
    std::vector<std::string> runInputs_; // the files the run reads
    bool compiled_ = false;         // the compiler ran
    bool projectRun_ = false;       // a project (JPF) run, else a pattern run
    std::string patternFile_;       // the pattern file of a pattern run
    ExecuteRequest request_;        // the run on the controller
};

int Programmer::recheck(bool infrastructure)
{
    std::string ext = infrastructure ? ".pat" : extension_;
    RecompileContext again;
    again.options = &o_;
    const int needed = checkInputFiles(again, gen_, program_, o_.connections, infrastructure, ext);
    recompile_.record = again.record;
    return needed;
}

int Programmer::compile(bool infrastructure)
{
    const std::string sfx = b_.suffix();
    std::vector<std::string> args, shown;
    auto both = [&](const std::string &real, const std::string &show) {
        args.push_back(real);
        shown.push_back(show);
    };
    auto typed = [&](const std::string &a) {
        if (!a.empty())
            both(a, a);
    };
    std::string tool;
    if (infrastructure) {
        tool = "hembrik" + sfx;
        printMessage(Kind_Status, ("Start compiler hebmrik" + sfx).c_str(), 0);
        both(tool, tool);
        if (o_.verbosityGiven)
            both(infraVerbosityOption(), infraVerbosityOption());
        if (!o_.banner)
            both("-h", "-h");
        typed(o_.argC);
        typed(o_.argTrstMsb);
        typed(o_.argStart);
        typed(o_.argEnd);
        both(genFull_, quoted(genFull_));
    } else {
        const bool svf = family_ == 11 || family_ == 99;
        tool = svf ? "lavrend" + sfx : "rxm" + familyText_ + sfx;
        printMessage(Kind_Status, "Start compiler", 0);
        both(tool, tool);
        both(verbosityOption(), verbosityOption());
        typed(o_.argM);
        if (!o_.banner)
            both("-h", "-h");
        typed(o_.argC);
        typed(o_.argStart);
        typed(o_.argEnd);
        if (svf)
            typed(o_.argCd);
        typed(o_.argP);
        if (!o_.compilerOptions.empty()) {
            // Each item reaches the compiler as an argument of its own; -Xx shows the one quoted text.
            for (const std::string &item : o_.compilerItems)
                args.push_back(item);
            shown.push_back(o_.compilerOptions);
        }
        if (svf)
            typed(o_.argResetBlock);
        both(gen_, quoted(gen_));
        both(program_ + ".yostrel", quoted(program_ + ".yostrel"));
    }
    std::fflush(console().out);
    ToolRun run{&b_, &o_};
    const int rc = spawnTool(run, tool, args, shown);
    if (rc == 0)
        return 0;
    // A compiler that ended because the run was stopped (its interrupt, status 130) failed for no
    // fault of the program: the run says that it was stopped (runProgrammer).
    if (console().pollState == 2)
        return 2;
    if (rc == -1) {
        if (infrastructure)
            printMessagef(Kind_Error, 0, "Can not execute hembrik%s", sfx.c_str());
        else if (family_ == 0)
            printMessage(Kind_Error, "Compiler error: Family id option (-d) not defined.", 0);
        else
            printMessagef(Kind_Error, 0, "Cannot execute %s, error code %d\n", tool.c_str(), lastSpawnErrno());
        return 2;
    }
    if (rc == 10) {
        printMessage(Kind_Error, "Memory allocation error", 0);
        return 2;
    }
    if (rc == 12) {
        if (recheck(infrastructure) == 0) {
            printMessage(Kind_Warning, "Warnings found, restart to continue", 1);
            return 3;
        }
        if (infrastructure) {
            printMessagef(Kind_Error, 0, "%s could not be generated", program_.c_str());
        } else if (recompile_.record.hasUsrFile1) {
            std::string name = baseOf(recompile_.record.usrFile1);
            const size_t dot = name.find_last_of('.');
            if (dot != std::string::npos)
                name.resize(dot);
            printMessagef(Kind_Error, 0, "%s.jpf could not be generated", name.c_str());
        } else {
            printMessage(Kind_Error, " could not be generated", 0);
        }
        return 2;
    }
    if (infrastructure)
        printMessagef(Kind_Error, 0, "Compilation failed: status %d\n", rc);
    else
        printMessagef(Kind_Error, 0, "Compilation failed, status : %d\n", rc);
    return 2;
}

int Programmer::report(bool infrastructure)
{
    std::fflush(console().out);
    printMessage(Kind_Status, "Start report generator", 0);
    const std::string sfx = b_.suffix();
    std::vector<std::string> args, shown;
    auto both = [&](const std::string &real, const std::string &show) {
        args.push_back(real);
        shown.push_back(show);
    };
    std::string tool;
    if (infrastructure) {
        tool = "ilstrand" + sfx;
        both(tool, tool);
        if (!o_.banner)
            both("-h", "-h");
        if (o_.verbosityGiven)
            both(infraVerbosityOption(), infraVerbosityOption());
        if (!o_.argM.empty())
            both(o_.argM, o_.argM);
        both("-e", "-e");
        both(gen_, gen_);
        both(program_, quoted(program_));
    } else {
        tool = family_ == 11 ? "imbrel" + sfx : "ostvar" + familyText_ + sfx;
        both(tool, tool);
        if (!o_.banner)
            both("-h", "-h");
        if (!o_.showOption.empty()) {
            std::string show = o_.showOption;
            if (strcasecmp(show.c_str(), "-ss") == 0 && (o_.actions & Action_Verify))
                show = "-sd";
            const bool quote = show.compare(0, 3, "-sr") == 0 || show.compare(0, 3, "-sh") == 0;
            both(show, quote ? quoted(show) : show);
        }
        both(verbosityOption(), verbosityOption());
        if (!o_.argM.empty())
            both(o_.argM, o_.argM);
        both("-e", "-e");
        both(program_, quoted(program_));
    }
    ToolRun run{&b_, &o_};
    const int rc = spawnTool(run, tool, args, shown);
    if (rc == -1) {
        if (family_ == 0 && !infrastructure)
            printMessage(Kind_Error, "Report generator: Family id option (-d) not defined.", 0);
        else
            printMessagef(Kind_Error, 0, "Can not open %s\n", tool.c_str());
    } else if (rc == 10) {
        printMessage(Kind_Error, "Memory allocation error", 0);
    }
    return rc == 0 ? 0 : 2;
}

// The run in its own order: names, usage, run files, hold, recompile, run, result. Each step
// answers 0 to go on, else the run's exit code.
int Programmer::run()
{
    ConsoleState &c = console();
    c.verbosity = o_.verbosity;
    c.consoleMode = o_.consoleMode;
    c.suppressStatus = o_.suppressStatus;
    c.suppressProgress = o_.suppressProgress;

    if (const int rc = takeNames(); rc != 0)
        return rc;
    if (o_.banner && o_.verbosity >= 1)
        printBanner(b_);
    if (const int rc = checkUsage(); rc != 0)
        return rc;
    if (const int rc = checkRunFiles(); rc != 0)
        return rc;
    if (const int rc = holdFolder(); rc != 0)
        return rc;
    if (const int rc = takeErrorFile(); rc != 0)
        return rc;
    if (const int rc = recompile(); rc != 0)
        return rc;
    if (const int rc = takeRecordedActions(); rc != 0)
        return rc;
    const RunResult result = execute();
    if (result.outcome == 2)
        return 2;
    return showResult(result);
}

// Names of the run: the program, the GEN file, the family; what kind of run it is.
int Programmer::takeNames()
{
    program_ = o_.programName;
    if (endsWithNoCase(program_, ".yostrel"))
        program_.resize(program_.size() - 8);
    if (program_.size() > 260) {
        printMessage(Kind_Error, "Program name too long", 0);
        return 2;
    }
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) {
        printMessage(Kind_Error, "Error reading current working directory", 0);
        // A terminal left in a folder that was removed (deleted or unpacked again): say which.
        bool removed = false;
        if (const std::string former = qvp::currentFolder(&removed); removed && !former.empty())
            printMessagef(Kind_Error, 0, "The current folder %s was removed", former.c_str());
        return 2;
    }
    cwd_ = cwd;
    if (o_.genGiven) {
        gen_ = o_.genFile;
        if (!endsWithNoCase(gen_, ".gen"))
            gen_ += ".gen";
    } else {
        gen_ = qvp::baseName(cwd) + ".gen";
    }
    genFull_ = qvp::isAbsolutePath(gen_) ? gen_ : std::string(cwd) + "/" + gen_;
    base_ = baseOf(program_);
    family_ = o_.family;
    familyText_ = o_.familyText;
    infrastructure_ = isInfrastructure(base_);
    noRecompile_ = o_.noRecompile || family_ == 99;
    noErrorFile_ = o_.noErrorFile || family_ == 99;
    return 0;
}

// Usage checks: a usage error prints its text and the usage, exit 2.
int Programmer::checkUsage()
{
    int code = o_.usageError;
    std::string argument = o_.usageArgument;
    if (code == 0) {
        if (o_.programName.empty())
            code = 2;
        else if (b_.kindFromI() && !o_.controllerGiven)
            code = 3;
        else if (!o_.argCd.empty() && family_ != 11)
            code = 9;
        else if (o_.ganging && family_ != 11 && family_ != 99 && (o_.actions & Action_Usercode))
            code = 7, argument = "-pu (read usercode)";
        else if (o_.ganging && family_ != 11 && family_ != 99 && (o_.actions & Action_Readback))
            code = 7, argument = "-pr (readback)";
        else if (o_.ganging && o_.showMode == 2)
            code = 7, argument = "-sd (show diagnostics)";
        else if (o_.ganging && o_.showMode == 4)
            code = 7, argument = "-sf (show failures)";
        else if (o_.startState == 2 && !o_.noReset)
            code = 8;
    }
    if (code != 0) {
        if (o_.verbosity >= 1) {
            ConsoleState &c = console();
            std::fprintf(c.out, "%s\n\n%s", usageErrorText(code, argument).c_str(), usageText(b_, o_.showInternal).c_str());
            std::fflush(c.out);
        }
        return 2;
    }
    if (o_.showMode == 0)
        o_.showMode = o_.ganging ? 3 : 2;
    return 0;
}

// The files of the run, before the compiler is started or anything is written: what the compiler
// writes (the project or pattern file, the build record) and the error file must be none of the
// files read (the program's SVF, its .yostrel, the GEN file; a link to one too), and a program file
// that is a FIFO or a device is refused before anything opens it.
int Programmer::checkRunFiles()
{
    qvp::RunFiles files;
    std::vector<std::string> &inputs = runInputs_;
    inputs = {program_ + ".svf", program_ + ".yostrel", gen_, program_ + ".bmk"};
    if (o_.connections)
        inputs.push_back(gen_.substr(0, gen_.size() - 4) + ".con");
    // The interface text may name a file the controller reads: the simulated controller's board
    // file ("-aone.board", or "board=FILE" among its words, board="my tests/one.board" with
    // blanks), a multi-controller definition.
    if (o_.interfaceGiven) {
        inputs.push_back(o_.interfaceText);
        std::vector<std::string> words;
        if (standinkit::definitionWords(o_.interfaceText, words, nullptr, ",;", false))
            for (const std::string &word : words)
                if (word.size() > 6 && strncasecmp(word.c_str(), "board=", 6) == 0)
                    inputs.push_back(word.substr(6));
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (qvp::inputRefusal(inputs[i]) == "not a regular file") {
            printMessagef(Kind_Error, 0, "Cannot read %s: not a regular file", inputs[i].c_str());
            return 2;
        }
        if (i != 3) // the build record is read and rewritten: an output below
            files.input(inputs[i]);
    }
    const std::string folder = heldFolder();
    files.output(qvp::folderHoldFile(folder, qvp::FolderWork::BoardRun));
    if (infrastructure_)
        files.output(qvp::joinPath(qvp::folderOf(gen_), lower(base_) + ".pat"));
    else
        files.output(program_ + ".jpf").output(program_ + ".pat").output(program_ + ".bmk");
    if (!noErrorFile_) {
        errorFile_ = runErrorFile();
        files.output(errorFile_);
    }
    if (const std::string clash = files.clash(); !clash.empty()) {
        printMessagef(Kind_Error, 0, "%s", clash.c_str());
        return 2;
    }
    return 0;
}

// The hold of the folder whose error file (and compiler outputs) this run writes: a second run
// there is refused, as is a folder whose hold can be neither taken nor tested.
int Programmer::holdFolder()
{
    const std::string folder = heldFolder();
    const qvp::FolderHold::Outcome held = hold_.take(folder, qvp::FolderWork::BoardRun, qvp::WhenHeld::Refuse);
    const std::string shown = folder.empty() ? cwd_ : folder;
    const std::string lock = qvp::folderHoldFile(shown, qvp::FolderWork::BoardRun);
    if (held == qvp::FolderHold::Outcome::Failed) {
        printMessagef(Kind_Error, 0, "The folder %s cannot be held for this run (lock %s: %s); its error file could be mixed with another run's",
                      shown.c_str(), lock.c_str(), hold_.reason().c_str());
        return 2;
    }
    if (held == qvp::FolderHold::Outcome::NotAFile) {
        printMessagef(Kind_Error, 0, "The folder lock %s is not a regular file; no run can hold the folder through it",
                      lock.c_str());
        return 2;
    }
    if (held == qvp::FolderHold::Outcome::Busy) {
        if (hold_.holder() > 0)
            printMessagef(Kind_Error, 0, "Another run (process %ld) is using the folder %s; its error file is not shared",
                          hold_.holder(), shown.c_str());
        else
            printMessagef(Kind_Error, 0, "Another run is using the folder %s; its error file is not shared",
                          shown.c_str());
        return 2;
    }
    return 0;
}

// From here on, the folder held, no ending of the run (a refusal, a failed compile, a stop,
// SIGKILL) may leave the error file of an earlier run, which would read as this one's verdict. One
// that cannot go refuses the run before anything is compiled or opened.
int Programmer::takeErrorFile()
{
    // A folder, a device or a FIFO under the error file's name can take no result: refused before
    // the board is opened, not once the engine finds that it cannot write the file.
    if (!errorFile_.empty() && qvp::outputRefusal(errorFile_) == "not a regular file") {
        printMessagef(Kind_Error, 0, "Cannot write %s: not a regular file", errorFile_.c_str());
        return 2;
    }
    if (std::string why; !qvp::removeEarlierErrorFile(errorFile_, runInputs_, &why) && !why.empty()) {
        printMessagef(Kind_Error, 0, "%s", qvp::earlierErrorFileRefusal(errorFile_, why).c_str());
        return 2;
    }
    errorFileTaken_ = true;
    return 0;
}

// Recompilation where the program's files ask for it (or -f forces it): the infrastructure
// patterns beside the GEN file, else the program's project or pattern file.
int Programmer::recompile()
{
    recompile_.options = &o_;
    if (infrastructure_) {
        extension_ = ".pat";
        const int needed = checkInputFiles(recompile_, gen_, program_, o_.connections, true, extension_);
        if (o_.forceRecompile || (needed && !noRecompile_)) {
            if (const int rc = compile(true); rc != 0)
                return rc;
            compiled_ = true;
        }
        patternFile_ = qvp::joinPath(qvp::folderOf(gen_), lower(base_) + ".pat");
        return 0;
    }
    extension_ = family_ == 0 ? "" : family_ == 11 || family_ == 99 ? ".jpf" : ".pat";
    int needed = checkInputFiles(recompile_, gen_, program_, o_.connections, false, extension_);
    if (!needed)
        needed = optionsChanged(o_.recorded, recompile_.record.options, family_);
    if ((needed || o_.forceRecompile) && extension_ == ".jpf" && family_ != 99) {
        family_ = 11;
        familyText_ = "11";
    }
    if (o_.forceRecompile || (needed && !noRecompile_)) {
        if (const int rc = compile(false); rc != 0)
            return rc;
        compiled_ = true;
    }
    projectRun_ = family_ == 11 || family_ == 99 || extension_ == ".jpf";
    patternFile_ = program_ + ".pat";
    return 0;
}

// Actions recorded with the program when the command line gives none.
int Programmer::takeRecordedActions()
{
    if (o_.actionsGiven || infrastructure_)
        return 0;
    if (compiled_)
        readBuildRecord(program_, recompile_.record);
    const std::string &options = recompile_.record.options;
    size_t i = 0;
    while (i < options.size()) {
        while (i < options.size() && options[i] == ' ')
            ++i;
        size_t j = options.find(' ', i);
        if (j == std::string::npos)
            j = options.size();
        const std::string token = options.substr(i, j - i);
        i = j;
        if (token == ";")
            break;
        if (token.compare(0, 2, "-p") == 0) {
            if (parsePActions(token.c_str() + 2, o_.actions, o_.verify) != 0)
                return 2;
            break;
        }
    }
    return 0;
}

// The run on the controller: the project or the pattern file.
RunResult Programmer::execute()
{
    request_.build = &b_;
    request_.options = &o_;
    request_.projectRun = projectRun_;
    request_.infrastructure = infrastructure_;
    request_.readOnly = !projectRun_ && !infrastructure_ && o_.actions != 0 &&
                        (o_.actions & ~static_cast<uint32_t>(Action_Usercode | Action_Readback)) == 0;
    request_.programName = program_;
    request_.patternFile = patternFile_;
    request_.errorFile = runErrorFile();
    request_.family = family_;
    return executeProgram(request_);
}

// The result: the status line or the report, and the exit code (the failing TAPs in bits 4 to 7
// of a run per TAP).
int Programmer::showResult(const RunResult &result)
{
    int status;
    switch (result.resultWord & 0xF) {
    case 0: status = 0; break;
    case 1: status = request_.readOnly ? 0 : 1; break;
    case 3: status = 0; break;
    case 4: status = 1; break;
    default: status = 2; break;
    }
    if (noErrorFile_)
        o_.showMode = 3;
    const bool maskReported = !projectRun_ && result.perTap && result.failingTaps != 0;
    if (o_.consoleMode == 1 || (o_.consoleMode == 2 && infrastructure_)) {
        if (!projectRun_) {
            if (request_.readOnly) {
                printMessage(Kind_Status, "execution finished.  ", 0);
            } else if (maskReported) {
                std::string text = "execution FAILED. errors found in TAP: ";
                bool first = true;
                for (int t = 0; t < 32; ++t) {
                    if (!(result.failingTaps & (1u << t)))
                        continue;
                    text += (first ? "" : " + ") + std::to_string(t + 1);
                    first = false;
                }
                printMessage(Kind_Status, text.c_str(), 0);
            } else if (result.errors == 0) {
                printMessage(Kind_Status, "execution PASSED.  ", 0);
            } else {
                printMessagef(Kind_Status, 0, "execution FAILED. number of errors: %ld  ", static_cast<long>(result.errors));
            }
        }
    } else if (o_.showMode == 3 || (o_.showMode == 4 && result.errors == 0)) {
        if (!projectRun_ && !request_.readOnly && !maskReported)
            printMessagef(Kind_Error, 0, "Execution : %s               \n", result.errors ? "FAILED" : "PASSED");
    } else if (report(infrastructure_) != 0) {
        status = 2;
    }

    int exitCode = status;
    if (result.perTap)
        exitCode |= static_cast<int>((result.failingTaps & 0xF) << 4);
    return exitCode;
}

} // namespace

namespace {

std::string fileBeside(const std::string &runFile, const char *name)
{
    const std::string folder = qvp::folderOf(runFile);
    return folder.empty() ? std::string(name) : qvp::joinPath(folder, name);
}

} // namespace

std::string errorFileBeside(const std::string &runFile) { return fileBeside(runFile, "error.err"); }

std::string runErrorFileOf(bool infrastructure, const std::string &program, const std::string &gen)
{
    return infrastructure ? fileBeside(gen, "infra.err") : errorFileBeside(program);
}

int runProgrammer(const BuildConfig &build, int argc, const char *const *argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // --help alone asks for the usage: it is no usage error.
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::fputs(usageText(build, false).c_str(), stdout);
        // Where a newcomer without controller hardware starts: the simulated board.
        if (build.hasI && build.hasA)
            std::printf("\n Without controller hardware: -iboardsim -a<board file> runs the program on the\n"
                        " simulated board that the board file describes (outside/boardsim/README.md):\n"
                        "   %s -iboardsim -aone.board -dsvf prog\n",
                        build.name.c_str());
        else if (build.hasA)
            std::printf("\n Without controller hardware: -a<board file> runs the program on the simulated\n"
                        " board that the board file describes (outside/boardsim/README.md):\n"
                        "   %s -aone.board -dsvf prog\n",
                        build.name.c_str());
        else // a build without interface text: the board comes from the environment
            std::printf("\n Without controller hardware: PIRREL_BOARD=<board file> runs the program on the\n"
                        " simulated board that the board file describes (outside/boardsim/README.md):\n"
                        "   PIRREL_BOARD=one.board %s -dsvf prog\n",
                        build.name.c_str());
        // What a script or a test executive reads from the run.
        std::printf("\n Exit code: 0 pass, 1 fail, 2 error, 3 the compile gave warnings (run again to go on);\n"
                    " in ganged runs bits 4 to 7 hold the failing TAPs 1 to 4 (16 times the TAP mask is added).\n");
        return 0;
    }
    Options options;
    parseCommandLine(build, argc, argv, options);
    prepareTerminal();
    installInterruptHandler();
    Programmer programmer(build, options);
    int rc;
    try {
        rc = programmer.run();
    } catch (const std::bad_alloc &) {
        printMessage(Kind_Error, "Memory allocation error", 0);
        rc = 2;
    }
    if (console().pollState == 2) {
        programmer.dropErrorFile();
        programmer.sayStopped();
        if ((rc & 0xF) != 2)
            rc = 2;
    }
    restoreTerminal();
    return rc;
}

} // namespace yostrel
