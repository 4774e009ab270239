// The rules inside a diagnosis: the classification table and its scoring, the pins each defect
// code lists through the cross-reference stand-in, the net text of a fault, board file names.
#include "../src/brennikinternal.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace brennik;

namespace {

struct Entry {
    int list, instructionClass, code;
    const char *patterns; // separated by blanks
};

// The classification table entry by entry, every pattern written out.
const Entry kListing[] = {
    // list 0
    {0, 1, 0, "11X0X0XX 11X1X0XX"},
    {0, 1, 1, "00X0X1XX 00X1X1XX"},
    {0, 1, 2, "10X0X0XX 10X1X0XX"},
    {0, 1, 3, "01X0X1XX 01X1X1XX"},
    {0, 1, 4, "00X1X1XX 11X0X0XX"},
    {0, 2, 5, "0XX1X1XX 1XX0X0XX"},
    // list 1
    {1, 1, 6, "00X1X0XX 11X0X1XX"},
    {1, 1, 7, "00X0X1XX 11X1X0XX"},
    {1, 1, 8, "00X0X1XX 11X0X1XX"},
    {1, 1, 9, "10X0X0XX 10X1X1XX"},
    {1, 1, 10, "01X0X0XX 01X1X1XX"},
    {1, 2, 11, "0XX1X1XX 1XX0X0XX"},
    // list 2
    {2, 1, 12, "1100000X 1100100X 1101000X 1101100X"},
    {2, 1, 13, "0010011X 0010111X 0011011X 0011111X"},
    {2, 1, 14, "0010000X 0010100X 0011000X 0011100X"},
    {2, 1, 15, "1100011X 1100111X 1101011X 1101111X"},
    {2, 1, 16, "1100000X 1100100X 1101000X 1101100X 0010000X 0010100X 0011000X 0011100X"},
    {2, 1, 17, "0010011X 0010111X 0011011X 0011111X 1100011X 1100111X 1101011X 1101111X"},
    {2, 1, 18, "1000000X 1000100X 1001000X 1001100X"},
    {2, 1, 19, "0110011X 0110111X 0111011X 0111111X"},
    {2, 1, 20, "0000000X 0000100X 0001000X 0001100X"},
    {2, 1, 21, "1110011X 1110111X 1111011X 1111111X"},
    {2, 1, 22, "1000000X 1000100X 1001000X 1001100X 0000000X 0000100X 0001000X 0001100X"},
    {2, 1, 23, "0110011X 0110111X 0111011X 0111111X 1110011X 1110111X 1111011X 1111111X"},
    {2, 1, 24, "1100000X 1100100X 1101000X 1101100X 0010011X 0010111X 0011011X 0011111X"},
    {2, 1, 25, "0010000X 0010100X 0011000X 0011100X 1100011X 1100111X 1101011X 1101111X"},
    {2, 1, 26, "0011011X 0011111X 1100000X 1100100X"},
    {2, 1, 27, "0010000X 0011000X 1100111X 1101111X"},
    {2, 1, 28, "0010000X 0011010X 0011111X 1100000X 1100101X 1101111X"},
    {2, 1, 29, "0010010X 0010110X 0011010X 0011110X 1100001X 1100101X 1101001X 1101101X"},
    {2, 2, 30, "0XX1011X 0XX1111X 1XX0000X 1XX0100X"},
    {2, 2, 31, "0XX0000X 0XX1000X 1XX0111X 1XX1111X"},
    {2, 2, 32, "0XX0000X 0XX1010X 0XX1111X 1XX0000X 1XX0101X 1XX1111X"},
    {2, 2, 33, "0010010X 0010110X 0011010X 0011110X 1100001X 1100101X 1101001X 1101101X"},
    {2, 2, 34, "00100011 00101011 00110011 00111011"},
    {2, 2, 34, "11000100 11001100 11010100 11011100"},
    // list 3
    {3, 1, 35, "0010100X 0011000X 0011100X 1100011X 1100111X 1101011X"},
    {3, 1, 36, "0010011X 0010111X 0011011X 1100100X 1101000X 1101100X"},
    {3, 1, 37, "0010001X 0011001X 0011101X 1100010X 1100110X 1101110X"},
    {3, 1, 38, "0011000X 0011101X 1101000X 1101101X"},
    {3, 1, 39, "0010010X 0010111X 1100010X 1100111X"},
    {3, 1, 40, "0010100X 0011110X 1100100X 1101110X"},
    {3, 1, 41, "0010001X 0011011X 1100001X 1101011X"},
    {3, 1, 42, "0010100X 0011000X 0011100X 1100100X 1101000X 1101100X"},
    {3, 1, 43, "0010011X 0010111X 0011011X 1100011X 1100111X 1101011X"},
    {3, 2, 44, "1100000X 1100100X 1101000X 1101100X 0010011X 0010111X 0011011X 0011111X"},
    {3, 2, 45, "0010000X 0010100X 0011000X 0011100X 1100011X 1100111X 1101011X 1101111X"},
    {3, 2, 46, "0011011X 0011111X 1100000X 1100100X"},
    {3, 2, 47, "0010000X 0011000X 1100111X 1101111X"},
    {3, 2, 48, "0010000X 0011010X 0011111X 1100000X 1100101X 1101111X"},
    {3, 2, 49, "0010010X 0010110X 0011010X 0011110X 1100001X 1100101X 1101001X 1101101X"},
    {3, 2, 50, "00100011 00101011 00110011 00111011"},
    {3, 2, 50, "11000100 11001100 11010100 11011100"},
    // list 4
    {4, 1, 51, "0011000X 0011101X 1100010X 1100111X"},
    {4, 1, 52, "0010001X 0011011X 1100100X 1101110X"},
    {4, 1, 53, "0011000X 0011101X 1101000X 1101101X"},
    {4, 1, 54, "0010010X 0010111X 1100010X 1100111X"},
    {4, 1, 55, "0010100X 0011110X 1100100X 1101110X"},
    {4, 1, 56, "0010001X 0011011X 1100001X 1101011X"},
    {4, 1, 57, "0010100X 0011000X 0011100X 1100000X 1100100X 1101000X"},
    {4, 1, 58, "0010011X 0010111X 0011011X 1100011X 1100111X 1101011X"},
    {4, 2, 59, "0011011X 0011111X 1100000X 1100100X"},
    {4, 2, 60, "0010000X 0011000X 1100111X 1101111X"},
    {4, 2, 61, "0010000X 0011010X 0011111X 1100000X 1100101X 1101111X"},
    {4, 2, 62, "0010010X 0010110X 0011010X 0011110X 1100001X 1100101X 1101001X 1101101X"},
    {4, 2, 63, "00100011 00101011 00110011 00111011"},
    {4, 2, 63, "11000100 11001100 11010100 11011100"},
};

std::string joined(const std::vector<std::string> &patterns)
{
    std::string text;
    for (const std::string &p : patterns)
        text += (text.empty() ? "" : " ") + p;
    return text;
}

} // namespace

TEST(DefectTable, EqualsTheListing)
{
    std::vector<Entry> built;
    std::vector<std::string> texts;
    for (int list = 0; list < 5; ++list)
        for (const ErrorDescription &d : classificationList(list))
            texts.push_back(std::to_string(list) + " " + std::to_string(d.instructionClass) + " " +
                            std::to_string(d.code) + " " + joined(d.patterns));
    std::vector<std::string> expected;
    for (const Entry &e : kListing)
        expected.push_back(std::to_string(e.list) + " " + std::to_string(e.instructionClass) + " " +
                           std::to_string(e.code) + " " + e.patterns);
    EXPECT_EQ(texts, expected);
    const size_t sizes[] = {6, 6, 24, 17, 14};
    for (int list = 0; list < 5; ++list)
        EXPECT_EQ(classificationList(list).size(), sizes[list]);
    EXPECT_TRUE(classificationList(5).empty());
}

TEST(DefectTable, Scoring)
{
    // The receiver legs' value positions, failed.
    constexpr unsigned kP = 1u << 5, kN = 1u << 6;
    // Every position valued: the failing vectors in the table's own notation.
    const struct {
        const char *name;
        int list;
        std::vector<FailingVector> vectors;
        int code;
    } cases[] = {
        // Every list-0 entry has two patterns: a candidate holds more than one failing vector.
        {"one vector", 0, {{1, "11X0X0XX"}}, 65},
        {"two vectors", 0, {{1, "11X0X0XX"}, {1, "11X0X0XX"}}, 0},
        // 'X' in a value matches every pattern character, 'Z' only an 'X'.
        {"value X", 0, {{1, "1X00X0XX"}, {1, "1X00X0XX"}}, 0},
        {"value Z", 0, {{1, "1Z00X0XX"}, {1, "1Z00X0XX"}}, 65},
        // Only entries of the vector's instruction class count.
        {"class 2", 0, {{2, "0XX1X1XX"}, {2, "0XX1X1XX"}}, 5},
        {"class 1", 0, {{1, "0XX1X1XX"}, {1, "0XX1X1XX"}}, 1},
        {"class 0", 0, {{0, "0XX1X1XX"}, {0, "0XX1X1XX"}}, 65},
        // The candidate that holds the most failing vectors wins (28 holds all four, 14 and 27
        // three), among equals the first in list order (14 before 27; 28's three are not more
        // than half of its six patterns). The DC pair's receivers were to follow their senders
        // (P 0, N 1): N failed, and in the last vector P too.
        {"more patterns", 2,
         {{1, "0010000X", kN}, {1, "0010000X", kN}, {1, "0010000X", kN}, {1, "0011010X", kP | kN}}, 28},
        {"list order", 2, {{1, "0010000X", kN}, {1, "0010000X", kN}, {1, "0010000X", kN}}, 14},
        // A pair's defect names only legs that failed: with N failed alone, 28 (both paths open)
        // holds three of four vectors but is no candidate; P failed alone names no N defect.
        {"failed legs", 2, {{1, "0010000X", kN}, {1, "0010000X", kN}, {1, "0010000X", kN}, {1, "0011010X", kN}}, 14},
        {"P failed alone", 2, {{1, "0010000X", kP}, {1, "0010000X", kP}, {1, "0010000X", kP}}, 65},
        {"no vectors", 3, {}, 65},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(classify(c.list, 0u, c.vectors), c.code);
    }
}

// A differential AC pair as a vendor part describes it: one driving cell on P (net 2 has no
// column, its position takes the complement of P), the identifier leaves nets 3 and 4 empty, the
// receiver legs are biased P high and N low. Each fault's failing vectors are of a few kinds
// (EXTEST, pulsed with P driven 0, pulsed with P driven 1); whatever the mix of configurations
// and the number of vectors, the net gets the same defect. An EXTEST-only test cannot tell one
// stuck receiver leg from both, but never names a sender-side defect for it.
TEST(DefectTable, AcPairDefectDoesNotDependOnTheConfigurations)
{
    constexpr unsigned kNets3And4Empty = (1u << 3) | (1u << 4) | (1u << 7);
    // Value (positions 3 and 4 without a value) and failed positions of one vector.
    struct Kind {
        const char *value;
        unsigned failed;
    };
    const Kind extestP0{"001XX00X", 1u << 5};        // EXTEST, P driven 0, P read 0 (bias 1)
    const Kind extestP1{"110XX00X", 1u << 5};        // EXTEST, P driven 1, P read 0
    const Kind extestN0{"001XX11X", 1u << 6};        // EXTEST, N read 1 (bias 0), P driven 0
    const Kind extestN1{"110XX11X", 1u << 6};        // ... P driven 1
    const Kind extestBoth0{"001XX01X", (1u << 5) | (1u << 6)}; // both legs follow the drive
    const Kind pulseP0N{"001XX00X", 1u << 6};        // pulsed, P driven 0: N read 0 (expected 1)
    const Kind pulseP0P{"001XX11X", 1u << 5};        // pulsed, P driven 0: P read 1 (expected 0)
    const Kind pulseP1P{"110XX00X", 1u << 5};        // pulsed, P driven 1: P read 0
    const Kind pulseP1N{"110XX11X", 1u << 6};        // pulsed, P driven 1: N read 1
    const struct {
        const char *fault;
        // Failing vectors of each kind per EXTEST configuration of four vectors (two of each
        // drive) and per pulsed configuration of four.
        std::vector<Kind> extest, pulsed;
        int code;
        int extestAlone = 0; // the code of a test of EXTEST alone (two configurations' worth)
    } faults[] = {
        {"RX P stuck at 0", {extestP0, extestP1}, {pulseP1P}, 38, 38},
        {"RX N stuck at 1", {extestN0, extestN1}, {pulseP1N}, 41, 41},
        {"both RX legs open (float high)", {extestN0, extestN1}, {pulseP0P, pulseP1N}, 43, 41},
        {"RX legs shorted", {extestP0, extestP1}, {pulseP0N, pulseP1P}, 42, 38},
        {"TX P open", {}, {pulseP0P}, 44},
        {"TX N open", {}, {pulseP0N}, 45},
        {"P capacitor bridged", {extestP0}, {}, 35, 35},
        {"N capacitor bridged", {extestN0}, {}, 36, 36},
        {"both capacitors bridged", {extestBoth0}, {}, 37, 37},
        // A receiver leg shorted to a net driven against its own sender (the other pair's sender
        // leg, a DC pair's leg, a single-ended net): it reads that net wherever it is, and only it
        // fails. The capacitor-bridge entries hold the same values with the other leg failing.
        // EXTEST alone fails half its vectors: too few for a defect, named after the failing leg.
        {"RX P shorted to a net driven against TX P", {extestP1}, {pulseP0P, pulseP1P}, 38, 65},
        {"RX N shorted to a net driven against TX N", {extestN1}, {pulseP0N, pulseP1N}, 41, 65},
    };
    for (const auto &f : faults) {
        SCOPED_TRACE(f.fault);
        for (int pulsedConfigs : {1, 2}) // EXTEST + PULSE (or TRAIN), EXTEST + PULSE + TRAIN
            for (int perKind : {2, 4}) {  // four and eight vectors a configuration
                std::vector<FailingVector> vectors;
                for (int n = 0; n < perKind; ++n) {
                    for (const Kind &k : f.extest)
                        vectors.push_back({1, k.value, k.failed});
                    for (int c = 0; c < pulsedConfigs; ++c)
                        for (const Kind &k : f.pulsed)
                            vectors.push_back({2, k.value, k.failed});
                }
                EXPECT_EQ(classify(3, kNets3And4Empty, vectors), f.code)
                    << pulsedConfigs << " pulsed configurations, " << 2 * perKind << " vectors each";
            }
        // EXTEST alone: a receiver-side fault stays at the receiver, at the leg that fails (one
        // stuck leg cannot be told from both).
        if (!f.extest.empty()) {
            std::vector<FailingVector> vectors;
            for (int n = 0; n < 2; ++n)
                for (const Kind &k : f.extest)
                    vectors.push_back({1, k.value, k.failed});
            EXPECT_EQ(classify(3, kNets3And4Empty, vectors), f.extestAlone) << "EXTEST alone";
        }
    }
}

// A position without a value compares as nothing: patterns that differ only there are one.
TEST(DefectTable, PositionsWithoutAValueAddNoPatterns)
{
    const unsigned nets3And4 = (1u << 3) | (1u << 4);
    // A DC pair whose P receiver fails once: the four patterns of code 12 are one.
    EXPECT_EQ(classify(2, nets3And4, {{1, "110XX00X", 1u << 5}}), 12);
    // Valued, 'X' matches all four, which is two matches short of a candidate.
    EXPECT_EQ(classify(2, 0u, {{1, "110XX00X"}}), 65);
    // A single-ended net with only its driver and receiver valued: one failing vector is enough.
    EXPECT_EQ(classify(0, 0xDCu, {{1, "11XXX0XX", 1u << 5}}), 0);
}

TEST(DefectTable, NamesAndClasses)
{
    const struct {
        int code;
        const char *name, *className;
    } cases[] = {{0, "Receiver stuck-at 0", "Dot6NetSA0"},   {10, "Sender stuck-at 1", "Dot6NetSA1"},
                 {6, "Path capacitor bridge", "Dot6CapacitorBridged"},
                 {29, "Paths crossed", "Dot6Twist"},          {34, "Unknown Dot6 defect", "Dot6Termination"},
                 {48, "Bridge or both paths open or stuck-at", "Dot6NetOpen"},
                 {64, "Not a Dot6 defect", "Dot6Unknown"},     {65, "Unknown Dot6 defect", "Dot6Unknown"},
                 {ShortBetweenPairs, "Short between pairs", "Dot6NetShort"},   {67, "Unknown Dot6 defect", "Dot6Unknown"},
                 {-1, "Unknown Dot6 defect", "Dot6Unknown"}};
    for (const auto &c : cases) {
        EXPECT_EQ(defectName(c.code).toStdString(), c.name) << c.code;
        EXPECT_STREQ(defectClassName(c.code), c.className) << c.code;
    }
}

namespace {

struct XRefRelease {
    void operator()(QViXRef *x) const { x->destroy(); }
};

// Nets N1, N2, N5 and N6, each with a resistor, a capacitor, a boundary-scan input and a
// boundary-scan output pin (devices R, C, I, O followed by the net's number); E has no pins.
class Faults : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<QViXRef, XRefRelease> xref;

    void SetUp() override
    {
        QByteArray text = "BOARD|B|main\n";
        for (const char *n : {"1", "2", "5", "6"}) {
            const QByteArray net = QByteArray("N") + n;
            text += "PIN|B|" + net + "|r" + n + "|1|Passive|R" + n + "||Resistor\n";
            text += "PIN|B|" + net + "|c" + n + "|1|Passive|C" + n + "||Capacitor\n";
            text += "PIN|B|" + net + "|i" + n + "|1|BScan Rep In|I" + n + "|input|Boundary Scan\n";
            text += "PIN|B|" + net + "|o" + n + "|1|BScan Rep Out|O" + n + "|output|Boundary Scan\n";
        }
        write("board.xref", text);
        xref.reset(createXRef(nullptr));
        ASSERT_TRUE(xref);
        ASSERT_TRUE(xref->open(dir.filePath("board.xref")));
    }

    void write(const char *name, const QByteArray &text)
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // The devices of the rows of the fault for a code over nets N1, N2, N5, N6.
    std::string devices(int code, unsigned failedPositions = 0)
    {
        std::vector<BrennikFault> faults;
        if (!addFault(faults, xref.get(), code, "N1", "N2", "N5", "N6", failedPositions))
            return "<no fault>";
        std::string text;
        for (const BrennikFaultDetail &row : faults.front().rows)
            text += (text.empty() ? "" : " ") + row.texts[ColDevice].toStdString();
        return text;
    }
};

} // namespace

TEST_F(Faults, NetPassesAndFilters)
{
    const struct {
        std::vector<int> codes;
        const char *devices;
    } rules[] = {
        {{0, 1, 7, 8, 38, 39, 53, 54}, "R5 C5 I5 O5"},
        {{2, 3, 9, 10}, "R1 C1 I1 O1"},
        {{4, 5, 11}, "R5 C5 I5 O5 R1 C1 I1 O1"},
        {{6, 35, 51}, "C5 C1"},
        {{12, 13, 26, 46, 59}, "C5 I5 O5"},
        {{14, 15, 27, 47, 60}, "C6 I6 O6"},
        {{16, 17, 28, 34}, "C5 I5 O5 C6 I6 O6"},
        {{18, 19}, "C1 I1 O1"},
        {{20, 21}, "C2 I2 O2"},
        {{22, 23}, "C1 I1 O1 C2 I2 O2"},
        {{24}, "C1 O1"},
        {{25}, "C2 O2"},
        {{29, 32, 33, 48, 49, 61, 62}, "C5 I5 O5 C6 I6 O6 C1 I1 O1 C2 I2 O2"},
        {{30}, "C5 I5 O5 C1 O1"},
        {{31}, "C6 I6 O6 C2 O2"},
        {{36, 52}, "C6 C2"},
        {{37}, "C5 C6 C1 C2"},
        {{40, 41}, "R6 C6 I6 O6 R5 C5 I5 O5"},
        {{42, 43, 50, 57, 58, 63}, "R5 C5 I5 O5 R6 C6 I6 O6"},
        {{44}, "C1"},
        {{45}, "C2"},
        {{55, 56}, "R6 C6 I6 O6"},
        {{64, 65, 99}, "R5 C5 I5 O5 R6 C6 I6 O6 R1 C1 I1 O1 R2 C2 I2 O2"},
    };
    for (const auto &rule : rules)
        for (int code : rule.codes)
            EXPECT_EQ(devices(code), rule.devices) << "code " << code;

    // Where the code names no leg, the nets that failed (value positions 1, 2, 5, 6) come first,
    // in their usual order; a code with passes of its own keeps them.
    const unsigned net6 = 1u << 6, net2 = 1u << 2;
    EXPECT_EQ(devices(65, net6), "R6 C6 I6 O6 R5 C5 I5 O5 R1 C1 I1 O1 R2 C2 I2 O2");
    EXPECT_EQ(devices(99, net6 | net2), "R6 C6 I6 O6 R2 C2 I2 O2 R5 C5 I5 O5 R1 C1 I1 O1");
    EXPECT_EQ(devices(42, net6), "R5 C5 I5 O5 R6 C6 I6 O6");
}

TEST_F(Faults, FaultNetText)
{
    // Filter 8 (boundary-scan outputs) is never asked for by a code; a defect without pins makes
    // no fault.
    std::vector<BrennikFault> faults;
    EXPECT_FALSE(addFault(faults, xref.get(), 0, "N1", "N2", "E", "E"));
    EXPECT_TRUE(faults.empty());

    // Rows on nets A then B; B has a "BScan Rep In" pin and nothing is "BScan Rep InOut".
    write("text.xref", "PIN|B|A|a1|1|Passive|X1||Capacitor\n"
                       "PIN|B|A|a2|2|BScan Ass In|U1|input|Boundary Scan\n"
                       "PIN|B|B|b1|1|BScan Rep In|U2|input|Boundary Scan\n"
                       "PIN|B|C|c1|1|BScan Rep InOut|U3|input|Boundary Scan\n"
                       "CONNECT|B|A|B|B\n");
    ASSERT_TRUE(xref->open(dir.filePath("text.xref")));
    ASSERT_TRUE(addFault(faults, xref.get(), 0, "", "", "A", ""));
    EXPECT_EQ(faults.back().net, QStringLiteral("B,..."));
    // One net alone: its name without ",...".
    ASSERT_TRUE(addFault(faults, xref.get(), 0, "", "", "C", ""));
    EXPECT_EQ(faults.back().net, QStringLiteral("C"));
    // "BScan Rep InOut" comes first in priority, wherever it stands.
    write("text.xref", "PIN|B|A|a1|1|BScan Rep In|U1|input|Boundary Scan\n"
                       "PIN|B|B|b1|1|BScan Rep InOut|U2|input|Boundary Scan\n"
                       "CONNECT|B|A|B|B\n");
    ASSERT_TRUE(xref->open(dir.filePath("text.xref")));
    ASSERT_TRUE(addFault(faults, xref.get(), 0, "", "", "A", ""));
    EXPECT_EQ(faults.back().net, QStringLiteral("B,..."));
}

TEST(BoardFileNames, UniqueIgnoringCase)
{
    EXPECT_EQ(makeUniqueFileNames({"A.B", "a_b", "A_B", "x\"*,./:;<>?\\|y", "", "plain"}),
              (QStringList{"A_B", "a_b_1", "A_B_2", "x____________y", "", "plain"}));
}
