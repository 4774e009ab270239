// The diagnosis object and the C entries over the fixtures of tests/data/dot6.
#include "dot6test.h"

#include <senthikdata.h>

#include <qvplatform/filesizelimit.h>
#include <qvplatform/paths.h>
#include <qvplatform/process.h>

#include <dlfcn.h>

#include <cstdlib>
#include <memory>

using namespace dot6test;

namespace {

struct Destroy {
    void operator()(QViDiagInterface *d) const { d->destroy(); }
};
using DiagPtr = std::unique_ptr<QViDiagInterface, Destroy>;

using Row = std::vector<std::string>;

struct FaultView {
    std::string defect, net;
    std::vector<Row> rows;
    bool operator==(const FaultView &o) const { return defect == o.defect && net == o.net && rows == o.rows; }
};

void PrintTo(const FaultView &f, std::ostream *os)
{
    *os << "{" << f.defect << " | " << f.net << " |";
    for (const Row &r : f.rows) {
        *os << " [";
        for (const std::string &t : r)
            *os << t << ",";
        *os << "]";
    }
    *os << "}";
}

std::vector<FaultView> faults(QViDiagInterface &diag)
{
    std::vector<FaultView> out;
    for (unsigned f = 0; f < diag.getFaultCount(); ++f) {
        QString defect, net;
        diag.getFaultStrings(f, defect, net);
        FaultView view{defect.toStdString(), net.toStdString(), {}};
        for (unsigned r = 0; r < diag.getNumberOfRows(false, f); ++r) {
            Row row;
            for (unsigned c = 0; c < 7; ++c)
                row.push_back(diag.getText(f, r, c).toStdString());
            view.rows.push_back(row);
        }
        out.push_back(view);
    }
    return out;
}

std::vector<std::string> defects(QViDiagInterface &diag)
{
    std::vector<std::string> out;
    for (const FaultView &f : faults(diag))
        out.push_back(f.defect + " " + f.net);
    return out;
}

Row row(const char *net, const char *device, const char *type, const char *number, const char *id)
{
    return {"MAIN", "Main board", net, device, type, number, id};
}

// The faults of rxp_stuck0.err: RXP of the pair D1 (its pin B1 shared with the joined net
// RXP_T, the resistor left out), SERX of the single-ended S1, and the plain net.
const std::vector<FaultView> kFixtureFaults = {
    {"ReceiverP stuck-at 0", "RXP,...",
     {row("RXP", "C1", "Passive", "2", "C1_2"), row("RXP", "U2", "BScan Rep In", "B1", "U2_20"),
      row("RXP_T", "TP1", "Passive", "1", "TP1_1")}},
    {"Receiver stuck-at 0", "SERX", {row("SERX", "U2", "BScan Rep In", "B3", "U2_22")}},
    {"Not a Dot6 defect", "PLAIN",
     {row("PLAIN", "U1", "BScan Ass Out", "A4", "U1_13"), row("PLAIN", "U2", "BScan Ass In", "B4", "U2_23")}},
};

QByteArray golden(const char *name)
{
    QFile file(kGolden + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no golden file>");
}

} // namespace

class Brennik : public Dot6Test
{
public:
    BrennikDiagInfo info{};
    std::string senthik, err, xref;

    void SetUp() override
    {
        Dot6Test::SetUp();
        senthik = spath("dot6.senthik");
        err = spath("rxp_stuck0.err");
        xref = spath("board.xref");
        info.senthikFile = senthik.c_str();
        info.errFile = err.c_str();
        info.xrefFile = xref.c_str();
        info.maxErrors = -1;
    }

    void runWithout(const char *present, const char *missing);
};

TEST_F(Brennik, ObjectInterfaceAndSetters)
{
    DiagPtr diag(CreateDiagInterface());
    ASSERT_TRUE(diag);
    EXPECT_EQ(diag->queryInterface(QStringLiteral("QViDiagInterface")), static_cast<void *>(diag.get()));
    EXPECT_EQ(diag->queryInterface(QStringLiteral("QViAuxParser")), nullptr);

    // Without a cross-reference name nothing runs and nothing is said.
    diag->setSenthikFileName(path("dot6.senthik"));
    diag->setErrFileName(path("rxp_stuck0.err"));
    diag->setDiaFileName(path("first.dia"));
    diag->setDiaFileName(QString());
    EXPECT_FALSE(diag->doDiagnosis(&reporter));
    EXPECT_TRUE(messages.empty());
    // An empty DIA name after a DIA name keeps the first name and the DIA output.
    diag->setXRefFileName(path("board.xref"));
    EXPECT_TRUE(diag->doDiagnosis(&reporter));
    EXPECT_EQ(read("first.dia"), golden("fixture.dia"));

    QStringList a{QStringLiteral("x")}, b{QStringLiteral("y")};
    QString t1 = QStringLiteral("1"), t2 = QStringLiteral("2"), t3 = QStringLiteral("3"), t4 = QStringLiteral("4");
    diag->getInfraFaultDetails(0, a, b, t1, t2, t3, t4);
    EXPECT_TRUE(a.isEmpty() && b.isEmpty());
    EXPECT_TRUE(t1.isNull() && t2.isNull() && t3.isNull() && t4.isNull());
}

TEST_F(Brennik, FlagsChooseWhichOutcomesAreDiagnosed)
{
    errFile("failed.err", {"VECTOR   1    TAP1  U2         20"});
    const struct {
        int flags;
        bool passed, failed; // whether a passed and a failed test are diagnosed
    } cases[] = {{0, true, true}, {4, true, false}, {8, false, true}, {12, true, true}, {1 | 2 | 16 | 32, true, true}};
    for (const auto &c : cases)
        for (const bool failing : {false, true}) {
            SCOPED_TRACE(testing::Message() << "flags " << c.flags << (failing ? " failed test" : " passed test"));
            BrennikInterface diag;
            setUp(diag, failing ? QStringLiteral("failed.err") : QStringLiteral("passed.err"));
            diag.setDiaFileName(path("flags.dia"));
            diag.setFlags(8); // every call starts from both switches on
            diag.setFlags(c.flags);
            QFile::remove(path("flags.dia"));
            messages.clear();
            EXPECT_TRUE(diag.doDiagnosis(&reporter));
            EXPECT_EQ(exists("flags.dia"), failing ? c.failed : c.passed);
            if (!exists("flags.dia")) {
                EXPECT_TRUE(messages.empty());
            }
        }
    // A missing error file ends a run that diagnoses failed tests only (it reads as passed), and
    // says so once.
    BrennikInterface diag;
    setUp(diag, QStringLiteral("absent.err"));
    diag.setFlags(8);
    messages.clear();
    EXPECT_TRUE(diag.doDiagnosis(&reporter));
    EXPECT_EQ(errors(), std::vector<std::string>{"Cannot open ERR file '" + spath("absent.err") + "'"});
}

TEST_F(Brennik, CopiesShareTheStateAndOutliveTheOriginal)
{
    auto *original = new BrennikInterface;
    setUp(*original);
    BrennikInterface copy(*original);
    BrennikInterface assigned;
    assigned = *original;
    original->destroy();
    EXPECT_TRUE(copy.doDiagnosis(&reporter));
    EXPECT_EQ(faults(copy), kFixtureFaults);
    // The assigned object sees the diagnosis of the copy: one state.
    EXPECT_EQ(assigned.getFaultCount(), 3u);
}

TEST_F(Brennik, FixtureFaultsAndQueries)
{
    BrennikInterface diag;
    QString defect = QStringLiteral("x"), net = QStringLiteral("y");
    diag.getFaultStrings(0, defect, net);
    EXPECT_EQ(defect, QStringLiteral("no faults"));
    EXPECT_TRUE(net.isNull());

    setUp(diag);
    ASSERT_TRUE(diag.doDiagnosis(&reporter));
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(faults(diag), kFixtureFaults);

    diag.getFaultStrings(3, defect, net);
    EXPECT_TRUE(defect.isNull() && net.isNull());
    EXPECT_EQ(diag.getNumberOfRows(true, 3), 0u);
    EXPECT_TRUE(diag.getText(0, 3, 0).isNull());
    EXPECT_TRUE(diag.getText(0, 0, 7).isNull());
    EXPECT_TRUE(diag.getText(3, 0, 0).isNull());
    const char *headers[] = {"Board", "Board Type", "Net", "Device", "Pin Type", "Pin Nr", "Pin Id", "---"};
    for (unsigned c = 0; c < 8; ++c)
        EXPECT_EQ(diag.getColumnHeader(c).toStdString(), headers[c]);
}

// Failing bits become value strings through the vectors: inversion, a position named by several
// records, the instruction class of the configuration, short vectors.
TEST_F(Brennik, FailingBitsClassifyTheirNets)
{
    const char *rxp = "TAP1  U2         20";
    const struct {
        const char *name;
        std::vector<std::string> lines;
        std::vector<std::string> defects;
    } cases[] = {
        {"one vector", {std::string("VECTOR   1    ") + rxp}, {"ReceiverP stuck-at 0 RXP,..."}},
        // Code 24 lists the sender net's pins.
        {"both polarities", {std::string("VECTOR   1    ") + rxp, std::string("VECTOR   2    ") + rxp},
         {"PathP open sender TXP"}},
        // A position that any record names is failed: a second record does not restore it.
        {"one record twice", {std::string("VECTOR   1    ") + rxp, std::string("VECTOR   1    ") + rxp},
         {"ReceiverP stuck-at 0 RXP,..."}},
        {"pulse vectors", {std::string("VECTOR   5    ") + rxp, std::string("VECTOR   6    ") + rxp},
         {"PathP open or stuck-at RXP,..."}},
        // One leg failing in one pulse vector fits no entry: the fault is named after that leg,
        // the pair's second as well as its first.
        {"second leg in one pulse vector", {"VECTOR   5    TAP1  U2         21"}, {"Unknown Dot6 defect RXN,..."}},
        {"first leg in one pulse vector", {std::string("VECTOR   5    ") + rxp}, {"Unknown Dot6 defect RXP,..."}},
        {"single-ended", {"VECTOR   3    TAP1  U2         22"}, {"Receiver stuck-at 0 SERX"}},
        {"no failing bits", {}, {}},
        // The result decoder's own lines name the cell by the net it senses (the compiler's BRC
        // file gives the net as the cell's name): the TAP and the cell number place them the same.
        {"decoder's form", {"VECTOR   1    TAP1  RXP        20"}, {"ReceiverP stuck-at 0 RXP,..."}},
        {"decoder's form, both polarities", {"VECTOR   1    TAP1  RXP        20", "VECTOR   2    TAP1  RXP        20"},
         {"PathP open sender TXP"}},
        {"decoder's form, single-ended", {"VECTOR   3    TAP1  SERX       22"}, {"Receiver stuck-at 0 SERX"}},
        {"decoder's form, pulse vector", {"VECTOR   5    TAP1  RXN        21"}, {"Unknown Dot6 defect RXN,..."}},
        {"both forms, one record each", {"VECTOR   1    TAP1  U2         20", "VECTOR   2    TAP1  RXP        20"},
         {"PathP open sender TXP"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        errFile("case.err", c.lines);
        BrennikInterface diag;
        setUp(diag, QStringLiteral("case.err"));
        messages.clear();
        EXPECT_TRUE(diag.doDiagnosis(&reporter));
        EXPECT_TRUE(errors().empty());
        EXPECT_EQ(defects(diag), c.defects);
    }
    // Two receive cells of one net failing together in both polarities: the net is failed in
    // each vector, as with one cell.
    variant("dot6.senthik", "dot6.senthik", "RXP   a TAP1 U2 20 R\n", "RXP   a TAP1 U2 20 R\n      a TAP1 U2 24 R\n");
    errFile("case.err", {"VECTOR   1    TAP1  U2         20", "VECTOR   1    TAP1  U2         24",
                         "VECTOR   2    TAP1  U2         24", "VECTOR   2    TAP1  U2         20"});
    {
        BrennikInterface diag;
        setUp(diag, QStringLiteral("case.err"));
        EXPECT_TRUE(diag.doDiagnosis(&reporter));
        EXPECT_TRUE(errors().empty());
        EXPECT_EQ(defects(diag), std::vector<std::string>{"PathP open sender TXP"});
    }
    // A vector shorter than the access table holds 'X' past its end.
    variant("dot6.senthik", "dot6.senthik", "1 USE a (10HL1H1)", "1 USE a (10H)");
    errFile("case.err", {std::string("VECTOR   1    ") + rxp});
    BrennikInterface diag;
    setUp(diag, QStringLiteral("case.err"));
    EXPECT_TRUE(diag.doDiagnosis(&reporter));
    EXPECT_EQ(defects(diag), std::vector<std::string>{"ReceiverP stuck-at 0 RXP,..."});
}

// An open sender or capacitor captures exactly as a receiver leg stuck at its own bias, and as a
// sender leg stuck at either level: the DIA and HTML reports say so in a line of their own right
// after the defect's, the IMSG file in a comment line after the defect's net. The bias is the level
// the test expects of the leg under EXTEST; where that follows the sender (DC coupling) no stuck
// leg captures alike. The DRC2 records stay as they are (their form has no free text).
TEST_F(Brennik, AnOpenSenderSaysWhatElseCapturesAlike)
{
    // The AC pair (flags 0) biased P up and N down, or the other way; two vectors of each drive
    // under EXTEST_PULSE.
    auto acProgram = [this](const char *p, const char *n, bool extest) {
        QFile file(kFixtures + QStringLiteral("dot6.senthik"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        const QByteArray pn = QByteArray(p) + n;
        text.replace("2 USE a (01LH0L0)", "2 USE a (01" + pn + "0L0)");
        text.replace("4 USE a (01LH0LX)", "4 USE a (01" + pn + "0LX)");
        text.replace("1 USE a (10HL1H1)", "1 USE a (10" + pn + "1H1)");
        text.replace("3 USE a (10HL1HZ)", "3 USE a (10" + pn + "1HZ)");
        text.replace("6 USE b (01LH0LX)\n", "6 USE b (01LH0LX)\n7 USE b (01LH0LX)\n8 USE b (10HL1HX)\n");
        if (!extest)
            text.replace("        U2 EXTEST ()\n", "        U2 SAMPLE ()\n");
        write(QStringLiteral("ac.senthik"), text);
    };
    variant("board.xref", "ac.xref", "DOT6|D1|TXP|TXN|||RXP|RXN||2|D", "DOT6|D1|TXP|TXN|||RXP|RXN||0|D");
    const std::string rxp = "TAP1  U2         20", rxn = "TAP1  U2         21";
    auto at = [](int vector, const std::string &cell) { return "VECTOR   " + std::to_string(vector) + "    " + cell; };
    const struct {
        const char *name;
        bool ac, extest;
        const char *p, *n; // the levels the EXTEST vectors expect of RXP and RXN
        std::vector<std::string> lines;
        const char *defect, *also; // also: null when nothing else is said
        bool readBack = false;     // the DC pair's sender leg P read back by a receive cell of its own
    } cases[] = {
        {"P sender open, P pulled up", true, true, "H", "L", {at(6, rxp), at(7, rxp)}, "PathP open sender",
         "(or ReceiverP stuck-at 1, its bias with P pulled up, or SenderP stuck-at 0 or 1: it captures alike)"},
        {"P sender open, P pulled down", true, true, "L", "H", {at(5, rxp), at(8, rxp)}, "PathP open sender",
         "(or ReceiverP stuck-at 0, its bias with P pulled down, or SenderP stuck-at 0 or 1: it captures alike)"},
        {"N sender open, N pulled down", true, true, "H", "L", {at(6, rxn), at(7, rxn)}, "PathN open sender",
         "(or ReceiverN stuck-at 0, its bias with N pulled down, or SenderN stuck-at 0 or 1: it captures alike)"},
        {"N sender open, N pulled up", true, true, "L", "H", {at(5, rxn), at(8, rxn)}, "PathN open sender",
         "(or ReceiverN stuck-at 1, its bias with N pulled up, or SenderN stuck-at 0 or 1: it captures alike)"},
        // No EXTEST vector of the receiving part: the bias is not known.
        {"no EXTEST vector", true, false, "H", "L", {at(6, rxp), at(7, rxp)}, "PathP open sender",
         "(or ReceiverP stuck-at its bias, or SenderP stuck-at 0 or 1: it captures alike)"},
        // The fixture's DC pair: its receivers follow the senders under EXTEST. A leg that reads
        // one level captures as an open sender leg whose receiver is pulled there, and as the
        // sender leg stuck there, unless the test reads the sender leg back.
        {"DC pair", false, true, "", "", {at(1, rxp), at(2, rxp)}, "PathP open sender", nullptr},
        {"DC leg reads 0", false, true, "", "", {at(1, rxp)}, "ReceiverP stuck-at 0",
         "(or PathP open sender, with P pulled down, or SenderP stuck-at 0: it captures alike)"},
        {"DC leg reads 1", false, true, "", "", {at(2, rxp), at(4, rxp)}, "ReceiverP stuck-at 1",
         "(or PathP open sender, with P pulled up, or SenderP stuck-at 1: it captures alike)"},
        {"DC leg reads 1, sender read back", false, true, "", "", {at(2, rxp), at(4, rxp)}, "ReceiverP stuck-at 1",
         "(or PathP open sender, with P pulled up: it captures alike)", true},
        {"DC N leg reads 0", false, true, "", "", {at(2, rxn), at(4, rxn)}, "ReceiverN stuck-at 0",
         "(or PathN open sender, with N pulled down, or SenderN stuck-at 0: it captures alike)"},
        {"DC single-ended net reads 0", false, true, "", "", {"VECTOR   1    TAP1  U2         22"}, "Receiver stuck-at 0",
         "(or Path open sender, with the net pulled down, or Sender stuck-at 0: it captures alike)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        restore();
        if (c.ac)
            acProgram(c.p, c.n, c.extest);
        else if (c.readBack)
            variant("dot6.senthik", "dot6.senthik", "TXP   a TAP1 U1 10 W\n",
                    "TXP   a TAP1 U1 10 W\n      a TAP1 U1 14 R\n");
        errFile("case.err", c.lines);
        BrennikInterface diag;
        setUp(diag, QStringLiteral("case.err"));
        if (c.ac) {
            diag.setSenthikFileName(path("ac.senthik"));
            diag.setXRefFileName(path("ac.xref"));
        }
        for (const char *name : {"also.dia", "also.html", "also.drc2", "also_MAIN.imsg"})
            QFile::remove(path(name));
        diag.setDiaFileName(path("also.dia"));
        diag.setHtmlFileName(path("also.html"));
        diag.setDrc2FileName(path("also.drc2"));
        diag.setImsgFileName(path("also*.imsg"));
        ASSERT_TRUE(diag.doDiagnosis(&reporter)) << ::testing::PrintToString(errors());
        ASSERT_EQ(defects(diag).size(), 1u);
        EXPECT_EQ(defects(diag).front().rfind(c.defect, 0), 0u) << defects(diag).front();
        const QList<QByteArray> lines = read("also.dia").split('\n');
        qsizetype first = -1;
        for (qsizetype i = 0; i < lines.size() && first < 0; ++i)
            if (lines[i].startsWith(c.defect))
                first = i;
        ASSERT_GE(first, 0) << read("also.dia").constData();
        // The defect's own lines (one per net) end where the next defect or the rule begins.
        qsizetype next = first + 1;
        while (next < lines.size() && lines[next].startsWith(' ') && !lines[next].trimmed().startsWith('('))
            ++next;
        const QList<QByteArray> imsg = read("also_MAIN.imsg").split('\n');
        if (c.also) {
            ASSERT_LT(next, lines.size());
            EXPECT_EQ(lines[next].trimmed(), QByteArray(c.also)) << read("also.dia").constData();
            EXPECT_TRUE(read("also.html").contains(QString::fromLatin1(c.also).replace(' ', "&nbsp;").toUtf8()))
                << read("also.html").constData();
            qsizetype net = 0;
            while (net < imsg.size() && !imsg[net].startsWith("NET ,"))
                ++net;
            ASSERT_LT(net + 1, imsg.size()) << read("also_MAIN.imsg").constData();
            EXPECT_EQ(imsg[net + 1], "# " + QByteArray(c.also)) << read("also_MAIN.imsg").constData();
        } else {
            for (const char *report : {"also.dia", "also.html", "also_MAIN.imsg"})
                EXPECT_FALSE(read(report).contains("captures alike")) << report << read(report).constData();
        }
        EXPECT_FALSE(read("also.drc2").contains("captures alike")) << read("also.drc2").constData();
    }
}

// Two pairs of tests/data/dot6/acboard.* (one cell drives each pair; EXTEST vectors 1-4, pulsed
// vectors 5-8) whose failures follow each other as a short between a leg of each makes them. Where
// each pair's failures are also those of a defect of its own (two open senders on pairs the test
// drives apart in every vector: each receiver leg reads its bias), the pairs' defects and the
// short capture alike and all three are named, each saying so, in every report; the DRC2 records
// name every net of them. Where a pair's failures fit no defect of its own, the short is named
// alone. A failure in a vector that is not scored (a SAMPLE configuration) is none of a short's.
// A short between sender legs of opposite bias shows no EXTEST failure: it is named at the senders.
TEST_F(Brennik, ShortsBetweenPairsAndWhatCapturesAlike)
{
    for (const char *name : {"acboard.senthik", "acboard.xref"})
        ASSERT_TRUE(QFile::copy(kFixtures + name, path(name)));
    QByteArray program = read("acboard.senthik");
    // Vector 9 under SAMPLE, which the diagnosis does not score.
    program.replace("END_CONFIG\nACCESS_DESCRIPTION", "END_CONFIG\nCONFIG c3 FREQ 10000\n    SERIAL_CHANNEL TAP1\n"
                                                      "        U2 SAMPLE ()\n        U1 SAMPLE (000000000)\n"
                                                      "    END_CHANNEL\nEND_CONFIG\nACCESS_DESCRIPTION");
    program.replace("END_DESCRIPTION", "    CONFIG c3\n        USE a\n    END_CONFIG\nEND_DESCRIPTION");
    program.replace("END_CONFIG\nEND_DATA", "END_CONFIG\nUSE_CONFIG c3\n9 USE a (0HL1HL)\nEND_CONFIG\nEND_DATA");
    write("pairs.senthik", program);
    // The pairs driven alike in some vectors (TX0P, TX1P: 0 0, 1 1, 0 1, 1 0).
    program = read("acboard.senthik");
    for (const auto &[from, to] : {std::pair<const char *, const char *>{"1 USE a (0HL1HL)", "1 USE a (0HL0HL)"},
                                   {"2 USE a (1HL0HL)", "2 USE a (1HL1HL)"},
                                   {"5 USE b (0LH1HL)", "5 USE b (0LH0LH)"},
                                   {"6 USE b (1HL0LH)", "6 USE b (1HL1HL)"}})
        program.replace(from, to);
    write("alike.senthik", program);
    // A test of pulsed vectors alone: the EXTEST configuration c1 reads under SAMPLE instead.
    program = read("acboard.senthik");
    program.replace("        U2 EXTEST ()\n        U1 EXTEST (000000000)\n", "        U2 SAMPLE ()\n        U1 SAMPLE (000000000)\n");
    write("pulsed.senthik", program);
    auto at = [](int vector, int cell) {
        return "VECTOR   " + std::to_string(vector) + "    TAP1  U2         " + std::to_string(cell);
    };
    const int rx0p = 4, rx0n = 5, rx1p = 6;
    const char *opens = "(or, with PathP open sender at Net '%1', a short between Net 'RX0P' and Net 'RX1P': they "
                        "capture alike)";
    const struct {
        const char *name, *program;
        std::vector<std::string> lines;
        std::vector<std::string> defects;
        std::vector<std::string> also; // the lines that say what captures alike with another defect
    } cases[] = {
        // TX0P and TX1P open: each receiver P leg keeps its bias (high) and fails where pulsed low.
        {"two open senders", "pairs.senthik", {at(5, rx0p), at(7, rx0p), at(6, rx1p), at(8, rx1p)},
         {"PathP open sender TX0P", "PathP open sender TX1P", "Short between pairs RX0P,RX1P"},
         {QString::fromLatin1(opens).arg("TX1P").toStdString(), QString::fromLatin1(opens).arg("TX0P").toStdString(),
          "(or PathP open sender at Net 'TX0P' and PathP open sender at Net 'TX1P', a defect of each pair: they "
          "capture alike)"}},
        // Without an EXTEST vector, both P receivers stuck at 0 capture as the short too: each
        // leg reads one level in every vector scored. Both are named, and the short.
        {"two legs stuck, pulsed vectors alone", "pulsed.senthik", {at(6, rx0p), at(8, rx0p), at(5, rx1p), at(7, rx1p)},
         {"PathP open sender TX0P", "PathP open sender TX1P", "Short between pairs RX0P,RX1P"},
         {QString::fromLatin1(opens).arg("TX1P").toStdString(), QString::fromLatin1(opens).arg("TX0P").toStdString(),
          "(or PathP open sender at Net 'TX0P' and PathP open sender at Net 'TX1P', a defect of each pair: they "
          "capture alike)"}},
        // RX0P and RX1P joined: where they are pulsed apart 0 wins; no receiver leg reads 0 alone
        // for a defect of its own (its bias is high, as the EXTEST vectors show).
        {"receiver legs joined", "pairs.senthik", {at(6, rx0p), at(8, rx0p), at(5, rx1p), at(7, rx1p)},
         {"Short between pairs RX0P,RX1P"}, {}},
        {"and a failure in an unscored vector", "pairs.senthik",
         {at(6, rx0p), at(8, rx0p), at(9, rx0p), at(5, rx1p), at(7, rx1p)},
         {"PathP open sender TX0P", "PathP open sender TX1P"}, {}},
        // TX0N and TX1P joined behind the capacitors (RX0N biased low, RX1P high): where they are
        // pulsed apart, 0 wins.
        {"sender legs of opposite bias joined", "alike.senthik", {at(5, rx0n), at(6, rx1p)},
         {"Short between pairs TX0N,TX1P"}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        errFile("pairs.err", c.lines);
        write("pairs.err", read("pairs.err").replace("DESIGN  dot6board", "DESIGN  acboard"));
        for (const char *report : {"pairs.dia", "pairs.html", "pairs.drc2", "pairs_MAIN.imsg"})
            QFile::remove(path(report));
        BrennikInterface diag;
        diag.setSenthikFileName(path(c.program));
        diag.setErrFileName(path("pairs.err"));
        diag.setXRefFileName(path("acboard.xref"));
        diag.setDiaFileName(path("pairs.dia"));
        diag.setHtmlFileName(path("pairs.html"));
        diag.setDrc2FileName(path("pairs.drc2"));
        diag.setImsgFileName(path("pairs*.imsg"));
        messages.clear();
        ASSERT_TRUE(diag.doDiagnosis(&reporter)) << ::testing::PrintToString(errors());
        EXPECT_EQ(defects(diag), c.defects);
        const QByteArray dia = read("pairs.dia"), html = read("pairs.html"), imsg = read("pairs_MAIN.imsg");
        std::vector<std::string> said;
        for (const QByteArray &line : dia.split('\n'))
            if (line.contains("capture alike"))
                said.push_back(line.trimmed().toStdString());
        EXPECT_EQ(said, c.also) << dia.constData();
        for (const std::string &also : c.also) {
            EXPECT_TRUE(html.contains(QString::fromStdString(also).replace(' ', "&nbsp;").toUtf8())) << html.constData();
            EXPECT_TRUE(imsg.contains(QByteArray::fromStdString("\n# " + also + "\n"))) << imsg.constData();
        }
        if (!c.also.empty()) {
            // Every net of each defect has its record.
            const QByteArray drc2 = read("pairs.drc2");
            for (const char *record :
                 {"Dot6NetOpen BOARD \"MAIN\" NET \"TX0P\"", "Dot6NetOpen BOARD \"MAIN\" NET \"TX1P\"",
                  "Dot6NetShort BOARD \"MAIN\" NET \"RX0P\"", "Dot6NetShort BOARD \"MAIN\" NET \"RX1P\""})
                EXPECT_TRUE(drc2.contains(record)) << record << "\n" << drc2.constData();
        }
    }
}

// The error line with which the result decoder ends the error file of a run the watchdog stopped.
const char kWatchdogRecord[] = "WATCHDOG ! the run was stopped by the controller watchdog: the results are incomplete";

TEST_F(Brennik, FailuresLeaveNoFaultsAndNoReports)
{
    QFile::remove(path("dot6.senthik"));
    SenthikData missing;
    missing.parse(path("dot6.senthik"), SenthikParseFile, true, true);
    ASSERT_FALSE(missing.GetSyntaxErrors().isEmpty());
    const std::string readerError = missing.GetSyntaxErrors().last().toStdString();

    const std::string senthikName = spath("dot6.senthik"), errName = spath("case.err");
    const struct {
        const char *name;
        std::function<void(Brennik &)> prepare;
        std::string error;
        int maxErrors = -1;
    } cases[] = {
        {"reader error", [](Brennik &t) { QFile::remove(t.path("dot6.senthik")); }, readerError},
        {"senthik type",
         [](Brennik &t) { t.variant("dot6.senthik", "dot6.senthik", "TEST INTER_DOT6", "TEST INTER"); },
         "SENTHIK file '" + senthikName + "' not 'INTER_DOT6' but 'INTER'"},
        {"senthik without header",
         [](Brennik &t) {
             t.variant("dot6.senthik", "dot6.senthik", "SYNTAX_VERSION 1.2\nDESIGN dot6board\nREVISION 1\nTEST INTER_DOT6\n", "");
         },
         "SENTHIK file '" + senthikName + "' not 'INTER_DOT6' but ''"},
        {"err type", [](Brennik &t) { t.errFile("case.err", {}, "INTER"); },
         "ERR file '" + errName + "' not 'INTER_DOT6' but 'INTER'"},
        {"too many errors",
         [](Brennik &t) { t.errFile("case.err", std::vector<std::string>(11, "VECTOR   1    TAP1  U2         20")); },
         "No diagnosis: 11 errors in test exceeds maximum 10", 10},
        {"vector not found", [](Brennik &t) { t.errFile("case.err", {"VECTOR   7    TAP1  U2         20"}); },
         "Error vector 7 from ERR file not found in SENTHIK file"},
        {"instruction not found",
         [](Brennik &t) {
             t.variant("dot6.senthik", "dot6.senthik", "        U2 EXTEST_PULSE ()\n", "");
             t.errFile("case.err", {"VECTOR   5    TAP1  U2         20"});
         },
         "Instruction not found in SENTHIK file for part 'U2' and config 'c2'"},
        {"net 3", [](Brennik &t) {
             t.variant("board.xref", "board.xref", "DOT6|D1|TXP|TXN|||RXP|", "DOT6|D1|TXP|TXN|RXP|||");
             t.errFile("case.err", {"VECTOR   1    TAP1  U2         20"});
         },
         "Unknown error position 'RXP'"},
        {"net 4", [](Brennik &t) {
             t.variant("board.xref", "board.xref", "DOT6|D1|TXP|TXN|||RXP|", "DOT6|D1|TXP|TXN||RXP||");
             t.errFile("case.err", {"VECTOR   1    TAP1  U2         20"});
         },
         "Unknown error position 'RXP'"},
        {"cross-reference file", [](Brennik &t) { QFile::remove(t.path("board.xref")); },
         "Cannot open file '" + spath("board.xref") + "'"},
        // A cross-reference file that exists but holds a line it cannot take says which and why.
        {"'|' in a pin's net",
         [](Brennik &t) { t.variant("board.xref", "board.xref", "PIN|MAIN|RXP_T|U2_20|", "PIN|MAIN|RXP | T|U2_20|"); },
         "Cannot open file '" + spath("board.xref") + "': line 11: net 'RXP | T' holds '|', the field separator "
             "(PIN|board|net|pin id|pin number|pin type|device|direction|part class)"},
        {"'|' in a DOT6 net",
         [](Brennik &t) { t.variant("board.xref", "board.xref", "DOT6|S1|SETX|", "DOT6|S1|SE|TX|"); },
         "Cannot open file '" + spath("board.xref") + "': line 22: 'DOT6|S1|SE|TX||||SERX|||2|S' has 12 fields "
             "where a DOT6 line has 11 (DOT6|key|net 1|net 2|net 3|net 4|net 5|net 6|net 7|flags|S or D): a name "
             "cannot hold '|'"},
        {"'|' in a CONNECT net",
         [](Brennik &t) { t.variant("board.xref", "board.xref", "CONNECT|MAIN|RXP|", "CONNECT|MAIN|R|XP|"); },
         "Cannot open file '" + spath("board.xref") + "': line 20: 'CONNECT|MAIN|R|XP|MAIN|RXP_T' is no "
             "CONNECT|board|net|board|net[|board|net ...] line (an odd field count, or a name that holds '|')"},
        {"missing error file", [](Brennik &t) { QFile::remove(t.path("case.err")); },
         "Cannot open ERR file '" + errName + "'"},
        {"unreadable error file", [](Brennik &t) { t.write("case.err", "TEST INTER_DOT6\n"); },
         "ERR file '" + errName + "' has no ERRORS line"},
        // Failures the diagnosis cannot place (a write cell, a part that is not in the program)
        // make it incomplete, not a pass, even beside failures that it places.
        {"cell of no receiver", [](Brennik &t) { t.errFile("case.err", {"VECTOR   1    TAP1  U1         10"}); },
         "Diagnosis incomplete: 1 of 1 error records in ERR file '" + errName +
             "' name no receive cell of SENTHIK file '" + senthikName + "' (first: VECTOR 1 TAP1 U1 10)"},
        // A net name at a cell of another net (the decoder's form) places nothing.
        {"net of another cell", [](Brennik &t) { t.errFile("case.err", {"VECTOR   1    TAP1  RXN        20"}); },
         "Diagnosis incomplete: 1 of 1 error records in ERR file '" + errName +
             "' name no receive cell of SENTHIK file '" + senthikName + "' (first: VECTOR 1 TAP1 RXN 20)"},
        // Failures in a second ERRORS block are never read as no failures.
        {"second ERRORS block",
         [](Brennik &t) {
             t.write("case.err", t.read("passed.err") + "ERRORS 1\nVECTOR   1    TAP1  U2         20\nEND_ERRORS\n");
         },
         "ERR file '" + errName + "' line 15: unexpected line after END_ERRORS"},
        // A failed test that leaves no fault: no error record, or none at a pin of the board.
        {"failed without records",
         [](Brennik &t) { t.write("case.err", t.read("passed.err").replace("! FLAGS ", "! FLAGS +TEST_FAILED")); },
         "Diagnosis incomplete: ERR file '" + errName + "' is of a failed test, but none of its 0 error records "
             "names a defect at a pin of cross-reference file '" + spath("board.xref") + "'"},
        {"failure at no pin",
         [](Brennik &t) {
             QByteArray xref;
             for (const QByteArray &line : t.read("board.xref").split('\n'))
                 if (!line.startsWith("PIN|"))
                     xref += line + '\n';
             t.write("board.xref", xref);
         },
         "Diagnosis incomplete: ERR file '" + errName + "' is of a failed test, but none of its 1 error records "
             "names a defect at a pin of cross-reference file '" + spath("board.xref") + "'"},
        // A run that the controller's watchdog stopped: its results are incomplete, whether or
        // not a failing cell came before the stop.
        {"stopped run, no failing cell",
         [](Brennik &t) { t.errFile("case.err", {std::string(kWatchdogRecord)}); },
         "Diagnosis incomplete: 1 of 1 error records in ERR file '" + errName +
             "' name no receive cell of SENTHIK file '" + senthikName + "' (first: " + kWatchdogRecord + ")"},
        // The error file of another test.
        {"another design",
         [](Brennik &t) { t.write("case.err", t.read("case.err").replace("DESIGN  dot6board", "DESIGN  otherboard")); },
         "ERR file '" + errName + "' is of design 'otherboard', not of the SENTHIK file's design 'dot6board'"},
        {"another SENTHIK file",
         [](Brennik &t) {
             t.write("case.err", t.read("case.err").replace("INPUT_FILES\n", "INPUT_FILES\nSENTHIK_FILE \"C:\\tests\\other.senthik\"\n"));
         },
         "ERR file '" + errName + "' is of SENTHIK file 'other.senthik', not of 'dot6.senthik'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        restore();
        errFile("case.err", {"VECTOR   1    TAP1  U2         20"});
        BrennikInterface diag;
        setUp(diag, QStringLiteral("case.err"));
        ASSERT_TRUE(diag.doDiagnosis(&reporter));
        ASSERT_EQ(diag.getFaultCount(), 1u);
        c.prepare(*this);
        diag.setMaxErrors(c.maxErrors);
        diag.setDiaFileName(path("fail.dia"));
        diag.setImsgFileName(path("fail_*.imsg"));
        messages.clear();
        EXPECT_FALSE(diag.doDiagnosis(&reporter));
        ASSERT_FALSE(errors().empty());
        EXPECT_EQ(errors().back(), c.error);
        // Said once, though the summary and the collection both read the error file.
        const std::vector<std::string> said = errors();
        EXPECT_EQ(std::count(said.begin(), said.end(), c.error), 1) << ::testing::PrintToString(said);
        EXPECT_EQ(diag.getFaultCount(), 0u);
        EXPECT_FALSE(exists("fail.dia"));
        EXPECT_FALSE(exists("fail__MAIN.imsg"));
    }
    // A maximum of 0 never stops a diagnosis.
    errFile("case.err", std::vector<std::string>(11, "VECTOR   1    TAP1  U2         20"));
    BrennikInterface diag;
    setUp(diag, QStringLiteral("case.err"));
    diag.setMaxErrors(0);
    messages.clear();
    EXPECT_TRUE(diag.doDiagnosis(&reporter));
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(diag.getFaultCount(), 1u);
}

// A diagnosis that places some records and not others reports the defects it placed and fails,
// naming the records it left out: a partial diagnosis never reads as a whole one.
TEST_F(Brennik, SomePlacedReportsThePlacedAndFails)
{
    const std::string senthikName = spath("dot6.senthik"), errName = spath("case.err"), xrefName = spath("board.xref");
    // The cross-reference without the pins of the pair D1 (and of its joined test-point net).
    const auto withoutPairPins = [](Brennik &t) {
        QByteArray xref;
        for (const QByteArray &line : t.read("board.xref").split('\n'))
            if (!line.startsWith("PIN|MAIN|TX") && !line.startsWith("PIN|MAIN|RX"))
                xref += line + '\n';
        t.write("board.xref", xref);
    };
    const struct {
        const char *name;
        std::function<void(Brennik &)> prepare;
        std::vector<std::string> records;
        std::vector<std::string> defects;
        std::string error;
    } cases[] = {
        {"records at no receive cell", {},
         {"VECTOR   1    TAP1  U2         20", "VECTOR   2    TAP2  U2         20", "VECTOR   1    TAP1  U1         10"},
         {"ReceiverP stuck-at 0 RXP,..."},
         "Diagnosis incomplete: 2 of 3 error records in ERR file '" + errName + "' name no receive cell of SENTHIK file '" +
             senthikName + "' (first: VECTOR 2 TAP2 U2 20)"},
        {"a stopped run after a failing cell", {}, {"VECTOR   1    TAP1  U2         20", kWatchdogRecord},
         {"ReceiverP stuck-at 0 RXP,..."},
         "Diagnosis incomplete: 1 of 2 error records in ERR file '" + errName + "' name no receive cell of SENTHIK file '" +
             senthikName + "' (first: " + kWatchdogRecord + ")"},
        {"a pair whose nets have no pins", withoutPairPins,
         {"VECTOR   1    TAP1  U2         20", "VECTOR   3    TAP1  SERX       22", "VECTOR   2    TAP1  RXP        20"},
         {"Receiver stuck-at 0 SERX"},
         "Diagnosis incomplete: 2 of 3 error records in ERR file '" + errName + "' name no defect at a pin of "
             "cross-reference file '" + xrefName + "' (first: VECTOR 1 TAP1 U2 20)"},
        {"a plain net without pins",
         [](Brennik &t) {
             t.variant("board.xref", "board.xref",
                       "PIN|MAIN|PLAIN|U1_13|A4|BScan Ass Out|U1|output|Boundary Scan\n"
                       "PIN|MAIN|PLAIN|U2_23|B4|BScan Ass In|U2|input|Boundary Scan\n", "");
         },
         {"VECTOR   1    TAP1  PLAIN      23", "VECTOR   3    TAP1  U2         22"},
         {"Receiver stuck-at 0 SERX"},
         "Diagnosis incomplete: 1 of 2 error records in ERR file '" + errName + "' name no defect at a pin of "
             "cross-reference file '" + xrefName + "' (first: VECTOR 1 TAP1 PLAIN 23)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        restore();
        if (c.prepare)
            c.prepare(*this);
        errFile("case.err", c.records);
        BrennikInterface diag;
        setUp(diag, QStringLiteral("case.err"));
        diag.setDiaFileName(path("some.dia"));
        messages.clear();
        EXPECT_FALSE(diag.doDiagnosis(&reporter));
        EXPECT_EQ(defects(diag), c.defects);
        EXPECT_EQ(errors(), std::vector<std::string>{c.error});
        const QByteArray dia = read("some.dia");
        EXPECT_TRUE(dia.contains(QByteArray::fromStdString(c.defects.front().substr(0, c.defects.front().find(' '))))) << dia.constData();
        EXPECT_FALSE(dia.contains("No defects - test passed")) << dia.constData();
    }
    // The C entry gives 1 for such a diagnosis, with the report written.
    restore();
    errFile("case.err", {"VECTOR   1    TAP1  U2         20", "VECTOR   1    TAP1  U1         10"});
    info.errFile = errName.c_str();
    info.outputMask = BrennikOutput_Dia;
    const std::string dia = spath("entry.dia");
    info.diaFile = dia.c_str();
    EXPECT_EQ(Bsd2_TestDiagnosis(&context, &info), 1);
    EXPECT_TRUE(read("entry.dia").contains("ReceiverP stuck-at 0"));
}

// The module copied into a folder of its own with only one of the outside libraries beside it.
// A library the module has loaded stays loaded for the rest of the process, and the loader then
// finds it by its name wherever the copy looks. So the case runs in a fresh process of this test
// program (only this test), whether the program runs one test or all of them.
void Brennik::runWithout(const char *present, const char *missing)
{
    const char *fresh = "QV_BRENNIK_FRESH_PROCESS";
    if (!std::getenv(fresh)) {
        const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string(test->test_suite_name()) + "." + test->name();
        qvp::ProcessOptions options;
        options.environment = {{fresh, "1"}};
        options.inputPipe = false;
        options.mergeErrorIntoOutput = true;
        const qvp::ProcessResult child =
            qvp::runProcess(qvp::programPath(), {"--gtest_filter=" + name}, options);
        EXPECT_EQ(child.state, qvp::ProcessState::Exited) << child.errorText;
        EXPECT_EQ(child.exitCode, 0) << child.output;
        EXPECT_NE(child.output.find("[  PASSED  ] 1 test."), std::string::npos) << child.output;
        return;
    }
    for (const char *library : {"libjamvel_64.so", "libkostrin_64.so"})
        ASSERT_EQ(dlopen(library, RTLD_NOW | RTLD_NOLOAD), nullptr) << library << " is loaded already";
    const QString lib = QStringLiteral(QV_BINARY_DIR "/lib/");
    const QString folder = path(QStringLiteral("module"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(lib + "libbrennik_64.so", folder + "/libbrennik_64.so"));
    ASSERT_TRUE(QFile::copy(lib + present, folder + "/" + present));
    void *handle = dlopen((folder + "/libbrennik_64.so").toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto entry = reinterpret_cast<Bsd2_TestDiagnosisFn>(dlsym(handle, "Bsd2_TestDiagnosis"));
    ASSERT_NE(entry, nullptr);
    info.outputMask = BrennikOutput_Dia;
    const std::string dia = spath("missing.dia");
    info.diaFile = dia.c_str();
    EXPECT_EQ(entry(&context, &info), 1);
    ASSERT_FALSE(errors().empty());
    EXPECT_EQ(errors().back(), "Unable to load '" + std::string(missing) + "'");
    EXPECT_FALSE(exists("missing.dia"));
}

TEST_F(Brennik, MissingParserLibrary)
{
    runWithout("libkostrin_64.so", "libjamvel_64.so");
}

TEST_F(Brennik, MissingCrossReferenceLibrary)
{
    runWithout("libjamvel_64.so", "libkostrin_64.so");
}

TEST_F(Brennik, ReportsMatchGoldenFilesAndMessages)
{
    BrennikInterface diag;
    setUp(diag);
    diag.setDiaFileName(path("out.dia"));
    diag.setHtmlFileName(path("out.html"));
    diag.setDrc2FileName(path("out.drc2"));
    diag.setImsgFileName(path("out_*.imsg"));
    ASSERT_TRUE(diag.doDiagnosis(&reporter));
    const struct {
        const char *file, *golden;
        int channel;
    } outputs[] = {{"out.dia", "fixture.dia", 0},
                   {"out.html", "fixture.html", 128},
                   {"out__MAIN.imsg", "fixture.imsg", 8}};
    for (const auto &o : outputs) {
        SCOPED_TRACE(o.file);
        const QByteArray content = read(o.file);
        EXPECT_EQ(content, golden(o.golden));
        // Every line is also a report message on the output's channel (an empty line an empty
        // text; an HTML text line carries its own line break and empty line).
        std::vector<std::string> sent;
        for (const std::string &text : channel(o.channel))
            for (const std::string &line : lines(QByteArray::fromStdString(text.empty() ? "\n" : text + "\n")))
                sent.push_back(line);
        std::vector<std::string> inFile = lines(content);
        if (o.channel == 128) {
            inFile.erase(std::remove(inFile.begin(), inFile.end(), std::string()), inFile.end());
            sent.erase(std::remove(sent.begin(), sent.end(), std::string()), sent.end());
        }
        EXPECT_EQ(sent, inFile);
    }
    EXPECT_EQ(read("out.drc2"), golden("fixture.drc2"));
    std::vector<std::string> drc2 = channel(16), pins = channel(64);
    EXPECT_EQ(drc2.size() + pins.size(), lines(golden("fixture.drc2")).size());
    EXPECT_EQ(pins.size(), 6u);
    for (const Message &m : messages)
        EXPECT_TRUE(m.kind == 2 && m.level == 2 && m.number == 0) << m.text;

    QStringList files, boards;
    diag.getImsgFileNames(files, boards);
    EXPECT_EQ(files, QStringList{path("out__MAIN.imsg")});
    EXPECT_EQ(boards, QStringList{QStringLiteral("MAIN")});
    ASSERT_TRUE(diag.doDiagnosis(&reporter));
    diag.getImsgFileNames(files, boards);
    EXPECT_EQ(files.size(), 2);
}

TEST_F(Brennik, ReportFormsAndOutputs)
{
    // A board with a Latin-1 name, a net x<y, the default and ";" separators.
    write("latin.xref", "BOARD|B\xf6|Main board\nPIN|B\xf6|RXP|U2_20|B1|BScan Rep In|U2|input|Boundary Scan\n"
                        "PIN|B\xf6|RXP|U2_30||BScan Rep In|U2|input|Boundary Scan\n"
                        "DOT6|D1|TXP|TXN|||RXP|RXN||2|D\n");
    // Only RXP has pins on that board: the error file fails it alone.
    errFile("rxp.err", {"VECTOR   1    TAP1  U2         20"});
    BrennikInterface diag;
    setUp(diag, QStringLiteral("rxp.err"));
    diag.setXRefFileName(path("latin.xref"));
    diag.setDrc2FileName(path("out.drc2"));
    diag.setRecordSeparator(QStringLiteral(";"));
    diag.setRecordSeparator(QString());
    ASSERT_TRUE(diag.doDiagnosis(&reporter));
    // Two rows of one net: one record, two pin lines; the pin id stands in for a missing number.
    EXPECT_EQ(read("out.drc2"), QByteArray("DESIGN:    dot6board\nTEST:      dot6\nVERSION:   2\n\n"
                                           "Test;\"dot6\";Start\n"
                                           "Dot6NetSA0;BOARD;\"B\xf6\";NET;\"RXP\"\n"
                                           "PinInfo;BOARD;\"B\xf6\";NET;\"RXP\";IC;\"U2\";PIN;\"B1\"\n"
                                           "PinInfo;BOARD;\"B\xf6\";NET;\"RXP\";IC;\"U2\";PIN;\"U2_30\"\n"
                                           "Test;\"dot6\";Failed\n"));

    // HTML escaping of a net x<y (joined to SERX) and a test that passed.
    variant("board.xref", "board.xref", "CONNECT|MAIN|RXP|MAIN|RXP_T\n",
            "CONNECT|MAIN|RXP|MAIN|RXP_T\nCONNECT|MAIN|SERX|MAIN|x<y\nPIN|MAIN|x<y|TP2_1|1|Passive|TP2||Test point\n");
    BrennikInterface html;
    setUp(html);
    html.setHtmlFileName(path("out.html"));
    errFile("case.err", {"VECTOR   3    TAP1  U2         22"});
    html.setErrFileName(path("case.err"));
    ASSERT_TRUE(html.doDiagnosis(&reporter));
    EXPECT_TRUE(read("out.html").contains("MAIN&nbsp;&nbsp;&nbsp;x&lt;y&nbsp;&nbsp;&nbsp;TP2")) << read("out.html").constData();
    html.setErrFileName(path("passed.err"));
    html.setDiaFileName(path("passed.dia"));
    html.setDrc2FileName(path("passed.drc2"));
    ASSERT_TRUE(html.doDiagnosis(&reporter));
    EXPECT_EQ(read("passed.dia"), QByteArray("No defects - test passed\n"));
    EXPECT_TRUE(read("out.html").contains("<font face=\"Courier New\" size=\"2\">\nNo&nbsp;defects&nbsp;-&nbsp;test&nbsp;passed<br>\n\n</font>\n"));
    EXPECT_TRUE(read("passed.drc2").endsWith("Test \"dot6\" Passed\n"));
}

// A report that cannot be opened, or written whole (a full disk), fails the diagnosis and leaves
// the earlier report of every name as it was.
TEST_F(Brennik, UnopenableReportAndVerbosity)
{
    ASSERT_TRUE(QDir().mkpath(path("folder.html")));
    write("out.dia", "earlier dia\n");
    write("out.drc2", "earlier drc2\n");
    BrennikInterface diag;
    setUp(diag);
    diag.setDiaFileName(path("out.dia"));
    diag.setHtmlFileName(path("folder.html"));
    diag.setDrc2FileName(path("out.drc2"));
    EXPECT_FALSE(diag.doDiagnosis(&reporter));
    EXPECT_EQ(errors(), std::vector<std::string>{"Cannot open HTML file '" + spath("folder.html") + "'"});
    EXPECT_EQ(read("out.dia"), "earlier dia\n");
    EXPECT_EQ(read("out.drc2"), "earlier drc2\n");

    diag.setHtmlFileName(path("out.html"));
    messages.clear();
    {
        const qvp::FileSizeLimit limit(16);
        ASSERT_TRUE(limit.set());
        EXPECT_FALSE(diag.doDiagnosis(&reporter));
    }
    EXPECT_EQ(errors(), (std::vector<std::string>{"Cannot write DIA file '" + spath("out.dia") + "'",
                                                  "Cannot write HTML file '" + spath("out.html") + "'",
                                                  "Cannot write DRC2 file '" + spath("out.drc2") + "'"}));
    EXPECT_FALSE(exists("out.html"));
    EXPECT_EQ(read("out.dia"), "earlier dia\n");
    EXPECT_EQ(read("out.drc2"), "earlier drc2\n");
    for (const QString &name : QDir(path(".")).entryList(QDir::Hidden | QDir::Files))
        EXPECT_FALSE(name.startsWith(QLatin1String(".out."))) << name.toStdString();
    diag.setHtmlFileName(path("folder.html"));
    messages.clear();

    // Verbosity 1 lets the errors through, not the report lines.
    context.verbosity = 1;
    messages.clear();
    diag.setHtmlFileName(path("folder.html"));
    EXPECT_FALSE(diag.doDiagnosis(&reporter));
    EXPECT_EQ(messages.size(), 1u);
    QDir(path("folder.html")).removeRecursively();
    messages.clear();
    EXPECT_TRUE(diag.doDiagnosis(&reporter));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(read("out.dia"), golden("fixture.dia"));

    // A direct function receives the messages instead of the callback.
    static std::vector<std::string> direct;
    direct.clear();
    reporter.direct = [](void *user, const EngineMessage *m) {
        EXPECT_EQ(user, static_cast<void *>(nullptr));
        direct.push_back(m->text);
    };
    holder.context = nullptr; // without a context the verbosity is 0: nothing passes
    diag.setXRefFileName(path("absent.xref"));
    EXPECT_FALSE(diag.doDiagnosis(&reporter));
    EXPECT_TRUE(direct.empty());
    holder.context = &context;
    context.messageUserData = nullptr;
    EXPECT_FALSE(diag.doDiagnosis(&reporter));
    EXPECT_EQ(direct, std::vector<std::string>{"Cannot open file '" + spath("absent.xref") + "'"});
}

// A report that a full disk cuts never takes its name and fails the diagnosis, naming the file; the
// reports that fit are whole, and an earlier report of that name stays as it was.
TEST_F(Brennik, ReportsCutByAFullDiskNeverTakeTheirNames)
{
    BrennikInterface diag;
    setUp(diag);
    diag.setDiaFileName(path("out.dia"));
    diag.setHtmlFileName(path("out.html"));
    diag.setDrc2FileName(path("out.drc2"));
    BrennikInterface imsg;
    setUp(imsg);
    std::vector<std::string> said;
    {
        // The DRC2 and IMSG reports of the fixture fit, the DIA and HTML reports do not.
        const qvp::FileSizeLimit limit(600);
        ASSERT_TRUE(limit.set());
        EXPECT_FALSE(diag.doDiagnosis(&reporter));
        said = errors();
        imsg.setImsgFileName(path("out.imsg"));
        messages.clear();
        EXPECT_TRUE(imsg.doDiagnosis(&reporter));
        EXPECT_TRUE(errors().empty());
    }
    EXPECT_EQ(said, (std::vector<std::string>{"Cannot write DIA file '" + spath("out.dia") + "'",
                                              "Cannot write HTML file '" + spath("out.html") + "'"}));
    EXPECT_FALSE(exists("out.dia"));
    EXPECT_FALSE(exists("out.html"));
    EXPECT_EQ(read("out.drc2"), golden("fixture.drc2"));
    EXPECT_EQ(read("out.imsg"), golden("fixture.imsg"));
    {
        const qvp::FileSizeLimit limit(300);
        ASSERT_TRUE(limit.set());
        messages.clear();
        EXPECT_FALSE(imsg.doDiagnosis(&reporter));
    }
    EXPECT_EQ(errors(), std::vector<std::string>{"Cannot write IMSG file '" + spath("out.imsg") + "'"});
    EXPECT_EQ(read("out.imsg"), golden("fixture.imsg"));
}

TEST_F(Brennik, ImsgFilesPerBoard)
{
    write("boards.xref", "BOARD|A.B|first\nBOARD|a_b|second\n"
                         "PIN|A.B|RXP|U2_20|B1|BScan Rep In|U2|input|Boundary Scan\n"
                         "PIN|a_b|SERX|U2_22|B3|BScan Rep In|U2|input|Boundary Scan\n"
                         "DOT6|D1|TXP|TXN|||RXP|RXN||2|D\nDOT6|S1|SETX||||SERX|||2|S\n");
    // The nets with pins on these boards fail.
    errFile("pairs.err", {"VECTOR   1    TAP1  U2         20", "VECTOR   3    TAP1  U2         22"});
    BrennikInterface diag;
    setUp(diag, QStringLiteral("pairs.err"));
    diag.setXRefFileName(path("boards.xref"));
    diag.setImsgFileName(path("m*.imsg"));
    ASSERT_TRUE(diag.doDiagnosis(&reporter));
    QStringList files, boards;
    diag.getImsgFileNames(files, boards);
    EXPECT_EQ(files, (QStringList{path("m_A_B.imsg"), path("m_a_b_1.imsg")}));
    EXPECT_EQ(boards, (QStringList{QStringLiteral("A.B"), QStringLiteral("a_b")}));
    const auto nets = [this](const char *file) {
        std::vector<std::string> out;
        for (const std::string &line : lines(read(file)))
            if (line.rfind("NET ,", 0) == 0)
                out.push_back(line.substr(10, line.find('"', 11) - 9));
        return out;
    };
    EXPECT_EQ(nets("m_A_B.imsg"), std::vector<std::string>{"\"RXP\""});
    EXPECT_EQ(nets("m_a_b_1.imsg"), std::vector<std::string>{"\"SERX\""});

    // Without "*" each of two boards gets its own file; one board keeps the pattern.
    diag.setImsgFileName(path("plain.imsg"));
    ASSERT_TRUE(diag.doDiagnosis(&reporter));
    diag.getImsgFileNames(files, boards);
    EXPECT_EQ(files.mid(2), (QStringList{path("plain_A_B.imsg"), path("plain_a_b_1.imsg")}));
    EXPECT_EQ(nets("plain_A_B.imsg"), std::vector<std::string>{"\"RXP\""});
    BrennikInterface single;
    setUp(single);
    single.setImsgFileName(path("one"));
    ASSERT_TRUE(single.doDiagnosis(&reporter));
    single.getImsgFileNames(files, boards);
    EXPECT_EQ(files, QStringList{path("one")});
    EXPECT_TRUE(exists("one"));
}

TEST_F(Brennik, TestDiagnosisEntry)
{
    const std::string dia = spath("entry.dia"), html = spath("entry.html");
    // The three required names, in order.
    const struct {
        const char *BrennikDiagInfo::*field;
        const char *error;
    } required[] = {{&BrennikDiagInfo::senthikFile, "No SENTHIK file specified"},
                    {&BrennikDiagInfo::errFile, "No ERR file specified"},
                    {&BrennikDiagInfo::xrefFile, "No XREF file specified"}};
    for (const auto &r : required) {
        BrennikDiagInfo copy = info;
        copy.*r.field = "";
        messages.clear();
        EXPECT_EQ(Bsd2_TestDiagnosis(&context, &copy), 1);
        EXPECT_EQ(errors(), std::vector<std::string>{r.error});
        copy.senthikFile = copy.errFile = copy.xrefFile = nullptr;
        messages.clear();
        EXPECT_EQ(Bsd2_TestDiagnosis(&context, &copy), 1);
        EXPECT_EQ(errors(), std::vector<std::string>{"No SENTHIK file specified"});
    }

    info.diaFile = dia.c_str();
    info.htmlFile = html.c_str();
    info.outputMask = 2;
    messages.clear();
    EXPECT_EQ(Bsd2_TestDiagnosis(&context, &info), 1);
    EXPECT_EQ(errors(), std::vector<std::string>{"Sevrolt does not support DRC record format"});
    EXPECT_FALSE(exists("entry.dia"));

    // Mask 3: the DIA report only; the HTML name is not read without bit 64.
    info.outputMask = 3;
    EXPECT_EQ(Bsd2_TestDiagnosis(&context, &info), 0);
    EXPECT_EQ(read("entry.dia"), golden("fixture.dia"));
    EXPECT_FALSE(exists("entry.html"));
    info.outputMask = 64;
    EXPECT_EQ(Bsd2_TestDiagnosis(&context, &info), 0);
    EXPECT_EQ(read("entry.html"), golden("fixture.html"));

    // Bit 1 without a DIA name: the lines go out on channel 0, no file is written.
    QFile::remove(path("entry.dia"));
    info.diaFile = nullptr;
    info.outputMask = 1;
    messages.clear();
    EXPECT_EQ(Bsd2_TestDiagnosis(&context, &info), 0);
    EXPECT_FALSE(exists("entry.dia"));
    std::vector<std::string> sent = channel(0);
    for (std::string &line : sent)
        if (line.empty())
            line = "";
    EXPECT_EQ(sent, lines(golden("fixture.dia")));

    // The separator and the maximum come from the record.
    const std::string drc2 = spath("entry.drc2");
    info.drc2File = drc2.c_str();
    info.outputMask = 16;
    info.separator = ";";
    EXPECT_EQ(Bsd2_TestDiagnosis(&context, &info), 0);
    EXPECT_TRUE(read("entry.drc2").contains("Dot6NetSA0;BOARD;\"MAIN\";NET;\"RXP\"\n"));
    EXPECT_FALSE(read("entry.drc2").contains("PinInfo"));
    info.maxErrors = 2;
    messages.clear();
    EXPECT_EQ(Bsd2_TestDiagnosis(&context, &info), 1);
    EXPECT_EQ(errors(), std::vector<std::string>{"No diagnosis: 3 errors in test exceeds maximum 2"});
}

TEST_F(Brennik, ErrorInformation)
{
    // The counts of the error file, added; kind 14; the context idle again.
    write("counts.err", "! FLAGS \nTEST    INTER_DOT6    \nERRORS 4\nVECTOR   1    TAP1  U2         20\n"
                        "VECTOR   2    TAP1  U2         20\nVECTOR   2    PAR   P1      1\nCAPTURE  TAP1 3\nEND_ERRORS\n");
    unsigned int errorsFound = 99, kind = 99;
    context.busy = 7;
    context.result = 7;
    EXPECT_EQ(Bsd2_GetErrInfo(&context, spath("counts.err").c_str(), &errorsFound, &kind), 0);
    EXPECT_EQ(errorsFound, 4u);
    EXPECT_EQ(kind, 14u);
    EXPECT_EQ(context.busy, 0);
    EXPECT_EQ(context.result, 0);

    const struct {
        const char *name;
        std::string error;
    } failures[] = {{nullptr, "No ERR file specified"},
                    {"", "No ERR file specified"},
                    {"absent.err", "Cannot open ERR file '" + spath("absent.err") + "'"},
                    // A decode that failed midway leaves the file without END_ERRORS.
                    {"cut.err", "ERR file '" + spath("cut.err") + "' has no END_ERRORS line"}};
    write("cut.err", "! FLAGS \nTEST    INTER_DOT6    \nERRORS 0                        \n");
    for (const auto &f : failures) {
        errorsFound = kind = 99;
        messages.clear();
        context.busy = 7;
        const std::string name = f.name && *f.name ? spath(f.name) : std::string(f.name ? f.name : "");
        EXPECT_EQ(Bsd2_GetErrInfo(&context, f.name ? name.c_str() : nullptr, &errorsFound, &kind), 1);
        EXPECT_EQ(errors(), std::vector<std::string>{f.error});
        EXPECT_EQ(errorsFound, 99u);
        EXPECT_EQ(kind, 99u);
        EXPECT_EQ(context.busy, 0);
    }

    // The object answers only with a cross-reference name; a null kind pointer is skipped.
    BrennikInterface diag;
    diag.setErrFileName(path("counts.err"));
    int objectKind = 0, objectErrors = 0;
    EXPECT_FALSE(diag.getErrInfo(&reporter, &objectKind, &objectErrors));
    diag.setXRefFileName(path("board.xref"));
    EXPECT_TRUE(diag.getErrInfo(&reporter, &objectKind, &objectErrors));
    EXPECT_EQ(objectKind, 14);
    EXPECT_EQ(objectErrors, 2);
    EXPECT_TRUE(diag.getErrInfo(&reporter, nullptr, &objectErrors));
    diag.setErrFileName(path("absent.err"));
    EXPECT_FALSE(diag.getErrInfo(&reporter, &objectKind, &objectErrors));
}

// File names as the caller spells them: the C entry takes the bytes it is given, the object the
// text it is given, and either opens every input and writes every report under exactly that name,
// whatever blanks and non-ASCII letters the folder and the report names hold; a name that cannot
// be opened fails the run with that name.
TEST_F(Brennik, FolderAndReportNamesAsTheCallerSpellsThem)
{
    const QString fixtures[] = {QStringLiteral("dot6.senthik"), QStringLiteral("board.xref"),
                                QStringLiteral("rxp_stuck0.err")};
    // The four reports of a run into `folder` under `stem` (DIA, HTML, DRC2 and the board's IMSG
    // file), through the C entry or the object; their contents in that order.
    auto runInto = [&](const QString &folder, const QString &stem, bool cEntry, bool &ran) {
        const QString at = path(folder) + QLatin1Char('/');
        const QString dia = at + stem + QStringLiteral(".dia"), html = at + stem + QStringLiteral(".html"),
                      drc2 = at + stem + QStringLiteral(".drc2"), imsg = at + stem + QStringLiteral("*.imsg");
        messages.clear();
        if (cEntry) {
            const QByteArray names[] = {QFile::encodeName(at + fixtures[0]), QFile::encodeName(at + fixtures[2]),
                                        QFile::encodeName(at + fixtures[1]), QFile::encodeName(dia),
                                        QFile::encodeName(html), QFile::encodeName(drc2), QFile::encodeName(imsg)};
            BrennikDiagInfo record{};
            record.senthikFile = names[0].constData();
            record.errFile = names[1].constData();
            record.xrefFile = names[2].constData();
            record.diaFile = names[3].constData();
            record.htmlFile = names[4].constData();
            record.drc2File = names[5].constData();
            record.imsgPattern = names[6].constData();
            record.maxErrors = -1;
            record.outputMask = BrennikOutput_Dia | BrennikOutput_Html | BrennikOutput_Drc2Pins | BrennikOutput_Imsg;
            ran = Bsd2_TestDiagnosis(&context, &record) == 0;
        } else {
            BrennikInterface diag;
            diag.setSenthikFileName(at + fixtures[0]);
            diag.setErrFileName(at + fixtures[2]);
            diag.setXRefFileName(at + fixtures[1]);
            diag.setDiaFileName(dia);
            diag.setHtmlFileName(html);
            diag.setDrc2FileName(drc2);
            diag.setImsgFileName(imsg);
            ran = diag.doDiagnosis(&reporter);
            QStringList files, boards;
            diag.getImsgFileNames(files, boards);
            EXPECT_EQ(files, QStringList{at + stem + QStringLiteral("_MAIN.imsg")});
        }
        std::vector<QByteArray> reports;
        for (const QString &name : {dia, html, drc2, at + stem + QStringLiteral("_MAIN.imsg")}) {
            QFile file(name);
            reports.push_back(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>"));
        }
        // Nothing else in the folder: no report under a name spelled another way.
        const QStringList expected{fixtures[0], fixtures[1], fixtures[2], stem + QStringLiteral(".dia"),
                                   stem + QStringLiteral(".html"), stem + QStringLiteral(".drc2"),
                                   stem + QStringLiteral("_MAIN.imsg")};
        QStringList found = QDir(at).entryList(QDir::Files | QDir::Hidden);
        QStringList sorted = expected;
        found.sort();
        sorted.sort();
        EXPECT_EQ(found, sorted);
        return reports;
    };
    auto folderWithFixtures = [&](const QString &folder) {
        ASSERT_TRUE(QDir(dir.path()).mkpath(folder));
        for (const QString &name : fixtures)
            if (!QFile::exists(path(folder + QLatin1Char('/') + name))) {
                ASSERT_TRUE(QFile::copy(kFixtures + name, path(folder + QLatin1Char('/') + name)));
            }
    };
    folderWithFixtures(QStringLiteral("plain"));
    bool ran = false;
    const std::vector<QByteArray> plain = runInto(QStringLiteral("plain"), QStringLiteral("report"), false, ran);
    ASSERT_TRUE(ran) << ::testing::PrintToString(errors());
    ASSERT_EQ(plain.front(), golden("fixture.dia"));

    const struct {
        const char *folder, *stem;
    } cases[] = {
        {"plain", "Prüfbericht"},
        {"mit Blanks", "report"},
        {"Prüfung", "report"},
        {"Prüfung", "Prüfbericht"},
        {"André ø", "rapport é ø"},
        {"Søren/Prüfung é", "Prüf bericht"},
    };
    for (const bool cEntry : {true, false})
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(cEntry ? "C entry: " : "object: ") + c.folder + " / " + c.stem);
            const QString folder = QString::fromUtf8(c.folder);
            folderWithFixtures(folder);
            for (const QString &name : QDir(path(folder)).entryList(QDir::Files))
                if (!name.endsWith(QLatin1String(".senthik")) && !name.endsWith(QLatin1String(".xref"))
                    && !name.endsWith(QLatin1String(".err")))
                    QFile::remove(path(folder + QLatin1Char('/') + name));
            const std::vector<QByteArray> reports = runInto(folder, QString::fromUtf8(c.stem), cEntry, ran);
            EXPECT_TRUE(ran) << ::testing::PrintToString(errors());
            EXPECT_EQ(reports, plain);
        }

    // A name that cannot be opened fails the run with that name, as the caller spelled it.
    const QString missingFolder = path(QStringLiteral("Prüfung/nicht da é"));
    const struct {
        const char *name;
        void (*unopenable)(BrennikDiagInfo &, BrennikInterface &, const QByteArray &, const QString &);
        const char *message;
    } failures[] = {
        {"cross-reference",
         [](BrennikDiagInfo &r, BrennikInterface &d, const QByteArray &b, const QString &q) {
             r.xrefFile = b.constData();
             d.setXRefFileName(q);
         },
         "Cannot open file '%1'"},
        {"error file",
         [](BrennikDiagInfo &r, BrennikInterface &d, const QByteArray &b, const QString &q) {
             r.errFile = b.constData();
             d.setErrFileName(q);
         },
         "Cannot open ERR file '%1'"},
        {"DIA report",
         [](BrennikDiagInfo &r, BrennikInterface &d, const QByteArray &b, const QString &q) {
             r.diaFile = b.constData();
             r.outputMask = BrennikOutput_Dia;
             d.setDiaFileName(q);
         },
         "Cannot open DIA file '%1'"},
    };
    for (const bool cEntry : {true, false})
        for (const auto &f : failures) {
            SCOPED_TRACE(std::string(cEntry ? "C entry: " : "object: ") + f.name);
            const QString name = missingFolder + QStringLiteral("/Prüf ø.x");
            const QByteArray bytes = QFile::encodeName(name);
            BrennikDiagInfo record = info;
            const std::string at = spath(QStringLiteral("Prüfung"));
            BrennikInterface diag;
            setUp(diag);
            f.unopenable(record, diag, bytes, name);
            messages.clear();
            if (cEntry) {
                EXPECT_EQ(Bsd2_TestDiagnosis(&context, &record), 1);
            } else {
                EXPECT_FALSE(diag.doDiagnosis(&reporter));
            }
            const std::string expected = QString::fromLatin1(f.message).arg(name).toStdString();
            const std::vector<std::string> texts = errors();
            EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << ::testing::PrintToString(texts);
        }
}
