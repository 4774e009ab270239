// The grammar actions' bridge into the SenthikData model, the keyword table of the lexer and the
// error handling that ends a parse at its first recognition error.
#include "senthikinternal.h"

#include <QCoreApplication>
#include <QFile>

#include <cctype>
#include <cstring>

#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

// Turns token texts into SenthikData records through C-linkage functions that the grammar actions
// call. Lists, net groups and configurations begin as entries in the parse state's pending map and
// leave it when a record or the model takes them over, so a parse that stops midway can free the
// rest. Functions that touch the model reach it through this global, which senthikBeginStartRule
// must set first. A stop reason in the parse state ends the work early, while failures also raise
// the recognizer's error flag. senthikInstallErrorHandling links parser, recognizer and parse
// state and has to run before the start rule.
SenthikData* senthikCurrentModel = nullptr;

namespace {

// Every literal that a word can be (the symbols "=", ";", the double quote and "!!" are never
// words and have rules of their own).
const std::unordered_map<std::string_view, ANTLR3_UINT32>& keywordTable()
{
    // The lookup is exact, so just the listed spellings are keywords: "Config" gives 13, while
    // "Include" is absent and stays an ordinary string. Each number is returned to the lexer in
    // place of the string token type, so it has to agree with the token numbers of the generated
    // grammar. The views point at string literals, which live as long as the program.
    static const std::unordered_map<std::string_view, ANTLR3_UINT32> table = {
        {"include", 9}, {"INCLUDE", 10}, {"config", 11}, {"CONFIG", 12}, {"Config", 13},
        {"end_config", 14}, {"END_CONFIG", 15}, {"End_Config", 16}, {"End_config", 17},
        {"access_description", 18}, {"ACCESS_DESCRIPTION", 19}, {"end_description", 20},
        {"END_DESCRIPTION", 21}, {"access_table", 22}, {"ACCESS_TABLE", 23}, {"end_table", 24},
        {"END_TABLE", 25}, {"address_map", 26}, {"ADDRESS_MAP", 27}, {"bit", 28}, {"BIT", 29},
        {"end_map", 30}, {"END_MAP", 31}, {"image_data_map", 32}, {"IMAGE_DATA_MAP", 33},
        {"merged_nets_def", 35}, {"MERGED_NETS_DEF", 36}, {"end_def", 37}, {"END_DEF", 38},
        {"control_map", 39}, {"CONTROL_MAP", 40}, {"status_map", 41}, {"STATUS_MAP", 42},
        {"data", 43}, {"DATA", 44}, {"end_data", 45}, {"END_DATA", 46}, {"syntax_version", 47},
        {"SYNTAX_VERSION", 48}, {"design", 49}, {"DESIGN", 50}, {"revision", 51},
        {"REVISION", 52}, {"test", 53}, {"TEST", 54}, {"fatal_test", 55}, {"FATAL_TEST", 56},
        {"freq", 57}, {"FREQ", 58}, {"serial_channel", 60}, {"SERIAL_CHANNEL", 61},
        {"end_channel", 62}, {"END_CHANNEL", 63}, {"use", 64}, {"USE", 65}, {"CTRL", 66},
        {"ctrl", 67}, {"OPERATION", 70}, {"operation", 71}, {"class", 72}, {"CLASS", 73},
        {"range", 74}, {"RANGE", 75}, {"+", 76}, {"description", 77}, {"DESCRIPTION", 78},
        {"operation_description", 79}, {"OPERATION_DESCRIPTION", 80}, {"end_operation", 81},
        {"END_OPERATION", 82}, {"use_config", 83}, {"USE_CONFIG", 84}, {"repeat", 85},
        {"REPEAT", 86}, {"break", 87}, {"BREAK", 88}, {"error", 89}, {"ERROR", 90},
        {"noerror", 91}, {"NOERROR", 92}, {"end_repeat", 93}, {"END_REPEAT", 94}, {"loop", 95},
        {"LOOP", 96}, {"stop", 97}, {"STOP", 98}, {"timeout", 99}, {"TIMEOUT", 100},
        {"end_loop", 101}, {"END_LOOP", 102}, {"wait", 103}, {"WAIT", 104}, {"wait_ryby", 105},
        {"WAIT_RYBY", 106}, {"hold_time", 107}, {"HOLD_TIME", 108}, {"hold", 109},
        {"HOLD", 110}, {"set", 111}, {"SET", 112}, {"vppe", 113}, {"VPPE", 114}, {"usr0", 115},
        {"USR0", 116}, {"usr1", 117}, {"USR1", 118}, {"end_status_words", 119},
        {"END_STATUS_WORDS", 120}, {"write", 121}, {"WRITE", 122}, {"end_write", 123},
        {"END_WRITE", 124}, {"sw_seq", 125}, {"SW_SEQ", 126}, {"end_vppe", 127},
        {"END_VPPE", 128}, {"end_usr0", 129}, {"END_USR0", 130}, {"end_usr1", 131},
        {"END_USR1", 132}, {"status_words", 133}, {"STATUS_WORDS", 134}, {"ryby", 135},
        {"RYBY", 136}, {"Ryby", 137}, {"RyBy", 138}, {"end_ryby", 139}, {"END_RYBY", 140},
    };
    return table;
}

// Counted as 9 + 1 + 11 bytes. senthikKeywordType treats longer words as strings without a search,
// so this must grow if a longer keyword is added to the table.
constexpr size_t kLongestKeyword = 21; // "operation_description"

// The bytes that begin a keyword: most words of a file (numbers, vector names) begin otherwise
// and need no table search.
struct KeywordStarts {
    // Indexed by byte value and filled from the table itself, so a new keyword needs no change
    // here. The word "12" is settled at once, because no keyword begins with "1".
    bool byte[256] = {};
    KeywordStarts()
    {
        // The cast to unsigned char keeps the index within 0 to 255 where plain char is signed.
        for (const auto& entry : keywordTable())
            byte[static_cast<unsigned char>(entry.first.front())] = true;
    }
};

std::string toString(SenthikText text)
{
    // A null pointer must not reach the std::string constructor, so a missing text becomes an
    // empty string. Callers that need to tell the two apart use CText.
    return text.p ? std::string(text.p, text.n) : std::string();
}

// A text argument for the model's checks: null when no text was read.
struct CText {
    // The text is copied because a SenthikText has a length but no terminating zero, while the
    // checks take a C string. The pointer from get() is valid as long as this object lives.
    explicit CText(SenthikText text) : present(text.p != nullptr), value(toString(text)) {}
    const char* get() const { return present ? value.c_str() : nullptr; }
    bool present;
    std::string value;
};

using Joined = SenthikJoinedText;

// The cast is unchecked: T must be the type the list was created with in senthikNewList. Where the
// handle may be of another kind, callers first compare the kind stored in pending.
template <typename T>
SenthikList<T>* listOf(void* handle)
{
    return static_cast<SenthikList<T>*>(handle);
}

// The pending map holds untyped pointers, so the kind alone selects the type for delete. Deleting
// a list also releases its items. A new kind needs a case here as well as in senthikNewList,
// otherwise its objects are left undeleted.
void releasePending(void* object, int kind)
{
    switch (kind) {
    case SENTHIK_LIST_CHANNELS: delete listOf<SenthikSerialChannel>(object); break;
    case SENTHIK_LIST_DEVICES: delete listOf<SenthikChannelDevice>(object); break;
    case SENTHIK_LIST_USES: delete listOf<SenthikUse>(object); break;
    case SENTHIK_LIST_ACCESS_LINES: delete listOf<SenthikAccessLine>(object); break;
    case SENTHIK_LIST_GROUPS: delete listOf<SenthikNetGroup>(object); break;
    case SENTHIK_LIST_RANGES: delete listOf<SenthikRange>(object); break;
    case SENTHIK_LIST_DATA_LINES: delete listOf<SenthikDataLine>(object); break;
    case SENTHIK_ITEM_GROUP: delete static_cast<SenthikNetGroup*>(object); break;
    case SENTHIK_ITEM_CONFIG: delete static_cast<SenthikConfig*>(object); break;
    default: break;
    }
}

// Takes a pending object over: it now belongs to a record or to the model.
int adopt(SenthikParseState* st, void* object)
{
    // Once the entry is erased, the parse state no longer frees the object, so the caller has to
    // store or delete it. An object that is not pending, null included, gives 0, and callers
    // compare the result with the kind they expect.
    auto it = st->pending.find(object);
    if (it == st->pending.end())
        return 0;
    const int kind = it->second;
    st->pending.erase(it);
    return kind;
}

pANTLR3_BASE_RECOGNIZER recognizerOf(SenthikParseState* st);

// Ends the parse after a failure inside an action (out of memory): the recognizer's error flag
// unwinds every rule, and parse reports "Fatal parser error, parsing aborted".
void fatal(SenthikParseState* st)
{
    // An earlier stop reason is kept, so a failure while reporting an unknown keyword does not
    // turn that stop into a fatal one.
    if (st->stop == SenthikParseState::Running)
        st->stop = SenthikParseState::Fatal;
    // The recognizer is known once senthikInstallErrorHandling has stored it; without one, the
    // stop reason alone marks the failure.
    if (pANTLR3_BASE_RECOGNIZER rec = recognizerOf(st))
        rec->state->error = ANTLR3_TRUE;
}

// Runs an action body; no C++ exception may cross the generated C code.
template <typename R, typename F>
R guarded(SenthikParseState* st, R fallback, F&& body)
{
    try {
        return body();
    } catch (...) {
        // The fallback is what the grammar sees after an exception, so it has to be the function's
        // own failure value: null for constructors, 0 for checks, but 1 for senthikFollowInclude,
        // where 0 means carry on.
        fatal(st);
        return fallback;
    }
}

template <typename F>
void guardedVoid(SenthikParseState* st, F&& body)
{
    try {
        body();
    } catch (...) {
        fatal(st);
    }
}

// The number after "TAP" of a serial-channel identifier; -1 when it does not begin with "TAP".
int32_t channelNumber(SenthikText id)
{
    // The prefix is compared with its case, so "tap1" gives -1. For "TAP12" the two bytes "12" go
    // on to senthikDecimal.
    if (!id.p || id.n < 3 || std::string_view(id.p, 3) != "TAP")
        return -1;
    return senthikDecimal(id.p + 3, id.n - 3);
}

// A SenthikText only points into the input or into a joined text, so a record that outlives the
// parse needs its own copy.
char* copyText(SenthikText text)
{
    return senthikCopyText(text.p, text.n);
}

} // namespace

// Frees what an unfinished parse left behind. The map is walked in no useful order, so a pending
// object must never be owned by another pending object, or it would be deleted twice. That is why
// a group leaves the map when it joins a list, and a configuration's channels leave it before the
// configuration enters.
SenthikParseState::~SenthikParseState()
{
    for (const auto& [object, kind] : pending)
        releasePending(object, kind);
}

namespace {

pANTLR3_BASE_RECOGNIZER recognizerOf(SenthikParseState* st)
{
    return st->recognizer;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Lexer and token texts

extern "C" ANTLR3_UINT32 senthikKeywordType(ANTLR3_MARKER start, ANTLR3_MARKER end, ANTLR3_UINT32 stringType)
{
    // For 8-bit input streams the run time's character indexes are addresses in the input.
    static const KeywordStarts starts;
    // The length test comes before the byte is read, so an empty range is never dereferenced. Here
    // end is one past the last byte, unlike the stop of a token in senthikTokenText.
    if (end <= start || static_cast<size_t>(end - start) > kLongestKeyword ||
        !starts.byte[*reinterpret_cast<const unsigned char*>(start)])
        return stringType;
    const std::string_view word(reinterpret_cast<const char*>(start), static_cast<size_t>(end - start));
    const auto& table = keywordTable();
    const auto it = table.find(word);
    // A word that merely begins like a keyword is still a string: "+" alone gives 76, but "+5"
    // passes the first-byte test and is not found.
    return it == table.end() ? stringType : it->second;
}

extern "C" SenthikText senthikTokenText(pANTLR3_COMMON_TOKEN token)
{
    SenthikText text = {nullptr, 0};
    // The end-of-file token and a token whose stop lies before its start have no text. They give a
    // null pointer, which the other functions read as missing.
    if (!token || token->type == ANTLR3_TOKEN_EOF || token->stop < token->start)
        return text;
    text.p = reinterpret_cast<const char*>(token->start);
    // stop is the address of the last byte, not one past it: a token from address 100 to 102 has
    // 102 - 100 + 1 = 3 bytes.
    text.n = static_cast<ANTLR3_UINT32>(token->stop - token->start + 1);
    return text;
}

extern "C" int senthikWordIs(pANTLR3_COMMON_TOKEN token, const char* word)
{
    const SenthikText text = senthikTokenText(token);
    const size_t length = std::strlen(word);
    if (!text.p || text.n != length)
        return 0;
    // Only the token's side is raised to upper case, so word must be passed in upper case: "Tap"
    // matches "TAP", but a lower-case word argument would match nothing.
    for (size_t i = 0; i < length; ++i)
        if (std::toupper(static_cast<unsigned char>(text.p[i])) != static_cast<unsigned char>(word[i]))
            return 0;
    return 1;
}

extern "C" void* senthikJoinNew(SenthikParseState* st)
{
    return guarded<void*>(st, nullptr, [&]() -> void* {
        // The parse state owns the joined text, so the grammar never frees it. The handle is the
        // element's address, so texts must be a container that does not move its elements as it
        // grows.
        st->texts.emplace_back();
        return &st->texts.back();
    });
}

extern "C" void senthikJoinWord(SenthikParseState* st, void* text, SenthikText word)
{
    guardedVoid(st, [&] {
        Joined* joined = static_cast<Joined*>(text);
        if (!joined || !word.p)
            return;
        // The separator goes before a word rather than after it, so the result has no trailing
        // space: "a" and "b" give "a b".
        if (joined->hasWord)
            joined->text += ' ';
        joined->text.append(word.p, word.n);
        joined->hasWord = true;
    });
}

extern "C" void senthikDescriptionLineEnd(SenthikParseState* st, void* text)
{
    guardedVoid(st, [&] {
        Joined* joined = static_cast<Joined*>(text);
        if (!joined || !joined->hasWord)
            return; // line ends before the first word are dropped
        // The line end is stored at once, so one after the last word stays in the text and two in
        // a row leave an empty line.
        joined->text += '\n';
        joined->afterLineEnd = true;
    });
}

extern "C" void senthikDescriptionWord(SenthikParseState* st, void* text, SenthikText word)
{
    guardedVoid(st, [&] {
        Joined* joined = static_cast<Joined*>(text);
        if (!joined || !word.p)
            return;
        // The first word of a new line gets no leading space. The words one and two, a line end
        // and the word three give "one two", a newline and "three".
        if (joined->hasWord && !joined->afterLineEnd)
            joined->text += ' ';
        joined->text.append(word.p, word.n);
        joined->hasWord = true;
        joined->afterLineEnd = false;
    });
}

extern "C" SenthikText senthikJoinText(SenthikParseState*, void* text)
{
    // Without a word the result stays null, which marks the text as missing instead of empty.
    // Otherwise it points into the joined string, so it must be used or copied before more is
    // appended to that string.
    SenthikText result = {nullptr, 0};
    const Joined* joined = static_cast<const Joined*>(text);
    if (joined && joined->hasWord) {
        result.p = joined->text.data();
        result.n = static_cast<ANTLR3_UINT32>(joined->text.size());
    }
    return result;
}

extern "C" int senthikNumber(SenthikText text)
{
    // A missing number reads as 0, so the caller cannot tell it from a 0 the number routine
    // returns.
    return text.p ? senthikDecimal(text.p, text.n) : 0;
}

extern "C" unsigned senthikOptionCode(SenthikText text)
{
    char buffer[8];
    // The buffer needs one byte for the terminating zero, so texts of up to 7 bytes are looked up.
    // Longer or missing ones give 0.
    if (!text.p || text.n >= sizeof(buffer))
        return 0;
    std::memcpy(buffer, text.p, text.n);
    buffer[text.n] = '\0';
    return senthikVectorOptionCode(buffer);
}

// ---------------------------------------------------------------------------------------------
// Start rules

extern "C" void senthikBeginStartRule(SenthikParseState* st, SenthikData* model)
{
    // An included file is parsed with a parse state of its own but into the same model, so this
    // assignment runs again for it; senthikFollowInclude sets the global back afterwards.
    senthikCurrentModel = model;
    st->model = model;
}

extern "C" int senthikEnded(SenthikParseState* st)
{
    // True after the grammar has called senthikEnd and also after a stop reason was set, so the
    // start rule can use one test for both.
    return st->ended || st->stop != SenthikParseState::Running;
}

extern "C" void senthikEnd(SenthikParseState* st)
{
    st->ended = true;
}

extern "C" int senthikFollowInclude(SenthikParseState* st, SenthikText name, int type)
{
    // A result of 0 lets the including file carry on and 1 stops it. The fallback is therefore 1:
    // after an exception the parse must not continue.
    return guarded<int>(st, 1, [&]() -> int {
        SenthikData* model = senthikCurrentModel;
        if (!name.p)
            return 0;
        const QByteArray including = QFile::encodeName(model->fileName);
        auto* include = new SenthikIncludeFile(including.isEmpty() ? nullptr : including.constData(),
                                               toString(name).c_str());
        // The record is added before the flag is tested, so the model lists an include even when
        // it is not followed or its path was not resolved.
        model->includeFiles->append(include);
        if (!(model->flags & SenthikFlagFollowIncludes) || !include->resolvedPath)
            return 0;
        const int fd = open(include->resolvedPath, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return 0; // a missing include is recorded and skipped
        struct stat info;
        const bool known = fstat(fd, &info) == 0;
        close(fd);
        // Files are compared by device and inode, not by name, so a loop is found even when the
        // same file is reached through a link or another spelling of its path. If fstat fails
        // there is nothing to compare and the test is skipped.
        if (known && senthikIncludeChainContains(info.st_dev, info.st_ino)) {
            model->syntaxErrors.append(
                QCoreApplication::translate("SenthikData", "Recursive include of file '%1', parsing aborted",
                                            "%1 = strFileName")
                    .arg(QFile::decodeName(include->resolvedPath)));
            st->stop = SenthikParseState::IncludeStopped;
            return 1;
        }
        // The included file is read into the same model; this file's flags and name return.
        const uint32_t flags = model->flags;
        // Saved because the nested parse works on the same model object and may change its name
        // and flags, which the rest of this file still needs. A later relative include, for
        // instance, is looked up with this file's name.
        const QString fileName = model->fileName;
        const QByteArray path(include->resolvedPath);
        const int result = model->parse(path.constData(), static_cast<SenthikParseType>(type), true, true);
        senthikCurrentModel = model;
        model->flags = flags;
        model->fileName = fileName;
        // A failure inside the included file ends this one too, and the stop passes up through
        // each including level in the same way.
        if (result != 0) {
            st->stop = SenthikParseState::IncludeStopped;
            return 1;
        }
        return 0;
    });
}

extern "C" void senthikUnknownRootKeyword(SenthikParseState* st, SenthikText keyword)
{
    guardedVoid(st, [&] {
        // Set before the report, so the parse stops for this reason even if building the message
        // throws.
        st->stop = SenthikParseState::UnknownRootKeyword;
        senthikCurrentModel->reportUnknownRootKeyword(toString(keyword).c_str());
    });
}

extern "C" void senthikReportUnsupported(SenthikParseState* st, const char* keyword)
{
    // Unlike an unknown root keyword, this sets no stop reason: the report alone does not end the
    // parse.
    guardedVoid(st, [&] { senthikCurrentModel->reportUnsupportedKeyword(keyword); });
}

// ---------------------------------------------------------------------------------------------
// Lists

extern "C" void* senthikNewList(SenthikParseState* st, int kind)
{
    return guarded<void*>(st, nullptr, [&]() -> void* {
        void* list = nullptr;
        switch (kind) {
        case SENTHIK_LIST_CHANNELS: list = new SenthikList<SenthikSerialChannel>; break;
        case SENTHIK_LIST_DEVICES: list = new SenthikList<SenthikChannelDevice>; break;
        case SENTHIK_LIST_USES: list = new SenthikList<SenthikUse>; break;
        case SENTHIK_LIST_ACCESS_LINES: list = new SenthikList<SenthikAccessLine>; break;
        case SENTHIK_LIST_GROUPS: list = new SenthikList<SenthikNetGroup>; break;
        case SENTHIK_LIST_RANGES: list = new SenthikList<SenthikRange>; break;
        case SENTHIK_LIST_DATA_LINES: list = new SenthikList<SenthikDataLine>; break;
        default: return nullptr;
        }
        try {
            // The list is not yet known to the parse state if this insertion throws, so it is
            // released here. The exception then goes on to guarded, which marks the parse as
            // fatal.
            st->pending.emplace(list, kind);
        } catch (...) {
            releasePending(list, kind);
            throw;
        }
        return list;
    });
}

extern "C" void senthikAppend(SenthikParseState* st, void* list, void* item)
{
    guardedVoid(st, [&] {
        if (!list || !item)
            return;
        // The list's type is found through its pending entry, so items can be added only until a
        // record or the model takes the list over. Uses and ranges are not handled here:
        // senthikAppendUse and senthikAddRanges fill those lists.
        const auto it = st->pending.find(list);
        if (it == st->pending.end())
            return;
        switch (it->second) {
        case SENTHIK_LIST_CHANNELS:
            listOf<SenthikSerialChannel>(list)->append(static_cast<SenthikSerialChannel*>(item));
            break;
        case SENTHIK_LIST_DEVICES:
            listOf<SenthikChannelDevice>(list)->append(static_cast<SenthikChannelDevice*>(item));
            break;
        case SENTHIK_LIST_ACCESS_LINES:
            listOf<SenthikAccessLine>(list)->append(static_cast<SenthikAccessLine*>(item));
            break;
        case SENTHIK_LIST_GROUPS:
            listOf<SenthikNetGroup>(list)->append(static_cast<SenthikNetGroup*>(item));
            // The group leaves the map only after the append succeeded. If the append throws, the
            // group is still pending and is freed with the parse state; if it stayed pending after
            // success, it would be freed twice.
            st->pending.erase(item);
            break;
        case SENTHIK_LIST_DATA_LINES:
            listOf<SenthikDataLine>(list)->append(static_cast<SenthikDataLine*>(item));
            break;
        default:
            break;
        }
    });
}

extern "C" void senthikMoveLines(SenthikParseState* st, void* to, void* from)
{
    guardedVoid(st, [&] {
        if (!to || !from || adopt(st, from) != SENTHIK_LIST_ACCESS_LINES)
            return;
        // The nodes are relinked without allocating, so to gets the lines in their order after its
        // own. from is then empty, and deleting it frees just the list object.
        listOf<SenthikAccessLine>(to)->takeAll(*listOf<SenthikAccessLine>(from));
        delete listOf<SenthikAccessLine>(from);
    });
}

// ---------------------------------------------------------------------------------------------
// Header, configurations, access description and access table

extern "C" void* senthikNewHeader(SenthikParseState* st, SenthikText syntaxVersion, SenthikText design,
                                  SenthikText revision, SenthikText test, int fatalTest)
{
    return guarded<void*>(st, nullptr, [&]() -> void* {
        auto* header = new SenthikHeader;
        header->syntaxVersion = copyText(syntaxVersion);
        header->design = copyText(design);
        header->revision = copyText(revision);
        header->test = copyText(test);
        header->fatalTest = fatalTest != 0;
        return header;
    });
}

extern "C" void senthikSetHeader(SenthikParseState*, void* header)
{
    if (!header)
        return;
    // A second header replaces the first, so the model holds one at most.
    delete senthikCurrentModel->header;
    senthikCurrentModel->header = static_cast<SenthikHeader*>(header);
}

extern "C" void* senthikNewChannelDevice(SenthikParseState* st, SenthikText part, SenthikText instruction,
                                         SenthikText code)
{
    return guarded<void*>(st, nullptr, [&]() -> void* {
        auto* device = new SenthikChannelDevice;
        device->partName = copyText(part);
        device->instruction = copyText(instruction);
        device->instructionCode = copyText(code);
        // The copy in the record is normalized, so the bytes of the input stay as they were read.
        senthikNormalize(device->instructionCode);
        return device;
    });
}

extern "C" void* senthikNewSerialChannel(SenthikParseState* st, SenthikText id, void* devices)
{
    return guarded<void*>(st, nullptr, [&]() -> void* {
        auto* channel = new SenthikSerialChannel;
        channel->channelNumber = channelNumber(id);
        // With a handle that is no pending device list, the channel keeps the default value of its
        // devices field.
        if (adopt(st, devices) == SENTHIK_LIST_DEVICES)
            channel->devices = listOf<SenthikChannelDevice>(devices);
        return channel;
    });
}

extern "C" void* senthikNewConfig(SenthikParseState* st, SenthikText name, int frequency, void* channels)
{
    return guarded<void*>(st, nullptr, [&]() -> void* {
        auto* config = new SenthikConfig;
        // The channel list leaves the pending map before the configuration enters it, so the two
        // are never registered at once for release.
        if (adopt(st, channels) == SENTHIK_LIST_CHANNELS)
            config->serialChannels = listOf<SenthikSerialChannel>(channels);
        try {
            config->name = copyText(name);
            config->frequency = static_cast<uint32_t>(frequency);
            // Pending until senthikAddConfig: the block's end keyword is read in between.
            st->pending.emplace(config, SENTHIK_ITEM_CONFIG);
        } catch (...) {
            delete config;
            throw;
        }
        return config;
    });
}

extern "C" int senthikAddConfig(SenthikParseState* st, void* config)
{
    auto* record = static_cast<SenthikConfig*>(config);
    return guarded<int>(st, 0, [&]() -> int {
        // Taken out of the pending map before the check, because both outcomes settle ownership: a
        // rejected configuration is deleted here, an accepted one goes to the model. Left in the
        // map, it would be deleted a second time.
        if (record)
            adopt(st, record);
        if (!senthikCurrentModel->checkConfigRedefinition(record)) {
            delete record;
            return 0;
        }
        senthikCurrentModel->configs->append(record);
        return 1;
    });
}

extern "C" void* senthikNewUse(SenthikParseState* st, SenthikText id)
{
    return guarded<void*>(st, nullptr, [&]() -> void* {
        const CText text(id);
        // The model's check runs even for a missing text, which it gets as null. A null result
        // then means that no use was created.
        if (!senthikCurrentModel->checkAccessId(text.get()) || !text.present)
            return nullptr;
        auto* use = new SenthikUse;
        use->accessId = text.value[0];
        return use;
    });
}

extern "C" int senthikAppendUse(SenthikParseState* st, void* uses, void* use)
{
    auto* record = static_cast<SenthikUse*>(use);
    return guarded<int>(st, 0, [&]() -> int {
        auto* list = listOf<SenthikUse>(uses);
        // Checked before the append, so the new use is compared with the earlier ones and not with
        // itself. A null record that passes the check gives 1 and adds nothing.
        if (!senthikCurrentModel->checkUseNotDefined(record, list)) {
            delete record;
            return 0;
        }
        if (record)
            list->append(record);
        return 1;
    });
}

extern "C" void* senthikNewNamedList(SenthikParseState* st, SenthikText name, void* list)
{
    return guarded<void*>(st, nullptr, [&]() -> void* {
        const auto it = st->pending.find(list);
        if (it == st->pending.end())
            return nullptr;
        const int kind = it->second;
        void* named = nullptr;
        switch (kind) {
        case SENTHIK_LIST_USES: {
            auto* block = new SenthikNamedList<SenthikUse>;
            block->name = copyText(name);
            block->items = listOf<SenthikUse>(list);
            named = block;
            break;
        }
        case SENTHIK_LIST_ACCESS_LINES: {
            auto* net = new SenthikNamedList<SenthikAccessLine>;
            net->name = copyText(name);
            net->items = listOf<SenthikAccessLine>(list);
            named = net;
            break;
        }
        case SENTHIK_LIST_DATA_LINES: {
            auto* block = new SenthikNamedList<SenthikDataLine>;
            block->name = copyText(name);
            block->items = listOf<SenthikDataLine>(list);
            named = block;
            break;
        }
        default:
            return nullptr;
        }
        // The list stays pending until the named block is complete. If copying the name throws,
        // the items field is not yet set and the list is still freed once, by the parse state.
        st->pending.erase(list);
        return named;
    });
}

extern "C" int senthikAddAccessDescription(SenthikParseState* st, void* block)
{
    auto* record = static_cast<SenthikNamedList<SenthikUse>*>(block);
    return guarded<int>(st, 0, [&]() -> int {
        SenthikData* model = senthikCurrentModel;
        const char* name = record ? record->name : nullptr;
        // The tests run from left to right and stop at the first failure, so a block naming an
        // unknown configuration is not also tested for a second description. The rejected block is
        // deleted here, and 0 tells the grammar.
        if (!record || !model->checkConfigExists(name) || !model->checkConfigNotDescribed(name)) {
            delete record;
            return 0;
        }
        model->accessDescriptions->append(record);
        return 1;
    });
}

extern "C" void* senthikNewAccessLine(SenthikParseState* st, int kind, SenthikText ids, SenthikText tap,
                                      SenthikText part, int cell, SenthikText type, SenthikText pin)
{
    return guarded<void*>(st, nullptr, [&]() -> void* {
        SenthikData* model = senthikCurrentModel;
        const CText typeText(type);
        // The checks come before the record is allocated, so a failed one can return null with
        // nothing to release. Their order matters: the type is checked before its code is taken,
        // and the channel before the part that is looked up on it.
        if (!model->checkAccessType(typeText.get()))
            return nullptr;
        const uint32_t accessType = senthikAccessTypeCode(typeText.get());
        const CText idText(ids);
        if (!model->checkAccessIdKnown(idText.get()))
            return nullptr;
        // An identifier without the "TAP" prefix gives -1, which becomes 4294967295 as an unsigned
        // number. The channel check receives that value and decides on it.
        const uint32_t channel = static_cast<uint32_t>(channelNumber(tap));
        if (!model->checkSerialChannel(channel))
            return nullptr;
        const CText partText(part);
        if (!model->checkChannelPart(channel, partText.get()))
            return nullptr;
        auto* line = new SenthikAccessLine;
        line->kind = static_cast<uint32_t>(kind);
        line->accessIds = copyText(ids);
        line->channel = channel;
        line->partName = copyText(part);
        line->cellNumber = static_cast<uint32_t>(cell);
        line->accessType = accessType;
        line->pin = copyText(pin);
        return line;
    });
}

extern "C" void senthikAddAccessNet(SenthikParseState* st, void* net)
{
    auto* record = static_cast<SenthikNamedList<SenthikAccessLine>*>(net);
    guardedVoid(st, [&] {
        if (record)
            senthikCurrentModel->accessTable->append(record);
    });
}

// ---------------------------------------------------------------------------------------------
// Maps, merged nets, control and status maps

extern "C" void senthikBeginMap(SenthikParseState* st, int kind)
{
    guardedVoid(st, [&] {
        SenthikList<SenthikMapEntry>*& map =
            kind == SenthikAddressMap ? senthikCurrentModel->addressMap : senthikCurrentModel->imageDataMap;
        // The new list is created before the old one is deleted, so a failed allocation leaves the
        // model with its former map. A second block of the same kind replaces the first block's
        // entries.
        auto* fresh = new SenthikList<SenthikMapEntry>;
        delete map;
        map = fresh;
    });
}

extern "C" void senthikAddMapEntry(SenthikParseState* st, int kind, int bit, SenthikText name)
{
    guardedVoid(st, [&] {
        // The kind must be the one given to senthikBeginMap. A value other than SenthikAddressMap
        // selects the image data map in both functions.
        SenthikList<SenthikMapEntry>* map =
            kind == SenthikAddressMap ? senthikCurrentModel->addressMap : senthikCurrentModel->imageDataMap;
        if (!map || !name.p)
            return;
        auto* entry = new SenthikMapEntry;
        entry->bit = static_cast<uint32_t>(bit);
        entry->name = copyText(name);
        entry->mapKind = static_cast<uint32_t>(kind);
        map->append(entry);
    });
}

extern "C" void* senthikNewNetGroup(SenthikParseState* st, SenthikText first)
{
    return guarded<void*>(st, nullptr, [&]() -> void* {
        auto* group = new SenthikNetGroup;
        try {
            group->members = new SenthikList<char>;
            // The first net gives the group its name but is not made a member here; members come
            // in through senthikAddGroupMember. The group stays pending until senthikAppend puts
            // it into a list.
            group->name = copyText(first);
            st->pending.emplace(group, SENTHIK_ITEM_GROUP);
        } catch (...) {
            delete group;
            throw;
        }
        return group;
    });
}

extern "C" void senthikAddGroupMember(SenthikParseState* st, void* group, SenthikText name)
{
    guardedVoid(st, [&] {
        auto* record = static_cast<SenthikNetGroup*>(group);
        if (!record || !name.p)
            return;
        // The member list releases its texts with free, so a member has to be a malloc'd copy and
        // never a pointer into the input.
        char* member = copyText(name);
        record->members->append(member);
    });
}

extern "C" void senthikSetMergedNets(SenthikParseState* st, void* groups)
{
    guardedVoid(st, [&] {
        // A handle that is not a pending group list returns before the delete, so the model keeps
        // the merged nets it has.
        if (adopt(st, groups) != SENTHIK_LIST_GROUPS)
            return;
        delete senthikCurrentModel->mergedNets;
        senthikCurrentModel->mergedNets = listOf<SenthikNetGroup>(groups);
    });
}

extern "C" void senthikAddControlEntry(SenthikParseState* st, int kind, SenthikText name, void* lines,
                                       SenthikText swSeq)
{
    guardedVoid(st, [&] {
        if (!name.p)
            return; // no entry; the lines stay pending and are released with the parse
        // From here the parse state no longer frees the lines, so the entry takes them at once,
        // before the copies that may throw.
        if (adopt(st, lines) != SENTHIK_LIST_ACCESS_LINES)
            return;
        auto* entry = new SenthikControlEntry;
        entry->accessLines = listOf<SenthikAccessLine>(lines);
        entry->kind = static_cast<uint32_t>(kind);
        try {
            entry->name = copyText(name);
            entry->swSeq = copyText(swSeq);
            senthikCurrentModel->controlMap->append(entry);
        } catch (...) {
            delete entry;
            throw;
        }
    });
}

// ---------------------------------------------------------------------------------------------
// DATA section

extern "C" void senthikAddRanges(SenthikParseState* st, void* ranges, SenthikText text, int plus)
{
    guardedVoid(st, [&] {
        auto* list = listOf<SenthikRange>(ranges);
        if (!list || !text.p)
            return;
        const std::string_view value(text.p, text.n);
        bool first = true;
        size_t begin = 0;
        // The comparison includes the end, and begin always moves past the comma, so the loop
        // ends. For "1,,3" the pieces run from 0 to 1, 2 to 2 and 3 to 4; the middle one is empty
        // and skipped, then begin is 5, past the size of 4.
        while (begin <= value.size()) {
            size_t end = value.find(',', begin);
            if (end == std::string_view::npos)
                end = value.size();
            if (end > begin) {
                std::string piece(value.substr(begin, end - begin));
                // The plus goes to the first piece that is not empty: "1,3" with plus set gives
                // "+1" and "3", and ",5" gives "+5".
                if (first && plus)
                    piece.insert(piece.begin(), '+');
                first = false;
                auto* range = new SenthikRange;
                range->text = senthikCopyText(piece.c_str());
                list->append(range);
            }
            begin = end + 1;
        }
    });
}

extern "C" int senthikCheckSingleClass(SenthikParseState* st, int seen)
{
    // An exception gives 0, the same as a failed check, and also marks the parse as fatal. The
    // range and description checks below work in the same way.
    return guarded<int>(st, 0, [&] { return senthikCurrentModel->checkSingleClass(seen != 0) ? 1 : 0; });
}

extern "C" int senthikCheckSingleRange(SenthikParseState* st, int seen)
{
    return guarded<int>(st, 0, [&] { return senthikCurrentModel->checkSingleRange(seen != 0) ? 1 : 0; });
}

extern "C" int senthikCheckSingleDescription(SenthikParseState* st, int seen)
{
    return guarded<int>(st, 0,
                        [&] { return senthikCurrentModel->checkSingleDescription(seen != 0) ? 1 : 0; });
}

extern "C" void* senthikNewOperation(SenthikParseState* st, SenthikText name, SenthikText className,
                                     void* ranges, SenthikText description)
{
    return guarded<void*>(st, nullptr, [&]() -> void* {
        auto* operation = new SenthikOperation;
        // When no range list was read, the operation gets an empty one, so its ranges field can be
        // walked without a null test.
        if (adopt(st, ranges) == SENTHIK_LIST_RANGES)
            operation->ranges = listOf<SenthikRange>(ranges);
        else
            operation->ranges = new SenthikList<SenthikRange>;
        try {
            operation->name = copyText(name);
            operation->className = copyText(className);
            operation->description = copyText(description);
        } catch (...) {
            delete operation;
            throw;
        }
        return operation;
    });
}

extern "C" void senthikSetOperation(SenthikParseState*, void* operation)
{
    if (!operation)
        return;
    // As with the header, a later operation takes the place of the earlier one, which is deleted
    // first.
    delete senthikCurrentModel->operation;
    senthikCurrentModel->operation = static_cast<SenthikOperation*>(operation);
}

extern "C" int senthikAddUseConfig(SenthikParseState* st, void* block)
{
    auto* record = static_cast<SenthikNamedList<SenthikDataLine>*>(block);
    return guarded<int>(st, 0, [&]() -> int {
        // The null test has to come first because the check reads the record's name. A rejected
        // block is deleted here with 0 as the result, so the grammar must not use the handle
        // again.
        if (!record || !senthikCurrentModel->checkConfigExists(record->name)) {
            delete record;
            return 0;
        }
        senthikCurrentModel->useConfigs->append(record);
        return 1;
    });
}

extern "C" int senthikCheckVectorAccessId(SenthikParseState* st, SenthikText id)
{
    return guarded<int>(st, 0, [&]() -> int {
        const CText text(id);
        // A missing identifier gives 0 without asking the model, unlike in senthikNewUse. The
        // second check runs only when the first has passed.
        if (!text.present)
            return 0;
        return senthikCurrentModel->checkAccessId(text.get()) && senthikCurrentModel->checkAccessIdKnown(text.get());
    });
}

extern "C" void* senthikNewTestVector(SenthikParseState* st, int number, SenthikText id, unsigned option,
                                      SenthikText data)
{
    return guarded<void*>(st, nullptr, [&]() -> void* {
        // A vector without data is not created. senthikAddVectorLine accepts the null result and
        // adds no line for it.
        if (!data.p)
            return nullptr;
        auto* vector = new SenthikTestVector;
        vector->number = number;
        // The identifier is kept as its first byte, and 0 stands for a vector without one.
        vector->accessId = id.p ? id.p[0] : 0;
        vector->option = option;
        vector->data = copyText(data);
        senthikNormalize(vector->data);
        return vector;
    });
}

extern "C" void senthikAddVectorLine(SenthikParseState* st, void* lines, void* vector)
{
    auto* record = static_cast<SenthikTestVector*>(vector);
    guardedVoid(st, [&] {
        if (!record)
            return;
        auto* line = new SenthikDataLine;
        line->kind = SenthikLineVector;
        line->testVector = record;
        // Clearing the pointer records that the line now holds the vector, so the delete at the
        // end does nothing. If allocating the line throws, the pointer is still set and the vector
        // is freed there.
        record = nullptr;
        listOf<SenthikDataLine>(lines)->append(line);
    });
    delete record; // only when the line could not be built
}

extern "C" void* senthikNewDataLine(SenthikParseState* st, int kind, int count, int exitCondition, int value,
                                    SenthikText unit, SenthikText level)
{
    return guarded<void*>(st, nullptr, [&]() -> void* {
        auto* line = new SenthikDataLine;
        line->kind = static_cast<uint32_t>(kind);
        line->count = static_cast<uint32_t>(count);
        line->exitCondition = static_cast<uint32_t>(exitCondition);
        line->value = static_cast<uint32_t>(value);
        // Other kinds of line keep the default unit. The temporary CText lives until the end of
        // this statement, long enough for senthikUnitCode to read its text, which is null when no
        // unit was given.
        if (kind == SenthikLineWait || kind == SenthikLineHoldTime || kind == SenthikLineWaitRyby ||
            kind == SenthikLineLoopTimeout)
            line->unit = senthikUnitCode(CText(unit).get());
        // The level is stored as a character, so a level written 1 is kept as 49, the code of "1",
        // and a missing one as 0. A ryby wait is the one kind that takes both a unit and a level.
        if (kind == SenthikLineWaitRyby || kind == SenthikLineSetVppe || kind == SenthikLineSetUsr0 ||
            kind == SenthikLineSetUsr1)
            line->level = level.p ? level.p[0] : 0;
        return line;
    });
}

extern "C" void senthikAddLine(SenthikParseState* st, void* lines, int kind, int count, int exitCondition,
                               int value, SenthikText unit, SenthikText level)
{
    // senthikNewDataLine returns null after a failure and has then already marked the parse as
    // fatal, so there is nothing to append.
    void* line = senthikNewDataLine(st, kind, count, exitCondition, value, unit, level);
    if (line)
        senthikAppend(st, lines, line);
}

// ---------------------------------------------------------------------------------------------
// Error handling

namespace {

SenthikParseState* stateOf(pANTLR3_BASE_RECOGNIZER recognizer)
{
    // userp is untyped and is set in senthikInstallErrorHandling, so the handlers may run only
    // after that call.
    return static_cast<SenthikParseState*>(recognizer->state->userp);
}

// The first report records the error; the recognizer stays in error so that every rule unwinds.
void reportFirstError(pANTLR3_BASE_RECOGNIZER recognizer)
{
    SenthikParseState* st = stateOf(recognizer);
    // Later reports come from rules that are unwinding and must not replace the first error.
    // Nothing is recorded either when an action has already set a stop reason. The exception is
    // kept by pointer, not copied.
    if (st && !st->error && st->stop == SenthikParseState::Running)
        st->error = recognizer->state->exception;
    recognizer->state->error = ANTLR3_TRUE;
}

// Skips no tokens to find a place to resume. The flag stays set, so the calling rule sees the
// error too and leaves in its turn.
void noRecovery(pANTLR3_BASE_RECOGNIZER recognizer)
{
    recognizer->state->error = ANTLR3_TRUE;
}

void noDisplay(pANTLR3_BASE_RECOGNIZER, pANTLR3_UINT8*)
{
}

// A token that is not the one expected is a mismatched token: no single-token insertion or
// deletion is tried.
void* mismatchedToken(pANTLR3_BASE_RECOGNIZER recognizer, ANTLR3_UINT32 ttype, pANTLR3_BITSET_LIST)
{
    // Creates the exception from the current input position. The type, name and expected token are
    // filled in afterwards, so the first report can tell which token was wanted.
    antlr3RecognitionExceptionNew(recognizer);
    pANTLR3_EXCEPTION ex = recognizer->state->exception;
    ex->type = ANTLR3_MISMATCHED_TOKEN_EXCEPTION;
    ex->name = const_cast<char*>(ANTLR3_MISMATCHED_EX_NAME);
    ex->expecting = ttype;
    recognizer->state->error = ANTLR3_TRUE;
    recognizer->state->failed = ANTLR3_TRUE;
    // Null because no token is made up to stand in for the expected one.
    return nullptr;
}

void* mismatchedSet(pANTLR3_BASE_RECOGNIZER recognizer, pANTLR3_BITSET_LIST)
{
    // An exception that is already there is kept, as it describes the mismatch; a new one is made
    // only when none exists, so that there is something to report.
    if (!recognizer->state->exception)
        antlr3RecognitionExceptionNew(recognizer);
    recognizer->state->error = ANTLR3_TRUE;
    recognizer->state->failed = ANTLR3_TRUE;
    return nullptr;
}

ANTLR3_BOOLEAN mismatchedElement(pANTLR3_BASE_RECOGNIZER recognizer, pANTLR3_BITSET_LIST)
{
    recognizer->state->error = ANTLR3_TRUE;
    recognizer->state->failed = ANTLR3_TRUE;
    // False tells the caller that the mismatch was not repaired, so it must not go on as if the
    // element had matched.
    return ANTLR3_FALSE;
}

} // namespace

// Links the three objects in both directions: the handlers reach the parse state through userp,
// the actions through parser->st, and fatal reaches the recognizer through the state. The handlers
// replace the run time's own on this parser's recognizer alone; the lexer's is not touched. The
// parse state has to outlive the parse, since just its address is stored.
void senthikInstallErrorHandling(psenthikParser parser, SenthikParseState* st)
{
    pANTLR3_BASE_RECOGNIZER recognizer = parser->pParser->rec;
    st->recognizer = recognizer;
    recognizer->state->userp = st;
    recognizer->reportError = reportFirstError;
    recognizer->recover = noRecovery;
    recognizer->displayRecognitionError = noDisplay;
    recognizer->recoverFromMismatchedToken = mismatchedToken;
    recognizer->recoverFromMismatchedSet = mismatchedSet;
    recognizer->recoverFromMismatchedElement = mismatchedElement;
    parser->st = st;
}
