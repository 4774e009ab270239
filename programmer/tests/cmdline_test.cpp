// The programmer's command line: structured option values, usage errors, usage text and the
// options of the per-controller builds.
#include "yostrel.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace yostrel;

namespace {

// Only the name is set, so each option a test passes is judged against BuildConfig's own defaults.
// The name matters too, because usageText() prints it in the usage line.
BuildConfig general()
{
    BuildConfig b;
    b.name = "yostrel_64";
    return b;
}

// Starting point for the per-controller builds: the kind is given by the build, so -i is switched
// off. Callers clear further has... flags on the returned copy to model one build.
BuildConfig fixed(const char *name, const char *kind)
{
    BuildConfig b;
    b.name = name;
    b.controllerKind = kind;
    b.hasI = false;
    return b;
}

// Runs one command line from a fresh Options, so nothing carries over between calls. The return
// value of parseCommandLine() is dropped; tests read the outcome from usageError and
// usageArgument. The vector holds plain pointers, so strings passed through c_str() must outlive
// the call.
Options parse(const BuildConfig &b, std::vector<const char *> args)
{
    // Element 0 is the program's own name, as in main(), and is not counted as a positional
    // argument: {"cpu", "prog"} still yields genFile "cpu". It stays "yostrel_64" for every build
    // under test.
    args.insert(args.begin(), "yostrel_64");
    Options o;
    parseCommandLine(b, static_cast<int>(args.size()), args.data(), o);
    return o;
}

} // namespace

TEST(PActions, LettersSecurityMaskAndFamilyOption)
{
    // The masks are sums of letter bits: w and p both give 0x10, v 0x20, s 0x40 and e 0x04, so
    // "wv" is 0x30 and "ps" is 0x50. The digits after s add nothing to the mask. After the comma,
    // c and s may come in either order or x alone; c with x, an empty suffix or a second comma
    // gives 4.
    struct Case {
        const char *text;
        int rc;
        uint32_t mask;
        bool verify;
    } cases[] = {
        {"wv", 0, 0x30, true},   {"ps", 0, 0x50, false}, {"s0110e", 0, 0x44, false}, {"w,cs", 0, 0x10, false},
        {"w,sc", 0, 0x10, false}, {"u,x", 0, 0x01, false}, {"", 0, 0, false},         {"urebwvs", 0, 0x7F, true},
        {"w,cx", 4, 0, false},   {"x", 4, 0, false},     {"ux", 4, 0, false},         {"w,", 4, 0, false},
        {"w,c,", 4, 0, false},   {"s01x", 4, 0, false},
    };
    for (const Case &c : cases) {
        // The odd start value shows that the parser writes the mask itself: for "" it must become
        // 0, not stay 0xDEAD. After an error neither output is checked.
        uint32_t mask = 0xDEAD;
        bool verify = false;
        EXPECT_EQ(parsePActions(c.text, mask, verify), c.rc) << c.text;
        if (c.rc == 0) {
            EXPECT_EQ(mask, c.mask) << c.text;
            EXPECT_EQ(verify, c.verify) << c.text;
        }
    }
    // A new -p starts from an empty mask.
    const Options o = parse(general(), {"-pw", "-pu", "prog"});
    // The result is 0x01 for u alone; merging both options would give 0x11.
    EXPECT_EQ(o.actions, 0x01u);
}

TEST(VoltageOption, LevelsThresholdsAndTapLists)
{
    // flags, taps, level and threshold count only where rc is 0; in the failing rows they are
    // fillers. A failing row needs one reason to be refused, such as TAP 0 or 33, a TAP named
    // twice, an empty list or trailing text.
    struct Case {
        std::vector<const char *> options;
        int rc;                // of the last option
        // 0x4 appears in the accepted rows without a TAP list, and 0x2 only for 3.3 V given with
        // neither threshold nor list. So "33" gives 0x7, "33,15" gives 0x5 and "2.5V,,12" gives
        // 0x1.
        uint32_t flags;
        std::vector<int> taps; // set TAPs (1-based), checked with level/threshold
        // Both are in thousandths of a volt. A number with V is read as volts, plain digits as
        // tenths: "33,15" becomes 3300 and 1500. Without a threshold the field holds 0x7FFFFFFF.
        int32_t level, threshold;
    } cases[] = {
        {{"3.3V"}, 0, 0x7, {1, 17, 32}, 3300, 0x7FFFFFFF},
        {{"3.35V"}, 0, 0x5, {1, 32}, 3350, 0x7FFFFFFF},
        {{"33,15"}, 0, 0x5, {1, 32}, 3300, 1500},
        {{"33"}, 0, 0x7, {5}, 3300, 0x7FFFFFFF},
        {{"2.5V,,12"}, 0, 0x1, {1, 2}, 2500, 0x7FFFFFFF},
        {{"2.5V,1.2V,T05T31"}, 0, 0x1, {5, 31}, 2500, 1200},
        {{"3.3V,1", "2.5V,1"}, 1, 0x5, {}, 0, 0},
        {{"2.5V,,1", "3.3V,,2"}, 0, 0x1, {2}, 3300, 0x7FFFFFFF},
        {{"2.5V,,1", "3.3V,,12"}, 1, 0x1, {}, 0, 0},
        {{"33.5"}, 1, 0, {}, 0, 0},
        {{"3.3V,,T33"}, 1, 0, {}, 0, 0},
        {{"3.3V,,T00"}, 1, 0, {}, 0, 0},
        {{"3.3V,,11"}, 1, 0, {}, 0, 0},
        {{"3.3V,,"}, 1, 0, {}, 0, 0},
        {{"3.3V,,1x"}, 1, 0, {}, 0, 0},
        {{"V"}, 1, 0, {}, 0, 0},
        {{"3.3Vx"}, 1, 0, {}, 0, 0},
    };
    for (const Case &c : cases) {
        VoltageSpec spec;
        int rc = 0;
        // All options of a row go into the same spec, since conflicts arise only between them:
        // after "2.5V,,1" TAP 2 is still free, but "3.3V,,12" names TAP 1 again and fails.
        for (const char *o : c.options)
            rc = parseVoltageOption(spec, o);
        const std::string what = c.options.back();
        ASSERT_EQ(rc, c.rc) << what;
        if (rc != 0)
            continue;
        EXPECT_EQ(spec.flags, c.flags) << what;
        for (int t : c.taps) {
            // TAP numbers start at 1 and the array at 0, hence t - 1.
            EXPECT_EQ(spec.tap[t - 1].set, 1) << what << " TAP " << t;
            EXPECT_EQ(spec.tap[t - 1].level, c.level) << what << " TAP " << t;
            EXPECT_EQ(spec.tap[t - 1].threshold, c.threshold) << what << " TAP " << t;
        }
        int count = 0;
        for (const TapVoltage &v : spec.tap)
            count += v.set;
        // The count catches TAPs set beyond the list. It is skipped where taps is only a sample:
        // for all-TAP settings, and for rows with two options, which name just the last one's TAPs
        // ("2.5V,,1" then "3.3V,,2" sets two but lists one).
        if (!(spec.flags & Voltage_AllTaps) && c.options.size() == 1) {
            EXPECT_EQ(count, static_cast<int>(c.taps.size())) << what;
        }
    }
    // An invalid option leaves the settings of the earlier ones as they were.
    VoltageSpec spec;
    ASSERT_EQ(parseVoltageOption(spec, "2.5V,,1"), 0);
    // The free TAP 2 comes before the taken TAP 1 in this list, so a parser that stored TAPs while
    // still reading would already have set tap[1].
    ASSERT_EQ(parseVoltageOption(spec, "3.3V,,21"), 1);
    EXPECT_EQ(spec.tap[1].set, 0);
}

TEST(CommandLine, FrequencyGangingVerbosityFamilyAndConsoleMode)
{
    // fixed and maximum are both 10000 unless an option changes them: "-f5000" moves only the
    // first, "-fAUTO=5000" only the second. A number too large for 32 bits is an error and does
    // not wrap.
    struct Case {
        const char *arg;
        bool valid;
        uint32_t fixed, maximum;
        bool automatic;
    } freq[] = {
        {"-f5000", true, 5000, 10000, false},     {"-fauto", true, 10000, 10000, true},
        {"-fAUTO=5000", true, 10000, 5000, true}, {"-f2000,int=", true, 2000, 10000, false},
        {"-f2000,int=7", true, 2000, 10000, false}, {"-f2000,ext=", false, 0, 0, false},
        {"-f2000,ext=8", true, 2000, 10000, false}, {"-fauto=", false, 0, 0, false},
        {"-fauto=x", false, 0, 0, false},         {"-f", false, 0, 0, false},
        {"-f2000,", false, 0, 0, false},          {"-f2000x", false, 0, 0, false},
        {"-f99999999999", false, 0, 0, false},
    };
    for (const auto &c : freq) {
        const Options o = parse(general(), {c.arg, "prog"});
        EXPECT_EQ(o.usageError == 0, c.valid) << c.arg;
        if (c.valid) {
            EXPECT_EQ(o.fixedFrequency, c.fixed) << c.arg;
            EXPECT_EQ(o.autoMaximum, c.maximum) << c.arg;
            EXPECT_EQ(o.autoFrequency, c.automatic) << c.arg;
        }
    }
    // "auto" takes the fixed frequency of an earlier -f as its maximum.
    EXPECT_EQ(parse(general(), {"-f3000", "-fauto"}).autoMaximum, 3000u);

    // A ganging text is one group of one to nine characters, or two groups of equal length. "12,3"
    // fails on the lengths, "1234567890" on its ten characters, and "12," and ",1" on an empty
    // group.
    for (const char *g : {"-G12,34", "-G1", "-G123456789,abcdefghi"})
        EXPECT_EQ(parse(general(), {g}).usageError, 0) << g;
    for (const char *g : {"-G12,3", "-G1234567890", "-G", "-G12,", "-G,1"})
        EXPECT_EQ(parse(general(), {g}).usageError, 4) << g;
    EXPECT_EQ(parse(general(), {"-G12,34"}).gangingText, "12,34");

    // Only the first character after -v counts, so "-v0x" is 0, and digits above 2 are cut to 2.
    // "-vx" is an error and leaves the level at 1.
    struct {
        const char *arg;
        int error, verbosity;
    } verbose[] = {{"-v", 0, 1}, {"-v0", 0, 0}, {"-v2", 0, 2}, {"-v7", 0, 2}, {"-v0x", 0, 0}, {"-vx", 4, 1}};
    for (const auto &c : verbose) {
        const Options o = parse(general(), {c.arg});
        EXPECT_EQ(o.usageError, c.error) << c.arg;
        EXPECT_EQ(o.verbosity, c.verbosity) << c.arg;
    }

    // The word svf in any case stands for family 11, also in familyText. Six digits are taken and
    // seven refused, while text that is no number leaves the family at 0.
    EXPECT_EQ(parse(general(), {"-dSVF"}).family, 11);
    EXPECT_EQ(parse(general(), {"-dsvf"}).familyText, "11");
    EXPECT_EQ(parse(general(), {"-d123456"}).family, 123456);
    EXPECT_EQ(parse(general(), {"-d1234567"}).usageError, 4);
    EXPECT_EQ(parse(general(), {"-dxy"}).family, 0);
    // Only -M and -M2 select a mode; another tail leaves consoleMode at 0.
    EXPECT_EQ(parse(general(), {"-M"}).consoleMode, 1);
    EXPECT_EQ(parse(general(), {"-M2"}).consoleMode, 2);
    EXPECT_EQ(parse(general(), {"-Mx"}).consoleMode, 0);
}

TEST(CommandLine, PositionalArgumentsAndRecordedOptions)
{
    Options o = parse(general(), {"cpu", "prog"});
    EXPECT_EQ(o.genFile, "cpu");
    EXPECT_EQ(o.programName, "prog");
    o = parse(general(), {"cpu", "prog", "third"});
    EXPECT_EQ(o.usageError, 5);
    EXPECT_EQ(o.usageArgument, "third");

    o = parse(general(), {"-c", "-h", "-v2", "-Cd6Format", "-eND=tlr", "-sTART=RTI", "-pwv", "-gA,B", "-Reset", "-Xx",
                          "prog"});
    EXPECT_EQ(o.usageError, 0);
    // The list keeps command-line order and the user's spelling. -h, -v2 and -Xx are left out, and
    // a -g option is recorded without its "-g".
    EXPECT_EQ(o.recorded, (std::vector<std::string>{"-c", "-Cd6Format", "-eND=tlr", "-sTART=RTI", "-pwv", "A,B", "-Reset"}));
    // State names match in any case ("tlr" is 1, "RTI" is 2), and so do the keyword letters after
    // the first one.
    EXPECT_EQ(o.endState, 1);
    EXPECT_EQ(o.startState, 2);
    // One -g value is split at its commas. compilerOptions holds the items quoted and joined by
    // blanks, compilerItems the same items bare.
    EXPECT_EQ(o.compilerOptions, "\"A\" \"B\"");
    EXPECT_EQ(o.compilerItems, (std::vector<std::string>{"A", "B"}));
    // The option letter itself is case-sensitive: -E and -S are unknown options.
    for (const char *wrong : {"-END=TLR", "-Start=RTI", "-Sd", "-Ss"}) {
        o = parse(general(), {wrong, "prog"});
        EXPECT_EQ(o.usageError, 4) << wrong;
        EXPECT_EQ(o.usageArgument, wrong);
    }

    // -trst_msb: 1 or X; a bad value after a valid one is passed over.
    EXPECT_TRUE(parse(general(), {"-trst_msb=x"}).trstMsbX);
    EXPECT_EQ(parse(general(), {"-trst_msb=2"}).usageError, 4);
    EXPECT_EQ(parse(general(), {"-trst_msb=1", "-trst_msb=2"}).usageError, 0);
    // -u, -X and -v ignore what follows the part that selects the effect.
    o = parse(general(), {"-uUser1=0abc", "-uVpp_E=d", "-Xfoo", "-Xvps", "-Xnlx"});
    EXPECT_EQ(o.usageError, 0);
    EXPECT_TRUE(o.podGiven[Pod_User1]);
    EXPECT_EQ(o.podValue[Pod_User1], 0);
    EXPECT_EQ(o.podValue[Pod_VppE], 0);
    EXPECT_TRUE(o.forceRecompile);
    EXPECT_TRUE(o.suppressProgress && o.suppressStatus && o.noLongChains);
    // Each option gets its own parse, because usageError keeps an earlier error and would hide
    // whether the later ones are refused.
    for (const char *bad : {"-uUser2=1", "-uUser0=2", "-XBONx", "-Xv", "-Xq", "-Rest", "-z", "-cx", "-start=IDLE", "-a",
                            "-nq", "-Cx", "-qv1247"})
        EXPECT_EQ(parse(general(), {bad}).usageError, 4) << bad;
}

TEST(CommandLine, FirstErrorKeptCutTo23CharactersFrequencyAndStartReplaceIt)
{
    Options o = parse(general(), {"-zabcdefghijklmnopqrstuvwxyz", "-vq"});
    EXPECT_EQ(o.usageError, 4);
    // The cut counts the dash: "-z" plus the 21 letters a to u makes 23. The later "-vq" is also
    // wrong but does not replace the first error.
    EXPECT_EQ(o.usageArgument, "-zabcdefghijklmnopqrstu");
    EXPECT_EQ(o.usageArgument.size(), 23u);
    EXPECT_EQ(usageErrorText(o.usageError, o.usageArgument), "-zabcdefghijklmnopqrstu: invalid parameter");
    o = parse(general(), {"-vq", "-fbad"});
    EXPECT_EQ(o.usageArgument, "-fbad");
    o = parse(general(), {"-vq", "-start=XXX"});
    EXPECT_EQ(o.usageArgument, "-start=XXX");
    o = parse(general(), {"a", "b", "c", "-vq"});
    EXPECT_EQ(o.usageError, 5);
}

TEST(CommandLine, CompilerOptionTextLimit)
{
    // Length of the text so far + argument length + 1 + 29 above 1024 gives error 6.
    const std::string item(400, 'x');
    const std::string arg = "-g" + item;
    Options o = parse(general(), {arg.c_str(), arg.c_str()});
    EXPECT_EQ(o.usageError, 0); // 402 + 402 + 1 + 29 = 834 for the second
    o = parse(general(), {arg.c_str(), arg.c_str(), arg.c_str()});
    EXPECT_EQ(o.usageError, 6); // 805 + 403 + 29 > 1024
    EXPECT_EQ(o.usageArgument, arg.substr(0, 23));
    EXPECT_EQ(usageErrorText(6, "x"), "x: too many global parameters");
}

TEST(Usage, ErrorTexts)
{
    EXPECT_EQ(usageErrorText(2, ""), "No Program name specified");
    EXPECT_EQ(usageErrorText(3, ""), "Controller not specified; -i option missing");
    EXPECT_EQ(usageErrorText(5, "c"), "c: program name already specified");
    // Here the argument is a ready-made phrase naming the option, not the text typed by the user.
    EXPECT_EQ(usageErrorText(7, "-pu (read usercode)"), "-pu (read usercode) parameter not allowed together with -G (ganging)");
    EXPECT_EQ(usageErrorText(8, ""), "-start=RTI parameter only allowed together with -nr (no reset at start)");
    EXPECT_EQ(usageErrorText(9, ""), "-Cd6Format parameter only allowed together family 11");
}

TEST(Usage, LineWrappedBelow80ColumnsAndInternalHelpOnlyWithXQuestion)
{
    for (bool internal : {false, true}) {
        const std::string text = usageText(general(), internal);
        // The usage line ends at the first blank line, so the width and indent checks do not touch
        // the option descriptions below it.
        const std::string line = text.substr(0, text.find("\n\n"));
        std::istringstream in(line);
        std::string l;
        int n = 0;
        while (std::getline(in, l)) {
            EXPECT_LT(l.size(), 80u) << l;
            if (n++ == 0)
                EXPECT_EQ(l.rfind(" usage: yostrel_64 [-a<a>] [-Cd6Format] [-c]", 0), 0u) << l;
            else
                EXPECT_EQ(l.find_first_not_of(' '), std::string(" usage: yostrel_64").size()) << l;
        }
        EXPECT_GT(n, 1);
        EXPECT_NE(line.find(" -i<g> "), std::string::npos);
        EXPECT_NE(line.find("[<genfile>] <program_name>"), std::string::npos);
        // Comparing the search result with the flag checks both directions: present with internal
        // help, absent without it.
        EXPECT_EQ(line.find("[-M[2]]") != std::string::npos, internal);
        EXPECT_EQ(line.find("[-uUser1={0|1|d}]") != std::string::npos, internal);
        EXPECT_EQ(text.find("--- internal options ---\n -M                : module executes in Classic GUI\n") !=
                      std::string::npos,
                  internal);
        EXPECT_NE(text.find(" -v{0|1|2}         : set verbose level, 0 is silent (default: 1)\n"
                            " <genfile>         : name of GEN file to use\n"),
                  std::string::npos);
        EXPECT_EQ(text.back(), '\n');
    }
}

TEST(Builds, OptionsMissingInPerControllerBuilds)
{
    BuildConfig b5820 = fixed("yostrel5820_64", "5820");
    b5820.acceptsQv1247 = true;
    BuildConfig poly = fixed("yostrel_poly_64", "multi");
    poly.hasG = false;
    BuildConfig b6806 = fixed("yostrel6806_64", "6806");
    b6806.hasG = b6806.hasU = false;
    BuildConfig b2232 = fixed("yostrel2232_64", "ft2232");
    b2232.hasL = b2232.hasU = false;
    BuildConfig di050 = fixed("yostrel_di050", "di050");
    di050.is64 = false;
    di050.hasA = di050.hasG = di050.hasL = di050.hasU = di050.hasStart = di050.hasNr = di050.hasNs = false;
    BuildConfig lumora = fixed("yostrel5801_64", "Lumora");
    lumora.hasU = false;
    // This flag narrows -L instead of removing it: "-L3.3V" is accepted but "-L3.3V,,12" gives
    // error 4.
    lumora.lWithoutTapList = true;
    lumora.help = HelpVariant::Lumora;

    struct Case {
        const BuildConfig *build;
        const char *arg;
        int error;
    } cases[] = {
        {&b5820, "-iQV", 4},       {&b5820, "-qv1247", 0},     {&b5820, "-G12", 0},      {&poly, "-G12", 4},
        {&poly, "-qv1247", 4},     {&b6806, "-uUser0=1", 4},   {&b6806, "-G1", 4},       {&b6806, "-L3.3V", 0},
        {&b2232, "-L3.3V", 4},     {&di050, "-aUSB0", 4},      {&di050, "-start=TLR", 4}, {&di050, "-nr", 4},
        {&di050, "-ns", 4},        {&di050, "-ne", 0},         {&lumora, "-L3.3V", 0},   {&lumora, "-L3.3V,,12", 4},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parse(*c.build, {c.arg}).usageError, c.error) << c.build->name << " " << c.arg;

    // Internal help is switched on here so that an option missing from the text is missing because
    // of the build, not because internal entries were left out.
    const std::string u = usageText(di050, true);
    EXPECT_EQ(u.rfind(" usage: yostrel_di050 [-Cd6Format]", 0), 0u);
    for (const char *absent : {"[-a<a>]", "-i<g>", "[-G<e>]", "[-L<h>]", "[-start=<k>]", "[-n{r|s}]", "[-uVpp_E", " -a<a> ",
                               " -nr ", " -G<e> "})
        EXPECT_EQ(u.find(absent), std::string::npos) << absent;
    const std::string l = usageText(lumora, false);
    EXPECT_NE(l.find(" -nr               : do not set voltage, assume TAP enabled\n"), std::string::npos);
    EXPECT_NE(l.find("(default: USB0)"), std::string::npos);
    EXPECT_EQ(usageText(b5820, false).find("-i<g>"), std::string::npos);
}
