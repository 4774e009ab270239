// The export's core against the host stand-in: the messages-panel entries, the project base, Generate's
// options and failures, and the project reader's checks and sheet walk.
#include "pendrak.h"
#include "xnftest.h"

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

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

// The workspace manager is only looked up among the loaded libraries and stays loaded once a case
// has loaded it: without it nothing happens.
namespace {
void GenerateWithoutTheWorkspaceManager()
{
    TempDir dir;
    std::string error;
    Dxp::SetCurrentWorkspace(Dxp::LoadWorkspace(WriteFile(dir.file("h.xml"), ProjectXml(R"(kind="PCB Project")", kOneSheet)), error));
    ReportFields fields;
    Generate(Options(dir.file("My.PrjPcb")), fields);
    EXPECT_TRUE(Panel(Dxp::CurrentWorkspace()).empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("My.snf")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("My.log")));
}
} // namespace

TEST(SUITE(PendrakGenerate), HostWithoutWorkspaceManagerOrProject)
{
    // In a process of its own (the program is started anew), where no case has loaded the manager.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (dlopen("libWorkspaceManager.so", RTLD_LAZY | RTLD_NOLOAD))
                std::_Exit(2);
            GenerateWithoutTheWorkspaceManager();
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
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

namespace {

// Runs the project reader on a project description and keeps every message.
struct ReaderRun {
    TempDir dir;
    Xnf::CSnfFile file;
    bool failed = true;
    std::vector<std::string> messages;

    ReaderRun(const std::string &xml, bool compile = true, bool asFile = false)
    {
        const std::string path = asFile ? xml : WriteFile(dir.file("host.xml"), xml);
        std::string error;
        Dxp::ObjectPtr workspace = Dxp::LoadWorkspace(path, error);
        EXPECT_TRUE(workspace) << error;
        Dxp::SetCurrentWorkspace(workspace);
        file.Logger().SetKeep(true);
        CReader reader(file);
        failed = reader.ReadProject(workspace->Get("FocusedProject").obj, compile);
        for (int32_t i = 0; i < file.Logger().KeptMessages().GetCount(); ++i)
            messages.push_back(file.Logger().KeptMessages().ElementAt(i).c_str());
    }
    bool Has(const std::string &line) const { return std::find(messages.begin(), messages.end(), line) != messages.end(); }
    std::vector<std::string> SheetNames()
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < file.m_sheets.GetCount(); ++i)
            names.push_back(file.m_sheets.GetAt(i)->m_name.c_str());
        return names;
    }
};

const std::string kAny = R"(<object kind="7" id="a"/>)";

std::string Sheet(const std::string &handle, const std::string &objects, const std::string &extra = "")
{
    return "<document handle=\"" + handle + "\" kind=\"SCH\" path=\"/p/S" + handle + ".SchDoc\" fileName=\"S" +
           handle + ".SchDoc\" name=\"S" + handle + "\" " + extra + ">" + objects + "</document>";
}

} // namespace

TEST(SUITE(PendrakReader), FlatProjectSkipsThePcbDocumentAndFindsTheTopSheet)
{
    ReaderRun run(kData + "flat.xml", true, true);
    ASSERT_FALSE(run.failed);
#ifdef PENDRAK_OLD
    const std::vector<std::string> names = {"2", "0"};
#else
    const std::vector<std::string> names = {"12", "-10"};
#endif
    EXPECT_EQ(run.SheetNames(), names);
    EXPECT_STREQ(run.file.m_topSheet.c_str(), names[0].c_str());
    EXPECT_EQ(run.file.m_sheets.GetAt(0)->m_second, 1);
    EXPECT_EQ(run.file.m_sheets.GetAt(1)->m_second, 2);
    EXPECT_STREQ(run.file.m_sheets.GetAt(1)->m_title.c_str(), "Power.SchDoc");
    const std::vector<std::string> expected = {
        "LOG: Compiling project Finished",
        "WAR: Net GND has no driving source", // level 1: a warning; the ignored violation is not listed
        "LOG: 3 physical documents available",
        "LOG: *******  MARVOST start reading sheets ... ********",
        "LOG: Reading Sheet: 1",
        "LOG: Found Hierarchical Top Sheet Main",
        "LOG: Adding Sheet " + names[0] + " Main as Top Sheet",
        "LOG: Sheet " + names[0] + " Main.SchDoc already existing.",
        "WAR: No netname found for net nr. 4 on sheet " + names[0],
        "LOG: Reading Sheet: 2",
        "LOG: Reading Sheet: 3",
        "LOG: Adding Sheet " + names[1] + " Power.SchDoc",
        "LOG: SheetCount: 2",
    };
    std::vector<std::string> logged;
    for (const auto &m : run.messages)
        if (m.rfind("LOG: ", 0) == 0 || m.rfind("WAR: ", 0) == 0)
            logged.push_back(m);
    EXPECT_EQ(logged, expected);
    // Debug messages: the PCB document's skip, two "Sheet ID", the port, the connector and two power objects.
    EXPECT_EQ(run.file.Logger().GetDebugCount(), 7);
    EXPECT_EQ(run.file.Logger().GetFatalCount(), 0);
}

TEST(SUITE(PendrakReader), ProjectChecksAndViolations)
{
    struct Case {
        std::string project, contents;
        bool compile, failed;
        std::vector<std::string> wanted;
    };
    const std::string violation2 = R"(<violation level="0" text="first note"/><violation level="2" text="U1 pin 3 floating"/><violation level="0" text="never listed"/>)";
    const Case cases[] = {
        {R"(kind="pcb project")", Sheet("5", kAny), true, false, {"LOG: No Violations found"}},
        {R"(kind="PCB Project" compiles="no")", Sheet("5", kAny), false, false, {"LOG: Compiling project Finished"}},
        {R"(kind="PCB Project")", violation2 + Sheet("5", kAny), true, true,
         {"WAR: first note", "ERR: U1 pin 3 floating", "FTL: Error, the project contains design errors"}},
        {R"(kind="PCB Project" compiles="no")", violation2 + Sheet("5", kAny), false, true, {"ERR: U1 pin 3 floating"}},
        {R"(kind="PCB Project")", R"(<violation level="3" text=")" + std::string(3000, 'v') + "\"/>" + Sheet("5", kAny), true,
         true, {"ERR: " + std::string(2039, 'v')}},
        {R"(kind="PCB Project")", Sheet("5", "", R"(opens="no")"), true, true, {"FTL: Error while opening document /p/S5.SchDoc"}},
        {R"(kind="PCB Project")", Sheet("5", "", R"(objectKind="31")"), true, false,
         {"FTL: Error, state of object is not a sheet: /p/S5.SchDoc"}},
        {R"(kind="PCB Project")", Sheet("5", "", R"(iterator="no")"), true, true, {"FTL: Error while creating sheet iterator"}},
        {R"(kind="PCB Project")", Sheet("5", ""), true, true, {"FTL: Error while retrieving first object from sheet iterator"}},
        {R"(kind="PCB Project")", Sheet("5", kAny), true, false,
         {"WAR: Could not find Hierarchical Top Sheet, assume first sheet is Top_Level"}},
    };
    for (const Case &c : cases) {
        ReaderRun run(ProjectXml(c.project, c.contents), c.compile);
        EXPECT_EQ(run.failed, c.failed) << c.project << c.contents.substr(0, 80);
        for (const auto &line : c.wanted)
            EXPECT_TRUE(run.Has(line)) << line.substr(0, 80);
        EXPECT_FALSE(run.Has("WAR: never listed"));
    }
    // The compile is not asked for with "Do not compile" and the top sheet stays empty without a top
    // document.
    ReaderRun run(ProjectXml(R"(kind="PCB Project")", Sheet("5", kAny) + Sheet("6", kAny)), false);
    EXPECT_STREQ(run.file.m_topSheet.c_str(), "");
    EXPECT_EQ(std::count(run.messages.begin(), run.messages.end(),
                         "WAR: Could not find Hierarchical Top Sheet, assume first sheet is Top_Level"), 2);
}

TEST(SUITE(PendrakReader), AnObjectWithoutItsInterfaceEndsTheRun)
{
    struct Case {
        int kind;
        std::string message;
        std::string oldMessage; // the old build hands the object on untested: its handler fails
    };
    const Case cases[] = {
        {19, "FTL: Error while retrieving wire", "FTL: Error while retrieving wire"},
        {20, "FTL: Error while retrieving bus", "FTL: Error while retrieving bus"},
        {22, "FTL: Error while reading Label Graphics on sheet: 09 S9.SchDoc", "FTL: Error while reading Label Graphics on sheet: 9 S9.SchDoc"},
        {24, "FTL: Error while retrieving sheet netlabel", "FTL: Error while retrieving sheet netlabel"},
        {26, "FTL: Error while receiving Component", "FTL: Error while receiving Component"},
        {38, "FTL: Error while retrieving Port", "FTL: Error while reading Port"},
        {39, "FTL: Error while retrieving Powerobject", "FTL: Error while retrieving GlobalPort"},
        {41, "FTL: Error while retrieving Sheetsymbol", "FTL: Error while retrieving Sheetsymbol"},
        {42, "FTL: Error while receiving Template", "FTL: Error while receiving Template"},
        {48, "FTL: Error while retrieving CrossSheetConnector", "FTL: Error while retrieving ReadOffpage"},
        {49, "FTL: Error, could not Read Compile Mask in: 09 S9.SchDoc", "FTL: Error, could not Read Compile Mask in: 9 S9.SchDoc"},
    };
    for (const Case &c : cases) {
        const std::string object = R"(<object kind=")" + std::to_string(c.kind) + R"(" id="X" typed="no"/>)";
        ReaderRun run(ProjectXml(R"(kind="PCB Project")", Sheet("9", object)));
        const std::string &wanted = kOldBuild ? c.oldMessage : c.message;
        EXPECT_TRUE(run.failed) << c.kind;
        EXPECT_TRUE(run.Has(wanted)) << wanted;
    }
    // An object of a kind the reader does not handle is passed over.
    ReaderRun other(ProjectXml(R"(kind="PCB Project")", Sheet("9", R"(<object kind="7" id="X" typed="no"/>)")));
    EXPECT_FALSE(other.failed);
}

namespace {

std::vector<Xnf::CPoint> Points(Xnf::CDrawing *drawing)
{
    std::vector<Xnf::CPoint> points;
    if (auto *poly = dynamic_cast<Xnf::CPoly *>(drawing))
        for (int32_t i = 0; i < poly->m_points.GetCount(); ++i)
            points.push_back(poly->m_points.ElementAt(i));
    return points;
}

bool Same(const std::vector<Xnf::CPoint> &points, const std::vector<std::pair<double, double>> &wanted)
{
    if (points.size() < wanted.size())
        return false;
    for (size_t i = 0; i < wanted.size(); ++i)
        if (points[i].x != wanted[i].first || points[i].y != wanted[i].second)
            return false;
    return true;
}

} // namespace

TEST(SUITE(PendrakReader), SheetBorderZonesAndCompileMasks)
{
    const std::string masks = R"(<object kind="49" id="M1" Collapsed="yes" X1="1" Y1="2" X2="3" Y2="4"/>)"
                              R"(<object kind="49" id="M2" X1="10" Y1="20" X2="30" Y2="40"/>)";
    const std::string sheet = Sheet("5", masks, R"(LocationX="100" LocationY="50" SheetWidth="1200" SheetHeight="3000" )"
                                                R"(BorderOn="yes" BorderWidth="20" ZonesOn="yes" ZonesX="12" ZonesY="30")");
    ReaderRun run(ProjectXml(R"(kind="PCB Project")", sheet));
    ASSERT_FALSE(run.failed);
    Xnf::CGraphic &graphic = run.file.m_sheets.GetAt(0)->m_border;
    ASSERT_GT(graphic.GetCount(), 3);
    // The collapsed mask draws nothing; the other is a cross-hatched closed outline.
    EXPECT_TRUE(Same(Points(graphic.DrawingAt(0)), {{10, 20}, {10, 40}, {30, 40}, {30, 20}}));
    EXPECT_EQ(graphic.DrawingAt(0)->m_flags & 0x800u, 0x800u);
    EXPECT_TRUE(Same(Points(graphic.DrawingAt(1)), {{100, 50}, {100, 3050}, {1300, 3050}, {1300, 50}}));
    // The inner frame's far corner lies inside the outer frame at the sheet's location.
    EXPECT_TRUE(Same(Points(graphic.DrawingAt(2)), {{120, 70}, {120, 3030}, {1280, 3030}, {1280, 70}}));

    std::vector<std::string> columns, rows;
    int ticks = 0;
    for (int32_t i = 3; i < graphic.GetCount(); ++i) {
        Xnf::CDrawing *drawing = graphic.DrawingAt(i);
        if (auto *text = dynamic_cast<Xnf::CText *>(drawing)) {
            EXPECT_EQ(text->m_height, 14.0); // the integer part of 0.7 x 20
            if (text->m_y == 50)
                columns.push_back(text->m_text.c_str());
            if (text->m_x == 105)
                rows.push_back(text->m_text.c_str());
        } else {
            ++ticks;
        }
    }
    EXPECT_EQ(columns, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_EQ(rows[0], "A");
    EXPECT_EQ(rows[25], "Z");
    EXPECT_EQ(rows[26], "BA");
    EXPECT_EQ(rows[29], "BD");
    EXPECT_EQ(ticks, 2 * 11 + 2 * 29);
}

namespace {

#ifdef PENDRAK_OLD
const std::string kSheet5 = "5";
#else
const std::string kSheet5 = "05";
#endif

const std::string kFonts = R"(<font id="1" size="10" rotation="0"/><font id="2" size="8" rotation="90" underline="yes"/>)"
                           R"(<font id="3" size="6" rotation="0" strikeout="yes"/>)";

// One sheet (handle 5) with the objects and compiled view given (behind an object the reader passes
// over, so the sheet is never empty), fonts 1 to 3 and the project's own parameter.
std::string OneSheet(const std::string &contents, const std::string &project = R"(kind="PCB Project")",
                     const std::string &sheetAttributes = "")
{
    return ProjectXml(project, kFonts + R"(<parameter name="Title" value="Project title"/>)" +
                                   Sheet("5", kAny + contents, sheetAttributes));
}

Xnf::CAttribute *Attribute(Xnf::CAttributeList &attributes, const char *name, int32_t kind)
{
    for (int32_t i = 0; i < attributes.GetCount(); ++i)
        if (attributes.ElementAt(i)->m_name == name && attributes.ElementAt(i)->m_kind == kind)
            return attributes.ElementAt(i);
    return nullptr;
}

std::string ChildText(Xnf::CItemSet &set, const char *name)
{
    Xnf::CItemSet *child = set.FindChild(name);
    return child == &set || child->m_items.GetCount() == 0 ? "<none>" : child->m_items.ElementAt(0)->Text();
}

std::vector<std::string> Terminals(Xnf::CNet &net)
{
    std::vector<std::string> terminals;
    for (int32_t i = 0; i < net.m_terminals.GetCount(); ++i)
        terminals.push_back(std::string(net.m_terminals.ElementAt(i)->m_name.c_str()) + "." +
                            net.m_terminals.ElementAt(i)->m_second.c_str());
    return terminals;
}

std::vector<std::string> RefNets(Xnf::CNet &net)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < net.RefNetCount(); ++i)
        names.push_back(net.RefNets().ElementAt(i).c_str());
    return names;
}

} // namespace

TEST(SUITE(PendrakConvert), FlatProjectBecomesSymbolsDefinitionsAndNets)
{
    ReaderRun run(kData + "flat.xml", true, true);
    ASSERT_FALSE(run.failed);
    Xnf::CSnfFile &file = run.file;
    std::vector<std::string> definitions;
    for (int32_t i = 0; i < file.m_symbolDefs.GetCount(); ++i)
        definitions.push_back(file.m_symbolDefs.GetAt(i)->m_name.c_str());
    EXPECT_EQ(definitions, (std::vector<std::string>{"RES", "NAND", "P1", "G1", "C1", "G2"}));
    // Only the component that creates a definition draws it; the device text falls back to the key.
    Xnf::CSymbolDef *res = file.m_symbolDefs.FindByName("RES");
    EXPECT_EQ(res->m_graphic.GetCount(), 1);
    EXPECT_STREQ(Attribute(res->m_attributes, "DEVICE", Xnf::eATTR_DEVICE)->m_value.c_str(), "Resistor");
    EXPECT_STREQ(Attribute(file.m_symbolDefs.FindByName("NAND")->m_attributes, "DEVICE", Xnf::eATTR_DEVICE)->m_value.c_str(),
                 "NAND");

    Xnf::CSheet &main = *file.m_sheets.GetAt(0);
    Xnf::CSymbol *r1 = main.m_symbols.FindByName("R1U");
    ASSERT_TRUE(r1);
    EXPECT_STREQ(r1->m_definition.c_str(), "RES");
    EXPECT_STREQ(Attribute(r1->m_attributes, "ID", Xnf::eATTR_ID)->m_value.c_str(), "R1"); // from the compiled view
    Xnf::CAttribute *comment = Attribute(r1->m_attributes, "COMMENT", Xnf::eATTR_DEVICE);
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->m_display, 3);
    Xnf::CAttribute *value = Attribute(r1->m_attributes, "COMMENT", Xnf::eATTR_PLAIN);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->m_display, 0);

    // The second part points at the main part and takes the device type of its own.
    Xnf::CSymbol *u1a = main.m_symbols.FindByName("U1A"), *u1b = main.m_symbols.FindByName("U1B");
    ASSERT_TRUE(u1a && u1b);
    EXPECT_EQ(ChildText(u1b->Properties(), "Part0Address"), "U1A");
    EXPECT_EQ(ChildText(u1a->Properties(), "Part0Address"), "U1A");
    EXPECT_STREQ(Attribute(u1b->m_attributes, "ID", Xnf::eATTR_ID)->m_value.c_str(), "U1");
    EXPECT_STREQ(Attribute(u1b->m_attributes, "DEVICE", Xnf::eATTR_DEVICE)->m_value.c_str(), "74HC00-B");
    // The rename adds the component's flagged pins the schematic part lacks, each once.
    std::vector<std::string> pins;
    for (int32_t i = 0; i < u1a->m_pins.GetCount(); ++i)
        pins.push_back(u1a->m_pins.GetAt(i)->m_name.c_str());
    EXPECT_EQ(pins, (std::vector<std::string>{"U1A1", "U1A7", "U1V"}));

    Xnf::CNet *n1 = main.m_nets.FindByName("N1");
    ASSERT_TRUE(n1);
    EXPECT_EQ(Terminals(*n1), (std::vector<std::string>{"R1U.R1P2", "U1A.U1A1", "C1Main.0"}));
    ASSERT_GE(n1->Graphic().GetCount(), 3); // the label and the two wires; the harness line is its own net
    auto *label = dynamic_cast<Xnf::CText *>(n1->Graphic().DrawingAt(0));
    ASSERT_TRUE(label);
    EXPECT_STREQ(label->m_text.c_str(), "N1"); // the label says "n1": it is drawn with the net's name
    EXPECT_EQ(ChildText(n1->Properties(), "NETLABEL::0"), "n1");
    // The GND pin of part B lives on the main part: the main part's pin of that number is the terminal.
    EXPECT_EQ(Terminals(*main.m_nets.FindByName("GND")), (std::vector<std::string>{"R2U.R2P2", "U1A.U1A7", "G1Main.0"}));
    EXPECT_EQ(Terminals(*main.m_nets.FindByName("IN")), (std::vector<std::string>{"R1U.R1P1", "U1B.U1B4", "P1Main.0"}));
    EXPECT_EQ(RefNets(*main.m_nets.FindByName("D[0..7]")),
              (std::vector<std::string>{"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7"}));
    Xnf::CNet *harness = main.m_nets.FindByName("H1");
    ASSERT_TRUE(harness);
    EXPECT_EQ(RefNets(*harness), (std::vector<std::string>{"N1", "IN"}));
    EXPECT_STREQ(Attribute(harness->m_attributes, "ID", Xnf::eATTR_ID)->m_value.c_str(), "Signal Harness1");

    Xnf::CSymbol *port = main.m_symbols.FindByName("P1Main");
    ASSERT_TRUE(port);
    EXPECT_EQ(port->m_kind, -2);
    EXPECT_STREQ(port->m_definition.c_str(), "P1");
    EXPECT_EQ(ChildText(port->Properties(), "TYPE"), "PORT");
    EXPECT_EQ(ChildText(port->Properties(), "VALUE"), "IN");
    EXPECT_EQ(main.m_symbols.FindByName("G1Main")->m_kind, -3);
    // The netlist joins the GND nets of both sheets.
    Xnf::CNlNet *gnd = file.m_nlNets.FindByName("GND");
    ASSERT_TRUE(gnd);
    EXPECT_EQ(gnd->m_members.GetCount(), 2);
}

TEST(SUITE(PendrakConvert), PrimitivesOfATemplateAndTextLabels)
{
    using Check = std::function<void(Xnf::CDrawing *)>;
    struct Case {
        std::string object; // a template child, or a sheet object (text label) when it starts with '!'
        std::string documentExtra;
        Check check;
    };
    const auto poly = [](Xnf::CDrawing *d) { return dynamic_cast<Xnf::CPoly *>(d); };
    const auto text = [](Xnf::CDrawing *d) { return dynamic_cast<Xnf::CText *>(d); };
    const Case cases[] = {
        {R"(<object kind="5" LocationX="0" LocationY="0" CornerX="10" CornerY="0" LineWidth="4" LineStyle="1"/>)", "",
         [&](Xnf::CDrawing *d) {
             ASSERT_TRUE(poly(d));
             EXPECT_EQ(d->m_width, 0.0); // width value 4 is not in the table
             EXPECT_EQ(d->m_flags, Xnf::eDASHLINE | Xnf::eROUNDCAP);
         }},
        {R"(<object kind="4" LocationX="100" LocationY="200" CornerX="400" CornerY="50" LineWidth="2"/>)", "",
         [](Xnf::CDrawing *d) {
             auto *rect = dynamic_cast<Xnf::CRect *>(d);
             ASSERT_TRUE(rect);
             EXPECT_EQ(rect->m_cx, 250.0);
             EXPECT_EQ(rect->m_cy, 125.0);
             EXPECT_EQ(rect->m_sx, 300.0);
             EXPECT_EQ(rect->m_sy, 150.0);
             EXPECT_EQ(rect->m_width, 100000.0);
         }},
        {R"(<object kind="21" vertices="0,0;1,1;2,1;3,0;9,9" LineWidth="0"/>)", "",
         [](Xnf::CDrawing *d) {
             auto *bezier = dynamic_cast<Xnf::CBezier *>(d);
             ASSERT_TRUE(bezier);
             ASSERT_EQ(bezier->m_points.GetCount(), 4); // one segment; the fifth vertex is dropped
             EXPECT_EQ(bezier->m_points.ElementAt(3).x, 3.0);
             EXPECT_EQ(bezier->m_width, 1.0);
         }},
        {R"(<object kind="17" vertices="0,0;10,0;10,10" LineWidth="3"/>)", "",
         [&](Xnf::CDrawing *d) {
             ASSERT_TRUE(poly(d));
             EXPECT_TRUE(Same(Points(d), {{0, 0}, {10, 0}, {10, 10}, {0, 0}})); // closed
             EXPECT_EQ(d->m_width, 500000.0);
         }},
        {R"(<object kind="18" vertices="0,0;10,0" LineStyle="2"/>)", "",
         [&](Xnf::CDrawing *d) { EXPECT_EQ(d->m_flags, Xnf::eDOTLINE | Xnf::eROUNDCAP); }},
        {R"(<object kind="15" LocationX="1000" LocationY="0" RadiusX="100" RadiusY="50"/>)", "",
         [](Xnf::CDrawing *d) {
             auto *bezier = dynamic_cast<Xnf::CBezier *>(d);
             ASSERT_TRUE(bezier);
             EXPECT_EQ(bezier->m_points.ElementAt(0).x, 1100.0);
             EXPECT_NEAR(bezier->m_points.ElementAt(1).y, 50 * 0.5486, 0.01);
         }},
        {R"(<object kind="12" LocationX="1000" LocationY="1000" Radius="100" StartAngle="0" EndAngle="90"/>)", "",
         [](Xnf::CDrawing *d) {
             auto *shape = dynamic_cast<Xnf::CShape *>(d);
             ASSERT_TRUE(shape);
             ASSERT_EQ(shape->m_outlines.GetCount(), 2);
             EXPECT_TRUE(Same(Points(shape->m_outlines.DrawingAt(1)), {{1100, 1000}, {1000, 1000}}));
         }},
        // Text frames take project parameters only, ignoring letter case; a name nobody has gives "".
        {R"(<object kind="13" Text="=TITLE" FontId="2" LocationX="5" LocationY="0" CornerY="100"/>)",
         R"(<parameter name="Title" value="Sheet title"/>)",
         [&](Xnf::CDrawing *d) {
             ASSERT_TRUE(text(d));
             EXPECT_STREQ(text(d)->m_text.c_str(), "Project title");
             EXPECT_EQ(text(d)->m_x, 5.0);
             EXPECT_EQ(text(d)->m_y, 92.0); // corner y minus the size 8
             EXPECT_EQ(text(d)->m_height, 560000.0);
             EXPECT_EQ(text(d)->m_angle, 90.0);
             EXPECT_EQ(text(d)->m_font, Xnf::eFT_UNDERLINE);
         }},
        {R"(<object kind="13" Text="=Nobody" FontId="3"/>)", "",
         [&](Xnf::CDrawing *d) {
             EXPECT_STREQ(text(d)->m_text.c_str(), "");
             EXPECT_EQ(text(d)->m_font, Xnf::eFT_STRIKEOUT);
         }},
        // Labels take the document's parameter first and the project's when that one is empty.
        {R"(!<object kind="22" id="T1" Text="=Title" FontId="2" Orientation="1" Mirrored="yes" LocationX="7" LocationY="9"/>)",
         R"(<parameter name="TITLE" value="Sheet title"/>)",
         [&](Xnf::CDrawing *d) {
             ASSERT_TRUE(text(d));
             EXPECT_STREQ(text(d)->m_text.c_str(), "Sheet title");
             EXPECT_EQ(text(d)->m_angle, 90.0);
             EXPECT_EQ(text(d)->m_mirror, 2);
             EXPECT_EQ(text(d)->m_x, 7.0);
             EXPECT_EQ(text(d)->m_y, 9.0);
             EXPECT_EQ(text(d)->m_font, 0);
         }},
        {R"(!<object kind="22" id="T1" Text="=Title" FontId="1" Orientation="5"/>)", R"(<parameter name="title" value=""/>)",
         [&](Xnf::CDrawing *d) {
             EXPECT_STREQ(text(d)->m_text.c_str(), "Project title");
             EXPECT_EQ(text(d)->m_mirror, 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.object);
        const std::string objects = c.object[0] == '!' ? c.object.substr(1)
                                                       : R"(<object kind="42" id="T">)" + c.object + "</object>";
        ReaderRun run(OneSheet(objects + c.documentExtra));
        ASSERT_FALSE(run.failed);
        Xnf::CGraphic &graphic = run.file.m_sheets.GetAt(0)->m_border;
        ASSERT_EQ(graphic.GetCount(), 2); // the drawing and the sheet's outer frame
        c.check(graphic.DrawingAt(0));
    }
}

TEST(SUITE(PendrakConvert), PinsParametersAndMaskedComponents)
{
    const auto component = [](const std::string &children, const std::string &extra = "") {
        return R"(<object kind="26" id="C" DefinitionKey="K" )" + extra + R"(><object kind="25" Text="X?" FontId="1"/>)" +
               children + "</object>";
    };
    // Pins by orientation: the line's far end, the shown designator's place and angle, the shown name's.
    struct PinCase {
        int o;
        double ex, ey, idx, idy, idAngle, nx, ny, nAngle;
    };
    const PinCase pins[] = {
        {0, 1300, 500, 1150, 500, 0, 1000, 500500, 180},
        {1, 1000, 800, 1000, 650, 90, -499000, 500, 270},
        {2, 700, 500, 850, 500, 0, 1000, -499500, 0},
        {3, 1000, 200, 1000, 350, 90, 501000, 500, 90},
    };
    for (const PinCase &p : pins) {
        SCOPED_TRACE(p.o);
        const std::string pin = R"(<object kind="37" id="P" LocationX="1000" LocationY="500" Length="300" LineWidth="1" )"
                                R"(Designator="3" Name="CLK" ShowDesignator="yes" ShowName="yes" Orientation=")" +
                                std::to_string(p.o) + "\"/>";
        ReaderRun run(OneSheet(component(pin) + R"(<Component id="C" Designator="U9"/>)"));
        ASSERT_FALSE(run.failed);
        Xnf::CSymbolDef *definition = run.file.m_symbolDefs.FindByName("K");
        ASSERT_EQ(definition->m_pins.GetCount(), 1);
        Xnf::CDrawing *line = definition->m_pins.GetAt(0)->m_graphic.DrawingAt(0);
        EXPECT_TRUE(Same(Points(line), {{1000, 500}, {p.ex, p.ey}}));
        EXPECT_EQ(line->m_width, 50000.0);
        Xnf::CSymbolPin *symbolPin = run.file.m_sheets.GetAt(0)->m_symbols.GetAt(0)->m_pins.GetAt(0);
        Xnf::CAttribute *id = symbolPin->Attributes().GetAt(0), *name = symbolPin->Attributes().GetAt(1);
        EXPECT_STREQ(id->m_name.c_str(), "ID");
        EXPECT_STREQ(id->m_value.c_str(), "3");
        EXPECT_EQ(id->m_display, 3);
        EXPECT_EQ(std::make_tuple(id->X(), id->Y(), id->Angle(), id->Height()), std::make_tuple(p.idx, p.idy, p.idAngle, 600000.0));
        EXPECT_EQ(name->m_kind, Xnf::eATTR_PINNAME);
        EXPECT_EQ(std::make_tuple(name->X(), name->Y(), name->Angle()), std::make_tuple(p.nx, p.ny, p.nAngle));
    }
    {
        // Hidden designator and name keep their constructed places; a masked pin is not read.
        const std::string hidden = R"(<object kind="37" id="P" LocationX="1000" LocationY="500" Length="300" Designator="3"/>)"
                                   R"(<object kind="37" id="Q" Masked="yes"/>)";
        ReaderRun run(OneSheet(component(hidden) + R"(<Component id="C" Designator="U9"/>)"));
        Xnf::CSymbol *symbol = run.file.m_sheets.GetAt(0)->m_symbols.GetAt(0);
        ASSERT_EQ(symbol->m_pins.GetCount(), 1);
        EXPECT_EQ(symbol->m_pins.GetAt(0)->Attributes().GetAt(0)->m_display, -1);
        EXPECT_EQ(symbol->m_pins.GetAt(0)->Attributes().GetAt(0)->X(), 0.0);
    }
    // Parameters: "Comment" with a text is the device comment, "comment" is shown but plain, any other
    // name is a hidden plain comment.
    struct ParameterCase {
        std::string name, text, hidden;
        int32_t kind, display;
    };
    const ParameterCase parameters[] = {
        {"Comment", "10k", "no", Xnf::eATTR_DEVICE, 3}, {"Comment", "10k", "yes", Xnf::eATTR_DEVICE, 0},
        {"Comment", "", "no", Xnf::eATTR_PLAIN, 3},     {"comment", "10k", "no", Xnf::eATTR_PLAIN, 3},
        {"Value", "10k", "no", Xnf::eATTR_PLAIN, 0},
    };
    for (const ParameterCase &c : parameters) {
        SCOPED_TRACE(c.name + "/" + c.text + "/" + c.hidden);
        const std::string parameter = R"(<object kind="27" FontId="1" Name=")" + c.name + "\" Text=\"" + c.text +
                                      "\" Hidden=\"" + c.hidden + "\"/>";
        ReaderRun run(OneSheet(component(parameter) + R"(<Component id="C" Designator="U9"/>)"));
        ASSERT_FALSE(run.failed);
        Xnf::CAttributeList &attributes = run.file.m_sheets.GetAt(0)->m_symbols.GetAt(0)->m_attributes;
        ASSERT_EQ(attributes.GetCount(), 2);
        EXPECT_STREQ(attributes.GetAt(1)->m_name.c_str(), "COMMENT");
        EXPECT_EQ(attributes.GetAt(1)->m_kind, c.kind);
        EXPECT_EQ(attributes.GetAt(1)->m_display, c.display);
        EXPECT_EQ(attributes.GetAt(1)->Height(), 700000.0);
    }
    {
        // A component under a compile mask creates nothing (and the compiled view skips it).
        ReaderRun run(OneSheet(component("", R"(Masked="yes")") + R"(<Component id="C" Skip="yes"/>)"));
        EXPECT_FALSE(run.failed);
        EXPECT_EQ(run.file.m_symbolDefs.GetCount(), 0);
        EXPECT_EQ(run.file.m_sheets.GetAt(0)->m_symbols.GetCount(), 0);
    }
}

TEST(SUITE(PendrakConvert), ComponentAndRenameFailuresEndTheRun)
{
    struct Case {
        std::string contents, message;
    };
    const std::string plain = R"(<object kind="26" id="C" DefinitionKey="K"><object kind="25" Text="X?" FontId="1"/></object>)";
    const Case cases[] = {
        {R"(<object kind="26" id="C" DefinitionKey="K"><object kind="27"/></object>)",
         "FTL: Error while retrieving component designator"},
        {plain + R"(<Component id="Other"/>)", "FTL: Error while retrieving Sheet Symbol"},
        {plain + R"(<Component/>)", "FTL: Error while retrieving component"},
        {plain + R"(<Component id="C" Designator="U1"><Part id="C"/><Part id="D"/></Component>)",
         "FTL: Error while retrieving Sheet part symbol"},
        {plain + R"(<Component id="C" Designator="U1"><Pin/><Part id="C"/></Component>)",
         "FTL: Error while retrieving component pin"},
        {plain + R"(<Component id="C" Designator="U1"><Part id="C"><Parameter/></Part></Component>)",
         "FTL: Error while retrieving parameter subpart"},
    };
    for (const Case &c : cases) {
        ReaderRun run(OneSheet(c.contents));
        EXPECT_TRUE(run.failed) << c.message;
        EXPECT_TRUE(run.Has(c.message)) << c.message;
        EXPECT_TRUE(run.Has("FTL: Error while RenameComponentsFromWsm") || run.Has("FTL: Error while receiving Component"))
            << c.message;
    }
    // Without fonts the designator cannot be placed.
    ReaderRun noFonts(R"(<workspace fonts="no"><project kind="PCB Project">)" + Sheet("5", plain) + "</project></workspace>");
    EXPECT_TRUE(noFonts.failed);
    EXPECT_TRUE(noFonts.Has("FTL: Error while retrieving fontmanager"));
    EXPECT_TRUE(noFonts.Has("FTL: Error while receiving Component"));
}

TEST(SUITE(PendrakConvert), PortPowerAndConnectorDefinitions)
{
    struct Case {
        std::string object;
        std::vector<std::vector<std::pair<double, double>>> polys; // outlines in order
        double tx, ty, angle;
        bool circle;
        double cx, cy;
    };
    const std::string box = R"(LocationX="100" LocationY="50" X1="100" Y1="0" X2="500" Y2="100")";
    const Case cases[] = {
        {R"(<object kind="38" id="D" Name="IN" Style="0" Direction="0" )" + box + "/>",
         {{{100, 0}, {100, 100}, {500, 100}, {500, 0}, {100, 0}}}, 150, 0, 0, false, 0, 0},
        // Shape A (p = 150, q = 450) for style 1 towards 0; style 4 with its text standing at (x2, r).
        {R"(<object kind="38" id="D" Name="IN" Style="1" Direction="0" )" + box + "/>",
         {{{100, 0}, {100, 100}, {450, 100}, {500, 50}, {450, 0}, {100, 0}}}, 150, 0, 0, false, 0, 0},
        {R"(<object kind="38" id="D" Name="IN" Style="3" Direction="3" )" + box + "/>",
         {{{100, 50}, {150, 100}, {450, 100}, {500, 50}, {150, 0}, {100, 50}}}, 150, 0, 0, false, 0, 0},
        {R"(<object kind="38" id="D" Name="IN" Style="4" Direction="3" )" + box + "/>",
         {{{100, 50}, {100, 50}, {100, 100}, {100, 100}, {500, 100}, {500, 50}, {100, 50}}}, 500, 50, 90, false, 0, 0},
        // Power style 3 facing down: stem to (x, y - 600000), circle at (x, y - 800000).
        {R"(<object kind="39" id="D" Text="GND" Style="3" Orientation="3" LocationX="1000000" LocationY="0"/>)",
         {{{1000000, 0}, {1000000, -600000}}}, 400000, -1700000, 0, true, 1000000, -800000},
        {R"(<object kind="39" id="D" Text="VCC" Style="4" Orientation="0" LocationX="0" LocationY="0"/>)",
         {{{0, 0}, {600000, 0}, {600000, 300000}, {600000, 0}, {600000, -300000}}}, 800000, -400000, 0, false, 0, 0},
        {R"(<object kind="39" id="D" Text="X" Style="9" Orientation="0" LocationX="5" LocationY="5"/>)", {{}}, 0, 0, 0, false, 0, 0},
        {R"(<object kind="48" id="D" Text="N" Style="1" Orientation="1" LocationX="0" LocationY="0"/>)",
         {{{0, 0}, {0, 400000}, {-400000, 200000}, {0, 400000}, {400000, 200000}},
          {{0, 600000}, {-400000, 400000}, {0, 600000}, {400000, 400000}}},
         -1000000, 900000, 0, false, 0, 0},
        {R"(<object kind="48" id="D" Text="N" Style="2" Orientation="1" LocationX="7" LocationY="7"/>)", {{}, {}}, 0, 0, 0, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.object);
        // A masked twin and a second read of the same object add nothing.
        const std::string masked = R"(<object kind="39" id="M" Masked="yes" Style="0"/>)";
        ReaderRun run(OneSheet(c.object + c.object + masked));
        ASSERT_FALSE(run.failed);
        ASSERT_EQ(run.file.m_symbolDefs.GetCount(), 1);
        Xnf::CGraphic &graphic = run.file.m_symbolDefs.GetAt(0)->m_graphic;
        ASSERT_EQ(graphic.GetCount(), int32_t(c.polys.size() + (c.circle ? 1 : 0) + 1));
        for (size_t i = 0; i < c.polys.size(); ++i) {
            const auto points = Points(graphic.DrawingAt(int32_t(i)));
            EXPECT_EQ(points.size(), c.polys[i].size()) << i;
            EXPECT_TRUE(Same(points, c.polys[i])) << i;
        }
        if (c.circle) {
            auto *circle = dynamic_cast<Xnf::CCircle *>(graphic.DrawingAt(int32_t(c.polys.size())));
            ASSERT_TRUE(circle);
            EXPECT_EQ(std::make_tuple(circle->m_cx, circle->m_cy, circle->m_radius), std::make_tuple(c.cx, c.cy, 200000.0));
        }
        auto *label = dynamic_cast<Xnf::CText *>(graphic.DrawingAt(graphic.GetCount() - 1));
        ASSERT_TRUE(label);
        EXPECT_EQ(std::make_tuple(label->m_x, label->m_y, label->m_angle, label->m_height),
                  std::make_tuple(c.tx, c.ty, c.angle, 600000.0));
    }
}

TEST(SUITE(PendrakNets), NamesBussesLinksAndWarnings)
{
    const std::string part = R"(<object kind="26" id="U" DefinitionKey="K"><object kind="25" Text="U?" FontId="1"/>)"
                             R"(<object kind="37" id="U1" Designator="1"/></object>)";
    struct Case {
        std::string contents;
        std::string net;                   // the sheet's net looked at
        std::vector<std::string> refNets;  // its RefNet names
        std::vector<std::string> terminals;
        std::string warning;               // a level-2 message expected (empty: none)
    };
    const Case cases[] = {
        {R"(<Net Bus="yes" BusFirst="0" BusLast="7"><Name Text="D[0..7]"/></Net>)", "D[0..7]",
         {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7"}, {}, ""},
        {R"(<Net Bus="yes" BusFirst="3" BusLast="1"><Name Text="A[3..1]"/></Net>)", "A[3..1]", {"A1", "A2", "A3"}, {}, ""},
        // Two compiled nets of one name feed one net: the terminals of both, one "ID".
        {part + R"(<object kind="26" id="V" DefinitionKey="K"><object kind="25" Text="V?" FontId="1"/><object kind="37" id="V1"/></object>)"
                R"(<Component id="U"/><Component id="V"/>)"
                R"(<Net><Name Text="CLK"/><Pin id="U1"><Part id="U"/></Pin></Net>)"
                R"(<Net><Name Text="CLK"/><Pin id="V1"><Part id="V"/></Pin><Pin id="U1"><Part id="U"/></Pin></Net>)",
         "CLK", {}, {"U.U1", "V.V1"}, ""},
        {R"(<Net><Name Text="N"/><Port id="P9" Ident="P9" Document="S"/></Net>)", "N", {}, {}, "WAR: Net N, TSymbol P9 not found"},
        {R"(<Net><Name Text="N"/><Line id="W9"/><Line id="W8" Skip="yes"/></Net>)", "N", {}, {}, "WAR: Wire W9 from net N not found"},
        {R"(<Net><Name Text="N"/><Label id="L9" Name="N"/></Net>)", "N", {}, {}, "WAR: Netlabel L9 from net N not found"},
        {R"(<Net><Name Text="N"/><Pin id="X1"><Part id="Nobody"/></Pin></Net>)", "N", {}, {}, ""},
        // A pin of another part whose number the main part lacks.
        {part + R"(<object kind="26" id="W" DefinitionKey="K"><object kind="25" Text="U?" FontId="1"/></object>)"
                R"(<Component id="U" Designator="U1"><Pin id="U1"/><Part id="U"/><Part id="W"/></Component>)"
                R"(<Net><Name Text="N"/><Pin id="Z" Designator="9"><Part id="W"/></Pin></Net>)",
         "N", {}, {}, "WAR: Pin 9 from net N not found"},
        // In flat mode sheet entries add nothing.
        {R"(<Net><Name Text="N"/><SheetEntry/></Net>)", "N", {}, {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.contents.substr(0, 120));
        ReaderRun run(OneSheet(c.contents));
        ASSERT_FALSE(run.failed);
        Xnf::CSheet &sheet = *run.file.m_sheets.GetAt(0);
        Xnf::CNet *net = sheet.m_nets.FindByName(c.net.c_str());
        ASSERT_TRUE(net);
        EXPECT_EQ(sheet.m_nets.GetCount(), 1);
        EXPECT_EQ(RefNets(*net), c.refNets);
        EXPECT_EQ(Terminals(*net), c.terminals);
        ASSERT_EQ(net->m_attributes.GetCount(), 1);
        EXPECT_STREQ(net->m_attributes.GetAt(0)->m_value.c_str(), c.net.c_str());
        if (!c.warning.empty()) {
            EXPECT_TRUE(run.Has(c.warning));
        }
        EXPECT_EQ(run.file.Logger().GetWarningCount(), c.warning.empty() ? 1 : 2); // and the missing top sheet
    }
}

TEST(SUITE(PendrakNets), MissingCompiledItemsEndTheRun)
{
    const std::string part = R"(<object kind="26" id="B" DefinitionKey="K"><object kind="25" Text="U?" FontId="1"/></object>)";
    struct Case {
        std::string contents, message;
    };
    const Case cases[] = {
        {R"(<Net/>)", "FTL: Error while receiving Wsm net"},
        {R"(<Net><Name Text="N"/><Label/></Net>)", "FTL: Error while receiving Wsm netlabel"},
        {R"(<Net><Name Text="N"/><Pin/></Net>)", "FTL: Error while receiving Wsm pin"},
        {R"(<Net><Name Text="N"/><Pin id="P"/></Net>)", "FTL: Error while receiving Wsm part"},
        {R"(<Net><Name Text="N"/><Line/></Net>)", "FTL: Error while receiving Wsm net line"},
        {R"(<Net><Name Text="N"/><Port/></Net>)", "FTL: Error while retrieving net port"},
        {R"(<Net><Name Text="N"/><Connector/></Net>)", "FTL: Error while retrieving net cross sheet connector"},
        {R"(<Net><Name Text="N"/><Power/></Net>)", "FTL: Error while retrieving power object"},
        // A part symbol without the main part's address.
        {part + R"(<Component id="B"/><Net><Name Text="N"/><Pin id="P"><Part id="B"/></Pin></Net>)",
         "FTL: Error while retrieving main part symbol"},
    };
    for (const Case &c : cases) {
        ReaderRun run(OneSheet(c.contents));
        EXPECT_TRUE(run.failed) << c.message;
        EXPECT_TRUE(run.Has(c.message)) << c.message;
    }
    // The same holds for the sheet entries of a hierarchical project.
    ReaderRun entry(OneSheet(R"(<Net><Name Text="N"/><SheetEntry/></Net>)", R"(kind="PCB Project" netScope="2")"));
    EXPECT_TRUE(entry.Has("FTL: Error while retrieving net sheetentry"));
}

TEST(SUITE(PendrakHierarchy), SheetSymbolsPlaceSubSheetsInGroups)
{
    ReaderRun run(kData + "hierarchical.xml", true, true);
    ASSERT_FALSE(run.failed);
#ifdef PENDRAK_OLD
    const std::vector<std::string> names = {"1", "2", "3"};
#else
    const std::vector<std::string> names = {"01", "02", "03"};
#endif
    // The sheet below S3 is no physical document: it is removed at the end.
    EXPECT_EQ(run.SheetNames(), names);
    for (const std::string &line : std::vector<std::string>{"LOG: Sheet symbol S4 is masked", "LOG: Number of sheet symbols: 3",
                                    "LOG: Sheet symbol has 2 sheets below", "LOG: Adding Sub Sheet " + names[1],
                                    "LOG: Sub Sheet " + names[1] + " already created"})
        EXPECT_TRUE(run.Has(line)) << line;
    // Sub was met again through S2: it keeps its second number and takes S2's group.
    Xnf::CSheet *sub = run.file.m_sheets.GetAt(1), *other = run.file.m_sheets.GetAt(2);
    EXPECT_EQ(std::make_pair(sub->m_first, sub->m_second), std::make_pair(3, 2));
    EXPECT_EQ(std::make_pair(other->m_first, other->m_second), std::make_pair(3, 3));
    EXPECT_STREQ(sub->m_producerText1.c_str(), names[0].c_str());
    EXPECT_STREQ(sub->m_producerText2.c_str(), "S2Top");

    Xnf::CSheet &top = *run.file.m_sheets.GetAt(0);
    Xnf::CSymbol *s1 = top.m_symbols.FindByName("S1Top");
    ASSERT_TRUE(s1);
    EXPECT_EQ(s1->m_kind, 0);
    EXPECT_STREQ(s1->m_definition.c_str(), "S1");
    EXPECT_STREQ(s1->SheetBelowText(), names[1].c_str());
    Xnf::CAttribute *designator = Attribute(s1->m_attributes, "DESIGNATOR", Xnf::eATTR_ID);
    ASSERT_TRUE(designator);
    EXPECT_STREQ(designator->m_value.c_str(), "U_Sub");
    EXPECT_EQ(std::make_pair(designator->Y(), designator->Height()), std::make_pair(1100000.0, 700000.0));
    EXPECT_STREQ(Attribute(s1->m_attributes, "FILENAME", Xnf::eATTR_PLAIN)->m_value.c_str(), "Sub.SchDoc");
    // The sheet entry of the net is a pin of the placed sheet symbol.
    ASSERT_EQ(s1->m_pins.GetCount(), 1);
    EXPECT_STREQ(s1->m_pins.GetAt(0)->m_name.c_str(), "E1Top");
    EXPECT_EQ(ChildText(s1->m_pins.GetAt(0)->Properties(), "VALUE"), "DATA");
    EXPECT_EQ(Terminals(*top.m_nets.FindByName("DATA")), std::vector<std::string>{"S1Top.E1Top"});
    // The definition holds the box and the entries (the right-hand one aligned right).
    Xnf::CSymbolDef *definition = run.file.m_symbolDefs.FindByName("S1");
    ASSERT_EQ(definition->m_graphic.GetCount(), 5);
    EXPECT_EQ(definition->m_graphic.DrawingAt(0)->m_flags, Xnf::eSOLIDLINE | Xnf::eSQUARECAP);
    EXPECT_TRUE(Same(Points(definition->m_graphic.DrawingAt(0)), {{0, 1000000}, {2000000, 1000000}, {2000000, 0}, {0, 0}}));
    auto *right = dynamic_cast<Xnf::CText *>(definition->m_graphic.DrawingAt(4));
    ASSERT_TRUE(right);
    EXPECT_EQ(std::make_tuple(right->m_x, right->m_y, right->m_alignment), std::make_tuple(2000000.0, 400000.0, uint8_t(16)));
    EXPECT_FALSE(run.file.m_symbolDefs.FindByName("S4"));
}

TEST(SUITE(PendrakHierarchy), FlatSheetSymbolsAndFailures)
{
    const std::string symbol = R"(<object kind="41" id="S" LocationX="0" LocationY="100" SizeX="200" SizeY="100">)"
                               R"(<object Role="SheetName" Text="U_A" FontId="2" Orientation="1"/>)"
                               R"(<object Role="SheetFileName" Text="A.SchDoc" FontId="1"/>)"
                               R"(<object kind="40" Name="IO" Side="3" X1="0" Y1="10" X2="30" Y2="20"/></object>)";
    {
        // Flat mode: box, the two texts and the entry go onto the sheet; no definition; entries add no pins.
        ReaderRun run(OneSheet(symbol + R"(<Net><Name Text="N"/><SheetEntry/></Net>)"));
        ASSERT_FALSE(run.failed);
        EXPECT_EQ(run.file.m_symbolDefs.GetCount(), 0);
        Xnf::CGraphic &graphic = run.file.m_sheets.GetAt(0)->m_border;
        ASSERT_EQ(graphic.GetCount(), 6); // box, sheet name, file name, entry box and text, outer frame
        auto *name = dynamic_cast<Xnf::CText *>(graphic.DrawingAt(1));
        ASSERT_TRUE(name);
        EXPECT_STREQ(name->m_text.c_str(), "U_A");
        EXPECT_EQ(std::make_tuple(name->m_angle, name->m_height, name->m_font), std::make_tuple(90.0, 560000.0, 2));
        auto *entry = dynamic_cast<Xnf::CText *>(graphic.DrawingAt(4));
        ASSERT_TRUE(entry);
        EXPECT_EQ(std::make_tuple(entry->m_x, entry->m_y, entry->m_angle), std::make_tuple(30.0, 10.0, 90.0));
    }
    struct Case {
        std::string contents, message, caller;
    };
    const std::string hier = R"(kind="PCB Project" netScope="4")";
    const Case cases[] = {
        {R"(<object kind="41" id="S"><object Role="SheetName"/></object>)", "FTL: Error while receiving sheet symbol line filename",
         "FTL: Error while retrieving Sheetsymbol"},
        {R"(<object kind="41" id="S"><object Role="SheetFileName"/></object>)", "FTL: Error while receiving subsheet sheetname",
         "FTL: Error while retrieving Sheetsymbol"},
        {R"(<SheetSymbol id="Nowhere"/>)", "FTL: Error, TSymbol from sheetsymbol not found",
         "FTL: Error while CalculateDocumentStructure"},
        {symbol + R"(<SheetSymbol id="S"><Child/></SheetSymbol>)", "FTL: Error while retrieving sheet symbol child document",
         "FTL: Error while CalculateDocumentStructure"},
    };
    for (const Case &c : cases) {
        ReaderRun run(OneSheet(c.contents, hier));
        EXPECT_TRUE(run.failed) << c.message;
        EXPECT_TRUE(run.Has(c.message)) << c.message;
        EXPECT_TRUE(run.Has(c.caller)) << c.caller;
    }
}

TEST(SUITE(PendrakNets), HarnessConnectorsCarryTheNetsOfTheirEntries)
{
    struct Case {
        int px, py;
        std::vector<std::pair<double, double>> outline; // its first points
    };
    // Box (0, 0)-(4000000, 2000000); the connection point on each side in turn.
    const Case cases[] = {
        {0, 1000000, {{4000000, 2000000}, {1600000, 2000000}, {800000, 1200000}, {800000, 1800000}, {0, 1000000}}},
        {4000000, 1000000, {{0, 2000000}, {2400000, 2000000}, {3200000, 1200000}, {3200000, 1800000}, {4000000, 1000000}}},
        {2000000, 2000000, {{0, 0}, {0, 400000}, {800000, 1200000}, {1200000, 1200000}, {2000000, 2000000}}},
        {2000000, 0, {{0, 2000000}, {0, 1600000}, {800000, 800000}, {1200000, 800000}, {2000000, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.px);
        const std::string connector =
            R"(<object kind="53" id="H" Type="USB" LocationX="5" LocationY="6" LineWidth="1" X1="0" Y1="0" X2="4000000" Y2="2000000" )"
            R"(ConnectionX=")" + std::to_string(c.px) + "\" ConnectionY=\"" + std::to_string(c.py) + "\">"
            R"(<object kind="55" Text="USB" FontId="1" LocationX="10" LocationY="20"/><object kind="55" Text="second" FontId="1"/>)"
            R"(<object kind="54" id="E1" Name="DP" Side="1" LocationX="100" LocationY="200"/>)"
            R"(<object kind="54" id="E2" Name="BUS" Side="0" LocationX="100" LocationY="400"/></object>)";
        const std::string nets = R"(<Net><Name Text="N"/><HarnessEntry id="E1"/><HarnessEntry id="E9"/></Net>)"
                                 R"(<Net Bus="yes" BusFirst="0" BusLast="1"><Name Text="B[0..1]"/><HarnessEntry id="E2"/></Net>)";
        ReaderRun run(OneSheet(connector + nets));
        ASSERT_FALSE(run.failed);
        Xnf::CSheet &sheet = *run.file.m_sheets.GetAt(0);
        Xnf::CNet *carrier = sheet.m_nets.FindByName("USB5.000000,6.000000");
        ASSERT_TRUE(carrier);
        EXPECT_EQ(RefNets(*carrier), (std::vector<std::string>{"N", "B0", "B1"}));
        ASSERT_EQ(carrier->Graphic().GetCount(), 2);
        auto *label = dynamic_cast<Xnf::CText *>(carrier->Graphic().DrawingAt(0));
        ASSERT_TRUE(label);
        EXPECT_STREQ(label->m_text.c_str(), "USB");
        const auto outline = Points(carrier->Graphic().DrawingAt(1));
        EXPECT_EQ(outline.size(), 9u);
        EXPECT_TRUE(Same(outline, c.outline));
        EXPECT_EQ(carrier->Graphic().DrawingAt(1)->m_width, 50000.0);
        // The entry's name is drawn into the net it carries, mirrored for the right-hand side.
        Xnf::CNet *n = sheet.m_nets.FindByName("N");
        ASSERT_EQ(n->Graphic().GetCount(), 1);
        auto *entry = dynamic_cast<Xnf::CText *>(n->Graphic().DrawingAt(0));
        ASSERT_TRUE(entry);
        EXPECT_EQ(std::make_tuple(std::string(entry->m_text.c_str()), entry->m_x, entry->m_y, entry->m_mirror),
                  std::make_tuple(std::string("DP"), 100.0, 200.0, 2));
    }
    // A type label without fonts ends the sheet.
    ReaderRun noFonts(R"(<workspace fonts="no"><project kind="PCB Project">)" +
                      Sheet("5", R"(<object kind="53" id="H"><object kind="55" FontId="1"/></object>)") + "</project></workspace>");
    EXPECT_TRUE(noFonts.failed);
    EXPECT_TRUE(noFonts.Has("FTL: Error while retrieving Font Info on: " + kSheet5 + " S5.SchDoc"));
}
