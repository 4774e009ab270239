// Connection data of the engine: the CNN reader on the files of tests/data/cnn, the conversion
// through the converter library, and the expansion of CNN patterns into scan streams.
#include <zolvane/zolvane.h>

#include "cnnreader.h"
#include "create.h"
#include "instance.h"
#include "messages.h"
#include "streams.h"
#include "zolvane_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>

namespace zolvane {
namespace {

using test::bits;
using test::Collector;
using test::Creation;

std::string cnnFile(const std::string &name)
{
    return std::string(QV_CNN_DATA_DIR) + "/" + name;
}

// A channel's texts with the zero bytes shown as "|".
std::string shownBuffer(const CnnChannel &c)
{
    std::string out = c.buffer;
    for (char &ch : out)
        if (ch == '\0')
            ch = '|';
    return out;
}

TEST(ZolvaneCnnReader, Files)
{
    test::useMessageFile();
    // A check also runs for files that are refused, to look at what was read before the error. The
    // error is compared as a prefix, so an entry can stop short of a path that depends on the
    // machine.
    struct Case {
        const char *file;
        int code;
        const char *error; // the first error text, "" for none
        std::function<void(const CnnSet &)> check;
    };
    const std::vector<Case> cases{
        {"isc_direct.cnn", 0, "",
         [](const CnnSet &s) {
             ASSERT_EQ(s.channels.size(), 1u);
             const CnnChannel &c = s.channels[0];
             EXPECT_EQ(c.tester, 2u);
             EXPECT_STREQ(c.text(c.irOffset), "a");
             EXPECT_STREQ(c.text(c.drOffset), "a");
             // Bit n - 1 stands for board TAP n, so 0x10 is TAP 5, the one that letter a is
             // assigned to below.
             EXPECT_EQ(c.tapMask, 0x10u);
             EXPECT_STREQ(c.text(c.initOffset), "E");
             EXPECT_STREQ(c.text(c.termOffset), "E");
             EXPECT_EQ(s.letters[0], 5u);
             EXPECT_EQ(s.design, "z2board");
             EXPECT_EQ(s.revision, "1.0");
         }},
        {"isc_static.cnn", 0, "",
         [](const CnnSet &s) {
             ASSERT_EQ(s.channels.size(), 3u);
             const CnnChannel &c = s.channels[2];
             // The texts lie end to end, each closed by a zero byte, and the offsets point at
             // their starts: init sequence at 0, IR pattern at 12, DR pattern at 21, term sequence
             // at 26. In a sequence the first character of an item is its kind, and E ends the
             // sequence.
             EXPECT_EQ(shownBuffer(c), "IcLHH|D10|E|XcLLHH|E|0c|E|TX1|E|");
             EXPECT_STREQ(c.text(c.irOffset), "XcLLHH");
             EXPECT_STREQ(c.text(c.drOffset), "0c");
             EXPECT_EQ(c.initOffset, 0);
             EXPECT_EQ(c.tapMask, 0u);
             std::string items;
             forEachSequenceItem(c, c.initOffset, [&](char kind, const char *p) { items += kind + std::string(p) + ";"; });
             forEachSequenceItem(c, c.termOffset, [&](char kind, const char *p) { items += kind + std::string(p) + ";"; });
             EXPECT_EQ(items, "IcLHH;D10;TX1;");
         }},
        {"isc_version_125.cnn", 0, "", nullptr},
        {"isc_lower_case.cnn", 0, "",
         [](const CnnSet &s) {
             ASSERT_EQ(s.channels.size(), 1u);
             // The drive characters come back in upper case, which leaves the small a to be read
             // as a TAP letter and nothing else.
             EXPECT_STREQ(s.channels[0].text(s.channels[0].irOffset), "aLH");
         }},
        {"isc_no_line_end.cnn", 36, "'isc_no_line_end.cnn' : line too long or not ended in line 5", nullptr},
        {"isc_version_13.cnn", 13, "'isc_version_13.cnn' : syntax error in line 2 near : 1.3", nullptr},
        {"isc_27_taps.cnn", 37, "'isc_27_taps.cnn' : too many TAPs or TAP number out of range in line 30 near : TAP27",
         nullptr},
        {"isc_tester_tap0.cnn", 13, "'isc_tester_tap0.cnn' : syntax error in line 4 near : TAP0", nullptr},
        {"isc_tester_tap33.cnn", 13, "'isc_tester_tap33.cnn' : syntax error in line 4 near : TAP33", nullptr},
        {"isc_tester_tap_twice.cnn", 23, "'isc_tester_tap_twice.cnn' : channel already in use in line 7 near : TAP1",
         [](const CnnSet &s) { EXPECT_EQ(s.channels.size(), 1u); }},
        {"isc_54_references.cnn", 37,
         "'isc_54_references.cnn' : too many TAPs or TAP number out of range in line 11 near : TAP1", nullptr},
        {"isc_bad_pattern.cnn", 13, "'isc_bad_pattern.cnn' : syntax error in line 5 near : HZ", nullptr},
        {"missing.cnn", 2, "CnnRead: cannot be opened '", nullptr},
    };
    for (const Case &k : cases) {
        Collector messages;
        CnnSet *set = nullptr;
        // A set is expected even when the file is refused, so every case has one to free.
        EXPECT_EQ(CnnRead(&messages.ctx, "CnnRead", cnnFile(k.file).c_str(), &set), k.code) << k.file;
        ASSERT_NE(set, nullptr);
        const auto errors = messages.texts(EngineMessage_Error);
        if (*k.error) {
            ASSERT_FALSE(errors.empty()) << k.file;
            EXPECT_EQ(errors[0].substr(0, std::strlen(k.error)), k.error) << k.file;
        } else {
            EXPECT_TRUE(errors.empty()) << k.file << ": " << messages.all();
        }
        if (k.check)
            k.check(*set);
        // Freeing has to clear both the caller's pointer and the reader's current set, because the
        // next case reads a new set.
        cnnFreeSet(&set);
        EXPECT_EQ(set, nullptr);
        EXPECT_EQ(cnnCurrentSet(), nullptr);
    }
}

TEST(ZolvaneCnnReader, UnexpectedTokenListsTheKeywords)
{
    test::useMessageFile();
    Collector messages;
    CnnSet *set = nullptr;
    EXPECT_EQ(CnnRead(&messages.ctx, "CnnRead", cnnFile("isc_version_13.cnn").c_str(), &set), 13);
    // One syntax error goes out as several error texts: the place, the heading, the keywords that
    // would have fitted, and a line end. The whole list is compared, so an extra piece would show.
    EXPECT_EQ(messages.texts(EngineMessage_Error),
              (std::vector<std::string>{"'isc_version_13.cnn' : syntax error in line 2 near : 1.3", "  expected : ",
                                        "\t1.2  ", "\n"}));
    cnnFreeSet(&set);
}

TEST(ZolvaneCnnReader, DefaultChannelsHoldsAndTapQueries)
{
    Collector messages;
    CnnSet *set = nullptr;
    // The first call finds a null pointer and makes the set; the second adds to it. Letters follow
    // the order of the calls and not the TAP numbers, so TAP 4 becomes a and TAP 2 becomes b. The
    // refused TAP 33 leaves both channels as they were.
    EXPECT_EQ(cnnAddDefaultChannel(&messages.ctx, 4, &set), 0);
    EXPECT_EQ(cnnAddDefaultChannel(&messages.ctx, 2, &set), 0);
    // Tester TAPs are 1 to 32: a board TAP above that cannot be a default channel.
    EXPECT_EQ(cnnAddDefaultChannel(&messages.ctx, 33, &set), 11);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->channels.size(), 2u);
    EXPECT_EQ(shownBuffer(set->channels[1]), "b|E|");
    EXPECT_EQ(set->channels[1].tester, 2u);
    EXPECT_EQ(cnnChannelTaps(2), std::vector<uint32_t>{2});
    EXPECT_STREQ(cnnIrShiftPattern(), "b");
    EXPECT_EQ(cnnLetterTap('a'), 4u);
    EXPECT_EQ(cnnLetterTap('c'), 0u);
    EXPECT_EQ(cnnSelectSet(set), 0); // held twice now
    cnnDropHold();
    // While the first set is held, selecting a different one is refused with 1. The extra hold was
    // dropped just before, so that cnnFreeSet meets a single hold.
    CnnSet stranger;
    EXPECT_EQ(cnnSelectSet(&stranger), 1);
    cnnFreeSet(&set);
    // Another set may take the reader once the first one is gone.
    CnnSet *second = nullptr;
    EXPECT_EQ(cnnAddDefaultChannel(&messages.ctx, 1, &second), 0);
    EXPECT_EQ(second->channels[0].buffer[0], 'a');
    cnnFreeSet(&second);
}

// ---- conversion through the converter library -----------------------------------------------

// A creation with the CON file of the fixture board; the converter's calls are logged.
struct ConFixture : Creation {
    std::string log = folder + "/zembrel.log";
    ConFixture()
    {
        con = test::iscFixture("z2board.con");
        flags = ZolvaneFlag_ConFile;
        // The variable belongs to the whole process, so two of these fixtures must not be alive at
        // once. The tests keep each one in its own block, and the destructor removes the variable
        // before the next begins.
        setenv("ZEMBREL_CALL_LOG", log.c_str(), 1);
    }
    ~ConFixture() { unsetenv("ZEMBREL_CALL_LOG"); }

    // The converter's calls: flags, phase of the CNN file, TAP list, count and answer.
    std::vector<std::string> calls() const
    {
        std::vector<std::string> lines;
        const std::string text = test::readFile(log);
        // (each run converts into a file of its own, named after the phase's file)
        const std::regex call(R"(zembrel\((0x[0-9A-F]+), .*, .*(_[sepg])\.cnn\.[^,]*, (.*), (\d+)\) = (\d+))");
        // The groups are flags, phase, TAP list, count and answer. The TAP list holds commas
        // itself, which works because the greedy match leaves only the last number before the
        // bracket to the count. A dot does not match a line end, so each call is found on its own
        // line.
        for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it)
            lines.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str() + " " + (*it)[4].str() +
                            " = " + (*it)[5].str());
        return lines;
    }

    std::vector<std::string> cnnFiles() const
    {
        std::vector<std::string> names;
        // A name with something behind .cnn has another extension and is not listed, so only files
        // under their plain names count. The names are sorted because the directory walk has no
        // fixed order.
        for (const auto &e : std::filesystem::directory_iterator(folder))
            if (e.path().extension() == ".cnn")
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST(ZolvaneConversion, FlagsAndFiles)
{
    {
        ConFixture f;
        const int32_t h = f.create();
        ASSERT_GT(h, 0) << f.messages.all();
        // zembrel(flags, CON base ... TAP list, count) = answer; the TAP list and count kept
        EXPECT_EQ(f.calls(), (std::vector<std::string>{"0xA93 _s 1,2 26 = 0", "0x893 _p 1,2 26 = 0"}));
        // Without KeepCnn no converted file is left after creation. Zolvane_UsedTaps sets bit n -
        // 1 for TAP n, so TAPs 1 and 2 give 0x3.
        EXPECT_EQ(f.cnnFiles(), std::vector<std::string>{});
        EXPECT_EQ(Zolvane_UsedTaps(h), 0x3u);
    }
    {
        ConFixture f;
        f.flags |= ZolvaneFlag_KeepCnn;
        f.startMode = 2;
        f.endState = 1;
        ASSERT_GT(f.create(), 0) << f.messages.all();
        // With startMode 2 the _s conversion carries 0x893 where the block above has 0xA93, and
        // the end state adds an _e conversion with 0x993 between the other two.
        EXPECT_EQ(f.calls(), (std::vector<std::string>{"0x893 _s 1,2 26 = 0", "0x993 _e 1,2 26 = 0", "0x893 _p 1,2 26 = 0"}));
        EXPECT_EQ(f.cnnFiles(), (std::vector<std::string>{"z2board_e.cnn", "z2board_p.cnn", "z2board_s.cnn"}));
        EXPECT_NE(test::readFile(f.folder + "/z2board_s.cnn").find("taps 1,2 count 26"), std::string::npos);
    }
    {
        ConFixture f;
        f.flags |= ZolvaneFlag_KeepCnn | ZolvaneFlag_Ganging;
        f.ganging = "1,2";
        ASSERT_GT(f.create(), 0) << f.messages.all();
        EXPECT_EQ(f.cnnFiles(), (std::vector<std::string>{"z2board_g.cnn", "z2board_p.cnn", "z2board_s.cnn"}));
    }
}

TEST(ZolvaneConversion, ConverterFailures)
{
    {
        ConFixture f; // the CON file cannot be read: answer 1 with the converter's message
        f.con = f.folder + "/absent.con";
        EXPECT_EQ(f.create(), 0);
        const auto errors = f.messages.texts(EngineMessage_Error);
        ASSERT_EQ(errors.size(), 2u) << f.messages.all();
        // Only the first 27 characters are compared, up to the colon behind ZEMBREL; the rest is
        // the converter's own wording.
        EXPECT_EQ(errors[0].substr(0, 27), "CON File Reader :  ZEMBREL:");
        EXPECT_EQ(errors[1], "CON File Reader : 'absent.con' holds errors");
    }
    {
        ConFixture f; // a wrong header line: answer 2
        f.con = f.folder + "/bad.con";
        test::writeFile(f.con, "CON_SYNTAX_VERSION 9.9\n");
        EXPECT_EQ(f.create(), 0);
        EXPECT_EQ(f.messages.texts(EngineMessage_Error),
                  std::vector<std::string>{"CON File Reader : 'bad.con' converter failed"});
    }
    {
        ConFixture f; // more TAPs than letters: refused before the converter runs
        std::vector<uint32_t> taps;
        for (uint32_t t = 1; t <= 27; ++t)
            taps.push_back(t);
        // 2707 is 0xA93, the flags of the first conversion in the test above. The empty log proves
        // that 27 TAPs are refused before any call; with one taken away, the 26 that remain have a
        // letter each and the call goes through.
        EXPECT_EQ(convertConFile(&f.messages.ctx, taps, "b.gen", f.folder + "/x.con", f.folder + "/x.cnn", 2707), 37);
        EXPECT_EQ(test::readFile(f.log), "");
        taps.pop_back();
        test::writeFile(f.folder + "/x.con", "CON_SYNTAX_VERSION 1.0\n");
        EXPECT_EQ(convertConFile(&f.messages.ctx, taps, "b.gen", f.folder + "/x.con", f.folder + "/x.cnn", 2707), 0);
        EXPECT_NE(test::readFile(f.log).find("/x, 1,2,3,4,5,6,7,8,9,10,"), std::string::npos);
    }
}

// ---- streams --------------------------------------------------------------------------------

TEST(ZolvaneStreams, AppendAndCopyBits)
{
    Collector messages;
    test::useMessageFile();
    BitString s;
    EXPECT_EQ(appendBits(&messages.ctx, Append_Hex, "A5", 8, s), 0);
    EXPECT_EQ(bits(s), "10100101");
    // 1, H and U give ones; L, X and 0 give zeros. The byte 0x0D further down is 1101 and comes
    // out lowest bit first, as 1011.
    EXPECT_EQ(appendBits(&messages.ctx, Append_Characters, "1HULX0", 6, s), 0);
    EXPECT_EQ(appendBits(&messages.ctx, 1, nullptr, 3, s), 0);
    EXPECT_EQ(appendBits(&messages.ctx, 0, nullptr, 2, s), 0);
    const uint8_t bytes[] = {0x0D};
    EXPECT_EQ(appendBits(&messages.ctx, Append_Bytes, bytes, 4, s), 0);
    EXPECT_EQ(bits(s), "10100101" "111000" "111" "00" "1011");
    // The text is read from its end, so the 1 has already added four bits when G is refused. The
    // copy below takes only the first eight bits of s and is not affected.
    EXPECT_EQ(appendBits(&messages.ctx, Append_Hex, "G1", 8, s), 1020);
    EXPECT_EQ(messages.texts(EngineMessage_Error), std::vector<std::string>{"ISC streams internal error 1020"});

    // Bits 0 and 11 are set to show that the copy leaves its neighbours alone. Writing 8 bits from
    // bit 3 takes five single bits up to the byte border and three behind it: 1, 00, 10100101, 1.
    BitString target(12);
    target.set(0, true);
    target.set(11, true);
    copyBits(target, 3, s, 0, 8);
    EXPECT_EQ(bits(target), "100101001011");
}

// A prepared instance of a board without its data files; with a CON body, a CON file of it.
struct StreamFixture : Creation {
    // Creation already runs in the constructor, so a test looks at handle and messages afterwards
    // and does not call create() itself. With an empty conBody the flag for a CON file stays off.
    StreamFixture(const std::string &genFile, const std::string &zolvaneFile, const std::string &conBody = "")
    {
        gen = test::iscFixture(genFile);
        zolvane = test::iscFixture(zolvaneFile);
        flags = ZolvaneFlag_NoDataAtCreate;
        if (!conBody.empty()) {
            con = folder + "/board.con";
            test::writeFile(con, "CON_SYNTAX_VERSION 1.0\n" + conBody);
            flags |= ZolvaneFlag_ConFile;
        }
        create();
    }
};

TEST(ZolvaneStreams, BypassModesOfADirectChannel)
{
    StreamFixture f("z2chain.gen", "z2chain.zolvane");
    ASSERT_GT(f.handle, 0) << f.messages.all();
    f.inspect([&](ZolvaneInstance &inst) {
        CnnSet *set = nullptr;
        ASSERT_EQ(cnnAddDefaultChannel(&f.messages.ctx, 1, &set), 0);
        BitString out;
        EXPECT_EQ(expandPattern("a", Pattern_IrBypass, inst, out), 0);
        EXPECT_EQ(bits(out), std::string(22, '1')); // IR lengths 8, 10 and 4
        EXPECT_EQ(expandPattern("a", Pattern_DrBypass, inst, out), 0);
        EXPECT_EQ(bits(out), "000");
        EXPECT_EQ(expandPattern("Hab", Pattern_DrBypass, inst, out), 0); // b: a letter without a TAP
        EXPECT_EQ(bits(out), "10000");
        cnnFreeSet(&set);
    });
}

TEST(ZolvaneStreams, StaticPatternIsShiftedFromItsEnd)
{
    StreamFixture f("z2chain.gen", "z2chain.zolvane",
                    "TESTER_CHANNEL TAP1\n  IR_SHIFT HHLL TAP1 END_IR_SHIFT\n  DR_SHIFT H TAP1 0 END_DR_SHIFT\n"
                    "END_TESTER_CHANNEL\n");
    ASSERT_GT(f.handle, 0) << f.messages.all();
    f.inspect([](ZolvaneInstance &inst) {
        // Finish list: the IR_SHIFT pattern in bypass, the TAP's bits first, then 0, 0, 1, 1.
        ASSERT_EQ(inst.run.finishList.size(), 2u);
        // HHLL TAP1 is stored as aLLHH, so the 22 bypass ones of the TAP come first and the H next
        // to the tester end comes last. Without sequences in the CON file, the list is just this
        // scan and the state item.
        EXPECT_EQ(bits(inst.run.finishList[0].bits), std::string(22, '1') + "0011");
        // The channel's DR template: 0, the TAP's passive bits (U5 and U6, one 1 each), 1 (the H).
        ASSERT_EQ(inst.run.channels.size(), 1u);
        EXPECT_EQ(bits(inst.run.channels[0].drTemplate), "0111");
        // The device is first in its TAP, at position 0, and moves to 1 because the fixed 0 of the
        // pattern comes before the TAP.
        EXPECT_EQ(inst.run.devices[0].drPosition, 1u);
        // The template leaves out the 8 instruction bits of the active device, so 14 of the 22
        // remain, followed by the fixed bits.
        EXPECT_EQ(bits(inst.run.channels[0].irTemplate), std::string(14, '1') + "0011");
        EXPECT_EQ(inst.run.devices[0].irPosition, 0u);
    });
}

// The letter for TAP1 in the TDIO item reaches expandPattern in mode Pattern_Tdio, which accepts
// fixed bits only. The error makes creation fail while the start list is being built. The text is
// searched for in the whole list, since other errors may follow it.
TEST(ZolvaneStreams, TapInsideATdioItemIsRefused)
{
    StreamFixture f("z2chain.gen", "z2chain.zolvane",
                    "TESTER_CHANNEL TAP1\n  INIT_SEQ TDIO 1 TAP1 END_INIT_SEQ\n  IR_SHIFT TAP1 END_IR_SHIFT\n"
                    "  DR_SHIFT TAP1 END_DR_SHIFT\nEND_TESTER_CHANNEL\n");
    EXPECT_EQ(f.handle, 0);
    const auto errors = f.messages.texts(EngineMessage_Error);
    EXPECT_NE(std::find(errors.begin(), errors.end(), "ISC streams internal error 1006"), errors.end())
        << f.messages.all();
}

// ---- ganging --------------------------------------------------------------------------------

TEST(ZolvaneGanging, LinkedCopiesCarryTheirTap)
{
    Creation c;
    // Tester TAPs 3 and 4 drive board TAPs 1 and 2.
    c.con = c.folder + "/board.con";
    test::writeFile(c.con, "CON_SYNTAX_VERSION 1.0\nTESTER_CHANNEL TAP3 TAP1 END_TESTER_CHANNEL\n"
                           "TESTER_CHANNEL TAP4 TAP2 END_TESTER_CHANNEL\n");
    c.flags = ZolvaneFlag_ConFile | ZolvaneFlag_Ganging | ZolvaneFlag_NoDataAtCreate;
    // The nth digit of each group goes to the nth tester channel in use, so TAP 3 takes 1 and 3
    // (0x5) and TAP 4 takes 2 and 4 (0xA). All four TAPs then count as used, though the CON file
    // names only two.
    c.ganging = "12,34";
    ASSERT_GT(c.create(), 0) << c.messages.all();
    EXPECT_EQ(Zolvane_UsedTaps(c.handle), 0xFu);
    c.inspect([](ZolvaneInstance &inst) {
        ASSERT_EQ(inst.run.channels.size(), 2u);
        const TesterChannel &c3 = inst.run.channels[0];
        EXPECT_EQ(c3.tapMask, 0x5u);
        EXPECT_EQ(c3.tapNumber, 1u);
        EXPECT_EQ(c3.firstTapNumber, 3u);
        // The channel itself now stands for TAP 1, the lowest of its mask, and the linked copy for
        // TAP 3. Both keep 3 in firstTapNumber, the tester TAP from the CON file.
        ASSERT_NE(c3.nextGanged, nullptr);
        EXPECT_EQ(c3.nextGanged->tapNumber, 3u);
        EXPECT_EQ(c3.nextGanged->firstTapNumber, 3u);
        EXPECT_EQ(c3.nextGanged->devices, c3.devices);
        EXPECT_EQ(c3.nextGanged->nextGanged, nullptr);
        EXPECT_EQ(inst.run.channels[1].tapMask, 0xAu);
        EXPECT_EQ(inst.run.channels[1].tapNumber, 2u);
        EXPECT_EQ(inst.run.gangedSet, 0x3u);
    });

    Creation refused(3, &c);
    // The CON file lies in the folder of c, so c has to outlive this creation. The ganging text
    // fails because its second group has three digits for two channels.
    refused.con = c.con;
    refused.flags = c.flags;
    refused.ganging = "12,345";
    EXPECT_EQ(refused.create(), 0);
    EXPECT_EQ(refused.messages.texts(EngineMessage_Error).back(), "Zolvane_Create invalid ganging");
}

TEST(ZolvaneGanging, GroupsOfTheText)
{
    struct Case {
        uint32_t available;
        const char *text;
        int result;
        std::vector<uint32_t> groups; // TAPs 1 to 9
    };
    // Without commas the digits are dealt out in turn: 1234 over TAPs 1 and 2 gives TAP 1 the
    // digits 1 and 3 (0x5) and TAP 2 the digits 2 and 4 (0xA). With commas, each group needs one
    // digit per available TAP. Uneven groups, a digit 0 and an empty text end in 66.
    const std::vector<Case> cases{
        {15, "1234", 0, {0x1, 0x2, 0x4, 0x8, 0, 0, 0, 0, 0}},
        {3, "1234", 0, {0x5, 0xA, 0, 0, 0, 0, 0, 0, 0}},
        {1, "123", 0, {0x7, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0x100, "19", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0x101}},
        {0xC, "12,34", 0, {0, 0, 0x5, 0xA, 0, 0, 0, 0, 0}},
        {0xC, "12,345", 66, {}},
        {0xC, "10,34", 66, {}},
        {0xC, "", 66, {}},
        {0x3, "1", 66, {}},    // TAP 2 would drive nothing
        {0x4, "12,34", 66, {}}, // TAP 4 is not available
    };
    for (const Case &k : cases) {
        uint32_t groups[10] = {};
        uint32_t ganged = 0;
        EXPECT_EQ(gangingGroups(k.available, k.text, groups, ganged), k.result) << k.text << " over " << k.available;
        if (k.result == 0) {
            EXPECT_EQ(std::vector<uint32_t>(groups + 1, groups + 10), k.groups) << k.text << " over " << k.available;
        }
    }
}

TEST(ZolvaneGanging, GenTapAboveNine)
{
    Creation c;
    std::string gen = test::readFile(test::iscFixture("z2board.gen"));
    // Each search starts again where the last replacement was made; TAP10 does not contain TAP2,
    // so the loop moves on and ends. The pin and frequency names below lose their final 2 and get
    // 10 in the same way.
    for (size_t at = gen.find("TAP2"); at != std::string::npos; at = gen.find("TAP2", at))
        gen.replace(at, 4, "TAP10");
    for (const char *k : {"TCK2", "TMS2", "TDO2", "TDI2", "FREQ2"})
        gen = test::replaced(gen, {{k, std::string(k, std::strlen(k) - 1) + "10"}});
    c.gen = c.folder + "/z2board.gen";
    test::writeFile(c.gen, gen);
    c.zolvane = c.variant("z2board.zolvane", {{"TAP 2 (", "TAP 10 ("}});
    c.flags = ZolvaneFlag_Ganging | ZolvaneFlag_NoDataAtCreate;
    // A ganging text has one digit per TAP, so TAP 10 cannot be written in it, and creation is
    // refused although the text itself is valid.
    c.ganging = "1";
    EXPECT_EQ(c.create(), 0);
    EXPECT_EQ(c.messages.texts(EngineMessage_Error).back(), "Zolvane_Create too many TAPs or TAP number out of range")
        << c.messages.all();
    // The same board without ganging is accepted, which shows that only ganging limits the TAP
    // number. 0x201 is bit 0 for TAP 1 and bit 9 for TAP 10.
    c.flags &= ~static_cast<uint32_t>(ZolvaneFlag_Ganging);
    ASSERT_GT(c.create(), 0) << c.messages.all();
    EXPECT_EQ(Zolvane_UsedTaps(c.handle), 0x201u);
}

} // namespace
} // namespace zolvane
