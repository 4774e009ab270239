// Stands for the outside executables behind the instrument keys. It records how it was started,
// then follows a script: prints lines, writes files, waits, and exits with a given code.
//
//   QV_FAKEEXEC_RECORD=<file>  append "cwd=", one "arg=" per argument, "env:NAME=" for the names
//                              listed in QV_FAKEEXEC_ENV (comma-separated), then "end"
//   QV_FAKEEXEC_SCRIPT=<file>  the script; without it the program exits with 0
//
// Script lines (blank lines and lines starting with '#' are skipped; texts take the escapes
// \n \r \t \e (ESC) \\):
//   stdout <text>          print text and a line end on standard output
//   stderr <text>          the same on standard error
//   write <file> <text>    write text into file (created or replaced; relative to the working folder)
//   append <file> <text>   append text to file
//   args                   print every argument on a line of its own
//   copyarg <n> <file>     copy the file that argument n (1 = the first) names into file, byte for byte
//   writearg <n> <text>    write text into the file that argument n names (an output named on the
//                          command line)
//   wait                   read standard input to its end (a run that only a cancel ends)
//   exit <code>            end with this code
//   status <s> [taps <n+n...>]  end with status s in bits 0-3 and failing TAPs 1-4 in bits 4-7
//   sigint exit <code>     from now on a console interrupt (SIGINT) ends the program with code
//   sigint ignore          from now on SIGINT is ignored
//   sigint count <n> <code>  from now on the n-th SIGINT ends the program with code
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>

#include <unistd.h>

namespace {

std::string unescape(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        switch (s[++i]) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'e': out += '\x1b'; break;
        case '\\': out += '\\'; break;
        default: out += '\\'; out += s[i]; break;
        }
    }
    return out;
}

std::string escapeLine(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

std::string currentFolder()
{
    std::vector<char> buf(4096);
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE)
            return std::string();
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

// Splits "cmd rest" at the first blank.
void splitFirst(const std::string& line, std::string& first, std::string& rest)
{
    const size_t sp = line.find(' ');
    first = line.substr(0, sp);
    rest = sp == std::string::npos ? std::string() : line.substr(sp + 1);
}

// What a console interrupt does (set by "sigint").
volatile sig_atomic_t g_interruptsLeft = 0;
volatile sig_atomic_t g_interruptCode = 0;

extern "C" void onInterrupt(int)
{
    g_interruptsLeft = g_interruptsLeft - 1;
    if (g_interruptsLeft <= 0)
        _exit(g_interruptCode);
    // An interrupt that does not end the program is noted on standard error.
    static const char note[] = "fakeexec: sigint\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, note, sizeof note - 1);
}

// "exit <code>", "ignore" or "count <n> <code>"; false when the words are not one of these.
bool setInterrupt(const std::string& words)
{
    std::stringstream in(words);
    std::string mode;
    in >> mode;
    long count = 1, code = 0;
    if (mode == "ignore") {
        std::string more;
        if (in >> more)
            return false;
        return std::signal(SIGINT, SIG_IGN) != SIG_ERR;
    }
    if (mode == "count" && !(in >> count))
        return false;
    if ((mode != "exit" && mode != "count") || !(in >> code) || count < 1 || code < 0 || code > 255)
        return false;
    std::string more;
    if (in >> more)
        return false;
    g_interruptsLeft = static_cast<sig_atomic_t>(count);
    g_interruptCode = static_cast<sig_atomic_t>(code);
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    action.sa_flags = SA_RESTART; // a "wait" goes on reading after an interrupt that does not end it
    sigemptyset(&action.sa_mask);
    return sigaction(SIGINT, &action, nullptr) == 0;
}

int fail(const std::string& text, int code)
{
    std::cerr << "fakeexec: " << text << std::endl;
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    // Started by hand with --help alone (no record, no script): it says what it is. Started as a
    // stand-in, --help is an argument like any other.
    const char* recordName = std::getenv("QV_FAKEEXEC_RECORD");
    const char* scriptName = std::getenv("QV_FAKEEXEC_SCRIPT");
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0 && !(recordName && *recordName) && !(scriptName && *scriptName)) {
        std::fputs("usage: fakeexec [ARGUMENT...]\n"
                   "  stands for an outside program: QV_FAKEEXEC_RECORD=FILE records how it was started,\n"
                   "  QV_FAKEEXEC_SCRIPT=FILE names what it does (see outside/fakeexec/README.md);\n"
                   "  without a script it exits with 0\n",
                   stdout);
        return 0;
    }
    if (const char* record = recordName; record && *record) {
        std::ofstream out(record, std::ios::app | std::ios::binary);
        if (!out)
            return fail(std::string("cannot write the record file ") + record, 126);
        out << "cwd=" << escapeLine(currentFolder()) << '\n';
        for (int i = 1; i < argc; ++i)
            out << "arg=" << escapeLine(argv[i]) << '\n';
        if (const char* names = std::getenv("QV_FAKEEXEC_ENV")) {
            std::stringstream list(names);
            std::string name;
            while (std::getline(list, name, ','))
                if (!name.empty()) {
                    const char* v = std::getenv(name.c_str());
                    out << "env:" << name << '=' << (v ? escapeLine(v) : std::string("(unset)")) << '\n';
                }
        }
        out << "end\n";
    }

    if (!scriptName || !*scriptName)
        return 0;
    std::ifstream script(scriptName, std::ios::binary);
    if (!script)
        return fail(std::string("cannot read the script ") + scriptName, 126);

    std::string line;
    int lineNumber = 0;
    while (std::getline(script, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::string cmd, rest;
        splitFirst(line, cmd, rest);
        if (cmd == "stdout") {
            std::cout << unescape(rest) << '\n' << std::flush;
        } else if (cmd == "stderr") {
            std::cerr << unescape(rest) << '\n' << std::flush;
        } else if (cmd == "write" || cmd == "append") {
            std::string file, text;
            splitFirst(rest, file, text);
            if (file.empty())
                return fail("line " + std::to_string(lineNumber) + ": no file name", 125);
            std::ofstream out(file, (cmd == "append" ? std::ios::app : std::ios::trunc) | std::ios::binary);
            if (!out)
                return fail("cannot write " + file, 126);
            out << unescape(text);
        } else if (cmd == "copyarg") {
            std::string number, file;
            splitFirst(rest, number, file);
            char* end = nullptr;
            const long n = std::strtol(number.c_str(), &end, 10);
            if (number.empty() || *end || n < 1 || n >= argc || file.empty())
                return fail("line " + std::to_string(lineNumber) + ": bad copyarg '" + rest + "'", 125);
            std::ifstream in(argv[n], std::ios::binary);
            std::ofstream out(file, std::ios::trunc | std::ios::binary);
            if (!in || !out)
                return fail(std::string("cannot copy ") + argv[n] + " to " + file, 126);
            out << in.rdbuf();
        } else if (cmd == "writearg") {
            std::string number, text;
            splitFirst(rest, number, text);
            char* end = nullptr;
            const long n = std::strtol(number.c_str(), &end, 10);
            if (number.empty() || *end || n < 1 || n >= argc)
                return fail("line " + std::to_string(lineNumber) + ": bad writearg '" + rest + "'", 125);
            std::ofstream out(argv[n], std::ios::trunc | std::ios::binary);
            if (!out)
                return fail(std::string("cannot write ") + argv[n], 126);
            out << unescape(text);
        } else if (cmd == "args") {
            for (int i = 1; i < argc; ++i)
                std::cout << argv[i] << '\n';
            std::cout << std::flush;
        } else if (cmd == "wait") {
            char buf[256];
            while (std::fread(buf, 1, sizeof buf, stdin) > 0) {
            }
        } else if (cmd == "exit") {
            char* end = nullptr;
            const long code = std::strtol(rest.c_str(), &end, 0);
            if (rest.empty() || *end || code < 0 || code > 255)
                return fail("line " + std::to_string(lineNumber) + ": bad exit code '" + rest + "'", 125);
            return static_cast<int>(code);
        } else if (cmd == "status") {
            std::string s, more;
            splitFirst(rest, s, more);
            char* end = nullptr;
            const long status = std::strtol(s.c_str(), &end, 0);
            if (s.empty() || *end || status < 0 || status > 15)
                return fail("line " + std::to_string(lineNumber) + ": bad status '" + s + "'", 125);
            int mask = 0;
            if (!more.empty()) {
                std::string word, taps;
                splitFirst(more, word, taps);
                if (word != "taps")
                    return fail("line " + std::to_string(lineNumber) + ": expected 'taps'", 125);
                std::stringstream list(taps);
                std::string tap;
                while (std::getline(list, tap, '+')) {
                    if (tap.size() != 1 || tap[0] < '1' || tap[0] > '4')
                        return fail("line " + std::to_string(lineNumber) + ": bad TAP '" + tap + "'", 125);
                    mask |= 1 << (tap[0] - '1');
                }
            }
            return static_cast<int>(status) | (mask << 4);
        } else if (cmd == "sigint") {
            if (!setInterrupt(rest))
                return fail("line " + std::to_string(lineNumber) + ": bad sigint '" + rest + "'", 125);
        } else {
            return fail("line " + std::to_string(lineNumber) + ": unknown command '" + cmd + "'", 125);
        }
    }
    return 0;
}
