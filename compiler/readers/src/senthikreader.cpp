// The SENTHIK model and the compiler's SENTHIK reader (everything before DATA).
#include "quorvel/senthikmodel.h"

#include "quorvel/driver.h"
#include "quorvel/keywordreader.h"
#include "quorvel/messages.h"
#include "quorvel/options.h"
#include "readercommon.h"
#include "readerfamily.h"

#include <qvplatform/fileidentity.h>
#include <wendrak/dpcnames.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <new>
#include <string_view>
#include <vector>

namespace quorvel {
namespace {

// Both names are set as soon as a read starts, so messages can use them even when the open fails.
struct FileState {
    std::FILE* file = nullptr;
    std::string name;            // the main file
    std::string definitionsName; // the include file when there is one, else the main file
};

FileState& files()
{
    static FileState s;
    return s;
}

using readercommon::equalNoCase;
using readercommon::err;
using readercommon::startsWithNoCase;
using readercommon::upper;
using readercommon::warn;

// The longest quoted include name, in characters between the quotes.
constexpr std::size_t kMaxIncludeName = 255;

// The include file's path: "\" and "/" both separate folders; a relative name is taken relative to
// the folder of the file that names it.
std::string includePath(std::string name, const std::string& namingFile)
{
    // The name is a copy, so the separators can be changed in place; "\defs.inc" then counts as an
    // absolute path too.
    std::replace(name.begin(), name.end(), '\\', '/');
    if (!name.empty() && name.front() == '/')
        return name;
    // With the naming file "proj/main.txt", the name "inc\defs.txt" gives "proj/inc/defs.txt". A
    // naming file without a folder leaves the name as it is.
    const std::size_t slash = namingFile.find_last_of("/\\");
    if (slash == std::string::npos)
        return name;
    return namingFile.substr(0, slash + 1) + name;
}

// Reads the definitions in two calls, header() and then definitions(), straight into the global
// model. An error leaves what was stored so far. The word reader's state is shared, so the methods
// hand words to each other through current_word() and push_back_word(). One object reads one file,
// as its table of declared ids and its indexes are not cleared between reads.
class SenthikReader {
public:
    explicit SenthikReader(std::FILE* file) : f_(file), m_(senthik_model()), d_(design_model()) {}

    // The file name after INCLUDE: a word, or a quoted name over several words of the same line.
    int includeName(std::string& name)
    {
        if (const int rc = read_word(f_))
            return rc;
        name = current_word();
        if (name.empty() || name.front() != '"')
            return 0;
        // The size test keeps a lone quote from counting as both the opening and the closing one.
        while (name.size() < 2 || name.back() != '"') {
            // Stops at the end of the line, so a missing closing quote does not swallow the lines
            // below, and stops a name that has already grown past the limit.
            if (line_used_up() || name.size() > kMaxIncludeName + 1)
                return err(235);
            if (const int rc = read_word(f_))
                return rc;
            // The words are joined with one blank each, so a run of blanks inside the quotes
            // becomes a single one.
            name += ' ';
            name += current_word();
        }
        name = name.substr(1, name.size() - 2);
        if (name.size() > kMaxIncludeName)
            return err(235);
        return 0;
    }

    // Takes the entries in whatever order they come. The first word that is no header keyword ends
    // the header and is put back for definitions(), after which the required entries are checked.
    int header()
    {
        bool design = false, revision = false, syntax = false, test = false;
        for (;;) {
            Keyword k{};
            if (const int rc = read_keyword(f_, k))
                return rc;
            if (k == Keyword::DESIGN || k == Keyword::REVISION) {
                const bool isDesign = k == Keyword::DESIGN;
                std::string text;
                if (const int rc = readercommon::readDesignText(f_, isDesign, isDesign ? design : revision, text))
                    return rc;
                // The text arrives already cut to the longest design name. A difference from the
                // design model is a warning only, and the text from this file is what gets stored.
                const std::string& gen = isDesign ? d_.design_name : d_.revision;
                if (!equalNoCase(text, gen))
                    report_warning(std::max(current_line() - 1, 0), isDesign ? 83 : 67);
                (isDesign ? m_.design_name : m_.revision) = std::move(text);
            } else if (k == Keyword::SYNTAX_VERSION) {
                if (const int rc = readercommon::readSyntaxVersion(f_, syntax))
                    return rc;
            } else if (k == Keyword::FATAL_TEST) {
                warn(65);
            } else if (k == Keyword::TEST) {
                if (test)
                    return err(101);
                test = true;
                if (const int rc = read_word(f_))
                    return rc;
                std::string name = current_word();
                // Compared as whole names without regard to case. These test names are refused
                // here; of the remaining names, those without a kind of their own below are taken
                // as Clust.
                if (equalNoCase(name, "INFRA") || equalNoCase(name, "CAPTURE") || equalNoCase(name, "IDENT") ||
                    equalNoCase(name, "TRST"))
                    return err(183);
                if (equalNoCase(name, "INTER"))
                    m_.kind = ApplicationKind::Inter;
                else if (equalNoCase(name, "INTER_DOT6"))
                    m_.kind = ApplicationKind::InterDot6;
                else if (equalNoCase(name, "FLASH_PROGRAM"))
                    m_.kind = ApplicationKind::FlashProgram;
                else
                    m_.kind = ApplicationKind::Clust;
                // Cut only after the kind was chosen, so the choice rests on the name as written.
                if (name.size() > kMaxTestNameLength) {
                    warn(70);
                    name.resize(kMaxTestNameLength);
                }
                m_.test_name = std::move(name);
            } else {
                // This word belongs to the definitions, for instance the first CONFIG;
                // definitions() gets it again with its next read_keyword().
                push_back_word();
                break;
            }
        }
        if (const int rc = readercommon::checkHeaderComplete(syntax, design))
            return rc;
        if (!test)
            return err(147);
        return 0;
    }

    // Ends at DATA or at the end of the file, and in both cases the three parts must be there. A
    // second description or table is error 101, while CONFIG may repeat up to kMaxConfigs.
    int definitions()
    {
        bool description = false, table = false;
        for (;;) {
            Keyword k{};
            const int rc = read_keyword(f_, k);
            if (rc == kStatusEndOfFile) // a file without DATA is complete once all three parts are there
                return missingDefinition(description, table);
            if (rc)
                return rc;
            switch (k) {
            case Keyword::CONFIG:
                if (m_.configs.size() >= kMaxConfigs)
                    return err(192);
                if (const int crc = config())
                    return crc;
                break;
            case Keyword::ACCESS_DESCRIPTION:
                if (m_.configs.empty())
                    return err(130);
                if (description)
                    return err(101);
                description = true;
                if (const int crc = accessDescription())
                    return crc;
                break;
            case Keyword::ACCESS_TABLE:
                if (table)
                    return err(101);
                // Passing true for the table leaves only the earlier parts to be checked: a table
                // before its CONFIG gives 119, and one before the description gives 125.
                if (const int mrc = missingDefinition(description, true)) // the table comes now
                    return mrc;
                table = true;
                if (const int crc = accessTable())
                    return crc;
                break;
            case Keyword::ADDRESS_MAP:
            case Keyword::CONTROL_MAP:
            case Keyword::IMAGE_DATA_MAP:
            case Keyword::STATUS_MAP: return err(182);
            case Keyword::DATA:
                if (const int mrc = missingDefinition(description, table))
                    return mrc;
                // DATA is put back for whoever reads on in this file. When the definitions came
                // from an include file, readSenthik() discards it with its reset.
                push_back_word();
                return 0;
            default: return err(100);
            }
        }
    }

private:
    // The parts that must come first, in their order: a CONFIG (119), the ACCESS_DESCRIPTION (125)
    // and the ACCESS_TABLE (126); 0 when none is missing.
    int missingDefinition(bool description, bool table) const
    {
        if (m_.configs.empty())
            return err(119);
        if (!description)
            return err(125);
        if (!table)
            return err(126);
        return 0;
    }

    std::FILE* f_;
    SenthikModel& m_;
    DesignModel& d_;
    // One flag for each character that some USE line declared, indexed by the character as
    // unsigned char so that a negative char cannot index outside the array. accessDescription()
    // sets the flags; the table checks read them.
    std::array<bool, 256> declared_{};

    // Access-table indexes, built when the table begins (configurations and TAPs are complete then):
    // the configurations that offer each id, the selected register lengths of each configuration
    // (per board TAP an offset into one compact list, -1 for a TAP it does not name), and each board
    // TAP's devices by name. They keep the table's checks linear in its size and cache-friendly.
    std::array<std::vector<std::size_t>, 256> configsById_;
    std::vector<std::array<int, kMaxBoardTaps + 1>> tapOffset_;
    std::vector<std::vector<int>> registerLengths_;
    std::array<std::unordered_map<std::string, int>, kMaxBoardTaps + 1> deviceIndex_;
    // Holds, for each configuration, the `mark_` of the last access point that checked it. Raising
    // `mark_` for a new point thus clears all the marks without a loop.
    std::vector<unsigned> configMark_;
    // Scratch list for the points of the net being read, kept here so that its memory is reused
    // from net to net.
    std::vector<AccessPoint> points_;
    unsigned mark_ = 0;

    // If a configuration names TAP 1 with register lengths 10 and 20 and TAP 2 with 8, its list is
    // 10, 20, 8 and its offsets are 0 and 2. Device 0 of TAP 2 is then found at 2 + 0, which gives
    // 8.
    void buildTableIndexes()
    {
        tapOffset_.assign(m_.configs.size(), {});
        registerLengths_.assign(m_.configs.size(), {});
        configMark_.assign(m_.configs.size(), 0);
        for (std::size_t i = 0; i < m_.configs.size(); ++i) {
            const TestConfig& c = *m_.configs[i];
            // Has to be filled explicitly: 0 is a valid offset, so zeros would make an absent TAP
            // look present.
            tapOffset_[i].fill(-1);
            for (const ConfigTap& t : c.taps) {
                // The offset is the list size before this TAP's lengths go in. tapBlock() has made
                // sure that the devices stand in chain order and are complete, so offset plus
                // device index stays within the TAP's part.
                tapOffset_[i][static_cast<std::size_t>(t.board_tap)] = static_cast<int>(registerLengths_[i].size());
                for (const DeviceSelection& sel : t.devices)
                    registerLengths_[i].push_back(sel.instruction->register_length);
            }
            // Configurations are visited in rising order, so each id's list is sorted, and
            // accessPoint() counts on no more than that.
            for (const char id : c.access_ids)
                configsById_[static_cast<unsigned char>(id)].push_back(i);
        }
        for (int t = 1; t <= d_.highest_tap; ++t) {
            const std::vector<ScanDevice>& devices = d_.taps[static_cast<std::size_t>(t)].devices;
            // emplace keeps the first device when a name occurs twice in the chain, so the lower
            // index wins.
            for (std::size_t i = 0; i < devices.size(); ++i)
                deviceIndex_[static_cast<std::size_t>(t)].emplace(devices[i].name, static_cast<int>(i));
        }
    }

    // The TAP word just read: a board TAP number, or 0 for the parallel pins (access table only).
    int tapWord(bool accessTable, int& n)
    {
        const std::string& w = current_word();
        if (startsWithNoCase(w, "TAP")) {
            // The prefix test guarantees three characters, so the cut cannot fail. "TAP" alone
            // reads as 0 and is refused, "TAP2" gives 2, and the range test comes before the
            // number is used as an index.
            n = word_to_int(std::string_view(w).substr(3));
            if (n < 1 || n > d_.highest_tap)
                return err(166);
            if (!d_.taps[static_cast<std::size_t>(n)].defined)
                return err(206);
            return 0;
        }
        // Where accessTable is false the parallel pins end in an error in either case. A
        // successful call from config() therefore always gives a TAP of at least 1.
        if (startsWithNoCase(w, "PAR")) {
            if (!g_options.parallel_pins)
                return err(262);
            if (!accessTable)
                return err(166);
            n = 0;
            return 0;
        }
        return err(156);
    }

    // Builds the configuration on its own and adds it to the model only at the end, so a failed
    // one is not listed there. The marks set on board TAPs on the way do remain after a failure.
    int config()
    {
        if (const int rc = read_word(f_))
            return rc;
        auto c = std::make_unique<TestConfig>();
        c->name = current_word();
        // Names are compared with regard to case here and in find_config().
        if (m_.config_index.count(c->name))
            return err(101);

        Keyword k{};
        if (const int rc = read_keyword(f_, k))
            return rc;
        if (k != Keyword::FREQ)
            return err(140);
        if (const int rc = read_word(f_))
            return rc;
        int value = 0;
        if (!word_to_int_strict(current_word(), value))
            return err(160);
        bool lowestChannel = false;
        // Tested before the range, because 0 would otherwise be raised to kFrequencyMinimum. The
        // real value can only be worked out once the TAPs are known. Other values are moved into
        // the range with a warning, negative ones included.
        if (value == 0) {
            warn(69);
            lowestChannel = true;
        } else if (value < kFrequencyMinimum) {
            warn(61);
            value = kFrequencyMinimum;
        } else if (value > kFrequencyMaximum) {
            warn(60);
            value = kFrequencyMaximum;
        }
        c->frequency = value;

        // Has to be taken before the configuration is added. The first one fixes the set of TAPs
        // that the later ones must name as well.
        const bool first = m_.configs.empty();
        int blocks = 0;
        for (;;) {
            if (const int rc = read_keyword(f_, k))
                return rc;
            if (k == Keyword::END_CONFIG)
                break;
            if (k == Keyword::PARALLEL_CHANNEL)
                return err(182);
            // The code tells the two cases apart: 144 when no channel has come yet, 135 when a
            // block was read and neither another channel nor END_CONFIG follows.
            if (k != Keyword::SERIAL_CHANNEL)
                return err(blocks > 0 ? 135 : 144);
            if (const int rc = read_word(f_))
                return rc;
            int n = 0;
            if (const int rc = tapWord(false, n))
                return rc;
            if (c->tap(n))
                return err(104);
            BoardTap& bt = d_.taps[static_cast<std::size_t>(n)];
            bt.used = true;
            if (first)
                m_.first_config_taps[static_cast<std::size_t>(n)] = true;
            ConfigTap ct;
            ct.board_tap = n;
            if (const int rc = tapBlock(bt, ct))
                return rc;
            // Inserting before the first higher TAP keeps the list sorted whatever the order in
            // the file: TAPs written as 3, 1, 2 are stored as 1, 2, 3.
            auto at = std::find_if(c->taps.begin(), c->taps.end(),
                                   [n](const ConfigTap& t) { return t.board_tap > n; });
            c->taps.insert(at, std::move(ct));
            ++blocks;
        }
        if (blocks == 0)
            return err(144);
        // Further TAPs are allowed, missing ones are not. If the first configuration names TAPs 1
        // and 2, a later one with 1, 2 and 3 passes and one with 1 and 3 fails.
        if (!first)
            for (int t = 1; t <= kMaxBoardTaps; ++t)
                if (m_.first_config_taps[static_cast<std::size_t>(t)] && !c->tap(t))
                    return err(144);
        if (lowestChannel) {
            // FREQ 0: the lowest channel frequency of the board TAPs that the configuration names.
            int lowest = kFrequencyMaximum;
            // Starting from kFrequencyMaximum also caps the result: TAPs at 10000 and 6000 give
            // 6000.
            for (const ConfigTap& t : c->taps)
                lowest = std::min(lowest, d_.taps[static_cast<std::size_t>(t.board_tap)].frequency);
            c->frequency = lowest;
        }
        // The index entry is the position that the next line fills, so these two steps belong
        // together and the size is read before the push.
        m_.config_index.emplace(c->name, m_.configs.size());
        m_.configs.push_back(std::move(c));
        return 0;
    }

    // One SERIAL_CHANNEL block of a configuration, up to END_CHANNEL.
    int tapBlock(const BoardTap& bt, ConfigTap& ct)
    {
        bool timing = false, tmsHeader = false, tmsTrailer = false;
        std::size_t next = 0; // next device of the chain
        for (;;) {
            Keyword k{};
            if (const int rc = read_keyword(f_, k))
                return rc;
            if (k == Keyword::END_CHANNEL) {
                // The block must give each device of the chain a line. With three devices and two
                // lines, `next` is 2 here and error 199 follows.
                if (next != bt.devices.size())
                    return err(199);
                return 0;
            }
            if (k == Keyword::TIMING) {
                if (timing)
                    return err(101);
                timing = true;
                if (const int rc = read_word(f_))
                    return rc;
                int value = 0;
                if (!word_to_int_strict(current_word(), value))
                    return err(160);
                if (value < 0)
                    return err(211);
                // TIMING is checked but its value is not stored; a value other than 0 only draws a
                // warning.
                if (value != 0)
                    warn(65);
                continue;
            }
            if (k == Keyword::TMS_HEADER || k == Keyword::TMS_TRAILER) {
                bool& seen = k == Keyword::TMS_HEADER ? tmsHeader : tmsTrailer;
                if (seen)
                    return err(101);
                seen = true;
                // The vector is read for its syntax alone: up to 1024 characters, no don't-cares,
                // and the content is not kept.
                int length = 0;
                if (const int rc = read_bracketed_vector(f_, 1024, false, length))
                    return rc;
                continue;
            }
            // A device line: the next device of the chain, its instruction and its data.
            if (next >= bt.devices.size()) {
                err(195);
                return err(134);
            }
            const ScanDevice& device = bt.devices[next];
            // The keyword code plays no part here; the word itself must be the name of the device
            // that is next in the chain, in the same case. Lines in another order therefore fail.
            if (current_word() != device.name)
                return err(195);
            if (const int rc = read_word(f_))
                return rc;
            // A reference to the reader's current word, so it has to be used up before the vector
            // is read below.
            const std::string& instruction = current_word();
            DeviceSelection sel;
            const int slot = instruction_slot_for_name(instruction);
            // BYPASS, EXTEST and SAMPLE/PRELOAD are taken for every device. Another slot counts
            // only if the device has it; if not, the name is still tried as a user instruction.
            if (slot == kSlotBypass || slot == kSlotExtest || slot == kSlotSamplePreload ||
                (slot >= 0 && device.has(slot))) {
                sel.instruction = &device.slot(slot);
            } else if (const UserInstruction* u = find_user_instruction(device, instruction)) {
                // The selection points into the design model and does not own the instruction, so
                // the design must stay in place as long as this model is used.
                sel.instruction = u;
                sel.user = true;
            } else {
                return err(209);
            }
            const int length = sel.instruction->register_length;
            // Refused before the length serves as the limit of the vector and, later, as an entry
            // in the table's length list.
            if (length > kMaxRegisterLength || !sel.instruction->default_data)
                return err(244);
            int dataLength = 0;
            if (const int rc = read_bracketed_vector(f_, length, true, dataLength))
                return rc;
            // With a register length of 4, "(01X1)" is stored, "(01)" is dropped with warning 52,
            // and "()" is dropped silently. A longer vector does not get here, as
            // read_bracketed_vector() refuses it.
            if (dataLength == length)
                sel.data = std::string(vector_buffer());
            else if (dataLength != 0)
                warn(52);
            ct.devices.push_back(std::move(sel));
            ++next;
        }
    }

    // Here CONFIG refers back to a configuration defined earlier and lists its access ids, one USE
    // line each. After END_DESCRIPTION no configuration may be without ids.
    int accessDescription()
    {
        for (;;) {
            Keyword k{};
            if (const int rc = read_keyword(f_, k))
                return rc;
            if (k == Keyword::END_DESCRIPTION)
                break;
            if (k != Keyword::CONFIG)
                return err(137);
            if (const int rc = read_word(f_))
                return rc;
            TestConfig* c = find_config(current_word());
            if (!c)
                return err(207);
            // A count above 0 doubles as the sign that this configuration was already described,
            // which holds because an empty list is refused below.
            if (c->access_id_count > 0)
                return err(101);
            std::string ids;
            for (;;) {
                if (const int rc = read_keyword(f_, k))
                    return rc;
                if (k == Keyword::END_CONFIG)
                    break;
                if (k != Keyword::USE)
                    return err(135);
                if (const int rc = read_word(f_))
                    return rc;
                // An id is a single character: only the first one of the word counts, and case
                // matters. A word from read_word() is never empty, so front() is defined.
                const char id = current_word().front();
                if (ids.find(id) != std::string::npos)
                    return err(101);
                ids += id;
                // This limit is for one configuration; the same limit is applied below to the
                // distinct ids of all of them together.
                if (ids.size() > kMaxAccessIds)
                    return err(191);
                skip_rest_of_line(); // further words on the line of a USE are ignored
            }
            if (ids.empty())
                return err(149);
            c->access_ids = ids;
            c->access_id_count = static_cast<int>(ids.size());
            // Two slots more than ids are created. They keep their default id, and
            // find_access_slot() does not look at them because it stops at access_id_count.
            c->slots.assign(ids.size() + 2, AccessSlot{});
            for (std::size_t i = 0; i < ids.size(); ++i)
                c->slots[i].id = ids[i];
            for (const char id : ids) {
                // Each id joins declared_ids once, in the order first seen. If one configuration
                // uses A and B and the next B and C, the result is ABC.
                bool& d = declared_[static_cast<unsigned char>(id)];
                if (!d) {
                    if (m_.declared_ids.size() >= kMaxAccessIds)
                        return err(191);
                    d = true;
                    m_.declared_ids += id;
                }
            }
        }
        for (const auto& c : m_.configs)
            if (c->access_id_count == 0)
                return err(198);
        return 0;
    }

    // A net name must reach every file it goes into whole, so that the run and the decoder name
    // the net as the netlist does: the result files (BRC) read it as one word of at most 255
    // characters; on a tester pin, the parallel-pin result line and the DPC pin list (the name as
    // dpcnames.h writes it) must hold it with any vector and pin number. A name that does not fit is refused here, with its line, never
    // compiled into files a run cannot read back.
    static std::string shownName(std::string_view name)
    {
        // Keeps a message readable: a name of 61 characters or more is shown as its first 60 and
        // "...".
        return name.size() > 60 ? std::string(name.substr(0, 60)) + "..." : std::string(name);
    }

    int refuseName(std::string_view name, int line, const char* rule)
    {
        // The text has to be prepared before the report is made, and `line` is the name's own
        // line, which the reader may have left by then.
        set_prepared_text(" net name \"%s\" %s", shownName(name).c_str(), rule);
        return report_error(line, 270);
    }

    bool isIdsWord(std::string_view word) const
    {
        // Without this test an empty word would pass, as the loop would find nothing to object to.
        if (word.empty())
            return false;
        for (const char id : word)
            if (!declared_[static_cast<unsigned char>(id)])
                return false;
        return true;
    }

    static bool isTapWord(std::string_view word)
    {
        // Looks at the prefix only and checks no number; tapWord() does the full check when the
        // point is really read.
        return startsWithNoCase(word, "TAP") || startsWithNoCase(word, "PAR");
    }

    // The words of a text as written, separated by blanks and tabs, up to a comment (a word that
    // begins with "!"): offset and length.
    static std::vector<std::pair<std::size_t, std::size_t>> rawWords(std::string_view text)
    {
        std::vector<std::pair<std::size_t, std::size_t>> words;
        for (std::size_t p = 0; p < text.size();) {
            if (text[p] == ' ' || text[p] == '\t') {
                ++p;
                continue;
            }
            // The first word may begin with "!", because the text of a comment line is split with
            // this function as well, and its "!" belongs to the first word.
            if (text[p] == '!' && !words.empty())
                break;
            const std::size_t end = std::min(text.find_first_of(" \t", p), text.size());
            words.emplace_back(p, end - p);
            p = end;
        }
        return words;
    }

    // A net name that the reader cannot take as it is written, seen on the name's own line before
    // its access points are read: refused with the name as written, its line and the rule, where
    // the reading would otherwise fail later with a message that names neither. 0 when the name
    // reads as written.
    int refuseNetNameAsWritten(int line)
    {
        // Has to run before the next read, as the source describes the last word read. It looks at
        // the raw piece, where ";" and "=" are still joined to the name: "A=B" was read as the
        // word "A", but the token here is "A=B".
        const WordSource source = current_word_source();
        const std::string_view rest = source.piece.substr(source.offset);
        const auto words = rawWords(rest);
        if (words.empty())
            return 0;
        const std::string_view token = rest.substr(0, words[0].second);
        // The name runs up to the end of a piece whose line goes on, so it may have been cut there
        // and cannot be relied on to be whole.
        if (!source.pieceEndsLine && words.size() == 1 && words[0].first + words[0].second == rest.size())
            return refuseName(token, line, "stands on a line longer than the 1023 characters a line may have");
        if (token.find(';') != std::string_view::npos)
            return refuseName(token, line, "holds \";\", which ends a net");
        if (token.find('=') != std::string_view::npos)
            return refuseName(token, line, "holds \"=\", which reads as a blank");
        auto word = [&](std::size_t i) { return rest.substr(words[i].first, words[i].second); };
        // A commented net: the line before was skipped as a comment that reads as the start of a
        // net entry, and this line reads as one of its access points.
        std::string comment;
        if (words.size() >= 2 && isIdsWord(word(0)) && isTapWord(word(1)) && last_comment_line(comment) == line - 1) {
            const auto commented = rawWords(comment);
            const auto at = [&](std::size_t i) {
                return std::string_view(comment).substr(commented[i].first, commented[i].second);
            };
            // The "!" is part of the first word, so the size test demands at least one character
            // right after it; "! N1 A TAP1" is left alone.
            if (commented.size() >= 3 && at(0).size() > 1 && isIdsWord(at(1)) && isTapWord(at(2)))
                return refuseName(at(0), line - 1, "starts with \"!\", which opens a comment");
        }
        // Blanks in the name: the access point begins only after further words.
        if (words.size() >= 3 && !(isIdsWord(word(1)) && isTapWord(word(2))))
            for (std::size_t k = 2; k + 1 < words.size(); ++k)
                if (isIdsWord(word(k)) && isTapWord(word(k + 1))) {
                    // For "MY NET A TAP1" with A declared, the access point is found at k = 2, and
                    // the name runs to the end of word 1: "MY NET". When nothing further on looks
                    // like an access point, no guess is made.
                    std::string_view name = rest.substr(0, words[k - 1].first + words[k - 1].second);
                    return refuseName(name, line, "holds a blank, which ends a name");
                }
        return 0;
    }

    // Runs after the points are read, since the two stricter limits apply only to a net with a
    // point on a tester pin. The first point that breaks a rule is the one reported.
    int checkNetName(const AccessNet& net, int line)
    {
        constexpr std::size_t kLongestName = 255;
        const std::string shown = shownName(net.name);
        if (net.name.size() > kLongestName) {
            set_prepared_text(" net name \"%s\" has %zu characters, more than the %zu a result file carries",
                              shown.c_str(), net.name.size(), kLongestName);
            return report_error(line, 270);
        }
        for (const AccessPoint& p : net.points) {
            if (p.board_tap != 0)
                continue;
            if (net.name.size() > wendrak::kDpeLongestName) {
                set_prepared_text(" net name \"%s\" on tester pin %d has %zu characters, more than the %zu a "
                                  "parallel-pin result line carries",
                                  shown.c_str(), p.pin_number, net.name.size(), wendrak::kDpeLongestName);
                return report_error(line, 270);
            }
            // Measured on the encoded name, as the limit is on what is written to the list and not
            // on the name in this file.
            const std::size_t written = wendrak::encodeDpcName(net.name).size();
            if (written > wendrak::kDpcLongestEncodedName) {
                set_prepared_text(" net name \"%s\" on tester pin %d does not fit a DPC pin list (%zu characters as "
                                  "written there, at most %zu)",
                                  shown.c_str(), p.pin_number, written, wendrak::kDpcLongestEncodedName);
                return report_error(line, 270);
            }
        }
        return 0;
    }

    int accessTable()
    {
        // Has to come before the first net: accessPoint() takes its devices, offsets and register
        // lengths from these indexes.
        buildTableIndexes();
        bool any = false;
        for (;;) {
            if (const int rc = read_word(f_))
                return rc;
            // Checked wherever a net name is expected, so a net cannot be called END_TABLE in any
            // case. Inside a net the word has no such meaning.
            if (classify_keyword(current_word()) == Keyword::END_TABLE) {
                if (!any)
                    return err(152);
                return 0;
            }
            any = true;
            AccessNet net;
            net.name = current_word();
            // Kept because reading the points moves the current line on, and a name error should
            // show the line of the name.
            const int nameLine = current_line();
            if (const int rc = refuseNetNameAsWritten(nameLine))
                return rc;
            // Entered before the points are read, with the position the net will get. A second net
            // of the same name is still added to `nets`, but find_net() leads to the first.
            if (!m_.net_index.try_emplace(net.name, m_.nets.size()).second)
                warn(66); // the index keeps the first net of the name
            if (startsWithNoCase(net.name, "*VD6_"))
                warn(89);
            // The points gather in a reused list and move into the net at its exact size.
            points_.clear();
            // A net has at least one access point; the loop ends when accessPoint() has seen the
            // ";".
            for (bool complete = false; !complete;)
                if (const int rc = accessPoint(points_, complete))
                    return rc;
            net.points.reserve(points_.size());
            std::move(points_.begin(), points_.end(), std::back_inserter(net.points));
            if (const int rc = checkNetName(net, nameLine))
                return rc;
            m_.nets.push_back(std::move(net));
        }
    }

    // One access point of a net; `complete` when the ";" that ends the net followed it.
    int accessPoint(std::vector<AccessPoint>& points, bool& complete)
    {
        AccessPoint p;
        if (const int rc = read_word(f_))
            return rc;
        p.ids = current_word();
        // The word is a set of one-character ids: "AB" means the point serves both A and B, and
        // each must have been declared.
        for (const char id : p.ids)
            if (!declared_[static_cast<unsigned char>(id)])
                return err(205);
        if (const int rc = read_word(f_))
            return rc;
        // Gives 0 for the parallel pins, and that value selects the second branch below, where a
        // pin name and number take the place of device and cell.
        if (const int rc = tapWord(true, p.board_tap))
            return rc;
        Keyword k{};
        if (p.board_tap > 0) {
            if (const int rc = read_word(f_))
                return rc;
            p.component = current_word();
            const auto& devices = deviceIndex_[static_cast<std::size_t>(p.board_tap)];
            const auto found = devices.find(p.component);
            if (found == devices.end())
                return err(108);
            p.device_index = found->second;
            if (const int rc = read_word(f_))
                return rc;
            if (!word_to_int_strict(current_word(), p.cell_number) || p.cell_number < 0)
                return err(164);
            // Every configuration that offers one of the point's ids, each checked once; as in a
            // walk over the configurations in definition order, the first failing one reports.
            ++mark_;
            // Doubles as the bound of the search: a configuration at or after the failing one
            // cannot change the answer. Say A is offered by configurations 1 and 2, B by 0 and 1.
            // If 2 fails under A, `failing` is 2; if 0 then fails under B, it becomes 0 and its
            // code is reported.
            std::size_t failing = m_.configs.size();
            int failure = 0;
            for (const char id : p.ids) {
                for (const std::size_t i : configsById_[static_cast<unsigned char>(id)]) {
                    if (configMark_[i] == mark_ || i >= failing)
                        continue;
                    configMark_[i] = mark_;
                    // A negative offset means that the configuration does not name this TAP. It
                    // has to be sorted out first, since adding the device index to it would point
                    // at another device or outside the list.
                    const int at = tapOffset_[i][static_cast<std::size_t>(p.board_tap)];
                    int code = 0;
                    if (at < 0)
                        code = 106;
                    else if (p.cell_number >= registerLengths_[i][static_cast<std::size_t>(at + p.device_index)])
                        code = 164;
                    if (code) {
                        failing = i;
                        failure = code;
                    }
                }
            }
            if (failure)
                return err(failure);
            if (const int rc = read_keyword(f_, k))
                return rc;
            // These are whole-word keywords, so the type must be exactly one of the five letters,
            // in either case.
            if (k != Keyword::B && k != Keyword::I && k != Keyword::R && k != Keyword::W && k != Keyword::O)
                return err(165);
        } else {
            if (const int rc = read_word(f_))
                return rc;
            p.pin_name = current_word();
            if (m_.first_pin_name.empty())
                m_.first_pin_name = p.pin_name;
            if (const int rc = read_word(f_))
                return rc;
            if (!word_to_int_strict(current_word(), p.pin_number) || p.pin_number < 0)
                return err(164);
            // Kept in two places: the model starts afresh with each read, while the option is only
            // ever raised here.
            m_.highest_pin = std::max(m_.highest_pin, p.pin_number);
            g_options.highest_parallel_pin = std::max(g_options.highest_parallel_pin, p.pin_number);
            const ProbeGroups& groups = probe_groups();
            // The pin is checked against the probe groups only if they were read; without them
            // every number from 0 up is accepted.
            if (groups.read && !groups.contains_pin(p.pin_number))
                return err(263);
            if (const int rc = read_keyword(f_, k))
                return rc;
            if (k != Keyword::R && k != Keyword::W)
                return err(246);
        }
        // Works for both branches, because the keyword just accepted is a single letter. It has to
        // happen before the next read replaces the word.
        p.cell_type = upper(current_word().front());

        // ";" ends the net; a further word on the type's line is the extra word; anything else
        // begins the next access point.
        if (const int rc = read_word(f_))
            return rc;
        // In "A TAP1 U1 5 B X7" followed by a new line, X7 is the extra word. The line start is
        // what tells an extra word from the ids of the next point, so a second point has to begin
        // on a line of its own.
        if (current_word() != ";" && !word_starts_line()) {
            p.extra = current_word();
            if (const int rc = read_word(f_))
                return rc;
        }
        if (current_word() == ";")
            complete = true;
        else
            push_back_word();
        points.push_back(std::move(p));
        return 0;
    }
};

} // namespace

// Searches the list of the configuration's TAPs; null means that it does not name this one, which
// callers use as the test for presence.
const ConfigTap* TestConfig::tap(int boardTap) const
{
    for (const ConfigTap& t : taps)
        if (t.board_tap == boardTap)
            return &t;
    return nullptr;
}

ConfigTap* TestConfig::tap(int boardTap)
{
    // Shares the search with the const form. The cast is sound because this object is not const.
    return const_cast<ConfigTap*>(static_cast<const TestConfig*>(this)->tap(boardTap));
}

bool ProbeGroups::contains_pin(int pin) const
{
    for (const std::vector<int>& g : groups)
        if (std::find(g.begin(), g.end(), pin) != g.end())
            return true;
    return false;
}

SenthikModel& senthik_model()
{
    static SenthikModel model;
    return model;
}

void reset_senthik_model()
{
    // Frees the configurations and nets, so pointers obtained earlier from find_config(),
    // find_net() or configs_using_id() must not be used afterwards.
    senthik_model() = SenthikModel{};
}

ProbeGroups& probe_groups()
{
    static ProbeGroups groups;
    return groups;
}

// The main file, not the include file. It stays open after a successful read so that the caller
// can go on behind the definitions, and is null after a failure or a close.
std::FILE* senthik_file()
{
    return files().file;
}

const std::string& senthik_file_name()
{
    return files().name;
}

const std::string& senthik_definitions_file_name()
{
    return files().definitionsName;
}

void senthik_close_file()
{
    // Calling this with no file open does nothing, and clearing the pointer prevents a second
    // fclose on the same file.
    if (files().file) {
        std::fclose(files().file);
        files().file = nullptr;
    }
}

namespace {

// Reads header and definitions; the include file (when named) is opened, read and closed here.
int readSenthik(FileState& fs)
{
    // INCLUDE is recognised only as the first word of the main file. The file may then hold the
    // rest, while header and definitions come from the include file.
    std::FILE* main = fs.file;
    Keyword k{};
    int rc = read_keyword(main, k);
    std::FILE* definitions = main;
    int mainLine = 0;
    if (rc == 0 && k == Keyword::INCLUDE) {
        std::string name;
        rc = SenthikReader(main).includeName(name);
        // These two statuses come back from the word reader without a message naming the file, so
        // it is given here; other errors were reported where they arose.
        if (rc == kStatusReadError || rc == kStatusEndOfFile)
            report_general_error(rc, fs.name.c_str());
        if (rc != 0)
            return rc;
        // The main file continues after the INCLUDE line.
        mainLine = current_line();
        skip_rest_of_line();
        const std::string path = includePath(name, fs.name);
        // A FIFO would hold the open until a writer comes: refused as the main files are.
        if (qvp::inputRefusal(path) == "not a regular file") {
            print_error_line(" Error : %s: not a regular file\n", path.c_str());
            return report_general_error(kOpenError, path.c_str());
        }
        definitions = std::fopen(path.c_str(), "rb");
        if (!definitions)
            return report_general_error(kOpenError, path.c_str());
        fs.definitionsName = path;
        reset_keyword_reader();
    } else if (rc == 0) {
        // The word is no INCLUDE but the first of the header, so header() has to see it again.
        push_back_word();
    }
    print_info("\n Reading SENTHIK file : \"%s\"\n", fs.definitionsName.c_str());
    if (rc == 0) {
        try {
            SenthikReader reader(definitions);
            rc = reader.header();
            if (rc == 0)
                rc = reader.definitions();
        } catch (...) {
            // Only the include file is closed here, since it is local to this function. The main
            // file belongs to the file state and is closed by senthik_read_file().
            if (definitions != main)
                std::fclose(definitions);
            throw;
        }
    }
    if (definitions != main) {
        std::fclose(definitions);
        reset_keyword_reader();
        set_current_line(mainLine);
    }
    // By now the definitions' name is the include file's if there was one, so the message names
    // the file in which reading stopped.
    if (rc == kStatusReadError || rc == kStatusEndOfFile)
        report_general_error(rc, fs.definitionsName.c_str());
    return rc;
}

} // namespace

// Starts from scratch on every call: the previous file is closed and the model emptied before the
// new file is opened. Running out of memory becomes a status here; other exceptions pass through.
int senthik_read_file()
{
    FileState& fs = files();
    try {
        senthik_close_file();
        reset_senthik_model();
        fs.name = g_options.senthik_name;
        fs.definitionsName = fs.name;
        fs.file = std::fopen(fs.name.c_str(), "rb");
        if (!fs.file)
            return report_general_error(kOpenError, fs.name.c_str());
        reset_keyword_reader();
        const int rc = readSenthik(fs);
        // On success the file stays open on purpose, positioned for the part that follows the
        // definitions.
        if (rc != 0)
            senthik_close_file();
        return rc;
    } catch (const std::bad_alloc&) {
        senthik_close_file();
        return report_out_of_memory();
    }
}

// Every configuration that lacks the TAP gets it with all of its devices in BYPASS, and dr_length
// adds up their bypass lengths. If memory runs out halfway, the configurations already done keep
// the TAP, and a repeated call skips them.
int add_tap_to_all_configs(int boardTap)
{
    BoardTap* bt = board_tap(boardTap);
    if (!bt || !bt->defined)
        return report_general_error(kInternalError);
    try {
        for (const auto& c : senthik_model().configs) {
            if (c->tap(boardTap))
                continue; // already there: a TAP is never listed twice
            ConfigTap ct;
            ct.board_tap = boardTap;
            for (const ScanDevice& d : bt->devices) {
                DeviceSelection sel;
                sel.instruction = &d.slot(kSlotBypass);
                ct.devices.push_back(sel);
                ct.dr_length += d.slot(kSlotBypass).register_length;
            }
            c->taps.push_back(std::move(ct));
        }
    } catch (const std::bad_alloc&) {
        return report_out_of_memory();
    }
    // Marked only after all the configurations have the TAP, so a failure above leaves the mark as
    // it was.
    bt->used = true;
    return 0;
}

// Returns null for an unknown name. The configuration belongs to the model; the pointer lasts
// until the model is reset.
TestConfig* find_config(std::string_view name)
{
    SenthikModel& m = senthik_model();
    const auto it = m.config_index.find(std::string(name));
    return it == m.config_index.end() ? nullptr : m.configs[it->second].get();
}

// Only the first access_id_count slots stand for declared ids, so the two additional ones are not
// found here.
AccessSlot* find_access_slot(TestConfig& config, char id)
{
    for (int i = 0; i < config.access_id_count; ++i)
        if (config.slots[static_cast<std::size_t>(i)].id == id)
            return &config.slots[static_cast<std::size_t>(i)];
    return nullptr;
}

// Asks the model, so it also works after the reader object with its own flag table is gone.
bool is_declared_access_id(char id)
{
    return senthik_model().declared_ids.find(id) != std::string::npos;
}

// Nets are stored by value in a vector, so a pointer from here ends when nets are added or the
// model is reset.
AccessNet* find_net(std::string_view name)
{
    SenthikModel& m = senthik_model();
    const auto it = m.net_index.find(std::string(name));
    // A read that failed inside a net leaves its name indexed without the net.
    return it == m.net_index.end() || it->second >= m.nets.size() ? nullptr : &m.nets[it->second];
}

// The result follows the order in which the configurations were defined and is empty when none
// uses the id. The pointers are borrowed from the model.
std::vector<TestConfig*> configs_using_id(char id)
{
    std::vector<TestConfig*> out;
    for (const auto& c : senthik_model().configs)
        if (c->uses_id(id))
            out.push_back(c.get());
    return out;
}

} // namespace quorvel
