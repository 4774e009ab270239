// The connection-file converter stand-in: turns a board's CON file into the CNN file the compiler
// reads. The conversion lives here so that the program `zembrel` and library forms of the converter
// share it. See README.md for the CON format and the exit codes.
#pragma once

#include <string>
#include <vector>

namespace zembrel {

// Exit codes of the converter.
enum ExitCode : int {
    kDone = 0,
    kBadArguments = 2,   // unknown option, or not one or two file names
    kConMissing = 3,     // the CON file does not exist
    kCnnNotWritable = 4, // the CNN file cannot be written
    kConBad = 5,         // the CON file cannot be read, or its first line is not the header
    kGenBad = 6,         // the GEN file cannot be read, or it names no DESIGN
};

struct Request {
    std::vector<std::string> options; // as given, e.g. "-v1", "-nm"
    std::string genName;              // full GEN name
    std::string senthikName;          // full SENTHIK name; empty for infrastructure mode
    bool quiet = false;               // -v2: no messages
};

struct Result {
    int code = kDone;
    std::string message; // why it failed; empty when done
    std::string conName;
    std::string cnnName;
};

// Folder part (up to and including the last "/" or "\") and base name without `extension`
// (compared without regard to case) of a file name.
void splitName(const std::string& name, const char* extension, std::string& folder, std::string& base);

// GEN folder + GEN base + ".con".
std::string conFileName(const std::string& genName);
// Test mode: SENTHIK folder + base + ".cnn"; infrastructure mode: GEN folder + "infra.cnn".
std::string cnnFileName(const std::string& genName, const std::string& senthikName);

// A CON file read: its text, where the channel blocks begin and the TRST line, if any.
struct ConContent {
    std::string text;
    std::size_t bodyStart = 0;
    std::size_t trstAt = 0;    // line index of the TRST line (none: the line count)
    std::string trstLine;      // "TRST_FREE", "TRST_RESTRICTED" or empty
    bool badHeader = false;
};

// Reads a CON file: kDone, kConMissing or kConBad (message says why).
int readCon(const std::string& conName, ConContent& content, std::string& message);
// The channel blocks of a CON file, without its TRST line, with LF line ends.
std::string conBody(const ConContent& content);

// The syntax version of every CNN file the converter writes: the one that each reader of CNN files
// in the suite accepts (the SVF player and the IEEE 1532 engine take no other).
inline constexpr const char* kCnnSyntaxVersion = "1.2";

// The whole CNN file of a CON file, for the program and the library form alike: the header
// (SYNTAX_VERSION, DESIGN, REVISION, the CON file's TRST line when it has one), the comment line
// "! zembrel <record>" that says how the file was made (control characters shown as "?"), and the
// CON file's channel blocks.
std::string cnnText(const std::string& design, const std::string& revision, const ConContent& content,
                    const std::string& record);
// Writes a CNN file whole (a temporary beside it, renamed into place when complete: the platform's
// rule); false when it cannot be written (also when its folder has no write permission bits, or
// when the name holds a folder, a FIFO or another non-file).
bool writeCnn(const std::string& cnnName, const std::string& text);

// Reads the GEN file's DESIGN (and REVISION) and the CON file, and writes the CNN file. The CNN file
// is written under a temporary name and renamed when complete, so a failure leaves none behind.
Result convert(const Request& request);

// The program: reads the argument vector (argv[0] is the program name), converts, prints the reason
// of a failure unless -v2 is given, and gives the exit code.
int run(int argc, const char* const* argv);

} // namespace zembrel
