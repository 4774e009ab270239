// vexatarget: runs a processor library on a simulated board as the functional-test run time does.
//
//   vexatarget --board FILE --library NAME [--key K] [--scope S] --device D [--version N] SCRIPT
//
// The library is loaded by name; the script runs one export per line and every result is printed,
// after a failure with the library's error message. Exit 0 when every call answered 0, 1 when one
// did not, 2 for a usage or script error.
#include "vexa/vexaservices.h"
#include <targets/exportfns.h>

#include <boardsim/board.h>
#include <pirrel/pirrelsim.h>
#include <qvplatform/fileidentity.h>
#include <qvplatform/library.h>
#include <qvplatform/stopcleanup.h>
#include <qvplatform/writefile.h>
#include <standinkit/definitionwords.h>

#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace targetexports;

const char kUsage[] =
    "usage: vexatarget --board FILE --library NAME [--key K] [--scope S] --device D [--version N] SCRIPT\n";

int usage(const std::string &why)
{
    std::cerr << "vexatarget: " << why << "\n" << kUsage;
    return 2;
}

bool number(const std::string &text, uint32_t &value)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (*end || v > 0xFFFFFFFFull)
        return false;
    value = static_cast<uint32_t>(v);
    return true;
}

std::string hex(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%08" PRIX32, v);
    return b;
}

// What a failed Init or InitEx says by its number alone: the result codes every processor library
// gives, and for an unknown device the devices the board has.
std::string initFailure(int32_t result, const std::string &device, const std::string &board)
{
    switch (result) {
    case 1: return "Init: the out pointer or the service table is missing";
    case 2: return "Init: a later instruction definition failed";
    case 10: return "Init: no memory for the handle or its names";
    case 12: return "Init: the scope name has 256 characters or more, or the run time does not know the scope";
    case 13: return "Init: no device name";
    case 14: {
        std::string known;
        if (auto *sim = static_cast<boardsim::Board *>(PirrelSim_SessionBoard(nullptr))) {
            if (sim->findDevice(device))
                return "Init: the run time does not take device " + device + " (a name of 256 characters or more?)";
            for (int i = 0; i < sim->deviceCount(); ++i)
                known += (known.empty() ? "" : " ") + sim->device(i).name();
        }
        return "Init: the board " + board + " has no device " + device + (known.empty() ? "" : " (its devices: " + known + ")");
    }
    case 15: return "Init: a variable definition failed";
    case 16: return "Init: a definition failed";
    case 17: return "Init: the key names no processor of the library";
    case 18: return "Init: the service table's version word is below 4";
    default: return "Init failed";
    }
}

} // namespace

int main(int argc, char **argv)
{
    std::string board, libraryName, key, device, script;
    const char *scope = nullptr;
    std::string scopeText;
    int32_t version = 4;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help") {
            std::cout << kUsage;
            return 0;
        }
        auto value = [&](std::string &out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--board" ? !value(board)
            : a == "--library" ? !value(libraryName)
            : a == "--key" ? !value(key)
            : a == "--device" ? !value(device)
            : a == "--scope" ? !(value(scopeText) && (scope = scopeText.c_str()))
            : a == "--version" ? !(value(v) && (version = std::atoi(v.c_str()), true))
            : a.rfind("--", 0) == 0 ? true
            : (script.empty() ? (script = a, false) : true))
            return usage("bad argument '" + a + "'");
    }
    if (board.empty() || libraryName.empty() || device.empty() || script.empty())
        return usage("--board, --library, --device and a script are required");
    // File names in the script are taken from the script's folder when they are relative.
    const std::string scriptFolder = script.find('/') == std::string::npos ? "." : script.substr(0, script.rfind('/'));
    auto fromScript = [&](const std::string &name) { return name.empty() || name[0] == '/' ? name : scriptFolder + "/" + name; };
    // The script and the board are seen for what they are before anything opens them: a FIFO would
    // hold the open, a folder would read as a script of no line.
    for (const std::string *input : {&script, &board})
        if (const std::string why = qvp::inputRefusal(*input); !why.empty())
            return usage("cannot open " + std::string(input == &script ? "script" : "board") + " '" + *input + "': " + why);
    std::ifstream in(script);
    if (!in)
        return usage("cannot open script '" + script + "'");
    // No save may write over the script (read while its lines run) or the board: seen in the whole
    // script before its first line runs. A file that one line saves and another loads is a file of
    // the session, read and written at its own lines.
    {
        std::vector<std::string> inputs{script, board}, saves;
        for (std::string text; std::getline(in, text);) {
            std::istringstream words(text);
            std::vector<std::string> w;
            for (std::string word; words >> word;)
                w.push_back(word);
            if (w.size() == 4 && w[0] == "save")
                saves.push_back(fromScript(w[3]));
        }
        for (const std::string &save : saves) {
            qvp::RunFiles files;
            for (const std::string &input : inputs)
                files.input(input);
            if (const std::string clash = files.output(save).clash(); !clash.empty()) {
                std::cerr << "vexatarget: " << script << ": " << clash << "\n";
                return 2;
            }
        }
        in.clear();
        in.seekg(0);
    }
    // Past a file-size limit (a full disk) a save then fails its line instead of the signal ending
    // the program midway.
    std::signal(SIGXFSZ, SIG_IGN);
    // A run stopped by Ctrl-C, SIGTERM or SIGHUP removes the temporary of a save it is writing.
    qvp::installStopCleanup();

    // The board's path goes into the interface text whole (quoted where it holds blanks).
    const std::string boardWord = standinkit::definitionValue(board);
    if (boardWord.empty())
        return usage("cannot open board '" + board + "': a double quote or a line end in its name");
    SflHandle table = SflInit("boardsim", 0);
    const std::string open = "board=" + boardWord;
    if (!table || SFL_OP(table, open_sfl)(open.c_str()) != 0) {
        std::cerr << "vexatarget: the board does not open: " << PirrelSim_BoardError() << "\n";
        return 2;
    }
    const RunTimeServices *services = vexasim::attachServices(version);
    qvp::Library library;
    if (!library.load(libraryName)) {
        std::cerr << "vexatarget: " << library.errorText() << "\n";
        return 2;
    }
    auto fn = [&](const char *name) { return library.resolve(name); };
    auto message = [&](void *handle) {
        char text[1024] = {};
        if (auto get = reinterpret_cast<MessageFn>(fn("GetErrorMessage")))
            get(handle, text, sizeof text);
        return std::string(text);
    };

    void *handle = nullptr;
    // A line that ends the session early (exit 2) still closes the library's handle and the
    // scan library, as the end of the script does.
    auto endSession = [&](int code) {
        if (handle) {
            if (auto close = reinterpret_cast<CloseFn>(fn("Close")))
                close(&handle);
        }
        SFL_OP(table, close_sfl)();
        SflExit(table);
        return code;
    };
    bool allPassed = true;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string op;
        if (!(words >> op) || op[0] == '#')
            continue;
        std::vector<std::string> args;
        for (std::string w; words >> w;)
            args.push_back(w);
        uint32_t a = 0, b = 0, value = 0;
        int32_t result = 0;
        std::string shown, saveFailure;
        auto bad = [&]() {
            std::cerr << "vexatarget: " << script << "(" << lineNumber << "): bad line '" << line << "'\n";
            return 2;
        };
        void *export_ = nullptr;
        if (op == "init") {
            if (!key.empty()) {
                auto initEx = reinterpret_cast<InitExFn>(fn("InitEx"));
                if (!initEx)
                    return endSession(bad());
                result = initEx(&handle, services, key.c_str(), scope, device.c_str(), 0);
            } else {
                auto init = reinterpret_cast<InitFn>(fn("Init"));
                if (!init)
                    return endSession(bad());
                result = init(&handle, services, scope, device.c_str());
            }
        } else if (op == "close") {
            auto close = reinterpret_cast<CloseFn>(fn("Close"));
            if (!close)
                return endSession(bad());
            result = close(&handle);
        } else if (op == "enter" || op == "exit") {
            auto f = reinterpret_cast<HandleFn>(fn(op == "enter" ? "EnterDebug" : "ExitDebug"));
            if (!f)
                return endSession(bad());
            result = f(handle);
        } else if ((op == "read" || op == "read8" || op == "read16" || op == "read32") && args.size() == 1 &&
                   number(args[0], a)) {
            const std::string name = "ReadMemory" + op.substr(4);
            if (!(export_ = fn(name.c_str())))
                return endSession(bad());
            result = reinterpret_cast<ReadFn>(export_)(handle, a, &value);
            shown = hex(value);
        } else if ((op == "write" || op == "write8" || op == "write16" || op == "write32") && args.size() == 2 &&
                   number(args[0], a) && number(args[1], b)) {
            const std::string name = "WriteMemory" + op.substr(5);
            if (!(export_ = fn(name.c_str())))
                return endSession(bad());
            result = reinterpret_cast<WriteFn>(export_)(handle, a, b);
        } else if ((op == "debugid" || op == "readpc") && args.empty()) {
            if (!(export_ = fn(op == "debugid" ? "GetDebugID" : "ReadPC")))
                return endSession(bad());
            result = reinterpret_cast<OutFn>(export_)(handle, &value);
            shown = hex(value);
        } else if (op == "writepc" && args.size() == 1 && number(args[0], a)) {
            if (!(export_ = fn("WritePC")))
                return endSession(bad());
            result = reinterpret_cast<InFn>(export_)(handle, a);
        } else if (op == "readreg" && args.size() == 1 && number(args[0], a)) {
            if (!(export_ = fn("ReadRegister")))
                return endSession(bad());
            result = reinterpret_cast<ReadFn>(export_)(handle, a, &value);
            shown = hex(value);
        } else if (op == "writereg" && args.size() == 2 && number(args[0], a) && number(args[1], b)) {
            if (!(export_ = fn("WriteRegister")))
                return endSession(bad());
            result = reinterpret_cast<WriteFn>(export_)(handle, a, b);
        } else if (op == "load" && args.size() == 2 && number(args[0], a)) {
            // A FIFO would hold the open (and the session) until a writer comes, a folder would
            // load nothing: seen before the open.
            if (const std::string why = qvp::inputRefusal(fromScript(args[1])); !why.empty()) {
                std::cerr << "vexatarget: " << script << "(" << lineNumber << "): cannot load " << fromScript(args[1])
                          << ": " << why << "\n";
                return endSession(2);
            }
            std::ifstream file(fromScript(args[1]), std::ios::binary);
            if (!(export_ = fn("LoadMemory")) || !file)
                return endSession(bad());
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            result = reinterpret_cast<BlockFn>(export_)(handle, a, bytes.data(), static_cast<uint32_t>(bytes.size()));
        } else if (op == "save" && args.size() == 3 && number(args[0], a) && number(args[1], b)) {
            if (!(export_ = fn("SaveMemory")))
                return endSession(bad());
            std::vector<uint8_t> bytes(b);
            result = reinterpret_cast<BlockFn>(export_)(handle, a, bytes.data(), b);
            // The file is replaced whole or not at all (a full disk, a folder or a FIFO in its
            // place keep what is there), and a save that is not written fails the line.
            if (result == 0 &&
                !qvp::writeFileWhole(fromScript(args[2]),
                                     std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()),
                                     &saveFailure)) {
                saveFailure = "cannot write " + fromScript(args[2]) + ": " + saveFailure;
                result = -1;
            }
        } else if (op == "fault" && !args.empty()) {
            // A board fault that sets in here, in the middle of the session ("fault broken U1 0");
            // "fault clear" takes every fault away.
            auto &sim = *static_cast<boardsim::Board *>(PirrelSim_SessionBoard(nullptr));
            std::string text, why;
            for (const std::string &w : args)
                text += (text.empty() ? "" : " ") + w;
            if (text == "clear")
                sim.clearFaults();
            else if (!sim.addFault(text, &why)) {
                std::cerr << "vexatarget: " << script << "(" << lineNumber << "): " << why << "\n";
                return endSession(2);
            }
            std::cout << line << "\n";
            continue;
        } else {
            return endSession(bad());
        }
        std::cout << line << " -> " << result << (shown.empty() || result ? "" : " " + shown) << "\n";
        if (result != 0) {
            allPassed = false;
            if (!saveFailure.empty())
                std::cout << "  " << saveFailure << "\n";
            else if (handle)
                std::cout << "  " << message(handle) << "\n";
            else if (op == "init")
                std::cout << "  " << initFailure(result, device, board) << "\n";
        }
    }
    return endSession(allPassed ? 0 : 1);
}
