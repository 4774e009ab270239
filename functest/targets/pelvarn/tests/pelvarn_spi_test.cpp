// The SPI family over the run-time table of fakeruntime.h: creation and settings with their
// texts, the settings state, the bit sequences the call log shows, refusals and failures.
#include "fakeruntime.h"
#include "spiengine.h"

#include <pelvarn/spi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

const std::string kSpiPrefix = "VEXA Serial Protocol Extensions: ";
using Log = std::vector<std::string>;

class Spi : public ::testing::Test {
protected:
    FakeBus fake;
    std::set<std::string> created;

    void SetUp() override
    {
        pelvarn::bindRuntime(&fakeRuntime());
        for (auto [alias, variable] : std::initializer_list<std::pair<const char *, const char *>>{
                 {"SCK", "U1.PB0"}, {"MOSI", "U1.PB1"}, {"MISO", "U1.PB2"}, {"SS", "U1.PB5"}, {"SS2", "U2.PB5"},
                 {"SS0", "U0.PB5"}, {"MOSI2", "U2.PB1"}, {"DI", "U1.PC0"}, {"DO", "U1.PC0"}}) {
            fake.aliases[alias] = variable;
            fake.aliases[variable] = variable;
        }
        fake.deviceTaps = {{"U1", 1}, {"U2", 2}, {"U0", 0}};
    }
    void TearDown() override
    {
        for (const std::string &name : created)
            VexaSpi_RemoveInterface(name.c_str());
        pelvarn::bindRuntime(nullptr);
    }
    int create(const std::string &name, const char *sck = "SCK", const char *miso = "MISO", const char *mosi = "MOSI")
    {
        const int r = VexaSpi_CreateInterface(name.c_str(), sck, miso, mosi);
        if (r == 0)
            created.insert(name);
        return r;
    }
    // A created interface with its SS pin bound and initialised.
    void ready(const std::string &name, const char *ss = "SS")
    {
        ASSERT_EQ(0, create(name));
        ASSERT_EQ(0, VexaSpi_SetDevice(name.c_str(), ss));
        ASSERT_EQ(0, VexaSpi_InitInterface(name.c_str()));
    }
    // The record behind a name (a look inside, through the registry's lock).
    template <class F>
    void inspect(const char *name, F f)
    {
        auto *d = static_cast<pelvarn::SpiInterface *>(pelvarn::spiRegistry().lock(name));
        ASSERT_NE(nullptr, d);
        f(*d);
        pelvarn::spiRegistry().release(d, false);
    }
    int state(const char *name)
    {
        int s = -1;
        inspect(name, [&](pelvarn::SpiInterface &d) { s = d.settingsState; });
        return s;
    }
    // The pin actions of the call log since the last clear.
    Log pins() const
    {
        Log out;
        for (const std::string &c : fake.calls)
            for (const char *p : {"DriveVar(", "HighZ(", "GetVar(", "AccessTap(", "AccessBoard", "FastModeSync", "PrepareMultiScan(",
                                  "DriveVarMultiScan(", "AccessBoardMultiScan("})
                if (c.rfind(p, 0) == 0) {
                    out.push_back(c);
                    break;
                }
        return out;
    }
    size_t count(const std::string &call) const { return std::count(fake.calls.begin(), fake.calls.end(), call); }
    std::string variable(const char *alias) { return fake.aliases[alias]; }
};

TEST_F(Spi, CreationAndSettingsRefusals)
{
    struct Case {
        const char *what;
        std::function<int()> run;
        int code;
        std::string text; // empty: accepted
    } cases[] = {
        {"no data pins", [&] { return create("x", "SCK", " ", nullptr); }, 2, kSpiPrefix + "no legal MISO and / or MOSI pin name specification(s)"},
        {"blank SCK", [&] { return create("x", "\t", "MISO", "MOSI"); }, 2, kSpiPrefix + "illegal SCK pin name specification"},
        {"SCK is MOSI", [&] { return create("x", "SCK", "MISO", "U1.PB0"); }, 2,
         kSpiPrefix + "SCK pin 'SCK' and MOSI pin 'U1.PB0' are not allowed to evaluate to the same system variable 'U1.PB0'"},
        {"SCK is MISO", [&] { return create("x", "SCK", "U1.PB0", nullptr); }, 2,
         kSpiPrefix + "SCK pin 'SCK' and MISO pin 'U1.PB0' are not allowed to evaluate to the same system variable 'U1.PB0'"},
        {"unknown pin", [&] { return create("x", "SCK", "NOPE", "MOSI"); }, 10, "unknown variable 'NOPE'"},
        // The name stayed free after the failures.
        {"write-only", [&] { return create("x", "SCK", "", "MOSI"); }, 0, ""},
        {"shared data pin", [&] { return create("shared", "SCK", "DI", "DO"); }, 0, ""},
        {"redefinition", [&] { return create("x"); }, 2, kSpiPrefix + "redefinition of SPI interface 'x'"},
        {"leading blank", [&] { return create(" x"); }, 0, ""},
        {"unknown name", [&] { return VexaSpi_SetDevice("y", "SS"); }, 2, kSpiPrefix + "SPI interface name 'y' not found"},
        {"blank SS", [&] { return VexaSpi_SetDevice("x", " "); }, 2, kSpiPrefix + "invalid SS pin name on SPI interface 'x'"},
        {"SS is SCK", [&] { return VexaSpi_SetDevice(" x", "U1.PB0"); }, 2,
         kSpiPrefix + "SS pin 'U1.PB0' and SCK pin 'SCK' are not allowed to evaluate to the same system variable 'U1.PB0'"},
        {"SS is MISO", [&] { return VexaSpi_SetDevice(" x", "U1.PB2"); }, 2,
         kSpiPrefix + "SS pin 'U1.PB2' and MISO pin 'MISO' are not allowed to evaluate to the same system variable 'U1.PB2'"},
        {"SS is MOSI", [&] { return VexaSpi_SetDevice(" x", "U1.PB1"); }, 2,
         kSpiPrefix + "SS pin 'U1.PB1' and MOSI pin 'MOSI' are not allowed to evaluate to the same system variable 'U1.PB1'"},
        {"CPHA 2", [&] { return VexaSpi_SetCphaMode("x", 2); }, 2, kSpiPrefix + "invalid CPHA mode 2 on SPI interface 'x'"},
        {"CPOL -1", [&] { return VexaSpi_SetCpolMode("x", -1); }, 2, kSpiPrefix + "invalid CPOL mode -1 on SPI interface 'x'"},
        {"optimize 4", [&] { return VexaSpi_SetOptimizeMode("x", 4); }, 2, kSpiPrefix + "invalid optimize mode 4 on SPI interface 'x'"},
        {"SS mode -1", [&] { return VexaSpi_SetSsMode("x", -1); }, 2, kSpiPrefix + "invalid SS mode -1 on SPI interface 'x'"},
        {"bit mode 2", [&] { return VexaSpi_SetBitMode("x", 2); }, 2, kSpiPrefix + "invalid bit mode 2 on SPI interface 'x'"},
        {"get CPOL", [&] { return VexaSpi_GetCpolMode("x", nullptr); }, 2, kSpiPrefix + "illegal mode parameter getting CPOL mode on SPI interface 'x'"},
        {"get CPHA", [&] { return VexaSpi_GetCphaMode("x", nullptr); }, 2, kSpiPrefix + "illegal Mode parameter getting CPHA mode on SPI interface 'x'"},
        {"get SS", [&] { return VexaSpi_GetSsMode("x", nullptr); }, 2, kSpiPrefix + "illegal Mode parameter getting SS mode on SPI interface 'x'"},
        {"get bit", [&] { return VexaSpi_GetBitMode("x", nullptr); }, 2, kSpiPrefix + "illegal Mode parameter getting bit mode on SPI interface 'x'"},
        {"get optimize", [&] { return VexaSpi_GetOptimizeMode("x", nullptr); }, 2,
         kSpiPrefix + "illegal Mode parameter getting optimize mode on SPI interface 'x'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake.lastText.clear();
        EXPECT_EQ(c.code, c.run());
        EXPECT_EQ(c.text, fake.lastText);
    }
    inspect("shared", [](pelvarn::SpiInterface &d) {
        EXPECT_EQ(1, d.sharedDataPin);
        EXPECT_EQ(d.mosiState, d.misoState);
    });
    // Refused values changed nothing.
    int32_t mode = -1;
    for (auto get : {VexaSpi_GetCphaMode, VexaSpi_GetCpolMode, VexaSpi_GetSsMode, VexaSpi_GetOptimizeMode, VexaSpi_GetBitMode}) {
        EXPECT_EQ(0, get("x", &mode));
        EXPECT_EQ(get == VexaSpi_GetOptimizeMode || get == VexaSpi_GetBitMode ? 1 : 0, mode);
    }

    // GetDevice: no SS pin yet, SS mode 4 without one, a null RetVal.
    int32_t retVal = -1;
    EXPECT_EQ(nullptr, VexaSpi_GetDevice("x", &retVal));
    EXPECT_EQ(2, retVal);
    EXPECT_EQ(kSpiPrefix + "no SS pin name set on SPI interface 'x'", fake.lastText);
    ASSERT_EQ(0, VexaSpi_SetSsMode("x", 4));
    EXPECT_STREQ("", VexaSpi_GetDevice("x", &retVal));
    EXPECT_EQ(0, retVal);
    EXPECT_EQ(nullptr, VexaSpi_GetDevice("x", nullptr));
    EXPECT_EQ(kSpiPrefix + "Invalid 'RetVal' parameter calling function 'VexaSpi_GetDevice()' with SPI interface 'x'", fake.lastText);

    // A failed SetDevice changes no field of the SS binding.
    ASSERT_EQ(0, VexaSpi_SetSsMode("x", 0));
    ASSERT_EQ(0, VexaSpi_SetDevice("x", "SS"));
    EXPECT_EQ(2, VexaSpi_SetDevice("x", "U1.PB1"));
    EXPECT_STREQ("SS", VexaSpi_GetDevice("x", &retVal));
    inspect("x", [&](pelvarn::SpiInterface &d) {
        EXPECT_EQ(variable("SS"), d.ssVariable);
        EXPECT_EQ(1, d.ssTap);
        EXPECT_EQ(1, d.wantedSingleTapMode);
        EXPECT_EQ(1, d.wantedTap);
    });
}

// The settings state through the settings exports, and what the transfers make of it.
TEST_F(Spi, SettingsState)
{
    ASSERT_EQ(0, create("s"));
    const uint8_t byte = 0x5A;
    struct Step {
        const char *what;
        std::function<int()> run;
        int state;
    } steps[] = {
        {"created", [] { return 0; }, 1},
        {"first SetDevice", [] { return VexaSpi_SetDevice("s", "SS"); }, 2},
        {"init", [] { return VexaSpi_InitInterface("s"); }, 0},
        {"SS mode 0 to 3 (same idle level)", [] { return VexaSpi_SetSsMode("s", 3); }, 0},
        {"SS mode 3 to 0", [] { return VexaSpi_SetSsMode("s", 0); }, 0},
        {"SS mode 0 to 1", [] { return VexaSpi_SetSsMode("s", 1); }, 3},
        {"init", [] { return VexaSpi_InitInterface("s"); }, 0},
        {"SS mode 1 to 3", [] { return VexaSpi_SetSsMode("s", 3); }, 3},
        {"init", [] { return VexaSpi_InitInterface("s"); }, 0},
        {"CPOL 1", [] { return VexaSpi_SetCpolMode("s", 1); }, 3},
        {"init", [] { return VexaSpi_InitInterface("s"); }, 0},
        {"CPOL 1 again", [] { return VexaSpi_SetCpolMode("s", 1); }, 0},
        {"the same SS variable", [] { return VexaSpi_SetDevice("s", "U1.PB5"); }, 0},
        {"CPHA, bit order, optimize", [] { return VexaSpi_SetCphaMode("s", 1) | VexaSpi_SetBitMode("s", 0) | VexaSpi_SetOptimizeMode("s", 3); }, 0},
        {"SS mode 4", [] { return VexaSpi_SetSsMode("s", 4); }, 0},
        {"leaving SS mode 4", [] { return VexaSpi_SetSsMode("s", 3); }, 3},
        {"transfer refused", [&] { return VexaSpi_Write("s", &byte, 8) == 2 ? 0 : 1; }, 3},
        {"another SS variable", [] { return VexaSpi_SetDevice("s", "SS2"); }, 3},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(0, s.run());
        EXPECT_EQ(s.state, state("s"));
    }
    EXPECT_EQ(kSpiPrefix + "SPI interface 's' settings changed, please run 'VexaSpi_InitInterface' again", fake.lastText);

    ASSERT_EQ(0, create("fresh"));
    ASSERT_EQ(0, VexaSpi_SetDevice("fresh", "SS"));
    EXPECT_EQ(2, VexaSpi_Write("fresh", &byte, 8));
    EXPECT_EQ(kSpiPrefix + "SPI interface 'fresh' settings changed from default, please run 'VexaSpi_InitInterface' first", fake.lastText);

    // SS mode 4 with the defaults: the first Write initialises by itself (MISO released, SCK to
    // idle), then sends.
    ASSERT_EQ(0, create("auto"));
    ASSERT_EQ(0, VexaSpi_SetSsMode("auto", 4));
    fake.calls.clear();
    EXPECT_EQ(0, VexaSpi_Write("auto", &byte, 8));
    const Log log = pins();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ((Log{"HighZ(MISO)", "DriveVar(SCK,0)", "DriveVar(MOSI,0)"}), Log(log.begin(), log.begin() + 3));
    EXPECT_EQ(0, state("auto"));
}

// The bit engine's pin actions in the call log.
TEST_F(Spi, BitSequences)
{
    ready("b");
    auto transfer = [&](std::function<int()> run) {
        fake.calls.clear();
        EXPECT_EQ(0, run());
        return pins();
    };
    auto mosi = [](const Log &log) {
        std::string bits;
        for (const std::string &l : log)
            if (l.rfind("DriveVar(MOSI,", 0) == 0)
                bits += l[14];
        return bits;
    };
    auto sck = [](const Log &log) {
        std::string levels;
        for (const std::string &l : log)
            if (l.rfind("DriveVar(SCK,", 0) == 0)
                levels += l[13];
        return levels;
    };

    // SS mode 0, CPHA 0, optimize 0: SS 0; eight times MOSI, SCK, SCK; SS 1; sync at release.
    // A write samples nothing, so the driven lines are read back by scans of their own, each
    // before a line leaves a level not yet read back in this transfer: SS and SCK at idle (MOSI
    // has no level yet after the initialisation), then SCK high with MOSI 1 and SS active, then
    // MOSI 0. After that every level has been seen.
    ASSERT_EQ(0, VexaSpi_SetOptimizeMode("b", 0));
    const uint8_t a5 = 0xA5;
    Log expected{"AccessTap(1)", "GetVar(SCK)", "GetVar(SS)", "DriveVar(SS,0)"};
    int bitNumber = 0;
    for (char bit : std::string("10100101")) {
        if (bitNumber == 2)
            for (const char *e : {"AccessTap(1)", "GetVar(MOSI)"})
                expected.push_back(e);
        for (const std::string &e : {std::string("DriveVar(MOSI,") + bit + ")", std::string("DriveVar(SCK,1)"), std::string("DriveVar(SCK,0)")})
            expected.push_back(e);
        if (bitNumber++ == 0)
            expected.insert(expected.end() - 1, {"AccessTap(1)", "GetVar(SCK)", "GetVar(MOSI)", "GetVar(SS)"});
    }
    expected.push_back("DriveVar(SS,1)");
    expected.push_back("FastModeSync");
    EXPECT_EQ(expected, transfer([&] { return VexaSpi_Write("b", &a5, 8); }));
    // The next transfer reads its levels back again, MOSI's last level with them.
    const Log again = transfer([&] { return VexaSpi_Write("b", &a5, 8); });
    ASSERT_GE(again.size(), 5u);
    EXPECT_EQ((Log{"AccessTap(1)", "GetVar(SCK)", "GetVar(MOSI)", "GetVar(SS)", "DriveVar(SS,0)"}), Log(again.begin(), again.begin() + 5));

    // Three bits of a byte: its three low bits in either order.
    const uint8_t six = 0x06;
    EXPECT_EQ("110", mosi(transfer([&] { return VexaSpi_Write("b", &six, 3); })));
    ASSERT_EQ(0, VexaSpi_SetBitMode("b", 0));
    EXPECT_EQ("011", mosi(transfer([&] { return VexaSpi_Write("b", &six, 3); })));
    ASSERT_EQ(0, VexaSpi_SetBitMode("b", 1));

    // CPOL 1: each bit drives SCK 0, then 1.
    ASSERT_EQ(0, VexaSpi_SetCpolMode("b", 1));
    ASSERT_EQ(0, VexaSpi_InitInterface("b"));
    EXPECT_EQ("010101", sck(transfer([&] { return VexaSpi_Write("b", &six, 3); })));
    ASSERT_EQ(0, VexaSpi_SetCpolMode("b", 0));
    ASSERT_EQ(0, VexaSpi_InitInterface("b"));

    // Optimize 1: 0xFF twice drives MOSI once (the last write left it at 0), and not at all when
    // MOSI was left at 1.
    ASSERT_EQ(0, VexaSpi_SetOptimizeMode("b", 1));
    const uint8_t ff[2] = {0xFF, 0xFF};
    EXPECT_EQ("1", mosi(transfer([&] { return VexaSpi_Write("b", ff, 16); })));
    EXPECT_EQ("", mosi(transfer([&] { return VexaSpi_Write("b", ff, 16); })));

    // SS mode 3: SS 0 and back to 1 before the first edge, untouched after the last.
    ASSERT_EQ(0, VexaSpi_SetSsMode("b", 3));
    // (The active level is read back before SS goes back to idle.)
    const Log pulse = transfer([&] { return VexaSpi_Write("b", ff, 1); });
    EXPECT_EQ((Log{"AccessTap(1)", "GetVar(SCK)", "GetVar(MOSI)", "GetVar(SS)", "DriveVar(SS,0)", "AccessTap(1)", "GetVar(SS)",
                   "DriveVar(SS,1)", "DriveVar(SCK,1)", "AccessTap(1)", "GetVar(SCK)", "DriveVar(SCK,0)", "FastModeSync"}),
              pulse);
    ASSERT_EQ(0, VexaSpi_SetSsMode("b", 0));

    // Scans per bit: a read costs three in the plain way, two with optimize (CPHA 0).
    uint8_t in[2] = {};
    for (int optimize : {0, 1}) {
        ASSERT_EQ(0, VexaSpi_SetOptimizeMode("b", optimize));
        const int before = fake.scans;
        transfer([&] { return VexaSpi_Read("b", in, 8); });
        // + SS twice, + the read-back of the idle levels before the select moves (the samples'
        // scans show the lines from then on).
        EXPECT_EQ(optimize ? 2 * 8 + 3 : 3 * 8 + 3, fake.scans - before) << optimize;
    }

    // CPHA 1 with optimize: a 16-bit read has one extra sample scan per byte, and the first
    // byte's bit 7 comes from the scan of the second bit's first edge.
    ASSERT_EQ(0, VexaSpi_SetCphaMode("b", 1));
    fake.calls.clear();
    int firstFolded = -1;
    fake.inputAt = [&](const std::string &, int) { return 0; };
    ASSERT_EQ(0, VexaSpi_Read("b", in, 16));
    // Each byte: 7 folded samples and 8 SCK edges of their own (the first edge too), every one a
    // scan that keeps its capture: a sample is compared with the capture of the edge before it,
    // with SCK at the other level. The last bit's sample, and two read-back scans: the idle
    // levels, and SCK's active level.
    EXPECT_EQ(34u, count("AccessTap(1)"));
    EXPECT_EQ(34u, count("GetVar(MISO)"));
    // Again, with MISO high up to the scan of the first folded sample.
    const int start = fake.scans;
    fake.calls.clear();
    fake.inputAt = [&](const std::string &var, int scan) {
        // A folded sample's scan is the one of an SCK edge that follows the first two edges.
        const size_t n = fake.calls.size();
        if (var == variable("MISO") && firstFolded < 0 && n >= 2 && fake.calls[n - 1] == "AccessTap(1)" &&
            fake.calls[n - 2].rfind("DriveVar(SCK,", 0) == 0 &&
            std::count_if(fake.calls.begin(), fake.calls.end(),
                          [](const std::string &l) { return l.rfind("DriveVar(SCK,", 0) == 0; }) == 3)
            firstFolded = scan;
        return firstFolded < 0 || scan == firstFolded ? 1 : 0;
    };
    ASSERT_EQ(0, VexaSpi_Read("b", in, 16));
    EXPECT_GT(firstFolded, start);
    EXPECT_EQ(0x80, in[0]);
    EXPECT_EQ(0x00, in[1]);
    fake.inputAt = nullptr;

    // Recorded with SS mode 4 (after the automatic initialisation): the pin list ends in ",", one
    // call per run of levels (MOSI 1,0,1,0,0,1,0,1 changes seven times), one access.
    ASSERT_EQ(0, VexaSpi_SetCphaMode("b", 0));
    ASSERT_EQ(0, VexaSpi_SetOptimizeMode("b", 3));
    ASSERT_EQ(0, VexaSpi_SetSsMode("b", 4));
    ASSERT_EQ(0, create("nss"));
    ASSERT_EQ(0, VexaSpi_SetSsMode("nss", 4));
    ASSERT_EQ(0, VexaSpi_SetOptimizeMode("nss", 3));
    const Log recorded = transfer([&] { return VexaSpi_Write("nss", &a5, 8); });
    ASSERT_FALSE(recorded.empty());
    EXPECT_EQ(1u, count("PrepareMultiScan(23,SCK,MOSI,MISO,)"));
    EXPECT_EQ(16u, count("DriveVarMultiScan(SCK)"));
    EXPECT_EQ(7u, count("DriveVarMultiScan(MOSI)"));
    EXPECT_EQ(1u, count("AccessBoardMultiScan(23,0xFFFFFFFF)"));
    EXPECT_EQ(0u, count("DriveVar(SCK,1)"));
}

// Refusals touch no pin; a run-time failure in the third byte stops the transfer there.
TEST_F(Spi, RefusalsAndFailures)
{
    ready("r");
    ASSERT_EQ(0, create("wo", "SCK", nullptr, "MOSI"));
    ASSERT_EQ(0, create("ro", "SCK", "MISO", nullptr));
    ASSERT_EQ(0, create("shared", "SCK", "DI", "DO"));
    for (const char *name : {"wo", "ro", "shared"})
        ASSERT_EQ(0, VexaSpi_SetSsMode(name, 4));
    uint8_t out[4] = {1, 2, 3, 4}, in[4] = {};
    struct Case {
        std::function<int()> run;
        std::string text;
    } cases[] = {
        {[&] { return VexaSpi_Write("r", out, 0); }, "invalid bit count 0 writing on SPI interface 'r'"},
        {[&] { return VexaSpi_Read("r", in, -5); }, "invalid bit count -5 reading SPI interface 'r'"},
        {[&] { return VexaSpi_WriteRead("r", out, in, 0); }, "invalid bit count 0 writing / reading SPI interface 'r'"},
        {[&] { return VexaSpi_Write("r", nullptr, 8); }, "illegal ByteArray parameter writing on SPI interface 'r'"},
        {[&] { return VexaSpi_Read("r", nullptr, 8); }, "illegal ByteArray parameter reading SPI interface 'r'"},
        {[&] { return VexaSpi_WriteRead("r", nullptr, in, 8); }, "illegal ByteArrayOut parameter writing / reading SPI interface 'r'"},
        {[&] { return VexaSpi_WriteRead("r", out, nullptr, 8); }, "illegal ByteArrayIn parameter writing / reading SPI interface 'r'"},
        {[&] { return VexaSpi_Write("ro", out, 8); }, "write operations not supported on SPI interface 'ro' without MOSI pin"},
        {[&] { return VexaSpi_Read("wo", in, 8); }, "read operations not supported on SPI interface 'wo' without MISO pin"},
        {[&] { return VexaSpi_WriteRead("ro", out, in, 8); }, "write / read operations not supported on SPI interface 'ro' without MOSI pin"},
        {[&] { return VexaSpi_WriteRead("wo", out, in, 8); }, "write / read operations not supported on SPI interface 'wo' without MISO pin"},
        {[&] { return VexaSpi_WriteRead("shared", out, in, 8); },
         "write / read operations not supported on SPI interface 'shared' with combined MOSI / MISO pin"},
    };
    for (const Case &c : cases) {
        fake.calls.clear();
        EXPECT_EQ(2, c.run());
        EXPECT_EQ(kSpiPrefix + c.text, fake.lastText);
        EXPECT_EQ(Log{}, pins()) << c.text;
    }
    ASSERT_EQ(0, create("noss"));
    EXPECT_EQ(2, VexaSpi_InitInterface("noss"));
    EXPECT_EQ(kSpiPrefix + "required SS pin name not set on SPI interface 'noss', please run 'VexaSpi_SetDevice' first", fake.lastText);

    // Immediate, optimize 0: SS, then 24 drives per byte; the 50th drive (first of byte 3) fails.
    ASSERT_EQ(0, VexaSpi_SetOptimizeMode("r", 0));
    fake.iaMode = 0;
    fake.fastMode = 0;
    fake.singleTap = 2;
    fake.singleTapMode = 1;
    fake.calls.clear();
    fake.failName = "DriveVar";
    fake.failCode = 61;
    fake.failSkip = 49;
    EXPECT_EQ(61, VexaSpi_Write("r", out, 32));
    EXPECT_EQ(32u, count("DriveVar(SCK,1)") + count("DriveVar(SCK,0)"));
    EXPECT_EQ(0, fake.otherDrive[variable("SS")]); // still selected
    EXPECT_EQ(61, fake.lastCode);
    EXPECT_EQ("fake failure of DriveVar", fake.lastText);
    EXPECT_EQ(0, fake.iaMode);
    EXPECT_EQ(0, fake.fastMode);
    EXPECT_EQ(2, fake.singleTap);
    EXPECT_EQ(1, fake.singleTapMode);
}

// Single-TAP requests: the data pins' TAP shared with SS; a TAP 0 never asks for single-TAP mode.
TEST_F(Spi, SingleTapRequests)
{
    ASSERT_EQ(0, create("one"));
    ASSERT_EQ(0, VexaSpi_SetDevice("one", "SS"));
    ASSERT_EQ(0, create("apart", "SCK", "MISO", "MOSI2")); // data pins on TAPs 1 and 2
    ASSERT_EQ(0, VexaSpi_SetDevice("apart", "SS0"));        // SS on TAP 0
    inspect("one", [](pelvarn::SpiInterface &d) {
        EXPECT_EQ(1, d.dataPinsTap);
        EXPECT_EQ(1, d.wantedSingleTapMode);
    });
    inspect("apart", [](pelvarn::SpiInterface &d) {
        EXPECT_EQ(0, d.dataPinsTap);
        EXPECT_EQ(0, d.ssTap);
        EXPECT_EQ(0, d.wantedSingleTapMode);
    });
    // Leaving SS mode 4 asks again by the SS pin's TAP; mode 4 by the data pins alone.
    ASSERT_EQ(0, VexaSpi_SetDevice("one", "SS2"));
    ASSERT_EQ(0, VexaSpi_SetSsMode("one", 4));
    inspect("one", [](pelvarn::SpiInterface &d) { EXPECT_EQ(1, d.wantedSingleTapMode); });
    ASSERT_EQ(0, VexaSpi_SetSsMode("one", 0));
    inspect("one", [](pelvarn::SpiInterface &d) { EXPECT_EQ(0, d.wantedSingleTapMode); });

    // A transfer on "apart" scans without single-TAP mode and restores the mode found.
    ASSERT_EQ(0, VexaSpi_InitInterface("apart"));
    fake.singleTap = 1;
    fake.singleTapMode = 1;
    const uint8_t byte = 0x81;
    fake.calls.clear();
    EXPECT_EQ(0, VexaSpi_Write("apart", &byte, 8));
    EXPECT_EQ(1u, count("SetSingleTapMode(0,0)"));
    EXPECT_EQ("SetSingleTapMode(1,1)", *std::find_if(fake.calls.rbegin(), fake.calls.rend(),
                                                      [](const std::string &c) { return c.rfind("SetSingleTapMode", 0) == 0; }));

    // The automatic initialisation and the transfer apply single-TAP mode once: the mode found
    // before the export is the one put back.
    ASSERT_EQ(0, create("auto"));
    ASSERT_EQ(0, VexaSpi_SetSsMode("auto", 4));
    fake.singleTap = 2;
    fake.singleTapMode = 1;
    EXPECT_EQ(0, VexaSpi_Write("auto", &byte, 8));
    EXPECT_EQ(2, fake.singleTap);
    EXPECT_EQ(1, fake.singleTapMode);
}

} // namespace
