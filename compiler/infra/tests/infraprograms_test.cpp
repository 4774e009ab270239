// quorvel58x2 and quorvel5820 as a user runs them: a GEN file alone writes the infrastructure programs
// (direct channels, a cascade and a multidrop bus through the converter stand-in with -c), -u writes
// the used-net list and -fpt the DPC file. The BRC files written are read back by the result decoder.
#include <gtest/gtest.h>
#include <qvplatform/filesizelimit.h>
#include <qvplatform/process.h>

#include "enginecontext.h"
#include "korvid/korvid.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const std::string kData = QV_INFRA_DATA_DIR;

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::uint32_t u32(const std::string& b, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

// The sections of a BSX file.
struct Bsx {
    std::string raw;
    Bytes tpm1, tpm2, evm, xvm;
    explicit Bsx(const std::string& path) : raw(slurp(path))
    {
        auto section = [&](std::size_t at) {
            const std::uint32_t offset = u32(raw, at), size = u32(raw, at + 4);
            return Bytes(raw.begin() + offset, raw.begin() + offset + size);
        };
        if (raw.size() < 680)
            return;
        tpm1 = section(536);
        evm = section(552);
        xvm = section(560);
        tpm2 = section(576);
    }
    std::uint32_t magic() const { return u32(raw, 0); }
    std::uint32_t frequency() const { return u32(raw, 528); }
    bool senthikFieldZero() const { return raw.substr(272, 256) == std::string(256, '\0'); }
};

// Lengths of the runs of scan data bytes (bit 7 clear) of a program stream.
std::vector<int> dataRuns(const Bytes& stream)
{
    std::vector<int> runs;
    int n = 0;
    for (std::uint8_t b : stream) {
        if (b & 0x80) {
            if (n)
                runs.push_back(n);
            n = 0;
        } else {
            ++n;
        }
    }
    if (n)
        runs.push_back(n);
    return runs;
}

std::vector<std::size_t> dataRunStarts(const Bytes& stream)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < stream.size(); ++i)
        if (!(stream[i] & 0x80) && (i == 0 || (stream[i - 1] & 0x80)))
            starts.push_back(i);
    return starts;
}

// The expected-memory blocks of the given bit counts as scan texts ("0", "1", "X"; the first bit of a
// block is the last character).
std::vector<std::string> evmBlocks(const Bsx& bsx, const std::vector<int>& bits)
{
    std::vector<std::string> out;
    std::size_t byte = 0;
    for (int n : bits) {
        std::string text(static_cast<std::size_t>(n), '?');
        for (int i = 0; i < n; ++i) {
            const std::size_t at = byte + static_cast<std::size_t>(i / 8);
            if (at >= bsx.evm.size())
                return out;
            const bool e = (bsx.evm[at] >> (i % 8)) & 1, x = (bsx.xvm[at] >> (i % 8)) & 1;
            text[static_cast<std::size_t>(n - 1 - i)] = x ? 'X' : (e ? '1' : '0');
        }
        byte += static_cast<std::size_t>((n + 7) / 8);
        out.push_back(text);
    }
    return out;
}

// Drive text of a scan from its data bytes (the first byte is the last character), and whether every
// byte carries the compare flag.
std::string driveText(const Bytes& stream, std::size_t at, int n, bool* allCompared = nullptr)
{
    std::string text(static_cast<std::size_t>(n), '?');
    bool all = true;
    for (int i = 0; i < n; ++i) {
        const std::uint8_t b = stream[at + static_cast<std::size_t>(i)];
        text[static_cast<std::size_t>(n - 1 - i)] = (b & 1) ? '1' : '0';
        all = all && (b & 0x40);
    }
    if (allCompared)
        *allCompared = all;
    return text;
}

const std::string kU1Idcode = "00010100000000000001000001110111";
const std::string kFlush = std::string(9, '1') + std::string(9, '0'); // longest IR 8

class InfraPrograms : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        char pattern[] = "infraprog_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = fs::absolute(pattern).string();
        fs::copy_file(kData + "/board.gen", gen());
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    bool qv5820() const { return GetParam() == "5820"; }
    std::string gen() const { return dir_ + "/board.gen"; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string file(const std::string& name) const { return slurp(path(name)); }
    bool exists(const std::string& name) const { return fs::exists(path(name)); }
    void con(const std::string& text) const { std::ofstream(path("board.con"), std::ios::binary) << text; }

    // Runs the compiler in the test's folder (its temporary section files go there).
    qvp::ProcessResult run(const std::vector<std::string>& args) const
    {
        qvp::ProcessOptions options;
        options.workingDirectory = dir_;
        return qvp::runProcess(std::string(QV_BINARY_DIR) + "/bin/quorvel" + GetParam(), args, options);
    }
    std::string brcHead(const std::string& kind, const std::string& cnn = "NONE") const
    {
        return "__BRC_SYNTAX_VERSION_5\nInfraBoard\n" + kind + "\n\"" + gen() + "\"\nNONE\n" + cnn + "\n";
    }
    // Names left in the folder that a finished run must not leave.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("__temp", 0) == 0 || e.path().extension() == ".evm")
                out.push_back(name);
        }
        return out;
    }

    std::string dir_;
};

const std::string kMultid = "MULTID\nU3 3\n00000000000000000000000000000011\n00000000000000000000000000000101\n"
                            "00000000000000000000000000001001\nEND_MULTID\n";

TEST_P(InfraPrograms, GenFileAloneWritesFiveProgramsWithTheirBrcFiles)
{
    std::ofstream(path("infra.evm")) << "stale companion\n";
    const qvp::ProcessResult r = run({"-h", gen()});
    ASSERT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText;
    EXPECT_EQ(r.exitCode, 0);
    const std::string frequency = qv5820() ? "12300" : "12345";
    EXPECT_EQ(r.output, "\n Reading GEN file : \"" + gen() +
                            "\"\n Generating infrastructure tests\n Actual test frequency for infra is " + frequency +
                            " kHz\n Compilation completed!\n\n");

    const std::string capture = "IRCAP_TAP\n30\n1 0\nIRCAP_TAP\n22\n2 0\n";
    const std::string ident = "IDREG_TAP\n33\n1 0\nIDREG_TAP\n32\n2 0\nLEARNID U3 2 32\n";
    const std::string trst = "TRST_TAP\n36\n1 0\nTRST_TAP\n32\n2 0\n";
    EXPECT_EQ(file("infra.brc"), brcHead("INFRA MULTID ") + capture + ident + trst + "END_INFRA\n" + kMultid);
    EXPECT_EQ(file("ident.brc"), brcHead("IDENT MULTID") + ident + "END_IDENT\n" + kMultid);
    EXPECT_EQ(file("capture.brc"), brcHead("CAPTURE") + capture + "END_CAPTURE\n");
    EXPECT_EQ(file("trst.brc"), brcHead("TRST") + trst + "END_TRST\n");
    EXPECT_EQ(file("bsreg.brc"), brcHead("BSREG") + "3 22\n1 U1\n1 U2\n2 U3\nEND_BSREG\n");

    for (const char* name : {"infra", "ident", "capture", "trst", "bsreg"}) {
        SCOPED_TRACE(name);
        const Bsx bsx(path(std::string(name) + ".bsx"));
        ASSERT_GE(bsx.raw.size(), 680u);
        EXPECT_EQ(bsx.magic(), qv5820() ? 0x58201020u : 0x58021000u);
        EXPECT_TRUE(bsx.senthikFieldZero());
        EXPECT_EQ(bsx.frequency(), static_cast<std::uint32_t>(std::stoi(frequency)));
        EXPECT_FALSE(bsx.tpm1.empty());
        EXPECT_GT(bsx.tpm2.size(), bsx.tpm1.size()) << "TPM2 carries the pad bytes of its scan entries";
    }
    EXPECT_TRUE(leftovers().empty());
}

TEST_P(InfraPrograms, ScanContent)
{
    ASSERT_EQ(run({"-h", gen()}).exitCode, 0);

    // Capture: TAP1 (IR 8 + 4) gives 12 + 18 = 30 bits, TAP2 (IR 4) 4 + 18 bits.
    const Bsx capture(path("capture.bsx"));
    EXPECT_EQ(dataRuns(capture.tpm1), (std::vector<int>{30, 22}));
    EXPECT_EQ(dataRuns(capture.tpm2), (std::vector<int>{33, 25}));
    const std::vector<std::string> blocks = evmBlocks(capture, {30, 22});
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], kFlush + "1001" + "00000101") << "flush pattern first, then U2's and U1's capture";
    EXPECT_EQ(blocks[1], kFlush + "0001");
    EXPECT_EQ(capture.evm.size(), 4u + 3u);
    // The drive: U2's BYPASS and U1's IDCODE instruction before the flush pattern, every bit compared.
    std::size_t first = 0;
    while (capture.tpm1[first] & 0x80)
        ++first;
    bool compared = false;
    EXPECT_EQ(driveText(capture.tpm1, first, 30, &compared), "1111" + std::string("00000010") + kFlush);
    EXPECT_TRUE(compared);
    EXPECT_EQ(Bytes(capture.tpm1.begin() + static_cast<long>(first) - 8, capture.tpm1.begin() + static_cast<long>(first)),
              (Bytes{0xDC, 0x8A, 0x8A, 0x80, 0x80, 0x81, 0x81, 0x80}))
        << "TAP select of tester TAP 1 (TAPs 1 and 2 used: S1 = 5), an idle clock, then Run-Test/Idle to Shift-IR";

    // TRST: TAP1 window 32 (U1) + 4 (U2), all compared: U2's capture moved by one with its top bit
    // unknown (last of the chain), then U1's IDCODE; TAP2: U3 has three IDCODEs.
    const Bsx trst(path("trst.bsx"));
    EXPECT_EQ(dataRuns(trst.tpm1), (std::vector<int>{36, 32}));
    EXPECT_EQ(dataRuns(trst.tpm2), (std::vector<int>{39, 35})) << "TPM2: three pad bytes before each scan's data";
    // The pulse ends in Capture-DR: its release edge, Run-Test/Idle, Select-DR, Capture-DR, and the
    // data follow at once (no second DR entry, which would shift them in Pause-DR).
    for (int stream = 0; stream < 2; ++stream) {
        const Bytes& s = stream ? trst.tpm2 : trst.tpm1;
        const std::vector<std::size_t> starts = dataRunStarts(s);
        ASSERT_EQ(starts.size(), 2u);
        for (std::size_t start : starts) {
            ASSERT_GE(start, 4u);
            EXPECT_EQ(Bytes(s.begin() + static_cast<long>(start) - 4, s.begin() + static_cast<long>(start)),
                      (Bytes{0x84, 0x80, 0x81, 0x80}))
                << (stream ? "TPM2" : "TPM1");
            EXPECT_EQ(s[start + (stream ? 3 : 0)], 0x41) << "the first data byte drives 1 and compares";
        }
    }
    EXPECT_EQ(evmBlocks(trst, {36, 32}), (std::vector<std::string>{"X100" + kU1Idcode, std::string(32, 'X')}));

    // Ident: TAP1 U2's bypass bit then U1's IDCODE; TAP2 "X" for U3; the learning scan against "0".
    const Bsx ident(path("ident.bsx"));
    EXPECT_EQ(evmBlocks(ident, {33, 32, 32}),
              (std::vector<std::string>{"0" + kU1Idcode, std::string(32, 'X'), std::string(32, '0')}));

    // BSREG: per device an IR scan of its TAP and a DR scan of its register plus the other devices'
    // bypass bits plus the 22-bit pattern (2 x 10 + 2); the pattern is compared, the rest is not.
    const Bsx bsreg(path("bsreg.bsx"));
    const std::vector<int> runs = dataRuns(bsreg.tpm1);
    EXPECT_EQ(runs, (std::vector<int>{12, 7 + 22, 12, 11 + 22, 4, 3 + 22}));
    const std::vector<std::size_t> starts = dataRunStarts(bsreg.tpm1);
    ASSERT_EQ(starts.size(), runs.size());
    for (std::size_t r = 1; r < runs.size(); r += 2)
        for (int j = 0; j < runs[r]; ++j)
            EXPECT_EQ((bsreg.tpm1[starts[r] + static_cast<std::size_t>(j)] & 0x40) != 0, j >= runs[r] - 22)
                << "DR scan " << r / 2 << " bit " << j;
    EXPECT_EQ(evmBlocks(bsreg, {22, 22, 22}), (std::vector<std::string>(3, std::string(11, '1') + std::string(11, '0'))));
}

TEST_P(InfraPrograms, IdcodeLearningAttemptsAndBranches)
{
    ASSERT_EQ(run({"-h", gen()}).exitCode, 0);
    // TAP2's IDCODE-mode length is 32; U3 has three possible IDCODEs: three attempts of 32 + 17 bytes in
    // TPM1 and 32 + 20 in TPM2 (QV5820: 32 + 14 and 32 + 17), framed by two 4-byte groups. Every
    // branch (taken on a match) lands behind the last attempt; a mismatch runs on into the first byte
    // of the next attempt.
    for (const char* name : {"ident", "infra"}) {
        const Bsx bsx(path(std::string(name) + ".bsx"));
        for (int stream = 0; stream < 2; ++stream) {
            SCOPED_TRACE(std::string(name) + (stream ? " TPM2" : " TPM1"));
            const Bytes& s = stream ? bsx.tpm2 : bsx.tpm1;
            const Bytes group{0xA0, 0x80, 0x80, 0x80};
            auto it = std::search(s.begin(), s.end(), group.begin(), group.end());
            ASSERT_NE(it, s.end());
            const std::size_t begin = static_cast<std::size_t>(it - s.begin()) + 4;
            const std::size_t attempt = 32 + (qv5820() ? 14 : 17) + (stream ? 3 : 0);
            const std::size_t end = begin + 3 * attempt;
            ASSERT_LE(end + 4 + 5, s.size());
            EXPECT_EQ(Bytes(s.begin() + static_cast<long>(end), s.begin() + static_cast<long>(end) + 4), group);
            // Around the attempts the EVM address goes to their blocks, behind every record block,
            // and comes back to where the record blocks go on (behind the LEARNID block).
            auto operand = [&](std::size_t at) {
                std::uint32_t v = 0;
                for (int g = 0; g < 4; ++g)
                    v |= static_cast<std::uint32_t>((s[at + static_cast<std::size_t>(g)] - 0x80) / 2) << (6 * g);
                return v;
            };
            ASSERT_GE(begin, 4u + 5u);
            EXPECT_EQ(s[begin - 9], 0xFE);
            EXPECT_EQ(operand(begin - 8), bsx.evm.size() - 3 * 4) << "the attempt blocks end the EVM";
            EXPECT_EQ(s[end + 4], 0xFE);
            EXPECT_EQ(operand(end + 5), std::string(name) == "ident" ? 5u + 4u + 4u : 4u + 3u + 5u + 4u + 4u);
            for (int a = 0; a < 3; ++a) {
                const std::size_t at = begin + static_cast<std::size_t>(a) * attempt;
                EXPECT_EQ(s[at], 0xDC) << "attempt " << a << " begins with the TAP select";
                const std::size_t jump = at + attempt - 4;
                EXPECT_EQ(s[jump], 0xEC) << "attempt " << a;
                if (!qv5820()) {
                    EXPECT_EQ(s[jump - 3], 0xDE);
                }
                std::uint32_t target = 0;
                for (int g = 0; g < 3; ++g)
                    target |= static_cast<std::uint32_t>((s[jump + 1 + static_cast<std::size_t>(g)] - 0x80) / 2) << (6 * g);
                EXPECT_EQ(target, end) << "attempt " << a;
            }
        }
        // The attempts expect the three values on U3's bits; their blocks follow the record blocks
        // (in infra the TRST blocks too), which the result decoder reads in record order.
        const std::vector<int> sizes = std::string(name) == "ident"
                                           ? std::vector<int>{33, 32, 32, 32, 32, 32}
                                           : std::vector<int>{30, 22, 33, 32, 32, 36, 32, 32, 32, 32};
        const std::vector<std::string> blocks = evmBlocks(bsx, sizes);
        ASSERT_EQ(blocks.size(), sizes.size());
        EXPECT_EQ(blocks[blocks.size() - 2], std::string(28, '0') + "0101");
        EXPECT_EQ(blocks.back(), std::string(28, '0') + "1001");
    }
}

TEST_P(InfraPrograms, CascadeWithoutTrstFree)
{
    con("CON_SYNTAX_VERSION 1.0\n"
        "TESTER_CHANNEL TAP1\n"
        "  INIT_SEQ\n    IR 0,1,X,1 TAP1\n    DR 1,0 TAP2\n    TDIO LH\n  END_INIT_SEQ\n"
        "  IR_SHIFT 11 TAP2 0H END_IR_SHIFT\n"
        "  DR_SHIFT 1 TAP2 END_DR_SHIFT\n"
        "  TERM_SEQ\n    IR 1010\n  END_TERM_SEQ\n"
        "END_TESTER_CHANNEL\n"
        "TESTER_CHANNEL TAP2 TAP1 END_TESTER_CHANNEL\n");
    const qvp::ProcessResult r = run({"-h", "-c", gen()});
    ASSERT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText;
    EXPECT_EQ(r.exitCode, 12);
    EXPECT_NE(r.output.find(" Warning :  TRST test not possible with this CNN file\n"), std::string::npos) << r.output;
    EXPECT_FALSE(exists("trst.bsx"));
    EXPECT_FALSE(exists("trst.brc"));
    const std::string cnn = "\"" + path("infra.cnn") + "\"";
    // Init: IR_INF (16 bits: TAP1's 12 and 4), DR_INF (TAP2's 1 bypass bit and 2); terminate: IR_INF.
    const std::string init = "IR_INF\n16\n1 0\nDR_INF\n3\n1 0\n";
    const std::string term = "IR_INF\n4\n1 0\n";
    // The IR path in shift order: 0H, TAP2, 11; then the flush check of the whole path, then board
    // TAP 1 on tester TAP 2. Records after the first of their scan name where they start in its
    // result block.
    const std::string capture = "IRCAP_INF\n2\n1 0\nIRCAP_TAP\n4\n2 0 2\nIRCAP_INF\n2\n1 6 6\nFLAG_INF\n18\n1 0\n"
                                "IRCAP_TAP\n30\n1 0\n";
    const std::string ident = "IDREG_TAP\n32\n2 0\nIDREG_INF\n1\n1 32 32\nIDREG_TAP\n33\n1 0\nLEARNID U3 2 32\n";
    EXPECT_EQ(file("infra.brc"),
              brcHead("INFRA NOTRST MULTID ", cnn) + init + capture + ident + term + "END_INFRA\n" + kMultid);
    EXPECT_EQ(file("capture.brc"), brcHead("CAPTURE", cnn) + init + capture + term + "END_CAPTURE\n");
    EXPECT_EQ(file("ident.brc"), brcHead("IDENT MULTID", cnn) + init + ident + term + "END_IDENT\n" + kMultid);
    // The bsreg program counts the devices of the DR path's TAPs and of the direct TAP, and writes
    // no sequence records.
    EXPECT_EQ(file("bsreg.brc"), brcHead("BSREG", cnn) + "3 22\n2 U3\n1 U1\n1 U2\nEND_BSREG\n");
    for (const char* name : {"infra", "ident", "capture", "bsreg"})
        EXPECT_TRUE(Bsx(path(std::string(name) + ".bsx")).senthikFieldZero()) << name;
    EXPECT_TRUE(leftovers().empty());

    // The TDIO vector of the init sequence (drive "01"): select (tester TAP 1 of two: pod TAPs 1 and
    // 3), the two bits, ten idle clocks.
    const Bsx capturePrg(path("capture.bsx"));
    // The flush check (8 path bits driven, 18 compared) is the same in TPM2 after the IR entry's
    // three pad bytes.
    const std::vector<std::size_t> starts1 = dataRunStarts(capturePrg.tpm1);
    const std::vector<int> runs1 = dataRuns(capturePrg.tpm1);
    const auto flushRun = std::find(runs1.begin(), runs1.end(), 8 + 18);
    ASSERT_NE(flushRun, runs1.end());
    const long flushAt = static_cast<long>(starts1[static_cast<std::size_t>(flushRun - runs1.begin())]);
    Bytes flush2{0x00, 0x00, 0x00};
    flush2.insert(flush2.end(), capturePrg.tpm1.begin() + flushAt, capturePrg.tpm1.begin() + flushAt + 8 + 18);
    EXPECT_NE(std::search(capturePrg.tpm2.begin(), capturePrg.tpm2.end(), flush2.begin(), flush2.end()),
              capturePrg.tpm2.end());
    const Bytes tdio{0xDC, 0x8A, 0x8A, 0x01, 0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    EXPECT_NE(std::search(capturePrg.tpm1.begin(), capturePrg.tpm1.end(), tdio.begin(), tdio.end()),
              capturePrg.tpm1.end());
}

TEST_P(InfraPrograms, MultidropDrops)
{
    fs::copy_file(std::string(QV_CNN_DIR) + "/cnn_board.gen", gen(), fs::copy_options::overwrite_existing);
    std::ifstream in(std::string(QV_CNN_DIR) + "/multidrop_infra.cnn");
    std::string line, body;
    bool channel = false;
    while (std::getline(in, line)) {
        channel = channel || line.rfind("TESTER_CHANNEL", 0) == 0;
        if (channel)
            body += line + "\n";
    }
    // The bus reaches board TAP 3 alone: the board's other TAPs would never be scanned.
    con("CON_SYNTAX_VERSION 1.0\nTRST_FREE\n" + body);
    const qvp::ProcessResult refused = run({"-h", "-c", gen()});
    EXPECT_EQ(refused.exitCode, 13) << refused.output;
    EXPECT_NE(refused.output.find(" Error :  no tester tap for board tap 1\n"), std::string::npos) << refused.output;
    EXPECT_FALSE(exists("infra.bsx"));
    EXPECT_FALSE(exists("infra.brc"));

    con("CON_SYNTAX_VERSION 1.0\nTRST_FREE\n" + body +
        "TESTER_CHANNEL TAP2 TAP1 END_TESTER_CHANNEL\nTESTER_CHANNEL TAP3 TAP2 END_TESTER_CHANNEL\n"
        "TESTER_CHANNEL TAP4 TAP4 END_TESTER_CHANNEL\n");
    const qvp::ProcessResult r = run({"-h", "-c", gen()});
    ASSERT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const std::string head = "__BRC_SYNTAX_VERSION_5\ncnnboard\n";
    const std::string tail = "\"" + gen() + "\"\nNONE\n\"" + path("infra.cnn") + "\"\n";
    // The direct TAPs' records follow the bus's on each part.
    const std::string directCapture = "IRCAP_TAP\n14\n1 0\nIRCAP_TAP\n15\n2 0\nIRCAP_TAP\n12\n4 0\n";
    const std::string directIdent = "IDREG_TAP\n1\n1 0\nIDREG_TAP\n2\n2 0\nIDREG_TAP\n1\n4 0\n";
    const std::string directTrst = "TRST_TAP\n4\n1 0\nTRST_TAP\n5\n2 0\nTRST_TAP\n2\n4 0\n";
    // INIT_DROP and TERM_DROP records, the drop comment, the CP group (TAP3 and two bits) with its
    // flush check (longest IR 4), the ID group.
    EXPECT_EQ(file("infra.brc"), head + "INFRA \n" + tail +
                                     "IR_INF\n2\n1 0\n"
                                     "COMMENT DROP 1\nIRCAP_TAP\n4\n3 0\nIRCAP_INF\n1\n1 4 4\nIRCAP_INF\n1\n1 5 5\n"
                                     "FLAG_INF\n10\n1 0\n" +
                                     directCapture + "COMMENT DROP 1\nIDREG_TAP\n1\n3 0\n" + directIdent + directTrst +
                                     "IR_INF\n2\n1 0\nEND_INFRA\n");
    EXPECT_EQ(file("trst.brc"), head + "TRST\n" + tail + "IR_INF\n2\n1 0\n" + directTrst + "IR_INF\n2\n1 0\nEND_TRST\n");
    // Without devices of several IDCODEs the ident kind line is "IDENT" and two blanks.
    EXPECT_EQ(file("ident.brc"), head + "IDENT  \n" + tail + "IR_INF\n2\n1 0\nCOMMENT DROP 1\nIDREG_TAP\n1\n3 0\n" +
                                     directIdent + "IR_INF\n2\n1 0\nEND_IDENT\n");
    // A multidrop bus takes no part in the bsreg program: the direct TAPs' devices alone.
    EXPECT_EQ(file("bsreg.brc"), head + "BSREG\n" + tail + "4 14\n1 D1\n2 D2A\n2 D2B\n4 D4\nEND_BSREG\n");
}

// A multidrop channel of the CON file whose drop has no INFRA_SHIFT_PER_DROP: the error names a line
// of the CNN file converted for the compile, and a line of its own names the CON file and its line,
// the channel and the drop.
TEST_P(InfraPrograms, AMultidropDropWithoutItsInfraShiftNamesTheConLine)
{
    fs::copy_file(std::string(QV_CNN_DIR) + "/cnn_board.gen", gen(), fs::copy_options::overwrite_existing);
    const std::string direct = "TESTER_CHANNEL TAP2 TAP1 END_TESTER_CHANNEL\nTESTER_CHANNEL TAP3 TAP2 END_TESTER_CHANNEL\n"
                               "TESTER_CHANNEL TAP4 TAP4 END_TESTER_CHANNEL\n";
    const std::string drop1 = "  INIT_DROP 1 IR 10 END_INIT_DROP\n  TERM_DROP 1 IR 01 END_TERM_DROP\n"
                              "  INFRA_SHIFT_PER_DROP 1 CP 0,1 TAP3 ID TAP3 END_INFRA_SHIFT\n";
    const struct {
        const char* what;
        std::string drop2;
        std::string error; // the compile's own line
        std::string named; // the line added
    } cases[] = {
        // The drop holds the sequences of a test compile instead.
        {"test sequences instead", "  INIT_DROP 2 IR 10 END_INIT_DROP\n  TERM_DROP 2 IR 01 END_TERM_DROP\n"
                                   "  IR_SHIFT_PER_DROP 2 EX 11 TAP3 END_IR_SHIFT\n",
         "  unexpected CNN format\n",
         "line 9: drop 2 of tester channel TAP1 holds IR_SHIFT_PER_DROP, which only a test compile reads; the "
         "infrastructure tests need INFRA_SHIFT_PER_DROP there"},
        // The drop holds nothing more than its INIT_DROP and TERM_DROP.
        {"nothing", "  INIT_DROP 2 IR 10 END_INIT_DROP\n  TERM_DROP 2 IR 01 END_TERM_DROP\n",
         "  INIT_DROP, TERM_DROP, etc, or END_TESTER_CHANNEL expected\n",
         "line 7: drop 2 of tester channel TAP1 has no INFRA_SHIFT_PER_DROP; the infrastructure tests need one for every "
         "drop of a multidrop channel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        con("CON_SYNTAX_VERSION 1.0\nTRST_FREE\nTESTER_CHANNEL TAP1 MULTIDROP 2\n" + drop1 + c.drop2 +
            "END_TESTER_CHANNEL\n" + direct);
        const qvp::ProcessResult r = run({"-h", "-c", gen()});
        ASSERT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText;
        EXPECT_EQ(r.exitCode, 13) << r.output;
        EXPECT_NE(r.output.find(c.error), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(" Error : CON file \"" + path("board.con") + "\" " + c.named), std::string::npos) << r.output;
        EXPECT_FALSE(exists("infra.bsx"));
    }
}

TEST_P(InfraPrograms, BrcFileThatCannotBeOpened)
{
    fs::create_directory(path("ident.brc"));
    std::ofstream(path("trst.brc")) << "stale\n";
    const qvp::ProcessResult r = run({"-h", gen()});
    ASSERT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText;
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find(" Error opening file \"" + path("ident.brc") + "\"\n"), std::string::npos) << r.output;
    EXPECT_FALSE(exists("infra.brc"));
    EXPECT_FALSE(exists("trst.brc"));
    EXPECT_TRUE(fs::is_directory(path("ident.brc"))) << "a folder of that name is left alone";
    EXPECT_FALSE(exists("infra.bsx"));
    EXPECT_EQ(file("trst.!rc"), "stale\n") << "the earlier file is kept as its backup";

    // A link to a device is refused and left as it is, like the folder.
    fs::remove(path("ident.brc"));
    ASSERT_EQ(symlink("/dev/full", path("capture.brc").c_str()), 0);
    const qvp::ProcessResult device = run({"-h", gen()});
    EXPECT_EQ(device.exitCode, 2) << device.output;
    EXPECT_NE(device.output.find(" Error opening file \"" + path("capture.brc") + "\"\n"), std::string::npos)
        << device.output;
    EXPECT_TRUE(fs::is_symlink(path("capture.brc")));
    fs::remove(path("capture.brc"));

    // A header that does not fit on the disk: internal code 2 (exit 2), no name written.
    qvp::ProcessResult full;
    {
        qvp::FileSizeLimit limit(20);
        ASSERT_TRUE(limit.set());
        full = run({"-h", gen()});
    }
    EXPECT_EQ(full.exitCode, 2) << full.output;
    for (const char* name : {"infra.brc", "ident.brc", "capture.brc", "trst.brc", "bsreg.brc", "infra.bsx"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(path(name)))) << name;
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// After the TRST pulse a linker of the connection file (path data) holds a register of unknown
// length: the TAP's bits are compared only when no path data comes out of TDO before them, that is
// when the DR path opens with the TAP; the path data behind it is shifted with its DR length and not
// compared. A TAP that cannot be placed is named in a warning and left out; when that leaves out
// every TAP, there is no TRST test.
TEST_P(InfraPrograms, CascadeTrstScanPlacesTheTapOnlyWithoutPathDataBeforeIt)
{
    const std::string placed = "TRST_TAP\n32\n2 0\n";
    const std::string notCompared =
        " TRST test of TAP2 not compared: the path data between it and TDO has no known length after reset\n";
    // Board TAP 1 straight on tester TAP 2, so that every board TAP is reached.
    const std::string direct1 = "END_TESTER_CHANNEL\nTESTER_CHANNEL TAP2 TAP1\n";
    struct Case {
        const char* what;
        std::string channels;
        int exit;
        std::string trstRecords; // trst.brc records; "-" no trst program
        std::vector<int> trstRuns; // data bytes of the TRST scans
        std::string line;          // in the output
    } cases[] = {
        // The IR path's linker takes 2 bits, its DR path 3: the scan is TAP2's 32 bits and those 3.
        {"path data at TDI", "  IR_SHIFT 0H TAP2 END_IR_SHIFT\n  DR_SHIFT 111 TAP2 END_DR_SHIFT\n" + direct1, 0,
         placed + "TRST_TAP\n36\n1 0\n", {32 + 3, 36}, ""},
        {"path data at TDO beside a direct TAP", "  IR_SHIFT TAP2 0H END_IR_SHIFT\n  DR_SHIFT TAP2 1 END_DR_SHIFT\n" + direct1,
         12, "TRST_TAP\n36\n1 0\n", {36}, notCompared},
        // Both TAPs behind path data at TDO: no TAP is left for the TRST test.
        {"path data at TDO on both TAPs",
         "  IR_SHIFT TAP2 0H END_IR_SHIFT\n  DR_SHIFT TAP2 1 END_DR_SHIFT\nEND_TESTER_CHANNEL\n"
         "TESTER_CHANNEL TAP2\n  IR_SHIFT TAP1 0H END_IR_SHIFT\n  DR_SHIFT TAP1 1 END_DR_SHIFT\n",
         12, "-", {}, notCompared},
        // Every channel a multidrop bus, which takes no part in the TRST test: no TAP is left for it,
        // so no trst program pulses and compares nothing and passes.
        {"every channel a multidrop bus",
         "MULTIDROP 2\n  INIT_DROP 1 IR 10 END_INIT_DROP\n  TERM_DROP 1 IR 01 END_TERM_DROP\n"
         "  INFRA_SHIFT_PER_DROP 1 CP TAP1 ID TAP1 END_INFRA_SHIFT\n  INIT_DROP 2 IR 01 END_INIT_DROP\n"
         "  TERM_DROP 2 IR 10 END_TERM_DROP\n  INFRA_SHIFT_PER_DROP 2 CP TAP2 ID TAP2 END_INFRA_SHIFT\n",
         12, "-", {}, " Warning :  TRST test not possible with this CNN file\n"},
        // Board TAP 1 on no channel: its programs would never scan it.
        {"a board TAP no channel reaches", "  IR_SHIFT TAP2 0H END_IR_SHIFT\n  DR_SHIFT TAP2 1 END_DR_SHIFT\n", 13, "-",
         {}, " Error :  no tester tap for board tap 1\n"},
        {"no DR path", "  IR_SHIFT 0H TAP2 END_IR_SHIFT\n" + direct1 + "END_TESTER_CHANNEL\nTESTER_CHANNEL TAP3 TAP2\n", 11,
         "-", {}, " Internal Error: TRST cascade ptr failure (NULL or INVALID)\n"},
        {"no TAP in the DR path",
         "  IR_SHIFT 0H TAP2 END_IR_SHIFT\n  DR_SHIFT 1 END_DR_SHIFT\n" + direct1 +
             "END_TESTER_CHANNEL\nTESTER_CHANNEL TAP3 TAP2\n",
         11, "-", {}, " Internal Error: TRST cascade ptr failure (INVALID)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"infra", "trst"}) {
            fs::remove(path(std::string(name) + ".bsx"));
            fs::remove(path(std::string(name) + ".brc"));
        }
        con("CON_SYNTAX_VERSION 1.0\nTRST_FREE\nTESTER_CHANNEL TAP1\n" + c.channels + "END_TESTER_CHANNEL\n");
        const qvp::ProcessResult r = run({"-h", "-c", gen()});
        ASSERT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText;
        EXPECT_EQ(r.exitCode, c.exit) << r.output;
        EXPECT_EQ(r.output.find(notCompared) != std::string::npos, c.line == notCompared) << r.output;
        if (!c.line.empty()) {
            EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
        }
        EXPECT_TRUE(leftovers().empty());
        if (c.exit == 11 || c.exit == 13) {
            EXPECT_FALSE(exists("infra.bsx"));
            continue;
        }
        const std::string cnn = "\"" + path("infra.cnn") + "\"";
        const std::string infra = file("infra.brc");
        if (c.trstRecords == "-") {
            EXPECT_NE(r.output.find(" Warning :  TRST test not possible with this CNN file\n"), std::string::npos);
            EXPECT_EQ(infra.rfind(brcHead("INFRA NOTRST MULTID ", cnn), 0), 0u) << infra;
            EXPECT_FALSE(exists("trst.bsx"));
            EXPECT_FALSE(exists("trst.brc"));
            continue;
        }
        EXPECT_EQ(file("trst.brc"), brcHead("TRST", cnn) + c.trstRecords + "END_TRST\n");
        EXPECT_NE(infra.find(c.trstRecords + "END_INFRA\n"), std::string::npos) << infra;
        // The TAP's compared bits are the first out; the path data behind them is not compared.
        const Bsx trst(path("trst.bsx"));
        ASSERT_EQ(dataRuns(trst.tpm1), c.trstRuns);
        const std::size_t at = dataRunStarts(trst.tpm1).front();
        const int comparedBits = std::stoi(c.trstRecords.substr(9));
        for (int i = 0; i < c.trstRuns.front(); ++i)
            EXPECT_EQ((trst.tpm1[at + static_cast<std::size_t>(i)] & 0x40) != 0, i < comparedBits) << "bit " << i;
    }
}

// ---- The BRC files read by the result decoder -------------------------------------------------------

struct DecodeRun {
    std::string err;
    int result = -1;
};

DecodeRun decode(const std::string& brc, const Bytes& rvm, const std::string& dir)
{
    const std::string rvmName = dir + "/r.rvm", errName = dir + "/r.err", evmName = dir + "/r.evm";
    std::ofstream(rvmName, std::ios::binary).write(reinterpret_cast<const char*>(rvm.data()),
                                                   static_cast<std::streamsize>(rvm.size()));
    std::ofstream(evmName, std::ios::binary).write(std::string(rvm.size(), '\0').data(),
                                                   static_cast<std::streamsize>(rvm.size()));
    EngineContext context{};
    DecodeInfo info{};
    info.errFile = errName.c_str();
    info.status = 1;
    info.brcFile = brc.c_str();
    info.evmFile = evmName.c_str();
    info.rvmFile = rvmName.c_str();
    DecodeRun out;
    out.result = Korvid58x2_Execute(&context, &info);
    out.err = slurp(errName);
    return out;
}

// ---- Application runs: used-net list and flying-probe DPC file ---------------------------------------

class PinPrograms : public InfraPrograms {
protected:
    void SetUp() override
    {
        InfraPrograms::SetUp();
        senthik(slurp(kData + "/board.senthik"));
    }
    void senthik(const std::string& text) const { std::ofstream(path("board.senthik"), std::ios::binary) << text; }
    std::string versionLine() const
    {
        return std::string("!QUORVEL") + (qv5820() ? "5820" : "58x2") + " 2.1.3.10 - 20210709 Win32/QX\n";
    }
};

TEST_P(PinPrograms, UsedNetList)
{
    qvp::ProcessResult r = run({"-h", "-parpins", "-u", gen(), path("board.senthik")});
    ASSERT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(file("board.upl"), "<USED_NET_LIST>\n<N>NA</N>\n<N>NC</N>\n</USED_NET_LIST>\n");
    EXPECT_FALSE(exists("board.bsx"));

    // Nets without parallel-pin cells: only the two tags.
    std::string text = slurp(kData + "/board.senthik");
    text.replace(text.find("PAR1 PIN_A 3 W"), 14, "TAP1 U1 5 W");
    text.replace(text.find("PAR1 PIN_C 5 R"), 14, "TAP1 U1 3 R");
    senthik(text);
    r = run({"-h", "-parpins", "-u", gen(), path("board.senthik")});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(file("board.upl"), "<USED_NET_LIST>\n</USED_NET_LIST>\n");
}

TEST_P(PinPrograms, FlyingProbeDpcFile)
{
    const std::string groups = "<PROBE_GROUP_LIST>\n<PROBE_NET_GROUP> G1\n<N>NA</N> <R>3</R>\n<N>NC</N> <R>5</R>\n"
                               "</PROBE_NET_GROUP>\n</PROBE_GROUP_LIST>\n";
    const std::string wiring = "<WIRING_LIST>\n<PROBE_NET_GROUP> G1\n<R>3</R> <P>101</P>\n<R>5</R> <P>102</P>\n"
                               "</PROBE_NET_GROUP>\n</WIRING_LIST>\n";
    const std::string head = versionLine() + "!BSX execution\n!GEN_FILE  \"" + gen() + "\"\n!SENTHIK_FILE \"" +
                             path("board.senthik") + "\"\nSYNTAX_VERSION 1.2\nPARALLEL_PIN_TESTER_TYPE FLYING_PROBE\n";
    const std::string vectors = "0:\n!preload drive:\nIH\"(%A NA),\"\n!tristate switched pins:\nIZ\"(%C NC),\"\n"
                                "1:\nOH\"(%C NC).\"\nEND_VECTOR 1\nIL\"(%A NA),\"\n2:\nOL\"(%C NC).\"\nEND_VECTOR 2\n";
    auto pins = [&](const std::string& a, const std::string& c) {
        std::string v = vectors;
        for (std::size_t p; (p = v.find("%A")) != std::string::npos;)
            v.replace(p, 2, a);
        for (std::size_t p; (p = v.find("%C")) != std::string::npos;)
            v.replace(p, 2, c);
        return v;
    };
    const std::string pad = ",PRB_NOT_USED,PRB_NOT_USED,PRB_NOT_USED,PRB_NOT_USED,PRB_NOT_USED,PRB_NOT_USED";

    std::ofstream(path("board.opt"), std::ios::binary) << groups + wiring;
    qvp::ProcessResult r = run({"-h", "-fpt=SPEA4040", "-fprobes=6", gen(), path("board.senthik")});
    ASSERT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(file("board.dpc"), head + "FLYING_PROBE_TYPE SPEA_4040_CONVERTED\nFLYING_PROBE_COUNT 6\n"
                                        "\n\n!==[adaption]==================\n!WIRING LIST copied for reference purposes\n"
                                        "!<WIRING_LIST>\n!<PROBE_NET_GROUP> G1\n!<R>3</R> <P>101</P>\n!<R>5</R> <P>102</P>\n"
                                        "!</PROBE_NET_GROUP>\n!</WIRING_LIST>\n\n!==[end adaption]==================\n\n"
                                        "SET_PROBE_POSITION \"(101,102" + pad + ")\"\n" + pins("101", "102"));
    // The test BRC file: both TAPs in the order list, the access-id with its sense cells (the
    // bidirectional cell as B, the others as R; the drive-only cells are left out).
    const std::string brc = file("board.brc");
    EXPECT_EQ(brc.substr(0, brc.find("CFG ")),
              "__BRC_SYNTAX_VERSION_5\nInfraBoard\nPinTest\n\"" + gen() + "\"\n\"" + path("board.senthik") +
                  "\"\nNONE\nORD\n1\n2\nEND\n1\ncfg1 1\nA 3\n1 NA 2 0 R 4\n1 NB 1 0 B 5\n1 NB 0 0 R 6\n");

    // Without a wiring list: the probe texts and the plain tester name.
    std::ofstream(path("board.opt"), std::ios::binary) << groups;
    r = run({"-h", "-fpt=SPEA4040", "-fprobes=6", gen(), path("board.senthik")});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(file("board.dpc"), head + "FLYING_PROBE_TYPE SPEA_4040\nFLYING_PROBE_COUNT 6\n"
                                        "SET_PROBE_POSITION \"(3,5" + pad + ")\"\n" + pins("3", "5"));

    // A device in place of the DPC file stops the run and is left as it is.
    fs::remove(path("board.dpc"));
    ASSERT_EQ(symlink("/dev/full", path("board.dpc").c_str()), 0);
    r = run({"-h", "-fpt=SPEA4040", "-fprobes=6", gen(), path("board.senthik")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find(" Error opening file \"" + path("board.dpc") + "\"\n"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::is_symlink(path("board.dpc")));
}

TEST_P(InfraPrograms, ResultDecoderReadsTheBrcFiles)
{
    ASSERT_EQ(run({"-h", gen()}).exitCode, 0);

    // One expected-memory block per record: a result memory of the expected memory's size, with bit
    // 2 of TAP2's capture block failing, is decoded to that one error.
    for (const char* name : {"capture", "trst", "bsreg"}) {
        SCOPED_TRACE(name);
        Bytes rvm(Bsx(path(std::string(name) + ".bsx")).evm.size(), 0);
        std::string line;
        if (std::string(name) == "capture") {
            rvm[4] = 0x04; // block 2 starts at byte 4 (30 bits)
            line = "CAPTURE  TAP2 2\n";
        } else if (std::string(name) == "trst") {
            rvm[0] = 0x01;
            line = "TRST     TAP1 0\n";
        }
        const DecodeRun d = decode(path(std::string(name) + ".brc"), rvm, dir_);
        EXPECT_EQ(d.result, 0) << d.err;
        if (!line.empty()) {
            EXPECT_NE(d.err.find(line), std::string::npos) << d.err;
        }
        EXPECT_NE(d.err.find("END_ERRORS\n"), std::string::npos) << d.err;
    }

    // Ident with the MULTID check: U3's learned value is its second IDCODE.
    Bytes rvm(5 + 4 + 4, 0);
    rvm[9] = 0x05;
    const DecodeRun d = decode(path("ident.brc"), rvm, dir_);
    EXPECT_EQ(d.result, 0) << d.err;
    EXPECT_NE(d.err.find("MEASURE\nIDREG TAP2 U3 (00000000000000000000000000000101) PASS\nEND_MEASURE\n"),
              std::string::npos)
        << d.err;
}

// A net handed from a tester pin to a scan driver (x5_handover.senthik): the preload step of the
// second access id releases pin 3, which drove N1 in the first, and pin 4, which senses it now;
// pin 3, which drives and senses N1 in the first access id, is not released there. In both families,
// with and without the Sample/Preload phases.
TEST_P(PinPrograms, PreloadReleasesThePinsTheAccessIdDoesNotDrive)
{
    for (const char* name : {"x5.gen", "x5_handover.senthik"})
        fs::copy_file(std::string(QV_BOARDS_DIR "/") + name, path(name), fs::copy_options::overwrite_existing);
    for (const char* option : {"-h", "-np", "-nP"}) {
        SCOPED_TRACE(option);
        const qvp::ProcessResult r = run({"-h", option, "-parpins", path("x5.gen"), path("x5_handover.senthik")});
        ASSERT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText;
        ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 12) << r.output;
        const std::string dpc = file("x5_handover.dpc");
        const std::size_t second = dpc.find("END_VECTOR 5\n");
        ASSERT_NE(second, std::string::npos) << dpc;
        EXPECT_EQ(dpc.substr(dpc.find("0:\n")), "0:\n!preload drive:\nIL\"(3 N1),\"\n!tristate switched pins:\nIZ\"(4 N1),\"\n"
                                                "1:\nOL\"(3 N1).\"\nEND_VECTOR 1\n" +
                                                    dpc.substr(dpc.find("IH\"(3 N1),\"\n2:")));
        EXPECT_EQ(dpc.substr(second + 13), "0:\n!preload drive:\n!NOP\n!tristate switched pins:\nIZ\"(3 N1,4 N1),\"\n"
                                           "6:\nOH\"(4 N1).\"\nEND_VECTOR 6\n!NOP\n7:\nOL\"(4 N1).\"\nEND_VECTOR 7\n"
                                           "!NOP\n8:\nOH\"(4 N1).\"\nEND_VECTOR 8\n!NOP\n9:\nOL\"(4 N1).\"\nEND_VECTOR 9\n");
    }
}

TEST_P(PinPrograms, OptFileErrorsEndTheRun)
{
    struct Case {
        const char* what;
        std::string opt;
        int exit;
        std::string line;
    } cases[] = {
        {"unexpected token", "<PROBE_GROUP_LIST>\njunk\n", 3, " OPT File Read Error: Unexpected token \"junk\"\n"},
        {"early end", "<PROBE_GROUP_LIST>\n<PROBE_NET_GROUP> G1\n", 4, "OPT file; UNexpected EOF line 2\n"},
        {"last line without line feed", "<PROBE_GROUP_LIST>\n<PROBE_NET_GROUP> G1", 3, "OPT file; expected EOL line 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path("board.opt"), std::ios::binary) << c.opt;
        const qvp::ProcessResult r = run({"-h", "-fpt=SPEA4040", "-fprobes=6", gen(), path("board.senthik")});
        ASSERT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText;
        EXPECT_EQ(r.exitCode, c.exit);
        EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
        EXPECT_FALSE(exists("board.dpc"));
        EXPECT_FALSE(exists("board.bsx"));
    }
}

TEST_P(PinPrograms, TestBrcReadByTheResultDecoder)
{
    const qvp::ProcessResult r = run({"-h", "-parpins", gen(), path("board.senthik")});
    ASSERT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText;
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(file("board.dpc").find("PARALLEL_PIN_TESTER_TYPE IN-CIRCUIT\n"), std::string::npos);
    // Two vectors of access-id A, three cells each, in scan order NB (6), NB (5), NA (4): bit 2 of
    // the second vector is NA's cell 2.
    const DecodeRun d = decode(path("board.brc"), Bytes{0x00, 0x04}, dir_);
    EXPECT_EQ(d.result, 0) << d.err;
    EXPECT_NE(d.err.find("\nVECTOR   2    TAP1  NA          2\n"), std::string::npos) << d.err;
    EXPECT_NE(d.err.find("\nERRORS 1\n"), std::string::npos) << d.err;
}

INSTANTIATE_TEST_SUITE_P(Families, InfraPrograms, ::testing::Values("58x2", "5820"));
INSTANTIATE_TEST_SUITE_P(Families, PinPrograms, ::testing::Values("58x2", "5820"));

} // namespace
