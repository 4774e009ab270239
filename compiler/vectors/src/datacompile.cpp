// The DATA compiler of an application test and the compile driver around it.
//
// compile_application_file() runs after the GEN and SENTHIK readers: it writes the BRC header, opens
// the temporary section files, compiles the DATA section statement by statement (once, and once more
// for every further flying-probe group) and writes the BSX program. Every failure removes what the
// compile created: the BSX file, its .evm companion, the BRC and DPC files and the temporary files.
#include "quorvel/brcwriter.h"
#include "quorvel/bsxstream.h"
#include "quorvel/configops.h"
#include "quorvel/connectionmodel.h"
#include "quorvel/keywordreader.h"
#include "quorvel/messages.h"
#include "quorvel/options.h"
#include "quorvel/parallelpins.h"
#include "quorvel/seam.h"
#include "quorvel/senthikmodel.h"
#include "quorvel/serializer.h"
#include "quorvel/vectors.h"

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace quorvel {
namespace {

constexpr unsigned kMaxWaitCount = 16777215;
constexpr int kMaxRepeatCount = 16777216;

// Sequence selectors of Quorvel_bsxd_write_sequences.
constexpr int kSequenceInit = 1;
constexpr int kSequenceTerm = 2;
constexpr int kKindCascade = 2;
constexpr int kKindMultidrop = 3;

// Vector kinds of initvec.
constexpr int kFirstOfBlock = 1;
constexpr int kFirstOfLaterGroup = 2;
constexpr int kFollowing = 3;
constexpr int kEndOfGroup = 4;

// The state of one pass over the DATA section.
struct Pass {
    bool first = true;
    std::string previous; // name of the previous USE_CONFIG
    bool in_config = false;
    bool had_group = false; // the current configuration block has had a vector group
    int open_loops = 0;
    int wait_kind = 0; // 0 none yet, kWaitTck, kWaitMicroseconds (control-program mode)
    bool pending = false; // a vector statement's access id was read ahead
    char pending_id = 0;
    int vector_number = 1;
};

// The run of one application compile.
struct Run {
    int probe_groups = 0;
    bool parallel = false;
    bool temp_files = false;
    bool dpc = false;
    bool bsx = false;
};

Run g_run;

std::FILE* file()
{
    return senthik_file();
}

int line()
{
    return current_line();
}

bool flat()
{
    return g_options.flat_memory != 0;
}

bool multidrop()
{
    return connection_model().multidrop_count > 0;
}

bool cascade()
{
    return connection_model().cascade_count > 0 || connection_model().cascade_present;
}

void brc(const std::string& text)
{
    if (OutputFile* f = brc_file())
        f->write(text.data(), text.size());
}

bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The next word of the file (its first character is the access id).
int readWord(std::string& word)
{
    if (const int rc = read_word(file()))
        return rc;
    word = current_word();
    return 0;
}

// The value of a WAIT statement and its unit: in the same word or the next one.
int readWaitValue(double& value, std::string& unit)
{
    if (const int rc = read_word(file()))
        return rc;
    const std::string word = current_word();
    const char c = word.empty() ? '\0' : word[0];
    const bool numeric = std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-';
    char* end = nullptr;
    value = numeric ? std::strtod(word.c_str(), &end) : 0.0;
    if (!numeric || end == word.c_str() || !std::isfinite(value))
        return report_error(line(), 160);
    unit.assign(end);
    if (unit.empty()) {
        if (const int rc = read_word(file()))
            return rc;
        unit = current_word();
    }
    return 0;
}

// A loop count: decimal digits only (212), from 1 to 16777216 (211).
int readLoopCount(int& count)
{
    if (const int rc = read_word(file()))
        return rc;
    if (!word_to_int_strict(current_word(), count))
        return report_error(line(), 212);
    if (count < 1 || count > kMaxRepeatCount)
        return report_error(line(), 211);
    return 0;
}

// REPEAT and LOOP are refused where the program cannot hold a loop.
int refuseLoop(const char* parallelText, const char* flatText, const char* probeText)
{
    const char* text = nullptr;
    if (g_run.parallel)
        text = parallelText;
    else if (flat())
        text = flatText;
    else if (g_run.probe_groups > 1)
        text = probeText;
    if (!text)
        return 0;
    print_error_line(text, line());
    return report_error(line(), 182);
}

int beginCountedLoop(Pass& pass)
{
    int count = 0;
    if (const int rc = readLoopCount(count))
        return rc;
    if (const int rc = Quorvel_bsxc_begin_repeat(static_cast<std::uint32_t>(count - 1), line()))
        return rc;
    ++pass.open_loops;
    return 0;
}

int repeatStatement(Pass& pass)
{
    if (const int rc = refuseLoop(" Error line %d : REPEAT loops not supported with parallel pins\n",
                                  " Error line %d : REPEAT loops not supported with \"-flat\" option\n",
                                  " Error line %d : REPEAT loops not supported with moving probe (\"-fpt\" option)\n"))
        return rc;
    if (!pass.in_config)
        return report_error(line(), 149);
    return beginCountedLoop(pass);
}

int loopStatement(Pass& pass)
{
    if (const int rc = refuseLoop(" Error line %d : LOOP not supported with parallel pins\n",
                                  " Error line %d : LOOP not supported with \"-flat\" option\n",
                                  " Error line %d : LOOP not supported with moving probe (\"-fpt\" option)\n"))
        return rc;
    if (!pass.in_config)
        return report_error(line(), 149);
    Keyword k = Keyword::None;
    if (const int rc = read_keyword(file(), k))
        return rc;
    if (k != Keyword::STOP) {
        push_back_word();
        return beginCountedLoop(pass);
    }
    if (const int rc = read_keyword(file(), k))
        return rc;
    int exitKind = kExitNone;
    if (k == Keyword::NOERROR)
        exitKind = kExitStopNoError;
    else if (k == Keyword::ERROR)
        exitKind = kExitStopError;
    else if (k != Keyword::NONE)
        return report_error(line(), 118);
    const int conditionLine = line();
    Keyword next = Keyword::None;
    if (const int rc = read_keyword(file(), next))
        return rc;
    if (next == Keyword::TIMEOUT)
        return report_error(line(), 264);
    push_back_word();
    if (exitKind == kExitNone)
        report_warning(conditionLine, 63);
    if (const int rc = Quorvel_bsxc_begin_loop())
        return rc;
    Quorvel_bsxc_set_loop_exit(exitKind);
    ++pass.open_loops;
    return 0;
}

// STOP and BREAK inside a loop.
int loopExitStatement(Pass& pass, bool isBreak)
{
    if (pass.open_loops == 0)
        return report_error(line(), 203);
    Keyword k = Keyword::None;
    if (const int rc = read_keyword(file(), k))
        return rc;
    if (k == Keyword::NOERROR)
        Quorvel_bsxc_set_loop_exit(isBreak ? kExitBreakNoError : kExitStopNoError);
    else if (k == Keyword::ERROR)
        Quorvel_bsxc_set_loop_exit(isBreak ? kExitBreakError : kExitStopError);
    else if (k != Keyword::NONE)
        return report_error(line(), 100);
    return 0;
}

int endLoopStatement(Pass& pass)
{
    if (pass.open_loops == 0)
        return report_error(line(), 197);
    Quorvel_bsxc_end_loop();
    --pass.open_loops;
    return 0;
}

int waitStatement(Pass& pass)
{
    double value = 0;
    std::string unit;
    if (const int rc = readWaitValue(value, unit))
        return rc;
    if (!pass.first)
        return 0;
    unsigned count = 0;
    int kind = 0;
    if (const int rc = convert_wait_time(value, unit, line(), count, kind))
        return rc;
    if (!flat()) {
        if (pass.wait_kind == 0) {
            pass.wait_kind = kind;
        } else if (pass.wait_kind != kind) {
            print_error_line(" Error: TCK and Real-time units cannot be used in the same SENTHIK\n");
            return report_error(line(), 100);
        }
    }
    if (g_options.avoid_rti)
        print_info(" Warning line %d : WAIT After Update requires RTI state, \"-flat\" option over-ruled\n", line());
    Quorvel_bsxc_set_wait(count, kind);
    return 0;
}

int operationStatement()
{
    for (;;) {
        Keyword k = Keyword::None;
        const int rc = read_keyword(file(), k);
        if (rc == kStatusEndOfFile) {
            report_error(line(), 233);
            return kStatusEndOfFile;
        }
        if (rc)
            return rc;
        if (k == Keyword::END_OPERATION)
            return 0;
    }
}

int useConfigStatement(Pass& pass)
{
    if (pass.first && pass.in_config)
        return report_error(line(), 135);
    std::string name;
    if (const int rc = readWord(name))
        return rc;
    brc("CFG " + name + "\n");
    VectorState& vs = vector_state();
    ++vs.use_config_count;
    if (pass.first && multidrop())
        if (const int rc = Quorvel_bsxd_write_sequences(kSequenceInit, kKindMultidrop))
            return rc;
    if (multidrop() || name != pass.previous) {
        bool scanIr = true;
        if (!multidrop() && find_config(name)) {
            const int differ = configs_differ(name, pass.previous);
            if (differ > 1)
                return differ;
            scanIr = differ != 0;
        }
        if (const int rc = init_cfg(name, scanIr, pass.first))
            return rc;
    }
    pass.previous = name;
    pass.in_config = true;
    pass.had_group = false;
    return 0;
}

int endConfigStatement(Pass& pass)
{
    if (!pass.first)
        return 0;
    if (!pass.in_config)
        return report_error(line(), 196);
    if (pass.open_loops > 0)
        return report_error(line(), 138);
    if (!pass.had_group)
        report_warning(line(), 59);
    if (multidrop())
        if (const int rc = Quorvel_bsxd_write_sequences(kSequenceTerm, kKindMultidrop))
            return rc;
    pass.in_config = false;
    return 0;
}

// Reads one vector of exactly `length` characters into the vector buffer.
int readVector(const Pass& pass, int length)
{
    int got = 0;
    if (const int rc = read_bracketed_vector(file(), length, true, got))
        return rc;
    if (pass.first && got != length)
        return report_error(line(), 204);
    return 0;
}

void parallelPinVector(Pass& pass, int kind, char id)
{
    if (g_run.parallel)
        write_parallel_pin_vector(pass.vector_number, kind, id, vector_buffer());
    ++pass.vector_number;
}

// A vector group: a vector statement and the statements right after it that use the same access id.
int vectorStatement(Pass& pass)
{
    char id = 0;
    if (pass.pending) {
        id = pass.pending_id;
        pass.pending = false;
    } else {
        Keyword k = Keyword::None;
        if (const int rc = read_keyword(file(), k))
            return rc;
        if (k != Keyword::USE)
            return report_error(line(), 100);
        std::string word;
        if (const int rc = readWord(word))
            return rc;
        if (word.empty())
            return report_error(line(), 100);
        id = word[0];
    }
    if (pass.first && !pass.in_config)
        return report_error(line(), 150);

    const VectorState& vs = vector_state();
    char brcId = id;
    if (g_options.memory_optimisation_active && vs.config && !vs.config->access_ids.empty())
        brcId = vs.config->access_ids[0];
    brc(std::string("ACC ") + brcId + " ");
    int nets = 0;
    if (const int rc = initacc(id, nets))
        return rc;
    if (const int rc = cpybck())
        return rc;
    BlockPosition loop;
    if (const int rc = initdrv(nets, pass.had_group, pass.first, loop))
        return rc;

    if (const int rc = readVector(pass, nets))
        return rc;
    const int firstKind = pass.had_group ? kFirstOfLaterGroup : kFirstOfBlock;
    if (const int rc = initvec(vector_buffer(), firstKind, pass.first))
        return rc;
    parallelPinVector(pass, firstKind, id);
    int count = 1;

    for (;;) {
        Keyword k = Keyword::None;
        if (const int rc = read_keyword(file(), k))
            return rc;
        if (k != Keyword::None) {
            push_back_word();
            break;
        }
        if (const int rc = read_keyword(file(), k))
            return rc;
        if (k != Keyword::USE)
            return report_error(line(), 100);
        std::string word;
        if (const int rc = readWord(word))
            return rc;
        if (word.empty())
            return report_error(line(), 100);
        if (word[0] != id) {
            pass.pending = true;
            pass.pending_id = word[0];
            break;
        }
        if (const int rc = readVector(pass, nets))
            return rc;
        ++count;
        if (const int rc = initvec(vector_buffer(), kFollowing, pass.first))
            return rc;
        parallelPinVector(pass, kFollowing, id);
    }

    // The vector buffer still holds the group's last vector.
    if (const int rc = initvec(vector_buffer(), kEndOfGroup, pass.first))
        return rc;
    if (pass.first && !flat())
        Quorvel_bsxc_init_vecloop(static_cast<std::uint32_t>(count - 1), static_cast<std::uint32_t>(loop.tpm1),
                                  static_cast<std::uint32_t>(loop.tpm2));
    brc(std::to_string(count) + "\n");
    if (pass.first && !flat() && pass.wait_kind == 0)
        pass.wait_kind = kWaitMicroseconds;
    pass.had_group = true;
    return 0;
}

// One pass over the DATA section, from after DATA up to END_DATA.
int dataPass(Pass& pass)
{
    for (;;) {
        if (pass.pending) {
            if (const int rc = vectorStatement(pass))
                return rc;
            continue;
        }
        Keyword k = Keyword::None;
        if (const int rc = read_keyword(file(), k))
            return rc;
        int rc = 0;
        switch (k) {
        case Keyword::BLOCK:
        case Keyword::END_BLOCK:
            break;
        case Keyword::USE_CONFIG:
            rc = useConfigStatement(pass);
            break;
        case Keyword::END_CONFIG:
            rc = endConfigStatement(pass);
            break;
        case Keyword::END_DATA:
            if (!pass.first)
                return 0;
            if (pass.in_config)
                return report_error(line(), 135);
            if (vector_state().use_config_count == 0)
                return report_error(line(), 150);
            if (cascade())
                if (const int seq = Quorvel_bsxd_write_sequences(kSequenceTerm, kKindCascade))
                    return seq;
            return Quorvel_bsx_finish_program();
        case Keyword::OPERATION:
            rc = operationStatement();
            break;
        case Keyword::WAIT:
            rc = waitStatement(pass);
            break;
        case Keyword::GUARDING:
        case Keyword::END_GUARDING:
        case Keyword::L_SYNC:
        case Keyword::SIGNATURE:
        case Keyword::T_SYNC:
        case Keyword::V_SYNC:
            if (pass.first)
                return report_error(line(), 182);
            rc = vectorStatement(pass);
            break;
        case Keyword::REPEAT:
            rc = pass.first ? repeatStatement(pass) : vectorStatement(pass);
            break;
        case Keyword::LOOP:
            rc = pass.first ? loopStatement(pass) : vectorStatement(pass);
            break;
        case Keyword::STOP:
        case Keyword::BREAK:
            rc = pass.first ? loopExitStatement(pass, k == Keyword::BREAK) : vectorStatement(pass);
            break;
        case Keyword::END_LOOP:
        case Keyword::END_REPEAT:
            rc = pass.first ? endLoopStatement(pass) : vectorStatement(pass);
            break;
        default:
            // Any other word is the label of a vector statement.
            rc = vectorStatement(pass);
            break;
        }
        if (rc)
            return rc;
    }
}

// The file offset where line `line` (counted from 1) of the open file begins; the file position is
// kept. -1 on a read or seek failure.
long lineStart(std::FILE* f, int line)
{
    const long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_SET) != 0)
        return -1;
    long at = 0;
    for (int newlines = 0; newlines < line - 1;) {
        const int c = getc_unlocked(f);
        if (c == EOF)
            break;
        ++at;
        newlines += c == '\n';
    }
    const bool failed = std::ferror(f) != 0;
    if (std::fseek(f, here, SEEK_SET) != 0 || failed)
        return -1;
    return at;
}

// Positions the reader right after the DATA keyword again, on the line it came from, so that a
// further pass reads the same words as the first.
int rewindToData(long lineOffset, int line)
{
    if (std::fseek(file(), lineOffset, SEEK_SET) != 0)
        return kStatusReadError;
    reset_keyword_reader();
    set_current_line(line - 1);
    for (;;) {
        Keyword k = Keyword::None;
        if (const int rc = read_keyword(file(), k))
            return rc;
        if (k == Keyword::DATA)
            return 0;
    }
}

// The whole compile up to the written BSX file; the caller cleans up.
int compileSteps(int& passStatus)
{
    CompilerOptions& o = g_options;
    // 1. Synchronized capture needs every TAP in the one capture; a multidrop bus cannot give that.
    if (multidrop())
        o.synchronized_capture = false;

    // 2. Frequency, vectors, BRC header, temporary files.
    const unsigned frequency = test_frequency_senthik();
    compute_config_dr_lengths();
    if (const int rc = allocate_tap_vectors())
        return rc;
    if (const int rc = write_brc_header_senthik())
        return rc;
    if (const int rc = Quorvel_bsx_open_temp_files(false))
        return rc;
    g_run.temp_files = true;

    // 3. The definitions came from an include file: name the file compiled now.
    if (senthik_definitions_file_name() != senthik_file_name())
        print_info(" Compiling application test file : \"%s\"\n", senthik_file_name().c_str());

    // 4. DATA.
    if (!file())
        return report_general_error(12);
    Keyword k = Keyword::None;
    if (const int rc = read_keyword(file(), k))
        return passStatus = rc;
    if (k != Keyword::DATA)
        return report_error(line(), 131);

    // 5. Parallel pins: the DPC program and the probe groups.
    g_run.parallel = o.highest_parallel_pin > 0;
    long dataPosition = 0;
    int dataLine = 0;
    if (g_run.parallel) {
        if (const int rc = open_parallel_pin_program())
            return rc;
        g_run.dpc = true;
        g_run.probe_groups = parallel_pin_probe_group_count();
        if (g_run.probe_groups >= 1) {
            if (next_probe_group())
                return report_general_error(12);
            write_probe_position(true);
        }
        if (g_run.probe_groups >= 2) {
            dataLine = current_line();
            dataPosition = lineStart(file(), dataLine);
            if (dataPosition < 0)
                return passStatus = kStatusReadError;
            write_brc_fptester();
        }
    }

    BsxRunState run = connection_bsx_run_state();
    run.probe_groups = g_run.probe_groups;
    Quorvel_bsx_set_run_state(run);

    // 6. The first pass, then one pass per further probe group.
    if (const int rc = compile_data_section())
        return passStatus = rc;
    for (int group = 2; group <= g_run.probe_groups; ++group) {
        if (const int rc = rewindToData(dataPosition, dataLine))
            return passStatus = rc;
        brc("RESETVEC\n");
        if (next_probe_group())
            return report_general_error(12);
        write_probe_position(false);
        if (const int rc = recompile_data_section())
            return passStatus = rc;
    }

    // 7. END_DATA and the BSX program.
    brc("END_DATA\n");
    if (const int rc = Quorvel_bsx_open_output(nullptr, false))
        return rc;
    g_run.bsx = true;
    if (const int rc = Quorvel_bsx_write_file(frequency, false))
        return rc;
    Quorvel_bsx_close_output();
    g_run.bsx = false;
    return 0;
}

} // namespace

int convert_wait_time(double value, std::string_view unit, int line, unsigned& count, int& unit_kind)
{
    count = 0;
    if (value < 0)
        return report_error(line, 211);
    double result = 0;
    if (equalNoCase(unit, "TCK")) {
        unit_kind = kWaitTck;
        if (value == 0)
            return 0;
        result = value;
    } else {
        double multiplier = 0; // to nanoseconds; 0 for seconds
        if (equalNoCase(unit, "ns"))
            multiplier = 1;
        else if (equalNoCase(unit, "us"))
            multiplier = 1e3;
        else if (equalNoCase(unit, "ms"))
            multiplier = 1e6;
        else if (!equalNoCase(unit, "s"))
            return report_error(line, 212);
        unit_kind = kWaitMicroseconds;
        if (value == 0)
            return 0;
        if (multiplier == 0) {
            result = value * 1e6;
        } else {
            // Nanoseconds to microseconds; a remainder waits the whole next microsecond. A product
            // within rounding noise of a whole number of nanoseconds counts as that number.
            double ns = value * multiplier;
            const double whole = std::round(ns);
            if (std::fabs(ns - whole) <= 1e-9 * std::fmax(1.0, ns))
                ns = whole;
            result = std::floor(ns / 1000);
            if (ns - result * 1000 > 0) {
                result += 1;
                report_warning(line, 75);
            }
        }
    }
    // A whole number of TCK or microseconds, within 1 .. 16777215.
    const double snapped = std::round(result);
    if (std::fabs(result - snapped) <= 1e-9 * std::fmax(1.0, result))
        result = snapped;
    result = std::floor(result);
    if (result > kMaxWaitCount) {
        report_warning(line, 73);
        count = kMaxWaitCount;
    } else if (result < 1) {
        report_warning(line, 74);
        count = 1;
    } else {
        count = static_cast<unsigned>(result);
    }
    return 0;
}

int compile_data_section()
{
    Pass pass;
    pass.first = true;
    vector_state().use_config_count = 0;
    Quorvel_bsx_begin_program();
    if (cascade())
        if (const int rc = Quorvel_bsxd_write_sequences(kSequenceInit, kKindCascade))
            return rc;
    return dataPass(pass);
}

int recompile_data_section()
{
    Pass pass;
    pass.first = false;
    vector_state().use_config_count = 0;
    return dataPass(pass);
}

int compile_application_file()
{
    reset_vector_state();
    g_run = Run{};
    int passStatus = 0;
    const int status = compileSteps(passStatus);
    // Read failures of the DATA section name the SENTHIK file.
    if (passStatus == kStatusReadError || passStatus == kStatusEndOfFile)
        report_general_error(passStatus, senthik_file_name().c_str());

    // Clean up: a failed compile leaves none of its files behind.
    // The outputs are made whole: a dropped one never takes its name.
    if (g_run.dpc) {
        if (status != 0)
            discard_parallel_pin_program();
        else
            close_parallel_pin_program();
    }
    if (OutputFile* f = brc_file()) {
        if (status != 0)
            f->abandon();
        else
            close_brc_file();
    }
    if (g_run.bsx)
        Quorvel_bsx_discard_output();
    if (g_run.temp_files)
        Quorvel_bsx_remove_temp_files(status != 0);
    return status;
}

} // namespace quorvel
