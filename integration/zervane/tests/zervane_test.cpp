// The step library through the step runner tsexec (frame, image conversion, compiler step, the
// guard around the outside tools), and the exception reporter on made-up chains.
#include "frame.h"
#include "imagecases.h"

#include <qvprompter/prompter.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// QV_BINARY_DIR is a string macro set by the build and is joined with the literal at compile time.
const std::string kBin = QV_BINARY_DIR "/bin";
const std::string kLib = QV_BINARY_DIR "/lib";

// Base of the step tests: write a step file, let tsexec run it, then look up properties in what it
// printed. The member output holds the latest run's text and is replaced by the next, so checks
// must follow their own run. The path of tsexec is a member so that a test can point it at another
// installation.
class ZervaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "zervane_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        tsexec = kBin + "/tsexec";
        // The child inherits the environment, so values left by an earlier test or by the caller's
        // shell would steer the helpers.
        for (const char* variable : {"XORVEL_THROW", "RUN_EXIT", "RUN_QUIET", "RUN_PIDS", "YANDRIC_RECORD", "QV_PROGTOOL_LOG"})
            ::unsetenv(variable);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    std::string write(const std::string& name, const std::string& content)
    {
        // The stream is a temporary and closes at the end of its statement, so the content is
        // written out before a child process reads it.
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // A file that does not exist reads as an empty string, so a test for absence has to ask the
    // file system.
    std::string read(const std::string& name)
    {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        std::ostringstream o;
        o << in.rdbuf();
        return o.str();
    }

    // Runs one step on a step file and keeps what tsexec printed; tsexec ends with 1 exactly when the
    // step reported an error.
    void run(const char* function, const std::string& stepFile)
    {
        // Each run overwrites the same step.txt in the private folder.
        const std::string file = write("step.txt", stepFile);
        // Quotes keep paths with blanks together, and stderr is merged so that failure messages
        // show everything tsexec said.
        const std::string command = "'" + tsexec + "' zervane_64 " + function + " '" + file + "' 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::array<char, 4096> chunk;
        output.clear();
        size_t n;
        // Reads up to the end of the stream before closing, so that tsexec can neither block on a
        // full pipe nor lose its reader halfway.
        while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
            output.append(chunk.data(), n);
        const int status = ::pclose(pipe);
        ASSERT_TRUE(WIFEXITED(status)) << output;
        const bool failed = property("Step.Result.Error.Occurred") == "True";
        // The exit value must agree with the printed error flag, checked on each run. A shell
        // reports a killed command as a value above 128, which matches neither 0 nor 1.
        ASSERT_EQ(WEXITSTATUS(status), failed ? 1 : 0) << output;
    }
    // The printed value of a property ("" quotes included for texts).
    std::string property(const std::string& lookup) const
    {
        // The line break put before both texts ties the match to a line start and still finds the
        // first line. For "A = 1" the key has 5 characters and is found at 0; the value then
        // starts at 0 + 5 - 1 = 4 in the output itself.
        const std::string key = "\n" + lookup + " = ";
        const size_t at = ("\n" + output).find(key);
        // Printed texts carry quotes, so this marker cannot be mistaken for the value of a text
        // property.
        if (at == std::string::npos)
            return "<missing>";
        const size_t begin = at + key.size() - 1;
        return output.substr(begin, output.find('\n', begin) - begin);
    }
    void expectAllReleased() const
    {
        // tsexec prints how many texts and handles the step still holds; zero for both means that
        // each one it fetched was given back, on error paths too.
        EXPECT_NE(output.find("outstanding texts 0 handles 0\n"), std::string::npos) << output;
    }

    // The compiler step's inputs: rxm5_64 of the build, run in the private folder.
    std::string compilerStep(const std::string& extra = "") const
    {
        // The value of a DataSource is an expression, hence the inner quotes around literal texts.
        // The command line must stay the first line, because FrameErrorsAndQuietStop cuts it off
        // there. The extra lines come last so that they override a property set above.
        return "text Step.CmdLine.DataSource = \"" + kBin + "/rxm5_64 d.gen prog\"\n" +
               "text Step.WorkDir.DataSource = \"" + dir + "\"\n" +
               "text Step.Result.ReturnValue.DataDestination = Locals.Ret\n"
               "number Locals.Ret = -1\n" +
               extra;
    }
    std::string conversionStep(const std::string& image, const std::string& output, int pad, int maxOutput,
                               int type = 2, int rangeStart = 0, int rangeLength = 0) const
    {
        // A pad value of 256 stands for no pad byte, a limit of 0 for no limit, an empty output
        // for an image beside its input, and a range of 0 and 0 for the whole file. The default
        // type 2 is the Intel hex format.
        std::ostringstream s;
        s << "text Step.DataWidth.DataSource = 1\n"
          << "text Step.ImageFile.DataSource = \"" << image << "\"\n"
          << "text Step.ImageType.DataSource = " << type << "\n"
          << "text Step.RangeStart.DataSource = " << rangeStart << "\n"
          << "text Step.RangeLength.DataSource = " << rangeLength << "\n"
          << "text Step.MaxOutput.DataSource = " << maxOutput << "\n"
          << "text Step.OutputFile.DataSource = \"" << output << "\"\n"
          << "text Step.PadByte.DataSource = " << pad << "\n";
        return s.str();
    }

    std::string dir;
    std::string tsexec;
    std::string output;
};

// Two data records with a gap of two bytes between them.
const char kHex[] = ":02000000AABB99\n:02000400CCDD51\n:00000001FF\n";

TEST_F(ZervaneTest, FrameErrorsAndQuietStop)
{
    // The log file is the evidence that the tool ran, so it is removed before each row.
    const std::string log = dir + "/tool.log";
    ::setenv("QV_PROGTOOL_LOG", log.c_str(), 1);
    // The fail rows make the second PropertyGetValString call fail; the first one reads the
    // command line, so the message names the working folder. For the dispatch exception the
    // reported code is the inner -18001, not the outer 0x80020009. In all rows the stop comes
    // before the tool starts.
    const struct {
        const char* what;
        std::string extra;
        std::string cmdLine; // replaces the command line expression when not empty
        std::string message;
        std::string code;
        bool toolRuns;
    } cases[] = {
        {"a set error stays",
         "bool Step.Result.Error.Occurred = true\ntext Step.Result.Error.Msg = first\nnumber Step.Result.Error.Code = 7\n",
         "\"/nonexistent/rxm5_64\"", "\"first\"", "7", false},
        {"a bad expression", "", "Locals.Missing",
         "\"Locals.Missing: Unknown variable or property name 'Locals.Missing'\"", "-17306", false},
        {"a failing adapter call", "fail QVTS_TS_PropertyGetValString 2 -17000\n", "",
         "\"Step.WorkDir.DataSource: QVTS_TS_PropertyGetValString failed\"", "-17000", false},
        {"a dispatch exception", "fail QVTS_TS_PropertyGetValString 2 0x80020009 -18001\n", "",
         "\"Step.WorkDir.DataSource: QVTS_TS_PropertyGetValString failed\"", "-18001", false},
        {"a termination between inputs", "terminate-after 1\n", "", "\"\"", "0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(log);
        std::string step = compilerStep(c.extra);
        // Puts the new command line in front and drops the first line of the standard step.
        if (!c.cmdLine.empty())
            step = "text Step.CmdLine.DataSource = " + c.cmdLine + "\n" + step.substr(step.find('\n') + 1);
        run("TsUtil_RxmExecute", step);
        EXPECT_EQ(property("Step.Result.Error.Msg"), c.message) << output;
        EXPECT_EQ(property("Step.Result.Error.Code"), c.code);
        // A step stopped before its tool ran leaves the status empty, neither passed nor failed.
        EXPECT_EQ(property("Step.Result.Status"), "\"\"");
        EXPECT_EQ(fs::exists(log), c.toolRuns);
        expectAllReleased();
    }
    // A quiet stop is no error.
    EXPECT_EQ(property("Step.Result.Error.Occurred"), "False");
}

TEST_F(ZervaneTest, CompilerResults)
{
    ::setenv("QV_PROGTOOL_EXIT_rxm5_64", "3", 1);
    // The tool ran and returned a nonzero value. That is a failed result and not a step error, so
    // the value is stored and the report names it while the error flag stays false.
    run("TsUtil_RxmExecute", compilerStep());
    EXPECT_EQ(property("Step.Result.Status"), "\"Failed\"");
    EXPECT_EQ(property("Locals.Ret"), "3");
    EXPECT_EQ(property("Step.Result.ReportText"), "\"RXM Compiler returned value 3\"");
    EXPECT_EQ(property("Step.Result.Error.Occurred"), "False");
    EXPECT_NE(output.find("ui 12 0 \"Execution of RXM compiler completed\""), std::string::npos) << output;
    expectAllReleased();

    ::setenv("QV_PROGTOOL_EXIT_rxm5_64", "0", 1);
    write("prog.yostrel", "");
    write("d.gen", "");
    run("TsUtil_RxmExecute", compilerStep());
    EXPECT_EQ(property("Step.Result.Status"), "\"Passed\"");
    EXPECT_EQ(property("Locals.Ret"), "0");
    // A passing compiler run leaves the report text empty.
    EXPECT_EQ(property("Step.Result.ReportText"), "\"\"");

    // A destination that names no property: led by the destination's own text.
    run("TsUtil_RxmExecute", compilerStep("text Step.Result.ReturnValue.DataDestination = Locals.Nope\n"));
    // The extra line replaces the destination set by compilerStep. The tool itself ends with 0
    // here, so the error comes from storing its value.
    EXPECT_EQ(property("Step.Result.Error.Msg"), "\"Locals.Nope: Unknown property 'Locals.Nope'\"");

    // This step names no destination for the return value, and its empty working folder is
    // accepted: the error is about the program.
    run("TsUtil_RxmExecute", "text Step.CmdLine.DataSource = \"" + dir + "/no-such-compiler\"\n" +
                                 "text Step.WorkDir.DataSource = \"\"\n");
    EXPECT_EQ(property("Step.Result.Error.Msg"), "\"Starting RXM compiler failed\"");
    EXPECT_EQ(property("Step.Result.Error.Code"), "-2");
    EXPECT_EQ(property("Step.Result.Status"), "\"\"");
    expectAllReleased();
}

// A step whose program cannot start keeps its own error text and says in its report text which
// program or folder it was, and the system's reason.
TEST_F(ZervaneTest, StepsThatCannotStartSayWhy)
{
    // Serves as a path that exists but cannot be entered, which gives "Not a directory" instead of
    // "No such file or directory".
    write("plain.txt", "not a folder");
    const std::string script = QV_SOURCE_DIR "/data/run.py";
    // Copied into a string, because a later setenv may invalidate the pointer that getenv
    // returned.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The step's error text stays general; the report text carries the program or folder and the
    // system's reason. A command line is reported by its program alone, so the "-x" of the first
    // row does not appear.
    const struct {
        const char* what;
        const char* function;
        std::string cmdLine; // the compiler's command line, or the script
        std::string folder;
        int flags;           // the script step's MiscFlags
        bool noInterpreter;  // PATH without python3
        std::string error;
        std::string report;
    } cases[] = {
        {"a compiler that is not there", "TsUtil_RxmExecute", dir + "/no-such-compiler -x", "", 0, false,
         "\"Starting RXM compiler failed\"",
         "\"Program \\\"" + dir + "/no-such-compiler\\\" cannot be started: No such file or directory\""},
        {"a compiler on no search path", "TsUtil_RxmExecute", "no-such-compiler-anywhere", "", 0, false,
         "\"Starting RXM compiler failed\"",
         "\"Program \\\"no-such-compiler-anywhere\\\" cannot be started: No such file or directory\""},
        {"a compiler's folder that is not there", "TsUtil_RxmExecute", kBin + "/rxm5_64 d.gen prog", dir + "/none", 0,
         false, "\"Starting RXM compiler failed\"",
         "\"Working folder \\\"" + dir + "/none\\\" cannot be entered: No such file or directory\""},
        {"a compiler's folder that is a file", "TsUtil_RxmExecute", kBin + "/rxm5_64 d.gen prog", dir + "/plain.txt", 0,
         false, "\"Starting RXM compiler failed\"",
         "\"Working folder \\\"" + dir + "/plain.txt\\\" cannot be entered: Not a directory\""},
        {"a script's folder that is not there", "TsUtil_VexaExecute", script, dir + "/none", 0, false,
         "\"Starting Python executer failed.\"",
         "\"Working folder \\\"" + dir + "/none\\\" cannot be entered: No such file or directory\""},
        {"a script's folder that is not there, capture on", "TsUtil_VexaExecuteV2", script, dir + "/none", 2, false,
         "\"Starting Python executer failed.\"",
         "\"Working folder \\\"" + dir + "/none\\\" cannot be entered: No such file or directory\""},
        {"no interpreter on the search path", "TsUtil_VexaExecute", script, dir, 0, true,
         "\"Starting Python executer failed.\"",
         "\"Program \\\"python3\\\" cannot be started: No such file or directory\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string step;
        // Both kinds of step start with Locals.Ret at -1, so a value still at -1 afterwards shows
        // that no exit value was stored.
        if (std::string(c.function) == "TsUtil_RxmExecute")
            step = "text Step.CmdLine.DataSource = \"" + c.cmdLine + "\"\n" + "text Step.WorkDir.DataSource = \"" +
                   c.folder + "\"\n" + "text Step.Result.ReturnValue.DataDestination = Locals.Ret\n" +
                   "number Locals.Ret = -1\n";
        else
            step = "report html\n"
                   "text Step.PythonFile.DataSource = \"" + c.cmdLine + "\"\n" +
                   "text Step.CmdLineOptions.DataSource = \"\"\n"
                   "text Step.WorkDir.DataSource = \"" + c.folder + "\"\n" +
                   "text Step.MiscFlags.DataSource = " + std::to_string(c.flags) + "\n" +
                   "text Step.HighlightColor.DataSource = 0xFF0000\n"
                   "text Step.Result.ReturnValue.DataDestination = Locals.Ret\n"
                   "number Locals.Ret = -1\n";
        // The private folder holds no python3. tsexec is called by its full path and still starts.
        // The old value is put back right after the run, even when run stopped on a failed
        // assertion, since that leaves no more than run itself.
        if (c.noInterpreter)
            ::setenv("PATH", dir.c_str(), 1);
        run(c.function, step);
        ::setenv("PATH", path.c_str(), 1);
        EXPECT_EQ(property("Step.Result.Error.Msg"), c.error) << output;
        EXPECT_EQ(property("Step.Result.Error.Code"), "-2");
        EXPECT_EQ(property("Step.Result.ReportText"), c.report);
        EXPECT_EQ(property("Step.Result.Status"), "\"\"");
        EXPECT_EQ(property("Locals.Ret"), "-1");
        expectAllReleased();
    }
}

TEST_F(ZervaneTest, ConversionSettingsAndImage)
{
    // The converter writes the settings it received into this file as hex digits, so the packing
    // can be checked byte by byte.
    const std::string record = dir + "/record.txt";
    ::setenv("YANDRIC_RECORD", record.c_str(), 1);
    const std::string hex = write("x.hex", kHex);

    // No output, no pad byte, no limit: 0x61; the image beside its input.
    run("TsUtil_ToBinExecute", conversionStep(hex, "", 256, 0));
    EXPECT_EQ(property("Step.Result.Error.Occurred"), "False") << output;
    // Seven characters of "record=" are followed by 72 digits, that is 36 bytes or nine
    // little-endian words. The first word 0x61 thus reads "61000000".
    EXPECT_EQ(read("record.txt").substr(0, 7 + 72),
              "record=61000000" "00000000" "02000000" "00000000" "00000000" "00000000" "00000000" "01000000"
              "00000000");
    // The data lie at addresses 0 and 4, so bytes 2 and 3 belong to no record and become 0xFF when
    // no pad byte is given. The image takes the input's name with the ending .bin.
    EXPECT_EQ(read("x.bin"), std::string("\xAA\xBB\xFF\xFF\xCC\xDD", 6));
    EXPECT_NE(output.find("ui 12 0 \"Execution of ToBin completed\""), std::string::npos) << output;
    expectAllReleased();

    // All three given: 0x7D, pad 0xFF, the limit.
    run("TsUtil_ToBinExecute", conversionStep(hex, dir + "/o.bin", 255, 1000));
    // Without "record=", word n starts at digit 8 * n: the pad byte is word 5 at digit 40 and the
    // limit word 8 at digit 64, where 1000 = 0x3E8 reads "e8030000".
    const std::string packed = read("record.txt").substr(7, 72);
    EXPECT_EQ(packed.substr(0, 8), "7d000000");
    EXPECT_EQ(packed.substr(40, 8), "ff000000");
    EXPECT_EQ(packed.substr(64, 8), "e8030000");
    EXPECT_EQ(read("o.bin"), std::string("\xAA\xBB\xFF\xFF\xCC\xDD", 6));

    // The pad byte's low byte fills the gap; the image matches srec_cat's.
    run("TsUtil_ToBinExecute", conversionStep(hex, dir + "/p.bin", 0x15A, 0));
    EXPECT_EQ(read("p.bin"), std::string("\xAA\xBB\x5A\x5A\xCC\xDD", 6));
    // srec_cat gives an independent image: it fills the addresses from 0 up to but not including 6
    // wherever the file has no data. The tool must be installed for this test to pass.
    const std::string srec = "srec_cat '" + hex + "' -intel -fill 0x5A 0 6 -o '" + dir + "/s.bin' -binary";
    ASSERT_EQ(std::system(srec.c_str()), 0);
    EXPECT_EQ(read("p.bin"), read("s.bin"));
}

TEST_F(ZervaneTest, ConversionErrors)
{
    const std::string record = dir + "/record.txt";
    ::setenv("YANDRIC_RECORD", record.c_str(), 1);
    // An empty image file name reaches the converter as a null field; its kind 0 message is the
    // step's error, kept before the result's own.
    run("TsUtil_ToBinExecute", conversionStep("", "", 256, 0));
    EXPECT_NE(read("record.txt").find("\ninput=\n"), std::string::npos);
    // The message is led by the file name, which is empty here, so it begins with the colon.
    EXPECT_EQ(property("Step.Result.Error.Msg"), "\": missing input file name\"");
    EXPECT_EQ(property("Step.Result.Error.Code"), "-2");
    expectAllReleased();

    // The converter's own message lost (its error cannot be recorded): the result's error.
    ::setenv("YANDRIC_RECORD", "", 1);
    // The record's bytes add up to 0x167, so its checksum would have to be 99 as in kHex; the 00
    // makes the converter refuse the file.
    const std::string hex = write("bad.hex", ":02000000AABB00\n:00000001FF\n");
    // The first attempt to set the error flag fails, so the converter's own message is lost and
    // the error made from its result value takes its place.
    run("TsUtil_ToBinExecute", conversionStep(hex, "", 256, 0) + "fail QVTS_TS_PropertySetValBoolean 1 -17000\n");
    EXPECT_EQ(property("Step.Result.Error.Msg"), "\"Execution of ToBin aborted with error 4\"") << output;
    EXPECT_FALSE(fs::exists(dir + "/bad.bin"));
    expectAllReleased();

    // An image without a byte fails the step, naming the file.
    ::unsetenv("YANDRIC_RECORD");
    // The file is well formed but consists of its end record alone, so there is nothing to
    // convert.
    const std::string endOnly = write("end.hex", ":00000001FF\n");
    run("TsUtil_ToBinExecute", conversionStep(endOnly, "", 256, 0));
    EXPECT_EQ(property("Step.Result.Error.Msg"), "\"" + endOnly + ": the file holds no data\"") << output;
    EXPECT_FALSE(fs::exists(dir + "/end.bin"));
    expectAllReleased();
}

// The converter's rows through the step: data over a 64 KiB boundary at its linear addresses
// (wrapped only under a segment address); S-record files cut short or wrongly counted are the
// step's error, with no image, and whole ones complete without a warning.
TEST_F(ZervaneTest, ConversionRows)
{
    // The table is shared through imagecases.h. A row without pieces is one that must be refused;
    // the other rows describe the image they must give.
    for (const yandriccases::ImageCase& c : yandriccases::boundaryAndEndCases()) {
        SCOPED_TRACE(c.name);
        const std::string image = write("row.txt", c.text);
        const std::string out = dir + "/row.bin";
        // All rows write to the same output path, so an image left by the previous row would
        // otherwise pass as this row's.
        fs::remove(out);
        run("TsUtil_ToBinExecute", conversionStep(image, out, 256, 0, c.format));
        expectAllReleased();
        if (c.pieces.empty()) {
            const std::string message = property("Step.Result.Error.Msg");
            // rfind with position 0 tests for a beginning: the message must start with the file's
            // path followed by an opening bracket.
            EXPECT_EQ(message.rfind("\"" + image + "(", 0), 0u) << message;
            EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
            EXPECT_EQ(property("Step.Result.Error.Code"), "-2");
            EXPECT_EQ(output.find("Execution of ToBin completed"), std::string::npos) << output;
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        EXPECT_EQ(property("Step.Result.Error.Occurred"), "False") << output;
        EXPECT_NE(output.find("ui 12 0 \"Execution of ToBin completed\""), std::string::npos) << output;
        EXPECT_EQ(output.find("warning"), std::string::npos) << output;
        // No pad byte was given to the step, so the expected image has its gaps filled with 0xFF.
        const yandriccases::Bytes expected = yandriccases::expectedImage(c, 0xFF);
        EXPECT_EQ(read("row.bin"), std::string(expected.begin(), expected.end()));
    }
}

// The step's range is the image's: inside, across the image's ends and outside of it, where the
// step fails naming the range. Its bytes are those of the range, the pad byte where the file has none.
TEST_F(ZervaneTest, ConversionRange)
{
    const yandriccases::ImageCase& file = yandriccases::boundaryAndEndCases().front(); // 0x0800FFF8..0x0801001B
    const std::string image = write("range.hex", file.text);
    const yandriccases::Bytes bytes = yandriccases::expectedImage(file, 0x5A);
    const std::string all(bytes.begin(), bytes.end());
    // The file covers 36 bytes, from 0x0800FFF8 to 0x0801001B. The range at 0x08010000 starts 8
    // bytes in. The one at 0x0800FFF0 has 8 pad bytes before the first 4 data bytes. The one at
    // 0x08010010 starts 24 bytes in, takes the last 12 bytes and adds 4 pad bytes. The pad byte
    // 0x5A is the letter Z.
    const struct {
        const char* what;
        int start;
        int length;
        std::string expected; // empty: the step fails
        std::string message;
    } cases[] = {
        {"inside", 0x08010000, 16, all.substr(8, 16), ""},
        {"across the image's start", 0x0800FFF0, 12, std::string(8, 'Z') + all.substr(0, 4), ""},
        {"across the image's end", 0x08010010, 16, all.substr(24) + std::string(4, 'Z'), ""},
        {"the whole file", 0, 0, all, ""},
        {"outside", 0x08020000, 3000, "",
         "\"" + image + ": range start 0x8020000, length 3000 holds no data of the file (its data lie from 0x800FFF8 "
                          "to 0x801001B)\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = dir + "/range.bin";
        fs::remove(out);
        run("TsUtil_ToBinExecute", conversionStep(image, out, 0x5A, 0, 2, c.start, c.length));
        expectAllReleased();
        // A range that touches no data is an error and leaves no file, whereas a partly covered
        // range is filled up with the pad byte.
        if (c.expected.empty()) {
            EXPECT_EQ(property("Step.Result.Error.Msg"), c.message) << output;
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        EXPECT_EQ(property("Step.Result.Error.Occurred"), "False") << output;
        EXPECT_EQ(read("range.bin"), c.expected);
    }
}

// The step library installed where the engine is missing or incomplete: copies of tsexec and the
// step library beside a lib/ folder that links every other library of the build.
TEST_F(ZervaneTest, GuardReportsBindingFailuresAndExceptions)
{
    ::unsetenv("BST64");
    ::unsetenv("VOV32");
    // Three stages of reaching the engine: the library cannot be loaded, it lacks the function, or
    // the function is found and throws. The throwing row must stay last for the check after the
    // loop.
    const struct {
        const char* engine; // "" missing, else the file to link as libxorvel_64.so
        const char* throwing;
        std::string message;
    } cases[] = {
        {"", "0", "\"Loading DLL 'libxorvel_64.so' failed\""},
        {"incomplete", "0", "\"Retrieving address of function 'Rxm_Execute' in DLL 'libxorvel_64.so' failed\""},
        {"complete", "1",
         "\"Unhandled Exception 0xE06D7363 (MICROSOFT C++ EXCEPTION) on address 0x00000000 of function "
         "Rxm_Execute() in module libxorvel_64.so\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engine);
        const std::string root = dir + "/install";
        // Each row builds its installation anew. Removing the old one deletes the links and not
        // the libraries of the build they point to.
        fs::remove_all(root);
        fs::create_directories(root + "/bin");
        fs::create_directories(root + "/lib");
        for (const auto& entry : fs::directory_iterator(kLib)) {
            const std::string name = entry.path().filename();
            // The engine is left out because the row decides about it, and the step library
            // because it is copied below. Folders such as lib/incomplete are skipped by the file
            // test.
            if (entry.is_regular_file() && name.rfind("libxorvel", 0) != 0 && name.rfind("libzervane", 0) != 0)
                fs::create_symlink(entry.path(), root + "/lib/" + name);
        }
        fs::copy_file(kLib + "/libzervane_64.so", root + "/lib/libzervane_64.so");
        // Linux resolves a linked program to its target, so a link to tsexec would take the
        // build's folder for its own place; a copy belongs to this installation.
        fs::copy_file(kBin + "/tsexec", root + "/bin/tsexec");
        if (std::string(c.engine) == "incomplete")
            fs::create_symlink(kLib + "/incomplete/libxorvel_64.so", root + "/lib/libxorvel_64.so");
        else if (std::string(c.engine) == "complete")
            fs::create_symlink(kLib + "/libxorvel_64.so", root + "/lib/libxorvel_64.so");
        ::setenv("XORVEL_THROW", c.throwing, 1);
        // From here on run uses the installed copy instead of the build's tsexec.
        tsexec = root + "/bin/tsexec";
        run("TsUtil_RxmExecute", compilerStep());
        EXPECT_EQ(property("Step.Result.Error.Msg"), c.message) << output;
        EXPECT_EQ(property("Step.Result.Error.Code"), "-2");
        EXPECT_EQ(property("Step.Result.Status"), "\"\"");
        const bool box = output.find("box zervane_64.DLL Exception\n") != std::string::npos;
        // The message box belongs to an exception alone; a library or function that cannot be
        // bound is reported through the step's error without one.
        EXPECT_EQ(box, std::string(c.throwing) == "1") << output;
        expectAllReleased();
    }
    // The output is still that of the last row, the throwing one. Its chain has a single record,
    // hence part 1/1 followed directly by the abort line.
    EXPECT_NE(output.find("Error\t\t: Exception 0xE06D7363 (MICROSOFT C++ EXCEPTION)\nAddress\t\t: 0x00000000\n"
                          "Function\t\t: Rxm_Execute()\nModule\t\t: libxorvel_64.so\nPart\t\t: 1/1\nAborting...\n"),
              std::string::npos)
        << output;
}

// Calls the reporter inside the test process instead of through tsexec, so that exception chains
// can be made up freely. The boxes are read from the scripted prompter and the step's error from
// the context.
class ReporterTest : public ZervaneTest {
protected:
    void SetUp() override
    {
        // The base comes first, because write needs the private folder.
        ZervaneTest::SetUp();
        char error[256] = "";
        context = Vintrel_LoadStepFile(write("empty.txt", "").c_str(), error, sizeof error);
        ASSERT_NE(context, nullptr) << error;
    }
    void TearDown() override
    {
        Vintrel_Release(context);
        ZervaneTest::TearDown();
    }
    // Stores the context's description in output, so that property can search it just like the
    // text printed by tsexec.
    std::string message()
    {
        char* text = Vintrel_Describe(context);
        output = text;
        QVTS_CA_FreeMemory(text);
        return property("Step.Result.Error.Msg");
    }

    QVTS_Handle context = nullptr;
    QVScriptedPrompter prompter;
};

TEST_F(ReporterTest, ChainOfRecords)
{
    using zervane::StepExceptionRecord;
    std::vector<StepExceptionRecord> chain(3);
    // The members are the code, whether the exception is non-continuable, the address and the
    // parameters. For an access violation the first parameter tells the kind of access, 1 for a
    // write and 0 for a read, and the second is the address accessed.
    chain[0] = {0xC0000005u, false, 0x401000, {1, 0xDEAD}};
    chain[1] = {0xC0000005u, true, 0x402000, {0, 0x10}};
    chain[2] = {0x12345678u, false, 0x403000, {}};
    zervane::ReportStepException(context, chain, "libtool.so", "Tool_Run");
    // Each record gets its own box, in chain order; the non-continuable one in the middle does not
    // end the series.
    ASSERT_EQ(prompter.prompts().size(), 3u);
    const QStringList texts = prompter.texts();
    EXPECT_EQ(prompter.prompts()[0].caption.toStdString(), "zervane_64.DLL Exception");
    EXPECT_EQ(prompter.prompts()[0].icon, QVPrompter::Critical);
    EXPECT_EQ(texts[0].toStdString(),
              "Error\t\t: Exception 0xC0000005 (ACCESS VIOLATION)\nDescription\t: The statement on address 0x00401000 "
              "tried to write to address 0x0000DEAD, this is not allowed\nAddress\t\t: 0x00401000\nFunction\t\t: "
              "Tool_Run()\nModule\t\t: libtool.so\nPart\t\t: 1/3");
    EXPECT_TRUE(texts[1].startsWith("Error\t\t: None Continuable Exception 0xC0000005 (ACCESS VIOLATION)\n"));
    EXPECT_TRUE(texts[1].contains("tried to read from address 0x00000010"));
    // An unknown code has no description, so the address line follows directly.
    EXPECT_TRUE(texts[2].startsWith("Error\t\t: Exception 0x12345678 (UNKNOWN EXCEPTION CODE)\nAddress"));
    // The abort line stands in the last box alone; the first ends with its part number.
    EXPECT_TRUE(texts[2].endsWith("Part\t\t: 3/3\nAborting..."));
    // The first record's error is the step's.
    EXPECT_EQ(message(), "\"Unhandled Exception 0xC0000005 (ACCESS VIOLATION) on address 0x00401000 of function "
                         "Tool_Run() in module libtool.so\"");
}

TEST_F(ReporterTest, LongTextsEndInDots)
{
    // An access violation with a single parameter has no description; a long function name fills
    // the box's buffer.
    const std::string function(5000, 'f');
    zervane::ReportStepException(context, {{0xC0000005u, false, 1, {1}}}, "libtool.so", function.c_str());
    ASSERT_EQ(prompter.prompts().size(), 1u);
    const std::string box = prompter.texts()[0].toStdString();
    // The text is cut to 4095 characters, and the dots take the place of the last three of these,
    // so the cut text is no longer than the limit.
    EXPECT_EQ(box.size(), 4095u);
    EXPECT_EQ(box.substr(box.size() - 4), "f...");
    EXPECT_EQ(box.find("Description"), std::string::npos);
}

// A text property as tsexec prints it: quoted, with line ends, quotes and backslashes escaped.
std::string printedText(const std::string& text)
{
    std::string q = "\"";
    for (char c : text) {
        // The line end is handled before the general escape: its backslash is part of the printed
        // form and must not be doubled.
        if (c == '\n') {
            q += "\\n";
            continue;
        }
        if (c == '"' || c == '\\')
            q += '\\';
        q += c;
    }
    return q + "\"";
}

// The script step end to end: tsexec, the step library, the engine and python3.
class ScriptStepTest : public ZervaneTest {
protected:
    // Step for the script tests. In the flags, bit 1 asks for a settings file made from controller
    // and levels, and bit 2 for capturing the script's output. The extra lines come last and
    // override the ones here, the report format included. With controller "5820 1" and this
    // TempDir the settings file is 5820_1.vexas in the private folder.
    std::string scriptStep(int flags, const std::string& extra = "") const
    {
        return "report txt\n"
               "text Step.PythonFile.DataSource = \"" QV_SOURCE_DIR "/data/run.py\"\n"
               "text Step.CmdLineOptions.DataSource = \"--opt 1\"\n"
               "text Step.WorkDir.DataSource = \"" + dir + "\"\n" +
               "text Step.MiscFlags.DataSource = " + std::to_string(flags) + "\n" +
               "text Step.HighlightColor.DataSource = 0x123456\n"
               "text Step.Controller.DataSource = \"5820 1\"\n"
               "text Step.VoltageLevels.DataSource = \"50\"\n"
               "text Step.FreqValue.DataSource = 1000\n"
               "text Step.ControllerReset.DataSource = False\n"
               "text Step.StartState.DataSource = 1\n"
               "text Step.LeaveTapsPowered.DataSource = True\n"
               "text Step.EndState.DataSource = 2\n"
               "text Step.VexaFlags.DataSource = 0\n"
               "text Step.IctFpt.DataSource = \"\"\n"
               "text Step.TplFile.DataSource = \"\"\n"
               "text Step.TempDir.DataSource = \"" + dir + "\"\n"
               "text Step.Result.ReturnValue.DataDestination = Locals.Ret\n"
               "number Locals.Ret = -1\n" + extra;
    }
};

TEST_F(ScriptStepTest, ExitValuesAndCapture)
{
    // The script's "cwd" line is expected to show just the last part of the folder's path.
    const std::string folder = fs::path(dir).filename();
    // Exit value 0 passes, 1 fails, and 2 is an error with a message of its own. Captured output
    // takes the place of the "returned value" sentence, which comes back when the script printed
    // nothing. The level "50" has no tap list, so the four-tap instrument shows it four times.
    const struct {
        const char* what;
        const char* exitValue;
        const char* quiet;
        const char* function;
        int flags;
        std::string extra;
        std::string status;
        std::string report;
        std::string error;
    } cases[] = {
        {"pass, no capture", "0", "0", "TsUtil_VexaExecute", 0, "", "\"Passed\"",
         "\"Python file \\\"run.py\\\" returned value 0.\"", "\"\""},
        {"fail", "1", "0", "TsUtil_VexaExecute", 0, "", "\"Failed\"", "\"Python file \\\"run.py\\\" returned value 1.\"",
         "\"\""},
        {"system error", "2", "0", "TsUtil_VexaExecute", 0, "", "\"Error\"",
         "\"Python file \\\"run.py\\\" returned value 2.\"", "\"Python file \\\"run.py\\\" returned system error 2.\""},
        {"capture without output", "0", "1", "TsUtil_VexaExecute", 2, "", "\"Passed\"",
         "\"Python file \\\"run.py\\\" returned value 0.\"", "\"\""},
        {"capture, plain, V1 passes no options", "0", "0", "TsUtil_VexaExecute", 2, "", "\"Passed\"",
         "\"args: \\ncwd: " + folder + "\\na<b & c\\nbad (x)\\n\"", "\"\""},
        {"capture, HTML, V2 options after the settings file", "0", "0", "TsUtil_VexaExecuteV2", 3, "report HTML\n",
         "\"Passed\"",
         "\"<tt>args:&#160;" + dir + "/5820_1.vexas&#160;--opt&#160;1</tt><br /><tt>cwd:&#160;" + folder +
             "</tt><br /><tt>instrument:&#160;5820&#160;50,50,50,50</tt><br /><tt>a&#60;b&#160;&#38;&#160;c</tt><br />"
             "<tt><font color=\\\"#123456\\\">bad&#160;&#40;x&#41;</font></tt><br />\"",
         "\"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("RUN_EXIT", c.exitValue, 1);
        ::setenv("RUN_QUIET", c.quiet, 1);
        run(c.function, scriptStep(c.flags, c.extra));
        EXPECT_EQ(property("Step.Result.Status"), c.status) << output;
        EXPECT_EQ(property("Locals.Ret"), c.exitValue);
        EXPECT_EQ(property("Step.Result.ReportText"), c.report);
        EXPECT_EQ(property("Step.Result.Error.Msg"), c.error);
        EXPECT_NE(output.find("ui 12 0 \"Execution of Python file \\\"run.py\\\" completed\""), std::string::npos);
        expectAllReleased();
    }
}

// The report text holds every line a script prints whole and once, with its line end, whatever its
// length, in the order written, each line's kind kept; a NUL byte is shown as \0.
TEST_F(ScriptStepTest, CaptureKeepsLongLinesTheirOrderAndNulBytes)
{
    // Overrides the script named by scriptStep, since it is passed among the extra lines.
    const std::string lines = "text Step.PythonFile.DataSource = \"" QV_SOURCE_DIR "/data/lines.py\"\n";
    const std::string normalOpen = "<tt>", normalClose = "</tt><br />";
    const std::string errorOpen = "<tt><font color=\"#123456\">", errorClose = "</font></tt><br />";
    auto unbuffered = std::getenv("PYTHONUNBUFFERED") ? std::string(std::getenv("PYTHONUNBUFFERED")) : std::string();
    ::unsetenv("PYTHONUNBUFFERED"); // the step must not rely on the caller's environment
    ::setenv("RUN_EXIT", "0", 1);

    ::setenv("LINES_MODE", "long", 1);
    // Both streams are tried in both formats: stderr lines are highlighted in HTML, while plain
    // text shows no difference.
    for (const char* stream : {"out", "err"}) {
        for (const bool html : {false, true}) {
            SCOPED_TRACE(std::string(stream) + (html ? " html" : " plain"));
            ::setenv("LINES_STREAM", stream, 1);
            run("TsUtil_VexaExecute", scriptStep(2, lines + (html ? "report HTML\n" : "")));
            const bool error = std::string(stream) == "err";
            std::string expected;
            int letter = 0;
            // The lengths lie just below and at 1024 and far above it; 100000 bytes also exceed
            // the 65536 that a Linux pipe holds by default, so such a line cannot arrive in one
            // piece. A different letter for each line would reveal mixed or lost parts.
            for (const size_t n : {1022, 1023, 1024, 3000, 100000}) {
                const std::string line(n, static_cast<char>('a' + letter++));
                expected += html ? (error ? errorOpen : normalOpen) + line + (error ? errorClose : normalClose)
                                 : line + "\n";
            }
            EXPECT_EQ(property("Step.Result.Status"), "\"Passed\"") << output.substr(0, 2000);
            // A plain truth check keeps texts of over 100000 characters out of the failure
            // message.
            EXPECT_TRUE(property("Step.Result.ReportText") == printedText(expected));
        }
    }

    ::setenv("LINES_MODE", "order", 1);
    // The script writes to stdout and stderr in turn. Python normally holds back stdout when it
    // goes to a pipe, so without a measure taken by the step itself the lines would arrive out of
    // order.
    run("TsUtil_VexaExecute", scriptStep(2, lines + "report HTML\n"));
    std::string expected;
    for (int i = 0; i < 3; ++i)
        expected += normalOpen + "step&#160;" + std::to_string(i) + ":&#160;measuring" + normalClose + errorOpen +
                    "step&#160;" + std::to_string(i) + ":&#160;FAIL" + errorClose;
    EXPECT_EQ(property("Step.Result.ReportText"), printedText(expected));

    ::setenv("LINES_MODE", "nul", 1);
    ::setenv("LINES_STREAM", "out", 1);
    run("TsUtil_VexaExecute", scriptStep(2, lines));
    // The literal holds a backslash and a zero, not a NUL byte; printedText doubles the backslash
    // as tsexec does.
    EXPECT_EQ(property("Step.Result.ReportText"), printedText("before\\0after\nsecond line\n"));

    // These names are not among those cleared in SetUp, so they are removed here for the tests
    // that follow.
    for (const char* name : {"LINES_MODE", "LINES_STREAM", "RUN_EXIT"})
        ::unsetenv(name);
    if (!unbuffered.empty())
        ::setenv("PYTHONUNBUFFERED", unbuffered.c_str(), 1);
}

// A script whose last line has no line end (an error message written without one): the line is
// kept as it is, every character of it, and in HTML its markup is closed, so the rest of the
// execution's report is not shown in the line's colour and type.
TEST_F(ScriptStepTest, ALastLineWithoutLineEndIsClosed)
{
    const std::string lines = "text Step.PythonFile.DataSource = \"" QV_SOURCE_DIR "/data/lines.py\"\n";
    ::setenv("LINES_MODE", "open", 1);
    ::setenv("RUN_EXIT", "0", 1);
    const std::string first = "first&#160;&#60;line&#62;";
    const std::string last = "ERROR:&#160;verify&#160;failed&#160;&#40;U7&#160;&#64;&#160;0x1000&#41;";
    // The closed first line ends with "<br />", while the last one gets its closing tags without a
    // break. In plain mode the text simply stops after the last character.
    const struct {
        const char* stream;
        bool html;
        std::string expected;
    } cases[] = {
        {"out", false, "first <line>\nERROR: verify failed (U7 @ 0x1000)"},
        {"err", false, "first <line>\nERROR: verify failed (U7 @ 0x1000)"},
        {"out", true, "<tt>" + first + "</tt><br /><tt>" + last + "</tt>"},
        {"err", true,
         "<tt><font color=\"#123456\">" + first + "</font></tt><br /><tt><font color=\"#123456\">" + last +
             "</font></tt>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stream) + (c.html ? " html" : " plain"));
        ::setenv("LINES_STREAM", c.stream, 1);
        run("TsUtil_VexaExecute", scriptStep(2, lines + (c.html ? "report HTML\n" : "")));
        EXPECT_EQ(property("Step.Result.Status"), "\"Passed\"") << output;
        EXPECT_EQ(property("Step.Result.ReportText"), printedText(c.expected));
        expectAllReleased();
    }
    for (const char* name : {"LINES_MODE", "LINES_STREAM", "RUN_EXIT"})
        ::unsetenv(name);
}

// However a script ends after it started, the report keeps every line it wrote, the last one
// (without its line end) closed; the status and the error say how it ended, and only a script
// that exited with 0 passes. A missing interpreter reports why it did not start.
TEST_F(ScriptStepTest, HowAScriptEndedAndWhatItWrote)
{
    const std::string lines = "text Step.PythonFile.DataSource = \"" QV_SOURCE_DIR "/data/lines.py\"\n";
    const std::string plainLines = "first <line>\nERROR: verify failed (U7 @ 0x1000)";
    const std::string htmlLines = "<tt>first&#160;&#60;line&#62;</tt><br /><tt><font color=\"#123456\">ERROR:&#160;"
                                  "verify&#160;failed&#160;&#40;U7&#160;&#64;&#160;0x1000&#41;</font></tt>";
    const std::string notStarted = "Program \"python3\" cannot be started: No such file or directory";
    // A script ended by a signal gets the value 128 plus the signal number: 9 gives 137 and 11
    // gives 139. In the last row nothing ran, so the status stays empty and the return value keeps
    // its initial -1.
    const struct {
        const char* what;
        const char* end;
        bool html;
        bool noInterpreter;
        std::string status;
        std::string returned;
        std::string error;
        std::string report;
    } cases[] = {
        {"exit 0", "exit 0", false, false, "\"Passed\"", "0", "\"\"", plainLines},
        {"exit 1", "exit 1", false, false, "\"Failed\"", "1", "\"\"", plainLines},
        {"exit 3", "exit 3", true, false, "\"Error\"", "3", "\"Python file \\\"lines.py\\\" returned system error 3.\"",
         htmlLines},
        {"SIGKILL, plain", "KILL", false, false, "\"Error\"", "137",
         "\"Python executer died of signal 9 (SIGKILL).\"", plainLines},
        {"SIGKILL, HTML", "KILL", true, false, "\"Error\"", "137", "\"Python executer died of signal 9 (SIGKILL).\"",
         htmlLines},
        {"SIGSEGV", "SEGV", true, false, "\"Error\"", "139", "\"Python executer died of signal 11 (SIGSEGV).\"",
         htmlLines},
        {"no interpreter", "exit 0", false, true, "\"\"", "-1", "\"Starting Python executer failed.\"", notStarted},
    };
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::unsetenv("PYTHONFAULTHANDLER"); // the interpreter's own crash report is not the script's output
    ::setenv("LINES_MODE", "end", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("LINES_END", c.end, 1);
        if (c.noInterpreter)
            ::setenv("PATH", dir.c_str(), 1);
        run("TsUtil_VexaExecute", scriptStep(2, lines + (c.html ? "report HTML\n" : "")));
        ::setenv("PATH", path.c_str(), 1);
        EXPECT_EQ(property("Step.Result.Status"), c.status) << output;
        EXPECT_EQ(property("Locals.Ret"), c.returned);
        EXPECT_EQ(property("Step.Result.Error.Msg"), c.error);
        EXPECT_EQ(property("Step.Result.ReportText"), printedText(c.report));
        // The completion message is sent for each script that started, killed ones included, and
        // is absent exactly when the interpreter could not start.
        EXPECT_EQ(output.find("ui 12 0 \"Execution of Python file \\\"lines.py\\\" completed\"") != std::string::npos,
                  !c.noInterpreter);
        expectAllReleased();
    }
    // Without capture a killed script's report says how it ended, not that it returned a value.
    ::setenv("LINES_END", "KILL", 1);
    run("TsUtil_VexaExecute", scriptStep(0, lines));
    // With no captured text to show, the report would normally give the return value; for a signal
    // it names the signal, so 137 is not taken for an exit value of the script.
    EXPECT_EQ(property("Step.Result.ReportText"), "\"Python file \\\"lines.py\\\" died of signal 9 (SIGKILL).\"");
    EXPECT_EQ(property("Step.Result.Status"), "\"Error\"");
    for (const char* name : {"LINES_MODE", "LINES_END"})
        ::unsetenv(name);
}

TEST_F(ScriptStepTest, RefusalsBeforeTheInterpreter)
{
    // The rows with flag 1 ask for a settings file, which is why controller, levels and temporary
    // folder matter there. The row with the folder "none" fails since that folder does not exist,
    // and the level "25" is read as 2500 mV.
    const struct {
        const char* what;
        std::string extra;
        int flags;
        std::string error;
    } cases[] = {
        {"empty script", "text Step.PythonFile.DataSource = \"\"\n", 0,
         "\"Property \\\"Step.PythonFile.DataSource\\\" in the sequence context must evaluate to a valid Python "
         "filename.\""},
        {"empty controller", "text Step.Controller.DataSource = \"\"\n", 1,
         "\"Property \\\"Step.Controller.DataSource\\\" must evaluate to a valid controller / interface name "
         "combination if first checkbox in \\\"Misc Options\\\" is checked\""},
        {"unwritable folder", "text Step.TempDir.DataSource = \"" + dir + "/none\"\n", 1,
         "\"Creating temporary VEXAS file \\\"" + dir + "/none/5820_1.vexas\\\" failed\""},
        {"a double quote", "text Step.PythonFile.DataSource = \"a\\\"b.py\"\n", 0,
         "\"Python file name \\\"a\\\"b.py\\\" must not contain a double quote.\""},
        {"a bad voltage level", "text Step.VoltageLevels.DataSource = \"25\"\n", 1,
         "\"Illegal <OutputVoltage> 2500 mV in first voltage level definition\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run("TsUtil_VexaExecute", scriptStep(c.flags, c.extra));
        EXPECT_EQ(property("Step.Result.Error.Msg"), c.error) << output;
        // The initial value is still there, so the refusal came before a script could return
        // anything.
        EXPECT_EQ(property("Locals.Ret"), "-1");
        EXPECT_EQ(property("Step.Result.Status"), "\"\"");
        expectAllReleased();
    }
    // A command line that would be too long is refused, not cut.
    run("TsUtil_VexaExecuteV2",
        scriptStep(0, "text Step.CmdLineOptions.DataSource = \"" + std::string(2000, 'o') + "\"\n"));
    // The options alone, 2000 characters, are below the limit; the interpreter, the script's path
    // and the rest of the line carry it over.
    EXPECT_EQ(property("Step.Result.Error.Msg"),
              "\"Command line for Python file \\\"run.py\\\" is longer than 2047 characters.\"");

    // The display name is the text after the last backslash, "/" or ":"; the interpreter cannot open these.
    for (const char* script : {"C:\\\\tests\\\\run.py", "/nowhere/x:run.py"}) {
        // The interpreter does start here and itself ends with 2, because it cannot open the
        // script. That is why a status is set, unlike in the refusals above.
        run("TsUtil_VexaExecute", scriptStep(0, std::string("text Step.PythonFile.DataSource = \"") + script + "\"\n"));
        EXPECT_EQ(property("Step.Result.Error.Msg"), "\"Python file \\\"run.py\\\" returned system error 2.\"")
            << output;
        EXPECT_EQ(property("Step.Result.Status"), "\"Error\"");
    }

    // Without the interpreter on the search path.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", dir.c_str(), 1);
    run("TsUtil_VexaExecute", scriptStep(0));
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(property("Step.Result.Error.Msg"), "\"Starting Python executer failed.\"") << output;
}

// Tools that die or hang. The test process adopts every orphaned descendant (a child subreaper), so
// it can wait for each process a step left behind: every one must have been killed, none may have
// ended by itself (the helpers would, after two minutes).
class ToolEndTest : public ScriptStepTest {
protected:
    // Linux hands orphaned descendants to the nearest subreaper instead of init. Without this
    // setting waitpid could not see the helpers once their parent is gone.
    void SetUp() override
    {
        ScriptStepTest::SetUp();
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }
    // Waits for every descendant left; the signal that ended each process, by process id (0: it
    // exited by itself).
    static std::map<pid_t, int> reapAll()
    {
        std::map<pid_t, int> ended;
        int status = 0;
        pid_t pid;
        // Blocks until no child is left. A helper that was not killed would hold the test up until
        // it ends by itself and would then be recorded with 0.
        while ((pid = ::waitpid(-1, &status, 0)) > 0)
            ended[pid] = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        // Tells the normal end, no children left, from a wait that failed for another reason.
        EXPECT_EQ(errno, ECHILD);
        return ended;
    }
};

TEST_F(ToolEndTest, AToolKilledBySignalIsReportedAsDiedAndTakesItsHelpersAlong)
{
    ::setenv("RUN_EXIT", "kill", 1);
    run("TsUtil_VexaExecute", scriptStep(0));
    EXPECT_EQ(property("Step.Result.Error.Msg"), "\"Python executer died of signal 9 (SIGKILL).\"") << output;
    EXPECT_EQ(property("Step.Result.Error.Code"), "-2");
    EXPECT_EQ(property("Step.Result.Status"), "\"Error\"");
    EXPECT_EQ(property("Locals.Ret"), "137");
    expectAllReleased();

    // The compiler step takes any command line, so the same script serves as its tool and dies in
    // the same way. This shows that both kinds of step treat a killed tool alike.
    run("TsUtil_RxmExecute", "text Step.CmdLine.DataSource = \"python3 " QV_SOURCE_DIR "/data/run.py\"\n"
                             "text Step.WorkDir.DataSource = \"" + dir + "\"\n"
                             "text Step.Result.ReturnValue.DataDestination = Locals.Ret\n"
                             "number Locals.Ret = -1\n");
    EXPECT_EQ(property("Step.Result.Error.Msg"), "\"RXM compiler died of signal 9 (SIGKILL)\"") << output;
    EXPECT_EQ(property("Step.Result.Error.Code"), "-2");
    EXPECT_EQ(property("Step.Result.Status"), "\"Error\"");
    EXPECT_EQ(property("Locals.Ret"), "137");
    EXPECT_EQ(property("Step.Result.ReportText"), "\"RXM compiler died of signal 9 (SIGKILL)\"");
    expectAllReleased();

    const std::map<pid_t, int> left = reapAll();
    // The tools themselves were already waited for by their runner, and run collected the runner,
    // so just the two orphaned helpers remain.
    EXPECT_EQ(left.size(), 2u) << "one helper per step";
    for (const auto& [pid, signal] : left)
        EXPECT_EQ(signal, SIGKILL) << pid;
}

TEST_F(ToolEndTest, EndingTheRunnerEndsTheHangingToolsProcessGroup)
{
    const std::string pids = dir + "/pids";
    // A named pipe spares the test from polling: opening it for reading waits until the script
    // opens it for writing.
    ASSERT_EQ(::mkfifo(pids.c_str(), 0600), 0);
    ::setenv("RUN_EXIT", "hang", 1);
    ::setenv("RUN_PIDS", pids.c_str(), 1);
    const std::string file = write("step.txt", scriptStep(0));
    // Started directly and not through a shell, so that the process id belongs to the runner
    // itself and the signal below hits it.
    const std::vector<std::string> words = {tsexec, "zervane_64", "TsUtil_VexaExecute", file};
    std::vector<char*> argv;
    for (const std::string& w : words)
        argv.push_back(const_cast<char*>(w.c_str()));
    // The argument list must end with a null pointer. The other entries point into words, which
    // has to stay unchanged until the spawn is done.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t runner = 0;
    ASSERT_EQ(::posix_spawn(&runner, tsexec.c_str(), &actions, nullptr, argv.data(), environ), 0);
    ::posix_spawn_file_actions_destroy(&actions);

    // The script tells its own and its helper's process ids once both run.
    std::ifstream fifo(pids);
    // If nothing can be read the ids remain 0 and the following assertions stop the test.
    pid_t script = 0, helper = 0;
    fifo >> script >> helper;
    ASSERT_GT(script, 0);
    ASSERT_GT(helper, 0);

    // SIGKILL cannot be caught, so the runner gets no chance to clean up; the end of its tools
    // must not depend on code the runner would still have to execute.
    ASSERT_EQ(::kill(runner, SIGKILL), 0);
    const std::map<pid_t, int> ended = reapAll();
    // The ids are checked for presence first, because at would throw for a missing one.
    ASSERT_EQ(ended.count(runner), 1u);
    ASSERT_EQ(ended.count(script), 1u);
    ASSERT_EQ(ended.count(helper), 1u);
    EXPECT_EQ(ended.at(script), SIGKILL) << "the script was ended, it did not run out";
    EXPECT_EQ(ended.at(helper), SIGKILL);
}

} // namespace
