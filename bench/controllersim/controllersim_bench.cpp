// Runs the compiler benchmark's application test (two TAPs of one 256-cell device each, nets
// driven on TAP1 and sensed on TAP2, 100,000 vectors in groups of 1,000 alternating between access
// ids a and b) on the simulated controllers and board, and prints per run the wall time and the
// boundary-scan cells shifted per second.
//
// The QV58x2 run (quorvel58x2, the QV58x2 runner, a QV5822 with 2 MiB vector memories) uses the
// benchmark's 100 nets. A QV5820 holds 512 KiB of expected vectors, so the QV5820 run (quorvel5820,
// the instrument control library) uses 32 nets, which keep every vector in four bytes.
//
// Usage: controllersim_bench [vectors]   (default 100000)
#include "benchapptest.h"
#include <jestrak58x2sim/runner58x2.h>

#include <controllersim/controllersim.h>
#include <jestrak/jestrak.h>

#include <qvplatform/clock.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "benchargs.h"

namespace {

constexpr int kCells = benchapp::kBenchCells;

// A 256-cell device: output2 cells (always driving) or input cells on P(0)..P(255).
void writeBsdl(const std::string& path, const char* entity, bool drives)
{
    std::ofstream b(path);
    b << "entity " << entity << " is\n generic (PHYSICAL_PIN_MAP : string := \"PKG\");\n"
      << " port (TDI, TMS, TCK : in bit; TDO : out bit; P : inout bit_vector(0 to " << kCells - 1 << "));\n"
      << " use STD_1149_1_2001.all;\n attribute PIN_MAP of " << entity << " : entity is PHYSICAL_PIN_MAP;\n"
      << " constant PKG : PIN_MAP_STRING := \"TDI:1, TMS:2, TCK:3, TDO:4, P:(";
    // Package pins run from 10 to 265 and so stay clear of 1 to 4, the TAP's own pins. The sum is
    // formed before the output operator applies.
    for (int i = 0; i < kCells; ++i)
        b << (i ? "," : "") << 10 + i;
    b << ")\";\n attribute TAP_SCAN_IN of TDI : signal is true;\n attribute TAP_SCAN_MODE of TMS : signal is true;\n"
      << " attribute TAP_SCAN_OUT of TDO : signal is true;\n attribute TAP_SCAN_CLOCK of TCK : signal is (10.0e6, BOTH);\n"
      << " attribute INSTRUCTION_LENGTH of " << entity << " : entity is 4;\n"
      << " attribute INSTRUCTION_OPCODE of " << entity << " : entity is \"BYPASS (1111), EXTEST (0000), SAMPLE (0001), PRELOAD (0001)\";\n"
      << " attribute INSTRUCTION_CAPTURE of " << entity << " : entity is \"0001\";\n"
      << " attribute BOUNDARY_LENGTH of " << entity << " : entity is " << kCells << ";\n"
      << " attribute BOUNDARY_REGISTER of " << entity << " : entity is\n";
    for (int i = 0; i < kCells; ++i)
        b << "  \"" << i << " (BC_1, P(" << i << "), " << (drives ? "output2" : "input") << ", X)"
          << (i + 1 < kCells ? ",\" &\n" : "\";\n");
    b << "end " << entity << ";\n";
}

// Writes all inputs of one run into an existing folder. It is called again for each family because
// the net count differs, and it overwrites the files of the same name.
void writeFiles(const std::string& folder, int nets, int vectors)
{
    writeBsdl(folder + "/drv.bsd", "BENCH_DRV", true);
    writeBsdl(folder + "/snd.bsd", "BENCH_SND", false);
    std::ofstream board(folder + "/bench.board");
    board << "tap 1\n  device U1 drv.bsd\ntap 2\n  device U2 snd.bsd\n";
    // Net n joins the same pin number of the driving and the sensing device, so nets may not
    // exceed kCells; the pins above it stay unwired.
    for (int n = 0; n < nets; ++n)
        board << "net N" << n << " U1.P(" << n << ") U2.P(" << n << ")\n";
    benchapp::writeGen(folder);
    benchapp::writeSenthik(folder, nets, vectors);
}

// Prints the counts the simulator holds for one controller. The name must be one of those in the
// text given to loadText, since the result of find is used without a test.
void report(const char* what, double seconds, std::uint32_t failTaps)
{
    const auto& stats = controllersim::Simulator::instance().find(what)->programStats();
    std::printf("%s: run %.3f s wall, %llu cells shifted (%.1f million/s), %llu compared, failing TAPs 0x%X%s%s\n", what,
                seconds, static_cast<unsigned long long>(stats.scanBits),
                static_cast<double>(stats.scanBits) / seconds / 1e6, static_cast<unsigned long long>(stats.compares),
                failTaps, stats.fault.empty() ? "" : ", watchdog: ", stats.fault.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<long> numbers;
    // A negative code means that the arguments were read and the run goes on; zero or more ends
    // the program with that exit code.
    if (const int code = benchargs::readNumbers(argc, argv, "controllersim_bench [vectors]", 1, numbers); code >= 0)
        return code;
    const int vectors = static_cast<int>(benchargs::numberOr(numbers, 0, 100000));
    // Set before the loop opens its first session; the last argument replaces a value inherited
    // from the environment.
    setenv("QV_DEVICEIO_BACKEND", "controllersim", 1);
    // The simulated side runs on virtual time, while the printed seconds come from steady_clock
    // and are real time.
    qvp::clock::useVirtualClock();
    char pattern[] = "/tmp/controllersimbench_XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    int rc = 0;
    using Clock = std::chrono::steady_clock;
    // Each pass writes the inputs, compiles them, loads the simulator and runs the test. A failure
    // sets rc and goes on to the other family, so one broken path does not hide the result of the
    // other.
    for (const char* family : {"58x2", "5820"}) {
        // The third character tells the names apart: '2' in "5820", 'x' in "58x2". The last would
        // serve too, but the second is the same in both.
        const bool qv5820 = family[2] == '2';
        // At four bytes a vector, the default 100,000 vectors take 400,000 of the 524,288 bytes.
        // More than 131,072 vectors would no longer fit, whatever the argument allows.
        const int nets = qv5820 ? 32 : 100;
        writeFiles(folder, nets, vectors);
        double compileSeconds = 0;
        long compilePeakKb = 0;
        if (!benchapp::compile(std::string(QV_COMPILER_BIN_DIR) + "/quorvel" + family, folder, compileSeconds,
                               compilePeakKb)) {
            std::fprintf(stderr, "quorvel%s failed\n", family);
            rc = 1;
            continue;
        }
        std::string error;
        const std::string board = folder + "/bench.board";
        // Loaded again in each pass, after writeFiles has rewritten the board file. Both
        // controllers are declared each time, on the same board, though a pass runs only one of
        // them.
        controllersim::Simulator::instance().loadText(
            "PCI5820_0 pci type=QV5820 pod=0 board=" + board + "\nPCI58X2EX_0 pci type=QV5822 flash=0xD5 pod=0 board=" +
                board + "\n",
            "", &error);
        const std::string bsx = folder + "/bench.bsx";
        std::printf("quorvel%s: %d vectors, %d nets, BSX %.1f MB\n", family, vectors, nets,
                    static_cast<double>(std::filesystem::file_size(bsx)) / 1e6);
        if (qv5820) {
            ICLHandle* s = Jestrakx_Open("PCI0");
            // The mask, the frequency and the mode match the 3, 10000 and 1 given to runner.test
            // below, so both families run with the same settings.
            TestRun run{};
            run.tapMask = 3;
            run.frequencyKHz = 10000;
            run.testMode = 1;
            // Opening, resetting and loading finish before the clock starts, so the time covers
            // the test alone. After a failure the remaining calls are skipped.
            bool ok = s && Jestrakx_ResetBoard(s, 0, 0, 1) == 0 && Jestrakx_LoadBsx(s, bsx.c_str()) == 0;
            const auto start = Clock::now();
            ok = ok && Jestrakx_Test(s, &run) == 0;
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            // The session is closed whether or not the test succeeded. The error text can still be
            // asked for afterwards, as that call takes no session.
            if (s)
                Jestrakx_Close(s);
            if (!ok) {
                // Zeroed so that an empty text is printed if nothing is written into it.
                char text[128] = {};
                Jestrakx_GetLastError(text, sizeof text);
                std::fprintf(stderr, "QV5820 run failed: %s\n", text);
                rc = 1;
                continue;
            }
            report("PCI5820_0", seconds, run.failTaps);
        } else {
            jestrak58x2sim::Runner58x2 runner;
            std::uint32_t failTaps = 0;
            // As in the other branch, opening and loading stay outside the measured time.
            bool ok = runner.open("PCI0") && runner.load(bsx);
            const auto start = Clock::now();
            ok = ok && runner.test(3, 10000, 1, &failTaps);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (!ok) {
                std::fprintf(stderr, "QV58x2 run failed: %s\n", runner.error().c_str());
                rc = 1;
                continue;
            }
            // Failing TAPs are only printed; they do not change the exit code, which reflects
            // compile and run errors.
            report("PCI58X2EX_0", seconds, failTaps);
        }
    }
    // With the error code argument a failed removal does not throw, and the program still returns
    // rc.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return rc;
}
