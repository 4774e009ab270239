// Banner and usage text of the compiler programs.
#include "quorvel/driver.h"
#include "quorvel/options.h"

namespace quorvel {
namespace {

// A centred line: 40 minus half its length (rounded up) blanks, the text, a line end.
void centred(std::string& out, const std::string& text)
{
    // The subtraction is unsigned, so `text` may hold at most 81 characters: 81 / 2 gives 40 and
    // no blanks, while 82 would wrap to a huge count. "All rights reserved." has 20 characters and
    // gets 30 blanks; an empty text still gives 40 blanks before the line end.
    out.append(40 - text.size() / 2, ' ');
    out += text;
    out += '\n';
}

} // namespace

// Only builds the text: neither -h (no_banner) nor the display switches are looked at here, so the
// caller decides whether it is shown.
std::string banner_text()
{
    // Selects the heading only; program_title_name() supplies the family's title itself. Both
    // headings have 43 characters, so they start in the same column.
    const bool qv5820 = compiler_family() == Family::QV5820;
    std::string out;
    centred(out, "");
    centred(out, qv5820 ? "ZORL Compiler/Serializer for QV5820 Rapidor" : "ZORL Compiler/Serializer for QV58x2 Rapidor");
    centred(out, program_title_name());
    // The version is spelled out here and not taken from program_version_text(), so a change there
    // does not reach the banner.
    centred(out, std::string("Version ") + "2.1.3.10 - 20210709 " + "Win32" + "/QX");
    centred(out, "Boundary-scan test sequence compiler");
    centred(out, "Copyright (c) ZORL");
    centred(out, "All rights reserved.");
    // Appended directly, since these two lines stay at the left margin.
    out += " Compiles GEN, SENTHIK and CNN files into BSX controller programs.\n";
    out += " Use -h to suppress this message.\n";
    out += '\n';
    return out;
}

// Only the program name varies. The option list is plain text that the parser never consults, so
// an option changed in readOption() or applyWord() must be changed here by hand.
std::string usage_text()
{
    std::string out = std::string("\n usage: ") + program_file_name() + "\n\n";
    // One literal joined from adjacent pieces. The ranges describe what applyWord() applies:
    // -trstpulse=250 is clamped to 100, while -trstpulse=0 is refused as illegal.
    out += " [-chklu] [-flat|-O] [-qv1247] [-n{pP}] [-parpins] [-avoidstate=(PAUSE|RTI)]\n"
           " [-fpt={CONDOR|SPEA4040|SEICA|ACCESS|FPGENERIC}] [-fprobes=<probe_count>]\n"
           " [-start={TLR|TLR_TRST|RTI|RTI_NP}] [-end={TLR|TLR_TRST|RTI}]\n"
           " [-defX={1|0}] [-trst_msb={1|X}] [-trstpulse=n] [-v{1|2}]\n"
           " <gen_filename> [<senthik_filename>] [<xref_filename>]\n\n"
           " -c     : use connection (.con) file\n"
           " -flat  : flat (max speed) memory usage, only supported for one TAP\n -O     : optimise QV58xx memory usage\n"
           " -h     : suppress copyright message\n"
           " -qv1247: QV1247 compatible mode\n"
           " -k     : keep passive chains in SENTHIK file in RTI (note: turns off ganging)\n"
           " -l     : copy screen output to logfile <gen_filename>.log\n"
           " -np    : suppress Sample/Preload phase on config change\n"
           " -nP    : suppress Sample/Preload phase always\n"
           " -parpins : external parallel pin support required (In-Circuit or Flying Probe)\n"
           " -fpt   : identify the flying probe tester (FPT)\n"
           " -fprobes : define the number of available probes on the FPT\n"
           " -u     : create .UPL file (flying probe support)\n"
           " -start : set the start state\n          = TLR [ Test Logic Reset ] (default)\n"
           "          = TLR_TRST [ Test Logic Reset with TRST pulse ]\n          = RTI [ Run-Test/Idle ]\n"
           "          = RTI_NP [ Run-Test/Idle with no Sample/Preload on first config ]\n"
           "          Note infrastructure tests always begin in TLR\n"
           " -end   : set the end state\n          = TLR [ Test Logic Reset ]\n"
           "          = TLR_TRST [ Test Logic Reset with TRST pulse ]\n          = RTI [ Run-Test/Idle ] (default)\n"
           "          Note infrastructure tests always end in RTI\n"
           " -defX  : drive value for don't care drives (default 0)\n"
           " -trst_msb : define value of MSBs in TRST test (default 1)\n"
           " -trstpulse: define TRST pulse width in TCK ticks, range 1..100 (default 1)\n"
           " -avoidstate : compilation will attempt to avoid the specified stable state\n"
           "               avoid RTI requires flat memory usage option\n"
           " -v     : verbose level [0=show all (default); 1=show errors only; 2=show no messages]\n\n";
    return out;
}

} // namespace quorvel
