// The family data: family 11 read from the SVF data file it is given, the other families from the
// table below. The forms of both are in the README.
#include <cresvan/cresvan.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

// ---- the table of the JEDEC runner's families ----------------------------------------------

constexpr CresvanProcedure kEnd = {nullptr, nullptr, 0};
// Ends an option list as kEnd ends a procedure list: readers stop at the null name, so an array
// without it would be read past its end.
constexpr CresvanOption kNoOption = {nullptr, nullptr};

// Flag bits of a procedure: 4 always run, 2 offered and run unless the user excludes it, 1 offered
// and run only when the user includes it.
const CresvanProcedure kProgramEPV[] = {{"Erase", "e", 4}, {"Blank Check", "b", 1}, {"Program", "p", 4},
                                        {"Verify", "v", 2}, {"Secure", "s", 1}, kEnd};
// Verify is the whole action here and so carries 4, while in the Program lists it carries 2 and
// can be excluded.
const CresvanProcedure kVerify[] = {{"Verify", "v", 4}, kEnd};
// The blank check runs by default after an erase (2), but within kProgramEPV it has to be asked
// for (1).
const CresvanProcedure kEraseBlank[] = {{"Erase", "e", 4}, {"Blank Check", "b", 2}, kEnd};
const CresvanProcedure kBlankCheck[] = {{"Blank Check", "b", 4}, kEnd};
const CresvanProcedure kRead[] = {{"Read", "r", 4}, kEnd};
const CresvanProcedure kReadUes[] = {{"Read UES", "u", 4}, kEnd};
// With no choice by the user the procedures that run are e, p and v; u and s run only when
// included.
const CresvanProcedure kProgramIsp[] = {{"Erase", "e", 4},       {"Program", "p", 4}, {"Verify", "v", 2},
                                        {"Program UES", "u", 1}, {"Secure", "s", 1}, kEnd};
const CresvanProcedure kProgramXc[] = {{"Erase", "e", 4},  {"Blank Check", "b", 2}, {"Program", "p", 4},
                                       {"Verify", "v", 2}, {"Write Protect", "w", 1}, {"Read Protect", "s", 1}, kEnd};
const CresvanProcedure kConfigure[] = {{"Configure", "c", 4}, {"Verify", "v", 1}, kEnd};
const CresvanProcedure kConfigureOnly[] = {{"Configure", "c", 4}, kEnd};

// A test family of the programmer's pattern compiler ("rxm5"): the values joined are the
// programmer's action option ("-p" always, then the letters chosen).
const CresvanProcedure kProgramPattern[] = {
    {"Start", "-p", 4}, {"Erase", "e", 2}, {"Write", "w", 2}, {"Verify", "v", 2}, kEnd};
// Both records carry 4, so the joined action option is "-pu" and the user has nothing to choose.
const CresvanProcedure kReadPattern[] = {{"Start", "-p", 4}, {"Usercode", "u", 4}, kEnd};

const CresvanOption kMachOptions[] = {{"Standard", ",n"}, {"Fast", ",f"}, kNoOption};
const CresvanOption kFlashLogicOptions[] = {{"Standard", ",n"}, kNoOption};
const CresvanOption kIspLsiOptions[] = {{"Standard", ",n"}, {"Turbo", ",t"}, kNoOption};
const CresvanOption kXcOptions[] = {{"XC9500", ",x"}, {"XC9500XL", ",xl"}, {"XC9500XV", ",xv"}, kNoOption};
// A list holding just its terminator lets a family without options hand out a readable pointer, so
// callers need no null check for it.
const CresvanOption kNoOptions[] = {kNoOption};

// Ties an action name to its procedure list. An array of these ends with a null name, which is
// where the lookup in Cresvan_familyActionProcedures stops.
struct FamilyAction {
    const char* name;
    const CresvanProcedure* procedures;
};

// One row of the family table. The action names appear twice, in actions for listing and in
// procedures for lookup, and both must be spelled alike: a name listed only in actions would be
// offered and then answered with kUnknown.
struct Family {
    const char* id;
    const char* const* actions; // names, ended by a null pointer
    const FamilyAction* procedures;
    const CresvanOption* options;
};

const char* const kMachActions[] = {"Program", "Verify", "Erase", "Read", nullptr};
const FamilyAction kMachProcedures[] = {
    {"Program", kProgramEPV}, {"Verify", kVerify}, {"Erase", kEraseBlank}, {"Read", kRead}, {nullptr, nullptr}};
const char* const kFlashLogicActions[] = {"Program", "Verify", "Erase", nullptr};
const FamilyAction kFlashLogicProcedures[] = {
    {"Program", kProgramEPV}, {"Verify", kVerify}, {"Erase", kEraseBlank}, {nullptr, nullptr}};
const char* const kTtfActions[] = {"Configure", nullptr};
const FamilyAction kTtfProcedures[] = {{"Configure", kConfigureOnly}, {nullptr, nullptr}};
const char* const kIspLsiActions[] = {"Program", "Verify", "Erase", "Read UES", nullptr};
const FamilyAction kIspLsiProcedures[] = {
    {"Program", kProgramIsp}, {"Verify", kVerify}, {"Erase", kEraseBlank}, {"Read UES", kReadUes}, {nullptr, nullptr}};
const char* const kXcActions[] = {"Program", "Verify", "Erase", "Blank Check", "Read", nullptr};
const FamilyAction kXcProcedures[] = {{"Program", kProgramXc}, {"Verify", kVerify},   {"Erase", kEraseBlank},
                                      {"Blank Check", kBlankCheck}, {"Read", kRead}, {nullptr, nullptr}};
const char* const kSpartanActions[] = {"Configure", "Verify", nullptr};
const FamilyAction kSpartanProcedures[] = {{"Configure", kConfigure}, {"Verify", kVerify}, {nullptr, nullptr}};

const char* const kPatternActions[] = {"Program", "Read", nullptr};
const FamilyAction kPatternProcedures[] = {{"Program", kProgramPattern}, {"Read", kReadPattern}, {nullptr, nullptr}};

// Rows may share arrays, as "20" and "21" do, so a change to a shared list reaches each family
// that uses it.
const Family kFamilies[] = {
    {"5", kPatternActions, kPatternProcedures, kNoOptions},
    {"04", kMachActions, kMachProcedures, kMachOptions},
    {"10", kFlashLogicActions, kFlashLogicProcedures, kFlashLogicOptions},
    {"13", kTtfActions, kTtfProcedures, kNoOptions},
    {"20", kIspLsiActions, kIspLsiProcedures, kIspLsiOptions},
    {"21", kIspLsiActions, kIspLsiProcedures, kIspLsiOptions},
    {"30", kXcActions, kXcProcedures, kXcOptions},
    {"31", kSpartanActions, kSpartanProcedures, kNoOptions},
};

// Identifiers are compared as whole texts, not as numbers: "04" is found, "4" is not. A null or
// unlisted identifier gives null.
const Family* findFamily(const char* famId)
{
    if (!famId)
        return nullptr;
    for (const Family& f : kFamilies)
        if (std::strcmp(f.id, famId) == 0)
            return &f;
    return nullptr;
}

// ---- family 11: the SVF data file ----------------------------------------------------------

struct SvfProcedure {
    std::string action, name, value;
    int flags = 0;
};

// What one reading of an SVF file yields. Actions are unique and in order of first appearance;
// procedures stay in file order, each carrying the name of its action.
struct SvfFamilyData {
    std::vector<std::string> actions;
    std::vector<SvfProcedure> procedures;
};

// One word: a double-quoted text (which may be empty) or a run up to a blank or tab. False at the end
// of the line or for an unclosed quote.
bool word(const std::string& line, std::size_t& pos, std::string& text)
{
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
        ++pos;
    if (pos >= line.size())
        return false;
    if (line[pos] == '"') {
        const std::size_t close = line.find('"', pos + 1);
        if (close == std::string::npos)
            return false;
        text = line.substr(pos + 1, close - pos - 1);
        pos = close + 1;
        return true;
    }
    const std::size_t begin = pos;
    // Only a blank or tab ends an unquoted word, so a quote in its middle is an ordinary
    // character.
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t')
        ++pos;
    text = line.substr(begin, pos - begin);
    return true;
}

bool onlyBlanksFrom(const std::string& line, std::size_t pos)
{
    return line.find_first_not_of(" \t", pos) == std::string::npos;
}

// Base 0 lets the text choose its notation: "4" and "0x4" both give 4, and "010" gives 8. The
// whole text must be used up, and a value outside the range of int is refused rather than cut
// down.
bool parseFlags(const std::string& text, int& flags)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || value < INT_MIN || value > INT_MAX)
        return false;
    flags = static_cast<int>(value);
    return true;
}

// These values are returned unchanged by the entry points, so kDone has to stay 0 to keep the
// header's promise.
enum { kDone = 0, kMissingArgument = 1, kUnreadable = 2, kMalformed = 3, kUnknown = 4 };

// Reads the CRESVAN comment lines of an SVF file; every other line is left alone.
int readSvfFamilyData(const char* svfFile, SvfFamilyData& data)
{
    std::ifstream in(svfFile, std::ios::binary);
    if (!in)
        return kUnreadable;
    std::string line;
    while (std::getline(in, line)) {
        // Binary mode leaves the CR of a CR LF ending in place; left there, it would become part
        // of the last word and make a flag such as "4" unparsable.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::size_t pos = line.find_first_not_of(" \t");
        if (pos == std::string::npos)
            continue;
        if (line[pos] == '!')
            pos += 1;
        else if (line.compare(pos, 2, "//") == 0)
            pos += 2;
        else
            continue;
        std::string keyword;
        // Ordinary comments are passed over here. Once the keyword has matched, though, any error
        // in the line makes the whole file malformed.
        if (!word(line, pos, keyword) || keyword != "CRESVAN")
            continue;
        std::string kind;
        if (!word(line, pos, kind))
            return kMalformed;
        if (kind == "ACTION") {
            std::string name;
            // A name with a blank needs quotes: ACTION "Blank Check" is one word, while without
            // them Check is left over and the line is refused.
            if (!word(line, pos, name) || name.empty() || !onlyBlanksFrom(line, pos))
                return kMalformed;
            // A repeated ACTION line is accepted but adds nothing, so the caller sees each name
            // once.
            bool known = false;
            for (const std::string& a : data.actions)
                known = known || a == name;
            if (!known)
                data.actions.push_back(name);
        } else if (kind == "PROCEDURE") {
            SvfProcedure p;
            std::string flags;
            // The words are read in the order action, name, value, flags, as in PROCEDURE Program
            // Erase e 4. The value may be an empty quoted text, the name may not, since a record's
            // name has to be usable.
            if (!word(line, pos, p.action) || !word(line, pos, p.name) || !word(line, pos, p.value) ||
                !word(line, pos, flags) || !onlyBlanksFrom(line, pos) || p.name.empty() || !parseFlags(flags, p.flags))
                return kMalformed;
            data.procedures.push_back(p);
        } else {
            return kMalformed;
        }
    }
    return kDone;
}

// ---- answers kept until the library is unloaded --------------------------------------------

struct KeptActions {
    std::vector<std::string> names;
    std::vector<const char*> pointers;
};

// Holds two texts for each record, name then value, to which the record's pointers refer.
struct KeptProcedures {
    std::vector<std::string> texts;
    std::vector<CresvanProcedure> records;
};

// Guards both deques while an answer is added. Adding at the end of a deque leaves its existing
// elements in place, and finished answers are not altered, so callers can read them without the
// lock.
std::mutex g_keptLock;
std::deque<KeptActions> g_keptActions;
std::deque<KeptProcedures> g_keptProcedures;

const char** keepActions(const std::vector<std::string>& names)
{
    std::lock_guard<std::mutex> lock(g_keptLock);
    KeptActions& kept = g_keptActions.emplace_back();
    kept.names = names;
    // The loop variable must be a reference: c_str() of a copy would dangle after each turn.
    for (const std::string& n : kept.names)
        kept.pointers.push_back(n.c_str());
    kept.pointers.push_back(nullptr);
    return kept.pointers.data();
}

const CresvanProcedure* keepProcedures(const std::vector<SvfProcedure>& procedures, const std::string& action)
{
    std::lock_guard<std::mutex> lock(g_keptLock);
    KeptProcedures& kept = g_keptProcedures.emplace_back();
    // Both loops use the same filter and order, so the second matching procedure finds its name at
    // texts[2] and its value at texts[3]. Filling texts while taking pointers could move short
    // strings and leave earlier pointers dangling.
    for (const SvfProcedure& p : procedures)
        if (p.action == action) {
            kept.texts.push_back(p.name);
            kept.texts.push_back(p.value);
        }
    // The texts are complete before any pointer into them is taken.
    std::size_t text = 0;
    for (const SvfProcedure& p : procedures)
        if (p.action == action) {
            kept.records.push_back({kept.texts[text].c_str(), kept.texts[text + 1].c_str(), p.flags});
            text += 2;
        }
    kept.records.push_back(kEnd);
    return kept.records.data();
}

// Only ACTION lines make an action known; PROCEDURE lines naming an undeclared one do not.
bool hasAction(const SvfFamilyData& data, const char* action)
{
    for (const std::string& a : data.actions)
        if (a == action)
            return true;
    return false;
}

} // namespace

#define CRESVAN_EXPORT extern "C" __attribute__((visibility("default")))

// Reads the file anew on each call and keeps a separate answer, so arrays handed out earlier stay
// valid even if the file has changed. A file without ACTION lines gives 0 and an array holding
// only the null pointer.
CRESVAN_EXPORT int Cresvan_fam11Actions(const char* svfFile, const char*** actions)
{
    if (!svfFile || !actions)
        return kMissingArgument;
    SvfFamilyData data;
    if (const int result = readSvfFamilyData(svfFile, data); result != kDone)
        return result;
    *actions = keepActions(data.actions);
    return kDone;
}

CRESVAN_EXPORT int Cresvan_fam11ActionProcedures(const char* svfFile, const char* action,
                                                 const CresvanProcedure** procedures)
{
    if (!svfFile || !action || !procedures)
        return kMissingArgument;
    SvfFamilyData data;
    if (const int result = readSvfFamilyData(svfFile, data); result != kDone)
        return result;
    // This check tells an undeclared action (kUnknown) from a declared one without procedures,
    // which gives 0 and a list with only its terminator.
    if (!hasAction(data, action))
        return kUnknown;
    *procedures = keepProcedures(data.procedures, action);
    return kDone;
}

// Hands out a pointer straight into the constant table, so unlike the family 11 calls it needs
// neither the lock nor a kept copy.
CRESVAN_EXPORT int Cresvan_familyProgramOptions(const char* famId, const CresvanOption** options)
{
    if (!famId || !options)
        return kMissingArgument;
    const Family* family = findFamily(famId);
    if (!family)
        return kUnknown;
    *options = family->options;
    return kDone;
}

CRESVAN_EXPORT int Cresvan_familyActions(const char* famId, const char*** actions)
{
    if (!famId || !actions)
        return kMissingArgument;
    const Family* family = findFamily(famId);
    if (!family)
        return kUnknown;
    // The table's arrays are read-only; callers only read them.
    *actions = const_cast<const char**>(family->actions);
    return kDone;
}

CRESVAN_EXPORT int Cresvan_familyActionProcedures(const char* famId, const char* action,
                                                  const CresvanProcedure** procedures)
{
    if (!famId || !action || !procedures)
        return kMissingArgument;
    const Family* family = findFamily(famId);
    if (!family)
        return kUnknown;
    // The name must match exactly, letter case included. An unknown action gives the same result
    // as an unknown family, and *procedures is then left untouched.
    for (const FamilyAction* a = family->procedures; a->name; ++a)
        if (std::strcmp(a->name, action) == 0) {
            *procedures = a->procedures;
            return kDone;
        }
    return kUnknown;
}
