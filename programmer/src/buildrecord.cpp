// The build record "<program>.bmk" and the decision whether a program must be compiled again.
#include "yostrel.h"

#include "jundar/jundar.h"

#include <qvplatform/paths.h>
#include <qvplatform/recordname.h>

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace yostrel {

namespace {

// Longest line accepted, counted without its line end. The error text names kMaxLine + 1, that is
// 1024.
constexpr size_t kMaxLine = 1023;
constexpr int kMaxFiles = 280;
// Bounds the joined option text of a record, including the blank stored in front of every option.
constexpr size_t kMaxOptions = 300;

// False for an empty path or a failed stat, and time then keeps its old value. Callers must test
// the result before they use time.
bool fileTime(const std::string &path, struct timespec &time)
{
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return false;
    time = st.st_mtim;
    return true;
}

// Strictly newer: equal times give false, so a program with the same time stamp as its input
// counts as up to date. Nanoseconds decide only when the seconds are equal.
bool newer(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// The folder part of a stored path, up to and including its last "\" or "/".
std::string folderPart(const std::string &path)
{
    // Both separators are searched because a stored path may use either. "w\sub/a.x" gives
    // "w\sub/", and a bare name gives an empty string.
    const size_t p = path.find_last_of("/\\");
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

// The counterpart of folderPart: the two results joined give the stored path again.
std::string withoutFolder(const std::string &path)
{
    const size_t p = path.find_last_of("/\\");
    return p == std::string::npos ? path : path.substr(p + 1);
}

// The name with the extension of its base name removed.
std::string withoutExtension(const std::string &path)
{
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    // A dot before the last separator belongs to a folder name. "a.b/c" therefore stays whole,
    // while "a.b/c.gen" becomes "a.b/c".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}

// Runs of blanks count as one separator, so no empty item is produced. readBuildRecord puts a
// blank before each option, and that leading blank is skipped here as well.
std::vector<std::string> splitBlanks(const std::string &text)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        const size_t j = text.find(' ', i);
        // After trailing blanks i stands at the end of the text, and this test keeps an empty last
        // item out of the list.
        if (i < text.size())
            out.push_back(text.substr(i, j == std::string::npos ? std::string::npos : j - i));
        i = j == std::string::npos ? text.size() : j;
    }
    return out;
}

} // namespace

// Returns 1 with a line in buffer_, 0 at the end of the file and -1 for a line that is too long.
// An empty line also returns 1, so callers must not take an empty buffer_ for the end.
int Tokenizer::readLine()
{
    buffer_.clear();
    pos_ = 0;
    if (eof_)
        return 0;
    int c = EOF;
    bool any = false;
    bool tooLong = false;
    while ((c = std::fgetc(file_)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        // The surplus of a long line is read but not stored, which bounds the buffer at kMaxLine +
        // 2 characters whatever the file holds.
        if (buffer_.size() <= kMaxLine + 1) // room for a '\r' before the line end
            buffer_ += static_cast<char>(c);
        else
            tooLong = true;
    }
    // A last line without line end is still delivered, because any is true by then. The call after
    // it returns 0 through eof_.
    if (c == EOF)
        eof_ = true;
    if (!any)
        return 0;
    // Counted before the length check, so that an error message names the line that is too long.
    ++line_;
    if (!buffer_.empty() && buffer_.back() == '\r' && !tooLong)
        buffer_.pop_back();
    if (tooLong || buffer_.size() > kMaxLine) {
        buffer_.clear();
        // Setting eof_ makes this final: later calls return 0 instead of going on behind the
        // rejected line.
        eof_ = true;
        return -1;
    }
    return 1;
}

// For keywords and options: a quoted token ends at the next quote character. nextName leaves the
// search for the closing quote to qvp::closingQuote.
int Tokenizer::nextToken(std::string &out)
{
    return next(out, false);
}

int Tokenizer::nextName(std::string &out)
{
    return next(out, true);
}

// Returns 0 with a token and 1 after a line that is too long. The end of the file is an empty
// token with result 0, so callers have to check for an empty string where they need a value.
int Tokenizer::next(std::string &out, bool name)
{
    out.clear();
    // A semicolon split off the previous token goes out first, before any more text is read.
    if (!pendingSemicolon_.empty()) {
        out.swap(pendingSemicolon_);
        return 0;
    }
    while (true) {
        if (pos_ >= buffer_.size()) {
            const int r = readLine();
            if (r < 0)
                return 1; // a line too long ends reading
            if (r == 0)
                return 0; // the end of the file: ""
            continue;
        }
        const char c = buffer_[pos_];
        if (c == ' ' || c == '\t') {
            ++pos_;
            continue;
        }
        if (c == '!') {
            // "!" at the start of a token makes the rest of the line a comment, but after "!//"
            // the rest is read as ordinary tokens. Inside a token "!" is a plain character.
            if (buffer_.compare(pos_, 3, "!//") == 0)
                pos_ += 3;
            else
                pos_ = buffer_.size();
            continue;
        }
        if (c == '"') {
            // Without a closing quote the token runs to the end of the line. Quoted text returns
            // before the semicolon split below, so "a;" in quotes keeps its semicolon.
            const size_t end = name ? qvp::closingQuote(buffer_, pos_) : buffer_.find('"', pos_ + 1);
            out = buffer_.substr(pos_ + 1, end == std::string::npos ? std::string::npos : end - pos_ - 1);
            pos_ = end == std::string::npos ? buffer_.size() : end + 1;
            return 0;
        }
        size_t end = pos_;
        while (end < buffer_.size() && buffer_[end] != ' ' && buffer_[end] != '\t')
            ++end;
        out = buffer_.substr(pos_, end - pos_);
        pos_ = end;
        // "-c;" is delivered as "-c" and then ";". The size test lets a lone ";" through as a
        // token of its own, otherwise an empty token would look like the end of the file.
        if (out.size() > 1 && out.back() == ';') {
            out.pop_back();
            pendingSemicolon_ = ";";
        }
        return 0;
    }
}

// Returns 0 only for a record read through to a valid end. A missing file gives 1 without a
// message, while a malformed one prints the line at fault.
int readBuildRecord(const std::string &program, BuildRecord &record)
{
    record = BuildRecord();
    const std::string path = program + ".bmk";
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return 1;
    Tokenizer t(f);
    std::string token;
    // Stays 1 until the record proves complete. Each break out of the do block below leads to the
    // common fclose.
    int rc = 1;
    // Values are names: a quoted one is read whole (Tokenizer::nextName).
    auto next = [&](bool name = false) {
        if ((name ? t.nextName(token) : t.nextToken(token)) != 0) {
            printMessagef(Kind_Error, 0, " Error line %d: maximum line length of %d exceeded", t.lineNumber(),
                          static_cast<int>(kMaxLine + 1));
            return false;
        }
        return true;
    };
    auto expect = [&](const char *keyword) {
        if (!next())
            return false;
        if (token != keyword) {
            printMessagef(Kind_Error, 0, " Error line %d: keyword %s expected", t.lineNumber(), keyword);
            return false;
        }
        return true;
    };
    do {
        // The values of SYNTAX_VERSION and DESIGN are read over without a check. The last next()
        // already fetches the keyword after them, either REVISION or TEST.
        if (!expect("SYNTAX_VERSION") || !next() || !expect("DESIGN") || !next(true) || !next())
            break;
        if (token == "REVISION") {
            if (!next(true) || !next())
                break;
        }
        if (token != "TEST") {
            printMessagef(Kind_Error, 0, " Error line %d: keyword TEST expected", t.lineNumber());
            break;
        }
        if (!next(true) || !expect("INPUT_FILES"))
            break;
        bool ok = true;
        while (true) {
            if (!next()) {
                ok = false;
                break;
            }
            if (token == "END_INPUT_FILES")
                break;
            // Copied because the next call overwrites token with the value of the pair.
            const std::string key = token;
            if (key.empty() || !next(true)) {
                ok = false;
                if (key.empty())
                    printMessagef(Kind_Error, 0, " Error line %d: keyword END_INPUT_FILES expected", t.lineNumber());
                break;
            }
            if (token.empty()) {
                printMessagef(Kind_Error, 0, " Error line %d: keyword END_INPUT_FILES expected", t.lineNumber());
                ok = false;
                break;
            }
            // Tested before the entry is added, so 280 entries fit and entry 281 fails.
            if (static_cast<int>(record.files.size()) >= kMaxFiles) {
                printMessagef(Kind_Error, 0, " Error line %d: max number of files %d exceeded", t.lineNumber(), kMaxFiles);
                ok = false;
                break;
            }
            // The pair is kept for every key, also for those picked out below, because
            // checkInputFiles compares the times of the whole list.
            record.files.emplace_back(key, token);
            if (key == "GEN_FILE") {
                record.genFile = token;
            } else if (key == "YOSTREL_FILE") {
                record.yostrelFile = token;
            } else if (key == "USR_FILE_1") {
                std::string usr = token;
                if (endsWithNoCase(usr, ".yostrel"))
                    usr.resize(usr.size() - 8);
                record.hasUsrFile1 = true;
                record.usrFile1 = token;
                // The folder is that of the YOSTREL_FILE read so far, so that entry has to come
                // first. With "w/a.x" and then "src/b.yostrel" the result is "w/b".
                record.projectFile = folderPart(record.yostrelFile) + withoutFolder(usr);
            }
        }
        if (!ok)
            break;
        if (!next())
            break;
        // The OPTIONS part may be absent: the record is then valid and has no options.
        if (token != "OPTIONS") {
            rc = 0;
            break;
        }
        while (true) {
            if (t.nextToken(token) != 0 || token.empty()) {
                printMessagef(Kind_Error, 0, "Error_line %d: semicolon expected at end of OPTIONS list", t.lineNumber());
                break;
            }
            if (token == ";") {
                rc = 0;
                break;
            }
            // The 1 stands for the blank added below; a total of exactly 300 characters is still
            // accepted.
            if (record.options.size() + 1 + token.size() > kMaxOptions) {
                printMessagef(Kind_Error, 0, "Error_line %d: max options space %d exceeded", t.lineNumber(),
                              static_cast<int>(kMaxOptions));
                break;
            }
            record.options += " " + token;
        }
    } while (false);
    std::fclose(f);
    // A list cut off by an error must not be compared as if it were complete. The files read so
    // far stay in the record.
    if (rc != 0)
        record.options.clear();
    return rc;
}

// The Jundar getters need a header to be read first, as checkInputFiles does with
// Jundar_ReadHeader. Returns 1 as soon as one setting differs from the options.
int patNeedsRecompile(const Options &o, const char *connectionFile, const struct timespec &patternTime)
{
    const char *recorded = Jundar_GetConPath();
    if (!recorded)
        return 1;
    const bool none = std::strcmp(recorded, "NONE") == 0;
    // Only whether a connection file is used gets compared, not its name. The time checked further
    // down is that of the recorded path.
    if (connectionFile && none)
        return 1;
    if (!connectionFile && !none)
        return 1;
    if (connectionFile) {
        struct timespec conTime;
        if (!fileTime(recorded, conTime) || newer(conTime, patternTime))
            return 1;
    }
    // Only the value 1 (TLR) is told apart; 2 and other values count as the same state. The end
    // state is compared in the same way.
    if ((Jundar_GetStartState() == 1) != (o.startState == 1))
        return 1;
    if ((Jundar_GetEndState() == 1) != (o.endState == 1))
        return 1;
    return (Jundar_GetTrstMsbX() != 0) != o.trstMsbX ? 1 : 0;
}

// Returns 0 when the program is up to date, and 1 both for a needed compilation and for an error.
// An empty extension is filled in with the kind of program found; a given one is used as it is.
int checkInputFiles(RecompileContext &rc, const std::string &gen, const std::string &program, bool useConnections,
                    bool infrastructure, std::string &extension)
{
    const Options &o = *rc.options;
    std::string genPath = gen;
    if (!qvp::isAbsolutePath(genPath)) {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) {
            printMessagef(Kind_Error, 0, "Gen file spec error %s", gen.c_str());
            return 1;
        }
        genPath = std::string(cwd) + "/" + genPath;
    }
    if (genPath.size() > 260) {
        printMessagef(Kind_Error, 0, "Gen file spec error %s", gen.c_str());
        return 1;
    }
    if (!endsWithNoCase(genPath, ".gen"))
        genPath += ".gen";
    // The name is sure to end in ".gen" in some letter case here, so cutting four characters is
    // valid: "x.GEN" gives "x.con".
    const std::string connectionFile = genPath.substr(0, genPath.size() - 4) + ".con";

    if (infrastructure) {
        const std::string pattern = qvp::joinPath(qvp::folderOf(genPath), "infra.pat");
        // Set before the checks, so the caller has the name even when the result is 1.
        rc.programFile = pattern;
        struct timespec patTime, genTime;
        if (!fileTime(pattern, patTime) || !fileTime(genPath, genTime) || newer(genTime, patTime))
            return 1;
        EngineContext ctx{};
        ctx.messageCallback = messageCallback;
        ctx.verbosity = o.verbosity;
        if (Jundar_ReadHeader(pattern.c_str(), &ctx) != 0)
            return 1;
        return patNeedsRecompile(o, useConnections ? connectionFile.c_str() : nullptr, patTime);
    }

    if (readBuildRecord(program, rc.record) != 0)
        return 1;
    const std::string projectFile = withoutExtension(rc.record.projectFile) + ".jpf";
    struct timespec programTime;
    std::string file;
    if (extension.empty()) {
        // The ".pat" file wins if both exist; the project file is tried only when there is no
        // pattern file.
        if (fileTime(program + ".pat", programTime)) {
            extension = ".pat";
        } else if (!rc.record.projectFile.empty() && fileTime(projectFile, programTime)) {
            extension = ".jpf";
        } else {
            extension.clear();
            return 1;
        }
    }
    file = extension == ".pat" ? program + ".pat" : projectFile;
    // If the file is not at its recorded place, its bare name is tried in the current directory.
    if (!fileTime(file, programTime)) {
        file = withoutFolder(file);
        if (!fileTime(file, programTime))
            return 1;
    }
    rc.programFile = file;

    for (const auto &[key, value] : rc.record.files) {
        if (key == "CON_FILE") {
            const bool none = value == "NONE";
            // Equal values mean a conflict: either no file is recorded and connections are wanted,
            // or one is recorded and they are not.
            if (none == useConnections)
                return 1;
        }
        if (value == "NONE")
            continue;
        struct timespec t;
        // An input that is gone forces a compilation, just like one newer than the program.
        if (!fileTime(value, t) || newer(t, programTime))
            return 1;
    }
    return 0;
}

// In -p options the letters p and w mean the same action, as in parsePActions, so "-ppv" equals
// "-pwv". The order still counts: "-pvw" differs from "-pwv".
int optionsEqual(const std::string &a, const std::string &b)
{
    if (a.compare(0, 2, "-p") == 0 && b.compare(0, 2, "-p") == 0) {
        if (a.size() != b.size())
            return 0;
        for (size_t i = 2; i < a.size(); ++i) {
            const char x = a[i] == 'p' ? 'w' : a[i];
            const char y = b[i] == 'p' ? 'w' : b[i];
            if (x != y)
                return 0;
        }
        return 1;
    }
    return a == b ? 1 : 0;
}

// Compares both ways, so an option added and an option dropped each give 1. Order and repetition
// do not matter, since only presence is tested.
int optionsChanged(const std::vector<std::string> &recorded, const std::string &recordOptions, int family)
{
    const std::vector<std::string> tokens = splitBlanks(recordOptions);
    for (const std::string &option : recorded) {
        // These options may be new on one side without causing a compilation. The exemption holds
        // for the list in recorded only; the second loop has none.
        if (option.compare(0, 2, "-h") == 0 || option.compare(0, 2, "-v") == 0 || option.compare(0, 2, "-X") == 0 ||
            option.compare(0, 2, "-l") == 0)
            continue;
        if (family != 11 && (option == "-Reset" || option == "-RBlock"))
            continue;
        bool found = false;
        for (const std::string &t : tokens)
            if (optionsEqual(option, t)) {
                found = true;
                break;
            }
        if (!found)
            return 1;
    }
    for (const std::string &t : tokens) {
        bool found = false;
        for (const std::string &option : recorded)
            if (optionsEqual(option, t)) {
                found = true;
                break;
            }
        if (!found)
            return 1;
    }
    return 0;
}

} // namespace yostrel
