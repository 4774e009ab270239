// Boards whose chains hold devices kept in BYPASS beside the two devices that do the boundary-scan
// work, written by the GEN/VDF writer from BSDL files: drives of one EXTEST device are read by the
// other through the functional-test scan interface, in both access modes and both directions.
#include "kavren/vexa.h"

#include "bypassboards.h"

#include <bevrik/bevrik.h>
#include <pirrel/pirrelsim.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace bypassboards;

std::string errorText()
{
    int code = -1;
    return vexa_GetLastError(&code);
}

// Device `from` drives its output (pin 8) to the level, two scans run, and device `to` reads the
// net on its input (pin 9): a scan's capture comes before its update, so the second one reads it.
void driveAndRead(const std::string &from, const std::string &to, int level, int mode)
{
    const std::string pin = from + ".8";
    ASSERT_EQ(level ? vexa_DriveHigh(pin.c_str()) : vexa_DriveLow(pin.c_str()), 0) << errorText();
    ASSERT_EQ(vexa_Scan(), 0) << errorText();
    ASSERT_EQ(vexa_Scan(), 0) << errorText();
    int code = -1;
    EXPECT_EQ(vexa_GetVar((to + ".9").c_str(), &code), level)
        << "mode " << mode << ", " << from << " drives " << level << ": " << errorText();
    EXPECT_EQ(code, 0);
}

class VexaBypass : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("vexa_bypass_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const char *board = std::getenv("PIRREL_BOARD");
        savedBoard = board ? board : "";
    }
    void TearDown() override
    {
        vexa_CloseVexa();
        std::filesystem::remove_all(dir);
        ::setenv("PIRREL_BOARD", savedBoard.c_str(), 1);
    }

    void writeProject(const Shape &shape)
    {
        const std::string base = (dir / "bp").string();
        ASSERT_TRUE(bypassboards::writeProject(shape, {base + ".gen", base + ".vdf", base + ".board", base + ".con"}));
    }

    int open(const Shape &shape)
    {
        ::setenv("PIRREL_BOARD", (dir / "bp.board").c_str(), 1);
        int r = vexa_Initialize(dir.c_str(), "bp", "boardsim", 1);
        if (r == 0 && shape.conPath())
            r = vexa_ReadCNNData();
        return r;
    }

    std::filesystem::path dir;
    std::string savedBoard;
};

TEST_F(VexaBypass, ANetBetweenTwoExtestDevicesFollowsTheDrive)
{
    const std::vector<std::vector<int>> patterns = {{1, 0, 1, 0}, {0, 1, 0, 1}};
    for (const Shape &shape : shapes()) {
        SCOPED_TRACE(shape.label);
        writeProject(shape);
        ASSERT_EQ(open(shape), 0) << errorText();
        for (int mode : {1, 0}) {
            vexa_SetIAMode(mode);
            for (const auto &[from, to] : {std::pair{"A", "B"}, std::pair{"B", "A"}}) {
                for (const auto &pattern : patterns) {
                    for (int level : pattern)
                        ASSERT_NO_FATAL_FAILURE(driveAndRead(from, to, level, mode));
                }
                ASSERT_EQ(vexa_HighZ((std::string(from) + ".8").c_str()), 0);
            }
        }
        vexa_CloseVexa();
    }
}

// The first drive comes before the first scan of the project: the scan that brings the devices
// into EXTEST through PRELOAD must leave every EXTEST device driving, whichever end of the chain the
// driving device sits at. The nets float to 1, so the pattern starts with 0.
TEST_F(VexaBypass, ADriveBeforeTheFirstScanReachesTheOtherDevice)
{
    std::vector<Shape> table = shapes();
    // Both EXTEST devices on one TAP and the parts in BYPASS on TAPs of their own.
    table.push_back({"processor alone on TAP2", {{extest("A"), extest("B")}, {processor("P")}}});
    table.push_back({"EXTEST devices on TAP2, processors alone on TAP3",
                     {{extest("A"), extest("B")}, {extest("C"), extest("D")}, {processor("P"), processor("Q")}}});
    for (const Shape &shape : table) {
        SCOPED_TRACE(shape.label);
        writeProject(shape);
        for (int mode : {0, 1}) {
            for (const auto &[from, to] : {std::pair{"A", "B"}, std::pair{"B", "A"}}) {
                ASSERT_EQ(open(shape), 0) << errorText();
                vexa_SetIAMode(mode);
                for (int level : {0, 1, 0, 1})
                    ASSERT_NO_FATAL_FAILURE(driveAndRead(from, to, level, mode));
                vexa_CloseVexa();
            }
        }
    }
}

// The messages of one writer call, by kind.
struct WriterMessages
{
    WriterMessages()
    {
        context.messageCallback = &WriterMessages::record;
        context.messageUserData = this;
        context.verbosity = 4;
    }
    static int record(void *self, const EngineMessage *m)
    {
        auto *me = static_cast<WriterMessages *>(self);
        (m->kind == EngineMessage_Error ? me->errors : m->kind == EngineMessage_Warning ? me->warnings : me->others)
            .push_back(m->text ? m->text : "");
        return 0;
    }
    EngineContext context{};
    std::vector<std::string> errors, warnings, others;
};

// The BSDL files of the source tree and of the shared samples (the parser's negative samples left
// out: they are not descriptions of devices).
std::vector<std::string> everyBsdlFile()
{
    std::vector<std::string> files;
    std::stringstream tree(QV_TREE_BSDL_FILES);
    for (std::string file; std::getline(tree, file, '|');)
        if (!file.empty())
            files.push_back(file);
    const std::filesystem::path shared = sharedBsdl("");
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(shared, error)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".bsd" || extension == ".bsdl"))
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The instructions of a BSDL file as the BSDL library gives them, each once: the name, and the
// name a GEN file shows (an instruction that loads the boundary register, PRELOAD or SAMPLE, shows
// as SAMPLE/PRELOAD).
std::vector<std::pair<std::string, std::string>> instructionsOf(const std::string &file)
{
    std::vector<std::pair<std::string, std::string>> names;
    BsdlHandle h = readBsdl(file.c_str(), nullptr, 0, 0, nullptr);
    if (!h)
        return names;
    if (bsdl_check(h) == 0)
        for (BsdlInstruction i = bsdlGetFirstInstruction(h); i; i = bsdlGetNextInstruction(h)) {
            const std::string name = bsdlGetInstructionName(i);
            if (std::none_of(names.begin(), names.end(), [&](const auto &n) { return n.first == name; }))
                names.emplace_back(name, bsdlIsInstrPreload(i) ? "SAMPLE/PRELOAD" : name);
        }
    freeBsdl(h);
    return names;
}

// Every instruction of every BSDL file of the tree, given to a part X at the TDI end of a TAP ahead
// of the two EXTEST devices (and X without an instruction of its own): the writer's GEN and VDF
// files open in the scan interface, whose configurations run the instruction on X (BYPASS where
// the writer says X has no boundary cells to scan), and a drive of A reaches B through the scans;
// or the writer refuses them naming the part and one cause, and writes no VDF file.
TEST_F(VexaBypass, EveryInstructionOfEveryBsdlFileOpensOrIsRefusedNamingThePart)
{
    std::vector<std::string> files = everyBsdlFile();
    ASSERT_GE(files.size(), 30u);
    // And a device without SAMPLE (its SAMPLE configuration runs BYPASS in its place).
    {
        std::ifstream in(kDeviceBsdl + "dev_c.bsd");
        std::stringstream text;
        text << in.rdbuf();
        std::string bsdl = text.str();
        bsdl.replace(bsdl.find("SAMPLE (001), "), 14, "");
        std::ofstream(dir / "nosample.bsd") << bsdl;
        files.push_back((dir / "nosample.bsd").string());
    }
    int opened = 0, refused = 0;
    for (const std::string &file : files) {
        std::vector<std::pair<std::string, std::string>> rows = instructionsOf(file);
        ASSERT_FALSE(rows.empty()) << file;
        rows.insert(rows.begin(), {"", ""}); // the configurations' own instructions
        std::string summary;
        for (const auto &[instruction, shown] : rows) {
            SCOPED_TRACE(file + (instruction.empty() ? " without an instruction" : " running " + instruction));
            Part x{"X", file, instruction.empty() ? nullptr : instruction.c_str()};
            const Shape shape{"one part ahead of the EXTEST devices", {{x, extest("A"), extest("B")}}};
            const std::string base = (dir / "bp").string();
            std::filesystem::remove(base + ".vdf");
            WriterMessages messages;
            if (!bypassboards::writeProject(shape, {base + ".gen", base + ".vdf", base + ".board", base + ".con"},
                                            nullptr, bypassboards::Literals::HL, &messages.context)) {
                ++refused;
                ASSERT_EQ(messages.errors.size(), 2u) << ::testing::PrintToString(messages.errors);
                EXPECT_EQ(messages.errors[1], "Unable to create correct VDF file");
                const std::string &cause = messages.errors[0];
                summary += "\n  refused: " + cause.substr(0, cause.find(file)) + "..." + cause.substr(cause.find(file) + file.size());
                EXPECT_TRUE(cause.find("part X ") != std::string::npos || cause.find("part X:") != std::string::npos ||
                            cause.rfind("Part X ", 0) == 0)
                    << cause;
                EXPECT_NE(cause.find(file), std::string::npos) << cause;
                EXPECT_EQ(cause.find(", or "), std::string::npos) << cause;
                EXPECT_FALSE(std::filesystem::exists(base + ".vdf"));
                continue;
            }
            ASSERT_TRUE(messages.errors.empty()) << ::testing::PrintToString(messages.errors);
            ASSERT_EQ(open(shape), 0) << errorText();
            ++opened;
            // The part runs its own instruction in every configuration, unless the writer said
            // that it runs BYPASS in its place.
            const bool bypassSaid = std::any_of(messages.warnings.begin(), messages.warnings.end(), [](const std::string &w) {
                return w.find("Part X runs BYPASS") != std::string::npos;
            });
            for (const char *configuration : {"ER", "EXTEST", "SAMPLE", "PRELOAD", "BYPASS"}) {
                int code = -1;
                const std::string got = vexa_GetInstruction("", "X", configuration, &code);
                EXPECT_EQ(code, 0) << configuration << ": " << errorText();
                if (!instruction.empty()) {
                    EXPECT_EQ(got, bypassSaid ? std::string("BYPASS") : shown) << configuration;
                }
            }
            // The scans of the configuration pass X's register: B reads what A drives (the net
            // floats to 1, so 0 first).
            for (int level : {0, 1})
                EXPECT_NO_FATAL_FAILURE(driveAndRead("A", "B", level, 1));
            vexa_CloseVexa();
        }
        std::cout << std::filesystem::path(file).filename().string() << ": " << rows.size() - 1 << " instructions" << summary
                  << "\n";
    }
    std::cout << opened << " opened, " << refused << " refused\n";
}

} // namespace
