// The design model and the GEN reader.
#include "quorvel/designmodel.h"

#include "quorvel/driver.h"
#include "quorvel/keywordreader.h"
#include "quorvel/messages.h"
#include "quorvel/options.h"
#include "readercommon.h"
#include "readerfamily.h"

#include <cstdio>
#include <new>

namespace quorvel {
namespace {

// Fills the process-wide design model from a GEN file and answers lookups on it. gen_read_file()
// clears the model, opens the file and hands it to a GenReader, which takes the header, then the
// channel definitions, then one section per defined channel. The steps share the keyword reader's
// word and vector buffers, so a word that is needed later is copied before the next read replaces
// it. A non-zero status ends the reading and is passed up, leaving the model filled as far as it
// got. A device joins its chain only after its whole entry has been read and checked.
constexpr const char* kSlotNames[kInstructionSlots] = {"EXTEST", "SAMPLE/PRELOAD", "IDCODE", "BYPASS",
                                                       "CLAMP",  "HIGHZ",          "INTEST", "RUNBIST"};

using readercommon::equalNoCase;
using readercommon::err;
using readercommon::warn;

// BSREG, IDREG and BPREG in upper case whatever their case in the file; other names as written.
std::string canonicalRegister(const std::string& name)
{
    // Later checks compare register names with plain ==, so "bsreg" has to become "BSREG" here or
    // it would miss the length and register rules.
    for (const char* r : {"BSREG", "IDREG", "BPREG"})
        if (equalNoCase(name, r))
            return r;
    return name;
}

// An opcode as stored: "0"/"1" kept, "H" -> "1", "L" -> "0"; anything else is error 173.
int normaliseOpcode(std::string& opcode)
{
    // Works in place, so "1HL0" becomes "1100". Only upper-case H and L are accepted, and X is
    // refused because an opcode must be fully specified.
    for (char& c : opcode) {
        if (c == 'H')
            c = '1';
        else if (c == 'L')
            c = '0';
        else if (c != '0' && c != '1')
            return err(173);
    }
    return 0;
}

// "TAP<n>" (three letters, any case): true with n (C atoi of the rest), false for another word.
bool tapNumber(std::string_view word, int& n)
{
    // "TAP12" yields 12. A bare "TAP" or "TAPx" also returns true, but with 0, which the callers'
    // range checks then reject.
    if (word.size() < 3 || !equalNoCase(word.substr(0, 3), "TAP"))
        return false;
    n = word_to_int(word.substr(3));
    return true;
}

// Reads one open file from front to back. The file is borrowed: gen_read_file() opens and closes
// it. Methods that look one word too far push it back, and device() and instruction() expect their
// first word to be in the word buffer already.
class GenReader {
public:
    explicit GenReader(std::FILE* file) : f_(file), m_(design_model()) {}

    // The number of definitions decides how many sections are read. Since duplicates are refused
    // in both places, n definitions followed by n sections configure each defined TAP exactly
    // once. Nothing after the last section is read.
    int body()
    {
        if (const int rc = header())
            return rc;
        int channels = 0;
        if (const int rc = channelDefinitions(channels))
            return rc;
        for (int i = 0; i < channels; ++i)
            if (const int rc = serialChannel(i == channels - 1))
                return rc;
        return 0;
    }

private:
    std::FILE* f_;
    DesignModel& m_;
    // Register lengths remembered per device (0: none yet).
    int bsregLength_ = 0, idregLength_ = 0, bpregLength_ = 0;

    // Takes DESIGN, REVISION and SYNTAX_VERSION in any order until another word appears. The
    // completeness check receives only the syntax and design flags; a revision is optional.
    int header()
    {
        bool design = false, revision = false, syntax = false;
        for (;;) {
            Keyword k{};
            if (const int rc = read_keyword(f_, k))
                return rc;
            if (k == Keyword::DESIGN || k == Keyword::REVISION) {
                const bool isDesign = k == Keyword::DESIGN;
                std::string text;
                if (const int rc = readercommon::readDesignText(f_, isDesign, isDesign ? design : revision, text))
                    return rc;
                if (isDesign) {
                    m_.design_name = text;
                } else {
                    m_.revision = text;
                    m_.has_revision = true;
                }
            } else if (k == Keyword::SYNTAX_VERSION) {
                if (const int rc = readercommon::readSyntaxVersion(f_, syntax))
                    return rc;
                m_.syntax_version = current_word();
            } else {
                // This word belongs to the first channel definition, so channelDefinitions() must
                // get it again.
                push_back_word();
                break;
            }
        }
        return readercommon::checkHeaderComplete(syntax, design);
    }

    // Reads definitions until a word other than CHANNEL_DEF, which is pushed back for
    // serialChannel(). `count` becomes the number of distinct TAPs, because a repeated number is
    // an error; body() relies on that.
    int channelDefinitions(int& count)
    {
        count = 0;
        for (;;) {
            Keyword k{};
            if (const int rc = read_keyword(f_, k))
                return rc;
            if (k != Keyword::CHANNEL_DEF) {
                push_back_word();
                break;
            }
            if (const int rc = read_keyword(f_, k))
                return rc;
            if (k == Keyword::PARALLEL)
                return err(182);
            if (k != Keyword::SERIAL)
                return err(129);
            if (const int rc = read_word(f_))
                return rc;
            int n = 0;
            if (!tapNumber(current_word(), n))
                return err(156);
            // Must precede the table access below. 0 is refused too, since that entry is the
            // parallel-pin group.
            if (n < 1 || n > kMaxBoardTaps)
                return err(166);
            BoardTap& tap = m_.taps[static_cast<std::size_t>(n)];
            if (tap.defined)
                return err(105);
            tap.defined = true;
            if (n > m_.highest_tap)
                m_.highest_tap = n;
            ++count;
            // Skips whatever stands between the TAP name and the frequency. If no FREQ word
            // follows, the loop ends with the reader's end-of-file status.
            do {
                if (const int rc = read_keyword(f_, k))
                    return rc;
            } while (k != Keyword::FREQ);
            if (const int rc = read_word(f_))
                return rc;
            tap.frequency = channelFrequency(word_to_int(current_word()));
            if (const int rc = read_keyword(f_, k))
                return rc;
            if (k != Keyword::END_DEF)
                return err(136);
        }
        if (count == 0)
            return err(180);
        return 0;
    }

    // A channel frequency in kHz within the family's range. 0 takes the default, the highest
    // frequency, as its warning says.
    static int channelFrequency(int value)
    {
        // Zero is tested first, otherwise it would be raised to the minimum instead of taking the
        // default. With the range 1..40000, 0 gives 40000, 50000 gives 40000 and -5 gives 1. A
        // word without a leading number also arrives here as 0.
        if (value == 0) {
            warn(55);
            return kFrequencyMaximum;
        }
        if (value < kFrequencyMinimum) {
            warn(61);
            return kFrequencyMinimum;
        }
        if (value > kFrequencyMaximum) {
            warn(60);
            return kFrequencyMaximum;
        }
        return value;
    }

    // One SERIAL_CHANNEL section. In the last one the file may end after a device's ";".
    int serialChannel(bool last)
    {
        Keyword k{};
        if (const int rc = read_keyword(f_, k))
            return rc;
        if (k != Keyword::SERIAL_CHANNEL)
            return err(144);
        if (const int rc = read_word(f_))
            return rc;
        int n = 0;
        if (!tapNumber(current_word(), n))
            return err(156);
        // The range test comes first so that the table is not indexed out of bounds. The section
        // must name a TAP that has a definition and has not had a section yet.
        if (n < 1 || n > kMaxBoardTaps || !m_.taps[static_cast<std::size_t>(n)].defined ||
            m_.taps[static_cast<std::size_t>(n)].configured)
            return err(172);
        BoardTap& tap = m_.taps[static_cast<std::size_t>(n)];
        tap.configured = true;
        for (;;) {
            const int rc = read_keyword(f_, k);
            // Only an end of file between devices is accepted here. One in the middle of a device
            // comes back from device() as an error, even in the last section.
            if (rc == kStatusEndOfFile && last)
                break;
            if (rc)
                return rc;
            if (k == Keyword::END_CHANNEL)
                break;
            // The word just read is the device's name, which device() takes from the word buffer.
            if (const int drc = device(tap))
                return drc;
        }
        finishTap(tap);
        return 0;
    }

    // Derives the TAP's sums once its chain is complete. Two devices with IR lengths 4 and 8, the
    // first with a 32-bit IDCODE and the second with only a 1-bit BYPASS, give a total IR length
    // of 12 and an identification length of 33. The BYPASS slot can be read without a check
    // because complete() fills it when the file has none.
    void finishTap(BoardTap& tap)
    {
        tap.device_count = static_cast<int>(tap.devices.size());
        tap.total_ir_length = 0;
        tap.identification_length = 0;
        tap.multi_idcode_devices = 0;
        for (const ScanDevice& d : tap.devices) {
            tap.total_ir_length += d.ir_length;
            tap.identification_length +=
                d.has(kSlotIdcode) ? d.slot(kSlotIdcode).register_length : d.slot(kSlotBypass).register_length;
            if (d.idcode_value_count > 1)
                ++tap.multi_idcode_devices;
        }
        if (tap.multi_idcode_devices > 0)
            g_options.multiple_idcodes = true;
    }

    // Reads one device up to its ";" into a local object, so an entry that fails never reaches the
    // chain. The remembered register lengths are cleared first because they apply to a single
    // device.
    int device(BoardTap& tap)
    {
        ScanDevice d;
        d.name = current_word();
        bsregLength_ = idregLength_ = bpregLength_ = 0;

        Keyword k{};
        if (const int rc = read_keyword(f_, k))
            return rc;
        if (k == Keyword::TRST)
            d.trst = true;
        else if (k != Keyword::NOTRST)
            return err(158);

        if (const int rc = read_keyword(f_, k))
            return rc;
        if (k != Keyword::IR_LENGTH)
            return err(143);
        if (const int rc = read_word(f_))
            return rc;
        const int n = word_to_int(current_word());
        // Also catches a word without a number, which reads as 0. The default capture value below
        // needs n - 2 not to be negative.
        if (n <= 1)
            return err(169);
        if (n > kMaxRegisterLength)
            return err(244);
        d.ir_length = n;

        if (const int rc = read_keyword(f_, k))
            return rc;
        if (k != Keyword::IR_CAPTURE)
            return err(142);
        int length = 0;
        if (const int rc = read_bracketed_vector(f_, n, true, length))
            return rc;
        // Empty brackets stand for the default capture value: for n = 4 it is "XX01", with the
        // fixed 01 nearest TDO. A given value must have exactly n characters; a longer one already
        // fails in read_bracketed_vector().
        if (length == 0)
            d.ir_capture = std::string(static_cast<std::size_t>(n - 2), 'X') + "01";
        else if (length != n)
            return err(102);
        else
            d.ir_capture = vector_buffer();

        for (;;) {
            if (const int rc = read_keyword(f_, k))
                return rc;
            if (k == Keyword::Semicolon)
                break;
            // Without this test a missing ";" would make END_CHANNEL the name of an instruction.
            if (k == Keyword::END_CHANNEL)
                return err(155);
            if (const int rc = instruction(d))
                return rc;
        }
        if (const int rc = complete(d))
            return rc;
        // Appending may move the devices already in the vector, so pointers to them must not be
        // kept while the chain is still growing.
        tap.devices.push_back(std::move(d));
        return 0;
    }

    // The remembered length of BSREG, IDREG or BPREG on the current device; null for other registers.
    int* rememberedLength(const std::string& reg)
    {
        if (reg == "BSREG")
            return &bsregLength_;
        if (reg == "IDREG")
            return &idregLength_;
        if (reg == "BPREG")
            return &bpregLength_;
        return nullptr;
    }

    // One instruction line: name, opcode, register name, length, default data.
    int instruction(ScanDevice& d)
    {
        const std::string name = current_word();
        const int slot = instruction_slot_for_name(name);

        if (const int rc = read_word(f_))
            return rc;
        std::string opcode = current_word();
        // A bracket here means that a bracketed value stands where the opcode belongs; it is
        // reported as a bad value before the length is compared.
        if (opcode.find_first_of("()") != std::string::npos)
            return err(173);
        if (opcode.size() != static_cast<std::size_t>(d.ir_length))
            return err(175);

        if (const int rc = read_word(f_))
            return rc;
        const std::string reg = canonicalRegister(current_word());

        if (const int rc = read_word(f_))
            return rc;
        const int length = word_to_int(current_word());
        if (length <= 0)
            return err(167);

        // A register above 65000 bits has its data skipped instead of stored. EXTEST,
        // SAMPLE/PRELOAD, IDCODE and BYPASS are refused at that length; other entries are kept
        // with their length but without default data.
        const bool tooLong = length > kMaxRegisterLength;
        int dataLength = 0;
        if (!tooLong) {
            if (const int rc = read_bracketed_vector(f_, length, true, dataLength))
                return rc;
        } else {
            if (slot == kSlotExtest || slot == kSlotSamplePreload || slot == kSlotIdcode || slot == kSlotBypass)
                return err(244);
            print_info(" Warning line %d : register too long, instruction will be skipped\n", current_line());
            if (const int rc = skip_bracketed_value(f_))
                return rc;
        }

        // A second IDCODE line goes to the user instructions rather than counting as a repeated
        // slot, so that complete() can count the different IDCODE values.
        const bool user = slot < 0 || (slot == kSlotIdcode && d.has(kSlotIdcode));
        if (user) {
            UserInstruction u;
            u.name = name;
            if (const int rc = normaliseOpcode(opcode))
                return rc;
            u.opcode = std::move(opcode);
            u.register_name = reg;
            u.register_length = length;
            if (!tooLong) {
                // Data of the wrong length is replaced by zeros, not padded. For length 8, "()"
                // gives "00000000" silently, while "(101)" gives the same zeros with a warning.
                if (dataLength == length) {
                    u.default_data = std::string(vector_buffer());
                } else {
                    if (dataLength != 0)
                        warn(52);
                    u.default_data = std::string(static_cast<std::size_t>(length), '0');
                }
            }
            d.user_instructions.push_back(std::move(u));
            return 0;
        }

        // The first definition of a slot wins. A repeated line is dropped before its opcode
        // characters, register and length are checked against the slot's rules.
        if (d.has(slot)) {
            warn(51);
            return 0;
        }
        if (const int rc = normaliseOpcode(opcode))
            return rc;

        // Stays null for RUNBIST, which may select any register.
        const char* required = nullptr;
        switch (slot) {
        case kSlotExtest:
        case kSlotSamplePreload:
        case kSlotIntest: required = "BSREG"; break;
        case kSlotIdcode: required = "IDREG"; break;
        case kSlotBypass:
        case kSlotClamp:
        case kSlotHighz: required = "BPREG"; break;
        default: break;
        }
        if (required && reg != required)
            return err(171);
        const bool bypassLike = slot == kSlotBypass || slot == kSlotClamp || slot == kSlotHighz;
        if (slot == kSlotIdcode && length != 32)
            warn(62);
        if (bypassLike && length != 1)
            warn(84);
        if (bypassLike && d.trst && length > d.ir_length) {
            warn(86);
            g_options.trst_test_possible = false;
        }
        // The first slot line that uses a register fixes its length for the device: EXTEST with
        // BSREG 100 makes a later INTEST with BSREG 120 an error. RUNBIST is compared with a
        // length already fixed but never fixes one itself. User instructions are not checked here,
        // since they may stand before the slot lines; complete() checks them.
        if (int* remembered = rememberedLength(reg)) {
            if (slot != kSlotRunbist) {
                if (*remembered == 0)
                    *remembered = length;
                else if (*remembered != length)
                    return err(167);
            } else if (*remembered != 0 && *remembered != length) {
                return err(167);
            }
        }

        InstructionEntry& e = d.slot(slot);
        if (!tooLong) {
            // Unlike for user instructions, empty brackets also draw the warning here. IDCODE has
            // no zero default, because its value identifies the device.
            if (dataLength != length) {
                if (slot == kSlotIdcode)
                    return err(163);
                warn(52);
                e.default_data = std::string(static_cast<std::size_t>(length), '0');
            } else {
                e.default_data = std::string(vector_buffer());
            }
        }
        // Setting the index is what marks the slot as defined, so it comes after the last check
        // that can fail.
        e.index = slot;
        e.name = kSlotNames[slot];
        e.opcode = std::move(opcode);
        e.register_name = reg;
        e.register_length = length;
        return 0;
    }

    // Checks and completes a device after its ";".
    int complete(ScanDevice& d)
    {
        if (!d.has(kSlotExtest))
            return err(161);
        if (!d.has(kSlotSamplePreload))
            return err(185);
        if (!d.has(kSlotBypass)) {
            warn(54);
            InstructionEntry& b = d.slot(kSlotBypass);
            // A missing BYPASS takes its register length and data from HIGHZ, else from CLAMP,
            // else it is one bit of "0". Its opcode is all ones, the standard BYPASS code: "1111"
            // for an IR length of 4.
            const InstructionEntry* from = d.has(kSlotHighz)  ? &d.slot(kSlotHighz)
                                           : d.has(kSlotClamp) ? &d.slot(kSlotClamp)
                                                               : nullptr;
            b.index = kSlotBypass;
            b.name = kSlotNames[kSlotBypass];
            b.opcode.assign(static_cast<std::size_t>(d.ir_length), '1');
            b.register_name = "BPREG";
            b.register_length = from ? from->register_length : 1;
            b.default_data = from ? from->default_data : std::optional<std::string>("0");
        }
        const bool idcode = d.has(kSlotIdcode);
        d.idcode_value_count = idcode ? 1 : 0;
        bool conflict = false;
        for (const UserInstruction& u : d.user_instructions) {
            // -1 means there is nothing to compare with: another register, or IDREG on a device
            // without an IDCODE slot.
            int expected = -1;
            if (u.register_name == "BSREG")
                expected = d.slot(kSlotExtest).register_length;
            else if (u.register_name == "BPREG")
                expected = d.slot(kSlotBypass).register_length;
            else if (u.register_name == "IDREG" && idcode)
                expected = d.slot(kSlotIdcode).register_length;
            // The loop goes on after a mismatch so that each conflicting instruction gets its own
            // message; the flag turns them into a failure at the end.
            if (expected >= 0 && u.register_length != expected) {
                err(109);
                conflict = true;
            }
            // Each further line is compared with the slot's value only, not with the other lines.
            // A slot value A followed by lines with A, B and C under the same opcode gives 3;
            // lines with B and B would give 3 as well.
            if (idcode && equalNoCase(u.name, "IDCODE") && u.opcode == d.slot(kSlotIdcode).opcode &&
                u.default_data != d.slot(kSlotIdcode).default_data)
                ++d.idcode_value_count;
        }
        return conflict ? kStatusCompileError : 0;
    }
};

} // namespace

// A number outside the slots gives an empty text rather than null, so the result can be printed
// directly.
const char* instruction_slot_name(int slot)
{
    return slot >= 0 && slot < kInstructionSlots ? kSlotNames[slot] : "";
}

// The position in kSlotNames is returned as the slot number, so that table must keep the order of
// InstructionSlot.
int instruction_slot_for_name(std::string_view name)
{
    for (int s = 0; s < kInstructionSlots; ++s)
        if (equalNoCase(name, kSlotNames[s]))
            return s;
    return -1;
}

DesignModel& design_model()
{
    static DesignModel model;
    return model;
}

// Assigns over the existing object, so references to the model itself stay valid, while pointers
// to devices and instructions inside it do not.
void reset_design_model()
{
    design_model() = DesignModel{};
}

int highest_board_tap()
{
    return design_model().highest_tap;
}

BoardTap* board_tap(int n)
{
    if (n < 1 || n > kMaxBoardTaps)
        return nullptr;
    return &design_model().taps[static_cast<std::size_t>(n)];
}

// Non-null only means that the name is a standard one. The entry may still be undefined on this
// device, so check defined() before using its opcode or length.
const InstructionEntry* find_instruction_slot(const ScanDevice& device, std::string_view name)
{
    const int slot = instruction_slot_for_name(name);
    return slot < 0 ? nullptr : &device.slot(slot);
}

// The comparison is case-sensitive, unlike that for slot names. Further IDCODE lines are found
// here too, under the name as written; the first in GEN order is returned.
const UserInstruction* find_user_instruction(const ScanDevice& device, std::string_view name)
{
    for (const UserInstruction& u : device.user_instructions)
        if (u.name == name)
            return &u;
    return nullptr;
}

// Case-sensitive; if several devices share a name, the one first in the chain is returned.
int find_device_index(const BoardTap& tap, std::string_view name)
{
    for (std::size_t i = 0; i < tap.devices.size(); ++i)
        if (tap.devices[i].name == name)
            return static_cast<int>(i);
    return -1;
}

int frequency_minimum()
{
    return kFrequencyMinimum;
}

int frequency_maximum()
{
    return kFrequencyMaximum;
}

// The model is cleared before the file is opened, so a failed open leaves it empty rather than
// holding the previous board.
int gen_read_file()
{
    const std::string& name = g_options.gen_name;
    try {
        reset_design_model();
        std::FILE* f = std::fopen(name.c_str(), "rb");
        if (!f)
            return report_general_error(kOpenError, name.c_str());
        print_info("\n Reading GEN file : \"%s\"\n", name.c_str());
        // Drops words and the line number left from a file read before; otherwise they would be
        // taken as the start of this one.
        reset_keyword_reader();
        int rc = 0;
        try {
            rc = GenReader(f).body();
        } catch (...) {
            // Closes the file on an exception too, then lets the outer handler turn an allocation
            // failure into its status.
            std::fclose(f);
            throw;
        }
        std::fclose(f);
        // These two statuses come up from the keyword reader without a message, so they are
        // reported here with the file name. Syntax errors were reported where they were found.
        if (rc == kStatusReadError || rc == kStatusEndOfFile)
            report_general_error(rc, name.c_str());
        return rc;
    } catch (const std::bad_alloc&) {
        return report_out_of_memory();
    }
}

int gen_read_file_quietly(const std::string& path, std::string& errors)
{
    reset_compiler_options();
    reset_messages();
    // Set after the options are reset, since gen_read_file() takes the path from there and not as
    // an argument.
    g_options.gen_name = path;
    return run_quietly([] { return gen_read_file(); }, errors);
}

} // namespace quorvel
