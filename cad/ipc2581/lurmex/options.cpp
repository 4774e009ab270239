/*
 * Turns the command line into the converter's settings and refuses unusable file names before
 * conversion starts. The constructor fetches the working folder first, because ParseCommandLine
 * builds the default output and log names from it and the input's base name. The options are then
 * read from left to right and overwrite those defaults. Names given with -o and -l pass through
 * CheckNamedFile, which asks CheckNewFilePath about the place and then GetFileNamePart for the
 * last part; both work on the path as folded by Absolute. Error messages go to standard output.
 */
#include "options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The absolute form of a path: joined to the working folder, "." and ".." folded (links are not
// resolved). Empty when there is none.
std::string Absolute(const char *path)
{
    if (!path || !*path)
        return "";
    std::string joined;
    if (path[0] != '/') {
        char cwd[4096];
        // Fails when the working folder's path does not fit the buffer or can no longer be found;
        // the caller then sees the same empty result as for an empty path.
        if (!getcwd(cwd, sizeof cwd))
            return "";
        joined = std::string(cwd) + "/";
    }
    joined += path;
    std::vector<std::string> parts;
    size_t start = 0;
    // Splits at each slash and keeps a stack of parts, so /a/./b/../c becomes /a/c. Running while
    // start equals the size handles a path that ends in a slash, whose last part is empty and is
    // skipped.
    while (start <= joined.size()) {
        size_t slash = joined.find('/', start);
        if (slash == std::string::npos)
            slash = joined.size();
        std::string part = joined.substr(start, slash - start);
        if (part == "..") {
            // At the root there is nothing to go up to, so /../x gives /x.
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string absolute;
    for (const std::string &part : parts)
        absolute += "/" + part;
    // The folded parts no longer show a final slash, so it is noted here and put back.
    // GetFileNamePart relies on it to tell a path without a file name from one with a name.
    bool trailing = joined.size() > 1 && joined.back() == '/';
    if (absolute.empty())
        return "/";
    return trailing ? absolute + "/" : absolute;
}

void Say(const char *text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// The messages for a named output or log file: CheckNewFilePath 1 to 4, GetFileNamePart 1 and 2.
struct FileMessages {
    // Serves code 1 of both functions, for instance when the argument is an empty string.
    const char *invalid;
    const char *exists;
    const char *noFolder;
    const char *notFolder;
    const char *empty;
};

const FileMessages kOutputMessages = {"Error: Invalid outputfile\n", "Error: Outputfile already exists\n",
                                      "Error: Outputdirectory does not exist\n",
                                      "Error: Given outputdirectory is not a directory but a file!",
                                      "Error: outputfile is empty\n"};
const FileMessages kLogMessages = {"Error: Invalid logfile\n", "Error: logfile already exists\n",
                                   "Error: outputdirectory for logfile does not exist\n",
                                   "Error: Given outputdirectory for logfile is not a directory but a file!",
                                   "Error: logfile is empty\n"};

} // namespace

int CheckNewFilePath(const char *path, Xnf::CString &directory);
int GetFileNamePart(const char *path, Xnf::CString &name);

namespace {

// A file named with -o or -l must not exist yet and its folder must; false after the message.
bool CheckNamedFile(const char *path, const FileMessages &messages, Xnf::CString &directory, Xnf::CString &name)
{
    // Stays null only while the checks pass. The name is asked for after the place has been
    // accepted, so at most one message is printed.
    const char *failure = nullptr;
    switch (CheckNewFilePath(path, directory)) {
    case 0: break;
    case 1: failure = messages.invalid; break;
    case 2: failure = messages.exists; break;
    case 3: failure = messages.noFolder; break;
    case 4: failure = messages.notFolder; break;
    default: failure = "Error: Internal program error"; break;
    }
    if (!failure) {
        switch (GetFileNamePart(path, name)) {
        case 0: return true;
        case 1: failure = messages.invalid; break;
        case 2: failure = messages.empty; break;
        default: failure = "Error: Internal program error"; break;
        }
    }
    std::printf("%s", failure);
    return false;
}

} // namespace

CConverterOptions::CConverterOptions()
{
    char cwd[2048];
    if (getcwd(cwd, sizeof cwd)) {
        size_t length = std::strlen(cwd);
        // The length test keeps the root folder, a lone slash, from becoming an empty string.
        if (length > 1 && cwd[length - 1] == '/')
            cwd[length - 1] = '\0';
        m_currentDirectory = cwd;
    }
}

// Returns 0 and the folder when the name is free, 1 when the path has no absolute form, 2 when
// something already exists there, 3 when the folder is missing and 4 when the parent is not a
// folder. The directory argument is set only with 0.
int CheckNewFilePath(const char *path, Xnf::CString &directory)
{
    std::string absolute = Absolute(path);
    if (absolute.empty())
        return 1;
    struct stat info;
    if (stat(absolute.c_str(), &info) == 0)
        return 2;
    // For /x.bnf the last slash is at position 0 and the cut leaves nothing, so the root is put
    // in.
    std::string folder = absolute.substr(0, absolute.rfind('/'));
    if (folder.empty())
        folder = "/";
    if (stat(folder.c_str(), &info) != 0)
        return 3;
    // Reached for a path such as /w/a.txt/x.bnf where a.txt is a plain file: the full path cannot
    // be found, but its parent can.
    if (!S_ISDIR(info.st_mode))
        return 4;
    directory = folder.c_str();
    return 0;
}

// Gives the part after the last slash: boards/x.xml yields x.xml. Returns 1, leaving name
// untouched, when there is no absolute path, and 2 with an empty name when the path ends in a
// slash.
int GetFileNamePart(const char *path, Xnf::CString &name)
{
    std::string absolute = Absolute(path);
    if (absolute.empty())
        return 1;
    name = absolute.substr(absolute.rfind('/') + 1).c_str();
    return name.IsEmpty() ? 2 : 0;
}

Xnf::CString StripExtension(const char *name)
{
    std::string text = name ? name : "";
    // Searching for separators along with the dot keeps a dot in a folder name from being taken
    // for an extension: dir.d/file stays whole, while board.v2.xml becomes board.v2.
    size_t dot = text.find_last_of("./\\");
    if (dot == std::string::npos || text[dot] != '.')
        return Xnf::CString(text.c_str());
    return Xnf::CString(text.substr(0, dot).c_str());
}

void PrintUsage()
{
    Say("\nUsage:\n");
    Say("lurmex <xml_file> [options]\n\n");
    Say("Options:\n");
    Say("[-f]              Forces the converter to parse the design.\n\n");
    Say("[-q]              Quiet mode. No output will be printed to console window.\n\n");
    Say("[-o <outputfile>] Writes the bnf output to the given filename.\n\n");
    Say("[-l <logfile>]    Enables logging to file.\n                  Default: <outputfile_path>\\<ipc2581_file>.log\n\n"
        "                  Optional: [logfile]\n\n");
    Say("[-s <stepname>]   Stepname of the Ipc2581 file which should be used.\n                  Without this option "
        "lurmex uses the\n                  first stepname by default.\n");
    Say("Examples:\nlurmex tutorial.xml\nlurmex tutorial.xml -q \nlurmex tutorial.xml -o output.bnf\n");
}

// Returns false at the first problem, after a message except when no argument was given; main then
// prints the usage. Members set before that point keep their new values.
bool CConverterOptions::ParseCommandLine(int argc, char **argv)
{
    if (argc < 2)
        return false;
    m_input = argv[1];
    struct stat info;
    if (stat(argv[1], &info) != 0) {
        std::printf("\nInput file \"%s\" not found in %s\n", argv[1], m_currentDirectory.c_str());
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        std::printf("Error: Given inputfile is a directory");
        return false;
    }
    // A FIFO or a device is refused before anything opens it (an open of a FIFO waits for a writer).
    if (!S_ISREG(info.st_mode)) {
        std::printf("Error: Given inputfile is not a regular file\n");
        return false;
    }
    Xnf::CString fileName;
    if (GetFileNamePart(argv[1], fileName) == 1) {
        std::printf("Error: Invalid inputfile\n");
        return false;
    }
    // The defaults lie in the working folder, not beside the input: run in /w, boards/x.xml gives
    // /w/x.bnf and /w/x.log. They are set before the loop so that -o and -l can replace them, and
    // -o leaves the log's name alone.
    m_baseName = StripExtension(fileName.c_str());
    m_output = m_currentDirectory + "/" + m_baseName + ".bnf";
    m_log = m_currentDirectory + "/" + m_baseName + ".log";

    for (int i = 2; i < argc; ++i) {
        const char *argument = argv[i];
        if (argument[0] != '-') {
            std::printf("Error: %s unknown argument\n\n", argument);
            return false;
        }
        const char *next = i + 1 < argc ? argv[i + 1] : nullptr;
        // A value may not begin with a dash, so in "-o -q" the output name counts as missing. A
        // file of such a name can be given as ./-x.bnf.
        bool hasValue = next && next[0] != '-';
        Xnf::CString directory, name;
        // Only the character after the dash selects the case, so -fq sets the force option alone.
        // Only -M compares the whole argument.
        switch (argument[1]) {
        case 'f': m_force = true; break;
        case 'q': m_quiet = true; break;
        case 'n': m_keepComponentNames = true; break;
        case 's':
            if (!hasValue) {
                std::printf("Error: No odb++ stepname specified\n");
                return false;
            }
            m_stepName = next;
            m_stepGiven = true;
            // Steps over the value, which the loop would otherwise refuse as an unknown argument.
            ++i;
            break;
        case 'o':
            if (!hasValue) {
                std::printf("Error: No output file specified\n");
                return false;
            }
            // Kept as typed, so a relative name stays relative, whereas the log's name is put
            // together from the absolute folder and the file name.
            m_output = next;
            ++i;
            if (!CheckNamedFile(next, kOutputMessages, directory, name))
                return false;
            break;
        case 'l':
            if (!hasValue) {
                std::printf("Error: No log file specified\n");
                return false;
            }
            ++i;
            if (!CheckNamedFile(next, kLogMessages, directory, name))
                return false;
            m_log = directory;
            // The folder carries a final slash only when it is the root; this way the result is
            // /x.log and not //x.log.
            if (directory.GetLength() == 0 || directory.c_str()[directory.GetLength() - 1] != '/')
                m_log += "/";
            m_log += name;
            break;
        case 'M':
            // -M2 is accepted and sets nothing; other arguments starting with -M are refused.
            if (std::strcmp(argument, "-M2") != 0) {
                std::printf("Error: %s unknown option\n\n", argument);
                return false;
            }
            break;
        default:
            std::printf("Error: -%c unknown option\n\n", argument[1]);
            return false;
        }
    }
    return true;
}
