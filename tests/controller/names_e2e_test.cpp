// Test programs named as users name them (letters beyond ASCII, CJK letters, two blanks in a row,
// double quotes, "!") through every reader that takes a name out of a line of a record the suite
// writes: each reader's reports are those of the program of a plain name, the name aside.
//
// The readers, the columns of the table:
// - diagnosis: the INTER_DOT6 test of tests/data/dot6/acboard under the name, compiled by both
//   families (the BRC file names the GEN and SENTHIK files), run by controller_demo with an open
//   sender leg (it reads the BRC file's names for its checks), decoded (the error file's
//   SENTHIK_FILE line copies the BRC's) and diagnosed by brennik through its C entry, which
//   refuses an error file of another SENTHIK program: the DIA, HTML, DRC2 and IMSG reports.
// - programmer: an SVF program under the name, run twice by the programmer on a simulated board
//   whose device answers a wrong IDCODE (yostrel_64 -dsvf): the first run compiles (the compiler
//   stand-in writes the build record and the project file), the second reads the build record
//   back and finds the program up to date; the project-file library reads the project's SVF step,
//   and the report library (imbrel_64) takes the SVF file named by the error file's SVF_FILE line:
//   the programmer's output and the reports of all four types.
#include "e2e_support.h"

#include <brennik/brennikrecords.h>
#include <report/imbrel.h>

#include <qvplatform/process.h>

#include <QtCore/QString>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

using namespace x5;
namespace fs = std::filesystem;

namespace {

const std::string kTree = std::string(QV_SOURCE_DIR) + "/../../";
const std::string kBin = std::string(QV_BINARY_DIR) + "/bin/";
const char* const kPlain = "plainname";

// The program names of the table (UTF-8, as the file system spells them).
const char* const kNames[] = {
    "Pr\xC3\xBC" "fung",                 // ü
    "caf\xC3\xA9",                       // é
    "b\xC3\xB8lge",                      // ø
    "\xE8\xA9\xA6\xE9\xA8\x93",          // CJK letters
    "two  blanks",
    "say \"hi\"",
    "stop! go",                          // a comment sign in a line of records
    "\"Pr\xC3\xBC" "f\"  \xC3\xB8 \xE8\xA9\xA6", // all of them at once, quotes at both ends
};

// A reader's outputs by their names ("DIA QV5820", "report type 2", ...), the program's name in them
// replaced by @NAME@: the plain name's outputs are the standard every other name is held to.
using Outputs = std::map<std::string, std::string>;

std::string withoutName(std::string text, const std::string& name)
{
    // The HTML reports escape what they show; the DRC2 and IMSG files are 8-bit text (Latin-1),
    // where a letter beyond it is a "?": the name stands there in those forms.
    std::string escaped;
    for (const char c : name)
        escaped += c == '"' ? std::string("&quot;") : c == '&' ? std::string("&amp;") : std::string(1, c);
    const std::string latin1 = QString::fromStdString(name).toLatin1().toStdString();
    for (const std::string& form : {name, escaped, latin1})
        for (size_t at; (at = text.find(form)) != std::string::npos;)
            text.replace(at, form.size(), "@NAME@");
    return text;
}

struct Ran {
    int exit = -1;
    std::string output;
};

Ran runProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
               const std::vector<std::pair<std::string, std::string>>& environment = {})
{
    qvp::Process p;
    qvp::ProcessOptions options;
    options.workingDirectory = folder;
    options.mergeErrorIntoOutput = true;
    options.environment = environment;
    Ran ran;
    if (!p.start(program, arguments, options)) {
        ran.output = p.errorText();
        return ran;
    }
    ran.exit = p.wait();
    ran.output = p.output();
    return ran;
}

// An engine context whose messages (errors, warnings and notes) go into `messages`, a line each.
EngineContext collecting(std::string& messages)
{
    EngineContext context{};
    context.verbosity = 2;
    context.messageUserData = &messages;
    context.messageCallback = [](void* user, const EngineMessage* m) -> int {
        *static_cast<std::string*>(user) += std::string(m->text ? m->text : "") + "\n";
        return 0;
    };
    return context;
}

void copyAs(const std::string& from, const std::string& to)
{
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

class ProgramNames : public EndToEnd {
protected:
    void SetUp() override
    {
        EndToEnd::SetUp();
        work_ = path("Pr\xC3\xBC" "f  ordner");
        fs::create_directory(work_);
    }

    std::string at(const std::string& name) const { return work_ + "/" + name; }

public:
    // The diagnosis reader: compile, run, decode and diagnose the 1149.6 test under `name`.
    void diagnosis(const std::string& name, Outputs& out)
    {
        const std::string data = kTree + "tests/data/dot6/";
        for (const char* file : {"acpair.bsd", "acboard.board", "acboard.gen", "acboard.xref"})
            copyAs(data + file, at(file));
        copyAs(data + "acboard.senthik", at(name + ".senthik"));
        for (const char* compiler : {"quorvel5820", "quorvel58x2"}) {
            SCOPED_TRACE(compiler);
            const Ran compiled = runProgram(kBin + compiler, {"-h", "acboard.gen", name + ".senthik"}, work_);
            ASSERT_EQ(compiled.exit, 12) << compiled.output; // nets only driven or only sensed
            const Ran demo = runProgram(CONTROLLER_DEMO, {at("acboard.board"), at(name), "open U1.TX0P"}, work_);
            EXPECT_EQ(demo.exit, 1) << demo.output;
            out[std::string("controller_demo ") + compiler] = withoutName(demo.output, name);

            std::string messages;
            EngineContext context = collecting(messages);
            const std::string senthik = at(name + ".senthik"), err = at(name + ".err"), xref = at("acboard.xref"),
                              dia = at(name + ".dia"), html = at(name + ".html"), drc2 = at(name + ".drc2"),
                              imsg = at(name + ".imsg");
            BrennikDiagInfo info{};
            info.senthikFile = senthik.c_str();
            info.errFile = err.c_str();
            info.xrefFile = xref.c_str();
            info.diaFile = dia.c_str();
            info.htmlFile = html.c_str();
            info.drc2File = drc2.c_str();
            info.imsgPattern = imsg.c_str();
            info.outputMask = BrennikOutput_Dia | BrennikOutput_Html | BrennikOutput_Drc2 | BrennikOutput_Imsg;
            const int rc = Bsd2_TestDiagnosis(&context, &info);
            EXPECT_EQ(rc, 0) << messages;
            out[std::string("diagnosis ") + compiler] = std::to_string(rc) + "\n" + withoutName(messages, name);
            for (const auto& [kind, file] : {std::pair{"DIA", dia}, {"HTML", html}, {"DRC2", drc2}, {"IMSG", imsg}}) {
                EXPECT_TRUE(fs::exists(file)) << kind;
                out[std::string(kind) + " " + compiler] = withoutName(readText(file), name);
            }
        }
    }

    // The programmer reader: an SVF program under `name`, run twice, and the reports of its error file.
    void programmer(const std::string& name, Outputs& out)
    {
        copyAs(kTree + "programmer/tests/data/idcode.svf", at(name + ".svf"));
        const std::string log = at("tools.log");
        fs::remove(log);
        const std::vector<std::pair<std::string, std::string>> environment = {{"QV_PROGTOOL_LOG", log}};
        const std::string board = "-a" + kTree + "programmer/tests/data/one-fault.board";
        for (const char* pass : {"first run", "second run"}) {
            SCOPED_TRACE(pass);
            const Ran ran = runProgram(kBin + "yostrel_64", {"-h", "-iboardsim", board, "-dsvf", name}, work_, environment);
            EXPECT_EQ(ran.exit, 1) << ran.output; // the wrong IDCODE fails the run
            out[std::string("programmer ") + pass] = withoutName(ran.output, name);
        }
        // The compiler ran for the first run only: the second read the build record back whole.
        std::string tools;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("tool=", 0) == 0)
                tools += line.substr(5) + "\n";
        out["tools started"] = tools;
        EXPECT_EQ(tools, "lavrend_64\nimbrel_64\nimbrel_64\n");

        const std::string err = at("error.err");
        out["error file"] = withoutName(readText(err), name);
        for (uint32_t type : {IMBREL_TYPE_XHTML, IMBREL_TYPE_TEXT_ESCAPES, IMBREL_TYPE_TEXT, IMBREL_TYPE_TEXT_USER}) {
            std::string messages;
            EngineContext context = collecting(messages);
            const std::string report = at(name + ".report");
            ImbrelInfo info{};
            info.flags = IMBREL_FLAG_FILE;
            info.errorFile = err.c_str();
            info.reportFile = report.c_str();
            info.outputType = type;
            info.highlightBegin = ">>";
            info.highlightEnd = "<<";
            fs::remove(report);
            const int rc = Imbrel_Execute(&context, &info);
            EXPECT_EQ(rc, 0) << messages;
            // The XHTML title holds the minute the report was made.
            const std::string text = std::regex_replace(readText(report), std::regex("dd: [0-9]{8} [0-9]{2}:[0-9]{2}"),
                                                        "dd: @DATE@");
            out["report type " + std::to_string(type)] =
                std::to_string(rc) + "\n" + withoutName(messages, name) + withoutName(text, name);
        }
    }

protected:
    std::string work_;
};

struct Reader {
    const char* name;
    void (ProgramNames::*run)(const std::string& name, Outputs& out);
};

void PrintTo(const Reader& reader, std::ostream* os)
{
    *os << reader.name;
}

class EveryReader : public ProgramNames, public ::testing::WithParamInterface<Reader> {};

TEST_P(EveryReader, ReportsOfEveryNameAreThoseOfAPlainName)
{
    Outputs plain;
    (this->*GetParam().run)(kPlain, plain);
    ASSERT_FALSE(HasFailure()) << "the plain name must pass first";
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        Outputs named;
        (this->*GetParam().run)(name, named);
        for (const auto& [what, text] : plain) {
            EXPECT_EQ(named[what], text) << what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ProgramNames, EveryReader,
                         ::testing::Values(Reader{"diagnosis", &ProgramNames::diagnosis},
                                           Reader{"programmer", &ProgramNames::programmer}),
                         [](const ::testing::TestParamInfo<Reader>& info) { return std::string(info.param.name); });

} // namespace
