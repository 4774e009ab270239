// Every program of bin/ under bad input: a missing, empty or binary file, a folder in place of a file,
// an output that cannot be written (a full disk, that is a file-size limit on the run, or a FIFO in
// place of the output), --help and an option the program does not have. Each row of the table says
// how the program must end: no crash, hang or sanitizer report, the exit code of the row, a message
// where the program writes its messages (one that reads as an error, not any progress line), and what
// became of the output of an earlier run that the row puts where the output goes: gone, moved to the
// backup the program names, or still there as it was. A row may also write an input of its own: a file
// that is read but must not convert in part. A FIFO in place of the output must still be a
// FIFO afterwards. A program in bin/ without a row fails the test EveryProgramHasARow: a new program
// gets its rows here.
//
// Each build runs the rows of the programs it builds (QV_PROGRAMS_LIST: "<name> built|elsewhere");
// links in bin/ (the outside tools' names of progtool) count as the program they point to. A row whose
// program this build lists as built but bin/ lacks fails; so does, in a build that defines every
// program (QV_PROGRAMS_COMPLETE), a row whose program it does not define at all.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "../programslist.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using qvtests::binDir;
using qvtests::programOf;
using qvtests::programsOfThisBuild;

// SizeLimit: the run may write no file longer than the row's limit (a full disk); Fifo: a FIFO stands
// where the row's output goes (nothing reads it); Written: a file that the row's prepare writes as {in}
// (its name is "written" and the row's extension); Pipe: the input is the run's standard input, a
// pipe, named /dev/stdin in the row's arguments.
enum class Input { Missing, Empty, Binary, Folder, Unwritable, SizeLimit, Fifo, Help, Unknown, Written, Pipe };
// Where the program's messages go: its standard error, or (programs whose console output carries
// their errors, as their command lines specify) its standard output.
enum class Stream { Err, Out };

// Any exit code but 0.
constexpr int kNonZero = -1;

// What a failed run leaves of the earlier output at the row's output name: nothing there (Gone), the
// earlier bytes under the row's backup name and nothing at the output name (Backup), or the earlier
// bytes still at the output name (InPlace).
enum class Earlier { Gone, Backup, InPlace };

// The bytes of the earlier output the table puts at a row's output name.
const QByteArray kEarlierOutput = "earlier output of a good run\n";

// The file-size limit of the SizeLimit rows unless a row gives its own.
constexpr int kDefaultSizeLimit = 1024;

struct Row {
    const char* program;
    Input input;
    // Arguments, split at blanks, with {in} (the bad input), {stem} ({in} without its extension),
    // {dir} (the row's folder), {data} (tests/data), {bad} (a path whose folder is a file).
    const char* args;
    int exit;
    Stream stream;
    const char* ext = "";     // extension of the input file the row makes
    const char* output = "";  // the output of a failed run ({dir}, {stem} as above)
    std::function<void(const QString& dir)> prepare = {};
    Earlier earlier = Earlier::Gone;
    const char* backup = "";  // Earlier::Backup: where the earlier output must be found
    int sizeLimit = kDefaultSizeLimit; // SizeLimit rows
    const char* said = ""; // what the message must match, where the words of a failure do not fit
};

QString dataDir()
{
    return QStringLiteral(QV_SOURCE_DIR "/../data");
}

// Copies fixtures of tests/data into the row's folder.
std::function<void(const QString&)> copies(QStringList files, QStringList devFull = {})
{
    return [files, devFull](const QString& dir) {
        for (const QString& f : files)
            QFile::copy(dataDir() + QLatin1Char('/') + f, dir + QLatin1Char('/') + QFileInfo(f).fileName());
        // Names that lead to a device that takes no byte: writes fail as on a full disk.
        for (const QString& name : devFull)
            QFile::link(QStringLiteral("/dev/full"), dir + QLatin1Char('/') + name);
    };
}

// Copies fixtures of a folder of the source tree (relative to its top) into the row's folder.
std::function<void(const QString&)> copiesFrom(const QString& folder, QStringList files)
{
    return [folder, files](const QString& dir) {
        for (const QString& f : files)
            QFile::copy(QStringLiteral(QV_SOURCE_DIR "/../../") + folder + QLatin1Char('/') + f,
                        dir + QLatin1Char('/') + f);
    };
}

void writeText(const QString& path, const QString& text)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text.toLatin1());
}

// A vexatarget script that saves 4 KiB of the simulated Cortex-M's memory as saved.bin, with its
// board, in the row's folder.
void savingScript(const QString& dir)
{
    copiesFrom("functest/targets/ostrem/tests/data", {"cortexm.board"})(dir);
    writeText(dir + QStringLiteral("/script.txt"), QStringLiteral("init\nenter\nsave 0x20000000 4096 saved.bin\n"));
}

// The rows of one program for the four bad input files.
void badFiles(std::vector<Row>& rows, const char* program, const char* args, int exit, Stream stream,
              const char* ext = "", const char* output = "")
{
    for (Input input : {Input::Missing, Input::Empty, Input::Binary, Input::Folder})
        rows.push_back({program, input, args, exit, stream, ext, output});
}

// --help and an unknown option.
void usage(std::vector<Row>& rows, const char* program, int helpExit, Stream helpStream, const char* unknown,
           int unknownExit, Stream unknownStream)
{
    rows.push_back({program, Input::Help, "--help", helpExit, helpStream});
    rows.push_back({program, Input::Unknown, unknown, unknownExit, unknownStream});
}

// Benchmarks under Google Benchmark.
const char* const kBenchmarks[] = {
    "bevrik_bench", "blockflash_bench", "bnfboard_bench", "boardsim_bench", "connections_bench", "corvanth_bench",
    "flashrunner_bench", "hestrik_bench", "isc1532_bench", "isc1532_run_bench", "keywordfiles_bench",
    "korvid_bench", "lurmex_bench", "ostrem_bench", "pelvarn_bench", "pendrak_nets_bench", "quimbel_bench",
    "readers_bench", "senthik_bench", "serializer_bench", "textreaders_bench", "viz_bench", "vorsel_bench",
    "vuru_bench", "wirewalk_bench", "xnf_bench", "zudo_bench"};

// Timed runs whose arguments are sizes or counts.
const char* const kTimedRuns[] = {"controllersim_bench", "kxl_bench", "netconv_bench", "nldb_bench", "quorvelcompile_bench",
                                  "svfplayer_bench", "svfplayer_versus", "tssi_bench"};

const char* const kProgtoolNames[] = {"progtool", "hembrik", "hembrik_64", "ilstrand", "ilstrand_64", "imbrel",
                                      "imbrel_64", "lavrend", "lavrend_64", "ostvar5", "ostvar5_64", "ostvar7",
                                      "ostvar7_64", "rxm5", "rxm5_64", "rxm7", "rxm7_64"};

const char* const kProgrammers[] = {"yostrel", "yostrel_64", "yostrel2232", "yostrel2232_64", "yostrel5801",
                                    "yostrel5801_64", "yostrel5806", "yostrel5806_64", "yostrel5820",
                                    "yostrel5820_64", "yostrel58x2", "yostrel58x2_64", "yostrel6806",
                                    "yostrel6806_64", "yostrel_di050", "yostrel_hssub", "yostrel_poly",
                                    "yostrel_poly_64"};

// Programs that take any arguments by design, with the reason.
const QMap<QString, QString> kWithoutRows = {
    {"fakeexec", "stands for any program a test starts: it does what its script says, whatever the arguments (its one row is --help by hand)"},
};

// The table. Expected exit codes are written here only.
std::vector<Row> table()
{
    std::vector<Row> r;
    const Stream E = Stream::Err, O = Stream::Out;

    // Compilers: the console (standard output) carries their messages. Exit codes: 2 a file that
    // cannot be opened or written, 3 a file that cannot be read (a folder), 4 an unexpected end of
    // file, 13 errors in the input, 7 an illegal option. An earlier output under a run's names is
    // moved to its backup (x5.bsx -> x5.!sx) before the input is read; a FIFO, a device or a folder
    // in place of an output is refused and left as it is.
    const auto x5 = copies({"boards/x5.gen", "boards/x5.senthik"});
    for (const char* compiler : {"quorvel5820", "quorvel58x2"}) {
        const auto infraRow = [&](Input input, int exit) {
            r.push_back({compiler, input, "-h {in}", exit, O, ".gen", "{dir}/infra.bsx", {}, Earlier::Backup,
                         "{dir}/infra.!sx"});
        };
        const auto testRow = [&](Input input, int exit) {
            r.push_back({compiler, input, "-h {dir}/x5.gen {in}", exit, O, ".senthik", "{stem}.bsx",
                         copies({"boards/x5.gen"}), Earlier::Backup, "{stem}.!sx"});
        };
        const std::pair<Input, int> bad[] = {
            {Input::Missing, 2}, {Input::Empty, 4}, {Input::Binary, 13}, {Input::Folder, 3}};
        for (const auto& [input, exit] : bad) {
            infraRow(input, exit);
            testRow(input, exit);
        }
        // The program on a device that takes no byte, and the log on it; a folder in place of the
        // program (the BRC file is not left either, the earlier one is in its backup).
        r.push_back({compiler, Input::Unwritable, "-h {dir}/x5.gen {dir}/x5.senthik", 2, O, "", "{dir}/x5.bsx",
                     copies({"boards/x5.gen", "boards/x5.senthik"}, {"x5.bsx"}), Earlier::InPlace});
        r.push_back({compiler, Input::Unwritable, "-h -l {dir}/x5.gen {dir}/x5.senthik", 2, O, "", "",
                     copies({"boards/x5.gen", "boards/x5.senthik"}, {"x5.log"})});
        r.push_back({compiler, Input::Unwritable, "-h {dir}/x5.gen {dir}/x5.senthik", 2, O, "", "{dir}/x5.brc",
                     [](const QString& dir) {
                         copies({"boards/x5.gen", "boards/x5.senthik"})(dir);
                         QDir(dir).mkdir("x5.bsx");
                     },
                     Earlier::Backup, "{dir}/x5.!rc"});
        // A full disk while an application test and while the infrastructure tests are written.
        r.push_back({compiler, Input::SizeLimit, "-h {dir}/x5.gen {dir}/x5.senthik", 2, O, "", "{dir}/x5.bsx", x5,
                     Earlier::Backup, "{dir}/x5.!sx"});
        r.push_back({compiler, Input::SizeLimit, "-h {dir}/x5.gen {dir}/x5.senthik", 2, O, "", "{dir}/x5.brc", x5,
                     Earlier::Backup, "{dir}/x5.!rc"});
        r.push_back({compiler, Input::SizeLimit, "-h {dir}/x5.gen", 2, O, "", "{dir}/infra.bsx", x5, Earlier::Backup,
                     "{dir}/infra.!sx"});
        // A FIFO in place of the program, its .evm companion, an infrastructure BRC file.
        r.push_back({compiler, Input::Fifo, "-h {dir}/x5.gen {dir}/x5.senthik", 2, O, "", "{dir}/x5.bsx", x5,
                     Earlier::InPlace});
        r.push_back({compiler, Input::Fifo, "-h {dir}/x5.gen {dir}/x5.senthik", 2, O, "", "{dir}/x5.evm", x5,
                     Earlier::InPlace});
        r.push_back({compiler, Input::Fifo, "-h {dir}/x5.gen", 2, O, "", "{dir}/ident.brc", x5, Earlier::InPlace});
        usage(r, compiler, 0, O, "-Z", 7, O);
    }

    // The programmers: messages and usage on the console.
    for (const char* programmer : kProgrammers) {
        badFiles(r, programmer, "-h {in}", 2, O, ".yostrel");
        usage(r, programmer, 0, O, "--no-such-option", 2, O);
    }

    // The connection-file converter (outside stand-in): 6 a GEN file it cannot use, 2 a usage error,
    // 4 a CNN file it cannot write (an earlier one stays as it was; a FIFO there is left).
    for (Input input : {Input::Missing, Input::Empty, Input::Binary, Input::Folder})
        r.push_back({"zembrel", input, "-h {in}", 6, O, ".gen", "", {}, Earlier::Gone, "", kDefaultSizeLimit,
                     "^ ZEMBREL: (cannot read|no DESIGN in) GEN file"});
    usage(r, "zembrel", 0, O, "--no-such-option", 2, O);
    const auto board = [](const QString& dir) {
        QString body;
        for (int i = 0; i < 40; ++i)
            body += QStringLiteral("TESTER_CHANNEL TAP1\n  TAP1\nEND_TESTER_CHANNEL\n");
        writeText(dir + QStringLiteral("/b.gen"), QStringLiteral("DESIGN b\n"));
        writeText(dir + QStringLiteral("/b.con"), QStringLiteral("CON_SYNTAX_VERSION 1.0\n") + body);
    };
    r.push_back({"zembrel", Input::SizeLimit, "-h {dir}/b.gen", 4, O, "", "{dir}/infra.cnn", board, Earlier::InPlace});
    r.push_back({"zembrel", Input::Fifo, "-h {dir}/b.gen", 4, O, "", "{dir}/infra.cnn", board, Earlier::InPlace});

    // Netlist converters: an unknown option letter is reported and ends with 0, as their command line
    // specifies; a netlist that cannot be converted ends with 2. A run that fails touches no file:
    // the earlier KXL stays under its name (a file there may be no KXL at all: names swapped, a typo)
    // (vorsel writes the -o file, kelvash and murdane the default name).
    for (const char* converter : {"vorsel", "kelvash", "murdane"}) {
        const bool vorsel = std::string(converter) == "vorsel";
        const char* args = vorsel ? "-h -o {dir}/out.kxl {in}" : "-h {in}";
        const char* output = vorsel ? "{dir}/out.kxl" : "{stem}.KXL";
        r.push_back({converter, Input::Missing, args, 2, O, ".net"});
        r.push_back({converter, Input::Folder, args, 2, O, ".net"});
        r.push_back({converter, Input::Empty, args, 2, O, ".net", output, {}, Earlier::InPlace});
        r.push_back({converter, Input::Binary, args, 2, O, ".net", output, {}, Earlier::InPlace});
        usage(r, converter, 0, O, "-Z", 0, E);
    }
    // A full disk while the KXL is written: exit 2 with the writer's message and the earlier KXL where
    // it was (vorsel) or in the backup it was moved to before the writer ran (kelvash, murdane). A
    // FIFO in place of the KXL: refused before anything is written, left a FIFO.
    struct Converted {
        const char* program;
        const char* args;
        const char* output;
        const char* backup;
        std::function<void(const QString&)> prepare;
    };
    const Converted converted[] = {
        {"vorsel", "-h -o {dir}/out.kxl {dir}/demo_version_e.net", "{dir}/out.kxl", "{dir}/out.!XL",
         copiesFrom("cad/netconv/tests/data", {"demo_version_e.net"})},
        {"kelvash", "-h {dir}/basic.net", "{dir}/basic.KXL", "{dir}/basic.!XL",
         copiesFrom("cad/netreaders/tests/data", {"basic.net"})},
        {"murdane", "-h {dir}/two.csv", "{dir}/two.KXL", "{dir}/two.!XL",
         copiesFrom("cad/netreaders/tests/data", {"two.csv"})},
    };
    // A netlist on a pipe cannot be read twice: refused, the earlier KXL kept.
    r.push_back({"murdane", Input::Pipe, "-h -oe {dir}/e /dev/stdin", 2, O, "", "{dir}/e.KXL", {}, Earlier::InPlace, "",
                 kDefaultSizeLimit, "Can't open: /dev/stdin: not a regular file"});
    for (const Converted& c : converted) {
        const bool vorsel = std::string(c.program) == "vorsel";
        r.push_back({c.program, Input::SizeLimit, c.args, 2, O, "", c.output, c.prepare,
                     vorsel ? Earlier::InPlace : Earlier::Backup, vorsel ? "" : c.backup, 200,
                     "Error: Unable to write output file"});
        r.push_back({c.program, Input::Fifo, c.args, 2, O, "", c.output, c.prepare, Earlier::InPlace, "",
                     kDefaultSizeLimit, "Can't write: [^ ]+: not a regular file\n"});
    }

    // lurmex: a missing or folder input is a command-line error; a document it cannot read or a Bnf
    // file it cannot write leaves no Bnf under the default name, the earlier one is in its backup
    // (x.bnf -> x.!nf; an explicit -o file must not exist before the run). A failed write is said on
    // the standard error even with -q; a FIFO there is left.
    r.push_back({"lurmex", Input::Missing, "{in}", 2, O, ".xml"});
    r.push_back({"lurmex", Input::Folder, "{in}", 2, O, ".xml"});
    r.push_back({"lurmex", Input::Empty, "{in}", 2, O, ".xml", "{stem}.bnf", {}, Earlier::Backup, "{stem}.!nf"});
    r.push_back({"lurmex", Input::Binary, "{in}", 2, O, ".xml", "{stem}.bnf", {}, Earlier::Backup, "{stem}.!nf"});
    const auto small = copies({"ipc2581/small.xml"});
    r.push_back({"lurmex", Input::SizeLimit, "{dir}/small.xml -q", 2, E, "", "{dir}/small.bnf", small, Earlier::Backup,
                 "{dir}/small.!nf", 300});
    r.push_back({"lurmex", Input::SizeLimit, "{dir}/small.xml", 2, E, "", "{dir}/small.bnf", small, Earlier::Backup,
                 "{dir}/small.!nf", 300});
    r.push_back({"lurmex", Input::Fifo, "{dir}/small.xml -q", 2, E, "", "{dir}/small.bnf", small, Earlier::InPlace});
    usage(r, "lurmex", 0, O, "--no-such-option", 2, O);

    // Converter inputs that must not convert in part, and one that must convert whole: a byte-order
    // mark before an NDF netlist, a net name too long for a KXL file, a KiCad netlist followed by more
    // text, two IPC-2581 documents in one file or text after the document.
    {
        const QByteArray kicad = "(export (version D)\n (components (comp (ref R1) (value 1k)))\n (libparts)\n"
                                 " (nets (net (code 1) (name \"N1\") (node (ref R1) (pin 1)))))\n";
        const QByteArray ipc = "<?xml version=\"1.0\"?>\n<IPC-2581 revision=\"B\"><Other/></IPC-2581>\n";
        const auto writesAs = [](const char* ext, QByteArray text) {
            return [ext, text](const QString& dir) {
                QFile file(dir + QStringLiteral("/written") + QLatin1String(ext));
                if (file.open(QIODevice::WriteOnly))
                    file.write(text);
            };
        };
        r.push_back({"murdane", Input::Written, "-h {in}", 0, O, ".csv", "", writesAs(".csv",
                     "\xEF\xBB\xBFN1:SIG:RES:R:R1:1:A:S:IO:P;\nN1:SIG:RES:R:R2:2:A:S:IO:P;\n"), Earlier::Gone, "",
                     kDefaultSizeLimit, "Number of net\\(s\\):1\n"});
        r.push_back({"vorsel", Input::Written, "-h {in}", 2, O, ".net", "{stem}.KXL",
                     writesAs(".net", QByteArray(kicad).replace("\"N1\"", "\"" + QByteArray(1025, 'N') + "\"")),
                     Earlier::InPlace, "", kDefaultSizeLimit,
                     "the name is longer than 1024 characters; no KXL file written\\."});
        r.push_back({"vorsel", Input::Written, "-h {in}", 2, O, ".net", "{stem}.KXL", writesAs(".net", kicad + kicad),
                     Earlier::InPlace, "", kDefaultSizeLimit, "Line:5  -End of file expected, found \"\\(\""});
        r.push_back({"vorsel", Input::Written, "-h {in}", 2, O, ".net", "{stem}.KXL", writesAs(".net", kicad + "junk"),
                     Earlier::InPlace, "", kDefaultSizeLimit, "Line:5  -End of file expected, found \"junk\""});
        r.push_back({"lurmex", Input::Written, "{in}", 2, O, ".xml", "{stem}.bnf", writesAs(".xml", ipc + ipc),
                     Earlier::Backup, "{stem}.!nf", kDefaultSizeLimit, "FTL: End of file expected, found \"<IPC-2581\""});
        r.push_back({"lurmex", Input::Written, "{in}", 2, O, ".xml", "{stem}.bnf", writesAs(".xml", ipc + "junk\n"),
                     Earlier::Backup, "{stem}.!nf", kDefaultSizeLimit, "FTL: End of file expected, found \"junk\""});
        r.push_back({"lurmex", Input::Written, "{in}", 2, O, ".xml", "{stem}.bnf",
                     writesAs(".xml", QByteArray(ipc).insert(22, "junk\n")), Earlier::Backup, "{stem}.!nf",
                     kDefaultSizeLimit, "FTL: Document element expected, found \"junk\""});
    }

    // The controller demo: 3 a board or BSX file it cannot use (a mistyped name: missing), 2 a usage
    // error; a run that cannot start leaves no error file of an earlier run (it went when the run
    // started).
    for (Input input : {Input::Missing, Input::Empty, Input::Binary, Input::Folder})
        r.push_back({"controller_demo", input, "{in} {dir}/t", 3, E, ".board", "{dir}/t.err", {}, Earlier::Gone});
    r.push_back({"controller_demo", Input::Missing, "{data}/boards/x5.board {stem}", 3, E, ".bsx", "{stem}.err", {},
                 Earlier::Gone});
    r.push_back({"controller_demo", Input::Empty, "{data}/boards/x5.board {stem}", 3, E, ".bsx", "{stem}.err", {},
                 Earlier::Gone});
    r.push_back({"controller_demo", Input::Binary, "{data}/boards/x5.board {stem}", 2, E, ".bsx", "{stem}.err", {},
                 Earlier::Gone});
    r.push_back({"controller_demo", Input::Folder, "{data}/boards/x5.board {stem}", 3, E, ".bsx", "{stem}.err", {},
                 Earlier::Gone});
    usage(r, "controller_demo", 0, O, "--no-such-option x", 2, E);

    badFiles(r, "controllersim_serve", "{in}", 1, E, ".cfg");
    usage(r, "controllersim_serve", 0, O, "--no-such-option", 2, E);
    r.push_back({"controllersim_serve", Input::Unknown, "{dir} port", 2, E});

    badFiles(r, "boardbitbang", "--board {in}", 2, E, ".board");
    usage(r, "boardbitbang", 0, O, "--no-such-option", 2, E);
    // A board whose device names a JEDEC or a STAPL file in place of its BSDL file: said to be no
    // BSDL file, before any attribute is missed.
    for (const char* other : {"${QV_SHARED_DATA_DIR}/jedec/hackrf_xc2c64a_sgpio_debug_top.jed", "{dir}/prog.stp"}) {
        r.push_back({"boardbitbang", Input::Written, "--board {in}", 2, E, ".board", "",
                     [other](const QString& dir) {
                         writeText(dir + QStringLiteral("/prog.stp"),
                                   QStringLiteral("NOTE \"CREATOR\" \"a tool\";\nACTION PROGRAM = DO_IT;\n"
                                                  "PROCEDURE DO_IT;\nIRSCAN 10, $3A0;\nENDPROC;\n"));
                         writeText(dir + QStringLiteral("/written.board"),
                                   QStringLiteral("board b\ntap 1\n  device U1 %1\n")
                                       .arg(QString::fromLatin1(other).replace(QStringLiteral("{dir}"), dir)));
                     },
                     Earlier::Gone, "", kDefaultSizeLimit, "not a BSDL file: it holds no entity\n"});
    }

    badFiles(r, "vexatarget", "--board {in} --library nothing --device U1 script", 2, E, ".board");
    usage(r, "vexatarget", 0, O, "--no-such-option", 2, E);
    // A save that cannot be written (a full disk, a folder in the file's place) fails its line and
    // keeps what was there.
    {
        const auto saving = savingScript;
        const char* args = "--board {dir}/cortexm.board --library ostrem --device U1 {dir}/script.txt";
        r.push_back({"vexatarget", Input::SizeLimit, args, 1, O, "", "{dir}/saved.bin", saving, Earlier::InPlace, "",
                     kDefaultSizeLimit, "save 0x20000000 4096 saved.bin -> -1\n  cannot write [^ ]+/saved.bin: "});
        r.push_back({"vexatarget", Input::Unwritable, args, 1, O, "", "{dir}/saved.bin",
                     [saving](const QString& dir) {
                         saving(dir);
                         QDir(dir).mkdir(QStringLiteral("saved.bin"));
                     },
                     Earlier::InPlace, "", kDefaultSizeLimit, "cannot write [^ ]+/saved.bin: not a regular file"});
    }

    badFiles(r, "jestrak58x2_flashbsx", "{in} {dir}/out.bsx EraseBlock", 1, E, ".bsx");
    usage(r, "jestrak58x2_flashbsx", 0, O, "--no-such-option a b", 2, E);

    badFiles(r, "tsexec", "nothing step {in}", 2, E, ".stp");
    usage(r, "tsexec", 0, O, "--no-such-option", 2, E);

    // The console launcher: a program it cannot start ends with 255 (-1).
    badFiles(r, "harlund", "{in}", 255, E);
    usage(r, "harlund", 0, O, "--no-such-option", 255, E);
    // It says why a process could not be made, and refuses an argument that it would drop.
    r.push_back({"harlund", Input::Unknown, "nosuchprog {dir}", 255, E, "", "", {}, Earlier::Gone, "", kDefaultSizeLimit,
                 "^ Error : creating process \"nosuchprog\" failed: Program 'nosuchprog' was not found"});
    r.push_back({"harlund", Input::Unknown, "fakeexec {dir}/nosuchdir", 255, E, "", "", {}, Earlier::Gone, "",
                 kDefaultSizeLimit, "^ Error : creating process \"fakeexec\" failed: no such folder: [^ ]+/nosuchdir\n"});
    r.push_back({"harlund", Input::Unknown, "fakeexec {dir} extra", 8, E, "", "", {}, Earlier::Gone, "",
                 kDefaultSizeLimit, "^ Error : unexpected argument \"extra\""});

    // The stand-in for any outside program: --help by hand says what it is.
    r.push_back({"fakeexec", Input::Help, "--help", 0, O});

    // The generator of the EDIF grammar (a build tool).
    badFiles(r, "edifgen", "{in} {dir}/out a b", 1, E, ".txt");
    usage(r, "edifgen", 0, O, "--no-such-option a b c", 1, E); // taken as the constructs file

    // The outside tools (one program under many names): they ignore single-dash options they do not
    // use, as the programmer passes them; a double-dash word is a usage error.
    for (const char* tool : kProgtoolNames)
        usage(r, tool, 0, O, "--no-such-option", 2, E);

    // The SVF player run of the benchmarks: 2 a file the player cannot use (ended early); an empty
    // SVF file plays nothing and passes, as the player specifies, and says so.
    for (Input input : {Input::Missing, Input::Binary, Input::Folder})
        r.push_back({"svfplay", input, "{in}", 2, E, ".svf"});
    r.push_back({"svfplay", Input::Empty, "{in}", 0, E, ".svf"});
    usage(r, "svfplay", 0, O, "--no-such-option", 2, E);
    // A run that cannot start leaves the error file as it was; the two names swapped, the SVF file in
    // the error file's place is no error file: refused and kept.
    r.push_back({"svfplay", Input::Missing, "{in} {dir}/prog.err", 2, E, ".svf", "{dir}/prog.err", {}, Earlier::InPlace});
    // A full disk while the error file is written: no error file is left (the earlier one went when
    // the run started).
    r.push_back({"svfplay", Input::SizeLimit, "{dir}/idcode.svf {dir}/run.err", 2, E, "", "{dir}/run.err",
                 [](const QString& dir) {
                     copiesFrom("engines/svf/tests/data", {"idcode.svf"})(dir);
                     writeText(dir + QStringLiteral("/run.err"), QStringLiteral("SYNTAX_VERSION   1.3\nEND_ERRORS\n"));
                 },
                 Earlier::Gone, "", 100, "Unable to write file"});
    r.push_back({"svfplay", Input::Written, "{in}.err {in}", 2, E, ".svf", "{in}", 
                 [](const QString& dir) { writeText(dir + QStringLiteral("/written.svf.err"), QStringLiteral("SYNTAX_VERSION   1.3\nEND_ERRORS\n")); },
                 Earlier::InPlace, "", kDefaultSizeLimit, "not an error file"});

    // The host stand-ins: a project qvhost cannot load ends with 1, a command line it cannot read
    // (an unknown option) with 2, as the suite's programs do.
    badFiles(r, "qvhost", "--plugins {dir} --project {in} --quiet", 1, E, ".xml");
    usage(r, "qvhost", 0, O, "--no-such-option", 2, E);
    // The CAD host stand-in: a project it cannot load ends with 1, a usage error with 2.
    badFiles(r, "dxphost", "nothing.so {in}", 1, E, ".xml");
    usage(r, "dxphost", 0, O, "--no-such-option a b", 2, E);

    // Benchmarks: Google Benchmark's usage, 1 on an unknown flag; the timed runs: their usage, 2 on
    // anything that is not a size or count (never a run with a mistyped option).
    for (const char* bench : kBenchmarks)
        usage(r, bench, 0, O, "--no-such-option", 1, E);
    for (const char* run : kTimedRuns) {
        usage(r, run, 0, O, "--no-such-option", 2, E);
        r.push_back({run, Input::Unknown, "0", 2, E});
    }
    return r;
}

const char* inputName(Input input)
{
    switch (input) {
    case Input::Missing: return "missing";
    case Input::Empty: return "empty";
    case Input::Binary: return "binary";
    case Input::Folder: return "folder";
    case Input::Unwritable: return "unwritable";
    case Input::SizeLimit: return "sizelimit";
    case Input::Fifo: return "fifo";
    case Input::Help: return "help";
    case Input::Unknown: return "unknown";
    case Input::Written: return "written";
    case Input::Pipe: return "pipe";
    }
    return "";
}

TEST(Programs, EveryProgramHasARow)
{
    const QMap<QString, bool> programs = programsOfThisBuild();
    ASSERT_FALSE(programs.isEmpty()) << "no list of programs at '" << qgetenv("QV_PROGRAMS_LIST").constData() << "'";
    QStringList withRows;
    for (const Row& row : table())
        withRows.append(QString::fromLatin1(row.program));
    QStringList missing;
    for (const QFileInfo& entry : QDir(binDir()).entryInfoList(QDir::Files | QDir::Executable, QDir::Name)) {
        if (!programs.value(programOf(entry.fileName()), false))
            continue; // not a program of this build, or tested by the sanitizer build
        if (!withRows.contains(entry.fileName()) && !kWithoutRows.contains(entry.fileName()))
            missing.append(entry.fileName());
    }
    EXPECT_TRUE(missing.isEmpty()) << "programs without rows: " << missing.join(", ").toStdString();
}

// A row in failure reports: the program, its input and arguments.
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.program << " " << inputName(row.input) << " (" << row.args << ")";
}

class ProgramRow : public ::testing::TestWithParam<Row> {};

// 4 KiB of every byte value, NUL included, in an order no reader takes for text.
QByteArray binaryBytes()
{
    QByteArray bytes(4096, '\0');
    unsigned x = 12345;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return bytes;
}

// Words of a message that tells of a failure (a banner or a progress line alone is no message).
const QRegularExpression kFailureWords(
    QStringLiteral("error|cannot|can't|unable|\\bnot\\b|\\bno\\b|fail|invalid|illegal|unknown|denied|missing|empty|"
                   "disk full|usage|refus|exists|FTL|ERR|:[0-9]+: "),
    QRegularExpression::CaseInsensitiveOption);

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a name holds (links not followed): kind and inode, or nothing.
struct Entry {
    bool exists = false;
    mode_t mode = 0;
    ino_t inode = 0;
    bool operator==(const Entry&) const = default;
};

Entry entryAt(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, st.st_mode, st.st_ino};
}

TEST_P(ProgramRow, EndsAsTheTableSays)
{
    const Row& row = GetParam();
    const QString program = QString::fromLatin1(row.program);
    const QMap<QString, bool> programs = programsOfThisBuild();
    const QString path = binDir() + QLatin1Char('/') + program;
    if (!programs.contains(programOf(program))) {
        // A build that defines every program knows them all: a row of none is a fault of the table.
        if (qEnvironmentVariableIsSet("QV_PROGRAMS_COMPLETE"))
            FAIL() << row.program << " is a program of no build";
        GTEST_SKIP() << row.program << " is not defined by this build";
    }
    if (!programs.value(programOf(program)))
        GTEST_SKIP() << row.program << " is tested in the sanitizer build";
    ASSERT_TRUE(QFileInfo(path).isFile()) << row.program << " is built by this build but missing in " << binDir().toStdString();

    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString dir = work.path();
    QFile notAFolder(dir + QStringLiteral("/notafolder"));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    const QString ext = QString::fromLatin1(row.ext);
    QString in;
    switch (row.input) {
    case Input::Missing:
        in = dir + QStringLiteral("/missing") + ext;
        break;
    case Input::Empty: {
        in = dir + QStringLiteral("/empty") + ext;
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        break;
    }
    case Input::Binary: {
        in = dir + QStringLiteral("/binary") + ext;
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(binaryBytes());
        break;
    }
    case Input::Folder:
        in = dir + QStringLiteral("/folder") + ext;
        ASSERT_TRUE(QDir(dir).mkdir(QFileInfo(in).fileName()));
        break;
    case Input::Written:
        in = dir + QStringLiteral("/written") + ext;
        break;
    default:
        break;
    }
    if (row.prepare)
        row.prepare(dir);
    const QString stem = ext.isEmpty() ? in : in.chopped(ext.size());
    const auto expand = [&](QString text) {
        return text.replace(QStringLiteral("{in}"), in)
            .replace(QStringLiteral("{stem}"), stem)
            .replace(QStringLiteral("{dir}"), dir)
            .replace(QStringLiteral("{data}"), dataDir())
            .replace(QStringLiteral("{bad}"), dir + QStringLiteral("/notafolder/out"));
    };
    const QStringList args = expand(QString::fromLatin1(row.args)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The output of an earlier run (or a FIFO) where the row's output goes, unless the row put
    // something there itself.
    const QString output = expand(QString::fromLatin1(row.output));
    const QString backup = expand(QString::fromLatin1(row.backup));
    ASSERT_TRUE(row.input != Input::Fifo || !output.isEmpty()) << "a FIFO row names its output";
    ASSERT_TRUE(row.earlier != Earlier::Backup || !backup.isEmpty()) << "a backup row names its backup";
    bool planted = false;
    if (!output.isEmpty() && !entryAt(output).exists) {
        if (row.input == Input::Fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(output).constData(), 0666), 0) << output.toStdString();
        } else {
            QFile earlier(output);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly)) << output.toStdString();
            earlier.write(kEarlierOutput);
        }
        planted = true;
    }
    const Entry before = output.isEmpty() ? Entry{} : entryAt(output);

    QProcess process;
    process.setWorkingDirectory(dir);
    if (row.input == Input::SizeLimit) {
        // In the child only, as `ulimit -f` in a shell sets it: the signal keeps its default action,
        // so a program that does not ignore it ends by it (a crash) when it writes beyond the limit.
        const rlim_t limit = static_cast<rlim_t>(row.sizeLimit);
        process.setChildProcessModifier([limit] {
            std::signal(SIGXFSZ, SIG_DFL);
            const rlimit lowered{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &lowered);
        });
    }
    process.start(path, args);
    ASSERT_TRUE(process.waitForStarted(30000)) << process.errorString().toStdString();
    process.closeWriteChannel();
    const bool ended = process.waitForFinished(120000);
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    const std::string said = "\n--- stdout:\n" + out.left(3000).toStdString() + "\n--- stderr:\n" + err.left(3000).toStdString();
    ASSERT_TRUE(ended) << "hangs: " << args.join(' ').toStdString() << said;
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << "crashed: " << args.join(' ').toStdString() << said;
    for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
        EXPECT_FALSE(err.contains(QLatin1String(report))) << report << said;
    if (row.exit == kNonZero)
        EXPECT_NE(process.exitCode(), 0) << said;
    else
        EXPECT_EQ(process.exitCode(), row.exit) << said;
    const QString& stream = row.stream == Stream::Err ? err : out;
    if (row.input == Input::Help) {
        // The usage (Google Benchmark lists its flags); a help that was asked for is no unknown
        // option.
        EXPECT_TRUE(stream.contains(QStringLiteral("usage"), Qt::CaseInsensitive) ||
                    stream.contains(QStringLiteral("--benchmark_filter")))
            << said;
        if (row.exit == 0) {
            EXPECT_FALSE((out + err).contains(QRegularExpression(QStringLiteral("unknown|illegal|bad argument|can't open"),
                                                                 QRegularExpression::CaseInsensitiveOption)))
                << said;
        }
    } else {
        const QRegularExpression expected = *row.said
                                                ? QRegularExpression(QString::fromLatin1(row.said))
                                                : kFailureWords;
        EXPECT_TRUE(stream.contains(expected)) << "no message of a failure" << said;
    }
    if (output.isEmpty() || process.exitCode() == 0)
        return;
    const std::string name = output.toStdString();
    const bool there = entryAt(output).exists;
    switch (row.earlier) {
    case Earlier::Gone:
        EXPECT_FALSE(there) << "left behind after a failed run: " << name << said;
        break;
    case Earlier::Backup:
        EXPECT_FALSE(there) << "left behind after a failed run: " << name << said;
        EXPECT_EQ(contents(backup), kEarlierOutput) << "the earlier output is not in its backup " << backup.toStdString() << said;
        break;
    case Earlier::InPlace:
        // The same file (a FIFO or a link that the row put there: the same entry), and an earlier
        // output with its bytes.
        EXPECT_EQ(entryAt(output), before) << "replaced: " << name << said;
        if (planted && row.input != Input::Fifo) {
            EXPECT_EQ(contents(output), kEarlierOutput) << "the earlier output did not survive: " << name << said;
        }
        break;
    }
}

std::string rowName(const ::testing::TestParamInfo<Row>& info)
{
    std::string name = std::string(info.param.program) + "_" + inputName(info.param.input) + "_" + std::to_string(info.index);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramRow, ::testing::ValuesIn(table()), rowName);

// Whether this build makes the program and tests it (its file is in bin/).
bool builtAndTested(const QString& program)
{
    return programsOfThisBuild().value(programOf(program), false) &&
           QFileInfo(binDir() + QLatin1Char('/') + program).isFile();
}

// A row's arguments with {dir} (its folder), {data}, {src} (the source tree) and {plugins} filled in.
QStringList rowArguments(const QStringList& pattern, const QString& dir)
{
    QStringList args;
    for (QString a : pattern)
        args.append(a.replace(QStringLiteral("{dir}"), dir)
                        .replace(QStringLiteral("{data}"), dataDir())
                        .replace(QStringLiteral("{src}"), QStringLiteral(QV_SOURCE_DIR "/../.."))
                        .replace(QStringLiteral("{plugins}"), binDir() + QStringLiteral("/../plugins")));
    return args;
}

// ---- Outputs that a failed write must leave as they were ----
// Each program below writes its output whole or not at all. It runs once as it should (the output
// rewritten); then with a file-size limit in the child, as `ulimit -f` in a shell sets it (the
// signal at its default): it must end with another exit code and a message and leave the earlier
// output byte for byte, with no temporary beside it; then with a FIFO in place of the output:
// refused, with no hang, the FIFO left a FIFO.
struct KeptOutput {
    const char* program;
    // {dir} the row's folder, {data} tests/data, {src} the source tree, {plugins} the build's
    // plug-in folder.
    QStringList args;
    const char* output; // in {dir}
    rlim_t limit;       // bytes the limited run may write to a file
    std::function<bool(const QString& dir)> prepare = {};
};

// Compiles tests/data/boards/x5.gen (and x5.senthik, when asked) in the folder.
std::function<bool(const QString&)> compiledX5(const char* compiler, bool application)
{
    return [compiler, application](const QString& dir) {
        QStringList files = {QStringLiteral("x5.gen"), QStringLiteral("x5.board")};
        if (application)
            files.append(QStringLiteral("x5.senthik"));
        for (const QString& f : files)
            QFile::copy(dataDir() + QStringLiteral("/boards/") + f, dir + QLatin1Char('/') + f);
        QProcess compile;
        compile.setWorkingDirectory(dir);
        compile.start(binDir() + QLatin1Char('/') + QString::fromLatin1(compiler),
                      application ? QStringList{"-h", "x5.gen", "x5.senthik"} : QStringList{"-h", "x5.gen"});
        return compile.waitForFinished(120000) && compile.exitStatus() == QProcess::NormalExit && compile.exitCode() == 0;
    };
}

std::vector<KeptOutput> keptOutputs()
{
    const QString edif = QStringLiteral("{src}/cad/edif/");
    return {
        {"jestrak58x2_flashbsx", {"{dir}/infra.bsx", "{dir}/flash.bsx", "EraseBlock"}, "flash.bsx", 256,
         compiledX5("quorvel58x2", false)},
        {"edifgen",
         {edif + "grammar/constructs.txt", "{dir}", edif + "reader/src/edifScanner.l.in",
          edif + "reader/src/edifParser.y.in"},
         "ediftree.h", 4096},
        {"controller_demo", {"{dir}/x5.board", "{dir}/x5", "stuck N1 0"}, "x5.rvm", 1, compiledX5("quorvel5820", true)},
        {"qvhost",
         {"--plugins", "{plugins}", "--project", "{src}/outside/host/tests/data/project.xml", "--wizard",
          "zenpiko:Settings", "--new", "New1", "--png", "{dir}/page.png", "--quiet"},
         "page.png", 512},
    };
}

void PrintTo(const KeptOutput& row, std::ostream* os)
{
    *os << row.program;
}

class KeptOutputRow : public ::testing::TestWithParam<KeptOutput> {};

struct Ran {
    bool ended = false;
    int exit = -1;
    QString err;
    std::string said; // both streams, for failure reports
};

Ran runWithLimit(const QString& program, const QStringList& args, const QString& dir, rlim_t limit)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    if (limit > 0) {
        process.setChildProcessModifier([limit] {
            std::signal(SIGXFSZ, SIG_DFL); // as `ulimit -f` leaves it
            rlimit lowered{};
            if (getrlimit(RLIMIT_FSIZE, &lowered) == 0) {
                lowered.rlim_cur = limit;
                setrlimit(RLIMIT_FSIZE, &lowered);
            }
        });
    }
    process.start(program, args);
    Ran r;
    if (!process.waitForStarted(30000))
        return r;
    process.closeWriteChannel();
    r.ended = process.waitForFinished(120000);
    if (!r.ended) {
        process.kill();
        process.waitForFinished();
    }
    r.exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.err = QString::fromLocal8Bit(process.readAllStandardError()); // where the message must be
    r.said = "\n--- stdout:\n" + QString::fromLocal8Bit(process.readAllStandardOutput()).left(3000).toStdString() +
             "\n--- stderr:\n" + r.err.left(3000).toStdString();
    return r;
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST_P(KeptOutputRow, AFailedWriteKeepsTheEarlierOutputAndAFifoIsRefused)
{
    const KeptOutput& row = GetParam();
    const QString program = QString::fromLatin1(row.program);
    const QString path = binDir() + QLatin1Char('/') + program;
    if (!builtAndTested(program))
        GTEST_SKIP() << row.program << " is not built or not tested by this build";
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString dir = work.path();
    if (row.prepare) {
        ASSERT_TRUE(row.prepare(dir));
    }
    const QStringList args = rowArguments(row.args, dir);
    const QString output = dir + QLatin1Char('/') + QString::fromLatin1(row.output);
    const QByteArray earlier("earlier output of a good run\n");
    const auto putEarlier = [&] {
        QFile f(output);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(earlier) == earlier.size();
    };

    // As it should: the output is rewritten.
    ASSERT_TRUE(putEarlier());
    const Ran good = runWithLimit(path, args, dir, 0);
    ASSERT_TRUE(good.ended) << good.said;
    ASSERT_TRUE(good.exit == 0 || good.exit == 1) << good.said; // the demo's failed board ends with 1
    ASSERT_NE(bytesOf(output), earlier);
    ASSERT_GT(bytesOf(output).size(), static_cast<qsizetype>(row.limit));

    // A full disk: the earlier output stays.
    ASSERT_TRUE(putEarlier());
    const Ran cut = runWithLimit(path, args, dir, row.limit);
    ASSERT_TRUE(cut.ended) << "hangs" << cut.said;
    EXPECT_GT(cut.exit, 0) << "not ended by the program itself" << cut.said;
    EXPECT_NE(cut.exit, good.exit) << cut.said;
    EXPECT_FALSE(cut.err.trimmed().isEmpty());
    EXPECT_EQ(bytesOf(output), earlier);
    QStringList after = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : after)
        EXPECT_FALSE(name.startsWith(QLatin1Char('.') + QString::fromLatin1(row.output))) << "left: " << name.toStdString();

    // A FIFO as the output.
    ASSERT_TRUE(QFile::remove(output));
    ASSERT_EQ(mkfifo(QFile::encodeName(output).constData(), 0644), 0);
    const Ran fifo = runWithLimit(path, args, dir, 0);
    ASSERT_TRUE(fifo.ended) << "hangs on a FIFO" << fifo.said;
    EXPECT_GT(fifo.exit, 0) << "not ended by the program itself" << fifo.said;
    EXPECT_NE(fifo.exit, good.exit) << fifo.said;
    EXPECT_FALSE(fifo.err.trimmed().isEmpty());
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(output).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

std::string keptName(const ::testing::TestParamInfo<KeptOutput>& info)
{
    return info.param.program;
}

INSTANTIATE_TEST_SUITE_P(Table, KeptOutputRow, ::testing::ValuesIn(keptOutputs()), keptName);

// ---- Links as outputs ----
// One rule for every writer: an output name that is a link stays a link, and the file it names is
// replaced by the run's whole output, or made when the link names no file yet. A program that keeps
// a backup of the earlier output keeps a copy of the linked file as a file of its own.
struct LinkedOutput {
    const char* program;
    QStringList args;     // {dir} the row's folder, {src} the source tree
    const char* output;   // in {dir}
    std::function<bool(const QString& dir)> prepare;
    const char* backup = "";                                  // in {dir}
    QByteArray earlier = "earlier output of a good run\n"; // what the linked file holds before
};

std::function<bool(const QString&)> copying(const QString& folder, QStringList files)
{
    return [folder, files](const QString& dir) {
        copiesFrom(folder, files)(dir);
        return true;
    };
}

std::vector<LinkedOutput> linkedOutputs()
{
    return {
        {"quorvel5820", {"-h", "x5.gen", "x5.senthik"}, "x5.bsx",
         copying(QStringLiteral("tests/data/boards"), {"x5.gen", "x5.senthik"}), "x5.!sx"},
        {"vorsel", {"-h", "-o", "{dir}/out.kxl", "{dir}/demo_version_e.net"}, "out.kxl",
         copying(QStringLiteral("cad/netconv/tests/data"), {"demo_version_e.net"})},
        {"kelvash", {"-h", "{dir}/basic.net"}, "basic.KXL", copying(QStringLiteral("cad/netreaders/tests/data"), {"basic.net"}),
         "basic.!XL"},
        {"murdane", {"-h", "{dir}/two.csv"}, "two.KXL", copying(QStringLiteral("cad/netreaders/tests/data"), {"two.csv"}),
         "two.!XL"},
        {"vexatarget", {"--board", "{dir}/cortexm.board", "--library", "ostrem", "--device", "U1", "{dir}/script.txt"},
         "saved.bin",
         [](const QString& dir) {
             savingScript(dir);
             return true;
         }},
        {"svfplay", {"{src}/engines/svf/tests/data/idcode.svf", "{dir}/run.err"}, "run.err", {}, "",
         "SYNTAX_VERSION   1.3\nSTATUS    PASS\nERRORS    0\nEND_ERRORS\n"},
    };
}

void PrintTo(const LinkedOutput& row, std::ostream* os)
{
    *os << row.program;
}

class LinkedOutputRow : public ::testing::TestWithParam<LinkedOutput> {};

bool isLink(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

TEST_P(LinkedOutputRow, TheLinkStaysAndTheFileItNamesIsWritten)
{
    const LinkedOutput& row = GetParam();
    const QString program = QString::fromLatin1(row.program);
    const QString path = binDir() + QLatin1Char('/') + program;
    if (!builtAndTested(program))
        GTEST_SKIP() << row.program << " is not built or not tested by this build";
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString dir = work.path();
    if (row.prepare) {
        ASSERT_TRUE(row.prepare(dir));
    }
    const QStringList args = rowArguments(row.args, dir);
    const QString output = dir + QLatin1Char('/') + QString::fromLatin1(row.output);
    const QString named = dir + QStringLiteral("/store/") + QString::fromLatin1(row.output);
    ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("store")));
    ASSERT_EQ(::symlink((QStringLiteral("store/") + QString::fromLatin1(row.output)).toLocal8Bit().constData(),
                        QFile::encodeName(output).constData()),
              0);

    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "a link that names no file" : "a link to the earlier output");
        if (!dangling) {
            QFile earlier(named);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly) && earlier.write(row.earlier) == row.earlier.size());
        } else {
            ASSERT_TRUE(QFile::remove(named));
            if (*row.backup)
                QFile::remove(dir + QLatin1Char('/') + QString::fromLatin1(row.backup));
        }
        const QStringList before = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        const Ran ran = runWithLimit(path, args, dir, 0);
        ASSERT_TRUE(ran.ended) << ran.said;
        EXPECT_TRUE(ran.exit == 0 || ran.exit == 1) << ran.said;
        EXPECT_TRUE(isLink(output)) << "the link was replaced" << ran.said;
        const QByteArray written = bytesOf(named);
        EXPECT_NE(written, row.earlier) << ran.said;
        EXPECT_NE(written, QByteArray("<missing>")) << ran.said;
        EXPECT_FALSE(written.isEmpty());
        if (*row.backup && !dangling) {
            const QString backup = dir + QLatin1Char('/') + QString::fromLatin1(row.backup);
            EXPECT_FALSE(isLink(backup));
            EXPECT_EQ(bytesOf(backup), row.earlier);
        }
        // Nothing made beside the link but the program's other outputs and its backup.
        for (const QString& name : QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            EXPECT_TRUE(before.contains(name) || !name.startsWith(QLatin1Char('.')) || name == QLatin1String(row.backup))
                << "left beside the link: " << name.toStdString();
        EXPECT_EQ(QDir(dir + QStringLiteral("/store")).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{QString::fromLatin1(row.output)});
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LinkedOutputRow, ::testing::ValuesIn(linkedOutputs()),
                         [](const ::testing::TestParamInfo<LinkedOutput>& info) { return std::string(info.param.program); });


// ---- No output over an input, no hang on a FIFO ----
// Every program of the build that writes a file checks its files before it moves, replaces or opens
// any output: an output that is a file the run reads (the same name, "./" before it, its absolute
// name, a link to it, a default output name that meets the input) or another output is refused
// with exit 2, and an input that is a FIFO is refused at once. Every row runs in a folder of its
// own and must end within the time limit with its exit code, a message, and every file of the
// folder as it was: the same names, kinds and bytes (nothing written before the refusal, backups
// included). A program in bin/ without rows here is named in kWritesNoFile with the reason, so
// that a new program is classified (EveryProgramChecksItsFiles).
struct FilesRow {
    const char* program;
    // {o}: the name the row's variant gives (see below); {dir}: the row's folder; {src} the source
    // tree. The run starts in {dir}.
    const char* args;
    int exit;
    std::function<void(const QString& dir)> prepare;
    // With a {o} in the arguments: the file that {o} names in four ways, as given, "./" + it, its
    // absolute name and a link "lnk" + its extension to it.
    const char* named = "";
    const char* what = ""; // the case, for the test's name
    // A run that is not refused: the names (blank-separated) it may make or replace; every other
    // file of the folder must be as it was. `says` is the message it must give, `limit` a file-size
    // limit (bytes) for the run.
    const char* writes = nullptr;
    const char* says = nullptr;
    rlim_t limit = 0;
};

enum class Named { Plain, DotSlash, Absolute, Link };

struct FilesCase {
    FilesRow row;
    Named named = Named::Plain;
};

void PrintTo(const FilesCase& c, std::ostream* os)
{
    *os << c.row.program << " " << c.row.args << " (" << c.row.what << ")";
}

std::function<void(const QString&)> copiedAs(QList<QPair<QString, QString>> files)
{
    return [files](const QString& dir) {
        for (const auto& [from, to] : files)
            QFile::copy(QStringLiteral(QV_SOURCE_DIR "/../../") + from, dir + QLatin1Char('/') + to);
    };
}

std::function<void(const QString&)> fifoAnd(const char* fifo, std::function<void(const QString&)> more = {})
{
    return [fifo, more](const QString& dir) {
        if (more)
            more(dir);
        ::mkfifo(QFile::encodeName(dir + QLatin1Char('/') + QLatin1String(fifo)).constData(), 0644);
    };
}

std::vector<FilesRow> filesRows()
{
    const auto kicad = copiedAs({{"cad/netconv/tests/data/demo_version_e.net", "in.net"}});
    const auto orcad = copiedAs({{"cad/netreaders/tests/data/basic.net", "in.net"}});
    const auto csv = copiedAs({{"cad/netreaders/tests/data/two.csv", "in.csv"}});
    const auto x5 = copiedAs({{"tests/data/boards/x5.gen", "x5.gen"}, {"tests/data/boards/x5.senthik", "x5.senthik"}});
    const auto withLink = [](std::function<void(const QString&)> files, const char* link, const char* to) {
        return [files, link, to](const QString& dir) {
            files(dir);
            QFile::link(QLatin1String(to), dir + QLatin1Char('/') + QLatin1String(link));
        };
    };
    const auto ipc = copiedAs({{"tests/data/ipc2581/small.xml", "small.bnf"}});
    const auto names = copiedAs({{"tests/data/ipc2581/names.xml", "names.xml"}});
    // x5 with the outputs of an earlier run, which a refused run must leave where they are.
    const auto withEarlier = [x5](const QString& dir) {
        x5(dir);
        for (const char* earlier : {"x5.bsx", "x5.brc", "x5.evm", "infra.bsx"})
            writeText(dir + QLatin1Char('/') + QLatin1String(earlier), QStringLiteral("an earlier output\n"));
    };
    const auto hardLinked = [](std::function<void(const QString&)> files, const char* file, const char* second) {
        return [files, file, second](const QString& dir) {
            files(dir);
            ::link(QFile::encodeName(dir + QLatin1Char('/') + QLatin1String(file)).constData(),
                   QFile::encodeName(dir + QLatin1Char('/') + QLatin1String(second)).constData());
        };
    };
    const auto demo = [](const QString& dir) {
        copiedAs({{"tests/data/boards/x5.board", "x5.err"}})(dir);
        writeText(dir + QStringLiteral("/x5.bsx"), QStringLiteral("not looked at\n"));
    };
    // The board under a name of its own (an x5.err would be the earlier error file, which a run
    // removes when it starts).
    const auto demoBoard = [](const QString& dir) {
        copiedAs({{"tests/data/boards/x5.board", "one.board"}})(dir);
        writeText(dir + QStringLiteral("/x5.bsx"), QStringLiteral("not looked at\n"));
    };
    const auto vexa = [](const char* saved) {
        return [saved](const QString& dir) {
            copiesFrom("functest/targets/ostrem/tests/data", {"cortexm.board"})(dir);
            writeText(dir + QStringLiteral("/script.txt"),
                      QStringLiteral("init\nenter\nsave 0x20000000 16 %1\n").arg(QLatin1String(saved)));
            QFile::link(QStringLiteral("script.txt"), dir + QStringLiteral("/lnk.txt"));
        };
    };
    const char* vexaArgs = "--board cortexm.board --library ostrem --device U1 script.txt";
    const auto edif = copiedAs({{"cad/edif/grammar/constructs.txt", "constructs.txt"},
                                {"cad/edif/reader/src/edifScanner.l.in", "edifScanner.l"},
                                {"cad/edif/reader/src/edifParser.y.in", "edifParser.y"}});
    const auto svf = copiedAs({{"engines/svf/tests/data/idcode.svf", "in.svf"}});
    // The README's SVF run: a board of one device and prog.svf, with `link` (when given) a link to
    // prog.svf.
    const auto programmerRun = [](const char* link) {
        return [link](const QString& dir) {
            writeText(dir + QStringLiteral("/stm32.board"),
                      QStringLiteral("board stm32\ntap 1\n  device U1 ${QV_SHARED_DATA_DIR}/bsdl/STM32L431_433_443_LQFP64.bsdl\n"));
            QFile::copy(QStringLiteral(QV_SOURCE_DIR "/../../programmer/tests/data/idcode.svf"), dir + QStringLiteral("/prog.svf"));
            if (*link)
                QFile::link(QStringLiteral("prog.svf"), dir + QLatin1Char('/') + QLatin1String(link));
        };
    };
    std::vector<FilesRow> r = {
        // The netlist converters: -o, -x and the default name.
        {"vorsel", "-h -o {o} in.net", 2, kicad, "in.net", "output is the netlist"},
        {"vorsel", "-h {o}", 2, copiedAs({{"cad/netconv/tests/data/demo_version_e.net", "in.KXL"}}), "in.KXL",
         "default output is the netlist"},
        {"vorsel", "-h -o board.net board.KXL", 2,
         copiedAs({{"cad/netconv/tests/data/demo_version_e.net", "board.net"},
                   {"parsers/design/tellvar/tests/data/board10.kxl", "board.KXL"}}),
         "", "names swapped"},
        {"vorsel", "-h -o out.kxl ff.net", 2, fifoAnd("ff.net"), "", "fifo netlist"},
        {"kelvash", "-h -x {o} -o o.KXL in.net", 2, orcad, "in.net", "x file is the netlist"},
        {"kelvash", "-h -o o.KXL {o}", 2, withLink(orcad, "o.KXL", "in.net"), "in.net", "output links to the netlist"},
        {"kelvash", "-h ff.net", 2, fifoAnd("ff.net"), "", "fifo netlist"},
        {"murdane", "-h -x {o} -o o.KXL in.csv", 2, csv, "in.csv", "x file is the netlist"},
        {"murdane", "-h -x o.KXL -o o.KXL in.csv", 2, csv, "", "x file is the output"},
        {"murdane", "-h -oe in in.csv", 2, withLink(csv, "in.KXL", "in.csv"), "", "output links to the netlist"},
        {"murdane", "-h -oe ./in ./in.csv", 2, withLink(csv, "in.KXL", "in.csv"), "", "output links to the netlist, ./"},
        {"murdane", "-h ff.csv", 2, fifoAnd("ff.csv"), "", "fifo netlist"},
        // The compilers: an output (or its backup, the log) that is the GEN or SENTHIK file.
        {"quorvel5820", "-h x5.gen x5.senthik", 2, withLink(x5, "x5.bsx", "x5.gen"), "", "bsx links to the gen"},
        {"quorvel5820", "-h x5.gen x5.senthik", 2, withLink(x5, "x5.!rc", "x5.senthik"), "", "backup links to the senthik"},
        {"quorvel5820", "-h -l x5.gen x5.senthik", 2, withLink(x5, "x5.log", "x5.senthik"), "", "log links to the senthik"},
        // The log: a FIFO or a folder under its name is refused before any earlier output moves to
        // its backup (in both families and the infrastructure run); an input under its name (a hard
        // link to the SENTHIK file) too; a log with a second name is replaced under its own name.
        {"quorvel5820", "-h -l x5.gen x5.senthik", 2, fifoAnd("x5.log", withEarlier), "", "fifo log"},
        {"quorvel5820", "-h -l x5.gen", 2, fifoAnd("x5.log", withEarlier), "", "fifo log infrastructure"},
        {"quorvel58x2", "-h -l x5.gen x5.senthik", 2, fifoAnd("x5.log", withEarlier), "", "fifo log"},
        {"quorvel5820", "-h -l x5.gen x5.senthik", 2,
         [withEarlier](const QString& dir) {
             withEarlier(dir);
             QDir(dir).mkdir(QStringLiteral("x5.log"));
         },
         "", "folder log"},
        {"quorvel5820", "-h -l x5.gen x5.senthik", 2, hardLinked(withEarlier, "x5.senthik", "x5.log"), "",
         "log is a hard link to the senthik"},
        {"quorvel58x2", "-h -l x5.gen x5.senthik", 0,
         hardLinked(
             [x5](const QString& dir) {
                 x5(dir);
                 writeText(dir + QStringLiteral("/x5.log"), QStringLiteral("earlier log\n"));
             },
             "x5.log", "other.log"),
         "", "log with a second name", "x5.log x5.bsx x5.brc x5.evm", "Compilation completed!"},
        {"quorvel5820", "-h -l x5.gen x5.senthik", 2,
         [x5](const QString& dir) {
             x5(dir);
             writeText(dir + QStringLiteral("/x5.log"), QStringLiteral("earlier log\n"));
         },
         "", "log under a file-size limit", "x5.bsx x5.brc x5.evm", "Disk Full", 64},
        {"quorvel5820", "-h {o}", 2, withLink(x5, "infra.bsx", "x5.gen"), "x5.gen", "infra bsx links to the gen"},
        {"quorvel5820", "-h x5.senthik x5.gen", 2, x5, "", "names swapped"},
        {"quorvel5820", "-h x5.gen ff.senthik", 2, fifoAnd("ff.senthik", x5), "", "fifo senthik"},
        {"quorvel5820", "-h ff.gen", 2, fifoAnd("ff.gen"), "", "fifo gen"},
        {"quorvel5820", "-h -c x5.gen x5.senthik", 2, fifoAnd("x5.con", x5), "", "fifo con"},
        {"quorvel5820", "-h x5.gen inc.senthik", 2,
         fifoAnd("ff.senthik",
                 [x5](const QString& dir) {
                     x5(dir);
                     writeText(dir + QStringLiteral("/inc.senthik"), QStringLiteral("INCLUDE ff.senthik\nDATA\nEND_DATA\n"));
                 }),
         "", "fifo senthik include"},
        {"quorvel58x2", "-h x5.gen x5.senthik", 2, withLink(x5, "x5.evm", "x5.gen"), "", "evm links to the gen"},
        {"quorvel58x2", "-h ff.gen", 2, fifoAnd("ff.gen"), "", "fifo gen"},
        // The connection-file converter: a GEN named as the CNN file it writes.
        {"zembrel", "-h {o}", 2, [](const QString& dir) { writeText(dir + QStringLiteral("/infra.cnn"), QStringLiteral("DESIGN b\n")); },
         "infra.cnn", "gen is the cnn"},
        {"zembrel", "-h ff.gen", 6, fifoAnd("ff.gen"), "", "fifo gen"},
        // The IPC-2581 converter: its default Bnf name is the document, -o and -l one file.
        {"lurmex", "{o}", 2, ipc, "small.bnf", "default output is the document"},
        {"lurmex", "small.bnf -o n.bnf -l n.bnf", 2, ipc, "", "log is the output"},
        {"lurmex", "ff.xml", 2, fifoAnd("ff.xml"), "", "fifo document"},
        // Its default log: a FIFO there is no error (the run converts without a log and leaves the
        // FIFO alone); a log cut by a file-size limit never takes the name (the earlier log stays).
        {"lurmex", "names.xml -q", 0, fifoAnd("names.log", names), "", "log is a fifo", "names.bnf",
         "converting without a logfile"},
        {"lurmex", "names.xml -q", 2,
         [names](const QString& dir) {
             names(dir);
             writeText(dir + QStringLiteral("/names.log"), QStringLiteral("earlier log\n"));
         },
         "", "log under a file-size limit", "names.bnf names.!nf", "Unable to write logfile", 1024},
        // The controller demo: the board file under the error file's name.
        {"controller_demo", "{o} x5", 2, demo, "x5.err", "board is the error file"},
        {"controller_demo", "x5.err ff", 3, fifoAnd("ff.bsx", demo), "", "fifo bsx"},
        {"controller_demo", "one.board x5", 3, fifoAnd("x5.brc", demoBoard), "", "fifo brc"},
        {"controller_demo", "one.board x5", 3, fifoAnd("x5.evm", demoBoard), "", "fifo evm"},
        // A BSDL file that the board file names.
        {"controller_demo", "f.board x5", 3,
         fifoAnd("ff.bsd",
                 [demoBoard](const QString& dir) {
                     demoBoard(dir);
                     writeText(dir + QStringLiteral("/f.board"), QStringLiteral("board f\ntap 1\n  device U1 ff.bsd\n"));
                 }),
         "", "fifo bsdl"},
        // The processor run time: a save over its own script or board.
        {"vexatarget", vexaArgs, 2, vexa("script.txt"), "", "save over the script"},
        {"vexatarget", vexaArgs, 2, vexa("./lnk.txt"), "", "save over a link to the script"},
        {"vexatarget", vexaArgs, 2, vexa("cortexm.board"), "", "save over the board"},
        {"vexatarget", "--board cortexm.board --library ostrem --device U1 ff.txt", 2,
         fifoAnd("ff.txt", vexa("saved.bin")), "", "fifo script"},
        {"vexatarget", "--board cortexm.board --library ostrem --device U1 load.txt", 2,
         fifoAnd("ff.bin",
                 [vexa](const QString& dir) {
                     vexa("saved.bin")(dir);
                     writeText(dir + QStringLiteral("/load.txt"), QStringLiteral("init\nenter\nload 0x20000000 ff.bin\n"));
                 }),
         "", "fifo load"},
        {"vexatarget", "--board cortexm.board --library ostrem --device U1 folder", 2,
         [vexa](const QString& dir) {
             vexa("saved.bin")(dir);
             QDir(dir).mkdir(QStringLiteral("folder"));
         },
         "", "folder script"},
        // The flash BSX writer, the EDIF table generator, the SVF player.
        {"jestrak58x2_flashbsx", "x5.bsx {o} EraseBlock", 2,
         [](const QString& dir) { writeText(dir + QStringLiteral("/x5.bsx"), QStringLiteral("a program\n")); }, "x5.bsx",
         "output is the input"},
        {"jestrak58x2_flashbsx", "ff.bsx out.bsx EraseBlock", 1, fifoAnd("ff.bsx"), "", "fifo input"},
        {"edifgen", "constructs.txt . edifScanner.l edifParser.y", 2, edif, "", "templates in the output folder"},
        {"edifgen", "constructs.txt {dir} {dir}/edifScanner.l edifParser.y", 2, edif, "", "templates, absolute"},
        {"edifgen", "ff.txt out a b", 1, fifoAnd("ff.txt"), "", "fifo construct table"},
        // The programmer and the outside compiler it starts: a project file that links to its SVF.
        {"yostrel_64", "-h -iboardsim -astm32.board -dsvf prog", 2, programmerRun("prog.jpf"), "",
         "project file links to the svf"},
        {"yostrel_64", "-h -iboardsim -astm32.board -dsvf prog", 2, programmerRun("error.err"), "",
         "error file links to the svf"},
        {"yostrel_64", "-h -iboardsim -astm32.board -dsvf ff", 2, fifoAnd("ff.svf", programmerRun("")), "", "fifo svf"},
        // The board file of the simulated controller is read by the run as well: an output that
        // links to it, or the board under an output's name, is refused.
        {"yostrel_64", "-h -iboardsim -a{o} -dsvf prog", 2, withLink(programmerRun(""), "prog.jpf", "stm32.board"),
         "stm32.board", "project file links to the board"},
        {"yostrel_64", "-h -iboardsim -aboard=stm32.board -dsvf prog", 2,
         withLink(programmerRun(""), "prog.bmk", "stm32.board"), "", "build record links to the board"},
        {"yostrel_64", "-h -iboardsim -aprog.bmk -dsvf prog", 2,
         [programmerRun](const QString& dir) {
             programmerRun("")(dir);
             QFile::copy(dir + QStringLiteral("/stm32.board"), dir + QStringLiteral("/prog.bmk"));
         },
         "", "board under the build record's name"},
        {"lavrend_64", "x.gen prog", 1, programmerRun("prog.bmk"), "", "build record links to the svf"},
        // The pattern compilers and report generators of the same stand-in.
        {"rxm5_64", "x.gen p", 1,
         [](const QString& dir) {
             writeText(dir + QStringLiteral("/p.yostrel"), QStringLiteral("RESET\n"));
             QFile::link(QStringLiteral("p.yostrel"), dir + QStringLiteral("/p.pat"));
         },
         "", "pattern links to the source"},
        {"hembrik_64", "x.gen", 1,
         [](const QString& dir) {
             writeText(dir + QStringLiteral("/x.gen"), QStringLiteral("DESIGN x\n"));
             writeText(dir + QStringLiteral("/infra.src"), QStringLiteral("RESET\n"));
             QFile::link(QStringLiteral("infra.src"), dir + QStringLiteral("/infra.pat"));
         },
         "", "infra pattern links to its source"},
        {"hembrik_64", "x.gen", 1,
         fifoAnd("ident.src", [](const QString& dir) { writeText(dir + QStringLiteral("/x.gen"), QStringLiteral("DESIGN x\n")); }),
         "", "fifo source"},
        {"imbrel_64", "prog", 1, fifoAnd("error.err"), "", "fifo error file"},
        // The host stand-ins: a picture over the project file.
        {"qvhost", "--plugins {plugins} --project p.xml --wizard zenpiko:Settings --new New1 --png {o} --quiet", 2,
         copiedAs({{"outside/host/tests/data/project.xml", "p.xml"}}), "p.xml", "png over the project"},
        {"dxphost", "{lib}/libpendrak.so flat.xml --grab {o}", 2, copiedAs({{"cad/altium/tests/data/flat.xml", "flat.xml"}}),
         "flat.xml", "grab over the project"},
        // The schematic export plug-in in it: the Snf file typed into its dialog is the project file
        // (here the project's own description). Its arguments are split at "|".
        {"dxphost", "{lib}/libpendrak.so|p.xml|--script|tick 1007;type 1010 p.xml;click 1", 1,
         [](const QString& dir) {
             QFile flat(QStringLiteral(QV_SOURCE_DIR "/../../cad/altium/tests/data/flat.xml"));
             if (flat.open(QIODevice::ReadOnly))
                 writeText(dir + QStringLiteral("/p.xml"),
                           QString::fromLatin1(flat.readAll())
                               .replace(QStringLiteral("/projects/My.Design.PrjPcb"), dir + QStringLiteral("/p.xml")));
         },
         "", "snf over the project"},
        // The open project itself, named as the Snf file (the project does not name that file).
        {"dxphost", "{lib}/libpendrak.so|flat.xml|--script|tick 1007;type 1010 {o};click 1", 1,
         copiedAs({{"cad/altium/tests/data/flat.xml", "flat.xml"}}), "flat.xml", "snf over the open project"},
        {"svfplay", "in.svf {o}", 2, svf, "in.svf", "error file is the svf file"},
        {"svfplay", "ff.svf run.err", 2, fifoAnd("ff.svf"), "", "fifo svf"},
    };
    // A SENTHIK file typed under the log's name (the compiler reads x5.log.senthik and would log to
    // x5.log): the argument as typed is a file of the run, found or not.
    for (const char* compiler : {"quorvel5820", "quorvel58x2"})
        r.push_back({compiler, "-h -l x5.gen {o}", 2,
                     [x5](const QString& dir) {
                         x5(dir);
                         QFile::copy(dir + QStringLiteral("/x5.senthik"), dir + QStringLiteral("/x5.log"));
                     },
                     "x5.log", "senthik typed as the log"});
    return r;
}

// Programs of bin/ that have no rows above, with the reason.
const QMap<QString, QString> kWritesNoFile = {
    {"boardbitbang", "writes no file"},
    {"controllersim_serve", "writes no file"},
    {"harlund", "writes no file (starts one program)"},
    {"fakeexec", "writes only the record its environment names"},
    {"tsexec", "not checked here: its steps hand their files to the image converter and the compilers"},
    {"svfplayer_versus", "a benchmark: writes into a temporary folder of its own"},
};

std::vector<FilesCase> filesCases()
{
    std::vector<FilesCase> cases;
    for (const FilesRow& row : filesRows()) {
        if (std::string(row.args).find("{o}") == std::string::npos) {
            cases.push_back({row});
            continue;
        }
        for (Named named : {Named::Plain, Named::DotSlash, Named::Absolute, Named::Link})
            cases.push_back({row, named});
    }
    return cases;
}

// What a folder holds: names (recursively, links not followed) with their kinds and bytes.
QMap<QString, QByteArray> snapshot(const QString& dir)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        QByteArray what = QByteArray::number(static_cast<int>(st.st_mode & S_IFMT)) + ":";
        if (info.isSymLink())
            what += info.symLinkTarget().toLocal8Bit();
        else if (S_ISREG(st.st_mode))
            what += contents(path);
        files.insert(path.mid(dir.size() + 1), what);
    }
    return files;
}

class ProgramFiles : public ::testing::TestWithParam<FilesCase> {};

TEST_P(ProgramFiles, RefusedBeforeAnythingIsWritten)
{
    const FilesRow& row = GetParam().row;
    const QString program = QString::fromLatin1(row.program);
    if (!builtAndTested(program))
        GTEST_SKIP() << row.program << " is not built or not tested by this build";
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString dir = work.path();
    row.prepare(dir);
    QString named = QString::fromLatin1(row.named);
    switch (GetParam().named) {
    case Named::Plain: break;
    case Named::DotSlash: named = QStringLiteral("./") + named; break;
    case Named::Absolute: named = dir + QLatin1Char('/') + named; break;
    case Named::Link: {
        const QString ext = QFileInfo(named).suffix();
        const QString link = QStringLiteral("lnk") + (ext.isEmpty() ? QString() : QLatin1Char('.') + ext);
        ASSERT_TRUE(QFile::link(named, dir + QLatin1Char('/') + link));
        named = link;
        break;
    }
    }
    const QString line = QString::fromLatin1(row.args);
    QStringList args = line.split(line.contains(QLatin1Char('|')) ? QLatin1Char('|') : QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& a : args)
        a.replace(QStringLiteral("{o}"), named)
            .replace(QStringLiteral("{dir}"), dir)
            .replace(QStringLiteral("{plugins}"), binDir() + QStringLiteral("/../plugins"))
            .replace(QStringLiteral("{lib}"), binDir() + QStringLiteral("/../lib"));
    QMap<QString, QByteArray> before = snapshot(dir);
    ASSERT_FALSE(before.isEmpty());

    QProcess process;
    process.setWorkingDirectory(dir);
    if (const rlim_t limit = row.limit; limit > 0)
        process.setChildProcessModifier([limit] {
            rlimit lowered{};
            if (getrlimit(RLIMIT_FSIZE, &lowered) == 0) {
                lowered.rlim_cur = limit;
                setrlimit(RLIMIT_FSIZE, &lowered);
            }
        });
    process.start(binDir() + QLatin1Char('/') + program, args);
    ASSERT_TRUE(process.waitForStarted(30000));
    process.closeWriteChannel();
    const bool ended = process.waitForFinished(30000);
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    const QString said = QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError());
    const std::string shown = "\n" + args.join(' ').toStdString() + "\n" + said.left(3000).toStdString();
    ASSERT_TRUE(ended) << "hangs" << shown;
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << shown;
    EXPECT_EQ(process.exitCode(), row.exit) << shown;
    // The refusal's own message: the file named as the same file, a FIFO as no regular file. A
    // converter that takes an argument equal to its -o or -x file for that file's name finds no
    // netlist and shows its usage; names swapped fail where the file is read.
    const std::string what = row.what;
    QString expected = QStringLiteral("it is the same file as the (input|output) |it is the SVF file|it is a file of the open project");
    if (what.rfind("fifo", 0) == 0 || what.rfind("folder", 0) == 0)
        expected = QStringLiteral("not a regular file|a folder");
    else if (what == "names swapped")
        expected = QStringLiteral("Conversion failed|Error opening file");
    if (GetParam().named == Named::Plain && std::string(row.args).find("-x {o}") != std::string::npos)
        expected = QStringLiteral("^Usage: ");
    if (GetParam().named == Named::Plain && std::string(row.program) == "vorsel" && std::string(row.args) == "-h -o {o} in.net")
        expected = QStringLiteral("^Usage: ");
    if (row.says)
        expected = QRegularExpression::escape(QString::fromLatin1(row.says));
    EXPECT_TRUE(said.contains(QRegularExpression(expected, QRegularExpression::MultilineOption)))
        << "no message of the refusal (" << expected.toStdString() << ")" << shown;
    if (!row.writes) {
        EXPECT_EQ(snapshot(dir), before) << "a file was written, moved or removed" << shown;
        return;
    }
    // Every name but the ones the run writes is as it was; the rest are whole files of the run.
    QMap<QString, QByteArray> after = snapshot(dir);
    for (const QString& name : QString::fromLatin1(row.writes).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        before.remove(name);
        after.remove(name);
    }
    EXPECT_EQ(after, before) << "a file the run does not write was changed, made or removed" << shown;
}

std::string filesCaseName(const ::testing::TestParamInfo<FilesCase>& info)
{
    static const char* const names[] = {"plain", "dotslash", "absolute", "link"};
    std::string name = std::string(info.param.row.program) + "_" + info.param.row.what;
    if (std::string(info.param.row.args).find("{o}") != std::string::npos)
        name += std::string("_") + names[static_cast<int>(info.param.named)];
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramFiles, ::testing::ValuesIn(filesCases()), filesCaseName);

TEST(Programs, EveryProgramChecksItsFiles)
{
    const QMap<QString, bool> programs = programsOfThisBuild();
    ASSERT_FALSE(programs.isEmpty());
    QStringList withRows;
    for (const FilesRow& row : filesRows())
        withRows.append(QString::fromLatin1(row.program));
    QStringList missing;
    for (const QFileInfo& entry : QDir(binDir()).entryInfoList(QDir::Files | QDir::Executable, QDir::Name)) {
        const QString name = entry.fileName();
        const QString of = programOf(name);
        if (!programs.value(of, false) || name.endsWith(QLatin1String("_bench")))
            continue;
        // One row stands for the builds of one source (the programmer's per-controller builds, the
        // outside tools' names of progtool); the two compilers have rows each.
        const auto family = [](const QString& program) {
            return program.startsWith(QLatin1String("yostrel")) ? QStringLiteral("yostrel") : programOf(program);
        };
        bool covered = kWritesNoFile.contains(name) || kWritesNoFile.contains(of);
        for (const QString& row : withRows)
            covered = covered || family(row) == family(name);
        if (!covered)
            missing.append(name);
    }
    EXPECT_TRUE(missing.isEmpty()) << "programs whose files no row checks: " << missing.join(", ").toStdString();
}

} // namespace
