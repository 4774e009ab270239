// Starting the outside compilers and report generators: lookup (BST64 or VOV32, the programmer's
// own folder, the search path), the argument vector and the exit code.
#include "yostrel.h"

#include <qvplatform/installpath.h>
#include <qvplatform/paths.h>
#include <qvplatform/process.h>

#include <cerrno>
#include <mutex>

namespace yostrel {

namespace {

std::mutex g_runningMutex;
qvp::Process *g_running = nullptr;
int g_lastErrno = 0;

// Starts the file and waits. -1 when it could not be started (errno-like reason kept).
int startAt(const std::string &path, const std::vector<std::string> &arguments)
{
    if (qvp::findProgram(path).empty()) {
        g_lastErrno = ENOENT;
        return -1;
    }
    qvp::Process process;
    qvp::ProcessOptions options;
    options.inputPipe = false;
    options.mergeErrorIntoOutput = true;
    // A run that is stopped, by any signal, takes its compiler with it: nothing of it writes on
    // into a folder that the next run may hold.
    options.endWithCaller = true;
    process.setOutputHandler([](std::string_view chunk) {
        std::fwrite(chunk.data(), 1, chunk.size(), console().out);
        std::fflush(console().out);
    });
    // Argument 0 is the started file itself; the tool names of the table follow it.
    std::vector<std::string> rest(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
    if (!process.start(path, rest, options)) {
        g_lastErrno = EACCES;
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(g_runningMutex);
        g_running = &process;
    }
    if (console().pollState == 2)
        process.interrupt();
    process.waitForFinished();
    {
        std::lock_guard<std::mutex> lock(g_runningMutex);
        g_running = nullptr;
    }
    if (process.state() == qvp::ProcessState::Exited)
        return process.exitCode();
    // Ended by a signal: a failure code of its own, never 0, 10 or 12.
    return 128 + process.terminatingSignal();
}

} // namespace

void interruptRunningTool()
{
    std::lock_guard<std::mutex> lock(g_runningMutex);
    if (g_running)
        g_running->interrupt();
}

int lastSpawnErrno() { return g_lastErrno; }

void echoCommandLine(const std::string &path, const std::vector<std::string> &shown)
{
    std::string line = path;
    for (const std::string &a : shown)
        line += " " + a;
    std::fprintf(console().out, "%s\n", line.c_str());
    std::fflush(console().out);
}

int spawnTool(const ToolRun &run, const std::string &tool, const std::vector<std::string> &arguments,
              const std::vector<std::string> &shown)
{
    const bool echo = run.options && run.options->echoTools;
    g_lastErrno = ENOENT;
    // 1. The tools folder of the environment (BST64, or VOV32 in the builds of the 32-bit names).
    const std::string toolsFolder = run.build && !run.build->is64 ? qvp::vov32Folder() : qvp::bst64Folder();
    if (!toolsFolder.empty()) {
        const std::string path = qvp::joinPath(toolsFolder, tool);
        if (echo)
            echoCommandLine(path, shown);
        if (qvp::isAbsolutePath(toolsFolder)) {
            if (const int rc = startAt(path, arguments); rc != -1)
                return rc;
        }
    }
    // 2. The programmer's own folder, taken from the running executable.
    const std::string own = qvp::programFolder();
    if (!own.empty()) {
        const std::string path = qvp::joinPath(own, tool);
        if (echo)
            echoCommandLine(path, shown);
        if (const int rc = startAt(path, arguments); rc != -1)
            return rc;
    }
    // 3. The search path; empty and relative entries (the current folder) are skipped.
    const std::string searchPath = qvp::environmentValue("PATH");
    size_t pos = 0;
    while (pos <= searchPath.size()) {
        size_t end = searchPath.find(':', pos);
        if (end == std::string::npos)
            end = searchPath.size();
        const std::string folder = searchPath.substr(pos, end - pos);
        pos = end + 1;
        if (folder.empty() || !qvp::isAbsolutePath(folder))
            continue;
        if (const int rc = startAt(qvp::joinPath(folder, tool), arguments); rc != -1)
            return rc;
    }
    return -1;
}

} // namespace yostrel
