// quorvel58x2 and quorvel5820 as a user runs them: exit code and the exact console text.
#include <gtest/gtest.h>
#include <qvplatform/process.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

std::string blanks(std::size_t n)
{
    return std::string(n, ' ');
}

std::string banner(const std::string& family)
{
    const bool qv5820 = family == "5820";
    // Centred: 40 minus half the length (rounded up) blanks before each line.
    return blanks(40) + "\n" +                                                                 // empty line
           blanks(19) + "ZORL Compiler/Serializer for QV" + (qv5820 ? "5820" : "58x2") + " Rapidor\n" + // 43
           blanks(35) + (qv5820 ? "QUORVEL5820" : "QUORVEL58x2") + "\n" +                          // 11
           blanks(22) + "Version 2.1.3.10 - 20210709 Win32/QX\n" +                                  // 36
           blanks(22) + "Boundary-scan test sequence compiler\n" +                                  // 36
           blanks(31) + "Copyright (c) ZORL\n" +                                                    // 18
           blanks(30) + "All rights reserved.\n" +                                                  // 20
           " Compiles GEN, SENTHIK and CNN files into BSX controller programs.\n"
           " Use -h to suppress this message.\n"
           "\n";
}

std::string usage(const std::string& family)
{
    return "\n usage: quorvel" + family + "\n\n" +
           " [-chklu] [-flat|-O] [-qv1247] [-n{pP}] [-parpins] [-avoidstate=(PAUSE|RTI)]\n"
           " [-fpt={CONDOR|SPEA4040|SEICA|ACCESS|FPGENERIC}] [-fprobes=<probe_count>]\n"
           " [-start={TLR|TLR_TRST|RTI|RTI_NP}] [-end={TLR|TLR_TRST|RTI}]\n"
           " [-defX={1|0}] [-trst_msb={1|X}] [-trstpulse=n] [-v{1|2}]\n"
           " <gen_filename> [<senthik_filename>] [<xref_filename>]\n"
           "\n"
           " -c     : use connection (.con) file\n"
           " -flat  : flat (max speed) memory usage, only supported for one TAP\n"
           " -O     : optimise QV58xx memory usage\n"
           " -h     : suppress copyright message\n"
           " -qv1247: QV1247 compatible mode\n"
           " -k     : keep passive chains in SENTHIK file in RTI (note: turns off ganging)\n"
           " -l     : copy screen output to logfile <gen_filename>.log\n"
           " -np    : suppress Sample/Preload phase on config change\n"
           " -nP    : suppress Sample/Preload phase always\n"
           " -parpins : external parallel pin support required (In-Circuit or Flying Probe)\n"
           " -fpt   : identify the flying probe tester (FPT)\n"
           " -fprobes : define the number of available probes on the FPT\n"
           " -u     : create .UPL file (flying probe support)\n"
           " -start : set the start state\n"
           "          = TLR [ Test Logic Reset ] (default)\n"
           "          = TLR_TRST [ Test Logic Reset with TRST pulse ]\n"
           "          = RTI [ Run-Test/Idle ]\n"
           "          = RTI_NP [ Run-Test/Idle with no Sample/Preload on first config ]\n"
           "          Note infrastructure tests always begin in TLR\n"
           " -end   : set the end state\n"
           "          = TLR [ Test Logic Reset ]\n"
           "          = TLR_TRST [ Test Logic Reset with TRST pulse ]\n"
           "          = RTI [ Run-Test/Idle ] (default)\n"
           "          Note infrastructure tests always end in RTI\n"
           " -defX  : drive value for don't care drives (default 0)\n"
           " -trst_msb : define value of MSBs in TRST test (default 1)\n"
           " -trstpulse: define TRST pulse width in TCK ticks, range 1..100 (default 1)\n"
           " -avoidstate : compilation will attempt to avoid the specified stable state\n"
           "               avoid RTI requires flat memory usage option\n"
           " -v     : verbose level [0=show all (default); 1=show errors only; 2=show no messages]\n"
           "\n";
}

const std::string kAborted = " Compilation aborted!\n\n";

class QuorvelPrograms : public ::testing::TestWithParam<std::string> {
protected:
    qvp::ProcessResult run(const std::vector<std::string>& args) const
    {
        return qvp::runProcess(std::string(QV_BINARY_DIR) + "/bin/quorvel" + GetParam(), args);
    }
};

TEST_P(QuorvelPrograms, CommandLineErrorsGolden)
{
    const std::string f = GetParam();
    const std::string u = usage(f);
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string console;
    } cases[] = {
        {{"-kzy", "board"}, 7, " Error : Illegal option zy\n" + u + kAborted},
        {{"-qv1248", "board"}, 7, " Error : Illegal option \"-qv1248\"\n" + u + kAborted},
        {{"-fprobes=0", "board"}, 7, " Error : Illegal option \"-fprobes=0\"\n" + u + kAborted},
        {{"-avoidstate=PAUSE", "-avoidstate=RTI", "board"}, 7,
         " Error : Illegal option \"-avoidstate\" cannot avoid both Pause and RTI\n" + u + kAborted},
        {{}, 5, banner(f) + " Error: Incorrect number of parameters\n" + u + kAborted},
        {{"-h"}, 5, " Error: Incorrect number of parameters\n" + u + kAborted},
        {{"-h", "a", "b", "c", "d"}, 5, " Error: Incorrect number of parameters\n" + u + kAborted},
        {{"-h", "-u", "board"}, 5, " Error: SENTHIK file required for UPL creation\n" + u + kAborted},
        {{"-chklu", "board"}, 5, " Error: SENTHIK file required for UPL creation\n" + u + kAborted},
        {{"-h", "-o", "board"}, 5, " Error: OPT not appropriate for INFRA test generation\n" + u + kAborted},
        {{"-h", "-fpt=SPEA4040", "-fprobes=5", "board", "test"}, 5, " SPEA 4040 supported with 4 or 6 probes only\n" + kAborted},
        {{"-h", std::string(256, 'b')}, 6, " Error : maximum filename length is 255 characters\n" + kAborted},
        {{"-v", "-kzy", "board"}, 7, " Error : Illegal option zy\n"},
        {{"-v", "-u", "board"}, 5, " Error: SENTHIK file required for UPL creation\n"},
        {{"-v2", "-kzy", "board"}, 7, ""},
        {{"-v2"}, 5, ""},
        {{"-ve", "-u", "board"}, 5, ""},
    };
    for (const Case& c : cases) {
        const qvp::ProcessResult r = run(c.args);
        ASSERT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText;
        EXPECT_EQ(r.exitCode, c.exit) << (c.args.empty() ? "" : c.args.front());
        EXPECT_EQ(r.output, c.console) << (c.args.empty() ? "" : c.args.front());
        EXPECT_EQ(r.errorOutput, "");
    }
}

// The compile's temporary files go into the working folder: run from a folder the user cannot write
// (another account's, read-only to this one) with the GEN and SENTHIK files in a writable one, the
// compile is refused before anything is written, naming the folder and the system's reason.
TEST_P(QuorvelPrograms, AWorkingFolderWithoutWriteAccessIsRefusedByName)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a folder the compiler may not write is made only by root: run as root to test it";
    namespace fs = std::filesystem;
    std::string pattern = "/tmp/qv_workfolder_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string base = pattern;
    struct Cleanup {
        std::string dir;
        ~Cleanup()
        {
            std::error_code ignored;
            fs::remove_all(dir, ignored);
        }
    } cleanup{base};
    ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
    const std::string inputs = base + "/sub", readOnly = base + "/ro";
    ASSERT_TRUE(fs::create_directory(inputs));
    ASSERT_TRUE(fs::create_directory(readOnly));
    ASSERT_EQ(::chmod(inputs.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(readOnly.c_str(), 0555), 0);
    for (const char* name : {"x5.gen", "x5.senthik"})
        fs::copy_file(std::string(QV_SOURCE_DIR) + "/../../../tests/data/boards/" + name, inputs + "/" + name);
    const auto listing = [](const std::string& dir) {
        std::map<std::string, std::uintmax_t> names;
        for (const fs::directory_entry& e : fs::directory_iterator(dir))
            names[e.path().filename().string()] = e.is_regular_file() ? e.file_size() : 0;
        return names;
    };
    const auto before = listing(inputs);
    // The compiler as another account (nobody), which may not write the folder it runs in.
    qvp::ProcessOptions options;
    options.workingDirectory = readOnly;
    options.mergeErrorIntoOutput = true;
    const qvp::ProcessResult r =
        qvp::runProcess("/usr/bin/setpriv",
                        {"--reuid=65534", "--regid=65534", "--clear-groups",
                         std::string(QV_BINARY_DIR) + "/bin/quorvel" + GetParam(), "-h", "../sub/x5.gen", "../sub/x5.senthik"},
                        options);
    ASSERT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText;
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find(" Error : the working folder " + readOnly +
                            " cannot hold the compile's temporary files: Permission denied\n Error opening file \"__temp."),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find(kAborted), std::string::npos) << r.output;
    EXPECT_EQ(listing(inputs), before) << "nothing written beside the inputs";
    EXPECT_TRUE(listing(readOnly).empty());
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, QuorvelPrograms, ::testing::Values("58x2", "5820"));

} // namespace
