// The connection-file conversion of the converter stand-in.
#include "zembrel/convert.h"

#include <qvplatform/fileidentity.h>
#include <qvplatform/writefile.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

namespace zembrel {
namespace {

bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool endsWithNoCase(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && equalNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// Reads a whole file. False when it cannot be opened or read.
bool readFile(const std::string& name, std::string& out)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return false;
    out = std::move(text).str();
    return true;
}

// Splits text into lines; CR LF and LF both end a line, the line ends are not kept.
std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out.push_back(line);
        start = next;
    }
    return out;
}

// Blank-separated words of a line (tabs count as blanks).
std::vector<std::string_view> words(std::string_view line, std::string_view separators = " \t")
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (true) {
        i = line.find_first_not_of(separators, i);
        if (i == std::string_view::npos)
            break;
        std::size_t end = line.find_first_of(separators, i);
        if (end == std::string_view::npos)
            end = line.size();
        out.push_back(line.substr(i, end - i));
        i = end;
    }
    return out;
}

bool isBlankOrComment(std::string_view line)
{
    const std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string_view::npos)
        return true;
    return line[i] == '!' || line.substr(i, 2) == "//";
}

// DESIGN and REVISION of a GEN file: the word after each keyword ("=" and ";" separate words too,
// "!" starts a comment to the end of the line).
bool readGenHeader(const std::string& text, std::string& design, std::string& revision)
{
    bool wantDesign = false;
    bool wantRevision = false;
    for (std::string_view line : lines(text)) {
        if (const std::size_t bang = line.find('!'); bang != std::string_view::npos)
            line = line.substr(0, bang);
        for (std::string_view word : words(line, " \t=;")) {
            if (wantDesign) {
                design = word;
                wantDesign = false;
            } else if (wantRevision) {
                revision = word;
                wantRevision = false;
            } else if (equalNoCase(word, "DESIGN") && design.empty())
                wantDesign = true;
            else if (equalNoCase(word, "REVISION") && revision.empty())
                wantRevision = true;
            else if (equalNoCase(word, "CHANNEL_DEF"))
                return !design.empty(); // the header is over
        }
    }
    return !design.empty();
}

// A recorded argument: control characters would break the comment line, so they become "?".
std::string printable(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return out;
}

bool fileExists(const std::string& name)
{
    struct stat st;
    return ::stat(name.c_str(), &st) == 0;
}

Result fail(Result result, int code, std::string message)
{
    result.code = code;
    result.message = std::move(message);
    return result;
}

} // namespace

void splitName(const std::string& name, const char* extension, std::string& folder, std::string& base)
{
    std::string stem = name;
    if (endsWithNoCase(stem, extension))
        stem.resize(stem.size() - std::strlen(extension));
    const std::size_t cut = stem.find_last_of("\\/");
    folder = cut == std::string::npos ? std::string() : stem.substr(0, cut + 1);
    base = cut == std::string::npos ? stem : stem.substr(cut + 1);
}

std::string conFileName(const std::string& genName)
{
    std::string folder, base;
    splitName(genName, ".gen", folder, base);
    return folder + base + ".con";
}

std::string cnnFileName(const std::string& genName, const std::string& senthikName)
{
    std::string folder, base;
    if (senthikName.empty()) {
        splitName(genName, ".gen", folder, base);
        return folder + "infra.cnn";
    }
    splitName(senthikName, ".senthik", folder, base);
    return folder + base + ".cnn";
}

int readCon(const std::string& conName, ConContent& content, std::string& message)
{
    if (!fileExists(conName)) {
        message = "CON file \"" + conName + "\" not found";
        return kConMissing;
    }
    if (!readFile(conName, content.text)) {
        message = "cannot read CON file \"" + conName + "\"";
        return kConBad;
    }
    const std::vector<std::string_view> conLines = lines(content.text);
    std::size_t i = 0;
    while (i < conLines.size() && isBlankOrComment(conLines[i]))
        ++i;
    const auto header = i < conLines.size() ? words(conLines[i]) : std::vector<std::string_view>{};
    if (header.size() != 2 || !equalNoCase(header[0], "CON_SYNTAX_VERSION") || header[1] != "1.0") {
        message = "CON file \"" + conName + "\" does not begin with CON_SYNTAX_VERSION 1.0";
        content.badHeader = true;
        return kConBad;
    }
    content.bodyStart = i + 1;
    content.trstAt = conLines.size();
    // The first line with content after the header may say whether the TRST test is possible.
    for (std::size_t j = content.bodyStart; j < conLines.size(); ++j) {
        if (isBlankOrComment(conLines[j]))
            continue;
        const auto w = words(conLines[j]);
        if (w.size() == 1 && (equalNoCase(w[0], "TRST_FREE") || equalNoCase(w[0], "TRST_RESTRICTED"))) {
            content.trstLine = equalNoCase(w[0], "TRST_FREE") ? "TRST_FREE" : "TRST_RESTRICTED";
            content.trstAt = j;
        }
        break;
    }
    return kDone;
}

std::string conBody(const ConContent& content)
{
    std::string body;
    const std::vector<std::string_view> conLines = lines(content.text);
    for (std::size_t j = content.bodyStart; j < conLines.size(); ++j) {
        if (j == content.trstAt)
            continue;
        body.append(conLines[j]);
        body += '\n';
    }
    return body;
}

std::string cnnText(const std::string& design, const std::string& revision, const ConContent& content,
                    const std::string& record)
{
    std::string cnn;
    cnn.reserve(content.text.size() + record.size() + 128);
    cnn += std::string("SYNTAX_VERSION ") + kCnnSyntaxVersion + "\n";
    cnn += "DESIGN " + design + "\n";
    cnn += "REVISION " + (revision.empty() ? std::string("1.0") : revision) + "\n";
    if (!content.trstLine.empty())
        cnn += content.trstLine + "\n";
    // Control characters in the record (a name given by the caller) would end the comment line.
    cnn += "! zembrel " + printable(record) + "\n";
    cnn += conBody(content);
    return cnn;
}

bool writeCnn(const std::string& cnnName, const std::string& text)
{
    // A folder without write permission bits is not written into, whoever runs the converter.
    std::string folder, base;
    splitName(cnnName, "", folder, base);
    struct stat st{};
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
    // What stands under the name and is no regular file (a folder, a FIFO, a device) stays as it is.
    if (::stat(cnnName.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return false;
    // Written whole by the platform's temporary rule (a temporary beside it, renamed; a link stays
    // a link), so that no half-written CNN file is ever left, two runs at once never write into one
    // file, and what a killed run left is removed by the next one.
    return qvp::writeFileWhole(cnnName, text);
}

Result convert(const Request& request)
{
    Result result;
    result.conName = conFileName(request.genName);
    result.cnnName = cnnFileName(request.genName, request.senthikName);

    // Before anything is read or written: no input is a FIFO or a device (its open would wait for
    // a writer, or read nothing), and the CNN file is none of the files the run is given.
    for (const std::string* input : {static_cast<const std::string*>(&request.genName), static_cast<const std::string*>(&result.conName)})
        if (qvp::inputRefusal(*input) == "not a regular file")
            return fail(result, input == &request.genName ? kGenBad : kConBad,
                        "cannot read " + std::string(input == &request.genName ? "GEN" : "CON") + " file \"" + *input +
                            "\": not a regular file");
    qvp::RunFiles files;
    files.input(request.genName).input(result.conName).input(request.senthikName).output(result.cnnName);
    if (const std::string clash = files.clash(); !clash.empty())
        return fail(result, kBadArguments, clash);

    std::string gen;
    std::string design, revision;
    if (!readFile(request.genName, gen))
        return fail(result, kGenBad, "cannot read GEN file \"" + request.genName + "\"");
    if (!readGenHeader(gen, design, revision))
        return fail(result, kGenBad, "no DESIGN in GEN file \"" + request.genName + "\"");

    ConContent content;
    const int conCode = readCon(result.conName, content, result.message);
    if (conCode != kDone)
        return fail(result, conCode, result.message);
    // The arguments as received, each inside "<" and ">".
    std::string record;
    for (const std::string& option : request.options)
        record += "<" + option + "> ";
    record += "<" + request.genName + ">";
    if (!request.senthikName.empty())
        record += " <" + request.senthikName + ">";
    const std::string cnn = cnnText(design, revision, content, record);

    if (!writeCnn(result.cnnName, cnn))
        return fail(result, kCnnNotWritable, "cannot write CNN file \"" + result.cnnName + "\"");
    return result;
}

int run(int argc, const char* const* argv)
{
    Request request;
    std::vector<std::string> files;
    bool badOption = false;
    std::string bad;
    if (argc == 2 && argv[1] && std::string(argv[1]) == "--help") {
        std::printf(" ZEMBREL: usage: zembrel [options] <gen_file> [<senthik_file>]\n"
                    "Converts the CON file beside the GEN file (GEN folder + GEN base + .con) into the CNN file\n"
                    "the compilers read: GEN folder + infra.cnn with one file name, SENTHIK folder + SENTHIK\n"
                    "base + .cnn with two.\n"
                    "Exit code: 0 done, 2 a usage error, 3 no CON file, 4 the CNN file cannot be written,\n"
                    "5 a CON file that cannot be read or has no CON_SYNTAX_VERSION 1.0 line, 6 a GEN file that\n"
                    "cannot be read or names no DESIGN.\n");
        return kDone;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        if (!files.empty() || arg.empty() || arg[0] != '-') {
            files.push_back(arg);
            continue;
        }
        request.options.push_back(arg);
        if (arg == "-v2")
            request.quiet = true;
        else if (arg == "-h" || arg == "-Xu" || arg == "-v1" || arg == "-nm" || arg == "-np" || arg == "-start=TLR" ||
                 arg == "-end=TLR" || arg == "-driveonly")
            continue;
        else if (arg.size() > 2 && arg.compare(0, 2, "-t") == 0 &&
                 arg.find_first_not_of("0123456789", 2) == std::string::npos)
            continue; // -t<n>: tester TAPs available
        else if (!badOption) {
            badOption = true;
            bad = arg;
        }
    }
    if (badOption || files.empty() || files.size() > 2) {
        if (!request.quiet)
            std::printf(" ZEMBREL: %s\n", badOption ? ("illegal option " + printable(bad)).c_str()
                                                     : "usage: zembrel [options] <gen_file> [<senthik_file>]");
        return kBadArguments;
    }
    request.genName = files[0];
    if (files.size() == 2)
        request.senthikName = files[1];
    const Result result = convert(request);
    if (result.code != kDone && !request.quiet)
        std::printf(" ZEMBREL: %s\n", printable(result.message).c_str());
    std::fflush(stdout);
    return result.code;
}

} // namespace zembrel
