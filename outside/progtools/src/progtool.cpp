// The outside compilers and report generators that the programmer starts, as one program that
// behaves by the name it was started under (see README.md):
//   lavrend[_64]          SVF-to-project converter: <prog>.svf -> <prog>.jpf and <prog>.bmk
//   rxm<family>[_64]      pattern compiler: <prog>.yostrel -> <prog>.pat and <prog>.bmk
//   hembrik[_64]          infrastructure compiler: infra.pat, capture.pat, ident.pat, trst.pat
//                         (the scans of the GEN file's devices, or a test's own "<test>.src")
//   ilstrand[_64], imbrel[_64], ostvar<family>[_64]   report generators: a summary of the run's error file
// Every start is recorded (QV_PROGTOOL_LOG) and ends with a settable exit code.
#include "infrapatterns.h"

#include <korvid/errorfile.h>
#include <qvplatform/fileidentity.h>
#include <qvplatform/recordname.h>
#include <qvplatform/stopcleanup.h>
#include <qvplatform/writefile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string baseName(const std::string &path)
{
    const size_t p = path.find_last_of("/\\");
    return p == std::string::npos ? path : path.substr(p + 1);
}

std::string folderOf(const std::string &path)
{
    const size_t p = path.find_last_of("/\\");
    return p == std::string::npos ? std::string() : path.substr(0, p);
}

std::string inFolder(const std::string &folder, const std::string &name)
{
    return folder.empty() ? name : folder + "/" + name;
}

std::string stripSuffix(const std::string &s, const char *suffix)
{
    const size_t n = std::strlen(suffix);
    if (s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0)
        return s.substr(0, s.size() - n);
    return s;
}

bool startsWith(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

bool exists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string escaped(const std::string &s)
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

void record(const std::string &tool, int argc, char **argv)
{
    const char *log = std::getenv("QV_PROGTOOL_LOG");
    if (!log || !*log)
        return;
    std::FILE *f = std::fopen(log, "a");
    if (!f)
        return;
    char cwd[PATH_MAX];
    std::fprintf(f, "tool=%s\npath=%s\ncwd=%s\npid=%d\n", tool.c_str(), argv[0], ::getcwd(cwd, sizeof cwd) ? cwd : "",
                 int(::getpid()));
    for (int i = 1; i < argc; ++i)
        std::fprintf(f, "arg=%s\n", escaped(argv[i]).c_str());
    std::fprintf(f, "end\n");
    std::fclose(f);
}

// QV_PROGTOOL_HOLD=<FIFO>: the tool, its start recorded, opens the FIFO for reading and reads it to
// its end before it does its work: a test's open for writing returns once the tool is held there,
// and the tool goes on when the test closes its end, so that it can stop the caller meanwhile.
void holdWhileAsked()
{
    const char *hold = std::getenv("QV_PROGTOOL_HOLD");
    if (!hold || !*hold)
        return;
    const int fd = ::open(hold, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char chunk[64];
    for (ssize_t n = 1; n != 0;)
        if ((n = ::read(fd, chunk, sizeof chunk)) < 0 && errno != EINTR)
            break;
    ::close(fd);
}

// QV_PROGTOOL_EXIT_<tool> wins over QV_PROGTOOL_EXIT; 0 without either.
int settableExitCode(const std::string &tool)
{
    const std::string own = "QV_PROGTOOL_EXIT_" + tool;
    const char *v = std::getenv(own.c_str());
    if (!v)
        v = std::getenv("QV_PROGTOOL_EXIT");
    return v ? std::atoi(v) : 0;
}

bool writeOutputs(const std::string &tool)
{
    const std::string own = "QV_PROGTOOL_NOWRITE_" + tool;
    return !std::getenv(own.c_str()) && !std::getenv("QV_PROGTOOL_NOWRITE");
}

struct Arguments {
    bool connections = false;
    std::string startState = "TLR", endState = "RTI";
    bool trstMsbX = false;
    std::vector<std::string> options;  // what goes into the OPTIONS list of the build record
    std::vector<std::string> items;    // compiler options of -g
    std::vector<std::string> positional;
};

Arguments parse(int argc, char **argv)
{
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.empty())
            continue; // the empty verbosity argument of the infrastructure tools
        if (arg[0] != '-') {
            a.positional.push_back(arg);
            continue;
        }
        if (arg == "-c") {
            a.connections = true;
            a.options.push_back(arg);
        } else if (strncasecmp(arg.c_str(), "-start=", 7) == 0) {
            a.startState = arg.substr(7);
            for (char &c : a.startState)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            a.options.push_back(arg);
        } else if (strncasecmp(arg.c_str(), "-end=", 5) == 0) {
            a.endState = arg.substr(5);
            for (char &c : a.endState)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            a.options.push_back(arg);
        } else if (startsWith(arg, "-trst_msb=")) {
            a.trstMsbX = arg.size() > 10 && (arg[10] == 'X' || arg[10] == 'x');
        } else if (startsWith(arg, "-p") || startsWith(arg, "-Cd") || arg == "-Reset" || arg == "-RBlock") {
            a.options.push_back(arg);
        }
        // -v, -M and -h change only what the tool prints.
    }
    // The last two positional arguments are the GEN file and the program; any before them are the
    // items of the -g compiler options.
    const size_t files = a.positional.size() >= 2 ? 2 : a.positional.size();
    a.items.assign(a.positional.begin(), a.positional.end() - static_cast<long>(files));
    a.positional.erase(a.positional.begin(), a.positional.end() - static_cast<long>(files));
    if (!a.items.empty()) {
        std::string joined;
        for (const std::string &item : a.items)
            joined += (joined.empty() ? "" : ",") + item;
        a.options.push_back(joined);
    }
    return a;
}

std::string gangingOf(const Arguments &a)
{
    for (const std::string &item : a.items)
        if (startsWith(item, "GANG="))
            return item.substr(5);
    return {};
}

// Written whole (a temporary beside it, renamed; a link stays a link).
bool writeFile(const std::string &path, const std::string &text)
{
    return qvp::writeFileWhole(path, text);
}

// A FIFO (which would hold the open until a writer comes) or a folder does not open: `ok` false.
std::string readFile(const std::string &path, bool &ok)
{
    if (!qvp::inputRefusal(path).empty()) {
        ok = false;
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string stem(const std::string &path)
{
    std::string b = baseName(path);
    const size_t dot = b.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? b : b.substr(0, dot);
}

// A line "<key> <name>" of the build record or the project file: the name in double quotes as it
// stands, which their readers take back whole (qvplatform/recordname.h), blanks and quotes included.
std::string nameLine(const std::string &key, const std::string &name)
{
    return key + " " + qvp::quotedName(name) + "\n";
}

std::string buildRecord(const Arguments &a, const std::string &gen, const std::string &program,
                        const std::string &programFile, const std::string &source)
{
    std::string r = "SYNTAX_VERSION 1.0\n";
    // Names come from file and folder names and may hold blanks: they are quoted like the paths.
    r += nameLine("DESIGN", stem(gen));
    r += nameLine("TEST", baseName(program));
    r += "INPUT_FILES\n";
    r += nameLine("    GEN_FILE", exists(gen) ? gen : std::string("NONE"));
    r += nameLine("    YOSTREL_FILE", programFile);
    r += nameLine("    USR_FILE_1", source);
    const std::string con = stripSuffix(gen, ".gen") + ".con";
    r += nameLine("    CON_FILE", a.connections ? con : std::string("NONE"));
    r += "END_INPUT_FILES\n";
    r += "OPTIONS";
    for (const std::string &o : a.options)
        r += " " + (o.find(' ') != std::string::npos ? "\"" + o + "\"" : o);
    r += " ;\n";
    return r;
}

std::string patternHeader(const Arguments &a, const std::string &design, const std::string &con)
{
    std::string h = "PATTERN 1.0\n";
    h += "DESIGN " + (design.empty() ? std::string("pattern") : design) + "\n";
    h += "CON_FILE " + (a.connections ? con : std::string("NONE")) + "\n";
    h += "START_STATE " + a.startState + "\n";
    h += "END_STATE " + a.endState + "\n";
    h += std::string("TRST_MSB ") + (a.trstMsbX ? "X" : "1") + "\n";
    if (const std::string g = gangingOf(a); !g.empty())
        h += "TESTER_TAPS " + g + "\n";
    return h + "BODY\n";
}

int fail(const std::string &tool, const std::string &text)
{
    std::printf("%s: %s\n", tool.c_str(), text.c_str());
    return 1;
}

int compileProject(const std::string &tool, const Arguments &a)
{
    if (a.positional.size() != 2)
        return fail(tool, "GEN file and program name expected");
    const std::string &gen = a.positional[0];
    const std::string program = stripSuffix(a.positional[1], ".yostrel");
    const std::string svf = program + ".svf";
    if (!exists(svf))
        return fail(tool, "cannot open SVF file '" + svf + "'");
    const std::string jpf = program + ".jpf";
    // Neither file written may be one read (a .jpf that links to the SVF file).
    if (const std::string clash =
            qvp::RunFiles().input(svf).input(gen).output(jpf).output(program + ".bmk").clash();
        !clash.empty())
        return fail(tool, clash);
    std::string text = "JPF 1.0\n" + nameLine("DESIGN", stem(gen)) + "TAP 1\n";
    if (const std::string g = gangingOf(a); !g.empty())
        text += "GANGING " + g + "\n";
    text += nameLine("SVF", baseName(svf));
    if (!writeFile(jpf, text) || !writeFile(program + ".bmk", buildRecord(a, gen, program, jpf, svf)))
        return fail(tool, "cannot write '" + jpf + "'");
    std::printf("%s: %s -> %s\n", tool.c_str(), svf.c_str(), jpf.c_str());
    return 0;
}

int compilePattern(const std::string &tool, const Arguments &a)
{
    if (a.positional.size() != 2)
        return fail(tool, "GEN file and program name expected");
    const std::string &gen = a.positional[0];
    const std::string program = stripSuffix(a.positional[1], ".yostrel");
    const std::string source = program + ".yostrel";
    bool ok;
    const std::string body = readFile(source, ok);
    if (!ok)
        return fail(tool, "cannot open program source '" + source + "'");
    const std::string pat = program + ".pat";
    const std::string con = stripSuffix(gen, ".gen") + ".con";
    // Neither file written may be one read (a .pat that links to the program source).
    if (const std::string clash =
            qvp::RunFiles().input(source).input(gen).output(pat).output(program + ".bmk").clash();
        !clash.empty())
        return fail(tool, clash);
    if (!writeFile(pat, patternHeader(a, stem(gen), con) + body + "END\n") ||
        !writeFile(program + ".bmk", buildRecord(a, gen, program, pat, source)))
        return fail(tool, "cannot write '" + pat + "'");
    std::printf("%s: %s -> %s\n", tool.c_str(), source.c_str(), pat.c_str());
    return 0;
}

int compileInfrastructure(const std::string &tool, const Arguments &a)
{
    if (a.positional.size() != 1)
        return fail(tool, "GEN file expected");
    const std::string &gen = a.positional[0];
    if (!exists(gen))
        return fail(tool, "cannot open GEN file '" + gen + "'");
    const std::string folder = folderOf(gen);
    const std::string con = stripSuffix(gen, ".gen") + ".con";
    const char *const tests[] = {"capture", "ident", "trst", "infra"};
    // No pattern written may be a file read (a .pat that links to a test's source or the GEN); a
    // test's source that is there must be a file (a FIFO would hold the run).
    qvp::RunFiles files;
    files.input(gen);
    for (const char *test : tests) {
        const std::string source = inFolder(folder, std::string(test) + ".src");
        if (const std::string why = qvp::inputRefusal(source); !why.empty() && exists(source))
            return fail(tool, "cannot open '" + source + "': " + why);
        files.input(source);
    }
    for (const char *test : tests)
        files.output(inFolder(folder, std::string(test) + ".pat"));
    if (const std::string clash = files.clash(); !clash.empty())
        return fail(tool, clash);
    // A test without a source of its own gets the scans its name says, from the GEN file's
    // devices; a GEN file that does not read is a failed compile (no pattern that tests nothing).
    bool made = false;
    progtool::InfraPatterns patterns;
    for (const char *test : tests) {
        bool ok;
        std::string body = readFile(inFolder(folder, std::string(test) + ".src"), ok);
        if (!ok) {
            if (!made) {
                if (std::string why; !progtool::infrastructurePatterns(gen, a.connections, patterns, why))
                    return fail(tool, why);
                made = true;
            }
            if (std::string(test) == "trst" && !patterns.trstPossible) {
                // No TRST test with this connection file: no trst pattern, not one that tests nothing.
                std::printf("%s: TRST test not possible with this CON file (no TRST_FREE): no trst pattern\n", tool.c_str());
                ::unlink(inFolder(folder, "trst.pat").c_str());
                continue;
            }
            const std::string name = test;
            body = name == "capture" ? patterns.capture
                   : name == "ident" ? patterns.ident
                   : name == "trst"  ? patterns.trst
                                     : patterns.infra;
        }
        if (!writeFile(inFolder(folder, std::string(test) + ".pat"), patternHeader(a, stem(gen), con) + body + "END\n"))
            return fail(tool, "cannot write pattern files");
    }
    std::printf("%s: infrastructure patterns for %s\n", tool.c_str(), gen.c_str());
    return 0;
}

// The error file a report reads is the one the run wrote: "error.err" beside the program it names
// last, or for the infrastructure report (ilstrand, "<GEN file> <program>") "infra.err" beside the
// GEN file, where an infrastructure run writes it.
int report(const std::string &tool, const Arguments &a)
{
    if (a.positional.empty())
        return fail(tool, "program name expected");
    const std::string program = a.positional.back();
    const bool infrastructure = tool.rfind("ilstrand", 0) == 0;
    if (infrastructure && a.positional.size() < 2)
        return fail(tool, "GEN file expected");
    const std::string beside = infrastructure ? a.positional[a.positional.size() - 2] : program;
    const std::string errorFile = inFolder(folderOf(beside), infrastructure ? "infra.err" : "error.err");
    // The file as its writer wrote it: the players' STATUS line, or the result decoder's flags and
    // count. A file that holds no verdict (cut short, unreadable, not there) makes no report.
    const korvid::ErrorFileVerdict v = korvid::readErrorFileVerdict(errorFile);
    if (v.status == korvid::ErrorFileVerdict::Status::Unknown)
        return fail(tool, "cannot read '" + errorFile + "': " + v.why);
    std::printf("%s: report of %s: STATUS %s, ERRORS %ld\n", tool.c_str(), program.c_str(),
                v.status == korvid::ErrorFileVerdict::Status::Fail ? "FAIL" : "PASS", v.errors);
    return 0;
}

const char kUsage[] =
    "usage: <tool> [options] [<-g item> ...] <GEN file> <program>\n"
    "  started as lavrend[_64], rxm<family>[_64], hembrik[_64] (compilers) or ilstrand[_64],\n"
    "  imbrel[_64], ostvar<family>[_64] (report generators); exit code: QV_PROGTOOL_EXIT[_<tool>], 0 without\n";

// --help prints the usage (true, exit 0). The tools take the single-dash options the programmer
// passes and ignore those they do not use; a double-dash word is no option of theirs: a usage
// error (exit 2).
bool usageAsked(int argc, char **argv, int &rc)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            rc = 0;
            return true;
        }
        if (std::strncmp(argv[i], "--", 2) == 0) {
            std::fprintf(stderr, "%s: unknown option '%s'\n%s", baseName(argv[0]).c_str(), argv[i], kUsage);
            rc = 2;
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    // A run stopped by Ctrl-C, SIGTERM or SIGHUP (the programmer's cancel) removes the temporaries
    // of what it writes.
    qvp::installStopCleanup();
    std::string tool = baseName(argc > 0 ? argv[0] : "progtool");
    tool = stripSuffix(tool, ".exe");
    record(tool, argc, argv);
    holdWhileAsked();
    if (int usageRc = 0; usageAsked(argc, argv, usageRc))
        return usageRc;
    const int code = settableExitCode(tool);
    const std::string bare = stripSuffix(tool, "_64");
    const Arguments args = parse(argc, argv);

    int rc = 0;
    const bool compiler = bare == "lavrend" || bare == "hembrik" || startsWith(bare, "rxm");
    if (compiler && (code == 0 || code == 12) && writeOutputs(tool)) {
        if (bare == "lavrend")
            rc = compileProject(tool, args);
        else if (bare == "hembrik")
            rc = compileInfrastructure(tool, args);
        else
            rc = compilePattern(tool, args);
    } else if (!compiler && code == 0) {
        if (bare == "ilstrand" || bare == "imbrel" || startsWith(bare, "ostvar"))
            rc = report(tool, args);
        else {
            rc = fail(tool, "unknown tool name");
            std::fputs(kUsage, stderr);
        }
    }
    std::fflush(stdout);
    return rc != 0 ? rc : code;
}
