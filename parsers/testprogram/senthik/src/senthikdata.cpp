// SenthikData: construction, the parse flow and the semantic checks.
#include "senthikinternal.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

// Turns a file name into a filled SenthikData: parse reads the whole file into memory, builds
// input stream, lexer, token window and parser over that buffer, and runs the start rule that the
// parse type selects. The check methods return true to let the caller go on, or add one message to
// syntaxErrors and return false; with checks switched off they return true at once. Files being
// read are stacked in includeChain, which nested parses share. Lists are walked with first() and
// next(), whose position the list itself holds, so two walks over one list must not be nested.
SenthikParseSeams senthikSeams = {
    std::malloc,
    std::realloc,
    senthikLexerNew,
    antlr3WindowTokenStreamNew, // a window of tokens, not the whole file's
    senthikParserNew,
};

namespace {

// The comment argument is the disambiguation string, which Qt uses as part of the lookup key
// together with the context and the text. Changing either string here means the matching entry in
// the translation files must change too.
QString tr(const char* text, const char* comment = nullptr)
{
    return QCoreApplication::translate("SenthikData", text, comment);
}

// Maps null to an empty string. Latin-1 gives every byte a character, so names taken from a file
// can be shown whatever bytes they hold.
QString latin1(const char* text)
{
    return QString::fromLatin1(text ? text : "");
}

// The files being read by the running parse and the parses of its includes, innermost last.
std::vector<std::pair<dev_t, ino_t>> includeChain;

// Keeps a file on includeChain for the lifetime of the object, so the entry goes away on every
// return and on an exception. Copying is deleted because a second destructor would pop an entry
// that belongs to an outer parse.
struct ChainEntry {
    explicit ChainEntry(const struct stat& info) { includeChain.emplace_back(info.st_dev, info.st_ino); }
    ~ChainEntry() { includeChain.pop_back(); }
    ChainEntry(const ChainEntry&) = delete;
    ChainEntry& operator=(const ChainEntry&) = delete;
};

// The whole file in memory. Result 0, -2 when it cannot be opened or read, -1 when memory runs
// out.
int readWholeFile(const char* name, unsigned char*& data, size_t& size, struct stat& info)
{
    data = nullptr;
    size = 0;
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -2;
    // A directory can be opened read-only, so it is refused here by its type. The same fstat fills
    // info, which the caller needs for the include chain and may use only after result 0.
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(fd);
        return -2;
    }
    // The extra byte lets the end of a regular file be seen without growing the buffer: for 1000
    // bytes the capacity is 1001, the first read can take all 1000, and the next asks for 1 byte
    // and gets 0. Pipes and files that report size 0 start with 65536.
    size_t capacity = S_ISREG(info.st_mode) && info.st_size > 0 ? static_cast<size_t>(info.st_size) + 1 : 65536;
    unsigned char* buffer = static_cast<unsigned char*>(senthikSeams.allocate(capacity));
    if (!buffer) {
        close(fd);
        return -1;
    }
    for (;;) {
        // Growing must come before the read: with a full buffer the read would ask for 0 bytes,
        // return 0 and pass for the end of the file.
        if (size == capacity) {
            // Past half of SIZE_MAX the doubling below would wrap round to a small size, so this
            // counts as running out of memory.
            if (capacity > SIZE_MAX / 2) {
                std::free(buffer);
                close(fd);
                return -1;
            }
            unsigned char* grown = static_cast<unsigned char*>(senthikSeams.reallocate(buffer, capacity * 2));
            // A failed reallocation leaves the old block allocated, which is why the result is
            // kept apart from buffer until it has been tested.
            if (!grown) {
                std::free(buffer);
                close(fd);
                return -1;
            }
            buffer = grown;
            capacity *= 2;
        }
        const ssize_t got = read(fd, buffer + size, capacity - size);
        if (got < 0) {
            // A signal interrupted the read before any byte arrived; size is unchanged, so the
            // same read is simply repeated.
            if (errno == EINTR)
                continue;
            std::free(buffer);
            close(fd);
            return -2;
        }
        if (got == 0)
            break;
        size += static_cast<size_t>(got);
    }
    close(fd);
    data = buffer;
    return 0;
}

// "Line ... : Error : ..." for the recorded recognition error.
QString describeRecognitionError(pANTLR3_EXCEPTION ex, pANTLR3_UINT8* tokenNames)
{
    const pANTLR3_COMMON_TOKEN token = static_cast<pANTLR3_COMMON_TOKEN>(ex->token);
    const QString message = latin1(static_cast<const char*>(ex->message));
    QString where;
    // Without a token, or with the end-of-file token, there is no text to quote, so the message
    // says <EOF> instead.
    if (token && token->type != ANTLR3_TOKEN_EOF) {
        // The text is a pointer and a length, not a terminated string, so the length has to go
        // along into the conversion.
        const SenthikText text = senthikTokenText(token);
        where = tr("Line %1 : Error : %2, at offset %3, near %4", "%1 = iLine %2 = strText %3 = iOffset %4 = strToken")
                    .arg(ex->line)
                    .arg(message)
                    .arg(ex->charPositionInLine)
                    .arg(QString::fromLatin1(text.p ? text.p : "", static_cast<qsizetype>(text.n)));
    } else {
        where = tr("Line %1 : Error : %2, at offset %3, at <EOF>", "%1 = iLine %2 = strText %3 = iOffset")
                    .arg(ex->line)
                    .arg(message)
                    .arg(ex->charPositionInLine);
    }
    QString kind;
    switch (ex->type) {
    case ANTLR3_RECOGNITION_EXCEPTION:
        kind = tr("Syntax error");
        break;
    case ANTLR3_MISMATCHED_TOKEN_EXCEPTION:
    case ANTLR3_UNWANTED_TOKEN_EXCEPTION:
    case ANTLR3_MISSING_TOKEN_EXCEPTION:
        // The bound keeps expecting from indexing past the token names. A larger value, such as
        // the run time's end-of-file type, gives the general "Syntax error".
        if (tokenNames && ex->expecting <= 140)
            kind = tr("Expected %1", "%1 = strToken")
                       .arg(QString::fromLatin1(reinterpret_cast<const char*>(tokenNames[ex->expecting])));
        else
            kind = tr("Syntax error");
        break;
    case ANTLR3_NO_VIABLE_ALT_EXCEPTION:
        kind = tr("Cannot match to any predicted input");
        break;
    case ANTLR3_MISMATCHED_SET_EXCEPTION:
        kind = tr("Unexpected input");
        break;
    case ANTLR3_EARLY_EXIT_EXCEPTION:
        kind = tr("Missing elements");
        break;
    default:
        kind = tr("Syntax not recognized");
        break;
    }
    // The two-argument arg fills both places in one pass, so a "%2" that came in with the quoted
    // token text is left as it is.
    return QStringLiteral("%1: %2").arg(where, kind);
}

} // namespace

// Compares device and inode, so a file is recognised under another spelling of its path or through
// a link. The file being parsed is on the chain itself, hence a file that includes itself is
// found; one whose parse has ended is off it, so including it a second time is no cycle.
bool senthikIncludeChainContains(dev_t device, ino_t inode)
{
    for (const auto& entry : includeChain)
        if (entry.first == device && entry.second == inode)
            return true;
    return false;
}

// Lists that the checks walk exist from the start, empty, so configs and accessDescriptions need
// no null test. The members set to null have nothing to show until a parse supplies their record.
SenthikData::SenthikData()
    : header(nullptr),
      includeFiles(new SenthikList<SenthikIncludeFile>),
      configs(new SenthikList<SenthikConfig>),
      accessDescriptions(new SenthikList<SenthikNamedList<SenthikUse>>),
      accessTable(new SenthikList<SenthikNamedList<SenthikAccessLine>>),
      mergedNets(nullptr),
      addressMap(nullptr),
      imageDataMap(nullptr),
      controlMap(new SenthikList<SenthikControlEntry>),
      operation(nullptr),
      useConfigs(new SenthikList<SenthikNamedList<SenthikDataLine>>),
      flags(0)
{
}

// The model owns everything its pointers lead to. Deleting the members that are still null does
// nothing.
SenthikData::~SenthikData()
{
    delete header;
    delete includeFiles;
    delete configs;
    delete accessDescriptions;
    delete accessTable;
    delete mergedNets;
    delete addressMap;
    delete imageDataMap;
    delete controlMap;
    delete operation;
    delete useConfigs;
}

// The UTF-8 bytes must stay alive for the whole call, because the other overload works on the bare
// pointer.
int SenthikData::parse(const QString& name, SenthikParseType type, bool followIncludes, bool runChecks)
{
    const QByteArray bytes = name.toUtf8();
    return parse(bytes.constData(), type, followIncludes, runChecks);
}

// Returns 1 when the file cannot be read, the recognizer cannot be built or the parse stops early.
// Messages are added to syntaxErrors without clearing it, so a second parse on the same object
// continues the list.
int SenthikData::parse(const char* name, SenthikParseType type, bool followIncludes, bool runChecks)
{
    try {
        const char* givenName = name ? name : "";
        fileName = QFile::decodeName(QByteArray(givenName));

        unsigned char* data = nullptr;
        size_t size = 0;
        struct stat info;
        const int code = readWholeFile(givenName, data, size, info);
        // The input stream takes a 32-bit length, so sizes above 4294967294 are turned away before
        // the cast further down could cut them short. After code -1 data is null, and freeing it
        // is harmless.
        if (code == -1 || (code == 0 && size > 0xFFFFFFFEu)) {
            std::free(data);
            addError(tr("Unable to open file '%1' due to malloc failure", "%1 = strFileName").arg(fileName));
            return 1;
        }
        if (code != 0) {
            addError(tr("Failed to open file '%1' - exit with code %2", "%1 = strFileName %2 =iExitCode")
                         .arg(fileName)
                         .arg(code));
            return 1;
        }
        // Placed before the rules run and kept until parse returns, so that an include followed
        // from inside a rule finds this file on the chain.
        const ChainEntry reading(info);

        pANTLR3_INPUT_STREAM input = antlr3StringStreamNew(data, ANTLR3_ENC_8BIT, static_cast<ANTLR3_UINT32>(size),
                                                           reinterpret_cast<pANTLR3_UINT8>(const_cast<char*>(givenName)));
        if (!input) {
            std::free(data);
            addError(tr("Unable to open file '%1' due to malloc failure", "%1 = strFileName").arg(fileName));
            return 1;
        }
        // The run time starts the first line at position -1; every other line starts at 0.
        input->charPositionInLine = 0;
        psenthikLexer lexer = senthikSeams.lexerNew(input);
        if (!lexer) {
            input->close(input);
            std::free(data);
            addError(tr("Unable to create the lexer due to malloc failure"));
            return 1;
        }
        pANTLR3_COMMON_TOKEN_STREAM tokens = senthikSeams.tokenStreamNew(ANTLR3_SIZE_HINT, TOKENSOURCE(lexer));
        if (!tokens) {
            lexer->free(lexer);
            input->close(input);
            std::free(data);
            addError(tr("Out of memory trying to allocate token stream"));
            return 1;
        }
        psenthikParser parser = senthikSeams.parserNew(tokens);
        // Takes things down in the reverse order of their construction, since each layer reads
        // from the one below it. The file buffer goes last: closing the input stream does not free
        // it. The parser is the one part that may be null here.
        auto release = [&] {
            if (parser)
                parser->free(parser);
            tokens->free(tokens);
            lexer->free(lexer);
            input->close(input);
            std::free(data);
        };
        if (!parser) {
            release();
            addError(tr("Fatal parser error, parsing aborted"));
            return 1;
        }
        pANTLR3_BASE_RECOGNIZER recognizer = parser->pParser->rec;

        int result = 0;
        {
            // The inner block ends the state's life before the tokens are drained and the input is
            // freed, as texts held during the parse may point into that input.
            SenthikParseState state;
            senthikInstallErrorHandling(parser, &state);
            if (recognizer->state->errorCount > 0) {
                addError(tr("The parser returned %1 errors, parsing aborted", "%1 = iErrorCount")
                             .arg(recognizer->state->errorCount));
                release();
                return 0;
            }

            // Replaces just these two bits and leaves the others alone. It has to precede the rule
            // call, because the settings are meant for the actions which that rule runs.
            flags = (flags & ~uint32_t(SenthikFlagFollowIncludes | SenthikFlagRunChecks)) |
                    (followIncludes ? SenthikFlagFollowIncludes : 0u) | (runChecks ? SenthikFlagRunChecks : 0u);
            // Each rule receives this object as the model to fill. A type not listed here is
            // parsed as a complete file.
            switch (type) {
            case SenthikParseHeader: parser->rule_file_header(parser, this); break;
            case SenthikParseOperation: parser->rule_file_operation(parser, this); break;
            case SenthikParseData: parser->rule_file_data(parser, this); break;
            case SenthikParseAccess: parser->rule_file_access(parser, this); break;
            default: parser->rule_file(parser, this); break;
            }

            // A stop reason takes precedence over a recorded recognition error: if both are set,
            // only the branch for the stop runs and state.error is not described.
            if (state.stop == SenthikParseState::Fatal) {
                addError(tr("Fatal parser error, parsing aborted"));
                result = 1;
            } else if (state.stop == SenthikParseState::UnknownRootKeyword) {
                if (recognizer->state->errorCount > 0)
                    addError(tr("The parser returned %1 errors, parsing aborted", "%1 = iErrorCount")
                                 .arg(recognizer->state->errorCount));
                // The exception is optional, so this line of detail appears only when the run time
                // has left one behind.
                if (pANTLR3_EXCEPTION ex = recognizer->state->exception)
                    addError(tr("%1 (Line %2), position %3", "%1 = strName %2 = iLine %3 = iVectorPosition")
                                 .arg(latin1(static_cast<const char*>(ex->name)))
                                 .arg(ex->line)
                                 .arg(ex->charPositionInLine));
                result = 1;
            } else if (state.stop == SenthikParseState::IncludeStopped) {
                result = 1; // the included parse or the cycle check has said why
            } else if (state.error) {
                // The recorded error is added to the run time's count here, next to the message
                // that describes it.
                ++recognizer->state->errorCount;
                addError(describeRecognitionError(state.error, recognizer->state->tokenNames));
                result = 1;
            } else {
                flags = 0;
            }
        }
        // The rest of the file is still lexed, as when all tokens were read before the parse: the
        // run time prints the lexical errors of the whole file.
        antlr3WindowDrain(tokens);
        release();
        return result;
    } catch (...) {
        // Out of memory while reporting; nothing may leave parse.
        try {
            addError(tr("Fatal parser error, parsing aborted"));
        } catch (...) {
        }
        return 1;
    }
}

QStringList SenthikData::GetSyntaxErrors() const
{
    return syntaxErrors;
}

// Returns true if at least one include file reported a change. A null or empty prefix, old or new,
// is refused and nothing is touched.
bool SenthikData::renameIncludeFiles(const char* oldPrefix, const char* newPrefix)
{
    if (!oldPrefix || !*oldPrefix || !newPrefix || !*newPrefix)
        return false;
    bool changed = false;
    // rename stands on the left of the || so that it runs for every file; the other way round, the
    // first success would skip all the rest.
    for (SenthikIncludeFile* include = includeFiles->first(); include; include = includeFiles->next())
        changed = include->rename(oldPrefix, newPrefix) || changed;
    return changed;
}

void SenthikData::addError(const QString& message)
{
    syntaxErrors.append(message);
}

// Call it before the configuration joins configs, otherwise it would meet itself and be reported.
// Two configurations without a name count as the same ID, and the message then shows empty quotes.
bool SenthikData::checkConfigRedefinition(const SenthikConfig* config)
{
    if (!checksOn())
        return true;
    if (!config) {
        addError(tr("Config specification error"));
        return false;
    }
    for (SenthikConfig* other = configs->first(); other; other = configs->next()) {
        const bool same = (!other->name && !config->name) ||
                          (other->name && config->name && std::strcmp(other->name, config->name) == 0);
        if (same) {
            addError(tr("Redefinition of config ID '%1'", "%1 = strConfigId").arg(latin1(config->name)));
            return false;
        }
    }
    return true;
}

// Names are compared exactly, including case, and configurations without a name are passed over. A
// configuration must already be in configs to be found, so the order of definitions matters.
bool SenthikData::checkConfigExists(const char* name)
{
    if (!checksOn())
        return true;
    if (!name) {
        addError(tr("Config ID error"));
        return false;
    }
    for (SenthikConfig* config = configs->first(); config; config = configs->next())
        if (config->name && std::strcmp(config->name, name) == 0)
            return true;
    addError(tr("Config ID '%1' does not exist", "%1 = strConfigName").arg(latin1(name)));
    return false;
}

// Blocks without a name never match. The block under test must not be in accessDescriptions yet,
// or its own name would count as the earlier use.
bool SenthikData::checkConfigNotDescribed(const char* name)
{
    if (!checksOn())
        return true;
    if (!name) {
        addError(tr("Config ID error"));
        return false;
    }
    for (auto* block = accessDescriptions->first(); block; block = accessDescriptions->next()) {
        if (block->name && std::strcmp(block->name, name) == 0) {
            addError(tr("Config ID '%1' already used in access description", "%1 = strConfigName").arg(latin1(name)));
            return false;
        }
    }
    return true;
}

// A null list means there is nothing to clash with and passes. The comparison is by character, so
// 'a' and 'A' are two different uses; test the new use before appending it.
bool SenthikData::checkUseNotDefined(const SenthikUse* use, SenthikList<SenthikUse>* uses)
{
    if (!checksOn())
        return true;
    if (!use) {
        addError(tr("Config USE error"));
        return false;
    }
    if (uses) {
        for (SenthikUse* other = uses->first(); other; other = uses->next()) {
            if (other->accessId == use->accessId) {
                addError(tr("Config USE '%1' already defined", "%1 = strUseName")
                             .arg(QChar::fromLatin1(use->accessId)));
                return false;
            }
        }
    }
    return true;
}

// Accepts exactly one ASCII letter. "ab" fails on its length and "7" on the range; an empty string
// gets past the length test, but its terminating zero is not a letter, so it fails as well.
bool SenthikData::checkAccessId(const char* accessId)
{
    if (!checksOn())
        return true;
    if (!accessId) {
        addError(tr("Access ID error"));
        return false;
    }
    if (std::strlen(accessId) >= 2) {
        addError(tr("Access ID '%1' must have only one character", "%1 = cAccessId").arg(latin1(accessId)));
        return false;
    }
    const char c = accessId[0];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
        addError(tr("Access ID '%1' must be in the [a..z] or [A..Z]", "%1 = cAccessId").arg(latin1(accessId)));
        return false;
    }
    return true;
}

// Treats the text as a row of one-character identifiers and stops at the first unknown one. If the
// blocks use a and b, then "ab" passes and "abd" reports 'd'. An empty text passes, as there is no
// character to look up.
bool SenthikData::checkAccessIdKnown(const char* accessIds)
{
    if (!checksOn())
        return true;
    if (!accessIds) {
        addError(tr("Access ID error"));
        return false;
    }
    // The identifiers that some access-description block uses.
    bool used[256] = {};
    for (auto* block = accessDescriptions->first(); block; block = accessDescriptions->next()) {
        if (!block->items)
            continue;
        // The cast keeps the index within 0 to 255; where char is signed, a byte such as 0xE4
        // would otherwise index at -28. The lookup below casts in the same way so that both reach
        // the same slot.
        for (SenthikUse* use = block->items->first(); use; use = block->items->next())
            used[static_cast<unsigned char>(use->accessId)] = true;
    }
    for (const char* c = accessIds; *c; ++c) {
        if (!used[static_cast<unsigned char>(*c)]) {
            addError(tr("Unknown access ID '%1'", "%1 = strAccessId").arg(QChar::fromLatin1(*c)));
            return false;
        }
    }
    return true;
}

bool SenthikData::checkAccessType(const char* accessType)
{
    if (!checksOn())
        return true;
    if (!accessType) {
        addError(tr("Access type expected"));
        return false;
    }
    // A code of 0 from senthikAccessTypeCode is taken as "no such type"; any other value passes.
    if (senthikAccessTypeCode(accessType) == 0) {
        addError(tr("Access type expected while '%1' found", "%1 = strType").arg(latin1(accessType)));
        return false;
    }
    return true;
}

// The value 0xFFFFFFFF passes without a search. Other numbers are looked up in the first
// configuration only, so without one, or when it has no serial channels, they are reported as
// unknown.
bool SenthikData::checkSerialChannel(uint32_t channel)
{
    if (!checksOn() || channel == 0xFFFFFFFFu)
        return true;
    if (SenthikConfig* config = configs->first(); config && config->serialChannels) {
        for (auto* serial = config->serialChannels->first(); serial; serial = config->serialChannels->next())
            if (serial->channelNumber == static_cast<int32_t>(channel))
                return true;
    }
    addError(tr("Unknown serial channel ID 'TAP%1'", "%1 = iChannelNr").arg(static_cast<int32_t>(channel)));
    return false;
}

// A missing part name is reported even for channel 0xFFFFFFFF, because that test comes first; with
// a name, this channel value passes. Otherwise the part must be a device on that channel in the
// first configuration, with the same spelling and case.
bool SenthikData::checkChannelPart(uint32_t channel, const char* partName)
{
    if (!checksOn())
        return true;
    if (!partName) {
        addError(tr("Device name error"));
        return false;
    }
    if (channel == 0xFFFFFFFFu)
        return true;
    if (SenthikConfig* config = configs->first(); config && config->serialChannels) {
        for (auto* serial = config->serialChannels->first(); serial; serial = config->serialChannels->next()) {
            // Channels with another number or without devices are skipped, and the search goes on
            // after a channel that lacks the part, so several entries with one number are all
            // looked at.
            if (serial->channelNumber != static_cast<int32_t>(channel) || !serial->devices)
                continue;
            for (auto* device = serial->devices->first(); device; device = serial->devices->next())
                if (device->partName && std::strcmp(device->partName, partName) == 0)
                    return true;
        }
    }
    addError(tr("Unknown part '%1' in serial channel 'TAP%2'", "%1 = strPartName %2 = iChannelNr")
                 .arg(latin1(partName))
                 .arg(static_cast<int32_t>(channel)));
    return false;
}

// The caller keeps count: it passes false at the first CLASS of an operation, which is accepted,
// and true at a further one, which is reported. The RANGE and DESCRIPTION checks below follow the
// same pattern, each with its own flag.
bool SenthikData::checkSingleClass(bool seen)
{
    if (!checksOn() || !seen)
        return true;
    addError(tr("An OPERATION definition can have only one CLASS definition"));
    return false;
}

bool SenthikData::checkSingleRange(bool seen)
{
    if (!checksOn() || !seen)
        return true;
    addError(tr("An OPERATION definition can have only one RANGE definition"));
    return false;
}

bool SenthikData::checkSingleDescription(bool seen)
{
    if (!checksOn() || !seen)
        return true;
    addError(tr("An OPERATION definition can have only one DESCRIPTION definition"));
    return false;
}

// Reported whether or not checks are switched on, unlike the check methods above. The same holds
// for unsupported keywords.
void SenthikData::reportUnknownRootKeyword(const char* token)
{
    addError(tr("Unknown root keyword: %1", "%1 = strToken").arg(latin1(token)));
}

void SenthikData::reportUnsupportedKeyword(const char* token)
{
    addError(tr("%1 keyword not supported", "%1 = strToken").arg(latin1(token)));
}
