// End to end: the host program loads the plug-in, runs CreateSnf on a fixture project with a dialog
// script, and the written SNF is read back by the independent reader.
#include "xnftest.h"

#include <qvplatform/process.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

using xnftest::ReadText;
using xnftest::TempDir;

namespace {

struct HostRun {
    int exitCode;
    std::string out, err;
};

// A fixture (the flat one unless named) with its project folder moved into dir.
std::string Fixture(const TempDir &dir, const std::string &name = "flat.xml")
{
    std::string xml = ReadText(QV_SOURCE_DIR "/data/" + name);
    xml = std::regex_replace(xml, std::regex("/projects/"), dir.path() + "/");
    const std::string path = dir.file("flat.xml");
    std::ofstream(path, std::ios::binary) << xml;
    return path;
}

HostRun Host(const std::string &plugin, const std::vector<std::string> &args, const qvp::ProcessOptions &options = {})
{
    qvp::Process process;
    std::vector<std::string> all = {QV_BINARY_DIR "/lib/" + plugin};
    all.insert(all.end(), args.begin(), args.end());
    EXPECT_TRUE(process.start(QV_BINARY_DIR "/bin/dxphost", all, options)) << process.errorText();
    process.closeInput();
    // Bounded, so that a host waiting on a dialog fails the test instead of hanging it.
    if (!process.waitForFinished(120000)) {
        process.cancel(0);
        ADD_FAILURE() << "dxphost did not end";
    }
    return {process.exitCode(), process.output(), process.errorOutput()};
}

struct Control {
    int x, y, width, height;
};

// The "control:" lines of a --layout run by name.
std::map<std::string, Control> Controls(const std::string &out)
{
    std::map<std::string, Control> controls;
    const std::regex line("control: (\\S+) \\S+ (-?\\d+),(-?\\d+) (\\d+)x(\\d+)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        controls[(*it)[1]] = {std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4]), std::stoi((*it)[5])};
    return controls;
}

} // namespace

TEST(DxpHost, CreateSnfWritesTheProjectsSnfAndLog)
{
    for (const std::string plugin : {"libpendrak.so", "libpendrak_old.so"}) {
        TempDir dir;
        const std::string project = Fixture(dir);
        const HostRun run = Host(plugin, {project, "--script", "click 1", "--grab", dir.file("dialog.png")});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string name = plugin == "libpendrak.so" ? "pendrak" : "pendrak_old";
        EXPECT_NE(run.out.find("PluginFactory: 0\nModule: " + name + "\nCommand: CreateSnf\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Panel: Source = " + name + " || Class = [Status]|| ImageIndex = 6 || Text = LOG: SheetCount: 2"),
                  std::string::npos);
        EXPECT_GT(std::filesystem::file_size(dir.file("dialog.png")), 0u);
        const std::string log = ReadText(dir.file("My.log"));
        EXPECT_NE(log.find("pendrak converter"), std::string::npos);
        EXPECT_NE(log.find("LOG: Reading Sheet: 3"), std::string::npos);
        EXPECT_NE(log.find("Total fatal errors: 0"), std::string::npos);
        const auto snf = xnftest::SnfRead(dir.file("My.snf"));
        EXPECT_EQ(snf.exitCode, 0) << snf.err;
        EXPECT_NE(snf.out.find(name + " - 1.4.3.0 - 20220112"), std::string::npos) << snf.out.substr(0, 600);
        EXPECT_NE(log.find("Total errors      : 0"), std::string::npos) << log;
        // Six definitions; on the main sheet the GND net holds R2's pin, the main part's pin 7 (reached
        // from part B) and the power object, and the harness net carries N1 and IN.
        EXPECT_NE(snf.out.find("symboldefs 6\nsheets 2\n"), std::string::npos);
        EXPECT_NE(snf.out.find("net 2 kind 1 terminals 3 (1 1) (2 1) (5 0)"), std::string::npos) << snf.out;
        EXPECT_NE(snf.out.find("refnets [0, 3]"), std::string::npos);
    }
}

// The host's exit status is the command's verdict: a run whose panel holds a fatal error (a log
// or an output that cannot be opened) ends with 1, a clean one with 0.
TEST(DxpHost, ExitStatusFollowsThePanel)
{
    struct Case {
        const char *name;
        std::string script; // with {dir} for the temporary folder
        int exitCode;
        const char *fatal; // a text of the panel's fatal line
    } cases[] = {
        {"good run", "click 1", 0, nullptr},
        {"log file is a folder", "tick 1006;type 1009 {dir}/logs;click 1", 1, "could not be opened for writing"},
        {"output file is a folder", "tick 1007;type 1010 {dir}/out;click 1", 1, "could not be opened for writing"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::filesystem::create_directory(dir.file("logs"));
        std::filesystem::create_directory(dir.file("out"));
        const std::string script = std::regex_replace(c.script, std::regex("\\{dir\\}"), dir.path());
        const HostRun run = Host("libpendrak.so", {Fixture(dir), "--script", script});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        const bool fatalShown = run.out.find("Class = [Fatal]") != std::string::npos;
        EXPECT_EQ(fatalShown, c.fatal != nullptr) << run.out;
        if (c.fatal) {
            EXPECT_NE(run.out.find(c.fatal), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("Total fatal errors: 1"), std::string::npos) << run.out;
        }
    }
}

TEST(DxpHost, CreateSnfExportsTheHierarchicalProject)
{
    for (const std::string plugin : {"libpendrak.so", "libpendrak_old.so"}) {
        TempDir dir;
        const HostRun run = Host(plugin, {Fixture(dir, "hierarchical.xml"), "--script", "click 1"});
        // The symbol whose sheet below is missing is an error in the panel, so the host ends with
        // 1; the export itself is written.
        EXPECT_EQ(run.exitCode, 1) << run.err;
        const size_t error = run.out.find("Class = [Error] || ImageIndex = 8 || Text = ERR: Sheet(");
        ASSERT_NE(error, std::string::npos) << run.out;
        EXPECT_NE(run.out.substr(error, run.out.find('\n', error) - error).find("Symbol(\"S3Top\"): SheetBelow("),
                  std::string::npos)
            << run.out;
        const auto snf = xnftest::SnfRead(dir.file("Hier.snf"));
        EXPECT_EQ(snf.exitCode, 0) << snf.err;
        // Top, Sub and Other; the placed S1 names sheet 1 below it and holds the entry's pin.
        EXPECT_NE(snf.out.find("symboldefs 5\nsheets 3\n"), std::string::npos) << snf.out;
        EXPECT_NE(snf.out.find("title \"Sub.SchDoc\" numbers 3 2"), std::string::npos);
        EXPECT_NE(snf.out.find("symbol 0 definition 0 at (0 0) rotation 0 mirror 0 scale 1 kind 1\n"), std::string::npos);
    }
}

TEST(DxpHost, EditsStayDisabledUntilTheirBoxesAreTicked)
{
    TempDir dir;
    const std::string project = Fixture(dir);
    const HostRun refused = Host("libpendrak.so", {project, "--script", "type 1009 " + dir.file("x.log") + ";click 1"});
    EXPECT_NE(refused.err.find("control 1009 missing or disabled"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("My.snf")));

    const HostRun chosen = Host("libpendrak.so", {project, "--script",
        "tick 1006;type 1009 " + dir.file("x.log") + ";tick 1007;type 1010 " + dir.file("out.snf") +
        ";tick 1007;untick 1007;tick 1007;tick 1005;click 1"});
    EXPECT_EQ(chosen.exitCode, 0) << chosen.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("x.log")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("out.snf")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("My.snf")));
    EXPECT_EQ(chosen.out.find("Panel: "), std::string::npos); // quiet
}

// The options dialog as the user sees it, for both builds: every text whole and nothing overlapping
// (the host's layout check), the check boxes in one column and the two edits in the column beside
// them, Generate below the rows.
TEST(DxpHost, OptionsDialogShowsEveryTextWhole)
{
    for (const std::string plugin : {"libpendrak.so", "libpendrak_old.so"}) {
        SCOPED_TRACE(plugin);
        TempDir dir;
        const HostRun run = Host(plugin, {Fixture(dir), "--layout", "--script", "click 1"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out.find("layout: "), std::string::npos) << run.out;
        const auto controls = Controls(run.out);
        for (const char *id : {"id1", "id1005", "id1006", "id1007", "id1008", "id1009", "id1010", "projectLabel",
                               "projectPath"})
            ASSERT_TRUE(controls.count(id)) << id << "\n" << run.out;
        for (const char *box : {"id1006", "id1007", "id1008"})
            EXPECT_EQ(controls.at(box).x, controls.at("id1005").x) << box;
        EXPECT_EQ(controls.at("projectLabel").x, controls.at("id1005").x);
        EXPECT_EQ(controls.at("id1010").x, controls.at("id1009").x);
        EXPECT_LT(controls.at("id1006").x + controls.at("id1006").width, controls.at("id1009").x);
        EXPECT_GT(controls.at("id1").y, controls.at("id1008").y);
    }
}

// With no display a dialog can reach nobody: without a script it is cancelled at once, the run
// says so and fails, and nothing is exported.
TEST(DxpHost, NoDisplayAndNoScriptCancelsTheDialog)
{
    TempDir dir;
    qvp::ProcessOptions noDisplay;
    noDisplay.environment = {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    const HostRun run = Host("libpendrak.so", {Fixture(dir)}, noDisplay);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("dxphost: dialog 'pendrak options' cancelled: there is no display to show it on; give "
                           "its answers with --script\n"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("My.snf")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("My.log")));
}
