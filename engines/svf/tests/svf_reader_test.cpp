// The statement reader: one table of short SVF texts against the code and the first error, and
// the line limits in files and line arrays.
#include "svftest.h"

using namespace svftest;

namespace {

// Plays short SVF texts from memory instead of from files. A test opens a board once, then calls
// playLines() as often as it likes and checks its return value, the detailed code in ctx.result,
// and the collected messages and call log. Messages pile up from run to run, so a test that looks
// at them has to clear them between runs.
class SvfReader : public SvfTest {
protected:
    // Turns the text into a null-terminated array of C strings and plays that. The return value is
    // the coarse one of play() (0, 1 or 2); the exact code is left in ctx.result.
    int playLines(const std::vector<std::string> &text, uint32_t extraFlags = 0)
    {
        // The whole text is copied before any pointer is taken. Taking c_str() while the vector
        // still grew could leave pointers to strings that had since moved.
        storage = text;
        // The pointers of the previous run refer to strings that the assignment above has just
        // replaced, so they must go.
        ptrs.clear();
        for (const std::string &l : storage)
            ptrs.push_back(l.c_str());
        // The null pointer ends the array, as there is no separate line count. It also gives an
        // empty text a valid array of one element, which the first table case relies on.
        ptrs.push_back(nullptr);
        // With an error file name the player compares itself; a line array writes no file.
        SvfInfo i = info("", path("never.err"));
        i.svfSource = ptrs.data();
        i.flags = SVF_FLAG_LINE_ARRAY | extraFlags;
        i.tckFrequency = 50000;
        lastInfo = i;
        return play(i);
    }
    // Gives the earliest error still held in messages, or an empty string when there is none, so
    // that the result compares directly with ReaderCase::error. An error left over from an earlier
    // run would be returned first.
    std::string firstError() const
    {
        const auto e = texts(EngineMessage_Error);
        return e.empty() ? std::string() : e.front();
    }
    // Owns the characters that ptrs points to. Both are members, not locals of playLines(), so
    // they stay valid after the run, until the next playLines() call.
    std::vector<std::string> storage;
    std::vector<const char *> ptrs;
    SvfInfo lastInfo{};
};

// One text with its expected outcome. The error field is compared in full, so "" demands that no
// error message appears at all, whereas a null warning or call means that nothing is checked.
struct ReaderCase {
    std::vector<std::string> lines;
    // The value of ctx.result, not the return value of play(): 0 passed, 100 failing bits, 5 or 10
    // a stopped run.
    int result;
    const char *error;   // first error message, "" for none
    const char *warning; // a warning that must be among them, or null
    const char *call;    // a call-log line that must be there, or null
};

const std::string L1 = "SVF line      1 : ";
const std::string L2 = "SVF line      2 : ";

// Header bits go into the low end of a scan and trailer bits into the high end. HIR 2 (3) with SIR
// 4 (5) gives 5 << 2 | 3 = 17 hex in 6 bits. In the SMASK case the header is 7 & 5 = 5, the data
// 0F0F0F << 3 = 787878 and the trailer F << 24, together F78787D in 28 bits. Frequencies reach the
// controller in kHz, so 2.5E6 HZ becomes 2500. Waits are in microseconds, so the 4000 second limit
// becomes 4000000000, which still fits 32 unsigned bits.
const ReaderCase kCases[] = {
    {{}, 0, "", nullptr, nullptr},
    {{"SIR 8 TDI (0ff);"}, 0, "", nullptr, "scan_ir(1, 8, TDI(FF)) = 0"},
    {{"SIR 8 TDI (1ff);"}, 10, "SVF line      1 : Error\t: shift pattern too long", nullptr, nullptr},
    {{"SIR 8 TDI (00", "ff);"}, 0, "", nullptr, "scan_ir(1, 8, TDI(FF)) = 0"},
    // Blanks inside the brackets, and a value followed at once by the next word.
    {{"SIR 8 TDI ( 0F );"}, 0, "", nullptr, "scan_ir(1, 8, TDI(0F)) = 0"},
    {{"SIR 8 TDI (1 2 );"}, 0, "", nullptr, "scan_ir(1, 8, TDI(12)) = 0"},
    {{"SIR 8 TDI (3)SMASK(F)", ";"}, 0, "", nullptr, "scan_ir(1, 8, TDI(03)) = 0"},
    {{"SIR 8 TDI (00) ; ! comment", "// another", "SIR 8 TDI (01);"}, 0, "", nullptr, "scan_ir(1, 8, TDI(01)) = 0"},
    {{"SIR 0;"}, 10, "SVF line      1 : Error\t: illegal shift length 0", nullptr, nullptr},
    {{"SIR x;"}, 10, "SVF line      1 : Error\t: length expected", nullptr, nullptr},
    {{"SDR 8 TDO (00);"}, 10, "SVF line      1 : Error\t: TDI must be defined at start and after length change", nullptr, nullptr},
    {{"SDR 8 TDI (00) TDI (00);"}, 10, "SVF line      1 : Error\t: TDI already defined", nullptr, nullptr},
    {{"SDR 8 TDI (00) MASK (1) MASK (1);"}, 10, "SVF line      1 : Error\t: MASK already defined", nullptr, nullptr},
    {{"SDR 8 TDI (0g);"}, 10, "SVF line      1 : Error\t: illegal character 'g' in pattern", nullptr, nullptr},
    // The leftmost bad character is named, before a pattern that is also too long.
    {{"SDR 16 TDI (gAB", "h);"}, 10, "SVF line      2 : Error\t: illegal character 'g' in pattern", nullptr, nullptr},
    {{"SDR 20 TDI (1234A.BC);"}, 10, "SVF line      1 : Error\t: illegal character '.' in pattern", nullptr, nullptr},
    {{"SDR 8 TDI (1FFg);"}, 10, "SVF line      1 : Error\t: illegal character 'g' in pattern", nullptr, nullptr},
    {{"SDR 8 TDI 00;"}, 10, "SVF line      1 : Error\t: opening bracket expected", nullptr, nullptr},
    {{"SDR 8 TDI (00) TDO (", ");"}, 10, "SVF line      2 : Error\t: empty pattern", nullptr, nullptr},
    {{"HIR 0 TDI ();", "SIR 8 TDI (01);"}, 0, "", nullptr, "scan_ir(1, 8, TDI(01)) = 0"},
    {{"SDR 8 TDI (00) XYZ;"}, 10, "SVF line      1 : Error\t: \"TDI\", \"TDO\", \"MASK\", \"SMASK\" or \";\" expected", nullptr, nullptr},
    {{"SDR 8 TDI (00"}, 5, "SVF line      1 : Error\t: illegal end of file", nullptr, nullptr},
    {{"SDR 8 TDI (00);", "SDR 8 TDO (77);"}, 0, "", nullptr, "scanLdr(1, 8, TDI(00)) = 0"},
    {{"SDR 8 TDI (00) TDO (76);"}, 100, "", nullptr, nullptr},
    {{"HIR 2 TDI (3);", "SIR 4 TDI (5);"}, 0, "", nullptr, "scan_ir(1, 6, TDI(17)) = 0"},
    {{"HIR 8 TDI (FF);", "TIR 2 TDI (0);", "SIR 4 TDI (A);"}, 0, "", nullptr, "scan_ir(1, 14, TDI(0AFF)) = 0"},
    {{"SIR 8 TDI (FF) SMASK (0F);"}, 0, "", nullptr, "scan_ir(1, 8, TDI(0F)) = 0"},
    // SMASK of segments at odd offsets, across a word boundary: masked bits of one segment only.
    {{"HIR 3 TDI (7) SMASK (5);", "TIR 4 TDI (F);", "SIR 21 TDI (1FFFFF) SMASK (0F0F0F);"}, 0, "", nullptr,
     "scan_ir(1, 28, TDI(F78787D)) = 0"},
    {{"ENDDR DRSHIFT;"}, 10, "SVF line      1 : Error\t: stable state expected", nullptr, nullptr},
    {{"ENDDR IDLE"}, 5, "SVF line      1 : Error\t: illegal end of file", nullptr, nullptr},
    {{"ENDIR IDLE IDLE;"}, 10, "SVF line      1 : Error\t: semicolon expected", nullptr, nullptr},
    {{"ENDIR RESET;"}, 0, "", "SVF line      1 : RESET state may cause problems", nullptr},
    {{"STATE IDLE DRSELECT DRCAPTURE DREXIT1 DRPAUSE;"}, 0, "", nullptr, "move_to_state(1, 3) = 0"},
    {{"STATE DRSHIFT;"}, 10, "SVF line      1 : Error\t: last state must be a stable state", nullptr, nullptr},
    {{"STATE IDLE FOO;"}, 10, "SVF line      1 : Error\t: TAP state or semicolon expected", nullptr, nullptr},
    // Keywords in any case; a word that matches a keyword's first eight letters only is no keyword.
    {{"state Idle drSelect DrCapture drexit1 DRpause;"}, 0, "", nullptr, "move_to_state(1, 3) = 0"},
    {{"STATE IDLE DRCAPTURX;"}, 10, "SVF line      1 : Error\t: TAP state or semicolon expected", nullptr, nullptr},
    {{"Frequency 2.5E6 hz;"}, 0, "", nullptr, "set_scan_frequency(2500) = 0"},
    {{"FREQUENCZ 1E6 HZ;"}, 10, "SVF line      1 : Error\t: unknown SVF command FREQUENCZ", nullptr, nullptr},
    {{"STATE IDLE IDLE IDLE IDLE IDLE IDLE IDLE IDLE IDLE IDLE IDLE IDLE IDLE IDLE IDLE IDLE IDLE IDLE IDLE IDLE "
      "IDLE IDLE IDLE IDLE IDLE;"},
     10, "SVF line      1 : Error\t: too many states, 24 allowed", nullptr, nullptr},
    {{"RUNTEST 1000 TCK ENDSTATE IDLE;"}, 0, "", nullptr, "wait_tck(999) = 0"},
    {{"RUNTEST 1 MSEC;"}, 10, "SVF line      1 : Error\t: \"TCK\", \"SEC\" expected", nullptr, nullptr},
    {{"RUNTEST 5000 SEC;"}, 0, "", "SVF line      1 : Max supported value 4000 sec, truncated!", "wait_time(4000000000, 2) = 0"},
    {{"RUNTEST 0 TCK;"}, 10, "SVF line      1 : Error\t: run_count/min_time greater than zero", nullptr, nullptr},
    {{"RUNTEST TCK;"}, 10, "SVF line      1 : Error\t: run_count/min_time or stable state expected", nullptr, nullptr},
    {{"RUNTEST 10 SCK;"}, 10, "SVF line      1 : Error\t: \"SCK\" units not supported", nullptr, nullptr},
    {{"RUNTEST 10 TCK 1 SEC MAXIMUM 2 SEC;"}, 10, "SVF line      1 : Error\t: \"MAXIMUM\" not supported", nullptr, nullptr},
    {{"RUNTEST 10 TCK 0 SEC;"}, 10, "SVF line      1 : Error\t: min_time greater than zero", nullptr, nullptr},
    {{"RUNTEST 10 TCK 1 TCK;"}, 10, "SVF line      1 : Error\t: \"SEC\" expected", nullptr, nullptr},
    {{"RUNTEST 10 TCK FOO;"}, 10, "SVF line      1 : Error\t: \"min_time\", \"ENDSTATE\" or \";\" expected", nullptr, nullptr},
    {{"RUNTEST 1 SEC FOO;"}, 10, "SVF line      1 : Error\t: \"ENDSTATE\" or \";\" expected", nullptr, nullptr},
    {{"RUNTEST 10 TCK ENDSTATE DRSHIFT;"}, 10, "SVF line      1 : Error\t: stable state expected", nullptr, nullptr},
    {{"RUNTEST 10"}, 10, "SVF line      1 : Error\t: illegal end of file", nullptr, nullptr},
    {{"RUNTEST IRPAUSE 10 TCK;"}, 0, "", nullptr, "move_to_state(1, 4) = 0"},
    {{"FREQUENCY 10 MHZ;"}, 0, "", "SVF line      1 : Warning\t: HZ expected after frequency value", "set_scan_frequency(10000) = 0"},
    {{"FREQUENCY 100 HZ;"}, 0, "",
     "SVF line      1 : Warning\t: Frequency value of 100 is unsupported, minimum frequency is 1.0E3 HZ",
     "set_scan_frequency(1) = 0"},
    {{"FREQUENCY 2.5E6 HZ;", "FREQUENCY;"}, 0, "", nullptr, "set_scan_frequency(2500) = 0"},
    // A byte-order mark before the first line is passed over; on a later line it is no command.
    {{"\xEF\xBB\xBF" "FREQUENCY 2.5E6 HZ;"}, 0, "", nullptr, "set_scan_frequency(2500) = 0"},
    {{"TRST OFF;", "\xEF\xBB\xBF" "FREQUENCY 2.5E6 HZ;"}, 10, "SVF line      2 : Error\t: unknown SVF command \xEF\xBB\xBF" "FREQUENCY", nullptr, nullptr},
    {{"FREQUENCY 1E6;"}, 10, "SVF line      1 : Error\t: HZ expected after frequency value", nullptr, nullptr},
    {{"FREQUENCY 0 HZ;"}, 10, "SVF line      1 : Error\t: frequency value must be greater than zero", nullptr, nullptr},
    {{"FREQUENCY HZ;"}, 10, "SVF line      1 : Error\t: frequency value expected or semicolon", nullptr, nullptr},
    {{"CLOCK 1E6 HZ FOO;"}, 10, "SVF line      1 : Error\t: semicolon expected", nullptr, nullptr},
    {{"TRST ABSENT;"}, 0, "", nullptr, nullptr},
    {{"TRST ABSENT;", "TRST ON;"}, 10, "SVF line      2 : Error\t: TRST is already defined as ABSENT", nullptr, nullptr},
    {{"SIR 8 TDI (00);", "TRST ABSENT;"}, 10, "SVF line      2 : Error\t: TRST ABSENT should be the first SVF command", nullptr, nullptr},
    {{"TRST ON;", "TRST Z;", "TRST OFF;"}, 0, "", nullptr, "set_trst_level(1, 1) = 0"},
    {{"!// qv1247_correction OFF;"}, 0, "", nullptr, "scan_flag_length(-1, 1) = 0"},
    {{"qv1247_correction OFF;"}, 10, "SVF line      1 : Error\t: unknown SVF command ;", nullptr, "scan_flag_length(-1, 1) = 0"},
    {{"//! QV1247_CORRECTION 5;"}, 0, "SVF line      1 : Warning\t: Flag value ON or OFF expected", nullptr, nullptr},
    {{"!// FLAG 7;"}, 0, "", nullptr, "scan_flag_length(1, 7) = 0"},
    {{"FLAG x;"}, 10, "SVF line      1 : Error\t: length expected", nullptr, nullptr},
    {{"FLAG 7"}, 5, "", nullptr, nullptr},
    {{"!// this comment mode line ends at the first word that is no keyword SIR 8 TDI (ff);"}, 0, "", nullptr, nullptr},
    {{"FOO;"}, 10, "SVF line      1 : Error\t: unknown SVF command FOO", nullptr, nullptr},
    {{";"}, 10, "SVF line      1 : Error\t: unknown SVF command ;", nullptr, nullptr},
    {{"PIO (HL);", "PIOMAP (IN A OUT B);"}, 0, "", "SVF line      1 : PIO statements ignored", nullptr},
    {{"PIOMAP (IN A"}, 10, "SVF line      1 : Error\t: could not read PIO(MAP) statement", nullptr, nullptr},
};

// Runs the whole table on one open board. Cases therefore share the board and the fixture, and a
// new case must not count on a freshly opened one.
TEST_F(SvfReader, StatementsAgainstMessagesAndCodes)
{
    open("svf3.board");
    for (const ReaderCase &c : kCases) {
        // The joined lines label a failure, since the table rows have no names of their own.
        std::string name;
        for (const std::string &l : c.lines)
            name += l + " | ";
        SCOPED_TRACE(name);
        // Both logs must be emptied before the run. Otherwise firstError() would return the
        // message of an earlier case, and a warning or call from that case could satisfy this one.
        messages.clear();
        sim.ClearCallLog();
        const int r = playLines(c.lines);
        EXPECT_EQ(ctx.result, c.result);
        // play() folds the codes into three: 0 stays 0, 100 (failing bits) becomes 1, and the
        // codes of stopped runs, 5 and 10 in this table, become 2.
        EXPECT_EQ(r, c.result == 0 ? 0 : c.result == 100 ? 1 : 2);
        EXPECT_EQ(firstError(), c.error);
        if (c.warning) {
            const auto w = texts(EngineMessage_Warning);
            // The warning may stand anywhere among the warnings but must match in full, line
            // prefix included.
            EXPECT_NE(std::find(w.begin(), w.end(), c.warning), w.end());
        }
        if (c.call) {
            const auto log = calls();
            EXPECT_NE(std::find(log.begin(), log.end(), c.call), log.end()) << c.call;
        }
        // Checked for passing, failing and stopped runs alike, although playLines() always
        // supplies an error file name.
        EXPECT_FALSE(exists(path("never.err")));
        // The closing note is required of passing runs only; for the other results nothing is
        // checked about it.
        if (c.result == 0) {
            const auto notes = texts(EngineMessage_Log);
            EXPECT_NE(std::find(notes.begin(), notes.end(), "End of SVF file"), notes.end());
        }
    }
}

// Lines of 500 characters are read, 501 stop the run, in files (LF or CR LF) and line arrays.
TEST_F(SvfReader, LineLengthLimit)
{
    open("svf3.board");
    // The "!" counts towards the length: 1 + 499 = 500 characters here and 501 in tooLong. As both
    // lines are comments, their length is the only thing that can stop the run.
    const std::string ok = "!" + std::string(499, 'x');
    const std::string tooLong = "!" + std::string(500, 'x');
    // The same 500 characters must pass with either line end, which shows that the CR does not
    // count towards the limit.
    for (const char *end : {"\n", "\r\n"}) {
        for (bool longLine : {false, true}) {
            // For "\n" end[1] is the terminating zero, for "\r\n" it is the LF, so it tells the
            // two apart.
            SCOPED_TRACE(std::string(longLine ? "501" : "500") + (end[1] ? " CR LF" : " LF"));
            messages.clear();
            const std::string svf = write("l.svf", "SIR 8 TDI (00);" + std::string(end) + (longLine ? tooLong : ok) + end +
                                                       "SIR 8 TDI (01);" + end);
            // The passing 500-character run leaves an error file behind. Without this removal the
            // check for its absence after the 501-character run would fail.
            std::filesystem::remove(path("l.err"));
            SvfInfo i = info(svf, path("l.err"));
            EXPECT_EQ(play(i), longLine ? 2 : 0);
            EXPECT_EQ(ctx.result, longLine ? 10 : 0);
            EXPECT_EQ(firstError(), longLine ? "SVF line      2 : Error\t: maximum line length of 500 exceeded" : "");
            EXPECT_EQ(exists(path("l.err")), !longLine) << "a stopped run leaves no error file";
        }
    }
    // The last file run ended with the very message expected at the end of this test. If it
    // stayed, that last check would pass on the old message even if the line array reported
    // nothing.
    messages.clear();
    EXPECT_EQ(playLines({ok, "SIR 8 TDI (00);"}), 0);
    EXPECT_EQ(playLines({"SIR 8 TDI (00);", tooLong}), 2);
    EXPECT_EQ(ctx.result, 10);
    EXPECT_EQ(firstError(), "SVF line      2 : Error\t: maximum line length of 500 exceeded");
}

// A very long line without line end is refused without reading it whole.
TEST_F(SvfReader, LongLineWithoutEnd)
{
    open("svf3.board");
    // 3 << 20 is 3145728 characters with no line end. The test checks only that the run is refused
    // with code 10, not how much was read.
    const std::string svf = write("long.svf", std::string(3 << 20, 'x'));
    SvfInfo i = info(svf, "");
    EXPECT_EQ(play(i), 2);
    EXPECT_EQ(ctx.result, 10);
}

// Feeds number spellings through RUNTEST. A decimal point needs digits after it and an exponent
// needs digits after its optional sign; the E may be of either case.
TEST_F(SvfReader, NumbersOfTheStandard)
{
    struct {
        const char *text;
        bool ok;
    } cases[] = {{"1", true},     {"1.5", true},   {"1E6", true},  {"2.5e-3", true}, {"1E+2", true},
                 {"1.", false},   {"1.E3", false}, {"1E", false},  {"1e+", false},   {"12a", false},
                 {"1.5.2", false}};
    open("svf3.board");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        messages.clear();
        playLines({std::string("RUNTEST ") + c.text + " SEC;"});
        // Only the code is compared. 1E6 SEC is far above the 4000 second limit, yet still gives
        // 0, because too long a time is cut with a warning and is not an error.
        EXPECT_EQ(ctx.result, c.ok ? 0 : 10);
    }
}

} // namespace
