// controller_demo: runs a BSX test compiled by quorvel5820 or quorvel58x2 on a simulated controller
// of its family (QV5820, or a QV5822 for a QV58x2 file) that drives a simulated board, through the
// instrument control library (QV5820) or the QV58x2 runner, and decodes the result memory into the
// error file, which it prints.
//
//   controller_demo <board file> <test path without .bsx> [board fault ...]
//
// Board faults take the board file's syntax ("short N0 N2", "stuck N1 0"). The environment variable
// QV_DEMO_CONTROLLER_OPTIONS adds options to the simulated controller ("watchdog=200000": the
// program bytes a run may execute). Exit code: 0 passed,
// 1 failed (the failing TAPs are printed; the decoded error file holds a failure, a failed
// measurement too, or the controller failed a TAP by a compare other than the IDCODE learning's),
// 2 error of the run or a usage error, 3 a board or BSX
// file that cannot be used (missing, a folder, empty, or no board in it, or a board that does not fit
// the test: the TAPs the test uses, and the chains of the GEN file its BRC file names (beside the
// program, never in the current folder; a warning says when it or the SENTHIK file is newer than the
// program, or when it is not there), with their
// devices and instruction lengths, must be the board's; a TAP reached through a cascade of the
// connection file the BRC file names is its IR path, whose path data stands for board devices the
// GEN file does not describe). The error file an earlier run left goes when the run starts (after
// the checks of the run's files and the hold of the folder, before any input is read), so that a run
// that is refused, fails, cannot be decoded or is killed leaves no verdict that is not its own; the
// result memory file (.rvm) and the error file are written whole or not at all (an earlier .rvm
// stays when a run fails), and an .rvm or .err that is not a regular file or is write-protected is
// refused before the run. Two runs in one folder take turns (the folder is held for a run's length):
// each prints the error file it wrote. A run that the
// controller's watchdog ended is said to be so on the output, and its error file is partial and
// counts the stop as an error. A test with parallel pins (-parpins, -fpt) is refused with exit code
// 2: the demo does not run tester steps.
#include <boardsim/board.h>
#include <controllersim/controllersim.h>
#include <jestrak/jestrak.h>
#include <jestrak58x2sim/runner58x2.h>
#include <korvid/companions.h>
#include <korvid/errorfile.h>
#include <korvid/korvid.h>
#include <korvid/namelimit.h>
#include <quorvel/brcformat.h>
#include <quorvel/bsxformat.h>
#include <quorvel/designmodel.h>
#include <quorvel/messages.h>
#include <quorvel/options.h>
#include <qvplatform/fileidentity.h>
#include <qvplatform/folderhold.h>
#include <qvplatform/paths.h>
#include <qvplatform/stopcleanup.h>
#include <qvplatform/writefile.h>
#include <rostrel/rostrel.h>
#include <standinkit/definitionwords.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kUsage[] = "usage: controller_demo <board file> <test path without .bsx> [board fault ...]\n";

// --help: the usage, the faults a newcomer gives the simulated board and what the exit codes say.
const char kHelp[] =
    "Runs a test compiled by quorvel5820 or quorvel58x2 (<test>.bsx, .brc, .evm) on a simulated\n"
    "controller of its family and the simulated board of the board file, decodes the result memory\n"
    "into <test>.err and prints it. The error file an earlier run left goes when the run starts.\n"
    "\n"
    "Board faults, one argument each, in the board file's syntax:\n"
    "  \"stuck NET 0|1\"        the net is held at the level\n"
    "  \"open DEV.PIN\"         the pin leaves its net\n"
    "  \"short NET NET\"        the two nets become one\n"
    "  \"broken DEV [1|0]\"     the device's TDO is open (or held low)\n"
    "  \"idcode DEV VALUE\"     the device captures VALUE under IDCODE\n"
    "  (the simulated board's README, outside/boardsim/README.md, lists them all and the board file)\n"
    "\n"
    "Exit code: 0 passed, 1 failed (the failing TAPs and the error file are printed), 2 an error\n"
    "of the run or a usage error, 3 a board or test file that cannot be used (missing, a folder,\n"
    "empty, or a board that does not fit the test).\n"
    "QV_DEMO_CONTROLLER_OPTIONS adds options to the simulated controller (\"watchdog=200000\").\n";

int fail(const std::string& what)
{
    std::cerr << "controller_demo: " << what << "\n";
    return 2;
}

// The text of the instrument control library's last error.
std::string lastError()
{
    char text[128] = {};
    Jestrakx_GetLastError(text, sizeof text);
    return text;
}

// A failed call of the instrument control library: what failed, and the library's reason when it
// has one.
int failCall(const std::string& what)
{
    const std::string reason = lastError();
    return fail(what + (reason.empty() || reason == "no error" ? std::string() : ": " + reason));
}

int unusable(const std::string& what)
{
    std::cerr << "controller_demo: " << what << "\n";
    return 3;
}

// Why a file cannot be read as an input, or empty when it can.
std::string unusableFile(const std::string& path)
{
    struct stat st{};
    if (stat(path.c_str(), &st) != 0)
        return path + ": no such file";
    if (S_ISDIR(st.st_mode))
        return path + ": is a folder, not a file";
    if (!S_ISREG(st.st_mode))
        return path + ": is not a regular file";
    if (st.st_size == 0)
        return path + ": is empty";
    if (!std::ifstream(path, std::ios::binary))
        return path + ": cannot be opened";
    return std::string();
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The magic number of a BSX file (the first word, least significant byte first), 0 when unreadable.
std::uint32_t magicOf(const std::string& path)
{
    unsigned char bytes[4] = {};
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(bytes), 4))
        return 0;
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

const char kWatchdogSaid[] = "the run was stopped by the controller watchdog: the results are incomplete";

// The demo has no parallel-pin tester: a test whose verdict depends on tester steps is not run
// (its scans alone would pass a board whose pins fail).
const char kParallelPinsRefused[] =
    "the test uses parallel pins of a tester; controller_demo does not run parallel-pin tester steps";

// Parallel pins set both bits of their flag; one of them alone (0x800) says that single-step
// execution is impossible, as for an access id that only drives.
bool usesParallelPins(std::uint32_t flags)
{
    return (flags & quorvel::bsx::kFlagParallelPins) == quorvel::bsx::kFlagParallelPins;
}

// What the run gave: the failing TAPs and whether the watchdog ended it; or the step that failed.
struct Outcome {
    std::uint32_t failTaps = 0;
    bool watchdog = false;
    int rc = 0; // non-zero: the exit code of a failed run (its message already written)
};

// QV5820: through the instrument control library; the result memory into `rvmTemporary`.
Outcome run5820(const std::string& bsxFile, const std::string& rvmTemporary)
{
    Outcome o;
    // The TAPs to enable: the used TAPs of the header, read as the library reads it when it loads
    // the file (its magic number, then a file with its numbers byte-reversed).
    BsxInfo header{};
    if (Jestrakx_GetBsxInfo(bsxFile.c_str(), &header) != 0) {
        o.rc = failCall("cannot read " + bsxFile);
        return o;
    }
    if (usesParallelPins(header.flags)) {
        o.rc = fail(kParallelPinsRefused);
        return o;
    }
    ICLHandle* s = Jestrakx_Open("PCI0");
    if (!s) {
        o.rc = failCall("cannot open the controller PCI0");
        return o;
    }
    TestRun run{};
    run.tapMask = header.tapWord & 15u;
    run.frequencyKHz = header.frequencyKHz;
    run.testMode = 1;
    const char* step = nullptr;
    if (Jestrakx_ResetBoard(s, 0, 0, 1) != 0) {
        step = "resetting the board failed";
    } else if (Jestrakx_LoadBsx(s, bsxFile.c_str()) != 0) {
        step = "loading the BSX file failed";
    } else if (Jestrakx_Test(s, &run) != 0) {
        step = "running the test failed";
    } else {
        // A completed test run that the watchdog ended says so in the library's last error.
        o.watchdog = lastError() == "QV5820 watchdog error";
        if (Jestrakx_SaveRvm(s, rvmTemporary.c_str()) != 0)
            step = "saving the result memory failed";
    }
    if (step) {
        o.rc = failCall(step);
        Jestrakx_Close(s);
        return o;
    }
    Jestrakx_Close(s);
    o.failTaps = run.failTaps;
    return o;
}

// QV58x2: through the QV58x2 runner of the instrument library stand-in.
Outcome run58x2(const std::string& bsxFile, const std::string& rvmTemporary)
{
    Outcome o;
    std::vector<std::uint8_t> bytes(quorvel::bsx::kHeaderSize);
    std::ifstream in(bsxFile, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    quorvel::bsx::BsxHeader header;
    if (!quorvel::bsx::decode_header(bytes.data(), static_cast<std::size_t>(in.gcount()), header)) {
        o.rc = fail("cannot read " + bsxFile + ": reading BSX file failed");
        return o;
    }
    if (usesParallelPins(header.flags)) {
        o.rc = fail(kParallelPinsRefused);
        return o;
    }
    jestrak58x2sim::Runner58x2 runner;
    const char* step = nullptr;
    if (!runner.open("PCI0"))
        step = "cannot open the controller PCI0";
    else if (!runner.load(bsxFile))
        step = "loading the BSX file failed";
    else if (!runner.test(header.tap_word & 15u, header.test_frequency, 1, &o.failTaps))
        step = "running the test failed";
    else if (!runner.saveRvm(rvmTemporary))
        step = "saving the result memory failed";
    if (step) {
        o.rc = fail(std::string(step) + ": " + runner.error());
        return o;
    }
    o.watchdog = runner.watchdog();
    return o;
}

// The scan chains a compiled test was made for: per board TAP of its GEN file, the devices in GEN
// order (nearest TDO first) with their instruction lengths.
struct ChainDevice {
    std::string name;
    int irLength = 0;
    int boundaryLength = 0; // 0 when the GEN file gives no BSREG instruction
};
using Chains = std::map<int, std::vector<ChainDevice>>;

using quorvel::brc::BrcHeader;
// A file-name line of the BRC file's header: gen_line, senthik_line or cnn_line.
using BrcNameLine = std::string BrcHeader::*;

// The file that the test's BRC file names on `which` of its header lines, unquoted; empty for none
// ("NONE") and for a BRC file without such a header.
std::string nameInBrc(const std::string& base, BrcNameLine which)
{
    std::ifstream brc(base + ".brc", std::ios::binary);
    BrcHeader header;
    if (!brc || !quorvel::brc::decode_header(brc, header) || header.syntax != 5)
        return std::string();
    return quorvel::brc::file_named(header.*which);
}

// The file that `which` of the test's BRC file names, found beside the program (a relative
// name from the program's folder, else its last part there; an absolute name as it stands, else its
// last part beside the program), never in the current folder; empty when it names none or it is not
// there.
std::string fileNamedByBrc(const std::string& base, BrcNameLine which)
{
    std::string name = nameInBrc(base, which);
    if (name.empty())
        return std::string();
    for (char& c : name)
        if (c == '\\')
            c = '/';
    const std::size_t slash = base.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
    const std::string last = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
    for (const std::string& candidate : {name.front() == '/' ? name : folder + name, folder + last})
        if (unusableFile(candidate).empty())
            return candidate;
    return std::string();
}

// Whether `source` was changed after `program` was written.
bool newerThan(const std::string& source, const std::string& program)
{
    struct stat a{}, b{};
    if (::stat(source.c_str(), &a) != 0 || ::stat(program.c_str(), &b) != 0)
        return false;
    return a.st_mtim.tv_sec > b.st_mtim.tv_sec ||
           (a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec > b.st_mtim.tv_nsec);
}

// The GEN file that the BRC file of the test names.
std::string genFileOf(const std::string& base)
{
    return fileNamedByBrc(base, &BrcHeader::gen_line);
}

// The chains of a GEN file, read by the compilers' own GEN reader (every form a compile takes): per
// board TAP its devices with their instruction lengths and the boundary register's length (the
// register EXTEST selects). Empty with `error` set to the reader's messages when it refuses the file.
Chains chainsOfGen(const std::string& path, std::string& error)
{
    using namespace quorvel;
    Chains chains;
    if (gen_read_file_quietly(path, error) != 0)
        return chains;
    for (int n = 1; n <= highest_board_tap(); ++n) {
        const BoardTap* tap = board_tap(n);
        if (!tap || !tap->defined)
            continue;
        std::vector<ChainDevice>& chain = chains[n];
        for (const ScanDevice& d : tap->devices)
            chain.push_back({d.name, d.ir_length, d.has(kSlotExtest) ? d.slot(kSlotExtest).register_length : 0});
    }
    reset_design_model();
    return chains;
}

// The connection file that the BRC file of the test names; empty for NONE.
std::string cnnFileOf(const std::string& base)
{
    return fileNamedByBrc(base, &BrcHeader::cnn_line);
}

// An item of a cascade's IR path: a board TAP, or path data (devices the GEN file does not describe,
// a linker) of that many instruction bits.
struct PathItem {
    int boardTap = 0; // 0: path data
    int bits = 0;
};
// Per board TAP reached through a cascade whose IR path names it alone: the path from TDO.
using CascadePaths = std::map<int, std::vector<PathItem>>;

int tapReference(const std::string& word)
{
    if (word.size() < 4 || (word[0] != 'T' && word[0] != 't') || (word[1] != 'A' && word[1] != 'a') ||
        (word[2] != 'P' && word[2] != 'p'))
        return 0;
    return std::atoi(word.c_str() + 3);
}

// The words of a CNN file as the compilers read them: comments from "!" or "//", commas as blanks,
// a "!// " line read from its fifth character, keywords in any case (given in upper case here).
std::vector<std::string> cnnWords(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> words;
    for (std::string line; std::getline(in, line);) {
        const std::size_t lead = line.find_first_not_of(" \t");
        if (lead != std::string::npos && line.compare(lead, 4, "!// ") == 0)
            line = line.substr(lead + 4);
        for (char& c : line)
            if (c == ',' || c == '\t' || c == '\r')
                c = ' ';
        std::istringstream split(line);
        for (std::string w; split >> w;) {
            if (w[0] == '!' || w.rfind("//", 0) == 0)
                break;
            for (char& c : w)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            words.push_back(w);
        }
    }
    return words;
}

// The IR paths of the cascades of a CNN file (the items of a path stored last-read first, that is
// from TDO).
CascadePaths cascadePathsOf(const std::string& path)
{
    const std::vector<std::string> words = cnnWords(path);
    CascadePaths paths;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] != "IR_SHIFT")
            continue;
        std::vector<PathItem> items;
        int tap = 0;
        bool oneTap = true;
        for (++i; i < words.size() && words[i] != "END_IR_SHIFT"; ++i) {
            PathItem item;
            if (const int n = tapReference(words[i])) {
                item.boardTap = n;
                oneTap = oneTap && (tap == 0 || tap == n);
                tap = n;
            } else {
                item.bits = static_cast<int>(words[i].size());
            }
            items.insert(items.begin(), item);
        }
        if (tap && oneTap)
            paths[tap] = items;
    }
    return paths;
}

// The first way the board differs from the chains of the compiled test (the TAPs its header uses,
// the devices, instruction and boundary lengths of its GEN file), or empty when it fits. TAPs of the board
// that the test does not name are left alone. A TAP that a cascade of the test's connection file
// reaches is the cascade's IR path: its GEN devices, and beside them board devices that make up the
// path data's instruction bits.
std::string misfit(boardsim::Board& board, std::uint32_t usedTaps, const Chains& chains, const CascadePaths& paths)
{
    for (int n = 1; n <= 4; ++n)
        if ((usedTaps >> (n - 1) & 1u) && n > board.tapCount())
            return "the test uses TAP" + std::to_string(n) + ", the board has " + std::to_string(board.tapCount()) +
                   (board.tapCount() == 1 ? " TAP" : " TAPs");
    for (const auto& [n, devices] : chains) {
        const std::string tap = "TAP" + std::to_string(n);
        if (n < 1 || n > board.tapCount())
            return "the test has " + tap + ", the board has " + std::to_string(board.tapCount()) +
                   (board.tapCount() == 1 ? " TAP" : " TAPs");
        // The board file lists a chain from TDI, the GEN file from TDO.
        const std::vector<boardsim::Device*>& fromTdi = board.tap(n).devices();
        const std::vector<boardsim::Device*> onBoard(fromTdi.rbegin(), fromTdi.rend());
        const auto names = [](auto&& list, auto&& nameOf) {
            std::string text;
            for (const auto& d : list)
                text += (text.empty() ? "" : " ") + nameOf(d);
            return text;
        };
        const std::string here = names(onBoard, [](const boardsim::Device* d) { return d->name(); });
        // The board's devices that stand for the GEN devices: all of them, or in a cascade those
        // between the path data's devices.
        std::vector<const boardsim::Device*> matched(onBoard.begin(), onBoard.end());
        if (const auto path = paths.find(n); path != paths.end()) {
            matched.clear();
            std::size_t at = 0;
            for (const PathItem& item : path->second) {
                if (item.boardTap) {
                    for (std::size_t i = 0; i < devices.size() && at < onBoard.size(); ++i)
                        matched.push_back(onBoard[at++]);
                    continue;
                }
                int bits = 0;
                while (bits < item.bits && at < onBoard.size())
                    bits += onBoard[at++]->irLength();
                if (bits != item.bits)
                    return tap + ": the connection file's path data of " + std::to_string(item.bits) +
                           " instruction bits is no run of devices in the board's chain " +
                           (here.empty() ? "empty" : here) + " from TDO";
            }
            if (at != onBoard.size())
                return tap + ": the board's chain " + here + " from TDO holds devices that the connection file's IR path " +
                       "does not have";
        }
        const std::string test = names(devices, [](const ChainDevice& d) { return d.name; });
        const std::string mine = names(matched, [](const boardsim::Device* d) { return d->name(); });
        if (test != mine)
            return tap + ": the test's chain is " + test + " from TDO, the board's " + (here.empty() ? "empty" : here);
        for (std::size_t i = 0; i < devices.size(); ++i)
            if (devices[i].irLength != matched[i]->irLength())
                return tap + ": " + devices[i].name + " has an instruction length of " +
                       std::to_string(devices[i].irLength) + " in the test, " + std::to_string(matched[i]->irLength()) +
                       " on the board";
        for (std::size_t i = 0; i < devices.size(); ++i)
            if (devices[i].boundaryLength && devices[i].boundaryLength != matched[i]->bsdl().boundaryLength)
                return tap + ": " + devices[i].name + " has a boundary register of " +
                       std::to_string(devices[i].boundaryLength) + " cells in the test, " +
                       std::to_string(matched[i]->bsdl().boundaryLength) + " on the board";
    }
    return std::string();
}

// A tester channel of a CNN file that drives one board TAP straight (boardTap) or is a multidrop bus.
struct Channel {
    int tester = 0;
    int boardTap = 0; // a direct channel's board TAP, else 0
    bool bus = false;
};

std::vector<Channel> channelsOf(const std::string& path)
{
    const std::vector<std::string> words = cnnWords(path);
    std::vector<Channel> channels;
    for (std::size_t i = 0; i + 2 < words.size(); ++i) {
        if (words[i] != "TESTER_CHANNEL")
            continue;
        Channel c;
        c.tester = tapReference(words[i + 1]);
        c.bus = words[i + 2] == "MULTIDROP";
        if (!c.bus && i + 3 < words.size() && words[i + 3] == "END_TESTER_CHANNEL")
            c.boardTap = tapReference(words[i + 2]);
        if (c.tester && (c.bus || c.boardTap))
            channels.push_back(c);
    }
    return channels;
}

// A channel of the test that does not reach what it drives: the controller's pod TAP k drives the
// board's connector that its wiring names (connector k unless wired otherwise); a direct channel's
// board TAP must be on that connector, and a bus is driven only from the connector of its first
// drop (a channel on a board without a bus drives a plain TAP: a bus of one drop). Empty when every
// channel reaches its TAPs.
std::string reachMisfit(boardsim::Board& board, const std::array<int, 4>& wiring, const std::vector<Channel>& channels)
{
    const boardsim::Tap* head = nullptr;
    for (int n = 1; n <= board.tapCount() && !head; ++n)
        head = board.tap(n).busHead();
    for (const Channel& c : channels) {
        const int connector = c.tester <= 4 ? wiring[static_cast<std::size_t>(c.tester - 1)] : 0;
        const std::string reaches =
            ", which reaches " + (connector ? "connector " + std::to_string(connector) : std::string("no connector"));
        if (c.bus && head && connector != head->number())
            return "the test's multidrop channel is TAP" + std::to_string(c.tester) + reaches +
                   "; the board's multidrop bus is driven from connector " + std::to_string(head->number());
        if (!c.bus && c.boardTap != connector && c.boardTap <= board.tapCount())
            return "the test's channel TAP" + std::to_string(c.tester) + " drives board TAP" + std::to_string(c.boardTap) +
                   reaches;
    }
    return std::string();
}

// The first scan of the run that did not fit its TAP's chain: the TAP, both lengths and the
// board's devices on it (from TDO); empty when every scan fitted.
std::string scanMisfit(boardsim::Board& board)
{
    for (int n = 1; n <= board.tapCount(); ++n) {
        const auto& misfit = board.tap(n).scanMisfit();
        if (!misfit)
            continue;
        const std::vector<boardsim::Device*>& fromTdi = board.tap(n).devices();
        std::string devices;
        for (auto d = fromTdi.rbegin(); d != fromTdi.rend(); ++d)
            devices += (devices.empty() ? "" : " ") + (*d)->name();
        const char* kind = misfit->instruction ? "instruction" : "data-register";
        return "TAP" + std::to_string(n) + ": the program shifts " + std::to_string(misfit->shifted) + " " + kind +
               " bits in a scan, the board's chain " + (devices.empty() ? std::string("(no device)") : devices) +
               " from TDO holds " + std::to_string(misfit->chain) + " (compile the test for this board)";
    }
    return std::string();
}

// Whether the BSX file is an application test (its header names a SENTHIK file; an infrastructure
// test's names none).
bool isApplicationTest(const std::string& bsxFile)
{
    std::vector<std::uint8_t> bytes(quorvel::bsx::kHeaderSize);
    std::ifstream in(bsxFile, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    quorvel::bsx::BsxHeader header;
    return quorvel::bsx::decode_header(bytes.data(), static_cast<std::size_t>(in.gcount()), header) &&
           header.senthik_name[0] != 0;
}

// The used TAPs of a BSX header (bits 0-3 of its TAP word), 0 when it cannot be read.
std::uint32_t usedTapsOf(const std::string& bsxFile)
{
    std::vector<std::uint8_t> bytes(quorvel::bsx::kHeaderSize);
    std::ifstream in(bsxFile, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    quorvel::bsx::BsxHeader header;
    if (!quorvel::bsx::decode_header(bytes.data(), static_cast<std::size_t>(in.gcount()), header))
        return 0;
    return header.tap_word & 15u;
}

} // namespace

namespace {

// The files of one run: the board file and those of the test, named by its path without ".bsx".
struct RunNames {
    std::string board, base, bsx, rvm, evm, brc, err;
    std::string errFolder; // the folder the error file is written in (through a link, the linked file's)
    std::vector<std::string> faults;
};

// Each step below either lets the run go on (nothing) or ends it with an exit code, its message
// written.
using Ended = std::optional<int>;

// --help, or a command line that names no run: the exit code.
Ended helpOrUsage(int argc, char** argv)
{
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << kUsage << kHelp;
        return 0;
    }
    if (argc < 3 || argv[1][0] == '-' || argv[2][0] == '-') {
        if (argc >= 2 && argv[1][0] == '-')
            std::cerr << "controller_demo: unknown option '" << argv[1] << "'\n";
        else if (argc >= 3 && argv[2][0] == '-')
            std::cerr << "controller_demo: unknown option '" << argv[2] << "'\n";
        std::cerr << kUsage;
        return 2;
    }
    return std::nullopt;
}

RunNames namesOf(int argc, char** argv)
{
    RunNames n;
    n.board = argv[1];
    n.base = argv[2];
    n.bsx = n.base + ".bsx";
    n.rvm = n.base + ".rvm";
    n.evm = n.base + ".evm";
    n.brc = n.base + ".brc";
    n.err = n.base + ".err";
    n.errFolder = qvp::folderOf(qvp::outputFile(n.err));
    n.faults.assign(argv + 3, argv + argc);
    return n;
}

// Outputs refused before anything is written (exit 2): one that is a file the run reads (a board
// file named x5.err, an x5.rvm that links to the board), or that is not a regular file (a FIFO, a
// device: nothing would be written there whole, and a FIFO would hang the writer).
Ended refuseOutputs(const RunNames& n)
{
    qvp::RunFiles files;
    files.input(n.board).input(n.bsx).input(n.brc).input(n.evm).output(n.rvm).output(n.err);
    files.output(qvp::folderHoldFile(n.errFolder, qvp::FolderWork::BoardRun));
    if (const std::string clash = files.clash(); !clash.empty())
        return fail(clash);
    for (const std::string& output : {n.rvm, n.err})
        if (const std::string refusal = qvp::outputRefusal(output); !refusal.empty())
            return fail("cannot write " + output + ": " + refusal);
    // The decoder forms names from the BRC name and reads the EVM file by name, each of at most its
    // limit of characters: a longer one is said before the run, not after it.
    for (const std::string& name : {n.brc, n.evm})
        if (const std::size_t characters = korvid::nameCharacters(name); characters > korvid::kNameLimit)
            return fail("cannot decode the results of " + n.bsx + ": the name " + name + " has " +
                        std::to_string(characters) + " characters, the result decoder takes at most " +
                        std::to_string(korvid::kNameLimit) + " (move the test to a shorter folder)");
    return std::nullopt;
}

// Two runs in one folder take turns: each decodes, puts its outputs in place and prints them while
// it holds the folder, so that neither prints or leaves the other's error file. The hold is the one
// of every board run (a programmer run there excludes a demo run too), waited for.
Ended holdFolder(const RunNames& n, qvp::FolderHold& hold)
{
    // The lock file by a name that holds in any folder the user reads the message in.
    std::string lock = qvp::folderHoldFile(n.errFolder, qvp::FolderWork::BoardRun);
    if (!qvp::isAbsolutePath(lock))
        if (const std::string here = qvp::currentFolder(); !here.empty())
            lock = qvp::joinPath(here, n.errFolder.empty() ? qvp::baseName(lock) : lock);
    // A run that waits says once for whom, so that a holder stopped (Ctrl-Z) does not look like a hang.
    const auto waiting = [&](long holder) {
        std::cerr << "controller_demo: waiting for "
                  << (holder > 0 ? "process " + std::to_string(holder) : std::string("another run"))
                  << ", which holds the folder of " << n.err << " (lock " << lock << ")" << std::endl;
    };
    if (hold.take(n.errFolder, qvp::FolderWork::BoardRun, qvp::WhenHeld::Wait, waiting) !=
        qvp::FolderHold::Outcome::Held)
        return fail("cannot hold the folder of " + n.err + " (lock " + lock + "): " + hold.reason());
    return std::nullopt;
}

// The folder held: the earlier error file goes, whatever ends the run from here on (a refusal, a
// failed run or decode, a stop, a kill), since it might read as a pass; then the inputs are checked:
// files that can be read, of one compile.
Ended checkInputs(const RunNames& n)
{
    if (std::string why; !qvp::removeEarlierErrorFile(n.err, {n.board, n.bsx, n.brc, n.evm}, &why) && !why.empty())
        return fail(qvp::earlierErrorFileRefusal(n.err, why));
    if (const std::string why = unusableFile(n.board); !why.empty())
        return unusable("board file " + why);
    if (const std::string why = unusableFile(n.bsx); !why.empty()) {
        // A compile that did not finish moved the earlier program aside.
        const std::string backup = qvp::backupName(n.bsx);
        if (unusableFile(backup).empty())
            return unusable("BSX file " + why + ": the last compile of the test did not finish; the program " +
                            "before it is kept as " + backup + " (compile the test again)");
        return unusable("BSX file " + why);
    }
    // The BRC file (read for the GEN and connection files it names) and the expected values (read by
    // the decoder when a test fails) are read only where they are files: a FIFO would hold the run.
    for (const auto& [kind, name] : {std::pair{"BRC file ", n.brc}, std::pair{"EVM file ", n.evm}})
        if (qvp::inputRefusal(name) == "not a regular file" || qvp::inputRefusal(name) == "a folder")
            return unusable(kind + unusableFile(name));
    // A program beside the BRC and EVM files of another compile would be decoded with its names.
    if (const std::string why = korvid::companionsMismatch(n.bsx, n.brc, n.evm); !why.empty())
        return fail(korvid::companionsRefusal(n.bsx, n.brc, n.evm, why));
    return std::nullopt;
}

// The simulated controller of the program's family, on the board of the board file.
struct Station {
    bool family58x2 = false;
    controllersim::Controller* controller = nullptr;
    boardsim::Board* board = nullptr;
};

Ended openStation(const RunNames& n, Station& station)
{
    station.family58x2 = magicOf(n.bsx) == quorvel::bsx::kQV58x2.magic;
    std::string error;
    auto& sim = controllersim::Simulator::instance();
    // QV_DEMO_CONTROLLER_OPTIONS: further options of the simulated controller ("watchdog=N").
    const char* options = std::getenv("QV_DEMO_CONTROLLER_OPTIONS");
    // The board's path goes into the definition line whole (quoted where it holds blanks).
    const std::string boardWord = standinkit::definitionValue(n.board);
    if (boardWord.empty())
        return fail("board file " + n.board + ": a double quote or a line end in its name");
    const std::string controllerLine = (station.family58x2 ? "PCI58X2EX_0 pci type=QV5822 pod=0 board=" : "PCI5820_0 pci type=QV5820 pod=0 board=") +
                                       boardWord + (options && *options ? std::string(" ") + options : std::string()) + "\n";
    if (!sim.loadText(controllerLine, "", &error))
        return fail(error);
    station.controller = sim.find(station.family58x2 ? "PCI58X2EX_0" : "PCI5820_0");
    const boardsim::Board* simulated = station.controller->board(&error);
    if (!simulated)
        return unusable("board file " + n.board + ": " + error);
    if (simulated->deviceCount() == 0)
        return unusable("board file " + n.board + ": describes no device");
    station.board = const_cast<boardsim::Board*>(simulated);
    return std::nullopt;
}

// A test run on a board it was not compiled for would report the misfit as net faults: the board
// is checked against the GEN and connection files the BRC file names, before the run (exit 3).
// Sources changed since the compile are said: the program may no longer be the test they describe.
Ended checkBoardFitsTest(const RunNames& n, const Station& station)
{
    const std::string gen = genFileOf(n.base), cnn = cnnFileOf(n.base);
    if (const std::string named = nameInBrc(n.base, &BrcHeader::gen_line); !named.empty() && gen.empty())
        std::cerr << "controller_demo: warning: the GEN file " << named << " that the test was compiled from is "
                  << "not beside " << n.bsx << ": the board is checked against the program's own scans only\n";
    for (const std::string& source : {gen, fileNamedByBrc(n.base, &BrcHeader::senthik_line)})
        if (!source.empty() && newerThan(source, n.bsx))
            std::cerr << "controller_demo: warning: " << source << " is newer than " << n.bsx
                      << ": compile the test again if it changed\n";
    std::string genError;
    const Chains chains = gen.empty() ? Chains{} : chainsOfGen(gen, genError);
    if (!genError.empty())
        return unusable("GEN file " + gen + " that the test " + n.bsx + " was compiled from cannot be read: " + genError +
                        " (compile the test again)");
    const std::string why = misfit(*station.board, usedTapsOf(n.bsx), chains, cnn.empty() ? CascadePaths{} : cascadePathsOf(cnn));
    if (!why.empty())
        return unusable("board file " + n.board + " does not fit the test " + n.bsx + ": " + why);
    // A channel whose TAPs the controller reaches on another connector (a bus driven from another
    // connector than the test's channel) would read as net faults.
    if (const std::string reach =
            cnn.empty() ? std::string() : reachMisfit(*station.board, station.controller->config().wiring, channelsOf(cnn));
        !reach.empty())
        return unusable("board file " + n.board + " does not fit the test " + n.bsx + ": " + reach);
    return std::nullopt;
}

Ended addBoardFaults(const RunNames& n, const Station& station)
{
    std::string error;
    for (const std::string& fault : n.faults)
        if (!station.controller->addBoardFault(fault, &error))
            return fail("board fault '" + fault + "': " + error);
    return std::nullopt;
}

// Faults that change what a scan passes through: a broken TDO feeds the devices between it and TDO
// its own level, so that they take another instruction (BYPASS for an open TDO) and the chain's
// length changes; a device stuck in ISC selects its ISC registers.
bool changesChain(const boardsim::Fault& fault)
{
    return fault.kind == boardsim::FaultKind::BrokenChain || fault.kind == boardsim::FaultKind::StuckInIsc;
}

// Whether the program's scans fit the board as designed: a scan of an application test of another
// length than its TAP's chain is a program made for another board, whose results would read as net
// faults (exit 3). A fault that changes the chain (a broken TDO) changes the lengths the program
// meets, so the fit is then judged on a run on the board without its faults, and the faults are put
// back for the test's own run. The infrastructure tests shift past the chain on purpose: they
// measure it.
Outcome checkScansFit(const RunNames& n, const Station& station, const std::string& rvm, bool& judged)
{
    Outcome outcome;
    judged = false;
    if (!isApplicationTest(n.bsx))
        return outcome;
    const std::vector<boardsim::Fault> faults = station.board->faults();
    bool chainFaults = false;
    for (const boardsim::Fault& fault : faults)
        chainFaults = chainFaults || changesChain(fault);
    if (!chainFaults)
        return outcome; // the test's own run is judged
    judged = true;
    station.board->clearFaults();
    for (int t = 1; t <= station.board->tapCount(); ++t)
        station.board->tap(t).clearScanMisfit();
    outcome = station.family58x2 ? run58x2(n.bsx, rvm) : run5820(n.bsx, rvm);
    if (outcome.rc == 0)
        if (const std::string why = scanMisfit(*station.board); !why.empty())
            outcome.rc = unusable("board file " + n.board + " does not fit the test " + n.bsx + ": " + why);
    std::string error;
    for (const boardsim::Fault& fault : faults)
        if (outcome.rc == 0 && !station.board->addFault(fault.text, &error))
            outcome.rc = fail("board fault '" + fault.text + "': " + error);
    return outcome;
}

// Runs the program into the result memory `rvm` (a temporary file): the failing TAPs and the
// watchdog, or the exit code of a failed run or of a program that does not fit the board (nothing of
// the run is kept).
Outcome runTest(const RunNames& n, const Station& station, const std::string& rvm)
{
    bool judged = false;
    if (const Outcome fit = checkScansFit(n, station, rvm, judged); fit.rc != 0)
        return fit;
    for (int t = 1; t <= station.board->tapCount(); ++t)
        station.board->tap(t).clearScanMisfit();
    Outcome outcome = station.family58x2 ? run58x2(n.bsx, rvm) : run5820(n.bsx, rvm);
    if (outcome.rc != 0)
        return outcome;
    if (const std::string why = !judged && isApplicationTest(n.bsx) ? scanMisfit(*station.board) : std::string();
        !why.empty())
        outcome.rc = unusable("board file " + n.board + " does not fit the test " + n.bsx + ": " + why);
    return outcome;
}

// Decodes the result memory `rvm` into the error file `err` (both temporary files standing for the
// run's outputs). A run that the watchdog stopped is decoded as such: the error file is marked
// partial and counts the stop, so that no reader takes it for a pass.
Ended decodeResults(const RunNames& n, const Station& station, const Outcome& outcome, const std::string& rvm,
                    const std::string& err)
{
    EngineContext context{};
    std::string messages; // the decoder's, such as a failed write of the error file
    context.messageUserData = &messages;
    context.messageCallback = [](void* user, const EngineMessage* m) -> int {
        if (m->text && *m->text)
            *static_cast<std::string*>(user) += std::string(static_cast<std::string*>(user)->empty() ? "" : ";") + m->text;
        return 0;
    };
    DecodeInfo info{};
    info.errFile = err.c_str();
    info.brcFile = n.brc.c_str();
    info.evmFile = n.evm.c_str();
    info.rvmFile = rvm.c_str();
    info.status = outcome.watchdog ? DecodeStatus_Watchdog : outcome.failTaps ? 0 : DecodeStatus_Passed;
    const int32_t decoded = station.family58x2 ? Korvid58x2_Execute(&context, &info) : Korvid5820_Execute(&context, &info);
    if (decoded == 0)
        return std::nullopt;
    // The decoder names the files it was given: the temporary files stand for the outputs.
    for (const auto& [temporary, output] : {std::pair{err, n.err}, std::pair{rvm, n.rvm}})
        for (std::size_t at = messages.find(temporary); at != std::string::npos; at = messages.find(temporary, at))
            messages.replace(at, temporary.size(), output);
    return fail("decoding " + n.rvm + " into " + n.err + " failed" + (messages.empty() ? std::string() : ":" + messages));
}

// The result memory and the error file go to temporary files beside them, decoded there, and take
// their places only when the whole run went through; what this run wrote is what it prints. A run
// stopped by Ctrl-C or SIGTERM removes its temporaries and an error file it may have put in place,
// and ends by the signal.
int runDecodeAndPrint(const RunNames& n, const Station& station)
{
    qvp::installStopCleanup();
    qvp::TemporaryBeside rvmOut(n.rvm), errOut(n.err);
    const int earlierErr = qvp::removeWhenStopped(n.err);
    if (!rvmOut.ok())
        return fail("cannot write " + n.rvm + ": " + rvmOut.error());
    if (!errOut.ok())
        return fail("cannot write " + n.err + ": " + errOut.error());
    const Outcome outcome = runTest(n, station, rvmOut.path());
    if (outcome.rc != 0)
        return outcome.rc;
    if (const Ended ended = decodeResults(n, station, outcome, rvmOut.path(), errOut.path()))
        return *ended;
    const std::string written = readAll(errOut.path());
    std::string reason;
    if (!rvmOut.commit(&reason))
        return fail("saving the result memory failed: cannot write " + n.rvm + ": " + reason);
    if (!errOut.commit(&reason))
        return fail("cannot write " + n.err + ": " + reason);
    qvp::keepWhenStopped(earlierErr);
    if (outcome.watchdog)
        std::cout << kWatchdogSaid << "\n";
    // The verdict is the error file's as well as the controller's: the decoder names failures the
    // controller compares nothing for (a measured register length, a learned IDCODE that is none of
    // the GEN file's), and the IDCODE learning reads a device's IDCODE through compares that fail by
    // design (+MULTID_ERRORS: the program learns IDCODEs), so they fail no TAP of a file that
    // holds no failure.
    const korvid::ErrorFileVerdict verdict = korvid::readErrorFileVerdict(n.err);
    const bool learning =
        std::find(verdict.flags.begin(), verdict.flags.end(), "+MULTID_ERRORS") != verdict.flags.end();
    const bool failed = verdict.status != korvid::ErrorFileVerdict::Status::Pass;
    std::uint32_t failTaps = outcome.failTaps;
    if (failTaps && learning && !failed) {
        std::cout << "the IDCODE learning read the IDCODEs through failing compares on TAPs 0x" << std::hex
                  << failTaps << std::dec << "; the error file holds no failure\n";
        failTaps = 0;
    }
    std::cout << "failing TAPs: 0x" << std::hex << failTaps << std::dec << "\n--- " << n.err << " ---\n" << written;
    return failTaps || failed || outcome.watchdog ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (const Ended ended = helpOrUsage(argc, argv))
        return *ended;
    // Past a file-size limit (a full disk) a write then fails with an error that is reported, and the
    // earlier output kept, instead of the signal ending the program midway.
    std::signal(SIGXFSZ, SIG_IGN);
    setenv("QV_DEVICEIO_BACKEND", "controllersim", 1);
    setenv("QV_CLOCK", "virtual", 1);
    const RunNames names = namesOf(argc, argv);
    qvp::FolderHold hold;
    Station station;
    if (const Ended ended = refuseOutputs(names))
        return *ended;
    if (const Ended ended = holdFolder(names, hold))
        return *ended;
    if (const Ended ended = checkInputs(names))
        return *ended;
    if (const Ended ended = openStation(names, station))
        return *ended;
    if (const Ended ended = checkBoardFitsTest(names, station))
        return *ended;
    if (const Ended ended = addBoardFaults(names, station))
        return *ended;
    return runDecodeAndPrint(names, station);
}
