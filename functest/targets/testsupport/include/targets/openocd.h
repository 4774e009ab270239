// OpenOCD on a simulated board through boardbitbang's remote-bitbang server: the cross-check of a
// library's view of a core with an independent debugger's. The test program defines
// QV_BOARDBITBANG (the server's path) and depends on the boardbitbang target.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace targettest {

struct OpenOcdRun {
    bool ran = false; // false: openocd is not installed
    int status = -1, serverStatus = -1;
    std::string output;
    // Words by address from the mdw lines of the output.
    std::map<uint32_t, uint32_t> words() const
    {
        std::map<uint32_t, uint32_t> out;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("0x", 0) != 0 || line.find(": ") == std::string::npos)
                continue;
            uint32_t at = static_cast<uint32_t>(std::stoul(line.substr(0, line.find(':')), nullptr, 16));
            std::istringstream ws(line.substr(line.find(':') + 1));
            for (std::string w; ws >> w; at += 4)
                out[at] = static_cast<uint32_t>(std::stoul(w, nullptr, 16));
        }
        return out;
    }
};

// An image the server loads into a device's memory before OpenOCD connects.
struct OpenOcdLoad {
    std::string device;
    uint32_t address = 0;
    std::vector<uint8_t> image;
};

inline bool exitedWell(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// Runs OpenOCD on the board text: setup declares the chain and the target (the commands between
// the adapter's and "init"), after runs once it is initialised, then "shutdown". Its log and exit
// status, and the server's once it is stopped after the run.
inline OpenOcdRun runOpenOcd(const std::string &boardText, const std::vector<std::string> &setup,
                             const std::vector<std::string> &after, const std::vector<OpenOcdLoad> &loads = {})
{
    OpenOcdRun result;
    std::string openocd;
    for (const char *dir : {"/usr/bin", "/usr/local/bin"})
        if (::access((std::string(dir) + "/openocd").c_str(), X_OK) == 0)
            openocd = std::string(dir) + "/openocd";
    if (openocd.empty())
        return result;
    result.ran = true;
    char tmpl[] = "/tmp/qv_openocd_XXXXXX";
    if (!mkdtemp(tmpl))
        return result;
    const std::string dir = tmpl, board = dir + "/target.board", log = dir + "/openocd.log";
    std::ofstream(board) << boardText;
    std::vector<std::string> files = {board, log};
    std::vector<std::string> serverArgs = {QV_BOARDBITBANG, "--board", board};
    for (const OpenOcdLoad &load : loads) {
        const std::string path = dir + "/image" + std::to_string(files.size()) + ".bin";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(load.image.data()), static_cast<std::streamsize>(load.image.size()));
        files.push_back(path);
        serverArgs.insert(serverArgs.end(), {"--load", load.device, std::to_string(load.address), path});
    }
    auto cleanUp = [&] {
        for (const std::string &f : files)
            std::remove(f.c_str());
        rmdir(dir.c_str());
    };

    // The server prints its socket on its first line.
    int out[2];
    if (pipe(out) != 0) {
        cleanUp();
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char *> serverArgv;
    for (std::string &a : serverArgs)
        serverArgv.push_back(a.data());
    serverArgv.push_back(nullptr);
    pid_t server = 0;
    const int spawned = posix_spawn(&server, QV_BOARDBITBANG, &actions, nullptr, serverArgv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string first;
    char c = 0;
    while (spawned == 0 && read(out[0], &c, 1) == 1 && c != '\n')
        first += c;
    close(out[0]);
    if (spawned != 0 || first.rfind("socket ", 0) != 0) {
        if (spawned == 0)
            waitpid(server, &result.serverStatus, 0);
        result.output = "no server: " + first;
        cleanUp();
        return result;
    }
    std::vector<std::string> commands = {"adapter driver remote_bitbang", "remote_bitbang port 0",
                                         "remote_bitbang host " + first.substr(7), "transport select jtag",
                                         "gdb_port disabled", "tcl_port disabled", "telnet_port disabled"};
    commands.insert(commands.end(), setup.begin(), setup.end());
    commands.push_back("init");
    commands.insert(commands.end(), after.begin(), after.end());
    commands.push_back("shutdown");
    std::vector<const char *> args = {openocd.c_str()};
    for (const std::string &command : commands) {
        args.push_back("-c");
        args.push_back(command.c_str());
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t debugger = 0;
    if (posix_spawn(&debugger, openocd.c_str(), &actions, nullptr, const_cast<char **>(args.data()), environ) == 0)
        waitpid(debugger, &result.status, 0);
    posix_spawn_file_actions_destroy(&actions);
    kill(server, SIGTERM); // the server serves until it is stopped
    waitpid(server, &result.serverStatus, 0);
    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    result.output = text.str();
    cleanUp();
    return result;
}

} // namespace targettest
