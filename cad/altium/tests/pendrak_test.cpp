// The export's core against the host stand-in: the messages-panel entries, the project base, Generate's
// options and failures, and the project reader's checks and sheet walk.
#include "pendrak.h"
#include "xnftest.h"

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace Pendrak;
using xnftest::ReadText;
using xnftest::TempDir;

namespace {

#ifdef PENDRAK_OLD
#define SUITE(name) Old##name
const std::string kSheetA = "7";
const std::string kPrefix = "Source = pendrak_old || Class = ";
#else
#define SUITE(name) name
const std::string kSheetA = "07";
const std::string kPrefix = "Source = pendrak || Class = ";
#endif

const std::string kData = QV_SOURCE_DIR "/data/";

// Loads the host's workspace manager library (as the host program does) and makes the workspace of
// an XML description current.
Dxp::ObjectPtr Host(const std::string &xmlPath)
{
    EXPECT_NE(dlopen(QV_BINARY_DIR "/lib/libWorkspaceManager.so", RTLD_NOW | RTLD_GLOBAL), nullptr);
    std::string error;
    Dxp::ObjectPtr workspace = Dxp::LoadWorkspace(xmlPath, error);
    EXPECT_TRUE(workspace) << error;
    Dxp::SetCurrentWorkspace(workspace);
    return workspace;
}

std::string WriteFile(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string ProjectXml(const std::string &projectAttributes, const std::string &contents)
{
    return "<workspace><project " + projectAttributes + ">" + contents + "</project></workspace>";
}

const std::string kOneSheet =
    R"(<document handle="7" kind="SCH" path="/p/A.SchDoc" fileName="A.SchDoc" name="A"><object kind="19" id="W1"/></document>)";

std::vector<std::string> Panel(const Dxp::ObjectPtr &workspace)
{
    std::vector<std::string> texts;
    for (const auto &entry : Dxp::PanelEntries(*workspace->Get("MessageManager").obj))
        texts.push_back(entry.parameter);
    return texts;
}

bool PanelHas(const Dxp::ObjectPtr &workspace, const std::string &text)
{
    for (const auto &entry : Panel(workspace))
        if (entry.find(text) != std::string::npos)
            return true;
    return false;
}

GenerateOptions Options(const std::string &projectPath)
{
    GenerateOptions options;
    options.projectPath = Dxp::Utf16(projectPath);
    return options;
}

// Runs Generate on a project description in a private folder; the project file is <dir>/My.PrjPcb.
struct ExportRun {
    TempDir dir;
    Dxp::ObjectPtr workspace;
    ReportFields fields;

    ExportRun(const std::string &xml, GenerateOptions options = {}, bool asFile = false)
    {
        const std::string path = asFile ? xml : WriteFile(dir.file("host.xml"), xml);
        workspace = Host(path);
        if (options.projectPath.empty())
            options.projectPath = Dxp::Utf16(dir.file("My.PrjPcb"));
        Generate(options, fields);
    }
    bool Has(const std::string &text) const { return PanelHas(workspace, text); }
};

} // namespace

TEST(SUITE(PendrakSink), EachKindGivesItsTagAndImage)
{
    auto manager = Dxp::MakeMessageManager();
    struct Case {
        int kind, fatal;
        std::string expected;
    };
    const Case cases[] = {
        {0, 1, "[Fatal] || ImageIndex = 9 || Text = t"},   {0, 0, "[Error] || ImageIndex = 8 || Text = t"},
        {1, 0, "[Warning]|| ImageIndex = 7 || Text = t"},  {2, 0, "[Report]|| ImageIndex = 6 || Text = t"},
        {3, 0, "[Progress]|| ImageIndex = 6 || Text = t"}, {4, 1, "[Status]|| ImageIndex = 6 || Text = t"},
        {7, 0, "[Unknown]|| ImageIndex = 110 || Text = t"},
    };
    for (const Case &c : cases) {
        Xnf::LogMessage message{c.kind, c.fatal, nullptr, "t", nullptr};
        PanelSink(manager.get(), &message);
    }
    Xnf::LogMessage empty{2, 0, nullptr, nullptr, nullptr};
    PanelSink(manager.get(), &empty);
    const auto entries = Dxp::PanelEntries(*manager);
    ASSERT_EQ(entries.size(), std::size(cases));
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].parameter, kPrefix + cases[i].expected);
        EXPECT_EQ(entries[i].detail, "");
    }
    // Every message is framed by the opening and closing calls.
    ASSERT_EQ(manager->Calls().size(), 3 * std::size(cases));
    EXPECT_EQ(manager->Calls()[0].name, "BeginUpdate");
    EXPECT_EQ(manager->Calls()[2].name, "EndUpdate");
}

TEST(SUITE(PendrakSink), LongAndNonAsciiMessagesArriveWhole)
{
    auto manager = Dxp::MakeMessageManager();
    const std::string long3000(3000, 'x');
    const std::string ohm = "Widerstand 10 \xce\xa9";
    for (const std::string &text : {long3000, ohm}) {
        Xnf::LogMessage message{1, 0, nullptr, text.c_str(), nullptr};
        PanelSink(manager.get(), &message);
    }
    const auto entries = Dxp::PanelEntries(*manager);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].parameter, kPrefix + "[Warning]|| ImageIndex = 7 || Text = " + long3000);
    EXPECT_EQ(entries[1].parameter, kPrefix + "[Warning]|| ImageIndex = 7 || Text = " + ohm);
    // Without a message manager nothing is sent anywhere (and nothing fails).
    Xnf::LogMessage message{1, 0, nullptr, "t", nullptr};
    EXPECT_EQ(PanelSink(nullptr, &message), 0);
}

TEST(SUITE(PendrakPaths), ProjectBaseTakesFolderAndFirstToken)
{
    const std::pair<const char *, const char *> cases[] = {
        {"/a/b/My.Design.PrjPcb", "/a/b/My"},
        {"C:\\work\\Board.PrjPcb", "C:\\work\\Board"},
        {"My.PrjPcb", "My"},
        {"/a/..hidden.PrjPcb", "/a/hidden"},
        {"/a/...", "/a/"},
        {"/a/b/", "/a/"}, // a separator in the last position is not the folder's end
        {"", ""},
    };
    for (const auto &[path, base] : cases)
        EXPECT_EQ(ProjectBase(path), base) << path;
}

TEST(SUITE(PendrakGenerate), NoBoxWritesSnfAndLogBesideTheProject)
{
    ExportRun run(ProjectXml(R"(kind="PCB Project")", kOneSheet));
    EXPECT_STREQ(run.fields.outputPath.c_str(), run.dir.file("My.snf").c_str());
    ASSERT_TRUE(std::filesystem::exists(run.dir.file("My.snf")));
    const std::string log = ReadText(run.dir.file("My.log"));
    EXPECT_NE(log.find("Compiling project Finished"), std::string::npos);
    EXPECT_NE(log.find("Adding Sheet " + kSheetA + " A.SchDoc"), std::string::npos);
    EXPECT_TRUE(run.Has("[Status]|| ImageIndex = 6 || Text = "));
    const auto snf = xnftest::SnfRead(run.dir.file("My.snf"));
    EXPECT_EQ(snf.exitCode, 0) << snf.err;
}

TEST(SUITE(PendrakGenerate), OptionsChooseFilesAndOutputs)
{
    {
        GenerateOptions quiet;
        quiet.quiet = true;
        ExportRun run(ProjectXml(R"(kind="PCB Project")", kOneSheet), quiet);
        EXPECT_TRUE(std::filesystem::exists(run.dir.file("My.snf")));
        EXPECT_FALSE(std::filesystem::exists(run.dir.file("My.log")));
        EXPECT_TRUE(Panel(run.workspace).empty());
    }
    {
        GenerateOptions empty;
        empty.logfile = true;
        ExportRun run(ProjectXml(R"(kind="PCB Project")", kOneSheet), empty);
        EXPECT_TRUE(run.Has("[Fatal] || ImageIndex = 9 || Text = "));
        EXPECT_TRUE(run.Has("Logfile () could not be opened for writing"));
        EXPECT_FALSE(std::filesystem::exists(run.dir.file("My.snf")));
    }
    {
        TempDir other;
        GenerateOptions chosen;
        chosen.quiet = true;
        chosen.logfile = true;
        chosen.logEdit = Dxp::Utf16(other.file("run.log"));
        chosen.outputfile = true;
        chosen.outputEdit = Dxp::Utf16(other.file("out.snf"));
        ExportRun run(ProjectXml(R"(kind="PCB Project")", kOneSheet), chosen);
        EXPECT_TRUE(std::filesystem::exists(other.file("out.snf")));
        EXPECT_FALSE(std::filesystem::exists(run.dir.file("My.snf")));
        // Quiet together with a log file: the file is written, the panel stays empty.
        EXPECT_NE(ReadText(other.file("run.log")).find("Compiling project Finished"), std::string::npos);
        EXPECT_TRUE(Panel(run.workspace).empty());
    }
}

TEST(SUITE(PendrakGenerate), ProjectPathWithoutSeparatorWritesIntoTheCurrentFolder)
{
    TempDir cwd;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(cwd.path());
    ExportRun run(ProjectXml(R"(kind="PCB Project")", kOneSheet), Options("Local.Design.PrjPcb"));
    std::filesystem::current_path(previous);
    EXPECT_STREQ(run.fields.outputPath.c_str(), "Local.snf");
    EXPECT_TRUE(std::filesystem::exists(cwd.file("Local.snf")));
    EXPECT_TRUE(std::filesystem::exists(cwd.file("Local.log")));
}

TEST(SUITE(PendrakGenerate), HostWithoutWorkspaceManagerOrProject)
{
    {
        // The workspace manager library is not loaded: nothing happens.
        TempDir dir;
        std::string error;
        Dxp::SetCurrentWorkspace(Dxp::LoadWorkspace(WriteFile(dir.file("h.xml"), ProjectXml(R"(kind="PCB Project")", kOneSheet)), error));
        ReportFields fields;
        Generate(Options(dir.file("My.PrjPcb")), fields);
        EXPECT_TRUE(Panel(Dxp::CurrentWorkspace()).empty());
        EXPECT_FALSE(std::filesystem::exists(dir.file("My.snf")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("My.log")));
    }
    {
        // No focused project: the user sees why nothing was written.
        ExportRun run("<workspace/>");
        EXPECT_EQ(Panel(run.workspace),
                  std::vector<std::string>{kPrefix + "[Fatal] || ImageIndex = 9 || Text = FTL: Error while opening current project"});
        EXPECT_FALSE(std::filesystem::exists(run.dir.file("My.log")));
    }
}

TEST(SUITE(PendrakGenerate), FailedRunLeavesThePreviousOutputAsItWas)
{
    const std::pair<std::string, std::string> cases[] = {
        {ProjectXml(R"(kind="PCB Project")", ""), "No physical documents available, try compiling the project"},
        {ProjectXml(R"(kind="Script Project")", kOneSheet), "Error current project is no PCB Project"},
        {ProjectXml(R"(kind="PCB Project" compiles="no")", kOneSheet), "Error while compiling project"},
    };
    for (const auto &[xml, message] : cases) {
        TempDir dir;
        WriteFile(dir.file("My.snf"), "previous export");
        ExportRun run(xml, Options(dir.file("My.PrjPcb")));
        EXPECT_TRUE(run.Has(message)) << message;
        EXPECT_TRUE(run.Has("Total fatal errors: 1")) << message;
        EXPECT_EQ(ReadText(dir.file("My.snf")), "previous export") << message;
    }
    {
        // An output that cannot be written is refused before the reader runs.
        TempDir dir;
        WriteFile(dir.file("My.snf"), "kept");
        std::filesystem::permissions(dir.file("My.snf"), std::filesystem::perms::owner_read);
        ExportRun run(ProjectXml(R"(kind="PCB Project")", kOneSheet), Options(dir.file("My.PrjPcb")));
        EXPECT_TRUE(run.Has("Output file \"" + dir.file("My.snf") + "\" could not be opened for writing"));
        EXPECT_FALSE(run.Has("Compiling project Finished"));
        EXPECT_EQ(ReadText(dir.file("My.snf")), "kept");
    }
}
