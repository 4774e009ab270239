// Test fixture of the SVF report generator: an engine context that keeps every message (with the
// busy word at the time), a poll callback, temporary files, the report read back, XHTML checked by
// xmllint and golden reports compared with the version stamp and the date masked.
#pragma once

#include <enginecontext.h>
#include <report/imbrel.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace reporttest {

inline const std::string kData = std::string(QV_SOURCE_DIR) + "/data/";

struct Message {
    int kind, level, number, value, busy;
    std::string text;
};

inline std::string readFile(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

// The version stamp of the library ("1.2.0.0 - YYYYMMDD Linux64/tag").
inline std::string versionStamp()
{
    char buffer[256];
    const std::string text = imbrel_LibVersion(buffer, sizeof buffer);
    return text.substr(text.find(' ') + 1);
}

// A report with its version stamp and the XHTML title's date masked.
inline std::string masked(std::string text)
{
    const std::string stamp = versionStamp();
    for (size_t at; (at = text.find(stamp)) != std::string::npos;)
        text.replace(at, stamp.size(), "@VERSION@");
    return std::regex_replace(text, std::regex("dd: [0-9]{8} [0-9]{2}:[0-9]{2}</title>"), "dd: @DATE@</title>");
}

// Runs xmllint --noout --valid --nonet on the file; "" when it validates, else its diagnostics.
inline std::string xhtmlProblems(const std::string &file)
{
    const std::string log = file + ".xmllint";
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        execlp("xmllint", "xmllint", "--noout", "--valid", "--nonet", file.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const int rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::string out = readFile(log);
    std::filesystem::remove(log);
    if (rc == 127)
        return "xmllint is missing (scripts/setup installs libxml2-utils)";
    return rc == 0 && out.empty() ? std::string() : "xmllint " + std::to_string(rc) + ": " + out;
}

// An error file of the SVF player's form (syntax 1.3) naming the SVF file, with its entries.
inline std::string errorFile(const std::string &svf, const char *status, long errors, const std::string &entries)
{
    char count[64];
    std::snprintf(count, sizeof count, "%-32ld", errors);
    return "SYNTAX_VERSION   1.3\nDESIGN           svf\nTEST             SVF\n\nINPUT_FILES\n    SVF_FILE    \"" +
           svf + "\"\nEND_INPUT_FILES\n\nSTATUS    " + status + "\n\nERRORS    " + count + "\n" + entries +
           "END_ERRORS\n";
}

// A 1.3 entry of failing bits (the player's rows of ten).
inline std::string entry(long line, const std::vector<unsigned> &bits, const char *what = "TAP1")
{
    std::string s = std::string(what) + "\nSVF_LINE " + std::to_string(line) + "\n\n";
    char b[16];
    for (size_t i = 0; i < bits.size(); ++i) {
        std::snprintf(b, sizeof b, (i % 10 == 9) ? "%9u\n" : "%9u ", bits[i]);
        s += b;
    }
    if (bits.size() % 10)
        s += "\n";
    return s;
}


class ReportTest : public ::testing::Test {
public:
    EngineContext ctx{};
    std::vector<Message> messages;
    std::function<void(const Message &)> onMessage;
    std::function<int32_t()> onPoll;
    std::string dir;

    void SetUp() override
    {
        char tmpl[] = "/tmp/imbreltest.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ctx.messageCallback = &ReportTest::message;
        ctx.messageUserData = this;
        ctx.pollCallback = &ReportTest::poll;
        ctx.pollUserData = this;
        ctx.verbosity = 3;
    }

    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    static int message(void *self, const EngineMessage *m)
    {
        auto *t = static_cast<ReportTest *>(self);
        Message copy{m->kind, m->level, m->number, m->value, t->ctx.busy, m->text ? m->text : ""};
        t->messages.push_back(copy);
        if (t->onMessage)
            t->onMessage(copy);
        return 0;
    }

    static int32_t poll(void *self)
    {
        auto *t = static_cast<ReportTest *>(self);
        return t->onPoll ? t->onPoll() : 0;
    }

    std::string path(const std::string &name) const { return dir + "/" + name; }

    std::string write(const std::string &name, const std::string &content) const
    {
        std::ofstream(path(name), std::ios::binary) << content;
        return path(name);
    }

    std::vector<std::string> texts(int kind) const
    {
        std::vector<std::string> v;
        for (const Message &m : messages)
            if (m.kind == kind)
                v.push_back(m.text);
        return v;
    }

    // An option record that writes the report of the error file to `report`.
    ImbrelInfo info(const std::string &errorFile, const std::string &report, uint32_t type = IMBREL_TYPE_TEXT,
                    uint32_t flags = IMBREL_FLAG_FILE)
    {
        errName = errorFile;
        reportName = report;
        ImbrelInfo i{};
        i.flags = flags;
        i.outputType = type;
        i.errorFile = errName.c_str();
        i.reportFile = reportName.c_str();
        i.highlightBegin = "<<";
        i.highlightEnd = ">>";
        return i;
    }

    int run(ImbrelInfo &i)
    {
        ctx.result = -1;
        ctx.busy = -1;
        return Imbrel_Execute(&ctx, &i);
    }

    std::string errName, reportName;
};

} // namespace reporttest
