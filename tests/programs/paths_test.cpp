// The programs that put a board's path into a definition line of the simulated hardware
// (controller_demo into the controller's line, vexatarget into the scan library's interface text,
// the programmer's -a text) with blanks and letters beyond ASCII in the folder, the board's and the
// program's names, as a project folder often has them: the run opens the board named and passes.
// The programmer is given the board both as the text itself and as board="..." among other words.
#include <qvplatform/process.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kBin = std::string(QV_BINARY_DIR) + "/bin/";
const fs::path kTree = fs::path(QV_SOURCE_DIR).parent_path().parent_path();

struct Ran {
    int exit = -1;
    std::string output;
};

Ran run(const std::string &program, const std::vector<std::string> &arguments, const fs::path &folder)
{
    qvp::Process p;
    qvp::ProcessOptions options;
    options.workingDirectory = folder.string();
    options.mergeErrorIntoOutput = true;
    Ran ran;
    if (!p.start(kBin + program, arguments, options)) {
        ran.output = p.errorText();
        return ran;
    }
    ran.exit = p.wait();
    ran.output = p.output();
    return ran;
}

// One program with the board in the row's folder: the files it needs there (the board first, under
// its new name), the run, and a line its output must hold.
struct Row {
    const char *name;
    std::function<void(const fs::path &folder)> prepare;
    std::function<Ran(const fs::path &folder)> run;
    const char *shows;
};

void copyAs(const fs::path &from, const fs::path &to) { fs::copy_file(from, to, fs::copy_options::overwrite_existing); }

std::vector<Row> rows()
{
    const fs::path boards = kTree / "tests/data/boards", nessvar = kTree / "functest/targets/nessvar/tests/data",
                   programmer = kTree / "programmer/tests/data";
    std::vector<Row> list;
    // The compiled test beside its board; the board and the program are named by their paths.
    for (const char *compiler : {"quorvel5820", "quorvel58x2"})
        list.push_back({compiler == std::string("quorvel5820") ? "controller_demo QV5820" : "controller_demo QV58x2",
                        [boards, compiler](const fs::path &f) {
                            for (const char *ext : {".gen", ".senthik"})
                                copyAs(boards / (std::string("x5") + ext), f / (std::string("x5") + ext));
                            copyAs(boards / "x5.board", f / "bänk 1.board");
                            ASSERT_EQ(run(compiler, {"-h", "x5.gen", "x5.senthik"}, f).exit, 0);
                        },
                        [](const fs::path &f) {
                            return run("controller_demo", {(f / "bänk 1.board").string(), (f / "x5").string()}, f.parent_path());
                        },
                        "ERRORS 0"});
    // A session, closed and opened again, on the board of a router: its BSDL beside it.
    list.push_back({"vexatarget",
                    [nessvar](const fs::path &f) {
                        copyAs(nessvar / "a9icepick.board", f / "a9 Router ü.board");
                        copyAs(nessvar / "icepick.bsd", f / "icepick.bsd");
                        std::ofstream(f / "sitzung 1.txt") << "init\nenter\nwrite 0x1000 0x55\nread 0x1000\nexit\nclose\ninit\nenter\n";
                    },
                    [](const fs::path &f) {
                        return run("vexatarget", {"--board", (f / "a9 Router ü.board").string(), "--library", "nessvar",
                                                  "--device", "U1", (f / "sitzung 1.txt").string()},
                                   f.parent_path());
                    },
                    "read 0x1000 -> 0 0x00000055"});
    for (const bool quoted : {false, true})
        list.push_back({quoted ? "yostrel_64 board=" : "yostrel_64",
                        [programmer](const fs::path &f) {
                            copyAs(programmer / "one.board", f / "eine Platine.board");
                            copyAs(programmer / "idcode.svf", f / "prög x.svf");
                        },
                        [quoted](const fs::path &f) {
                            const std::string board = (f / "eine Platine.board").string();
                            return run("yostrel_64",
                                       {"-h", "-iboardsim", quoted ? "-aboard=\"" + board + "\"" : "-a" + board, "-dsvf",
                                        "prög x"},
                                       f);
                        },
                        "STATUS PASS, ERRORS 0"});
    return list;
}

class PathWithBlanks : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "paths_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        top_ = pattern;
        folder_ = top_ / "my tests ä";
        fs::create_directory(folder_);
    }
    void TearDown() override { fs::remove_all(top_); }
    fs::path top_, folder_;
};

void PrintTo(const Row &row, std::ostream *out) { *out << row.name; }

TEST_P(PathWithBlanks, TheRunOpensTheBoardNamedAndPasses)
{
    GetParam().prepare(folder_);
    const Ran ran = GetParam().run(folder_);
    EXPECT_EQ(ran.exit, 0) << ran.output;
    EXPECT_NE(ran.output.find(GetParam().shows), std::string::npos) << ran.output;
}

INSTANTIATE_TEST_SUITE_P(Programs, PathWithBlanks, ::testing::ValuesIn(rows()), [](const ::testing::TestParamInfo<Row> &info) {
    std::string name;
    for (const char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

} // namespace
